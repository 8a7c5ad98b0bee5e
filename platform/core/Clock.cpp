/*
 * Serves host time, wall time and sleeps from one of two sources, picked on each call by the
 * gVirtual flag: the system clocks, or a counter held in atomics. In virtual mode a sleep pushes
 * the counter forward instead of blocking. Tick counts and CFAbsoluteTime values are derived from
 * the same readings, so they follow whichever source is on.
 */
#include "platform/core/Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

namespace vxo::clock {
namespace {

std::atomic<bool> gVirtual{false};
std::atomic<uint64_t> gVirtualNow{0};
// Wall time at the moment the virtual clock was switched on, and the host
// time it started from; virtual wall time runs from there.
std::atomic<double> gVirtualWallBase{0};
std::atomic<uint64_t> gVirtualHostBase{0};

uint64_t RealNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * kNanosPerSecond + uint64_t(ts.tv_nsec);
}

double RealWall() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Raises the counter to target and never lowers it. A failed exchange reloads current, so the loop
// ends if another thread has already gone past target.
void MoveVirtualTo(uint64_t target) {
  uint64_t current = gVirtualNow.load();
  while (current < target && !gVirtualNow.compare_exchange_weak(current, target)) {
  }
}

}  // namespace

uint64_t Now() { return gVirtual.load() ? gVirtualNow.load() : RealNow(); }

double WallSeconds() {
  if (!gVirtual.load()) return RealWall();
  return gVirtualWallBase.load() + double(gVirtualNow.load() - gVirtualHostBase.load()) * 1e-9;
}

void SleepFor(uint64_t nanos) { SleepUntil(Now() + nanos); }

void SleepUntil(uint64_t hostNanos) {
  if (gVirtual.load()) {
    MoveVirtualTo(hostNanos);
    return;
  }
  for (;;) {
    uint64_t now = RealNow();
    if (now >= hostNanos) return;
    // RealWaitFor caps each sleep at an hour, so a distant deadline takes several rounds.
    std::this_thread::sleep_for(detail::RealWaitFor(hostNanos - now));
  }
}

void UseVirtualClock(bool on) {
  if (on == gVirtual.load()) return;
  if (on) {
    uint64_t now = RealNow();
    gVirtualNow.store(now);
    gVirtualHostBase.store(now);
    gVirtualWallBase.store(RealWall());
  }
  // Stored last, so a thread that sees the flag turn on also sees the bases set above.
  gVirtual.store(on);
}

bool IsVirtual() { return gVirtual.load(); }

void Advance(uint64_t nanos) {
  if (gVirtual.load()) gVirtualNow.fetch_add(nanos);
}

void AdvanceTo(uint64_t hostNanos) {
  if (gVirtual.load()) MoveVirtualTo(hostNanos);
}

}  // namespace vxo::clock

UInt32 TickCount() { return UInt32(vxo::clock::Now() / vxo::clock::kNanosPerTick); }

CFAbsoluteTime CFAbsoluteTimeGetCurrent() {
  return vxo::clock::WallSeconds() - kCFAbsoluteTimeIntervalSince1970;
}
