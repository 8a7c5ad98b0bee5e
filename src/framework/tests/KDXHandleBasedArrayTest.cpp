/*
 * Fixes the rules by which the array manages its memory block: how much room growth adds, that new
 * elements are zero, how locks nest, and what happens when growth or reading a file fails. The
 * element count and the block size are separate, and the count must never claim more than the
 * block holds. Failures of Resize and Read are reported as error codes, while a failed growth
 * through the index operator or a surplus unlock ends the process, so those tests run in a child
 * process.
 */
#include "framework/KDXHandleBasedArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/core/Memory.h"

namespace {

// Shows the block behind the array.
template <class T>
class PeekArray : public KDXHandleBasedArray<T> {
 public:
  using KDXHandleBasedArray<T>::KDXHandleBasedArray;
  Size BlockBytes() const { return GetHandleSize(this->fData); }
  bool BlockLocked() const { return HIsLocked(this->fData); }
};

// Lets a test give the element size itself, so that 0 is possible; a typed array takes its size
// from T, which is at least 1.
class RawArray : public KDXAbstractHandleBasedArray {
 public:
  using KDXAbstractHandleBasedArray::KDXAbstractHandleBasedArray;
};

// Rewound so that reading starts at the first byte. The caller closes the file.
FILE* FileWith(const void* bytes, size_t length) {
  FILE* f = std::tmpfile();
  if (length > 0) std::fwrite(bytes, 1, length, f);
  std::rewind(f);
  return f;
}

}  // namespace

TEST(HandleBasedArray, IndexPastTheEndGrowsWithZeroedElements) {
  PeekArray<UInt32> a(0);
  EXPECT_EQ(a.QueryElementCount(), 0u);
  a[5] = 77;
  EXPECT_EQ(a.QueryElementCount(), 6u);
  // Growing from 0 to 6 is a step of less than 64, so the block gets the old count plus 64
  // elements, not 6 plus 64.
  EXPECT_EQ(a.BlockBytes(), Size(64 * sizeof(UInt32)));
  for (UInt32 i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0u) << i;
  EXPECT_EQ(a[5], 77u);
  UInt32 v = 0;
  a.GetElement(5, v);
  EXPECT_EQ(v, 77u);
  a.SetElement(0, 9);
  EXPECT_EQ(a[0], 9u);
}

TEST(HandleBasedArray, ResizeSurplusRule) {
  struct Case {
    UInt32 from, to;
    // Growth by 1 to 63 gives the old count plus 64, whatever the new count is: 10 to 11 and 10 to
    // 73 both give 74. Any other change gives exactly the new count.
    Size blockElements;
  } cases[] = {
      {10, 11, 74},   // 1 above: 64 beyond the count
      {10, 73, 74},   // 63 above: still 64 beyond
      {10, 74, 74},   // 64 above: exactly
      {10, 200, 200}, // far above: exactly
      {10, 10, 10},   // same count: exactly
      {10, 4, 4},     // shrink gives memory back at once
      {0, 1, 64},
  };
  for (const Case& c : cases) {
    PeekArray<UInt16> a(c.from);
    a.Resize(c.to);
    EXPECT_EQ(a.QueryLastError(), noErr);
    EXPECT_EQ(a.QueryElementCount(), c.to) << c.from << "->" << c.to;
    EXPECT_EQ(a.BlockBytes(), c.blockElements * Size(sizeof(UInt16))) << c.from << "->" << c.to;
  }
}

TEST(HandleBasedArray, SurplusIsNotRememberedAndRegrowthIsZero) {
  PeekArray<UInt32> a(0);
  // Every step counts from the element count and not from the room already there, so the block
  // grows by one element each time: 64, 65, 66, 67.
  for (UInt32 i = 0; i < 4; ++i) a[i] = 0xAAAA0000 + i;
  EXPECT_EQ(a.BlockBytes(), Size(67 * 4));  // the last step: count 3 -> 4 gives 3 + 64
  a.Resize(2);
  EXPECT_EQ(a.BlockBytes(), Size(2 * 4));
  // The block is large enough for four again, but the values once held in 2 and 3 must not come
  // back.
  a.Resize(4);
  EXPECT_EQ(a[2], 0u);
  EXPECT_EQ(a[3], 0u);
  EXPECT_EQ(a[1], 0xAAAA0001u);
}

TEST(HandleBasedArray, ZeroElementSizeReportsMinusOne) {
  RawArray a(3, 0);
  EXPECT_EQ(a.QueryLastError(), noErr);
  // The constructor accepts an element size of 0; the error only appears on the first Resize.
  a.Resize(8);
  EXPECT_EQ(a.QueryLastError(), -1);
}

TEST(HandleBasedArray, LocksNestAndUnlockAtTheOutermost) {
  PeekArray<UInt8> a(4);
  a.LockArray();
  a.LockArray();
  EXPECT_TRUE(a.BlockLocked());
  a.UnlockArray();
  EXPECT_TRUE(a.BlockLocked());
  a.UnlockArray();
  EXPECT_FALSE(a.BlockLocked());
}

