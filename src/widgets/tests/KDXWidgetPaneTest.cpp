// Pane windows with trees of panes of the test's own: hits and wheel steps
// at the edges, scrolling with and without a scroll bar, hidden widgets,
// frozen parents, the pixels a scroll leaves, the colours the window
// answers, the drawing ranges and the origin guards.
#include "widgets/KDXWidgetPane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/TextState.h"
#include "platform/display/Display.h"
#include "widgets/KDXPortOriginSetter.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXWidgetPaneWindow.h"
#include "widgets/tests/WindowDesk.h"

namespace {

using vxo::test::RecordingWidget;
using vxo::test::WindowPixel;

std::vector<std::string> gLog;

// Rows of colours that differ from row to row, by content row. It notes
// the clip it was drawn under (content coordinates) and the text style.
class Stripes : public KDXWidget {
 public:
  Stripes(const KDXRect& b, KDXWidgetHost* host) : KDXWidget(b, KDXString("stripes"), host) {}
  static UInt32 Colour(SInt32 y) { return UInt32((y * 37) & 0xFF) << 16 | UInt32((y * 11) & 0xFF) << 8 | 0x40; }
  void Draw() override {
    if (!fDrawingEnabled || !fVisible || fOwner->IsFrozen()) return;
    fOwner->FocusBacking();
    RgnHandle clip = NewRgn();
    GetClip(clip);
    Rect c;
    GetRegionBounds(clip, &c);
    DisposeRgn(clip);
    fClips.push_back(KDXRect(c));
    fTextSize = vxo::carbon::CurrentTextState().size;
    fTextFace = vxo::carbon::CurrentTextState().face;
    for (SInt32 y = fBounds.top; y < fBounds.bottom; ++y) {
      const UInt32 rgb = Colour(y);
      const RGBColor colour{UInt16((rgb >> 16) * 257), UInt16((rgb >> 8 & 0xFF) * 257), UInt16((rgb & 0xFF) * 257)};
      RGBForeColor(&colour);
      KDXPaintRect(KDXRect(y, fBounds.left, fBounds.right, y + 1));
    }
    fOwner->UnfocusBacking();
  }
  std::vector<KDXRect> fClips;
  SInt16 fTextSize = 0;
  UInt8 fTextFace = 0;
};

// A pane that reports its hooks.
class HookedPane : public KDXWidgetPane {
 public:
  HookedPane(const KDXRect& b, KDXWidgetHost* host, const std::string& name)
      : KDXWidgetPane(b, KDXString(name.c_str()), host), fTag(name) {}
  void DrawBeforeWidgetsHook() override {
    gLog.push_back(fTag + " before");
    KDXWidgetPane::DrawBeforeWidgetsHook();
  }
  void DrawAfterWidgetsHook() override { gLog.push_back(fTag + " after"); }
  std::string fTag;
};

// Deletes the widgets of a tree of panes, the deepest first.
void DeleteTree(KDXWidgetHost* host) {
  while (host->QueryNumberOfWidgets() > 0) {
    KDXWidget* w = host->GetNthWidget(host->QueryNumberOfWidgets() - 1);
    if (auto* pane = dynamic_cast<KDXWidgetPane*>(w)) DeleteTree(pane);
    host->RemoveNthWidget(host->QueryNumberOfWidgets() - 1);
  }
}

// The window of these tests: a root pane holding pane P at {20, 10, 210,
// 110} (a tall stripes widget inside, 200 x 400) and a scroll bar beside it.
class TreeWindow : public KDXWidgetPaneWindow {
 public:
  TreeWindow() : KDXWidgetPaneWindow(KDXRect(100, 100, 400, 300), KDXString("Tree"), documentProc, 0) {
    fPane = new HookedPane(KDXRect(20, 10, 210, 110), fRootPane, "P");
    fPane->SetDoIdle(true);
    fStripes = new Stripes(KDXRect(0, 0, 200, 400), fPane);
    fBar = new KDXScrollBarWidget(KDXRect(20, 215, 231, 110), KDXString("bar"), fRootPane);
    fPane->SetOwningWindow(this);
  }
  ~TreeWindow() override {
    fPane->SetVerticalScrollBar(nullptr);  // before the bar goes
    DeleteTree(fRootPane);
  }
  HookedPane* fPane;
  Stripes* fStripes;
  KDXScrollBarWidget* fBar;
};

struct WidgetPaneTest : ::testing::Test {
  vxo::test::WindowDesk desk{"panes"};
  void SetUp() override { gLog.clear(); }
  void TearDown() override {
    gWindowServer.SetFocusedWindow(nullptr);
    vxo::carbon::DisposeAllWindows();
  }
  // The window's rows of the pane's area, as 0xRRGGBB values.
  static std::vector<UInt32> PaneArea(TWind* w, const KDXRect& r) {
    std::vector<UInt32> v;
    for (SInt32 y = r.top; y < r.bottom; ++y)
      for (SInt32 x = r.left; x < r.right; ++x) v.push_back(WindowPixel(w, x, y));
    return v;
  }
};

}  // namespace

