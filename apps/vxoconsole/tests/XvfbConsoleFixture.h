// The fixture of the tests that run the console on a private Xvfb: the
// server, a fresh home, the console's environment for that display, tools
// (xdotool) run with the same environment, the desktop window's place
// on the X screen and the simulator's control socket.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleProbes.h"
#include "ProgramFiles.h"
#include "tests/support/VXODesktopSupport.h"

// Word 9 of the TRV-8's front-panel gains image (input 1's gain) in each
// write of the whole image in a bus trace, in order, from byte from on.
inline std::vector<std::string> InputOneGains(const std::string& trace, size_t from = 0) {
  std::vector<std::string> gains;
  std::stringstream lines(trace.substr(std::min(from, trace.size())));
  for (std::string line; std::getline(lines, line);) {
    std::stringstream in(line);
    std::string op, uid, address, count;
    in >> op >> uid >> address >> count;
    if (op != "WB" || count != "26") continue;
    std::string word;
    for (int i = 0; i <= 9; ++i) in >> word;
    gains.push_back(word);
  }
  return gains;
}

// The mixer (code 17) FCP frames of a bus trace, from line `from` on, as
// their words after the count: (index, value) tuples.
inline std::vector<std::vector<uint32_t>> MixerFrames(const std::string& trace, size_t from = 0) {
  std::istringstream lines(trace);
  std::vector<std::vector<uint32_t>> frames;
  size_t n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    if (n < from) continue;
    std::istringstream in(line);
    std::string op, uid, address, words, header, code, count;
    in >> op >> uid >> address >> words >> header >> code >> count;
    if (op != "WB" || address != "ffff:f0000b00" || code != "00000011") continue;
    std::vector<uint32_t> tuples;
    for (std::string w; in >> w;) tuples.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    frames.push_back(tuples);
  }
  return frames;
}

// The top-left corner of the routing matrix's grid in a snapshot: the
// first assign tile on the screen (cell (0, 0), Analog 1 into Mix 1), its
// light edge 2 pixels in.
inline bool FindMatrixGrid(const vxo::test::Image& s, int* left, int* top) {
  for (int y = 2; y + 24 < s.height; ++y)
    for (int x = 2; x + 24 < s.width; ++x)
      if (s.At(x, y) == 0xC0C0C0 && s.At(x + 1, y + 1) == 0x808080 && s.At(x + 8, y + 8) == 0x808080 &&
          s.At(x + 20, y + 8) == 0x404040 && s.At(x + 8, y + 20) == 0x404040) {
        *left = x - 2;
        *top = y - 2;
        return true;
      }
  return false;
}

// A meter scale of a console pane and the meter beside it whose marks it
// labels, in the pane's coordinates (left, top, right, bottom).
struct ScaleBesideMeter {
  int scale[4], meter[4];
};

// What a snapshot shows wrong about a scale, "" when nothing: its labels
// (bands of dark rows across it) are fewer than five, or one stands off
// every mark line of the meter's bar (2 pixels at most), or they leave the
// top or the bottom fifth of the bar unlabelled (a scale shorter or taller
// than the bar); or something dark stands between the scale and its meter.
// The pane's content begins at (left, top) in the snapshot.
inline std::string ScaleFault(const vxo::test::Image& shot, int left, int top, const ScaleBesideMeter& m) {
  auto at = [&](int h, int v) { return shot.At(left + h, top + v); };
  auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 0x180; };
  const int *s = m.scale, *b = m.meter;
  std::vector<int> marks;
  for (int v = b[1]; v < b[3]; ++v)
    if (at(b[0] + 3, v) == 0x606060u) marks.push_back(v);
  std::vector<std::pair<int, int>> labels;  // first and last row
  for (int v = s[1] - 4; v < s[3] + 4; ++v) {
    bool ink = false;
    for (int h = s[0]; h < s[2]; ++h) ink = ink || dark(at(h, v));
    if (!ink) continue;
    if (!labels.empty() && labels.back().second == v - 1)
      labels.back().second = v;
    else
      labels.push_back({v, v});
  }
  std::ostringstream fault;
  fault << "scale at " << s[0] << "," << s[1] << ": ";
  if (labels.size() < 5) return fault.str() + std::to_string(labels.size()) + " labels";
  for (const auto& l : labels) {
    const int centre = (l.first + l.second) / 2;
    bool marked = false;
    for (int v : marks) marked = marked || std::abs(v - centre) <= 2;
    if (!marked) return fault.str() + "a label at row " + std::to_string(centre) + " stands off the marks";
  }
  const int fifth = (b[3] - b[1]) / 5;
  if (labels.front().first > b[1] + fifth || labels.back().second < b[3] - fifth)
    return fault.str() + "labels from row " + std::to_string(labels.front().first) + " to " +
           std::to_string(labels.back().second) + " beside a bar from " + std::to_string(b[1]) + " to " +
           std::to_string(b[3]);
  const int from = b[0] >= s[2] ? s[2] : b[2], to = b[0] >= s[2] ? b[0] : s[0];
  for (int v = b[1]; v < b[3]; ++v)
    for (int h = from; h < to; ++h)
      if (dark(at(h, v))) return fault.str() + "something dark between it and its meter";
  return "";
}

