// A control-surface unit on the MIDI ports of a TRV-8 whose card has MIDI,
// in the running console on Xvfb with the mixer window shown: the box's
// ports chosen for slot 0 in the preferences sheet with the mouse, the
// unit played through the simulator's control socket (what a device
// cabled to the box plays, and what the box's MIDI output was written).
// The unit is put in meter mode and asked for its id (mido reads the
// messages); its mute button unmutes the first strip (the card's
// crosspoints in VXO_SIM_TRACE) and the LED comes back; its first fader
// moves the strip's fader on screen and the card's gain; its play button
// plays the transport and the lamps come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "ScreenText.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Control;
using vxo::test::Find;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
// The preferences sheet: slot 0's source and destination popups and OK
// (top, left, bottom, right in the sheet, from "ControlSurfacePrefs"),
// its first text "Control surfaces" at (16, 12), found on the snapshot.
constexpr int kSlotTop = 56, kSlotBottom = 76, kSourceLeft = 112, kDestinationLeft = 300, kPopupWidth = 180;
constexpr int kOkTop = 426, kOkLeft = 392, kOkBottom = 446, kOkRight = 480;
// The fader sub-pane of a strip starts 428 rows below its top.
constexpr int kFaderTop = 428;

// The crosspoint words of mixer input 0's packets in the trace.
std::vector<std::string> Crosspoints(const std::string& trace) {
  std::vector<std::string> found;
  std::stringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WB ", 0) != 0) continue;
    const size_t at = line.find(" 00000000 00000002 00000002 ");
    if (at == std::string::npos) continue;
    std::stringstream rest(line.substr(at + 28));
    std::string left, hundred, right;
    rest >> left >> hundred >> right;
    if (hundred == "00000064" && left == right) found.push_back(left);
  }
  return found;
}

class SurfaceXvfbTest : public XvfbConsoleFixture {
 protected:
  SurfaceXvfbTest() : XvfbConsoleFixture("xvfb-surface") {}
};

TEST_F(SurfaceXvfbTest, AUnitOnTheBoxsPortsDrivesTheMixerAndTheTransport) {
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/surface.png",
                    trace = home_ + "/trace.txt", socket = home_ + "/sim.sock";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_SIM_CONTROL", socket});
  env.push_back({"VXO_MIDI", "none"});  // the box's ports alone
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=2"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "MIDI endpoints made for TRV-8/000001")) << Read(errFile);
  auto shoot = [&](Image* shot) { return WriteSnapshot(console.Pid(), snapshot) && LoadPNG(snapshot, shot); };
  auto sent = [&] { return Control(socket, "midiout 1"); };

  // The first strip of the mixer window: its leftmost long black column.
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
  // The fader cap's middle row: the bright rows of the strip's column 24.
  auto capMiddle = [&](const Image& image) {
    int capTop = -1, capBottom = -1;
    for (int y = top + kFaderTop + 37; y < std::min(top + kFaderTop + 266, image.height); ++y) {
      const uint32_t c = image.At(left + 24, y);
      const int sum = int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
      if (sum > 600) {
        if (capTop < 0) capTop = y;
        capBottom = y;
      } else if (capTop >= 0 && y - capBottom > 3) {
        break;
      }
    }
    return capTop < 0 ? -1 : (capTop + capBottom) / 2;
  };
  const int capBefore = capMiddle(shot);
  ASSERT_GE(capBefore, 0) << "no fader cap found";

  // The sheet by its key on the desktop; slot 0's popups take the box's
  // endpoint (the third item, 45 pixels down), then OK.
  Xdotool("mousemove " + std::to_string(kScreenWidth / 2) + " " + std::to_string(kScreenHeight - 10) +
          " click 1 sleep 0.3 key ctrl+comma");
  ASSERT_TRUE(WaitForLog(errFile, "Sheet opened: Preferences")) << Read(errFile);
  Image sheet;
  int textX = -1, textY = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return shoot(&sheet) && Find(sheet, 0, 0, sheet.width, sheet.height, "Control surfaces", &textX, &textY);
  })) << "no sheet found";
  const int sheetX = textX - 16, sheetY = textY - 12;
  for (int popupLeft : {kSourceLeft, kDestinationLeft}) {
    const int x = sheetX + popupLeft + kPopupWidth / 2, y = sheetY + (kSlotTop + kSlotBottom) / 2;
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousedown 1 sleep 0.3 " +
            "mousemove " + std::to_string(x) + " " + std::to_string(y + 20) + " sleep 0.2 mousemove " +
            std::to_string(x) + " " + std::to_string(y + 45) + " sleep 0.3 mouseup 1 sleep 0.3");
  }
  Xdotool("mousemove " + std::to_string(sheetX + (kOkLeft + kOkRight) / 2) + " " +
          std::to_string(sheetY + (kOkTop + kOkBottom) / 2) + " sleep 0.2 click 1");

  // Meter modes and the id queries; mido reads each as a whole message.
  ASSERT_TRUE(WaitUntil(kWait, [&] { return sent().find("F0 00 00 66 14 21 01 F7") != std::string::npos; }))
      << sent() << "\n" << Read(errFile);
  const std::string script = R"PY(
import sys, mido
data = bytes.fromhex(sys.argv[1].replace('ok', ''))
parser = mido.Parser()
parser.feed(data)
for m in parser:
    if m.type == 'sysex':
        print(' '.join('%02X' % b for b in m.data))
)PY";
  vxo::test::TempFolder scripts("surface-script");
  vxo::test::WriteFile(scripts / "unit.py", script);
  std::string out;
  if (Run({"/usr/bin/python3", scripts / "unit.py", sent()}, &out) == 0) {
    for (const char* message : {"00 00 66 14 00", "00 00 66 15 00", "00 00 66 14 20 00 07", "00 00 66 14 20 07 07",
                                "00 00 66 14 21 01"})
      EXPECT_NE(out.find(message), std::string::npos) << message << " in\n" << out;
  }

  // Mute of the first strip: unmuted, both crosspoints at unity and the
  // centre, and the mute LED goes dark.
  EXPECT_EQ(Control(socket, "midi 1 90 10 7F"), "ok");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const std::vector<std::string> c = Crosspoints(Read(trace));
    return std::find(c.begin(), c.end(), "3f3504f3") != c.end();
  })) << Read(errFile);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return sent().find("90 10 00") != std::string::npos; })) << sent();
  // The first fader to -10 dB: the card's gain and the cap on screen.
  EXPECT_EQ(Control(socket, "midi 1 E0 20 45"), "ok");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const std::vector<std::string> c = Crosspoints(Read(trace));
    return std::find(c.begin(), c.end(), "3e64f92e") != c.end();
  })) << Read(errFile);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot(&shot) && capMiddle(shot) > capBefore + 20; }))
      << capMiddle(shot) << " against " << capBefore;
  // Play: the transport plays and the five lamps come back.
  EXPECT_EQ(Control(socket, "midi 1 90 5E 7F"), "ok");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return sent().find("90 5E 7F 90 5F 00 90 5D 00 90 5C 00 90 5B 00") != std::string::npos;
  })) << sent();

  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

}  // namespace
