// The header-bar widgets on the widget bench: the bar segment's shading
// checked with numpy on a snapshot, its short forms; the popup menus'
// scaled fonts; the meter's redraws, its clamped fill and its peak-hold
// click; the popup with a separate arrow rectangle, clicked as a user does.
#include "console/VXOHeaderBarWidgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/KDXFont.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Draws one bar segment inside the host's focus.
class Segment : public KDXWidget {
 public:
  Segment(const KDXRect& r, KDXWidgetHost* host, const RGBColor& c, bool pressed)
      : KDXWidget(r, KDXString(""), host), fColour(c), fPressed(pressed) {}
  void Draw() override {
    FocusParent();
    DrawBarItem(fBounds, fColour, fPressed);
    UnfocusParent();
  }
  RGBColor fColour;
  bool fPressed;
};

// Notes the mapper's calls.
class Mapper : public KDXPopupSelectorNameMapper {
 public:
  Mapper(Journal& j, const char* text) : fJournal(j), fText(text) {}
  long BuildMenu(KDXMenu* menu) override {
    fJournal.Add("build");
    // The menu is emptied first, so building it again does not add a second "One".
    menu->TrimMenuTo(0);
    menu->AddItem(1, KDXString("One"), false);
    return 1;
  }
  // The text is read from fText at each call, so a test can change it after handing the mapper
  // over. The answer is true for an empty text too.
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& s) override {
    s = KDXString(fText.c_str());
    return true;
  }
  void ControlClicked() override { fJournal.Add("clicked"); }
  Journal& fJournal;
  std::string fText;
};

// While a menu is open, Escape closes it; notes that one opened.
class Dismisser {
 public:
  Dismisser() {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  // The timer holds a bare pointer to this object, which the tests keep on the stack, so it must
  // be gone before the object is.
  ~Dismisser() { RemoveEventLoopTimer(fTimer); }
  bool fOpened = false;

 private:
  static void Fire(EventLoopTimerRef, void* self) {
    auto* d = static_cast<Dismisser*>(self);
    // One Escape per object: the timer fires 60 times a second and would otherwise send more while
    // the menu is still closing. A second menu would stay open.
    if (vxo::menus::ShownMenu() == nullptr || d->fOpened) return;
    d->fOpened = true;
    Point mouse;
    GetGlobalMouse(&mouse);
    vxo::events::InjectEvent(EventRecord{keyDown, 0x1B, 0, mouse, 0});
  }
  EventLoopTimerRef fTimer = nullptr;
};

// Three different channels, so a swapped pair would show. The shading check below gets the same
// values in decimal; the two must change together.
constexpr RGBColor kBlue{0x8000, 0x4000, 0xFFFF};

}  // namespace

TEST(HeaderBarDrawing, TheSegmentFallsFromTheColourToHalfWithAWhiteLeftEdge) {
  WidgetBench bench(300, 120);
  // KDXRect takes top, left, right, bottom: this bar spans rows 10 to 40 and columns 10 to 210.
  new Segment(KDXRect(10, 10, 210, 40), &bench, kBlue, false);
  new Segment(KDXRect(50, 10, 210, 70), &bench, kBlue, true);
  // 2 rows or less: frame and edge only; 3: one row at the full tint.
  new Segment(KDXRect(80, 10, 60, 82), &bench, kBlue, false);
  new Segment(KDXRect(90, 10, 60, 93), &bench, kBlue, false);
  bench.DrawAll();
  const std::string png = bench.Snapshot("bars");
  ASSERT_FALSE(png.empty());
  for (const auto& [mode, top, bottom] : {std::tuple<const char*, int, int>{"up", 10, 40}, {"down", 50, 70}}) {
    std::string output;
    // The script's arguments run top, left, bottom, right, unlike KDXRect's, then the colour's
    // channels.
    EXPECT_EQ(bench.RunCheck("src/console/tests/header_bar_check.py",
                             {png, mode, std::to_string(top), "10", std::to_string(bottom), "210", "32768", "16384",
                              "65535"},
                             &output),
              0)
        << mode << ": " << output;
  }
  // BackingPixel takes the column first. Rows 80 and 81 are the whole two-row bar and both show
  // the frame's grey, row 80 at column 11 too, where the three-row bar below has its white edge on
  // row 91.
  EXPECT_EQ(bench.BackingPixel(30, 80), 0x808080u);
  EXPECT_EQ(bench.BackingPixel(30, 81), 0x808080u);
  EXPECT_EQ(bench.BackingPixel(11, 80), 0x808080u);
  EXPECT_EQ(bench.BackingPixel(30, 91), WidgetBench::RGB(kBlue));
  EXPECT_EQ(bench.BackingPixel(11, 91), 0xFFFFFFu);
}

