// The console's menu bar as start-up builds it, from the bundle's own
// resources: the commands, their enable and mark rules, the Window menu.
#include "shell/VXOConsoleMenuManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXLocalize.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXUndoManager.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "../../model/tests/SystemModelFixture.h"
#include "framework/KDXDialogWindow.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/Navigation.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/LaunchServices.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"
#include "model/KDXRecentItemList.h"
#include "shell/KDXTemplateWindowController.h"
#include "console/KDXVXOConsoleWindow.h"
#include "shell/VXOConsoleApplication.h"
#include "shell/VXOConsoleWindowMenu.h"
#include "shell/VXOMenuCommands.h"
#include "shell/VXOMenuSeams.h"
#include "shell/VXOMeterSnapshots.h"
#include "tests/support/MenuItems.h"
#include "tests/support/VXOTestSupport.h"

namespace {

struct Registered {
  UInt8 key;
  UInt16 modifiers;
  OSType command;
  std::string name;
};
// Lives outside the fixture because the lambda that fills it captures nothing. SetUp empties it
// before the bar is built, so entries from an earlier test are never counted.
std::vector<Registered> gRegistered;

// A real window in the window manager whose answers about saving are set by the test. Save and
// SaveAs write nothing and just count, so a test can tell which command reached which window.
class Wind : public TWind {
 public:
  Wind(const char* name, int floating, bool visible) {
    Str255 title;
    // The title is a Pascal string: its first byte is the length and no terminating zero is
    // copied. The length has to fit in that byte, so a name may have at most 255 characters.
    title[0] = UInt8(std::strlen(name));
    std::memcpy(title + 1, name, title[0]);
    // Rect runs top, left, bottom, right, so the window is 60 high and 100 wide. kKDXInFront puts
    // each new window at the head of its layer, even an invisible one, so the order of
    // construction decides the layer order in the tests below.
    NewWindow(Rect{200, 300, 260, 400}, floating, visible ? 1 : 0, 1, title, floating ? floatProc : zoomDocProc,
              kKDXInFront);
  }
  bool CanSave() override { return fCanSave; }
  bool NeedsSave() override { return fNeedsSave; }
  bool NeedsFileReference() override { return false; }
  void Save() override { ++fSaves; }
  void SaveAs() override { ++fSaveAs; }
  bool fCanSave = true, fNeedsSave = true;
  int fSaves = 0, fSaveAs = 0;
};

using vxo::test::MarkOf;
using vxo::test::TextOf;

// Where the command's item is.
std::pair<MenuRef, MenuItemIndex> Find(MenuCommand command) {
  // Stays null when no menu holds the command, which is how tests check that an item is absent.
  // Item numbers start at 1, so the index 0 left beside it is no item either.
  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  GetIndMenuItemWithCommandID(nullptr, command, 1, &m, &i);
  return {m, i};
}

// Builds the whole menu bar for each test over a fresh home folder, a virtual clock and a new
// application. The seams, flags and queues it touches are process-wide, so whatever a test changes
// in them has to be reset here or in TearDown, or it leaks into the next test.
struct ConsoleMenus : ::testing::Test {
  void SetUp() override {
    home = std::make_unique<vxo::test::FreshHome>("menus");
    dir = home->Path();
    setenv("VXO_DISPLAY", "headless", 1);
    vxo::clock::UseVirtualClock(true);
    vxo::events::Reset();
    vxo::launch::ForgetOpenedURLs();
    // A copy of the whole table, so a test may replace further seams and TearDown still puts every
    // entry back.
    seams = gVXOMenuSeams;
    gRegistered.clear();
    // Must be in place before KDXBuildMenuBar, because the close-all keys are registered while the
    // bar is built.
    gVXOMenuSeams.registerCommandKey = [](UInt8 key, UInt16 mods, OSType command, const char* name, void (*)()) {
      gRegistered.push_back({key, mods, command, name});
    };
    gApplication = new VXOConsoleApplication;
    gDoPostFaderMeters = 0;
    gShowOfflineBoxes = 0;
    gWindowServer.SetMonopolizeMachine(0);
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so the steps there
    // must cope with a bar that was not built.
    ASSERT_TRUE(KDXBuildMenuBar());
  }
  void TearDown() override {
    // The manager goes first, while the windows and the application its commands act on still
    // exist. Then come the windows, then the application, and the home folder with the preferences
    // goes last.
    KDXDeleteMenuManager();
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    delete gApplication;
    gApplication = nullptr;
    vxo::carbon::ClearModalQuit();  // a menu-key quit ends no later test's dialogs
    gVXOMenuSeams = seams;
    // The query returns a reference to the shared record, so assigning an empty one here undoes
    // the addresses a test has set.
    QueryWebAddresses() = VXOWebAddresses{};
    vxo::menus::Reset();
    vxo::events::Reset();
    vxo::clock::UseVirtualClock(false);
    home.reset();
  }
  std::unique_ptr<vxo::test::FreshHome> home;
  // A menu choice as the bar makes it: the 'cmds' handlers first, then the
  // menu manager with what they left.
  static int Choose(MenuCommand command) {
    // The first AdjustMenus gives the choice up-to-date enable states, the second refreshes the
    // marks and titles that tests read afterwards. The result is that of the manager's chain: 1
    // when it handled the command, 0 when nothing was left for it, as after 'MPFD'.
    gMenuManager->AdjustMenus();
    const long selection = vxo::menus::ChooseCommand(command);
    const int r = gMenuManager->HandleMenu(selection);
    gMenuManager->AdjustMenus();
    return r;
  }
  // Like Choose, but by menu ID and one-based item number, for items that share a command or are
  // built at run time.
  static int ChooseItem(MenuID menu, MenuItemIndex item) {
    gMenuManager->AdjustMenus();
    const int r = gMenuManager->HandleMenu(vxo::menus::ChooseItem(menu, item));
    gMenuManager->AdjustMenus();
    return r;
  }
  // The 'mnop' record as the preferences file on disk holds it; -1 when absent.
  SInt32 StoredMonopolize() {
    // Reads the file itself rather than asking the preferences object, which could answer from
    // memory before anything was written.
    std::ifstream in(dir + "/.config/VXOConsole/VXOConsole Preferences/VXO Console Prefs", std::ios::binary);
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UInt16 version = 0;
    KDXHandleBasedArray<KDXPrefRecord> records(0);
    SInt32 count = 0;
    // A missing file reads as no bytes, so it gives -1 just like a file that does not parse.
    if (bytes.empty() || KDXPreferences::ParseRecords(bytes.data(), bytes.size(), &version, records, count) != noErr)
      return -1;
    SInt32 value = -1;
    for (SInt32 i = 0; i < count; ++i) {
      KDXPrefRecord r;
      records.GetElement(UInt32(i), r);
      // The length check keeps the four byte reads inside the record. The value is stored high
      // byte first: 00 00 00 01 gives 1. The UInt8 casts stop a byte of 0x80 or more from being
      // sign-extended into the higher bits.
      if (r.key == 'mnop' && r.length == 4)
        value = SInt32(UInt32(UInt8(r.data[0])) << 24 | UInt32(UInt8(r.data[1])) << 16 | UInt32(UInt8(r.data[2])) << 8 | UInt8(r.data[3]));
      // Each record fetched carries its own allocated data, so it is freed on every pass and not
      // just for the matching key.
      std::free(r.data);
    }
    return value;
  }
  std::string dir;
  VXOMenuSeamTable seams;
};

}  // namespace

