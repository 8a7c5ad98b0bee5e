/*
 * Checks one-shot timeouts on a virtual clock that moves forward as the run loop runs, so the
 * delays cost no real waiting and firing times can be compared closely. A test arms a timeout with
 * Prime and then runs the loop for a span. The recorder notes how long after the test's start each
 * firing came.
 */
#include "framework/KDXTimeout.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cf/CFString.h"

namespace {

using vxo::clock::kNanosPerSecond;

struct VirtualClock : ::testing::Test {
  void SetUp() override { vxo::clock::UseVirtualClock(true); start = vxo::clock::Now(); }
  void TearDown() override { vxo::clock::UseVirtualClock(false); }
  double Elapsed() const { return double(vxo::clock::Now() - start) / kNanosPerSecond; }
  void Run(double seconds) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }
  uint64_t start = 0;
};

struct Recorder : KDXTimeout {
  Recorder(double delay, VirtualClock* c) : KDXTimeout(delay), clock(c) {}
  void HandleTimeout() override { at.push_back(clock->Elapsed()); }
  VirtualClock* clock;
  std::vector<double> at;
};

using KDXTimeoutTest = VirtualClock;

TEST_F(KDXTimeoutTest, PrimedTwiceFiresOnceAtTheLaterTime) {
  Recorder t(0.25, this);
  t.Prime();
  Run(0.2);
  // The first Prime would have fired at 0.25. Priming again at 0.2 replaces that time with 0.2 +
  // 0.25 = 0.45.
  t.Prime();
  Run(2.0);
  ASSERT_EQ(t.at.size(), 1u);
  EXPECT_NEAR(t.at[0], 0.45, 1e-6);
  // Dormant again after firing; primed once more, it fires once more.
  t.Prime();
  Run(1.0);
  ASSERT_EQ(t.at.size(), 2u);
  // The two earlier runs end at 2.2, and the delay of 0.25 counts from there.
  EXPECT_NEAR(t.at[1], 2.45, 1e-6);
}

TEST_F(KDXTimeoutTest, UnprimedOrDestroyedNeverFires) {
  Recorder idle(0.1, this);
  auto* armed = new Recorder(0.1, this);
  armed->Prime();
  delete armed;  // would crash in the callback if it still fired
  Run(1.0);
  EXPECT_TRUE(idle.at.empty());
}

TEST_F(KDXTimeoutTest, FiresInsideAnotherCommonMode) {
  CFStringRef tracking = CFStringCreateWithCString(nullptr, "KDXTimeoutTracking", kCFStringEncodingUTF8);
  // The timeout has to fire although the default mode is not run here, which works only if it is
  // scheduled in the common modes.
  CFRunLoopAddCommonMode(CFRunLoopGetCurrent(), tracking);
  Recorder t(0.1, this);
  t.Prime();
  CFRunLoopRunInMode(tracking, 0.5, false);
  EXPECT_EQ(t.at.size(), 1u);
  CFRelease(tracking);
}

TEST_F(KDXTimeoutTest, TouchTimeoutWaitsAQuarterSecond) {
  KDXTouchTimeout touch(nullptr);
  EXPECT_DOUBLE_EQ(touch.QueryDelay(), 0.25);
  touch.Prime();
  Run(0.5);  // a null widget is left alone
}

}  // namespace
