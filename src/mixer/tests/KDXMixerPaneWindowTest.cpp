// The mixer windows on emulated boxes: the factory default mixer of a box
// with the DSP card shown as one strip pane per strip and bus, zoom,
// keys, clicks and drags through the window manager, widths and their
// undo, the by-position entries, polling shown, hidden and collapsed.
#include <gtest/gtest.h>

#include <algorithm>

#include "MixerWindowFixture.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "platform/carbon/QuickDraw.h"

namespace {

// A point of a strip's own background, 462 pixels down: the gap between
// the fader sub-pane's buttons and its fader.
constexpr SInt32 kBackground = 462;

using mixertest::MixerWindowTest;
using mixertest::Step;

// The strips and busses the row shows: every strip that is no send, then
// every bus.
long ExpectedPanes(VXOAbstractMixer* mixer) {
  long n = mixer->QueryNumberOfBusses();
  for (long i = 0; i < mixer->QueryNumberOfStrips(); ++i) n += mixer->QueryNthStrip(i)->QueryIsSend() ? 0 : 1;
  return n;
}

// The window's pixel at a desktop point, 0xRRGGBB.
UInt32 PixelOf(TWind* w, KDXPoint p) {
  KDXRect content;
  w->QueryWindowPhysicalBounds(content);
  return vxo::qd::PortPixel(GetWindowPort(w->GetWindowRef()), SInt16(p.h - content.left), SInt16(p.v - content.top));
}

TEST_F(MixerWindowTest, TheFactoryDefaultMixerShowsOnePanePerStripAndBusSideBySide) {
  Arrive("TRV-8:1:card=1");
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  ASSERT_GT(mixer->QueryNumberOfStrips(), 0);
  ASSERT_EQ(Row()->QueryNumberOfStrips(), ExpectedPanes(mixer));
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(Row()->QueryStripHeight(), 727);
  const long n = Row()->QueryNumberOfStrips();
  for (long i = 0; i < n; ++i) {
    const KDXRect b = Bounds(i);
    EXPECT_EQ(b.bottom - b.top, 728) << i;  // 727 and the shared pixel
    EXPECT_EQ(Pane(i)->QueryWidthInPixels(), 50) << i;
    EXPECT_EQ(Pane(i)->QueryStripNumber(), i);
    if (i > 0) { EXPECT_EQ(Bounds(i - 1).right, b.left + 1) << i; }  // neighbours overlap by one pixel
  }
  // The strips first, in model order and view numbers, then the bus.
  EXPECT_EQ(Pane(0)->QueryModelStrip(), mixer->QueryNthStrip(0));
  EXPECT_EQ(Pane(n - 1)->QueryStripType(), kMixerMasterStrip);
  EXPECT_EQ(mixer->QueryNthStrip(3)->QueryViewStripNumber(), 3);

  // The window shows the whole row: its width + 16.
  KDXRect content, screen;
  window->QueryWindowPhysicalBounds(content);
  window->TWind::GetZoomOutBounds(screen);
  EXPECT_EQ(content.right - content.left, std::min<SInt32>(50 * SInt32(n) + 16, screen.right - screen.left));
  // Narrower than the row: the horizontal bar has more to show than its span.
  window->SetWindowBounds(KDXRect(content.top, content.left, content.left + 400, content.bottom), 0);
  KDXScrollBarWidget* bar = Row()->QueryHorizontalScrollBar();
  ASSERT_NE(bar, nullptr);
  KDXRect row;
  Row()->QueryWidgetBounds(row);
  EXPECT_EQ(row.right - row.left, 400 - 15);
  Row()->SetHorizontalScrollBar(bar);  // the bar's value range follows the row
  bar->SetValue(1e7, 1);
  EXPECT_EQ(Row()->QueryHorizontalScrollOffset(), 50 * SInt32(n) - (400 - 15));
  // Zoom: the row's width + 16 again, clipped to the screen.
  KDXRect zoom;
  window->GetZoomOutBounds(zoom);
  EXPECT_EQ(zoom.right - zoom.left, std::min<SInt32>(50 * SInt32(n) + 16, screen.right - screen.left));
  EXPECT_LE(zoom.bottom, screen.bottom);
}

TEST_F(MixerWindowTest, AnEmptyRowZoomsToAtLeast116PixelsAndALowWindowMovesUpIntoTheScreen) {
  window->SyncWithModel(0, false);  // the empty mixer: a row of no width
  KDXRect zoom, screen;
  window->TWind::GetZoomOutBounds(screen);
  window->GetZoomOutBounds(zoom);
  EXPECT_EQ(zoom.right - zoom.left, 116);
  EXPECT_EQ(zoom.bottom - zoom.top, 727 + 20 + 16);
  // Low on the screen: moved up by the overshoot, its bottom on the screen's.
  window->SetWindowBounds(KDXRect(screen.bottom - 300, 10, 300, screen.bottom - 10), 0);
  window->GetZoomOutBounds(zoom);
  EXPECT_EQ(zoom.bottom, screen.bottom);
  EXPECT_EQ(zoom.bottom - zoom.top, 727 + 20 + 16);
  EXPECT_EQ(zoom.left, 10);
}

TEST_F(MixerWindowTest, KeysClicksAndShiftClicksSelect) {
  Arrive("TRV-8:1:card=1");
  window->Show();
  window->SelectWindow();
  const long n = Row()->QueryNumberOfStrips();
  ASSERT_GE(n, 8);
  struct KeyCase {
    UInt8 code, character;
    UInt16 modifiers;
    bool all;
  } keys[] = {{0x00, 'a', 0, true}, {0x35, 0x1B, 0, false}, {0x00, 'A', 0x0200, true}, {0x35, 0, 0x0100, false}};
  for (const KeyCase& k : keys) {
    EXPECT_EQ(window->HandleKeyDown(long(k.code) << 8 | k.character, short(k.modifiers)), 1);
    EXPECT_EQ(Selection().size(), k.all ? size_t(n) : 0u) << int(k.character);
  }
  // Escape is known by its key code: a character 0x1B under another code is no Escape.
  window->HandleKeyDown('a', 0);
  window->HandleKeyDown(0x1B, 0);
  EXPECT_EQ(Selection().size(), size_t(n));
  window->HandleKeyDown(0x35 << 8, 0);

  // Clicks on the background of strips, through the window manager.
  Click(Global(7, 20, kBackground));
  EXPECT_EQ(Selection(), (std::vector<long>{7}));
  // A selected strip is drawn lighter: its colour x 1.25.
  EXPECT_EQ(PixelOf(window, Global(7, 20, kBackground)), 0xC8C8C8u);
  EXPECT_EQ(PixelOf(window, Global(6, 20, kBackground)), 0xA0A0A0u);
  Click(Global(5, 20, kBackground));
  EXPECT_EQ(Selection(), (std::vector<long>{5}));
  Click(Global(7, 20, kBackground), 0x0100);  // Command adds
  EXPECT_EQ(Selection(), (std::vector<long>{5, 7}));
  Click(Global(5, 20, kBackground), 0x0100);  // and takes away; the anchor stays at 7
  Click(Global(5, 20, kBackground));
  Click(Global(7, 20, kBackground), 0x0100);
  Row()->SetSelectionAnchor(5);
  Click(Global(2, 20, kBackground), 0x0200);  // Shift from 5 to 2 adds 2 to 5
  EXPECT_EQ(Selection(), (std::vector<long>{2, 3, 4, 5, 7}));
  // A click on the row below the strips deselects all.
  Click(Global(3, 20, 740));
  EXPECT_TRUE(Selection().empty());
}

TEST_F(MixerWindowTest, DraggingTwoSeparateStripsByOnePlaceGathersThemAndPushesTheState) {
  Arrive("TRV-8:1:card=1");
  window->Show();
  window->SelectWindow();
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  KDXMixerStripPane* one = Pane(1);
  KDXMixerStripPane* two = Pane(2);
  KDXMixerStripPane* three = Pane(3);
  Row()->UnselectAllStrips();
  one->SetSelected(true);
  three->SetSelected(true);
  Wait(2.0);
  const UInt64 before = model->QuerySystemStateTimestamp();
  // Press on strip 3's drag handle (its bottom 16 pixels), one strip left, release.
  const KDXPoint from = Global(3, 25, 720), to = Global(2, 25, 720);
  Run({{Step::kMove, from},
       {Step::kPress, from},
       {Step::kMove, KDXPoint(from.h - 10, from.v)},
       {Step::kMove, to},
       {Step::kWait, to},
       {Step::kRelease, to}});
  EXPECT_EQ(Pane(1), one);
  EXPECT_EQ(Pane(2), three);
  EXPECT_EQ(Pane(3), two);
  EXPECT_EQ(Selection(), (std::vector<long>{1, 2}));
  EXPECT_FALSE(Row()->QueryIsDragging());
  for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) {
    EXPECT_EQ(Pane(i)->QueryStripNumber(), i);
    if (VXOAbstractChannelStrip* s = Pane(i)->QueryModelStrip()) { EXPECT_EQ(s->QueryViewStripNumber(), i); }
  }
  EXPECT_EQ(Bounds(2).left, 100);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  const double released = vxo::clock::WallSeconds();
  Wait(1.5);
  ASSERT_NE(model->QuerySystemStateTimestamp(), before);
  EXPECT_NEAR(StampSeconds(model->QuerySystemStateTimestamp()) - released, 1.0, 0.1);
  // The new order is the view's: a rebuild keeps it.
  window->SyncWithModel(1, false);
  EXPECT_EQ(Pane(2)->QueryModelStrip(), mixer->QueryNthStrip(3));
}

