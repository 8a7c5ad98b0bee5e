// The DITL widget host: widgets made from a small item list of the test's
// own and a descriptor table, found again by tag; the stored bytes of the
// item list against a builder written from its layout; the background
// picture tiled behind the widgets.
#include "widgets/KDXDITLWidgetHost.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "widgets/KDXWidget.h"
#include "widgets/tests/WindowDesk.h"

namespace {

// Items of 'DITL' 9100, in order (top left bottom right, type, text):
//  0 static   10 20 30 120   "aaaa first"  makes the first 'aaaa'
//  1 static   40 20 60 120   "bbbb"        makes the first 'bbbb'
//  2 static   70 20 90 200   "aaaa3"       odd length: a pad byte follows
//  3 static   100 20 120 400 "cccc"        no descriptor
//  4 button   130 20 150 500 "aaaa"        not static text
//  5 picture  10 600 40 640  (id 128)
//  6 user     0 0 700 700    (no data)
//  7 button   160 20 180 520 "aaaa"        disabled (0x84)
//  8 static   100 210 130 260 "bbbbb"      disabled (0x88): makes one; odd
//  9 static   200 20 800 90  "dddd"        a descriptor without creator
// 10 static   200 20 900 90  "eeee"        a creator that makes nothing
// 11 static   300 20 950 90  "ab"          too short for a tag
// windows_check.py ("ditl") builds the same list with struct.
const char kItemList[] = R"(
resource 'DITL' 9100
i16 11
u32 0
i16 10 20 30 120
u8 8
pstring "aaaa first"
align 2
u32 0
i16 40 20 60 120
u8 8
pstring "bbbb"
align 2
u32 0
i16 70 20 90 200
u8 8
pstring "aaaa3"
align 2
u32 0
i16 100 20 120 400
u8 8
pstring "cccc"
align 2
u32 0
i16 130 20 150 500
u8 4
pstring "aaaa"
align 2
u32 0
i16 10 600 40 640
u8 64 2
i16 128
align 2
u32 0
i16 0 0 700 700
u8 0 0
align 2
u32 0
i16 160 20 180 520
u8 132
pstring "aaaa"
align 2
u32 0
i16 100 210 130 260
u8 136
pstring "bbbbb"
align 2
u32 0
i16 200 20 800 90
u8 8
pstring "dddd"
align 2
u32 0
i16 200 20 900 90
u8 8
pstring "eeee"
align 2
u32 0
i16 300 20 950 90
u8 8
pstring "ab"
align 2
end
resource 'DITL' 9102
i16 0
u32 0
i16 0 0 120 100
u8 8
pstring "tile"
align 2
end
)";

struct Call {
  KDXRect bounds;
  std::string label;
  KDXWidgetHost* host;
  void* params;
};
std::vector<Call> gCalls;
int gParamsA = 1;

KDXWidget* Make(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params) {
  gCalls.push_back({bounds, label.GetStorage() != nullptr ? label.GetStorage() : "", host, params});
  return new KDXWidget(bounds, label, host);
}

KDXWidget* MakeNothing(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params) {
  gCalls.push_back({bounds, label.GetStorage() != nullptr ? label.GetStorage() : "", host, params});
  return nullptr;
}

KDXWidgetDescriptor gTable[] = {
    {'aaaa', Make, "Alpha", &gParamsA}, {'bbbb', Make, "", nullptr},          {'aaaa', MakeNothing, "Shadowed", nullptr},
    {'dddd', nullptr, "D", nullptr},    {'eeee', MakeNothing, "E", nullptr}, {'tile', Make, "", nullptr},
    {0, nullptr, nullptr, nullptr}};

// A pane with a background picture, set as subclasses do it.
class TiledHost : public KDXDITLWidgetHost {
 public:
  TiledHost(SInt16 pictureId) : KDXDITLWidgetHost(9102, gTable) {
    fBackgroundResource = new KDXPictureResource(pictureId);
    LoadBackgroundResource();
  }
  bool HasBackground() const { return fBackground != nullptr; }
};

// A picture whose every pixel differs from its neighbours'.
UInt32 PictureColour(int x, int y) { return UInt32(x * 7 + 3) << 16 | UInt32(y * 13 + 5) << 8 | UInt32((x ^ y) * 5); }

// Each test has a desk of its own: a death test's child removes the
// folder of the test it runs when it ends. The resources stay loaded.
struct DITLWidgetHostTest : ::testing::Test {
  void SetUp() override {
    static bool opened = false;
    if (!opened) {
      std::string text = kItemList;
      text += vxo::test::PictureResourceText(9101, 33, 17, PictureColour);
      text += vxo::test::PictureResourceText(9103, 1, 17, PictureColour);
      ASSERT_TRUE(opened = desk.OpenResources("DITLHost", text));
    }
    sDesk = &desk;
    gCalls.clear();
  }
  static UInt32 BackingPixel(KDXDITLWidgetHost& host, SInt32 h, SInt32 v) {
    return vxo::qd::PortPixel(host.QueryBacking()->GetTheGWorld(), SInt16(h), SInt16(v));
  }
  vxo::test::WindowDesk desk{"ditlhost"};
  vxo::test::WindowDesk* sDesk = nullptr;
};

}  // namespace

