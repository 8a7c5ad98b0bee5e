// The front-panel preferences of a TRV-8 in the running console on Xvfb,
// done with xdotool as a user does: the box menu of the console window's
// box tab opens the sheet, the brightness slider dragged writes
// front-panel word 7, "Learn Remote Codes…" opens the learning dialog and
// turns the box's remote off (word 89 = 2), in capture mode the remote's
// key played on VXO_SIM_CONTROL fills row 0, and OK writes the code word
// and the flash file of the codes. Each step is seen on VXO_SIM_TRACE and
// in a VXO_SNAPSHOT of the desktop.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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
constexpr int kWidth = 1280, kHeight = 900;  // room for the whole console window
constexpr uint32_t kDesktop = 0x5F6F7F, kTitleBar = 0xC9CED6, kWhite = 0xFFFFFF, kSelectedRow = 0xBBCCFF;

// Where things are, from the layouts: the box tab's menu arrow from the
// console window's content origin, the menu's "Front Panel Preferences…"
// from the point the menu opened at, the sheet's controls from its
// top-left ("FPPrefs"), the dialog's from its own ("IRPrefs", which opens
// where its interface file puts it).
constexpr int kArrowH = 429, kArrowV = 19, kMenuItemH = 90, kMenuItemV = 114;
constexpr int kDialogLeft = 200, kDialogTop = 120;

class FrontPanelXvfbTest : public XvfbConsoleFixture {
 protected:
  FrontPanelXvfbTest() : XvfbConsoleFixture("xvfb-frontpanel", kWidth, kHeight) {}
  // A desktop point on the X screen, as xdotool's mousemove takes it.
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  // One command on the simulator's control socket; its answer.
  std::string Sim(const std::string& line) { return SimControl(control_, line); }

  std::string control_;
  int dx_ = 0, dy_ = 0;
};

// Whether a line of the trace writes value to the quad.
bool Wrote(const std::string& trace, uint32_t quad, uint32_t value) {
  char want[64];
  std::snprintf(want, sizeof want, " 0000:%08x 1 %08x", quad * 4, value);
  std::stringstream lines(trace);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("WQ ", 0) == 0 && line.find(want) != std::string::npos) return true;
  return false;
}

