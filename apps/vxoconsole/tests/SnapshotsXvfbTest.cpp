// The spectral snapshots window in the running console on Xvfb
// (VXO_ANALYSER=tf,snapshots): two ".snap" files written by Python are
// loaded in turn through the command popup (item 2, a scripted choice
// each), both rows are selected by clicks, exported (item 11, a scripted
// file each; the peaking one's export peaks at 1 kHz, by Python), and item
// 7 makes the transfer function of the two (its dialog answered OK): the
// overlay list shows its row and the transfer-function window its
// underlay, peaking at 1 kHz in the magnitude graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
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
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
// From the window title's text to the middle of the command popup and of
// the first row's name.
constexpr struct {
  int h, v;
} kPopupFromTitle{220, 24}, kFirstRowFromTitle{-40, 41};
// The command menu's items from item 9: regular items 18 pixels, dividers 8.
constexpr int kLoadItem = -96, kTransferFunctionItem = -26, kExportItem = 26;
// From the middle of an overlay row's colour swatch to its V box.
constexpr struct {
  int h, v;
} kVisibleBoxFromSwatch{150, 1};

bool Dark(const Image& shot, int x, int y) {
  const uint32_t p = shot.At(x, y);
  return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
}

// How many rows the text in the rectangle reaches below the foot of its
// first letter: the descent of a text with "g", "p" or "y" drawn whole,
// none when it is cut at the baseline; -1 without text.
int Tail(const Image& shot, int left, int top, int right, int bottom) {
  int first = -1, firstFoot = -1, foot = -1;
  for (int x = left; x < std::min(right, shot.width); ++x)
    for (int y = top; y < bottom; ++y) {
      if (!Dark(shot, x, y)) continue;
      if (first < 0) first = x;
      if (x < first + 3) firstFoot = std::max(firstFoot, y);
      foot = std::max(foot, y);
    }
  return first < 0 ? -1 : foot - firstFoot;
}

// The tail of the name right of a row's colour swatch, looked for in the
// row of the snapshot through v from h on; -1 without one. With fade, the
// tail of the text in the row's fade popup instead (inside its frame, the
// first line of at least 60 dark pixels right of the swatch, from a little
// above it: the swatch's colour stands inside its own frame).
int NameTail(const Image& shot, uint32_t swatch, int h, int v, bool fade = false) {
  auto is = [&](int x, int y) { return (shot.At(x, y) & 0xFFFFFF) == swatch; };
  while (h < shot.width && !is(h, v)) ++h;
  if (h == shot.width) return -1;
  int top = v, bottom = v, right = h;
  while (top > 0 && is(h, top - 1)) --top;
  while (bottom + 1 < shot.height && is(h, bottom + 1)) ++bottom;
  while (right + 1 < shot.width && is(right + 1, v)) ++right;
  if (!fade) return Tail(shot, right + 2, top - 1, right + 120, bottom + 2);
  for (int y = top - 3; y <= v; ++y)
    for (int x = right + 2, run = 0; x < shot.width; ++x) {
      run = Dark(shot, x, y) ? run + 1 : 0;
      if (run < 60) continue;
      const int frameLeft = x - run + 1;
      int frameRight = x, frameBottom = y;
      while (frameRight + 1 < shot.width && Dark(shot, frameRight + 1, y)) ++frameRight;
      while (frameBottom + 1 < shot.height && Dark(shot, frameLeft, frameBottom + 1)) ++frameBottom;
      return Tail(shot, frameLeft + 2, y + 1, frameRight - 1, frameBottom);
    }
  return -1;
}

class SnapshotsXvfbTest : public XvfbConsoleFixture {
 protected:
  SnapshotsXvfbTest() : XvfbConsoleFixture("xvfb-snapshots") {}

