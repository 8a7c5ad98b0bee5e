// The popup menu widget on the bench: a click opens its menu through the
// platform's PopUpMenuSelect and a person's mouse, played by a timer,
// chooses an item where vxo::menus::ItemBounds shows it, or cancels.
#include "widgets/KDXPopupMenuWidget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr short kMenuID = 300;

// Journals what reaches its virtual operations.
class Popup : public KDXPopupMenuWidget {
 public:
  Popup(const KDXRect& bounds, KDXWidgetHost* host, Journal& journal)
      : KDXPopupMenuWidget(bounds, KDXString("popup"), host, kMenuID), fJournal(journal) {
    for (const char* item : {"One", "Two", "Three"})
      fMenu->AddItem(short(fMenu->GetNumberOfItems() + 1), KDXString(item), false);
  }
  void ProcessItem(short item) override {
    fJournal.Add("ProcessItem " + std::to_string(item));
    KDXPopupMenuWidget::ProcessItem(item);
  }
  void Draw() override {
    ++fDraws;
    KDXPopupMenuWidget::Draw();
  }
  Journal& fJournal;
  int fDraws = 0;
};

// While the menu is open: the mouse goes up on the item (or, for item 0,
// Escape is typed). Fires every tick of the virtual clock.
class Chooser {
 public:
  explicit Chooser(MenuItemIndex item) : fItem(item) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  ~Chooser() { RemoveEventLoopTimer(fTimer); }
  bool Opened() const { return fOpened; }
  // Where item 2 showed while the menu was open.
  Rect fSecond{};

 private:
  static void Fire(EventLoopTimerRef, void* self) {
    auto* c = static_cast<Chooser*>(self);
    MenuRef shown = vxo::menus::ShownMenu();
    if (shown == nullptr || c->fDone) return;
    c->fOpened = true;
    c->fDone = true;
    vxo::menus::ItemBounds(shown, 2, &c->fSecond);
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
  bool fOpened = false, fDone = false;
};

struct PopupMenuTest : ::testing::Test {
  WidgetBench bench{200, 120};
  Journal& log = bench.Log();
  Popup* popup = new Popup(KDXRect(20, 20, 120, 40), &bench, log);
  const KDXPoint inside{60, 30};

  void SetUp() override { bench.DrawAll(); }
  // A click on the popup with the chooser at work; whether the menu opened.
  bool Choose(MenuItemIndex item) {
    Chooser chooser(item);
    bench.Run({Press(inside)});
    bench.Run({ReleaseAt(inside)});
    second = chooser.fSecond;
    return chooser.Opened();
  }
  Rect second{};
};

}  // namespace

TEST_F(PopupMenuTest, AChosenItemIsKeptAsItemAndMenuAndReachesProcessItem) {
  EXPECT_EQ(popup->QueryLastChoice(), 0u) << "before the first popup";
  ASSERT_TRUE(Choose(2));
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(popup->QueryLastChoice(), UInt32(2) << 16 | kMenuID);
  EXPECT_TRUE(popup->QueryWasLastHitValid());
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ProcessItem 2"}));
  EXPECT_STREQ(popup->QueryCurrentItemText().GetStorage(), "Two");
  EXPECT_EQ(popup->QueryLastSelectedItem(), 2);
  // The next popup opens with item 2 at the widget's top-left corner.
  ASSERT_TRUE(Choose(3));
  EXPECT_EQ(second.top, bench.PlaceOnDesktop().top + 20);
  EXPECT_EQ(popup->QueryLastChoice(), UInt32(3) << 16 | kMenuID);
  EXPECT_STREQ(popup->QueryCurrentItemText().GetStorage(), "Three");
  KDXString name;
  popup->QueryItemName(1, name);
  EXPECT_STREQ(name.GetStorage(), "One");
}

TEST_F(PopupMenuTest, ACancelledPopupKeepsTheTextAndClearsTheValidFlag) {
  ASSERT_TRUE(Choose(2));
  log.Clear();
  ASSERT_TRUE(Choose(0));
  EXPECT_FALSE(popup->QueryWasLastHitValid());
  EXPECT_EQ(popup->QueryLastChoice() >> 16, 0u);
  EXPECT_EQ(popup->QueryLastChoice() & 0xFFFF, UInt32(kMenuID));
  EXPECT_STREQ(popup->QueryCurrentItemText().GetStorage(), "Two");
  EXPECT_TRUE(log.Lines().empty()) << "nothing reaches ProcessItem";
  EXPECT_EQ(popup->QueryLastSelectedItem(), 2);
}

TEST_F(PopupMenuTest, ABuildCallbackAnsweringZeroOpensNothing) {
  ASSERT_TRUE(Choose(1));
  struct Build {
    static long None(KDXMenu*, void* calls) {
      ++*static_cast<int*>(calls);
      return 0;
    }
    static long Fill(KDXMenu* menu, void* calls) {
      ++*static_cast<int*>(calls);
      menu->TrimMenuTo(0);
      menu->AddItem(1, KDXString("Built"), false);
      return 1;
    }
  };
  int calls = 0;
  popup->SetBuildHelper(Build::None, &calls);
  EXPECT_FALSE(Choose(2));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(popup->QueryLastChoice(), UInt32(1) << 16 | kMenuID) << "the previous choice stays";
  EXPECT_TRUE(popup->QueryWasLastHitValid());
  EXPECT_EQ(bench.LastHit(), 0) << "the click is taken all the same";
  // A callback that fills the menu: it opens with what was built.
  popup->SetBuildHelper(Build::Fill, &calls);
  ASSERT_TRUE(Choose(1));
  EXPECT_EQ(calls, 2);
  EXPECT_STREQ(popup->QueryCurrentItemText().GetStorage(), "Built");
  popup->ClearMenu();
  EXPECT_EQ(popup->QueryMenu()->GetNumberOfItems(), 0);
}

TEST_F(PopupMenuTest, ABorrowedMenuOutlivesTheWidget) {
  auto* menu = new KDXMenu(301, 0);
  menu->AddItem(1, KDXString("Kept"), false);
  popup->SetMenu(menu);
  EXPECT_EQ(popup->QueryMenu(), menu);
  ASSERT_TRUE(Choose(1));
  EXPECT_EQ(popup->QueryLastChoice(), UInt32(1) << 16 | 301u);
  bench.RemoveWidget(popup);
  EXPECT_EQ(menu->GetNumberOfItems(), 1) << "the menu is alive";
  delete menu;
}

TEST_F(PopupMenuTest, SelectingTheCurrentItemStillRedraws) {
  popup->SelectNthItem(3);
  EXPECT_EQ(popup->QueryLastSelectedItem(), 3);
  EXPECT_STREQ(popup->QueryCurrentItemText().GetStorage(), "Three");
  const int draws = popup->fDraws;
  log.Clear();
  popup->SelectNthItem(3);
  EXPECT_EQ(popup->fDraws, draws + 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ProcessItem 3"}));
  // Outside the widget: no hit, nothing opens.
  EXPECT_FALSE(popup->HitTest(nullptr, KDXPoint(150, 30)));
}
