/*
 * Carries a parameter change through the Carbon event queue and hands it to the environment on
 * arrival. Post packs the fields of the change into event parameters, and HandleEvent unpacks them
 * with the same names and types, so the two must change together. Serve dispatches waiting events
 * and learns how many were handled from the counter that HandleEvent raises.
 */
#include "hosting/VXOParameterChangePoster.h"

#include "hosting/VXOPlugInEnvironment.h"
#include "platform/carbon/DescTypes.h"

namespace {
// Addresses travel as they are, pointer-sized; the handler only compares
// the environment and follows the instance while its serial number is live.
constexpr EventParamType kPointerType = 'ptr ';
}  // namespace

// The handler gets this object as its user data, so the poster must stay at its address until the
// destructor removes the handler.
VXOParameterChangeEventPoster::VXOParameterChangeEventPoster(VXOPlugInEnvironment* environment)
    : fEnvironment(environment) {
  const EventTypeSpec spec = {kVXOParameterChangeEventClass, kVXOParameterChangeEventKind};
  InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(HandleEvent), 1, &spec, this, &fHandler);
}

VXOParameterChangeEventPoster::~VXOParameterChangeEventPoster() {
  if (fHandler != nullptr) RemoveEventHandler(fHandler);
}

// Uses no member of the poster, only the change passed in. If the event can't be created, the
// change is dropped without a report.
void VXOParameterChangeEventPoster::Post(const VXOParameterChange& change) {
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kVXOParameterChangeEventClass, kVXOParameterChangeEventKind, 0,
                  kEventAttributeUserEvent, &event) != noErr)
    return;
  SetEventParameter(event, kVXOParamEnvironmentParam, kPointerType, sizeof change.environment, &change.environment);
  SetEventParameter(event, kVXOParamPlugInParam, kPointerType, sizeof change.plugin, &change.plugin);
  SetEventParameter(event, kVXOParamIndexParam, typeSInt32, sizeof change.index, &change.index);
  SetEventParameter(event, kVXOParamValueParam, typeIEEE64BitFloatingPoint, sizeof change.value, &change.value);
  SetEventParameter(event, kVXOParamSerialParam, typeUInt32, sizeof change.serialNumber, &change.serialNumber);
  PostEventToQueue(GetMainEventQueue(), event, kEventPriorityHigh);
  // The queue holds its own reference to the event, so this gives up only the one from
  // CreateEvent.
  ReleaseEvent(event);
}

int32_t VXOParameterChangeEventPoster::Serve() {
  // The difference leaves out earlier deliveries: from 5 before to 8 after, the answer is 3.
  const int32_t before = fHandled;
  vxo::carbon::DispatchPostedEvents(1 << 20);
  return fHandled - before;
}

OSStatus VXOParameterChangeEventPoster::HandleEvent(EventHandlerCallRef, EventRef event, void* userData) {
  auto* self = static_cast<VXOParameterChangeEventPoster*>(userData);
  // Zeroed first, so a parameter missing from the event reads as null or 0.
  VXOParameterChange change{};
  GetEventParameter(event, kVXOParamEnvironmentParam, kPointerType, nullptr, sizeof change.environment, nullptr,
                    &change.environment);
  if (change.environment != self->fEnvironment) return eventNotHandledErr;  // another environment's handler takes it
  GetEventParameter(event, kVXOParamPlugInParam, kPointerType, nullptr, sizeof change.plugin, nullptr, &change.plugin);
  GetEventParameter(event, kVXOParamIndexParam, typeSInt32, nullptr, sizeof change.index, nullptr, &change.index);
  GetEventParameter(event, kVXOParamValueParam, typeIEEE64BitFloatingPoint, nullptr, sizeof change.value, nullptr,
                    &change.value);
  GetEventParameter(event, kVXOParamSerialParam, typeUInt32, nullptr, sizeof change.serialNumber, nullptr,
                    &change.serialNumber);
  ++self->fHandled;
  self->fEnvironment->HandleParameterChangeEvent(change);
  return noErr;
}