TEST_F(WidgetPaneTest, AClickOrAWheelStepOnTheEdgeMisses) {
  auto* w = new TreeWindow;
  w->Show();
  new RecordingWidget(KDXRect(0, 0, 200, 90), w->fPane, &gLog, "wheel");  // the pane owns it
  struct Case {
    KDXPoint p;
    bool hit;
  } cases[] = {{{10, 50}, false},  {{210, 50}, false}, {{100, 20}, false}, {{100, 110}, false},
               {{11, 50}, true},   {{209, 109}, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(w->fPane->HitTest(w, c.p), c.hit) << c.p.h << " " << c.p.v;
    EXPECT_EQ(w->fPane->HitTestWheel(c.p, 0, 1, 1, false), c.hit) << c.p.h << " " << c.p.v;
  }
  // Inside, the widget is hit at its content point; the edge leaves the last hit at -1.
  gLog.clear();
  EXPECT_TRUE(w->fPane->HitTest(w, KDXPoint(30, 40)));
  EXPECT_EQ(w->fPane->QueryLastHitWidget(), 1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"wheel hit 20 20 focus 0"}));
  w->fPane->HitTest(w, KDXPoint(10, 40));
  EXPECT_EQ(w->fPane->QueryLastHitWidget(), -1);
  // Through the window: its handler hands the wheel to the root pane's widgets.
  gLog.clear();
  const KDXPoint origin = vxo::test::ContentOrigin(w);
  EXPECT_EQ(vxo::test::SendWheel(w, {KDXPoint(origin.h + 60, origin.v + 70), 2, 1, 0, -1, false}), noErr);
  EXPECT_EQ(gLog, (std::vector<std::string>{"wheel wheel 50 50 modifiers 0 axis 1 delta 2 inverted 0"}));
  EXPECT_EQ(vxo::test::SendWindowEvent(w, kEventClassWindow, kEventWindowUpdate), noErr);
  EXPECT_EQ(vxo::test::SendWindowEvent(w, kEventClassWindow, kEventWindowDrawContent), noErr);
  EXPECT_EQ(vxo::test::SendWindowEvent(w, kEventClassWindow, kEventWindowBoundsChanged), eventNotHandledErr);
  delete w;
}

TEST_F(WidgetPaneTest, ScrollingTruncatesAndTheBarLimitsTheOffset) {
  auto* w = new TreeWindow;
  w->Show();
  w->fPane->ScrollVerticalTo(3);
  ASSERT_EQ(w->fPane->QueryVerticalScrollOffset(), 3);
  const size_t draws = w->fStripes->fClips.size();
  w->fPane->ScrollVerticalTo(3.9);  // still 3: nothing
  EXPECT_EQ(w->fStripes->fClips.size(), draws);
  EXPECT_EQ(w->fPane->QueryVerticalScrollOffset(), 3);

  w->fBar->SetMaximum(100);
  w->fPane->SetVerticalScrollBar(w->fBar);
  w->fPane->ScrollVerticalTo(250);
  EXPECT_LT(w->fPane->QueryVerticalScrollOffset(), 100);
  EXPECT_EQ(w->fPane->QueryVerticalScrollOffset(), SInt32(std::trunc(w->fBar->QueryValue())));
  // The bar moved by the user scrolls the pane through the adapter.
  w->fBar->SetValue(10, 1);
  EXPECT_EQ(w->fPane->QueryVerticalScrollOffset(), 10);
  w->fPane->SetVerticalScrollBar(nullptr);
  w->fBar->SetValue(20, 1);
  EXPECT_EQ(w->fPane->QueryVerticalScrollOffset(), 10);
  delete w;
}

