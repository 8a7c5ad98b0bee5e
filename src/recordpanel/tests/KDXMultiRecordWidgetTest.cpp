// The track lanes on the widget bench over emulated boxes: enables set by
// a person's clicks with their modifiers and by the graphs through the
// track hook, kept in 'recP' 'chnE'; lane names, card boxes, zoom steps,
// the empty widget, and the overview of a take the record engine records,
// read from the pixels.
#include "recordpanel/KDXMultiRecordWidget.h"

#include <gtest/gtest.h>

#include <cstring>

#include "RecordEngineFixture.h"
#include "console/KDXVXOConsoleBoxTables.h"
#include "framework/KDXPreferences.h"
#include "hosting/VXORecordPanelTracks.h"
#include "model/VXOChannelRefServices.h"
#include "platform/carbon/Events.h"
#include "recordpanel/KDXCARecordEngine.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace {

using vxo::test::WidgetBench;

constexpr long kLaneHeight = 20;

class TrackLanesTest : public recordtest::RecordEngineFixture {
 protected:
  void TearDown() override {
    lanes = nullptr;
    bench.reset();
    RecordEngineFixture::TearDown();
  }
  // The widget for lanes lanes of kLaneHeight, with both scroll bars.
  void Lanes(long shown = 19, long right = 610) {
    bench = std::make_unique<WidgetBench>(int(right + 30), 30 + shown * kLaneHeight + 10);
    vbar = new KDXScrollBarWidget(KDXRect(30, right + 10, right + 26, 30 + shown * kLaneHeight), KDXString("v"), bench.get());
    hbar = new KDXScrollBarWidget(KDXRect(10, 160, right, 26), KDXString("h"), bench.get());
    lanes = new KDXMultiRecordWidget(KDXRect(30, 10, right, 30 + shown * kLaneHeight), KDXString("lanes"), bench.get());
    lanes->SetVScrollbar(vbar);
    lanes->SetHScrollbar(hbar);
    bench->DrawAll();
  }
  KDXMultiRecordWidget::TrackLayout Layout(long lane) {
    KDXMultiRecordWidget::TrackLayout l{};
    long track = -1;
    EXPECT_TRUE(lanes->QueryLaneLayout(lane, l, track)) << lane;
    return l;
  }
  KDXPoint Button(long lane) {
    const KDXRect r = Layout(lane).enable;
    return KDXPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void ClickLane(long lane, UInt16 modifiers = 0) {
    bench->Run({vxo::test::Press(Button(lane), modifiers), vxo::test::ReleaseAt(Button(lane), modifiers)});
  }
  std::vector<long> Enabled() {
    std::vector<long> on;
    for (long t = 0; t < lanes->QueryNumberOfTracks(); t++)
      if (lanes->QueryTrackEnable(t)) on.push_back(t);
    return on;
  }
  // The button's colour where the "R" is not.
  UInt32 ButtonColour(long lane) {
    const KDXRect r = Layout(lane).enable;
    return bench->BackingPixel(r.left + 2, r.top + 2);
  }
  std::vector<SInt32> StoredTable() {
    KDXPreferences* prefs = KDXQueryApplicationPrefs();
    std::vector<SInt32> table(size_t(prefs->QueryPreferenceLength('recP', 'chnE')) / 4);
    if (!table.empty()) prefs->QueryPreference('recP', table.data(), 'chnE');
    return table;
  }

  std::unique_ptr<WidgetBench> bench;
  KDXScrollBarWidget* vbar = nullptr;
  KDXScrollBarWidget* hbar = nullptr;
  KDXMultiRecordWidget* lanes = nullptr;
};

TEST_F(TrackLanesTest, ClicksWithModifiersSetTheEnables) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Lanes();
  ASSERT_EQ(lanes->QueryLanesShown(), 19);
  const UInt32 off = WidgetBench::RGB(gPathTypeColors[6]), on = WidgetBench::RGB(gPathTypeColors[9]);
  EXPECT_EQ(ButtonColour(3), off);

