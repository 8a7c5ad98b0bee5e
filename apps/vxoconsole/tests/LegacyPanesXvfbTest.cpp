// Legacy-unit support in the running console, as a person switches it on
// under a private Xvfb server: the Preferences sheet (Command-comma) with
// its "Legacy units" box checked by a scripted answer and closed by
// Return, a relaunch with five panes chosen by Command-1 to Command-5, the
// routing pane's matrix on the screen (24-pixel cells, shaded tiles,
// names reading upwards) taking a click that reaches the box, and after
// switching the support off again a stored fifth pane opening the first.
// Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <map>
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

const char* const kScreenSize = "1280x1024";
const double kWait = double(vxo::test::kPatience.count());

// The routing pane's matrix in its pane (the item list's place): the grid
// starts 108 pixels right of the widget and 100 below it; the column
// labels run from 8 below its top to the grid.
constexpr int kGridFromTop = 100;

// The 32-bit value stored under (key, sub-key) in the preferences file,
// -1 when there is none.
long long PrefValue(const std::string& bytes, uint32_t key, uint32_t sub) {
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
  };
  for (size_t at = 2; at + 12 <= bytes.size();) {
    const uint32_t k = word(at), s = word(at + 4), n = word(at + 8);
    if (at + 12 + n > bytes.size()) break;
    if (k == key && s == sub && n == 4) return word(at + 12);
    at += 12 + n;
  }
  return -1;
}

bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 0x180; }

class LegacyPanesOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    home_ = FreshHome("xvfb-legacy");
    prefs_ = home_ + "/.config/VXOConsole/VXOConsole Preferences/VXO Console Prefs";
  }
  void TearDown() override {
    if (console_ && console_->Pid() > 0) {
      kill(console_->Pid(), SIGKILL);
      console_->Wait(kWait);
    }
  }

  vxo::test::ChildEnv ProgramEnv() const {
    vxo::test::ChildEnv env = {{"DISPLAY", xvfb_.Display()},
                               {"WAYLAND_DISPLAY", ""},
                               {"VXO_DISPLAY", ""},
                               {"VXO_SCREEN", kScreenSize},
                               {"HOME", home_},
                               {"XDG_CONFIG_HOME", home_ + "/.config"},
                               {"XDG_RUNTIME_DIR", home_ + "/run"}};
    for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
    return env;
  }

  // A launch on one 4774 with these scripted answers; running once the
  // second event loop has begun.
  void Launch(const std::string& answers) {
    ASSERT_TRUE(vxo::test::WriteFile(home_ + "/answers.txt", answers));
    errFile_ = home_ + "/console-" + std::to_string(++launches_) + ".err";
    auto env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SIM_BOXES", "4774:1"});
    env.push_back({"VXO_SIM_TRACE", home_ + "/trace.txt"});
    env.push_back({"VXO_SNAPSHOT", home_ + "/shot.png"});
    env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console.out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
    std::stringstream ids(Run({"xdotool", "search", "--name", "^VXOConsole$"}));
    std::getline(ids, window_);
    ASSERT_FALSE(window_.empty());
  }
  void Quit() {
    int status = 0;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &status), "ok\n");
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }
  // Keys as xdotool names them; Ctrl stands for Command. With focus the
  // desktop window is focused first (which brings its front window back
  // to the keyboard, so not while a sheet is up).
  void Keys(const std::string& keys, bool focus = true) {
    int status = 0;
    if (focus)
      Run({"xdotool", "windowfocus", "--sync", window_, "key", keys}, &status);
    else
      Run({"xdotool", "key", keys}, &status);
    EXPECT_EQ(status, 0) << keys;
  }
  bool Shoot(Image* shot) {
    const std::string path = home_ + "/shot.png";
    std::remove(path.c_str());
    kill(console_->Pid(), SIGUSR1);
    return WaitUntil(kWait, [&] { return access(path.c_str(), R_OK) == 0; }) && LoadPNG(path, shot);
  }
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    const std::string out = home_ + "/tool.out";
    Child tool(args, ProgramEnv(), out, home_ + "/tool.err");
    const int s = tool.Wait(kWait);
    if (status) *status = s;
    return Read(out);
  }
  // The Preferences sheet by its key; the scripted answer toggles the
  // legacy units box, Return presses OK, which stores the settings.
  void ToggleLegacyUnitsInThePreferences() {
    // The windows that start-up shows take the keyboard as they come
    // forward: the sheet opens once they are up.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Keys("ctrl+comma");
    ASSERT_TRUE(WaitForLog(errFile_, "Sheet opened: ")) << Read(errFile_);
    // The answer is applied at the loop turn after the sheet shows; the
    // sheet has the keyboard once the key that opened it is all handled.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Keys("Return", false);
  }

  // The Preferences sheet hangs from the console window, which so comes
  // in front of the mixer window; Escape closes the sheet unchanged.
  void BringTheConsoleWindowForward() {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Keys("ctrl+comma");
    ASSERT_TRUE(WaitForLog(errFile_, "Sheet opened: ")) << Read(errFile_);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Keys("Escape", false);
  }

  Xvfb xvfb_{kScreenSize};
  std::string home_, prefs_, errFile_, window_;
  std::unique_ptr<Child> console_;
  int launches_ = 0;
};