TEST_F(ConsoleMenus, StartUpBuildsTheBar) {
  // These two commands must have no item in the finished bar, while 'RECP' below keeps its own.
  EXPECT_EQ(Find('DrpM').first, nullptr);
  EXPECT_EQ(Find('CFGR').first, nullptr);
  ASSERT_NE(Find('RECP').first, nullptr);
  MenuRef developer = GetMenuHandle(400);
  ASSERT_NE(developer, nullptr);
  MenuAttributes a = 0;
  GetMenuAttributes(developer, &a);
  EXPECT_FALSE(a & kMenuAttrHidden);
  EXPECT_TRUE(vxo::menus::TitleBounds(400, nullptr));
  EXPECT_TRUE(vxo::menus::TitleBounds(kConsoleWindowMenuId, nullptr));
  // The Help menu ends with a separator, the web site, the FAQ, a separator, support.
  MenuRef help = nullptr;
  MenuItemIndex next = 0;
  // next is the number the next added item would get, so the last present item is next - 1. With
  // next = 6 the checked tail is separator 1, web site 2, FAQ 3, separator 4, support 5, which is
  // why 6 is the least value allowed.
  HMGetHelpMenu(&help, &next);
  ASSERT_GE(next, 6);
  EXPECT_EQ(TextOf(help, MenuItemIndex(next - 4)), "Quorvane Website (Online)");
  EXPECT_EQ(Find('VFAQ'), std::make_pair(help, MenuItemIndex(next - 3)));
  EXPECT_EQ(Find('SUPT'), std::make_pair(help, MenuItemIndex(next - 1)));
  // Always off, and 'pref' on.
  gMenuManager->AdjustMenus();
  for (MenuCommand c : {'new ', 'pset', 'prnt', 'cut ', 'copy', 'past', 'cler', 'Sall', 'clip', 'undo', 'redo'})
    EXPECT_FALSE(IsMenuItemEnabled(Find(c).first, Find(c).second)) << std::string(reinterpret_cast<char*>(&c), 4);
  EXPECT_TRUE(IsMenuCommandEnabled(nullptr, 'pref'));
  // The close-all keys, all on 'W'.
  ASSERT_EQ(gRegistered.size(), 3u);
  EXPECT_EQ(gRegistered[0].command, OSType('call'));
  // 2304 is 2048 + 256, Carbon's optionKey and cmdKey. The 768 checked below is 512 + 256,
  // shiftKey and cmdKey.
  EXPECT_EQ(gRegistered[0].modifiers, 2304);
  EXPECT_EQ(gRegistered[1].name, "Close All Floating Windows");
  EXPECT_EQ(gRegistered[2].modifiers, 768);
  for (const Registered& r : gRegistered) EXPECT_EQ(r.key, 87);
}

