// The DITL widget window from control areas and from an item list of the
// test's own: its bounds and place on the screen, its widgets by tag; the
// alpha bevel and divider drawn into it, checked pixel by pixel.
#include "widgets/KDXDITLWidgetWindow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/KDXScriptedAnswers.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXAlphaBevel.h"
#include "widgets/tests/WindowDesk.h"

namespace {

const char kItems[] = R"(
resource 'DITL' 9300
i16 2
u32 0
i16 20 30 50 130
u8 8
pstring "aaaa"
align 2
u32 0
i16 60 30 90 230
u8 136
pstring "bbbb knob"
align 2
u32 0
i16 100 30 300 90
u8 4
pstring "aaaa"
align 2
end
)";

KDXWidget* MakeLabel(const KDXRect& b, const KDXString& label, KDXWidgetHost* host, void*) {
  return new KDXWidget(b, label, host);
}
KDXWidget* MakeNothing(const KDXRect&, const KDXString&, KDXWidgetHost*, void*) { return nullptr; }
KDXWidget* MakeBevel(const KDXRect& b, const KDXString& label, KDXWidgetHost* host, void*) {
  return new KDXAlphaBevel(b, label, host);
}
KDXWidget* MakeDivider(const KDXRect& b, const KDXString& label, KDXWidgetHost* host, void*) {
  return new KDXAlphaDivider(b, label, host);
}

KDXWidgetDescriptor gTable[] = {{'aaaa', MakeLabel, "A", nullptr},     {'bbbb', MakeLabel, "B", nullptr},
                                {'none', MakeNothing, "", nullptr},    {'bevl', MakeBevel, "", nullptr},
                                {'divh', MakeDivider, "", nullptr},    {'divv', MakeDivider, "", nullptr},
                                {0, nullptr, nullptr, nullptr}};

UInt32 PictureColour(int x, int y) { return UInt32(0x20 + x) << 16 | UInt32(0x40 * (y + 1)) << 8 | 0x11; }

// A window with a background picture, set as subclasses do it.
class TiledWindow : public KDXDITLWidgetWindow {
 public:
  TiledWindow(KDXControlAreaDescriptor* areas, SInt16 picture) : KDXDITLWidgetWindow(areas, gTable, documentProc, 0) {
    fBackgroundResource = new KDXPictureResource(picture);
    LoadBackgroundResource();
  }
};

// Each test has a desk of its own: a death test's child removes the
// folder of the test it runs when it ends. The resources stay loaded.
struct DITLWidgetWindowTest : ::testing::Test {
  void SetUp() override {
    static bool opened = false;
    if (!opened) {
      const std::string text = std::string(kItems) + vxo::test::PictureResourceText(9301, 1, 3, PictureColour);
      ASSERT_TRUE(opened = desk.OpenResources("DITLWindow", text));
    }
    sDesk = &desk;
  }
  void TearDown() override {
    gWindowServer.SetFocusedWindow(nullptr);
    vxo::carbon::DisposeAllWindows();
  }
  static KDXRect Content(TWind* w) {
    KDXRect c;
    w->QueryWindowPhysicalBounds(c);
    return c;
  }
  vxo::test::WindowDesk desk{"ditlwindow"};
  vxo::test::WindowDesk* sDesk = nullptr;
};

}  // namespace

TEST_F(DITLWidgetWindowTest, ControlAreasGiveTheBoundsCentredOnTheScreen) {
  gStandardGUIFontSize = 10;  // as at start-up
  KDXControlAreaDescriptor areas[] = {{'aaaa', 10, 20, 100, 30}, {'bbbb', 50, 20, 100, 30}, {'none', 0, 0, 900, 900},
                                      {'zzzz', 0, 0, 900, 900}, {0, 0, 0, 0, 0}};
  auto* w = new KDXDITLWidgetWindow(areas, gTable, documentProc, 0);
  EXPECT_EQ(gStandardGUIFontSize, 9);
  KDXRect bounds;
  w->QueryItemBounds(bounds);
  EXPECT_EQ(bounds, KDXRect(0, 0, 120, 79));
  KDXRect area, want = bounds;
  w->QueryMaximumWindowBounds(area);
  want.Center(area.GeometricCenter());
  EXPECT_EQ(Content(w), want);
  EXPECT_EQ(w->QueryNumberOfMadeWidgets(), 2);
  KDXRect first;
  w->FindWidget('aaaa')->QueryWidgetBounds(first);
  EXPECT_EQ(first, KDXRect(10, 20, 120, 40));
  EXPECT_EQ(w->FindWidget('none'), nullptr);
  EXPECT_EQ(w->GetWindowType(), 'tdtl');
  EXPECT_TRUE(w->IsWindowType('wdtw'));
  EXPECT_FALSE(w->CanGrow());
  RGBColor c;
  w->QueryNeutralColor(c);
  EXPECT_EQ(c.blue, 0xB000);
  w->Close();  // deletes the window and its widgets
}

