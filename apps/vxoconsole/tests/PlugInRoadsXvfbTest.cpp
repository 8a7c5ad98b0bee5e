// A volume plug-in ('VLi1', "VXO Volume Control (1/Linear)") on the roads a
// user takes in the running console under Xvfb, driven by xdotool and read
// from VXO_SNAPSHOT and VXO_SIM_TRACE. The DSP graph page: the type chosen
// from the plug-in menu's "Building Blocks" submenu (taller than the
// screen: it scrolls while the mouse rests at the screen's foot) lands as
// a node, wired in it sends a new run routine, a double click opens its
// window, Command-Shift-I and a click show it in the inspector, a volume
// typed there reaches the box as a parameter packet, Command-P hides the
// inspector, and the node is where it was after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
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
const char* const kVolume = "VXO Volume Control (1/Linear)";

// The page's editor and plug-in menu in the console window's content.
constexpr int kEditorLeft = 12, kEditorTop = 80, kEditorRight = 1216, kEditorBottom = 566;
constexpr int kPlugInMenuH = 64 + 100, kPlugInMenuV = 38 + 9;
constexpr uint32_t kBackground = 0x0E0E0E, kRowTile = 0xC0C0C0, kWire = 0x00FF00;
// A node's body, selected or not (its title bar changes when inspected).
constexpr uint32_t kSelectedTile = 0x818BC2;
// An active window's title bar; an open menu's frame, paper and highlight.
constexpr uint32_t kTitleBar = 0xC9CED6;
constexpr uint32_t kMenuFrame = 0x9A9A9A, kMenuPaper = 0xFAFAFA, kMenuHot = 0x3B6FD6;

// Frames at the FCP register of the given code in the trace.
size_t Frames(const std::string& trace, uint32_t code) {
  char text[32];
  std::snprintf(text, sizeof text, "e00ac4a2 %08x ", code);
  size_t n = 0;
  for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
  return n;
}
constexpr uint32_t kFCPPackage = 29, kFCPParameter = 35, kFCPRunCalls = 36;

class PlugInRoadsXvfbTest : public XvfbConsoleFixture {
 protected:
  PlugInRoadsXvfbTest() : XvfbConsoleFixture("xvfb-plugin", kWidth, kHeight) {}

