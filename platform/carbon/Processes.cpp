#include "platform/carbon/Processes.h"

#include "platform/display/Display.h"

namespace {
int gRequests = 0;
// This process, as GetCurrentProcess gives it (kCurrentProcess's value).
constexpr ProcessSerialNumber kThisProcess = {0, 2};
// The front process while the desktop has no focus: another program's.
constexpr ProcessSerialNumber kOtherProcess = {0xFFFFFFFFu, 0xFFFFFFFFu};
}  // namespace

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  *psn = kThisProcess;
  return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  *psn = vxo::display::HasInputFocus() ? kThisProcess : kOtherProcess;
  return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result) {
  if (a == nullptr || b == nullptr || result == nullptr) return paramErr;
  *result = a->highLongOfPSN == b->highLongOfPSN && a->lowLongOfPSN == b->lowLongOfPSN;
  return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  ++gRequests;
  return noErr;
}

namespace vxo::carbon {
int FrontProcessRequests() { return gRequests; }
}  // namespace vxo::carbon
