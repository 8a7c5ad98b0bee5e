/*
 * Answers the HAL's calls by engine ID and passes the family's events to a single observer. A call
 * looks the engine up and retains it under the registry mutex, lets the mutex go, does its work
 * and releases the engine, so one deactivated meanwhile lives until the call ends. Queries, rate
 * and selector changes, start and stop run under the engine's command gate when it has one; cycle
 * I/O and time stamps do not take it here. Activation and deactivation update the registry first
 * and then tell the observer.
 */
#include "platform/kernel/IOAudioServer.h"

#include <map>
#include <mutex>

#include "platform/kernel/IOAudioDevice.h"
#include "platform/kernel/IOAudioEngine.h"
#include "platform/kernel/IOWorkLoop.h"

namespace vxo::kernel::audio {
namespace {

// The state all calls share; the mutex guards both the map and the observer pointer.
struct Family {
  std::mutex mutex;
  std::map<EngineID, IOAudioEngine*> engines;  // retained
  Observer* observer = nullptr;
};

Family& F() {
  // Allocated once and never deleted, so it can still be used while other static objects are being
  // destroyed at exit.
  static auto* f = new Family;
  return *f;
}

Observer* CurrentObserver() {
  std::lock_guard lock(F().mutex);
  return F().observer;
}

// The active engine, retained for the caller, or null.
IOAudioEngine* CopyEngine(EngineID id) {
  std::lock_guard lock(F().mutex);
  auto it = F().engines.find(id);
  if (it == F().engines.end()) return nullptr;
  // Retained while the mutex is held: deactivation must take the same mutex to erase the entry
  // before it drops the map's reference, so the engine cannot go away between the lookup and this
  // line.
  it->second->retain();
  return it->second;
}

std::string StringProperty(IORegistryEntry* entry, const char* key) {
  std::string text;
  if (entry == nullptr) return text;
  OSObject* o = entry->copyProperty(key);
  // The text is copied into the string before the property's reference is released. A missing
  // property, or one of another type, leaves it empty.
  if (auto* s = OSDynamicCast(OSString, o)) text = s->getCStringNoCopy();
  if (o != nullptr) o->release();
  return text;
}

uint32_t NumberProperty(IORegistryEntry* entry, const char* key) {
  uint32_t value = 0;
  if (entry == nullptr) return value;
  OSObject* o = entry->copyProperty(key);
  if (auto* n = OSDynamicCast(OSNumber, o)) value = n->unsigned32BitValue();
  if (o != nullptr) o->release();
  return value;
}

// Runs body under the engine's command gate (or as it is without one).
template <class Body>
IOReturn Gated(IOAudioEngine* engine, Body body) {
  // runAction takes a plain function and pointers, so body travels by address and the lambda casts
  // it back. That works because runAction returns only after the action has run, while body is
  // still on this stack.
  IOCommandGate* gate = engine->getCommandGate();
  if (gate == nullptr) return body();
  return gate->runAction(
      [](OSObject*, void* b, void*, void*, void*) -> IOReturn { return (*static_cast<Body*>(b))(); }, &body);
}

}  // namespace

// Events fetch the pointer under the mutex but call it after unlocking, so a replaced observer
// must stay alive until calls already under way have returned.
void SetObserver(Observer* observer) {
  std::lock_guard lock(F().mutex);
  F().observer = observer;
}

std::vector<EngineID> ActiveEngines() {
  std::lock_guard lock(F().mutex);
  std::vector<EngineID> ids;
  // A snapshot in ascending ID order. An engine may be deactivated before its ID is used; the
  // calls then answer false or kIOReturnNoDevice.
  for (auto& [id, e] : F().engines) ids.push_back(id);
  return ids;
}

bool GetEngineInfo(EngineID id, EngineInfo* info) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr || info == nullptr) {
    // With a null info the engine may still have been found, and its reference must be given back.
    if (engine != nullptr) engine->release();
    return false;
  }
  Gated(engine, [&]() -> IOReturn {
    IOAudioDevice* device = engine->getAudioDevice();
    *info = EngineInfo();
    info->uid = StringProperty(engine, kIOAudioEngineGlobalUniqueIDKey);
    info->deviceName = StringProperty(device, kIOAudioDeviceNameKey);
    info->manufacturer = StringProperty(device, kIOAudioDeviceManufacturerNameKey);
    info->transportType = NumberProperty(device, kIOAudioDeviceTransportTypeKey);
    // The fraction counts in units of 1/2^32: whole 44100 with fraction 2147483648 gives 44100.5.
    info->sampleRate = double(engine->getSampleRate()->whole) + double(engine->getSampleRate()->fraction) / 4294967296.0;
    info->inputLatency = engine->getInputSampleLatency();
    info->outputLatency = engine->getOutputSampleLatency();
    info->inputOffset = engine->getInputSampleOffset();
    info->outputOffset = engine->getOutputSampleOffset();
    info->framesPerBuffer = engine->getNumSampleFramesPerBuffer();
    for (IOAudioStream* s : engine->Streams()) {
      info->streams.push_back({s->getDirection() == kIOAudioStreamDirectionInput, s->getStartingChannelID(),
                               s->getFormat()->fNumChannels, s->getName()});
    }
    for (IOAudioControl* c : engine->Controls()) {
      auto* selector = OSDynamicCast(IOAudioSelectorControl, c);
      if (selector == nullptr) continue;
      // The selections are copied, so the caller can keep the result after the engine is released.
      info->selectors.push_back({c->getControlID(), c->getSubType(), c->getUsage(), c->getIntValue(),
                                 std::vector<std::pair<int32_t, std::string>>(selector->Selections().begin(),
                                                                              selector->Selections().end())});
    }
    return kIOReturnSuccess;
  });
  engine->release();
  return true;
}

