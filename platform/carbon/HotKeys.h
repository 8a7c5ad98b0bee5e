// System-wide hot keys: a registered key combination, pressed while any
// application is frontmost, is sent to its target as a 'keyb' 5 event
// (kEventHotKeyPressed) carrying the registration's id as the direct
// object ('hkid'), and not as a key-down. Here the desktop is the whole
// system: a registered combination typed on it becomes the hot key event.
// Main thread only.
#pragma once

#include <vector>

#include "platform/carbon/CarbonEvents.h"

struct EventHotKeyID {
  OSType signature;
  UInt32 id;
};
typedef struct OpaqueEventHotKeyRef* EventHotKeyRef;

constexpr EventParamType typeEventHotKeyID = 'hkid';
constexpr OSStatus eventHotKeyExistsErr = -9878;
constexpr OSStatus eventHotKeyInvalidErr = -9879;

// modifiers: cmdKey, shiftKey, optionKey, controlKey (others ignored).
// eventHotKeyExistsErr when the combination is already registered;
// paramErr without an out reference or target.
OSStatus RegisterEventHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID id, EventTargetRef target,
                             UInt32 options, EventHotKeyRef* outRef);
// eventHotKeyInvalidErr for a reference that is not registered.
OSStatus UnregisterEventHotKey(EventHotKeyRef ref);

namespace vxo::carbon {
// Sends the hot key event when the combination is registered; true then.
bool PressHotKey(UInt32 keyCode, UInt32 modifiers);
// The next count registrations fail (as the system may refuse one) (tests).
void FailHotKeyRegistrations(int count);
// The registered combinations' ids, in registration order (tests).
struct RegisteredHotKey {
  UInt32 keyCode, modifiers;
  EventHotKeyID id;
};
std::vector<RegisteredHotKey> RegisteredHotKeys();
}  // namespace vxo::carbon
