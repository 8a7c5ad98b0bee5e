// The widget on the bench: hits, its label and when it is drawn, shadowed
// boxes checked with numpy on the desktop's PNG, gestures and the typed
// value filters.
#include "widgets/KDXWidget.h"

#include <gtest/gtest.h>

#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXTimeout.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/tests/TestWidgets.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr UInt32 kNeutral = 0xD0D0D0;

struct WidgetTest : ::testing::Test {
  WidgetBench bench{200, 120};
  Journal& log = bench.Log();
};

}  // namespace

TEST_F(WidgetTest, OnlyAShownEnabledWidgetHitsAndOnlyStrictlyInside) {
  auto* w = new KDXWidget(KDXRect(10, 20, 60, 40), KDXString("w"), &bench);
  struct Case {
    KDXPoint p;
    bool hits;
  } cases[] = {
      {{40, 25}, true},  {{21, 11}, true},  {{59, 39}, true},   // inside, by the corners
      {{20, 25}, false}, {{60, 25}, false},                      // on the left and right edges
      {{40, 10}, false}, {{40, 40}, false},                      // on the top and bottom edges
      {{19, 25}, false}, {{40, 41}, false},                      // outside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(w->WouldHit(c.p), c.hits) << c.p.h << "," << c.p.v;
    EXPECT_EQ(w->HitTest(nullptr, c.p), c.hits) << c.p.h << "," << c.p.v;
  }
  w->fVisible = 0;
  EXPECT_FALSE(w->WouldHit(KDXPoint(40, 25)));
  w->fVisible = 1;
  EXPECT_EQ(w->SetEnable(0), 1);
  EXPECT_FALSE(w->HitTest(nullptr, KDXPoint(40, 25)));
  EXPECT_EQ(w->SetEnable(1), 0);
  EXPECT_TRUE(w->HitTest(nullptr, KDXPoint(40, 25)));
}

// Nothing before the host's first full draw, nothing while it is frozen;
// hiding erases all the same, with the theme background.
TEST_F(WidgetTest, ALabelDrawsOnlyOnceItsHostHasDrawnItAndNotWhileFrozen) {
  auto* w = new JournalWidget(KDXRect(20, 10, 110, 40), "Label", &bench, log);
  const UInt32 theme = WidgetBench::ThemeBackground();
  ASSERT_NE(theme, kNeutral);
  w->Refresh();
  w->SetWidgetBounds(KDXRect(20, 10, 120, 40));
  EXPECT_EQ(bench.BackingPixel(15, 30), kNeutral);
  EXPECT_EQ(w->fCustomFont, nullptr) << "no font is made before the first draw";

  w->ShowHide(0);  // erases at once, though never drawn
  EXPECT_EQ(bench.ScreenPixel(15, 30), theme);
  w->ShowHide(1);

  bench.DrawAll();
  EXPECT_NE(w->fCustomFont, nullptr);
  const std::string drawn = bench.Snapshot("drawn");
  bench.Freeze();
  const int draws = w->fDraws;
  w->SetName(KDXString("Another label"));
  w->SetWidgetBounds(KDXRect(60, 10, 120, 90));
  EXPECT_EQ(bench.Snapshot("frozen").empty(), false);
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/pixels.py", {"same", drawn, bench.Folder() / "frozen.png"}, &out), 0)
      << out;
  EXPECT_GT(w->fDraws, draws) << "it was asked and painted nothing";
  w->ShowHide(0);  // frozen: erased in the buffer, held back from the screen
  EXPECT_EQ(bench.BackingPixel(70, 70), theme);
  EXPECT_NE(bench.ScreenPixel(70, 70), theme);
  bench.Unfreeze();
}

// A label wider than its widget ends in "..."; the reference shows the
// theme background behind the text in the host's dark colour.
TEST_F(WidgetTest, ALabelTooWideEndsInAnEllipsis) {
  new KDXWidget(KDXRect(10, 10, 90, 30), KDXString("A label far wider than the widget"), &bench);
  auto* fits = new KDXWidget(KDXRect(40, 10, 190, 60), KDXString("Fits"), &bench);
  fits->SetJustification(kKDXJustifyCentre);
  bench.DrawAll();
  const std::string png = bench.Snapshot("ellipsis");
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/pixels.py",
                           {"reference", png, "src/widgets/tests/reference/label-ellipsis.png"}, &out),
            0)
      << out;
}