int32_t SetEngineSampleRate(EngineID id, double rate) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr) return kIOReturnNoDevice;
  const IOReturn result = Gated(engine, [&]() -> IOReturn {
    IOAudioStream* stream = nullptr;
    for (IOAudioStream* s : engine->Streams()) {
      // Takes the first input stream, or the first stream of all when there is no input. For
      // output, input A, input B, the output is held first, A replaces it and B does not replace
      // A. Without streams it stays null, and so does the format passed below.
      if (stream == nullptr || (s->getDirection() == kIOAudioStreamDirectionInput &&
                                stream->getDirection() != kIOAudioStreamDirectionInput)) {
        stream = s;
      }
    }
    IOAudioSampleRate r;
    // The rate is cut to whole hertz, so 44100.5 becomes 44100 and the fraction stays 0. Zero,
    // negative, too large and NaN rates all give 0, as converting a value out of range to UInt32
    // would be undefined.
    r.whole = rate > 0 && rate < 4294967296.0 ? UInt32(rate) : 0;
    const IOReturn changed = engine->performFormatChange(stream, stream != nullptr ? stream->getFormat() : nullptr, &r);
    // Stored only once the change has succeeded, so a refused rate leaves the engine's current one
    // in place.
    if (changed == kIOReturnSuccess) engine->setSampleRate(&r);
    return changed;
  });
  engine->release();
  return result;
}

int32_t SetSelectorValue(EngineID id, uint32_t subType, int32_t value) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr) return kIOReturnNoDevice;
  const IOReturn result = Gated(engine, [&]() -> IOReturn {
    for (IOAudioControl* c : engine->Controls()) {
      // The first selector with the subtype takes the value; a later one with the same subtype is
      // not reached.
      if (OSDynamicCast(IOAudioSelectorControl, c) != nullptr && c->getSubType() == subType) return c->setValue(value);
    }
    return kIOReturnUnsupported;
  });
  engine->release();
  return result;
}

// One of the engine's I/O operations under its gate.
static int32_t GatedEngineCall(EngineID id, IOReturn (IOAudioEngine::*operation)()) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr) return kIOReturnNoDevice;
  const IOReturn result = Gated(engine, [&]() -> IOReturn { return (engine->*operation)(); });
  engine->release();
  return result;
}

int32_t StartEngine(EngineID id) { return GatedEngineCall(id, &IOAudioEngine::startAudioEngine); }

// The HAL's clients have stopped: no output of theirs is pending.
int32_t StopEngine(EngineID id) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr) return kIOReturnNoDevice;
  const IOReturn result = Gated(engine, [&]() -> IOReturn { return engine->stopEngineAtPosition(nullptr); });
  engine->release();
  return result;
}

int32_t ReadEngineInput(EngineID id, uint64_t frame, uint32_t frames, float* const* channels, uint32_t count) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr) return kIOReturnNoDevice;
  // Called without taking the gate here, so the I/O thread does not queue behind gated work such
  // as a rate change.
  const IOReturn result = engine->clientInputCycle(frame, frames, channels, count);
  engine->release();
  return result;
}

int32_t WriteEngineOutput(EngineID id, uint64_t frame, uint32_t frames, const float* const* channels,
                          uint32_t count) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr) return kIOReturnNoDevice;
  const IOReturn result = engine->clientOutputCycle(frame, frames, channels, count);
  engine->release();
  return result;
}

bool ReadEngineTimeStamp(EngineID id, uint64_t* frame, uint64_t* hostTime, uint64_t* seed) {
  IOAudioEngine* engine = CopyEngine(id);
  if (engine == nullptr) return false;
  UInt64 f = 0, h = 0, s = 0;
  const bool got = engine->clientTimeStamp(&f, &h, &s);
  engine->release();
  // The caller's values are written only on success; after false they are as they were before.
  if (got) *frame = f, *hostTime = h, *seed = s;
  return got;
}

namespace detail {

void EngineActivated(IOAudioEngine* engine) {
  const EngineID id = engine->getRegistryEntryID();
  {
    std::lock_guard lock(F().mutex);
    // A repeated activation ends here, before a second retain that nothing would balance, and the
    // observer is not told again.
    if (F().engines.count(id) != 0) return;
    engine->retain();
    F().engines[id] = engine;
  }
  // The mutex is free by now. It is not recursive, so an observer that calls back, for example
  // into GetEngineInfo, would deadlock if it were still held.
  if (Observer* o = CurrentObserver()) o->EngineActivated(id);
}

void EngineDeactivated(IOAudioEngine* engine) {
  const EngineID id = engine->getRegistryEntryID();
  {
    std::lock_guard lock(F().mutex);
    auto it = F().engines.find(id);
    if (it == F().engines.end()) return;
    // Erasing drops the entry but not its reference, which is held until after the observer has
    // been told. During that call the engine is still alive, though lookups by its ID already
    // fail.
    F().engines.erase(it);
  }
  if (Observer* o = CurrentObserver()) o->EngineDeactivated(id);
  engine->release();
}

void EngineChanged(IOAudioEngine* engine) {
  // The registry is not consulted, so the observer can hear of an engine that ActiveEngines does
  // not list.
  if (Observer* o = CurrentObserver()) o->EngineChanged(engine->getRegistryEntryID());
}

void ControlChanged(IOAudioEngine* engine, uint32_t subType) {
  if (Observer* o = CurrentObserver()) o->ControlChanged(engine->getRegistryEntryID(), subType);
}

}  // namespace detail
}  // namespace vxo::kernel::audio