TEST_F(DITLWidgetHostTest, StaticTextItemsWithATagMakeTheirWidgets) {
  gStandardGUIFontSize = 10;  // as at start-up
  KDXDITLWidgetHost host(9100, gTable);
  EXPECT_EQ(gStandardGUIFontSize, 9);

  // Made: items 0, 1, 2 and 8; asked in vain: item 10.
  ASSERT_EQ(host.QueryNumberOfMadeWidgets(), 4);
  EXPECT_EQ(host.QueryNumberOfWidgets(), 4);
  ASSERT_EQ(gCalls.size(), 5u);
  const struct {
    KDXRect bounds;
    const char* label;
    void* params;
  } want[] = {{{10, 20, 120, 30}, "Alpha", &gParamsA},
              {{40, 20, 120, 60}, "", nullptr},
              {{70, 20, 200, 90}, "Alpha", &gParamsA},
              {{100, 210, 260, 130}, "", nullptr},
              {{200, 20, 90, 900}, "E", nullptr}};
  for (size_t i = 0; i < gCalls.size(); ++i) {
    EXPECT_EQ(gCalls[i].bounds, want[i].bounds) << i;
    EXPECT_EQ(gCalls[i].label, want[i].label) << i;
    EXPECT_EQ(gCalls[i].host, &host) << i;
    EXPECT_EQ(gCalls[i].params, want[i].params) << i;
  }
  KDXRect bounds, itemBounds;
  host.QueryBounds(bounds);
  host.QueryItemBounds(itemBounds);
  EXPECT_EQ(bounds, KDXRect(0, 0, 260, 130));
  EXPECT_EQ(itemBounds, bounds);
  KDXRect backing;
  host.QueryBacking()->QueryBounds(backing);
  EXPECT_EQ(backing, bounds);

  KDXWidget* first = host.GetNthWidget(0);
  KDXWidget* third = host.GetNthWidget(2);
  EXPECT_EQ(host.FindWidget('aaaa'), first);
  EXPECT_EQ(host.FindWidget('bbbb'), host.GetNthWidget(1));
  EXPECT_EQ(host.FindWidget('eeee'), nullptr);
  EXPECT_EQ(host.FindWidget('cccc'), nullptr);
  KDXDITLWidgetHost::WidgetIterator it('aaaa', &host);
  EXPECT_EQ(it.Next(), first);
  EXPECT_EQ(it.Next(), third);
  EXPECT_EQ(it.Next(), nullptr);
  EXPECT_EQ(it.Next(), first);
  KDXDITLWidgetHost::WidgetIterator none('zzzz', &host);
  EXPECT_EQ(none.Next(), nullptr);

  RGBColor neutral;
  host.QueryNeutralColor(neutral);
  EXPECT_EQ(neutral.red, 0x4E00);
  EXPECT_EQ(neutral.green, 0x9500);
  EXPECT_EQ(neutral.blue, 0xB000);
}

TEST_F(DITLWidgetHostTest, TheStoredItemListHasTheLayoutOfItsBuilder) {
  Handle list = GetResource('DITL', 9100);
  ASSERT_NE(list, nullptr);
  const std::string path = sDesk->Folder() / "ditl9100.bin";
  ASSERT_TRUE(vxo::test::WriteFile(path, std::string(*list, size_t(GetHandleSize(list)))));
  std::string out;
  EXPECT_EQ(sDesk->RunCheck({"ditl", path}, &out), 0) << out;

  // Cut short, the list gives the whole items before the cut.
  std::vector<KDXDITLItem> items;
  const auto* bytes = reinterpret_cast<const UInt8*>(*list);
  EXPECT_TRUE(KDXReadDITLItems(bytes, size_t(GetHandleSize(list)), items));
  EXPECT_EQ(items.size(), 12u);
  items.clear();
  EXPECT_FALSE(KDXReadDITLItems(bytes, 2 + 14 + 10 + 14 + 3, items));
  EXPECT_EQ(items.size(), 1u);
  items.clear();
  EXPECT_FALSE(KDXReadDITLItems(bytes, 1, items));
  EXPECT_TRUE(items.empty());
  ReleaseResource(list);
}

TEST_F(DITLWidgetHostTest, ABackgroundPictureTilesWithAPeriodOnePixelShortOfItsSize) {
  struct Case {
    SInt16 picture;
    int width;
    KDXRect area;
  } cases[] = {{9101, 33, {5, 7, 97, 118}}, {9103, 1, {0, 0, 10, 40}}};
  for (const Case& c : cases) {
    TiledHost host(c.picture);
    ASSERT_TRUE(host.HasBackground());
    host.FocusBacking();
    host.NeutralizeBackground(c.area);
    host.UnfocusBacking();
    const int periodX = std::max(1, c.width - 1), periodY = 16;
    int wrong = 0;
    for (SInt32 y = c.area.top; y < c.area.bottom; ++y)
      for (SInt32 x = c.area.left; x < c.area.right; ++x)
        wrong += BackingPixel(host, x, y) != PictureColour(x % periodX, y % periodY);
    EXPECT_EQ(wrong, 0) << c.picture;
    // Outside the area the backing is as it was.
    EXPECT_EQ(BackingPixel(host, c.area.right, c.area.top), 0xFFFFFFu) << c.picture;
  }
  // A picture that does not load leaves the theme background.
  TiledHost missing(9999);
  EXPECT_FALSE(missing.HasBackground());
}

TEST_F(DITLWidgetHostTest, AMissingItemListIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VXO_LOG_STDERR", "1", 1);
  EXPECT_DEATH(
      {
        KDXPushScriptedAnswer("item 1");
        KDXDITLWidgetHost host(9199, gTable);
      },
      "Loading Template for KDXDITLWidgetHost");
  unsetenv("VXO_LOG_STDERR");
}
