// Starts the real console program, quits it with vxo-ae as a peer would,
// and checks its preferences file and the order of its start-up steps.
#include <gtest/gtest.h>

#include "ProgramFiles.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(VXOConsoleEndToEnd, StartsWritesPreferencesAndQuitsInOrderOnAQuitEvent) {
  const std::string home = FreshHome("console-e2e");
  const std::string prefs = home + "/.config/VXOConsole/VXOConsole Preferences/VXO Console Prefs";
  const std::string errFile = home + "/stderr.txt";

  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
  // Running once the second loop has begun.
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  EXPECT_EQ(Read(prefs), std::string("\x00\x01", 2));

  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0);

  // The steps in order, start-up then quit.
  const std::string err = Read(errFile);
  int lastStart = 0, lastQuit = 0, starts = 0, quits = 0;
  size_t at = 0;
  while ((at = err.find("VXOConsole ", at)) != std::string::npos) {
    at += 11;
    const bool start = err.compare(at, 14, "start-up step ") == 0;
    const bool quit = err.compare(at, 10, "quit step ") == 0;
    if (!start && !quit) continue;
    const int n = std::atoi(err.c_str() + at + (start ? 14 : 10));
    if (start) {
      EXPECT_EQ(quits, 0) << "start-up step after quit began";
      EXPECT_GT(n, lastStart);
      lastStart = n;
      ++starts;
    } else {
      EXPECT_GT(n, lastQuit);
      lastQuit = n;
      ++quits;
    }
  }
  EXPECT_EQ(starts, 37);
  EXPECT_EQ(quits, 9);
  // The quit stored the mixer window's state: hidden, at its bounds.
  const std::string after = Read(prefs);
  EXPECT_EQ(after.substr(0, 2), std::string("\x00\x01", 2));
  EXPECT_NE(after.find("MIXRshow"), std::string::npos);
}

// The driver in the process starts on the box's unit before the console
// finds it; the box on the simulated bus is probed through the bus before
// the hot-plug start returns, and its added event reaches the model on the
// main thread.
TEST(VXOConsoleEndToEnd, FindsAndAnnouncesTheBoxOnTheBus) {
  const std::string home = FreshHome("console-e2e-box");
  const std::string errFile = home + "/stderr.txt";
  const std::string trace = home + "/trace.txt";
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile,
                        {{"VXO_SIM_BOXES", "TRV-8:1234"}, {"VXO_SIM_TRACE", trace}, {"VXO_LOG_LEVEL", "4"}});
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  // The model takes the box in 0.1 s after its event, as an online unit.
  EXPECT_TRUE(WaitForLog(errFile, "UID: 80004d2 known -- bringing online")) << Read(errFile);  // quit all the same
  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0);

  const std::string err = Read(errFile);
  const size_t attached = err.find("VXOAddVXOUnit: Box attached! [0]");
  const size_t added = err.find("adding new unit");
  EXPECT_NE(err.find("created 065 host for DSP 1 [UID: 80004d2]"), std::string::npos) << err;
  const size_t second = err.find("step 37");
  ASSERT_NE(attached, std::string::npos) << err;
  EXPECT_NE(err.find("TRV-8/001234"), std::string::npos) << err;
  ASSERT_NE(added, std::string::npos) << err;
  EXPECT_LT(attached, second);  // probed and posted before VXOAPIStart returned
  const size_t driver = err.find("Build #: 5.4d221 [0901]");
  ASSERT_NE(driver, std::string::npos) << err;
  EXPECT_LT(err.find("Starting: "), driver);
  EXPECT_LT(driver, attached);
  // The driver reads the box first: its option bits (quad 0x3000081).
  EXPECT_EQ(Read(trace).rfind("RQ 080004d2 0000:0c000204 1 ", 0), 0u) << Read(trace);
}

// The one box of a test that starts the console more than once: it keeps
// its memory in a file beside the home, so that the second start meets it
// holding the snapshot the first left, as the console's own state says,
// and no question is asked.
std::vector<std::pair<std::string, std::string>> KnownBox(const std::string& home) {
  return {{"VXO_SIM_BOXES", "TRV-8:1:mem=" + home + "/box.mem"}};
}

