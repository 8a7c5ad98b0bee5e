// The meter history on the bench and the virtual clock: entries ageing
// out, the rows of levels by range, the gain it includes, the band it
// draws, and its menu chosen by mouse.
#include "widgets/KDXMeterHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hosting/VXOPlugIn.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "platform/core/Clock.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr uint64_t kMillisecond = 1000000;

// While the menu is open: notes item 9's enabling and the marks, then
// chooses the item with the mouse. Fires every tick of the virtual clock.
class Chooser {
 public:
  explicit Chooser(MenuItemIndex item) : fItem(item) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  ~Chooser() { RemoveEventLoopTimer(fTimer); }
  bool fOpened = false;
  bool fSaveEnabled = false;
  std::vector<MenuItemIndex> fMarked;

 private:
  static void Fire(EventLoopTimerRef, void* self) {
    auto* c = static_cast<Chooser*>(self);
    MenuRef shown = vxo::menus::ShownMenu();
    if (shown == nullptr || c->fOpened) return;
    c->fOpened = true;
    c->fSaveEnabled = IsMenuItemEnabled(shown, 9);
    for (MenuItemIndex i = 1; i <= CountMenuItems(shown); ++i) {
      CharParameter mark = 0;
      GetItemMark(shown, i, &mark);
      if (mark != 0) c->fMarked.push_back(i);
    }
    Rect r{};
    ASSERT_TRUE(vxo::menus::ItemBounds(shown, c->fItem, &r));
    const Point at{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 10)};
    vxo::events::SetMousePosition(at);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  MenuItemIndex fItem;
  EventLoopTimerRef fTimer = nullptr;
};

struct MeterHistoryTest : ::testing::Test {
  MeterHistoryTest() : bench(200, 80) {
    history = new KDXMeterHistory(box, KDXString("History"), &bench, 2.0);
    meter.peak = 1.0;
  }
  // One idle, a tenth of a second after the last.
  void Step(double peak) {
    meter.peak = peak;
    vxo::clock::Advance(100 * kMillisecond);
    history->Idle();
  }
  double LastLevel() const {
    const KDXMeterHistory::Entry* e = history->QueryFirstEntry();
    while (e != nullptr && e->next != nullptr) e = e->next;
    return e != nullptr ? e->level : std::nan("");
  }

  WidgetBench bench;
  const KDXRect box{10, 10, 170, 70};  // 60 high: centre row 40
  KDXMeterHistory* history;
  VXOMeterData meter{};
};

}  // namespace

TEST_F(MeterHistoryTest, EntriesOlderThanTheSpanAndATenthGo) {
  history->Idle();
  EXPECT_EQ(history->QueryEntryCount(), 0);  // no meter: nothing kept
  history->SetNthGenericMeter(3, &meter);
  for (int i = 0; i < 40; ++i) Step(1.0);
  // 2.1 s of entries a tenth apart, the newest included: 22.
  EXPECT_EQ(history->QueryEntryCount(), 22);
  const double first = history->QueryFirstEntry()->time;
  double last = first;
  for (const auto* e = history->QueryFirstEntry(); e != nullptr; e = e->next) last = e->time;
  EXPECT_NEAR(last - first, 2.1, 1e-6);
}

TEST_F(MeterHistoryTest, RowsOfLevelsByRangeClampedAndNotANumberAtTheBottom) {
  struct Case {
    double range, level;
    SInt32 row;
  } cases[] = {
      {1, 3, 10},   {1, -3, 70},  {1, 0, 40},   {1, 30, 10},  {5, 36, 10},
      {5, -36, 70}, {5, 18, 25},  {4, -24, 70}, {1, -std::numeric_limits<double>::infinity(), 70},
      {1, std::nan(""), 70},
      // Out of range: stored, the scaler kept (range 1's).
      {9, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.range) + " " + std::to_string(c.level));
    history->SetGenericParameterValue(2, c.range, 0);
    EXPECT_EQ(history->QueryRangeIndex(), long(c.range));
    EXPECT_EQ(history->RowOfLevel(c.level), c.row);
  }
}

