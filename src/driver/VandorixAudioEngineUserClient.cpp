/*
 * Joins one client's reads, writes and watchdog calls to the engine's own input and output cycles,
 * with the family's class doing the buffer work underneath. A client comes from the factory with a
 * creator name that the log lines quote later. The I/O calls mark the client as the engine's
 * current one and run an output cycle after the family's step, while a read runs an input cycle
 * before it. Output and watchdog calls share an in-output flag, a count of watchdog outputs and
 * the last watchdog time: the watchdog adds to the count, and the client's next output takes and
 * clears it.
 */
#include "driver/VandorixAudioEngineUserClient.h"

#include <cstdio>

#include "driver/VXODriverLog.h"
#include "driver/VandorixAudioEngine.h"
#include "platform/core/Clock.h"
#include "platform/kernel/IOLib.h"

namespace {
// Lines at this level stay out of the log until DriverLoggingLevel is raised to 5; level 0 lines
// show at the default setting.
constexpr SInt32 kVerbose = 5;
constexpr UInt64 kWatchdogLateNanos = 1000000;  // 1 ms
}  // namespace

// Returns a client holding the one reference that new gave it, which the caller must release, or
// null when the family's init refuses it.
com_quorva_driver_VandorixAudioEngineUserClient_10_6* com_quorva_driver_VandorixAudioEngineUserClient_10_6::withAudioEngine(
    IOAudioEngine* engine, task_t task, void* securityToken, UInt32 type, OSDictionary*) {
  auto* client = new com_quorva_driver_VandorixAudioEngineUserClient_10_6;
  VXOdlog(kVerbose, "VandorixAudioEngineUserClient -- created client (%p)\n", client);
  if (client->initWithAudioEngine(engine, task, securityToken, type)) {
    VXOdlog(kVerbose, "VandorixAudioEngineUserClient -- initWithAudioEngine returned true!\n");
    // Opened for the HAL's side, which runs in this process: named as the
    // system names a client after the process that opened it.
    if (OSObject* creator = client->copyProperty("IOUserClientCreator")) {
      // The copy came back retained and is needed only to see that a name exists, so it is dropped
      // and the name already there stands.
      creator->release();
    } else {
      char name[64] = {};
      proc_selfname(name, sizeof name);
      // With an empty process name the property stays unset, and clientName() then answers
      // "unknown".
      if (name[0] != 0) {
        // The longest text fits: 4 characters for "pid ", up to 11 for the number, 2 for the comma
        // and space, 63 for the name and the closing zero make 81 of 96 bytes.
        char text[96];
        std::snprintf(text, sizeof text, "pid %d, %s", proc_selfpid(), name);
        client->setProperty("IOUserClientCreator", text);
      }
    }
    return client;
  }
  VXOdlog(kVerbose, "Releasing Audio Engine (retain count: %d)\n", engine != nullptr ? engine->getRetainCount() : 0);
  client->release();
  return nullptr;
}

void com_quorva_driver_VandorixAudioEngineUserClient_10_6::stop(IOService* provider) {
  VXOdlog(kVerbose, "VandorixAudioEngineUserClient[%p]::stop(%p) -- retain: %d\n", this, provider, getRetainCount());
  IOAudioEngineUserClient::stop(provider);
}

// The log line has to come before the family's free(), since the object is gone once that returns.
void com_quorva_driver_VandorixAudioEngineUserClient_10_6::free() {
  VXOdlog(kVerbose, "VandorixAudioEngineUserClient[%p]::free() -- retain: %d\n", this, getRetainCount());
  IOAudioEngineUserClient::free();
}

// Both overloads are overridden together: in C++ an override of just one would hide the other from
// calls made through this class.
bool com_quorva_driver_VandorixAudioEngineUserClient_10_6::initWithAudioEngine(IOAudioEngine* engine, task_t task,
                                                                               void* securityToken, UInt32 type,
                                                                               OSDictionary* properties) {
  return IOAudioEngineUserClient::initWithAudioEngine(engine, task, securityToken, type, properties);
}

bool com_quorva_driver_VandorixAudioEngineUserClient_10_6::initWithAudioEngine(IOAudioEngine* engine, task_t task,
                                                                               void* securityToken, UInt32 type) {
  return IOAudioEngineUserClient::initWithAudioEngine(engine, task, securityToken, type);
}

IOReturn com_quorva_driver_VandorixAudioEngineUserClient_10_6::registerClientBuffer64(void* sourceBuffer, UInt64 bufSize,
                                                                                      UInt32 bufferSetID) {
  return IOAudioEngineUserClient::registerClientBuffer64(sourceBuffer, bufSize, bufferSetID);
}

