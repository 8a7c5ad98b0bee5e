/*
 * Exercises the menu code from building items out of text up to tracking a mouse through an open
 * menu. Menus are made from Pascal strings, put in the bar, and then chosen by direct call, key
 * event or mouse; a choice goes to the command handlers first and comes back as a selection value
 * only when none takes it. Tracking calls do not return until the menu closes, so those tests
 * either place the mouse beforehand or install a timer that feeds events in meanwhile. The clock,
 * event queue and menu bar are global and are reset around each bar test.
 */
#include "platform/carbon/Menus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacHelp.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"
#include "tests/support/MenuItems.h"

namespace {

std::string Fixtures() {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  return std::string(root ? root : ".") + "/platform/carbon/tests/fixtures/";
}
// Runs during static initialisation, so VXO_RESOURCES points at the fixtures before main starts
// any test. Fixtures() is a function rather than a global string, which keeps this free of
// initialisation order.
const bool kEnvSet = [] { return setenv("VXO_RESOURCES", Fixtures().c_str(), 1) == 0; }();

using vxo::test::MarkOf;
using vxo::test::TextOf;

// Builds Pascal strings, whose first byte is the length, so title and items may each hold at most
// 255 bytes. The items text goes through AppendMenu and its special characters therefore count.
// The caller owns the menu and disposes of it.
MenuRef Make(MenuID id, const char* title, const char* items) {
  Str255 t;
  t[0] = UInt8(std::strlen(title));
  std::memcpy(t + 1, title, t[0]);
  MenuRef m = NewMenu(id, t);
  Str255 data;
  data[0] = UInt8(std::strlen(items));
  std::memcpy(data + 1, items, data[0]);
  AppendMenu(m, data);
  return m;
}

// Records the 'cmds' events that reach the application; takes the process
// event of `take`.
struct CommandSpy {
  std::vector<std::string> seen;
  MenuCommand take = 0;
  EventHandlerRef ref = nullptr;
  CommandSpy() {
    const EventTypeSpec specs[] = {{kEventClassCommand, kEventCommandProcess},
                                   {kEventClassCommand, kEventCommandUpdateStatus}};
    // The handler gets this object's address as its user data, so a spy must stay where it was
    // built until its destructor removes the handler.
    InstallApplicationEventHandler(Handle, 2, specs, this, &ref);
  }
  ~CommandSpy() { RemoveEventHandler(ref); }
  static OSStatus Handle(EventHandlerCallRef, EventRef e, void* self) {
    auto* spy = static_cast<CommandSpy*>(self);
    HICommand c{};
    GetEventParameter(e, kEventParamDirectObject, typeHICommand, nullptr, sizeof c, nullptr, &c);
    // Unpacks the four-character code from the high byte down, so 'undo' reads "undo". A command
    // id of 0 starts with a zero byte and gives an empty string.
    const char code[5] = {char(c.commandID >> 24), char(c.commandID >> 16), char(c.commandID >> 8),
                          char(c.commandID), 0};
    const bool process = GetEventKind(e) == kEventCommandProcess;
    spy->seen.push_back(std::string(process ? "do " : "status ") + code + " " + std::to_string(c.menu.menuItemIndex));
    // Changing the item while its status is being asked for lets a test see that the update
    // reaches the menu before the choice is carried out.
    if (!process && c.commandID == 'mark') CheckMenuItem(c.menu.menuRef, c.menu.menuItemIndex, true);
    // Status events are reported as not handled, and so is a process event unless it matches a
    // nonzero `take`; that lets the choice go on to the caller.
    return process && spy->take != 0 && c.commandID == spy->take ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
  }
};

// Each test starts with an empty bar and event queue on the virtual clock, and leaves the same
// behind, since all of this state is shared by the whole process.
struct MenuBar : ::testing::Test {
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    vxo::clock::UseVirtualClock(true);
    vxo::events::Reset();
    vxo::menus::Reset();
  }
  void TearDown() override {
    vxo::menus::Reset();
    vxo::events::Reset();
    vxo::clock::UseVirtualClock(false);
  }
};

}  // namespace

