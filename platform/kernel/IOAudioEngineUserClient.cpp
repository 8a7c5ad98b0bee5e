/*
 * Moves one client's audio between its buffer sets and the engine's streams, and puts silence in
 * when the client's own output is overdue. Input, output and the watchdog's silence hold the same
 * buffer lock, so one of them runs at a time for a client. An output through the own set notes
 * where the next one starts, raises the generation and sets the time it is due. CheckWatchdog
 * compares that time with now and passes the generation it read to performWatchdogOutput, which
 * writes only if that generation still stands.
 */
#include "platform/kernel/IOAudioEngineUserClient.h"

#include "platform/kernel/IOAudioEngine.h"

namespace {
// How soon the watchdog looks again at a set whose output it left to the client.
constexpr UInt64 kWatchdogRetryNanos = 1250000;  // 1.25 ms
}  // namespace

bool IOAudioEngineUserClient::initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken,
                                                  UInt32 type, OSDictionary* properties) {
  (void)task;
  (void)securityToken;
  (void)type;
  // Both failures leave before anything is retained or attached, so free then finds no engine to
  // let go.
  if (engine == nullptr || !IOService::init(properties)) return false;
  engine->retain();
  fEngine = engine;
  // Attached last: fEngine is already in place when the engine learns of this client.
  engine->AttachClient(this);
  return true;
}

bool IOAudioEngineUserClient::initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken,
                                                  UInt32 type) {
  return initWithAudioEngine(engine, task, securityToken, type, nullptr);
}

// Nothing is recorded here: the I/O calls take their buffers from the set they are given.
IOReturn IOAudioEngineUserClient::registerClientBuffer64(void*, UInt64, UInt32) { return kIOReturnSuccess; }
IOReturn IOAudioEngineUserClient::unregisterClientBuffer64(void*, UInt32) { return kIOReturnSuccess; }

IOReturn IOAudioEngineUserClient::performClientInput(UInt32, IOAudioClientBufferSet* set) {
  if (fEngine == nullptr || set == nullptr) return kIOReturnBadArgument;
  lockBuffers();
  const IOReturn result = fEngine->readInputCycle(set->sampleFrame, set->frames, set->input, set->count);
  unlockBuffers();
  return result;
}

IOReturn IOAudioEngineUserClient::performClientOutput(UInt32, UInt32, IOAudioClientBufferSet* set,
                                                     UInt32 sampleIntervalHi, UInt32 sampleIntervalLo) {
  if (fEngine == nullptr || set == nullptr) return kIOReturnBadArgument;
  lockBuffers();
  const IOReturn result = fEngine->writeOutputCycle(set->sampleFrame, set->frames, set->output, set->count);
  // Only the own set is watched, and its bookkeeping is done whatever the write returned. With
  // sampleFrame 1024 and 512 frames the next output is expected at frame 1536.
  if (set == &fOwnSet) {
    set->nextOutputFrame = set->sampleFrame + set->frames;
    set->outputFrames = set->frames;
    set->generationCount++;
    // An empty output says nothing of the client's pace.
    set->watchdogTime = set->frames == 0 ? 0
                                         : fEngine->WatchdogTimeFor(set->sampleFrame, set->frames,
                                                                    UInt64(sampleIntervalHi) << 32 | sampleIntervalLo);
  }
  unlockBuffers();
  return result;
}

bool IOAudioEngineUserClient::getEngineStatus(IOAudioEngineStatus* status) const {
  if (fEngine == nullptr || status == nullptr) return false;
  return fEngine->getStatus(&status->loopCount, &status->lastLoopTime, &status->frameBase, &status->start);
}

void IOAudioEngineUserClient::performWatchdogOutput(IOAudioClientBufferSet* set, UInt32 generationCount) {
  if (fEngine == nullptr || set != &fOwnSet) return;
  lockBuffers();
  // Checked again under the lock: an output that came meanwhile wins.
  if (generationCount == set->generationCount && set->watchdogTime != 0 && set->outputFrames != 0) {
    // The silence continues where the last output ended, with the same length: after frames 1024
    // to 1535 it covers 1536 to 2047, and the next start becomes 2048. Further misses move on in
    // the same way.
    const UInt64 frame = set->nextOutputFrame;
    const UInt32 frames = set->outputFrames;
    fEngine->writeOutputSilence(frame, frames);
    set->nextOutputFrame = frame + frames;
    set->generationCount++;
    set->watchdogTime = fEngine->WatchdogTimeFor(frame, frames, 0);
  }
  unlockBuffers();
}

UInt64 IOAudioEngineUserClient::CheckWatchdog(UInt64 now) {
  // Read once, since the I/O thread may change it meanwhile; the comparisons below must all be
  // about the same time.
  const UInt64 due = fOwnSet.watchdogTime;
  if (due == 0) return 0;
  if (now < due) return due;
  // Called for this time already and left to the client, which was inside
  // its own output: that sets the next time as it ends.
  if (due != fWatchdogFiredFor) {
    fWatchdogFiredFor = due;
    performWatchdogOutput(&fOwnSet, fOwnSet.generationCount);
  }
  const UInt64 next = fOwnSet.watchdogTime;
  // A changed time is passed on as it is, 0 included. If it is unchanged, the next look is 1250000
  // after now: at now 5100000 that gives 6350000, not the overdue time again, which would keep the
  // watchdog thread spinning.
  return next != due ? next : now + kWatchdogRetryNanos;
}

// The mutex is recursive, so a thread that already holds it through lockBuffers can still call the
// I/O methods, which lock it again.
void IOAudioEngineUserClient::lockBuffers() { fBufferLock.lock(); }
void IOAudioEngineUserClient::unlockBuffers() { fBufferLock.unlock(); }

IOReturn IOAudioEngineUserClient::performClientIO(UInt32 firstSampleFrame, UInt32 loopCount, bool inputIO, UInt32,
                                                  UInt32 sampleIntervalHi, UInt32 sampleIntervalLo) {
  IOAudioClientBufferSet* set = fCurrent;
  if (set == nullptr) return kIOReturnNotReady;
  return inputIO ? performClientInput(firstSampleFrame, set)
                 : performClientOutput(firstSampleFrame, loopCount, set, sampleIntervalHi, sampleIntervalLo);
}

void IOAudioEngineUserClient::free() {
  if (fEngine != nullptr) fEngine->DetachClient(this);  // waits for a watchdog call on it to end
  // Released only after detaching, which still needs the engine.
  if (fEngine != nullptr) fEngine->release();
  fEngine = nullptr;
  IOService::free();
}