TEST_F(MeterHistoryTest, TheGainItIncludes) {
  history->SetNthGenericMeter(0, &meter);
  struct Case {
    double include, bypass, gain, peak, level;
  } cases[] = {
      {1, 0, 2.0, 0.5, 0.0},
      {1, 1, 2.0, 0.5, -6.0206},
      {0, 0, 2.0, 0.5, -6.0206},
      {1, 0, 4.0, 1.0, 12.0412},
  };
  for (const Case& c : cases) {
    history->SetGenericParameterValue(3, c.include, 0);
    history->SetGenericParameterValue(1, c.bypass, 0);
    history->SetGenericParameterValue(0, c.gain, 0);
    Step(c.peak);
    EXPECT_NEAR(LastLevel(), c.level, 1e-4) << c.include << c.bypass;
  }
}

TEST_F(MeterHistoryTest, NothingDrawnWithoutDataThenTheBandFromTheLeftEdge) {
  bench.DrawAll();
  const UInt32 empty = bench.BackingPixel(12, 20);
  history->SetNthGenericMeter(0, &meter);
  history->SetGenericParameterValue(2, 1, 0);
  Step(std::pow(10.0, 1.5 / 20));  // +1.5 dB with range 1: row 25
  Step(std::pow(10.0, 1.5 / 20));
  bench.DrawAll();
  // The outline runs from the left edge on the centre line (its stroke
  // over the shadow-coloured line) up to the entries at the right.
  const UInt32 centre = bench.BackingPixel(60, 40);
  EXPECT_GT(centre >> 8 & 0xFF, 2 * (centre >> 16 & 0xFF));
  const UInt32 fill = bench.BackingPixel(150, 33);
  EXPECT_NE(fill, empty);
  EXPECT_GT(fill >> 8 & 0xFF, fill >> 16 & 0xFF);  // green over the background
  EXPECT_EQ(bench.BackingPixel(150, 20), WidgetBench::ThemeBackground());
  // Below the centre line nothing is filled.
  EXPECT_EQ(bench.BackingPixel(60, 55), WidgetBench::ThemeBackground());
}

TEST_F(MeterHistoryTest, TheMenuSetsRangeAndIncludeGainAndSavesOnlyWithACallback) {
  Journal& log = bench.Log();
  RecordedParameter gain(log, "gain"), range(log, "range"), include(log, "include");
  history->SetGenericParameterHelper(RecordedParameter::Helper, &gain);
  history->SetNthGenericParameterData(2, &range);
  history->SetNthGenericParameterData(3, &include);
  bench.DrawAll();
  {
    Chooser c(7);
    bench.Click(KDXPoint(box.left + 20, box.top + 10));
    ASSERT_TRUE(c.fOpened);
    EXPECT_FALSE(c.fSaveEnabled);
    EXPECT_EQ(c.fMarked, (std::vector<MenuItemIndex>{4}));
  }
  {
    Chooser c(7);
    bench.Click(KDXPoint(box.left + 20, box.top + 10));
    ASSERT_TRUE(c.fOpened);
    EXPECT_EQ(c.fMarked, (std::vector<MenuItemIndex>{4, 7}));
  }
  EXPECT_EQ(include.Values(), (std::vector<double>{1.0, 0.0}));
  EXPECT_FALSE(history->QueryIncludeGain());
  {
    Chooser c(2);
    bench.Click(KDXPoint(box.left + 20, box.top + 10));
  }
  EXPECT_EQ(range.Values(), (std::vector<double>{2.0}));
  EXPECT_DOUBLE_EQ(history->QueryRangeScaler(), 1.0 / 6);
  int saves = 0;
  history->SetSaveSettingsCallback([](KDXMeterHistory*, void* n) { ++*static_cast<int*>(n); }, &saves);
  {
    Chooser c(9);
    bench.Click(KDXPoint(box.left + 20, box.top + 10));
    EXPECT_TRUE(c.fSaveEnabled);
    EXPECT_EQ(c.fMarked, (std::vector<MenuItemIndex>{2}));
  }
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(gain.Values().empty());
}
