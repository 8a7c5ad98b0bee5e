// The logo and magnify buttons on the bench: shared class images, the
// looks that a press changes, the creators, and a held magnifier's
// callback pass by pass on the virtual clock.
#include "widgets/KDXLogoButton.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/KDXBackingPixmap.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "widgets/KDXMagnifyWidgets.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

struct Held {
  KDXRect place;              // the bench on the desktop
  std::vector<KDXPoint> at;   // the mouse at each call, in the bench
  std::vector<UInt32> ticks;  // the tick of each call
};

void Repeat(void* reference) {
  auto* held = static_cast<Held*>(reference);
  KDXPoint mouse;
  KDXGetGlobalMouse(mouse);
  held->at.push_back(KDXPoint(mouse.h - held->place.left, mouse.v - held->place.top));
  held->ticks.push_back(TickCount());
}

struct LogoTest : ::testing::Test {
  WidgetBench bench{240, 140};
};

}  // namespace

TEST_F(LogoTest, AHeldMagnifierRepeatsWhileInsideAndWaitsOutside) {
  auto* plus = new KDXMagnifyPlusWidget(KDXRect(10, 10, 40, 40), KDXString("H Zoom In"), &bench);
  EXPECT_EQ(plus->fShowName, 0);
  Held held;
  held.place = bench.PlaceOnDesktop();
  plus->SetHelper(Repeat, &held);
  bench.DrawAll();
  bench.Log().Clear();
  // Held past the keyboard's first delay and a few repeats, out, and back.
  const int held1 = LMGetKeyThresh() + 3 * LMGetKeyRepThresh() + 2;
  bench.Run({Press(KDXPoint(15, 15)), Wait(held1), MoveMouse(KDXPoint(150, 100)), Wait(6), MoveMouse(KDXPoint(16, 16)),
             Wait(3 * LMGetKeyRepThresh() + 2), ReleaseAt(KDXPoint(16, 16))});
  ASSERT_GE(held.at.size(), 6u) << "the press, then the key-repeat pace while held inside";
  const auto inside = [](const KDXPoint& p) { return p.h > 10 && p.h < 40 && p.v > 10 && p.v < 40; };
  size_t first = 0, second = 0;
  for (const KDXPoint& p : held.at) {
    EXPECT_TRUE(inside(p)) << p.h << "," << p.v << ": called outside";
    (p == KDXPoint(15, 15) ? first : second) += 1;
  }
  EXPECT_GE(first, 3u) << "before leaving";
  EXPECT_GE(second, 3u) << "after coming back";
  // One gesture throughout: tracking went on while the mouse was outside.
  EXPECT_EQ(bench.Log().Lines(), (std::vector<std::string>{"WidgetTouched 0", "WidgetUntouched 0"}));
  // The press acts at once, the first repeat after the key threshold, then
  // at the repeat rate: never once a tick.
  ASSERT_GE(held.ticks.size(), 2u);
  EXPECT_GE(held.ticks[1] - held.ticks[0], UInt32(LMGetKeyThresh()));
  for (size_t i = 2; i < held.ticks.size(); ++i) EXPECT_GE(held.ticks[i] - held.ticks[i - 1], UInt32(LMGetKeyRepThresh()));
}

// A click steps once: a press released at once calls the callback one time.
TEST_F(LogoTest, AClickOnAMagnifierStepsOnce) {
  auto* minus = new KDXMagnifyMinusWidget(KDXRect(10, 10, 40, 40), KDXString("V Zoom Out"), &bench);
  Held held;
  held.place = bench.PlaceOnDesktop();
  minus->SetHelper(Repeat, &held);
  bench.DrawAll();
  bench.Run({Press(KDXPoint(15, 15)), Wait(LMGetKeyThresh() - 2), ReleaseAt(KDXPoint(15, 15))});
  EXPECT_EQ(held.at.size(), 1u);
}

TEST_F(LogoTest, AMagnifierWithoutCallbackIsAPlainButton) {
  auto* minus = new KDXMagnifyMinusWidget(KDXRect(10, 10, 40, 40), KDXString(""), &bench);
  bench.DrawAll();
  KDXRect size;
  minus->fOffImage->QueryBounds(size);
  EXPECT_EQ(size, KDXRect(0, 0, 16, 16));
  const UInt32 up = bench.BackingPixel(16, 16);
  bench.Click(KDXPoint(15, 15));
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(minus->QueryState(), 0);
  EXPECT_EQ(bench.BackingPixel(16, 16), up) << "the plain look again";
  // Pressed, it shows the pressed picture.
  minus->fClicked = 1;
  minus->Refresh();
  EXPECT_NE(bench.BackingPixel(16, 16), up);
}

TEST_F(LogoTest, ButtonsOfAClassShareTheirImagesAndTheCreatorsMakeThem) {
  auto* a = new KDXLogoButton(KDXRect(10, 10, 70, 40), KDXString("logo"), &bench);
  auto* b = new KDXLogoButton(KDXRect(50, 10, 70, 80), KDXString("logo"), &bench);
  EXPECT_EQ(a->fOffImage, b->fOffImage);
  EXPECT_EQ(a->fOffImage, KDXLogoButton::sfImage);
  EXPECT_EQ(a->fOnImage, a->fOffImage) << "the state does not change the look";
  EXPECT_EQ(a->fOnClickedImage, a->fClickedImage);
  bench.RemoveWidget(a);
  bench.DrawAll();
  // The logo's frame is opaque in its mask: the other one still draws it.
  EXPECT_NE(bench.BackingPixel(10 + 24, 50 + 10), WidgetBench::ThemeBackground());

  auto* q = new KDXQVZLogoButton(KDXRect(100, 10, 40, 130), KDXString(""), &bench);
  EXPECT_EQ(q->fOffImage, KDXQVZLogoButton::sfImage);
  EXPECT_NE(q->fOffImage, KDXLogoButton::sfImage);

  int params = 0;
  KDXWidget* made[] = {KDXVXOLogoButtonCreator(KDXRect(10, 100, 170, 40), KDXString("VXO Logo"), &bench, &params),
                       KDXMagnifyPlusWidgetCreator(KDXRect(50, 100, 130, 80), KDXString("V Zoom In"), &bench, nullptr),
                       KDXMagnifyMinusWidgetCreator(KDXRect(90, 100, 130, 120), KDXString("V Zoom Out"), &bench,
                                                    nullptr)};
  EXPECT_NE(dynamic_cast<KDXVXOLogoButton*>(made[0]), nullptr);
  EXPECT_NE(dynamic_cast<KDXMagnifyPlusWidget*>(made[1]), nullptr);
  EXPECT_NE(dynamic_cast<KDXMagnifyMinusWidget*>(made[2]), nullptr);
  for (KDXWidget* w : made) EXPECT_EQ(w->QueryWidgetHost(), &bench);
  KDXRect r;
  made[0]->QueryWidgetBounds(r);
  EXPECT_EQ(r, KDXRect(10, 100, 170, 40));
  EXPECT_EQ(made[0]->fName.GetLength(), 8u);
  // The console logo alone looks different while pressed.
  auto* vxo = static_cast<KDXVXOLogoButton*>(made[0]);
  EXPECT_NE(vxo->fClickedImage, vxo->fOffImage);
  EXPECT_EQ(b->fClickedImage == b->fOffImage, false) << "its own image, of the same pictures";
  EXPECT_EQ(KDXLogoButton::sfClickedPicture->QueryId(), KDXLogoButton::sfPicture->QueryId());
  EXPECT_EQ(KDXVXOLogoButton::sfClickedPicture->QueryId(), 4502);
}
