// The command keys window with the server's entries, driven by injected
// clicks and keys as a user drives it, on the virtual clock.
#include "shell/KDXCommandKeysWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXKeyCodeDrawing.h"
#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/TextState.h"
#include "platform/core/Clock.h"
#include "shell/VXOCommandKeys.h"
#include "shell/VXOConsoleApplication.h"
#include "tests/support/VXOTestSupport.h"

namespace {

constexpr UInt32 kKeyCode_K = 40;  // the virtual key code of 'K'
constexpr UInt32 kKeyCode_Z = 6;

// References of the entries run, in order. Add passes an entry's index as its reference, so {0}
// means that Alpha ran once.
std::vector<UInt32> gRan;

void NameOf(long reference, KDXString& name) {
  static const char* const kNames[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
  // The names wrap after six, since one test grows the list to ten rows: reference 9 is called
  // "Delta" again.
  name = kNames[reference % 6];
}
void RunEntry(long reference) { gRan.push_back(UInt32(reference)); }

struct CommandKeysWindow : ::testing::Test {
  void SetUp() override {
    home = std::make_unique<vxo::test::FreshHome>("keyswindow");
    setenv("VXO_DISPLAY", "headless", 1);
    vxo::clock::UseVirtualClock(true);
    vxo::events::Reset();
    gApplication = new VXOConsoleApplication;
    InitCommandKeyServer();
    gRan.clear();
    // Alpha: Command-K; Bravo: Command-Shift-Z; Charlie: no key.
    Add('K', cmdKey);
    Add('Z', cmdKey | shiftKey);
    Add(0, 0);
  }
  // The windows go before the key server whose entries their rows show. The home goes last,
  // because deleting the application still flushes the preferences. The two hook flags are set
  // back by hand so that a test ending early cannot leave command keys switched off for the next
  // one.
  void TearDown() override {
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    KDXDisposeCommandKeyServer();
    gCommandKeyServer = nullptr;
    gProcessKeyHooks = true;
    gCheckKeyHooks = false;
    delete gApplication;
    gApplication = nullptr;
    vxo::events::Reset();
    vxo::clock::UseVirtualClock(false);
    home.reset();
  }
  static void Add(UInt8 key, SInt32 modifiers) {
    const UInt32 n = gCommandKeyServer->QueryNumberCommandKeys();
    // The entry's index is added to the last character of the command id: entry 2 becomes 'cmA2',
    // the id under which StoredKey later finds its preferences.
    gCommandKeyServer->AddCommandKey(key, modifiers, 'cmA0' + n, long(n), NameOf, RunEntry, nullptr, false);
  }
  static void Pump() {
    EventRecord e;
    // A sleep of 0 makes an empty queue return at once and end the loop; the limit of 400 stops a
    // test whose handling keeps producing events.
    for (int i = 0; i < 400 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
  }
  static KDXCommandKeysWindow* Open() {
    ShowHideCommandKeysWindow(1);
    // The show call returns nothing, so the window is looked up by its type. The cast is
    // unchecked, and the result is null when no such window is found.
    return static_cast<KDXCommandKeysWindow*>(gWindowServer.FindFrontWind('ckwL'));
  }
  // The middle of row n, in global coordinates.
  static Point RowPoint(KDXCommandKeysWindow* w, UInt32 n) {
    KDXRect row, content;
    w->QueryList()->QueryNthRow(n)->QueryWidgetBounds(row);
    w->QueryWindowPhysicalBounds(content);
    // Row bounds count from the window's content, so the content's corner is added: a row from 32
    // to 48 in a content whose top is 100 gives 140. Point takes the vertical value first.
    return Point{SInt16(content.top + (row.top + row.bottom) / 2), SInt16(content.left + (row.left + row.right) / 2)};
  }
  static void Click(Point global, EventModifiers modifiers = 0) {
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, global, modifiers});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, global, modifiers});
  }
  static void Key(UInt32 keyCode, UInt8 ch, EventModifiers modifiers = 0) {
    // The message holds the virtual key code in its second byte and the character in the lowest:
    // 40 and 'k' give 0x286B.
    vxo::events::InjectEvent(EventRecord{keyDown, (unsigned long)(keyCode << 8 | ch), 0, Point{0, 0}, modifiers});
  }
  // A double click on row n, then the keys the dialog takes.
  static void DoubleClickAndType(KDXCommandKeysWindow* w, UInt32 n, const std::vector<EventRecord>& keys) {
    vxo::clock::Advance(2'000'000'000);  // a fresh click, not a part of an earlier one
    // Both clicks and all the keys are queued before the one Pump below, because the dialog opens
    // while the clicks are being handled and takes its keys from what is already waiting.
    Click(RowPoint(w, n));
    Click(RowPoint(w, n));
    for (const EventRecord& k : keys) vxo::events::InjectEvent(k);
    // The modifier state follows the last event queued: end with a plain
    // one, so that the clicks are plain clicks.
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, Point{0, 0}, 0});
    Pump();
  }
  static EventRecord KeyEvent(UInt32 keyCode, UInt8 ch, EventModifiers modifiers = 0) {
    return EventRecord{keyDown, (unsigned long)(keyCode << 8 | ch), 0, Point{0, 0}, modifiers};
  }
  static SInt32 StoredKey(UInt32 commandId, UInt32 what) {
    // The fallbacks -1 and 0xEE stand for "nothing stored". They keep a missing preference apart
    // from a stored 0, which is what a cleared key leaves.
    SInt32 v = -1;
    if (what == 'keyC') {
      UInt8 key = 0xEE;
      QueryPreferenceDefault('keyC', key, UInt8(0xEE), commandId);
      return key;
    }
    QueryPreferenceDefault('keyM', v, SInt32(-1), commandId);
    return v;
  }
  std::unique_ptr<vxo::test::FreshHome> home;
};

}  // namespace

