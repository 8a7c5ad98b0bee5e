/*
 * Puts event-loop timers on top of CF run-loop timers. Each timer is a heap record with the
 * caller's procedure and data and a reference to its run-loop timer, whose context points back at
 * the record; Fire follows that pointer to call the procedure. Repeating timers of the main loop
 * are also listed in one shared state beside the coalescing rule, so the rule reaches timers
 * installed before and after it is set. Removal undoes all of this and frees the record.
 */
#include "platform/carbon/EventLoopTimers.h"

#include <algorithm>
#include <vector>

#include "platform/carbon/EventLoopTimerCoalescing.h"
#include "platform/cf/CFRunLoopTimerTolerance.h"

#include <cmath>
#include <limits>

#include "platform/core/Clock.h"

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// A delay of 0.25 gives now plus 250,000,000 ns. Negative delays and those from 1e9 seconds up
// mean never; the bound also keeps the product below 1e18, within llround's range.
uint64_t HostTimeAfter(EventTimerInterval seconds) {
  if (seconds < 0 || seconds >= 1.0e9) return kNever;
  return vxo::clock::Now() + uint64_t(std::llround(seconds * 1e9));
}

}  // namespace

// The event loop of a thread is a view of its run loop.
struct OpaqueEventLoopRef {
  CFRunLoopRef runLoop;
};

struct OpaqueEventLoopTimerRef {
  CFRunLoopTimerRef timer = nullptr;
  EventLoopTimerUPP proc = nullptr;
  void* userData = nullptr;
  bool repeats = false;
  double interval = 0;
  bool onMain = false;
};

namespace {

EventLoopRef LoopFor(CFRunLoopRef rl) {
  // One view per run loop; the views of ended threads are few and small.
  static thread_local OpaqueEventLoopRef current{nullptr};
  static auto* main = new OpaqueEventLoopRef{CFRunLoopGetMain()};
  // The main loop has one pointer whichever thread asks; the comparisons with GetMainEventLoop
  // depend on that.
  if (rl == main->runLoop) return main;
  current.runLoop = rl;
  return &current;
}

void Fire(CFRunLoopTimerRef, void* info) {
  auto* t = static_cast<OpaqueEventLoopTimerRef*>(info);
  // A one-shot timer falls idle after firing; the run-loop timer under it
  // repeats so that it can be armed again.
  if (!t->repeats) vxo::cf::TimerSetNextFireHostTime(t->timer, kNever);
  // Parking comes before this call so that a procedure that re-arms its own timer keeps the new
  // time. The procedure may also remove the timer, which deletes the record: do not touch t
  // afterwards.
  t->proc(t, t->userData);
}

// The main loop's repeating timers, and its rule for them (main thread).
struct MainCoalescing {
  std::vector<EventLoopTimerRef> timers;
  double minInterval = 0, tolerance = 0;
};
MainCoalescing& Coalescing() {
  static auto* c = new MainCoalescing;
  return *c;
}

void ApplyCoalescing(EventLoopTimerRef t) {
  const MainCoalescing& c = Coalescing();
  // A timer below the minimum keeps the tolerance it has.
  if (t->interval >= c.minInterval) CFRunLoopTimerSetTolerance(t->timer, c.tolerance);
}

}  // namespace

EventLoopRef GetMainEventLoop() { return LoopFor(CFRunLoopGetMain()); }
EventLoopRef GetCurrentEventLoop() { return LoopFor(CFRunLoopGetCurrent()); }
CFRunLoopRef GetCFRunLoopFromEventLoop(EventLoopRef inEventLoop) {
  return inEventLoop == nullptr ? nullptr : inEventLoop->runLoop;
}

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc, void* inTimerData,
                               EventLoopTimerRef* outTimer) {
  if (inEventLoop == nullptr || inTimerProc == nullptr || outTimer == nullptr) return paramErr;
  auto* t = new OpaqueEventLoopTimerRef;
  t->proc = inTimerProc;
  t->userData = inTimerData;
  t->repeats = inInterval > 0;
  t->interval = t->repeats ? inInterval : 0;
  CFRunLoopTimerContext context{0, t, nullptr, nullptr, nullptr};
  // A one-shot's run-loop timer gets an interval of a year; Fire parks it.
  const double interval = t->repeats ? inInterval : 365.0 * 86400;
  t->timer = CFRunLoopTimerCreate(kCFAllocatorDefault, 0, interval, 0, 0, Fire, &context);
  // Created with fire date 0, long past, the timer must get its real time before it joins the
  // loop, or it would be due at once.
  vxo::cf::TimerSetNextFireHostTime(t->timer, HostTimeAfter(inFireDelay));
  CFRunLoopAddTimer(inEventLoop->runLoop, t->timer, kCFRunLoopCommonModes);
  if (t->repeats && inEventLoop == GetMainEventLoop()) {
    t->onMain = true;
    Coalescing().timers.push_back(t);
    ApplyCoalescing(t);
  }
  *outTimer = t;
  return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire) {
  if (inTimer == nullptr) return paramErr;
  vxo::cf::TimerSetNextFireHostTime(inTimer->timer, HostTimeAfter(inNextFire));
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
  if (inTimer == nullptr) return paramErr;
  if (inTimer->onMain) {
    auto& v = Coalescing().timers;
    v.erase(std::remove(v.begin(), v.end(), inTimer), v.end());
  }
  // Invalidating takes the timer off its loop, so Fire cannot run with the record deleted below.
  CFRunLoopTimerInvalidate(inTimer->timer);
  CFRelease(inTimer->timer);
  delete inTimer;
  return noErr;
}

namespace vxo::carbon {

OSStatus SetEventLoopTimerKeepsRate(EventLoopTimerRef inTimer, bool inKeeps) {
  if (inTimer == nullptr) return paramErr;
  vxo::cf::TimerSetKeepsRate(inTimer->timer, inKeeps);
  return noErr;
}

OSStatus SetMainEventLoopTimerCoalescing(EventLoopRef inEventLoop, EventTimerInterval inMinInterval,
                                         EventTimerInterval inTolerance) {
  if (inEventLoop != GetMainEventLoop() || inMinInterval < 0 || inTolerance < 0) return paramErr;
  MainCoalescing& c = Coalescing();
  // Stored before the loop, because ApplyCoalescing reads the rule from here.
  c.minInterval = inMinInterval;
  c.tolerance = inTolerance;
  for (EventLoopTimerRef t : c.timers) ApplyCoalescing(t);
  return noErr;
}

}  // namespace vxo::carbon
