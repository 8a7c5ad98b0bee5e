// The application's activation events ('appl' kinds 1 and 2) handed to an
// object's InformInForeground(bool): what the transport and the surface
// controller both follow. The handler always declines, so the other
// handlers see the events too. Main thread only.
#pragma once

#include "platform/carbon/CarbonEvents.h"

namespace vxo::control {

constexpr UInt32 kEventAppActivated = 1, kEventAppDeactivated = 2;

template <class T>
OSStatus HandleActivation(EventHandlerCallRef, EventRef event, void* target) {
  auto* self = static_cast<T*>(target);
  if (self != nullptr && GetEventClass(event) == kEventClassApplication) {
    const UInt32 kind = GetEventKind(event);
    if (kind == kEventAppActivated) self->InformInForeground(true);
    if (kind == kEventAppDeactivated) self->InformInForeground(false);
  }
  return eventNotHandledErr;
}

// Installs T's handler for the two events with target as user data.
template <class T>
EventHandlerRef InstallActivationHandler(T* target) {
  static const EventTypeSpec kActivation[2] = {{kEventClassApplication, kEventAppActivated},
                                               {kEventClassApplication, kEventAppDeactivated}};
  EventHandlerRef handler = nullptr;
  InstallApplicationEventHandler(NewEventHandlerUPP(HandleActivation<T>), 2, kActivation, target, &handler);
  return handler;
}

}  // namespace vxo::control
