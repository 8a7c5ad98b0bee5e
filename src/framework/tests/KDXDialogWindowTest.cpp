/*
 * Drives real dialog windows with made-up keys, clicks, drops and scripted answers, and checks the
 * items, the text engine, the menus and the cursor afterwards. The fixture dialog builds itself
 * from resource templates and records the index given to HandleItem. Input is queued first and
 * then consumed, either by Pump for a window that is shown or by PoseModal, which runs until an
 * item ends it. Item numbers count from 1, while handled items, edit items and PoseModal results
 * count from 0.
 */
#include "framework/KDXDialogWindow.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FrameworkFixtures.h"
#include "framework/KDXFont.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/TCursor.h"
#include "framework/TMenuManager.h"
#include "platform/carbon/Resources.h"
#include "platform/carbon/TextState.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Drag.h"
#include "platform/core/Clock.h"

namespace {

using fixtures::Click;
using fixtures::Key;
using fixtures::Pump;

constexpr UInt8 kReturn = 0x24, kEscape = 0x35, kPeriod = 0x2F, kTab = 0x30;

// A dialog that only records its items. Construction may fail, which a test sees in the built
// flag.
class FixtureDialog : public KDXDialogWindow {
 public:
  explicit FixtureDialog(short id = 500, short cancelItem = 2, KDXFont* font = nullptr) {
    // The font is set before the dialog is built, because the build applies it to the port.
    SetCustomFont(font);
    built = InitDialogWindow(id);
    // As the subclasses do: the default index is 1 (item 2) until set.
    SetDefault(1);
    if (cancelItem > 0) SetCancel(cancelItem);
  }
  void HandleItem(short index) override { handled.push_back(index); }
  // Gives the middle of an item, counted from 1, in global coordinates, as the click helper needs
  // it.
  Point GlobalMid(short item) {
    Rect r;
    GetItemRect(item, r);
    return fixtures::GlobalOf(GetWindowRef(), fixtures::Mid(r));
  }
  std::string Text(short item) {
    char buffer[256];
    return GetText(item, buffer, sizeof buffer) ? buffer : "<none>";
  }
  // The text state of the dialog's port.
  vxo::carbon::TextState PortText() {
    // Makes the dialog's port the current one, copies its text state and puts the earlier port
    // back, so that reading does not disturb the test.
    Setup();
    const vxo::carbon::TextState t = vxo::carbon::CurrentTextState();
    Restore();
    return t;
  }
  bool built = false;
  std::vector<short> handled;
};

// A busy cursor of two frames ('acur' 128), opened once on top of the chain.
void OpenBusyCursor() {
  // A static initialiser runs once in the process, so a second call does not open the resource
  // file again.
  static bool opened = [] {
    const char* dir = std::getenv("VXO_TEST_TMP");
    const std::string path = std::string(dir ? dir : "/tmp") + "/DialogBusyCursor.rsrc.txt";
    std::ofstream(path) << "resource 'acur' 128\nu16 2 0\nu16 7311 0\nu16 7312 0\nend\n"
                           "resource 'CURS' 7311\nu16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
                           "u16 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\ni16 1 1\nend\n"
                           "resource 'CURS' 7312\nu16 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n"
                           "u16 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\ni16 2 2\nend\n";
    return vxo::OpenResourceFile(path.c_str()) != -1;
  }();
  ASSERT_TRUE(opened);
}

class KDXDialogWindowTest : public fixtures::WindowTest {};

TEST_F(KDXDialogWindowTest, ReturnFlashesTheDefaultAndEscapeOrCommandPeriodPressCancel) {
  FixtureDialog d;
  ASSERT_TRUE(d.built);
  ASSERT_EQ(d.QueryItemCount(), 8);
  // Queued before the dialog runs; PoseModal picks it up in its own event loop.
  Key(kReturn, '\r');
  const UInt32 before = TickCount();
  EXPECT_EQ(d.PoseModal(), 0);
  // The flash holds the button for 10 ticks and lets it go.
  EXPECT_GE(TickCount() - before, 10u);
  EXPECT_LE(TickCount() - before, 11u);
  // The highlight must be gone once the flash is over, or the button would look pressed when shown
  // again.
  EXPECT_EQ(GetControlHilite(d.QueryItem(0)->control), kControlNoPart);
  Key(kEscape, 0x1B);
  EXPECT_EQ(d.PoseModal(), 1);
  Key(kPeriod, '.', cmdKey);
  EXPECT_EQ(d.PoseModal(), 1);
  EXPECT_EQ(d.handled, (std::vector<short>{0, 1, 1}));
}

TEST_F(KDXDialogWindowTest, WithoutACancelItemEscapeDoesNothing) {
  FixtureDialog d(500, 0);
  Key(kEscape, 0x1B);
  Key(kPeriod, '.', cmdKey);
  // Return comes last and ends the dialog. If Escape or Command-period had counted, an earlier
  // item would be in the list.
  Key(kReturn, '\r');
  EXPECT_EQ(d.PoseModal(), 0);
  EXPECT_EQ(d.handled, std::vector<short>{0});
}

TEST_F(KDXDialogWindowTest, TabCyclesTheEditFieldsAndShiftTabGoesBack) {
  FixtureDialog d;
  d.Show();
  Pump();
  // The first edit field is item 3, so its index is 2.
  EXPECT_EQ(d.QueryEditItem(), 2);
  std::vector<short> order;
  for (int i = 0; i < 3; ++i) {
    Key(kTab, '\t');
    Pump();
    order.push_back(d.QueryEditItem());
  }
  // The three fields have the indices 2, 3 and 4, and Tab wraps from the last to the first.
  EXPECT_EQ(order, (std::vector<short>{3, 4, 2}));
  order.clear();
  for (int i = 0; i < 3; ++i) {
    Key(kTab, '\t', shiftKey);
    Pump();
    order.push_back(d.QueryEditItem());
  }
  EXPECT_EQ(order, (std::vector<short>{4, 3, 2}));
  // Each field reached has all its text selected.
  SInt32 start = -1, end = -1;
  WEGetSelection(&start, &end, d.QueryTextEngine());
  EXPECT_EQ(start, 0);
  // The field holds "one", three characters.
  EXPECT_EQ(end, 3);
  // The fields keep their own texts while the engine moves between them.
  Key(0, 'A');
  Pump();
  Key(kTab, '\t');
  Pump();
  Key(0, 'B');
  Pump();
  EXPECT_EQ(d.Text(3), "A");  // item numbers count from 1, edit indices from 0
  EXPECT_EQ(d.Text(4), "B");
  // The engine works on the item's own text handle and not on a copy, so moving the focus needs no
  // writing back. QueryItem counts from 0, so 3 is item 4.
  EXPECT_EQ(WEGetText(d.QueryTextEngine()), d.QueryItem(3)->itemHandle);
}

TEST_F(KDXDialogWindowTest, TabInADialogWithOneFieldReselectsItsText) {
  FixtureDialog d(501, 0);
  d.Show();
  Pump();
  // Empties the selection first; otherwise the full selection checked below could simply be the
  // one made at opening.
  WESetSelection(1, 1, d.QueryTextEngine());
  Key(kTab, '\t');
  Pump();
  SInt32 start = -1, end = -1;
  WEGetSelection(&start, &end, d.QueryTextEngine());
  EXPECT_EQ(d.QueryEditItem(), 1);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 4);
}