TEST_F(FrontPanelXvfbTest, TheBoxMenuOpensTheSheetAndTheRemotesCodeIsLearnedAndStored) {
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/frontpanel.png",
                    trace = home_ + "/trace.txt";
  control_ = home_ + "/run/sim.sock";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1"});
  env.push_back({"VXO_SIM_CONTROL", control_});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  Image shot;
  auto shoot = [&] {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    return WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) && LoadPNG(snapshot, &shot);
  };
  // The front-panel block's base, once the box is there.
  uint32_t base = 0;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    const std::string answer = Sim("get 1 quad=0xD022");
    return std::sscanf(answer.c_str(), "ok %u", &base) == 1 && base != 0;
  }));

  // The console window, in front of the mixer: its title bar (below its
  // frame's line) at the desktop's right, where the mixer does not reach,
  // clicked.
  const int probe = kWidth - 30;
  int titleTop = -1, contentTop = -1, contentLeft = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!shoot()) return false;
    for (int v = 30; v + 1 < shot.height && titleTop < 0; ++v)
      if (shot.At(probe, v) != kDesktop) titleTop = v + 1;
    return titleTop >= 0;
  })) << Read(errFile);
  Xdotool("mousemove " + At(probe, titleTop + 4) + " sleep 0.1 click 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!shoot() || shot.At(40, titleTop) != kTitleBar) return false;  // not yet in front
    contentLeft = probe;
    while (contentLeft > 0 && shot.At(contentLeft - 1, titleTop) == kTitleBar) --contentLeft;
    contentTop = titleTop;
    while (contentTop < shot.height && shot.At(probe, contentTop) == kTitleBar) ++contentTop;
    ++contentTop;  // the frame's line below the title bar
    return true;
  }));

  // The box tab's menu: "Front Panel Preferences…".
  const int arrowH = contentLeft + kArrowH, arrowV = contentTop + kArrowV;
  Xdotool("mousemove " + At(arrowH, arrowV) + " sleep 0.1 mousedown 1 sleep 0.5 mousemove " +
          At(arrowH + kMenuItemH, arrowV + kMenuItemV / 2) + " sleep 0.2 mousemove " +
          At(arrowH + kMenuItemH, arrowV + kMenuItemV) + " sleep 0.3 mouseup 1");
  ASSERT_TRUE(WaitForLog(errFile, "Sheet opened: Front Panel Preferences")) << Read(errFile);
  // The sheet on the snapshot: the first white row 720 pixels wide.
  int sheetLeft = -1, sheetTop = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!shoot()) return false;
    for (int v = contentTop; v < shot.height && sheetTop < 0; ++v) {
      int run = 0;
      for (int h = 0; h < shot.width; ++h) {
        run = shot.At(h, v) == kWhite ? run + 1 : 0;
        if (run == 700) {
          sheetLeft = h - 699;
          sheetTop = v;
          break;
        }
      }
    }
    return sheetTop >= 0;
  }));

  // The brightness slider (its track 134 to 290 across, 38 to 58 down)
  // dragged from its left end to 5: word 7 of the panel takes the steps.
  const int sliderV = sheetTop + 48;
  std::string drag = "mousemove " + At(sheetLeft + 139, sliderV) + " sleep 0.1 mousedown 1";
  for (int i = 1; i <= 8; ++i) drag += " sleep 0.05 mousemove " + At(sheetLeft + 139 + 14 * i, sliderV);
  drag += " sleep 0.1 mouseup 1";
  Xdotool(drag);
  // (A loaded machine may pass over some of the moves, never the last.)
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Wrote(Read(trace), base + 7, 5); })) << Read(errFile);

  // "Learn Remote Codes…": the dialog, and the remote off while it is up.
  Xdotool("mousemove " + At(sheetLeft + 106, sheetTop + 358) + " sleep 0.1 click 1");
  ASSERT_TRUE(WaitForLog(errFile, "App-modal window opened: Infrared Remote Codes")) << Read(errFile);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Wrote(Read(trace), base + 89, 2); }));
  // Row 0's and row 1's code cells (the table at 52 down, 16 across; the
  // code column from 316) look alike while both are "Not Set".
  auto cell = [&](int row) {
    std::vector<uint32_t> pixels;
    const int top = kDialogTop + 52 + 1 + 18 * (row + 1);
    for (int v = top + 2; v < top + 16; ++v)
      for (int h = kDialogLeft + 16 + 306; h < kDialogLeft + 16 + 440; ++h) pixels.push_back(shot.At(h, v));
    return pixels;
  };
  ASSERT_TRUE(WaitUntil(kWait, [&] { return shoot() && shot.At(kDialogLeft + 10, kDialogTop + 330) == kWhite; }));
  EXPECT_EQ(cell(0), cell(1));

  // Capture mode, then the remote's key.
  Xdotool("mousemove " + At(kDialogLeft + 24, kDialogTop + 275) + " sleep 0.1 click 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return shoot() && shot.At(kDialogLeft + 300, kDialogTop + 52 + 1 + 18 + 9) == kSelectedRow;
  })) << "row 0 not selected in capture mode";
  EXPECT_EQ(Sim("set 1 ir=0x1234abcd"), "ok");
  // Row 0 filled, the selection on row 1.
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return shoot() && shot.At(kDialogLeft + 300, kDialogTop + 52 + 1 + 36 + 9) == kSelectedRow && cell(0) != cell(2);
  })) << Read(errFile);
  EXPECT_EQ(cell(2), cell(3));  // both still "Not Set"

  // OK: the code to its word, then the flash file of the mode and the codes.
  Xdotool("mousemove " + At(kDialogLeft + 422, kDialogTop + 354) + " sleep 0.1 click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const std::string t = Read(trace);
    return Wrote(t, base + 94, 0x1234abcd) &&
           t.find(" 11 00000000 1234abcd 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
                  "00000000") != std::string::npos;
  })) << Read(errFile);
  EXPECT_TRUE(Wrote(Read(trace), base + 89, 0));  // the remote obeyed again

  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0);
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

}  // namespace