TEST_F(WidgetPaneTest, ShiftWheelScrollsThePaneAndPlainWheelGoesToTheKnob) {
  auto* w = new TreeWindow;
  w->Show();
  auto* knob = new RecordingWidget(KDXRect(10, 10, 60, 40), w->fPane, &gLog, "knob");
  w->fBar->SetMaximum(200);
  w->fBar->SetStepSize(10);
  w->fBar->SetValue(50, 0);
  w->fPane->SetVerticalScrollBar(w->fBar);
  const KDXPoint overKnob(30, 40);  // content (20, 20) at offset 0
  gLog.clear();

  EXPECT_TRUE(w->fPane->HitTestWheel(overKnob, 0, 1, 2, false));
  EXPECT_EQ(gLog, (std::vector<std::string>{"knob wheel 20 20 modifiers 0 axis 1 delta 2 inverted 0"}));
  EXPECT_NEAR(w->fBar->QueryValue(), 50, 1e-6);

  gLog.clear();
  EXPECT_TRUE(w->fPane->HitTestWheel(overKnob, 0x0200, 1, 2, false));
  EXPECT_EQ(gLog, (std::vector<std::string>{"P before", "P after"}));  // the scroll's redraw, not the knob
  EXPECT_NEAR(w->fBar->QueryValue(), 30, 1e-6);  // 50 - 2 x 10
  EXPECT_EQ(w->fPane->QueryVerticalScrollOffset(), 30);

  // Away from the knob no widget takes it: the bar does; on the other axis nothing does.
  EXPECT_TRUE(w->fPane->HitTestWheel(KDXPoint(150, 90), 0, 1, -1, false));
  EXPECT_NEAR(w->fBar->QueryValue(), 40, 1e-6);
  EXPECT_FALSE(w->fPane->HitTestWheel(KDXPoint(150, 90), 0, 0, -1, false));
  (void)knob;
  delete w;
}

TEST_F(WidgetPaneTest, HiddenWidgetsAreNeitherDrawnNorIdledNorHit) {
  auto* w = new TreeWindow;
  w->Show();
  auto* inner = new RecordingWidget(KDXRect(0, 0, 200, 90), w->fPane, &gLog, "inner");
  gLog.clear();
  w->fPane->RedrawMe();
  w->Idle();
  w->fPane->HitTest(w, KDXPoint(50, 50));
  EXPECT_EQ(gLog, (std::vector<std::string>{"P before", "inner draw", "P after", "inner idle", "inner hit 40 30 focus 0"}));

  gLog.clear();
  w->fPane->ShowHideWidgets(0);
  w->Idle();
  w->fPane->HitTest(w, KDXPoint(50, 50));
  EXPECT_EQ(gLog, (std::vector<std::string>{"P before", "P after"}));
  // Its background is painted all the same.
  const UInt32 background = WindowPixel(w, 250, 150);
  EXPECT_EQ(WindowPixel(w, 50, 50), background);
  EXPECT_EQ(WindowPixel(w, 209, 109), background);
  (void)inner;
  delete w;
}

// A pane that counts how often it focuses the backing.
class CountingPane : public KDXWidgetPane {
 public:
  CountingPane(const KDXRect& b, KDXWidgetHost* host) : KDXWidgetPane(b, KDXString("counting"), host) {}
  void FocusBacking() override {
    ++fFocuses;
    KDXWidgetPane::FocusBacking();
  }
  int fFocuses = 0;
};