TEST_F(KDXDialogWindowTest, ClicksOnDisabledItemsReportMinusOneAndACheckBoxToggles) {
  FixtureDialog d;
  d.Show();
  Pump();
  Click(d.GlobalMid(8));  // the disabled button
  Pump();
  Click(d.GlobalMid(7));  // the disabled static text
  Pump();
  // A disabled item does not give its own index. The dialog still calls HandleItem, with -1.
  EXPECT_EQ(d.handled, (std::vector<short>{-1, -1}));
  d.handled.clear();
  Click(d.GlobalMid(6));
  Pump();
  EXPECT_EQ(d.GetControlItemValue(6), 1);
  Click(d.GlobalMid(6));
  Pump();
  EXPECT_EQ(d.GetControlItemValue(6), 0);
  // Both clicks report index 5, the check box, once for switching it on and once for off.
  EXPECT_EQ(d.handled, (std::vector<short>{5, 5}));
  // Outside every item.
  d.handled.clear();
  Click(fixtures::GlobalOf(d.GetWindowRef(), Point{195, 315}));
  Pump();
  EXPECT_EQ(d.handled, std::vector<short>{-1});
}

TEST_F(KDXDialogWindowTest, ASixteenPixelFieldDoesNotWrapASeventeenPixelOneDoes) {
  FixtureDialog d;
  const std::string longText(120, 'w');
  const std::string words = "many words that are far too long to fit on one line of a narrow field, surely";
  ASSERT_TRUE(d.SetText(3, words.c_str(), -1));
  d.Show();
  Pump();
  ASSERT_EQ(d.QueryEditItem(), 2);
  LongRect dest;
  WEGetDestRect(&dest, d.QueryTextEngine());
  // A field that does not wrap gets the largest 16-bit width, so the text stays on one line
  // however narrow the field is.
  EXPECT_EQ(dest.right, 32767);
  EXPECT_EQ(WECountLines(d.QueryTextEngine()), 1);
  ASSERT_TRUE(d.SetText(4, words.c_str(), -1));
  // The index 3 is item 4, the taller field. Its engine rectangle ends at 300, so the same words
  // need several lines.
  ASSERT_TRUE(d.EditFocus(3));
  WEGetDestRect(&dest, d.QueryTextEngine());
  EXPECT_EQ(dest.right, 300);
  EXPECT_GT(WECountLines(d.QueryTextEngine()), 1);
}