TEST(HeaderBarDrawing, TintsAreClampedAndTruncated) {
  WidgetBench bench(40, 40);
  bench.FocusBacking();
  // A tint of 0.25 leaves three quarters of white: 65535 * 0.75 = 49151.25, cut to 0xBFFF. -1
  // counts as 0 and 2 as 1.
  for (const auto& [t, channel] : {std::pair<double, UInt16>{0.25, 0xBFFF}, {-1, 0xFFFF}, {2, 0}}) {
    KDXInverseForeTint(t, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    RGBColor c;
    GetForeColor(&c);
    EXPECT_EQ(c.red, channel) << t;
  }
  KDXSetBlendColor(0.5, RGBColor{0xFFFF, 0, 0}, RGBColor{0, 0, 0xFFFF});
  RGBColor c;
  GetForeColor(&c);
  // Half of 65535 is 32767.5. Rounding up would give 0x8000, so this is the case that shows the
  // truncation.
  EXPECT_EQ(c.red, 0x7FFF);
  EXPECT_EQ(c.blue, 0x7FFF);
  bench.UnfocusBacking();
}

TEST(HeaderBarPopups, ScaledFontsFollowTheHeight) {
  WidgetBench bench(400, 120);
  struct Case {
    SInt32 height;
    bool label;
    SInt16 points;
  };
  // The first two sizes are the height less 10. At height 13 that would leave 3 points, and 12 are
  // expected instead. The label popup expects its height less 3, and gets its font without
  // SetDoScaleFont.
  const Case cases[] = {{24, false, 14}, {16, false, 6}, {13, false, 12}, {16, true, 13}};
  std::vector<KDXWidget*> made;
  SInt32 left = 10;
  for (const Case& c : cases) {
    const KDXRect r(10, left, left + 80, 10 + c.height);
    left += 90;
    if (c.label) {
      auto* w = static_cast<VXOLabelPopupMenu*>(VXOLabelPopupMenuCreator(r, KDXString("Label"), &bench, nullptr));
      made.push_back(w);
    } else {
      auto* w = static_cast<VXOHeaderBarPopupMenu*>(VXOHeaderBarPopupMenuCreator(r, KDXString("Popup"), &bench, nullptr));
      w->SetDoScaleFont(1);
      made.push_back(w);
    }
  }
  bench.DrawAll();
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_NE(made[i]->fCustomFont, nullptr);
    EXPECT_EQ(made[i]->fCustomFont->GetSize(), cases[i].points) << cases[i].height;
  }
}

TEST(HeaderBarMeter, RedrawsOnlyOnChangeAndHoldsItsFillToTheBar) {
  WidgetBench bench(300, 60);
  auto* meter = static_cast<VXOHeaderBarMeter*>(VXOHeaderBarMeterCreator(KDXRect(10, 10, 210, 30), KDXString("In"),
                                                                          &bench, nullptr));
  meter->SetShowsPercentage(false);
  bench.DrawAll();
  // Taken after the first full draw, so the count below sees only what SetValue causes: one redraw
  // for the first 0.5, none for the repeat.
  const long drawn = meter->QueryDrawCount();
  meter->SetValue(0.5);
  meter->SetValue(0.5);
  EXPECT_EQ(meter->QueryDrawCount(), drawn + 1);
  // The well's last inner column, just inside its right edge at 208.
  auto filled = [&](SInt32 h) { return bench.BackingPixel(h, 20) == 0x00FF00u; };
  meter->SetValue(3.0);
  EXPECT_TRUE(filled(206));
  EXPECT_FALSE(filled(207));
  // NaN is tried because it fails every comparison and can slip through a clamp made of them.
  // Neither value may leave a green pixel anywhere across the meter.
  for (double v : {-0.5, std::numeric_limits<double>::quiet_NaN()}) {
    meter->SetValue(v);
    SInt32 green = 0;
    for (SInt32 h = 10; h < 210; ++h) green += filled(h);
    EXPECT_EQ(green, 0) << v;
  }
  // With peak hold a click brings the peak back to the value.
  meter->SetValue(0.25);
  // The peak keeps the raw 3.0 although the fill was clamped, and the lower values and NaN since
  // then have not moved it.
  EXPECT_EQ(meter->QueryPeak(), 3.0);
  meter->SetDoPeakHold(true);
  bench.Click(KDXPoint(100, 20));
  EXPECT_EQ(meter->QueryPeak(), 0.25);
  // Column 100 lies at about 0.45 of the bar, so a value still at 0.25 shows that the click did
  // not set it.
  EXPECT_EQ(meter->QueryValue(), 0.25);
  // Without it a click in the bar sets the value from its place.
  meter->SetDoPeakHold(false);
  bench.Click(KDXPoint(110, 20));
  // Column 110 is the middle of 10 to 210, so about 0.5; the margin leaves room for the well's
  // inset.
  EXPECT_GT(meter->QueryValue(), 0.4);
  EXPECT_LT(meter->QueryValue(), 0.6);
}

TEST(HeaderBarPopups, WithASeparateArrowOnlyTheArrowOpensTheMenu) {
  WidgetBench bench(300, 60);
  Journal& log = bench.Log();
  auto* popup = static_cast<VXOHeaderBarPopupMenu*>(
      VXOHeaderBarPopupMenuCreator(KDXRect(10, 10, 160, 28), KDXString("Source"), &bench, nullptr));
  auto* mapper = new Mapper(log, "Bus 1");
  popup->SetMapper(mapper);
  popup->SetUseSeperatePopupRect(true);
  bench.DrawAll();
  const KDXRect arrow = popup->QuerySeparatePopupRect();
  ASSERT_FALSE(arrow.IsEmpty());
  {
    // Each click gets its own Dismisser, so fOpened starts false. It is needed even where no menu
    // is expected: one that opened by mistake would be closed and reported instead of waiting for
    // a user.
    Dismisser d;
    bench.Click(KDXPoint(40, 19));
    EXPECT_FALSE(d.fOpened);
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"clicked"}));
  log.Clear();
  {
    Dismisser d;
    bench.Click(KDXPoint((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2));
    EXPECT_TRUE(d.fOpened);
  }
  // The menu is built between the touch and the untouch, and an arrow click does not reach
  // ControlClicked.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "build", "WidgetUntouched 0"}));
  // Without text the whole popup opens the menu.
  mapper->fText.clear();
  log.Clear();
  {
    Dismisser d;
    // The same point as the first click, which opened nothing while there was text.
    bench.Click(KDXPoint(40, 19));
    EXPECT_TRUE(d.fOpened);
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "build", "WidgetUntouched 0"}));
}
