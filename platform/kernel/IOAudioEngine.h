// The audio family's engine and stream bases. An engine belongs to an
// audio device (its provider), has mono or multi-channel streams with their
// formats and available rates, default controls, a sample rate, latencies,
// offsets and a state (stopped, running, paused, resumed); the device's
// activation starts it (initHardware) and shows it to the HAL, which sees
// it as one audio device under its global unique ID. Configuration runs
// under the device's command gate: the HAL's rate changes reach
// performFormatChange there. The HAL's input reads reach
// convertInputSamples on the HAL's I/O threads, outside the gate, and its
// output writes clipOutputSamples the same way, each output mixed into a
// mix buffer per stream first (mixOutputSamples). While the engine runs,
// its watchdog thread (a kernel thread under the time-constraint policy)
// gives the engine silence for each output a client misses
// (IOAudioEngineUserClient.h). Not time stamps or the user client. Any
// thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/KernelThread.h"

#include "platform/kernel/IOAudioControl.h"
#include "platform/kernel/IOAudioTypes.h"
#include "platform/kernel/IOService.h"

class IOAudioDevice;
class IOAudioEngine;
class IOAudioEngineUserClient;
typedef void* task_t;
class IOCommandGate;

// A position in an engine's sample buffer: the frame and the number of
// times the buffer has wrapped since the engine started.
struct IOAudioEnginePosition {
  UInt32 fSampleFrame = 0;
  UInt32 fLoopCount = 0;
};
inline UInt64 IOAudioAbsoluteFrame(const IOAudioEnginePosition& p, UInt32 framesPerBuffer) {
  return UInt64(p.fLoopCount) * framesPerBuffer + p.fSampleFrame;
}

class IOAudioStream : public IOService {
  OSDeclareDefaultStructors(IOAudioStream)
 public:
  virtual bool initWithAudioEngine(IOAudioEngine* engine, IOAudioStreamDirection direction, UInt32 startChannelID,
                                   const char* streamDescription = nullptr, OSDictionary* properties = nullptr);
  void addAvailableFormat(const IOAudioStreamFormat* format, const IOAudioSampleRate* minRate,
                          const IOAudioSampleRate* maxRate);
  // With callDriver the engine's performFormatChange is asked first (no
  // rate); its failure keeps the old format.
  IOReturn setFormat(const IOAudioStreamFormat* format, bool callDriver = true);
  const IOAudioStreamFormat* getFormat() const { return &fFormat; }
  void setSampleBuffer(void* buffer, UInt32 size);
  void* getSampleBuffer() const { return fSampleBuffer; }
  UInt32 getSampleBufferSize() const { return fSampleBufferSize; }
  IOAudioStreamDirection getDirection() const { return fDirection; }
  UInt32 getStartingChannelID() const { return fStartingChannel; }
  // The position up to which the HAL's output for this stream has been
  // clipped since the engine started (in use: a client has written to it).
  IOAudioEnginePosition getMixedPosition() const;
  bool isMixedPositionValid() const;
  void setMixedPosition(const IOAudioEnginePosition& position);
  void resetMixedPosition();
  // The rates of the available formats (minimum to maximum).
  std::vector<std::pair<IOAudioSampleRate, IOAudioSampleRate>> AvailableRates() const;

 private:
  IOAudioEngine* fEngine = nullptr;  // not retained: the engine holds its streams
  IOAudioStreamDirection fDirection = kIOAudioStreamDirectionOutput;
  UInt32 fStartingChannel = 1;
  IOAudioStreamFormat fFormat;
  std::vector<std::pair<IOAudioStreamFormat, std::pair<IOAudioSampleRate, IOAudioSampleRate>>> fFormats;
  void* fSampleBuffer = nullptr;
  UInt32 fSampleBufferSize = 0;
  std::atomic<UInt64> fMixed{0};  // frame | loop << 32; 0 with fMixedValid clear: none
  std::atomic<bool> fMixedValid{false};
};

