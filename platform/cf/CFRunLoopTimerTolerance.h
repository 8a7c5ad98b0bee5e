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
// The latest host time in [from, to] at which a timer of the loop in the
// mode without a tolerance is due to fire, its repeats counted from its
// next date; UINT64_MAX when none is. A wait that must end by `to` and may end a little sooner
// ends there, in the same wake-up as that timer.
uint64_t LatestTimerFiringWithin(CFRunLoopRef rl, CFRunLoopMode mode, uint64_t from, uint64_t to);
}  // namespace vxo::cf