TEST(Menus, ItemsFromClassicTextAndLiteralText) {
  // In this text ; parts the items, / gives a command key, ( disables, a lone - makes a separator,
  // ! sets the mark from the next character and < sets a style. Five items result, with Close
  // second and Save fourth.
  MenuRef m = Make(128, "File", "Open/O;(Close;-;Save!\x12<B;Quit");
  ASSERT_EQ(CountMenuItems(m), 5);
  EXPECT_EQ(TextOf(m, 1), "Open");
  CharParameter key = 0;
  GetItemCmd(m, 1, &key);
  EXPECT_EQ(key, 'O');
  EXPECT_FALSE(IsMenuItemEnabled(m, 2));
  MenuItemAttributes a = 0;
  GetMenuItemAttributes(m, 3, &a);
  EXPECT_TRUE(a & kMenuItemAttrSeparator);
  EXPECT_EQ(MarkOf(m, 4), checkMark);
  Style style = 0;
  GetItemStyle(m, 4, &style);
  EXPECT_EQ(style, bold);

  // Inserted as " " and then named: the name is literal.
  InsertMenuItem(m, reinterpret_cast<const UInt8*>("\x01 "), 5);
  SetMenuItemText(m, 6, reinterpret_cast<const UInt8*>("\x05(x/y;"));
  EXPECT_EQ(TextOf(m, 6), "(x/y;");
  EXPECT_TRUE(IsMenuItemEnabled(m, 6));
  CFStringRef t = CFStringCreateWithCString(nullptr, "-(/literal", kCFStringEncodingUTF8);
  MenuItemIndex added = 0;
  AppendMenuItemTextWithCFString(m, t, 0, 'litr', &added);
  // Released before the text is read back, so the menu may not depend on the caller's reference.
  CFRelease(t);
  EXPECT_EQ(added, 7);
  EXPECT_EQ(TextOf(m, 7), "-(/literal");
  GetMenuItemAttributes(m, 7, &a);
  EXPECT_FALSE(a & kMenuItemAttrSeparator);
  // This attribute records that the text is literal, so its leading - and ( neither make a
  // separator nor disable the item.
  EXPECT_TRUE(a & kMenuItemAttrIgnoreMeta);

  // Item 0 is the whole menu.
  DisableMenuItem(m, 0);
  EXPECT_FALSE(IsMenuItemEnabled(m, 0));
  // Turning the whole menu off leaves each item's own flag alone, so enabling item 0 again brings
  // back the earlier state.
  EXPECT_TRUE(IsMenuItemEnabled(m, 1));
  EnableMenuItem(m, 0);
  EXPECT_TRUE(IsMenuItemEnabled(m, 0));

  SetMenuItemRefCon(m, 1, 77);
  URefCon ref = 0;
  GetMenuItemRefCon(m, 1, &ref);
  EXPECT_EQ(ref, 77u);
  HMHelpContentRec help{};
  help.content[0].contentType = kHMCFStringContent;
  help.content[0].tagCFString = CFSTR("Opens a file");
  HMSetMenuItemHelpContent(m, 1, &help);
  EXPECT_EQ(vxo::menus::HelpTagOf(m, 1), "Opens a file");

  // Removes two items starting at item 2, Close and the separator. Seven items become five and
  // Save moves from 4 to 2.
  DeleteMenuItems(m, 2, 2);
  EXPECT_EQ(CountMenuItems(m), 5);
  EXPECT_EQ(TextOf(m, 2), "Save");
  EXPECT_EQ(DeleteMenuItems(m, 9, 1), menuItemNotFoundErr);
  DisposeMenu(m);
}

TEST(Menus, ClassicMenuResourceAndClassicSubmenu) {
  // Read from the fixtures folder that kEnvSet put in the environment.
  MenuRef m = GetMenu(300);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuID(m), 300);
  ASSERT_EQ(CountMenuItems(m), 3);
  EXPECT_EQ(TextOf(m, 1), "Open");
  EXPECT_TRUE(IsMenuItemEnabled(m, 1));
  EXPECT_FALSE(IsMenuItemEnabled(m, 3));
  EXPECT_EQ(MarkOf(m, 3), checkMark);
  EXPECT_EQ(GetMenu(301), nullptr);

  // Key 0x1B: the item opens the menu whose id is its mark.
  MenuRef sub = Make(301, "Sub", "Inner");
  // The submenu has to be in the menu list, though not in the bar, because the item names it only
  // by id.
  InsertMenu(sub, kInsertHierarchicalMenu);
  SetItemCmd(m, 1, hMenuCmd);
  SetItemMark(m, 1, 301);
  MenuRef found = nullptr;
  GetMenuItemHierarchicalMenu(m, 1, &found);
  EXPECT_EQ(found, sub);
  // Taken out of the list before it is disposed of, so the list keeps no reference to it.
  DeleteMenu(301);
  DisposeMenu(sub);
  DisposeMenu(m);
  // This test has no fixture, so it clears the shared menu state itself.
  vxo::menus::Reset();
}

