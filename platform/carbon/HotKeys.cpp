/*
 * Keeps the registered combinations in one process-wide list and turns a matching press into an
 * event for the registration's target. Registering and pressing mask the modifiers alike, so
 * stored and typed combinations compare bit for bit. A caller's reference is the address of the
 * list's own entry and dies when that entry is unregistered.
 */
#include "platform/carbon/HotKeys.h"

#include <algorithm>
#include <cstring>
#include <memory>

struct OpaqueEventHotKeyRef {
  UInt32 keyCode;
  UInt32 modifiers;
  EventHotKeyID id;
  EventTargetRef target;
};

namespace {

constexpr UInt32 kModifierMask = 0x1B00;  // Command, Shift, Option, Control; Caps Lock does not count

// Entries are held by pointer so that their addresses survive the vector's growth and erasures.
std::vector<std::unique_ptr<OpaqueEventHotKeyRef>>& Keys() {
  static auto* keys = new std::vector<std::unique_ptr<OpaqueEventHotKeyRef>>;
  return *keys;
}
int gFailRegistrations = 0;

}  // namespace

OSStatus RegisterEventHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID id, EventTargetRef target, UInt32,
                             EventHotKeyRef* outRef) {
  if (outRef == nullptr || target == nullptr) return paramErr;
  *outRef = nullptr;
  // A forced failure is used up before the duplicate check, but not by a call with bad parameters.
  if (gFailRegistrations > 0) {
    --gFailRegistrations;
    return eventHotKeyInvalidErr;
  }
  modifiers &= kModifierMask;
  for (auto& k : Keys())
    if (k->keyCode == keyCode && k->modifiers == modifiers) return eventHotKeyExistsErr;
  Keys().push_back(std::make_unique<OpaqueEventHotKeyRef>(OpaqueEventHotKeyRef{keyCode, modifiers, id, target}));
  *outRef = Keys().back().get();
  return noErr;
}

OSStatus UnregisterEventHotKey(EventHotKeyRef ref) {
  auto& keys = Keys();
  // Only addresses are compared; ref is not read through, so an unknown one is simply not found.
  auto it = std::find_if(keys.begin(), keys.end(), [&](auto& k) { return k.get() == ref; });
  if (ref == nullptr || it == keys.end()) return eventHotKeyInvalidErr;
  keys.erase(it);
  return noErr;
}

namespace vxo::carbon {

bool PressHotKey(UInt32 keyCode, UInt32 modifiers) {
  modifiers &= kModifierMask;
  for (auto& k : Keys()) {
    if (k->keyCode != keyCode || k->modifiers != modifiers) continue;
    // The id and target are copied because a handler may unregister this very key and free the
    // entry. For the same reason the loop returns after sending instead of going on.
    const EventHotKeyID id = k->id;
    EventTargetRef target = k->target;
    EventRef e = nullptr;
    if (CreateEvent(nullptr, kEventClassKeyboard, kEventHotKeyPressed, 0, kEventAttributeUserEvent, &e) != noErr)
      return true;
    UInt8 bytes[8];  // signature, then id, as the 'hkid' record lies in memory
    std::memcpy(bytes, &id.signature, 4);
    std::memcpy(bytes + 4, &id.id, 4);
    SetEventParameter(e, kEventParamDirectObject, typeEventHotKeyID, sizeof bytes, bytes);
    SendEventToEventTarget(e, target);
    ReleaseEvent(e);
    return true;
  }
  return false;
}

void FailHotKeyRegistrations(int count) { gFailRegistrations = count; }

std::vector<RegisteredHotKey> RegisteredHotKeys() {
  std::vector<RegisteredHotKey> out;
  for (auto& k : Keys()) out.push_back({k->keyCode, k->modifiers, k->id});
  return out;
}

}  // namespace vxo::carbon
