// The console's state files, stored boxes mapped onto connected ones and
// unreadable files, in the real console on emulated boxes, driven by
// vxo-ae and read in the files it writes and its log; the mapping sheet
// under Xvfb by the mouse, seen in the snapshot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"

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

// The sheet on a desktop under Xvfb, driven by the mouse.
class BoxMappingSheet : public XvfbConsoleFixture {
 protected:
  BoxMappingSheet() : XvfbConsoleFixture("box-mapping") {}
  Env Desktop(const Env& own) const {
    Env env = ProgramEnv();
    for (const auto& setting : own) env.push_back(setting);
    return env;
  }
};

// Two candidates: the sheet is shown; its popup, pressed, draws its menu
// over the button ("Not Mapped" on it, the candidates below), and the box
// the mouse is released on is shown and, by OK, takes the stored box's
// state. The sheet again, on a fresh console: a quit while it is up ends
// it as cancelled, nothing mapped, nothing loaded.
TEST_F(BoxMappingSheet, WithTwoCandidatesThePopupChoosesAndAQuitCancels) {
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

  errFile = home_ + "/stderr.txt";
  const std::string snapshot = home_ + "/sheet.png";
  console = StartConsole(home_, errFile, Desktop({{"VXO_SIM_BOXES", "TRV-8:2,TRV-8:3"}, {"VXO_SNAPSHOT", snapshot}}));
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000003 known -- bringing online")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000002 known -- bringing online")) << Read(errFile);
  int ox = 0, oy = 0;
  ASSERT_TRUE(DesktopOrigin(ox, oy));
  Open(home_, path);
  ASSERT_TRUE(WaitForLog(errFile, "Sheet opened: Map Stored Boxes")) << Read(errFile);
  // The first row's popup (240 wide), found by its text.
  vxo::test::Image shot;
  int px = -1, py = -1;
  ASSERT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] {
    return Shoot(console, snapshot, &shot) && vxo::test::Find(shot, 0, 0, shot.width, shot.height, "Not Mapped", &px, &py);
  })) << "the sheet does not show";
  auto xy = [&](int x, int y) { return std::to_string(ox + x) + " " + std::to_string(oy + y); };
  Xdotool("mousemove " + xy(px + 10, py + 6) + " sleep 0.3 mousedown 1");
  // "Not Mapped" lit on the button's row (white on the highlight), the
  // candidates on the rows below.
  const auto lit = [&] {
    long n = 0;
    for (int y = py - 2; y < py + 12; ++y)
      for (int x = px - 10; x < px + 200; ++x) n += (shot.At(x, y) & 0xFFFFFF) == 0x3B6FD6;
    return n;
  };
  int cx = -1, cy = -1;
  EXPECT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] {
    return Shoot(console, snapshot, &shot) && lit() > 1000 &&
           vxo::test::Find(shot, px - 40, py + 10, px + 260, py + 100, "TRV-8/000002") &&
           vxo::test::Find(shot, px - 40, py + 10, px + 260, py + 100, "TRV-8/000003", &cx, &cy);
  })) << "no menu while the popup is pressed";
  Xdotool("mousemove " + xy(cx + 10, cy + 6) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] {
    return Shoot(console, snapshot, &shot) && vxo::test::Find(shot, px - 20, py - 10, px + 230, py + 24, "TRV-8/000003") && lit() == 0 &&
           !vxo::test::Find(shot, px - 40, py + 10, px + 260, py + 100, "TRV-8/000002");
  })) << "the popup does not show the box chosen";
  int kx = -1, ky = -1;
  ASSERT_TRUE(vxo::test::Find(shot, px, py + 200, px + 300, py + 280, "OK", &kx, &ky));
  Xdotool("mousemove " + xy(kx + 6, ky + 6) + " sleep 0.2 click 1");
  EXPECT_TRUE(WaitForLog(errFile, "mappings recorded for 1 stored boxes")) << Read(errFile);
  Quit(home_, console);
  const std::string record3 = Read(BoxFile(home_, "8000003")), record2 = Read(BoxFile(home_, "8000002"));
  ASSERT_NE(FirstInputGainAt(record3), std::string::npos);
  ASSERT_NE(FirstInputGainAt(record2), std::string::npos);
  EXPECT_EQ(GainAt(record3, FirstInputGainAt(record3)), 2.0) << "the box chosen does not hold the stored state";
  EXPECT_NE(GainAt(record2, FirstInputGainAt(record2)), 2.0);

  const std::string third = FreshHome("console-e2e-sheet-third");
  errFile = third + "/stderr.txt";
  console = StartConsole(third, errFile, {{"VXO_SIM_BOXES", "TRV-8:2,TRV-8:3"}});
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000003 known -- bringing online")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000002 known -- bringing online")) << Read(errFile);
  Open(third, path);
  ASSERT_TRUE(WaitForLog(errFile, "Sheet opened: Map Stored Boxes")) << Read(errFile);
  Quit(third, console);
  const std::string log = Read(errFile);
  EXPECT_EQ(log.find("mappings recorded"), std::string::npos) << log;
  for (const char* uid : {"8000002", "8000003"}) {
    const std::string record = Read(BoxFile(third, uid));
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
