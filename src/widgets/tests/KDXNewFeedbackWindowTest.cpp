// The feedback window on the virtual clock: the value within its maximum,
// the current window, the bar's length in pixels as drawn into the
// window's offscreen, one redraw a tick, the bumps' redraws, justified
// lines, the time left, and an empty time line and track while nothing is
// done or there is no maximum.
#include "widgets/KDXNewFeedbackWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"

namespace {

constexpr short kFloating = 1985;

// Counts the redraws and the ticks they happened in.
class CountedFeedback : public KDXNewFeedbackWindow {
 public:
  CountedFeedback() : KDXNewFeedbackWindow(kFloating) {}
  void DrawContent() override {
    ticks.push_back(TickCount());
    KDXNewFeedbackWindow::DrawContent();
  }
  std::vector<UInt32> ticks;
};

void NextTick() {
  const UInt32 now = TickCount();
  while (TickCount() == now) vxo::clock::Advance(1000000);
}

UInt32 Pixel(KDXNewFeedbackWindow& w, SInt32 h, SInt32 v) {
  RGBColor c;
  w.QueryOffscreen()->GetPixel(SInt16(h), SInt16(v), c);
  return UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | (c.blue >> 8);
}

bool Grey(UInt32 p, UInt32 level) { return p == (level << 16 | level << 8 | level); }
// The bar's pieces are blue.
bool Blue(UInt32 p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 0x20; }

class KDXNewFeedbackWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    vxo::clock::UseVirtualClock(true);
  }
  void TearDown() override {
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    vxo::clock::UseVirtualClock(false);
  }
  // A 320 x 60 window with a bar 285 pixels long (n = 284) of maximum 600.
  void LayOut(KDXNewFeedbackWindow& w) {
    w.SetFeedbackBounds(KDXRect(100, 100, 420, 160));
    w.SetProgressBounds(kBar).SetProgressVisibility(1).SetProgressMax(600);
    w.MakeWindowVisible();
    NextTick();
  }
  const KDXRect kBar{26, 10, 295, 40};
};

TEST_F(KDXNewFeedbackWindowTest, ProgressStaysWithinItsMaximum) {
  KDXNewFeedbackWindow w(kFloating);
  EXPECT_EQ(gNewFeedback, &w);
  w.SetProgressBounds(KDXRect(26, 10, 310, 40)).SetProgressVisibility(1).SetProgressMax(10);
  w.MakeWindowVisible();
  EXPECT_TRUE(w.QueryMadeVisible());
  for (int i = 0; i < 12; ++i) w.BumpProgressValue(1);
  EXPECT_EQ(w.QueryProgressValue(), 10);
  w.SetProgressMax(4);  // a lower maximum takes the value with it
  EXPECT_EQ(w.QueryProgressValue(), 4);
  w.SetProgressValue(9);
  EXPECT_EQ(w.QueryProgressValue(), 4);
  w.SetProgressValue(1);
  EXPECT_EQ(w.QueryProgressValue(), 1);
  w.SetStepVisibility(1).SetStepText(KDXString("Writing Firmware..."));
  EXPECT_STREQ(w.QueryStepText().GetStorage(), "Writing Firmware...");
  KDXString title;
  w.SetFeedbackTitle(KDXString("Updating"));
  w.QueryFeedbackTitle(title);
  EXPECT_STREQ(title.GetStorage(), "Updating");
  EXPECT_STREQ(w.QueryStep().font.GetName(), "Helvetica");
  EXPECT_EQ(w.QueryStep().font.GetSize(), 10);
}

TEST_F(KDXNewFeedbackWindowTest, TheLastWindowIsCurrentUntilItGoes) {
  auto* first = new KDXNewFeedbackWindow(kFloating);
  auto* second = new KDXNewFeedbackWindow(kFloating);
  EXPECT_EQ(gNewFeedback, second);
  delete first;  // not the current one: the second stays
  EXPECT_EQ(gNewFeedback, second);
  delete second;
  EXPECT_EQ(gNewFeedback, nullptr);
}

