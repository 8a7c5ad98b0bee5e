/*
 * Feeds the simulated DSP hand-built loads and checks what lands in its data and program words. A
 * load comes either as one checksummed package, where a fault must leave memory untouched, or as a
 * packet of typed records. Instances are built from such a packet followed by an instantiation
 * record, in that order, and parameter packets are then filed under the instance they address. The
 * constructor flag picks between the box's own DSP, which finds instances by number, and a card,
 * which finds them by address.
 */
#include "sim/box/BoxDSP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vxo::sim {
namespace {

// The sum covers word 3 to the end, so the length in word 1 can change without breaking it. p
// needs at least three words.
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
  // Doubled in 32 bits, 0x80000001 wraps to 2, so a bounds check on the instruction pairs must not
  // multiply in that width. The sum is renewed so that the count is the only fault.
  std::vector<uint32_t> manyCode = good; manyCode[9] = 0x80000001; manyCode = WithChecksum(manyCode);
  for (const Case& c : {Case{"length past the words", longer}, Case{"checksum", badSum},
                        Case{"data offset", farDM}, Case{"code count", manyCode},
                        Case{"short", std::vector<uint32_t>(good.begin(), good.begin() + 5)}}) {
    BoxDSP dsp(false);
    EXPECT_FALSE(dsp.TakePackage(c.words.data(), uint32_t(c.words.size()))) << c.what;
    EXPECT_EQ(dsp.RejectedPackages(), 1u) << c.what;
    // The data part is in order in the code count case, so a zero here shows that the whole
    // package is checked before a word is placed.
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
  // Sixteen words end after the third record's four header words, so its one instruction pair is
  // missing.
  EXPECT_FALSE(BoxDSP(true).TakePacket(cut.data(), uint32_t(cut.size())));
  const std::vector<uint32_t> unknown = {1, 1, 9, 0, 0, 0};
  EXPECT_FALSE(BoxDSP(true).TakePacket(unknown.data(), uint32_t(unknown.size())));
}

// An instance made by a packet record: its marker, type and meter block.
void MakeInstance(BoxDSP& dsp, uint32_t address, uint32_t meterBlock, uint32_t number) {
  const std::vector<uint32_t> packet = {1, 1, 0, address, 3, marker::kInstanceMagic, 'mlmM', meterBlock, 0};
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(dsp.TakePacket(packet.data(), uint32_t(packet.size())));
  const std::vector<uint32_t> record = {number, 0, address, 0, 0, 0, 0};
  dsp.Instantiate(record.data(), uint32_t(record.size()));
}

TEST(BoxDSP, ParameterPacketsBelongToTheirInstance) {
  // The box DSP names an instance by its number: the one instantiated last
  // with it (a slot used again) takes the packets from then on.
  BoxDSP dsp(false);
  MakeInstance(dsp, 0x9000, 0x120000, 3);
  const float half = 0.5f;
  uint32_t bits;
  std::memcpy(&bits, &half, 4);
  const std::vector<uint32_t> block = {0, bits, 0xFFFFFFFF};
  dsp.TakeParameter(0, 3, block.data(), uint32_t(block.size()));
  MakeInstance(dsp, 0x9100, 0x120004, 3);
  const std::vector<uint32_t> flags = {1, 16};
  dsp.TakeParameter(0, 3, flags.data(), uint32_t(flags.size()));
  dsp.TakeParameter(0, 7, flags.data(), uint32_t(flags.size()));  // no such instance

  const std::vector<DSPParameterPacket> first = dsp.PacketsOf(0x9000);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Block(), 0u);
  EXPECT_EQ(first[0].Float(1), 0.5f);
  EXPECT_EQ(first[0].Int(2), -1);
  EXPECT_EQ(first[0].Int(3), 0);  // past the end
  ASSERT_EQ(dsp.PacketsOf(0x9100).size(), 1u);
  EXPECT_EQ(dsp.PacketsOf(0x9100)[0].words, flags);
  // The packet for number 7 found no instance and is kept under address 0.
  EXPECT_EQ(dsp.PacketsOf(0).size(), 1u);
  EXPECT_EQ(dsp.MeterBlockOf(0x9100), 0x120004u);
  EXPECT_EQ(dsp.MeterBlockOf(0x9200), 0u);

  // The card names the instance itself.
  BoxDSP card(true);
  MakeInstance(card, 0xB000, 0xB8400, 0);
  // No instance has the number 0x4000, so only the address can have matched.
  card.TakeParameter(0xB000, 0x4000, flags.data(), uint32_t(flags.size()));
  ASSERT_EQ(card.PacketsOf(0xB000).size(), 1u);
  EXPECT_EQ(card.PacketsOf(0xB000)[0].Block(), 1u);
}

}  // namespace
}  // namespace vxo::sim
