// The routing matrix on an emulated 4774: clicks, pair rules, Shift lines,
// the Command-drag, the link bands and the mixer tab names, with what the
// clicks send to the box; and how it draws (cells, tiles, turned names).
#include <cmath>

#include "LegacyUnitsFixture.h"
#include "platform/carbon/Cursors.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXKeyModifiers.h"

using legacytest::LegacyUnitsTest;
using legacytest::MixerFrames;
using legacytest::Tuples;
using legacytest::Wide;

namespace {
constexpr UInt32 W = 74;  // words a bus of a 4774's mixer
}  // namespace

TEST_F(LegacyUnitsTest, ClickSendsTheInputsCrosspointGainMuteAndSolo) {
  Build("4774:1");
  UnlinkBusses();
  // Input 10 (ADAT 1, port 10) does not feed bus 2 yet; its stored strip
  // is unmuted at half gain.
  KDXVXOBackingDataState& s = State();
  ASSERT_FALSE(s.mixBitmaps[2]->GetBit(10));
  s.mixMute[2][10] = 0;
  s.mixGain[2][10] = 0.5;
  const size_t before = FrameCount();
  bench->Click(Cell(2, 10));
  EXPECT_TRUE(s.mixBitmaps[2]->GetBit(10));
  EXPECT_FALSE(s.mixBitmaps[3]->GetBit(10));
  auto frames = MixerFrames(trace, before);
  // The gain goes out while the box still holds the crosspoint muted, then
  // the unmute carries it; the solo did not change, so nothing for it.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (Tuples{2 * W + 2 * 10 + 1, 0}));
  EXPECT_EQ(frames[1], (Tuples{2 * W + 2 * 10 + 1, Wide(0.5)}));
  EXPECT_EQ(machine.boxes[0]->Control().crosspoints.at(2 * W + 21), Wide(0.5));

  // A second click clears it: the box hears the crosspoint muted.
  const size_t again = FrameCount();
  bench->Click(Cell(2, 10));
  EXPECT_FALSE(s.mixBitmaps[2]->GetBit(10));
  frames = MixerFrames(trace, again);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), (Tuples{2 * W + 21, 0}));
  EXPECT_EQ(s.mixMute[2][10], 0) << "the stored strip keeps its own mute";
}

TEST_F(LegacyUnitsTest, LinkedPairsSetTheirPartners) {
  Build("4774:1");
  KDXVXOBackingDataState& s = State();
  // Mix 1 and Mix 2 are a stereo pair, Digital L and R (8, 9) a linked input pair.
  ASSERT_TRUE(matrix->IsOutputLinked(0));
  ASSERT_TRUE(matrix->IsInputLinked(8));
  for (int o : {0, 1})
    for (int i : {8, 9}) ASSERT_FALSE(s.mixBitmaps[size_t(o)]->GetBit(UInt32(i)));
  const size_t before = FrameCount();
  bench->Click(Cell(1, 9));
  for (int o : {0, 1})
    for (int i : {8, 9}) EXPECT_TRUE(s.mixBitmaps[size_t(o)]->GetBit(UInt32(i))) << o << "," << i;
  // One send for the pair: the straight stereo pair of the even channels.
  auto frames = MixerFrames(trace, before);
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(frames[0].size(), 8u);
  EXPECT_EQ(frames[0][0], 2 * 8 + 1u);
  EXPECT_EQ(frames[0][2], 2 * 9 + 1u);
  EXPECT_EQ(frames[0][4], W + 2 * 8 + 1);
  EXPECT_EQ(frames[0][6], W + 2 * 9 + 1);

  // An unlinked input on the linked outputs: both rows, one column.
  bench->Click(Cell(0, 12));
  EXPECT_TRUE(s.mixBitmaps[0]->GetBit(12));
  EXPECT_TRUE(s.mixBitmaps[1]->GetBit(12));
  EXPECT_FALSE(s.mixBitmaps[0]->GetBit(13));

  // With the input's straight-pair mark: left to left and right to right.
  s.inputTuples[8]->fMatrixMark = 1;
  bench->Click(Cell(0, 8));  // clears
  EXPECT_FALSE(s.mixBitmaps[0]->GetBit(8));
  EXPECT_FALSE(s.mixBitmaps[1]->GetBit(9));
  EXPECT_TRUE(s.mixBitmaps[0]->GetBit(9));
  EXPECT_TRUE(s.mixBitmaps[1]->GetBit(8));
}

