// Process Manager stand-in, the part the window layer names: process
// serial numbers and bringing a process to the front. There is one
// process on this desktop, so SetFrontProcess only records the request.
// Main thread. Results: noErr, paramErr (null argument).
#pragma once

#include "platform/core/CoreTypes.h"

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};

OSErr SetFrontProcess(const ProcessSerialNumber* psn);

namespace vxo::carbon {
// How many times SetFrontProcess was asked for (tests).
int FrontProcessRequests();
}  // namespace vxo::carbon
