/*
 * Runs the standard dialogs without a user: a test queues scripted answers, lets a dialog run, and
 * checks what it reports and what its items show. Most dialogs have no separate call that runs
 * them, so their answer is queued before they are built; the yes/no dialog runs in PresentDialog
 * and can be given its answer after construction. The queue of answers, the log of opened windows
 * and the quit state lie outside the dialogs, so one test's leftovers can reach the next dialog.
 * The fixture installs the resources first, because the dialogs are built from them.
 */
#include "framework/KDXStandardDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "FrameworkFixtures.h"
#include "framework/KDXDocument.h"
#include "framework/KDXMenu.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Resources.h"
#include "platform/cocoa/NSPanel.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using fixtures::Key;

// Virtual key codes, which name a key on the keyboard; the character the key produces is passed to
// Key separately.
constexpr UInt8 kReturn = 0x24, kEscape = 0x35;

// The shipped dialog resources and interface files, in the tests' folder.
void InstallShippedDialogs() {
  // The initializer of a static runs once, so the files are copied and opened for the first test
  // only. Its result is kept, and a failure then stops each later test as well.
  static bool done = [] {
    const char* folder = std::getenv("VXO_RESOURCES");
    const std::string to = folder ? folder : ".";
    for (const char* name : {"Dialogs.nib.json", "FlashProgress.nib.json"}) {
      std::ifstream in(std::string(VXO_SOURCE_RESOURCES_DIR).append("/").append(name));
      // The temporary stream closes at the end of this statement, so the copy is complete on disk
      // before a dialog reads it.
      std::ofstream(to + "/" + name) << in.rdbuf();
    }
    bool ok = true;
    // The open call stands before "&& ok" so that the second file is still opened when the first
    // one failed.
    for (const char* name : {"StandardDialogs.rsrc.txt", "Alerts.rsrc.txt"})
      ok = vxo::OpenResourceFile(std::string(VXO_SOURCE_RESOURCES_DIR).append("/").append(name).c_str()) >= 0 && ok;
    return ok;
  }();
  // A failed ASSERT leaves only this helper, but Google Test skips the test body after a fatal
  // failure in SetUp.
  ASSERT_TRUE(done);
}

class KDXStandardDialogsTest : public fixtures::WindowTest {
 protected:
  void SetUp() override {
    fixtures::WindowTest::SetUp();
    InstallShippedDialogs();
  }
  static std::string ItemText(KDXDialogWindow& d, short item) {
    char buffer[512];
    return d.GetText(item, buffer, sizeof buffer) ? buffer : "<none>";
  }
};

TEST_F(KDXStandardDialogsTest, FileErrorMessagesQuoteTheFileAndVolumeOrDropThePlaceholders) {
  const std::string path = vxo::test::TestTempRoot() + "/locked-file.txt";
  std::ofstream(path) << "x";
  FSSpec spec;
  ASSERT_EQ(vxo::carbon::FSSpecOfPath(path.c_str(), &spec), noErr);
  short ref = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
  // The expected volume name is asked from the file system, since it differs between machines. It
  // arrives as a Pascal string: the length is in byte 0 and the characters start at byte 1, with
  // no terminator to rely on.
  Str255 volume{};
  HParamBlockRec vol{};
  vol.ioRefNum = ref;
  vol.ioNamePtr = volume;
  ASSERT_EQ(PBHGetVInfoSync(&vol), noErr);
  const std::string volumeName(reinterpret_cast<const char*>(volume + 1), volume[0]);
  EXPECT_FALSE(volumeName.empty());

  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  KDXFileErrorDialog withFile(-45, ref, 1, 0);
  EXPECT_EQ(withFile.QueryAnswer(), 1);
  EXPECT_EQ(ItemText(withFile, 4),
            "The file \"locked-file.txt\" on the volume \"" + volumeName + "\" could not be used: the file is locked.");
  // The reference has to stay open until the dialog has looked up the names of file and volume.
  // Once closed, the same number serves as the stale reference at the end of this test.
  FSClose(ref);

  // Codes -44 and -46 share one text, and -43 gets the general one. With reference 0, code -34
  // gives "The file on the volume could not be used: the disk is full.", with neither empty quotes
  // nor a double blank.
  struct Case {
    short error;
    const char* message;
  } cases[] = {{-34, "the disk is full."},
               {-36, "an input or output error happened."},
               {-44, "the volume is locked."},
               {-46, "the volume is locked."},
               {-45, "the file is locked."},
               {-61, "there is no permission to write it."},
               {-43, "the file system reported an error."}};
  // Without a file the placeholders go and one blank keeps the words apart.
  for (const Case& c : cases)
    EXPECT_EQ(std::string(KDXFileErrorDialog::ComposeMessage(c.error, 0).GetStorage()),
              std::string("The file on the volume could not be used: ") + c.message)
        << c.error;
  // A closed reference is no file either.
  EXPECT_EQ(std::string(KDXFileErrorDialog::ComposeMessage(-45, ref).GetStorage()),
            "The file on the volume could not be used: the file is locked.");
}

