#include "platform/cf/CFRunLoop.h"
#include "platform/cf/CFRunLoopTimerTolerance.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using vxo::clock::kNanosPerSecond;

namespace {

struct VirtualClock : ::testing::Test {
  void SetUp() override { vxo::clock::UseVirtualClock(true); }
  void TearDown() override { vxo::clock::UseVirtualClock(false); }
};

// Records the host time of every firing.
struct Firings {
  std::vector<uint64_t> at;
  static void Callback(CFRunLoopTimerRef, void* info) {
    static_cast<Firings*>(info)->at.push_back(vxo::clock::Now());
  }
};

CFRunLoopTimerRef MakeTimer(double firstDelay, double interval, Firings* firings) {
  CFRunLoopTimerContext context{0, firings, nullptr, nullptr, nullptr};
  return CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + firstDelay, interval, 0, 0,
                              Firings::Callback, &context);
}

}  // namespace

TEST_F(VirtualClock, RearmedTimerFiresOnceAtTheLaterTime) {
  Firings firings;
  uint64_t start = vxo::clock::Now();
  CFRunLoopTimerRef timer = MakeTimer(0.25, 365.0 * 86400, &firings);
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.2, false);
  EXPECT_TRUE(firings.at.empty());
  // Primed again at t = 0.2 with the same delay: once, at t = 0.45.
  CFRunLoopTimerSetNextFireDate(timer, CFAbsoluteTimeGetCurrent() + 0.25);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 2.0, false), kCFRunLoopRunTimedOut);
  ASSERT_EQ(firings.at.size(), 1u);
  EXPECT_NEAR(double(firings.at[0] - start) / kNanosPerSecond, 0.45, 1e-6);
  EXPECT_NEAR(double(vxo::clock::Now() - start) / kNanosPerSecond, 2.2, 1e-6);
  CFRunLoopTimerInvalidate(timer);
  CFRelease(timer);
}

TEST_F(VirtualClock, RepeatingAndOneShotTimers) {
  Firings repeating, once;
  uint64_t start = vxo::clock::Now();
  CFRunLoopTimerRef every = MakeTimer(0.1, 0.1, &repeating);
  CFRunLoopTimerRef single = MakeTimer(0.35, 0, &once);
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), every, kCFRunLoopDefaultMode);
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), single, kCFRunLoopCommonModes);
  // Absolute dates are doubles of about 0.1 us resolution, hence the margin.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.05, false), kCFRunLoopRunTimedOut);
  EXPECT_EQ(repeating.at.size(), 10u);
  for (size_t i = 0; i < repeating.at.size(); ++i)
    EXPECT_NEAR(double(repeating.at[i] - start) / kNanosPerSecond, 0.1 * double(i + 1), 1e-6);
  EXPECT_EQ(once.at.size(), 1u);
  EXPECT_FALSE(CFRunLoopTimerIsValid(single));
  EXPECT_FALSE(CFRunLoopContainsTimer(CFRunLoopGetCurrent(), single, kCFRunLoopDefaultMode));
  CFRunLoopTimerInvalidate(every);
  // Nothing left in the mode.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunFinished);
  CFRelease(every);
  CFRelease(single);
}

TEST_F(VirtualClock, TimersFireOnlyInTheirModes) {
  Firings inDefault, inCommon;
  // A mode of our own: any CF object serves as a mode name.
  struct Name final : vxo::cf::Object {
    CFTypeID TypeID() const override { return 999; }
  };
  CFTypeRef tracking = new Name;
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  CFRunLoopTimerRef a = MakeTimer(0.1, 0, &inDefault);
  CFRunLoopTimerRef b = MakeTimer(0.1, 0, &inCommon);
  CFRunLoopAddTimer(rl, a, kCFRunLoopDefaultMode);
  CFRunLoopAddTimer(rl, b, kCFRunLoopCommonModes);
  CFRunLoopAddCommonMode(rl, tracking);
  CFRunLoopRunInMode(tracking, 0.5, false);
  EXPECT_EQ(inDefault.at.size(), 0u);
  EXPECT_EQ(inCommon.at.size(), 1u);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false);
  EXPECT_EQ(inDefault.at.size(), 1u);
  CFRelease(a);
  CFRelease(b);
}

