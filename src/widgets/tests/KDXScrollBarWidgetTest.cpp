// The scroll bar on the bench: its fractions and reports, the theme's
// geometry, and tracking of arrows, pages and thumb by injected events on
// the virtual clock, the thumb's place checked with numpy.
#include "widgets/KDXScrollBarWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr UInt32 kDarkArrow = 0x444444, kWhite = 0xFFFFFF;

// Counts its draws; journals the bar's own callback as "bar = VALUE".
class Bar : public KDXScrollBarWidget {
 public:
  Bar(const KDXRect& bounds, WidgetBench& bench) : KDXScrollBarWidget(bounds, KDXString("bar"), &bench) {
    SetReference(this);
    SetHelper(Changed);
    fJournal = &bench.Log();
  }
  void Draw() override {
    ++fDraws;
    KDXScrollBarWidget::Draw();
  }
  static void Changed(void* reference, double value) {
    auto* bar = static_cast<Bar*>(reference);
    bar->fValues.push_back(value);
    char text[64];
    std::snprintf(text, sizeof text, "bar = %.9g", value);
    bar->fJournal->Add(text);
    if (bar->fProbe) bar->fProbes.push_back(bar->fProbe());
  }
  int fDraws = 0;
  std::vector<double> fValues;
  Journal* fJournal = nullptr;
  // Run at each report, inside the tracking loop.
  std::function<UInt32()> fProbe;
  std::vector<UInt32> fProbes;
};

struct ScrollBarTest : ::testing::Test {
  WidgetBench bench{260, 240};
  Journal& log = bench.Log();
  RecordedParameter param{log, "p"};

  // A vertical bar 16 x 200 at (20, 10): arrows 10 ... 26 and 194 ... 210,
  // the track between them, 168 pixels.
  Bar* Vertical(double maximum = 100, double span = 10) {
    auto* bar = new Bar(KDXRect(10, 20, 36, 210), bench);
    bar->SetGenericParameterHelper(RecordedParameter::Helper, &param);
    bar->SetMaximum(maximum);
    bar->SetSpan(span);
    bench.DrawAll();
    log.Clear();
    return bar;
  }
  std::vector<std::string> Lines() const { return log.Lines(); }
};

// The thumb as the theme lays it out for the bar now.
Rect Thumb(const KDXScrollBarWidget& bar) {
  ThemeTrackDrawInfo info;
  bar.FillTrackInfo(info);
  RgnHandle rgn = NewRgn();
  GetThemeTrackThumbRgn(&info, rgn);
  Rect r;
  GetRegionBounds(rgn, &r);
  DisposeRgn(rgn);
  return r;
}

}  // namespace

TEST_F(ScrollBarTest, OrientationFollowsTheBounds) {
  struct Case {
    KDXRect bounds;
    bool horizontal;
  } cases[] = {
      {KDXRect(0, 0, 100, 16), true},   // less tall than wide
      {KDXRect(0, 0, 16, 100), false},
      {KDXRect(0, 0, 40, 40), false},   // square: vertical
      {KDXRect(0, 0, 41, 40), true},
  };
  for (const Case& c : cases) {
    KDXScrollBarWidget bar(c.bounds, KDXString("b"), nullptr);
    EXPECT_EQ(bar.QueryIsHorizontal(), c.horizontal) << c.bounds.right << "x" << c.bounds.bottom;
  }
  // The arrows take the pictures' sizes: one step is one pixel of the travel between them.
  KDXRect arrow;
  KDXScrollBarWidget::fUpArrowImage->QueryBounds(arrow);
  EXPECT_EQ(arrow.Height(), kThemeScrollBarArrowLength) << "the theme and the pictures disagree";
}

