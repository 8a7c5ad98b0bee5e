// The mixer's menu commands through the application's command chain, the
// add sheets answered as a user (or a script) answers them, and the colour
// picker; on the emulated box with its DSP card, virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MixerWindowFixture.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "framework/KDXUndoManager.h"
#include "mixer/KDXColorPickerDialog.h"
#include "mixer/KDXMixerMenuCommands.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerBus.h"

namespace {

using mixertest::MixerWindowTest;

// Menu commands travel the real route here: each test sends a four-character code to the
// application event target, then compares the mixer model, the row of panes and the undo manager.
// The fixture tests first load a box with Arrive and bring the window in line with SyncWithModel.
// A scripted answer has to be queued before the command whose sheet takes it. Command pumps the
// event loop before returning, so checks can follow it directly. Two plain tests cover the text
// parsers without a window.
class MixerMenuCommandsTest : public MixerWindowTest {
 protected:
  void SetUp() override {
    MixerWindowTest::SetUp();
    // Both globals outlive a test, because OK in the bus sheet stores its choice in them. Without
    // the reset, a leftover mode of 1 would make the next added bus come without a strip.
    gDefaultBusWidth = 1;
    gDefaultBusMode = 0;
  }
  // The command as a menu choice sends it: to the application's target.
  OSStatus Command(UInt32 id) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &e);
    HICommand c{};
    c.commandID = id;
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof c, &c);
    // The result is kept before the event is released and the loop pumped. It tells only whether
    // the command was handled: a cancelled sheet still gives noErr.
    const OSStatus r = SendEventToEventTarget(e, GetApplicationEventTarget());
    ReleaseEvent(e);
    Pump();  // sheets take their scripted answers and go at the next turns
    return r;
  }
  void Pump() {
    EventRecord e;
    // A fixed number of turns, not a loop until the queue is empty: a turn without an event must
    // not end the pumping while a sheet still has to close.
    for (int i = 0; i < 50; ++i)
      if (WaitNextEvent(everyEvent, &e, 0, nullptr)) gWindowServer.HandleEvent(e);
  }
  VXOAbstractMixer* Mixer() const { return model->QueryMixerModel(); }
  static UInt16 Red(KDXMixerStripPane* pane) {
    RGBColor c;
    pane->QueryStripColor(c);
    return c.red;
  }
  // Whether the last pane's right edge shows in the row.
  bool LastPaneShows() const {
    KDXRect row;
    Row()->QueryWidgetBounds(row);
    const KDXRect last = Bounds(Row()->QueryNumberOfStrips() - 1);
    // Pane bounds ignore scrolling, so the offset is taken off first. The extra 1 is the pixel
    // that neighbouring panes share: 20 panes of 50 end at 1001, and in a row 285 wide scrolled to
    // 715 that gives 286, which still counts as in view.
    return last.right - Row()->QueryHorizontalScrollOffset() <= row.right - row.left + 1;
  }
};

TEST_F(MixerMenuCommandsTest, AddStripWhileHiddenShowsTheWindowWithOneMorePaneInView) {
  Arrive("TRV-8:1:card=1");
  window->SyncWithModel(0, false);
  KDXRect content;
  window->QueryWindowPhysicalBounds(content);
  // KDXRect takes top, left, right, bottom. At 300 pixels the row cannot fit, so the new last pane
  // is in view only if the command scrolls to it.
  window->SetWindowBounds(KDXRect(content.top, content.left, content.left + 300, content.bottom), 0);
  window->Hide();
  const long panes = Row()->QueryNumberOfStrips();
  const long strips = Mixer()->QueryNumberOfStrips();
  EXPECT_EQ(Command('ADDs'), noErr);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips + 1);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), panes + 1);
  EXPECT_TRUE(LastPaneShows());
  // One undo step takes it away again.
  QueryMixerUndoManager()->Undo();
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips);
}