TEST_F(WidgetPaneTest, AnIdleTickSparesPanesWhoseWidgetsHaveNothingToDo) {
  // The pane's content is 200 x 60; a widget from row 100 on is out of view.
  struct Case {
    const char* name;
    bool plain, recording, recordingOutOfView;
    int focusesAfterFirstTick;
    std::vector<std::string> idled;
  } cases[] = {
      {"empty", false, false, false, 0, {}},
      {"only widgets without idle work", true, false, false, 0, {}},
      {"a widget with idle work", true, true, false, 2, {"seen idle", "seen idle"}},
      {"that widget scrolled out of view", true, false, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = new TreeWindow;
    w->Show();
    auto* pane = new CountingPane(KDXRect(120, 10, 210, 180), w->QueryRootPane());
    pane->SetDoIdle(true);
    if (c.plain) new KDXWidget(KDXRect(0, 0, 50, 20), KDXString("label"), pane);
    if (c.recording) new RecordingWidget(KDXRect(20, 0, 50, 40), pane, &gLog, "seen");
    if (c.recordingOutOfView) new RecordingWidget(KDXRect(100, 0, 50, 120), pane, &gLog, "unseen");
    pane->SetOwningWindow(w);
    w->Idle();  // the first tick finds out which widgets idle nothing
    pane->fFocuses = 0;
    gLog.clear();
    w->Idle();
    w->Idle();
    EXPECT_EQ(pane->fFocuses, c.focusesAfterFirstTick);
    EXPECT_EQ(gLog, c.idled);
    delete w;
  }
}

// A square in a grey of its value; it has idle work while the value
// differs from the one drawn.
class ValueWidget : public KDXWidget {
 public:
  ValueWidget(const KDXRect& b, KDXWidgetHost* host) : KDXWidget(b, KDXString("value"), host) {}
  static UInt32 Grey(int v) { return UInt32(v * 0x101010); }
  void Draw() override {
    const UInt16 grey = UInt16(fValue * 0x1010);
    const RGBColor c{grey, grey, grey};
    RGBForeColor(&c);
    KDXPaintRect(fBounds);
  }
  bool HasIdleWork() override { return fValue != fDrawn; }
  void Idle() override {
    gLog.push_back("idle " + std::to_string(fValue));
    fDrawn = fValue;
    Draw();  // the pane has focused its backing and shifted to its content
  }
  int fValue = 1, fDrawn = 0;
};

// A widget deep in panes that were spared the idle pass, because nothing
// in them had work, still redraws at the next tick once its value changes,
// and only its own square reaches the desktop.
TEST_F(WidgetPaneTest, AValueChangeInASparedPaneIsDrawnAtTheNextTick) {
  auto* w = new TreeWindow;
  w->Show();
  auto* outer = new CountingPane(KDXRect(120, 10, 210, 180), w->QueryRootPane());
  auto* inner = new CountingPane(KDXRect(10, 10, 60, 50), outer);
  for (CountingPane* p : {outer, inner}) p->SetDoIdle(true);
  new KDXWidget(KDXRect(30, 0, 40, 10), KDXString("label"), inner);
  auto* grey = new ValueWidget(KDXRect(0, 0, 20, 20), inner);
  outer->SetOwningWindow(w);
  w->Idle();  // draws value 1; the label is found to have no idle work
  w->Idle();
  vxo::display::TakeFrame();
  gLog.clear();
  outer->fFocuses = inner->fFocuses = 0;
  const KDXPoint origin = vxo::test::ContentOrigin(w);
  const KDXPoint square(10 + 10 + 5, 120 + 10 + 5);  // inside the square, in the window
  int shown = 1;
  for (int value : {1, 1, 5, 5, 5, 9}) {
    SCOPED_TRACE(value);
    const bool changed = value != shown;
    shown = value;
    grey->fValue = value;
    w->Idle();
    const std::vector<vxo::display::DisplayRect> frame = vxo::display::TakeFrame();
    EXPECT_EQ(WindowPixel(w, square.h, square.v), ValueWidget::Grey(value));
    EXPECT_EQ(frame.empty(), !changed);
    for (const auto& r : frame) {
      EXPECT_GE(r.left, origin.h + 20);
      EXPECT_GE(r.top, origin.v + 130);
      EXPECT_LE(r.right, origin.h + 40);
      EXPECT_LE(r.bottom, origin.v + 150);
    }
  }
  EXPECT_EQ(gLog, (std::vector<std::string>{"idle 5", "idle 9"}));
  // Focused on the two ticks of a change only (the inner pane focuses
  // through the outer one).
  EXPECT_EQ(inner->fFocuses, 2);
  EXPECT_EQ(outer->fFocuses, 2 * 2);
  // A widget that joins the spared pane is idled at the next tick.
  gLog.clear();
  new RecordingWidget(KDXRect(25, 0, 20, 35), inner, &gLog, "joined");
  w->Idle();
  EXPECT_EQ(gLog, (std::vector<std::string>{"joined idle"}));
  delete w;
}

// A pane that counts the ticks' questions whether it has idle work.
// (Rectangles here are top, left, right, bottom.)
class AskedPane : public KDXWidgetPane {
 public:
  AskedPane(const KDXRect& b, KDXWidgetHost* host) : KDXWidgetPane(b, KDXString("asked"), host) {
    SetDoIdle(true);
  }
  bool HasIdleWork() override {
    ++fAsks;
    return KDXWidgetPane::HasIdleWork();
  }
  int fAsks = 0;
};

// Panes holding only widgets without idle work stop being asked, the
// emptied chain up to the first pane with work; a widget that joins any of
// them is idled from the next tick, and once it leaves they rest again.
TEST_F(WidgetPaneTest, PanesWithNothingToIdleAreNoLongerAskedUntilTheirWidgetsChange) {
  auto* w = new TreeWindow;
  w->Show();
  auto* outer = new CountingPane(KDXRect(120, 10, 210, 180), w->QueryRootPane());
  outer->SetDoIdle(true);
  auto* middle = new AskedPane(KDXRect(0, 0, 80, 50), outer);
  auto* inner = new AskedPane(KDXRect(0, 0, 40, 30), middle);
  auto* empty = new AskedPane(KDXRect(0, 100, 140, 40), outer);
  new KDXWidget(KDXRect(0, 50, 70, 10), KDXString("label"), middle);
  new KDXWidget(KDXRect(0, 0, 20, 10), KDXString("label"), inner);
  auto* grey = new ValueWidget(KDXRect(0, 150, 170, 20), outer);  // keeps outer asked
  outer->SetOwningWindow(w);
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) w->Idle();
  };
  auto asks = [&](int n) {
    for (AskedPane* p : {middle, inner, empty}) p->fAsks = 0;
    ticks(n);
    return std::vector<int>{middle->fAsks, inner->fAsks, empty->fAsks};
  };
  ticks(3);  // the labels idle once and are set aside, then the panes
  EXPECT_EQ(asks(3), (std::vector<int>{0, 0, 0}));
  gLog.clear();
  grey->fValue = 4;
  ticks(1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"idle 4"}));

  gLog.clear();
  auto* joined = new RecordingWidget(KDXRect(10, 0, 40, 30), inner, &gLog, "joined");
  ticks(2);
  EXPECT_EQ(gLog, (std::vector<std::string>{"joined idle", "joined idle"}));
  const std::vector<int> asked = asks(1);
  EXPECT_GT(asked[0], 0);
  EXPECT_GT(asked[1], 0);
  inner->RemoveWidget(joined);
  ticks(2);
  EXPECT_EQ(asks(3), (std::vector<int>{0, 0, 0}));

  gLog.clear();
  new RecordingWidget(KDXRect(0, 0, 20, 20), empty, &gLog, "late");
  ticks(1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"late idle"}));
  delete w;
}

