// The few QuickDraw value types the Event Manager's records and calls carry
// (points, rectangles, region handles). Declarations only; QuickDraw itself
// (regions, ports, drawing) lives in its own stand-in. Any thread.
#pragma once

#include "platform/core/CoreTypes.h"

struct Point {
  SInt16 v;
  SInt16 h;
};

struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};

// A region's contents are QuickDraw's; here it is only passed along.
struct MacRegion;
typedef MacRegion* RgnPtr;
typedef RgnPtr* RgnHandle;
