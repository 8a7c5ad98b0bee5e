/*
 * Checks a bit vector that stores its bits in 32-bit words. The word count, not the requested bit
 * length, decides which bits can be used and whether a change of length does anything.
 */
#include "framework/KDXBitVector.h"

#include <gtest/gtest.h>

TEST(BitVector, WordsAndFill) {
  KDXBitVector zero(33, 0);
  EXPECT_EQ(zero.GetLengthInQuanta(), 2u);
  EXPECT_EQ(zero.GetBit(0), 0);
  KDXBitVector ones(64, 0xFFFFFFFFu);
  EXPECT_EQ(ones.GetLengthInQuanta(), 2u);
  EXPECT_EQ(ones.GetBit(63), 1);
  KDXBitVector none(0, 0);
  EXPECT_EQ(none.GetLengthInQuanta(), 0u);
  EXPECT_EQ(none.GetBit(0), 0);
  const UInt32 words[2] = {0x1, 0x80000000u};
  KDXBitVector copied(64, words);
  EXPECT_EQ(copied.GetBit(0), 1);
  EXPECT_EQ(copied.GetBit(63), 1);
  EXPECT_EQ(copied.GetBit(62), 0);
}

TEST(BitVector, BoundIsTheWordCount) {
  KDXBitVector v(33, 0);
  v.SetBit(40);  // past the bit length, inside word 1: usable
  EXPECT_EQ(v.GetBit(40), 1);
  // Bit 40 is bit 40 - 32 = 8 of word 1.
  EXPECT_EQ(v.GetQuanta()[1], 1u << 8);
  v.SetBit(64);  // word 2 does not exist: ignored
  EXPECT_EQ(v.GetBit(64), 0);
  // A state other than zero sets just the one bit; the 7 is not stored as a value.
  v.SetBitState(3, 7);
  EXPECT_EQ(v.GetQuanta()[0], 1u << 3);
  v.SetBitState(3, 0);
  v.ResetBit(40);
  v.ResetBit(1000);
  EXPECT_EQ(v.GetQuanta()[0], 0u);
  EXPECT_EQ(v.GetQuanta()[1], 0u);
}

TEST(BitVector, SetLengthChangesOnlyWithTheWordCount) {
  KDXBitVector v(33, 0);
  v.SetBit(0);
  v.SetBit(32);
  v.SetBit(50);
  // Kept to show by its address that the same storage stays in use while the word count is 2.
  const UInt32* before = v.GetQuanta();
  v.SetLength(64);  // still 2 words: nothing changes
  EXPECT_EQ(v.GetQuanta(), before);
  EXPECT_EQ(v.GetBit(50), 1);
  v.SetLength(65);  // a third, zero word
  EXPECT_EQ(v.GetLengthInQuanta(), 3u);
  EXPECT_EQ(v.GetQuanta()[2], 0u);
  EXPECT_EQ(v.GetBit(0) + v.GetBit(32) + v.GetBit(50), 3);
  v.SetLength(1);  // shrink to one word keeps the common word
  EXPECT_EQ(v.GetLengthInQuanta(), 1u);
  EXPECT_EQ(v.GetBit(0), 1);
  EXPECT_EQ(v.GetBit(32), 0);
}
