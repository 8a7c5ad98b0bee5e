// MIDI in the running console on Xvfb with a TRV-8 whose card has MIDI:
// the preferences sheet, opened by its key, offers the box's source and
// destination in its MIDI popups (chosen with the mouse, their titles read
// from the snapshot's pixels against the text drawn in the same font).
// Where an ALSA sequencer exists, the box's ports are sequencer ports that
// aconnect lists, and a program of the machine (Python's mido) plays the
// box's MIDI output and hears what a device cabled to the box plays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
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
using vxo::test::Find;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::OnPath;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
// The MIDI time code popups of the sheet (top, left, bottom, right in the
// sheet, from "ControlSurfacePrefs").
constexpr int kPopupTop = 188, kPopupBottom = 208, kInputLeft = 112, kOutputLeft = 300, kPopupWidth = 180;

class MIDIXvfbTest : public XvfbConsoleFixture {
 protected:
  MIDIXvfbTest() : XvfbConsoleFixture("xvfb-midi") {}
};

TEST_F(MIDIXvfbTest, ThePreferencesPopupsOfferTheBoxsSourceAndDestination) {
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/midi.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_MIDI", "none"});  // the box's ports alone, whatever the machine has
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=2"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "MIDI endpoints made for TRV-8/000001")) << Read(errFile);

  auto shoot = [&](Image* shot) {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    return WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) && LoadPNG(snapshot, shot);
  };
  // The desktop's own window is the X screen's (0, 0): a click on the empty
  // desktop makes it the key window, then the command key opens the sheet.
  Xdotool("mousemove " + std::to_string(kScreenWidth / 2) + " " + std::to_string(kScreenHeight - 10) +
          " click 1 sleep 0.3 key ctrl+comma");
  ASSERT_TRUE(WaitForLog(errFile, "Sheet opened: Preferences")) << Read(errFile);
  // The sheet's first text, "Control surfaces", at (16, 12) in the sheet.
  Image sheet;
  int textX = -1, textY = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return shoot(&sheet) && Find(sheet, 0, 0, sheet.width, sheet.height, "Control surfaces", &textX, &textY);
  })) << "no sheet found";
  const int left = textX - 16, top = textY - 12;
  // The popups start at "n/a"; the box's endpoint is chosen in their menus
  // where it shows, pressed, moved onto and released.
  for (int popupLeft : {kInputLeft, kOutputLeft}) {
    const int x = left + popupLeft + kPopupWidth / 2, y = top + (kPopupTop + kPopupBottom) / 2;
    // The text's placement is the template's, a few pixels either way.
    const int ax = left + popupLeft - 8, ay = top + kPopupTop - 8, bx = ax + kPopupWidth + 16, by = ay + 36;
    EXPECT_TRUE(Find(sheet, ax, ay, bx, by, "n/a"));
    EXPECT_TRUE(ChooseFromPopup(console.Pid(), snapshot, x, y, left + popupLeft - 2, left + popupLeft + kPopupWidth + 60,
                                "TRV-8/000001"))
        << "the box's endpoint is not in the popup at " << popupLeft;
    Image chosen;
    EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot(&chosen) && Find(chosen, ax, ay, bx, by, "TRV-8/000001"); }))
        << "the popup at " << popupLeft << " does not show the box";
    // The reading tells names apart.
    EXPECT_FALSE(Find(chosen, ax, ay, bx, by, "TRV-8/000002"));
  }
  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

// With the machine's sequencer: the box's ports are ports of the console's
// sequencer client; what mido plays to the box's destination leaves the
// box's MIDI output (read back and in the trace, one write a byte to quad
// 0x30000A0), and what a cabled device plays into the box reaches mido.
TEST_F(MIDIXvfbTest, WithTheSequencerProgramsOfTheMachineReachTheBox) {
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq)";
  for (const char* tool : {"aconnect"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs alsa-utils)";
  if (std::system("/usr/bin/python3 -c 'import mido, rtmidi' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-mido or python3-rtmidi is not installed";
  const std::string errFile = home_ + "/console.err", trace = home_ + "/trace.txt",
                    control = home_ + "/run/sim.sock";
  Env env = ProgramEnv();
  env.push_back({"VXO_MIDI", ""});  // the sequencer on, whatever the tests' default
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_SIM_CONTROL", control});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=2"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  std::string listed;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    Run({"aconnect", "-l"}, &listed);
    return listed.find("VXO Console") != std::string::npos && listed.find("TRV-8/000001") != std::string::npos;
  })) << listed;

  const std::string script = home_ + "/play.py";
  vxo::test::WriteFile(script, R"PY(
import sys, time, mido
name = [n for n in mido.get_output_names() if 'TRV-8/000001' in n][0]
with mido.open_input([n for n in mido.get_input_names() if 'TRV-8/000001' in n][0]) as box_in:
    with mido.open_output(name) as out:
        out.send(mido.Message('note_on', note=60, velocity=64))
    print('sent', flush=True)
    for message in box_in:
        if message.type == 'sysex':
            print(' '.join('%02X' % b for b in message.data), flush=True)
            break
)PY");
  Child player({"/usr/bin/python3", script}, ProgramEnv(), home_ + "/play.out", home_ + "/play.err");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Read(home_ + "/play.out").find("sent") != std::string::npos; }))
      << Read(home_ + "/play.err");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return SimControl(control, "midiout 1") == "ok 90 3C 40"; }))
      << SimControl(control, "midiout 1");
  const std::string lines = Read(trace);
  EXPECT_NE(lines.find("WQ 08000001 0000:c0000280 1 00000090"), std::string::npos);
  EXPECT_EQ(SimControl(control, "midi 1 F0 00 00 66 14 01 F7"), "ok");
  EXPECT_EQ(player.Wait(kWait), 0) << Read(home_ + "/play.err");
  EXPECT_NE(Read(home_ + "/play.out").find("00 00 66 14 01"), std::string::npos) << Read(home_ + "/play.out");
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

}  // namespace