// The scales of DITL 4250 that a TRV-8 or a 4774 shows, each with the
// meter whose marks it labels: left of the first analog input and output,
// right of the last, left of analog output 5, left of the first digital
// input and output, right of the last, left of the headphones.
inline const std::vector<ScaleBesideMeter>& IOPaneScales() {
  static const std::vector<ScaleBesideMeter> scales = {
      {{20, 197, 40, 274}, {43, 196, 51, 276}},      {{20, 435, 40, 530}, {43, 434, 51, 532}},
      {{544, 197, 564, 274}, {533, 196, 541, 276}},  {{544, 435, 564, 530}, {533, 434, 541, 532}},
      {{300, 435, 320, 530}, {323, 434, 331, 532}},  {{595, 73, 613, 274}, {615, 72, 623, 276}},
      {{595, 329, 613, 530}, {615, 328, 623, 532}},  {{850, 73, 870, 274}, {839, 72, 847, 276}},
      {{850, 329, 870, 530}, {839, 328, 847, 532}},  {{1094, 319, 1114, 412}, {1118, 318, 1126, 414}}};
  return scales;
}

class XvfbConsoleFixture : public ::testing::Test {
 public:
 protected:
  static constexpr int kScreenWidth = 1024, kScreenHeight = 768;
  using Env = vxo::test::ChildEnv;