namespace {
struct SourceLog {
  int scheduled = 0, cancelled = 0, performed = 0;
  static void Schedule(void* info, CFRunLoopRef, CFRunLoopMode) { static_cast<SourceLog*>(info)->scheduled++; }
  static void Cancel(void* info, CFRunLoopRef, CFRunLoopMode) { static_cast<SourceLog*>(info)->cancelled++; }
  static void Perform(void* info) { static_cast<SourceLog*>(info)->performed++; }
};
CFRunLoopSourceRef MakeSource(SourceLog* log, CFIndex order = 0) {
  CFRunLoopSourceContext context{};
  context.info = log;
  context.schedule = SourceLog::Schedule;
  context.cancel = SourceLog::Cancel;
  context.perform = SourceLog::Perform;
  return CFRunLoopSourceCreate(kCFAllocatorDefault, order, &context);
}
}  // namespace

TEST_F(VirtualClock, SourcesAreScheduledPerformedAndCancelled) {
  SourceLog log;
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  CFRunLoopSourceRef source = MakeSource(&log);
  CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
  EXPECT_EQ(log.scheduled, 1);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true), kCFRunLoopRunTimedOut);
  EXPECT_EQ(log.performed, 0);
  CFRunLoopSourceSignal(source);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, true), kCFRunLoopRunHandledSource);
  EXPECT_EQ(log.performed, 1);
  CFRunLoopRemoveSource(rl, source, kCFRunLoopDefaultMode);
  EXPECT_EQ(log.cancelled, 1);
  EXPECT_FALSE(CFRunLoopContainsSource(rl, source, kCFRunLoopDefaultMode));

  CFRunLoopAddSource(rl, source, kCFRunLoopCommonModes);
  CFRunLoopSourceSignal(source);
  CFRunLoopSourceInvalidate(source);
  EXPECT_EQ(log.cancelled, 2);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true), kCFRunLoopRunFinished);
  EXPECT_EQ(log.performed, 1);
  CFRelease(source);
}

// A timer whose work outlasts its interval is due again as soon as it
// returns; it fires once a pass, so a signalled source is still served and a
// run of no length returns.
TEST_F(VirtualClock, ATimerThatOutlastsItsIntervalLeavesRoomForSources) {
  struct Slow {
    int fired = 0;
    static void Callback(CFRunLoopTimerRef, void* info) {
      static_cast<Slow*>(info)->fired++;
      vxo::clock::Advance(kNanosPerSecond / 4);
    }
  } slow;
  CFRunLoopTimerContext context{0, &slow, nullptr, nullptr, nullptr};
  CFRunLoopTimerRef timer =
      CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), 0.1, 0, 0, Slow::Callback, &context);
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  CFRunLoopAddTimer(rl, timer, kCFRunLoopDefaultMode);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunTimedOut);
  EXPECT_EQ(slow.fired, 1);
  SourceLog log;
  CFRunLoopSourceRef source = MakeSource(&log);
  CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
  CFRunLoopSourceSignal(source);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, true), kCFRunLoopRunHandledSource);
  EXPECT_EQ(log.performed, 1);
  EXPECT_EQ(slow.fired, 2);
  CFRunLoopSourceInvalidate(source);
  CFRelease(source);
  CFRunLoopTimerInvalidate(timer);
  CFRelease(timer);
}

namespace {
// Records, at each call, the host time and the firings seen so far; signals
// a source on its first calls when given one.
struct Waits {
  std::vector<uint64_t> at;
  std::vector<size_t> firedBefore;
  const Firings* firings = nullptr;
  CFRunLoopSourceRef signal = nullptr;
  int signals = 0;
  static void Callback(CFRunLoopObserverRef, CFRunLoopActivity activity, void* info) {
    auto* w = static_cast<Waits*>(info);
    EXPECT_EQ(activity, kCFRunLoopBeforeWaiting);
    w->at.push_back(vxo::clock::Now());
    w->firedBefore.push_back(w->firings != nullptr ? w->firings->at.size() : 0);
    if (w->signal != nullptr && w->signals > 0) {
      w->signals--;
      CFRunLoopSourceSignal(w->signal);
    }
  }
};
CFRunLoopObserverRef MakeObserver(Waits* waits, Boolean repeats = true) {
  CFRunLoopObserverContext context{0, waits, nullptr, nullptr, nullptr};
  return CFRunLoopObserverCreate(kCFAllocatorDefault, kCFRunLoopBeforeWaiting, repeats, 0, Waits::Callback,
                                 &context);
}
}  // namespace

