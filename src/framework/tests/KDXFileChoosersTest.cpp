/*
 * Runs the file choosers without a user: a test queues answers as text lines, calls a chooser,
 * then checks the reply record, the folder remembered per preference key and the host switch. The
 * fixture gives each of its tests a fresh home with two folders of one file each, plus an
 * application object whose deletion writes the preference store. Queued answers are shared by the
 * whole process, so they are cleared on both sides of a test, and an answer must be queued before
 * the chooser that uses it is called. The compatibility calls are tested without the fixture.
 */
#include "framework/KDXFileChoosers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "FrameworkFixtures.h"
#include "framework/KDXApplication.h"
#include "framework/KDXDocument.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Dialogs.h"
#include "platform/core/Memory.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Resolves symbolic links, because the tests compare paths as text with paths read back from an
// FSSpec or FSRef. A path that cannot be resolved comes back unchanged.
std::string Real(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : path;
}

std::string PathOf(const FSSpec& spec) {
  std::string path;
  vxo::carbon::PathOfFSSpec(spec, path);
  return path;
}

// A failed conversion gives an empty string, so the caller's comparison fails instead of reading
// an unset buffer.
std::string PathOf(const FSRef& ref) {
  UInt8 path[1024];
  return FSRefMakePath(&ref, path, sizeof path) == noErr ? reinterpret_cast<const char*>(path) : "";
}

