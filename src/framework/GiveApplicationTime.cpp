#include "framework/GiveApplicationTime.h"

#include "framework/KDXGeometry.h"
#include "platform/carbon/Events.h"

void GiveApplicationTime() {
  // The one-pixel mouse region at the mouse, in global coordinates.
  KDXPoint mouse;
  KDXGetMouse(mouse);
  KDXLocalToGlobal(mouse);
  RgnHandle region = NewRgn();
  SetRectRgn(region, SInt16(mouse.h), SInt16(mouse.v), SInt16(mouse.h + 1), SInt16(mouse.v + 1));
  EventRecord event;
  WaitNextEvent(osMask, &event, 1, region);
  DisposeRgn(region);
}
