// Two runs of the real console on one emulated box that keeps its memory
// in a file (mem=PATH): the first leaves its state in the box and in the
// state files at quit; the second reads the state files at start-up and
// meets the box with the snapshot the first left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ProgramFiles.h"

namespace {

uint32_t LE32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// The quads a box memory file keeps: its magic, version, count, then
// (quad, value) pairs.
std::map<uint32_t, uint32_t> BoxMemory(const std::string& path) {
  const std::string s = Read(path);
  std::map<uint32_t, uint32_t> quads;
  if (s.size() < 12 || LE32(s, 0) != 0x564D4D42) return quads;
  const uint32_t n = LE32(s, 8);
  for (uint32_t i = 0; i < n && 12 + 8 * size_t(i) + 8 <= s.size(); ++i)
    quads[LE32(s, 12 + 8 * i)] = LE32(s, 16 + 8 * i);
  return quads;
}

struct Snapshot {
  uint64_t stamp = 0;
  std::vector<uint32_t> block;
};

// The snapshot the information block at 0xD024 names; empty without 'snap'.
Snapshot SnapshotIn(const std::map<uint32_t, uint32_t>& quads) {
  Snapshot s;
  auto q = [&](uint32_t at) {
    auto it = quads.find(at);
    return it == quads.end() ? 0u : it->second;
  };
  if (q(0xD024) != 0x736E6170) return s;
  s.stamp = uint64_t(q(0xD028)) << 32 | q(0xD027);
  for (uint32_t i = 0; i < q(0xD026); ++i) s.block.push_back(q(q(0xD025) + i));
  return s;
}

int Mode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void Quit(const std::string& home, pid_t console) {
  pid_t sender = Start(VxoAe({"vCon", "aevt", "quit"}), home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0);
}

TEST(VXOConsoleState, TheStateSurvivesARestartInTheFilesAndInTheBox) {
  const std::string home = FreshHome("console-e2e-state");
  const std::string errFile = home + "/stderr.txt", mem = home + "/box.mem";
  const std::vector<std::pair<std::string, std::string>> env = {{"VXO_SIM_BOXES", "TRV-8:1:mem=" + mem},
                                                                {"VXO_LOG_LEVEL", "4"}};

  // First run: the box joins, the model pushes its state into it, quit.
  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, env);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  Snapshot first;
  for (int i = 0; i < 2000 && first.block.empty(); ++i) {
    first = SnapshotIn(BoxMemory(mem));
    if (first.block.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Quit(home, console);
  first = SnapshotIn(BoxMemory(mem));
  ASSERT_GE(first.block.size(), 2u) << Read(errFile);
  EXPECT_NE(first.stamp, 0u);

  // The block as it lies in the box: word 0 the stream's length, then the
  // stream compressed, in the console's (little-endian) order.
  std::string bytes;
  for (uint32_t w : first.block)
    for (int k = 0; k < 4; ++k) bytes.push_back(char(w >> (8 * k)));
  const std::string blockFile = home + "/block.bin";
  vxo::test::WriteFile(blockFile, bytes);
  const std::string check = home + "/check.txt";
  const std::string script =
      "import sys,struct,zlib\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "n=struct.unpack('<I',b[:4])[0]\n"
      "d=zlib.decompressobj()\n"
      "s=d.decompress(b[4:])\n"
      "ok=d.eof and len(s)==n and s[:12]==b'mcns'+struct.pack('>II',1,1) and b'QVAR' in s and b'bc' in s\n"
      "open(sys.argv[2],'w').write('ok' if ok else 'bad %d %d' % (len(s), n))\n";
  vxo::test::WriteFile(home + "/check.py", script);
  pid_t python = Start({"/usr/bin/python3", home + "/check.py", blockFile, check}, home, "");
  ASSERT_EQ(WaitExit(python), 0);
  EXPECT_EQ(Read(check), "ok");

  // The state files of the quit.
  const std::string state = home + "/.config/VXOConsole/VXOConsole Preferences/VXO Console State";
  const std::string record = home + "/.config/VXOConsole/VXOConsoleStatev2_8000001";
  const std::string text = Read(state);
  ASSERT_GE(text.size(), 12u) << Read(errFile);
  EXPECT_EQ(text.substr(0, 12), std::string("mcns\0\0\0\1\0\0\0\1", 12));
  EXPECT_NE(text.find("<QVAR"), std::string::npos);
  EXPECT_EQ(text.find("\"bc\""), std::string::npos);
  EXPECT_EQ(Mode(state), 0600);
  EXPECT_EQ(Read(record).substr(0, 4), "cnsl");
  EXPECT_EQ(Mode(record), 0600);

  // Second run: the box comes back with the first run's snapshot, and the
  // console state is read at start-up, before the box joins.
  ASSERT_EQ(SnapshotIn(BoxMemory(mem)).block, first.block);
  unlink(errFile.c_str());
  console = Start({BinDir() + "/vxoconsole"}, home, errFile, env);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  EXPECT_TRUE(WaitForLog(errFile, "known -- bringing online")) << Read(errFile);
  Quit(home, console);
  const std::string err = Read(errFile);
  const size_t read = err.find("read the console state");
  ASSERT_NE(read, std::string::npos) << err;
  EXPECT_NE(err.find("(1 units)", read), std::string::npos);
  EXPECT_LT(read, err.find("step 36"));
  EXPECT_EQ(err.find("adding new unit"), std::string::npos);
}

// Ended from outside, the console quits as the quit event has it: its quit
// steps run and its state files are written.
TEST(VXOConsoleState, TerminationSignalsQuitWithTheStateFiles) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string home = FreshHome(signal == SIGTERM ? "console-e2e-sigterm" : "console-e2e-sigint");
    const std::string errFile = home + "/stderr.txt";
    pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile, {{"VXO_SIM_BOXES", "TRV-8:1"}});
    ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
    kill(console, signal);
    EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
    EXPECT_NE(Read(errFile).find("quit step"), std::string::npos) << Read(errFile);
    const std::string state = home + "/.config/VXOConsole/VXOConsole Preferences/VXO Console State";
    EXPECT_EQ(Read(state).substr(0, 4), "mcns");
  }
}

}  // namespace
