// The hiliteable label on the bench: one redraw per change of state, the
// italic toggle on one font object, and the highlight behind a hilited
// label (pixels of the host's buffer).
#include "widgets/KDXHiliteableWidget.h"

#include <gtest/gtest.h>

#include "widgets/KDXWidgetHostWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr UInt32 kHighlight = 0x3B6FD6;

class CountedLabel : public KDXHiliteableWidget {
 public:
  CountedLabel(const KDXRect& bounds, KDXString& text, KDXWidgetHost* host) : KDXHiliteableWidget(bounds, text, host) {}
  void Draw() override {
    ++fDraws;
    KDXHiliteableWidget::Draw();
  }
  int fDraws = 0;
};

// Pixels of the rectangle that differ between two looks.
int Differ(const std::vector<UInt32>& a, const std::vector<UInt32>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

std::vector<UInt32> Pixels(WidgetBench& bench, const KDXRect& r) {
  std::vector<UInt32> out;
  for (SInt32 v = r.top; v < r.bottom; ++v)
    for (SInt32 h = r.left; h < r.right; ++h) out.push_back(bench.BackingPixel(h, v));
  return out;
}

}  // namespace

TEST(HiliteableWidget, AChangeOfStateRedrawsOnceAndShowsTheHighlightBehindTheText) {
  WidgetBench bench(160, 40);
  KDXString text("Select All");
  const KDXRect r(10, 10, 150, 28);
  auto* label = new CountedLabel(r, text, &bench);
  bench.DrawAll();
  EXPECT_EQ(bench.BackingPixel(12, 11), WidgetBench::ThemeBackground());
  const UInt32 outside = bench.BackingPixel(9, 9);
  const int before = label->fDraws;
  label->SetIsHilited(1, 0);
  label->SetIsHilited(1, 0);
  EXPECT_EQ(label->fDraws, before + 1) << "the second call changes nothing";
  EXPECT_TRUE(label->QueryIsHilited());
  // The corners lie outside the text: the highlight, to the bounds' edges.
  for (const KDXPoint p : {KDXPoint(10, 10), KDXPoint(149, 10), KDXPoint(10, 27), KDXPoint(149, 27)})
    EXPECT_EQ(bench.BackingPixel(p.h, p.v), kHighlight) << p.h << "," << p.v;
  EXPECT_EQ(bench.BackingPixel(9, 9), outside) << "nothing outside";
  label->SetIsHilited(0, 1);
  EXPECT_EQ(label->fDraws, before + 2);
  EXPECT_EQ(bench.BackingPixel(10, 10), WidgetBench::ThemeBackground());
  EXPECT_EQ(bench.ScreenPixel(10, 10), WidgetBench::ThemeBackground()) << "flushed at once";
}

TEST(HiliteableWidget, AVariedLabelIsItalicThenUprightInTheSameFont) {
  WidgetBench bench(160, 40);
  KDXString text("Mixed Values");
  const KDXRect r(10, 10, 150, 28);
  auto* label = new CountedLabel(r, text, &bench);
  bench.DrawAll();
  ASSERT_NE(label->fCustomFont, nullptr);
  const KDXFont* font = label->fCustomFont;
  EXPECT_FALSE(font->IsItalic());
  const std::vector<UInt32> upright = Pixels(bench, r);
  label->SetIsVaried(1);
  EXPECT_EQ(Differ(Pixels(bench, r), upright), 0) << "shown only at the next drawing";
  label->Refresh();
  EXPECT_TRUE(font->IsItalic());
  EXPECT_GT(Differ(Pixels(bench, r), upright), 20) << "slanted glyphs";
  label->SetIsVaried(0);
  label->Refresh();
  EXPECT_EQ(label->fCustomFont, font) << "the same font object";
  EXPECT_FALSE(font->IsItalic());
  EXPECT_EQ(Differ(Pixels(bench, r), upright), 0);
}

// In a host that is itself a widget (children in its own coordinates), a
// hilite without flushNow goes through that host into its parent's buffer.
TEST(HiliteableWidget, InAHostWidgetTheHiliteIsFlushedThroughIt) {
  WidgetBench bench(160, 60);
  auto* box = new KDXWidgetHostWidget(KDXRect(5, 5, 155, 55), KDXString("rows"), &bench);
  KDXString text("Row");
  auto* label = new KDXHiliteableWidget(KDXRect(10, 10, 150, 28), text, box);
  bench.DrawAll();
  label->SetIsHilited(1, 0);
  EXPECT_EQ(bench.BackingPixel(5 + 11, 5 + 11), kHighlight);
  box->RemoveWidget(label);  // a host widget leaves its children to their maker
}
