/*
 * Runs the menu manager on a menu bar and command maps that are written to the application's
 * resources folder once for the suite. A selection packs a menu id and an item number;
 * Menu2Command turns it into a four-character command, and HandleMenu offers that command to the
 * installed handlers, which note each call in gAsked. A new manager is made for each test, while
 * windows, menus, events and the clock are put back afterwards. The tests of the Window menu first
 * pass its adjuster to gWindowServer, and AdjustMenus then rebuilds the list from the windows that
 * are open. Anything that depends on window state therefore needs another AdjustMenus before it is
 * checked.
 */
#include "framework/TMenuManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXResource.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Clock.h"
#include "tests/support/MenuItems.h"

namespace {

// Bar: File 128 (map n = 2), Edit 129 (map n = 3), View 130 (a map that
// claims more entries than it holds), Tools 131 (no map).
const char kNib[] = R"({"menus": {
  "MainMenu": {"items": [{"text": "File", "submenu": "File"}, {"text": "Edit", "submenu": "Edit"},
                         {"text": "View", "submenu": "View"}, {"text": "Tools", "submenu": "Tools"}]},
  "File": {"id": 128, "title": "File", "items": [
    {"text": "Open", "command": "open", "key": "O"}, {"text": "Close", "command": "clos"},
    {"text": "Save", "command": "save"}]},
  "Edit": {"id": 129, "title": "Edit", "items": [{"text": "Undo"}, {"text": "Twice"}, {"text": "Again"}]},
  "View": {"id": 130, "title": "View", "items": [{"text": "One"}, {"text": "Two"}]},
  "Tools": {"id": 131, "title": "Tools", "items": [{"text": "Tune", "command": "tune"}]},
  "Window": {"id": 1000, "title": "Window", "items": [{"text": "Stack"}, {"text": "Tile"}, {"separator": true}]}
}})";

// A map holds its default command, an entry count, then one command per item from item 1 on. Map
// 128 stops after two entries, so the third item, Save, falls to 'dflt'. 'same' stands in two
// menus and 'dup ' twice in one, which gives the search from command to menu a choice to make.
const char kMaps[] = R"(
resource 'MCmD' 128
u32 'dflt'
i16 2
u32 'opn1' 'same'
end
resource 'MCmD' 129
u32 'edef'
i16 3
u32 'same' 'dup ' 'dup '
end
# claims five entries, holds one
resource 'MCmD' 130
u32 'vdef'
i16 5
u32 'one '
end
)";

// One entry per handler asked, as name and command, in the order of asking. SetUp empties it.
std::vector<std::string> gAsked;

// Unpacks from the high byte down, so the constant 'opn1' prints as "opn1". The string ends at the
// first zero byte, so codes with a zero inside come out shortened.
std::string Code(long c) {
  const char s[5] = {char(c >> 24), char(c >> 16), char(c >> 8), char(c), 0};
  return s;
}

// Notes each command it is offered and claims just the one given as take. With the default of 0 it
// declines any nonzero command, including the four spaces of an unmapped selection.
struct Recorder : TCommandHandler {
  explicit Recorder(const char* name, long take = 0) : fName(name), fTake(take) {}
  int HandleCommand(long command) override {
    gAsked.push_back(fName + " " + Code(command));
    return command == fTake ? 1 : 0;
  }
  std::string fName;
  long fTake;
};

// A window whose answer to CanClose can be switched and whose Show calls are counted, so a test
// can tell which window a menu choice reached.
class MenuWind : public TWind {
 public:
  MenuWind(const char* name, int floating, bool visible, Rect bounds = Rect{200, 300, 260, 400}) {
    Str255 title;
    // A Str255 carries its length in byte 0 and has no terminator, so a name may have at most 255
    // characters.
    title[0] = UInt8(std::strlen(name));
    std::memcpy(title + 1, name, title[0]);
    NewWindow(bounds, floating, visible ? 1 : 0, 1, title, floating ? floatProc : zoomDocProc, kKDXInFront);
  }
  bool CanClose() override { return fClosable; }
  void Show() override {
    ++fShown;
    TWind::Show();
  }
  bool fClosable = true;
  int fShown = 0;
};

using vxo::test::MarkOf;
using vxo::test::TextOf;

