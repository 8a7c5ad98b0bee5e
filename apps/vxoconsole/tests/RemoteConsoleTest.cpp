// The network remote of the running console on an emulated TRV-8: both
// sockets on one port at 127.0.0.1 and ::1, and a Python remote written
// from the packet tables (src/control/tests/remote_client.py) that plays,
// hears the play status, and sends monitor commands the console takes
// without answering. The everyday (second) start is the one looked at.
// With the monitor window up on a box record's monitor setup, the remote
// turns the volume, picks the source and mutes: the window shows each, the
// box's gains follow, and the remote hears the state the console sends.
// Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleProbes.h"
#include "MonitorRecord.h"
#include "XvfbConsoleFixture.h"

namespace {

const double kWait = double(vxo::test::kPatience.count());

// The port the console logs; 0 when it has not.
int LoggedPort(const std::string& log) {
  const std::string key = "Network remote listening on UDP port ";
  const size_t at = log.find(key);
  return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + key.size());
}

// Whether a /proc/net table lists a local address (hex, as the kernel
// writes it) with that port.
bool Listed(const std::string& table, const std::string& address, int port) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", port);
  return Read(table).find(" " + address + ":" + hex + " ") != std::string::npos;
}

// The answers a remote saw, less its own "ok"s.
std::vector<std::string> Heard(const std::string& answers) {
  std::istringstream lines(answers);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("ok", 0) != 0) got.push_back(line);
  return got;
}

class RemoteConsole : public XvfbConsoleFixture {
 protected:
  explicit RemoteConsole(const char* name = "remote-console", int width = kScreenWidth, int height = kScreenHeight)
      : XvfbConsoleFixture(name, width, height) {}
  Env ConsoleEnv() {
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_LOG_LEVEL", "4"});
    env.push_back({"VXO_SIM_BOXES", "TRV-8:1"});
    return env;
  }
  // The remote's answers to a script of its commands.
  std::string Remote(const std::string& commands) {
    const char* root = std::getenv("VXO_SOURCE_ROOT");
    const std::string script = std::string(root ? root : ".") + "/src/control/tests/remote_client.py";
    std::ofstream(home_ + "/remote.in") << commands;
    const std::string command = "/usr/bin/python3 " + script + " < " + home_ + "/remote.in";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
  }
};

}  // namespace

TEST_F(RemoteConsole, ARemoteOnLoopbackPlaysAndHearsTheStatus) {
  for (const char* start : {"first", "everyday"}) {
    SCOPED_TRACE(start);
    const std::string errFile = home_ + "/" + start + ".err";
    vxo::test::Child console({BinDir() + "/vxoconsole"}, ConsoleEnv(), home_ + "/console.out", errFile);
    ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
    const int port = LoggedPort(Read(errFile));
    ASSERT_NE(port, 0) << Read(errFile);
    EXPECT_TRUE(Listed("/proc/net/udp", "0100007F", port));
    EXPECT_TRUE(Listed("/proc/net/udp6", "00000000000000000000000001000000", port));
    EXPECT_FALSE(Listed("/proc/net/udp", "00000000", port)) << "not open to the network";
    // No daemon, or a test machine's: the remote works either way.
    const std::string p = std::to_string(port);
    // The monitor's own status (mute, dim) may reach a peer before or
    // after the play status: only the transport's lines are compared.
    const std::string answers = Remote("open r 4 " + p + "\nsend r volume -10\nsend r mute 2\nsend r play\n"
                                       "until r 20 play 1\nopen s 6 " + p +
                                       "\nsend s play\nuntil s 20 stop 1\nuntil r 20 stop 1\n");
    std::vector<std::string> transport;
    for (const std::string& line : Heard(answers))
      if (line.rfind("play ", 0) == 0 || line.rfind("stop ", 0) == 0) transport.push_back(line);
    // Nothing recorded yet: the Record Panel clears each play again, so
    // every peer hears each play followed by its stop.
    EXPECT_EQ(transport, (std::vector<std::string>{"play 1", "play 1", "stop 1", "stop 1"})) << answers;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
    EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
  }
}