TEST_F(WidgetPaneTest, AFrozenParentHoldsEveryChild) {
  auto* w = new TreeWindow;
  w->Show();
  auto* child = new HookedPane(KDXRect(5, 5, 100, 60), w->fPane, "C");
  auto* grandchild = new HookedPane(KDXRect(2, 2, 50, 30), child, "G");
  child->SetOwningWindow(w);
  w->RefreshWindow();
  gLog.clear();
  w->fPane->Freeze();
  EXPECT_TRUE(child->IsFrozen());
  EXPECT_TRUE(grandchild->IsFrozen());
  child->RedrawMe();
  child->Draw();
  grandchild->Draw();
  grandchild->RedrawMe();
  EXPECT_TRUE(gLog.empty());
  w->fPane->Unfreeze();
  child->RedrawMe();
  EXPECT_EQ(gLog, (std::vector<std::string>{"C before", "G before", "G after", "C after"}));
  delete w;
}

TEST_F(WidgetPaneTest, AScrollRedrawsOnlyTheUncoveredBandAndMatchesAFullRedraw) {
  auto* w = new TreeWindow;
  w->Show();
  w->RefreshWindow();
  const KDXRect area(20, 10, 210, 110);
  // Drawn in the pane windows' font: 9 points, bold.
  EXPECT_EQ(w->fStripes->fTextSize, 9);
  EXPECT_TRUE(w->fStripes->fTextFace & bold);
  struct Step {
    SInt32 to;
    KDXRect band;  // the clip the stripes were drawn under, content coordinates
  } steps[] = {{7, {90, 0, 200, 97}}, {40, {97, 0, 200, 130}}, {12, {12, 0, 200, 40}}};
  for (const Step& s : steps) {
    w->fStripes->fClips.clear();
    w->fPane->ScrollVerticalTo(s.to);
    ASSERT_EQ(w->fStripes->fClips.size(), 1u) << s.to;
    EXPECT_EQ(w->fStripes->fClips[0], s.band) << s.to;
    const std::vector<UInt32> scrolled = PaneArea(w, area);
    w->fPane->RedrawMe();
    EXPECT_EQ(PaneArea(w, area), scrolled) << s.to;
    EXPECT_EQ(WindowPixel(w, 100, 21), Stripes::Colour(1 + s.to)) << s.to;
  }
  delete w;
}