class TMenuManagerTest : public ::testing::Test {
 protected:
  // The folder has to exist before the two files can be written, and both are in place before a
  // manager looks for them. The map file stays open for the whole suite.
  static void SetUpTestSuite() {
    setenv("VXO_DISPLAY", "headless", 1);
    const std::string folder = vxo::ApplicationResourcesFolder();
    std::system(("mkdir -p '" + folder + "'").c_str());
    // The part before .nib.json is the interface name that SetUp passes to TMenuManager.
    std::ofstream(folder + "/MenuManagerTest.nib.json") << kNib;
    const std::string maps = folder + "/MenuManagerTest.maps";
    std::ofstream(maps) << kMaps;
    ASSERT_GE(vxo::OpenResourceFile(maps.c_str()), 0);
  }
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    vxo::events::Reset();
    gAsked.clear();
    gMenuManager = new TMenuManager("MenuManagerTest", "MainMenu");
  }
  // The windows a test declares as locals are already gone when this runs. The manager is deleted
  // before the menus it worked on are reset.
  void TearDown() override {
    delete gMenuManager;
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    vxo::menus::Reset();
    vxo::events::Reset();
    vxo::clock::UseVirtualClock(false);
  }
  // Sel(128, 2) is 128 * 65536 + 2 = 8388610. The item must not be negative, or its sign bits
  // would overwrite the menu id.
  static long Sel(short menu, short item) { return long(menu) << 16 | item; }
  // The Window menu of the tests, as main hands it to the window manager.
  static TWindowMenuAdjuster* WindowMenu() {
    MenuRef menu = GetNibMenu("MenuManagerTest", "Window");
    // The 3 stands for the fixed items Stack, Tile and the separator, so the windows are listed
    // from item 4 on.
    auto* mapper = new TWindowMenuCommandMapper(3, menu);
    ReleaseMenu(menu);
    auto* adjuster = new TWindowMenuAdjuster(3, mapper);
    gWindowServer.PostMenuInit(adjuster);
    return adjuster;
  }
};

}  // namespace

// A map answers by item position, and past its last entry with its default. View's map claims five
// entries but holds one, so item 2 must give 'vdef' and not whatever lies behind the data. A menu
// without a map and an unknown menu both give four spaces.
TEST_F(TMenuManagerTest, CommandMapsMapItemsAndTheDefault) {
  ASSERT_EQ(gMenuManager->CountMenus(), 4);
  EXPECT_EQ(gMenuManager->QueryMenuId(0), 128);
  EXPECT_EQ(gMenuManager->QueryMenuId(3), 131);
  struct {
    long selection;
    long command;
  } cases[] = {
      {Sel(128, 1), 'opn1'}, {Sel(128, 2), 'same'}, {Sel(128, 3), 'dflt'}, {Sel(128, 9), 'dflt'},
      {Sel(129, 3), 'dup '}, {Sel(130, 1), 'one '}, {Sel(130, 2), 'vdef'},  // past the entries the map holds
      {Sel(131, 1), '    '},                                                // no map, no mapper
      {Sel(999, 1), '    '},
  };
  // Compared as text so that a failure prints readable commands instead of large numbers.
  for (const auto& c : cases)
    EXPECT_EQ(Code(gMenuManager->Menu2Command(c.selection)), Code(c.command)) << std::hex << c.selection;
}

TEST_F(TMenuManagerTest, HandlersAreAskedFirstInstalledThenNewestFirst) {
  gMenuManager->InstallCommandHandler(new Recorder("A"));
  gMenuManager->InstallCommandHandler(new Recorder("B"));
  gMenuManager->InstallCommandHandler(new Recorder("C", 'opn1'));
  EXPECT_EQ(gMenuManager->HandleCommand('none'), 0);
  // The first handler keeps its place and each later one goes in directly behind it: A, then A B,
  // then A C B.
  EXPECT_EQ(gAsked, (std::vector<std::string>{"A none", "C none", "B none"}));

  // Not handled: the title stays highlighted and the selection recorded.
  HiliteMenu(129);
  // Menu 999 does not exist, so the command is four spaces and no handler takes it.
  EXPECT_EQ(gMenuManager->HandleMenu(Sel(999, 1)), 0);
  EXPECT_EQ(vxo::menus::HilitedMenu(), 129);
  EXPECT_EQ(gMenuManager->GetLastMenuSelection(), Sel(999, 1));
  // Handled: both cleared.
  HiliteMenu(128);
  EXPECT_EQ(gMenuManager->HandleMenu(Sel(128, 1)), 1);
  EXPECT_EQ(vxo::menus::HilitedMenu(), 0);
  EXPECT_EQ(gMenuManager->GetLastMenuSelection(), 0);
  gAsked.clear();
  EXPECT_EQ(gMenuManager->HandleMenu(0), 0);  // nothing chosen
  // An empty selection still goes round all three handlers; the list was cleared above so that
  // this counts the last call alone.
  EXPECT_EQ(gAsked.size(), 3u);
}

