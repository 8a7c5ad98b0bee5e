/*
 * Checks that a configuration ROM built from a ConfigROMInfo has the expected quadlets and CRCs,
 * parses back to the same values, and is refused once damaged. The tests share the image of
 * SampleInfo, so the fixed indexes and constants in them depend on its values.
 */
#include "sim/bus/ConfigROM.h"

#include <gtest/gtest.h>

namespace vxo::sim {
namespace {

ConfigROMInfo SampleInfo() {
  ConfigROMInfo info;
  info.guid = 0x0AC4A20800000001ull;
  info.vendorID = 0x0AC4A2;
  info.maxPayloadBytes = 2048;
  // Two units with different IDs, so the round trip also shows that their number and order
  // survive.
  info.units = {{0x0AC4A2, 1}, {0x00A02D, 0x010001}};
  return info;
}

TEST(ConfigROMTest, BuildsTheStandardLayoutAndParsesItBack) {
  std::vector<uint32_t> rom = BuildConfigROM(SampleInfo());
  ASSERT_GE(rom.size(), 5u);
  EXPECT_EQ(rom[0] >> 24, 4u);                   // bus info length
  EXPECT_EQ((rom[0] >> 16) & 0xFF, rom.size() - 1);  // CRC covers the image
  EXPECT_EQ(rom[0] & 0xFFFF, ConfigROMCRC(rom.data() + 1, rom.size() - 1));
  EXPECT_EQ(rom[1], 0x31333934u);                // "1394"
  EXPECT_EQ((rom[2] & kBusInfoMaxRecMask) >> kBusInfoMaxRecShift, 10u);  // 2^(10+1) = 2048
  EXPECT_EQ(rom[3], 0x0AC4A208u);
  EXPECT_EQ(rom[4], 0x00000001u);
  EXPECT_EQ(rom[6], 0x030AC4A2u);  // root directory: module vendor ID first

  ConfigROMInfo parsed;
  ASSERT_TRUE(ParseConfigROM(rom.data(), rom.size(), &parsed));
  EXPECT_EQ(parsed.guid, SampleInfo().guid);
  EXPECT_EQ(parsed.vendorID, 0x0AC4A2u);
  EXPECT_EQ(parsed.maxPayloadBytes, 2048u);
  EXPECT_EQ(parsed.units, SampleInfo().units);
}

TEST(ConfigROMTest, DirectoryCRCsMatchTheirEntries) {
  std::vector<uint32_t> rom = BuildConfigROM(SampleInfo());
  // Starts after the header quadlet and the four of bus info, then steps from directory to
  // directory by the length in each upper half.
  for (size_t at = 5; at < rom.size();) {
    size_t n = rom[at] >> 16;
    ASSERT_LE(at + 1 + n, rom.size());
    EXPECT_EQ(rom[at] & 0xFFFF, ConfigROMCRC(rom.data() + at + 1, n)) << "directory at " << at;
    at += 1 + n;
  }
}

TEST(ConfigROMTest, RejectsMalformedImages) {
  std::vector<uint32_t> good = BuildConfigROM(SampleInfo());
  struct Case {
    const char* what;
    std::vector<uint32_t> rom;
  };
  std::vector<Case> cases;
  // One quadlet less than the header and bus info need.
  cases.push_back({"too short", {good.begin(), good.begin() + 4}});
  Case magic{"not 1394", good};
  magic.rom[1] = 0x31333933;
  cases.push_back(magic);
  Case rootLength{"root directory longer than the image", good};
  // Claims 65535 entries.
  rootLength.rom[5] = 0xFFFF0000;
  cases.push_back(rootLength);
  Case unitOffset{"unit directory outside the image", good};
  // Counted from its own entry, the offset points to quadlet 8 + 256 = 264, while the 8-bit length
  // checked above limits the image to 256.
  unitOffset.rom[8] = 0xD1000000 | 0x100;
  cases.push_back(unitOffset);
  Case truncatedUnit{"unit directory cut off", {good.begin(), good.end() - 1}};
  cases.push_back(truncatedUnit);
  for (const Case& c : cases) {
    ConfigROMInfo info;
    EXPECT_FALSE(ParseConfigROM(c.rom.data(), c.rom.size(), &info)) << c.what;
  }
}

}  // namespace
}  // namespace vxo::sim
