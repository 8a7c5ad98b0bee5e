// The V-Pot value the console window's gain echoes give the surface
// controller. Pure function; any thread.
#pragma once

#include "boxaccess/VXOAnalogControls.h"

// The knob's position on the V-Pot ring, 0 to 1 and never NaN or
// infinite: logarithmic between the limits, linear when the minimum is 0
// or below; 0 for limits that span nothing and for a gain that is not a number.
double KDXControlSurfaceVPot(double gain, const VXOKnobLimitsTuple& limits);
