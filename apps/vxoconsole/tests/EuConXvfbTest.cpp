// EuCon in the running console on Xvfb, with a TRV-8 and its card and the
// mixer window shown: off, the library is not even loaded; switched on in
// the preferences sheet with the mouse, the node is published at once, and
// a program of ours (eucon_peer.py) plays the surface on the library's
// socket: strip 0's mute and fader reach the box's crosspoints and the
// fader on screen, the stop switch stops the transport and the surface
// reads the lamps back. Started again, the stored switch publishes the node
// without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleProbes.h"
#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
// The preferences sheet ("ControlSurfacePrefs"): the EuCon box and OK
// (top, left, bottom, right).
constexpr int kEuConTop = 216, kEuConLeft = 16, kEuConBottom = 234;
constexpr int kOkTop = 426, kOkLeft = 392, kOkBottom = 446, kOkRight = 480;
// The mixer window at its place on a 1024 x 768 screen: the middle of the
// first strip's fader, the strips' pitch and the fader's travel.
constexpr int kFaderX = 28, kStripPitch = 50, kTravelTop = 530, kTravelBottom = 720;

// The first row of a fader's cap (light, where the slot is dark) in the
// column, or -1.
int CapTop(const Image& shot, int x) {
  for (int y = kTravelTop; y < std::min(kTravelBottom, shot.height); ++y) {
    const uint32_t p = shot.At(x, y);
    if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 200) return y;
  }
  return -1;
}

class EuConXvfbTest : public XvfbConsoleFixture {
 protected:
  EuConXvfbTest() : XvfbConsoleFixture("xvfb-eucon") {}
  // The peer's answers to the commands, one line each.
  std::string Peer(const std::string& socket, const std::vector<std::string>& commands) {
    std::vector<std::string> args = {"/usr/bin/python3", vxo::test::SourceRoot() + "/apps/vxoconsole/tests/eucon_peer.py",
                                     socket};
    args.insert(args.end(), commands.begin(), commands.end());
    std::string out;
    EXPECT_EQ(Run(args, &out), 0) << Read(home_ + "/tool.err");
    return out;
  }
  static bool Loaded(pid_t pid) {
    return Read("/proc/" + std::to_string(pid) + "/maps").find("/Frameworks/libEuCon2.so") != std::string::npos;
  }
};