TEST_F(WidgetPaneTest, TheWindowAnswersItsColoursAndReadsTheGraphBackgroundOnce) {
  vxo::test::FreshHome home("panecolours");
  auto* app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  UpdatePreference('bkgn', RGBColor{0x1111, 0x2222, 0x3333}, 'colr');
  auto* w = new TreeWindow;
  RGBColor c{1, 2, 3};
  w->fPane->QueryGraphBackgroundColor(c);
  EXPECT_EQ(c.red, 0x1111);
  EXPECT_EQ(c.blue, 0x3333);
  UpdatePreference('bkgn', RGBColor{0x7777, 0x7777, 0x7777}, 'colr');
  w->fPane->QueryGraphBackgroundColor(c);
  EXPECT_EQ(c.red, 0x1111);

  struct Case {
    long index;
    RGBColor want;
  } traces[] = {{0, {0, 0xFFFF, 0}}, {1, {0xFFFF, 0, 0}}, {2, {1, 2, 3}}, {3, {0, 0, 0xFFFF}}};
  for (const Case& t : traces) {
    c = RGBColor{1, 2, 3};
    w->fPane->QueryTraceColor(c, t.index);
    EXPECT_EQ(c.red, t.want.red) << t.index;
    EXPECT_EQ(c.green, t.want.green) << t.index;
    EXPECT_EQ(c.blue, t.want.blue) << t.index;
  }
  w->fPane->QuerySoftShadowColor(c);
  EXPECT_EQ(c.red, 0xBB00);
  w->fPane->QueryNeutralColor(c);
  EXPECT_EQ(c.red, 0xE000);
  EXPECT_EQ(w->GetWindowType(), 'wdPw');

  // A pane with neither parent nor window: the host defaults, traces left alone.
  KDXWidgetPane lone(KDXRect(0, 0, 10, 10), KDXString("lone"), nullptr);
  c = RGBColor{1, 2, 3};
  lone.QueryTraceColor(c, 0);
  EXPECT_EQ(c.red, 1);
  EXPECT_EQ(c.green, 2);
  lone.QueryNeutralColor(c);
  RGBColor base;
  lone.KDXWidgetHost::QueryNeutralColor(base);
  EXPECT_EQ(c.red, base.red);
  EXPECT_EQ(lone.QueryBacking(), nullptr);
  delete w;
  delete app;
  EnablePreferenceFlushing(false);
}

TEST_F(WidgetPaneTest, DrawingRangesRunThroughTheLastWidget) {
  auto* w = new TreeWindow;
  w->Show();
  KDXWidgetPane* pane = new KDXWidgetPane(KDXRect(0, 0, 300, 200), KDXString("five"), w->QueryRootPane());
  pane->SetOwningWindow(w);
  std::vector<RecordingWidget*> five;
  for (int i = 0; i < 5; ++i)
    five.push_back(new RecordingWidget(KDXRect(10, 10 + 40 * i, 40 + 40 * i, 30), pane, &gLog, std::to_string(i)));
  struct Case {
    long first, last;
    std::vector<std::string> want;
  } cases[] = {{0, -1, {"0 draw", "1 draw", "2 draw", "3 draw", "4 draw"}},
               {1, 3, {"1 draw", "2 draw"}},
               {-2, 9, {"0 draw", "1 draw", "2 draw", "3 draw", "4 draw"}},
               {3, 5, {"3 draw", "4 draw"}},
               {2, 2, {}}};
  w->FocusBacking();
  for (const Case& c : cases) {
    gLog.clear();
    pane->DrawWidgets(c.first, c.last);
    EXPECT_EQ(gLog, c.want) << c.first << " " << c.last;
  }
  // A widget whose bounds leave no clip is not drawn.
  gLog.clear();
  {
    SaveClip clip(Rect{0, 0, 30, 90}, 0);
    pane->DrawWidgets();
  }
  EXPECT_EQ(gLog, (std::vector<std::string>{"0 draw", "1 draw"}));
  w->UnfocusBacking();
  delete w;
}