TEST_F(ScrollBarTest, SetValueClampsToTheTravelAndReportsEveryChangeOnce) {
  Bar* bar = Vertical(100, 10);  // position 0 ... 0.9
  const int draws = bar->fDraws;
  struct Case {
    double value, position;
    bool reports;
  } cases[] = {
      {-5, 0, false},      // below the minimum: the start, where it already is
      {40, 0.4, true},
      {40, 0.4, false},    // the same position again: nothing
      {95, 0.9, true},     // above maximum - span: the end
      {1000, 0.9, false},
      {-1, 0, true},
  };
  for (const Case& c : cases) {
    log.Clear();
    bar->SetValue(c.value, 1);
    EXPECT_DOUBLE_EQ(bar->QueryPosition(), c.position) << c.value;
    EXPECT_EQ(log.Lines().size(), c.reports ? 2u : 0u) << c.value;
  }
  EXPECT_EQ(bar->fDraws - draws, 3) << "one draw per moved position";
  // Reports and QueryValue: minimum + range x position + 1e-7.
  bar->SetMinimum(20);  // the position stays, nothing is reported
  log.Clear();
  bar->SetValue(56, 1);
  const double expected = 20 + 80 * ((56.0 - 20) / 80) + 1e-7;
  EXPECT_DOUBLE_EQ(bar->QueryValue(), expected);
  ASSERT_EQ(bar->fValues.size(), 4u);
  EXPECT_DOUBLE_EQ(bar->fValues.back(), expected);
  EXPECT_DOUBLE_EQ(param.Values().back(), expected);
  EXPECT_EQ(log.Lines().front(), "bar = 56.0000001") << "the bar's own callback first";
  EXPECT_EQ(bar->QueryIntValue(), 56);
  bar->SetValue(30, 0);  // without notify: moved, not reported
  EXPECT_EQ(bar->fValues.size(), 4u);
  EXPECT_DOUBLE_EQ(bar->QueryValue(), 30 + 1e-7);
}

TEST_F(ScrollBarTest, ASpanAboveTheRangeFillsTheBarAndReportsTheMove) {
  Bar* bar = Vertical(100, 10);
  bar->SetValue(50, 0);
  log.Clear();
  bar->SetSpan(250);
  EXPECT_DOUBLE_EQ(bar->QuerySpan(), 100);
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"bar = 1e-07", "p = 1e-07"}));
  // A span that still fits leaves the thumb where it is.
  bar->SetSpan(20);
  bar->SetValue(30, 0);
  log.Clear();
  bar->SetSpan(50);
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0.3);
  EXPECT_TRUE(Lines().empty());
  // The fractions stay when the range changes: span and step scale with it.
  bar->SetStepSize(5);
  bar->SetMaximum(200);
  EXPECT_DOUBLE_EQ(bar->QuerySpan(), 100);
  EXPECT_DOUBLE_EQ(bar->QueryStepSize(), 10);
  EXPECT_FALSE(bar->QueryIsNearMax());
  bar->SetValue(200, 0);
  EXPECT_TRUE(bar->QueryIsNearMax());
}

// Nothing to scroll: the thumb fills the track between the arrows, for
// the defaults' small range as for a large one.
TEST_F(ScrollBarTest, WhenNothingScrollsTheThumbFillsTheTrack) {
  for (double maximum : {1.0, 100.0, 5000.0}) {
    Bar* bar = Vertical(maximum, maximum);
    const Rect thumb = Thumb(*bar);
    EXPECT_EQ(thumb.top, 26) << maximum;
    EXPECT_EQ(thumb.bottom, 194) << maximum;
    bench.RemoveWidget(bar);
  }
  // Something to scroll: a thumb shorter than the track.
  const Rect part = Thumb(*Vertical(100, 50));
  EXPECT_LT(part.bottom - part.top, 168);
  EXPECT_GT(part.bottom - part.top, 60);
}

TEST_F(ScrollBarTest, WithoutAStepOneStepIsOnePixelOfTravel) {
  Bar* bar = Vertical(100, 10);
  // Travel: 200 - 2 x 16 = 168 pixels.
  EXPECT_DOUBLE_EQ(bar->QueryStepSize(), 100.0 / 168);
  bar->SetWidgetBounds(KDXRect(10, 20, 36, 110));  // 68 pixels of travel
  EXPECT_DOUBLE_EQ(bar->QueryStepSize(), 100.0 / 68);
  bar->SetStepSize(3);
  bar->SetWidgetBounds(KDXRect(10, 20, 36, 210));
  EXPECT_DOUBLE_EQ(bar->QueryStepSize(), 3) << "a step that was set stays";
  // A bar shorter than its two arrows has no travel: a step is all of it,
  // not a division by zero or a step backwards.
  KDXScrollBarWidget stub(KDXRect(0, 0, 16, 20), KDXString("stub"), nullptr);
  stub.SetMaximum(50);
  EXPECT_DOUBLE_EQ(stub.QueryStepSize(), 50);
}

