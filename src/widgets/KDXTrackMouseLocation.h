// KDXTrackMouseLocation: one pass of a widget's drag loop. Waits up to
// 0.033 s for the mouse to move or its button to change, in the given port,
// and gives the mouse in that port's local coordinates (less the tracking
// offset) with the tracking result (2: the button went up). Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"

OSStatus KDXTrackMouseLocation(GrafPtr port, KDXPoint& point, unsigned short& result);