TEST_F(MixerWindowTest, WidthsForAllStripsWhenNoneIsSelectedUndoInOneStep) {
  Arrive("TRV-8:1:card=1");
  const long n = Row()->QueryNumberOfStrips();
  Row()->UnselectAllStrips();
  KDXUndoManager* undo = QueryMixerUndoManager();
  const size_t depth = undo->QueryUndoDepth();
  Row()->SetSelectedStripsWidth(75);
  for (long i = 0; i < n; ++i) EXPECT_EQ(Pane(i)->QueryWidthInPixels(), 75) << i;
  EXPECT_EQ(Bounds(n - 1).left, 75 * SInt32(n - 1));
  ASSERT_EQ(undo->QueryUndoDepth(), depth + 1);
  KDXString what("");
  undo->QueryUndoDescription(what);
  EXPECT_STREQ(what.GetStorage(), "Set Strip Width");
  // Two selected strips only; then one undo each.
  Pane(2)->SetSelected(true);
  Pane(4)->SetSelected(true);
  Row()->SetSelectedStripsWidth(62);
  EXPECT_EQ(Pane(2)->QueryWidthInPixels(), 62);
  EXPECT_EQ(Pane(3)->QueryWidthInPixels(), 75);
  undo->Undo();
  EXPECT_EQ(Pane(2)->QueryWidthInPixels(), 75);
  undo->Undo();
  for (long i = 0; i < n; ++i) EXPECT_EQ(Pane(i)->QueryWidthInPixels(), 50) << i;
  EXPECT_EQ(Bounds(n - 1).left, 50 * SInt32(n - 1));  // the row laid out again
  undo->Redo();
  EXPECT_EQ(Pane(0)->QueryWidthInPixels(), 75);
}