// Where the theme puts the parts of a vertical and a horizontal bar, and
// how its arrows look in each press state.
TEST_F(ScrollBarTest, TheThemesPartsAndPressStates) {
  Bar* bar = Vertical(100, 10);
  bar->SetValue(45, 0);
  const Rect thumb = Thumb(*bar);
  ThemeTrackDrawInfo info;
  bar->FillTrackInfo(info);
  const Rect bounds{10, 20, 210, 36};
  struct Case {
    Point p;
    ControlPartCode arrows, track;
  } cases[] = {
      {{11, 28}, kAppearancePartUpButton, 0},
      {{25, 28}, kAppearancePartUpButton, 0},
      {{26, 28}, 0, kAppearancePartPageUpArea},
      {{SInt16(thumb.top), 28}, 0, kAppearancePartIndicator},
      {{SInt16(thumb.bottom), 28}, 0, kAppearancePartPageDownArea},
      {{193, 28}, 0, kAppearancePartPageDownArea},
      {{194, 28}, kAppearancePartDownButton, 0},
      {{100, 40}, 0, 0},  // beside the bar
  };
  for (const Case& c : cases) {
    ControlPartCode part = -1;
    HitTestThemeScrollBarArrows(&bounds, kThemeTrackActive, 0, false, c.p, nullptr, &part);
    EXPECT_EQ(part, c.arrows) << c.p.v;
    HitTestThemeTrack(&info, c.p, &part);
    EXPECT_EQ(part, c.track) << c.p.v;
  }
  ControlPartCode part = -1;
  EXPECT_FALSE(HitTestThemeScrollBarArrows(&bounds, kThemeTrackDisabled, 0, false, Point{11, 28}, nullptr, &part));
  // Horizontal: left and right arrows.
  const Rect across{100, 20, 116, 220};
  HitTestThemeScrollBarArrows(&across, kThemeTrackActive, 0, true, Point{108, 25}, nullptr, &part);
  EXPECT_EQ(part, kAppearancePartUpButton);
  HitTestThemeScrollBarArrows(&across, kThemeTrackActive, 0, true, Point{108, 215}, nullptr, &part);
  EXPECT_EQ(part, kAppearancePartDownButton);
  // Press states: outer and inner ones draw the arrow of their end pressed.
  struct Press {
    ThemeTrackPressState state;
    UInt32 up, down;
  } presses[] = {
      {0, 0xFFFFFF, 0xFFFFFF},
      {kThemeLeftOutsideArrowPressed, 0x444444, 0xFFFFFF},
      {kThemeLeftInsideArrowPressed, 0x444444, 0xFFFFFF},
      {kThemeRightInsideArrowPressed, 0xFFFFFF, 0x444444},
      {kThemeRightOutsideArrowPressed, 0xFFFFFF, 0x444444},
  };
  for (const Press& p : presses) {
    bench.FocusBacking();
    DrawThemeScrollBarArrows(&bounds, kThemeTrackActive, p.state, false, nullptr);
    bench.UnfocusBacking();
    EXPECT_EQ(bench.BackingPixel(22, 12), p.up) << int(p.state);
    EXPECT_EQ(bench.BackingPixel(22, 196), p.down) << int(p.state);
  }
}

TEST_F(ScrollBarTest, TheWheelStepsOnItsOwnAxisAndHitsOnEither) {
  Bar* bar = Vertical(100, 10);
  bar->SetStepSize(4);
  bar->SetValue(40, 0);
  const KDXPoint in(28, 100);
  // Horizontal wheel on a vertical bar: hit, nothing moves.
  EXPECT_TRUE(bar->HitTestWheel(in, 0, 0, -1, false));
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0.4);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(bar->HitTestWheel(in, 0, 1, -1, false));  // a negative delta steps on
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0.44);
  EXPECT_TRUE(bar->HitTestWheel(in, 0, 1, 2, false));   // any other back
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0.4);
  EXPECT_EQ(log.Lines().size(), 4u);
  EXPECT_FALSE(bar->HitTestWheel(KDXPoint(20, 100), 0, 1, -1, false)) << "on the edge is outside";
  bar->SetEnable(0);
  EXPECT_FALSE(bar->HitTestWheel(in, 0, 1, -1, false));
  // Through the window's wheel event, as the desktop sends it.
  bar->SetEnable(1);
  bench.Run({Wheel(in, -1)});
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0.44);
}

TEST_F(ScrollBarTest, ADestroyedAdapterLeavesTheBarWithoutCallback) {
  struct Adapter : KDXScrollBarAdapter {
    using KDXScrollBarAdapter::KDXScrollBarAdapter;
    void ValueChanged(double value) override { values.push_back(value); }
    std::vector<double> values;
  };
  Bar* bar = Vertical(100, 10);
  auto* adapter = new Adapter(bar);
  EXPECT_EQ(adapter->QueryScrollBar(), bar);
  bar->SetValue(10, 1);
  ASSERT_EQ(adapter->values.size(), 1u);
  EXPECT_DOUBLE_EQ(adapter->values[0], 10 + 1e-7);
  delete adapter;
  EXPECT_EQ(bar->QueryHelper(), nullptr);
  bar->SetValue(20, 1);  // only the generic-parameter callback is left
  EXPECT_EQ(param.Values().size(), 2u);
  Adapter none(nullptr);  // without a bar it binds nothing
  EXPECT_EQ(none.QueryScrollBar(), nullptr);
}