TEST_F(LegacyPanesOnTheDesktop, SwitchedOnInThePreferencesTheConsoleHasFivePanesAndTheRoutingMatrix) {
  // A fresh home: no question at start-up; the sheet takes "item 10", the
  // legacy units box.
  Launch("item 10\n");
  ToggleLegacyUnitsInThePreferences();
  Quit();
  EXPECT_EQ(PrefValue(Read(prefs_), 'ENAL', 'ena '), 1) << "legacy units not stored";

  // Relaunched (the box comes back in its factory state: use the box).
  Launch("command ok  \n");
  BringTheConsoleWindowForward();
  Keys("ctrl+3");  // the routing pane
  Image shot;
  int gridLeft = -1, gridTop = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && FindMatrixGrid(shot, &gridLeft, &gridTop); }))
      << "no matrix tile on the screen\n"
      << Read(errFile_);
  // Kept for review beside the logs.
  vxo::test::WriteFile(home_ + "/routing.png", Read(home_ + "/shot.png"));
  // Black grid lines every 24 pixels; the tile's grey face and its edges;
  // ADAT 1 (column 10) does not feed Mix 1.
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(shot.At(gridLeft + 24 * c - 1, gridTop + 30), 0x000000u) << c;
  EXPECT_EQ(shot.At(gridLeft + 10, gridTop + 10), 0x808080u);
  EXPECT_EQ(shot.At(gridLeft + 10, gridTop + 2), 0xC0C0C0u);
  EXPECT_EQ(shot.At(gridLeft + 2, gridTop + 10), 0xC0C0C0u);
  EXPECT_EQ(shot.At(gridLeft + 22, gridTop + 10), 0x404040u);
  EXPECT_EQ(shot.At(gridLeft + 10, gridTop + 22), 0x404040u);
  EXPECT_EQ(shot.At(gridLeft + 10 * 24 + 12, gridTop + 12), 0xFFFFFFu);
  // The first column's name is turned to read from bottom to top: its
  // text starts near the label's bottom, leaves the label's top free and
  // is taller than wide.
  const int labelTop = gridTop - kGridFromTop + 9;
  int lowest = -1, highest = 1 << 20, leftmost = 1 << 20, rightmost = -1;
  for (int v = labelTop + 2; v < gridTop - 2; ++v)
    for (int h = gridLeft + 3; h < gridLeft + 20; ++h)
      if (Dark(shot.At(h, v))) {
        lowest = std::max(lowest, v), highest = std::min(highest, v);
        leftmost = std::min(leftmost, h), rightmost = std::max(rightmost, h);
      }
  ASSERT_GE(lowest, 0) << "no text in the first column's label";
  EXPECT_GT(lowest, gridTop - 12);
  EXPECT_GT(highest, labelTop + 4);
  EXPECT_GT(lowest - highest, rightmost - leftmost);

  // A click on ADAT 1 into Mix 1 paints its tile and sends the mixer its
  // crosspoints (the desktop fills the X screen from its corner).
  const size_t before = MixerFrames(Read(home_ + "/trace.txt")).size();
  int status = 0;
  Run({"xdotool", "mousemove", std::to_string(gridLeft + 10 * 24 + 12), std::to_string(gridTop + 12), "sleep", "0.1",
       "click", "1"},
      &status);
  EXPECT_EQ(status, 0);
  Image clicked;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(&clicked) && clicked.At(gridLeft + 10 * 24 + 10, gridTop + 10) == 0x808080u;
  })) << "the clicked cell shows no tile";
  // Mix 1 and 2 are a stereo pair: ADAT 1 (port 10) on both busses, at
  // bus x 74 + 2 x port + 1.
  auto sent = [&](uint32_t index) {
    const auto frames = MixerFrames(Read(home_ + "/trace.txt"));
    for (size_t f = before; f < frames.size(); ++f)
      for (size_t k = 0; k + 1 < frames[f].size(); k += 2)
        if (frames[f][k] == index) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return sent(0 * 74 + 2 * 10 + 1) && sent(1 * 74 + 2 * 10 + 1); }))
      << "no crosspoint of ADAT 1 reached the box";

  // Command-5: the fifth pane, stored as the pane last shown.
  Keys("ctrl+5");
  Quit();
  EXPECT_EQ(PrefValue(Read(prefs_), 'mOcP', 0), 4);

  // Switched off again: after the relaunch the stored pane 4 is no pane
  // of the three, and the window opens on pane 0.
  Launch("command ok  \nitem 10\n");
  ToggleLegacyUnitsInThePreferences();
  Quit();
  EXPECT_EQ(PrefValue(Read(prefs_), 'ENAL', 'ena '), 0);
  EXPECT_EQ(PrefValue(Read(prefs_), 'mOcP', 0), 4);
  Launch("command ok  \n");
  Quit();
  EXPECT_EQ(PrefValue(Read(prefs_), 'mOcP', 0), 0) << "not back on the first pane";
}

}  // namespace
