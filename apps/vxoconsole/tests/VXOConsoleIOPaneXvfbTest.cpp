// The running console's I/O pane under a private Xvfb server: on an
// emulated 4774 the power-mode key (Command-Option-Control-P,
// Ctrl-Alt-Super-P on a PC keyboard) poses the high-power question, whose
// scripted answer decides the power-mode frame the box receives; on an
// emulated TRV-8 the first input's preset popup saves, marks and recalls
// the channel's settings, by mouse, and a gain moved after them and a window
// shown reach the box's snapshot while the console runs, which a start
// after a kill reads. Skipped when Xvfb or xdotool is not installed
// (scripts/deps.sh installs them).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::OnPath;
using vxo::test::WaitUntil;
using vxo::test::Xvfb;

const double kWait = double(vxo::test::kPatience.count());

// The FCP frame of power mode m (code 15) as the bus trace writes it.
std::string PowerModeFrame(int m) { return " e00ac4a2 0000000f 0000000" + std::to_string(m); }

class IOPaneOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    // One home a test, as the shards run at the same time; a short one, for
    // the Apple-event socket's path.
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    home_ = FreshHome(("xvfb-io-" + test.substr(0, 8)).c_str());
  }
  vxo::test::ChildEnv Env() const {
    vxo::test::ChildEnv env = {{"DISPLAY", xvfb_.Display()},
                               {"WAYLAND_DISPLAY", ""},
                               {"VXO_DISPLAY", ""},
                               {"VXO_SCREEN", "1280x1024"},
                               {"HOME", home_},
                               {"XDG_CONFIG_HOME", home_ + "/.config"},
                               {"XDG_RUNTIME_DIR", home_ + "/run"}};
    for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
    return env;
  }
  // The desktop's window on the X screen, once it is there ("" when not).
  std::string DesktopWindow() {
    std::string id;
    WaitUntil(kWait, [&] {
      std::stringstream ids(Run({"xdotool", "search", "--name", "^VXOConsole$"}));
      return bool(std::getline(ids, id)) && !id.empty();
    });
    return id;
  }
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    const std::string out = home_ + "/tool.out";
    Child tool(args, Env(), out, home_ + "/tool.err");
    const int s = tool.Wait(kWait);
    if (status != nullptr) *status = s;
    return Read(out);
  }
  Xvfb xvfb_{"1280x1024"};  // room for the whole console window
  std::string home_;
};

TEST_F(IOPaneOnTheDesktop, ThePowerModeKeyAsksAndItemTwoSwitchesHighPowerOn) {
  const std::string answers = home_ + "/answers", trace = home_ + "/bus.trace", err = home_ + "/console.err";
  std::ofstream(answers) << "item 2\n";
  vxo::test::ChildEnv env = Env();
  env.push_back({"VXO_SIM_BOXES", "4774:1"});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_ANSWERS", answers});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_LOG_LEVEL", "4"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", err);
  // The model has the box once it brings it online.
  ASSERT_TRUE(WaitForLog(err, "bringing online")) << Read(err);
  const std::string window = DesktopWindow();
  ASSERT_FALSE(window.empty());
  int status = 0;
  Run({"xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+alt+super+p"}, &status);
  EXPECT_EQ(status, 0) << Read(home_ + "/tool.err");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Read(trace).find(PowerModeFrame(1)) != std::string::npos; }))
      << Read(err);
  EXPECT_NE(Read(err).find("High Power Mode"), std::string::npos);
  EXPECT_EQ(Run({BinDir() + "/vxo-ae", "-t", std::to_string(int(kWait)), "vCon", "aevt", "quit"}), "ok\n");
  EXPECT_EQ(console.Wait(kWait), 0) << Read(err);
}

// The first input's preset readout: the topmost black fill exactly 59
// pixels wide left of x 400, with the level popup's as wide 18 rows below.
bool FindInputPresetBox(const Image& shot, int* left, int* top) {
  auto run = [&](int x, int y) {
    int n = 0;
    while (x + n < shot.width && shot.At(x + n, y) == 0) ++n;
    return n;
  };
  for (int y = 30; y + 18 < shot.height; ++y)
    for (int x = 1; x < 400; ++x)
      if (shot.At(x - 1, y) != 0 && shot.At(x, y) == 0 && run(x, y) == 59 && shot.At(x - 1, y + 18) != 0 &&
          run(x, y + 18) == 59) {
        *left = x;
        *top = y;
        return true;
      }
  return false;
}

