/*
 * Drives the open, save and folder choosers without a user, by queueing answer lines that a
 * running chooser takes in order. An answer the chooser refuses makes it ask again, so a test
 * queues the bad answer first and the good one after it. Answers must be queued before the dialog
 * runs, because the run does not return until the chooser closes. The listing test uses a timer
 * instead, which works the controls while the chooser is open.
 */
#include "platform/carbon/Navigation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/core/Clock.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Resolves symbolic links so that expected paths compare equal to the resolved ones a chooser
// returns. A path that cannot be resolved comes back unchanged.
std::string Real(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : path;
}

// Gives every test a fresh folder with two visible files, a dot file and a subfolder holding
// c.cnsl. The answer queue is global, so it is emptied on both sides to keep leftover answers from
// reaching another test.
class NavigationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("VXO_DISPLAY", "headless", 1); }
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
    folder = Real(temp.Path());
    mkdir((folder + "/sub").c_str(), 0700);
    for (const char* name : {"a.cnsl", "b.txt", ".hidden", "sub/c.cnsl"})
      ASSERT_TRUE(vxo::test::WriteFile(folder + "/" + name, "x"));
  }
  void TearDown() override {
    vxo::answers::Clear();
    vxo::clock::UseVirtualClock(false);
  }
  void Answer(const char* line) {
    vxo::answers::Answer a;
    std::string error;
    // Parsed through the same text form as real answers, so a misspelt line fails here and is
    // never queued.
    ASSERT_TRUE(vxo::answers::Parse(line, a, error)) << line << ": " << error;
    vxo::answers::Push(a);
  }
  // Runs a dialog at the test's folder; the path of the reply's item, the
  // save name after a '|', or "" when nothing was chosen.
  std::string Run(NavDialogRef dialog) {
    FSRef start;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &start, nullptr), noErr);
    AEDesc location;
    AECreateDesc(typeFSRef, &start, sizeof start, &location);
    // Set before the run, so that relative answers such as "sub/c.cnsl" are taken from the test's
    // folder.
    EXPECT_EQ(NavCustomControl(dialog, kNavCtlSetLocation, &location), noErr);
    AEDisposeDesc(&location);
    EXPECT_EQ(NavDialogRun(dialog), noErr);
    NavReplyRecord reply;
    std::string out;
    if (NavDialogGetReply(dialog, &reply) == noErr && reply.validRecord) {
      FSRef item;
      UInt8 path[1024];
      if (AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &item, sizeof item, nullptr) == noErr &&
          FSRefMakePath(&item, path, sizeof path) == noErr)
        out = reinterpret_cast<const char*>(path);
      // For a save the selection is the folder and the name comes separately, giving for example
      // "<folder>|Untitled".
      if (reply.saveFileName != nullptr) out += "|" + vxo::cf::UTF8Of(reply.saveFileName);
    }
    NavDisposeReply(&reply);
    // The dialog is gone after this, so a caller needs a new one for each Run.
    NavDialogDispose(dialog);
    return out;
  }
  vxo::test::TempFolder temp{"nav"};
  std::string folder;
};

// Offers the files whose names end in ".cnsl".
Boolean OnlyConsoleFiles(AEDesc* item, void* info, void*, NavFilterModes) {
  // Folders pass whatever their name, or the user could not get to the files inside them.
  if (static_cast<NavFileOrFolderInfo*>(info)->isFolder) return true;
  // Files come as file specifications.
  EXPECT_EQ(item->descriptorType, typeFSS);
  FSSpec spec;
  AEGetDescData(item, &spec, sizeof spec);
  std::string p;
  vxo::carbon::PathOfFSSpec(spec, p);
  // The length test comes first because size() - 5 would wrap round on a shorter path and make
  // compare throw.
  return p.size() > 5 && p.compare(p.size() - 5, 5, ".cnsl") == 0;
}