// The console window as the open hook finds it: what it was asked to read.
struct ReadingConsoleWindow : KDXVXOConsoleWindow {
  ReadingConsoleWindow() : KDXVXOConsoleWindow(1) {}
  // Loads nothing and reports success. It keeps the full path rather than the bare name, so the
  // test also proves that the right folder was resolved.
  SInt16 DoReadFrom(const FSSpec& file) override {
    std::string path;
    vxo::carbon::PathOfFSSpec(file, path);
    read.push_back(path);
    return 0;
  }
  std::vector<std::string> read;
};

TEST_F(ConsoleMenus, OpenRecentIsTheFileMenusSubmenuAndOpensItsDocuments) {
  ASSERT_TRUE(KDXBuildRecentItemsList());
  ASSERT_NE(KDXQueryRecentItemList(), nullptr);
  MenuRef recent = nullptr;
  MenuItemIndex item = 0;
  // Start-up found the submenu by its 'SELr' placeholder and left only "Clear Menu" in it.
  ASSERT_EQ(GetIndMenuItemWithCommandID(nullptr, 'CLRr', 1, &recent, &item), noErr);
  EXPECT_EQ(GetMenuID(recent), 322);
  EXPECT_EQ(CountMenuItems(recent), 1);
  EXPECT_EQ(TextOf(recent, 1), "Clear Menu");
  EXPECT_EQ(Find('SELr').first, nullptr);

  const std::string path = home->Path() + "/Doc.cnsl";
  std::ofstream(path, std::ios::binary) << "mcns";
  FSSpec spec{};
  vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  KDXQueryRecentItemList()->AddItem(KDXAlias(spec));
  // The document is now item 1 and "Clear Menu" has moved from item 1 to item 3, which is why the
  // last choice below is item 3.
  ASSERT_EQ(CountMenuItems(recent), 3);
  EXPECT_EQ(TextOf(recent, 1), "Doc.cnsl");
  ReadingConsoleWindow window;
  VXOSetConsoleWindowForTesting(&window);
  ChooseItem(322, 1);
  // The window is a local of this test, so the pointer to it is withdrawn before it goes out of
  // scope.
  VXOSetConsoleWindowForTesting(nullptr);
  EXPECT_EQ(window.read, std::vector<std::string>{path});
  ChooseItem(322, 3);
  EXPECT_EQ(CountMenuItems(recent), 1);
  // The fixture does not delete the list, so a test that builds it has to.
  KDXDeleteRecentItemsList();
  EXPECT_EQ(KDXQueryRecentItemList(), nullptr);
}

TEST_F(ConsoleMenus, OpenTemplateShowsTheTemplatesWindowOnce) {
  EXPECT_EQ(Choose('opnT'), 1);
  KDXTemplateWindowController* shown = KDXQueryTemplateWindowController();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(IsWindowVisible(shown->window()));
  // The second choice must find the open controller and reuse it, which comparing the two pointers
  // proves.
  EXPECT_EQ(Choose('opnT'), 1);
  EXPECT_EQ(KDXQueryTemplateWindowController(), shown);
  shown->handleCancel();
  EXPECT_EQ(KDXQueryTemplateWindowController(), nullptr);
}

TEST_F(ConsoleMenus, SwitchesToggleTheirFlagMarkAndPreference) {
  auto [menu, item] = Find('MPFD');
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Choose('MPFD'), 0);  // taken by the 'cmds' handler: nothing left for the chain
  EXPECT_EQ(gDoPostFaderMeters, 1);
  int stored = 0;
  // The fallback differs from the value expected, here and with 7 below, so a record that was
  // never written cannot pass: it would read 0 here and 7 there.
  QueryPreferenceDefault('MPFD', stored, 0);
  EXPECT_EQ(stored, 1);
  // Items handled through the 'cmds' handlers get their mark when the menu's command status is
  // asked for, so this comes before each reading of the mark.
  vxo::menus::UpdateCommandStatus(menu);
  EXPECT_EQ(MarkOf(menu, item), checkMark);
  Choose('MPFD');
  QueryPreferenceDefault('MPFD', stored, 7);
  EXPECT_EQ(stored, 0);
  vxo::menus::UpdateCommandStatus(menu);
  EXPECT_EQ(MarkOf(menu, item), noMark);

  int refreshed = 0;
  // A lambda without captures cannot reach a local variable, so it goes through a static pointer.
  static int* sRefreshed = &refreshed;
  gVXOMenuSeams.refreshConsoleUI = [] { ++*sRefreshed; };
  Choose('SORP');
  EXPECT_EQ(gShowOfflineBoxes, 1);
  EXPECT_EQ(refreshed, 1);

  // 'ADDs': without a model no box has a DSP card (ConsoleMenusOverBoxes
  // has boxes).
  MenuRef dsp = Find('ADDs').first;
  vxo::menus::UpdateCommandStatus(dsp);
  // Item 0 stands for the menu as a whole, not for one of its items.
  EXPECT_FALSE(IsMenuItemEnabled(dsp, 0));
}