TEST_F(MixerMenuCommandsTest, DeleteWidthAndClearActOnTheRowAndOtherCodesPassThrough) {
  Arrive("TRV-8:1:card=1");
  window->SyncWithModel(0, false);
  // Unknown codes must come back as not handled, so that other handlers in the chain can still
  // take them.
  EXPECT_EQ(Command('abcd'), eventNotHandledErr);
  EXPECT_EQ(Command('ok  '), eventNotHandledErr);

  // 'sWID' with nothing selected: every strip 75 px, one undo restores all.
  const long n = Row()->QueryNumberOfStrips();
  ASSERT_GT(n, 2);
  EXPECT_EQ(Command('sWID'), noErr);
  for (long i = 0; i < n; ++i) EXPECT_EQ(Pane(i)->QueryWidthInPixels(), 75) << i;
  KDXString text;
  QueryMixerUndoManager()->QueryUndoDescription(text);
  EXPECT_STREQ(text.GetStorage(), "Set Strip Width");
  QueryMixerUndoManager()->Undo();
  for (long i = 0; i < n; ++i) EXPECT_EQ(Pane(i)->QueryWidthInPixels(), 50) << i;
  // The other widths, on the selection only.
  Pane(1)->SetSelected(true);
  const struct {
    UInt32 code;
    long px;
  } widths[] = {{'vNAR', 45}, {'sNAR', 50}, {'sMED', 62}, {'sWID', 75}};
  for (const auto& w : widths) {
    // Pane 1 stays selected through all four passes. Pane 0 must keep its 50, since a width
    // command with an empty selection would change every strip.
    EXPECT_EQ(Command(w.code), noErr);
    EXPECT_EQ(Pane(1)->QueryWidthInPixels(), w.px);
    EXPECT_EQ(Pane(0)->QueryWidthInPixels(), 50);
  }

  // 'DELs' removes the selected strips, shown or not.
  const long strips = Mixer()->QueryNumberOfStrips();
  // Fetched while the pane still exists; after the deletion the pointer serves only as a key for
  // the position lookup, where -1 means not in the mixer.
  VXOAbstractChannelStrip* gone = Pane(1)->QueryModelStrip();
  window->Hide();
  EXPECT_EQ(Command('DELs'), noErr);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips - 1);
  EXPECT_EQ(Mixer()->QueryStripPosition(gone), -1);

  // 'CMCF': an empty mixer.
  EXPECT_EQ(Command('CMCF'), noErr);
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), 0);
  EXPECT_EQ(Mixer()->QueryNumberOfBusses(), 0);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), 0);
}

TEST_F(MixerMenuCommandsTest, SaveAndLoadGoThroughTheWindowsFileOperations) {
  Arrive("TRV-8:1:card=1");
  window->SyncWithModel(0, false);
  const long strips = Mixer()->QueryNumberOfStrips();
  const std::string path = home + "/Mixer Config";
  ASSERT_TRUE(KDXPushScriptedAnswer(("save " + path).c_str()));
  EXPECT_EQ(Command('SMCF'), noErr);
  ASSERT_TRUE(std::filesystem::exists(path));
  // The mixer is emptied between saving and loading, so the strips counted afterwards can only
  // have come from the file.
  EXPECT_EQ(Command('CMCF'), noErr);
  ASSERT_EQ(Mixer()->QueryNumberOfStrips(), 0);
  ASSERT_TRUE(KDXPushScriptedAnswer(("choose " + path).c_str()));
  EXPECT_EQ(Command('LMCF'), noErr);
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips);
  // The pane count is not compared with the strip count, because sends get no pane and busses get
  // one of their own.
  EXPECT_EQ(Row()->QueryNumberOfStrips() > 0, true);
}

TEST_F(MixerMenuCommandsTest, TheColourPickerStartsAtTheFirstSelectedColourAndACancelChangesNothing) {
  Arrive("TRV-8:1:card=1");
  window->SyncWithModel(0, false);
  Pane(0)->SetSelected(true);
  Pane(2)->SetSelected(true);
  // Pane 1 is left unselected between two selected ones, to show that the colour goes to the
  // selection and not to a range.
  const UInt16 before[3] = {Red(Pane(0)), Red(Pane(1)), Red(Pane(2))};
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  EXPECT_EQ(Command('SetC'), noErr);
  for (long i = 0; i < 3; ++i) EXPECT_EQ(Red(Pane(i)), before[i]) << i;
  // Text that is no colour changes nothing either.
  ASSERT_TRUE(KDXPushScriptedAnswer("text purple"));
  EXPECT_EQ(Command('SetC'), noErr);
  for (long i = 0; i < 3; ++i) EXPECT_EQ(Red(Pane(i)), before[i]) << i;
  ASSERT_TRUE(KDXPushScriptedAnswer("text 12AB34"));
  EXPECT_EQ(Command('SetC'), noErr);
  RGBColor c;
  Pane(2)->QueryStripColor(c);
  // Each pair of hex digits fills both bytes of its 16-bit component: 12 becomes 0x1212, AB
  // becomes 0xABAB.
  EXPECT_EQ(c.red, 0x1212);
  EXPECT_EQ(c.green, 0xABAB);
  EXPECT_EQ(c.blue, 0x3434);
  EXPECT_EQ(Red(Pane(0)), 0x1212);
  EXPECT_EQ(Red(Pane(1)), before[1]);
}

