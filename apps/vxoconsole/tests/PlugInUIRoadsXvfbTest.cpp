// Plug-in UIs on a mixer strip's insert slots in the running console on
// Xvfb, on a TRV-8 with the DSP card, at its second start (the everyday
// one): a type chosen through the slot's "Plugin" submenu and its
// category, Shift-click on the slot opens the insert's own window, and what
// the user does there reaches the card as a parameter command (block
// writes to the card's command block, each started by FCP code 38) on
// VXO_SIM_TRACE. The compressor's hand-laid UI takes a threshold typed
// into its readout; the volume's generic UI a knob dragged by the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
constexpr int kWidth = 1280, kHeight = 900;
// The first strip's first insert slot on the desktop, its menu's "Plugin"
// row (the menu opens with "None" on the slot), and strips 50 apart.
constexpr int kSlotH = 25, kSlotV = 245, kStripWidth = 50, kPluginRow = 271, kCategoriesLeft = 142;
// Rows of the categories and of the types in their submenus.
constexpr int kDynamicsRow = 289, kCompRow = 325, kBlocksRow = 451, kVolumeRow = 796;
constexpr uint32_t kMenuHot = 0x3B6FD6;

// The trace's block writes of the card's parameter commands, oldest
// first: each its block number, then the block's words.
std::vector<std::vector<std::string>> ParameterCommands(const std::string& trace) {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 3, "WB ") != 0) continue;
    std::istringstream words(line);
    std::string op, box, address, count, w;
    words >> op >> box >> address >> count;
    std::vector<std::string> quadlets;
    while (words >> w) quadlets.push_back(w);
    // A parameter command: its length, command 3, then the instance's
    // command and instance addresses and the parameter block.
    if (quadlets.size() > 5 && quadlets[1] == "00000003" && address.find(":00028000") != std::string::npos)
      commands.push_back(std::vector<std::string>(quadlets.begin() + 4, quadlets.end()));
  }
  return commands;
}

size_t Doorbells(const std::string& trace) {
  size_t n = 0;
  const std::string frame = "e00ac4a2 00000026";
  for (size_t at = trace.find(frame); at != std::string::npos; at = trace.find(frame, at + 1)) ++n;
  return n;
}

class PlugInUIRoadsXvfbTest : public XvfbConsoleFixture {
 protected:
  PlugInUIRoadsXvfbTest() : XvfbConsoleFixture("xvfb-plugui", kWidth, kHeight) {}

  void Launch(const std::string& run) {
    errFile_ = home_ + "/console" + run + ".err";
    snapshot_ = home_ + "/shot.png";
    trace_ = home_ + "/trace.txt";
    control_ = home_ + "/run/sim.sock";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=1"});
    env.push_back({"VXO_SIM_TRACE", trace_});
    env.push_back({"VXO_SIM_CONTROL", control_});
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console" + run + ".out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
    ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  }
  void Quit() {
    std::string out;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &out), 0);
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }
  bool Shoot() { return XvfbConsoleFixture::Shoot(console_->Pid(), snapshot_, &shot_); }
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  // Where the text shows on the desktop below the menu bar, within columns
  // left to right.
  bool Shows(const std::string& text, int* x, int* y, Style face = normal, int left = 0, int right = kWidth) {
    return WaitUntil(kWait, [&] { return Shoot() && Find(shot_, left, 22, right, shot_.height, text, x, y, true, face); });
  }

  // The slot's menu held open, "Plugin", the category, the type, at their
  // rows on the desktop: each submenu opens with its first item on the row
  // of the item that holds it, 145 right of that menu's left (the type
  // lists that do not fit below move up, as "Building Blocks" does).
  void Choose(int strip, int categoryRow, int typeRow) {
    const int h = kSlotH + kStripWidth * strip, categories = kCategoriesLeft + kStripWidth * strip;
    Xdotool("mousemove " + At(h, kSlotV) + " sleep 0.2 mousedown 1");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && shot_.At(h + 40, kSlotV) == kMenuHot; }))
        << "the slot's menu did not open";
    // Along each row into the next menu first, then down: a diagonal would
    // cross the items between.
    Xdotool("mousemove " + At(h + 15, kPluginRow) + " sleep 0.4 mousemove " + At(h + 16, kPluginRow + 1) +
            " sleep 0.6 mousemove " + At(categories + 30, kPluginRow) + " sleep 0.3 mousemove " +
            At(categories + 30, categoryRow) + " sleep 0.4 mousemove " + At(categories + 31, categoryRow + 1) +
            " sleep 0.6 mousemove " + At(categories + 145 + 40, categoryRow) + " sleep 0.3 mousemove " +
            At(categories + 145 + 40, typeRow) + " sleep 0.4 mouseup 1");
  }
  // Shift-click on the strip's slot: its window, found by its title's
  // insert name (bold in the front window's title bar).
  void OpenWindow(int strip, const std::string& title, int* x, int* y) {
    Xdotool("sleep 0.5 mousemove " + At(kSlotH + kStripWidth * strip, kSlotV) +
            " sleep 0.2 keydown shift click 1 keyup shift");
    ASSERT_TRUE(Shows(title, x, y, bold)) << "no plug-in window \"" << title << "\"\n" << Read(errFile_);
  }

  std::string errFile_, snapshot_, trace_, control_;
  std::unique_ptr<Child> console_;
  Image shot_;
  int dx_ = 0, dy_ = 0;
};