TEST_F(ScrollBarTest, TheCreatorBuildsABarOfTheBoundsOrientation) {
  KDXWidget* w = KDXScrollbarCreator(KDXRect(200, 10, 250, 216), KDXString("Horizontal Scrollbar"), &bench, nullptr);
  auto* bar = dynamic_cast<KDXScrollBarWidget*>(w);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->QueryIsHorizontal());
  EXPECT_EQ(w->QueryWidgetHost(), &bench);
  EXPECT_EQ(bench.GetNthWidget(bench.QueryNumberOfWidgets() - 1), w);
}

// The theme's record: the integer track is the bar's range scaled into
// 0 ... 7340032 with a top value of at least one, so the defaults give
// finite numbers and the view size never wraps.
TEST_F(ScrollBarTest, TheTrackRecordScalesTheRangeWithATopOfAtLeastOne) {
  struct Case {
    double minimum, maximum, span, value;
    SInt32 min, max, view;
    bool horizontal;
  } cases[] = {
      // The defaults: 0 ... 1, span 0.25; the top would be trunc(0.75) = 0.
      {0, 1, 0.25, 0, 0, 7340032, 1835008, false},
      {0, 100, 10, 45, 0, 7340032, 815559, false},
      // A huge view against a top of 1 saturates instead of going negative.
      {0, 1000, 999.9, 0, 0, 7340032, 2147483647, false},
  };
  for (const Case& c : cases) {
    KDXScrollBarWidget bar(KDXRect(0, 0, 16, 100), KDXString("b"), nullptr);
    bar.SetMinimum(c.minimum);
    bar.SetMaximum(c.maximum);
    bar.SetSpan(c.span);
    bar.SetValue(c.value, 0);
    ThemeTrackDrawInfo info;
    bar.FillTrackInfo(info);
    EXPECT_EQ(info.min, c.min) << c.maximum;
    EXPECT_EQ(info.max, c.max) << c.maximum;
    EXPECT_EQ(info.trackInfo.scrollbar.viewsize, c.view) << c.maximum;
    EXPECT_EQ(info.attributes, kThemeTrackShowThumb);
    EXPECT_GE(info.value, info.min);
    EXPECT_LE(info.value, info.max);
  }
}

// A held arrow steps once a pass (one tick) while the mouse is on it, drawn
// pressed, and stops while it is off; leaving does not end the tracking.
TEST_F(ScrollBarTest, AHeldArrowStepsOncePerPassWhileTheMouseIsOnIt) {
  Bar* bar = Vertical(100, 10);
  bar->SetStepSize(1);
  bar->fProbe = [this] { return bench.BackingPixel(22, 195); };  // inside the down arrow's frame
  const KDXPoint down(28, 200), off(100, 200);
  bench.Run({Press(down), Wait(10), MoveMouse(off), Wait(10), MoveMouse(down), Wait(5), ReleaseAt(down)});
  const size_t steps = bar->fValues.size();
  // One step a tick: 11 ticks from the press to the move off, 6 from the
  // move back to the release.
  EXPECT_EQ(steps, 17u);
  for (size_t i = 0; i < steps; ++i) EXPECT_NEAR(bar->fValues[i], double(i + 1), 1e-6) << i;
  for (UInt32 p : bar->fProbes) EXPECT_EQ(p, kDarkArrow) << "the arrow is drawn pressed while it steps";
  EXPECT_EQ(bench.BackingPixel(22, 195), kWhite) << "and plain after the release";
  EXPECT_EQ(bar->fDownArrowPressed, 0);
  EXPECT_EQ(param.Values().size(), steps);

  // The up arrow steps back, and stops at the start.
  bar->fProbe = nullptr;
  bar->fValues.clear();
  bench.Run({Press(KDXPoint(28, 15)), Wait(30), ReleaseAt(KDXPoint(28, 15))});
  EXPECT_EQ(bar->fValues.size(), steps);
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0);
}