TEST_F(MenuBar, BarMenusHiddenMenusHelpMenuAndCommandSearch) {
  MenuRef file = Make(128, "File", "New;Open");
  MenuRef edit = Make(129, "Edit", "Undo;Redo");
  MenuRef sub = Make(130, "Recent", "One;Two");
  SetMenuItemCommandID(file, 2, 'open');
  SetMenuItemCommandID(sub, 2, 'open');
  SetMenuItemCommandID(edit, 1, 'undo');
  AppendMenu(file, reinterpret_cast<const UInt8*>("\x06Recent"));
  SetMenuItemHierarchicalMenu(file, 3, sub);
  // Position 0 means the end of the bar. File is then placed before id 129, giving the order File,
  // Edit.
  InsertMenu(edit, 0);
  InsertMenu(file, 129);  // before Edit
  EXPECT_EQ(GetMenuHandle(128), file);
  EXPECT_EQ(GetMenuHandle(130), sub);  // through the submenu item

  Rect a{}, b{};
  ASSERT_TRUE(vxo::menus::TitleBounds(128, &a));
  ASSERT_TRUE(vxo::menus::TitleBounds(129, &b));
  // The titles may touch but not overlap: for whole numbers this is the same as a.right <= b.left.
  EXPECT_LT(a.right, b.left + 1);
  EXPECT_EQ(a.top, 0);
  EXPECT_LE(a.bottom, vxo::display::kMenuBarHeight);

  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  // A null menu searches the whole bar, going into submenus. File's own item 2 is the first match,
  // the one in Recent under item 3 is the second, and there is no third.
  ASSERT_EQ(GetIndMenuItemWithCommandID(nullptr, 'open', 1, &m, &i), noErr);
  EXPECT_EQ(m, file);
  EXPECT_EQ(i, 2);
  ASSERT_EQ(GetIndMenuItemWithCommandID(nullptr, 'open', 2, &m, &i), noErr);
  EXPECT_EQ(m, sub);
  EXPECT_EQ(GetIndMenuItemWithCommandID(nullptr, 'open', 3, &m, &i), menuItemNotFoundErr);
  // Acts on every item that carries the command, in the bar's menus and submenus alike, not just
  // the first match.
  DisableMenuCommand(nullptr, 'open');
  EXPECT_FALSE(IsMenuItemEnabled(file, 2));
  EXPECT_FALSE(IsMenuItemEnabled(sub, 2));
  EnableMenuCommand(nullptr, 'open');
  EXPECT_TRUE(IsMenuCommandEnabled(nullptr, 'open'));

  ChangeMenuAttributes(file, kMenuAttrHidden, 0);
  // With a null rectangle the call only answers whether the title is shown.
  EXPECT_FALSE(vxo::menus::TitleBounds(128, nullptr));
  ChangeMenuAttributes(file, 0, kMenuAttrHidden);
  EXPECT_TRUE(vxo::menus::TitleBounds(128, nullptr));

  MenuRef help = nullptr;
  MenuItemIndex first = 0;
  ASSERT_EQ(HMGetHelpMenu(&help, &first), noErr);
  EXPECT_EQ(first, 1);
  AppendMenu(help, reinterpret_cast<const UInt8*>("\x04Site"));
  HMGetHelpMenu(&help, &first);
  // The index is that of the first item the program may add, so it moves on from 1 to 2 once Site
  // has been appended.
  EXPECT_EQ(first, 2);
  // New menus go before the Help menu.
  MenuRef window = Make(1000, "Window", "Stack");
  InsertMenu(window, 0);
  Rect w{}, h{};
  vxo::menus::TitleBounds(1000, &w);
  vxo::menus::TitleBounds(kHMHelpMenuID, &h);
  EXPECT_LT(w.left, h.left);

  DeleteMenu(128);
  EXPECT_EQ(GetMenuHandle(128), nullptr);
  // The bar held its own reference; once that is gone only the creator's is left, which
  // DisposeMenu gives up below.
  EXPECT_EQ(GetMenuRetainCount(file), 1u);
  for (MenuRef x : {file, edit, sub, window}) DisposeMenu(x);
}

