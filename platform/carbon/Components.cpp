/*
 * Keeps a registry of components and routes calls to them through their entry routines. A
 * component is registered, found by description, and opened into an instance; each later call
 * packs a selector and its arguments into a parameter block and hands it to the entry with the
 * instance's storage. One mutex guards the registry, the open counts and the separate Gestalt
 * table, but it is not held while an entry routine runs, so a component may call back into these
 * functions.
 */
#include "platform/carbon/Components.h"

#include <map>
#include <mutex>
#include <vector>

struct ComponentRecord {
  ComponentDescription description;
  ComponentRoutineUPP entry;
  // Changed under gLock. While it is above 0, UnregisterComponent refuses, because open instances
  // point at this record.
  int openInstances = 0;
};

// Belongs to the opener from OpenComponent until CloseComponent deletes it. Its fields are not
// locked.
struct ComponentInstanceRecord {
  Component component;
  Handle storage = nullptr;
  long refcon = 0;
};

namespace {

std::mutex gLock;  // the registry and the Gestalt table

std::vector<Component>& Registry() {
  static auto* registry = new std::vector<Component>();  // outlives static destruction
  return *registry;
}

std::map<OSType, SInt32>& GestaltTable() {
  // Bit 3: output device components; bits 0 to 2 stereo, mixing, sound input.
  static auto* table = new std::map<OSType, SInt32>{{gestaltSoundAttr, 0x0F}};
  return *table;
}

// Compares addresses without reading through c, so a stale or null component is simply not found.
// The caller must hold gLock.
bool Registered(Component c) {
  for (Component r : Registry())
    if (r == c) return true;
  return false;
}

// A zero type, subtype or manufacturer matches anything, and only the flag bits in the mask are
// compared. With mask 6 and wanted flags 2, a component with flags 3 matches and one with flags 6
// does not; a mask of 0 ignores the flags.
bool Matches(const ComponentDescription& have, const ComponentDescription& want) {
  const UInt32 mask = want.componentFlagsMask;
  return (want.componentType == 0 || want.componentType == have.componentType) &&
         (want.componentSubType == 0 || want.componentSubType == have.componentSubType) &&
         (want.componentManufacturer == 0 || want.componentManufacturer == have.componentManufacturer) &&
         (have.componentFlags & mask) == (want.componentFlags & mask);
}

// Arguments beyond the eighth are dropped. paramSize counts bytes: two arguments give 16 where
// intptr_t is 8 bytes wide.
ComponentResult Call(ComponentRoutineUPP entry, Handle storage, SInt16 what, std::initializer_list<intptr_t> args) {
  ComponentParameters p{};
  p.what = what;
  int n = 0;
  for (intptr_t a : args) {
    if (n == 8) break;
    p.params[n++] = a;
  }
  p.paramSize = UInt8(n * sizeof(intptr_t));
  return entry(&p, storage);
}

}  // namespace

Component RegisterComponent(const ComponentDescription* description, ComponentRoutineUPP entry, SInt16 /*global*/,
                            Handle, Handle, Handle) {
  if (description == nullptr || entry == nullptr) return nullptr;
  // The component is asked before it is listed, with no storage yet; a nonzero answer refuses the
  // registration and nothing has to be undone.
  if (Call(entry, nullptr, kComponentRegisterSelect, {}) != 0) return nullptr;
  auto* c = new ComponentRecord{*description, entry};
  std::lock_guard<std::mutex> hold(gLock);
  Registry().push_back(c);
  return c;
}

OSErr UnregisterComponent(Component component) {
  std::lock_guard<std::mutex> hold(gLock);
  auto& r = Registry();
  for (auto it = r.begin(); it != r.end(); ++it) {
    if (*it != component) continue;
    if (component->openInstances > 0) return invalidComponentID;
    r.erase(it);
    delete component;
    return noErr;
  }
  return invalidComponentID;
}

// The search runs in registration order, starting after previous. A previous that is no longer
// registered is never passed, so the result is null, as at the end of the list.
Component FindNextComponent(Component previous, const ComponentDescription* looking) {
  std::lock_guard<std::mutex> hold(gLock);
  bool past = previous == nullptr;
  for (Component c : Registry()) {
    if (!past) {
      past = c == previous;
      continue;
    }
    if (looking == nullptr || Matches(c->description, *looking)) return c;
  }
  return nullptr;
}

