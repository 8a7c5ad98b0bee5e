// The time-code displays on the widget bench: digits in the threshold
// colours on the glossy window, invalid and valid again, and the format
// chosen by a person's contextual click in the menu that opens, kept
// across a restart of the application.
#include "recordpanel/KDXDigitTCWidget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "framework/KDXApplication.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Count compares these 0xRRGGBB values exactly, so a blended pixel would match none of them.
constexpr UInt32 kGreen = 0x00FF00, kYellow = 0xFFFF00, kRed = 0xFF0000;

// While a menu is open, the mouse goes up on the item; records the marked item.
class MenuChooser {
 public:
  // The timer first fires after 1/60 s and then repeats. It holds a bare pointer to this object,
  // so the chooser must stay in place and in scope while the bench runs; the destructor removes
  // the timer.
  explicit MenuChooser(MenuItemIndex item) : fItem(item) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  ~MenuChooser() { RemoveEventLoopTimer(fTimer); }
  bool opened = false;
  MenuItemIndex marked = 0;
  short items = 0;

 private:
  static void Fire(EventLoopTimerRef, void* self) {
    auto* c = static_cast<MenuChooser*>(self);
    MenuRef shown = vxo::menus::ShownMenu();
    // Ticks do nothing until a menu is shown, and fDone lets a single tick act, so one mouse-up is
    // injected per chooser.
    if (shown == nullptr || c->fDone) return;
    // Set before the assertion below, which returns from Fire alone: the test still sees that a
    // menu opened.
    c->opened = c->fDone = true;
    c->items = short(CountMenuItems(shown));
    // Menu items count from 1, so a marked value of 0 means no check mark was found.
    for (MenuItemIndex i = 1; i <= c->items; i++) {
      CharParameter mark = 0;
      GetItemMark(shown, i, &mark);
      if (mark == checkMark) c->marked = i;
    }
    Rect r{};
    ASSERT_TRUE(vxo::menus::ItemBounds(shown, c->fItem, &r));
    // A Point is vertical first: the middle of the item's row, ten pixels in from its left edge.
    const Point at{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 10)};
    vxo::events::SetMousePosition(at);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  MenuItemIndex fItem;
  EventLoopTimerRef fTimer = nullptr;
  bool fDone = false;
};

class DigitTCWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = std::make_unique<TempFolder>("tc");
    // Must precede the application, so that its preferences land in the temporary folder.
    setenv("XDG_CONFIG_HOME", home->Path().c_str(), 1);
    app = std::make_unique<KDXApplication>('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
    bench = std::make_unique<WidgetBench>(300, 100);
  }
  void TearDown() override {
    // The bench goes before the application it was built under, the reverse of SetUp.
    bench.reset();
    app.reset();
  }
  // The bench is passed in as the host. Tests keep the bare pointer, never delete it, and stop
  // using it once the bench is reset.
  KDXDigitTCWidget* Display(float time, KDXTimeFormat format = kKDXTimeFormatWholeSeconds) {
    auto* w = new KDXDigitTCWidget(bounds, KDXString("tc"), bench.get(), time, format, 0);
    bench->DrawAll();
    return w;
  }
  // Pixels of the display in exactly that colour.
  int Count(UInt32 colour) {
    int n = 0;
    for (SInt32 v = bounds.top; v < bounds.bottom; v++)
      for (SInt32 h = bounds.left; h < bounds.right; h++) n += bench->BackingPixel(h, v) == colour;
    return n;
  }

  // In the order top, left, right, bottom: 240 pixels wide and 40 high.
  const KDXRect bounds{20, 20, 260, 60};
  std::unique_ptr<TempFolder> home;
  std::unique_ptr<KDXApplication> app;
  std::unique_ptr<WidgetBench> bench;
};