  // The console on one TRV-8; its window in front on the DSP graph page.
  void Launch(const char* boxes, const std::string& run = "1") {
    errFile_ = home_ + "/console" + run + ".err";
    snapshot_ = home_ + "/shot.png";
    trace_ = home_ + "/trace.txt";
    control_ = home_ + "/run/sim.sock";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_SIM_BOXES", boxes});
    env.push_back({"VXO_SIM_TRACE", trace_});
    env.push_back({"VXO_SIM_CONTROL", control_});
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console.out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
    ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  }
  void ShowGraphPage() {
    BringConsoleForward(errFile_);
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && FrontContentOrigin(shot_, &left_, &top_, 1000); }))
        << "no console window in front\n"
        << Read(errFile_);
    Xdotool("key ctrl+2");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Pixel(600, 300) == kBackground; }))
        << "the DSP graph page did not show\n"
        << Read(errFile_);
  }
  bool Shoot() { return XvfbConsoleFixture::Shoot(console_->Pid(), snapshot_, &shot_); }
  uint32_t Pixel(int h, int v) const { return shot_.At(left_ + h, top_ + v); }
  // A point of the console window's content, and one of the screen, as
  // xdotool's mousemove takes them.
  std::string At(int h, int v) const { return Screen(left_ + h, top_ + v); }
  std::string Screen(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  void Quit() {
    std::string out;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &out), 0);
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }

  // The left edge of the menu frame right of h on screen row v.
  int MenuRightOf(int h, int v) const {
    for (int x = h; x + 1 < shot_.width; ++x) {
      bool edge = true;
      for (int dv = -4; dv <= 4 && edge; ++dv) edge = shot_.At(x, v + dv) == kMenuFrame;
      const uint32_t inside = shot_.At(x + 1, v);
      if (edge && (inside == kMenuPaper || inside == kMenuHot)) return x;
    }
    return -1;
  }
  // With a menu held open: the text's place on the screen between columns
  // left and right, the same on two snapshots in a row (a scrolling menu
  // has come to rest).
  bool FindSteady(const std::string& text, int left, int right, int* x, int* y) {
    int lastX = -1, lastY = -1;
    return WaitUntil(kWait, [&] {
      int fx = -1, fy = -1;
      if (!Shoot() || !Find(shot_, left, 0, right, shot_.height, text, &fx, &fy)) return false;
      const bool steady = fx == lastX && fy == lastY;
      lastX = fx, lastY = fy;
      *x = fx, *y = fy;
      return steady;
    });
  }
  // The bounds of the pixels of the colour in the editor.
  bool Bounds(uint32_t colour, int* l, int* t, int* r, int* b) const {
    *l = *t = 100000, *r = *b = -1;
    for (int v = kEditorTop; v < kEditorBottom; ++v)
      for (int h = kEditorLeft + 90; h < kEditorRight - 90; ++h)
        if (Pixel(h, v) == colour) *l = std::min(*l, h), *r = std::max(*r, h), *t = std::min(*t, v), *b = std::max(*b, v);
    return *r > *l;
  }
  int CountInEditor(uint32_t colour) const {
    int n = 0;
    for (int v = kEditorTop; v < kEditorBottom; v += 2)
      for (int h = kEditorLeft + 90; h < kEditorRight - 90; h += 2) n += Pixel(h, v) == colour ? 1 : 0;
    return n;
  }
  // The front window's title, bold in its title bar; its place.
  bool FrontTitle(const std::string& title, int* x = nullptr, int* y = nullptr) {
    return Shoot() && Find(shot_, 0, 0, shot_.width, shot_.height, title, x, y, false, bold);
  }

  std::string errFile_, snapshot_, trace_;
  std::unique_ptr<Child> console_;
  Image shot_;
  int dx_ = 0, dy_ = 0, left_ = 0, top_ = 0;
};

