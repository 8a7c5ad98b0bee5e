// Menu wrappers on the Menu Manager stand-in: items, localised texts,
// trimming, and popups opened on the last chosen item at local points.
#include "framework/KDXMenu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"

namespace {

// The framework tests' resources folder (VXO_RESOURCES, set by the resource
// tests) gets a "UI" table with one entry before any test runs.
const bool kTableWritten = [] {
  const char* base = std::getenv("VXO_TEST_TMP");
  const std::string dir = std::string(base ? base : "/tmp") + "/framework-resources";
  mkdir(base ? base : "/tmp", 0777);
  mkdir(dir.c_str(), 0777);
  std::ofstream(dir + "/UI.strings") << "\"Open Mixer\" = \"Mixer...\";\n";
  return true;
}();

std::string Item(const KDXMenu& m, short i) {
  KDXString s;
  m.GetItem(i, s);
  return s.GetStorage() ? s.GetStorage() : "";
}

TEST(KDXMenu, ItemsLocaliseInsertAndTrim) {
  KDXMenu m;
  EXPECT_EQ(GetMenuID(m.QueryMenuRef()), 12389);
  m.SetMenuID(300);
  EXPECT_EQ(GetMenuID(m.QueryMenuRef()), 300);
  m.AddItem(1, "A", false);
  m.AddItem(1, "B", false);
  m.AddItem(3, "Open Mixer", false);
  ASSERT_EQ(m.GetNumberOfItems(), 3);
  EXPECT_EQ(Item(m, 1), "B");
  EXPECT_EQ(Item(m, 2), "A");
  EXPECT_EQ(Item(m, 3), "Mixer...");  // its "UI" entry
  EXPECT_EQ(Item(m, 0), "");
  EXPECT_EQ(Item(m, 4), "");
  MenuItemAttributes attributes = 0;
  GetMenuItemAttributes(m.QueryMenuRef(), 1, &attributes);
  EXPECT_TRUE(attributes & kMenuItemAttrIgnoreMeta);
  m.SetItemRefCon(2, 77);
  EXPECT_EQ(m.GetItemRefCon(2), 77u);
  m.SetItemMark(2, char(checkMark));
  char mark = 0;
  m.GetItemMark(2, mark);
  EXPECT_EQ(mark, char(checkMark));
  KDXMenu sub(301, 0);
  m.SetSubMenu(1, sub);
  CharParameter key = 0, subMark = 0;
  GetItemCmd(m.QueryMenuRef(), 1, &key);
  ::GetItemMark(m.QueryMenuRef(), 1, &subMark);
  EXPECT_EQ(key, hMenuCmd);
  EXPECT_EQ(subMark, 301);
  m.TrimMenuTo(10);
  EXPECT_EQ(m.GetNumberOfItems(), 3);
  m.TrimMenuTo(0);
  EXPECT_EQ(m.GetNumberOfItems(), 0);
  // A missing 'MENU' resource gives an empty menu of that id.
  KDXMenu missing(7777, 1);
  EXPECT_EQ(GetMenuID(missing.QueryMenuRef()), 7777);
  EXPECT_EQ(missing.GetNumberOfItems(), 0);
}

struct Popups : testing::Test {
  void SetUp() override {
    vxo::menus::Reset();
    menu.SetMenuID(310);
    for (const char* t : {"One", "Two", "Three", "Four"}) menu.AddItem(short(menu.GetNumberOfItems() + 1), t, false);
  }
  void TearDown() override { vxo::menus::Reset(); }
  KDXMenu menu;
};

TEST_F(Popups, OpenOnTheLastChoiceAndKeepItWhenNothingIsChosen) {
  const KDXPoint at(400, 300);
  // The item the popup opens on lies under the point.
  menu.SetLastSelectedItem(3);
  vxo::events::SetMousePosition(Point{300, 410});
  KDXMenuChoice c = menu.Popup(at, 0);
  EXPECT_EQ(c & 0xFFFF, 310u);
  EXPECT_EQ(c >> 16, 3u);
  EXPECT_EQ(menu.GetLastSelectedItem(), 3);
  vxo::events::SetMousePosition(Point{900, 1500});  // released far from the menu
  c = menu.Popup(at, 0);
  EXPECT_EQ(c >> 16, 0u);
  EXPECT_EQ(menu.GetLastSelectedItem(), 3);
  // The menu is in the menu list only while it pops up.
  EXPECT_EQ(GetMenuHandle(310), nullptr);
}

TEST_F(Popups, ALocalPointFollowsItsWindow) {
  Rect bounds{100, 100, 300, 400};
  WindowRef window = NewCWindow(nullptr, &bounds, nullptr, true, 0, kFirstWindowOfClass, false, 0);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(GetWindowPort(window));
  const KDXPoint local(20, 10);
  menu.SetLastSelectedItem(1);
  KDXPoint global = local;
  KDXLocalToGlobal(global);
  vxo::events::SetMousePosition(Point{SInt16(global.v + 3), SInt16(global.h + 10)});
  EXPECT_EQ(menu.Popup(local, 1) >> 16, 1u);
  MoveWindow(window, 140, 130, false);  // moved by (40, 30)
  SetPort(GetWindowPort(window));
  vxo::events::SetMousePosition(Point{SInt16(global.v + 30 + 3), SInt16(global.h + 40 + 10)});
  EXPECT_EQ(menu.Popup(local, 1) >> 16, 1u);
  vxo::events::SetMousePosition(Point{SInt16(global.v + 3), SInt16(global.h + 10)});
  EXPECT_EQ(menu.Popup(local, 1) >> 16, 0u);  // where it was before the move: nothing
  SetPort(saved);
  DisposeWindow(window);
}

}  // namespace

namespace {

// The popup box draws only while drawing is enabled; its title's rectangle
// is fixed at the first drawing, left of the box.
TEST(KDXPopupMenu, DrawsItsBoxAndFixesItsTitleRectangle) {
  Rect bounds{100, 100, 300, 400};
  WindowRef window = NewCWindow(nullptr, &bounds, nullptr, true, 0, kFirstWindowOfClass, false, 0);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(GetWindowPort(window));
  KDXPopupMenu popup;
  popup.AddItem(1, "Analog 1", false);
  popup.SetTitle("Source");
  popup.SetPopupRect(Rect{20, 120, 40, 260});
  int w = 0, h = 0, stride = 0;
  auto pixels = [&] {
    const UInt32* p = vxo::qd::PortPixels(GetWindowPort(window), &w, &h, &stride);
    return std::vector<UInt32>(p, p + size_t(h) * size_t(stride / 4));
  };
  const std::vector<UInt32> blank = pixels();
  popup.DisableDrawing();
  popup.SetLastSelectedItem(1);
  EXPECT_EQ(pixels(), blank);
  EXPECT_EQ(popup.QueryTitleRect().left, -1);
  popup.EnableDrawing();
  popup.Draw();
  EXPECT_NE(pixels(), blank);
  const Rect t = popup.QueryTitleRect();
  EXPECT_EQ(t.top, 20);
  EXPECT_EQ(t.bottom, 36);
  EXPECT_EQ(t.right, 120);
  EXPECT_EQ(t.right - t.left, KDXString("Source").Measure() + 10);
  SetPort(saved);
  DisposeWindow(window);
}

}  // namespace
