// The rounded and glossy buttons on the bench: the glossy rims, lamp and
// highlight against numpy, lit and unlit while pressed, the text colours
// they choose, the rounded button's fitting to its content, and the colour
// and shape routines.
#include "widgets/KDXRoundedTrackedButton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "framework/KDXColor.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/LineState.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// A bench whose background is its neutral colour, as a pane's is, so that
// light and dark text both show.
class PaneBench : public WidgetBench {
 public:
  explicit PaneBench(const RGBColor& neutral) : WidgetBench(240, 160, neutral) {}
  // Replaces the bench's own background painting with a plain fill in the neutral colour it was
  // constructed with.
  void NeutralizeBackground(const KDXRect& r) override {
    RGBColor n;
    QueryNeutralColor(n);
    RGBForeColor(&n);
    KDXPaintRect(r);
  }
};

// Brings a 16-bit colour to the packed form that BackingPixel returns, so the two can be compared.
UInt32 Eight(const RGBColor& c) { return WidgetBench::RGB(c); }

// Each 16-bit channel times k in single precision, as the buttons shade.
RGBColor Times(const RGBColor& c, float k) {
  // Multiplies, limits to 65535 and drops the fraction: 24000 times 0.7 gives 16800. Without the
  // limit, a factor above 1 could overflow the 16-bit channel.
  auto one = [k](UInt16 v) {
    const float x = float(v) * k;
    return UInt16(x >= 65535.0f ? 65535.0f : x);
  };
  return RGBColor{one(c.red), one(c.green), one(c.blue)};
}

// Allows a difference of 1 in each 8-bit channel for rounding: 0x808080 is near 0x81807F but not
// near 0x828080.
bool Near(UInt32 a, UInt32 b) {
  for (int s : {16, 8, 0})
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 1) return false;
  return true;
}

struct GlossyTest : ::testing::Test {
  PaneBench bench{WidgetBench::kNeutral};

  // The colours the pixels of r show.
  std::set<UInt32> Colours(const KDXRect& r) {
    std::set<UInt32> s;
    for (SInt32 v = r.top; v < r.bottom; ++v)
      for (SInt32 h = r.left; h < r.right; ++h) s.insert(bench.BackingPixel(h, v));
    return s;
  }
  // One matching pixel is enough, so the rectangle must leave out other parts of the button that
  // could have the same colour.
  bool Shows(const KDXRect& r, const RGBColor& c) {
    for (UInt32 p : Colours(r))
      if (Near(p, Eight(c))) return true;
    return false;
  }
  // Writes the button's bounds, colours and sampled pixels to a text file and has the script
  // recompute the shading. Returns the script's status, or -1 when the file cannot be opened,
  // which also fails the caller's comparison with 0.
  int Rims(KDXGlossyTrackedButton* b, bool lit) {
    const KDXRect r = b->fBounds;
    const std::string path = bench.Folder() / "rims.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return -1;
    RGBColor n, dark;
    bench.QueryNeutralColor(n);
    bench.QueryDarkColor(dark);
    // A button without a master colour lights up in red, so that is what the script is told to
    // expect.
    const RGBColor lamp = b->fHasMasterColor ? b->fMasterColor : RGBColor{65535, 0, 0};
    std::fprintf(f, "bounds %d %d %d %d\nneutral %u %u %u\nlamp %u %u %u\ndark %u %u %u\nlit %d\n", r.top, r.left,
                 r.bottom, r.right, n.red, n.green, n.blue, lamp.red, lamp.green, lamp.blue, dark.red, dark.green,
                 dark.blue, lit ? 1 : 0);
    // Samples one column and one row through the middle. For bounds of 20 to 80 across and 20 to
    // 44 down these are column 50 and row 32, which cross the rims on all four sides.
    const SInt32 mh = (r.left + r.right) / 2, mv = (r.top + r.bottom) / 2;
    for (SInt32 v = r.top; v < r.bottom; ++v) std::fprintf(f, "pixel %d %d %06x\n", mh, v, bench.BackingPixel(mh, v));
    for (SInt32 h = r.left; h < r.right; ++h) std::fprintf(f, "pixel %d %d %06x\n", h, mv, bench.BackingPixel(h, mv));
    // Closed before the script runs, so that buffered lines have reached the file.
    std::fclose(f);
    std::string out;
    const int status = bench.RunCheck("src/widgets/tests/buttons_check.py", {"rims", path}, &out);
    if (status != 0) std::printf("%s", out.c_str());
    return status;
  }
};

}  // namespace

TEST_F(GlossyTest, TheRimsAndTheLampAreShadedAsNumpyComputesThem) {
  auto* b = new KDXGlossyTrackedButton(KDXRect(20, 20, 80, 44), KDXString(""), &bench);
  bench.DrawAll();
  EXPECT_EQ(Rims(b, false), 0) << "unlit";
  b->SetState(1, 0);
  EXPECT_EQ(Rims(b, true), 0) << "lit in red, without a master colour";
  EXPECT_EQ(bench.BackingPixel(50, 36), 0xFF0000u);
  // Checked without another DrawAll, so setting the colour has to redraw the button itself.
  b->SetMasterColor(RGBColor{0x2000, 0xC000, 0x4000});
  EXPECT_EQ(Rims(b, true), 0) << "lit in the master colour";
  EXPECT_EQ(b->fToggles, 1);
}