TEST_F(CommandKeysWindow, ADoubleClickedRowTakesTheTypedKey) {
  KDXCommandKeysWindow* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->QueryList()->QueryNumberOfRows(), 3u);
  // Row 2 is Charlie, which starts without a key. Bravo already has Z, but with Command-Shift, so
  // Command-Option-Z is no duplicate. Return (0x24) accepts the dialog, and the typed 'z' is kept
  // as 'Z'.
  DoubleClickAndType(w, 2, {KeyEvent(kKeyCode_Z, 'z', cmdKey | optionKey), KeyEvent(0x24, '\r')});
  UInt8 key = 0;
  SInt32 modifiers = 0;
  gCommandKeyServer->QueryNthKey(2, key, modifiers);
  EXPECT_EQ(key, 'Z');
  // 0x1B00 keeps the Command, Shift, Option and Control bits (0x100, 0x200, 0x800 and 0x1000), so
  // any other bit of the event's modifiers is ignored.
  EXPECT_EQ(modifiers & 0x1B00, cmdKey | optionKey);
  EXPECT_EQ(StoredKey('cmA2', 'keyC'), 'Z');
  EXPECT_EQ(StoredKey('cmA2', 'keyM') & 0x1B00, cmdKey | optionKey);
  EXPECT_TRUE(w->QueryList()->IsRowSelected(2));
  EXPECT_EQ(w->QueryList()->QueryNthRow(2)->QueryKeyWidget()->QueryKey(), 'Z');
  // While the dialog was up command keys did not run; afterwards they do.
  EXPECT_TRUE(gRan.empty());
  EXPECT_TRUE(gProcessKeyHooks);
  EXPECT_FALSE(gCheckKeyHooks);
}

TEST_F(CommandKeysWindow, EscapeThenOkClearsTheKeyAndCancelKeepsIt) {
  KDXCommandKeysWindow* w = Open();
  // Escape (0x35) does not close the dialog: it empties the captured key, and the Return after it
  // stores that emptiness. Key and modifiers start at 1 below so that the zeros must come from the
  // server.
  DoubleClickAndType(w, 0, {KeyEvent(0x35, 0x1B), KeyEvent(0x24, '\r')});
  UInt8 key = 1;
  SInt32 modifiers = 1;
  gCommandKeyServer->QueryNthKey(0, key, modifiers);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(modifiers, 0);
  EXPECT_EQ(StoredKey('cmA0', 'keyC'), 0);

  // Command-period cancels: the captured key is dropped.
  DoubleClickAndType(w, 1, {KeyEvent(kKeyCode_K, 'k', cmdKey | controlKey), KeyEvent(0x2F, '.', cmdKey)});
  gCommandKeyServer->QueryNthKey(1, key, modifiers);
  EXPECT_EQ(key, 'Z');
  EXPECT_EQ(modifiers, cmdKey | shiftKey);
}

TEST_F(CommandKeysWindow, AKeyAnotherEntryUsesBeepsAndRunsNothing) {
  KDXCommandKeysWindow* w = Open();
  const int beeps = vxo::carbon::BeepCount();
  // Command-K belongs to Alpha, so offering it to row 2 must beep exactly once, and Alpha's
  // command must not run while the dialog is taking keys.
  DoubleClickAndType(w, 2, {KeyEvent(kKeyCode_K, 'k', cmdKey), KeyEvent(0x24, '\r')});
  EXPECT_EQ(vxo::carbon::BeepCount(), beeps + 1);
  EXPECT_TRUE(gRan.empty());
  // Outside the dialog the same key runs its command.
  gWindowServer.SetFocusedWindow(nullptr);
  Key(kKeyCode_K, 'k', cmdKey);
  Pump();
  EXPECT_EQ(gRan, std::vector<UInt32>{0});
}