TEST_F(IOPaneOnTheDesktop, AnInputPresetIsSavedMarkedWhenTheGainMovesAndRecalledToTheBox) {
  const std::string answers = home_ + "/answers", trace = home_ + "/bus.trace", err = home_ + "/console.err",
                    snapshot = home_ + "/shot.png", data = home_ + "/data";
  // The Preferences sheet that brings the console window forward is
  // cancelled; the name of the new preset is typed.
  std::ofstream(answers) << "cancel\ntext Loud\n";
  vxo::test::ChildEnv env = Env();
  env.push_back({"XDG_DATA_HOME", data});
  // The box keeps its memory, the state snapshot with it, in a file.
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:mem=" + home_ + "/box.mem"});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_ANSWERS", answers});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_LOG_LEVEL", "3"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", err);
  ASSERT_TRUE(WaitForLog(err, "step 37")) << Read(err);
  const std::string window = DesktopWindow();
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // The Preferences sheet hangs from the console window, which so comes in
  // front of the mixer window.
  Run({"xdotool", "windowfocus", "--sync", window, "key", "ctrl+comma"});
  ASSERT_TRUE(WaitForLog(err, "Sheet opened: ")) << Read(err);

  auto shoot = [&](Image* shot) { return WriteSnapshot(console.Pid(), snapshot) && LoadPNG(snapshot, shot); };
  Image shot;
  int left = -1, top = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return shoot(&shot) && FindInputPresetBox(shot, &left, &top); }))
      << "no input preset readout on the screen\n"
      << Read(err);
  // The desktop window's place on the X screen.
  int dx = 0, dy = 0;
  {
    std::stringstream g(Run({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(g, line);) {
      std::sscanf(line.c_str(), "X=%d", &dx);
      std::sscanf(line.c_str(), "Y=%d", &dy);
    }
  }
  auto readout = [&](const Image& s) {
    std::vector<uint32_t> p;
    for (int y = top; y < top + 12; ++y)
      for (int x = left; x < left + 59; ++x) p.push_back(s.At(x, y));
    return p;
  };
  auto xdotool = [&](const std::string& commands) {
    std::vector<std::string> args{"xdotool"};
    std::stringstream words(commands);
    for (std::string w; words >> w;) args.push_back(w);
    int status = 0;
    Run(args, &status);
    EXPECT_EQ(status, 0) << commands;
  };
  auto at = [&](int x, int y) { return std::to_string(dx + x) + " " + std::to_string(dy + y); };
  // The menu opens with its factory-default item (13) at the readout's
  // corner: items of 18 rows, separators of 8; Save As (2) is 151 rows up
  // from there, the first category (14) 25 rows down.
  const int h = left + 1, v = top + 1;
  const std::string press = "mousemove " + at(h + 20, v + 5) + " sleep 0.3 mousedown 1 sleep 0.5 ";

  // Save As: "Loud" in the new category "Default".
  xdotool(press + "mousemove " + at(h + 30, v - 151) + " sleep 0.3 mouseup 1");
  const std::string file = data + "/VXOConsole/Parameter Library/Inputs/Default/Loud";
  ASSERT_TRUE(WaitUntil(kWait, [&] { return access(file.c_str(), R_OK) == 0; })) << Read(err);
  // Read back by Python's own struct: "plib", version 1, magic 'inpp', one
  // 44-byte block of that magic, the name, "bilp".
  Child python({"/usr/bin/python3", "-c",
                "import struct,sys\n"
                "b=open(sys.argv[1],'rb').read()\n"
                "tag,ver,magic,count,size=struct.unpack('>4sH4sII',b[:18])\n"
                "blockmagic=b[22:26]\n"
                "n,=struct.unpack('>I',b[14+size:18+size])\n"
                "name=b[18+size:18+size+n]\n"
                "ok=(tag,ver,magic,count,size,blockmagic,name,b[18+size+n],b[-4:])==(b'plib',1,b'inpp',1,44,b'inpp',b'Loud',0,b'bilp')\n"
                "print(len(b), ok)\n"
                "sys.exit(0 if ok else 1)\n",
                file},
               env, home_ + "/python.out", home_ + "/python.err");
  EXPECT_EQ(python.Wait(kWait), 0) << Read(home_ + "/python.out") << Read(home_ + "/python.err");
  Image saved;
  ASSERT_TRUE(shoot(&saved));
  const std::vector<std::string> before = InputOneGains(Read(trace));
  ASSERT_FALSE(before.empty());

  // How often the console has pushed its state into the box.
  auto pushes = [&] {
    const std::string log = Read(err), pushed = "state pushed to the boxes";
    size_t n = 0;
    for (size_t at = log.find(pushed); at != std::string::npos; at = log.find(pushed, at + 1)) ++n;
    return n;
  };
  const size_t beforeFirstDrag = pushes();
  // The gain knob (28 right, 64 below the readout's corner) dragged up: the
  // box has another gain, and the name turns italic; the console state with
  // it is pushed into the box.
  xdotool("mousemove " + at(left + 28, top + 64) + " sleep 0.2 mousedown 1 sleep 0.1 mousemove " +
          at(left + 28, top + 54) + " sleep 0.1 mousemove " + at(left + 28, top + 40) + " sleep 0.2 mouseup 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    const auto gains = InputOneGains(Read(trace));
    return !gains.empty() && gains.back() != before.back();
  })) << "the gain did not reach the box";
  Image moved;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot(&moved) && readout(moved) != readout(saved); }))
      << "the preset's name does not change its type";
  ASSERT_TRUE(WaitUntil(kWait, [&] { return pushes() > beforeFirstDrag; })) << Read(err);

  const size_t beforeRecall = pushes();
  // The preset chosen from its category's submenu: the saved gain goes to
  // the box again, the name is plain again.
  xdotool(press + "mousemove " + at(h + 30, v + 25) + " sleep 0.6 mousemove " + at(h + 120, v + 25) +
          " sleep 0.2 mousemove " + at(h + 220, v + 25) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const auto gains = InputOneGains(Read(trace));
    return !gains.empty() && gains.back() == before.back();
  })) << "the saved gain did not come back to the box";
  Image recalled;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot(&recalled) && readout(recalled) == readout(saved); }));
  vxo::test::WriteFile(home_ + "/recalled.png", Read(snapshot));
  // The recall, a change of the console state, is pushed into the box.
  ASSERT_TRUE(WaitUntil(kWait, [&] { return pushes() > beforeRecall; })) << Read(err);

  // The monitor window shown by its key: the windows' visibility travels in
  // the console state, so it is pushed too.
  const size_t beforeShow = pushes();
  xdotool("mousemove " + at(400, 600) + " key super+alt+ctrl+v");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return pushes() > beforeShow; })) << "showing a window pushed nothing";

  // The gain knob dragged down this time: the box's memory, the snapshot
  // the next start takes, changes with the push after it.
  const std::string memory = home_ + "/box.mem", held = Read(memory);
  ASSERT_FALSE(held.empty());
  const std::string recalledGain = InputOneGains(Read(trace)).back();
  const size_t beforeDrag = pushes();
  xdotool("mousemove " + at(left + 28, top + 64) + " sleep 0.2 mousedown 1 sleep 0.1 mousemove " +
          at(left + 28, top + 74) + " sleep 0.1 mousemove " + at(left + 28, top + 84) + " sleep 0.2 mouseup 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    const auto gains = InputOneGains(Read(trace));
    return !gains.empty() && gains.back() != recalledGain;
  })) << "the gain did not reach the box";
  ASSERT_TRUE(WaitUntil(kWait, [&] { return pushes() > beforeDrag; })) << Read(err);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Read(memory) != held; })) << "the box's memory kept the older state";

  // Killed: no quit step writes anything. The next start, with no state
  // file, reads the state from the box's memory (the box's own gains stand:
  // the emulated box starts with fresh gain registers, so the console's
  // read of the panel, not its snapshot, gives them).
  kill(console.Pid(), SIGKILL);
  console.Wait(kWait);
  const std::string againErr = home_ + "/again.err";
  std::ofstream(home_ + "/again.answers") << "";
  for (auto& setting : env) {
    if (setting.first == "VXO_SIM_TRACE") setting.second = home_ + "/again.trace";
    if (setting.first == "VXO_ANSWERS") setting.second = home_ + "/again.answers";
    if (setting.first == "VXO_LOG_LEVEL") setting.second = "4";
  }
  Child second({BinDir() + "/vxoconsole"}, env, home_ + "/again.out", againErr);
  EXPECT_TRUE(WaitForLog(againErr, "ReadDataFromStream")) << Read(againErr);
  EXPECT_EQ(Run({BinDir() + "/vxo-ae", "-t", std::to_string(int(kWait)), "vCon", "aevt", "quit"}), "ok\n");
  EXPECT_EQ(second.Wait(kWait), 0) << Read(againErr);
}

}  // namespace
