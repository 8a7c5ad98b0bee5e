#include "platform/carbon/Processes.h"

namespace {
int gRequests = 0;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  ++gRequests;
  return noErr;
}

namespace vxo::carbon {
int FrontProcessRequests() { return gRequests; }
}  // namespace vxo::carbon