TEST_F(DigitTCWidgetTest, RemainingTimeColoursByThresholds) {
  KDXDigitTCWidget* w = Display(601);
  w->SetEnableThresholds(true);
  // The times sit on both sides of each limit, and a limit belongs to the lower band: 601 is
  // green, 600 already yellow, 60 already red.
  const struct {
    float seconds;
    UInt32 colour;
  } cases[] = {{601, kGreen}, {600, kYellow}, {61, kYellow}, {60, kRed}, {5, kRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    w->SetTime(c.seconds);
    EXPECT_GT(Count(c.colour), 40);
    for (UInt32 other : {kGreen, kYellow, kRed})
      if (other != c.colour) { EXPECT_EQ(Count(other), 0); }
  }
  // Without thresholds every time is green.
  w->SetEnableThresholds(false);
  // The loop also ended on 5, so the red digits must turn green although the time is unchanged.
  w->SetTime(5);
  EXPECT_GT(Count(kGreen), 40);
  EXPECT_EQ(Count(kRed), 0);
  // The glass is drawn behind the digits: dark, not the bench's grey.
  EXPECT_NE(bench->BackingPixel(bounds.left + 2, bounds.bottom - 3), WidgetBench::RGB(WidgetBench::kNeutral));
}

TEST_F(DigitTCWidgetTest, InvalidShowsDashesUntilTheNextTime) {
  // 3725.5 is 3600 + 2 x 60 + 5.5; whole seconds drop the half.
  KDXDigitTCWidget* w = Display(3725.5f);
  KDXString text;
  w->QueryText(text);
  EXPECT_STREQ(text.GetStorage(), "01:02:05");
  // The reference for the end of the test, where the same time must give the same number of green
  // pixels.
  const int digits = Count(kGreen);
  w->MakeInvalid();
  w->QueryText(text);
  EXPECT_STREQ(text.GetStorage(), "--:--:--");
  EXPECT_LT(Count(kGreen), digits);  // dashes are thin
  EXPECT_GT(Count(kGreen), 0);
  w->SetTime(3725.5f);
  EXPECT_FALSE(w->QueryIsInvalid());
  EXPECT_EQ(Count(kGreen), digits);
}

TEST_F(DigitTCWidgetTest, ContextualClickChoosesTheFormatKeptUnderItsTag) {
  KDXDigitTCWidget* w = Display(3725.5f, kKDXTimeFormatFrames);
  const KDXPoint inside{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
  {
    // No tag: a contextual click opens nothing.
    MenuChooser chooser(1);
    bench->Run({Press(inside, controlKey), ReleaseAt(inside, controlKey)});
    EXPECT_FALSE(chooser.opened);
    EXPECT_EQ(w->QueryTimeFormat(), kKDXTimeFormatFrames);
  }
  w->SetPreferenceTag('sclk');
  {
    // A plain click opens nothing either.
    MenuChooser chooser(1);
    bench->Run({Press(inside), ReleaseAt(inside)});
    EXPECT_FALSE(chooser.opened);
  }
  {
    MenuChooser chooser(4);  // "Samples"
    bench->Run({Press(inside, controlKey), ReleaseAt(inside, controlKey)});
    ASSERT_TRUE(chooser.opened);
    EXPECT_EQ(chooser.items, 8);
    // Formats count from 0 and menu items from 1, hence the added one.
    EXPECT_EQ(chooser.marked, kKDXTimeFormatFrames + 1);
  }
  EXPECT_EQ(w->QueryTimeFormat(), kKDXTimeFormatSamples);
  KDXString text;
  w->QueryText(text);
  // 3725.5 s at 44100 Hz, in twelve digits.
  EXPECT_EQ(std::string(text.GetStorage()).substr(0, 7), "0001642");
  // The product is 164294550, padded to 000164294550; the last five digits are not compared.
  EXPECT_EQ(std::string(text.GetStorage()).size(), 12u);
  EXPECT_GT(Count(kGreen), 40);

  // A restart: the application and its preferences file anew.
  bench.reset();
  // The temporary folder stays, so the new application, given the same names, finds the stored
  // format.
  app.reset();
  app = std::make_unique<KDXApplication>('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  bench = std::make_unique<WidgetBench>(300, 100);
  KDXDigitTCWidget* again = Display(1, kKDXTimeFormatFrames);
  // Setting the tag replaces the constructor's Frames with the stored Samples.
  again->SetPreferenceTag('sclk');
  EXPECT_EQ(again->QueryTimeFormat(), kKDXTimeFormatSamples);
  KDXDigitTCWidget* other = new KDXDigitTCWidget(KDXRect(70, 20, 260, 95), KDXString("tc"), bench.get(), 1,
                                                 kKDXTimeFormatFrames, 0);
  // Nothing was stored under this tag, so the constructor's format stands.
  other->SetPreferenceTag('wclk');
  EXPECT_EQ(other->QueryTimeFormat(), kKDXTimeFormatFrames);
}

TEST(DigitTCWidgetCreator, MakesTheDisplayFromItsWords) {
  WidgetBench bench(200, 60);
  EXPECT_EQ(KDXDigitTCWidgetCreator(KDXRect(10, 10, 190, 50), KDXString("tc"), &bench, nullptr), nullptr);
  const float start = 61.25f;
  UInt32 words[3] = {0, UInt32(kKDXTimeFormatMilliseconds), 7};
  // Copies the float's bits; a conversion to UInt32 would leave 61 and lose the fraction.
  std::memcpy(&words[0], &start, sizeof start);
  auto* w = static_cast<KDXDigitTCWidget*>(KDXDigitTCWidgetCreator(KDXRect(10, 10, 190, 50), KDXString("tc"), &bench, words));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->QueryTime(), start);
  EXPECT_EQ(w->QueryTimeFormat(), kKDXTimeFormatMilliseconds);
}

}  // namespace