TEST_F(MenuBar, ChoicesGoFirstToTheCommandHandlers) {
  MenuRef edit = Make(129, "Edit", "Undo;Mark;(Off;-;Plain");
  SetMenuItemCommandID(edit, 1, 'undo');
  SetMenuItemCommandID(edit, 2, 'mark');
  SetMenuItemCommandID(edit, 3, 'off ');
  InsertMenu(edit, 0);
  CommandSpy spy;
  spy.take = 'undo';

  EXPECT_EQ(vxo::menus::ChooseItem(129, 1), 0);  // taken by the handler
  // Opening the menu asks for the status of each item that has a command, even the disabled one,
  // before the chosen command is processed. The double space in "off  3" is the code's own
  // trailing space plus the separator.
  EXPECT_EQ(spy.seen, (std::vector<std::string>{"status undo 1", "status mark 2", "status off  3", "do undo 1"}));
  EXPECT_EQ(MarkOf(edit, 2), checkMark);  // the update-status handler marked it
  EXPECT_EQ(vxo::menus::HilitedMenu(), 0);
  spy.seen.clear();
  // A selection has the menu id in the high word and the item in the low word: 129 * 65536 + 5 =
  // 8454149.
  EXPECT_EQ(vxo::menus::ChooseItem(129, 5), (129L << 16) | 5);  // not taken: the selection
  EXPECT_EQ(spy.seen.back(), "do  5");  // no command id
  EXPECT_EQ(vxo::menus::HilitedMenu(), 129);  // until the caller unhighlights
  EXPECT_EQ(vxo::menus::ChooseItem(129, 3), 0);  // disabled
  EXPECT_EQ(vxo::menus::ChooseItem(129, 4), 0);  // separator
  // Finds the item from its command and goes the same way as a choice by hand; the spy takes only
  // 'undo', so the selection comes back.
  EXPECT_EQ(vxo::menus::ChooseCommand('mark'), (129L << 16) | 2);
  DisableMenuItem(edit, 0);
  EXPECT_EQ(vxo::menus::ChooseItem(129, 2), 0);  // the whole menu is off
  DisposeMenu(edit);
}

TEST_F(MenuBar, ClickAndMenuKey) {
  MenuRef file = Make(128, "File", "New/N;Open;Close");
  SetMenuItemModifiers(file, 3, kMenuShiftModifier);
  SetItemCmd(file, 3, 'W');
  InsertMenu(file, 0);
  CommandSpy spy;

  // Released over item 2: its selection.
  Rect title{}, item{};
  ASSERT_TRUE(vxo::menus::TitleBounds(128, &title));
  ASSERT_TRUE(vxo::menus::ItemBounds(file, 2, &item));
  EXPECT_GE(item.top, vxo::display::kMenuBarHeight);
  // The mouse is put in place first, because MenuSelect does not return until tracking is over.
  // Points are written vertical first.
  vxo::events::SetMousePosition(Point{SInt16((item.top + item.bottom) / 2), SInt16(item.left + 20)});
  EXPECT_EQ(MenuSelect(Point{5, SInt16(title.left + 3)}), (128L << 16) | 2);
  EXPECT_EQ(vxo::menus::ShownMenu(), nullptr);
  HiliteMenu(0);
  // Released outside: nothing.
  vxo::events::SetMousePosition(Point{500, 500});
  EXPECT_EQ(MenuSelect(Point{5, SInt16(title.left + 3)}), 0);
  EXPECT_EQ(MenuSelect(Point{5, 1000}), 0);  // not on a title

  // The message holds a small n while the item's key is a capital N: case does not matter, and
  // Shift counts only through the modifiers.
  EventRecord key{keyDown, 'n', 0, {0, 0}, cmdKey};
  EXPECT_EQ(MenuEvent(&key), (128u << 16) | 1);
  key.message = 'w';
  EXPECT_EQ(MenuEvent(&key), 0u);  // Close wants Shift
  key.modifiers = cmdKey | shiftKey;
  EXPECT_EQ(MenuEvent(&key), (128u << 16) | 3);
  key.modifiers = shiftKey;
  EXPECT_EQ(MenuEvent(&key), 0u);  // no Command
  // A disabled item gives up its key too, even when the modifiers match exactly.
  DisableMenuItem(file, 3);
  key.modifiers = cmdKey | shiftKey;
  EXPECT_EQ(MenuEvent(&key), 0u);
  DisposeMenu(file);
}

