// Component Manager stand-in: components registered in this process with
// an entry routine, opened into instances, and called by selector. An
// instance keeps its storage (a handle the component sets at open) and a
// reference constant; every call reaches the entry routine with the
// parameters and that storage. Gestalt answers the few selectors the
// system asks for. Any thread; a component's own routine decides what may
// overlap. Results: noErr, invalidComponentID (an unknown component or
// instance), badComponentSelector (a selector the routine refuses).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/core/CoreTypes.h"

typedef SInt32 ComponentResult;

struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
};

struct ComponentRecord;
typedef ComponentRecord* Component;
struct ComponentInstanceRecord;
typedef ComponentInstanceRecord* ComponentInstance;

// One call: the selector (`what`) and its arguments in call order.
struct ComponentParameters {
  UInt8 flags;
  UInt8 paramSize;  // bytes of arguments
  SInt16 what;
  intptr_t params[8];
};

typedef ComponentResult (*ComponentRoutineUPP)(ComponentParameters* params, Handle storage);

enum : SInt16 {
  kComponentOpenSelect = -1,      // params[0]: the new instance
  kComponentCloseSelect = -2,     // params[0]: the instance
  kComponentCanDoSelect = -3,     // params[0]: the selector asked about
  kComponentVersionSelect = -4,
  kComponentRegisterSelect = -5,  // non-zero: do not register
};

enum : OSErr { invalidComponentID = -3000 };
constexpr ComponentResult badComponentSelector = ComponentResult(0x80008002);

// Asks the routine whether to register (selector -5, no instance, no
// storage); none when it declines. `global` 1 makes it visible to every
// program (there is one here); name, info and icon are kept unread.
Component RegisterComponent(const ComponentDescription* description, ComponentRoutineUPP entry, SInt16 global,
                            Handle name, Handle info, Handle icon);
// Fails with invalidComponentID while instances are open.
OSErr UnregisterComponent(Component component);
// The next registered component after `previous` (none: from the start)
// whose fields equal `looking`'s under its flags mask; 0 fields match all.
Component FindNextComponent(Component previous, const ComponentDescription* looking);
OSErr GetComponentInfo(Component component, ComponentDescription* description, Handle name, Handle info,
                       Handle icon);

// Open calls the routine (-1) with the new instance; a non-zero answer
// closes it again and returns none.
ComponentInstance OpenComponent(Component component);
// Calls the routine (-2) and frees the instance; its result.
OSErr CloseComponent(ComponentInstance instance);
void SetComponentInstanceStorage(ComponentInstance instance, Handle storage);
Handle GetComponentInstanceStorage(ComponentInstance instance);
void SetComponentRefcon(ComponentInstance instance, long refcon);
long GetComponentRefcon(ComponentInstance instance);

ComponentResult ComponentFunctionImplemented(ComponentInstance instance, SInt16 selector);
ComponentResult GetComponentVersion(ComponentInstance instance);
// Hands a call the caller received on to another instance, unchanged.
ComponentResult DelegateComponentCall(ComponentParameters* originalParams, ComponentInstance instance);

namespace vxo::carbon {
// Calls an instance's routine with a selector and arguments (at most 8).
ComponentResult CallComponentSelector(ComponentInstance instance, SInt16 what, std::initializer_list<intptr_t> args);
}  // namespace vxo::carbon

// ---- Gestalt

enum : OSErr { gestaltUndefSelectorErr = -5551 };
// 'snd ': the sound attributes; bit 3 says sound output device
// components can be installed.
constexpr OSType gestaltSoundAttr = 'snd ';
constexpr int gestaltSoundIOMgrPresent = 3;

OSErr Gestalt(OSType selector, SInt32* response);
// Tests change or remove what a selector answers.
OSErr ReplaceGestaltValue(OSType selector, SInt32 newValue);
OSErr DeleteGestaltValue(OSType selector);
