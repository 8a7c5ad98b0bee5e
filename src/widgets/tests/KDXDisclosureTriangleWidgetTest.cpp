// Disclosure triangles and compact labels on the bench: the contrast
// colour at the brightness boundary, fitted bounds, the triangle's images
// by state, font scaling and boldness, and when a label redraws.
#include "widgets/KDXDisclosureTriangleWidget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/KDXText.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXStackFont.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Counts its Draw calls, so a test can tell that a change redrew the label, or that it did not,
// without comparing pixels.
class Label : public KDXCSLabelWidget {
 public:
  Label(const KDXRect& bounds, const char* text, KDXWidgetHost* host)
      : KDXCSLabelWidget(bounds, KDXString(text), host) {}
  void Draw() override {
    ++fDraws;
    KDXCSLabelWidget::Draw();
  }
  int fDraws = 0;
};

// How many pixels of the rectangle have exactly that colour.
int Count(WidgetBench& bench, const KDXRect& r, UInt32 colour) {
  int n = 0;
  // Right and bottom are excluded: left 10 and right 110 cover 100 columns. Each comparison adds 0
  // or 1 to the count.
  for (SInt32 y = r.top; y < r.bottom; ++y)
    for (SInt32 x = r.left; x < r.right; ++x) n += bench.BackingPixel(x, y) == colour;
  return n;
}

// Makes the widget's own font current in the focused port and leaves it there. Callers draw the
// widget first, because fCustomFont is dereferenced unchecked, and bracket the call with
// FocusBacking and UnfocusBacking.
SInt32 TextWidthOf(KDXWidget& w, const char* text) {
  w.fCustomFont->SetCurrent();
  return KDXTextWidth(KDXString(text));
}

}  // namespace

// 16-bit components never make (r + g + b) / 196605 exactly 0.5: the
// boundary lies between sums 98302 (white text) and 98303 (dark text).
TEST(ContrastColour, WhiteUpToHalfBrightnessElseAFifthOfTheNeutral) {
  // The dark text is the neutral divided by five and truncated: 32768 / 5 = 6553.6 gives 6553, and
  // 0xD000 is 53248, which gives 10649. The first two cases differ by one in red, just enough to
  // cross the boundary.
  struct Case {
    RGBColor neutral, text;
  } cases[] = {
      {{32767, 32768, 32767}, {65535, 65535, 65535}},
      {{32768, 32768, 32767}, {6553, 6553, 6553}},
      {{0, 0, 0}, {65535, 65535, 65535}},
      {{0xD000, 0xD000, 0xD000}, {10649, 10649, 10649}},
  };
  for (const Case& c : cases) {
    const RGBColor got = KDXContrastColor(c.neutral);
    EXPECT_EQ(got.red, c.text.red) << c.neutral.red + c.neutral.green + c.neutral.blue;
    EXPECT_EQ(got.green, c.text.green);
    EXPECT_EQ(got.blue, c.text.blue);
  }
}

TEST(ContrastColour, OnAHostAtTheBoundaryTheLabelIsWhite) {
  // The same one-step pair as above, this time as the host's background, to show that a drawn
  // label picks its colour from its host.
  for (const RGBColor neutral : {RGBColor{32767, 32768, 32767}, RGBColor{32768, 32768, 32767}}) {
    WidgetBench bench(120, 40, neutral);
    auto* label = new Label(KDXRect(10, 10, 110, 30), "Gain", &bench);
    bench.DrawAll();
    const KDXRect area(10, 10, 110, 30);
    // The buffer holds 8 bits per component, so 6553 becomes 25, or 0x19. The match is exact: a
    // blended glyph edge counts as neither white nor dark.
    const int white = Count(bench, area, 0xFFFFFF), dark = Count(bench, area, 0x191919);  // 6553 >> 8
    if (neutral.red == 32767) {
      EXPECT_GT(white, 0) << "white text at sum 98302";
      EXPECT_EQ(dark, 0);
    } else {
      EXPECT_GT(dark, 0) << "dark text at sum 98303";
      EXPECT_EQ(white, 0);
    }
    (void)label;
  }
}