TEST_F(NavigationTest, TheOpenChooserOffersWhatTheFilterLetsThroughAndChoosesOnlyThat) {
  NavDialogRef dialog = nullptr;
  ASSERT_EQ(NavCreateGetFileDialog(nullptr, nullptr, nullptr, nullptr, OnlyConsoleFiles, nullptr, &dialog), noErr);
  // The file the filter hides is refused and the user asked again; the
  // next answer, a path from the chooser's folder, chooses.
  Answer(("choose " + folder + "/b.txt").c_str());
  Answer("choose sub/c.cnsl");
  std::string chosen = Run(dialog);
  EXPECT_EQ(chosen, folder + "/sub/c.cnsl");
  // The offer is that of the folder the choice was made in, here sub, and not the one the chooser
  // opened at.
  EXPECT_EQ(vxo::nav::LastOffered(), (std::vector<std::string>{"c.cnsl"}));
  ASSERT_FALSE(vxo::answers::Openings().empty());
  EXPECT_EQ(vxo::answers::Openings().front(), "Chooser opened: open in " + folder);

  ASSERT_EQ(NavCreateGetFileDialog(nullptr, nullptr, nullptr, nullptr, OnlyConsoleFiles, nullptr, &dialog), noErr);
  Answer("choose a.cnsl");
  EXPECT_EQ(Run(dialog), folder + "/a.cnsl");
  // b.txt is missing because of the filter, while sub stays although it does not end in ".cnsl".
  EXPECT_EQ(vxo::nav::LastOffered(), (std::vector<std::string>{"a.cnsl", "sub"}));

  ASSERT_EQ(NavCreateGetFileDialog(nullptr, nullptr, nullptr, nullptr, OnlyConsoleFiles, nullptr, &dialog), noErr);
  Answer("choose b.txt");  // hidden by the filter: asked again
  Answer("cancel");
  EXPECT_EQ(Run(dialog), "");
}

TEST_F(NavigationTest, TheSaveChooserRefusesANameAnFSSpecCannotHoldAndAsksAgain) {
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  options.saveFileName = CFSTR("Untitled");
  NavDialogRef dialog = nullptr;
  ASSERT_EQ(NavCreatePutFileDialog(&options, '****', '****', nullptr, nullptr, &dialog), noErr);
  // An FSSpec name holds at most 63 bytes, so 64 is the shortest name that must be refused and 63
  // the longest that must pass.
  const std::string longName(64, 'n');
  Answer(("save " + longName).c_str());
  Answer(("save " + std::string(63, 'n')).c_str());
  EXPECT_EQ(Run(dialog), folder + "|" + std::string(63, 'n'));

  // A path saves in its folder; an existing file is replaced.
  ASSERT_EQ(NavCreatePutFileDialog(&options, '****', '****', nullptr, nullptr, &dialog), noErr);
  Answer(("save " + folder + "/sub/c.cnsl").c_str());
  // Run by hand, since Run() disposes of the reply without passing on its replacing flag.
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  NavReplyRecord reply;
  ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
  EXPECT_TRUE(reply.replacing);
  NavDisposeReply(&reply);
  NavDialogDispose(dialog);

  // Without an answer OK takes the default name.
  ASSERT_EQ(NavCreatePutFileDialog(&options, '****', '****', nullptr, nullptr, &dialog), noErr);
  Answer("item 5");
  EXPECT_EQ(Run(dialog), folder + "|Untitled");
}

TEST_F(NavigationTest, TheFolderChooserChoosesAFolderAndTellsItsEventProcedure) {
  // The event procedure is a plain function pointer and its lambda can capture nothing, so the
  // list is static. It outlives the test and is therefore cleared first.
  static std::vector<NavEventCallbackMessage> heard;
  heard.clear();
  NavDialogRef dialog = nullptr;
  ASSERT_EQ(NavCreateChooseFolderDialog(
                nullptr, [](NavEventCallbackMessage m, NavCBRecPtr p, void*) {
                  heard.push_back(m);
                  if (m == kNavCBStart) { EXPECT_NE(p->window, nullptr); }
                },
                nullptr, nullptr, &dialog),
            noErr);
  Answer("choose a.cnsl");  // not a folder: asked again
  Answer("choose sub");
  EXPECT_EQ(Run(dialog), folder + "/sub");
  // The refused a.cnsl leaves no message: only the accepted choice counts as a user action,
  // between start and terminate.
  EXPECT_EQ(heard, (std::vector<NavEventCallbackMessage>{kNavCBStart, kNavCBUserAction, kNavCBTerminate}));
  // The next chooser with no location opens where the last one was.
  EXPECT_EQ(vxo::nav::DefaultFolder(), folder);
}

TEST_F(NavigationTest, AChooserAnswerIsNotForOtherWindows) {
  Rect r{100, 100, 200, 300};
  WindowRef w = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &r, &w), noErr);
  vxo::answers::Answer a;
  a.kind = vxo::answers::Answer::kChoose;
  a.text = folder;
  // False means the answer was not used on this ordinary window, even though it offers both
  // command codes.
  EXPECT_FALSE(vxo::answers::ApplyToWindow(w, a, 'ok  ', 'not!'));
  DisposeWindow(w);
}

}  // namespace

