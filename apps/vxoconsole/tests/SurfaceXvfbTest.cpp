// A control-surface unit on the MIDI ports of a TRV-8 whose card has MIDI,
// in the running console on Xvfb with the mixer window shown: the box's
// ports chosen for slot 0 in the preferences sheet with the mouse (the
// control surfaces switched off and on again first: the slots nobody chose
// keep no port), the unit played through the
// simulator's control socket (what a device cabled to the box plays, and
// what the box's MIDI output was written).
// The unit is put in meter mode and asked for its id (mido reads the
// messages); its mute button unmutes the first strip (the card's
// crosspoints in VXO_SIM_TRACE) and the LED comes back; its first fader
// sets the card's gain; its play button plays the transport and the lamps
// come back. Started again, the console connects the stored unit as soon
// as the box's ports exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
// The preferences sheet: slot 0's source and destination popups and OK
// (top, left, bottom, right in the sheet, from "ControlSurfacePrefs"),
// its first text "Control surfaces" at (16, 12), found on the snapshot.
constexpr int kSlotTop = 56, kSlotBottom = 76, kSlotStep = 26;
constexpr int kSourceLeft = 112, kDestinationLeft = 300, kPopupWidth = 180;
constexpr int kOkTop = 426, kOkLeft = 392, kOkBottom = 446, kOkRight = 480;
constexpr int kEnableTop = 32, kEnableLeft = 16, kEnableBottom = 50;  // "Enable MIDI control surfaces"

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
  auto sent = [&] { return SimControl(socket, "midiout 1"); };

  // The sheet by its key on the desktop; slot 0's popups take the box's
  // endpoint (found in their menus by its name), then OK.
  int sheetX = -1, sheetY = -1;
  ASSERT_TRUE(OpenPreferencesSheet(console.Pid(), snapshot, errFile, &sheetX, &sheetY)) << Read(errFile);
  // A fresh home has the surfaces on and no port chosen; ticking the box
  // again leaves every slot on "n/a".
  Xdotool("mousemove " + std::to_string(sheetX + kEnableLeft + 10) + " " +
          std::to_string(sheetY + (kEnableTop + kEnableBottom) / 2) + " sleep 0.2 click 1 sleep 0.3 click 1 sleep 0.3");
  vxo::test::Image shot;
  auto slotsOnNone = [&](int firstRow) {
    if (!Shoot(console.Pid(), snapshot, &shot)) return false;
    for (int row = firstRow; row < 4; ++row)
      for (int popupLeft : {kSourceLeft, kDestinationLeft}) {
        const int top = sheetY + kSlotTop + row * kSlotStep;
        if (!vxo::test::Find(shot, sheetX + popupLeft, top, sheetX + popupLeft + kPopupWidth, top + kSlotBottom - kSlotTop,
                             "n/a"))
          return false;
      }
    return true;
  };
  EXPECT_TRUE(slotsOnNone(0)) << snapshot;
  for (int popupLeft : {kSourceLeft, kDestinationLeft}) {
    const int x = sheetX + popupLeft + kPopupWidth / 2, y = sheetY + (kSlotTop + kSlotBottom) / 2;
    EXPECT_TRUE(ChooseFromPopup(console.Pid(), snapshot, x, y, sheetX + popupLeft - 2,
                                sheetX + popupLeft + kPopupWidth + 60, "TRV-8/000001"))
        << "the box's port is not in the popup at " << popupLeft;
  }
  EXPECT_TRUE(slotsOnNone(1)) << snapshot;  // the other slots: still no port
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
  EXPECT_EQ(SimControl(socket, "midi 1 90 10 7F"), "ok");
  auto crosspoints = [&](const std::string& both) {
    for (auto& p : Crosspoints(Read(trace)))
      if (p.first == both && p.second == both) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return crosspoints("3f3504f3"); })) << Read(errFile);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return sent().find("90 10 00") != std::string::npos; })) << sent();
  // The LED came after the connection's messages: one unit was connected,
  // asked once for its id and put once into meter mode.
  auto count = [&](const std::string& message) {
    const std::string bytes = sent();
    size_t n = 0;
    for (size_t at = bytes.find(message); at != std::string::npos; at = bytes.find(message, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("F0 00 00 66 14 00 F7"), 1u) << sent();
  EXPECT_EQ(count("F0 00 00 66 14 21 01 F7"), 1u) << sent();
  // The first fader to -10 dB: the card's gain.
  EXPECT_EQ(SimControl(socket, "midi 1 E0 20 45"), "ok");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return crosspoints("3e64f92e"); })) << Read(errFile);
  // Play: the transport plays and the five lamps come back.
  EXPECT_EQ(SimControl(socket, "midi 1 90 5E 7F"), "ok");
  // The box's MIDI output drops repeated status bytes.
  auto lamps = [&] {
    std::string bytes = sent();
    for (size_t at; (at = bytes.find("90 ")) != std::string::npos;) bytes.erase(at, 3);
    return bytes;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return lamps().find("5E 7F 5F 00 5D 00 5C 00 5B 00") != std::string::npos; }));
  // Play again stops playing, so that the console quits without asking.
  EXPECT_EQ(SimControl(socket, "midi 1 90 5E 7F"), "ok");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return lamps().find("5E 00 5F 00 5D 7F 5C 00 5B 00") != std::string::npos; }));

  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);

  // The everyday start: the stored unit is connected once the box's ports
  // exist, and shows the strips (the first strip's name on the upper line).
  const std::string errAgain = home_ + "/console-again.err";
  Child again({BinDir() + "/vxoconsole"}, env, home_ + "/console-again.out", errAgain);
  ASSERT_TRUE(WaitForLog(errAgain, "step 37")) << Read(errAgain);
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const std::string bytes = sent();
    return bytes.find("F0 00 00 66 14 21 01 F7") != std::string::npos &&
           bytes.find("F0 00 00 66 14 12 00") != std::string::npos;
  })) << sent();
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(again.Wait(kWait), 0) << Read(errAgain);
}

}  // namespace
