// The surround panner on the widget bench: its values and their limits,
// what it draws, the direct-route menu built from the bus map, every click
// mode and the wheel, each with what reached its adapter; the pairs it
// reports put through the model's angle pan law and checked against a
// numpy implementation of that law. Virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "mixer/KDXSurroundPanWidget.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOMixerBus.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// What the adapter heard, in order.
class Adapter : public KDXSurroundPanWidgetAdapter {
 public:
  explicit Adapter(Journal& journal) : fJournal(journal) {}
  void HandleValueChange(double x, double y) override {
    char line[80];
    std::snprintf(line, sizeof line, "value %g %g", x, y);
    fJournal.Add(line);
    fValues.push_back({x, y});
  }
  void Touch() override { fJournal.Add("touch"); }
  void Release() override { fJournal.Add("release"); }
  Journal& fJournal;
  std::vector<std::pair<double, double>> fValues;
};

// While a menu is open: records its items, then chooses item n (0: Escape).
class Chooser {
 public:
  explicit Chooser(MenuItemIndex item) : fItem(item) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  ~Chooser() { RemoveEventLoopTimer(fTimer); }
  std::vector<std::string> fItems;

 private:
  static void Fire(EventLoopTimerRef, void* self) {
    auto* c = static_cast<Chooser*>(self);
    MenuRef shown = vxo::menus::ShownMenu();
    if (shown == nullptr || c->fDone) return;
    c->fDone = true;
    for (MenuItemIndex i = 1; i <= CountMenuItems(shown); ++i) {
      CFStringRef text = nullptr;
      CopyMenuItemTextAsCFString(shown, i, &text);
      c->fItems.push_back(text ? vxo::cf::UTF8Of(text) : "");
      if (text) CFRelease(text);
    }
    Rect r{};
    if (c->fItem == 0 || !vxo::menus::ItemBounds(shown, c->fItem, &r)) {
      Point mouse;
      GetGlobalMouse(&mouse);
      vxo::events::InjectEvent(EventRecord{keyDown, 0x1B, 0, mouse, 0});
      return;
    }
    const Point at{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 10)};
    vxo::events::SetMousePosition(at);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  MenuItemIndex fItem;
  EventLoopTimerRef fTimer = nullptr;
  bool fDone = false;
};

// The application is there for its preferences (the wheel switch).
struct PannerApp {
  explicit PannerApp(const std::string& home) {
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    app = new KDXApplication('vCon', 'cnsl', "Panner Test Prefs", "Panner Test");
  }
  ~PannerApp() { delete app; }
  KDXApplication* app;
};

struct PannerTest : ::testing::Test {
  WidgetBench bench{200, 200, RGBColor{0x3000, 0x3000, 0x3000}};
  PannerApp app{bench.Folder().Path()};
  Journal log;  // the adapter's only; the bench journals the host's hooks
  KDXSurroundPanWidget* w = new KDXSurroundPanWidget(KDXRect(20, 20, 140, 140), KDXString("Pan"), &bench);
  Adapter* adapter = new Adapter(log);

  void SetUp() override {
    UpdatePreference('scWl', int(0), 'ena ');
    w->SetBusType(kVXOPath51);
    w->SetAdapter(adapter);
    bench.DrawAll();
    log.Clear();
  }
  void TearDown() override { UpdatePreference('scWl', int(0), 'ena '); }
  KDXPoint Center() const {
    KDXPoint c;
    w->QueryCenterPoint(c);
    return c;
  }
  // The 5.1 crosspoints of a strip of gain g at the pair, as the model computes them.
  static std::vector<double> Law(double x, double y, double g) {
    double gains[6];
    ComputeAngleCrossPoints(6, g5p1Angles, gains, g, x, y);
    return std::vector<double>(gains, gains + 6);
  }
  // Every reported pair through the model's law, checked with numpy.
  void CheckLaw(const std::vector<std::pair<double, double>>& pairs, double g) {
    const std::string path = bench.Folder().Path() + "/law.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (const auto& p : pairs) {
      std::fprintf(f, "%.17g %.17g %.17g", p.first, p.second, g);
      for (double v : Law(p.first, p.second, g)) std::fprintf(f, " %.17g", v);
      std::fprintf(f, "\n");
    }
    std::fclose(f);
    const std::string command = "/usr/bin/python3 " VXO_MIXER_TEST_SOURCE "/angle_law_check.py < '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
};

