/*
 * Checks, word by word, the packages that the upload builders return. After three leading words,
 * the 12-word header holds three groups of count, address and offset, and the data and code words
 * follow. The tests copy a package into a vector with Words and recompute its checksum with
 * SumFrom3. The copy has to be made before the package is released; the checks on the vector do
 * not depend on the package after that.
 */
#include "boxaccess/VXOUploadPackage.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Trusts the length the package carries in its own header, so a wrong length word shows up in the
// size checks of the tests.
std::vector<UInt32> Words(const UInt32* package) {
  return std::vector<UInt32>(package, package + package[kVXOPackageWordLength]);
}

// Starts behind word 2, which holds the checksum itself. The 0u start value keeps the sum in
// unsigned 32-bit arithmetic, so it wraps as the package's does.
UInt32 SumFrom3(const std::vector<UInt32>& words) { return std::accumulate(words.begin() + 3, words.end(), 0u); }

// Three instructions b0..b5 (b0 most significant).
const UInt8 kThreeInstructions[18] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x0A, 0x3E, 0x00,
                                      0x00, 0x00, 0x00, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA};

}  // namespace

TEST(UploadPackage, InstructionWordsByLayout) {
  // Word A is made of b4 and b5, here 0x9A and 0xBC. The flag decides whether they fill the low or
  // the high half.
  EXPECT_EQ(VXOInstructionWordA(kThreeInstructions, false), 0x00009ABCu);
  EXPECT_EQ(VXOInstructionWordA(kThreeInstructions, true), 0x9ABC0000u);
  EXPECT_EQ(VXOInstructionWordB(kThreeInstructions), 0x12345678u);
}

TEST(UploadPackage, RunRoutineOfThreeInstructions) {
  UInt32* package = VXOBuildRunRoutinePackage(kThreeInstructions, 0x1234, sizeof kThreeInstructions, false);
  std::vector<UInt32> w = Words(package);
  ASSERT_EQ(w.size(), 18u);
  // Three instructions of two words each give 12 + 3 * 2 = 18 words. Empty sections still carry
  // offset 12, and the last header word is the code offset counted in instructions, 12 / 2 = 6.
  const std::vector<UInt32> header = {0, 18, SumFrom3(w), 0, 0, 12, 0, 0, 12, 3, 0x1234, 6};
  EXPECT_EQ(std::vector<UInt32>(w.begin(), w.begin() + 12), header);
  const std::vector<UInt32> code = {0x9ABC, 0x12345678, 0x0000, 0x0A3E0000, 0xBBAA, 0xFFEEDDCC};
  EXPECT_EQ(std::vector<UInt32>(w.begin() + 12, w.end()), code);
  VXOReleaseUploadPackage(package);

  // The 36x layout moves word A's half; a short tail is not an instruction.
  package = VXOBuildRunRoutinePackage(kThreeInstructions, 0x40, 13, true);
  w = Words(package);
  // 13 bytes hold 13 / 6 = 2 whole instructions, so the length is 12 + 2 * 2 = 16.
  ASSERT_EQ(w.size(), 16u);
  EXPECT_EQ(w[9], 2u);
  EXPECT_EQ(w[12], 0x9ABC0000u);
  EXPECT_EQ(w[2], SumFrom3(w));
  VXOReleaseUploadPackage(package);

  package = VXOBuildRunRoutinePackage(nullptr, 0x40, 0, false);
  EXPECT_EQ(Words(package), (std::vector<UInt32>{0, 12, 0x40 + 6 + 24, 0, 0, 12, 0, 0, 12, 0, 0x40, 6}));
  VXOReleaseUploadPackage(package);
}

TEST(UploadPackage, ImplementationPadsSoThatCodeStartsEven) {
  // The header stores the code offset halved, so code must begin at an even word. With 3 and 2
  // data words it would begin at 17; one pad word moves it to 18, stored as 9.
  struct Case {
    size_t nDM, nPM, pad;
  } cases[] = {{3, 2, 1}, {2, 2, 0}, {0, 0, 0}, {0, 1, 1}};
  for (const Case& c : cases) {
    std::vector<UInt32> dm(c.nDM), pm(c.nPM);
    // The two runs start at different values, so swapped or shifted sections cannot compare equal.
    std::iota(dm.begin(), dm.end(), 0x100u);
    std::iota(pm.begin(), pm.end(), 0x200u);
    UInt32* package = VXOBuildImplementationPackage(dm, 0xD000, pm, 0xE000, kThreeInstructions, 12, 0x9000, false);
    std::vector<UInt32> w = Words(package);
    size_t codeAt = 12 + c.nDM + c.nPM + c.pad;
    SCOPED_TRACE(testing::Message() << "nDM " << c.nDM << " nPM " << c.nPM);
    ASSERT_EQ(w.size(), codeAt + 4);
    EXPECT_EQ(w[3], c.nDM);
    EXPECT_EQ(w[4], 0xD000u);
    EXPECT_EQ(w[5], 12u);
    EXPECT_EQ(w[6], c.nPM);
    EXPECT_EQ(w[7], 0xE000u);
    EXPECT_EQ(w[8], 12 + c.nDM);
    EXPECT_EQ(w[9], 2u);
    EXPECT_EQ(w[10], 0x9000u);
    EXPECT_EQ(w[11], codeAt / 2);
    EXPECT_EQ(codeAt % 2, 0u);
    EXPECT_EQ(std::vector<UInt32>(w.begin() + 12, w.begin() + 12 + c.nDM), dm);
    EXPECT_EQ(std::vector<UInt32>(w.begin() + 12 + c.nDM, w.begin() + 12 + c.nDM + c.nPM), pm);
    if (c.pad) {
      EXPECT_EQ(w[codeAt - 1], 0u);
    }
    EXPECT_EQ(w[codeAt], 0x9ABCu);
    EXPECT_EQ(w[codeAt + 1], 0x12345678u);
    EXPECT_EQ(w[2], SumFrom3(w));
    VXOReleaseUploadPackage(package);
  }
}

TEST(UploadPackage, InstanceHasExternalWordsAndNoPad) {
  UInt32* package = VXOBuildInstancePackage({1, 2, 3}, 0xC000, {4, 5}, 0xD000, {6}, 0x100000);
  std::vector<UInt32> w = Words(package);
  // Offsets here are plain word positions: 12, 12 + 3 = 15 and 15 + 2 = 17. The last is odd and
  // stays so, since none of them is halved.
  const std::vector<UInt32> expected = {0, 18, SumFrom3(w), 3, 0xC000, 12, 2, 0xD000, 15, 1, 0x100000, 17,
                                        1, 2, 3, 4, 5, 6};
  EXPECT_EQ(w, expected);
  // The checksum wraps modulo 2^32.
  VXOReleaseUploadPackage(package);
  package = VXOBuildInstancePackage({0xFFFFFFFF, 2}, 0, {}, 0, {}, 0);
  // The other words add up to 44, and adding 0xFFFFFFFF takes one away modulo 2^32, which leaves
  // 43.
  EXPECT_EQ(package[2], UInt32(2 + 0 + 12 + 0 + 0 + 14 + 0 + 0 + 14 + 0xFFFFFFFFu + 2));
  VXOReleaseUploadPackage(package);
  VXOReleaseUploadPackage(nullptr);
}