// A held page moves by the span until the thumb reaches the mouse.
TEST_F(ScrollBarTest, AHeldPageMovesBySpanUntilTheThumbReachesTheMouse) {
  Bar* bar = Vertical(100, 10);
  const KDXPoint page(28, 150);
  bench.Run({Press(page), Wait(20), ReleaseAt(page)});
  ASSERT_FALSE(bar->fValues.empty());
  for (size_t i = 0; i < bar->fValues.size(); ++i) EXPECT_NEAR(bar->fValues[i], 10.0 * double(i + 1), 1e-6) << i;
  const Rect thumb = Thumb(*bar);
  EXPECT_TRUE(thumb.top <= page.v && page.v < thumb.bottom) << "thumb " << thumb.top << " ... " << thumb.bottom;
  // Paging back from below the thumb's start.
  bar->fValues.clear();
  bench.Run({Press(KDXPoint(28, 40)), Wait(20), ReleaseAt(KDXPoint(28, 40))});
  ASSERT_FALSE(bar->fValues.empty());
  EXPECT_LT(bar->fValues.back(), 70);
}

// A quick click, its release already queued when the press is handled,
// steps once: an arrow by the step, the trough by the span.
TEST_F(ScrollBarTest, AQuickClickStepsOnceOnAnArrowOrInTheTrough) {
  struct Case {
    const char* part;
    KDXPoint at;
    double value;
  } cases[] = {
      {"down arrow", KDXPoint(28, 200), 21},
      {"up arrow", KDXPoint(28, 15), 19},
      {"trough below the thumb", KDXPoint(28, 150), 30},
      {"trough above the thumb", KDXPoint(28, 30), 10},
  };
  Bar* bar = Vertical(100, 10);
  bar->SetStepSize(1);
  for (const Case& c : cases) {
    bar->SetValue(20, 0);
    bar->fValues.clear();
    bench.Run({QuickClick(c.at)});
    ASSERT_EQ(bar->fValues.size(), 1u) << c.part;
    EXPECT_NEAR(bar->fValues[0], c.value, 1e-6) << c.part;
    EXPECT_EQ(bar->fDownArrowPressed + bar->fUpArrowPressed, 0) << c.part;
  }
}

// A thumb drag: the position is ((mouse - grab offset - drag start) /
// (drag length - thumb length)) x (1 - span), clamped; numpy computes it
// from the numbers the test saw, and finds the thumb drawn there.
TEST_F(ScrollBarTest, AThumbDragEndsWhereNumpyPutsIt) {
  Bar* bar = Vertical(100, 10);
  bar->SetValue(20, 0);
  const Rect before = Thumb(*bar);
  const KDXPoint grab(28, SInt32(before.top + 5));
  const std::vector<SInt32> moves{before.top + 20, before.top + 61, before.top + 90};
  std::vector<BenchStep> steps{Press(grab)};
  for (SInt32 v : moves) steps.push_back(MoveMouse(KDXPoint(30, v)));
  steps.push_back(ReleaseAt(KDXPoint(30, moves.back())));
  bench.Run(steps);
  ASSERT_EQ(bar->fValues.size(), moves.size()) << "one report per move";
  ThemeTrackDrawInfo info;
  bar->FillTrackInfo(info);
  const Rect after = Thumb(*bar);
  const std::string png = bench.Snapshot("dragged");
  ASSERT_FALSE(png.empty());
  char position[64], value[64];
  std::snprintf(position, sizeof position, "%.17g", bar->QueryPosition());
  std::snprintf(value, sizeof value, "%.17g", bar->fValues.back());
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/scrollbar.py",
                           {"drag", png, std::to_string(moves.back()), std::to_string(grab.v - before.top),
                            "26", "168", std::to_string(before.bottom - before.top), "0.1", "0", "100", position,
                            value, std::to_string(info.value), std::to_string(info.min), std::to_string(info.max),
                            std::to_string(info.trackInfo.scrollbar.viewsize), "10", "20", "36", "210"},
                           &out),
            0)
      << out;
  EXPECT_GT(after.top, before.top + 60) << "the thumb followed the mouse";
  // Dragged past the end the position stops at 1 - span.
  bench.Run({Press(KDXPoint(28, after.top + 2)), MoveMouse(KDXPoint(28, 230)), ReleaseAt(KDXPoint(28, 230))});
  EXPECT_DOUBLE_EQ(bar->QueryPosition(), 0.9);
  // A thumb that fills its track does not move, also when the mouse moves
  // only across (0 / 0 would have made the position NaN).
  bar->SetSpan(100);
  bar->fValues.clear();
  bench.Run({Press(KDXPoint(28, 100)), MoveMouse(KDXPoint(30, 100)), MoveMouse(KDXPoint(30, 150)),
             ReleaseAt(KDXPoint(30, 150))});
  EXPECT_EQ(bar->QueryPosition(), 0.0);
  EXPECT_TRUE(bar->fValues.empty());
}