// The observer sees the end of each pass: every timer firing is followed by
// a call before the loop waits again, in the observer's modes only.
TEST_F(VirtualClock, BeforeWaitingObserversEndEachPassInTheirModes) {
  Firings firings;
  Waits waits;
  waits.firings = &firings;
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  const uint64_t start = vxo::clock::Now();
  CFRunLoopTimerRef timer = MakeTimer(0.1, 0.1, &firings);
  CFRunLoopObserverRef observer = MakeObserver(&waits);
  CFRunLoopAddTimer(rl, timer, kCFRunLoopCommonModes);
  CFRunLoopAddObserver(rl, observer, kCFRunLoopDefaultMode);
  EXPECT_TRUE(CFRunLoopContainsObserver(rl, observer, kCFRunLoopDefaultMode));
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.35, false), kCFRunLoopRunTimedOut);
  ASSERT_EQ(firings.at.size(), 3u);
  ASSERT_EQ(waits.at.size(), 4u);
  for (size_t i = 0; i < waits.at.size(); ++i) {
    EXPECT_EQ(waits.firedBefore[i], i);
    EXPECT_NEAR(double(waits.at[i] - start) / kNanosPerSecond, 0.1 * double(i), 1e-6);
  }
  // Not in another mode.
  struct Name final : vxo::cf::Object {
    CFTypeID TypeID() const override { return 998; }
  };
  CFTypeRef other = new Name;
  CFRunLoopAddCommonMode(rl, other);
  CFRunLoopRunInMode(other, 0.3, false);
  EXPECT_EQ(firings.at.size(), 6u);
  EXPECT_EQ(waits.at.size(), 4u);
  CFRunLoopRemoveObserver(rl, observer, kCFRunLoopDefaultMode);
  EXPECT_FALSE(CFRunLoopContainsObserver(rl, observer, kCFRunLoopDefaultMode));
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.3, false);
  EXPECT_EQ(waits.at.size(), 4u);
  CFRelease(other);
  CFRunLoopTimerInvalidate(timer);
  CFRelease(timer);
  CFRelease(observer);
}

// Work an observer makes is done before the loop waits; an observer that
// does not repeat is called once; observers alone leave a mode empty.
TEST_F(VirtualClock, WorkAnObserverMakesIsServedBeforeTheWait) {
  SourceLog log;
  Waits waits, once;
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  CFRunLoopSourceRef source = MakeSource(&log);
  waits.signal = source;
  waits.signals = 2;
  CFRunLoopObserverRef observer = MakeObserver(&waits);
  CFRunLoopObserverRef single = MakeObserver(&once, false);
  CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
  CFRunLoopAddObserver(rl, observer, kCFRunLoopCommonModes);
  CFRunLoopAddObserver(rl, single, kCFRunLoopCommonModes);
  const uint64_t start = vxo::clock::Now();
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunTimedOut);
  EXPECT_EQ(log.performed, 2);
  ASSERT_EQ(waits.at.size(), 3u);
  for (uint64_t t : waits.at) EXPECT_EQ(t, start);
  EXPECT_EQ(once.at.size(), 1u);
  EXPECT_FALSE(CFRunLoopObserverIsValid(single));
  EXPECT_FALSE(CFRunLoopContainsObserver(rl, single, kCFRunLoopDefaultMode));
  CFRunLoopSourceInvalidate(source);
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunFinished);
  EXPECT_EQ(waits.at.size(), 3u);
  CFRunLoopObserverInvalidate(observer);
  EXPECT_FALSE(CFRunLoopObserverIsValid(observer));
  CFRelease(source);
  CFRelease(observer);
  CFRelease(single);
}