TEST_F(EuConXvfbTest, SwitchedOnASurfacePlaysTheMixerAndTheTransport) {
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/eucon.png", trace = home_ + "/trace.txt",
                    surface = home_ + "/eucon.sock";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_EUCON_SURFACE", surface});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=1"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  EXPECT_FALSE(Loaded(console.Pid()));
  auto shoot = [&](Image* shot) { return WriteSnapshot(console.Pid(), snapshot) && LoadPNG(snapshot, shot); };

  // The sheet by its key; the EuCon box, then OK.
  int sheetX = -1, sheetY = -1;
  ASSERT_TRUE(OpenPreferencesSheet(console.Pid(), snapshot, errFile, &sheetX, &sheetY)) << Read(errFile);
  Xdotool("mousemove " + std::to_string(sheetX + kEuConLeft + 10) + " " +
          std::to_string(sheetY + (kEuConTop + kEuConBottom) / 2) + " sleep 0.2 click 1 sleep 0.3");
  Xdotool("mousemove " + std::to_string(sheetX + (kOkLeft + kOkRight) / 2) + " " +
          std::to_string(sheetY + (kOkTop + kOkBottom) / 2) + " sleep 0.2 click 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return access(surface.c_str(), F_OK) == 0; })) << Read(errFile);
  EXPECT_TRUE(Loaded(console.Pid()));

  // The node, and a strip processor for each strip of the mixer window.
  const std::string tree = Peer(surface, {"tree"});
  EXPECT_NE(tree.find("node pid=\"com.quorva.VXOConsole\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("processor 3 pid=\"1\""), std::string::npos) << tree;
  const int strips = std::stoi(Peer(surface, {"strips"}));
  EXPECT_GT(strips, 1);

  // The mixer window in front, by its title bar.
  Xdotool("mousemove 300 32 sleep 0.2 click 1 sleep 0.5");
  // Whether strip 0's fader cap stands where strip 1's (at 0 dB) does.
  auto level = [&](bool with) {
    Image shot;
    if (!shoot(&shot)) return false;
    const int first = CapTop(shot, kFaderX), second = CapTop(shot, kFaderX + kStripPitch);
    return first > 0 && second > 0 && (first == second) == with && (with || first > second);
  };
  // Strip 0 unmuted and its fader at -12 dB, then at 0 dB: both of its
  // crosspoints at unity and the centre, and the fader shows it.
  EXPECT_EQ(Peer(surface, {"set 3 0 -1 7 0", "set 3 0 -1 0 464"}), "ok\nok\n");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return level(false); })) << Read(errFile);
  const size_t before = Read(trace).size();
  EXPECT_EQ(Peer(surface, {"set 3 0 -1 0 728"}), "ok\n");
  auto crosspoints = [&](const std::string& both) {
    for (auto& p : vxo::test::Crosspoints(Read(trace).substr(before)))
      if (p.first == both && p.second == both) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return crosspoints("3f3504f3"); })) << Read(errFile);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return level(true); }));
  EXPECT_EQ(Peer(surface, {"get 3 0 -1 0"}), "ok 0 728 1024 \"0.00\"\n");

  // Play, then stop: stop lit, play, record, pause and the winds dark.
  // Nothing is recorded yet, so the Record Panel clears the play again.
  EXPECT_EQ(Peer(surface, {"set 1 1 -1 0 1"}), "ok\n");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Peer(surface, {"get 1 2 -1 0"}).rfind("ok 1 ", 0) == 0; }));
  EXPECT_EQ(Peer(surface, {"set 1 2 -1 0 1"}), "ok\n");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Peer(surface, {"get 1 1 -1 0"}).rfind("ok 0 ", 0) == 0; }));
  EXPECT_EQ(Peer(surface, {"get 1 2 -1 0", "get 1 1 -1 0", "get 1 0 -1 0", "get 1 5 -1 0", "get 1 3 -1 0",
                           "get 1 4 -1 0"}),
            "ok 1 1 2 \"\"\nok 0 0 2 \"\"\nok 0 0 2 \"\"\nok 0 0 2 \"\"\nok 0 0 2 \"\"\nok 0 0 2 \"\"\n");

  // Record with no track armed: the alert says why, the record lamp stays
  // dark and the stop lit, the surface is served while the alert is up,
  // and the quit below ends the alert and the console, asking nothing.
  EXPECT_EQ(Peer(surface, {"set 1 0 -1 0 1"}), "ok\n");
  EXPECT_TRUE(WaitForLog(errFile, "App-modal window opened: The recording could not start")) << Read(errFile);
  EXPECT_EQ(Peer(surface, {"get 1 0 -1 0", "get 1 2 -1 0"}), "ok 0 0 2 \"\"\nok 1 1 2 \"\"\n");

  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
  EXPECT_EQ(Read(errFile).find("You are currently Recording"), std::string::npos);

  // The everyday start: the stored switch publishes the node at once.
  const std::string errAgain = home_ + "/console-again.err";
  Child again({BinDir() + "/vxoconsole"}, env, home_ + "/console-again.out", errAgain);
  ASSERT_TRUE(WaitForLog(errAgain, "step 37")) << Read(errAgain);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return access(surface.c_str(), F_OK) == 0; }));
  EXPECT_NE(Peer(surface, {"tree"}).find("processor 3 pid=\"1\""), std::string::npos);
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(again.Wait(kWait), 0) << Read(errAgain);
}

}  // namespace