// k = value / 600 x 284 truncated; 1 is drawn as 2 pixels, 2 to 5 as 6.
TEST_F(KDXNewFeedbackWindowTest, TheBarIsDrawnInWholePixelsWithShortBarsWidened) {
  CountedFeedback w;
  LayOut(w);
  const SInt32 x0 = kBar.left + 2, v = (kBar.top + kBar.bottom) / 2;
  struct Case {
    long value, drawn;
  } cases[] = {{1, 0}, {2, 0}, {3, 2}, {10, 6}, {300, 142}};
  for (const Case& c : cases) {
    w.SetProgressValue(c.value);
    EXPECT_EQ(w.BarLength(), c.drawn) << c.value;
    NextTick();
    w.UpdateContents();
    for (SInt32 x = x0; x < x0 + c.drawn; ++x) EXPECT_TRUE(Blue(Pixel(w, x, v))) << c.value << " at " << x;
    if (c.drawn == 0) {
      EXPECT_TRUE(Grey(Pixel(w, x0, v), 0x88)) << "the track's lit left edge at once";
      EXPECT_TRUE(Grey(Pixel(w, x0 + 1, v), 0xBB));
    } else {
      EXPECT_TRUE(Grey(Pixel(w, x0 + c.drawn, v), 0)) << c.value << ": the bar's black edge";
      EXPECT_TRUE(Grey(Pixel(w, x0 + c.drawn + 1, v), 0x55)) << c.value << ": its shadow";
      EXPECT_TRUE(Grey(Pixel(w, x0 + c.drawn + 2, v), 0xBB)) << c.value << ": the track";
    }
    EXPECT_TRUE(Grey(Pixel(w, kBar.right - 2, v), 0xDD)) << "the track's shaded right edge";
  }
  // The frames: lit top left, shaded bottom right, black inside.
  EXPECT_TRUE(Grey(Pixel(w, kBar.left, v), 0xAA));
  EXPECT_TRUE(Grey(Pixel(w, kBar.right, kBar.top), 0xDD));
  EXPECT_TRUE(Grey(Pixel(w, kBar.right, v), 0xFF));
  EXPECT_TRUE(Grey(Pixel(w, kBar.left + 1, v), 0));
  EXPECT_TRUE(Grey(Pixel(w, kBar.left + 5, kBar.bottom - 1), 0));
  EXPECT_TRUE(Grey(Pixel(w, 5, 5), 0xDD)) << "the grey ground";
  // A full bar stops at the black frame.
  w.SetProgressValue(600);
  NextTick();
  w.UpdateContents();
  EXPECT_TRUE(Blue(Pixel(w, kBar.right - 2, v)));
  EXPECT_TRUE(Grey(Pixel(w, kBar.right - 1, v), 0));
}

TEST_F(KDXNewFeedbackWindowTest, OneRedrawATickAndBumpsOnlyWhenTheBarGrows) {
  CountedFeedback w;
  LayOut(w);
  w.ticks.clear();
  w.SetProgressMax(500);
  w.SetProgressValue(5);
  EXPECT_EQ(w.ticks.size(), 1u) << "two setters in one tick";
  w.SetProgressMax(3);
  EXPECT_EQ(w.QueryProgressValue(), 3) << "a lower maximum brings the value down";
  w.SetProgressMax(600);
  w.SetProgressValue(0);
  w.ticks.clear();
  NextTick();
  // Each bump gives the application time, which moves the virtual clock on.
  for (int i = 0; i < 600; ++i) w.BumpProgressValue(1);
  EXPECT_EQ(w.QueryProgressValue(), 600);
  EXPECT_LE(w.ticks.size(), 285u);
  EXPECT_GT(w.ticks.size(), 100u);
  EXPECT_EQ(std::set<UInt32>(w.ticks.begin(), w.ticks.end()).size(), w.ticks.size()) << "never twice in a tick";
}

TEST_F(KDXNewFeedbackWindowTest, LinesAreJustifiedInTheirBounds) {
  const KDXRect b(10, 100, 300, 24);
  EXPECT_EQ(KDXNewFeedbackWindow::JustifiedLeft(b, -1, 40), 260);
  EXPECT_EQ(KDXNewFeedbackWindow::JustifiedLeft(b, 1, 40), 180);
  EXPECT_EQ(KDXNewFeedbackWindow::JustifiedLeft(b, 0, 40), 100);
  EXPECT_EQ(KDXNewFeedbackWindow::JustifiedLeft(b, -2, 40), 100);
  // Drawn: the right-justified step line ends at the bounds' right.
  CountedFeedback w;
  LayOut(w);
  w.SetStepBounds(KDXRect(8, 10, 300, 24)).SetStepJustification(-1).SetStepVisibility(1);
  w.SetStepText(KDXString("Erasing"));
  NextTick();
  w.UpdateContents();
  SInt32 last = -1;
  for (SInt32 x = 10; x < 320; ++x)
    for (SInt32 y = 8; y < 24; ++y)
      if (Pixel(w, x, y) != 0xDDDDDD) last = x;
  EXPECT_GE(last, 296);
  EXPECT_LT(last, 300);
}

TEST_F(KDXNewFeedbackWindowTest, TheTimeLeftAndNothingWhileNothingIsDone) {
  CountedFeedback w;
  w.SetFeedbackBounds(KDXRect(100, 100, 420, 160));
  w.SetTimeBounds(KDXRect(8, 250, 310, 24)).SetTimeVisibility(1);
  w.SetProgressBounds(kBar).SetProgressVisibility(1);
  w.MakeWindowVisible();
  // No maximum yet: an empty time line and an empty track, no division.
  w.BumpProgressValue(5);
  EXPECT_EQ(w.QueryProgressValue(), 0);
  NextTick();
  w.UpdateContents();
  EXPECT_STREQ(w.QueryTime().text.GetStorage(), "");
  EXPECT_EQ(w.BarLength(), 0);
  EXPECT_TRUE(Grey(Pixel(w, kBar.left + 2, 33), 0x88));
  w.SetProgressMax(400);
  NextTick();
  w.UpdateContents();
  EXPECT_STREQ(w.QueryTime().text.GetStorage(), "") << "value 0";
  // The clock started with the first report; 30 s later a quarter is done.
  vxo::clock::Advance(30ull * 1000000000ull);
  w.SetProgressValue(100);
  EXPECT_STREQ(w.QueryTime().text.GetStorage(), "1:30 s");
  vxo::clock::Advance(10ull * 1000000000ull);
  w.SetProgressValue(200);  // half after 40 s: 40 s left
  EXPECT_STREQ(w.QueryTime().text.GetStorage(), "0:40 s");
}

}  // namespace