namespace {

using vxo::test::FloatOf;
using vxo::test::Image;
using vxo::test::WaitUntil;

bool Has(const std::vector<std::string>& heard, const std::string& line) {
  return std::find(heard.begin(), heard.end(), line) != heard.end();
}

// Pixels of a rectangle of the snapshot (desktop coordinates) darker than
// a level on all channels.
long DarkIn(const Image& shot, int left, int top, int right, int bottom, int level) {
  long n = 0;
  for (int y = top; y < bottom && y < shot.height; ++y)
    for (int x = left; x < right && x < shot.width; ++x) {
      const uint32_t p = shot.At(x, y);
      n += int(p >> 16 & 0xFF) < level && int(p >> 8 & 0xFF) < level && int(p & 0xFF) < level;
    }
  return n;
}

// Whether the full monitor window's readout shows the figures (its "dB"
// drawn straight after them).
bool Readout(const Image& shot, const std::string& figures) {
  return vxo::test::Find(shot, 1060, 252, 1130, 284, figures, nullptr, nullptr, true);
}

// The console with the full monitor window ("MonitorControl": content at
// (900, 80), 400 x 340) over a box record with two stereo sources.
class RemoteMonitor : public RemoteConsole {
 protected:
  RemoteMonitor() : RemoteConsole("remote-monitor", 1600, 1000) {}
  Env MonitorEnv() {
    Env env = ConsoleEnv();
    for (auto& setting : env)
      if (setting.first == "VXO_SIM_BOXES") setting.second = "TRV-8:1:mem=" + home_ + "/box.mem";
    env.push_back({"VXO_SIM_TRACE", home_ + "/trace.txt"});
    env.push_back({"VXO_SNAPSHOT", home_ + "/shot.png"});
    return env;
  }
  bool Shot(pid_t console, Image* image) {
    const std::string path = home_ + "/shot.png";
    return WaitUntil(kWait, [&] { return WriteSnapshot(console, path) && vxo::test::LoadPNG(path, image); });
  }
};

}  // namespace