TEST_F(WidgetPaneTest, OriginGuardsKeepTheClipOverTheSamePixels) {
  CGrafPtr port = vxo::qd::NewOffscreenPort(Rect{0, 0, 100, 100});
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(port);
  const Rect start{10, 20, 30, 40}, plane{-32767, -32767, 32767, 32767};
  ClipRect(&start);
  auto origin = [] {
    GrafPtr p = nullptr;
    GetPort(&p);
    Rect b;
    GetPortBounds(p, &b);
    return KDXPoint(b.left, b.top);
  };
  auto clip = [] {
    RgnHandle r = SaveClip::QueryCurrentClip();
    Rect b;
    GetRegionBounds(r, &b);
    DisposeRgn(r);
    return KDXRect(b);
  };
  {
    KDXPortOriginShifter shift(5, 7, true);
    EXPECT_EQ(origin(), KDXPoint(-5, -7));
    EXPECT_EQ(clip(), KDXRect(3, 15, 35, 23));  // top, left, right, bottom
    {
      KDXPortOriginSetter absolute(2, 3, false, true);
      EXPECT_EQ(origin(), KDXPoint(-2, -3));
      EXPECT_EQ(clip(), KDXRect(7, 18, 38, 27));
    }
    EXPECT_EQ(origin(), KDXPoint(-5, -7));
    EXPECT_EQ(clip(), KDXRect(3, 15, 35, 23));
    KDXPortOriginSetter same(5, 7, false, true);  // already there: nothing
    EXPECT_EQ(origin(), KDXPoint(-5, -7));
  }
  EXPECT_EQ(origin(), KDXPoint(0, 0));
  EXPECT_EQ(clip(), KDXRect(10, 20, 40, 30));
  { KDXPortOriginShifter kept(4, 4, false); }
  EXPECT_EQ(origin(), KDXPoint(-4, -4));
  EXPECT_EQ(clip(), KDXRect(6, 16, 36, 26));

  // ScrollRect answers the part it uncovered and erases it.
  ::SetOrigin(0, 0);
  ClipRect(&plane);
  RgnHandle band = NewRgn();
  const Rect r{10, 10, 50, 60};
  ScrollRect(&r, 0, -8, band);
  Rect b;
  GetRegionBounds(band, &b);
  EXPECT_EQ(KDXRect(b), KDXRect(42, 10, 60, 50));
  ScrollRect(&r, 0, 0, band);
  EXPECT_TRUE(EmptyRgn(band));
  DisposeRgn(band);
  SetPort(saved);
  vxo::qd::DisposeOffscreenPort(port);
}

TEST_F(WidgetPaneTest, TheFocusedWidgetComesBackWithTheNextClick) {
  auto* w = new TreeWindow;
  auto* other = new TreeWindow;
  w->Show();
  auto* field = new RecordingWidget(KDXRect(150, 30, 130, 180), w->QueryRootPane(), &gLog, "field", true);
  w->SetKeyboardFocus(field);
  EXPECT_EQ(gWindowServer.GetFocusedWindow(), w);
  other->TWind::Focus();  // w loses the focus and keeps the widget
  EXPECT_EQ(w->QuerySavedFocus(), field);
  EXPECT_EQ(w->QueryRootPane()->QueryKeyboardFocus(), nullptr);
  gLog.clear();
  const KDXPoint origin = vxo::test::ContentOrigin(w);
  w->HitTest(Point{SInt16(origin.v + 160), SInt16(origin.h + 50)});
  EXPECT_EQ(gLog, (std::vector<std::string>{"field hit 50 160 focus 1"}));
  EXPECT_EQ(gWindowServer.GetFocusedWindow(), w);
  delete other;
  delete w;
}
