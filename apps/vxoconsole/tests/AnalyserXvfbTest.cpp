// The analyser in the running console on Xvfb (VXO_ANALYSER), on a TRV-8
// whose input 1 plays 1 kHz: the device dialog is logged with its items
// and answered; the matrix control window, the rack and its mini box
// window, brought forward from the Window menu by the mouse, show on a
// snapshot, the matrix with the box's input names, the rack's zororida
// panel and the mini box with the live spectrum of channel 1 peaking at
// the plotter's column of 1 kHz (numpy on the pixels); the close boxes of
// the rack and the mini box close them. With the box playing 1 kHz at
// -6 dB, the live trace and the transfer-function window, brought forward
// alike, peak at 1 kHz and -6 dB on snapshots, the phase graph is
// labelled every 30 degrees, and the window's close box closes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleProbes.h"
#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "analyser/KDXZororidaPanel.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Find;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());

// Where the shell puts the rack (content at (420, 440), 580 x 260, its
// panel inset by 10) and the mini box window (content at (40, 440), 320 x
// 160, the view filling it).
const KDXRect kRackContent(440, 420, 1000, 700), kRackFrame(10, 10, 570, 250);
const KDXRect kMiniContent(440, 40, 360, 600), kMiniView(0, 0, 320, 160);

// A panel as the shell makes it, for its colours and the plotter's mapping.
struct PanelLikeTheShells : KDXZororidaPanel {
  PanelLikeTheShells() : KDXZororidaPanel(nullptr, nullptr, 1) {}
  RGBColor Now() const { return fColors[kShowNow1]; }
};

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

  // The highest point of the panel's instantaneous curve in area of the
  // window content at content, on the snapshot: its column in the area, or -1.
  int HighestColumn(const KDXRect& content, const KDXRect& area) {
    PanelLikeTheShells panel;
    const RGBColor now = panel.Now();
    std::string out;
    const int status = Run({"/usr/bin/python3", vxo::test::SourceRoot() + "/src/analyser/tests/trace_check.py",
                            "highest", snapshot_, std::to_string(now.red >> 8), std::to_string(now.green >> 8),
                            std::to_string(now.blue >> 8), std::to_string(area.left), std::to_string(area.top),
                            std::to_string(area.right), std::to_string(area.bottom), std::to_string(dy_ + content.top),
                            std::to_string(dx_ + content.left), std::to_string(dy_ + content.bottom),
                            std::to_string(dx_ + content.right)},
                           &out);
    int column = -1, row = -1;
    if (status != 0 || std::sscanf(out.c_str(), "%d %d", &column, &row) != 2) return -1;
    return column - area.left;
  }
  // Whether that column lies at 1 kHz within a bin of hertzPerBin.
  static bool AtOneKilohertz(int column, const KDXRect& area, double hertzPerBin) {
    PanelLikeTheShells panel;
    const KDXRect at(0, 0, area.Width(), area.Height());
    return column >= std::floor(panel.MapFrequencyToPixel(at, 1000 - hertzPerBin)) - 1 &&
           column <= std::ceil(panel.MapFrequencyToPixel(at, 1000 + hertzPerBin)) + 1;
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

TEST_F(AnalyserXvfbTest, TheMatrixNamesTheBoxsInputsAndTheRackShowsTheLiveSpectrum) {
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
  env.push_back({"VXO_ANALYSER", "matrix,rack,mini,device"});
  console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env, home_ + "/console.out",
                                     errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "Dialog opened: Audio Device | Device: | Sample rate: | Buffer size: | buttons: "
                                   "\"OK\" (default; item 1), \"Cancel\" (cancel; item 2)"))
      << Read(errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  long points = 0;
  double rate = 0;
  {
    const std::string log = Read(errFile_);
    const size_t at = log.find("Analyser: spectra of ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Analyser: spectra of %ld points at %lf Hz", &points, &rate), 2);
    ASSERT_GT(points, 0);
    ASSERT_GT(rate, 0);
  }
  const double hertzPerBin = rate / double(points);

  // Start-up's own windows may cover them: the mini box (named after its
  // panel, "Zororida: [1] Analog 1"), the rack, then the matrix come forward.
  ASSERT_TRUE(ChooseWindow("Zor")) << "no mini box in the Window menu";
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
  // The rack's panel and the mini box draw channel 1's live spectrum: its
  // highest point at 1 kHz, within a bin.
  int rackColumn = -1, miniColumn = -1;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot(&shot)) return false;
    rackColumn = HighestColumn(kRackContent, kRackFrame);
    miniColumn = HighestColumn(kMiniContent, kMiniView);
    return AtOneKilohertz(rackColumn, kRackFrame, hertzPerBin) && AtOneKilohertz(miniColumn, kMiniView, hertzPerBin);
  })) << "rack column " << rackColumn << ", mini box column " << miniColumn << ", " << hertzPerBin << " Hz a bin";
  // The rack's close box takes it away (the analyser goes on ticking
  // without it, and quits cleanly); a first click may only bring it forward.
  RGBColor ground;
  PanelLikeTheShells().QueryGraphBackgroundColor(ground);
  const uint32_t plot = uint32_t(ground.red >> 8) << 16 | uint32_t(ground.green >> 8) << 8 | (ground.blue >> 8);
  // Whether most of the plot's inside (left of it the labels) is the
  // plot's ground.
  auto plotShown = [&](const KDXRect& content, const KDXRect& inside) {
    if (!Shoot(&shot)) return false;
    long dark = 0, all = 0;
    for (int v = inside.top; v < inside.bottom; ++v)
      for (int h = inside.left; h < inside.right; ++h, ++all)
        dark += shot.At(dx_ + content.left + h, dy_ + content.top + v) == plot;
    return dark > all / 2;
  };
  auto rackShown = [&] { return plotShown(kRackContent, KDXRect(40, 70, 510, 220)); };
  auto miniShown = [&] { return plotShown(kMiniContent, KDXRect(20, 40, 280, 130)); };
  EXPECT_TRUE(rackShown()) << "no plot in the rack";
  EXPECT_TRUE(miniShown()) << "no plot in the mini box";
  for (int i = 0; i < 2 && rackShown(); ++i) Xdotool("mousemove " + At(432, 429) + " sleep 0.3 click 1 sleep 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return !rackShown(); })) << "the rack's close box leaves it open";
  for (int i = 0; i < 2 && miniShown(); ++i) Xdotool("mousemove " + At(52, 429) + " sleep 0.3 click 1 sleep 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return !miniShown(); })) << "the mini box's close box leaves it open";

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
  auto traceShowsTheTone = [&] {
    Image shot;
    return Shoot(&shot) && ShowsTheTone((seen = CheckGraph("trace", 90, 80, 900, 520))["peak"]);
  };
  // On a loaded machine the mixer, shown late in the start, can still come
  // up over the window chosen: chosen once more, as a user would.
  EXPECT_TRUE(WaitUntil(kWait / 2, traceShowsTheTone) ||
              (ChooseWindow("Live Trace") && WaitUntil(kWait / 2, traceShowsTheTone)))
      << "the live trace peaks at " << (seen["peak"].empty() ? 0.0 : seen["peak"][0]) << " Hz";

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