TEST_F(MenuBar, PopUpOpensWithTheItemAtThePoint) {
  MenuRef pop = Make(200, "Pop", "A;B;C");
  // Item 2's top goes to row 295 and items are 18 rows high, so row 300 is 5 rows into it.
  vxo::events::SetMousePosition(Point{300, 210});
  // Item 2 is put at the point, so the mouse is over it.
  EXPECT_EQ(PopUpMenuSelect(pop, 295, 200, 2), (200L << 16) | 2);
  DisposeMenu(pop);
}

// A long popup opened near the screen's foot moves up whole: its last item
// is on the screen and can be chosen there.
TEST_F(MenuBar, ALongPopUpOpenedLowStaysOnTheScreen) {
  std::string items;
  // Gives "1;2;...;40", 110 characters with the semicolons, which fits the 255 that Make can pass.
  for (int i = 1; i <= 40; ++i) items += (i > 1 ? ";" : "") + std::to_string(i);
  MenuRef pop = Make(201, "Long", items.c_str());
  const SInt16 foot = SInt16(vxo::display::QueryScreenSize().height);
  // 40 items of 18 rows in a frame 8 taller: the last is 22 to 4 rows above the foot.
  vxo::events::SetMousePosition(Point{SInt16(foot - 20), 210});
  // Item 1 left at foot - 30 would cover down to foot - 12 and so lie under the mouse at foot -
  // 20. Getting 40 instead of 1 shows that the menu really moved up.
  EXPECT_EQ(PopUpMenuSelect(pop, SInt16(foot - 30), 200, 1), (201L << 16) | 40);
  DisposeMenu(pop);
}

TEST_F(MenuBar, TheBarIsDrawnOnTheMenuBarStrip) {
  vxo::carbon::StartDesktop();
  int w = 0, h = 0, stride = 0;
  const UInt32* before = vxo::display::ComposeDesktop(&w, &h, &stride);
  // Samples the empty strip at row 5, column 300. The stride is in bytes and a pixel takes four,
  // hence the division. The value is copied, so the later comparison does not rely on the first
  // picture's buffer.
  const UInt32 strip = before[5 * (stride / 4) + 300];
  MenuRef file = Make(128, "File", "New");
  InsertMenu(file, 0);
  DrawMenuBar();
  const UInt32* px = vxo::display::ComposeDesktop(&w, &h, &stride);
  Rect title{};
  ASSERT_TRUE(vxo::menus::TitleBounds(128, &title));
  // Counts the pixels in the title's box that differ from the bare strip, leaving out the top
  // byte, which is not colour.
  int ink = 0;
  for (int y = title.top; y < title.bottom; ++y)
    for (int x = title.left; x < title.right; ++x) ink += (px[y * (stride / 4) + x] & 0xFFFFFF) != (strip & 0xFFFFFF);
  EXPECT_GT(ink, 10);
  HiliteMenu(128);
  px = vxo::display::ComposeDesktop(&w, &h, &stride);
  // One pixel in from the corner is clear of the title's letters, so it shows the highlight fill
  // itself.
  EXPECT_EQ(px[(title.top + 1) * (stride / 4) + title.left + 1] & 0xFFFFFF, 0x3B6FD6u);
  DisposeMenu(file);
}

namespace {
// Plays a person's mouse during tracking: each timer fire injects the next event.
struct MouseScript {
  std::vector<EventRecord> events;
  size_t next = 0;
  // Static, because a timer takes a plain function; the script comes in as the user data.
  static void Fire(EventLoopTimerRef, void* self) {
    auto* s = static_cast<MouseScript*>(self);
    // The timer keeps repeating, so fires after the last event must do nothing.
    if (s->next < s->events.size()) vxo::events::InjectEvent(s->events[s->next++]);
  }
};
}  // namespace

