#include "framework/KDXUtilities.h"
#include "framework/URandomLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/core/ByteOrder.h"

TEST(Random, UniformStaysInRangeAcrossRefillsAndIsSpread) {
  URandomLib r;
  r.Initialize(12345, 678);
  double sum = 0;
  std::set<float> seen;
  for (int i = 0; i < 20000; ++i) {  // many refills of the 37-word output
    const float u = r.Uniform_0_1();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    sum += u;
    seen.insert(u);
  }
  EXPECT_NEAR(sum / 20000, 0.5, 0.02);
  // A generator that repeated a block after a refill would still pass the range and mean checks,
  // but would leave far fewer distinct values.
  EXPECT_GT(seen.size(), 19000u);
}

TEST(Random, SameSeedsSameSequenceAndSaveAreaLayout) {
  URandomLib a;
  a.Initialize(7, 9);
  const float first = a.Uniform_0_1(), second = a.Uniform_0_1();
  // Seeding again with the same pair must restart the sequence from its first number, whatever was
  // drawn before.
  a.Initialize(7, 9);
  EXPECT_EQ(a.Uniform_0_1(), first);
  EXPECT_EQ(a.Uniform_0_1(), second);
  a.Initialize(7, 9);
  // Borrow and byte count are cleared by seeding.
  const UInt8* s = a.QuerySaveArea();
  // The words are stored big-endian. The borrow lies at byte 8 + 4 * 74 = 304 and the output byte
  // count 16 bytes later, at 320, inside the 328 bytes that are saved.
  EXPECT_EQ(vxo::LoadBE32(s + 8 + 4 * 74), 0u);      // borrow
  EXPECT_EQ(vxo::LoadBE16(s + 8 + 4 * 74 + 16), 0u);  // output byte count
  const auto path = std::filesystem::temp_directory_path() / "urandom-save.bin";
  EXPECT_EQ(a.SaveStart(path.c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 328u);
  std::filesystem::remove(path);
  // SaveStart returns 0 when the file cannot be created.
  EXPECT_EQ(a.SaveStart("/nonexistent-folder/x"), 0);
}

TEST(Utilities, FastLogarithm) {
  EXPECT_DOUBLE_EQ(flog2(1.5), 0.5849625007211565);
  // The function is an approximation: at 2 it is about 0.0061 above the true 1, which is why the
  // comparison below allows 0.007.
  EXPECT_DOUBLE_EQ(flog2(2), 1.0061033793768193);
  EXPECT_NEAR(flog2f(1.5f), 0.5849625f, 1e-6);
  for (double x : {0.01, 0.3, 1.0, 3.7, 1000.0, 1e9}) EXPECT_NEAR(flog2(x), std::log2(x), 0.007) << x;
  // This factor turns a base-2 logarithm into a base-10 one; log10(2) is about 0.30103.
  EXPECT_NEAR(lg2to10, 0.301, 0.001);
  EXPECT_NEAR(lg2to10f, 0.301f, 0.001f);
}

TEST(Utilities, ThreadPoliciesAreRecorded) {
  using vxo::kernel::RecordedThreadPolicies;
  // The record is shared, so it is emptied first and the indexes below start at this test's own
  // calls.
  vxo::kernel::ClearRecordedThreadPolicies();
  setCurrentThreadPreemption(false);
  setCurrentThreadPreemption(true);
  SetApplicationLongRunTimeMode(true);
  const thread_act_t other = 0x1234;
  // The calling thread gets a base priority of 40. Precedence is set relative to it, so priority
  // 63 is recorded as 23 and priority 50 as 10.
  vxo::kernel::SetThreadSchedInfo(mach_thread_self(), POLICY_TIMESHARE, 40, 45, false, 0);
  setThreadToPriority(other, 63, true, 0);
  setThreadToPriority(other, 96, true, 2000000);
  setThreadToPriority(other, 50, false, 0);
  const auto calls = RecordedThreadPolicies();
  // The first three calls record one policy each, priority 63 two, priority 96 one and priority 50
  // two: 3 + 2 + 1 + 2 = 8.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].flavor, THREAD_TIME_CONSTRAINT_POLICY);
  // The words are period, computation, constraint and preemptible. The computation is 15% of the
  // period, here 1500000 of 10000000, and 300000 of 2000000 for the call with its own period.
  EXPECT_EQ(calls[0].words, (std::vector<integer_t>{10000000, 1500000, 10000000, 1}));
  EXPECT_EQ(calls[1].flavor, THREAD_STANDARD_POLICY);
  EXPECT_TRUE(calls[1].words.empty());
  EXPECT_EQ(calls[2].words, std::vector<integer_t>{0});  // fixed: not time share
  EXPECT_EQ(calls[3].thread, other);
  EXPECT_EQ(calls[3].words, std::vector<integer_t>{0});
  EXPECT_EQ(calls[4].flavor, THREAD_PRECEDENCE_POLICY);
  EXPECT_EQ(calls[4].words, std::vector<integer_t>{63 - 40});
  EXPECT_EQ(calls[5].words, (std::vector<integer_t>{2000000, 300000, 2000000, 1}));
  // Not fixed: time share again.
  EXPECT_EQ(calls[6].flavor, THREAD_EXTENDED_POLICY);
  EXPECT_EQ(calls[6].words, std::vector<integer_t>{1});
  EXPECT_EQ(calls[7].words, std::vector<integer_t>{50 - 40});
}

TEST(Utilities, ThreadPriorityByPolicy) {
  const thread_act_t t = 0x99;
  vxo::kernel::SetThreadSchedInfo(t, POLICY_TIMESHARE, 31, 37, false, 0);
  EXPECT_EQ(_getThreadPriority(t, 0), 31);
  EXPECT_EQ(_getThreadPriority(t, 1), 37);
  // Selector 1 gives the last value, 12, only while the thread is marked as depressed. The FIFO
  // case below is not marked, so it yields the base priority 50 instead.
  vxo::kernel::SetThreadSchedInfo(t, POLICY_RR, 50, 0, true, 12);
  EXPECT_EQ(_getThreadPriority(t, 0), 50);
  EXPECT_EQ(_getThreadPriority(t, 1), 12);
  vxo::kernel::SetThreadSchedInfo(t, POLICY_FIFO, 50, 0, false, 12);
  EXPECT_EQ(_getThreadPriority(t, 1), 50);
  // A policy outside the three handled ones gives priority 0.
  vxo::kernel::SetThreadSchedInfo(t, 8, 50, 0, false, 0);
  EXPECT_EQ(_getThreadPriority(t, 0), 0);
}

TEST(Utilities, MemoryQueries) {
  EXPECT_TRUE(CanAllocateMoreMemory());
  EXPECT_TRUE(KDXZoneBytesAvailable(1L << 40));
  EXPECT_TRUE(KDXSharedBytesAvailable(1024));
  // The largest signed 64-bit size cannot be met, so the query has to refuse it.
  EXPECT_FALSE(KDXSharedBytesAvailable(0x7FFFFFFFFFFFFFFFL));
}