TEST_F(RemoteMonitor, ARemoteTurnsPicksAndMutesTheMonitorTheWindowShowsIt) {
  {
    vxo::test::Child console({BinDir() + "/vxoconsole"}, MonitorEnv(), home_ + "/first.out", home_ + "/first.err");
    ASSERT_TRUE(WaitForLog(home_ + "/first.err", "UID: 8000001 known -- bringing online")) << Read(home_ + "/first.err");
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
    EXPECT_EQ(console.Wait(kWait), 0) << Read(home_ + "/first.err");
  }
  // Two stereo sources, one stereo speaker set, -6 dB.
  const std::string section = vxo::test::PackedSection(home_, R"({"volume": -6.0,
      "sources": [{"name": "Mon", "type": 1, "uuid": "0123456789abcdef0123456789abcdef",
                   "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]},
                  {"name": "Aux", "type": 1, "uuid": "00112233445566778899aabbccddeeff",
                   "channels": [{"type": 0, "map": 4}, {"type": 2, "map": 5}]}],
      "paths": [{"name": "Mains", "type": 1, "monitorType": 1,
                 "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]}],
      "override": {"name": "Override", "type": 6, "uuid": "fedcba9876543210fedcba9876543210",
                   "channels": [{"type": 0}, {"type": 2}, {"type": 1}, {"type": 3}, {"type": 4}, {"type": 7}]}})");
  const std::string box = vxo::test::WithSection(Read(home_ + "/.config/VXOConsole/VXOConsoleStatev2_8000001"), section);
  ASSERT_FALSE(box.empty());
  const std::string imported = home_ + "/Monitored Box";
  std::ofstream(imported, std::ios::binary) << box;

  const std::string errFile = home_ + "/console.err", trace = home_ + "/trace.txt";
  vxo::test::Child console({BinDir() + "/vxoconsole"}, MonitorEnv(), home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000001 known -- bringing online")) << Read(errFile);
  const std::string port = std::to_string(LoggedPort(Read(errFile)));
  int ox = 0, oy = 0;
  ASSERT_TRUE(DesktopOrigin(ox, oy));
  Image shot;
  // The window by its key, the record read into the box, the speaker set
  // picked: the knob is live (its figures black).
  Xdotool("mousemove " + std::to_string(ox + 400) + " " + std::to_string(oy + 600) + " key super+alt+ctrl+v");
  Run(VxoAe({"vCon", "aevt", "odoc", imported}));
  ASSERT_TRUE(WaitForLog(errFile, "read the box state \"Monitored Box\" into box 0")) << Read(errFile);
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && DarkIn(shot, 912, 122, 1288, 140, 100) > 200; }));
  Xdotool("mousemove " + std::to_string(ox + 1100) + " " + std::to_string(oy + 297) + " click 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && Readout(shot, "-6.0"); }));
  vxo::test::Writes w = vxo::test::WritesSince(Read(trace), 0);
  ASSERT_FALSE(w.gains.empty());
  const std::vector<uint32_t> picked = w.gains.back();

  // -10 dB from the remote: the readout, the box's two outputs 4 dB lower,
  // and the volume sent back.
  size_t mark = Read(trace).size();
  std::vector<std::string> heard = Heard(Remote("open r 4 " + port + "\nsend r volume -10\nuntil r 20 volume -10.0\n"));
  EXPECT_TRUE(Has(heard, "volume -10.0")) << ::testing::PrintToString(heard);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && Readout(shot, "-10.0"); }));
  // The wait is for the -10 dB gains themselves: two outputs 4 dB lower,
  // the rest as they were.
  const auto lowered = [&](const std::vector<uint32_t>& gains) {
    int n = 0;
    for (size_t i = 0; i < picked.size(); ++i)
      if (gains[i] != picked[i]) {
        if (std::fabs(FloatOf(gains[i]) - (FloatOf(picked[i]) - 4.0f)) > 0.01f) return -1;
        ++n;
      }
    return n;
  };
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    w = vxo::test::WritesSince(Read(trace), mark);
    return !w.gains.empty() && lowered(w.gains.back()) == 2;
  })) << Read(errFile);

  // The second source: its segment selected, the whole state sent back.
  const long left = DarkIn(shot, 912, 122, 1098, 140, 100), right = DarkIn(shot, 1102, 122, 1288, 140, 100);
  EXPECT_GT(left, right);
  heard = Heard(Remote("open r 4 " + port + "\nsend r source 1\nuntil r 20 source 1\n"));
  for (const char* line : {"source 1", "volume -10.0", "mute 0", "dim 0"})
    EXPECT_TRUE(Has(heard, line)) << line << ": " << ::testing::PrintToString(heard);
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &shot) && DarkIn(shot, 1102, 122, 1288, 140, 100) > left / 2 &&
           DarkIn(shot, 912, 122, 1098, 140, 100) < left / 2;
  })) << DarkIn(shot, 912, 122, 1098, 140, 100) << " " << DarkIn(shot, 1102, 122, 1288, 140, 100);

  // Mute (any byte but 0): its box checked, the outputs silent, the mute
  // sent back as 1.
  const long unchecked = DarkIn(shot, 912, 186, 934, 208, 100);
  mark = Read(trace).size();
  heard = Heard(Remote("open r 4 " + port + "\nsend r mute 2\nuntil r 20 mute 1\n"));
  EXPECT_TRUE(Has(heard, "mute 1")) << ::testing::PrintToString(heard);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && DarkIn(shot, 912, 186, 934, 208, 100) > unchecked + 10; }))
      << unchecked;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    w = vxo::test::WritesSince(Read(trace), mark);
    int silent = 0;
    if (!w.gains.empty())
      for (uint32_t word : w.gains.back()) silent += std::isinf(FloatOf(word)) && FloatOf(word) < 0;
    return silent == 2;
  })) << Read(errFile);

  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}