// A label keeps its glyphs' bottom row whatever the font's ascent: its
// lowest inked row is that of the same text drawn with room to spare.
TEST_F(WidgetTest, ALabelKeepsTheBottomRowOfItsGlyphsWithAnOddAscent) {
  // The lowest row of the label's rectangle with dark (text) pixels.
  auto lowestInk = [&] {
    SInt32 lowest = -1;
    for (SInt32 v = 10; v < 50; ++v)
      for (SInt32 h = 10; h < 190; ++h) {
        const UInt32 p = bench.BackingPixel(h, v);
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 0x180) lowest = v;
      }
    return lowest;
  };
  int odd = 0;
  for (SInt16 size = 9; size <= 16; ++size) {
    const KDXFont font(gStandardGUIFontName, size);
    const SInt32 a = font.GetHeight();
    if (a % 2 == 0) continue;
    ++odd;
    auto* label = new KDXWidget(KDXRect(10, 10, 190, 50), KDXString("HEL"), &bench);
    label->SetCustomFont(font);
    bench.DrawAll();
    const SInt32 shown = lowestInk();
    bench.RemoveWidget(label);
    // The same text, top where the label puts it, in a box three ascents high.
    const SInt32 top = (10 + 50) / 2 - 1 - a / 2;
    bench.FocusBacking();
    bench.NeutralizeBackground(KDXRect(0, 0, 200, 60));
    font.SetCurrent();
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    KDXString("HEL").Draw(KDXRect(top, 10, 190, top + 3 * a));
    bench.UnfocusBacking();
    EXPECT_EQ(shown, lowestInk()) << "size " << size << ", ascent " << a;
    bench.FocusBacking();
    bench.NeutralizeBackground(KDXRect(0, 0, 200, 60));
    bench.UnfocusBacking();
  }
  EXPECT_GT(odd, 0) << "no size of the interface font has an odd ascent";
}

TEST_F(WidgetTest, SizeToNameMovesTheEdgesByJustification) {
  struct Case {
    KDXWidgetJustification justification;
    bool leftMoves, rightMoves;
  } cases[] = {{kKDXJustifyRight, true, false}, {kKDXJustifyCentre, true, true}, {-3, true, true},
               {kKDXJustifyDefault, false, true}, {kKDXJustifyLeft, false, true}};
  for (const Case& c : cases) {
    auto* w = new KDXWidget(KDXRect(10, 20, 180, 30), KDXString("Name"), &bench);
    w->fSizeToName = 1;
    w->fJustification = c.justification;
    w->fDrawingEnabled = 1;
    w->Draw();
    KDXRect b;
    w->QueryWidgetBounds(b);
    const SInt32 width = b.right - b.left;
    EXPECT_GT(width, 10) << c.justification;
    EXPECT_LT(width, 60) << c.justification;
    EXPECT_EQ(b.left != 20, c.leftMoves) << c.justification;
    EXPECT_EQ(b.right != 180, c.rightMoves) << c.justification;
    if (c.leftMoves && c.rightMoves) { EXPECT_LE(std::abs((b.left + b.right) / 2 - 100), 1) << c.justification; }
    bench.RemoveNthWidget(w->QueryWidgetNumber());
  }
}

// Both styles against numpy's shades of the neutral D000 at alpha 0.6,
// their bevel and drop shadow, on the desktop's PNG.
TEST_F(WidgetTest, ShadowedBoxesInBothStyles) {
  auto* w = new KDXWidget(KDXRect(0, 0, 1, 1), KDXString(""), &bench);
  bench.FocusBacking();
  w->DrawShadowedBox(KDXRect(10, 10, 60, 50));
  w->SetUseInsetBoundary(0);
  EXPECT_EQ(w->QueryUseInsetBoundary(), 0);
  w->DrawShadowedBox(KDXRect(10, 100, 150, 50));
  bench.UnfocusBacking();
  bench.Flush();
  const std::string png = bench.Snapshot("boxes");
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/pixels.py", {"boxes", png}, &out), 0) << out;
}