TEST(MixerColourText, ReadsSixHexDigitsAndNothingElse) {
  const struct {
    const char* text;
    bool ok;
    UInt16 red, green, blue;
  } cases[] = {
      {"FF8000", true, 0xFFFF, 0x8080, 0x0000}, {"#00ff7f", true, 0, 0xFFFF, 0x7F7F}, {" 102030 ", true, 0x1010, 0x2020, 0x3030},
      {"12345", false, 0, 0, 0},                {"1234567", false, 0, 0, 0},          {"GG0000", false, 0, 0, 0},
      {"", false, 0, 0, 0},                     {nullptr, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // After a refused text only the false result is checked, not what the colour then holds.
    RGBColor colour{1, 2, 3};
    EXPECT_EQ(KDXParseColorText(c.text, colour), c.ok) << (c.text ? c.text : "null");
    if (c.ok) {
      EXPECT_EQ(colour.red, c.red);
      EXPECT_EQ(colour.green, c.green);
      EXPECT_EQ(colour.blue, c.blue);
    }
  }
  char text[7];
  // Only the high byte of each component is written: 0xABCD gives AB and 0x0012 gives 00. Low
  // bytes are lost, so a colour survives a round trip only if its two bytes are equal.
  KDXFormatColorText(RGBColor{0xABCD, 0x0012, 0xFF00}, text);
  EXPECT_STREQ(text, "AB00FF");
}

TEST_F(MixerMenuCommandsTest, AddBusPrintsItsLineAddsAStripAtTheRightEndAndRemembersTheChoice) {
  Arrive("TRV-8:1:card=1");
  window->SyncWithModel(0, false);
  const long busses = Mixer()->QueryNumberOfBusses();
  const long panes = Row()->QueryNumberOfStrips();

  // Opened by its command, answered as a script answers it: the name typed, OK.
  gDefaultBusWidth = kVXOPath51;
  ASSERT_TRUE(KDXPushScriptedAnswer("text Drums"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Command('ADDb'), noErr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("New Buss 'Drums' type: 6\n"), std::string::npos);
  ASSERT_EQ(Mixer()->QueryNumberOfBusses(), busses + 1);
  // The old count is the index of the new bus, since busses are appended at the end.
  VXOMixerBus* drums = Mixer()->QueryNthBus(busses);
  KDXString name;
  drums->QueryBusName(name);
  EXPECT_STREQ(name.GetStorage(), "Drums");
  EXPECT_EQ(drums->QueryBusType(), kVXOPath51);
  EXPECT_EQ(drums->QueryBusMode(), 0);
  ASSERT_EQ(Row()->QueryNumberOfStrips(), panes + 1);
  EXPECT_EQ(Pane(panes)->QueryBus(), drums);
  EXPECT_TRUE(LastPaneShows());

  // Reopened: it starts on the last choice.
  auto* sheet = new KDXMixerAddBussSheet(window);
  EXPECT_EQ(sheet->QueryWidthPopup()->GetValue(), kVXOPath51);
  EXPECT_EQ(sheet->QueryTypePopup()->GetValue(), 0);
  // A mode other than 0: no strip, no scroll.
  sheet->QueryNameField()->SetText("Aux");
  sheet->QueryWidthPopup()->SetValue(kVXOPathStereo);
  sheet->QueryTypePopup()->SetValue(1);
  // Scrolled back to the left end first, so that an unwanted scroll to the last pane would change
  // the offset.
  Row()->ScrollHorizontalTo(0);
  const SInt32 offset = Row()->QueryHorizontalScrollOffset();
  testing::internal::CaptureStdout();
  // Called directly instead of through a script. The sheet is not used after this; Pump gives it
  // the turns to close.
  sheet->HandleOK();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "New Buss 'Aux' type: 1\n");
  Pump();
  EXPECT_EQ(Mixer()->QueryNumberOfBusses(), busses + 2);
  EXPECT_EQ(Mixer()->QueryNthBus(busses + 1)->QueryBusMode(), 1);
  EXPECT_EQ(Row()->QueryNumberOfStrips(), panes + 1);
  EXPECT_EQ(Row()->QueryHorizontalScrollOffset(), offset);
  EXPECT_EQ(gDefaultBusWidth, kVXOPathStereo);
  EXPECT_EQ(gDefaultBusMode, 1);

  // Cancel leaves nothing behind.
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  EXPECT_EQ(Command('ADDb'), noErr);
  EXPECT_EQ(Mixer()->QueryNumberOfBusses(), busses + 2);
}

TEST_F(MixerMenuCommandsTest, AddMultipleMakesTheStripsInOneUndoStepAndRefusesUnreasonableCounts) {
  Arrive("TRV-8:1:card=1");
  window->SyncWithModel(0, false);
  const long strips = Mixer()->QueryNumberOfStrips();
  const size_t depth = QueryMixerUndoManager()->QueryUndoDepth();

  // "3", stereo (the interface file's default width).
  ASSERT_TRUE(KDXPushScriptedAnswer("text 3"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Command('ADmS'), noErr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "3 new channel strips of width 1 and type: 0\n");
  ASSERT_EQ(Mixer()->QueryNumberOfStrips(), strips + 3);
  for (long i = strips; i < strips + 3; ++i) {
    // The printed width 1 is the popup's value for stereo, while the strip itself reports 2.
    EXPECT_EQ(Mixer()->QueryNthStrip(i)->QueryStripWidth(), 2) << i;
    EXPECT_EQ(Mixer()->QueryNthStrip(i)->QueryTargetBus(), nullptr) << i;
  }
  EXPECT_EQ(QueryMixerUndoManager()->QueryUndoDepth(), depth + 1);
  QueryMixerUndoManager()->Undo();
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips);

  // No number, a negative one, and more than the bound: nothing made.
  const struct {
    const char* answer;
    const char* printed;
  } refused[] = {
      {"text x", "0 new channel strips of width 1 and type: 0\n"},
      {"text -2", "-2 new channel strips of width 1 and type: 0\n"},
      {"text 129", "At most 128 channel strips can be added at once; 129 were asked for, none added\n"},
      {"text 99999999999999999999", "At most 128 channel strips can be added at once; "},
  };
  for (const auto& r : refused) {
    const bool tooMany = std::string(r.printed).rfind("At most", 0) == 0;
    // Openings pile up, so an alert from the case before would otherwise be counted for this one.
    vxo::answers::ClearOpenings();
    ASSERT_TRUE(KDXPushScriptedAnswer(r.answer));
    // The alert needs an answer of its own. Queued for the other cases, it would be left over for
    // the next sheet.
    if (tooMany) { ASSERT_TRUE(KDXPushScriptedAnswer("item 1")); }
    testing::internal::CaptureStdout();
    EXPECT_EQ(Command('ADmS'), noErr);
    // Only the start of the output is compared, which leaves open the number printed for the
    // twenty-digit entry.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(r.printed, 0), 0u) << r.answer;
    EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips) << r.answer;
    // The refusal is an alert the user sees, not only a log line.
    bool alerted = false;
    for (const std::string& o : vxo::answers::Openings())
      alerted = alerted || o.find("App-modal window opened: At most 128 channel strips can be added at once") == 0;
    EXPECT_EQ(alerted, tooMany) << r.answer;
  }
  // 128 itself is allowed.
  ASSERT_TRUE(KDXPushScriptedAnswer("text 128 strips"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Command('ADmS'), noErr);
  // Ends the capture; the text itself is not checked here.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips + 128);
}

// Leading blanks and a sign are accepted and reading stops at the first character that is no
// digit, so "12abc" gives 12. Text without a number, empty text and null all give 0.
TEST(MixerStripCount, ReadsTheLeadingNumber) {
  const struct {
    const char* text;
    long n;
  } cases[] = {{"3", 3}, {"12abc", 12}, {"  7", 7}, {"x", 0}, {"", 0}, {nullptr, 0}, {"-4", -4}, {"+5", 5}};
  for (const auto& c : cases) EXPECT_EQ(KDXParseLeadingCount(c.text), c.n) << (c.text ? c.text : "null");
  // A number too long for the type must still come out above the bound. If it wrapped to a small
  // or negative value, the refusal of large counts would not catch it.
  EXPECT_GT(KDXParseLeadingCount("99999999999999999999999"), kMaxStripsAddedAtOnce);
}

}  // namespace