// The path must exist, since an FSRef can only refer to a real item. A failure marks the test as
// failed but still returns the zeroed ref.
FSRef RefOf(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

// Writes the length byte and then the characters, with no terminator: "x" becomes 1, 'x'. The
// string may have at most 255 bytes, which is all that the length byte and the Str255 can hold.
void Pascal(const std::string& s, Str255 out) {
  out[0] = UInt8(s.size());
  std::memcpy(out + 1, s.data(), s.size());
}

class KDXFileChoosersTest : public fixtures::WindowTest {
 protected:
  // The home and its files are made before the application starts, and answers left by an earlier
  // test are dropped before any chooser can take them.
  void SetUp() override {
    fixtures::WindowTest::SetUp();
    fresh = std::make_unique<vxo::test::FreshHome>("choosers");
    root = Real(fresh->Path());
    for (const char* f : {"/one", "/two"}) vxo::test::MakeFolders(root + f);
    for (const char* f : {"/one/a.cnsl", "/two/b.cnsl"}) vxo::test::WriteFile(root + f, "x");
    vxo::answers::Clear();
    Start();
  }
  // The application goes first, while the home still exists, because deleting it writes the
  // preference store.
  void TearDown() override {
    Stop();
    vxo::answers::Clear();
    EnablePreferenceFlushing(false);
    fresh.reset();
    fixtures::WindowTest::TearDown();
  }
  // Does not delete an earlier application, so Stop has to come before a second Start. Both use
  // the same home, which lets a test imitate a restart.
  void Start() { app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences"); }
  void Stop() {
    delete app;
    app = nullptr;
  }
  // ASSERT_TRUE returns from this function only; after a refused line the calling test goes on,
  // already marked as failed.
  static void Answer(const std::string& line) { ASSERT_TRUE(KDXPushScriptedAnswer(line.c_str())) << line; }
  // CustomGetFile under "OPEN"; the chosen file's path, or "".
  std::string GetUnderOpen(FSRef* start = nullptr) {
    StandardFileReply reply{};
    if (!CustomGetFile(CFSTR("OPEN"), start, nullptr, 0, nullptr, &reply, 0, Point{-1, -1}, nullptr, nullptr, nullptr,
                       nullptr, nullptr))
      return "";
    EXPECT_TRUE(reply.sfGood);
    return PathOf(reply.sfFile);
  }
  std::unique_ptr<vxo::test::FreshHome> fresh;
  // Has no slash at its end, so the tests append "/one" and the like.
  std::string root;
  // Owned by the fixture; null between Stop and the next Start.
  KDXApplication* app = nullptr;
};

TEST_F(KDXFileChoosersTest, AFileChosenUnderAKeyOpensTheNextChooserInItsFolderAndAStartFolderWins) {
  Answer("choose " + root + "/one/a.cnsl");
  EXPECT_EQ(GetUnderOpen(), root + "/one/a.cnsl");
  // The next chooser opens in "one": a bare name is enough.
  Answer("choose a.cnsl");
  EXPECT_EQ(GetUnderOpen(), root + "/one/a.cnsl");
  // A given start folder takes precedence over the remembered one.
  FSRef two = RefOf(root + "/two");
  // The remembered folder is still "one", which has no b.cnsl, so the bare name can only be found
  // through the start folder.
  Answer("choose b.cnsl");
  EXPECT_EQ(GetUnderOpen(&two), root + "/two/b.cnsl");
  // ...and choosing there moves the remembered folder.
  FSRef remembered;
  ASSERT_TRUE(KDXGetFSRefForPreferenceKey(&remembered, CFSTR("OPEN")));
  EXPECT_EQ(PathOf(remembered), root + "/two");
  // Another key remembers nothing of it.
  EXPECT_FALSE(KDXGetFSRefForPreferenceKey(&remembered, CFSTR("TEMPLATE")));
}

TEST_F(KDXFileChoosersTest, TheHostSwitchIsClearedWhileAChooserRunsAndSetAfterChoosingOrCancelling) {
  // Static because the filter is passed as a plain function pointer and so cannot capture. The
  // value -1 would show that the filter never ran.
  static int duringFilter = -1;
  auto filter = [](CInfoPBPtr, void*) -> Boolean {
    duringFilter = gShouldSwitchToHost;
    return true;
  };
  StandardFileReply reply{};
  for (const char* answer : {"choose one/a.cnsl", "cancel"}) {
    // Set to 1 first, so that the 0 seen by the filter proves the chooser cleared it.
    gShouldSwitchToHost = 1;
    FSRef start = RefOf(root);
    Answer(answer);
    CustomGetFile(nullptr, &start, filter, 0, nullptr, &reply, 0, Point{-1, -1}, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    EXPECT_EQ(gShouldSwitchToHost, 1) << answer;
    EXPECT_EQ(reply.sfGood, std::strcmp(answer, "cancel") != 0) << answer;
  }
  EXPECT_EQ(duringFilter, 0);
  for (const char* answer : {"save x.cnsl", "cancel"}) {
    // Starting from 0 shows that the choosers set the switch to 1 when they end and do not just
    // put back the value they found.
    gShouldSwitchToHost = 0;
    Answer(answer);
    Str255 prompt, name;
    Pascal("Save as:", prompt);
    Pascal("x", name);
    // Cancelling is not an error here: both passes expect noErr, and only sfGood tells them apart.
    EXPECT_EQ(StandardPutFile(prompt, name, &reply), noErr);
    EXPECT_EQ(gShouldSwitchToHost, 1) << answer;
    gShouldSwitchToHost = 0;
    // The first letter selects the pass: "save" turns into a choice for the folder and file
    // choosers below, while "cancel" cancels those too.
    Answer(answer[0] == 's' ? "choose " + root + "/one" : std::string("cancel"));
    EXPECT_EQ(KDXChooseFolder(&reply, Point{-1, -1}, nullptr), noErr);
    EXPECT_EQ(gShouldSwitchToHost, 1) << answer;
    gShouldSwitchToHost = 0;
    FSRef out;
    Answer(answer[0] == 's' ? "choose " + root + "/one/a.cnsl" : std::string("cancel"));
    // This chooser reports a cancel through its own result, as it has no reply record to hold
    // sfGood.
    EXPECT_EQ(KDXChooseFileRef(nullptr, nullptr, nullptr, 0, nullptr, &out, Point{-1, -1}, nullptr), answer[0] == 's');
    EXPECT_EQ(gShouldSwitchToHost, 1) << answer;
  }
}

TEST_F(KDXFileChoosersTest, PutChoosersKeepLongNamesWholeAndRefuseOnesAnFSSpecCannotHold) {
  // Longer than the 31 characters of a classic HFS name, yet within the 63 bytes an FSSpec name
  // can hold.
  const std::string forty(40, 'f');
  Str255 prompt, name;
  Pascal("Save the snapshot as:", prompt);
  Pascal("Untitled", name);
  StandardFileReply reply{};
  Answer("save " + root + "/one/" + forty);
  ASSERT_EQ(StandardPutFile(prompt, name, &reply), noErr);
  EXPECT_TRUE(reply.sfGood);
  EXPECT_FALSE(reply.sfReplacing);
  EXPECT_EQ(reply.sfType, OSType(0x3F3F3F3F));
  EXPECT_EQ(reply.sfFile.name[0], 40);
  EXPECT_EQ(PathOf(reply.sfFile), root + "/one/" + forty);

  // 64 bytes and more: refused in the chooser and asked again, never cut.
  const std::string tooLong = std::string(63, 'a') + "b.cnsl";
  // The name has 63 + 6 = 69 bytes. Its refusal uses up this answer, and the same chooser call
  // goes on to the next one, which names an existing file and so sets sfReplacing.
  Answer("save " + root + "/one/" + tooLong);
  Answer("save " + root + "/one/a.cnsl");
  ASSERT_EQ(CustomPutFile(prompt, name, &reply), noErr);
  EXPECT_TRUE(reply.sfGood);
  EXPECT_TRUE(reply.sfReplacing);
  EXPECT_EQ(PathOf(reply.sfFile), root + "/one/a.cnsl");
  Answer("save " + root + "/one/" + tooLong);
  Answer("cancel");
  // The reply still says sfGood from the call before, so the false below shows that a cancelled
  // chooser resets it.
  ASSERT_EQ(CustomPutFile(prompt, name, &reply), noErr);
  EXPECT_FALSE(reply.sfGood);
}

TEST_F(KDXFileChoosersTest, AStoredAliasResolvesToItsFileAfterARestartAndNotOnceItIsGone) {
  FSSpec file;
  ASSERT_EQ(vxo::carbon::FSSpecOfPath((root + "/two/b.cnsl").c_str(), &file), noErr);
  // The alias is stored under the pair of codes, and both are needed to find it again: 'FILE' with
  // 'SPEC' finds nothing below.
  KDXSaveAliasPreference('FILE', 'LAST', file);
  FSRef folder = RefOf(root + "/one");
  KDXSetFSRefForPreferenceKey(&folder, CFSTR("TEMPLATE"));
  Stop();  // writes the store
  Start();
  FSSpec resolved{};
  ASSERT_TRUE(KDXResolveAliasPreference('FILE', 'LAST', &resolved));
  EXPECT_EQ(PathOf(resolved), root + "/two/b.cnsl");
  EXPECT_FALSE(KDXResolveAliasPreference('FILE', 'SPEC', &resolved));
  FSRef remembered;
  ASSERT_TRUE(KDXGetFSRefForPreferenceKey(&remembered, CFSTR("TEMPLATE")));
  EXPECT_EQ(PathOf(remembered), root + "/one");
  // A file that is gone no longer resolves.
  ASSERT_EQ(std::remove((root + "/two/b.cnsl").c_str()), 0);
  EXPECT_FALSE(KDXResolveAliasPreference('FILE', 'LAST', &resolved));
  // Malformed records resolve to nothing.
  FSRef ref;
  // Each record breaks another rule: a path that is not absolute, a zero byte within the counted
  // length, and no data at all. The second needs its length of 4 given, since strlen would stop at
  // 2.
  EXPECT_FALSE(KDXResolveAliasRecord("relative/path", 13, &ref));
  EXPECT_FALSE(KDXResolveAliasRecord("/a\0b", 4, &ref));
  EXPECT_FALSE(KDXResolveAliasRecord(nullptr, 0, &ref));
}

TEST_F(KDXFileChoosersTest, TheCustomGetFileFilterSeesTheCatalogRecordOfEachFile) {
  static std::vector<std::string> seen;
  // A static outlives the test body, so a repeated run in the same process would otherwise start
  // with the old names.
  seen.clear();
  auto filter = [](CInfoPBPtr pb, void* data) -> Boolean {
    // The last argument of CustomGetFile must reach the filter unchanged.
    EXPECT_EQ(data, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(pb->hFileInfo.ioFlAttrib & kioFlAttribDirMask, 0);
    // ioNamePtr is a Pascal string: byte 0 holds the length and the characters follow without a
    // terminator.
    const std::string name(reinterpret_cast<const char*>(pb->hFileInfo.ioNamePtr + 1), pb->hFileInfo.ioNamePtr[0]);
    seen.push_back(name);
    return name != "hide.cnsl";
  };
  vxo::test::WriteFile(root + "/one/hide.cnsl", "x");
  FSRef one = RefOf(root + "/one");
  StandardFileReply reply{};
  Answer("choose hide.cnsl");  // not offered: asked again
  Answer("cancel");
  EXPECT_FALSE(CustomGetFile(nullptr, &one, filter, 0, nullptr, &reply, 0, Point{-1, -1}, nullptr, nullptr, nullptr,
                             nullptr, reinterpret_cast<void*>(0x1234)));
  // One call for each file, although two answers were taken: the refused answer must not send the
  // filter through the folder again.
  EXPECT_EQ(seen, (std::vector<std::string>{"a.cnsl", "hide.cnsl"}));
}

TEST_F(KDXFileChoosersTest, TheDocumentQuestionsGoThroughTheChoosers) {
  const KDXDocumentQuestions& q = KDXQueryDocumentQuestions();
  FSSpec file{};
  // saved.cnsl does not exist yet, so the FSSpec that comes back names a file still to be made.
  Answer("save " + root + "/two/saved.cnsl");
  ASSERT_TRUE(q.chooseSaveFile("Save as:", "Untitled", file));
  EXPECT_EQ(PathOf(file), root + "/two/saved.cnsl");
  Answer("cancel");
  EXPECT_FALSE(q.chooseSaveFile("Save as:", "Untitled", file));
  const unsigned long types[] = {'cnsl'};
  Answer("choose " + root + "/one/a.cnsl");
  ASSERT_TRUE(q.chooseOpenFile("Open:", 1, types, file));
  EXPECT_EQ(PathOf(file), root + "/one/a.cnsl");
  // Under "OPEN": the next open question starts in that folder.
  FSRef remembered;
  ASSERT_TRUE(KDXGetFSRefForPreferenceKey(&remembered, CFSTR("OPEN")));
  EXPECT_EQ(PathOf(remembered), root + "/one");
}

TEST(KDXCompatibilityCalls, DirectorySpecificationsScrapAndDescriptorData) {
  vxo::test::TempFolder temp("compat");
  const std::string root = Real(temp.Path());
  vxo::test::MakeFolders(root + "/dir");
  vxo::test::WriteFile(root + "/dir/file", "x");
  const SInt32 dirID = vxo::carbon::FolderIDOfPath((root + "/dir").c_str());
  // A file leads to its parent folder and a folder to itself, so both good cases give the same id.
  // The -7 is put in before the call and must survive a failure.
  struct Case {
    const char* path;
    OSErr result;
    bool isDirectory;
    SInt32 outDir;
  } cases[] = {
      {"/dir/file", noErr, false, dirID},
      {"/dir", noErr, true, dirID},
      {"/dir/missing", fnfErr, false, -7},
  };
  for (const Case& c : cases) {
    FSSpec in{};
    vxo::carbon::FSSpecOfPath((root + c.path).c_str(), &in);
    FSSpec out{};
    out.parID = -7;
    // Starts as the opposite of the expected value, so a call that never writes it is noticed.
    bool isDirectory = !c.isDirectory;
    EXPECT_EQ(FSpCannonicalDirectoryFSSpec(&in, &out, &isDirectory), c.result) << c.path;
    EXPECT_EQ(out.parID, c.outDir) << c.path;
    if (c.result == noErr) {
      EXPECT_EQ(isDirectory, c.isDirectory) << c.path;
      EXPECT_EQ(out.name[0], 0) << c.path;
    }
  }
  // The folder named by an empty name in its own id.
  FSSpec self{kVXOVolumeRefNum, dirID, {0}}, out{};
  bool isDirectory = false;
  EXPECT_EQ(FSpCannonicalDirectoryFSSpec(&self, &out, &isDirectory), noErr);
  EXPECT_TRUE(isDirectory);
  EXPECT_EQ(out.parID, dirID);

  ClearCurrentScrap();
  EXPECT_EQ(GetScrap(nullptr, 'TEXT'), long(noTypeErr));
  ScrapRef scrap;
  GetCurrentScrap(&scrap);
  PutScrapFlavor(scrap, 'TEXT', kScrapFlavorMaskNone, 5, "hello");
  // With a null handle only the size is asked for; with a real one the handle is resized, here
  // from 0 to 5 bytes, and filled.
  EXPECT_EQ(GetScrap(nullptr, 'TEXT'), 5);
  Handle h = NewHandle(0);
  EXPECT_EQ(GetScrap(h, 'TEXT'), 5);
  ASSERT_EQ(GetHandleSize(h), 5);
  EXPECT_EQ(std::string(*h, 5), "hello");
  DisposeHandle(h);
  ClearCurrentScrap();

  AEDesc desc;
  AECreateDesc('TEXT', "abcdef", 6, &desc);
  char buffer[8] = {};
  DescType type = 0;
  UInt32 size = 99;
  EXPECT_EQ(AEGetDescData(&desc, &type, buffer, 4, &size), noErr);
  EXPECT_EQ(type, DescType('TEXT'));
  // The size is the number of bytes copied, the smaller of 6 and 4, and not the full length of the
  // data. With a null buffer nothing is copied and it becomes 0.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(AEGetDescData(&desc, &type, nullptr, 4, &size), noErr);
  EXPECT_EQ(size, 0u);
  AEDisposeDesc(&desc);
}

}  // namespace

namespace {
// In floating app mode the chooser is a utility window kept when the
// program is suspended, one level below the modal panels.
TEST_F(KDXFileChoosersTest, InFloatingAppModeTheChooserIsLiftedAboveTheFloatingWindows) {
  // These are static so that the filter, a plain function pointer, can hand out what it saw.
  static WindowClass seenClass = 0;
  static WindowAttributes seenAttributes = 0;
  static CGWindowLevel seenLevel = 0;
  // The filter runs again once the chooser is up and goes to "two".
  auto filter = [](CInfoPBPtr, void*) -> Boolean {
    WindowRef w = FrontWindow();
    // On the first pass, over "one", the chooser may have no window yet; there is nothing to
    // record then.
    if (w == nullptr) return true;
    GetWindowClass(w, &seenClass);
    GetWindowAttributes(w, &seenAttributes);
    GetWindowGroupLevel(GetWindowGroup(w), &seenLevel);
    return true;
  };
  CGWindowLevel utilityLevel = 0;
  // Read before the mode changes, as the value to compare with once the chooser has closed.
  GetWindowGroupLevel(GetWindowGroupOfClass(kUtilityWindowClass), &utilityLevel);
  gWindowServer.SetFloatingAppMode(true);
  FSRef one = RefOf(root + "/one");
  StandardFileReply reply{};
  Answer("choose " + root + "/two/b.cnsl");
  EXPECT_TRUE(CustomGetFile(nullptr, &one, filter, 0, nullptr, &reply, 0, Point{-1, -1}, nullptr, nullptr, nullptr,
                            nullptr, nullptr));
  // Switched back before the checks, as the window server is shared with the tests that follow.
  gWindowServer.SetFloatingAppMode(false);
  EXPECT_EQ(seenClass, kUtilityWindowClass);
  EXPECT_EQ(seenAttributes & kWindowHideOnSuspendAttribute, 0u);
  EXPECT_NE(seenAttributes & 0x4000, 0u);
  EXPECT_EQ(seenLevel, CGWindowLevelForKey(kCGModalPanelWindowLevelKey) - 1);
  // The utility windows' level comes back afterwards.
  CGWindowLevel after = 0;
  GetWindowGroupLevel(GetWindowGroupOfClass(kUtilityWindowClass), &after);
  EXPECT_EQ(after, utilityLevel);
}
}  // namespace