  bool Shoot(Image* shot) { return WriteSnapshot(console_->Pid(), snapshot_) && LoadPNG(snapshot_, shot); }
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  // Holds the mouse on the window's command popup, finds the menu by its
  // item 9 ("Ask Before Removing", always enabled) on a snapshot and lets
  // go dv pixels below (above) that item's middle.
  bool Choose(int dv) {
    Xdotool("mousemove " + At(popupX_, popupY_) + " sleep 0.3 mousedown 1 sleep 0.5");
    Image shot;
    int ix = 0, iy = 0;
    const bool found = WaitUntil(kWait, [&] {
      return Shoot(&shot) &&
             Find(shot, popupX_ - 400, popupY_, shot.width, shot.height, "Ask Before Removing", &ix, &iy);
    });
    Xdotool("mousemove " + At(ix + 10, iy + 8 + dv) + " sleep 0.3 mouseup 1 sleep 0.5");
    return found;
  }
  std::string Python(const std::string& arguments) {
    std::string out;
    std::vector<std::string> args{"/usr/bin/python3",
                                  vxo::test::SourceRoot() + "/src/analyser/tests/snapshot_list_check.py"};
    std::stringstream words(arguments);
    for (std::string w; words >> w;) args.push_back(w);
    Run(args, &out);
    return out;
  }

  std::string errFile_, snapshot_;
  std::unique_ptr<Child> console_;
  int dx_ = 0, dy_ = 0, popupX_ = 0, popupY_ = 0;
};

