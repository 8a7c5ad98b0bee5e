#include "framework/GiveApplicationTime.h"

#include "platform/carbon/Events.h"

void GiveApplicationTime() {
  // The one-pixel mouse region comes with the region layer; without it the
  // wait asks for no mouse-moved event, which it would not dispatch anyway.
  EventRecord event;
  WaitNextEvent(osMask, &event, 1, nullptr);
}