TEST_F(DITLWidgetWindowTest, AWindowTooTallToCentreStartsFifteenPixelsBelowTheTop) {
  KDXControlAreaDescriptor areas[] = {{'aaaa', 0, 0, 200, 2000}, {0, 0, 0, 0, 0}};
  KDXDITLWidgetWindow w(areas, gTable, documentProc, 0);
  KDXRect area;
  w.QueryMaximumWindowBounds(area);
  EXPECT_EQ(Content(&w).top, area.top + 15);
}

TEST_F(DITLWidgetWindowTest, AnItemListMakesTheTaggedStaticTexts) {
  KDXDITLWidgetWindow w(9300, gTable, documentProc, 0);
  EXPECT_EQ(w.QueryNumberOfMadeWidgets(), 2);
  KDXRect bounds;
  w.QueryItemBounds(bounds);
  EXPECT_EQ(bounds, KDXRect(0, 0, 230, 90));  // an item list keeps its bottom
  EXPECT_EQ(Content(&w).Width(), 230);
  EXPECT_EQ(Content(&w).Height(), 90);
  KDXRect b;
  w.FindWidget('bbbb')->QueryWidgetBounds(b);
  EXPECT_EQ(b, KDXRect(60, 30, 230, 90));

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VXO_LOG_STDERR", "1", 1);
  EXPECT_DEATH(
      {
        KDXPushScriptedAnswer("item 1");
        KDXDITLWidgetWindow missing(9399, gTable, documentProc, 0);
      },
      "Loading Template for KDXDITLWidgetWindow");
  unsetenv("VXO_LOG_STDERR");
}

TEST_F(DITLWidgetWindowTest, TheBevelAndTheDividerBlendIntoWhatLiesBelow) {
  // A label under everything gives the window its size (a thickened
  // divider does not widen the window).
  KDXControlAreaDescriptor areas[] = {{'aaaa', 0, 0, 200, 120},
                                      {'bevl', 10, 10, 60, 40},
                                      {'divh', 70, 10, 100, 2},
                                      {'divv', 10, 130, 1, 50},
                                      {0, 0, 0, 0, 0}};
  KDXDITLWidgetWindow w(areas, gTable, documentProc, 0);
  KDXRect h, v;
  w.FindWidget('divh')->QueryWidgetBounds(h);
  w.FindWidget('divv')->QueryWidgetBounds(v);
  EXPECT_EQ(h, KDXRect(70, 10, 110, 74));  // 2 high drawn 4
  EXPECT_EQ(v, KDXRect(10, 130, 134, 60));  // 1 wide drawn 4
  EXPECT_FALSE(w.FindWidget('bevl')->HitTest(&w, KDXPoint(30, 30)));
  w.Show();
  w.RefreshWindow();

  // The divider in the backing (the window may show it through OpenGL):
  // pixel 0 untouched, pixel 50 blended 15 % with each line's colour.
  auto pixel = [&w](SInt32 h, SInt32 v) { return vxo::qd::PortPixel(w.QueryBacking()->GetTheGWorld(), SInt16(h), SInt16(v)); };
  const UInt32 ground = pixel(190, 100);
  const UInt16 lines[3] = {0x4000, 0, 0xFFFF};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(pixel(10, 70 + k), ground) << k;
    const float weight = 1.0f - 0.15f * std::sin(float(50) * 3.14159265358979f / float(100));
    auto blend = [&](UInt32 component) {
      return UInt32(UInt16(weight * double(component << 8) + (1 - double(weight)) * lines[k]) >> 8);
    };
    const UInt32 want = blend(ground >> 16 & 0xFF) << 16 | blend(ground >> 8 & 0xFF) << 8 | blend(ground & 0xFF);
    EXPECT_EQ(pixel(60, 70 + k), want) << k;
    EXPECT_EQ(pixel(130 + k, 10), ground) << k;
    EXPECT_EQ(pixel(130 + k, 35), want) << k;  // the vertical one's middle, 25 of 50
  }
  EXPECT_EQ(pixel(60, 73), ground);  // only three lines across

  const std::string png = sDesk->Snapshot("bevel");
  ASSERT_FALSE(png.empty());
  const KDXRect c = Content(&w);
  std::string out;
  EXPECT_EQ(sDesk->RunCheck({"bevel", png, std::to_string(c.top + 10), std::to_string(c.left + 10),
                             std::to_string(c.top + 50), std::to_string(c.left + 70)},
                            &out),
            0)
      << out;
}

TEST_F(DITLWidgetWindowTest, APictureOnePixelWideTilesColumnByColumn) {
  KDXControlAreaDescriptor areas[] = {{'none', 0, 0, 40, 30}, {'aaaa', 0, 0, 40, 30}, {0, 0, 0, 0, 0}};
  TiledWindow w(areas, 9301);
  w.FocusBacking();
  w.NeutralizeBackground(KDXRect(0, 0, 40, 29));
  w.UnfocusBacking();
  int wrong = 0;
  for (SInt32 y = 0; y < 29; ++y)
    for (SInt32 x = 0; x < 40; ++x)
      wrong += vxo::qd::PortPixel(w.QueryBacking()->GetTheGWorld(), SInt16(x), SInt16(y)) != PictureColour(0, y % 2);
  EXPECT_EQ(wrong, 0);
}
