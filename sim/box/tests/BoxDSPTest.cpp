#include "sim/box/BoxDSP.h"

#include <gtest/gtest.h>

#include <vector>

namespace vxo::sim {
namespace {

std::vector<uint32_t> WithChecksum(std::vector<uint32_t> p) {
  uint32_t sum = 0;
  for (size_t i = 3; i < p.size(); ++i) sum += p[i];
  p[2] = sum;
  return p;
}

TEST(BoxDSP, MalformedPackagesPlaceNothing) {
  // 1 DM word at 0x9000, 1 instruction at 0x8000 (offset 7 pairs = word 14).
  std::vector<uint32_t> good = WithChecksum({0, 16, 0, 1, 0x9000, 12, 0, 0, 13, 1, 0x8000, 7, 0xAB, 0, 0x1234, 0x0A3E0000});
  struct Case { const char* what; std::vector<uint32_t> words; };
  std::vector<uint32_t> longer = good; longer[1] = 17;
  std::vector<uint32_t> badSum = good; badSum[2] ^= 1;
  std::vector<uint32_t> farDM = good; farDM[5] = 0xFFFFFFF0; farDM = WithChecksum(farDM);
  std::vector<uint32_t> manyCode = good; manyCode[9] = 0x80000001; manyCode = WithChecksum(manyCode);
  for (const Case& c : {Case{"length past the words", longer}, Case{"checksum", badSum},
                        Case{"data offset", farDM}, Case{"code count", manyCode},
                        Case{"short", std::vector<uint32_t>(good.begin(), good.begin() + 5)}}) {
    BoxDSP dsp(false);
    EXPECT_FALSE(dsp.TakePackage(c.words.data(), uint32_t(c.words.size()))) << c.what;
    EXPECT_EQ(dsp.RejectedPackages(), 1u) << c.what;
    EXPECT_EQ(dsp.DataWord(0x9000), 0u) << c.what;
  }
  BoxDSP dsp(false);
  ASSERT_TRUE(dsp.TakePackage(good.data(), uint32_t(good.size())));
  EXPECT_EQ(dsp.DataWord(0x9000), 0xABu);
  EXPECT_EQ(dsp.ProgramWord(0x8000), 0x0A3E00001234ull);
}

TEST(BoxDSP, PacketRecordsOfEveryKind) {
  const std::vector<uint32_t> packet = {1, 4,
                                        0, 0x9000, 2, 5, 6, 0,          // two words and a pad
                                        2, 0x9002, 3, 7,                // a run of three
                                        1, 0x8000, 1, 0, 0x12340000, 0x0A3E0000,
                                        3, 0x8001, 2, 0, 0x56780000, 0x0B3E0000};
  BoxDSP card(true);
  ASSERT_TRUE(card.TakePacket(packet.data(), uint32_t(packet.size())));
  EXPECT_EQ(card.DataWord(0x9001), 6u);
  EXPECT_EQ(card.DataWord(0x9004), 7u);
  EXPECT_EQ(card.ProgramWord(0x8000), 0x0A3E00001234ull);
  EXPECT_EQ(card.ProgramWord(0x8002), 0x0B3E00005678ull);
  // A record running past the packet is refused.
  std::vector<uint32_t> cut(packet.begin(), packet.begin() + 16);
  EXPECT_FALSE(BoxDSP(true).TakePacket(cut.data(), uint32_t(cut.size())));
  const std::vector<uint32_t> unknown = {1, 1, 9, 0, 0, 0};
  EXPECT_FALSE(BoxDSP(true).TakePacket(unknown.data(), uint32_t(unknown.size())));
}

}  // namespace
}  // namespace vxo::sim