TEST_F(VirtualClock, StopFromATimerEndsTheRun) {
  CFRunLoopTimerContext context{};
  CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
      kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + 0.5, 0, 0, 0,
      [](CFRunLoopTimerRef, void*) { CFRunLoopStop(CFRunLoopGetCurrent()); }, &context);
  SourceLog log;
  CFRunLoopSourceRef keepAlive = MakeSource(&log);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), keepAlive, kCFRunLoopDefaultMode);
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
  uint64_t start = vxo::clock::Now();
  CFRunLoopRun();
  EXPECT_EQ(vxo::clock::Now() - start, kNanosPerSecond / 2);
  CFRunLoopSourceInvalidate(keepAlive);
  CFRelease(keepAlive);
  CFRelease(timer);
}

namespace {
// A repeating timer's firings over a second of the virtual clock, with the
// loop held up once, inside another timer's callout, for `stall` at 0.2 s.
struct StalledRun {
  Firings ticks;
  uint64_t start = 0;
  static constexpr uint64_t kInterval = kNanosPerSecond / 30;
  void Run(bool keepsRate, uint64_t stall) {
    static uint64_t sStall;
    sStall = stall;
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    start = vxo::clock::Now();
    CFRunLoopTimerRef tick = MakeTimer(1, 1.0 / 30, &ticks);
    vxo::cf::TimerSetNextFireHostTime(tick, start + kInterval);
    vxo::cf::TimerSetKeepsRate(tick, keepsRate);
    CFRunLoopTimerContext context{};
    CFRunLoopTimerRef busy = CFRunLoopTimerCreate(
        kCFAllocatorDefault, 0, 0, 0, 0, [](CFRunLoopTimerRef, void*) { vxo::clock::Advance(sStall); }, &context);
    vxo::cf::TimerSetNextFireHostTime(busy, start + kNanosPerSecond / 5);
    CFRunLoopAddTimer(rl, tick, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(rl, busy, kCFRunLoopDefaultMode);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false);
    CFRunLoopTimerInvalidate(tick);
    CFRelease(tick);
    CFRelease(busy);
  }
};
}  // namespace

// Held up for more than an interval, a timer skips the firing it missed;
// one that keeps its rate catches it up, never two firings within half an
// interval, and is back on its grid soon after. Held up for more than two
// intervals, both skip.
TEST_F(VirtualClock, ATimerThatKeepsItsRateCatchesUpWithoutABurst) {
  constexpr uint64_t kMs = kNanosPerSecond / 1000;
  struct Case {
    bool keepsRate;
    uint64_t stall;
    size_t firings;
  } cases[] = {
      {false, 0, 30},        {true, 0, 30},          // never late: both on the grid
      {false, 20 * kMs, 30}, {true, 20 * kMs, 30},   // late by less than an interval
      {false, 80 * kMs, 29}, {true, 80 * kMs, 30},   // by more than one
      {false, 120 * kMs, 28}, {true, 120 * kMs, 28}, // by more than two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keeps rate " << c.keepsRate << ", stall " << c.stall / kMs << " ms");
    StalledRun run;
    run.Run(c.keepsRate, c.stall);
    EXPECT_EQ(run.ticks.at.size(), c.firings);
    // A skipping timer's late firing may be followed closely by the next
    // on the grid; a catch-up never is.
    if (c.keepsRate && c.stall < 2 * StalledRun::kInterval) {
      for (size_t i = 1; i < run.ticks.at.size(); ++i)
        EXPECT_GE(run.ticks.at[i] - run.ticks.at[i - 1], StalledRun::kInterval / 2) << "firing " << i;
    }
    // The last firings are on the grid again.
    ASSERT_FALSE(run.ticks.at.empty());
    EXPECT_EQ((run.ticks.at.back() - run.start) % StalledRun::kInterval, 0u);
  }
}

