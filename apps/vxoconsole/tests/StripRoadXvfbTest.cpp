// Road 1 in the running console on Xvfb: a TRV-8 with the DSP card, the
// mixer window's first strip (box input 0, mono, on a stereo bus at the
// centre) unmuted by a click on its "M" and its fader dragged by xdotool;
// what reaches the card's mixer instance is read from VXO_SIM_TRACE: one
// packet of crosspoints 0 and 49 of mixer input 0 a step, both the gain x
// cos(pi/4) as a float (0x3F3504F3 at unity).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleProbes.h"
#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Crosspoints;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());

// The strip's sections from its top: the fader sub-pane starts 428 rows
// down (727 less drag 16, output 16 and fader 268, and the shared pixel).
constexpr int kFaderTop = 428;

class StripRoadXvfbTest : public XvfbConsoleFixture {
 protected:
  StripRoadXvfbTest() : XvfbConsoleFixture("xvfb-road1") {}
};

TEST_F(StripRoadXvfbTest, AFaderDraggedOnScreenReachesTheCardsMixerAStepAtATime) {
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/road1.png", trace = home_ + "/trace.txt";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=1"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);

  auto shoot = [&](Image* shot) { return WriteSnapshot(console.Pid(), snapshot) && LoadPNG(snapshot, shot); };
  // The first strip's outline: the leftmost black column of at least 400
  // rows through row 300 that has another 50 pixels to its right.
  Image shot;
  int left = -1, top = -1;
  auto longBlack = [&](int x, int& up) {
    if (shot.At(x, 300) != 0) return false;
    int down = 300;
    up = 300;
    while (up > 0 && shot.At(x, up - 1) == 0) --up;
    while (down + 1 < shot.height && shot.At(x, down + 1) == 0) ++down;
    return down - up + 1 >= 400;
  };
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!shoot(&shot)) return false;
    int up = 0, up2 = 0;
    for (int x = 0; x + 50 < shot.width; ++x)
      if (longBlack(x, up) && longBlack(x + 50, up2)) {
        left = x;
        top = up;
        return true;
      }
    return false;
  })) << Read(errFile);
  int dx = 0, dy = 0;
  ASSERT_TRUE(DesktopOrigin(dx, dy));

  // "M" of the first strip (button slot 1 of the fader sub-pane): unmuted,
  // the strip's crosspoints at unity and the centre: 0x3F3504F3 twice.
  Xdotool("mousemove " + std::to_string(dx + left + 25) + " " + std::to_string(dy + top + kFaderTop + 25) +
          " sleep 0.1 click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    for (auto& p : Crosspoints(Read(trace)))
      if (p.first == "3f3504f3" && p.second == "3f3504f3") return true;
    return false;
  })) << Read(errFile);
  const size_t before = Crosspoints(Read(trace)).size();

  // The fader's cap: the bright rows of the strip's column 24 in the fader.
  ASSERT_TRUE(shoot(&shot));
  int capTop = -1, capBottom = -1;
  for (int y = top + kFaderTop + 37; y < std::min(top + kFaderTop + 266, shot.height); ++y) {
    const uint32_t c = shot.At(left + 24, y);
    const int sum = int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
    if (sum > 600) {
      if (capTop < 0) capTop = y;
      capBottom = y;
    } else if (capTop >= 0 && y - capBottom > 3) {
      break;
    }
  }
  ASSERT_GE(capTop, 0) << "no fader cap found";
  const int x = dx + left + 24, y = dy + (capTop + capBottom) / 2;
  // Six steps down, each held until its packet is out: a busy console
  // would merge moves that come faster than it tracks them.
  Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 mousedown 1");
  std::vector<std::pair<std::string, std::string>> packets;
  for (int i = 1; i <= 6; ++i) {
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y + 4 * i));
    EXPECT_TRUE(WaitUntil(kWait, [&] { return (packets = Crosspoints(Read(trace))).size() >= before + size_t(i); }))
        << packets.size() - before << " packets after step " << i;
  }
  Xdotool("mouseup 1");
  // Every step's packet carries the same float for both crosspoints, each
  // lower than the last.
  float previous = 0.70710677f;
  for (size_t i = before; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].first, packets[i].second) << i;
    const uint32_t bits = uint32_t(std::stoul(packets[i].first, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, 4);
    EXPECT_LT(f, previous) << i;
    previous = f;
  }
  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0);
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

}  // namespace