TEST_F(MixerWindowTest, PositionsServeOnlyTheFirstBankAndAnEmptyPlaceAnswersNone) {
  Arrive("TRV-8:1:card=1");
  const long n = Row()->QueryNumberOfStrips();
  EXPECT_EQ(Row()->QueryStrip(1, 0, 0), nullptr);
  EXPECT_EQ(Row()->QueryStrip(0, 7, 0), Pane(0));
  EXPECT_EQ(Row()->QueryStrip(0, 0, n), nullptr);
  EXPECT_EQ(Row()->QueryStrip(0, 0, -1), nullptr);
  bool hasPan = true;
  EXPECT_EQ(window->QueryMixPan(0, 0, n, hasPan), 0.5);
  EXPECT_FALSE(hasPan);
  EXPECT_EQ(window->QueryMixFader(1, 0, 0), 0.0);
  KDXString name("unchanged");
  window->QueryChannelName(0, 0, n, name);
  EXPECT_STREQ(name.GetStorage(), "unchanged");
  window->QueryChannelName(0, 0, 0, name);
  EXPECT_STREQ(name.GetStorage(), "Analog 1");
  // Edits by position reach the strip.
  VXOAbstractChannelStrip* strip = Pane(0)->QueryModelStrip();
  const bool muted = window->QueryMute(0, 0, 0);
  window->ToggleMute(0, 0, 0);
  EXPECT_EQ(strip->QueryMute() != 0.0, !muted);
  window->SetMixFader(0, 3, 0, 0.5);
  EXPECT_DOUBLE_EQ(strip->QueryFaderGain(), 0.5);
  window->SetMixPan(0, 0, 0, 0.2);
  window->BumpMixPan(0, 0, 0, -0.5);
  EXPECT_DOUBLE_EQ(strip->QueryPan_LR(), 0.0);  // not below 0
  window->ToggleSelect(0, 0, 4);
  EXPECT_TRUE(window->QuerySelect(0, 0, 4));
}