// A timer with a tolerance waits for a timer due within it and fires in
// the same wake-up; with none due, it fires at the end of its tolerance;
// a timer without one fires when due.
TEST_F(VirtualClock, TimersWithAToleranceFireTogether) {
  struct Case {
    double firstDelay, tolerance;
    double firesAt;
  } cases[] = {
      {0.13, 0, 0.13},     // when due
      {0.13, 0.1, 0.2},    // with the repeating timer's second firing
      {0.13, 0.02, 0.15},  // nothing due within: at the end of its tolerance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tolerance " << c.tolerance);
    Firings every, late;
    Waits waits;
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    const uint64_t start = vxo::clock::Now();
    CFRunLoopTimerRef a = MakeTimer(1, 0.1, &every);
    vxo::cf::TimerSetNextFireHostTime(a, start + kNanosPerSecond / 10);
    CFRunLoopTimerRef b = MakeTimer(1, 0, &late);
    vxo::cf::TimerSetNextFireHostTime(b, start + uint64_t(c.firstDelay * kNanosPerSecond));
    CFRunLoopTimerSetTolerance(b, c.tolerance);
    EXPECT_DOUBLE_EQ(CFRunLoopTimerGetTolerance(b), c.tolerance);
    CFRunLoopObserverRef observer = MakeObserver(&waits);
    CFRunLoopAddObserver(rl, observer, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(rl, a, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(rl, b, kCFRunLoopDefaultMode);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.25, false);
    ASSERT_EQ(late.at.size(), 1u);
    EXPECT_EQ(late.at[0] - start, uint64_t(c.firesAt * kNanosPerSecond + 0.5));
    EXPECT_EQ(every.at.size(), 2u);
    // One pass (and one wait) for each distinct firing time.
    std::vector<uint64_t> times = every.at;
    times.insert(times.end(), late.at.begin(), late.at.end());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    size_t passes = 0;
    for (uint64_t t : waits.at)
      if (t > start && t < start + kNanosPerSecond / 4) ++passes;
    EXPECT_EQ(passes, times.size());
    CFRunLoopObserverInvalidate(observer);
    CFRelease(observer);
    CFRunLoopTimerInvalidate(a);
    CFRelease(a);
    CFRelease(b);
  }
}

TEST(RunLoopRealTime, WakeUpAndSignalFromAnotherThreadEndTheWaitAtOnce) {
  SourceLog log;
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  CFRunLoopSourceRef source = MakeSource(&log);
  CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CFRunLoopSourceSignal(source);
    CFRunLoopWakeUp(rl);
  });
  // Handled, not timed out: the signal ended the 30 s wait.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30.0, true), kCFRunLoopRunHandledSource);
  poster.join();
  EXPECT_EQ(log.performed, 1);
  CFRunLoopSourceInvalidate(source);
  CFRelease(source);
}

// The hot-plug thread runs its loop for 1e10 s: that must sleep, not spin.
TEST(RunLoopRealTime, RunForeverUsesNoCpuWhileNothingHappens) {
  SourceLog log;
  std::atomic<CFRunLoopRef> loop{nullptr};
  CFRunLoopRunResult result = kCFRunLoopRunFinished;
  double cpu = 0;
  std::thread runner([&] {
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    CFRunLoopSourceRef source = MakeSource(&log);
    CFRunLoopAddSource(rl, source, kCFRunLoopDefaultMode);
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    loop = rl;
    result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0e10, false);
    getrusage(RUSAGE_THREAD, &after);
    cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
          double(after.ru_utime.tv_usec - before.ru_utime.tv_usec + after.ru_stime.tv_usec - before.ru_stime.tv_usec) *
              1e-6;
    CFRunLoopSourceInvalidate(source);
    CFRelease(source);
  });
  while (loop.load() == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  CFRunLoopStop(loop.load());
  runner.join();
  EXPECT_EQ(result, kCFRunLoopRunStopped);
  EXPECT_LT(cpu, 0.03) << "a 0.3 s idle run used " << cpu << " s of CPU";
}

TEST(RunLoopRealTime, EachThreadHasItsOwnLoopAndTheMainOneIsShared) {
  CFRunLoopRef mine = CFRunLoopGetCurrent();
  EXPECT_EQ(mine, CFRunLoopGetMain());  // tests run on the process's main thread
  CFRunLoopRef other = nullptr, mainSeen = nullptr;
  std::thread t([&] {
    other = CFRunLoopGetCurrent();
    mainSeen = CFRunLoopGetMain();
  });
  t.join();
  EXPECT_NE(other, mine);
  EXPECT_EQ(mainSeen, mine);
}