TEST_F(KDXStandardDialogsTest, SaveRequestAnswersSaveCancelOrNeither) {
  // QueryAnswer is true for saving alone, so "cancel" and "item 4" both give false and only
  // WasCancelled tells them apart. KDXAskSaveChanges folds the two flags into one of three
  // constants.
  struct Case {
    const char* answer;
    bool save, cancelled;
    int documentAnswer;
  } cases[] = {{"item 1", true, false, kKDXSaveAnswerSave},
               {"cancel", false, true, kKDXSaveAnswerCancel},
               {"item 4", false, false, kKDXSaveAnswerDontSave}};
  for (const Case& c : cases) {
    ASSERT_TRUE(KDXPushScriptedAnswer(c.answer));
    KDXSaveRequestDialog dialog(KDXString("Save changes to \"Mix\"?"));
    EXPECT_EQ(dialog.QueryAnswer(), c.save) << c.answer;
    EXPECT_EQ(dialog.WasCancelled(), c.cancelled) << c.answer;
    EXPECT_EQ(ItemText(dialog, 6), "Save changes to \"Mix\"?");
    // The dialog above used up its answer, and KDXAskSaveChanges puts up a question of its own, so
    // the same answer is queued again.
    ASSERT_TRUE(KDXPushScriptedAnswer(c.answer));
    EXPECT_EQ(KDXAskSaveChanges("Again?"), c.documentAnswer) << c.answer;
  }
}

TEST_F(KDXStandardDialogsTest, MessageDialogEndsOnTheCancelItemOnlyWhenItHasOne) {
  // Without cancel, item 3 does not end it: the next answer (item 1) does.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 3"));
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  KDXMessageDialog plain(200, 1, 0);
  EXPECT_EQ(plain.QueryAnswer(), 1);
  // An empty queue shows that "item 3" was really taken and ignored, and that "item 1" then ended
  // the dialog.
  EXPECT_EQ(vxo::answers::Pending(), 0u);
  ASSERT_TRUE(KDXPushScriptedAnswer("item 3"));
  // With 1 as the last argument item 3 is the cancel item, so the answer that was ignored above
  // now ends the dialog and is returned.
  KDXMessageDialog withCancel(200, 1, 1);
  EXPECT_EQ(withCancel.QueryAnswer(), 3);
}

TEST_F(KDXStandardDialogsTest, DeleteDialogTakesItsTitlesAndCancelsOnItemFive) {
  char message[] = "Delete the preset?", ok[] = "Remove", cancel[] = "Keep";
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  KDXDeleteDialog dialog(message, ok, cancel);
  EXPECT_TRUE(dialog.WasCancelled());
  EXPECT_EQ(ItemText(dialog, 4), "Delete the preset?");
  Str255 title;
  // QueryItem(0) gives the OK button, which must carry the title passed in. The title comes back
  // as a Pascal string, hence the length from byte 0.
  GetControlTitle(dialog.QueryItem(0)->control, title);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), "Remove");
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  // Null is allowed for both titles; the dialog still runs and can be accepted.
  KDXDeleteDialog accepted(message, nullptr, nullptr);
  EXPECT_FALSE(accepted.WasCancelled());
}