// Starts the console, waits for its second loop, quits it with vxo-ae;
// the console's exit status (128 when a signal ended it).
int RunAndQuit(const std::string& home, const std::string& errFile, rlim_t fileSizeLimit = 0) {
  unlink(errFile.c_str());  // the last run's lines must not answer for this one
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, KnownBox(home), fileSizeLimit);
  if (!WaitForLog(errFile, "step 37")) {
    kill(console, SIGKILL);
    waitpid(console, nullptr, 0);
    return -2;
  }
  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  return WaitExit(console);
}

std::string PrefsFolder(const std::string& home) { return home + "/.config/VXOConsole/VXOConsole Preferences"; }

std::string BE32(int32_t v) {
  const uint32_t u = uint32_t(v);
  return std::string{char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

// Starts the console on a bus without boxes (so that no box's stored
// state brings its own window layout), waits for its second loop, quits it.
// The console state file that a quit writes also holds the layout: it is
// read at the next start and would place the window after the preferences.
int RunAndQuitWithoutBoxes(const std::string& home, const std::string& errFile) {
  unlink(errFile.c_str());
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, {{"VXO_SIM_BOXES", ""}});
  if (!WaitForLog(errFile, "step 37")) {
    kill(console, SIGKILL);
    waitpid(console, nullptr, 0);
    return -2;
  }
  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  return WaitExit(console);
}

// 'MIXR'/'rect' holds the mixer window's bounds as four big-endian words,
// top, left, right, bottom; bounds stored before a start are where the
// window opens, and what the quit stores again.
TEST(VXOConsoleEndToEnd, TheMixerBoundsAreStoredTopLeftRightBottom) {
  const std::string home = FreshHome("console-e2e-mixer");
  const std::string errFile = home + "/stderr.txt";
  const std::string prefs = PrefsFolder(home) + "/VXO Console Prefs";
  const std::string header = "MIXRrect" + BE32(16);
  ASSERT_EQ(RunAndQuitWithoutBoxes(home, errFile), 0) << Read(errFile);
  std::string after = Read(prefs);
  size_t at = after.find(header);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(after.substr(at + header.size(), 16), BE32(44) + BE32(1) + BE32(400) + BE32(807));  // built-in

  // Hidden at the first quit (no box brought a mixer to show).
  const std::string show = "MIXRshow" + BE32(4);
  const size_t shown = after.find(show);
  ASSERT_NE(shown, std::string::npos);
  EXPECT_EQ(after.substr(shown + show.size(), 4), BE32(0));
  // A window shown and moved to (100, 200)-(700, 900) before the last quit.
  after.replace(shown + show.size(), 4, BE32(1));
  after.replace(at + header.size(), 16, BE32(100) + BE32(200) + BE32(900) + BE32(700));
  vxo::test::WriteFile(prefs, after);
  unlink((PrefsFolder(home) + "/VXO Console State").c_str());
  ASSERT_EQ(RunAndQuitWithoutBoxes(home, errFile), 0) << Read(errFile);
  const std::string again = Read(prefs);
  at = again.find(header);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(again.substr(at + header.size(), 16), BE32(100) + BE32(200) + BE32(900) + BE32(700));
  const size_t shownAgain = again.find(show);
  ASSERT_NE(shownAgain, std::string::npos);
  EXPECT_EQ(again.substr(shownAgain + show.size(), 4), BE32(1));
}

// A preferences file of version 2 in a folder the console may not change:
// it starts, quits on the quit event, and the file is as it was.
TEST(VXOConsoleEndToEnd, AFileOfAnotherVersionThatCannotBeReplacedIsLeftAlone) {
  const std::string home = FreshHome("console-e2e-v2");
  const std::string errFile = home + "/stderr.txt";
  vxo::test::MakeFolders(PrefsFolder(home));
  const std::string prefs = PrefsFolder(home) + "/VXO Console Prefs";
  const std::string v2 = std::string{'\0', '\2'} + "dobL" + BE32(0) + BE32(4) + BE32(1);
  vxo::test::WriteFile(prefs, v2);
  vxo::test::UnchangeableFolder locked(PrefsFolder(home));
  if (!locked.Ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
  ASSERT_EQ(RunAndQuit(home, errFile), 0) << Read(errFile);
  EXPECT_EQ(Read(prefs), v2);
  EXPECT_NE(Read(errFile).find("leaves it as it is"), std::string::npos) << Read(errFile);
}

// Under a file-size limit the quit's flush fails with an error, logged; the
// console still ends normally and the preferences file is not cut short.
TEST(VXOConsoleEndToEnd, AFileSizeLimitFailsTheFlushWithoutEndingTheConsole) {
  const std::string home = FreshHome("console-e2e-fsize");
  const std::string errFile = home + "/stderr.txt";
  vxo::test::MakeFolders(PrefsFolder(home));
  const std::string prefs = PrefsFolder(home) + "/VXO Console Prefs";
  // The limit leaves room for the log in errFile, not for the records below.
  constexpr rlim_t kLimit = 64 * 1024;
  ASSERT_EQ(RunAndQuit(home, errFile, kLimit), 0) << Read(errFile);  // writes a little
  // Records the quit will write again, together larger than the limit.
  std::string contents = Read(prefs);
  for (int i = 0; i < 10; ++i) contents += "bigR" + BE32(i) + BE32(8000) + std::string(8000, 'x');
  vxo::test::WriteFile(prefs, contents);
  ASSERT_EQ(RunAndQuit(home, errFile, kLimit), 0) << Read(errFile);
  EXPECT_EQ(Read(prefs), contents);
  EXPECT_NE(Read(errFile).find("Could not save the preferences file"), std::string::npos) << Read(errFile);
}

}  // namespace

namespace {

// The default box keeps no memory across starts: the second start meets
// it known to the console's state but holding no snapshot, and asks the
// factory-default question. A quit sent while it is up ends the console
// through its quit steps, the question ending as cancelled ("Use
// Console"), and the quit writes the state files again.
TEST(VXOConsoleEndToEnd, AQuitWhileTheFactoryDefaultQuestionIsUpEndsTheConsole) {
  const std::string home = FreshHome("console-e2e-question");
  const std::string errFile = home + "/stderr.txt";
  const std::string state = PrefsFolder(home) + "/VXO Console State";
  const std::string record = home + "/.config/VXOConsole/VXOConsoleStatev2_8000001";
  const std::vector<std::pair<std::string, std::string>> env = {{"VXO_LOG_LEVEL", "4"}};
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, env);
  ASSERT_TRUE(WaitForLog(errFile, "known -- bringing online")) << Read(errFile);
  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  ASSERT_EQ(WaitExit(console), 0) << Read(errFile);
  ASSERT_FALSE(Read(state).empty());

  unlink(errFile.c_str());
  console = Start({BinDir() + "/vxoconsole"}, home, errFile, env);
  const std::string question =
      "App-modal window opened: TRV-8/000001 is in the Factory Default state and VXO Console has a different "
      "configuration stored for the box.\\n\\nWould you like to load the state from the hardware or would you "
      "like to update the hardware with the console state? | buttons: \"Use Box\" (default; command 'ok  '), "
      "\"Use Console\" (cancel)";
  ASSERT_TRUE(WaitForLog(errFile, question)) << Read(errFile);
  unlink(state.c_str());
  unlink(record.c_str());
  sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
  const std::string err = Read(errFile);
  const size_t ended = err.find("App-modal window ended as cancelled");
  ASSERT_NE(ended, std::string::npos) << err;
  EXPECT_LT(ended, err.find("quit step 1"));
  EXPECT_NE(err.find("quit step 9"), std::string::npos) << err;
  EXPECT_EQ(Read(state).substr(0, 4), "mcns");
  EXPECT_EQ(Read(record).substr(0, 4), "cnsl");
}

}  // namespace