TEST_F(LegacyUnitsTest, ShiftClickSetsALineAndDragsPaint) {
  Build("4774:1");
  UnlinkBusses();
  KDXVXOBackingDataState& s = State();
  bench->Click(Cell(2, 10));
  // 4 rows and 2 columns on: one cell a row.
  bench->Click(Cell(6, 12), shiftKey);
  // Half a cell rounds away from the start.
  const long expected[][2] = {{2, 10}, {3, 11}, {4, 11}, {5, 12}, {6, 12}};
  int set = 0;
  for (long o = 0; o < 16; ++o)
    for (long i = 10; i <= 12; ++i) set += s.mixBitmaps[size_t(o)]->GetBit(UInt32(i));
  EXPECT_EQ(set, 5);
  for (auto& c : expected) EXPECT_TRUE(s.mixBitmaps[size_t(c[0])]->GetBit(UInt32(c[1]))) << c[0] << "," << c[1];

  // A drag from a filled cell clears what it crosses.
  bench->Run({vxo::test::Press(Cell(2, 10)), vxo::test::MoveMouse(Cell(2, 11)), vxo::test::MoveMouse(Cell(2, 12)),
              vxo::test::ReleaseAt(Cell(2, 12))});
  EXPECT_FALSE(s.mixBitmaps[2]->GetBit(10));
  EXPECT_FALSE(s.mixBitmaps[2]->GetBit(11));
  EXPECT_FALSE(s.mixBitmaps[2]->GetBit(12));
}

TEST_F(LegacyUnitsTest, CommandDragAndWheelScroll) {
  Build("4774:1");
  ASSERT_EQ(hbar->QueryMaximum(), 36.0);
  EXPECT_EQ(hbar->QuerySpan(), 16.0);
  EXPECT_EQ(hbar->QueryIntValue(), 0.0);
  const KDXPoint from = Cell(3, 6);
  const KDXPoint to(from.h - 48, from.v);
  bench->Run({vxo::test::Press(from, cmdKey), vxo::test::MoveMouse(KDXPoint(from.h - 24, from.v), cmdKey),
              vxo::test::MoveMouse(to, cmdKey), vxo::test::ReleaseAt(to, cmdKey)});
  EXPECT_EQ(hbar->QueryIntValue(), 2.0);
  EXPECT_EQ(matrix->FirstColumn(), 2);
  // Nothing was painted by the drag.
  EXPECT_TRUE(State().mixBitmaps[3]->GetBit(6));
  // A wheel step to the left on the horizontal axis scrolls back by one.
  bench->Run({vxo::test::Wheel(Cell(3, 3), 1, 0, 0)});
  EXPECT_EQ(matrix->FirstColumn(), 1);
}

TEST_F(LegacyUnitsTest, LinkBandsAndTabNames) {
  Build("4774:1");
  KDXRoundedAlphaTabbedBevel* tabs = section->fMixTabs;
  // Sixteen busses in eight stereo pairs.
  ASSERT_EQ(tabs->QueryNumberOfTabs(), 8);
  EXPECT_STREQ(tabs->QueryNthTabName(0).GetStorage(), "Mix 1/2");
  EXPECT_EQ(tabs->QueryTabMap(1), 2);
  KDXVXOBackingDataState& s = State();
  *s.mixBusTuples[2]->fUserName = KDXString("Bus 1 L");
  *s.mixBusTuples[3]->fUserName = KDXString("Bus 1 R");
  *s.mixBusTuples[4]->fUserName = KDXString("Left");
  *s.mixBusTuples[5]->fUserName = KDXString("Right");
  *s.mixBusTuples[6]->fUserName = KDXString("Main");
  *s.mixBusTuples[7]->fUserName = KDXString("Main");
  matrix->RefreshMixerTabs();
  EXPECT_STREQ(tabs->QueryNthTabName(1).GetStorage(), "Bus 1 L/1 R");
  EXPECT_STREQ(tabs->QueryNthTabName(2).GetStorage(), "Left/Right");
  EXPECT_STREQ(tabs->QueryNthTabName(3).GetStorage(), "Main");

  // A click in the left link band of Mix 3/4 splits the pair: one more tab.
  const int changes = tabChanges;
  bench->Click(KDXPoint(kMatrixLeft + 4, kGridTop + 2 * 24 + 30));
  EXPECT_EQ(s.mixBusTuples[2]->fLink, 0);
  EXPECT_EQ(s.mixBusTuples[3]->fLink, 0);
  EXPECT_EQ(tabs->QueryNumberOfTabs(), 9);
  EXPECT_STREQ(tabs->QueryNthTabName(1).GetStorage(), "Bus 1 L");
  EXPECT_STREQ(tabs->QueryNthTabName(2).GetStorage(), "Bus 1 R");
  EXPECT_EQ(tabs->QueryTabMap(2), 3);
  EXPECT_GT(tabChanges, changes);

  // The top band links ADAT 1 and 2 (inputs 10, 11) on every output.
  const size_t before = FrameCount();
  bench->Click(KDXPoint(kGridLeft + 10 * 24 + 30, kMatrixTop + 4));
  EXPECT_EQ(s.inputTuples[10]->fLink, 1);
  EXPECT_EQ(s.inputTuples[11]->fLink, 1);
  EXPECT_FALSE(MixerFrames(trace, before).empty());
}

