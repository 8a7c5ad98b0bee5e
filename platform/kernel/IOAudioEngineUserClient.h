// The audio family's per-client connection to an engine: the HAL's side
// moves each cycle's audio through it (input before the client reads,
// output when it has written), under the family's client-buffer lock. A
// buffer set is one cycle's buffers of one client. The family's own
// operations read and write the engine's streams (readInputCycle,
// writeOutputCycle). Each client has an output buffer set of its own (the
// HAL's cycles use it): after each output through it the family expects
// the next by a host time (watchdogTime), and when the client misses it
// the family's watchdog thread calls performWatchdogOutput, whose own part
// gives the engine silence for the cycle the client missed. Any thread;
// the I/O calls on the HAL's I/O thread, the watchdog on the engine's
// watchdog thread.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/kernel/IOService.h"

class IOAudioEngine;
typedef void* task_t;

struct IOAudioClientBufferSet {
  UInt32 bufferSetID = 0;
  // Counts the outputs through the set (the client's and the watchdog's):
  // a watchdog call of an older generation comes too late.
  std::atomic<UInt32> generationCount{0};
  // Host time by which the family expects the set's next output, after
  // which its watchdog outputs instead; 0: none expected.
  std::atomic<UInt64> watchdogTime{0};
  // The frame of the HAL's time line the next output starts at and the
  // frames of the last one (under the client's buffer lock).
  UInt64 nextOutputFrame = 0;
  UInt32 outputFrames = 0;
  UInt64 sampleFrame = 0;   // the cycle's first frame on the HAL's time line
  // The first frame and loop count given with the set place the cycle in
  // the engine's buffer. The family's cycles clear it while the start's
  // frame base is not known (the HAL's cycles go on through a pause and
  // resume).
  bool placed = true;
  UInt32 frames = 0;
  float* const* input = nullptr;
  const float* const* output = nullptr;
  UInt32 count = 0;
};

// The engine's place on the HAL's time line as the client sees it (the
// family's status shared with the HAL): the buffer's turns, the host time
// of its latest wrap, the frame of the time line its frame 0 of turn 0
// stands for, and the start these belong to.
struct IOAudioEngineStatus {
  UInt32 loopCount = 0;
  UInt64 lastLoopTime = 0;
  UInt64 frameBase = 0;
  UInt64 start = 0;
};

class IOAudioEngineUserClient : public IOService {
  OSDeclareDefaultStructors(IOAudioEngineUserClient)
 public:
  virtual bool initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken, UInt32 type,
                                   OSDictionary* properties);
  virtual bool initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken, UInt32 type);
  virtual IOReturn registerClientBuffer64(void* sourceBuffer, UInt64 bufSize, UInt32 bufferSetID);
  virtual IOReturn unregisterClientBuffer64(void* sourceBuffer, UInt32 bufferSetID);
  virtual IOReturn performClientInput(UInt32 firstSampleFrame, IOAudioClientBufferSet* bufferSet);
  // The set's output into the engine's streams; through the client's own
  // set it also sets the time by which the next output is expected.
  virtual IOReturn performClientOutput(UInt32 firstSampleFrame, UInt32 loopCount, IOAudioClientBufferSet* bufferSet,
                                       UInt32 sampleIntervalHi, UInt32 sampleIntervalLo);
  // The client missed the output expected of its own set: for a set of
  // that generation the family's part gives the engine silence for the
  // missed cycle and expects the next one a cycle later. Other sets, and
  // older generations, do nothing.
  virtual void performWatchdogOutput(IOAudioClientBufferSet* bufferSet, UInt32 generationCount);
  virtual void lockBuffers();
  virtual void unlockBuffers();
  // The cycle's I/O of the current buffer set (SetCurrentBufferSet).
  virtual IOReturn performClientIO(UInt32 firstSampleFrame, UInt32 loopCount, bool inputIO, UInt32 bufferSetID,
                                   UInt32 sampleIntervalHi, UInt32 sampleIntervalLo);
  IOAudioEngine* getAudioEngine() const { return fEngine; }
  // The engine's status; false while it places nothing yet (a start's
  // frame base not known).
  bool getEngineStatus(IOAudioEngineStatus* status) const;
  // The buffer set performClientIO works on (the HAL's cycle).
  void SetCurrentBufferSet(IOAudioClientBufferSet* set) { fCurrent = set; }
  // The client's own output buffer set (lives as long as the client).
  IOAudioClientBufferSet* OwnBufferSet() { return &fOwnSet; }
  // On the engine's watchdog thread: calls performWatchdogOutput when the
  // own set's expected output is overdue at now (once for each time
  // expected). Answers the time to look again (0: nothing expected).
  UInt64 CheckWatchdog(UInt64 now);

 protected:
  void free() override;

 private:
  IOAudioEngine* fEngine = nullptr;  // retained
  std::recursive_mutex fBufferLock;
  IOAudioClientBufferSet* fCurrent = nullptr;
  IOAudioClientBufferSet fOwnSet;
  UInt64 fWatchdogFiredFor = 0;  // the watchdog thread's: the expected time it has called for
};