TEST_F(PlugInUIRoadsXvfbTest, InsertWindowsOnTheStripSendWhatTheUserSetsToTheCard) {
  ASSERT_NO_FATAL_FAILURE(Launch("1"));
  // Quit once the card holds the mixer instance (the instance marker
  // 'VXOi'): the console's stored state is then the box's whole set-up.
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Read(trace_).find("56584f69 ") != std::string::npos; }))
      << "no mixer on the card";
  Quit();
  // The second start, the everyday one: the new emulated box is in its
  // factory state, and "Use Console" (the alert's cancel, Escape) keeps
  // the console's.
  ASSERT_NO_FATAL_FAILURE(Launch("2"));
  ASSERT_TRUE(WaitForLog(errFile_, "App-modal window opened: TRV-8/000001 is in the Factory Default state"))
      << Read(errFile_);
  Xdotool("sleep 3 key Escape sleep 1");
  // The console window comes up in front: the mixer window's title bar
  // (at the desktop's top, left of the console window) brings that forward.
  Xdotool("mousemove " + At(300, 32) + " sleep 0.2 click 1 sleep 0.5");
  int mx = -1, my = -1;
  ASSERT_TRUE(Shows("Mixer", &mx, &my, bold)) << "the mixer window stays behind";

  // The compressor: -20 dB typed into Thresh at its default ratio 2 puts
  // threshold 0.1, its inverse 10 and the automatic makeup 10^(20/2/20)
  // into block 0's words 3, 4 and 6.
  ASSERT_NO_FATAL_FAILURE(Choose(0, kDynamicsRow, kCompRow));
  int wx = -1, wy = -1;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(0, "Analog 1: Insert 1", &wx, &wy));
  const size_t commands = ParameterCommands(Read(trace_)).size(), bells = Doorbells(Read(trace_));
  Xdotool("mousemove " + At(wx - 156, wy + 139) + " sleep 0.3 click 1 sleep 0.5 key ctrl+a type -- -20");
  Xdotool("key Return");
  auto sent = [&](size_t from, auto&& match) {
    return WaitUntil(kWait, [&] {
      const auto all = ParameterCommands(Read(trace_));
      for (size_t i = from; i < all.size(); ++i)
        if (match(all[i])) return true;
      return false;
    });
  };
  EXPECT_TRUE(sent(commands, [](const std::vector<std::string>& w) {
    return w.size() > 7 && w[0] == "00000000" && w[4] == "3dcccccd" && w[5] == "41200000" && w[7] == "404a62c2";
  })) << "the typed threshold did not reach the card\n"
      << Read(errFile_);
  EXPECT_GT(Doorbells(Read(trace_)), bells) << "no command was started";

  // The volume on the next strip, its generic UI: the Volume knob dragged
  // up by the mouse raises the gain word (word 1) of its packets above
  // unity; the glide word stays.
  ASSERT_NO_FATAL_FAILURE(Choose(1, kBlocksRow, kVolumeRow));
  ASSERT_NO_FATAL_FAILURE(OpenWindow(1, "Analog 2: Insert 1", &wx, &wy));
  const size_t before = ParameterCommands(Read(trace_)).size();
  const int kh = wx + 43, kv = wy + 95;
  // The knob's readout above it, as the snapshot shows it.
  auto readout = [&] {
    std::vector<uint32_t> p;
    for (int v = wy + 61; v < wy + 72; ++v)
      for (int h = wx + 22; h < wx + 62; ++h) p.push_back(shot_.At(h, v));
    return p;
  };
  const std::vector<uint32_t> unity = readout();
  Xdotool("mousemove " + At(kh, kv) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + At(kh, kv - 6) +
          " sleep 0.3 mousemove " + At(kh, kv - 20) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(sent(before, [](const std::vector<std::string>& w) {
    if (w.size() != 4 || w[0] != "00000000" || w[3] != "3a83126f") return false;
    const uint32_t bits = uint32_t(std::stoul(w[2], nullptr, 16));
    float gain;
    std::memcpy(&gain, &bits, 4);
    return gain > 1.0f;
  })) << "the dragged volume did not reach the card\n"
      << Read(errFile_);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && readout() != unity; })) << "the readout did not follow";
  Quit();
}

}  // namespace