TEST_F(ConsoleMenus, AllowBackgroundWritesItsPreferenceAtOnce) {
  auto [menu, item] = Find('alwB');
  gMenuManager->AdjustMenus();
  // The mark is the inverse of the stored flag: the item is marked while QueryMonopolizeMachine is
  // 0, and choosing it sets the flag to 1 and removes the mark.
  EXPECT_EQ(MarkOf(menu, item), diamondMark);  // background allowed
  EXPECT_EQ(Choose('alwB'), 1);
  EXPECT_EQ(gWindowServer.QueryMonopolizeMachine(), 1);
  EXPECT_EQ(StoredMonopolize(), 1);  // on disk without the one-second flush
  EXPECT_EQ(MarkOf(menu, item), noMark);
  EXPECT_EQ(Choose('alwB'), 1);
  EXPECT_EQ(gWindowServer.QueryMonopolizeMachine(), 0);
  EXPECT_EQ(StoredMonopolize(), 0);
  EXPECT_EQ(MarkOf(menu, item), diamondMark);
}

TEST_F(ConsoleMenus, SaveNeedsADocumentWindow) {
  auto save = Find('save'), saveAs = Find('savA');
  gMenuManager->AdjustMenus();
  EXPECT_FALSE(IsMenuItemEnabled(save.first, save.second));
  EXPECT_FALSE(IsMenuItemEnabled(saveAs.first, saveAs.second));
  // HandleCommand is called directly, so the disabled item does not stop the command and the
  // handler itself has to cope with there being no document.
  EXPECT_EQ(gMenuManager->HandleCommand('save'), 1);  // handled, nothing to do
  EXPECT_EQ(gMenuManager->HandleCommand('savA'), 1);

  Wind doc("Doc", 0, true);
  gMenuManager->AdjustMenus();
  EXPECT_TRUE(IsMenuItemEnabled(save.first, save.second));
  EXPECT_TRUE(IsMenuItemEnabled(saveAs.first, saveAs.second));
  Choose('save');
  Choose('savA');
  EXPECT_EQ(doc.fSaves, 1);
  EXPECT_EQ(doc.fSaveAs, 1);
  // Save follows NeedsSave, while Save As stays available for a document without changes.
  doc.fNeedsSave = false;
  gMenuManager->AdjustMenus();
  EXPECT_FALSE(IsMenuItemEnabled(save.first, save.second));
  EXPECT_TRUE(IsMenuItemEnabled(saveAs.first, saveAs.second));
}

TEST_F(ConsoleMenus, MeterPictures) {
  // live is the item for moving meters, item 1. After it comes a separator, so picture n is item
  // live + 2 + n.
  auto [menu, live] = Find('enaM');
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuID(menu), kMeterSnapshotMenuId);
  gMenuManager->AdjustMenus();
  EXPECT_EQ(MarkOf(menu, live), checkMark);
  // Item 3 is picture 0; the last item is the random picture 15.
  EXPECT_EQ(ChooseItem(kMeterSnapshotMenuId, 3), 1);
  EXPECT_FALSE(gFrontPanelMetersEnabled);
  EXPECT_EQ(gFrontPanelMetersStaticImage, 0);
  EXPECT_EQ(MarkOf(menu, live), noMark);
  EXPECT_EQ(MarkOf(menu, 3), checkMark);
  // 0.25118864 is 10 to the power -0.6 and 0.50118723 is 10 to the power -0.3, that is -12 dB and
  // -6 dB as amplitude ratios. EXPECT_FLOAT_EQ allows for rounding; the zero below is compared
  // exactly.
  EXPECT_FLOAT_EQ(gMeterSnapshots[0][0], 0.25118864f);
  EXPECT_FLOAT_EQ(gMeterSnapshots[0][3], 0.50118723f);
  EXPECT_EQ(gMeterSnapshots[0][4], 0.0f);

  // For picture 15 this is 1 + 2 + 15 = 18, which must also be the number of items in the menu.
  const MenuItemIndex randomItem = MenuItemIndex(live + 2 + 15);
  ASSERT_EQ(CountMenuItems(menu), randomItem);
  ChooseItem(kMeterSnapshotMenuId, randomItem);
  EXPECT_EQ(gFrontPanelMetersStaticImage, 15);
  EXPECT_EQ(MarkOf(menu, randomItem), checkMark);
  EXPECT_EQ(MarkOf(menu, 3), noMark);
  // Copied out, because choosing the random picture again overwrites the same row of
  // gMeterSnapshots.
  std::vector<float> first(gMeterSnapshots[15], gMeterSnapshots[15] + kMeterSnapshotValues);
  ChooseItem(kMeterSnapshotMenuId, randomItem);
  std::vector<float> second(gMeterSnapshots[15], gMeterSnapshots[15] + kMeterSnapshotValues);
  EXPECT_NE(first, second);
  for (const auto* picture : {&first, &second})
    for (int i = 1; i < kMeterSnapshotValues; i += 2) {
      // Values come in pairs, an even index and the odd one after it, and the odd one is never the
      // lower. The floor is therefore checked on the even value and the ceiling on the odd one,
      // which bounds both.
      EXPECT_GE((*picture)[size_t(i)], (*picture)[size_t(i - 1)]) << i;
      EXPECT_GE((*picture)[size_t(i - 1)], 1e-5f);
      EXPECT_LE((*picture)[size_t(i)], 1.0f);
    }
  // A 'selM' from outside the 16 pictures changes nothing.
  gMenuManager->HandleMenu(long(kMeterSnapshotMenuId) << 16 | 2);  // the separator's number
  EXPECT_EQ(gFrontPanelMetersStaticImage, 15);
  EXPECT_EQ(gMenuManager->HandleCommand('selM'), 1);  // no selection at all
  EXPECT_EQ(gFrontPanelMetersStaticImage, 15);

  Choose('enaM');
  EXPECT_TRUE(gFrontPanelMetersEnabled);
  // The image number returns to 0, which is also the number of the first picture. Only
  // gFrontPanelMetersEnabled tells moving meters from picture 0.
  EXPECT_EQ(gFrontPanelMetersStaticImage, 0);
  EXPECT_EQ(MarkOf(menu, live), checkMark);
  EXPECT_EQ(MarkOf(menu, randomItem), noMark);
}