TEST_F(PannerTest, ValuesAreLimitedAndOnlyAChangeIsReported) {
  KDXSurroundPanWidget bare(KDXRect(0, 0, 50, 50), KDXString("Pan"), nullptr);
  EXPECT_EQ(bare.QueryX(), 0.5);
  EXPECT_EQ(bare.QueryY(), 0.5);
  EXPECT_EQ(bare.QueryBusType(), 4);
  EXPECT_EQ(bare.QueryNumberOfSupportedGenericParameters(), 0);

  w->SetValues(1.5, -0.2, true);
  EXPECT_EQ(w->QueryX(), 1.0);
  EXPECT_EQ(w->QueryY(), 0.0);
  w->SetValues(1.0, 0.0, true);  // unchanged: nothing
  w->SetValues(0.25, 3.0, false);  // stored, not reported
  EXPECT_EQ(w->QueryY(), 1.0);
  w->SetValues(-3, 0.7, true);  // a direct route passes
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"value 1 0", "value -3 0.7"}));
  EXPECT_STREQ(w->QueryDirectRouteName(), "C");
  w->SetValues(-9, 0.7, true);  // past the last channel: the last one
  EXPECT_STREQ(w->QueryDirectRouteName(), "LFE");
  w->SetValues(-0.2, 0.7, true);  // before the first: the first
  EXPECT_STREQ(w->QueryDirectRouteName(), "L");

  // A panner without an adapter still moves; nothing is reported.
  w->SetAdapter(nullptr);
  log.Clear();
  w->SetValues(0.3, 0.3, true);
  const KDXPoint p = Center();
  bench.Click(KDXPoint(p.h + 20, p.v));
  EXPECT_GT(w->QueryX(), 0.4);
  EXPECT_EQ(bench.BackingPixel(Center().h, Center().v), 0x00FF00u);  // drawn where it went
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PannerTest, ItDrawsTheTitleTheCrosshairAndTheGreenPuckOrTheRoutesName) {
  const KDXRect a = w->QueryPanArea();
  EXPECT_GT(a.top, 20);  // below the title line
  EXPECT_EQ(a.bottom, 140);
  const KDXPoint c = Center();
  EXPECT_EQ(c.h, SInt32(std::trunc(a.left + (a.right - a.left - 5) * 0.5 + 2)));
  EXPECT_EQ(c.v, SInt32(std::trunc(a.top + (a.bottom - a.top - 5) * 0.5 + 3)));
  EXPECT_EQ(bench.BackingPixel(c.h, c.v), 0x00FF00u);  // the puck's middle
  const SInt32 midH = (a.left + a.right) / 2, midV = (a.top + a.bottom) / 2;
  EXPECT_EQ(bench.BackingPixel(a.left + 5, midV), 0x808080u);  // the crosshair
  EXPECT_EQ(bench.BackingPixel(midH, a.top + 5), 0x808080u);
  // The title in white on the dark host, somewhere in its line.
  bool white = false;
  for (SInt32 h = 20; h < 140 && !white; ++h)
    for (SInt32 v = 20; v < a.top && !white; ++v) white = bench.BackingPixel(h, v) == 0xFFFFFFu;
  EXPECT_TRUE(white);
  // Inverting the centre gives the pair back.
  w->InvertFromCenterPoint(c);
  EXPECT_NEAR(w->QueryX(), 0.5, 1.0 / (a.right - a.left - 5));
  EXPECT_NEAR(w->QueryY(), 0.5, 1.5 / (a.bottom - a.top - 5));

  // A direct route: the crosshair and the puck go, the name shows.
  w->SetValues(-3, 0.7, true);
  EXPECT_NE(bench.BackingPixel(a.left + 5, midV), 0x808080u);
  EXPECT_NE(bench.BackingPixel(c.h, c.v), 0x00FF00u);
  ASSERT_FALSE(bench.Snapshot("direct").empty());
  SInt32 ink = 0;
  for (SInt32 h = a.left + 2; h < a.right - 2; ++h)
    for (SInt32 v = a.top + 2; v < a.bottom - 2; ++v) ink += bench.BackingPixel(h, v) == 0x808080u;
  EXPECT_GT(ink, 50);  // the large "C"
}