OSErr GetComponentInfo(Component component, ComponentDescription* description, Handle, Handle, Handle) {
  std::lock_guard<std::mutex> hold(gLock);
  if (!Registered(component)) return invalidComponentID;
  if (description != nullptr) *description = component->description;
  return noErr;
}

ComponentInstance OpenComponent(Component component) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (!Registered(component)) return nullptr;
    // Counted before the entry runs, so the component cannot be unregistered while its open call
    // is in progress outside the lock.
    component->openInstances++;
  }
  auto* instance = new ComponentInstanceRecord{component};
  // The instance goes along as the argument so that the component can attach storage to it. On a
  // nonzero answer the count is taken back and no close call is made.
  if (Call(component->entry, nullptr, kComponentOpenSelect, {intptr_t(instance)}) != 0) {
    std::lock_guard<std::mutex> hold(gLock);
    component->openInstances--;
    delete instance;
    return nullptr;
  }
  return instance;
}

OSErr CloseComponent(ComponentInstance instance) {
  if (instance == nullptr) return invalidComponentID;
  Component c = instance->component;
  // The close call comes while the instance still counts as open, which keeps the record and entry
  // valid. The instance is deleted whatever the component answers, so it must not be used again
  // even after an error.
  const ComponentResult result = Call(c->entry, instance->storage, kComponentCloseSelect, {intptr_t(instance)});
  {
    std::lock_guard<std::mutex> hold(gLock);
    c->openInstances--;
  }
  delete instance;
  return OSErr(result);
}

void SetComponentInstanceStorage(ComponentInstance instance, Handle storage) {
  if (instance != nullptr) instance->storage = storage;
}

Handle GetComponentInstanceStorage(ComponentInstance instance) {
  return instance != nullptr ? instance->storage : nullptr;
}

void SetComponentRefcon(ComponentInstance instance, long refcon) {
  if (instance != nullptr) instance->refcon = refcon;
}

long GetComponentRefcon(ComponentInstance instance) { return instance != nullptr ? instance->refcon : 0; }

// Storage is read afresh for each call, so what a component sets while opening reaches it from the
// next call on.
ComponentResult vxo::carbon::CallComponentSelector(ComponentInstance instance, SInt16 what,
                                                   std::initializer_list<intptr_t> args) {
  if (instance == nullptr) return invalidComponentID;
  return Call(instance->component->entry, instance->storage, what, args);
}

ComponentResult ComponentFunctionImplemented(ComponentInstance instance, SInt16 selector) {
  return vxo::carbon::CallComponentSelector(instance, kComponentCanDoSelect, {selector});
}

ComponentResult GetComponentVersion(ComponentInstance instance) {
  return vxo::carbon::CallComponentSelector(instance, kComponentVersionSelect, {});
}

// Passes the caller's parameter block on unchanged, selector included, but with the storage of the
// instance delegated to.
ComponentResult DelegateComponentCall(ComponentParameters* originalParams, ComponentInstance instance) {
  if (instance == nullptr || originalParams == nullptr) return invalidComponentID;
  return instance->component->entry(originalParams, instance->storage);
}

OSErr Gestalt(OSType selector, SInt32* response) {
  std::lock_guard<std::mutex> hold(gLock);
  auto it = GestaltTable().find(selector);
  if (it == GestaltTable().end()) return gestaltUndefSelectorErr;
  if (response != nullptr) *response = it->second;
  return noErr;
}

// Adds the selector when it is not in the table yet, so it never reports an unknown one.
OSErr ReplaceGestaltValue(OSType selector, SInt32 newValue) {
  std::lock_guard<std::mutex> hold(gLock);
  GestaltTable()[selector] = newValue;
  return noErr;
}

OSErr DeleteGestaltValue(OSType selector) {
  std::lock_guard<std::mutex> hold(gLock);
  return GestaltTable().erase(selector) ? OSErr(noErr) : OSErr(gestaltUndefSelectorErr);
}