IOReturn com_quorva_driver_VandorixAudioEngineUserClient_10_6::unregisterClientBuffer64(void* sourceBuffer,
                                                                                        UInt32 bufferSetID) {
  return IOAudioEngineUserClient::unregisterClientBuffer64(sourceBuffer, bufferSetID);
}

// Null when the client has no engine or one of another class. The pointer carries no reference of
// its own, so callers must not release it; they test it and still run the family's part without
// it.
com_quorva_driver_VandorixAudioEngine_10_6* com_quorva_driver_VandorixAudioEngineUserClient_10_6::Engine() const {
  return OSDynamicCast(com_quorva_driver_VandorixAudioEngine_10_6, getAudioEngine());
}

std::string com_quorva_driver_VandorixAudioEngineUserClient_10_6::clientName() const {
  OSObject* value = copyProperty("IOUserClientCreator");
  const auto* name = OSDynamicCast(OSString, value);
  // The text is copied before the release below, because getCStringNoCopy points into the string
  // object itself. A property that is missing or not a string gives "unknown".
  std::string text = name != nullptr ? name->getCStringNoCopy() : "unknown";
  if (value != nullptr) value->release();
  return text;
}

IOReturn com_quorva_driver_VandorixAudioEngineUserClient_10_6::performClientInput(UInt32 firstSampleFrame,
                                                                                  IOAudioClientBufferSet* bufferSet) {
  if (com_quorva_driver_VandorixAudioEngine_10_6* engine = Engine()) engine->forceInputCycle();
  return IOAudioEngineUserClient::performClientInput(firstSampleFrame, bufferSet);
}

IOReturn com_quorva_driver_VandorixAudioEngineUserClient_10_6::performClientIO(UInt32 firstSampleFrame, UInt32 loopCount,
                                                                               bool inputIO, UInt32 bufferSetID,
                                                                               UInt32 sampleIntervalHi,
                                                                               UInt32 sampleIntervalLo) {
  com_quorva_driver_VandorixAudioEngine_10_6* engine = Engine();
  // Set before the family's call and cleared before the return, so the engine has a current client
  // just for the length of this I/O.
  if (engine != nullptr) engine->setCurrentIOClient(this);
  const IOReturn result = IOAudioEngineUserClient::performClientIO(firstSampleFrame, loopCount, inputIO, bufferSetID,
                                                                   sampleIntervalHi, sampleIntervalLo);
  // Runs whatever the family's result was, but for output alone; the family's status is still what
  // the caller gets.
  if (engine != nullptr && !inputIO) engine->forceOutputCycle(0, 0, this);
  if (engine != nullptr) engine->setCurrentIOClient(nullptr);
  return result;
}

IOReturn com_quorva_driver_VandorixAudioEngineUserClient_10_6::performClientOutput(UInt32 firstSampleFrame,
                                                                                   UInt32 loopCount,
                                                                                   IOAudioClientBufferSet* bufferSet,
                                                                                   UInt32 sampleIntervalHi,
                                                                                   UInt32 sampleIntervalLo) {
  // Taken before the family's call, so time spent waiting for the buffers' lock does not swell the
  // delta logged below.
  const UInt64 now = vxo::clock::Now();
  // While this is up, performWatchdogOutput leaves the buffers alone. It must come down on each
  // way out, or the watchdog would never write for this client again; hence no early return below.
  fInOutput = true;
  const IOReturn result = IOAudioEngineUserClient::performClientOutput(firstSampleFrame, loopCount, bufferSet,
                                                                       sampleIntervalHi, sampleIntervalLo);
  if (result != kIOReturnSuccess) VXOdlog(0, "performClientOutput returned %x\n", unsigned(result));
  UInt32 times = 0;
  UInt64 most = 0;
  // Read and zeroed in one atomic step, so a watchdog output counted meanwhile falls to the next
  // call instead of being lost.
  if (const UInt32 count = fWatchdogCount.exchange(0); count > 0) {
    switch (fCoveredOutputs.Occur(now, count, &times, &most)) {
      case VXOLogEpisode::Say::kFirst:
        // One watchdog output before a write at loop 1, frame 100 logs "did 1 watchdogs for ...
        // (1, 100)".
        VXOdlog(0, "did %d watchdogs for %s (%d, %d) delta from wd: %lld ns\n", int(count), clientName().c_str(),
                int(loopCount), int(firstSampleFrame), (long long)(now - fLastWatchdogTime));
        break;
      case VXOLogEpisode::Say::kCount:
        VXOdlog(0, "did watchdogs for %s before %u more outputs (at most %llu in a row)\n", clientName().c_str(), times,
                (unsigned long long)most);
        break;
      case VXOLogEpisode::Say::kNothing: break;
    }
  } else {
    // An output on time ends both episodes.
    if (fCoveredOutputs.End(&times, &most)) {
      VXOdlog(0, "did watchdogs for %s before %u more outputs (at most %llu in a row); on time again\n",
              clientName().c_str(), times, (unsigned long long)most);
    }
    if (fLateWatchdogs.End(&times, &most)) {
      VXOdlog(0, "performWatchdogOutput for %s late %u more times (at most %llu ns); on time again\n",
              clientName().c_str(), times, (unsigned long long)most);
    }
  }
  com_quorva_driver_VandorixAudioEngine_10_6* engine = Engine();
  if (engine != nullptr && bufferSet != nullptr && bufferSet->placed) {
    engine->NoteClientOutput(bufferSet->sampleFrame, bufferSet->frames);
  }
  // A cycle the family could not place in this stream's turns (it came
  // before the stream's base was known) says nothing of what is packetised.
  if (engine != nullptr && bufferSet != nullptr && bufferSet->placed && engine->QueryPositionKnown()) {
    SInt32 unset = -1;
    // Succeeds only while the position is still -1, so the first placed output after a start sets
    // it: (3; 1234) stores loop 3, frame 1234. Later outputs leave it, as it then moves only when
    // packets are built.
    if (engine->fClippedFrom.compare_exchange_strong(unset, SInt32(firstSampleFrame))) {
      engine->fClippedFromLoop = loopCount;
    }
    // Widened to 64 bits before multiplying, so a high loop count cannot wrap the product.
    const UInt64 clipped = UInt64(engine->fClippedFromLoop) * kVXOEngineBufferFrames + UInt32(engine->fClippedFrom);
    // Sixteen frames of slack: with packets built up to frame 1234, a write at 1250 in the same
    // loop is quiet and one at 1251 is logged.
    if (UInt64(loopCount) * kVXOEngineBufferFrames + firstSampleFrame > clipped + 16) {
      VXOdlog(3, "performClientOutput jumped: (%d; %d) -> (%d; %d) bs: %d\n", int(engine->fClippedFromLoop),
              int(engine->fClippedFrom), int(loopCount), int(firstSampleFrame),
              bufferSet != nullptr ? int(bufferSet->frames) : 0);
    }
  }
  fInOutput = false;
  return result;
}