TEST(CSLabel, ScalingToTheHeightAndBackToTheBaseSize) {
  WidgetBench bench(200, 100);
  struct Case {
    SInt32 height;
    SInt16 size;
  } cases[] = {{14, 11}, {13, 12}, {10, 9}, {20, 17}};
  // The sizes do not rise steadily with the height: 14 rows give size 11 but 13 rows give 12. Keep
  // them as single expected values rather than deriving one from another.
  for (const Case& c : cases) {
    auto* label = new Label(KDXRect(10, 10, 190, 10 + c.height), "Level", &bench);
    label->SetDoScaleFont(1);
    bench.DrawAll();
    ASSERT_NE(label->fCustomFont, nullptr);
    EXPECT_EQ(label->fCustomFont->GetSize(), c.size) << c.height;
    // Read after the scaled drawing, so the check below also relies on scaling having left
    // fBaseFontSize alone.
    const SInt16 base = SInt16(label->fBaseFontSize);
    label->SetDoScaleFont(0);
    label->Refresh();
    EXPECT_EQ(label->fCustomFont->GetSize(), base) << "switching off restores the base size";
    // The next label starts at the same top left corner, so this one must go before DrawAll runs
    // again.
    bench.RemoveWidget(label);
  }
}

TEST(CSLabel, BoldOfABoldFontChangesNothingAndAnUnsetOptionKeepsTheFace) {
  WidgetBench bench(200, 60);
  // TextFace acts on the current port, so the backing has to be focused before the face is set and
  // the labels are made.
  bench.FocusBacking();
  TextFace(bold);  // the current font the labels copy is bold
  {
    auto* asked = new Label(KDXRect(5, 10, 190, 25), "Bold", &bench);
    asked->SetBoldFont(1);
    auto* left = new Label(KDXRect(30, 10, 190, 45), "Bold", &bench);
    // Draw is called directly here instead of through DrawAll, so the test switches drawing on
    // itself.
    asked->fDrawingEnabled = left->fDrawingEnabled = 1;
    asked->Draw();
    left->Draw();
    EXPECT_TRUE(asked->fCustomFont->IsBold());
    EXPECT_TRUE(left->fCustomFont->IsBold()) << "the option was never switched";
    // An explicit 0 is not the same as an option left unset: this label loses its bold face, while
    // the other keeps the one it copied.
    asked->SetBoldFont(0);
    asked->Draw();
    EXPECT_FALSE(asked->fCustomFont->IsBold());
  }
  EXPECT_EQ(GetPortTextFace(bench.QueryBacking()->GetTheGWorld()), bold) << "the guard put the port's face back";
  TextFace(normal);
  bench.UnfocusBacking();
}

TEST(CSLabel, ALabelWiderThanItsBoundsGrowsByJustification) {
  WidgetBench bench(300, 60);
  const char* text = "A label much wider than its bounds";
  auto* centred = new Label(KDXRect(5, 140, 160, 25), text, &bench);
  auto* left = new Label(KDXRect(30, 140, 160, 50), text, &bench);
  left->fJustification = kKDXJustifyLeft;
  bench.DrawAll();
  bench.FocusBacking();
  const SInt32 w = TextWidthOf(*centred, text);
  bench.UnfocusBacking();
  // The bounds are 20 wide. With narrower text nothing would have to grow, and the checks below
  // would prove nothing.
  ASSERT_GT(w, 20);
  // The text stays centred on column 150 and gets one pixel on each side. With w = 200, x is 50
  // and the bounds run from 49 to 251.
  const SInt32 x = (140 + 160 - w) / 2;
  EXPECT_EQ(centred->fBounds.left, x - 1);
  EXPECT_EQ(centred->fBounds.right, x + 1 + w);
  // Left justification holds the left edge, so all the growth, the text and one pixel, goes to the
  // right.
  EXPECT_EQ(left->fBounds.left, 140);
  EXPECT_EQ(left->fBounds.right, 140 + 1 + w);
}

TEST(CSLabel, TheSameNameAgainDoesNotRedraw) {
  WidgetBench bench(200, 40);
  auto* label = new Label(KDXRect(10, 10, 190, 30), "Input", &bench);
  bench.DrawAll();
  // Taken after the first drawing; the counts below are relative to it.
  const int draws = label->fDraws;
  label->SetName(KDXString("Input"));
  EXPECT_EQ(label->fDraws, draws);
  label->SetName(KDXString("Output"));
  EXPECT_EQ(label->fDraws, draws + 1);
  label->SetName(KDXString(""));
  EXPECT_EQ(label->fDraws, draws + 2);
  label->SetName(KDXString());
  EXPECT_EQ(label->fDraws, draws + 2) << "no text is the empty text";
}

