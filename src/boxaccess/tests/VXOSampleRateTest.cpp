// Clock sources and sample rate: the per-type lists, and direct clock and
// rate programming byte for byte in the bus trace with what the emulated
// box made of it.
#include <cstring>

#include "VXOLibraryFixture.h"
#include "boxaccess/VXOSampleRate.h"
#include "sim/box/Box.h"

namespace {

// Every write in the trace (FCP frames and quad writes), oldest first.
std::vector<std::string> Writes(const std::string& trace) {
  std::vector<std::string> out;
  for (auto& l : ReadLines(trace)) {
    if (l.rfind("W", 0) == 0) out.push_back(l);
  }
  return out;
}

TEST(VXOClockSourceTable, ListsAndBounds) {
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 0), 9u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 4), 19u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 7), 0u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 8), 19u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 10), 0u);
  EXPECT_EQ(VXOBoxTypeGetNumberOfClockSources(nullptr, 0xFFFFFFFF), 0u);
  for (UInt32 type = 0; type < kVXOClockSourceBoxTypes; type++) {
    const auto s = gPerBoxClockSources[type];
    if (s.count) {
      EXPECT_EQ(s.list[0], kVXOInternalClockSource) << type;
    }
  }
  char name[256] = "untouched";
  SInt32 f1 = 99, f10 = 99;
  VXOBoxTypeGetNthClockSource(nullptr, 8, 3, name, &f1, &f10);
  EXPECT_STREQ(name, "WC (176/192)");
  VXOBoxTypeGetNthClockSource(nullptr, 8, 7, name, &f1, &f10);
  EXPECT_STREQ(name, "AES 1 (1x)");
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(f10, 2);
  std::strcpy(name, "untouched");
  f1 = f10 = 99;
  VXOBoxTypeGetNthClockSource(nullptr, 0, 9, name, &f1, &f10);  // position == count
  VXOBoxTypeGetNthClockSource(nullptr, 12, 0, name, &f1, &f10);  // no such type
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(f1, 99);
  EXPECT_EQ(f10, 99);
}

TEST(VXOClockSourceTable, MiscBits) {
  struct Case {
    UInt32 index, card, bits;
  } cases[] = {
      {21, 0, 0x128000}, {10, 0, 0x830000}, {11, 0, 0x130000}, {0, 0, 0x40000},
      {5, 0, 0x38000},   {5, 1, 0x30000},   {6, 2, 0x838000},
  };
  for (const Case& c : cases) EXPECT_EQ(VXOClockSourceMiscBits(c.index, c.card), c.bits) << c.index;
}

TEST_F(LibraryTest, DirectClockSourceOnType4) {
  std::string trace = TempPath("clock-direct-trace.txt");
  Start("DKT560:3", trace.c_str());
  const size_t before = Writes(trace).size();
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 3), 0);
  auto w = Writes(trace);
  ASSERT_EQ(w.size() - before, 4u);
  for (size_t i = 0; i < before; i++) w.erase(w.begin());
  const std::vector<std::string> expected = {
      "WB 04000003 ffff:f0000b00 4 e00ac4a2 00000010 00128000 ff683ff7",
      "WQ 04000003 0000:0c000204 1 000001fe",  // quad 0x3000081: 510
      "WQ 04000003 0000:0c000208 1 00000001",  // quad 0x3000082: 1
      "WB 04000003 ffff:f0000b00 3 e00ac4a2 00000013 00000015",
  };
  EXPECT_EQ(w, expected);
  const auto c = machine.boxes[0]->Control();
  EXPECT_EQ(c.clockSource, 21u);
  EXPECT_EQ(c.miscCR & ~0xFF683FF7u, 0x128000u);
  EXPECT_EQ(machine.boxes[0]->Quad(0x3000081), 510u);
  EXPECT_EQ(machine.boxes[0]->Quad(0x3000082), 1u);
  // An external clock: direct rate changes are refused, nothing sent.
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 0, 48000), kVXOErrExternalClockSelected);
  EXPECT_EQ(Writes(trace).size() - before, 4u);
  // Position == count does nothing.
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 19), 0);
  EXPECT_EQ(Writes(trace).size() - before, 4u);
  // No such box.
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 5, 0), 0);
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 5, 48000), 0);
}

TEST_F(LibraryTest, DirectAESSourceThenInternalOnTRV8) {
  std::string trace = TempPath("clock-direct-aes-trace.txt");
  Start("TRV-8:1", trace.c_str());
  size_t before = Writes(trace).size();
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 8), 0);  // "AES 1 (2x)"
  auto w = Writes(trace);
  ASSERT_EQ(w.size() - before, 5u);
  EXPECT_EQ(w[before], "WB 08000001 ffff:f0000b00 4 e00ac4a2 0000000e 00000000 fffffcff");
  EXPECT_EQ(w[before + 1], "WB 08000001 ffff:f0000b00 4 e00ac4a2 00000010 00830000 ff683ff7");
  EXPECT_EQ(machine.boxes[0]->Control().clockSource, 10u);
  // Back to internal: the box is given the record's rate directly as well.
  {
    VXODriverLock lock;
    VXOQueryNthVXOUnit(0)->fSampleRate = 96000;
  }
  before = Writes(trace).size();
  EXPECT_EQ(VXOSetClockSourceDirectly(connection, 0, 0), 0);
  w = Writes(trace);
  ASSERT_EQ(w.size() - before, 5u);
  EXPECT_EQ(w.back(), "WB 08000001 ffff:f0000b00 3 e00ac4a2 0000000b 00000003");
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 3u);
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 0, 48000), 0);
  EXPECT_EQ(machine.boxes[0]->Control().rateCode, 1u);
  EXPECT_EQ(VXOSetBoxSampleRateDirectly(connection, 0, 32000), kVXOErrInvalidSampleRate);
}

}  // namespace