TEST_F(LegacyUnitsTest, DrawsCellsTilesAndTurnedNames) {
  Build("4774:1");
  UnlinkBusses();
  bench->DrawAll();
  // Input 0 feeds bus 0: a tile in cell (0, 0).
  const SInt32 x0 = kGridLeft, y0 = kGridTop;
  EXPECT_EQ(bench->BackingPixel(x0 + 10, y0 + 10), 0x808080u);
  EXPECT_EQ(bench->BackingPixel(x0 + 10, y0 + 2), 0xC0C0C0u);
  EXPECT_EQ(bench->BackingPixel(x0 + 2, y0 + 10), 0xC0C0C0u);
  EXPECT_EQ(bench->BackingPixel(x0 + 22, y0 + 10), 0x404040u);
  EXPECT_EQ(bench->BackingPixel(x0 + 10, y0 + 22), 0x404040u);
  // Grid lines 24 pixels apart; an empty cell is white.
  EXPECT_EQ(bench->BackingPixel(x0 + 23, y0 + 30), 0x000000u);
  EXPECT_EQ(bench->BackingPixel(x0 + 47, y0 + 30), 0x000000u);
  EXPECT_EQ(bench->BackingPixel(x0 + 10 * 24 + 12, y0 + 12), 0xFFFFFFu);
  // The column names read from bottom to top: the text starts at the
  // bottom of the label and leaves its top free.
  const SInt32 labelTop = kMatrixTop + 9, labelBottom = kGridTop;
  auto dark = [&](SInt32 h, SInt32 v) {
    const UInt32 p = bench->BackingPixel(h, v);
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 0x180;
  };
  SInt32 lowest = -1, highest = 1 << 20;
  for (SInt32 v = labelTop + 2; v < labelBottom - 2; ++v)
    for (SInt32 h = x0 + 3; h < x0 + 20; ++h)
      if (dark(h, v)) {
        lowest = std::max(lowest, v);
        highest = std::min(highest, v);
      }
  ASSERT_GE(lowest, 0) << "no text in the first column's label";
  EXPECT_GT(lowest, labelBottom - 12);
  EXPECT_GT(highest, labelTop + 4);
  // The same on the desktop, in the display's snapshot.
  const std::string png = bench->Snapshot("matrix");
  ASSERT_FALSE(png.empty());
  std::string output;
  EXPECT_EQ(bench->RunCheck("src/console/tests/matrix_check.py",
                            {png, std::to_string(kGridLeft), std::to_string(kGridTop), std::to_string(kMatrixTop + 9),
                             "16"},
                            &output),
            0)
      << output;
  // A row label reads left to right from its left edge.
  bool rowText = false;
  for (SInt32 h = kMatrixLeft + 10; h < kMatrixLeft + 22; ++h)
    for (SInt32 v = y0 + 3; v < y0 + 16; ++v) rowText = rowText || dark(h, v);
  EXPECT_TRUE(rowText);
}

// A box the model already filled keeps its names, links and crosspoints
// when a matrix is made on it.
TEST_F(LegacyUnitsTest, InitKeepsTheTablesOfAKnownBox) {
  Build("4774:1");
  KDXVXOBackingDataState& s = State();
  *s.inputTuples[0]->fUserName = KDXString("Kick");
  s.mixBusTuples[4]->fLink = 0;
  s.mixBitmaps[4]->SetBit(30);
  KDXMatrixWidgetDWH second(KDXRect(0, 0, 100, 400), "Routing Matrix", nullptr);
  second.SetOwner(this);
  second.Init();
  EXPECT_TRUE(second.QueryInitialised());
  EXPECT_STREQ(s.inputTuples[0]->fUserName->GetStorage(), "Kick");
  EXPECT_EQ(s.mixBusTuples[4]->fLink, 0);
  EXPECT_TRUE(s.mixBitmaps[4]->GetBit(30));
  EXPECT_EQ(second.QueryInputsPerBox(), 36);
  EXPECT_EQ(second.QueryOutputsPerBox(), 16);
  EXPECT_EQ(second.CountMixers(), 9);
  // Outside the matrix nothing is set or sent.
  const size_t before = FrameCount();
  EXPECT_FALSE(second.SetCrossPointState(16, 0, 1, 0));
  EXPECT_FALSE(second.SetCrossPointState(0, 36, 1, 0));
  EXPECT_FALSE(second.SetCrossPointState(-1, 0, 1, 0));
  EXPECT_EQ(FrameCount(), before);
  EXPECT_EQ(second.QueryNthInputPath(36), nullptr);
  EXPECT_EQ(second.QueryNthMixerBitmap(16), nullptr);
}

// Command over the matrix shows the drag cursor of its resource.
TEST_F(LegacyUnitsTest, CommandShowsTheDragCursor) {
  Build("4774:1");
  // The four-way arrow of the legacy panes' resources, no other cursor of that id.
  CursHandle cursor = GetCursor(KDXMatrixWidgetDWH::kCommandDragCursor);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ((*cursor)->data[0], 0x0100);
  EXPECT_EQ((*cursor)->data[7], 0xFFFE);
  EXPECT_EQ((*cursor)->hotSpot.h, 7);
  KDXPoint inside = Cell(2, 2), outside(kGridLeft + 390, kGridTop + 20);
  EXPECT_FALSE(matrix->SetCursor(inside));
  gForceCommand = 1;
  EXPECT_TRUE(matrix->SetCursor(inside));
  EXPECT_FALSE(matrix->SetCursor(outside));
  gForceCommand = 0;
}