  ClickLane(3);
  EXPECT_EQ(Enabled(), (std::vector<long>{3}));
  EXPECT_EQ(ButtonColour(3), on);
  ClickLane(5);
  EXPECT_EQ(Enabled(), (std::vector<long>{3, 5}));
  // Command: this track alone.
  ClickLane(8, cmdKey);
  EXPECT_EQ(Enabled(), (std::vector<long>{8}));
  EXPECT_EQ(ButtonColour(3), off);
  // Option: every active track and nothing else.
  ClickLane(0, optionKey);
  std::vector<long> all;
  for (long t = 0; t < 19; t++) all.push_back(t);
  EXPECT_EQ(Enabled(), all);
  // Shift after lane 2: lanes 2 to 7 take lane 7's new value.
  ClickLane(2);  // off
  ClickLane(7, shiftKey);  // 7 was on: all off from 2 to 7
  std::vector<long> rest = {0, 1};
  for (long t = 8; t < 19; t++) rest.push_back(t);
  EXPECT_EQ(Enabled(), rest);
  // Above the earlier lane: from this one to the lane just above it.
  ClickLane(12, cmdKey);
  ClickLane(9, shiftKey);
  EXPECT_EQ(Enabled(), (std::vector<long>{9, 10, 11, 12}));
  // The table is in the preferences, one 32-bit entry a track.
  std::vector<SInt32> stored = StoredTable();
  ASSERT_GE(stored.size(), 304u);
  for (long t = 0; t < 304; t++) EXPECT_EQ(stored[size_t(t)], lanes->QueryTrackEnable(t) ? 1 : 0) << t;
  // A press that leaves the button does nothing.
  const KDXPoint b = Button(4);
  bench->Run({vxo::test::Press(b), vxo::test::MoveMouse(KDXPoint{b.h - 60, b.v}), vxo::test::ReleaseAt(KDXPoint{b.h - 60, b.v})});
  EXPECT_FALSE(lanes->QueryTrackEnable(4));
}

TEST_F(TrackLanesTest, GraphsReachTheTableThroughTheHook) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  EXPECT_FALSE(VXOHasRecordPanelTrackTable());
  Lanes();
  ASSERT_TRUE(VXOHasRecordPanelTrackTable());
  const UInt32 uid = model->GetUnit(0)->QueryUniqueID();
  VXOSetRecordPanelTrackEnable(uid, 6, true);
  EXPECT_TRUE(VXOQueryRecordPanelTrackEnable(uid, 6));
  EXPECT_TRUE(lanes->QueryBoxTrackEnable(long(uid), 6));
  EXPECT_FALSE(lanes->QueryBoxTrackEnable(long(uid), 19));
  EXPECT_FALSE(lanes->QueryBoxTrackEnable(long(uid) + 1000, 6));
  // The lane lights on the next run-loop turn, and the table is stored.
  bench->Run({vxo::test::Wait(6)});
  EXPECT_EQ(ButtonColour(6), WidgetBench::RGB(gPathTypeColors[9]));
  EXPECT_EQ(StoredTable()[6], 1);
  // A lane click is what the graphs read back.
  ClickLane(6);
  EXPECT_FALSE(VXOQueryRecordPanelTrackEnable(uid, 6));
  bench.reset();
  lanes = nullptr;
  EXPECT_FALSE(VXOHasRecordPanelTrackTable());
  EXPECT_FALSE(VXOQueryRecordPanelTrackEnable(uid, 6));
}

TEST_F(TrackLanesTest, NamesOfInputsThenRecNumbers) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Lanes();
  KDXVXOBackingData* unit = model->GetUnit(0);
  const SInt32 inputs = unit->QueryNumberOfInputPaths();
  ASSERT_GT(inputs, 0);
  for (long c = 0; c < 19; c++) {
    KDXString name, expected;
    lanes->QueryTrackName(c, name);
    if (c < inputs) {
      unit->QueryNthInputPathUserName(SInt32(c), expected);
    } else {
      expected = KDXString(("Rec " + std::to_string(c + 1)).c_str());
    }
    EXPECT_STREQ(name.GetStorage(), expected.GetStorage()) << c;
  }
  // No box there, or one not configured yet: "Rec" and the track number + 1.
  KDXString far;
  lanes->QueryTrackName(19 * 5 + 2, far);
  EXPECT_STREQ(far.GetStorage(), "Rec 98");
  unit->SetConfigurationInitialised(false);
  lanes->QueryTrackName(3, far);
  EXPECT_STREQ(far.GetStorage(), "Rec 4");
  unit->SetConfigurationInitialised(true);
  // The names are drawn in the headers: the name area is not all its colour.
  KDXMultiRecordWidget::TrackLayout l = Layout(0);
  int ink = 0;
  for (SInt32 v = l.name.top; v < l.name.bottom; v++)
    for (SInt32 h = l.name.left; h < l.name.right; h++) ink += bench->BackingPixel(h, v) == 0x000000;
  EXPECT_GT(ink, 10);
}