  // The screen is the desktop's size too.
  explicit XvfbConsoleFixture(const char* homeName, int width = kScreenWidth, int height = kScreenHeight)
      : homeName_(homeName), width_(width), height_(height), xvfb_(std::to_string(width) + "x" + std::to_string(height)) {}

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!vxo::test::OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    // One home a test: the shares of a program run at once, and a home
    // made afresh under a running console would pull its files away.
    // Short: the Apple event sockets live under it.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home_ = FreshHome((std::string(homeName_) + "-" + test.substr(0, 12)).c_str());
  }
  Env ProgramEnv() const {
    Env env = {{"DISPLAY", xvfb_.Display()},
               {"WAYLAND_DISPLAY", ""},
               {"VXO_DISPLAY", ""},
               {"VXO_SCREEN", std::to_string(width_) + "x" + std::to_string(height_)},
               {"HOME", home_},
               {"XDG_CONFIG_HOME", home_ + "/.config"},
               {"XDG_RUNTIME_DIR", home_ + "/run"}};
    for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
    return env;
  }
  int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    const std::string file = home_ + "/tool.out";
    vxo::test::Child tool(args, ProgramEnv(), file, home_ + "/tool.err");
    const int status = tool.Wait(double(vxo::test::kPatience.count()));
    if (out) *out = Read(file);
    return status;
  }
  // The desktop window's top-left on the X screen.
  // The desktop window's place on the X screen; it may be named a moment
  // after the console says it has started, so it is waited for.
  bool DesktopOrigin(int& x, int& y) {
    return vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] { return TryDesktopOrigin(x, y); });
  }
  bool TryDesktopOrigin(int& x, int& y) {
    std::string ids;
    Run({"xdotool", "search", "--name", "^VXOConsole$"}, &ids);
    std::stringstream lines(ids);
    std::string id;
    if (!std::getline(lines, id) || id.empty()) return false;
    std::string shell;
    Run({"xdotool", "getwindowgeometry", "--shell", id}, &shell);
    std::stringstream g(shell);
    x = y = -1;
    for (std::string line; std::getline(g, line);) {
      std::sscanf(line.c_str(), "X=%d", &x);
      std::sscanf(line.c_str(), "Y=%d", &y);
    }
    return x >= 0 && y >= 0;
  }
  void Xdotool(const std::string& commands) {
    std::vector<std::string> args{"xdotool"};
    std::stringstream words(commands);
    for (std::string w; words >> w;) args.push_back(w);
    EXPECT_EQ(Run(args), 0) << commands << ": " << Read(home_ + "/tool.err");
  }

  // One command on the simulator's control socket (control_); its answer.
  std::string Sim(const std::string& line) const { return SimControl(control_, line); }
  // The desktop of the running console (its VXO_SNAPSHOT file) as pixels.
  bool Shoot(pid_t console, const std::string& snapshot, vxo::test::Image* shot) const {
    return WriteSnapshot(console, snapshot) &&
           vxo::test::WaitUntil(double(vxo::test::kPatience.count()),
                                [&] { return vxo::test::LoadPNG(snapshot, shot); });
  }
  // Presses the popup button at (x, y) (desktop), finds the item's text in
  // its menu on a snapshot, within the button's columns (left to right),
  // and releases over it: chosen where the user sees it. False, the menu
  // dismissed, when the item does not show.
  bool ChooseFromPopup(pid_t console, const std::string& snapshot, int x, int y, int left, int right,
                       const std::string& item) {
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousedown 1");
    vxo::test::Image shot;
    int ix = -1, iy = -1;
    const bool found = vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] {
      return Shoot(console, snapshot, &shot) && vxo::test::Find(shot, left, y - 200, right, y + 200, item, &ix, &iy);
    });
    if (found)
      Xdotool("mousemove " + std::to_string(ix + 10) + " " + std::to_string(iy + 6) + " sleep 0.3 mouseup 1 sleep 0.3");
    else
      Xdotool("mouseup 1 sleep 0.2 key Escape");
    return found;
  }
  // The Preferences sheet (Command-comma) once the windows that start-up
  // shows have taken the keyboard as they come, closed by a key.
  void PreferencesSheetClosedBy(const std::string& errFile, const char* key) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Xdotool("key ctrl+comma");
    ASSERT_TRUE(WaitForLog(errFile, "Sheet opened: ")) << Read(errFile);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Xdotool(std::string("key ") + key);
  }
  // The sheet hangs from the console window, which so comes in front of
  // the mixer window; Escape closes it unchanged.
  void BringConsoleForward(const std::string& errFile) { PreferencesSheetClosedBy(errFile, "Escape"); }
  // Legacy units on: "item 10" (the legacy units box) as the scripted
  // answer, stored by Return.
  void SwitchLegacyUnitsInThePreferences(const std::string& errFile) { PreferencesSheetClosedBy(errFile, "Return"); }
  // Opens the preferences sheet by its key on the desktop of the console
  // and finds it on a snapshot: its top-left, from its first text "Control
  // surfaces" at (16, 12).
  bool OpenPreferencesSheet(pid_t console, const std::string& snapshot, const std::string& errFile, int* left,
                            int* top) {
    Xdotool("mousemove " + std::to_string(width_ / 2) + " " + std::to_string(height_ - 10) +
            " click 1 sleep 0.3 key ctrl+comma");
    if (!WaitForLog(errFile, "Sheet opened: Preferences")) return false;
    vxo::test::Image sheet;
    int x = -1, y = -1;
    if (!vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] {
          return Shoot(console, snapshot, &sheet) &&
                 vxo::test::Find(sheet, 0, 0, sheet.width, sheet.height, "Control surfaces", &x, &y);
        }))
      return false;
    *left = x - 16;
    *top = y - 12;
    return true;
  }
  // The content origin of the front window on the desktop: below the first
  // title bar of the active colour at least wide columns long. The bar ends
  // at the first row where less than half of its columns have its colour:
  // a single column may run into the title's text.
  static bool FrontContentOrigin(const vxo::test::Image& shot, int* left, int* top, int wide = 600) {
    constexpr uint32_t kActiveTitleBar = 0xC9CED6;
    for (int v = 20; v < shot.height; ++v) {
      int run = 0;
      for (int h = 0; h < shot.width; ++h) {
        run = shot.At(h, v) == kActiveTitleBar ? run + 1 : 0;
        if (run < wide) continue;
        const int l = h - run + 1;
        int r = h;
        while (r + 1 < shot.width && shot.At(r + 1, v) == kActiveTitleBar) ++r;
        auto barRow = [&](int t) {
          int n = 0;
          for (int x = l; x <= r; ++x) n += shot.At(x, t) == kActiveTitleBar;
          return 2 * n >= r - l + 1;
        };
        int t = v;
        while (t < shot.height && barRow(t)) ++t;
        *left = l;
        *top = t + 1;  // the frame's line below the title bar
        return true;
      }
    }
    return false;
  }

  const char* homeName_;
  int width_, height_;
  vxo::test::Xvfb xvfb_;
  std::string home_;
  std::string control_;  // the simulator's control socket, when a test uses one
};
