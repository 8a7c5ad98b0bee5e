#include "recordpanel/KDXSMPTEDecoder.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPullDown = 0.999000999000999;  // 1000 / 1001
constexpr UInt32 kSyncWord = 0x3FFD;             // bits 64 to 79, bit 64 received first
constexpr float kDeadBand = 0.001f;
// A frame length off the smoothed rate by more than this share is not
// measured (jitter of a sample or two is 0.1 % at the lowest sample rate);
// this many in a row restart the measure.
constexpr double kRateTolerance = 0.004;
constexpr SInt32 kOutliersForNewRate = 8;

// A BCD digit of the frame's bits, least significant bit first.
SInt32 Digit(const UInt8* bits, int first, int count) {
  SInt32 v = 0;
  for (int i = 0; i < count; ++i) v |= SInt32(bits[first + i] & 1) << i;
  return v;
}

SInt32 RoundRate(double rate) { return SInt32(std::lround(rate)); }

}  // namespace

KDXSMPTEDecoder::KDXSMPTEDecoder(double sampleRate, double nominalFps, bool pullDown)
    : fSampleRate(sampleRate),
      fActualFrameRate(pullDown ? nominalFps * kPullDown : nominalFps),
      fNominalFrameRate(nominalFps),
      fPullDown(pullDown) {
  fSamplesPerBit = fSampleRate / (80 * fActualFrameRate);
  fShortInterval = 0.75 * fSamplesPerBit;
}

void KDXSMPTEDecoder::SetSampleRate(Float64 sampleRate) {
  if (sampleRate == fSampleRate) return;
  fSampleRate = sampleRate;
  fSamplesPerBit = fSampleRate / (80 * fActualFrameRate);
  fShortInterval = 0.75 * fSamplesPerBit;
}

double KDXSMPTEDecoder::SnapFrameRate(double r) {
  if (r >= 29.985014985014985) return 30.0;
  if (r >= 27.485014985014985) return 30000.0 / 1001.0;
  if (r >= 24.98751248751249) return 25.0;
  if (r >= 24.48751248751249) return 25000.0 / 1001.0;
  if (r >= 23.98801198801199) return 24.0;
  return 24000.0 / 1001.0;
}

void KDXSMPTEDecoder::Decode(unsigned long long firstSample, const float* samples, long count, long stride) {
  SInt64 p = SInt64(firstSample);
  for (long k = 0; k < count; ++k, ++p) {
    const float x = samples[k * stride];
    // A slow one-pole estimate of the offset, and a dead band for noise.
    fDCEstimate = 0.999f * fDCEstimate + 0.001f * x;
    float y = x - fDCEstimate;
    if (y > -kDeadBand && y < kDeadBand) y = 0;
    fPolarity = y > 0;
    if (fPolarity != fPreviousPolarity) {
      fTransitionCount += 1;
      fTransitionBeforePrevious = fPreviousTransition;
      fPreviousTransition = fLastTransition;
      fLastTransition = p;
      fCurrentPosition = p;
      if (fTransitionCount >= 4) {
        const SInt64 interval = fLastTransition - fPreviousTransition;
        if (double(interval) <= fShortInterval) {
          // Two half bits make a 1.
          if (++fHalfBits % 2 == 0) PushBit(1);
        } else {
          // A whole bit is a 0, and realigns the half-bit count.
          PushBit(0);
          fHalfBits += 2;
          if (fHalfBits & 1) ++fHalfBits;
        }
      }
    }
    fPreviousPolarity = fPolarity;
  }
  // Two frame periods without a transition: the signal has gone.
  if (double(fLastTransition) + 2 * fSampleRate / fNominalFrameRate < double(firstSample) + double(count)) LoseSignal();
}

void KDXSMPTEDecoder::LoseSignal() {
  // The count restarts also before lock, so that a lock always takes two
  // frames in a row.
  fFrameCounter = 0;
  fCurrentFrame.frameCount = 0;
  fState = kUnlocked;
  fSmoothedFrameRate = 0;
  fRateOutliers = 0;
}

void KDXSMPTEDecoder::PushBit(int bit) {
  fShiftRegister = fShiftRegister * 2 + UInt32(bit);
  if ((fShiftRegister & 0xFFFF) == kSyncWord) {
    fRealigned = !fInFrame || fBitIndex != 79;
    fBitIndex = 79;
    fInFrame = true;
  }
  if (fInFrame) {
    fBits[fBitIndex] = UInt8(bit);
    if (++fBitIndex == 80) {
      fBitIndex = 0;
      if ((fShiftRegister & 0xFFFF) != kSyncWord) fInFrame = false;
    }
  }
  if (fBitIndex != 0) return;
  if (fInFrame) {
    ParseLTC();
    if (++fFrameCounter == 2) fState = kLocked;
  } else {
    LoseSignal();
  }
}

