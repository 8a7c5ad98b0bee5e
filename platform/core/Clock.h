// The one clock of the system: host time, ticks, wall time, sleeps and
// timed waits. Everything that waits or stamps time goes through here.
//
// It runs on real time. A test may switch it to a virtual clock, which
// moves only when the test advances it or when a thread sleeps on it (a
// sleep moves virtual time to the sleep's end and returns at once). Timed
// condition waits do not move virtual time: they end when their predicate
// holds or when someone else has moved the clock past their deadline.
// Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>

#include "platform/core/CoreTypes.h"

namespace vxo::clock {

constexpr uint64_t kNanosPerSecond = 1000000000ull;
constexpr uint64_t kNanosPerTick = kNanosPerSecond / 60;

// Host time in nanoseconds: monotonic, counted from system start.
uint64_t Now();
// Seconds since 1970-01-01 UTC, following the virtual clock when it is on.
double WallSeconds();

void SleepFor(uint64_t nanos);
void SleepUntil(uint64_t hostNanos);

// Switches the virtual clock on (starting at the current host time) or
// back to real time. Meant for tests, before other threads use the clock.
void UseVirtualClock(bool on);
bool IsVirtual();
// Moves the virtual clock forward; no effect on the real clock.
void Advance(uint64_t nanos);
void AdvanceTo(uint64_t hostNanos);

namespace detail {
// How long a virtual-clock waiter sleeps in real time between looks at
// its predicate and the virtual time.
constexpr std::chrono::microseconds kVirtualPoll{500};
// The longest single wait handed to the standard library on the real
// clock. A deadline of "forever" (UINT64_MAX, or 1e10 s from now) does
// not fit a signed nanosecond count, nor steady_clock::now() plus it;
// converted unchecked it turns negative and the wait returns at once.
// Longer waits are made of several of these.
constexpr uint64_t kMaxRealWaitNanos = 3600ull * 1000000000ull;
constexpr std::chrono::nanoseconds RealWaitFor(uint64_t nanos) {
  return std::chrono::nanoseconds(int64_t(nanos < kMaxRealWaitNanos ? nanos : kMaxRealWaitNanos));
}
}

// Waits on cv (lock held) until pred() or until the clock reaches the
// deadline (host nanoseconds). Returns pred()'s final value.
template <class Lock, class Pred>
bool WaitUntil(std::condition_variable_any& cv, Lock& lock, uint64_t deadline, Pred pred) {
  while (!pred()) {
    uint64_t now = Now();
    if (now >= deadline) return pred();
    if (IsVirtual()) {
      cv.wait_for(lock, detail::kVirtualPoll);
    } else {
      cv.wait_for(lock, detail::RealWaitFor(deadline - now));
    }
  }
  return true;
}

}  // namespace vxo::clock

// Ticks (1/60 s) since system start.
UInt32 TickCount();

typedef double CFAbsoluteTime;
typedef double CFTimeInterval;
// Seconds since 2001-01-01 00:00:00 UTC.
CFAbsoluteTime CFAbsoluteTimeGetCurrent();
constexpr double kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
