// Process Manager stand-in, the part the window layer names: process
// serial numbers, the current and the front process, and bringing a
// process to the front. There is one process on this desktop: it is the
// front process while the desktop has the input focus; otherwise the
// front process is some other program's, equal to none of ours.
// SetFrontProcess only records the request.
// Main thread. Results: noErr, paramErr (null argument).
#pragma once

#include "platform/core/CoreTypes.h"

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};

OSErr SetFrontProcess(const ProcessSerialNumber* psn);
OSErr GetCurrentProcess(ProcessSerialNumber* psn);
OSErr GetFrontProcess(ProcessSerialNumber* psn);
// *result: whether the two name the same process.
OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result);

namespace vxo::carbon {
// How many times SetFrontProcess was asked for (tests).
int FrontProcessRequests();
}  // namespace vxo::carbon
