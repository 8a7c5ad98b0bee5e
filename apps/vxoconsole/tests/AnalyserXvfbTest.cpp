// The analyser in the running console on Xvfb (VXO_ANALYSER), on a TRV-8
// whose input 1 plays 1 kHz: the device dialog is logged with its items
// and answered; the matrix control window and the empty rack, brought
// forward from the Window menu by the mouse, show on a snapshot, the
// matrix with the box's input names; the rack's close box closes it. With
// the box playing 1 kHz at -6 dB, the live trace and the transfer-function
// window, brought forward alike, peak at 1 kHz and -6 dB on snapshots, the
// phase graph is labelled every 30 degrees, and the window's close box
// closes it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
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

class AnalyserXvfbTest : public XvfbConsoleFixture {
 protected:
  AnalyserXvfbTest() : XvfbConsoleFixture("xvfb-analyser") {}

  bool Shoot(Image* shot) { return WriteSnapshot(console_->Pid(), snapshot_) && LoadPNG(snapshot_, shot); }
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  // Opens the Window menu with the mouse held, finds the window's item on
  // a snapshot and lets go on it.
  bool ChooseWindow(const std::string& title) {
    Image shot;
    int mx = 0, my = 0;
    if (!WaitUntil(kWait, [&] { return Shoot(&shot) && Find(shot, 0, 0, shot.width, 22, "Window", &mx, &my); }))
      return false;
    Xdotool("mousemove " + At(mx + 10, 8) + " sleep 0.3 mousedown 1 sleep 0.5");
    int ix = 0, iy = 0;
    const bool found = WaitUntil(kWait, [&] {
      return Shoot(&shot) && Find(shot, mx - 10, 20, mx + 400, shot.height, title, &ix, &iy);
    });
    Xdotool("mousemove " + At(ix + 10, iy + 8) + " sleep 0.3 mouseup 1");
    return found;
  }

  // The live graph check's lines for the window's content rectangle.
  std::map<std::string, std::vector<double>> CheckGraph(const std::string& kind, int top, int left, int right,
                                                        int bottom) {
    std::string out;
    Run({"/usr/bin/python3", vxo::test::SourceRoot() + "/apps/vxoconsole/tests/live_graph_check.py", snapshot_, kind,
         std::to_string(top), std::to_string(left), std::to_string(right), std::to_string(bottom)},
        &out);
    std::map<std::string, std::vector<double>> lines;
    std::stringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::stringstream words(line);
      std::string key;
      words >> key;
      for (double v; words >> v;) lines[key].push_back(v);
    }
    return lines;
  }
  // The graph shows the tone: its highest point within a bin (N = 1024 at
  // 44.1 kHz) of 1 kHz, at -6 dB within 1 dB.
  static bool ShowsTheTone(const std::vector<double>& peak) {
    return peak.size() == 2 && std::fabs(peak[0] - 1000) <= 44100.0 / 1024 && std::fabs(peak[1] + 6) <= 1;
  }

  std::string errFile_, snapshot_;
  std::unique_ptr<Child> console_;
  int dx_ = 0, dy_ = 0;
};

