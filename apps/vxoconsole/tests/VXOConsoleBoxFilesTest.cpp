// The console's state files, stored boxes mapped onto connected ones and
// unreadable files, in the real console on emulated boxes, driven by
// vxo-ae and read in the files it writes and its log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ProgramFiles.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

int Mode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

std::string Config(const std::string& home) { return home + "/.config/VXOConsole"; }
std::string StateFile(const std::string& home) { return Config(home) + "/VXOConsole Preferences/VXO Console State"; }
std::string BoxFile(const std::string& home, const char* uid) { return Config(home) + "/VXOConsoleStatev2_" + uid; }

void Quit(const std::string& home, pid_t console) {
  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0);
}

// The console opens a file as the Finder's open event asks; the hook
// answers 1020 for a console file, which vxo-ae reports, whatever the read did.
void Open(const std::string& home, const std::string& file) {
  pid_t opener = Start(VxoAe({"vCon", "aevt", "odoc", file}), home, "");
  WaitExit(opener);
}

// The console, its log at level 4 so that the model's units show as they
// come online.
pid_t StartConsole(const std::string& home, const std::string& errFile, Env env) {
  unlink(errFile.c_str());
  env.push_back({"VXO_LOG_LEVEL", "4"});
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, env);
  EXPECT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  return console;
}

// The gain of the first input block ('inpp') after the record of the
// first box in bytes, as the record stores it (a big-endian double).
size_t FirstInputGainAt(const std::string& bytes) {
  const size_t record = bytes.find("cnsl");
  const size_t block = record == std::string::npos ? record : bytes.find("inpp", record);
  return block == std::string::npos ? block : block + 8;
}
double GainAt(const std::string& bytes, size_t at) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = u << 8 | uint8_t(bytes[at + i]);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
void SetGainAt(std::string& bytes, size_t at, double gain) {
  uint64_t u;
  std::memcpy(&u, &gain, 8);
  for (int i = 7; i >= 0; --i, u >>= 8) bytes[at + i] = char(u & 0xFF);
}