TEST_F(KDXDialogWindowTest, SetTextReplacesAndSelectsTheFocusedFieldAndGetTextCopiesIt) {
  FixtureDialog d;
  d.Show();
  Pump();
  // With -2 the text is read as a Pascal string, whose first byte 5 is the length of "hello"; the
  // calls with -1 pass C strings.
  ASSERT_TRUE(d.SetText(3, "\x05hello", -2));
  EXPECT_EQ(d.Text(3), "hello");
  SInt32 start = -1, end = -1;
  WEGetSelection(&start, &end, d.QueryTextEngine());
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  // A buffer of one byte has room only for the terminator. The call still succeeds and must write
  // no further.
  char one[1] = {'x'};
  EXPECT_TRUE(d.GetText(3, one, 1));
  EXPECT_EQ(one[0], '\0');
  EXPECT_FALSE(d.SetText(1, "button", -1));  // not a text item
  EXPECT_FALSE(d.GetText(9, one, 1));         // beyond the count
  // Typing replaces the selection; the field's own text changes.
  Key(0, 'X');
  Pump();
  EXPECT_EQ(d.Text(3), "X");
  EXPECT_EQ(d.GetTextLength(3), 1);
}

TEST_F(KDXDialogWindowTest, CommandCCopiesAndIsStillNotHandled) {
  FixtureDialog d;
  d.Show();
  Pump();
  vxo::waste::SetScrapText("");
  // The message holds the key code above the character: 0x08 for the C key, then 'c'. The field's
  // text is selected after opening, so the copy takes all of "one".
  EXPECT_EQ(d.HandleKeyDown(long(0x08 << 8 | 'c'), cmdKey), 0);
  EXPECT_EQ(vxo::waste::ScrapText(), "one");
  // Command-V pastes over the selection, also not handled.
  EXPECT_EQ(d.HandleKeyDown(long(0x09 << 8 | 'v'), cmdKey), 0);
  // The pasted "one" replaced the selected "one". Without the selection the field would hold the
  // word twice.
  EXPECT_EQ(d.Text(3), "one");
  // F1 undoes (handled).
  WESetSelection(3, 3, d.QueryTextEngine());
  // An ordinary character is handled, unlike the Command keys above, and gives F1 something to
  // undo.
  EXPECT_EQ(d.HandleKeyDown(long(0 << 8 | '!'), 0), 1);
  EXPECT_EQ(d.Text(3), "one!");
  EXPECT_EQ(d.HandleKeyDown(long(0x7A << 8 | 0x10), 0), 1);
  EXPECT_EQ(d.Text(3), "one");
  // Control keys are not the dialog's.
  EXPECT_EQ(d.HandleKeyDown(long(0 << 8 | 'k'), controlKey), 0);
}

TEST_F(KDXDialogWindowTest, DroppedTextGoesIntoTheEditField) {
  FixtureDialog d;
  d.Show();
  Pump();
  Rect r;
  d.GetItemRect(3, r);
  // Near the right edge, past the end of "one", so the dropped text is appended and not inserted.
  const Point end = fixtures::GlobalOf(d.GetWindowRef(), Point{SInt16(r.top + 8), SInt16(r.right - 2)});
  EXPECT_EQ(vxo::carbon::DropText(d.GetWindowRef(), "+drop", end), noErr);
  EXPECT_EQ(d.Text(3), "one+drop");
  EXPECT_FALSE(vxo::carbon::DragHiliteShown());
  // The dialog's getter gave the hilite: the active field, one pixel out at
  // the top, bottom and right.
  const Rect hilite = vxo::carbon::LastDragHiliteBounds();
  EXPECT_EQ(hilite.top, r.top - 1);
  EXPECT_EQ(hilite.left, r.left);
  EXPECT_EQ(hilite.bottom, r.bottom + 1);
  EXPECT_EQ(hilite.right, r.right + 1);
}