TEST(HandleBasedArrayDeathTest, UnbalancedUnlockIsFatal) {
  // This style runs the test program again for the child instead of only forking, which matters
  // when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KDXHandleBasedArray<UInt8> a(1);
        a.UnlockArray();
      },
      testing::ExitedWithCode(1), "Assertion fLockLevel >= 1 \\[Lock level must be positive\\]");
}

TEST(HandleBasedArray, FailedGrowthKeepsTheCountWithinTheBlock) {
  // A locked block cannot grow: the Memory Manager refuses and the array
  // must not count elements its block does not hold.
  PeekArray<UInt32> a(3);
  a.LockArray();
  a.Resize(10);
  EXPECT_EQ(a.QueryLastError(), memLockedErr);
  EXPECT_EQ(a.QueryElementCount(), 3u);
  EXPECT_GE(a.BlockBytes(), Size(a.QueryElementCount() * 4));
  // The success also replaces the error left by the failed growth.
  a.Resize(2);  // a shrink still works in place
  EXPECT_EQ(a.QueryLastError(), noErr);
  EXPECT_EQ(a.QueryElementCount(), 2u);
  a.UnlockArray();
}

// The index operator returns a reference and has no way to return an error, so it must stop here
// instead of handing out an address outside the block.
TEST(HandleBasedArrayDeathTest, FailedGrowthThroughIndexIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KDXHandleBasedArray<UInt32> a(1);
        a.LockArray();
        a[100] = 1;
      },
      testing::ExitedWithCode(1), "Assertion fLastErr == noErr \\[Array Resize Failed!\\]");
}

// The framework's "none" as an index must not wrap index + 1 to an empty
// array and hand out the address past its block.
TEST(HandleBasedArrayDeathTest, IndexNoneIsTheResizeFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        KDXHandleBasedArray<UInt32> a(3);
        a[0xFFFFFFFFu] = 1;
      },
      testing::ExitedWithCode(1), "Assertion fLastErr == noErr \\[Array Resize Failed!\\]");
}

TEST(HandleBasedArray, WriteThenReadRestoresSizeCountAndBytes) {
  KDXHandleBasedArray<UInt32> a(0);
  for (UInt32 i = 0; i < 100; ++i) a[i] = i * 2654435761u;
  FILE* f = std::tmpfile();
  ASSERT_EQ(a.Write(f), noErr);
  // The file has 4 bytes of element size, 4 of count and then the elements: 8 + 400 = 408 bytes.
  EXPECT_EQ(std::ftell(f), long(8 + 100 * 4));
  std::rewind(f);
  // Starts with 7 elements so that Read has to replace the old count.
  KDXHandleBasedArray<UInt32> b(7);
  ASSERT_EQ(b.Read(f), noErr);
  std::fclose(f);
  EXPECT_EQ(b.QueryElementSize(), 4u);
  ASSERT_EQ(b.QueryElementCount(), 100u);
  for (UInt32 i = 0; i < 100; ++i) EXPECT_EQ(b[i], i * 2654435761u);
}

TEST(HandleBasedArray, MalformedFilesAreRefusedAndLeaveTheArray) {
  // The first case has all its 16 bytes, so only the element size can be at fault. The last needs
  // 3 x 4 = 12 bytes and has 11.
  struct Case {
    const char* what;
    UInt32 size, count;
    size_t dataBytes;
    OSErr expected;
  } cases[] = {
      {"other element size", 8, 2, 16, KDXAbstractArray::kFileHeaderErr},
      {"count beyond the file", 4, 0xFFFFFFFF, 12, KDXAbstractArray::kFileEndErr},
      {"one byte short", 4, 3, 11, KDXAbstractArray::kFileEndErr},
  };
  for (const Case& c : cases) {
    // The filler 0x5A differs from the values in the array, so any byte copied before the refusal
    // would be seen.
    std::vector<UInt8> bytes(8 + c.dataBytes, 0x5A);
    std::memcpy(bytes.data(), &c.size, 4);
    std::memcpy(bytes.data() + 4, &c.count, 4);
    FILE* f = FileWith(bytes.data(), bytes.size());
    KDXHandleBasedArray<UInt32> a(2);
    a[0] = 11;
    a[1] = 22;
    EXPECT_EQ(a.Read(f), c.expected) << c.what;
    std::fclose(f);
    EXPECT_EQ(a.QueryElementCount(), 2u) << c.what;
    EXPECT_EQ(a[0], 11u) << c.what;
    EXPECT_EQ(a[1], 22u) << c.what;
  }
  // A whole element size of 4 in little-endian order but only one byte of the count: 5 of the 8
  // header bytes.
  UInt8 shortHeader[5] = {4, 0, 0, 0, 1};
  FILE* f = FileWith(shortHeader, sizeof shortHeader);
  KDXHandleBasedArray<UInt32> a(1);
  EXPECT_EQ(a.Read(f), KDXAbstractArray::kFileEndErr);
  std::fclose(f);
  EXPECT_EQ(a.QueryElementCount(), 1u);
}
