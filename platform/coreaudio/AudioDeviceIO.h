// The I/O half of one device of the audio hardware layer: its I/O
// procedures with their stream usage, its start and stop, its buffer size,
// its time line (sample time and host time of its box's clock) and the I/O
// thread that runs a cycle every buffer, timed by its provider's stamps
// (or by host time at the nominal rate for a provider without a clock of
// its own), with the test hooks that bend it. Internal to the layer (AudioHardware.h says what
// clients see). Any thread; the procedures run on the I/O thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"

namespace vxo::coreaudio::detail {

class DeviceIO {
 public:
  // layouts: the channels of each stream, output then input (their sums
  // are the section's channels).
  DeviceIO(AudioDeviceID device, std::shared_ptr<DeviceBackend> backend, std::vector<UInt32> outputLayout,
           std::vector<UInt32> inputLayout);
  ~DeviceIO();
  DeviceIO(const DeviceIO&) = delete;
  DeviceIO& operator=(const DeviceIO&) = delete;

  // The device is withdrawn: its I/O ends and its procedures are forgotten.
  void Shutdown();

  OSStatus AddProc(AudioDeviceIOProc proc, void* clientData);
  OSStatus RemoveProc(AudioDeviceIOProc proc);
  OSStatus Start(AudioDeviceIOProc proc);
  OSStatus Stop(AudioDeviceIOProc proc);
  bool Running() const;

  UInt32 BufferFrames() const;
  OSStatus SetBufferFrames(UInt32 frames);
  UInt32 Streams(bool input) const { return UInt32(fLayout[input ? 1 : 0].size()); }
  UInt32 StreamChannels(bool input, UInt32 stream) const { return fLayout[input ? 1 : 0][stream]; }
  // usage->mIOProc names the procedure; size: the caller's bytes.
  OSStatus GetUsage(AudioHardwareIOProcStreamUsage* usage, UInt32 size, bool input) const;
  OSStatus SetUsage(const AudioHardwareIOProcStreamUsage* usage, UInt32 size, bool input);
  // The rate of the running device, 0 while stopped.
  Float64 RunningRate() const;
  // The device's format changed (its rate, at the box or by a client): a
  // running device takes the new nominal rate and period from its next
  // cycle on; a buffer size the new rate's range no longer holds becomes
  // its largest (logged, and told as a change of the buffer size). Called
  // without the layer's lock.
  void FormatChanged();
  OSStatus Translate(const AudioTimeStamp& in, AudioTimeStamp* out) const;
  OSStatus CurrentTime(AudioTimeStamp* out) const;

  // Test hooks (AudioHardware.h).
  void SetIOBufferFrames(UInt32 frames);
  void SetSampleTimeOffset(SInt64 frames);
  void InjectJump(UInt64 frames);
  void InjectOverload();
  void Stall(bool stalled);
  void SetInterleaved(bool interleaved);
  void FreezeTime(bool frozen);
  void Feed(UInt32 channel, std::vector<Float32> samples, UInt64 firstFrame);
  // Nothing to wait for: stopped, stalled, or no cycle in progress and
  // none due by the clock.
  bool Settled() const;
  UInt64 Cycles() const;

 private:
  struct Proc {
    AudioDeviceIOProc proc;
    void* clientData;
    bool started = false;
    std::vector<UInt32> usage[2];  // output, input
  };
  struct Fed {
    std::vector<Float32> samples;
    UInt64 first = 0;
  };

  // A frame of the box's clock and the host time it passed, and the
  // clock's pace from there (frames in nanos).
  struct TimeLine {
    UInt64 frame = 0, host = 0;
    UInt64 frames = 1, nanos = 1;
  };

  void Run();
  // fMutex held (released while the provider is asked): the provider's
  // rate taken up; true when it changed.
  bool FollowRate(std::unique_lock<std::mutex>& lock);
  UInt64 PeriodLocked() const;
  // fMutex held: the time line from a stamp of the provider.
  void AdoptStampLocked(UInt64 frame, UInt64 host, UInt64 seed);
  // fMutex not held: the provider's newest stamp taken up; false while
  // it has none.
  bool TakeStamp(std::unique_lock<std::mutex>& lock);
  void Cycle(UInt64 frame, UInt32 frames, bool overload);
  // Ends the thread (joined unless it is the caller); fMutex not held.
  void EndThread();
  UInt32 CycleFramesLocked() const;
  UInt64 BoxFrameOf(UInt64 host) const;
  UInt64 HostOfBoxFrame(UInt64 frame) const;
  // How fast the box's clock runs against its nominal rate.
  Float64 RateScalar() const;
  Proc* Find(AudioDeviceIOProc proc);
  const Proc* Find(AudioDeviceIOProc proc) const;

  const AudioDeviceID fDevice;
  const std::shared_ptr<DeviceBackend> fBackend;
  const std::vector<UInt32> fLayout[2];  // output, input
  const UInt32 fInputs, fOutputs;         // channels
  const bool fOwnClock;                   // the provider's stamps time the cycles
  const bool fNominalFirst;               // and its frames are on the nominal line until then

  // Start, stop, removal and shutdown one at a time (held across the
  // provider's start and stop).
  std::mutex fControl;
  // Held by the I/O thread through each cycle's calls, so that a
  // procedure stopped or removed is never called after the caller returns.
  std::mutex fCycle;
  mutable std::mutex fMutex;  // everything below
  mutable std::condition_variable_any fWake;
  std::vector<Proc> fProcs;
  int fDeviceStarts = 0;  // starts without a procedure
  bool fRunning = false;
  bool fShutdown = false;
  bool fQuit = false;
  bool fChanged = false;  // the thread looks again at its next cycle
  bool fRateChanged = false;  // the provider's rate is read again
  bool fInCycle = false;
  std::thread fThread;
  std::thread::id fThreadID;
  UInt32 fBufferFrames = 512;
  UInt32 fRate = 0;          // while running
  UInt32 fOutputSafety = 0;  // while running: the provider's output safety offset
  UInt64 fNextFrame = 0;     // box frame of the next cycle's first frame
  UInt64 fStartHost = 0;     // host time of this start
  TimeLine fLine;            // box frames against host time
  bool fStamped = false;     // this start's line follows the provider's stamps
  mutable bool fStampWaiting = false;  // seen by Settled before the thread took it up
  UInt64 fSeed = 0, fFirstFrame = 0, fFirstHost = 0;  // the first stamp of the provider's line
  // After a rate change the old line's stamps are not taken up until this
  // host time (the provider starts a new line as it resumes at the new rate).
  UInt64 fStaleUntil = 0;
  bool fHadSeed = false;
  UInt64 fCycles = 0;
  // Hooks.
  UInt32 fForcedFrames = 0;
  SInt64 fOffset = 0;
  bool fOverloadPending = false;
  bool fStalled = false;
  bool fInterleaved = false;
  bool fFrozen = false;
  AudioTimeStamp fFrozenTime{};
  std::vector<Fed> fFed;

  // The I/O thread's own buffers.
  // Input per channel; a stream of several channels is interleaved into
  // its own buffer. Output per stream (or all in one interleaved buffer
  // when asked), then per channel for the backend.
  std::vector<std::vector<Float32>> fInputBuffers, fInputStreamBuffers, fOutputBuffers, fOutputChannels;
  std::vector<Float32> fInterleavedOutput;
  std::vector<Float32*> fInputPointers;
  std::vector<const Float32*> fOutputPointers;
  std::vector<UInt8> fInputList, fOutputList;
};

}  // namespace vxo::coreaudio::detail