TEST_F(TrackLanesTest, CardBoxTracks) {
  Boxes("TRV-8:1:card=2");
  if (HasFatalFailure()) return;
  ASSERT_NE(model->GetUnit(0)->QueryUbergraphHost(), nullptr);
  Lanes();
  KDXString name;
  lanes->QueryTrackName(18, name);
  EXPECT_STREQ(name.GetStorage(), "SMPTE");
  const UInt32 uid = model->GetUnit(0)->QueryUniqueID();
  // Channel 18 is no FireWire output of the card graph: it stays off.
  lanes->SetBoxTrackEnable(long(uid), 18, true);
  EXPECT_FALSE(lanes->QueryTrackEnable(18));
  lanes->SetBoxTrackEnable(long(uid), 2, true);
  EXPECT_TRUE(lanes->QueryTrackEnable(2));
}

TEST_F(TrackLanesTest, ZoomSteps) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Lanes();
  ASSERT_EQ(lanes->QueryHorizontalZoom(), 5);
  // Command-Right arrow zooms the timeline out, as the page's button does.
  std::vector<long> seen;
  for (int i = 0; i < 6; i++) {
    KDXMultiRecordWidget::ZoomOutHelper(lanes);
    seen.push_back(lanes->QueryHorizontalZoom());
  }
  EXPECT_EQ(seen, (std::vector<long>{6, 7, 8, 9, 10, 12}));
  struct {
    long from;
    bool out;
    std::vector<long> steps;
  } cases[] = {{500, true, {600, 600}}, {2, false, {1, 1}}};
  for (auto& c : cases) {
    while (lanes->QueryHorizontalZoom() < c.from) KDXMultiRecordWidget::ZoomOutHelper(lanes);
    while (lanes->QueryHorizontalZoom() > c.from) KDXMultiRecordWidget::ZoomInHelper(lanes);
    if (lanes->QueryHorizontalZoom() != c.from) continue;  // not on the way: both cases are
    std::vector<long> got;
    for (size_t i = 0; i < c.steps.size(); i++) {
      c.out ? KDXMultiRecordWidget::ZoomOutHelper(lanes) : KDXMultiRecordWidget::ZoomInHelper(lanes);
      got.push_back(lanes->QueryHorizontalZoom());
    }
    EXPECT_EQ(got, c.steps) << c.from;
  }
  // Kept for the next widget.
  SInt32 kept = 0;
  QueryPreferenceDefault<SInt32>('recP', kept, 0, 'hScl');
  EXPECT_EQ(kept, 1);
  // Vertically: fewer lanes, and back up to the active count.
  KDXMultiRecordWidget::ZoomInHelperVertical(lanes);
  bench->DrawAll();
  EXPECT_EQ(lanes->QueryLanesShown(), 18);
  for (int i = 0; i < 5; i++) KDXMultiRecordWidget::ZoomOutHelperVertical(lanes);
  bench->DrawAll();
  EXPECT_EQ(lanes->QueryLanesShown(), 19);
}

// The wheel scrolls the lanes, and with Option zooms.
TEST_F(TrackLanesTest, WheelScrollsAndZooms) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Lanes(4);
  for (int i = 0; i < 20 && lanes->QueryLanesShown() > 4; i++) KDXMultiRecordWidget::ZoomInHelperVertical(lanes);
  ASSERT_EQ(lanes->QueryLanesShown(), 4);
  const KDXPoint inside{300, 50};
  const auto firstTrack = [&] {
    KDXMultiRecordWidget::TrackLayout l{};
    long track = -1;
    lanes->QueryLaneLayout(0, l, track);
    return track;
  };
  bench->Run({vxo::test::Wheel(inside, -1), vxo::test::Wheel(inside, -1)});
  EXPECT_EQ(firstTrack(), 2);
  bench->Run({vxo::test::Wheel(inside, 1)});
  EXPECT_EQ(firstTrack(), 1);
  bench->Run({vxo::test::Wheel(inside, 1, optionKey)});
  bench->DrawAll();
  EXPECT_EQ(lanes->QueryLanesShown(), 3);
  bench->Run({vxo::test::Wheel(inside, 1, optionKey, 0)});
  EXPECT_EQ(lanes->QueryHorizontalZoom(), 4);
  bench->Run({vxo::test::Wheel(inside, -1, optionKey, 0)});
  EXPECT_EQ(lanes->QueryHorizontalZoom(), 5);
}