// Replaces the two closing hooks with counters, so a test can check that the right one ran, and
// ran once.
class CountingYesNo : public KDXYesNoDialog {
 public:
  using KDXYesNoDialog::KDXYesNoDialog;
  void HandleChangesAccepted() override { ++accepted; }
  void HandleChangesDismissed() override { ++dismissed; }
  int accepted = 0, dismissed = 0;
};

TEST_F(KDXStandardDialogsTest, YesNoDialogWithoutCancelCanOnlyBeAccepted) {
  {
    CountingYesNo dialog(KDXString("Quit now?"));
    ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
    dialog.PresentDialog();
    EXPECT_TRUE(dialog.QueryWasCancelled());
    EXPECT_EQ(dialog.dismissed, 1);
    EXPECT_EQ(dialog.accepted, 0);
  }
  CountingYesNo dialog(KDXString("Proceed?"));
  dialog.HideCancel();
  // With Cancel hidden, neither the scripted cancel nor Escape may end the dialog; Return, which
  // comes last, accepts it. Had one of the first two worked, dismissed would be 1 and accepted 0.
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  Key(kEscape, 0x1B);
  Key(kReturn, '\r');
  dialog.PresentDialog();
  EXPECT_FALSE(dialog.QueryWasCancelled());
  EXPECT_EQ(dialog.accepted, 1);
  EXPECT_EQ(dialog.dismissed, 0);
  // The seam's form: its buttons' titles, true for OK.
  ASSERT_TRUE(KDXPushScriptedAnswer("command ok  "));
  EXPECT_TRUE(KDXAskYesNo("Really?", "Quit", "Cancel"));
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  EXPECT_FALSE(KDXAskYesNo("Really?", "Quit", "Cancel"));
}

// The yes/no dialog's message field holds the longest questions the
// console asks on it whole: every wrapped line lies inside the field, and
// the last words are there.
TEST_F(KDXStandardDialogsTest, TheYesNoMessageFieldHoldsTheLongestQuestionsWhole) {
  const char* const texts[] = {
      "The state of VXO Console and the hardware differ. The state of VXO Console was last changed on "
      "2026-12-15 at 18:51. The state of the box was last changed on 2026-11-30 at 09:05.\n\nWould you like to "
      "load the state from the hardware or would you like to update the hardware with the console state?",
      "TRV2+Kerno/16777215 is in the Factory Default state and VXO Console has a different configuration stored "
      "for the box.\n\nWould you like to load the state from the hardware or would you like to update the "
      "hardware with the console state?",
      "Do you really want to erase the boot-state and snapshots from TRV2+Kerno/16777215? This cannot be undone.",
      "Disconnect or turn off all speakers and headphones connected to your unit before continuing with the "
      "firmware update. During the firmware update, the unit may emit loud noises that could damage transducers.",
      "The new firmware has been loaded into the unit, but it must be rebooted to complete the process.\n\nPower "
      "down the unit for about 30 seconds and then repower the unit to complete the firmware update process.",
      "VXO Console loaded the factory default mixer state for one or more attached units.\n\nDo you want to load "
      "the last console state from disk and apply it to the attached units?",
  };
  for (const char* text : texts) {
    // The braces matter: with parentheses this line would declare a function with a parameter
    // called text. The dialog is never presented, as its field can be measured without running it.
    KDXYesNoDialog dialog{KDXString(text)};
    const ControlID id{'MESG', 0};
    ControlRef field = nullptr;
    ASSERT_EQ(GetControlByID(dialog.GetWindowRef(), &id, &field), noErr);
    SInt16 line = 0;
    const std::vector<std::string> lines = vxo::carbon::StaticTextLines(field, &line);
    Rect bounds;
    GetControlBounds(field, &bounds);
    // More than one line proves that the text was wrapped; otherwise the height check below could
    // pass without testing anything.
    EXPECT_GT(lines.size(), 1u) << text;
    // StaticTextLines stores the height of one line in line. With a height of 16, for instance,
    // eight lines need a field at least 128 high.
    EXPECT_LE(SInt32(lines.size()) * line, bounds.bottom - bounds.top) << text;
    std::string joined;
    for (const std::string& l : lines) joined += l + " ";
    const std::string words(text);
    // Takes what follows the last blank, "state?" for the first question. Text cut off at the end
    // would lose this word first.
    const std::string last = words.substr(words.rfind(' ') + 1);
    EXPECT_NE(joined.find(last), std::string::npos) << text;
  }
}

