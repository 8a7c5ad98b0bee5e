#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <limits>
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
  // From a tick's start: a tick is a whole number of nanoseconds, a little
  // short of a sixtieth, so an hour from late in a tick would end 216001
  // ticks on.
  AdvanceTo((Now() / kNanosPerTick + 1) * kNanosPerTick);
  uint64_t start = Now();
  double wallStart = WallSeconds();
  UInt32 ticks = TickCount();
  auto realStart = std::chrono::steady_clock::now();
  SleepFor(3600 * kNanosPerSecond);
  auto realSpent = std::chrono::steady_clock::now() - realStart;
  EXPECT_LT(realSpent, std::chrono::minutes(30));  // an hour on the clock, not in real time
  EXPECT_EQ(Now() - start, 3600 * kNanosPerSecond);
  EXPECT_NEAR(WallSeconds() - wallStart, 3600.0, 1e-6);
  EXPECT_EQ(TickCount() - ticks, 216000u);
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

// CPU time the calling thread has used, in seconds.
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A wait "forever" (the largest deadline, or a run of 1e10 s) sleeps: it
// neither returns at once nor spins until its predicate holds.
TEST(RealClock, WaitForeverSleepsUntilItsPredicateHolds) {
  for (uint64_t deadline : {std::numeric_limits<uint64_t>::max(), Now() + uint64_t(1e10) * kNanosPerSecond}) {
    std::mutex m;
    std::condition_variable_any cv;
    bool ready = false;
    double cpu = 0;
    bool result = false;
    const auto begin = std::chrono::steady_clock::now();
    std::thread waiter([&] {
      const double start = ThreadCpuSeconds();
      std::unique_lock<std::mutex> lock(m);
      result = WaitUntil(cv, lock, deadline, [&] { return ready; });
      cpu = ThreadCpuSeconds() - start;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
      std::lock_guard<std::mutex> g(m);
      ready = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
    EXPECT_LT(cpu, 0.03) << "a 0.3 s wait used " << cpu << " s of CPU";
  }
}

TEST(RealClock, AbsoluteTimeCountsFrom2001) {
  // 2020-01-01 is 599,616,000 s after 2001-01-01.
  EXPECT_GT(CFAbsoluteTimeGetCurrent(), 599616000.0);
}