void com_quorva_driver_VandorixAudioEngineUserClient_10_6::performWatchdogOutput(IOAudioClientBufferSet* bufferSet,
                                                                                 UInt32 generationCount) {
  const UInt64 now = vxo::clock::Now();
  // Stored ahead of the checks, so a call that ends early still leaves its time.
  fLastWatchdogTime = now;
  if (bufferSet == nullptr) return;
  // A time of 0 means no deadline to compare with. For a deadline at 5000000 ns, a call at 6000000
  // passes and one at 6000001 is late by 1000001; the unsigned subtraction below cannot wrap, as
  // now is known to be greater.
  if (bufferSet->watchdogTime != 0 && now > bufferSet->watchdogTime + kWatchdogLateNanos) {
    const UInt64 late = now - bufferSet->watchdogTime;
    UInt32 times = 0;
    UInt64 most = 0;
    switch (fLateWatchdogs.Occur(now, late, &times, &most)) {
      case VXOLogEpisode::Say::kFirst:
        VXOdlog(0, "performWatchdogOutput for %s late by %lld ns\n", clientName().c_str(), (long long)late);
        break;
      case VXOLogEpisode::Say::kCount:
        VXOdlog(0, "performWatchdogOutput for %s late %u more times (at most %llu ns)\n", clientName().c_str(), times,
                (unsigned long long)most);
        break;
      case VXOLogEpisode::Say::kNothing: break;
    }
  }
  // The set has changed generation since this call was armed, so nothing is written or counted for
  // it. Lateness has been logged by then all the same.
  if (generationCount != bufferSet->generationCount) return;
  com_quorva_driver_VandorixAudioEngine_10_6* engine = Engine();
  if (engine != nullptr) engine->setCurrentIOClient(this);
  // The client is writing its own output when the flag is up; a second write and output cycle here
  // would cut across it.
  if (!fInOutput) {
    IOAudioEngineUserClient::performWatchdogOutput(bufferSet, generationCount);
    if (engine != nullptr) engine->forceOutputCycle(0, 0, this);
    if (engine != nullptr) engine->NoteWatchdogOutput();
    // Counted only when the watchdog really wrote, since the client's next output reports this
    // number and treats zero as being on time.
    fWatchdogCount++;
  }
  if (engine != nullptr) engine->setCurrentIOClient(nullptr);
}

// Holding this lock keeps a client's output waiting inside the family's call, with its in-output
// flag up.
void com_quorva_driver_VandorixAudioEngineUserClient_10_6::lockBuffers() { IOAudioEngineUserClient::lockBuffers(); }
void com_quorva_driver_VandorixAudioEngineUserClient_10_6::unlockBuffers() { IOAudioEngineUserClient::unlockBuffers(); }