TEST(VXOConsoleBoxFiles, TheQuitWritesTheStateAndEveryBoxsFilePrivately) {
  const std::string home = FreshHome("console-e2e-quit-files");
  const std::string errFile = home + "/stderr.txt";
  pid_t console = StartConsole(home, errFile, {{"VXO_SIM_BOXES", "TRV-8:1,TRV-8:2"}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000002 known -- bringing online")) << Read(errFile);
  Quit(home, console);
  const std::string state = Read(StateFile(home));
  ASSERT_GE(state.size(), 12u) << Read(errFile);
  EXPECT_EQ(state.substr(0, 4), "mcns");
  EXPECT_NE(state.find("<QVAR"), std::string::npos);
  EXPECT_EQ(Mode(StateFile(home)), 0600);
  for (const char* uid : {"8000001", "8000002"}) {
    EXPECT_EQ(Read(BoxFile(home, uid)).substr(0, 4), "cnsl") << uid;
    EXPECT_EQ(Mode(BoxFile(home, uid)), 0600) << uid;
  }
}

// A state saved with box 1 alone, opened by a console that has only box 2:
// box 1 maps onto box 2 without a sheet and box 2 takes box 1's state.
// Box 2's own record, opened, goes into the selected box only.
TEST(VXOConsoleBoxFiles, AStoredBoxMapsOntoTheOnlyConnectedBox) {
  const std::string first = FreshHome("console-e2e-map-first");
  std::string errFile = first + "/stderr.txt";
  pid_t console = StartConsole(first, errFile, {{"VXO_SIM_BOXES", "TRV-8:1"}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000001 known -- bringing online")) << Read(errFile);
  Quit(first, console);
  std::string document = Read(StateFile(first));
  const size_t at = FirstInputGainAt(document);
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(GainAt(document, at), 2.0);
  SetGainAt(document, at, 2.0);  // +6 dB on input 1
  const std::string path = first + "/One Box.cnsl";
  vxo::test::WriteFile(path, document);

  const std::string second = FreshHome("console-e2e-map-second");
  errFile = second + "/stderr.txt";
  console = StartConsole(second, errFile, {{"VXO_SIM_BOXES", "TRV-8:2"}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000002 known -- bringing online")) << Read(errFile);
  Open(second, path);
  EXPECT_TRUE(WaitForLog(errFile, "VXOBoxMappingWindow: 1 of 1 stored boxes to map")) << Read(errFile);
  EXPECT_TRUE(WaitForLog(errFile, "mappings recorded for 1 stored boxes")) << Read(errFile);
  Quit(second, console);
  const std::string log = Read(errFile);
  EXPECT_EQ(log.find("Sheet opened"), std::string::npos);
  EXPECT_EQ(log.find("no readable console state"), std::string::npos) << log;
  const std::string record = Read(BoxFile(second, "8000002"));
  const size_t gain = FirstInputGainAt(record);
  ASSERT_NE(gain, std::string::npos);
  EXPECT_EQ(GainAt(record, gain), 2.0);
}

// Two candidates: the sheet is shown (and drawn in the snapshot); a quit
// while it is up ends it as cancelled: nothing mapped, nothing loaded.
TEST(VXOConsoleBoxFiles, WithTwoCandidatesTheSheetShowsAndAQuitCancelsIt) {
  const std::string first = FreshHome("console-e2e-sheet-first");
  std::string errFile = first + "/stderr.txt";
  pid_t console = StartConsole(first, errFile, {{"VXO_SIM_BOXES", "TRV-8:1"}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000001 known -- bringing online")) << Read(errFile);
  Quit(first, console);
  std::string document = Read(StateFile(first));
  const size_t at = FirstInputGainAt(document);
  ASSERT_NE(at, std::string::npos);
  SetGainAt(document, at, 2.0);
  const std::string path = first + "/One Box.cnsl";
  vxo::test::WriteFile(path, document);

  const std::string second = FreshHome("console-e2e-sheet-second");
  errFile = second + "/stderr.txt";
  const std::string snapshot = second + "/sheet.png";
  console = StartConsole(second, errFile, {{"VXO_SIM_BOXES", "TRV-8:2,TRV-8:3"}, {"VXO_SNAPSHOT", snapshot}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000003 known -- bringing online")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000002 known -- bringing online")) << Read(errFile);
  Open(second, path);
  ASSERT_TRUE(WaitForLog(errFile, "Sheet opened: Map Stored Boxes")) << Read(errFile);
  kill(console, SIGUSR1);
  bool drawn = false;
  for (vxo::test::Patience p; p.Left() && !drawn;) {
    drawn = Read(snapshot).compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(drawn);
  Quit(second, console);
  const std::string log = Read(errFile);
  EXPECT_EQ(log.find("mappings recorded"), std::string::npos) << log;
  for (const char* uid : {"8000002", "8000003"}) {
    const std::string record = Read(BoxFile(second, uid));
    const size_t gain = FirstInputGainAt(record);
    ASSERT_NE(gain, std::string::npos) << uid;
    EXPECT_NE(GainAt(record, gain), 2.0) << uid;
  }
}

// A cut console document and a cut box record are reported, change
// nothing, and the console runs on and quits as always.
// A card box's own record opened again while the mixer mixes on its card:
// the mixer keeps its plug-ins, and the console idles on and quits.
TEST(VXOConsoleBoxFiles, ACardBoxsRecordImportedUnderTheMixerKeepsTheMixer) {
  const std::string home = FreshHome("console-e2e-card-record");
  const std::string errFile = home + "/stderr.txt";
  const Env env = {{"VXO_SIM_BOXES", "TRV-8:1:card=1"}};
  pid_t console = StartConsole(home, errFile, env);
  ASSERT_TRUE(WaitForLog(errFile, "known -- bringing online")) << Read(errFile);
  Quit(home, console);
  const std::string record = Read(BoxFile(home, "8000001"));
  ASSERT_EQ(record.substr(0, 4), "cnsl") << Read(errFile);
  const std::string path = home + "/Card Box.cnsl";
  vxo::test::WriteFile(path, record);

  console = StartConsole(home, errFile, env);
  ASSERT_TRUE(WaitForLog(errFile, "known -- bringing online")) << Read(errFile);
  for (int i = 0; i < 2; ++i) {
    Open(home, path);
    ASSERT_TRUE(WaitForLog(errFile, "read the box state")) << Read(errFile);
  }
  // Idle ticks meter the mixer on the card (a freed plug-in would be read).
  const size_t mark = Read(errFile).size();
  for (vxo::test::Patience p(std::chrono::seconds(3)); p.Left();)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(waitpid(console, nullptr, WNOHANG), 0) << Read(errFile).substr(mark);
  Quit(home, console);
}

TEST(VXOConsoleBoxFiles, UnreadableFilesAreReportedAndTheConsoleRunsOn) {
  const std::string home = FreshHome("console-e2e-unreadable");
  const std::string errFile = home + "/stderr.txt";
  const std::string answers = home + "/answers.txt";
  vxo::test::WriteFile(answers, "item 1\nitem 1\n");  // the two reports
  pid_t console = StartConsole(home, errFile, {{"VXO_SIM_BOXES", "TRV-8:1:mem=" + home + "/box.mem"}, {"VXO_ANSWERS", answers}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000001 known -- bringing online")) << Read(errFile);
  Quit(home, console);
  const std::string state = Read(StateFile(home));
  const std::string record = Read(BoxFile(home, "8000001"));
  ASSERT_GT(state.size(), 100u);
  ASSERT_GT(record.size(), 100u);
  vxo::test::WriteFile(home + "/cut.cnsl", state.substr(0, state.size() / 2));
  vxo::test::WriteFile(home + "/cut box", record.substr(0, record.size() / 2));

  console = StartConsole(home, errFile, {{"VXO_SIM_BOXES", "TRV-8:1:mem=" + home + "/box.mem"}, {"VXO_ANSWERS", answers}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000001 known -- bringing online")) << Read(errFile);
  Open(home, home + "/cut.cnsl");
  EXPECT_TRUE(WaitForLog(errFile, "no readable console state")) << Read(errFile);
  Open(home, home + "/cut box");
  EXPECT_TRUE(WaitForLog(errFile, "The file \"cut box\" holds no readable console state")) << Read(errFile);
  Quit(home, console);
  EXPECT_EQ(Read(errFile).find("Factory Default"), std::string::npos);  // the box kept its memory
  // The quit wrote the box's state as the box had it, whole.
  EXPECT_EQ(Read(BoxFile(home, "8000001")).size(), record.size());
}

}  // namespace