TEST_F(MixerWindowTest, EveryBoxIsPolledHiddenOrShownButNotCollapsed) {
  Arrive("TRV-8:1:card=1,TRV-8:2:card=1");
  std::vector<VXOModelMonitorController*> monitors;
  for (UInt32 u = 0; u < 2; ++u) {
    monitors.push_back(model->GetUnit(u)->QueryMonitorController());
    ASSERT_TRUE(modeltest::AddMonitorSourcesAndPaths(monitors.back(), 8, 8));  // for the knobs to choose from
    machine.boxes[u]->SetModeWords(0, 6);
  }
  struct Case {
    const char* state;
    UInt32 button;
    bool polled;
  } cases[] = {{"hidden", 4, true}, {"shown", 2, true}, {"collapsed", 4, false}};
  for (const Case& c : cases) {
    const std::string state = c.state;
    if (state == "hidden") window->Hide();
    if (state == "shown") window->Show();
    if (state == "collapsed") CollapseWindow(window->GetWindowRef(), true);
    const SInt32 before = monitors[0]->QueryCurrentInputPath();
    for (UInt32 u = 0; u < 2; ++u) machine.boxes[u]->PressButton(c.button);
    for (int tick = 0; tick < 3; ++tick) {
      vxo::clock::Advance(34000000);
      gWindowServer.IdleWindows();
    }
    for (UInt32 u = 0; u < 2; ++u)
      EXPECT_EQ(monitors[u]->QueryCurrentInputPath(), c.polled ? SInt32(c.button) : before) << c.state << " " << u;
  }
  CollapseWindow(window->GetWindowRef(), false);
}

TEST_F(MixerWindowTest, ABoxThatComesOrGoesRefreshesThePanesWithoutRebuildingThem) {
  Arrive("TRV-8:1:card=1");
  KDXMixerStripPane* first = Pane(0);
  const long n = Row()->QueryNumberOfStrips();
  window->HWBroughtOnline(1);
  EXPECT_EQ(Pane(0), first);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), n);
  // A rebuild of mode 1 makes every pane anew; mode 0 keeps them.
  window->SyncWithModel(0, false);
  EXPECT_EQ(Pane(0), first);
  window->SyncWithModel(1, true);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), n);
}

}  // namespace