TEST_F(ConsoleMenus, WebPagesOpenOnlyTheirAddress) {
  EXPECT_EQ(Choose('WEBS'), 0);  // empty: nothing
  EXPECT_TRUE(vxo::launch::OpenedURLs().empty());
  QueryWebAddresses().website = "https://example.org/vxo?a=1";
  QueryWebAddresses().faq = "http://example.org/faq";  // not https: nothing
  QueryWebAddresses().support = "https://exa mple.org";  // not a URL: nothing
  Choose('WEBS');
  Choose('VFAQ');
  Choose('SUPT');
  EXPECT_EQ(vxo::launch::OpenedURLs(), std::vector<std::string>{"https://example.org/vxo?a=1"});
  Choose('OPNH');
  Choose('OPNM');
  // One web page plus the two help documents. An ASSERT, since the next lines index the list; they
  // look for the end of the path because the part before it depends on where the bundle lies.
  ASSERT_EQ(vxo::launch::OpenedURLs().size(), 3u);
  EXPECT_NE(vxo::launch::OpenedURLs()[1].find("/v5MixerOverview/VXOConsoleHelp.html"), std::string::npos);
  EXPECT_NE(vxo::launch::OpenedURLs()[2].find("/v5MixerOverview/VandorixUsersGuide.pdf"), std::string::npos);
}

TEST_F(ConsoleMenus, WindowMenuItemsForFloatersAndTheMonitor) {
  MenuRef menu = GetMenuHandle(kConsoleWindowMenuId);
  ASSERT_NE(menu, nullptr);
  gMenuManager->AdjustMenus();
  ASSERT_EQ(CountMenuItems(menu), 6);  // no windows
  EXPECT_EQ(TextOf(menu, 4), "Hide Floating Windows");
  EXPECT_FALSE(IsMenuItemEnabled(menu, 4));  // no floating window
  EXPECT_EQ(TextOf(menu, 5), "Hide Monitor Controller");
  EXPECT_FALSE(IsMenuItemEnabled(menu, 5));
  CharParameter key = 0;
  GetItemCmd(menu, 4, &key);
  EXPECT_EQ(key, 'F');
  EXPECT_FALSE(IsMenuItemEnabled(menu, 1));  // Stack, without a document window

  // F2 and F3 start hidden. One visible floating window is enough for the title to say Hide, and
  // the hidden two are not listed: 6 fixed items, F1, a separator and Doc make 9.
  Wind f1("F1", 1, true), f2("F2", 1, false), f3("F3", 1, false);
  Wind doc("Doc", 0, true);
  gMenuManager->AdjustMenus();
  EXPECT_EQ(TextOf(menu, 4), "Hide Floating Windows");
  EXPECT_TRUE(IsMenuItemEnabled(menu, 4));
  EXPECT_EQ(CountMenuItems(menu), 9);  // F1, a separator, Doc
  EXPECT_EQ(TextOf(menu, 7), "F1");
  EXPECT_EQ(TextOf(menu, 9), "Doc");

  EXPECT_EQ(ChooseItem(kConsoleWindowMenuId, 4), 1);  // 'hsaF': hides all three
  for (Wind* w : {&f1, &f2, &f3}) EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(TextOf(menu, 4), "Show Floating Windows");
  // Show does not restore the earlier mix: F2 and F3 were hidden before the Hide and become
  // visible too.
  ChooseItem(kConsoleWindowMenuId, 4);  // shows all three
  for (Wind* w : {&f1, &f2, &f3}) EXPECT_TRUE(w->IsVisible());
  // A menu selection packs the menu ID into the high 16 bits and the item number into the low 16.
  // Item 6 is a separator and answers with the filler command '-   '.
  EXPECT_EQ(gMenuManager->Menu2Command(long(kConsoleWindowMenuId) << 16 | 5), long('hsMn'));
  EXPECT_EQ(gMenuManager->Menu2Command(long(kConsoleWindowMenuId) << 16 | 6), long('-   '));
}

