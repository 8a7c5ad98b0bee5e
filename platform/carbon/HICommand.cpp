/*
 * Wraps a command in a process event, sends it to the application's event target and returns the
 * status that comes back, releasing the event either way.
 */
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Menus.h"

OSStatus ProcessHICommand(const HICommand* inCommand) {
  if (inCommand == nullptr) return paramErr;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &e) != noErr)
    return eventNotHandledErr;
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof *inCommand, inCommand);
  const OSStatus status = SendEventToEventTarget(e, GetApplicationEventTarget());
  ReleaseEvent(e);
  return status;
}
