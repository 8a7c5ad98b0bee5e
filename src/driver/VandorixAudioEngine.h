// The box's one audio engine, which the HAL sees as the box's audio
// device: a mono stream per channel in the box's format (24 bits in 32,
// big-endian) with a format per supported rate, named after the box's
// channels, and the clock-source selector ('clck') over the box type's
// list. Rate changes pass both ways: the HAL's through performFormatChange
// to the box, the box's (found by the device's rate check) to the HAL. The
// HAL's input reads convert each channel's ring to floats on the HAL's I/O
// thread, from the rings the device's input streaming fills. The HAL's
// output writes go into the output rings in the box's format (and to the
// output capture, VXOOutputCapture.h), which the device packetises.
// Starting the engine starts streaming; its position comes from the
// device's wrap time stamps. Configuration runs under the device's command gate.
#pragma once

#include <atomic>

#include "platform/kernel/IOAudioEngine.h"
#include "driver/VXODriverLog.h"
#include "driver/VandorixAudioDevice.h"

class IOAudioSelectorControl;
class com_quorva_driver_VandorixAudioDevice_10_6;

// One channel of the box; nothing of its own beyond the family's stream.
class com_quorva_driver_VandorixAudioStream_10_6 : public IOAudioStream {
  OSDeclareDefaultStructors(com_quorva_driver_VandorixAudioStream_10_6)
};

// Frames of each channel's ring.
constexpr UInt32 kVXOEngineBufferFrames = 8192;

class com_quorva_driver_VandorixAudioEngine_10_6 : public IOAudioEngine {
  OSDeclareDefaultStructors(com_quorva_driver_VandorixAudioEngine_10_6)
 public:
  bool init(OSDictionary* properties) override;
  void stop(IOService* provider) override;
  bool initHardware(IOService* provider) override;
  IOReturn hardwareSampleRateChanged(const IOAudioSampleRate* sampleRate) override;
  IOReturn performFormatChange(IOAudioStream* audioStream, const IOAudioStreamFormat* newFormat,
                               const IOAudioSampleRate* newSampleRate) override;
  OSString* getLocalUniqueID() override;
  IOReturn performAudioEngineStart() override;
  IOReturn performAudioEngineStop() override;
  IOReturn performErase() override;
  // The engine user client (VandorixAudioEngineUserClient.h); 0xE00002BD when it cannot be made.
  IOReturn createUserClient(task_t task, void* securityID, UInt32 type, IOAudioEngineUserClient** handler,
                            OSDictionary* properties) override;
  IOReturn createUserClient(task_t task, void* securityID, UInt32 type, IOAudioEngineUserClient** handler) override;
  // The erase head: 1024 frames behind the computed position (0 before
  // the first wrap).
  UInt32 getCurrentSampleFrame() override;
  // The position now, from the last wrap's time stamp.
  void getActualCurrentSampleFrame(UInt32* loop, UInt32* frame);
  // The device's input processing once; its output processing up to a position.
  void forceInputCycle();
  void forceOutputCycle(UInt32 frame, UInt32 loop, OSObject* client);
  UInt32 QueryNumberOfOutputStreams() const { return fNumberOfOutputStreams; }
  UInt32 QueryNumberOfInputStreams() const { return fNumberOfInputStreams; }
  bool QueryPositionKnown() const { return fMyDevice != nullptr && fMyDevice->QueryStreamAligned(); }
  // The user client's outputs (the HAL's time line) and the watchdog's, counted by the device.
  void NoteClientOutput(UInt64 sampleFrame, UInt32 frames);
  void NoteWatchdogOutput();

  // Up to where output has been packetised; -1 until known.
  std::atomic<SInt32> fClippedFrom{-1};
  std::atomic<UInt32> fClippedFromLoop{0};
  // Input reads that timed out or overran, logged once an episode (one
  // ends at a read that found its input in).
  VXOLogEpisode fInputTimeouts, fInputOverruns;
  // Big-endian 32-bit words of the ring to floats (word x 2^-31).
  IOReturn convertInputSamples(const void* sampleBuf, void* destBuf, UInt32 firstSampleFrame, UInt32 numSampleFrames,
                               const IOAudioStreamFormat* streamFormat, IOAudioStream* audioStream) override;
  // Floats to the ring's big-endian words (clipped to full scale), and to the capture.
  IOReturn clipOutputSamples(const void* mixBuf, void* sampleBuf, UInt32 firstSampleFrame, UInt32 numSampleFrames,
                             const IOAudioStreamFormat* streamFormat, IOAudioStream* audioStream) override;
  // The family's, forwarded.
  IOReturn stopEngineAtPosition(const IOAudioEnginePosition* endingPosition) override;
  IOReturn mixOutputSamples(const void* sourceBuf, void* mixBuf, UInt32 firstSampleFrame, UInt32 numSampleFrames,
                            const IOAudioStreamFormat* streamFormat, IOAudioStream* audioStream) override;
  IOReturn calculateSampleTimeout(UInt64 sampleInterval, UInt32 numSampleFrames,
                                  const IOAudioEnginePosition* startingPosition, UInt64* timeout) override;
  // Nothing: a write behind the packets is found by clipOutputSamples itself.
  void resetClipPosition(IOAudioStream* audioStream, UInt32 clipSampleFrame) override;
  virtual void UpdateNumberOfInputs() {}
  virtual void UpdateNumberOfOutputs() {}
  virtual bool createAudioStreams(IOAudioSampleRate* initialSampleRate);
  virtual IOReturn hardwareClockSourceChanged(SInt32 listIndex);

  UInt32 QueryBufferLengthInSamples() const { return kVXOEngineBufferFrames; }
  void* QueryNthInputBuffer(UInt32 n) const;
  void* QueryNthOutputBuffer(UInt32 n) const;
  IOAudioSelectorControl* QueryClockSelector() const { return fClockSelector; }
  // Absolute-time length of one frame at the current rate, in nanoseconds.
  UInt64 QueryTicksPerFrame() const { return fTicksPerFrame; }

 protected:
  void free() override;

 private:
  // Offsets, latencies and the frame length for a rate.
  void ApplyRate(UInt32 rate, bool initial);
  com_quorva_driver_VandorixAudioDevice_10_6* fMyDevice = nullptr;
  UInt8* fInputBlock = nullptr;
  UInt8* fOutputBlock = nullptr;
  UInt32 fInputBlockSize = 0, fOutputBlockSize = 0;
  UInt32 fNumberOfInputStreams = 0, fNumberOfOutputStreams = 0;
  UInt64 fTicksPerFrame = 0;
  IOAudioSelectorControl* fClockSelector = nullptr;
  bool fInitialising = false;  // format changes are taken without the box meanwhile
  std::atomic<bool> fRunning{false};
  OSString* fCaptureUID = nullptr;  // the global unique ID, made at the first output
  IOAudioEnginePosition fLastClip[kVXOStreamChannels];  // per output stream, its previous clip's position
  bool fLastClipValid[kVXOStreamChannels] = {};
};