TEST_F(WidgetTest, TouchesNestAndReachTheHostHooks) {
  RecordedParameter gain(log, "gain");
  auto* w = new KDXWidget(KDXRect(10, 10, 50, 30), KDXString("knob"), &bench);
  w->SetGenericParameterHelper(RecordedParameter::Helper, &gain);
  RecordedParameter other(log, "other");
  w->SetNthGenericParameterData(1, &other);  // only parameter 0 has data
  EXPECT_EQ(w->fGenericParameterData, &gain);
  w->Touch();
  w->Touch();
  w->Release();
  EXPECT_EQ(w->fTouchCount, 1);
  w->Release();
  EXPECT_EQ(w->fTouchCount, 0);
  w->Touch(nullptr);  // automation touch of no parameter: nothing
  w->Touch(&gain);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "WidgetTouched 0", "GenericParameterTouch gain", "WidgetTouched 0",
                             "GenericParameterTouch gain", "WidgetUntouched 0", "GenericParameterRelease gain",
                             "WidgetUntouched 0", "GenericParameterRelease gain", "GenericParameterTouch gain"}));

  // A wheel gesture's touch ends through the timeout 0.25 s after it is primed.
  log.Clear();
  w->Touch();
  KDXTouchTimeout timeout(w);
  timeout.Prime();
  vxo::clock::Advance(240'000'000);
  bench.Pump();
  EXPECT_EQ(w->fTouchCount, 1);
  vxo::clock::Advance(20'000'000);
  bench.Pump();
  EXPECT_EQ(w->fTouchCount, 0);
  EXPECT_EQ(log.Lines().back(), "GenericParameterRelease gain");
}

TEST_F(WidgetTest, SettersWithTheCurrentValueDrawNothing) {
  auto* w = new JournalWidget(KDXRect(10, 10, 80, 30), "w", &bench, log);
  bench.DrawAll();
  const int draws = w->fDraws;
  EXPECT_EQ(w->SetEnable(1), 1);
  w->SetSelected(false);
  EXPECT_EQ(w->SetJustification(kKDXJustifyDefault), kKDXJustifyDefault);
  w->ShowHide(1);
  EXPECT_EQ(w->fDraws, draws);
  EXPECT_EQ(w->SetEnable(0), 1);
  w->SetSelected(true);
  EXPECT_EQ(w->SetJustification(kKDXJustifyRight), kKDXJustifyDefault);
  EXPECT_EQ(w->fDraws, draws + 3);
  EXPECT_TRUE(w->QuerySelected());
}

// Without a host there is nothing to draw into: Draw and Refresh do nothing.
TEST_F(WidgetTest, WithoutAHostDrawAndRefreshDoNothing) {
  KDXWidget w(KDXRect(10, 10, 50, 30), KDXString("alone"), nullptr);
  EXPECT_EQ(w.QueryWidgetNumber(), -1);
  w.SetDrawingEnable(1);
  w.Draw();
  w.Refresh();
  w.Touch();
  w.ShowHide(0);
  w.SetBindings(KDXRect(1, 1, 2, 2));
  EXPECT_EQ(w.fCustomFont, nullptr);
  EXPECT_EQ(w.fTouchCount, 1);
  EXPECT_EQ(w.fBindingValues, KDXFloatRect());
}

TEST(ValidateChar, DigitsSignsAndTheUnitLetters) {
  for (unsigned char c : std::string("0123456789.+-kmKMlLrR")) EXPECT_TRUE(ValidateChar(c, nullptr)) << c;
  for (unsigned char c : std::string("xe aZ/,*")) EXPECT_FALSE(ValidateChar(c, nullptr)) << c;
  EXPECT_FALSE(ValidateChar('\0', nullptr));
  char any[] = "not a number";
  EXPECT_TRUE(ValidateString(any, nullptr));
}