TEST_F(KDXDialogWindowTest, AMissingTemplateOrItemListShowsNothingAndAnswersMinusOne) {
  FixtureDialog noItems(502, 0);
  EXPECT_FALSE(noItems.built);
  EXPECT_EQ(noItems.GetWindowRef(), nullptr);
  // Without a window PoseModal returns at once. It must not wait for input that no dialog could
  // receive.
  EXPECT_EQ(noItems.PoseModal(), -1);
  FixtureDialog none(599, 0);
  EXPECT_FALSE(none.built);
  EXPECT_EQ(none.PoseModal(), -1);
  EXPECT_TRUE(vxo::answers::Openings().empty());
}

TEST_F(KDXDialogWindowTest, BuildingStepsTheBusyCursorFourPerItemAndEndsOnTheArrow) {
  OpenBusyCursor();
  InitCursor();
  // Inside an outer busy spell the steps stay countable: 17 turns the count back to 0.
  gCursor.Busy();
  gCursor.Step(17);
  ASSERT_EQ(TCursor::QueryStepCount(), 0);
  {
    FixtureDialog d;  // 8 items, 32 units: a new frame after the fifth, 12 left
    EXPECT_TRUE(d.built);
    // The count starts again at 20: 8 items of 4 make 32, and 32 - 20 leaves 12.
    EXPECT_EQ(TCursor::QueryStepCount(), 12);
    // The build ended its own busy spell, and the outer one still counts.
    EXPECT_EQ(TCursor::QueryBusyCounter(), 1);
  }
  gCursor.Done();
  // On its own the build ends the busy cursor, also when the dialog cannot be made.
  for (short id : {500, 502, 599}) {
    // 500 is complete, 502 lacks its item list and 599 its template, so the ways out of the build
    // after a failure are covered too.
    FixtureDialog d(id, 0);
    EXPECT_EQ(TCursor::QueryBusyCounter(), 0) << id;
    EXPECT_EQ(TCursor::QueryAnimatedCursor(), nullptr) << id;
    EXPECT_EQ(vxo::carbon::CurrentCursor().kind, vxo::carbon::CursorRecord::arrow) << id;
  }
}

TEST_F(KDXDialogWindowTest, TypingIntoAFieldObscuresTheCursorAndTabDoesNot) {
  FixtureDialog d;
  d.Show();
  Pump();
  InitCursor();
  Key(kTab, '\t');
  Pump();
  EXPECT_FALSE(vxo::carbon::CurrentCursor().obscured);
  Key(0, 'a');
  Pump();
  EXPECT_TRUE(vxo::carbon::CurrentCursor().obscured);
}

TEST_F(KDXDialogWindowTest, PoseModalDisablesTheMenusAndLeavesThemDisabled) {
  gMenuManager = new TMenuManager("Fixture", "Bar");
  ASSERT_NE(GetMenuHandle(130), nullptr);
  ASSERT_TRUE(IsMenuItemEnabled(GetMenuHandle(130), 0));
  FixtureDialog d;
  // Queued beforehand, so PoseModal answers itself with the first item and does not wait for
  // input.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  EXPECT_EQ(d.PoseModal(), 0);
  EXPECT_FALSE(IsMenuItemEnabled(GetMenuHandle(130), 0));
  // Enabling the menus again is left to the caller, as this test does here.
  gMenuManager->EnableAllMenus();
  EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(130), 0));
  delete gMenuManager;
  vxo::menus::Reset();
}

TEST_F(KDXDialogWindowTest, TheDialogsPortTakesTheCustomFontElseTheSystemFont) {
  FixtureDialog plain;
  ASSERT_TRUE(plain.built);
  plain.Show();
  Pump();
  EXPECT_EQ(plain.PortText().font, systemFont);
  KDXFont big("Monaco", 24);
  FixtureDialog custom(500, 2, &big);
  ASSERT_TRUE(custom.built);
  // Read before Show, so the font is in the port from the build on; the last check shows that
  // drawing keeps it.
  vxo::carbon::TextState t = custom.PortText();
  EXPECT_EQ(t.font, kFontIDMonaco);
  EXPECT_EQ(t.size, 24);
  custom.Show();
  Pump();
  EXPECT_EQ(custom.PortText().size, 24);
}