class IOAudioEngine : public IOService {
  OSDeclareDefaultStructors(IOAudioEngine)
 public:
  bool init(OSDictionary* properties = nullptr) override;
  // initHardware, then stopped; the device shows the engine to the HAL.
  bool start(IOService* provider) override;
  // Stops it and withdraws it from the HAL.
  void stop(IOService* provider) override;
  virtual bool initHardware(IOService* provider);
  virtual IOReturn performAudioEngineStart();
  virtual IOReturn performAudioEngineStop();
  // A format or rate change (either may be null): success by default.
  virtual IOReturn performFormatChange(IOAudioStream* audioStream, const IOAudioStreamFormat* newFormat,
                                       const IOAudioSampleRate* newSampleRate);
  // The hardware runs at a new rate: kept and told to the HAL.
  virtual IOReturn hardwareSampleRateChanged(const IOAudioSampleRate* sampleRate);
  // Retained for the caller; by default the registry ID in hexadecimal.
  virtual OSString* getLocalUniqueID();
  // The class name and the local unique ID, "%s:%s": the HAL device's UID.
  virtual OSString* getGlobalUniqueID();

  // One input stream's region of its sample buffer (firstSampleFrame on, not
  // past the buffer's end) into destBuf as 32-bit floats, one per frame and
  // channel. The family's own: silence.
  virtual IOReturn convertInputSamples(const void* sampleBuf, void* destBuf, UInt32 firstSampleFrame,
                                       UInt32 numSampleFrames, const IOAudioStreamFormat* streamFormat,
                                       IOAudioStream* audioStream);
  // The HAL's input of one cycle: numSampleFrames of every input stream
  // from sample frame sampleFrame on (counted from the engine's sample time
  // 0) into channels[i] for the first count input streams, through
  // convertInputSamples region by region. Called on the device's I/O
  // thread, one cycle at a time.
  IOReturn readInputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* channels, UInt32 count);
  // Inside convertInputSamples: the frame, counted from sample time 0,
  // that firstSampleFrame stands for.
  UInt64 getCurrentInputSampleFrame() const { return fInputSampleFrame; }

  // The HAL's output of one cycle: numSampleFrames of 32-bit floats (one
  // per frame and channel) from mixBuf into the output stream's sample
  // buffer from firstSampleFrame on (not past its end). The family's own
  // drops them.
  virtual IOReturn clipOutputSamples(const void* mixBuf, void* sampleBuf, UInt32 firstSampleFrame,
                                     UInt32 numSampleFrames, const IOAudioStreamFormat* streamFormat,
                                     IOAudioStream* audioStream);
  // numSampleFrames of 32-bit floats of one client's output from
  // sourceBuf into the stream's mix buffer mixBuf (the whole buffer) from
  // firstSampleFrame on (not past its end). The family's own adds them to
  // what the region holds; the family clears a region before its writer
  // mixes into it (the HAL combines its clients into one output a cycle).
  virtual IOReturn mixOutputSamples(const void* sourceBuf, void* mixBuf, UInt32 firstSampleFrame,
                                    UInt32 numSampleFrames, const IOAudioStreamFormat* streamFormat,
                                    IOAudioStream* audioStream);
  // An output begins at clipSampleFrame, behind the position up to which
  // the stream has been clipped: told before it is mixed and clipped
  // again. The family's own moves the stream's mixed position back there.
  virtual void resetClipPosition(IOAudioStream* audioStream, UInt32 clipSampleFrame);
  // The host time (ns) at which the engine's position will have moved
  // numSampleFrames on from startingPosition, from the latest wrap's time
  // stamp at sampleInterval ns a frame (0: the engine's rate); the
  // watchdog's time for a client's next output. kIOReturnNotReady before
  // the first time stamp or without a rate.
  virtual IOReturn calculateSampleTimeout(UInt64 sampleInterval, UInt32 numSampleFrames,
                                          const IOAudioEnginePosition* startingPosition, UInt64* timeout);
  // The engine's clients have stopped: its I/O stops. The family's own
  // stops at once, whatever the position (it keeps no stop pending); the
  // HAL's stop comes here with none. Under the gate.
  virtual IOReturn stopEngineAtPosition(const IOAudioEnginePosition* endingPosition);
  // numSampleFrames of the first count output streams from channels[i]
  // (null: silence) for sample frame sampleFrame on, mixed and clipped
  // region by region. The HAL's I/O thread and the watchdog, one at a time.
  IOReturn writeOutputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels, UInt32 count);
  // The same with silence for every output stream (a missed output).
  IOReturn writeOutputSilence(UInt64 sampleFrame, UInt32 numSampleFrames);
  // The host time by which the watchdog expects the output after one of
  // numSampleFrames from sampleFrame (the HAL's time line): halfway from
  // where it comes at the client's pace (a buffer before its first frame)
  // to where the hardware reads it (the output sample offset before).
  // 0 while the engine places nothing on the time line.
  UInt64 WatchdogTimeFor(UInt64 sampleFrame, UInt32 numSampleFrames, UInt64 sampleInterval);
  // The engine's user clients, for the watchdog (not retained: a client
  // detaches at its free, waiting for a watchdog call on it to end).
  void AttachClient(IOAudioEngineUserClient* client);
  void DetachClient(IOAudioEngineUserClient* client);
  // Inside clipOutputSamples: the frame firstSampleFrame stands for.
  UInt64 getCurrentOutputSampleFrame() const { return fOutputSampleFrame; }

  // Time stamps of the buffer's wraps: the host time at which frame 0 of
  // the buffer's current turn passed (incrementLoopCount: a new turn).
  void takeTimeStamp(bool incrementLoopCount = true, const UInt64* timestamp = nullptr);
  void getLoopCountAndTimeStamp(UInt32* loopCount, UInt64* timestamp) const;
  // The frame of the HAL's time line (sample frames since host time 0)
  // that the buffer's frame 0 of loop 0 stands for: set by the driver at
  // each start, a multiple of the buffer's frames.
  void setSampleFrameBase(UInt64 frame);
  UInt64 getSampleFrameBase() const { return fFrameBase; }
  // Where the engine's buffer is on the HAL's time line: the turns it has
  // made, the host time of its latest wrap and the frame base, and the
  // start they belong to (counts the starts). False until the frame base
  // of this start is known (the earlier stamps place nothing).
  bool getStatus(UInt32* loopCount, UInt64* timestamp, UInt64* frameBase, UInt64* start) const;
  // The position of the engine's erase head; the family's: 0.
  virtual UInt32 getCurrentSampleFrame() { return 0; }
  // Clears the output buffers (the family's erase).
  virtual IOReturn performErase();
  // The engine user client inside an I/O call (null outside one).
  void setCurrentIOClient(OSObject* client) { fCurrentIOClient = client; }
  OSObject* getCurrentIOClient() const { return fCurrentIOClient; }

  // A connection for a client of the HAL (the family's plain one by default).
  virtual IOReturn createUserClient(task_t task, void* securityID, UInt32 type, IOAudioEngineUserClient** handler,
                                    OSDictionary* properties);
  virtual IOReturn createUserClient(task_t task, void* securityID, UInt32 type, IOAudioEngineUserClient** handler);
  // One HAL cycle through the HAL's user client (made at the first start):
  // input before the client reads, output after it has written.
  IOReturn clientInputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* channels, UInt32 count);
  IOReturn clientOutputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels, UInt32 count);
  // The latest wrap as the HAL's user client reads it: the frame of the
  // time line at which the buffer last began a turn and the host time it
  // did, and the start they belong to; false before the first start or
  // while this start's frame base is unknown.
  bool clientTimeStamp(UInt64* frame, UInt64* hostTime, UInt64* start) const;
  // The HAL's connection, made at the first start (null before).
  IOAudioEngineUserClient* getHALClient() const { return fHALClient; }

  IOReturn startAudioEngine();
  IOReturn stopAudioEngine();
  // Pausing a running or resumed engine stops its I/O; resuming restarts it.
  IOReturn pauseAudioEngine();
  IOReturn resumeAudioEngine();
  IOAudioEngineState getState() const { return fState; }

  void setSampleRate(const IOAudioSampleRate* sampleRate);
  const IOAudioSampleRate* getSampleRate() const { return &fSampleRate; }
  void setNumSampleFramesPerBuffer(UInt32 frames) { fFramesPerBuffer = frames; }
  UInt32 getNumSampleFramesPerBuffer() const { return fFramesPerBuffer; }
  void setInputSampleLatency(UInt32 frames) { fInputLatency = frames; }
  void setOutputSampleLatency(UInt32 frames) { fOutputLatency = frames; }
  UInt32 getInputSampleLatency() const { return fInputLatency; }
  UInt32 getOutputSampleLatency() const { return fOutputLatency; }
  void setInputSampleOffset(UInt32 frames) { fInputOffset = frames; }
  void setOutputSampleOffset(UInt32 frames) { fOutputOffset = frames; }
  UInt32 getInputSampleOffset() const { return fInputOffset; }
  UInt32 getOutputSampleOffset() const { return fOutputOffset; }

  // The engine holds them (retained); a stream is attached to it.
  IOReturn addAudioStream(IOAudioStream* stream);
  IOReturn addDefaultAudioControl(IOAudioControl* control);
  const std::vector<IOAudioStream*>& Streams() const { return fStreams; }
  std::vector<IOAudioControl*> Controls() const { return fControls; }

  // Changes between begin and complete are told once, by the caller.
  void beginConfigurationChange() { fConfigurationChanges++; }
  void completeConfigurationChange() {
    if (fConfigurationChanges > 0) fConfigurationChanges--;
  }
  bool configurationChangeInProgress() const { return fConfigurationChanges > 0; }
  void sendNotification(UInt32 notificationType);

  IOAudioDevice* getAudioDevice() const { return fAudioDevice; }
  IOWorkLoop* getWorkLoop() const override;
  IOCommandGate* getCommandGate() const;

 protected:
  void free() override;

 private:
  void ResetPositions();  // a start begins at loop 0 with no stream in use
  bool KnownFrameBase(UInt64* frameBase) const;  // false until this start's is set
  IOReturn WriteOutput(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels, UInt32 count,
                       bool silence);
  void PrepareMixBuffers();
  void StartWatchdog();
  void StopWatchdog();
  static void sWatchdogThread(void* engine, wait_result_t);
  void WatchdogLoop();
  // input for an input cycle, else output.
  IOReturn ClientCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* input, const float* const* output,
                       UInt32 count);
  IOAudioDevice* fAudioDevice = nullptr;  // the provider
  IOAudioEngineState fState = kIOAudioEngineStopped;
  IOAudioSampleRate fSampleRate;
  UInt32 fFramesPerBuffer = 0;
  UInt32 fInputLatency = 0, fOutputLatency = 0, fInputOffset = 0, fOutputOffset = 0;
  int fConfigurationChanges = 0;
  UInt64 fInputSampleFrame = 0;  // the I/O thread's own
  UInt64 fOutputSampleFrame = 0;  // the I/O thread's own
  std::mutex fOutputMutex;        // one output at a time (the HAL's, the watchdog's)
  std::vector<float> fSilence;    // under fOutputMutex
  std::vector<std::vector<float>> fMixBuffers;  // per output stream, under fOutputMutex
  std::mutex fCycleMutex;  // held through a client cycle and a start's reset of positions
  std::mutex fClientsMutex;
  std::vector<IOAudioEngineUserClient*> fClients;  // under fClientsMutex
  thread_t fWatchdogThread = nullptr;  // under the gate
  std::atomic<bool> fWatchdogRunning{false};
  mutable std::mutex fStampMutex;
  UInt32 fLoopCount = 0;
  UInt64 fTimeStamp = 0;
  UInt64 fStarts = 0;      // under fStampMutex
  bool fBaseSet = false;   // under fStampMutex: this start's frame base is known
  std::atomic<UInt64> fFrameBase{0};
  std::atomic<OSObject*> fCurrentIOClient{nullptr};
  IOAudioEngineUserClient* fHALClient = nullptr;  // the I/O thread's; made under the gate at a start
  std::vector<IOAudioStream*> fStreams;    // retained
  std::vector<IOAudioControl*> fControls;  // retained
};