TEST_F(PlugInRoadsXvfbTest, AVolumeNodeOnTheGraphPageFromMenuToBoxAndBack) {
  ASSERT_NO_FATAL_FAILURE(Launch("TRV-8:1"));
  ASSERT_NO_FATAL_FAILURE(ShowGraphPage());

  // The plug-in menu, its "Building Blocks" category (found by its second
  // word) and, in its submenu,
  // the volume type far below the screen's foot.
  Xdotool("mousemove " + At(kPlugInMenuH, kPlugInMenuV) + " sleep 0.2 mousedown 1");
  int cx = -1, cy = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && Find(shot_, 0, 0, shot_.width, shot_.height, "Blocks", &cx, &cy);
  })) << "the plug-in menu did not open";
  const int row = cy + 8;
  Xdotool("mousemove " + Screen(cx + 20, row) + " sleep 0.3 mousemove " + Screen(cx + 22, row));
  int sub = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && (sub = MenuRightOf(cx + 40, row)) > 0; }))
      << "the category opened no submenu";
  Xdotool("mousemove " + Screen(sub + 20, row) + " sleep 0.3 mousemove " + Screen(sub + 24, row + 4) +
          " sleep 0.3 mousemove " + Screen(sub + 24, kHeight - 2));
  int vx = -1, vy = -1;
  ASSERT_TRUE(FindSteady(kVolume, sub, sub + 400, &vx, &vy)) << "the submenu did not scroll to the volume type";
  // Up onto the item (scrolling stops off the foot's rows) and let go.
  Xdotool("mousemove " + Screen(vx + 20, vy + 8) + " sleep 0.3 mousemove " + Screen(vx + 22, vy + 8) +
          " sleep 0.3 mouseup 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && CountInEditor(kSelectedTile) > 100; }))
      << "no node was added\n"
      << Read(errFile_);
  int tl, tt, tr, tb;
  ASSERT_TRUE(Bounds(kSelectedTile, &tl, &tt, &tr, &tb));

  // Wired from the first static input and into the first static output:
  // each edit sends a new run routine (a package and its run calls).
  int outputRow = -1;
  for (int v = kEditorTop; v < kEditorBottom && outputRow < 0; ++v)
    if (Pixel(kEditorRight - 30, v) == kRowTile) outputRow = v + 6;
  ASSERT_GT(outputRow, 0);
  const std::string before = Read(trace_);
  auto wire = [&](int h1, int v1, int h2, int v2) {
    Xdotool("mousemove " + At(h1, v1) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " + At((h1 + h2) / 2, (v1 + v2) / 2) +
            " sleep 0.2 mousemove " + At(h2, v2) + " sleep 0.4 mouseup 1 sleep 0.5");
  };
  wire(kEditorLeft + 40, kEditorTop + 7, tl + 10, tb - 8);
  wire(tr - 10, tb - 8, kEditorRight - 40, outputRow);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && CountInEditor(kWire) > 60; })) << "no wires drawn";
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const std::string t = Read(trace_);
    return Frames(t, kFCPRunCalls) >= Frames(before, kFCPRunCalls) + 2 &&
           Frames(t, kFCPPackage) >= Frames(before, kFCPPackage) + 2;
  })) << "no run routines reached the box";

  // A double click on the node opens its window, in front.
  Xdotool("mousemove " + At((tl + tr) / 2, tt + 6) + " sleep 0.2 click 1 click 1");
  int wx = -1, wy = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return FrontTitle(kVolume, &wx, &wy); })) << "no plug-in window\n"
                                                                              << Read(errFile_);
  // Closed by its box at the title bar's left: the title is centred in the
  // bar, whose right end is found along the title's row.
  auto barLeft = [&] {
    const int titleWidth = vxo::test::Glyphs(kVolume, bold).width;
    int right = wx + titleWidth;
    while (right + 1 < shot_.width && shot_.At(right + 1, wy + 4) == kTitleBar) ++right;
    return 2 * (wx + titleWidth / 2) - right;
  };
  Xdotool("mousemove " + Screen(barLeft() + 12, wy + 8) + " sleep 0.2 click 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return !FrontTitle(kVolume); })) << "the plug-in window stayed";

  // Command-Shift-I: auto inspect; a click on the node shows its UI in the
  // inspector. A volume typed into the knob's readout reaches the box.
  Xdotool("sleep 1 key ctrl+shift+i sleep 0.5 mousemove " + At((tl + tr) / 2, tb - 4) + " sleep 0.2 click 1");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return FrontTitle(kVolume, &wx, &wy); })) << "no inspector\n" << Read(errFile_);
  const size_t parameters = Frames(Read(trace_), kFCPParameter);
  // The volume knob's readout: 103 right of the window's left, 66 below
  // its title.
  Xdotool("mousemove " + Screen(barLeft() + 103, wy + 66) + " sleep 0.3 click 1 sleep 0.5 key ctrl+a type -- -6");
  Xdotool("key Return");
  // -6 dB: 10^(-6/20) as the packet's float.
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const std::string t = Read(trace_);
    return Frames(t, kFCPParameter) > parameters && t.find(" 3f004dce ") != std::string::npos;
  })) << "the typed volume did not reach the box";

  // Command-P hides the inspector.
  Xdotool("key ctrl+p");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return !FrontTitle(kVolume); })) << "the inspector stayed";
  Quit();

  // The second start: the new emulated box is in its factory state, and
  // "Use Console" (the alert's cancel, Escape) keeps the console's graph,
  // whose node and wires show where they were.
  ASSERT_NO_FATAL_FAILURE(Launch("TRV-8:1", "2"));
  ASSERT_TRUE(WaitForLog(errFile_, "App-modal window opened: TRV-8/000001 is in the Factory Default state"));
  Xdotool("sleep 3 key Escape");
  ASSERT_NO_FATAL_FAILURE(ShowGraphPage());
  int l2, t2, r2, b2;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && Bounds(kSelectedTile, &l2, &t2, &r2, &b2) && l2 == tl && r2 == tr && b2 == tb;
  })) << "the node moved: " << l2 << "," << t2 << " - " << r2 << "," << b2 << " was " << tl << "," << tt << " - " << tr << "," << tb;
  EXPECT_GT(CountInEditor(kWire), 60);
  Quit();
}

}  // namespace
