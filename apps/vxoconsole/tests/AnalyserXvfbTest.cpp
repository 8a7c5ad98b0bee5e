// The analyser in the running console on Xvfb (VXO_ANALYSER), on a TRV-8
// whose input 1 plays 1 kHz: the device dialog is logged with its items
// and answered; the matrix control window, the rack and its mini box
// window, brought forward from the Window menu by the mouse, show on a
// snapshot, the matrix with the box's input names, the rack's zororida
// panel and the mini box with the live spectrum of channel 1 peaking at
// the plotter's column of 1 kHz (numpy on the pixels); the S key and the
// contextual menu of the rack and the mini box take spectral snapshots
// through the snapshot dialog; the close boxes of the rack and the mini
// box close them. With the box playing 1 kHz at -6 dB, the live trace and
// the transfer-function window, brought forward alike, peak at 1 kHz and
// -6 dB on snapshots, the trace's readout strip shows the value at the
// cursor, the phase graph is labelled every 30 degrees, the distribution
// panel peaks at 1 kHz, the capture overview's menu sets the playback
// modes (the loop region shown while looping), and the transfer-function
// window's close box closes it.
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
#include "widgets/KDXWidgetHost.h"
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
// The distribution panel's rack (its panel inset alike), the capture
// overview (the envelope filling it) and the live trace's window.
const KDXRect kDistributionContent(100, 60, 620, 340), kDistributionFrame(10, 10, 550, 230);
const KDXRect kOverviewContent(560, 120, 900, 720);
const KDXRect kTraceContent(90, 80, 900, 520);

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

  // How often text stands in the log.
  size_t CountInLog(const std::string& text) {
    const std::string log = Read(errFile_);
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // Waits until text stands in the log count times.
  bool WaitForCount(const std::string& text, size_t count) {
    return WaitUntil(kWait, [&] { return CountInLog(text) >= count; });
  }
  // A contextual click (Super, the Control key, held) at the point of the
  // desktop; the menu's item found on a snapshot and chosen.
  bool ContextChoose(int h, int v, const std::string& item) {
    Xdotool("mousemove " + std::to_string(h) + " " + std::to_string(v) +
            " sleep 0.3 keydown super sleep 0.2 mousedown 1 sleep 0.5 mousemove " + std::to_string(h - 60) + " " +
            std::to_string(v) + " sleep 0.3");  // off the menu, so that no item is highlighted
    Image shot;
    int ix = 0, iy = 0;
    const bool found = WaitUntil(kWait, [&] {
      return Shoot(&shot) && Find(shot, h - 20, v - 300, h + 400, v + 300, item, &ix, &iy);
    });
    Xdotool("mousemove " + std::to_string(ix + 10) + " " + std::to_string(iy + 6) +
            " sleep 0.3 mouseup 1 sleep 0.2 keyup super");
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
  // The device dialog: OK; five snapshot dialogs: Cancel, then OK; at the
  // quit, each unsaved snapshot: do not save.
  {
    std::ofstream out(answers);
    out << "item 1\nitem 2\nitem 1\nitem 1\nitem 1\nitem 1\n";
    for (int i = 0; i < 24; ++i) out << "item 4\n";
  }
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
  // the box's inputs ("[1] Analog 1", ..., "[1] SMPTE") in their fields,
  // whose brackets, "g" and "p" keep what stands below the baseline; so
  // do they in the white framed fields "Edit Names" opens for typing.
  Image shot;
  int x = 0, y = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && Find(shot, 0, 0, shot.width, shot.height, "Show Names", &x, &y); }))
      << "no matrix on the screen";
  // The names where they stand while the fields are plain (the frame
  // would spoil the search), whole; framed: each under its field's top
  // edge, a line of ink.
  const char* const names[] = {"[1] Analog 1", "[1] Digital 8", "[1] SMPTE"};
  int nx[3] = {}, ny[3] = {};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Find(shot, x, y + 16, x + 600, y + 260, names[i], &nx[i], &ny[i]))
        << "the matrix does not name the box's input \"" << names[i] << '"';
  auto namesWhole = [&](bool framed) {
    for (int i = 0; i < 3; ++i) {
      if (!vxo::test::KeepsDescenders(shot, nx[i], ny[i], names[i])) return false;
      bool edge = false;
      for (int v = ny[i] - 6; v < ny[i] + 2 && !edge; ++v) {
        int run = 0;
        for (int h = nx[i]; h < nx[i] + 60; ++h) run += vxo::test::Ink(shot.At(h, v)) ? 1 : 0;
        edge = run == 60;
      }
      if (edge != framed) return false;
    }
    return true;
  };
  EXPECT_TRUE(namesWhole(false)) << "the matrix's fields cut their names' descenders";
  int ex = 0, ey = 0;
  EXPECT_TRUE(Find(shot, x, y - 4, x + 400, y + 20, "Edit Names", &ex, &ey));
  Xdotool("mousemove " + At(ex - 10, ey + 7) + " sleep 0.3 click 1 sleep 0.5");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && namesWhole(true); }))
      << "the fields open for typing cut their names' descenders";
  Xdotool("mousemove " + At(ex - 10, ey + 7) + " sleep 0.3 click 1 sleep 0.5");
  // The rack's panel and the mini box draw channel 1's live spectrum: its
  // highest point at 1 kHz, within a bin.
  int rackColumn = -1, miniColumn = -1;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot(&shot)) return false;
    rackColumn = HighestColumn(kRackContent, kRackFrame);
    miniColumn = HighestColumn(kMiniContent, kMiniView);
    return AtOneKilohertz(rackColumn, kRackFrame, hertzPerBin) && AtOneKilohertz(miniColumn, kMiniView, hertzPerBin);
  })) << "rack column " << rackColumn << ", mini box column " << miniColumn << ", " << hertzPerBin << " Hz a bin";

  // A snapshot of the live spectrum from each window: the S key (in the
  // rack again once the first dialog was cancelled), then "Take
  // Snapshot..." of the panel's contextual menu, each posing the snapshot
  // dialog.
  const std::string snapDialog = "Dialog opened: Take Spectral Snapshots";
  ASSERT_TRUE(ChooseWindow("Analyser Rack"));
  Xdotool("mousemove " + At(kRackContent.left + 200, kRackContent.top + 120) + " sleep 0.5 key s");
  EXPECT_TRUE(WaitForCount(snapDialog, 1)) << "the S key in the rack takes no snapshot\n" << Read(errFile_);
  // The dialog cancelled, the rack has the keyboard back.
  Xdotool("sleep 0.5 key s");
  EXPECT_TRUE(WaitForCount(snapDialog, 2)) << "the S key after a dialog takes no snapshot\n" << Read(errFile_);
  ASSERT_TRUE(ChooseWindow("Analyser Rack"));
  EXPECT_TRUE(ContextChoose(dx_ + kRackContent.left + 200, dy_ + kRackContent.top + 120, "Take"))
      << "no contextual menu in the rack";
  EXPECT_TRUE(WaitForCount(snapDialog, 3)) << "the rack's menu takes no snapshot\n" << Read(errFile_);
  ASSERT_TRUE(ChooseWindow("Zor"));
  Xdotool("mousemove " + At(kMiniContent.left + 150, kMiniContent.top + 80) + " sleep 0.5 key s");
  EXPECT_TRUE(WaitForCount(snapDialog, 4)) << "the S key in the mini box takes no snapshot\n" << Read(errFile_);
  ASSERT_TRUE(ChooseWindow("Zor"));
  EXPECT_TRUE(ContextChoose(dx_ + kMiniContent.left + 150, dy_ + kMiniContent.top + 80, "Take"))
      << "no contextual menu in the mini box";
  EXPECT_TRUE(WaitForCount(snapDialog, 5)) << "the mini box's menu takes no snapshot\n" << Read(errFile_);
  ASSERT_TRUE(ChooseWindow("Analyser Rack"));
  ASSERT_TRUE(ChooseWindow("Zor"));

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
  env.push_back({"VXO_ANALYSER", "trace,tf,distribution,overview"});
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
  {
    // With Command (Ctrl) held the cursor follows the mouse: the readout
    // strip along the window's bottom shows the trace's value there, on
    // its dark ground.
    const int readoutTop = kTraceContent.Height() - 22, readoutBottom = kTraceContent.Height() - 4;
    RGBColor darkColor;
    KDXWidgetHost().QueryDarkColor(darkColor);
    const uint32_t dark = uint32_t(darkColor.red >> 8) << 16 | uint32_t(darkColor.green >> 8) << 8 | (darkColor.blue >> 8);
    Image shot;
    auto darkInStrip = [&] {
      long n = 0;
      for (int v = readoutTop + 2; v < readoutBottom - 1; ++v)
        for (int h = 44; h < 300; ++h) n += shot.At(dx_ + kTraceContent.left + h, dy_ + kTraceContent.top + v) == dark;
      return n;
    };
    ASSERT_TRUE(Shoot(&shot));
    EXPECT_LT(darkInStrip(), 100) << "a readout before the cursor moved";
    Xdotool("mousemove " + At(kTraceContent.left + 300, kTraceContent.top + 200) + " sleep 0.3 keydown ctrl sleep 0.3 " +
            "mousemove " + At(kTraceContent.left + 420, kTraceContent.top + 200) + " sleep 0.3 mousemove " +
            At(kTraceContent.left + 421, kTraceContent.top + 201));
    // The value after "Rel. Power:" in the trace's colour (green).
    auto inStrip = [&](int from, int to, bool (*kind)(uint32_t)) {
      long n = 0;
      for (int v = readoutTop; v < readoutBottom; ++v)
        for (int h = from; h < to; ++h) n += kind(shot.At(dx_ + kTraceContent.left + h, dy_ + kTraceContent.top + v));
      return n;
    };
    auto green = [](uint32_t p) { return ((p >> 8) & 0xFF) > 150 && (p >> 16) < 120 && (p & 0xFF) < 120; };
    const bool shown = WaitUntil(kWait, [&] {
      return Shoot(&shot) && darkInStrip() > 1000 && inStrip(40, 400, green) > 20;
    });
    Xdotool("keyup ctrl");
    EXPECT_TRUE(shown) << "the readout strip stays empty (" << darkInStrip() << " dark pixels)";
  }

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
  {
    // The distribution panel draws channel 1's live spectrum, peaking at 1 kHz.
    ASSERT_TRUE(ChooseWindow("Spectral")) << "no distribution panel in the Window menu";
    const double hertzPerBin = 44100.0 / 1024;
    int column = -1;
    EXPECT_TRUE(WaitUntil(kWait, [&] {
      return Shoot(&shot) &&
             AtOneKilohertz(column = HighestColumn(kDistributionContent, kDistributionFrame), kDistributionFrame,
                            hertzPerBin);
    })) << "the distribution panel peaks at column " << column;
    // The capture overview: its contextual menu's playback modes; a loop
    // shows the loop region (the envelope's middle third), playing once hides it.
    ASSERT_TRUE(ChooseWindow("Overview")) << "no capture overview in the Window menu";
    RGBColor regionColor;
    KDXWidgetHost().QueryLoopRegionColor(regionColor);
    const uint32_t region =
        uint32_t(regionColor.red >> 8) << 16 | uint32_t(regionColor.green >> 8) << 8 | (regionColor.blue >> 8);
    auto regionShown = [&] {
      if (!Shoot(&shot)) return false;
      long n = 0;
      const int third = kOverviewContent.Width() / 3;
      for (int v = 20; v < kOverviewContent.Height() - 20; v += 2)
        for (int h = third + 10; h < 2 * third - 10; h += 2)
          n += shot.At(dx_ + kOverviewContent.left + h, dy_ + kOverviewContent.top + v) == region;
      return n > (kOverviewContent.Height() - 40) * (third - 20) / 8;
    };
    const int mh = dx_ + kOverviewContent.left + 100, mv = dy_ + kOverviewContent.top + 60;
    EXPECT_FALSE(regionShown()) << "a loop region while playing once";
    EXPECT_TRUE(ContextChoose(mh, mv, "Loop")) << "no playback modes in the overview's menu";
    EXPECT_TRUE(WaitUntil(kWait, regionShown)) << "looping shows no loop region";
    EXPECT_TRUE(ContextChoose(mh, mv, "Once")) << "no playback modes in the overview's menu";
    EXPECT_TRUE(WaitUntil(kWait, [&] { return !regionShown(); })) << "playing once keeps the loop region";
    ASSERT_TRUE(ChooseWindow("Transfer"));
  }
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
