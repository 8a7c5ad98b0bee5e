// The console window's DSP graph page in the running console under Xvfb on
// an emulated TRV-8, driven by xdotool: Command-2 shows the page with the
// box's DSP (the DSP menu's first item), a plug-in chosen from the plug-in
// menu's last category lands in the editor as a selected tile where the
// mouse let go, wires drawn from the first static input into it and from
// it to the first static output show in the source output's colour, and
// a drag by its middle moves it, and the quit and the next start (from the
// box's memory) bring it back where it was left; the delete key takes the
// node and its wires out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Image;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
constexpr int kWidth = 1280, kHeight = 900;

// From DITL 4230: the editor, the plug-in menu and the DSP menu.
constexpr int kEditorLeft = 12, kEditorTop = 80, kEditorRight = 1216, kEditorBottom = 566;
constexpr int kPlugInMenuH = 64 + 100, kPlugInMenuV = 38 + 9;
// The editor's background (the page's neutral 0x9000 x 0.1), a selected
// tile, an open menu's paper and highlight.
constexpr uint32_t kBackground = 0x0E0E0E, kSelectedTile = 0x818BC2, kRowTile = 0xC0C0C0, kWire = 0x00FF00;
constexpr uint32_t kMenuPaper = 0xFAFAFA, kMenuHot = 0x3B6FD6;

class GraphPageXvfbTest : public XvfbConsoleFixture {
 protected:
  GraphPageXvfbTest() : XvfbConsoleFixture("xvfb-graph", kWidth, kHeight) {}

  void Launch() {
    errFile_ = home_ + "/console.err";
    snapshot_ = home_ + "/shot.png";
    control_ = home_ + "/run/sim.sock";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_SIM_BOXES", "TRV-8:1:mem=" + home_ + "/box.mem"});
    env.push_back({"VXO_SIM_CONTROL", control_});
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console.out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
    ASSERT_TRUE(DesktopOrigin(dx_, dy_));
    BringConsoleForward(errFile_);
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && FrontContentOrigin(shot_, &left_, &top_, 1000); }))
        << "no console window in front\n"
        << Read(errFile_);
  }
  bool Shoot() { return XvfbConsoleFixture::Shoot(console_->Pid(), snapshot_, &shot_); }
  uint32_t Pixel(int h, int v) const { return shot_.At(left_ + h, top_ + v); }
  // A point of the window's content as xdotool's mousemove takes it.
  std::string At(int h, int v) const { return std::to_string(dx_ + left_ + h) + " " + std::to_string(dy_ + top_ + v); }
  int CountInEditor(uint32_t colour) const {
    int n = 0;
    for (int v = kEditorTop; v < kEditorBottom; v += 2)
      for (int h = kEditorLeft + 90; h < kEditorRight - 90; h += 2) n += Pixel(h, v) == colour ? 1 : 0;
    return n;
  }
  // The selected tile's bounds in the editor, from its colour.
  bool SelectedTile(int* left, int* top, int* right, int* bottom) const {
    *left = *top = 100000;
    *right = *bottom = -1;
    for (int v = kEditorTop; v < kEditorBottom; ++v)
      for (int h = kEditorLeft + 90; h < kEditorRight - 90; ++h)
        if (Pixel(h, v) == kSelectedTile) {
          *left = std::min(*left, h), *right = std::max(*right, h);
          *top = std::min(*top, v), *bottom = std::max(*bottom, v);
        }
    return *right > *left;
  }
  // How often the console has pushed its state into the box.
  size_t Pushes() const {
    const std::string log = Read(errFile_);
    size_t n = 0;
    for (size_t at = log.find(kPushed); at != std::string::npos; at = log.find(kPushed, at + 1)) ++n;
    return n;
  }
  static constexpr const char* kPushed = "state pushed to the boxes";
  void Quit() {
    std::string out;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &out), 0);
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }

  std::string errFile_, snapshot_;
  std::unique_ptr<Child> console_;
  Image shot_;
  int dx_ = 0, dy_ = 0, left_ = 0, top_ = 0;
};