TEST_F(PannerTest, TheDirectRouteMenuFollowsTheBusMap) {
  const struct {
    long type;
    std::vector<std::string> names;
  } cases[] = {
      {kVXOPath51, {"Left", "Right", "Center", "Ls", "Rs", "LFE"}},
      {kVXOPath71, {"Left", "Lc", "Center", "Rc", "Right", "Ls", "Rs", "LFE"}},
      {kVXOPathQuad, {"Left", "Right", "Ls", "Rs"}},
      {kVXOPathLCRS, {"Left", "Right", "Center", "Surround"}},
      {kVXOPathMono, {"Left"}},
  };
  KDXMenu menu;
  for (const auto& c : cases) {
    w->SetBusType(c.type);
    ASSERT_EQ(KDXSurroundPanWidget::BuildDirectRouteMenu(&menu, w), long(c.names.size())) << c.type;
    ASSERT_EQ(menu.GetNumberOfItems(), short(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) {
      KDXString text;
      menu.GetItem(short(i + 1), text);
      EXPECT_STREQ(text.GetStorage(), c.names[i].c_str()) << c.type << " " << i;
    }
  }
}

TEST_F(PannerTest, AControlClickChoosesADirectRouteAndADismissedMenuStillSendsThePairOnce) {
  w->SetValues(0.5, 0.4, false);
  {
    Chooser chooser(3);  // Center
    bench.Click(Center(), controlKey);
    EXPECT_EQ(chooser.fItems, (std::vector<std::string>{"Left", "Right", "Center", "Ls", "Rs", "LFE"}));
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"touch", "value -3 0.4", "release"}));
  EXPECT_STREQ(w->QueryDirectRouteName(), "C");
  // The full gain on bus channel 2 (the centre) only.
  EXPECT_EQ(Law(w->QueryX(), w->QueryY(), 0.8), (std::vector<double>{0, 0, 0.8, 0, 0, 0}));
  log.Clear();
  bench.Run({Wait(120)});  // not a double click
  const KDXPoint inside(80, 80);  // a direct route has no puck to aim at
  {
    Chooser chooser(0);
    bench.Click(inside, controlKey);
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"touch", "value -3 0.4", "release"}));
  // Option-click centres.
  log.Clear();
  bench.Run({Wait(120)});
  bench.Click(inside, optionKey);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"touch", "value 0.5 0.5", "release"}));
}

TEST_F(PannerTest, ADragMovesThePuckAndTheCrosspointsFollowTheAngleLaw) {
  const KDXRect a = w->QueryPanArea();
  const KDXPoint start = Center();
  const KDXPoint to(a.left + 20, a.top + 30);
  bench.Run({Press(start), Wait(2), MoveMouse(KDXPoint(start.h - 10, start.v - 5)), Wait(2), MoveMouse(to), Wait(2),
             ReleaseAt(to)});
  ASSERT_GE(adapter->fValues.size(), 3u);
  EXPECT_EQ(log.Lines().front(), "touch");
  EXPECT_EQ(log.Lines().back(), "release");
  const double wantX = (to.h - a.left - 2) / double(a.right - a.left - 5);
  const double wantY = (to.v - a.top - 2) / double(a.bottom - a.top - 5);
  EXPECT_DOUBLE_EQ(w->QueryX(), wantX);
  EXPECT_DOUBLE_EQ(w->QueryY(), wantY);
  EXPECT_EQ(adapter->fValues.back(), std::make_pair(wantX, wantY));
  const KDXPoint c = Center();
  EXPECT_EQ(bench.BackingPixel(c.h, c.v), 0x00FF00u);  // the puck went along
  // The centre gives g / sqrt(5) on the five panned channels, 0 on the LFE.
  std::vector<std::pair<double, double>> pairs = adapter->fValues;
  pairs.insert(pairs.begin(), {0.5, 0.5});
  const std::vector<double> centre = Law(0.5, 0.5, 0.9);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(centre[k], 0.9 / std::sqrt(5.0), 1e-12) << k;
  EXPECT_EQ(centre[5], 0.0);
  pairs.push_back({-3, 0.2});
  pairs.push_back({1.0, 0.0});
  CheckLaw(pairs, 0.9);
}