// A quit accepted while a question is up (here by a timer inside its loop,
// as the quit event comes through it) ends the question as cancelled, also
// one whose Cancel is hidden; after it no dialog asks: each ends at once
// with its cancel item, leaving its scripted answer unused.
TEST_F(KDXStandardDialogsTest, AnAcceptedQuitEndsEveryQuestionAsCancelled) {
  EventLoopTimerRef quit = nullptr;
  // An interval of 0 makes the timer fire once, half a second after it is installed. By then
  // PresentDialog is in its modal loop, and with no answer queued the quit is what ends it.
  InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0, [](EventLoopTimerRef, void*) {
    vxo::carbon::EndModalLoopsForQuit();
  }, nullptr, &quit);
  {
    CountingYesNo dialog(KDXString("Proceed?"));
    dialog.HideCancel();
    dialog.PresentDialog();
    EXPECT_TRUE(dialog.QueryWasCancelled());
    EXPECT_EQ(dialog.dismissed, 1);
    EXPECT_EQ(dialog.accepted, 0);
  }
  RemoveEventLoopTimer(quit);
  // Remembers the length of the log; the same length at the end proves that the later dialogs
  // ended without opening a window.
  const size_t opened = vxo::answers::Openings().size();
  {
    CountingYesNo dialog(KDXString("And now?"));
    dialog.PresentDialog();
    EXPECT_TRUE(dialog.QueryWasCancelled());
    EXPECT_EQ(dialog.dismissed, 1);
  }
  // The assertion alert (Stop 136) ends too, with its only button.
  const unsigned char text[] = "\x04" "Oops";
  // The text is a Pascal string, so its first byte is the length, 4. ParamText fills the alert's
  // first placeholder and gets null for the other three.
  ParamText(text, nullptr, nullptr, nullptr);
  EXPECT_EQ(StopAlert(136, nullptr), 1);
  // This answer is bait: a dialog that still asked would take it, and Pending would no longer be 1
  // at the end.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  EXPECT_EQ(KDXAskSaveChanges("Save?"), kKDXSaveAnswerCancel);
  KDXMessageDialog message(200, 1, 1);
  EXPECT_EQ(message.QueryAnswer(), 3);
  KDXFileErrorDialog error(-43, 0, 1, 0);
  EXPECT_EQ(error.QueryAnswer(), 1);
  EXPECT_EQ(vxo::answers::Pending(), 1u);
  EXPECT_EQ(vxo::answers::Openings().size(), opened);
  // The quit state and the unused answer outlive the dialogs here, so both are taken back; left
  // standing, they would end or answer questions asked later.
  vxo::carbon::ClearModalQuit();
  vxo::answers::Clear();
}

TEST_F(KDXStandardDialogsTest, StringAndPopupRequestsAnswerTheFieldAndTheItemFromOne) {
  ASSERT_TRUE(KDXPushScriptedAnswer("text Mix B"));
  KDXStringRequestDialog request(KDXString("Name"), "Mix A");
  EXPECT_FALSE(request.WasCancelled());
  KDXString text;
  request.QueryResponse(text);
  EXPECT_STREQ(text.GetStorage(), "Mix B");
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  KDXStringRequestDialog cancelled(KDXString("Name"), KDXString("Mix A"));
  EXPECT_TRUE(cancelled.WasCancelled());

  MenuRef menuRef = nullptr;
  CreateNewMenu(300, 0, &menuRef);
  for (const char* item : {"First", "Second"}) {
    CFStringRef s = CFStringCreateWithCString(nullptr, item, kCFStringEncodingUTF8);
    AppendMenuItemTextWithCFString(menuRef, s, 0, 0, nullptr);
    CFRelease(s);
  }
  {
  // The wrapper and the dialogs that point to it live in an inner block, so they are gone before
  // DisposeMenu destroys the menu beneath them.
  KDXMenu menu(menuRef);
  menu.SetLastSelectedItem(1);  // the first item chosen
  ASSERT_TRUE(KDXPushScriptedAnswer("command ok  "));
  KDXPopupSelectionDialog popup(KDXString("Choose"), &menu, CFSTR("PopupSelection"), CFSTR("Dialogs"));
  EXPECT_FALSE(popup.WasCancelled());
  EXPECT_EQ(popup.QueryResponse(), 1);

  // This answer fills the text field and leaves the popup alone, so QueryResponse still gives the
  // 1 chosen beforehand.
  ASSERT_TRUE(KDXPushScriptedAnswer("text Other"));
  KDXPopupStringSelectionDialog both(KDXString("Choose"), &menu, KDXString("Name"));
  both.QueryStringResponse(text);
  EXPECT_STREQ(text.GetStorage(), "Other");
  EXPECT_EQ(both.QueryResponse(), 1);
  EXPECT_TRUE(both.IsWindowType('psDG'));
  }
  DisposeMenu(menuRef);
}