TEST_F(MenuBar, AClickOnATitleKeepsTheMenuOpenForTheNextClick) {
  MenuRef file = Make(128, "File", "New;Open;Close");
  InsertMenu(file, 0);
  Rect title{}, item{};
  vxo::menus::TitleBounds(128, &title);
  vxo::menus::ItemBounds(file, 3, &item);
  const Point onTitle{5, SInt16(title.left + 4)}, onItem{SInt16((item.top + item.bottom) / 2), SInt16(item.left + 20)};
  // The press that the dispatcher hands to MenuSelect.
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, onTitle, 0});
  EventRecord down;
  // Takes the press off the queue as a real dispatcher would, so that MenuSelect sees only what
  // comes after it.
  ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
  MouseScript script{{EventRecord{mouseUp, 0, 0, onTitle, 0}, EventRecord{mouseDown, 0, 0, onItem, 0},
                      EventRecord{mouseUp, 0, 0, onItem, 0}}};
  EventLoopTimerRef timer = nullptr;
  // Fires inside MenuSelect's own tracking loop, every 0.05 s. The release on the title leaves the
  // menu open, and the press and release on item 3 choose it.
  InstallEventLoopTimer(GetCurrentEventLoop(), 0.05, 0.05, NewEventLoopTimerUPP(MouseScript::Fire), &script, &timer);
  EXPECT_EQ(MenuSelect(down.where), (128L << 16) | 3);
  // All three events were used, so the menu did not close on the first release.
  EXPECT_EQ(script.next, 3u);
  // Escape dismisses an open menu.
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, onTitle, 0});
  ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
  // Assigning a new script also sets next back to 0. The timer still holds the address of the same
  // object and plays the new events.
  script = MouseScript{{EventRecord{mouseUp, 0, 0, onTitle, 0}, EventRecord{keyDown, 0x1B, 0, onTitle, 0}}};
  EXPECT_EQ(MenuSelect(down.where), 0);
  EXPECT_EQ(vxo::menus::ShownMenu(), nullptr);
  // Removed before script goes out of scope, since the timer holds its address.
  RemoveEventLoopTimer(timer);
  DisposeMenu(file);
}

// An item's help tag shows once the mouse has rested on it for the tag
// delay, goes when the mouse moves on, and takes no click: the release
// under it chooses the item beneath.
TEST_F(MenuBar, AnItemsHelpTagShowsAfterARestAndGoesWithAMove) {
  MenuRef pop = Make(202, "Tags", "A;B;C");
  CFStringRef text = CFStringCreateWithCString(nullptr, "Out 2 - Sourced by: Mix 1", kCFStringEncodingUTF8);
  HMHelpContentRec help{};
  help.content[0] = HMHelpContent{kHMCFStringContent, text};
  help.content[1] = help.content[0];
  ASSERT_EQ(HMSetMenuItemHelpContent(pop, 2, &help), noErr);
  CFRelease(text);
  // The delay is shared by all menus, so it is saved here and put back at the end.
  Duration before = 0;
  HMGetTagDelay(&before);
  HMSetTagDelay(200);
  const Point press{300, 210};
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, press, 0});
  EventRecord down;
  ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
  // Filled in by the steps while the menu is open and checked only after it has closed.
  std::string early, rested, moved;
  Rect third{};
  // One step per fire, 0.1 s apart, against a tag delay of 200 ms: the first looks at 0.1 s, too
  // early for a tag, two idle steps pass, and the fourth looks at 0.4 s, when it must show. The
  // fifth looks again after the move, and the sixth releases the button.
  struct Script {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    static void Fire(EventLoopTimerRef, void* self) {
      auto* s = static_cast<Script*>(self);
      if (s->next < s->steps.size()) s->steps[s->next++]();
    }
  } script{{[&] { early = vxo::carbon::help::ShownTag(); }, [] {}, [] {},
            [&] {
              rested = vxo::carbon::help::ShownTag();
              // Asked for while the menu is open, since its place on the screen is settled only
              // then.
              vxo::menus::ItemBounds(pop, 3, &third);
              vxo::events::SetMousePosition(Point{SInt16(third.top + 4), SInt16(third.left + 20)});
            },
            [&] { moved = vxo::carbon::help::ShownTag(); },
            [&] { vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, Point{SInt16(third.top + 4), SInt16(third.left + 20)}, 0}); }}};
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetCurrentEventLoop(), 0.1, 0.1, NewEventLoopTimerUPP(Script::Fire), &script, &timer);
  // The menu opens with item 2 under the mouse, but the release comes over item 3 and that is what
  // counts.
  EXPECT_EQ(PopUpMenuSelect(pop, 295, 200, 2), (202L << 16) | 3);
  RemoveEventLoopTimer(timer);
  EXPECT_EQ(early, "");
  EXPECT_EQ(rested, "Out 2 - Sourced by: Mix 1");
  EXPECT_EQ(moved, "");
  EXPECT_EQ(vxo::carbon::help::ShownTag(), "");
  HMSetTagDelay(before);
  DisposeMenu(pop);
}
