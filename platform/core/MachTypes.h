// The Mach port name type shared by the platform layers that speak of
// ports (Core Foundation's Mach ports, notifications, IOKit).
#pragma once

#include "platform/core/CoreTypes.h"

typedef UInt32 mach_port_t;
constexpr mach_port_t MACH_PORT_NULL = 0;
