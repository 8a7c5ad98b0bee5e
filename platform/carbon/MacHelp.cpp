#include "platform/carbon/MacHelp.h"

namespace {
Duration sTagDelay = 1500;
}  // namespace

OSStatus HMGetTagDelay(Duration* delay) {
  if (delay == nullptr) return paramErr;
  *delay = sTagDelay;
  return noErr;
}

OSStatus HMSetTagDelay(Duration delay) {
  if (delay < 0) return paramErr;
  sTagDelay = delay;
  return noErr;
}