TEST_F(ConsoleMenus, MenuKeysReachTheirHandlersThroughTheWindowManager) {
  // Queued before the key is sent, because HandleEvent does not return until the chooser has been
  // answered.
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  EventRecord key{keyDown, 'o', 0, {0, 0}, cmdKey};
  EXPECT_EQ(gWindowServer.HandleEvent(key), 1);  // 'open' through the chain: its chooser
  EXPECT_EQ(vxo::answers::Pending(), 0u);
  ASSERT_FALSE(vxo::answers::Openings().empty());
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(vxo::answers::Openings().back().rfind("App-modal window opened: Open", 0), 0u);
  key.message = 'q';
  EXPECT_FALSE(gApplication->QueryIsDone());
  EXPECT_EQ(gWindowServer.HandleEvent(key), 1);
  EXPECT_TRUE(gApplication->QueryIsDone());
  // Disabled Save: the key is not taken by the menus.
  key.message = 's';
  EXPECT_EQ(gWindowServer.HandleEvent(key), 0);
}

// Start-up step 22: the front floating window is hidden, so the next
// visible one after it is selected (and heads the layer).
TEST_F(ConsoleMenus, StartUpSelectsTheFirstVisibleFloatingWindow) {
  VXOSelectFirstFloatingWindow();  // no floating window: nothing
  Wind shown("Shown", 1, true);
  Wind hidden("Hidden", 1, false);
  // Created last and in front, the hidden window heads the layer although it cannot be seen, which
  // is the situation the call below has to correct.
  ASSERT_EQ(gWindowServer.FloatingLayer(), &hidden);
  VXOSelectFirstFloatingWindow();
  EXPECT_EQ(gWindowServer.FloatingLayer(), &shown);
  EXPECT_FALSE(hidden.IsVisible());
}

// What the about box showed while it was up: the ink in its item 13.
int gBuildInk = -1;

TEST_F(ConsoleMenus, AboutShowsTheOpenAboutWindowElseRunsTheDialog) {
  // The dialog, drawn; a timer inside its loop reads item 13 (where the
  // build string goes), then presses Return.
  EventLoopTimerRef timer = nullptr;
  // -1 means the timer never found the dialog, 0 that item 13 was read and held no dark pixel.
  gBuildInk = -1;
  // Choose does not return until the dialog ends, so the look inside has to come from a timer that
  // the dialog's own loop serves. The interval of 0 makes it fire once.
  InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0, [](EventLoopTimerRef, void*) {
    TWind* about = gWindowServer.FindFrontWind('adlg');
    if (about == nullptr) return;
    Rect r;
    static_cast<KDXDialogWindow*>(about)->GetItemRect(13, r);
    // GetCPixel reads the current port, so the pixel loop has to stay between Setup and Restore.
    about->Setup();
    gBuildInk = 0;
    for (SInt16 v = r.top; v < r.bottom; ++v)
      for (SInt16 h = r.left; h < r.right; ++h) {
        RGBColor c{};
        GetCPixel(h, v, &c);
        // Colour components run to 0xFFFF, so a pixel counts as ink when its red is below half.
        // The comparison adds 1 or 0.
        gBuildInk += c.red < 0x8000;
      }
    about->Restore();
    // The message holds the key code in its second byte and the character in its lowest: 0x24 and
    // '\r' give 0x240D, the Return key.
    vxo::events::InjectEvent(EventRecord{keyDown, 0x24 << 8 | '\r', 0, Point{0, 0}, 0});
  }, nullptr, &timer);
  EXPECT_EQ(Choose('abou'), 1);
  RemoveEventLoopTimer(timer);
  ASSERT_FALSE(vxo::answers::Openings().empty());
  EXPECT_EQ(vxo::answers::Openings().back().rfind("Dialog opened: About VXO Console", 0), 0u);
  EXPECT_GT(gBuildInk, 20) << "no build string in item 13";
  EXPECT_EQ(gWindowServer.FindFrontWind('adlg'), nullptr);  // gone with its answer

  // An about window that exists is shown instead.
  struct About : Wind {
    About() : Wind("About", 0, false) {}
    // Claiming the type 'adlg' lets the front-window search find this window as the about box.
    bool IsWindowType(UInt32 type) override { return type == 'adlg' || TWind::IsWindowType(type); }
  } about;
  const size_t opened = vxo::answers::Openings().size();
  EXPECT_FALSE(about.IsVisible());
  EXPECT_EQ(Choose('abou'), 1);
  // An unchanged count proves that no dialog was run in addition to showing the window.
  EXPECT_EQ(vxo::answers::Openings().size(), opened);
  EXPECT_TRUE(about.IsVisible());
}