TEST_F(GraphPageXvfbTest, ThePageEditsTheBoxsGraph) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  Xdotool("key ctrl+2");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Pixel(600, 300) == kBackground; }))
      << "the DSP graph page did not show\n"
      << Read(errFile_);
  EXPECT_EQ(CountInEditor(kSelectedTile), 0);

  // The plug-in menu: its categories in a column below the popup; the
  // last one's submenu opens to its right, and its first type is chosen.
  Xdotool("mousemove " + At(kPlugInMenuH, kPlugInMenuV) + " sleep 0.2 mousedown 1");
  int menuLeft = -1, menuBottom = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot()) return false;
    // The paper column just right of the popup's left edge, below it.
    for (int h = kPlugInMenuH - 100; h < kPlugInMenuH + 100 && menuLeft < 0; ++h)
      if (Pixel(h, kPlugInMenuV + 30) == kMenuPaper && Pixel(h, kPlugInMenuV + 60) == kMenuPaper) menuLeft = h;
    if (menuLeft < 0) return false;
    int v = kPlugInMenuV + 30;
    while (v + 1 < kHeight - top_ && (Pixel(menuLeft + 2, v + 1) == kMenuPaper || Pixel(menuLeft + 2, v + 1) == kMenuHot)) ++v;
    menuBottom = v;
    return true;
  })) << "the plug-in menu did not open";
  const int lastRow = menuBottom - 9;
  Xdotool("mousemove " + At(menuLeft + 30, lastRow) + " sleep 0.3 mousemove " + At(menuLeft + 32, lastRow));
  int subLeft = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot()) return false;
    for (int h = menuLeft + 60; h < menuLeft + 400 && subLeft < 0; ++h)
      if (Pixel(h, lastRow) == kMenuHot && Pixel(h - 1, lastRow) != kMenuHot && h > menuLeft + 100) subLeft = h;
    return subLeft >= 0 || [&] {
      for (int h = menuLeft + 150; h < menuLeft + 500; ++h)
        if (Pixel(h, lastRow) == kMenuPaper) {
          subLeft = h;
          return true;
        }
      return false;
    }();
  })) << "the category's submenu did not open";
  // Into the submenu along the row, then release on its first item.
  Xdotool("mousemove " + At(subLeft + 20, lastRow) + " sleep 0.3 mousemove " + At(subLeft + 24, lastRow) +
          " sleep 0.3 mouseup 1");
  // The new node: a selected tile in the editor.
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && CountInEditor(kSelectedTile) > 100; }))
      << "no node was added\n"
      << Read(errFile_);

  int tileLeft = 0, tileTop = 0, tileRight = 0, tileBottom = 0;
  ASSERT_TRUE(SelectedTile(&tileLeft, &tileTop, &tileRight, &tileBottom));
  const int portRow = tileBottom - 8;
  // The first static input's row at the editor's top; the output column
  // is centred: its first row is the first row tile down the column.
  int outputRow = -1;
  for (int v = kEditorTop; v < kEditorBottom && outputRow < 0; ++v)
    if (Pixel(kEditorRight - 30, v) == kRowTile) outputRow = v + 6;
  ASSERT_GT(outputRow, 0);
  EXPECT_LT(CountInEditor(kWire), 10);
  auto wire = [&](int h1, int v1, int h2, int v2) {
    Xdotool("mousemove " + At(h1, v1) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " + At((h1 + h2) / 2, (v1 + v2) / 2) +
            " sleep 0.2 mousemove " + At(h2, v2) + " sleep 0.4 mouseup 1 sleep 0.5");
  };
  wire(kEditorLeft + 40, kEditorTop + 7, tileLeft + 10, portRow);
  wire(tileRight - 10, portRow, kEditorRight - 40, outputRow);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && CountInEditor(kWire) > 60; }))
      << "no wires drawn: " << CountInEditor(kWire) << "\n"
      << Read(errFile_);
  // The wires' push into the box, a second after the last (when it has
  // not come already): from here on only the move below changes anything.
  const size_t pushes = Pushes();
  WaitUntil(3.0, [&] { return Pushes() > pushes; });

  // The tile dragged by its middle to another place; the quit right after
  // leaves it there in the box's snapshot, which the next start takes.
  const int middleH = (tileLeft + tileRight) / 2, middleV = (tileTop + tileBottom) / 2;
  Xdotool("mousemove " + At(middleH, middleV) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
          At(middleH + 80, middleV + 40) + " sleep 0.2 mousemove " + At(middleH + 160, middleV + 90) +
          " sleep 0.4 mouseup 1 sleep 0.3");
  int movedLeft = 0, movedTop = 0, movedRight = 0, movedBottom = 0;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && SelectedTile(&movedLeft, &movedTop, &movedRight, &movedBottom) && movedLeft > tileLeft + 100 &&
           movedTop > tileTop + 50;
  })) << "the tile did not move: " << movedLeft << "," << movedTop << " from " << tileLeft << "," << tileTop;
  Quit();
  ASSERT_NO_FATAL_FAILURE(Launch());
  Xdotool("key ctrl+2");
  int left = 0, top = 0, right = 0, bottom = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && SelectedTile(&left, &top, &right, &bottom) && left == movedLeft && top == movedTop &&
           right == movedRight && bottom == movedBottom;
  })) << "the tile came back at " << left << "," << top << " (left at " << movedLeft << "," << movedTop << ")\n"
      << Read(errFile_);
  EXPECT_GT(CountInEditor(kWire), 60);

  // The delete key removes the selected node and its wires (a click on the
  // tile gives the editor the keys).
  Xdotool("mousemove " + At((left + right) / 2, (top + bottom) / 2) + " click 1 sleep 0.3 key BackSpace");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && CountInEditor(kSelectedTile) == 0 && CountInEditor(kWire) < 10; }))
      << "the node stayed\n"
      << Read(errFile_);
  Quit();
}

}  // namespace
