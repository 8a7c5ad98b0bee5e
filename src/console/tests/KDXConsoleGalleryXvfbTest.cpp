// The console gallery as a person uses it, under a private Xvfb server:
// console_gallery_helper lays the gallery's item list out in a window;
// xdotool clicks, holds, drags and types as a person would; a VXO_SNAPSHOT
// shows the plaques. Skipped when Xvfb or xdotool is not installed
// (scripts/deps.sh installs them).
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConsoleGallery.h"
#include "tests/support/VXODesktopSupport.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using Env = vxo::test::ChildEnv;
using vxo::test::Child;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::OnPath;
using vxo::test::WaitUntil;
using vxo::test::Xvfb;
const double kWait = double(vxo::test::kPatience.count());
constexpr int kTop = 100, kLeft = 100;  // the gallery's content on the desktop

std::string BinDir() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string s(self, size_t(n > 0 ? n : 0));
  return s.substr(0, s.rfind('/'));
}

int Grey(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

class ConsoleGalleryXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    home_ = vxo::test::TestTempRoot() + "/gallery-xvfb-" + std::to_string(getpid());
    vxo::test::RemoveTree(home_);
    vxo::test::MakeFolders(home_);
    mkdir((home_ + "/run").c_str(), 0700);
    snapshot_ = home_ + "/snapshot.png";
    out_ = home_ + "/helper.out";
    Env env = ProgramEnv();
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    helper_ = std::make_unique<Child>(
        std::vector<std::string>{BinDir() + "/console_gallery_helper", std::to_string(kTop), std::to_string(kLeft), "600"},
        env, out_, home_ + "/helper.err");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Has("ready"); })) << vxo::test::ReadFile(home_ + "/helper.err");
    // The desktop's SDL window fills the X screen from its corner.
    std::stringstream geometry(Run({"xdotool", "search", "--sync", "--name", "^VXOConsole$", "getwindowgeometry",
                                    "--shell"}));
    for (std::string line; std::getline(geometry, line);) {
      std::sscanf(line.c_str(), "X=%d", &screenLeft_);
      std::sscanf(line.c_str(), "Y=%d", &screenTop_);
    }
  }
  void TearDown() override {
    if (helper_ == nullptr) return;
    int status = 0;
    Run({BinDir() + "/vxo-ae", "-t", std::to_string(int(kWait)), "vxCG", "aevt", "quit"}, &status);
    EXPECT_EQ(helper_->Wait(kWait), 0) << vxo::test::ReadFile(home_ + "/helper.err");
    helper_.reset();
    vxo::test::RemoveTree(home_);
  }

  Env ProgramEnv() const {
    Env env = {{"DISPLAY", xvfb_.Display()}, {"WAYLAND_DISPLAY", ""}, {"VXO_DISPLAY", ""},
               {"VXO_SCREEN", "1024x768"},  {"HOME", home_},        {"XDG_CONFIG_HOME", home_ + "/.config"},
               {"XDG_RUNTIME_DIR", home_ + "/run"}};
    for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
    return env;
  }
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    const std::string out = home_ + "/tool.out";
    Child tool(args, ProgramEnv(), out, home_ + "/tool.err");
    const int s = tool.Wait(kWait);
    if (status) *status = s;
    return vxo::test::ReadFile(out);
  }
  // xdotool commands; points are the gallery's content coordinates as "@h,v".
  void Do(const std::string& commands) {
    std::vector<std::string> args{"xdotool"};
    std::stringstream words(commands);
    for (std::string w; words >> w;) {
      int h = 0, v = 0;
      if (std::sscanf(w.c_str(), "@%d,%d", &h, &v) == 2) {
        args.push_back(std::to_string(screenLeft_ + kLeft + h));
        args.push_back(std::to_string(screenTop_ + kTop + v));
      } else {
        args.push_back(w);
      }
    }
    int status = 0;
    Run(args, &status);
    EXPECT_EQ(status, 0) << commands << ": " << vxo::test::ReadFile(home_ + "/tool.err");
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(vxo::test::ReadFile(out_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Has(const std::string& start) const {
    for (const std::string& l : Lines())
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
  // Waits for the line after the ones seen so far.
  bool Next(const std::string& line) {
    const bool seen = WaitUntil(kWait, [&] {
      const std::vector<std::string> lines = Lines();
      for (size_t i = fSeen; i < lines.size(); ++i)
        if (lines[i] == line) {
          fSeen = i + 1;
          return true;
        }
      return false;
    });
    return seen;
  }
  size_t fSeen = 1;  // the ready line

  Xvfb xvfb_;
  std::string home_, snapshot_, out_;
  std::unique_ptr<Child> helper_;
  int screenLeft_ = 0, screenTop_ = 0;
};

TEST_F(ConsoleGalleryXvfb, TabsHoldsDragsAndPlaquesAnswerTheMouseAndTheKeyboard) {
  const KDXRect tabs = console_gallery::kBoxTabs, mixes = console_gallery::kMixTabs;
  const int tabsV = tabs.top + 8;
  // Box tabs of 100 pixels: 250 pixels in is tab 2, the last 4 pixels tab 3.
  Do("mousemove @" + std::to_string(tabs.left + 250) + "," + std::to_string(tabsV) + " click 1");
  EXPECT_TRUE(Next("tab btab 2")) << vxo::test::ReadFile(out_);
  Do("mousemove @" + std::to_string(tabs.left + 401) + "," + std::to_string(tabsV) + " click 1");
  EXPECT_TRUE(Next("tab btab 3")) << vxo::test::ReadFile(out_);
  // A hold on mixer tab 5 (16 tabs over 400 pixels) opens that mix's presets.
  // The button stays down until the helper has seen the hold and the menu:
  // a hold is counted from when the press is handled, however late.
  const int mixH = mixes.left + 2 + 5 * ((mixes.Width() - 4) / 16) + 5;
  Do("mousemove @" + std::to_string(mixH) + "," + std::to_string(mixes.top + 8) + " mousedown 1");
  EXPECT_TRUE(Next("tab mtab 5")) << vxo::test::ReadFile(out_);
  EXPECT_TRUE(Next("hold mtab")) << vxo::test::ReadFile(out_);
  EXPECT_TRUE(Next("presets Mixer mix 5")) << vxo::test::ReadFile(out_);
  Do("mouseup 1");
  // A hold and a drag of box tab 0 to 250 pixels in drops at 2.
  Do("mousemove @" + std::to_string(tabs.left + 50) + "," + std::to_string(tabsV) + " mousedown 1");
  EXPECT_TRUE(Next("tab btab 0")) << vxo::test::ReadFile(out_);
  EXPECT_TRUE(Next("hold btab")) << vxo::test::ReadFile(out_);
  Do("mousemove @" + std::to_string(tabs.left + 150) + "," + std::to_string(tabsV) + " sleep 0.2 mousemove @" +
     std::to_string(tabs.left + 250) + "," + std::to_string(tabsV) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(Next("drop 2")) << vxo::test::ReadFile(out_) << vxo::test::ReadFile(home_ + "/helper.err").substr(0, 3000);

  // The plaques: "Vox" and Return renames; Escape calls no handler; Tab
  // opens the next plaque's entry.
  const KDXRect plate = console_gallery::kFirstPlaque;
  const std::string onPlate = "@" + std::to_string(plate.left + 20) + "," + std::to_string(plate.top + 6);
  Do("mousemove " + onPlate + " click 1");
  ASSERT_TRUE(Next("entry")) << vxo::test::ReadFile(out_);
  Do("type --delay 30 Vox");
  Do("key Return");
  EXPECT_TRUE(Next("renamed nam1 Vox")) << vxo::test::ReadFile(out_);
  Do("mousemove " + onPlate + " click 1");
  ASSERT_TRUE(Next("entry")) << vxo::test::ReadFile(out_);
  Do("type --delay 30 Bass");
  Do("key Escape");
  Do("mousemove " + onPlate + " click 1");
  ASSERT_TRUE(Next("entry")) << vxo::test::ReadFile(out_);
  Do("type --delay 30 Kick");
  Do("key Tab");
  EXPECT_TRUE(Next("renamed nam1 Kick")) << vxo::test::ReadFile(out_);
  ASSERT_TRUE(Next("entry")) << vxo::test::ReadFile(out_);
  Do("type --delay 30 Snare");
  Do("key Return");
  EXPECT_TRUE(Next("renamed nam2 Snare")) << vxo::test::ReadFile(out_);
  for (const std::string& line : Lines()) EXPECT_EQ(line.find("Bass"), std::string::npos) << line;
}

TEST_F(ConsoleGalleryXvfb, TheSnapshotShowsSunkenBlackPlaquesWithGreenNames) {
  ASSERT_EQ(kill(helper_->Pid(), SIGUSR1), 0);
  Image shot;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return access(snapshot_.c_str(), R_OK) == 0 && LoadPNG(snapshot_, &shot); }))
      << "no snapshot";
  const KDXRect b = console_gallery::kFirstPlaque;
  const int top = kTop + b.top, left = kLeft + b.left, right = kLeft + b.right, inside = top + 5;
  // Inside the plate: black, with the name's green.
  EXPECT_EQ(shot.At(left + 2, inside), 0x000000u);
  int green = 0;
  for (int y = top + 1; y < top + 14; ++y)
    for (int x = left + 1; x < right - 2; ++x) {
      const uint32_t p = shot.At(x, y);
      if (p != 0 && (p & 0xFF00FF) == 0) ++green;
    }
  EXPECT_GT(green, 20);
  // The frame: darker at the top and left than at the bottom and right.
  EXPECT_LT(Grey(shot.At(left, inside)), Grey(shot.At(right - 2, inside)));
  int bottom = -1;
  for (int y = inside; y < top + 40 && bottom < 0; ++y)
    if (shot.At(left + 3, y) != 0 && shot.At(left + 3, y - 1) == 0) bottom = y;
  ASSERT_GT(bottom, inside);
  EXPECT_LT(Grey(shot.At(left + 3, top)), Grey(shot.At(left + 3, bottom)));
}

}  // namespace