TEST_F(GlossyTest, TheHighlightBlendsWhiteAsTheTableSays) {
  const KDXRect patch(30, 30, 90, 70);
  const RGBColor ground{0x2000, 0x3000, 0x4000};
  // Directs the drawing calls to the backing that BackingPixel reads; it is paired with
  // UnfocusBacking once the drawing is done.
  bench.FocusBacking();
  RGBForeColor(&ground);
  KDXPaintRect(patch);
  LineState line(nullptr, 0, 0);
  KDXGlossyTrackedButton::DrawSpecular(line, patch);
  bench.UnfocusBacking();
  const std::string path = bench.Folder() / "specular.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The ground goes to the script in 8-bit form, matching the pixels it is compared with.
  std::fprintf(f, "bounds %d %d %d %d\nground %06x\n", patch.top, patch.left, patch.bottom, patch.right,
               Eight(ground));
  for (SInt32 v = patch.top; v < patch.bottom; ++v)
    for (SInt32 h = patch.left; h < patch.right; ++h)
      std::fprintf(f, "pixel %d %d %06x\n", h, v, bench.BackingPixel(h, v));
  std::fclose(f);
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/buttons_check.py", {"specular", path}, &out), 0) << out;
  // Alpha 1 writes white, alpha 0 leaves the pixel.
  EXPECT_EQ(bench.BackingPixel(patch.left + 5, patch.top + 3), 0xFFFFFFu);
  bench.FocusBacking();
  LineState again(nullptr, 0, 0);
  // This pixel must still show the ground, so the check also relies on the highlight having left
  // it unchanged.
  KDXInverseBlendAlpha(again, 0, RGBColor{65535, 65535, 65535}, patch.left + 20, patch.top + 20);
  bench.UnfocusBacking();
  EXPECT_EQ(bench.BackingPixel(patch.left + 20, patch.top + 20), Eight(ground));
}

TEST_F(GlossyTest, APressedOnButtonIsUnlitWhileTheMouseIsInside) {
  struct Probe : KDXGlossyTrackedButton {
    using KDXGlossyTrackedButton::KDXGlossyTrackedButton;
    // The base class draws first, so the sample shows the lamp as this very draw left it.
    void Draw() override {
      KDXGlossyTrackedButton::Draw();
      if (fBench != nullptr) fLamp.push_back(fBench->BackingPixel(50, 36));
    }
    // Null until the first full draw is over, which keeps that draw out of fLamp.
    WidgetBench* fBench = nullptr;
    std::vector<UInt32> fLamp;
  };
  auto* b = new Probe(KDXRect(20, 20, 80, 44), KDXString(""), &bench);
  b->SetState(1, 0);
  bench.DrawAll();
  b->fBench = &bench;
  // Press, drag out, drag back and release, with waits that give the tracking time to redraw after
  // each move. One draw is expected per step, so fLamp ends up with four entries.
  bench.Run({Press(KDXPoint(50, 30)), Wait(3), MoveMouse(KDXPoint(200, 120)), Wait(3), MoveMouse(KDXPoint(50, 30)),
             Wait(3), ReleaseAt(KDXPoint(50, 30))});
  // Unlit (dark) inside, lit (red) outside, unlit inside, and after the
  // release the click turned it off: unlit.
  EXPECT_EQ(b->fLamp, (std::vector<UInt32>{0x000000, 0xFF0000, 0x000000, 0x000000}));
  EXPECT_EQ(b->QueryState(), 0);
}

TEST_F(GlossyTest, DisabledTextTakesTheRimShadeUnlessTheButtonOnlyIndicates) {
  auto* b = new KDXGlossyTrackedButton(KDXRect(20, 20, 120, 44), KDXString("MMM"), &bench);
  bench.DrawAll();
  RGBColor n;
  bench.QueryNeutralColor(n);
  // Top 26, left 40, right 100, bottom 40: the middle of the button, clear of the rims. Disabled
  // text takes the rim's shade, so a rim pixel in here could pass for text.
  const KDXRect text(26, 40, 100, 40);
  EXPECT_TRUE(Shows(text, RGBColor{65535, 65535, 65535})) << "white on the unlit lamp";
  b->SetState(1, 0);
  EXPECT_TRUE(Shows(text, RGBColor{0, 0, 0})) << "black on the lit lamp";
  b->SetEnable(0);
  // Drawn explicitly after the change, so the check does not depend on SetEnable redrawing.
  b->Draw();
  EXPECT_TRUE(Shows(text, Times(RGBColor{65535, 0, 0}, 0.7f))) << "lit: the lamp's 0.7 shade";
  EXPECT_FALSE(Shows(text, RGBColor{0, 0, 0}));
  b->SetState(0, 0);
  b->Draw();
  EXPECT_TRUE(Shows(text, Times(n, 0.7f))) << "unlit: the neutral 0.7 shade";
  b->SetIndicatorOnly(1);
  EXPECT_TRUE(Shows(text, RGBColor{65535, 65535, 65535})) << "an indicator keeps white";
  b->SetState(1, 0);
  b->Draw();
  EXPECT_TRUE(Shows(text, RGBColor{0, 0, 0})) << "and black";
}