// 'open' offers a file by what its first word says it is: a console
// document whatever its Finder type, never a text file.
TEST_F(ConsoleMenus, OpenOffersTheConsoleDocumentsByTheirFirstWord) {
  const std::string folder = dir + "/documents";
  ASSERT_TRUE(vxo::test::MakeFolders(folder));
  ASSERT_TRUE(vxo::test::WriteFile(folder + "/notes.txt", "Notes on the mix\n"));
  // The length is given because the text contains zero bytes; without it the string would end
  // after "cnsl".
  ASSERT_TRUE(vxo::test::WriteFile(folder + "/untyped", std::string("cnsl\0\0\0\1", 8)));
  FSSpec typed;
  vxo::carbon::FSSpecOfPath((folder + "/typed").c_str(), &typed);
  // The file is created first to give it the Finder type 'TEXT', then filled, so that its type and
  // its first word disagree.
  ASSERT_EQ(FSpCreate(&typed, 'vCon', 'TEXT', 0), noErr);
  ASSERT_TRUE(vxo::test::WriteFile(folder + "/typed", std::string("mcns\0\0\0\1", 8)));
  ASSERT_TRUE(KDXPushScriptedAnswer(("choose " + folder + "/notes.txt").c_str()));  // refused
  ASSERT_TRUE(KDXPushScriptedAnswer(("choose " + folder + "/typed").c_str()));
  EXPECT_EQ(Choose('open'), 1);
  // Both answers are used up: the refused one leaves the chooser open for the next.
  EXPECT_EQ(vxo::answers::Pending(), 0u);
  EXPECT_EQ(vxo::nav::LastOffered(), (std::vector<std::string>{"typed", "untyped"}));
}

// The menu bar over the system model and its boxes on the bus.
class ConsoleMenusOverBoxes : public modeltest::SystemModelTest {
 protected:
  // The model is set up before the bar and torn down after it, so the menu handlers never outlive
  // the boxes they ask about.
  void SetUp() override {
    SystemModelTest::SetUp();
    setenv("VXO_DISPLAY", "headless", 1);
    ASSERT_TRUE(KDXBuildMenuBar());
  }
  void TearDown() override {
    KDXDeleteMenuManager();
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    SystemModelTest::TearDown();
  }
  // Whether the DSP card menu ('ADDs') is enabled once the boxes arrived.
  bool DSPMenuEnabledWith(const char* boxes) {
    Arrive(boxes);
    MenuRef dsp = Find('ADDs').first;
    // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return void.
    EXPECT_NE(dsp, nullptr);
    vxo::menus::UpdateCommandStatus(dsp);
    return IsMenuItemEnabled(dsp, 0);
  }
};

TEST_F(ConsoleMenusOverBoxes, TheDSPCardMenuIsEnabledByABoxWithACard) {
  // The boxes are listed with commas between them. The first has no card and the second has one,
  // so a single card is enough to enable the menu.
  EXPECT_TRUE(DSPMenuEnabledWith("TRV-8:1,TRV-8:2:card=1"));
}

TEST_F(ConsoleMenusOverBoxes, TheDSPCardMenuIsDisabledWithoutACard) {
  EXPECT_FALSE(DSPMenuEnabledWith("TRV-8:1,TRV-8:2"));
}

TEST(ConsoleStrings, LocalisedTextsAndKeys) {
  CFStringRef s = GetLocalizedCFString(307);
  EXPECT_EQ(vxo::cf::UTF8Of(s), "Show Floating Windows");
  // The caller owns the string it was given and releases it before s is used again.
  CFRelease(s);
  s = GetLocalizedCFString(4242);
  EXPECT_EQ(vxo::cf::UTF8Of(s), "4242");  // the key is the default
  CFRelease(s);
  EXPECT_EQ(GetLocalizedCFStringCmdKey(306), 'F');
  EXPECT_EQ(GetLocalizedCFStringCmdKey(308), 0);    // empty entry
  EXPECT_EQ(GetLocalizedCFStringCmdKey(4242), '4');  // the default key "4242_cmd"
  KDXString text("Can't Undo");
  // KDXLocalizeString replaces the text in place. Here and for the missing entry below the text
  // must come out as it went in.
  KDXLocalizeString(text);
  EXPECT_STREQ(text.GetStorage(), "Can't Undo");
  KDXString other("No entry");
  KDXLocalizeString(other);
  EXPECT_STREQ(other.GetStorage(), "No entry");
  std::string build;
  GlobalQueryBuild(build);
  // Compared in full, so this line has to change together with the build string.
  EXPECT_EQ(build, "Release: 5.6.01.212");
}