TEST_F(KDXStandardDialogsTest, FlashProgressShowsOnePanelAndEndsHarmlessly) {
  // Comparing with the count at the start keeps windows that are already open from mattering. The
  // second start must add no panel, and the second end must find nothing left to close.
  const int before = vxo::cocoa::OpenControllerWindows();
  KDXStartFlashProgress();
  KDXStartFlashProgress();
  EXPECT_EQ(vxo::cocoa::OpenControllerWindows(), before + 1);
  KDXEndFlashProgress();
  KDXEndFlashProgress();
  EXPECT_EQ(vxo::cocoa::OpenControllerWindows(), before);
}

TEST_F(KDXStandardDialogsTest, AlertsAreWindowsThatAnswerTheirButton) {
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  KDXReportMessage("The preset could not be read.");
  // An ASSERT, because back() on an empty log would be undefined behaviour.
  ASSERT_FALSE(vxo::answers::Openings().empty());
  EXPECT_EQ(vxo::answers::Openings().back(),
            "App-modal window opened: The preset could not be read. | buttons: \"OK\" (default; item 1)");
  const unsigned char text[] = "\x04" "Oops";
  ParamText(text, nullptr, nullptr, nullptr);
  // No scripted answer is left at this point, so the Return key has to press the alert's default
  // button, item 1.
  Key(kReturn, '\r');
  EXPECT_EQ(StopAlert(136, nullptr), 1);
}

// A document with a file, modified: the quit asks through the save dialog.
class TextDocument : public KDXDocument {
 public:
  // Differs from the "old" in the file, so the file's contents show whether a save took place.
  // Both are three bytes long, so no tail of the old text can remain.
  std::string text = "new";
  int DoSave() override {
    short ref = 0;
    OSErr err = OpenOrCreateFile(fFile, ref);
    if (err != noErr) return err;
    SInt32 n = SInt32(text.size());
    FSWrite(ref, &n, text.data());
    FSClose(ref);
    return 0;
  }
};

TEST_F(KDXStandardDialogsTest, QuitAsksTheSaveDialogAndCancelKeepsTheDocumentDirty) {
  const std::string path = vxo::test::TestTempRoot() + "/quit-document.txt";
  std::ofstream(path) << "old";
  FSSpec file;
  vxo::carbon::FSSpecOfPath(path.c_str(), &file);
  // Opens the file anew on each call, so each check sees what is on disk at that moment.
  auto contents = [&] {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  TextDocument doc;
  ASSERT_TRUE(doc.ReadFrom(file, true));
  doc.MarkDocumentDirty();
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  // The hook returns 1 to stop the quit and 0 to let it go on.
  EXPECT_EQ(doc.HandleQuitHook(), 1);
  EXPECT_TRUE(doc.NeedsSave());
  // rfind with position 0 can match only at the start, so this checks the prefix of the log entry.
  EXPECT_EQ(vxo::answers::Openings().back().rfind("Dialog opened: ", 0), 0u);
  ASSERT_TRUE(KDXPushScriptedAnswer("item 4"));
  EXPECT_EQ(doc.HandleQuitHook(), 0);
  EXPECT_EQ(contents(), "old");
  // "Don't save" let the quit pass but left the document modified; that is why the hook asks once
  // more here and the answer can still save it.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  EXPECT_EQ(doc.HandleQuitHook(), 0);
  EXPECT_EQ(contents(), "new");
  std::remove(path.c_str());
}

}  // namespace