TEST(StackFont, PutsThePortsFontBack) {
  WidgetBench bench(20, 20);
  bench.FocusBacking();
  TextFont(kFontIDGeneva);
  TextSize(9);
  TextFace(italic);
  {
    // Font, size and face are all changed inside this block, and the guard's destructor at its end
    // must undo all three.
    KDXStackFont keep;
    TextFont(kFontIDMonaco);
    TextSize(24);
    TextFace(bold);
  }
  GrafPtr port = bench.QueryBacking()->GetTheGWorld();
  EXPECT_EQ(GetPortTextFont(port), kFontIDGeneva);
  EXPECT_EQ(GetPortTextSize(port), 9);
  EXPECT_EQ(GetPortTextFace(port), italic);
  bench.UnfocusBacking();
}

struct Disclosure : ::testing::Test {
  WidgetBench bench{200, 60};
};

TEST_F(Disclosure, ACentredOneWithoutNameIsTheTriangleAndSixPixelsAboutItsCentre) {
  auto* d = new KDXCSDisclosureWidget(KDXRect(10, 50, 110, 30), KDXString(""), &bench);
  d->fJustification = kKDXJustifyCentre;
  bench.DrawAll();
  KDXRect image;
  // The width comes from the loaded picture, so the expected bounds follow the image. The
  // assertion below pins it to 12.
  KDXDisclosureTriangleWidget::sfOffImage->QueryBounds(image);
  ASSERT_EQ(image.Width(), 12) << "pictures 188-191";
  // 12 + 6 = 18, half of it on each side of column 80: the bounds become 71 to 89.
  const SInt32 size = image.Width() + 6;
  EXPECT_EQ(d->fBounds.left, 80 - size / 2);
  EXPECT_EQ(d->fBounds.right, 80 - size / 2 + size);
  // Left and right justification keep their edge.
  auto* named = new KDXCSDisclosureWidget(KDXRect(35, 20, 60, 55), KDXString("Sidechain"), &bench);
  named->fJustification = kKDXJustifyRight;
  bench.DrawAll();
  bench.FocusBacking();
  const SInt32 w = TextWidthOf(*named, "Sidechain");
  bench.UnfocusBacking();
  EXPECT_EQ(named->fBounds.right, 60);
  // The right edge stays at 60, and the left one moves out by the name, the 12 pixels of the
  // triangle and 6 more.
  EXPECT_EQ(named->fBounds.left, 60 - (w + 12) - 6);
}

// The closed triangle, and after a click the open one, at the image
// location; the name after it in the contrast colour.
TEST_F(Disclosure, AClickOpensTheTriangle) {
  auto* d = new KDXCSDisclosureWidget(KDXRect(10, 10, 150, 30), KDXString("Details"), &bench);
  d->fVerticalJustification = 1;
  EXPECT_EQ(d->fNeutralize, 1);
  EXPECT_EQ(d->fDim, 0);
  bench.DrawAll();
  const KDXPoint at = d->QueryImageLocation();
  EXPECT_EQ(at.h, 10);
  // The 12-row image is centred between top 10 and bottom 30, which leaves rows 14 to 25 for it.
  EXPECT_EQ(at.v, 14);  // (10 + 30 - 12) / 2
  // Its place erased with the theme background first.
  const UInt32 neutral = WidgetBench::ThemeBackground();
  // (2, 3) lies only in the open triangle, (4, 9) only in the closed one.
  EXPECT_EQ(bench.BackingPixel(at.h + 2, at.v + 3), neutral);
  EXPECT_NE(bench.BackingPixel(at.h + 4, at.v + 9), neutral);
  const UInt32 text = WidgetBench::RGB(KDXContrastColor(WidgetBench::kNeutral));
  // Counting starts at column 24, past the triangle's columns 10 to 21, so its pixels cannot pass
  // for the name.
  EXPECT_GT(Count(bench, KDXRect(10, 24, 150, 30), text), 0) << "the name";
  // Column 15, row 20 lies within the triangle's image. Afterwards the two probe pixels must have
  // swapped roles, which also shows that the closed triangle was erased before the open one was
  // drawn.
  bench.Click(KDXPoint(15, 20));
  EXPECT_EQ(d->QueryState(), 1);
  EXPECT_NE(bench.BackingPixel(at.h + 2, at.v + 3), neutral);
  EXPECT_EQ(bench.BackingPixel(at.h + 4, at.v + 9), neutral);
}
