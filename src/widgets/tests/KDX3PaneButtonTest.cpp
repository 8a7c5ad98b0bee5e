// The three-pane button's face on the bench: the square of the smaller
// side, the part painted by state, and the click that steps it.
#include "widgets/KDX3PaneButton.h"

#include <gtest/gtest.h>

#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// The extent from the rectangle's top-left of the pixels of the colour.
struct Painted {
  int width, height;
};

Painted Measure(WidgetBench& bench, const KDXRect& r, UInt32 colour) {
  int right = -1, bottom = -1;
  for (SInt32 y = r.top; y < r.bottom; ++y)
    for (SInt32 x = r.left; x < r.right; ++x)
      if (bench.BackingPixel(x, y) == colour) right = std::max(right, x), bottom = std::max(bottom, y);
  return Painted{right < 0 ? 0 : right - r.left + 1, bottom < 0 ? 0 : bottom - r.top + 1};
}

}  // namespace

TEST(ThreePaneButton, TheFaceOfEachStateInA20By12Widget) {
  WidgetBench bench(80, 40);
  const KDXRect r(10, 10, 30, 22);  // 20 wide, 12 high
  auto* button = new KDX3PaneButton(r, KDXString("Panes"), &bench);
  RGBColor shadow, dark;
  bench.QueryShadowColor(shadow);
  bench.QueryDarkColor(dark);
  struct Case {
    long state;
  } cases[] = {{0}, {1}, {2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    button->SetState(c.state, 0);
    bench.DrawAll();
    // The frames are dark over the square's edge; the paint fills up to them.
    const Painted all = Measure(bench, r, WidgetBench::RGB(dark));
    EXPECT_EQ(all.width, 12);
    EXPECT_EQ(all.height, 12);
    // Right of the square only the erased background.
    for (SInt32 x = 22; x < 30; ++x) EXPECT_EQ(bench.BackingPixel(x, 15), WidgetBench::ThemeBackground()) << x;
    // Inside the quarter's frame the state's paint shows.
    EXPECT_EQ(bench.BackingPixel(13, 13), WidgetBench::RGB(shadow));
    EXPECT_EQ(bench.BackingPixel(18, 13) == WidgetBench::RGB(shadow), c.state >= 1);
    EXPECT_EQ(bench.BackingPixel(13, 19) == WidgetBench::RGB(shadow), c.state == 2);
  }
  // A click steps the state and reports it.
  Journal& log = bench.Log();
  RecordedParameter panes(log, "panes");
  button->SetGenericParameterHelper(RecordedParameter::Helper, &panes);
  button->SetState(0, 0);
  bench.Click(KDXPoint(15, 15));
  EXPECT_EQ(button->QueryState(), 1);
  ASSERT_FALSE(panes.Values().empty());
  EXPECT_EQ(panes.Values().back(), 1.0);
}
