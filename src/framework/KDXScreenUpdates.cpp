/*
 * With balanced calls, the count going 0, 1, 2, 1, 0 reaches the platform twice: a freeze at the
 * first step, an unfreeze at the last.
 */
#include "framework/KDXScreenUpdates.h"

#include <cstdio>

#include "platform/carbon/MacWindows.h"

namespace {
SInt32 gFreezeCount = 0;
}  // namespace

void KDXDisableScreenUpdates() {
  if (gFreezeCount == 0) DisableScreenUpdates();
  ++gFreezeCount;
}

void KDXEnableScreenUpdates() {
  --gFreezeCount;
  if (gFreezeCount == 0) EnableScreenUpdates();
  if (gFreezeCount < 0) std::fprintf(stderr, "Unbalanced KDXEnableScreenUpdates call (%d)\n", int(gFreezeCount));
}

SInt32 KDXQueryScreenUpdateHolds() { return gFreezeCount; }
