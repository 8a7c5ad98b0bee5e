/*
 * Exercises handles and pointer blocks through their public calls, reading MemError() to see how a
 * call ended. The block limits are shared by the whole process, so the last test sets both back to
 * kNoLimit before it finishes.
 */
#include "platform/core/Memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Memory, HandleLifecycle) {
  Handle h = NewHandle(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_NE(*h, nullptr);  // empty blocks still have storage
  EXPECT_EQ(GetHandleSize(h), 0);
  SetHandleSize(h, 16);
  ASSERT_EQ(MemError(), noErr);
  // *h is read after the resize, since growing an unlocked block may move it.
  std::memcpy(*h, "0123456789abcdef", 16);
  SetHandleSize(h, 4);
  EXPECT_EQ(GetHandleSize(h), 4);
  EXPECT_EQ(std::memcmp(*h, "0123", 4), 0);
  DisposeHandle(h);
}

TEST(Memory, LockedBlockDoesNotMove) {
  Handle h = NewHandleClear(8);
  HLock(h);
  Ptr before = *h;
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), memLockedErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_EQ(*h, before);
  HUnlock(h);
  // The same request now succeeds, which shows that the lock alone caused the refusal.
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), noErr);
  DisposeHandle(h);
}

TEST(Memory, ErrorsOnNilAndNegative) {
  SetHandleSize(nullptr, 4);
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), paramErr);
}

TEST(Memory, PointersAndCopies) {
  Ptr p = NewPtrClear(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 10);
  EXPECT_EQ(p[9], 0);
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand("abc", &h, 3), noErr);
  ASSERT_EQ(PtrAndHand("de", h, 2), noErr);
  // HandToHand overwrites its argument, so h keeps the original for the comparison and for
  // disposal.
  Handle copy = h;
  ASSERT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, h);
  EXPECT_EQ(GetHandleSize(copy), 5);
  EXPECT_EQ(std::memcmp(*copy, "abcde", 5), 0);
  DisposeHandle(copy);
  DisposeHandle(h);
  DisposePtr(p);
}

TEST(Memory, TemporaryMemoryAndBlockLimits) {
  // Starts at a value other than noErr, so the check below proves that the call wrote it.
  OSErr err = 1;
  Handle t = TempNewHandle(64, &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(err, noErr);
  // Each kind of memory has its own limit; growing past it fails too.
  vxo::memory::SetBlockLimits(100, 32);
  EXPECT_EQ(TempNewHandle(33, &err), nullptr);
  EXPECT_EQ(err, memFullErr);
  // t is a temporary handle, so it is held to 32, although 65 would fit the application heap's
  // 100.
  SetHandleSize(t, 65);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(t), 64);
  // A block of exactly the limit is allowed; one byte more is not.
  Handle h = NewHandle(100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(NewHandleClear(101), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewPtr(101), nullptr);
  SetHandleSize(h, 101);
  EXPECT_EQ(MemError(), memFullErr);
  vxo::memory::SetBlockLimits(vxo::memory::kNoLimit, vxo::memory::kNoLimit);
  SetHandleSize(t, 65);
  EXPECT_EQ(MemError(), noErr);
  DisposeHandle(t);
  DisposeHandle(h);
}