TEST_F(TMenuManagerTest, Command2MenuFindsTheEarlierMenuAndTheLowerItem) {
  // 'same' is also item 1 of Edit, but File comes earlier in the bar. 'dup ' belongs to items 2
  // and 3 of Edit, and the lower one wins.
  EXPECT_EQ(gMenuManager->Command2Menu('same'), Sel(128, 2));
  EXPECT_EQ(gMenuManager->Command2Menu('dup '), Sel(129, 2));
  EXPECT_EQ(gMenuManager->Command2Menu('tune'), Sel(131, 1));  // from the items, no map
  // The two directions are not exact opposites. Item 3 of File maps to 'dflt', as its map has two
  // entries, yet 'save' is found from the command stored in the item itself.
  EXPECT_EQ(gMenuManager->Command2Menu('save'), Sel(128, 3));
  EXPECT_EQ(gMenuManager->Command2Menu('gone'), 0);
  KDXItemOffAdjuster off('tune');
  off.AdjustMenus();
  EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(131), 1));
  KDXItemOffAdjuster missing('gone');
  EXPECT_EQ(missing.QueryMenu(), nullptr);
  missing.AdjustMenus();  // nothing to do
}

// The command maps are still open here, but without menus none of them is used, so even File's
// first item gives four spaces.
TEST_F(TMenuManagerTest, AMissingInterfaceFileInstallsNothing) {
  TMenuManager none("NoSuchInterface", "MainMenu");
  EXPECT_EQ(none.CountMenus(), 0);
  EXPECT_EQ(Code(none.Menu2Command(Sel(128, 1))), "    ");
}

TEST_F(TMenuManagerTest, WindowMenuListsTheWindowsInLayerOrder) {
  TWindowMenuAdjuster* adjuster = WindowMenu();
  MenuRef menu = adjuster->QueryMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuHandle(1000), menu);  // appended to the bar

  // No document window: the fixed items only, Stack off, even with a floater.
  MenuWind f1("F1", 1, true);
  gMenuManager->AdjustMenus();
  EXPECT_EQ(CountMenuItems(menu), 3);
  EXPECT_FALSE(IsMenuItemEnabled(menu, 1));
  EXPECT_FALSE(IsMenuItemEnabled(menu, 2));

  MenuWind d2("D2", 0, false);
  MenuWind d1("D1", 0, true);
  gMenuManager->AdjustMenus();
  // Three fixed items, F1, a separator between the layers, and D1. D2 is hidden and is left out.
  ASSERT_EQ(CountMenuItems(menu), 6);
  EXPECT_EQ(TextOf(menu, 4), "F1");
  MenuItemAttributes a = 0;
  GetMenuItemAttributes(menu, 5, &a);
  EXPECT_TRUE(a & kMenuItemAttrSeparator);
  EXPECT_EQ(TextOf(menu, 6), "D1");
  // F1 and D1 are each the front window of their own layer, and both carry the mark.
  EXPECT_EQ(MarkOf(menu, 4), checkMark);
  EXPECT_EQ(MarkOf(menu, 6), checkMark);
  EXPECT_TRUE(IsMenuItemEnabled(menu, 1));
  // A window's command has 'ws' in the high half and its place among the listed windows in the low
  // half. D1 is item 6 but the second window, as separators do not count. The numbers are compared
  // directly because Code would stop at the zero byte and lose the 2.
  EXPECT_EQ(gMenuManager->Menu2Command(Sel(1000, 6)), long('ws') << 16 | 2);
  EXPECT_EQ(Code(gMenuManager->Menu2Command(Sel(1000, 1))), "stak");
  EXPECT_EQ(Code(gMenuManager->Menu2Command(Sel(1000, 3))), "-   ");
  // Counted from here, so that any Show call made earlier does not matter.
  const int before = d1.fShown;
  EXPECT_EQ(gMenuManager->HandleMenu(Sel(1000, 6)), 1);
  EXPECT_EQ(d1.fShown, before + 1);
  EXPECT_EQ(d2.fShown, 0);

  // Rebuilt each time: a window that went away leaves the list.
  d1.Hide();
  gMenuManager->AdjustMenus();
  // The fixed items and F1. The second separator goes too, as no visible document is left to
  // follow it.
  EXPECT_EQ(CountMenuItems(menu), 4);
}