TEST_F(GlossyTest, AHiddenButtonPutsBackWhatLayUnderIt) {
  auto* b = new KDXGlossyTrackedButton(KDXRect(20, 20, 80, 44), KDXString(""), &bench);
  // Read before the first draw, when just the background is there.
  const UInt32 under = bench.BackingPixel(50, 30);
  bench.DrawAll();
  EXPECT_NE(bench.BackingPixel(50, 30), under);
  // Hiding must restore the background in the backing and also bring it to the screen, so both are
  // read.
  b->ShowHide(0);
  EXPECT_EQ(bench.BackingPixel(50, 30), under);
  EXPECT_EQ(bench.ScreenPixel(50, 30), under) << "flushed";
  b->ShowHide(1);
  EXPECT_NE(bench.BackingPixel(50, 30), under);
}

TEST_F(GlossyTest, TheRoundedButtonFitsItsContentAndContrastsWithItsFill) {
  auto* b = new KDXRoundedTrackedButton(KDXRect(20, 20, 120, 42), KDXString("MMM"), &bench);
  bench.DrawAll();
  ASSERT_NE(b->fCustomFont, nullptr);
  bench.FocusBacking();
  // The label is measured in the button's own font, as its width decides the fitted bounds.
  b->fCustomFont->SetCurrent();
  const SInt32 w = KDXString("MMM").Measure();
  bench.UnfocusBacking();
  // Centred on the old centre, W + 12 wide (no image).
  EXPECT_EQ(b->fBounds.Width(), w + 12);
  // (20 + 120) / 2 is 70, and fitting keeps that centre. A label 30 wide would give a button 42
  // wide, from 49 to 91.
  EXPECT_EQ((b->fBounds.left + b->fBounds.right) / 2, 70);
  // Built from the fitted bounds rather than the constructor's, and kept 4 in from both sides to
  // leave out the edges.
  const KDXRect text(22, b->fBounds.left + 4, b->fBounds.right - 4, 40);
  EXPECT_TRUE(Shows(text, RGBColor{0, 0, 0})) << "black on the light host";
  EXPECT_FALSE(Shows(text, RGBColor{65535, 65535, 65535}));
  b->SetMasterColor(RGBColor{24000, 24000, 24000});
  EXPECT_TRUE(Shows(text, RGBColor{65535, 65535, 65535})) << "white against the dark master colour";
  // Disabled: the shadow colour, or with auto tint the fill x 0.7.
  b->SetEnable(0);
  b->Draw();
  RGBColor shadow;
  bench.QueryShadowColor(shadow);
  EXPECT_TRUE(Shows(text, shadow));
  // With auto tint the text follows the fill instead of the host's shadow colour: 24000 times 0.7
  // is 16800 in each channel.
  b->SetAutoTint(1);
  EXPECT_TRUE(Shows(text, Times(RGBColor{24000, 24000, 24000}, 0.7f)));

  // Right-justified, the right edge stays and the left makes room.
  auto* right = new KDXRoundedTrackedButton(KDXRect(60, 20, 200, 82), KDXString("MMM"), &bench);
  // Here -1 selects right justification. A label 30 wide then puts the left edge at 200 - 30 - 12
  // = 158.
  right->SetJustification(-1);
  bench.DrawAll();
  EXPECT_EQ(right->fBounds.right, 200);
  EXPECT_EQ(right->fBounds.left, 200 - w - 12);
}

TEST(ForeTint, TheFactorIsLimitedToOne) {
  WidgetBench bench(20, 20);
  bench.FocusBacking();
  const RGBColor c{40000, 20000, 10000};
  // Factor 2 acts like 1 and leaves the colour alone, -1 gives black, and 0.5 halves each channel.
  const struct {
    double factor;
    RGBColor want;
  } cases[] = {{2, c}, {1, c}, {-1, RGBColor{0, 0, 0}}, {0.5, RGBColor{20000, 10000, 5000}}};
  for (const auto& k : cases) {
    // The result is left in the port's foreground colour, so it is read back with GetForeColor
    // while the backing is still focused.
    KDXForeTint(k.factor, c);
    RGBColor fore;
    GetForeColor(&fore);
    // EXPECT rather than ASSERT lets the test go on after a mismatch, so UnfocusBacking is still
    // reached.
    EXPECT_EQ(fore.red, k.want.red) << k.factor;
    EXPECT_EQ(fore.green, k.want.green) << k.factor;
    EXPECT_EQ(fore.blue, k.want.blue) << k.factor;
  }
  bench.UnfocusBacking();
}