TEST_F(AnalyserXvfbTest, TheMatrixNamesTheBoxsInputsBesideTheRack) {
  errFile_ = home_ + "/console.err";
  snapshot_ = home_ + "/analyser.png";
  const std::string answers = home_ + "/answers.txt";
  std::ofstream(answers) << "item 1\n";  // the device dialog: OK
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot_});
  env.push_back({"VXO_ANSWERS", answers});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:sine=1/1000"});
  env.push_back({"VXO_ANALYSER", "matrix,rack,device"});
  console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env, home_ + "/console.out",
                                     errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "Dialog opened: Audio Device | Device: | Sample rate: | Buffer size: | buttons: "
                                   "\"OK\" (default; item 1), \"Cancel\" (cancel; item 2)"))
      << Read(errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));

  // Start-up's own windows may cover them: the rack, then the matrix, come forward.
  ASSERT_TRUE(ChooseWindow("Analyser Rack")) << "no rack in the Window menu";
  ASSERT_TRUE(ChooseWindow("Matrix")) << "no matrix in the Window menu";
  // The matrix, found by its "Show Names" toggle: below it the names of
  // the box's inputs ("[1] Analog 1", ..., "[1] SMPTE"; their fields cut
  // the descenders, so the words are looked for without them).
  Image shot;
  int x = 0, y = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && Find(shot, 0, 0, shot.width, shot.height, "Show Names", &x, &y); }))
      << "no matrix on the screen";
  EXPECT_TRUE(Find(shot, x, y + 16, x + 600, y + 260, "SMPTE")) << "the matrix does not name the box's inputs";
  EXPECT_TRUE(Find(shot, x, y + 16, x + 600, y + 60, "Anal")) << "nor its analog ones";
  // The rack where the shell puts it: an empty rack, white.
  long white = 0, all = 0;
  for (int v = 450; v < 690; ++v)
    for (int h = 430; h < 990; ++h, ++all) white += shot.At(h, v) == 0xFFFFFF;
  EXPECT_GT(white, all * 95 / 100) << "no empty rack at (420, 440)";
  // Its close box takes it away (the analyser goes on ticking without it,
  // and quits cleanly); a first click may only bring it forward.
  auto rackShown = [&] { return Shoot(&shot) && shot.At(700, 570) == 0xFFFFFF && shot.At(500, 500) == 0xFFFFFF; };
  for (int i = 0; i < 2 && rackShown(); ++i) Xdotool("mousemove " + At(432, 429) + " sleep 0.3 click 1 sleep 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return !rackShown(); })) << "the rack's close box leaves it open";

  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0);
  EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
}

TEST_F(AnalyserXvfbTest, TheLiveGraphsShowTheBoxsToneAtItsFrequencyAndLevel) {
  errFile_ = home_ + "/console.err";
  snapshot_ = home_ + "/graphs.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot_});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1:sine=1/1000/-6"});
  env.push_back({"VXO_ANALYSER", "trace,tf"});
  console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env, home_ + "/console.out",
                                     errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));

  // The windows where the shell puts them (content rectangles).
  ASSERT_TRUE(ChooseWindow("Live Trace")) << "no live trace in the Window menu";
  std::map<std::string, std::vector<double>> seen;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    Image shot;
    return Shoot(&shot) && ShowsTheTone((seen = CheckGraph("trace", 90, 80, 900, 520))["peak"]);
  })) << "the live trace peaks at " << (seen["peak"].empty() ? 0.0 : seen["peak"][0]) << " Hz";

  // (Found by its first word: the whole title's ink does not match the menu's.)
  ASSERT_TRUE(ChooseWindow("Transfer")) << "no transfer-function window in the Window menu";
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    Image shot;
    return Shoot(&shot) && ShowsTheTone((seen = CheckGraph("tf", 70, 60, 960, 700))["peak"]);
  })) << "the magnitude graph peaks at " << (seen["peak"].empty() ? 0.0 : seen["peak"][0]) << " Hz";
  // The phase labels, top to bottom, 30 degrees apart from +180 to -180.
  const std::vector<double>& labels = seen["phase"];
  ASSERT_EQ(labels.size(), 13u) << "phase labels";
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_NEAR(labels[i], 180.0 - 30.0 * double(i), 4.0) << i;
  // Its close box takes it away, while the analyser goes on ticking.
  Image shot;
  auto graphShown = [&] {  // the magnitude graph's black field
    if (!Shoot(&shot)) return false;
    long black = 0;
    for (int v = 120; v < 300; ++v)
      for (int h = 300; h < 800; ++h) black += shot.At(h, v) == 0;
    return black > 180 * 500 / 3;
  };
  ASSERT_TRUE(graphShown());
  for (int i = 0; i < 2 && graphShown(); ++i) Xdotool("mousemove " + At(72, 57) + " sleep 0.3 click 1 sleep 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return !graphShown(); })) << "the close box leaves the window open";

  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0);
  EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
}

}  // namespace
