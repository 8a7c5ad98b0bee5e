// SMPTE linear timecode (LTC) read from one audio channel: bi-phase mark
// transitions become bits, 80-bit frames are found by their sync word,
// their BCD fields decoded, the frame rate measured and snapped to one of
// the six standard rates, and lock and loss of the signal reported.
// KDXSMPTEEncoder is only the rate a writer would follow.
//
// Decode runs on the audio I/O thread of the device that carries the LTC
// channel (it allocates nothing and makes no calls); GetDecoderState and
// GetLastFrame on the same thread. SetSampleRate also comes from the box
// library's rate listener (VXOSampleRate.h). No locks.
#pragma once

#include "boxaccess/VXOSampleRate.h"
#include "platform/core/CoreTypes.h"

// One decoded frame.
struct KDXSMPTE {
  SInt64 position = 0;  // sample position of the transition that ended the frame's sync word
  SInt32 hours = 0;
  SInt32 minutes = 0;
  SInt32 seconds = 0;
  SInt32 frames = 0;
  SInt32 dropFrame = 0;    // bit 10
  SInt32 colourFrame = 0;  // bit 11
  SInt32 wholeRate = 0;    // the rate truncated (GetLastFrame)
  Float64 rate = 0;        // the snapped frame rate
  Float64 timecodeSeconds = 0;  // hours, minutes, seconds and frames in seconds (GetLastFrame)
  Float64 elapsedSeconds = 0;   // frame count since 00:00:00:00 / rate (GetLastFrame)
  SInt64 elapsedSamples = 0;    // elapsed seconds x sample rate, truncated (GetLastFrame)
  SInt32 state = 0;        // the decoder's state from the fourth frame since lock, else 0
  SInt32 frameCount = 0;   // frames parsed since the last loss of the signal
  UInt8 bits[80] = {};     // the frame's bits 0 to 79, one a byte
};

class KDXSMPTEDecoder : public VXOTimecodeRateFollower {
 public:
  enum : SInt32 { kUnlocked = 0, kLocked = 2 };

  // The record engine makes it with 44100, 30 and true (29.97 frames a
  // second) and sets the device's rate before recording.
  KDXSMPTEDecoder(double sampleRate, double nominalFps, bool pullDown);

  // Recomputes the bit length from the actual frame rate when the rate changes.
  void SetSampleRate(Float64 sampleRate) override;
  // True: GetLastFrame uses the measured rate and the frame's drop flag;
  // false: the nominal rate and the pull-down flag.
  void SetUseDecodedFormat(bool on) { fUseDecodedFormat = on; }
  // Consumes count samples, stride floats apart; the first is at sample
  // position firstSample.
  void Decode(unsigned long long firstSample, const float* samples, long count, long stride);
  SInt32 GetDecoderState() const { return fState; }
  // The current frame with its rate, times and state completed.
  void GetLastFrame(KDXSMPTE& out) const;

  // A measured frame rate snapped to the nearest of 23.976, 24, 24.975,
  // 25, 29.97 and 30 (ties to the higher).
  static double SnapFrameRate(double measured);

 private:
  void PushBit(int bit);
  void ParseLTC();
  void LoseSignal();

  bool fUseDecodedFormat = true;
  double fSampleRate;
  double fActualFrameRate;
  double fNominalFrameRate;
  bool fPullDown;
  float fDCEstimate = 0;
  bool fPolarity = false;
  bool fPreviousPolarity = false;
  SInt64 fLastTransition = -1;
  SInt64 fPreviousTransition = -1;
  SInt64 fTransitionBeforePrevious = -1;
  double fSamplesPerBit = 0;
  double fShortInterval = 0;
  double fTransitionCount = 0;
  SInt32 fFrameCounter = 0;
  SInt32 fHalfBits = 0;
  UInt32 fShiftRegister = 0;
  bool fInFrame = false;
  // The sync word ended where the frame's bits did not: signal was lost or
  // repeated within the frame, so its length says nothing of the rate.
  bool fRealigned = true;
  UInt8 fBits[80] = {};
  SInt32 fBitIndex = 0;
  SInt64 fCurrentPosition = 0;
  KDXSMPTE fCurrentFrame;
  double fSmoothedFrameRate = 0;
  SInt32 fRateOutliers = 0;  // frames in a row whose length the smoothed rate did not take
  SInt32 fState = kUnlocked;
};

// The writer's side: no encoder is built, only the rate it would follow.
class KDXSMPTEEncoder : public VXOTimecodeRateFollower {
 public:
  // stepNumerator: what the per-sample step is divided from.
  explicit KDXSMPTEEncoder(double stepNumerator = 0) : fStepNumerator(stepNumerator) {}
  // Stores a new rate, the step (numerator / rate), the output smoothing
  // coefficient exp(-1 / (0.0000115 x rate)), and clears the smoothing filter.
  void SetSampleRate(Float64 sampleRate) override;
  double QuerySampleRate() const { return fSampleRate; }
  double QueryStep() const { return fStep; }
  float QuerySmoothingCoefficient() const { return fSmoothing; }
  bool QuerySmoothingPrimed() const { return fSmoothingPrimed; }

 private:
  double fStepNumerator;
  double fSampleRate = 0;
  double fStep = 0;
  float fSmoothing = 0;
  float fSmoothedValue = 0;
  bool fSmoothingPrimed = false;
};