TEST_F(CommandKeysWindow, EverySelectedRowGetsTheDialogInTurn) {
  KDXCommandKeysWindow* w = Open();
  KDXCommandKeysWidget* list = w->QueryList();
  // The second argument toggles and the third extends: this call selects row 0 alone, the next
  // stretches the selection to rows 0 to 2.
  list->SelectNthItem(0, false, false);
  list->SelectNthItem(2, false, true);
  // A plain click on a selected row keeps the selection; the double click
  // then asks for rows 0, 1 and 2 in turn; the second is cancelled.
  DoubleClickAndType(w, 1, {KeyEvent(18, '1', cmdKey), KeyEvent(0x24, '\r'),
                            KeyEvent(19, '2', cmdKey), KeyEvent(0x2F, '.', cmdKey),
                            KeyEvent(20, '3', cmdKey), KeyEvent(0x24, '\r')});
  // Row 1 keeps the 'Z' from SetUp because Command-period cancelled its dialog. Row 2 still gets
  // '3', so cancelling one dialog does not end the round.
  const UInt8 want[] = {'1', 'Z', '3'};
  for (UInt32 i = 0; i < 3; ++i) {
    UInt8 key = 0;
    SInt32 modifiers = 0;
    gCommandKeyServer->QueryNthKey(i, key, modifiers);
    EXPECT_EQ(key, want[i]) << i;
    EXPECT_TRUE(list->IsRowSelected(i)) << i;
  }
}

// With h = skip + 2, the height becomes h plus the nearest multiple of 16. The step stays 16
// whatever the skip: for skip 12, 300 - 14 = 286 goes to 18 x 16 = 288, and adding 14 gives 302.
TEST_F(CommandKeysWindow, SizeRules) {
  struct Case {
    long width, height;
    SInt32 skip;
    long wantWidth, wantHeight;
  } cases[] = {
      {300, 200, 14, 300, 208},  // h = 16; 184 rounds to 192
      {100, 10, 14, 125, 96},    // the least: h + 80
      {200, 215, 14, 200, 208},  // 199 = 12 x 16 + 7 rounds down
      {200, 216, 14, 200, 224},  // 200 = 12 x 16 + 8: a half rounds up
      {200, 300, 12, 200, 302},  // h = 14; 286 rounds to 288
  };
  for (const Case& c : cases) {
    long width = c.width, height = c.height;
    KDXConstrainCommandKeysSize(width, height, c.skip);
    EXPECT_EQ(width, c.wantWidth) << c.height;
    EXPECT_EQ(height, c.wantHeight) << c.height;
  }
}

TEST_F(CommandKeysWindow, AMovedWindowReopensAtTheSameBounds) {
  KDXCommandKeysWindow* w = Open();
  // Without 'rect': the zoom-out width at the right edge of the screen area.
  KDXRect content, largest;
  w->QueryWindowPhysicalBounds(content);
  w->QueryMaximumWindowBounds(largest);
  EXPECT_EQ(content.Width(), 269);
  EXPECT_EQ(content.right, largest.right);

  w->MoveWindowTo(300, 200, 0);
  w->PositionChanged();  // as the window manager does after a drag
  KDXRect stored;
  QueryPreferenceDefault('rect', stored, KDXRect(), 'kcmd');
  KDXRect moved;
  w->QueryStructureBounds(moved);
  ASSERT_EQ(stored, moved);
  // Each round stores the bounds again through PositionChanged, so even a small offset between
  // saving and reopening would add up and show by the third restart.
  for (int restart = 0; restart < 3; ++restart) {
    delete w;
    w = Open();
    ASSERT_NE(w, nullptr);
    KDXRect again;
    w->QueryStructureBounds(again);
    EXPECT_EQ(again, stored) << "restart " << restart;
    w->PositionChanged();
  }
  SInt32 visible = 0;
  // The fallback is the opposite of the expected value here and after Close, so a preference that
  // was never written fails the check.
  QueryPreferenceDefault('visa', visible, SInt32(0), 'kcmd');
  EXPECT_EQ(visible, 1);
  // Close only hides the window: the same pointer stays valid, and the toggles below show and hide
  // that object.
  w->Close();
  QueryPreferenceDefault('visa', visible, SInt32(1), 'kcmd');
  EXPECT_EQ(visible, 0);
  EXPECT_FALSE(w->IsVisible());
  ToggleCommandKeysWindowVisibility();
  EXPECT_TRUE(w->IsVisible());
  ToggleCommandKeysWindowVisibility();
  EXPECT_FALSE(w->IsVisible());
}

