/*
 * Checks event-loop timers on a virtual clock that moves forward while the test waits for events.
 * A timer starts on construction with a first delay and an interval; the recorder keeps the time
 * of each firing, and Reschedule and Cancel change what comes next. Nothing fires outside a wait,
 * so each step is followed by one.
 */
#include "framework/KDXTimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/carbon/Events.h"

namespace {

using vxo::clock::kNanosPerSecond;

struct KDXTimerTest : ::testing::Test {
  void SetUp() override { vxo::clock::UseVirtualClock(true); start = vxo::clock::Now(); }
  void TearDown() override { vxo::clock::UseVirtualClock(false); }
  double Elapsed() const { return double(vxo::clock::Now() - start) / kNanosPerSecond; }
  // Timers fire inside the main event loop's waits.
  void Wait(double seconds) {
    // The remaining time is turned into whole ticks and one is added, so the last wait is never
    // zero ticks long. A wait can thus overrun by up to about a tick, a sixtieth of a second.
    const uint64_t end = vxo::clock::Now() + uint64_t(seconds * kNanosPerSecond);
    EventRecord e;
    while (vxo::clock::Now() < end) WaitNextEvent(everyEvent, &e, UInt32((end - vxo::clock::Now()) / vxo::clock::kNanosPerTick) + 1, nullptr);
  }
  uint64_t start = 0;
};

struct Recorder : KDXCarbonEventTimer {
  Recorder(double first, double interval, KDXTimerTest* t) : KDXCarbonEventTimer(first, interval), test(t) {}
  void HandleTimerEvent() override { at.push_back(test->Elapsed()); }
  KDXTimerTest* test;
  std::vector<double> at;
};

TEST_F(KDXTimerTest, ForeverDelayWaitsForReschedule) {
  // A negative first delay leaves the timer idle. Rescheduling it at 2.0 with a delay of 0.5 gives
  // the firing at 2.5.
  Recorder t(-1, 0, this);
  Wait(2.0);
  EXPECT_TRUE(t.at.empty());
  t.Reschedule(0.5);
  Wait(3.0);
  ASSERT_EQ(t.at.size(), 1u);  // interval 0: once
  EXPECT_NEAR(t.at[0], 2.5, 0.02);
}

TEST_F(KDXTimerTest, RescheduleBeforeFiringMovesItLater) {
  Recorder t(1.0, 0, this);
  Wait(0.5);
  t.Reschedule(1.0);
  Wait(3.0);
  ASSERT_EQ(t.at.size(), 1u);
  EXPECT_NEAR(t.at[0], 1.5, 0.02);
}

TEST_F(KDXTimerTest, RepeatsAtItsIntervalUntilCancelled) {
  Recorder t(0.1, 0.2, this);
  Wait(0.55);
  // Firings come at 0.1, 0.3 and 0.5; the next, at 0.7, lies beyond the wait.
  ASSERT_EQ(t.at.size(), 3u);
  EXPECT_NEAR(t.at[2], 0.5, 0.02);
  t.Cancel();
  Wait(1.0);
  EXPECT_EQ(t.at.size(), 3u);
  // Cancelling keeps the timer usable. It fires 0.1 and 0.3 after this call, both within the 0.35
  // waited, which makes 3 + 2 = 5.
  t.Reschedule(0.1);  // and goes on at its interval
  Wait(0.35);
  EXPECT_EQ(t.at.size(), 5u);
}

TEST_F(KDXTimerTest, DeletedTimerNeverFires) {
  auto* t = new Recorder(0.1, 0.1, this);
  // A callback after this point would reach a deleted object, so the wait that follows must pass
  // without one.
  delete t;
  Wait(0.5);
}

}  // namespace