void KDXSMPTEDecoder::ParseLTC() {
  KDXSMPTE& f = fCurrentFrame;
  f.frameCount = fFrameCounter;
  // Once locked, a realigned frame's bits mix two frames: the frame kept
  // (the one after the last whole frame read) counts on by one instead.
  if (!fRealigned || fState != kLocked) {
    std::memcpy(f.bits, fBits, sizeof f.bits);
    f.frames = Digit(fBits, 0, 4) + 10 * Digit(fBits, 8, 2);
    f.dropFrame = fBits[10];
    f.colourFrame = fBits[11];
    f.seconds = Digit(fBits, 16, 4) + 10 * Digit(fBits, 24, 3);
    f.minutes = Digit(fBits, 32, 4) + 10 * Digit(fBits, 40, 3);
    f.hours = Digit(fBits, 48, 4) + 10 * Digit(fBits, 56, 2);
  }

  if (f.position != 0 && !fRealigned) {
    const SInt32 samples = SInt32(fCurrentPosition - f.position);
    if (samples > 0) {
      const double r = fSampleRate / samples;
      if (fState == kLocked) {
        // A frame far off the smoothed rate is a stretch of signal lost or
        // repeated; standard rates 0.1 % apart must not be nudged across by
        // it. Several in a row are a new rate.
        const bool off = fSmoothedFrameRate != 0 && std::fabs(r - fSmoothedFrameRate) > kRateTolerance * fSmoothedFrameRate;
        if (!off) {
          fSmoothedFrameRate = fSmoothedFrameRate == 0 ? r : 0.95 * fSmoothedFrameRate + 0.05 * r;
          fRateOutliers = 0;
        } else if (++fRateOutliers >= kOutliersForNewRate) {
          fSmoothedFrameRate = r;
          fRateOutliers = 0;
        }
        f.rate = SnapFrameRate(fSmoothedFrameRate);
      } else {
        f.rate = SnapFrameRate(r);
        fSmoothedFrameRate = 0;
      }
    }
  }
  f.position = fCurrentPosition;

  // The frame that begins here is the one after the frame just read.
  const SInt32 n = RoundRate(f.rate);
  if (n <= 0) return;
  if (++f.frames >= n) {
    f.frames -= n;
    ++f.seconds;
  }
  if (f.seconds > 59) {
    f.seconds -= 60;
    ++f.minutes;
  }
  if (f.minutes > 59) {
    f.minutes -= 60;
    ++f.hours;
  }
  if (f.hours > 23) f.hours -= 24;  // a day's timecode starts again at midnight
  // Drop frame: frames 0 and 1 do not exist in a minute not a multiple of 10.
  if (n == 30 && f.dropFrame && f.frames == 0 && f.seconds == 0 && f.minutes % 10 != 0) f.frames = 2;
}

void KDXSMPTEDecoder::GetLastFrame(KDXSMPTE& out) const {
  out = fCurrentFrame;
  const double rate = fUseDecodedFormat ? SnapFrameRate(fSmoothedFrameRate) : fNominalFrameRate;
  const SInt32 n = RoundRate(rate);
  const bool drop = n == 30 && (fUseDecodedFormat ? out.dropFrame != 0 : fPullDown);
  const SInt64 whole = SInt64(out.hours) * 3600 + SInt64(out.minutes) * 60 + out.seconds;
  SInt64 F = n * whole + out.frames;
  if (drop) {
    SInt64 D = (out.minutes / 10 + SInt64(out.hours) * 6) * 18;
    const SInt64 R = F % 18000;
    if (R >= 1800) D += 2 + ((R - 1800) / 1800) * 2;
    F -= D;
  }
  out.rate = rate;
  out.timecodeSeconds = double(whole) + out.frames / (drop ? rate : double(n));
  out.elapsedSeconds = double(F) / rate;
  out.elapsedSamples = SInt64(double(F) / rate * fSampleRate);
  out.wholeRate = SInt32(rate);
  out.state = fFrameCounter > 3 ? fState : kUnlocked;
}

void KDXSMPTEEncoder::SetSampleRate(Float64 sampleRate) {
  if (sampleRate == fSampleRate) return;
  fSampleRate = sampleRate;
  fStep = sampleRate > 0 ? fStepNumerator / sampleRate : 0;
  fSmoothing = std::exp(-1.0f / (0.0000115f * float(sampleRate)));
  fSmoothedValue = 0;
  fSmoothingPrimed = false;
}