namespace {

TEST_F(MixerWindowTest, DeletingTheSelectedStripsTakesThemOutOfTheMixerAndTheRow) {
  Arrive("TRV-8:1:card=1");
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  const long strips = mixer->QueryNumberOfStrips(), panes = Row()->QueryNumberOfStrips();
  VXOAbstractChannelStrip* kept = Pane(2)->QueryModelStrip();
  Row()->UnselectAllStrips();
  Pane(1)->SetSelected(true);
  Pane(3)->SetSelected(true);
  Row()->DeleteSelectedStrips();
  EXPECT_EQ(mixer->QueryNumberOfStrips(), strips - 2);
  ASSERT_EQ(Row()->QueryNumberOfStrips(), panes - 2);
  EXPECT_EQ(Pane(1)->QueryModelStrip(), kept);
  for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) EXPECT_EQ(Pane(i)->QueryStripNumber(), i);
  // Nothing selected: nothing goes.
  Row()->UnselectAllStrips();
  Row()->DeleteSelectedStrips();
  EXPECT_EQ(mixer->QueryNumberOfStrips(), strips - 2);
}

}  // namespace

namespace {

// The second box's factory default mixer arrives while the window shows the
// first's: the window grows to the row and shows every strip drawn.
TEST_F(MixerWindowTest, ASecondBoxGrowsTheShownWindowAndItsStripsAreDrawn) {
  Arrive("TRV-8:1:card=1,TRV-8:2:card=1");
  ASSERT_TRUE(window->IsVisible());
  const long n = Row()->QueryNumberOfStrips();
  EXPECT_EQ(n, 2 * 22);
  KDXRect content, screen;
  window->QueryWindowPhysicalBounds(content);
  window->TWind::GetZoomOutBounds(screen);
  EXPECT_EQ(content.right - content.left, std::min<SInt32>(50 * SInt32(n) + 16, screen.right - screen.left));
  for (long i : {0L, 3L, 25L})
    if (Global(i, 20, kBackground).h < content.right - 16) { EXPECT_EQ(PixelOf(window, Global(i, 20, kBackground)), 0xA0A0A0u) << i; }
}

}  // namespace

namespace {

TEST_F(MixerWindowTest, ABusOfAnotherModeLosesItsPaneAtTheNextRebuild) {
  Arrive("TRV-8:1:card=1");
  VXOMixerBus* monitor = model->QueryMixerModel()->QueryNthBus(0);
  const long n = Row()->QueryNumberOfStrips();
  ASSERT_NE(Row()->FindPaneForBus(monitor), nullptr);
  EXPECT_EQ(Row()->FindPaneForBus(monitor)->QueryTargetStrip(), VXOMixerBus::QueryStrip(monitor));
  monitor->SetBusMode(1);
  window->SyncWithModel(0, false);
  EXPECT_EQ(Row()->FindPaneForBus(monitor), nullptr);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), n - 1);
  monitor->SetBusMode(0);
  window->SyncWithModel(0, false);
  EXPECT_NE(Row()->FindPaneForBus(monitor), nullptr);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), n);
}

}  // namespace

namespace {

// A drag past the right edge of a narrow window scrolls the row by at most
// 50 pixels a mouse movement and carries the strip along.
TEST_F(MixerWindowTest, ADragPastTheEdgeScrollsAtMost50PixelsAMove) {
  Arrive("TRV-8:1:card=1");
  window->Show();
  window->SelectWindow();
  KDXRect content;
  window->QueryWindowPhysicalBounds(content);
  window->SetWindowBounds(KDXRect(content.top, content.left, content.left + 400, content.bottom), 0);
  window->QueryWindowPhysicalBounds(content);
  KDXMixerStripPane* dragged = Pane(1);
  const KDXPoint from = Global(1, 25, 720);
  const SInt16 outside = SInt16(content.left + 400 - 15 + 20);  // right of the row's frame
  std::vector<Step> steps = {{Step::kMove, from}, {Step::kPress, from}};
  for (int i = 0; i < 3; ++i) steps.push_back({Step::kMove, KDXPoint(outside + i, from.v)});
  steps.push_back({Step::kRelease, KDXPoint(outside + 2, from.v)});
  Run(steps);
  const SInt32 offset = Row()->QueryHorizontalScrollOffset();
  EXPECT_GT(offset, 0);
  EXPECT_LE(offset, 3 * 50);
  EXPECT_EQ(offset % 50, 0);
  EXPECT_GT(dragged->QueryStripNumber(), 1);  // carried to the right
  for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) EXPECT_EQ(Pane(i)->QueryStripNumber(), i);
}

}  // namespace