TEST_F(SnapshotsXvfbTest, LoadedSnapshotsAreSelectedExportedAndMakeATransferFunction) {
  errFile_ = home_ + "/console.err";
  snapshot_ = home_ + "/snapshots.png";
  const std::string peaking = home_ + "/peaking.snap", flat = home_ + "/other.snap";
  ASSERT_EQ(Python("snap " + peaking + " Peaking 480 48000 1000"), "ok\n");
  ASSERT_EQ(Python("snap " + flat + " Other 480 48000 4000"), "ok\n");
  const std::string answers = home_ + "/answers.txt";
  // Last, the snapshot dialog's name typed and OK and, at quit, Don't Save
  // for the new transfer function.
  std::ofstream(answers) << "choose " << peaking << "\nchoose " << flat << "\nsave " << home_
                         << "/peaking.txt\nsave " << home_ << "/other.txt\ntext Spying\nitem 4\n";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot_});
  env.push_back({"VXO_ANSWERS", answers});
  env.push_back({"VXO_ANALYSER", "tf,snapshots"});
  console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env, home_ + "/console.out",
                                     errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  // The window by its title (bold, in front); the command popup at the
  // top of the right column, the rows below the header.
  Image shot;
  int tx = 0, ty = 0;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(&shot) && Find(shot, 0, 0, shot.width, 60, "Spectral Snapshot List", &tx, &ty, false, bold);
  })) << "no spectral snapshots window";
  popupX_ = tx + kPopupFromTitle.h;
  popupY_ = ty + kPopupFromTitle.v;
  ASSERT_TRUE(Choose(kLoadItem)) << "no command menu";
  ASSERT_TRUE(Choose(kLoadItem));
  // Both rows show their names (ink where the name column is).
  const int nameX = tx + kFirstRowFromTitle.h, rowY = ty + kFirstRowFromTitle.v;
  auto inked = [&](int v) {
    int n = 0;
    for (int y = v - 5; y <= v + 5; ++y)
      for (int x = nameX - 30; x < nameX + 60; ++x) n += vxo::test::Ink(shot.At(x, y)) ? 1 : 0;
    return n > 20;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && inked(rowY) && inked(rowY + 16); }))
      << "the two loaded snapshots are not listed";
  // The names keep what stands below their baseline: the "g" of
  // "Peaking" reaches lower than its "P", nothing of "Other" lower than
  // its "O" but the curve's overshoot.
  const int peakingTail = NameTail(shot, 0xFF0000, nameX - 80, rowY), otherTail = NameTail(shot, 0xFF0000, nameX - 80, rowY + 16);
  EXPECT_GE(peakingTail, 2) << "the list cuts the name's descenders";
  EXPECT_TRUE(otherTail == 0 || otherTail == 1) << otherTail;
  // Both rows, Shift adding the second.
  Xdotool("mousemove " + At(nameX, rowY) + " sleep 0.3 click 1 sleep 0.5");
  Xdotool("mousemove " + At(nameX, rowY + 16) + " sleep 0.3 keydown shift click 1 keyup shift sleep 0.5");
  ASSERT_TRUE(Shoot(&shot));
  ASSERT_TRUE(Choose(kExportItem)) << "export is not enabled";
  ASSERT_TRUE(WaitUntil(kWait, [&] { return std::ifstream(home_ + "/other.txt").good(); }))
      << "the second selected row was not exported: " << Read(errFile_);
  EXPECT_EQ(Python("peak " + home_ + "/peaking.txt"), "peak 1000\n");
  ASSERT_TRUE(Choose(kTransferFunctionItem));
  // The overlay list's new row by its yellow colour swatch; the row's V
  // box, right of it, shows the snapshot's underlay.
  int sx = 0, sy = 0;
  auto swatch = [&] {
    long n = 0, h = 0, v = 0;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if ((shot.At(x, y) & 0xFFFFFF) == 0xFFFF00) ++n, h += x, v += y;
    if (n < 40) return false;
    sx = int(h / n), sy = int(v / n);
    return true;
  };
  const bool listed = WaitUntil(kWait, [&] { return Shoot(&shot) && swatch(); });
  ASSERT_TRUE(listed) << "no overlay row\n" << Read(errFile_);
  // Right of the swatch the name typed, "Spying", whole.
  EXPECT_GE(NameTail(shot, 0xFFFF00, sx - 10, sy), 2) << "the overlay list cuts the name's descenders";
  // Its fade popup's "No Fading" keeps its "g" too.
  EXPECT_GE(NameTail(shot, 0xFFFF00, sx - 10, sy, true), 2) << "the fade popup cuts its descenders";
  Xdotool("mousemove " + At(sx + kVisibleBoxFromSwatch.h, sy + kVisibleBoxFromSwatch.v) + " sleep 0.3 click 1 sleep 0.5");
  // The transfer-function window brought forward from the Window menu; its
  // first underlay (yellow) peaks at 1 kHz, within a bin of the snapshots
  // (48000 / 960 Hz) and the graph's pixel step there.
  int mx = 0, my = 0;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && Find(shot, 0, 0, shot.width, 22, "Window", &mx, &my); }));
  Xdotool("mousemove " + At(mx + 10, 8) + " sleep 0.3 mousedown 1 sleep 0.5");
  int ix = 0, iy = 0;
  const bool inMenu = WaitUntil(kWait, [&] {
    return Shoot(&shot) && Find(shot, mx - 10, 20, mx + 400, shot.height, "Transfer", &ix, &iy);
  });
  Xdotool("mousemove " + At(ix + 10, iy + 8) + " sleep 0.3 mouseup 1 sleep 0.5");
  ASSERT_TRUE(inMenu) << "no transfer-function window in the Window menu";
  double hz = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    std::string out;
    if (!Shoot(&shot) ||
        Run({"/usr/bin/python3", vxo::test::SourceRoot() + "/apps/vxoconsole/tests/live_graph_check.py", snapshot_,
             "tf", "70", "60", "960", "700", "255,255,0"},
            &out) != 0)
      return false;
    std::stringstream words(out);
    std::string key;
    words >> key >> hz;
    return key == "peak" && std::fabs(hz - 1000) <= 50 + 10;
  })) << "the underlay peaks at " << hz << " Hz";
  vxo::test::WriteFile(home_ + "/underlay.png", Read(snapshot_));  // for review
  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0);
  EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
}

}  // namespace