// Dialog 7400: one picture item (a 2 x 2 red 'PICT' 7400 of our kind: size,
// frame, then a PNG) drawn at four times its size.
void OpenPictureDialog() {
  static bool opened = [] {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    // The library hands over the PNG in pieces, so the callback appends each to the string passed
    // as its closure.
    cairo_surface_write_to_png_stream(
        image,
        [](void* closure, const unsigned char* data, unsigned int length) {
          static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
          return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(image);
    // Ten bytes before the PNG: a size of 0, then the frame as top 0, left 0, bottom 2, right 2.
    std::string hex = "hex 00 00 00 00 00 00 00 02 00 02";
    char byte[4];
    for (unsigned char b : png) {
      std::snprintf(byte, sizeof byte, " %02x", b);
      hex += byte;
    }
    const char* dir = std::getenv("VXO_TEST_TMP");
    const std::string path = std::string(dir ? dir : "/tmp") + "/DialogPicture.rsrc.txt";
    // The item's rectangle runs from 10 to 18 both ways, 8 pixels for a picture of 2. The dialog
    // names its item list by number, 7400, so both resources must keep the same one.
    std::ofstream(path) << "resource 'PICT' 7400\n" << hex << "\nend\n"
                        << "resource 'DLOG' 7400 \"Picture\"\ni16 100 100 200 300\ni16 5\nu8 0 0 0 0\nu32 0\n"
                           "i16 7400\npstring \"Picture\"\nalign 2\nend\n"
                           "resource 'DITL' 7400\ni16 0\nu32 0\ni16 10 10 18 18\nu8 64 2\ni16 7400\nalign 2\nend\n";
    return vxo::OpenResourceFile(path.c_str()) != -1;
  }();
  ASSERT_TRUE(opened);
}

TEST_F(KDXDialogWindowTest, APictureItemDrawsItsPictureInItsRectangle) {
  OpenPictureDialog();
  FixtureDialog d(7400, 0);
  ASSERT_TRUE(d.built);
  ASSERT_NE(d.QueryItem(0)->itemHandle, nullptr);
  d.Show();
  Pump();
  d.Setup();
  RGBColor inside{}, outside{};
  // The point 14,14 lies within 10 to 18; 20,14 is at the same height but two pixels past the
  // right edge.
  GetCPixel(14, 14, &inside);
  GetCPixel(20, 14, &outside);
  d.Restore();
  EXPECT_EQ(inside.red, 0xFFFF);
  EXPECT_EQ(inside.green, 0);
  EXPECT_EQ(outside.green, 0xFFFF);  // the white background beside it
}

TEST_F(KDXDialogWindowTest, ScriptedAnswersFromAFileAnswerThreeDialogsAndTheFourthWaits) {
  const std::string path = std::string(std::getenv("VXO_TEST_TMP") ? std::getenv("VXO_TEST_TMP") : "/tmp") +
                           "/dialog-answers.txt";
  // The comment, the blank line and the malformed line give no answers, which leaves a text, an
  // item and a cancel.
  std::ofstream(path) << "# answers\ntext 12\nitem 2\n\nbogus line\ncancel\n";
  setenv("VXO_ANSWERS", path.c_str(), 1);
  ASSERT_TRUE(KDXLoadScriptedAnswersFromEnvironment());
  unsetenv("VXO_ANSWERS");
  EXPECT_EQ(vxo::answers::Pending(), 3u);  // the malformed line is left out
  {
    FixtureDialog first;
    // A text answer fills the edit field and then presses the default button, so index 0 comes
    // back.
    EXPECT_EQ(first.PoseModal(), 0);
    EXPECT_EQ(first.Text(3), "12");
  }
  {
    FixtureDialog second;
    // The answer "item 2" counts from 1, the result from 0.
    EXPECT_EQ(second.PoseModal(), 1);
  }
  {
    FixtureDialog third;
    EXPECT_EQ(third.PoseModal(), third.QueryCancelItem());
  }
  {
    // No answer left: the dialog waits for the user, here a click on OK.
    FixtureDialog fourth;
    // The click is queued before PoseModal, since that call does not return until an item ends the
    // dialog.
    Click(fourth.GlobalMid(1));
    EXPECT_EQ(fourth.PoseModal(), 0);
    EXPECT_EQ(fourth.Text(3), "one");
  }
  // The list has four equal lines: the dialog that waited for a click is recorded like the
  // scripted ones. The disabled button appears in it too, but without a role.
  EXPECT_EQ(vxo::answers::Openings(),
            std::vector<std::string>(4, "Dialog opened: Fixture | Label | buttons: \"OK\" (default; item 1), "
                                        "\"Cancel\" (cancel; item 2), \"Off\" (item 8)"));
  EXPECT_FALSE(KDXPushScriptedAnswer("item zero"));
  EXPECT_TRUE(KDXPushScriptedAnswer("command abcd"));
  // A path that leads to no file makes the loader return false.
  setenv("VXO_ANSWERS", (path + ".missing").c_str(), 1);
  EXPECT_FALSE(KDXLoadScriptedAnswersFromEnvironment());
  unsetenv("VXO_ANSWERS");
}

}  // namespace