TEST_F(PannerTest, ShiftRotatesAboutTheCentreAtTheSameDistance) {
  // A centred puck: rotating changes nothing.
  const KDXPoint c = Center();
  bench.Run({Press(c, shiftKey), Wait(2), MoveMouse(KDXPoint(c.h + 10, c.v), shiftKey), Wait(2),
             ReleaseAt(KDXPoint(c.h + 10, c.v), shiftKey)});
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"touch", "release"}));
  EXPECT_EQ(w->QueryX(), 0.5);
  // Off the centre: the distance stays, the angle moves by 0.025 a pixel.
  w->SetValues(0.8, 0.5, false);
  log.Clear();
  bench.Run({Press(c, shiftKey), Wait(2), MoveMouse(KDXPoint(c.h + 8, c.v), shiftKey), Wait(2),
             ReleaseAt(KDXPoint(c.h + 8, c.v), shiftKey)});
  EXPECT_NEAR(std::hypot(w->QueryX() - 0.5, w->QueryY() - 0.5), 0.3, 1e-12);
  EXPECT_NEAR(std::atan2(w->QueryY() - 0.5, w->QueryX() - 0.5), 8 * 0.025, 1e-12);
  // Shift-Option pushes it out along the same angle.
  bench.Run({Press(c, shiftKey | optionKey), Wait(2), MoveMouse(KDXPoint(c.h + 4, c.v), shiftKey | optionKey),
             Wait(2), ReleaseAt(KDXPoint(c.h + 4, c.v), shiftKey | optionKey)});
  EXPECT_NEAR(std::atan2(w->QueryY() - 0.5, w->QueryX() - 0.5), 8 * 0.025, 1e-12);
  EXPECT_NEAR(std::hypot(w->QueryX() - 0.5, w->QueryY() - 0.5), 0.3 + 4 * 0.025, 1e-12);
}

TEST_F(PannerTest, TheWheelMovesThePuckUnlessWheelsAreTurnedOff) {
  const KDXPoint c = Center();
  bench.Run({Wheel(c, 2)});  // vertical: y up by 0.05 a step
  EXPECT_NEAR(w->QueryY(), 0.4, 1e-12);
  bench.Run({Wheel(c, 1, 0, 0)});  // horizontal
  EXPECT_NEAR(w->QueryX(), 0.45, 1e-12);
  bench.Run({Wheel(c, -1, cmdKey)});  // finer with Command
  EXPECT_NEAR(w->QueryY(), 0.4 + 0.015, 1e-12);
  // Shift: around the centre, the distance kept, left there.
  w->SetValues(0.8, 0.5, false);
  log.Clear();
  bench.Run({Wheel(c, 3, shiftKey)});
  EXPECT_NEAR(std::hypot(w->QueryX() - 0.5, w->QueryY() - 0.5), 0.3, 1e-12);
  EXPECT_NEAR(std::atan2(w->QueryY() - 0.5, w->QueryX() - 0.5), 0.15, 1e-12);
  EXPECT_EQ(log.Lines().front(), "touch");
  EXPECT_EQ(log.Lines().back(), "release");
  // Off: the preferences' scroll-wheel box.
  UpdatePreference('scWl', int(1), 'ena ');
  const double x = w->QueryX(), y = w->QueryY();
  log.Clear();
  EXPECT_FALSE(w->HitTestWheel(c, 0, 1, 1, false));
  bench.Run({Wheel(c, 2)});
  EXPECT_EQ(w->QueryX(), x);
  EXPECT_EQ(w->QueryY(), y);
  EXPECT_TRUE(log.Lines().empty());
  UpdatePreference('scWl', int(0), 'ena ');
  // Outside, on the edge, hidden: not the panner's.
  EXPECT_FALSE(w->HitTestWheel(KDXPoint(20, 50), 0, 1, 1, false));
  EXPECT_FALSE(w->HitTestWheel(KDXPoint(150, 50), 0, 1, 1, false));
  EXPECT_TRUE(w->HitTestWheel(c, 0, 1, 1, true));  // inverted: down
  EXPECT_NEAR(w->QueryY(), y + 0.05, 1e-12);
  w->ShowHide(0);
  EXPECT_FALSE(w->HitTestWheel(c, 0, 1, 1, false));
}

}  // namespace
