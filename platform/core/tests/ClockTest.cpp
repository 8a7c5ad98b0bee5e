#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace vxo::clock;

namespace {
struct VirtualClock : ::testing::Test {
  void SetUp() override { UseVirtualClock(true); }
  void TearDown() override { UseVirtualClock(false); }
};
}  // namespace

TEST_F(VirtualClock, SleepReturnsAtOnceAndMovesTime) {
  uint64_t start = Now();
  double wallStart = WallSeconds();
  UInt32 ticks = TickCount();
  auto realStart = std::chrono::steady_clock::now();
  SleepFor(3 * kNanosPerSecond);
  auto realSpent = std::chrono::steady_clock::now() - realStart;
  EXPECT_LT(realSpent, std::chrono::milliseconds(100));
  EXPECT_EQ(Now() - start, 3 * kNanosPerSecond);
  EXPECT_NEAR(WallSeconds() - wallStart, 3.0, 1e-6);
  EXPECT_EQ(TickCount() - ticks, 180u);
}

TEST_F(VirtualClock, StandsStillUntilAdvanced) {
  uint64_t start = Now();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Now(), start);
  Advance(kNanosPerTick);
  EXPECT_EQ(Now(), start + kNanosPerTick);
  AdvanceTo(start);  // never backwards
  EXPECT_EQ(Now(), start + kNanosPerTick);
}

TEST_F(VirtualClock, TimedWaitEndsWhenAnotherThreadMovesTime) {
  std::mutex m;
  std::condition_variable_any cv;
  uint64_t deadline = Now() + kNanosPerSecond;
  std::thread mover([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Advance(2 * kNanosPerSecond);
  });
  std::unique_lock<std::mutex> lock(m);
  EXPECT_FALSE(WaitUntil(cv, lock, deadline, [] { return false; }));
  EXPECT_GE(Now(), deadline);
  lock.unlock();
  mover.join();
}

TEST(RealClock, TimedWaitSeesPredicate) {
  std::mutex m;
  std::condition_variable_any cv;
  bool ready = false;
  std::thread setter([&] {
    std::lock_guard<std::mutex> g(m);
    ready = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(m);
  EXPECT_TRUE(WaitUntil(cv, lock, Now() + 5 * kNanosPerSecond, [&] { return ready; }));
  lock.unlock();
  setter.join();
}

TEST(RealClock, AbsoluteTimeCountsFrom2001) {
  // 2020-01-01 is 599,616,000 s after 2001-01-01.
  EXPECT_GT(CFAbsoluteTimeGetCurrent(), 599616000.0);
}
