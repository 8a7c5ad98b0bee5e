// Run-loop timers that share wake-ups: a timer's tolerance lets its loop
// fire it up to that much late, so that timers due close together are
// served in one pass; a repeating timer that keeps its rate catches up on
// the firings it missed instead of skipping them. Any thread.
#pragma once

#include <cstdint>

#include "platform/cf/CFRunLoop.h"

// Negative tolerances count as 0 (the default: fired when due).
void CFRunLoopTimerSetTolerance(CFRunLoopTimerRef timer, CFTimeInterval tolerance);
CFTimeInterval CFRunLoopTimerGetTolerance(CFRunLoopTimerRef timer);

namespace vxo::cf {
// Fired late, a repeating timer that keeps its rate does not skip the
// firings it missed but catches up, never two firings closer than half an
// interval, so that it fires once per interval on average while it is less
// than two intervals behind; further behind, it skips as any other.
void TimerSetKeepsRate(CFRunLoopTimerRef timer, bool keeps);
}  // namespace vxo::cf
