#include "platform/kernel/IOAudioEngineUserClient.h"

#include "platform/kernel/IOAudioEngine.h"

bool IOAudioEngineUserClient::initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken,
                                                  UInt32 type, OSDictionary* properties) {
  (void)task;
  (void)securityToken;
  (void)type;
  if (engine == nullptr || !IOService::init(properties)) return false;
  engine->retain();
  fEngine = engine;
  return true;
}

bool IOAudioEngineUserClient::initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken,
                                                  UInt32 type) {
  return initWithAudioEngine(engine, task, securityToken, type, nullptr);
}

IOReturn IOAudioEngineUserClient::registerClientBuffer64(void*, UInt64, UInt32) { return kIOReturnSuccess; }
IOReturn IOAudioEngineUserClient::unregisterClientBuffer64(void*, UInt32) { return kIOReturnSuccess; }

IOReturn IOAudioEngineUserClient::performClientInput(UInt32, IOAudioClientBufferSet* set) {
  if (fEngine == nullptr || set == nullptr) return kIOReturnBadArgument;
  lockBuffers();
  const IOReturn result = fEngine->readInputCycle(set->sampleFrame, set->frames, set->input, set->count);
  unlockBuffers();
  return result;
}

IOReturn IOAudioEngineUserClient::performClientOutput(UInt32, UInt32, IOAudioClientBufferSet* set, UInt32, UInt32) {
  if (fEngine == nullptr || set == nullptr) return kIOReturnBadArgument;
  lockBuffers();
  const IOReturn result = fEngine->writeOutputCycle(set->sampleFrame, set->frames, set->output, set->count);
  unlockBuffers();
  return result;
}

bool IOAudioEngineUserClient::getEngineStatus(IOAudioEngineStatus* status) const {
  if (fEngine == nullptr || status == nullptr) return false;
  return fEngine->getStatus(&status->loopCount, &status->lastLoopTime, &status->frameBase, &status->start);
}

void IOAudioEngineUserClient::performWatchdogOutput(IOAudioClientBufferSet*, UInt32) {}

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
  if (fEngine != nullptr) fEngine->release();
  fEngine = nullptr;
  IOService::free();
}