namespace {

// What the timer saw of the chooser while it ran.
struct ListingSeen {
  WindowRef window = nullptr;
  std::vector<std::string> first, scrolled, paged;
  bool barShown = false;
};
// Global because the timer's function captures nothing. The test resets it before use and checks
// it after the chooser has closed.
ListingSeen gSeen;

std::vector<std::string> ListingLines(WindowRef w) {
  const ControlID id{vxo::nav::kChooserSignature, vxo::nav::kListing};
  ControlRef listing = nullptr;
  GetControlByID(w, &id, &listing);
  // One string for each line on view, so the count also tells how many lines fit.
  return vxo::carbon::StaticTextLines(listing);
}

// Clicks the scroll bar at a local point (the mouse goes up there at once).
void ClickBar(WindowRef w, ControlRef bar, Point local) {
  Rect content;
  GetWindowBounds(w, kWindowContentRgn, &content);
  // The release is queued before the click because HandleControlClick tracks until the button goes
  // up. Events use screen coordinates, so the window's content origin is added to the local point.
  vxo::events::InjectEvent(
      EventRecord{mouseUp, 0, 0, Point{SInt16(local.v + content.top), SInt16(local.h + content.left)}, 0});
  // An action of -1 asks for the control's own action procedure, which is what scrolls the
  // listing.
  HandleControlClick(bar, local, 0, reinterpret_cast<ControlActionUPP>(-1));
}

}  // namespace

// A folder longer than the listing: one name a line, as many as fit, and
// the scroll bar moves them a line with its arrow and a page below it.
TEST_F(NavigationTest, TheListingShowsOneItemALineAndScrollsALongFolder) {
  const std::string many = folder + "/many";
  mkdir(many.c_str(), 0700);
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    // The leading zero makes the alphabetical order the same as the numerical one, so names can be
    // compared directly with the lines shown.
    names.push_back("file " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
    ASSERT_TRUE(vxo::test::WriteFile(many + "/" + names.back(), "x"));
  }
  gSeen = ListingSeen{};
  NavDialogRef dialog = nullptr;
  ASSERT_EQ(NavCreateGetFileDialog(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog), noErr);
  static NavDialogRef sDialog;
  sDialog = dialog;
  EventLoopTimerRef timer = nullptr;
  // An interval of 0 makes it fire once, 0.1 s in, when NavDialogRun is already waiting and the
  // window exists.
  InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0, [](EventLoopTimerRef, void*) {
    WindowRef w = NavDialogGetWindow(sDialog);
    gSeen.first = ListingLines(w);
    const ControlID barID{vxo::nav::kChooserSignature, vxo::nav::kListingScroll};
    ControlRef bar = nullptr;
    GetControlByID(w, &barID, &bar);
    gSeen.barShown = bar != nullptr && IsControlVisible(bar);
    if (bar != nullptr) {
      Rect r;
      GetControlBounds(bar, &r);
      ClickBar(w, bar, Point{SInt16(r.bottom - 5), SInt16(r.left + 5)});  // the down arrow
      gSeen.scrolled = ListingLines(w);
      // Above the arrow but below the thumb, where a click moves by a page.
      ClickBar(w, bar, Point{SInt16(r.bottom - 30), SInt16(r.left + 5)});  // page down
      gSeen.paged = ListingLines(w);
    }
    // Cancels the chooser. Without this no answer would end the run; with it Run returns "".
    vxo::carbon::SendWindowCommand(w, 'not!');
  }, nullptr, &timer);
  const std::string saved = folder;
  // Run opens at the member folder, so it is switched for the call and then put back.
  folder = many;
  EXPECT_EQ(Run(dialog), "");
  folder = saved;
  RemoveEventLoopTimer(timer);

  ASSERT_GT(gSeen.first.size(), 5u);
  // Not all names may fit, or there would be nothing to scroll.
  ASSERT_LT(gSeen.first.size(), names.size());
  EXPECT_EQ(gSeen.first, std::vector<std::string>(names.begin(), names.begin() + gSeen.first.size()));
  EXPECT_TRUE(gSeen.barShown);
  const size_t shown = gSeen.first.size();
  EXPECT_EQ(gSeen.scrolled, std::vector<std::string>(names.begin() + 1, names.begin() + 1 + shown));
  // A page keeps one line in view: with 10 shown, the arrow leaves names 1 to 10 and the page then
  // starts at name 10. The last comparison reads up to index 2 * shown, so a listing of more than
  // 15 lines would need more than 30 files.
  const size_t page = shown - 1;
  EXPECT_EQ(gSeen.paged, std::vector<std::string>(names.begin() + 1 + page, names.begin() + 1 + page + shown));
}
