// The real console started with its outside files replaced by what no
// reader should wait on or take whole: the answers file (VXO_ANSWERS), the
// user defaults and the box memory file (mem=PATH) as a FIFO, a link to
// /dev/zero, a folder and a sparse 2 GiB file. Each start logs the
// refusals, runs its second loop and quits on the quit event. And a storm
// of opens of files that are not there: each is answered at once, and
// their file error dialogs wait their turn, a bounded number of them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>
#include <string>

#include "ProgramFiles.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Files.h"

namespace {

enum class Kind { kFifo, kDevZero, kFolder, kSparse };

// Whether the console reached its second event loop; one that did not is
// ended.
bool ReachedSecondLoop(pid_t console, const std::string& errFile) {
  if (WaitForLog(errFile, "step 37")) return true;
  kill(console, SIGKILL);
  waitpid(console, nullptr, 0);
  return false;
}

// Quits the console as a script would and waits for it to end well.
void QuitAndWait(pid_t console, const std::string& home, const std::string& errFile) {
  pid_t sender = Start({BinDir() + "/vxo-ae", "vCon", "aevt", "quit"}, home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
}

// Puts an item of the kind at path.
void Plant(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
      break;
    case Kind::kDevZero:
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
      break;
    case Kind::kFolder:
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
      break;
    case Kind::kSparse:
      vxo::test::WriteFile(path, "x");
      ASSERT_EQ(truncate(path.c_str(), off_t(2) << 30), 0) << path;
      break;
  }
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file error dialogs that wait while one is up (kKDXMaxDeferredDialogs).
constexpr size_t kMostWaiting = 8;

TEST(VXOConsoleHostileFiles, AnswersDefaultsAndBoxMemoryThatAreNoFilesAreRefusedAtOnce) {
  const struct {
    Kind kind;
    const char* name;
  } kinds[] = {{Kind::kFifo, "fifo"}, {Kind::kDevZero, "zero"}, {Kind::kFolder, "folder"}, {Kind::kSparse, "sparse"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string home = FreshHome((std::string("console-hostile-files-") + k.name).c_str());
    const std::string errFile = home + "/stderr.txt";
    const std::string config = home + "/.config/VXOConsole";
    vxo::test::MakeFolders(config);
    const std::string answers = home + "/answers";
    const std::string defaults = config + "/UserDefaults.plist";
    const std::string memory = home + "/box-memory";
    for (const std::string& path : {answers, defaults, memory}) Plant(k.kind, path);

    pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile,
                          {{"VXO_ANSWERS", answers}, {"VXO_SIM_BOXES", "TRV-8:1:mem=" + memory}});
    ASSERT_TRUE(ReachedSecondLoop(console, errFile)) << "no second loop\n" << Read(errFile);
    QuitAndWait(console, home, errFile);
    const std::string log = Read(errFile);
    EXPECT_TRUE(Has(log, "Scripted answers: cannot read " + answers)) << log;
    // A folder or the file as large as it is: the defaults are left unread.
    EXPECT_TRUE(Has(log, "User defaults: " + defaults)) << log;
    EXPECT_TRUE(Has(log, "box memory file: \"" + memory + "\"")) << log;
    EXPECT_FALSE(Has(log, "AddressSanitizer")) << log;
    // What was planted is still there as it was.
    struct stat st {};
    ASSERT_EQ(lstat(memory.c_str(), &st), 0);
    EXPECT_EQ(S_ISREG(st.st_mode), k.kind == Kind::kSparse);
    vxo::test::RemoveTree(home);
  }
}

// A link planted where the box memory file's save might make its
// temporary file points outside: the save leaves it and its target alone.
TEST(VXOConsoleHostileFiles, TheBoxMemorySaveFollowsNoPlantedLink) {
  const std::string home = FreshHome("console-hostile-memory-link");
  const std::string errFile = home + "/stderr.txt";
  const std::string memory = home + "/box-memory";
  const std::string victim = home + "/victim";
  vxo::test::WriteFile(victim, "precious");
  ASSERT_EQ(symlink(victim.c_str(), (memory + ".tmp").c_str()), 0);
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, {{"VXO_SIM_BOXES", "TRV-8:1:mem=" + memory}});
  // The snapshot pushed at the box's arrival is saved in the memory file.
  struct stat st {};
  bool saved = false;
  for (vxo::test::Patience p; p.Left() && !saved;) {
    saved = lstat(memory.c_str(), &st) == 0;
    if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  QuitAndWait(console, home, errFile);
  ASSERT_TRUE(saved) << Read(errFile);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Read(victim), "precious");
  ASSERT_EQ(lstat((memory + ".tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// An 'odoc' of one file to the running console, sent from here; the
// reply's error, 99999 when no reply came within thirty seconds (0 at
// once when not waiting for one).
SInt32 OpenFile(const std::string& path, bool wait = true) {
  OSType signature = 'vCon';
  AEAddressDesc target;
  AECreateDesc(typeApplSignature, &signature, sizeof signature, &target);
  AppleEvent event, reply;
  AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  AEDisposeDesc(&target);
  AEDescList list;
  AECreateList(nullptr, 0, false, &list);
  AEPutPtr(&list, 0, typeUTF8Text, path.data(), Size(path.size()));
  AEPutParamDesc(&event, keyDirectObject, &list);
  AEDisposeDesc(&list);
  const OSErr err = AESend(&event, wait ? &reply : nullptr, wait ? kAEWaitReply : kAENoReply, kAENormalPriority,
                           30 * 60, nullptr, nullptr);
  AEDisposeDesc(&event);
  if (err != noErr) return 99999;
  if (!wait) return 0;
  SInt32 number = 0;
  AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr);
  AEDisposeDesc(&reply);
  return number;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Opens of missing files, with no answer for the first dialog (it waits for
// the user throughout): every open is answered, one file error dialog is
// up, eight more wait their turn, the rest are logged; the quit ends the
// one that is up and asks nothing more. Opens sent without waiting pile
// up: the dialog's loop serves all that wait, so the next is answered at
// once (one a tick kept the console busy for most of a minute).
TEST(VXOConsoleHostileFiles, AStormOfOpensOfMissingFilesLeavesTheConsoleAnswering) {
  const std::string home = FreshHome("console-hostile-open-storm");
  const std::string errFile = home + "/stderr.txt";
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
  ASSERT_TRUE(ReachedSecondLoop(console, errFile)) << "no second loop\n" << Read(errFile);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
  constexpr int kOpens = 300, kPosted = 3000;
  int answered = 0;
  for (int i = 0; i < kOpens; ++i) answered += OpenFile(home + "/missing-" + std::to_string(i) + ".cnsl") != 99999;
  EXPECT_EQ(answered, kOpens);
  for (int i = 0; i < kPosted; ++i) ASSERT_EQ(OpenFile(home + "/posted-" + std::to_string(i) + ".cnsl", false), 0) << i;
  EXPECT_NE(OpenFile(home + "/last.cnsl"), 99999);
  pid_t sender = Start({BinDir() + "/vxo-ae", "vCon", "aevt", "quit"}, home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0) << Read(errFile).substr(0, 4000);
  const std::string log = Read(errFile);
  EXPECT_EQ(Count(log, "Dialog opened: "), 1u);
  EXPECT_EQ(Count(log, "File error dialog not shown"), size_t(kOpens + kPosted + 1) - 1 - kMostWaiting);
  EXPECT_FALSE(Has(log, "AddressSanitizer"));
}

}  // namespace

namespace {

// Preferences the console cannot use whole, placed where it reads them: a
// FIFO, a folder, a link to /dev/zero, another version, a damaged record.
// The start goes on with the defaults, the file is kept aside under a name
// that says so, the user is told once (answered here), the log says why;
// the records before a damaged one are kept.
TEST(VXOConsoleHostileFiles, UnusablePreferencesGoAsideAndTheConsoleStartsOnDefaults) {
  const std::string record = std::string("dobL") + std::string(4, '\0') + std::string("\0\0\0\4\0\0\0\1", 8);
  const std::string damagedTail = std::string("last") + std::string(4, '\0') + std::string("\0\0\1\0", 4) + "abc";
  const struct {
    const char* name;
    const char* aside;
  } kinds[] = {{"fifo", " (unreadable)"},
               {"folder", " (unreadable)"},
               {"zero", " (unreadable)"},
               {"version", " (other version)"},
               {"damaged", " (damaged)"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string home = FreshHome((std::string("console-hostile-prefs-") + k.name).c_str());
    const std::string errFile = home + "/stderr.txt";
    const std::string folder = home + "/.config/VXOConsole/VXOConsole Preferences";
    vxo::test::MakeFolders(folder);
    const std::string prefs = folder + "/VXO Console Prefs";
    const std::string kind = k.name;
    if (kind == "fifo") Plant(Kind::kFifo, prefs);
    if (kind == "folder") Plant(Kind::kFolder, prefs);
    if (kind == "zero") Plant(Kind::kDevZero, prefs);
    if (kind == "version") vxo::test::WriteFile(prefs, std::string("\0\2", 2) + record);
    if (kind == "damaged") vxo::test::WriteFile(prefs, std::string("\0\1", 2) + record + damagedTail);
    const std::string planted = kind == "version" || kind == "damaged" ? Read(prefs) : std::string();
    const std::string answers = home + "/answers";
    vxo::test::WriteFile(answers, "item 1\n");
    pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, {{"VXO_ANSWERS", answers}});
    ASSERT_TRUE(ReachedSecondLoop(console, errFile)) << "no second loop\n" << Read(errFile);
    QuitAndWait(console, home, errFile);
    const std::string log = Read(errFile);
    EXPECT_FALSE(Has(log, "Could not open prefs File")) << log;
    EXPECT_EQ(Count(log, "App-modal window opened: The preferences file \"VXO Console Prefs\" could not be used whole, "
                         "and was kept as \"VXO Console Prefs" + std::string(k.aside) + "\""),
              1u)
        << log;
    EXPECT_TRUE(Has(log, "it is kept as \"VXO Console Prefs" + std::string(k.aside) + "\"")) << log;
    struct stat st {};
    ASSERT_EQ(lstat((prefs + k.aside).c_str(), &st), 0);
    if (!planted.empty()) {
      EXPECT_EQ(Read(prefs + k.aside), planted);
    }
    // A new file of this run's settings in its place; the damaged one's
    // first record kept.
    ASSERT_EQ(lstat(prefs.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Has(Read(prefs), record), kind == "damaged");
    EXPECT_FALSE(Has(Read(prefs), "last"));
    vxo::test::RemoveTree(home);
  }
}

}  // namespace

namespace {

// The notification sockets in the runtime folder of our own: left by a
// console that ended without its quit (planted here: a socket nobody
// reads), it is removed at the start; the console's own go at its quit,
// and a live one of another process stays.
TEST(VXOConsoleHostileFiles, NotificationSocketsAreNotLeftBehind) {
  const std::string home = FreshHome("console-notify-sockets");
  const std::string errFile = home + "/stderr.txt";
  const auto plant = [&](const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/run/%s", home.c_str(), name.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  };
  close(plant("vxo-nt-0123456789abcdef.999999.1"));  // its process has ended
  const int live = plant("vxo-nt-fedcba9876543210.999998.1");
  const auto ours = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home + "/run"))
      if (e.path().filename().string().rfind("vxo-nt-", 0) == 0) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
  ASSERT_TRUE(ReachedSecondLoop(console, errFile)) << "no second loop\n" << Read(errFile);
  const std::vector<std::string> running = ours();
  EXPECT_GT(running.size(), 1u);  // the console's own beside the live one
  EXPECT_EQ(std::count(running.begin(), running.end(), "vxo-nt-0123456789abcdef.999999.1"), 0);
  QuitAndWait(console, home, errFile);
  EXPECT_EQ(ours(), std::vector<std::string>{"vxo-nt-fedcba9876543210.999998.1"});
  close(live);
}

}  // namespace