TEST_F(TrackLanesTest, NoBoxOnlineShowsOneEmptyLane) {
  Boxes("");
  if (HasFatalFailure()) return;
  Lanes(4);
  EXPECT_TRUE(lanes->QueryActiveTracks().empty());
  EXPECT_EQ(lanes->QueryLanesShown(), 1);
  EXPECT_EQ(vbar->QueryMaximum(), 1);
  // The header column is one empty header.
  EXPECT_EQ(bench->BackingPixel(40, 60), WidgetBench::RGB(gPathTypeColors[6]));
}

// While the engine records a sine on channel 1 and silence on channel 2,
// the lanes draw a band and a flat line, following the newest audio;
// scrolling moves what is drawn.
TEST_F(TrackLanesTest, OverviewOfTheRecording) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Lanes(4, 270);
  for (int i = 0; i < 20 && lanes->QueryLanesShown() > 4; i++) KDXMultiRecordWidget::ZoomInHelperVertical(lanes);
  ASSERT_EQ(lanes->QueryLanesShown(), 4);
  while (lanes->QueryHorizontalZoom() > 1) KDXMultiRecordWidget::ZoomInHelper(lanes);
  vxo::coreaudio::FeedInputChannel(devices[0], 1, {0.0f}, 0);  // silence from now on
  Engine({0, 1});
  engine->StartRecording();
  ASSERT_TRUE(engine->QueryIsRunning());
  lanes->SetActiveEngine(engine.get());
  lanes->Reset();
  Run(3, [&](double) { lanes->Idle(); });
  if (HasFatalFailure()) return;
  lanes->Idle();
  // Each lane's overview is drawn in its track's colour, as the host gives it.
  const auto trace = [&](long lane) {
    KDXMultiRecordWidget::TrackLayout l{};
    long track = -1;
    EXPECT_TRUE(lanes->QueryLaneLayout(lane, l, track)) << lane;
    RGBColor c{};
    bench->QueryTraceColor(c, track);
    return UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | UInt32(c.blue >> 8);
  };
  const auto column = [&](long lane, long x) {
    std::vector<long> rows;
    const KDXRect o = Layout(lane).overview;
    const UInt32 colour = trace(lane);
    for (long v = o.top + 1; v < o.bottom - 1; v++)
      if (bench->BackingPixel(SInt32(x), SInt32(v)) == colour) rows.push_back(v);
    return rows;
  };
  const KDXRect o0 = Layout(0).overview, o1 = Layout(1).overview;
  // The newest audio is at the right: the last columns are drawn.
  const long x = o0.right - 4;
  EXPECT_GT(column(0, x).size(), size_t(o0.bottom - o0.top) / 3) << "a band on the sine's lane";
  const std::vector<long> flat = column(1, x);
  ASSERT_FALSE(flat.empty()) << "a line on the silent lane";
  EXPECT_LE(flat.size(), 2u);
  EXPECT_NEAR(double(flat[0]), (o1.top + o1.bottom) / 2.0, 2.0);
  EXPECT_GT(hbar->QueryValue(), 0);

  // Ten columns back: what was at x - 10 shows at x.
  std::vector<std::vector<long>> before;
  for (long c = o0.left + 20; c < o0.right - 20; c++) before.push_back(column(0, c));
  hbar->SetValue(hbar->QueryValue() - 10, true);
  for (long c = o0.left + 30; c < o0.right - 20; c++) EXPECT_EQ(column(0, c), before[size_t(c - 10 - (o0.left + 20))]) << c;
  engine->StopRecording();
  lanes->SetActiveEngine(nullptr);
}

}  // namespace