namespace {

// One value whose setter records its inverse, as the model's setters do.
struct Level {
  KDXUndoManager manager;
  int value = 0;
  void Set(int v);
};
// Performing the command goes back through Set, which records the opposite command, so undoing
// creates the redo without further code.
struct SetLevel : KDXCommand {
  SetLevel(Level* l, int v) : KDXCommand(l), to(v) {}
  void Perform(KDXUndoManager*) override { static_cast<Level*>(fDirectObject)->Set(to); }
  void QueryMenuDescription(KDXString& d) override { d = "Level"; }
  int to;
};
void Level::Set(int v) {
  // Recorded before value changes, because the inverse needs the old one. From 0, Set(5) records a
  // return to 0; undoing it calls Set(0), which records a return to 5 for the redo.
  manager.AddUndoCommand(new SetLevel(this, value));
  value = v;
}
struct Heard : KDXUndoNotifier {
  using KDXUndoNotifier::KDXUndoNotifier;
  void WillUndo() override { text += "will "; }
  void DidUndo() override { text += "did"; }
  std::string text;
};

TEST_F(ConsoleMenus, EditMenuUndoesThroughTheCommandPath) {
  const auto undo = Find('undo'), redo = Find('redo');
  ASSERT_NE(undo.first, nullptr);
  vxo::menus::UpdateCommandStatus(undo.first);
  EXPECT_EQ(TextOf(undo.first, undo.second), "Can't Undo");  // no target
  EXPECT_FALSE(IsMenuItemEnabled(undo.first, undo.second));
  {
    Level level;
    // Declared after level, so it is destroyed first, while the manager it listens to still
    // exists.
    Heard heard(&level.manager);
    // The Edit menu works on the current undo target; without one it reads "Can't Undo", as
    // checked above.
    level.manager.MakeCurrentUndoTarget();
    level.Set(5);
    vxo::menus::UpdateCommandStatus(undo.first);
    EXPECT_EQ(TextOf(undo.first, undo.second), "Undo Level");
    EXPECT_TRUE(IsMenuItemEnabled(undo.first, undo.second));
    EXPECT_EQ(TextOf(redo.first, redo.second), "Can't Redo");
    Choose('undo');
    EXPECT_EQ(level.value, 0);
    EXPECT_EQ(heard.text, "will did");
    vxo::menus::UpdateCommandStatus(undo.first);
    EXPECT_EQ(TextOf(undo.first, undo.second), "Can't Undo");
    EXPECT_EQ(TextOf(redo.first, redo.second), "Redo Level");
    Choose('redo');
    EXPECT_EQ(level.value, 5);
  }
}

}  // namespace

// The channel sheet's item is gone from the bar, but its command still
// reaches the menu-command handler; both Record Panel sheets open on the
// console window, which shows its Record Panel first (the third pane
// when there are no legacy panes).
TEST_F(ConsoleMenus, TheRecordPanelSheetsOpenOnTheConsoleWindowsRecordPanel) {
  // With legacy panes the Record Panel would not be the third pane, and the index 2 used below
  // would be wrong.
  ASSERT_EQ(gLegacyUnitSupport, 0);
  ASSERT_EQ(Find('CFGR').first, nullptr);
  KDXVXOConsoleWindow console(1);
  console.Show();
  ASSERT_EQ(console.QueryPaneCount(), 3);
  ASSERT_EQ(console.QueryNthPane(2), console.QueryRecordingPane());
  const std::pair<MenuCommand, const char*> sheets[] = {{'CFGR', "Sheet opened: Record Panel Setup"},
                                                        {'RECP', "Sheet opened: Record Panel Preferences"}};
  for (const auto& [command, opened] : sheets) {
    // Starting from the first pane makes the later check meaningful: the command itself has to
    // bring up pane 2.
    console.ActivateNthHost(0);
    // Emptied so that the last opening seen below belongs to this round and not to the sheet
    // before it.
    vxo::answers::ClearOpenings();
    ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
    if (command == 'RECP') {
      Choose(command);
    } else {
      // 'CFGR' has no menu item to choose, so the command is handed to the handler directly with
      // its other fields zero.
      HICommand c{};
      c.commandID = command;
      EXPECT_EQ(ProcessHICommand(&c), noErr);
    }
    ASSERT_FALSE(vxo::answers::Openings().empty());
    EXPECT_EQ(vxo::answers::Openings().back(), opened);
    EXPECT_EQ(console.QueryActiveHost(), 2);
    // The scripted Cancel closes the sheet at the next loop turns.
    EventRecord e;
    for (int i = 0; i < 3; ++i)
      if (WaitNextEvent(everyEvent, &e, 1, nullptr)) gWindowServer.HandleEvent(e);
    EXPECT_EQ(vxo::answers::Pending(), 0u);
  }
}