TEST_F(TMenuManagerTest, WindowMenuNeverWritesPastItsTable) {
  TWindowMenuAdjuster* adjuster = WindowMenu();
  std::vector<std::unique_ptr<MenuWind>> windows;
  // More windows than the table has room for, even before the fixed items are counted.
  for (int i = 0; i < TWindowMenuCommandMapper::kTableSize + 3; ++i)
    windows.push_back(std::make_unique<MenuWind>("w", 0, true, Rect{100, 100, 101, 101}));
  gMenuManager->AdjustMenus();
  // Items are numbered from 1 and the highest number allowed is kTableSize - 1, so the list is cut
  // there, fixed items included. The mapper refuses item kTableSize both for reading and for
  // writing.
  EXPECT_EQ(CountMenuItems(adjuster->QueryMenu()), TWindowMenuCommandMapper::kTableSize - 1);
  long command = 0;
  TWindowMenuCommandMapper mapper(3, adjuster->QueryMenu());
  EXPECT_FALSE(mapper.MapToCommand(1000, TWindowMenuCommandMapper::kTableSize, command));
  EXPECT_FALSE(mapper.SetWindowIndex(TWindowMenuCommandMapper::kTableSize, 1));
  windows.clear();
}

// New windows open in front, so the order of creation is the order from back to front. Counting n
// from 0 at the back, the content goes to left 5 * n and top bar + (n + 1) * tb. Front has n = 3
// and lands at 15 and bar + 4 * tb.
TEST_F(TMenuManagerTest, StackPutsTheBackMostWindowTopLeftAndEachOneFurtherOn) {
  WindowMenu();
  MenuWind back("Back", 0, true, Rect{300, 300, 400, 500});
  MenuWind middle("Middle", 0, true, Rect{320, 320, 420, 520});
  MenuWind hidden("Hidden", 0, false, Rect{340, 340, 440, 540});
  MenuWind front("Front", 0, true, Rect{360, 360, 460, 560});
  EXPECT_EQ(gMenuManager->HandleCommand('stak'), 1);
  Rect widths{};
  // The widths of one window serve for all four because they share the same window type. The top
  // width is the height of the title bar above the content.
  GetWindowStructureWidths(front.GetWindowRef(), &widths);
  const SInt16 tb = widths.top, bar = GetMBarHeight();
  auto content = [](TWind& w) {
    Rect r{};
    GetWindowBounds(w.GetWindowRef(), kWindowContentRgn, &r);
    return std::pair<int, int>(r.left, r.top);
  };
  EXPECT_EQ(content(back), (std::pair<int, int>(0, bar + tb)));
  EXPECT_EQ(content(middle), (std::pair<int, int>(5, bar + 2 * tb)));
  EXPECT_EQ(content(hidden), (std::pair<int, int>(10, bar + 3 * tb)));  // moved too
  EXPECT_EQ(content(front), (std::pair<int, int>(15, bar + 4 * tb)));
  EXPECT_EQ(gWindowServer.DocumentLayer(), &front);
  EXPECT_EQ(gMenuManager->HandleCommand('tile'), 1);
}

TEST_F(TMenuManagerTest, CloseItemFollowsTheFrontDocumentAndMenuKeysReachHandlers) {
  gWindowServer.PostMenuInit(nullptr);  // Close, and a Window menu from 'MENU' 1000 (absent here)
  MenuRef file = GetMenuHandle(128);
  gMenuManager->AdjustMenus();
  EXPECT_FALSE(IsMenuItemEnabled(file, 2));
  MenuWind doc("Doc", 0, true);
  gMenuManager->AdjustMenus();
  EXPECT_TRUE(IsMenuItemEnabled(file, 2));
  // The change shows after the next AdjustMenus, which asks the front document again.
  doc.fClosable = false;
  gMenuManager->AdjustMenus();
  EXPECT_FALSE(IsMenuItemEnabled(file, 2));

  gMenuManager->InstallCommandHandler(new Recorder("H", 'opn1'));
  // The nib gives Open the key "O" and the event brings a lower-case 'o', so case must not matter.
  // The key leads to item 1 of File, whose map entry 'opn1' takes precedence over the item's own
  // 'open'.
  EventRecord key{keyDown, 'o', 0, {0, 0}, cmdKey};
  EXPECT_EQ(gWindowServer.HandleEvent(key), 1);
  EXPECT_EQ(gAsked, (std::vector<std::string>{"H opn1"}));
  EXPECT_EQ(vxo::menus::HilitedMenu(), 0);
}

TEST_F(TMenuManagerTest, EnableAndDisableAllMenus) {
  gMenuManager->DisableAllMenus();
  // Item 0 means the menu as a whole, not one of its items.
  for (MenuID id : {128, 129, 130, 131}) EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(id), 0)) << id;
  gMenuManager->EnableAllMenus();
  for (MenuID id : {128, 129, 130, 131}) EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(id), 0)) << id;
  // No handler is installed, so 'dflt' is not handled and the selection stays recorded, which lets
  // GetLastItem find the text of item 3.
  gMenuManager->HandleMenu(Sel(128, 3));
  Str255 text;
  gMenuManager->GetLastItem(text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Save");
}
