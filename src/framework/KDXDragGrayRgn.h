// KDXDragGrayRgn: drags the grey (XOR, 50 % pattern) outline of a region
// with the mouse until the button is released, in the current port, and
// returns the last mouse position read (local, less the tracking offset;
// 0, 0 when the button was already up). A callback, when given, hears each
// phase; answering 0 at the start hides the outline for the whole drag.
// The limit and slop rectangles and the axis are accepted and not used.
// Main thread.
#pragma once

#include "framework/KDXGeometry.h"

enum KDXDragPhase : int {
  kKDXDragStart = 0,  // before the outline is shown: (start, start)
  kKDXDragIdle = 1,   // each mouse reading: (point, previous point)
  kKDXDragEnd = 2,    // after release: (last point, start)
  kKDXDragMoved = 3,  // the outline moved: (point, previous point)
};

typedef int (*KDXDragCallback)(void* refcon, KDXDragPhase phase, const KDXPoint& current, const KDXPoint& other);

KDXPoint KDXDragGrayRgn(RgnHandle region, const KDXPoint& start, const KDXRect& limit, const KDXRect& slop,
                        short axis, KDXDragCallback callback, void* refcon);
