// Event-loop timers that share wake-ups (platform/cf/CFRunLoopTimerTolerance.h):
// a repeating timer that keeps its rate, and a main loop's rule that lets its slower repeating timers wait for a faster one.
// Main thread, like the timers themselves.
#pragma once

#include "platform/carbon/EventLoopTimers.h"

namespace vxo::carbon {
// A repeating timer fired late catches up on the firings it missed instead
// of skipping them, never firing twice within half an interval.
OSStatus SetEventLoopTimerKeepsRate(EventLoopTimerRef inTimer, bool inKeeps);
// Every repeating timer of the main event loop whose interval is at least
// inMinInterval, installed or still to come, may fire up to inTolerance
// late: given the interval of a faster timer as its tolerance, it fires in
// that timer's wake-ups; a tolerance of 0 clears theirs. paramErr for
// another loop or negative values.
OSStatus SetMainEventLoopTimerCoalescing(EventLoopRef inEventLoop, EventTimerInterval inMinInterval,
                                         EventTimerInterval inTolerance);
}  // namespace vxo::carbon