TEST_F(CommandKeysWindow, RowsFollowTheServerAndSelectionExtends) {
  KDXCommandKeysWindow* w = Open();
  KDXCommandKeysWidget* list = w->QueryList();
  Add('1', cmdKey);
  Add('2', cmdKey);
  Add('3', cmdKey);
  // New server entries get their rows in the window's Idle, not at the moment they are added, so
  // each change to the server here is followed by an Idle before the rows are counted.
  w->Idle();
  ASSERT_EQ(list->QueryNumberOfRows(), 6u);
  // The scroll bar's maximum is the row count less two: 4 for six rows here, 8 for the ten rows
  // further down.
  EXPECT_EQ(w->QueryScrollBar()->QueryMaximum(), 4);
  EXPECT_EQ(list->QueryNthRow(5)->QueryKeyWidget()->QueryKey(), '3');

  list->SelectNthItem(2, false, false);
  list->SelectNthItem(5, false, true);
  for (UInt32 i = 0; i < 6; ++i) EXPECT_EQ(list->IsRowSelected(i), i >= 2) << i;
  // Rows 2 to 5 are selected by now. Toggling the range from the last chosen row, 5, back to 3
  // switches those three off and leaves row 2 alone.
  list->SelectNthItem(3, true, true);  // toggles 5 down to 3
  for (UInt32 i = 0; i < 6; ++i) EXPECT_EQ(list->IsRowSelected(i), i == 2) << i;
  EXPECT_TRUE(list->QueryNthRow(2)->QueryNameWidget()->QueryIsHilited());
  EXPECT_FALSE(list->QueryNthRow(4)->QueryNameWidget()->QueryIsHilited());

  gCommandKeyServer->DeleteNthEntry(5);
  w->Idle();
  EXPECT_EQ(list->QueryNumberOfRows(), 5u);

  // The wheel moves the list a row at a time, in a window too short for all rows.
  for (int i = 0; i < 5; ++i) Add(0, 0);
  w->Idle();
  KDXRect content;
  w->QueryWindowPhysicalBounds(content);
  content.bottom = content.top + 120;
  w->SetWindowBounds(content, 0);
  EXPECT_EQ(w->QueryScrollBar()->QueryMaximum(), 8);
  EXPECT_LT(w->QueryScrollBar()->QuerySpan(), 8);
  EXPECT_DOUBLE_EQ(w->QueryScrollBar()->QueryStepSize(), 1) << "an arrow moves one row in any range";
  w->QueryScrollBar()->SetValue(0, 1);
  // A negative delta moves towards later rows, so row 0 leaves the view and its fShowHost turns
  // false.
  EXPECT_TRUE(w->HandleMouseWheel(1, -1));
  EXPECT_EQ(list->QueryFirstVisibleRow(), 1);
  EXPECT_FALSE(list->QueryNthRow(0)->fShowHost);
  // Three rows up from first row 1 stops at 0 instead of running past the top.
  EXPECT_TRUE(w->HandleMouseWheel(1, 3));
  EXPECT_EQ(list->QueryFirstVisibleRow(), 0);
}

TEST(KeyCodeDrawing, ModifiersThenTheKey) {
  // Static, so that the lambda can reach it without a capture and still be passed as a plain
  // function. The pieces of text are appended, which makes their drawing order visible.
  static std::string drawn;
  vxo::carbon::SetTextDrawProc([](const char* utf8, size_t length, SInt32) { drawn.append(utf8, length); });
  drawn.clear();
  DrawKeyCode(122, cmdKey | shiftKey);  // F1
  EXPECT_EQ(drawn, "\u2318\u21E7F1");
  drawn.clear();
  DrawKeyCode(40, cmdKey | optionKey | controlKey);
  EXPECT_EQ(drawn, "\u2318\u2325\u2303K");
  drawn.clear();
  // A key without a code suppresses its modifiers too: no Command sign is drawn, and the measured
  // width is 0.
  DrawKeyCode(53, cmdKey);  // Escape has no code: nothing
  EXPECT_EQ(drawn, "");
  EXPECT_EQ(MeasureKeyCode(53, cmdKey), 0);
  EXPECT_GT(MeasureKeyCode(122, cmdKey | shiftKey), MeasureKeyCode(122, cmdKey));
  // The draw proc outlives this test unless it is taken out here. Drawing and measuring must also
  // leave the system font current, which the next line checks.
  vxo::carbon::SetTextDrawProc(nullptr);
  EXPECT_EQ(vxo::carbon::CurrentTextState().font, systemFont);
  // DrawKeyCode takes virtual key codes, while entries store character-like codes; this maps the
  // stored kind to the drawn kind, with 0x6F leading to 122, the F1 drawn above.
  EXPECT_EQ(KDXVirtualKeyOfCode('K'), 40);
  EXPECT_EQ(KDXVirtualKeyOfCode(0x6F), 122);
}
