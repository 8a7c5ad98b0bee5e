// The dynamics widgets on the bench: the threshold arrow's mapping, its
// reports and drags by injected events, its groove and shared indicator;
// the knee functions and knee data, the knee widget's setters, locking and
// the diagram's trace checked with numpy on the snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "widgets/KDXKneeWidget.h"
#include "widgets/KDXThresholdWidget.h"
#include "widgets/KDXTrackMouseLocation.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Adds a Draw counter to any widget class and inherits its constructors, so a test builds it just
// like the widget itself. The fixtures zero the counter after the first drawing.
template <class W>
class Counted : public W {
 public:
  using W::W;
  void Draw() override {
    ++fDraws;
    W::Draw();
  }
  int fDraws = 0;
};
using Threshold = Counted<KDXThresholdWidget>;
using Knee = Counted<KDXKneeWidget>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// A threshold 200 wide at (10, 20): span 197.
struct ThresholdTest : ::testing::Test {
  // The bench stands first because members are initialised in order: the recorder needs its log
  // and the widget needs it as host.
  WidgetBench bench{240, 60};
  RecordedParameter threshold{bench.Log(), "threshold"};
  Threshold* w = new Threshold(KDXRect(10, 20, 220, 30), KDXString("thr"), &bench, 0);
  void SetUp() override {
    w->SetGenericParameterHelper(RecordedParameter::Helper, &threshold);
    bench.DrawAll();
    // The first drawing is not part of any test, so counting starts here.
    w->fDraws = 0;
  }
};

TEST_F(ThresholdTest, PositionsFollowThePseudoLogarithmicMapping) {
  // The scale is rounded through float as the widget's own is; without that the comparison to 1e-9
  // below would fail on rounding alone.
  const double span = 197, scale = double(float(span / std::log10(20001.0)));
  EXPECT_FLOAT_EQ(w->QueryPositionScale(), float(span / std::log10(20001.0)));
  // A value of 1 gives log10(10001) / log10(20001) = 0.930015 of the span, so the maximum lies
  // near 184.2, short of the right end.
  EXPECT_NEAR(w->QueryMaximumPosition(), 0.930015 * span + 1, 1e-3);
  EXPECT_NEAR(w->QueryMinimumPosition(), 0.001 * span + 1, 1e-3);
  EXPECT_DOUBLE_EQ(w->QueryValue(), 1.0);
  EXPECT_EQ(w->QueryPosition(), w->QueryMaximumPosition());
  // The last value, 2.0, lies above the maximum: its position, about 211.8, must come back
  // unpinned, since SetValue does not limit what it is given. The pinning belongs to the drag.
  for (double v : {0.001, 0.01, 0.1, 0.5, 2.0}) {
    w->SetValue(v, 0);
    EXPECT_NEAR(w->QueryPosition(), scale * std::log10(10000 * v * v + 1) + 1, 1e-9) << v;
  }
  EXPECT_TRUE(threshold.Values().empty());  // notify off
}

TEST_F(ThresholdTest, SetValueOfTheCurrentValueOrNotANumberDoesNothing) {
  w->SetValue(1.0, 1);
  w->SetValue(kNaN, 1);
  w->SetValue(std::numeric_limits<double>::infinity(), 1);
  EXPECT_EQ(w->fDraws, 0);
  EXPECT_TRUE(threshold.Values().empty());
  EXPECT_DOUBLE_EQ(w->QueryValue(), 1.0);
  // The number 7 is arbitrary: the widget has one value and sets it whatever parameter number it
  // is given.
  w->SetGenericParameterValue(7, 0.25, 1);
  EXPECT_EQ(w->fDraws, 1);
  ASSERT_EQ(threshold.Values().size(), 1u);
  EXPECT_DOUBLE_EQ(threshold.Values()[0], 0.25);
}

TEST_F(ThresholdTest, ADragPinsAtTheEndsAndReportsTheValueOfItsPixel) {
  const double scale = w->QueryPositionScale();
  // The inverse of the mapping from value to position. Position 80 gives (80 - 1) / 45.8 = 1.725,
  // then 10^1.725 = 53.1, and sqrt(52.1 / 10000) is about 0.072.
  auto valueAt = [&](double p) { return std::sqrt((std::pow(10.0, (p - 1) / scale) - 1) / 10000); };
  const SInt32 v = 25;
  // The widget's left edge is at 20, so window column 120 is position 100 and column 100 is
  // position 80. Columns 5 and 0 both pin at the minimum, so the second of them brings no new
  // report.
  bench.Run({Press(KDXPoint(120, v)), Wait(2), MoveMouse(KDXPoint(5, v)), Wait(2), MoveMouse(KDXPoint(0, v)), Wait(2),
             MoveMouse(KDXPoint(100, v)), Wait(2), MoveMouse(KDXPoint(100, v + 3)), Wait(2),
             ReleaseAt(KDXPoint(100, v + 3))});
  const std::vector<double>& got = threshold.Values();
  // The click's pixel, the minimum once, the pixel at 100; the move down
  // keeps the pixel and reports nothing.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NEAR(got[0], valueAt(100), 1e-12);
  EXPECT_NEAR(got[1], valueAt(w->QueryMinimumPosition()), 1e-12);
  EXPECT_NEAR(got[1], 0.001, 1e-6);
  EXPECT_NEAR(got[2], valueAt(80), 1e-12);
  EXPECT_EQ(w->QueryPosition(), 80);

  // Clearing the log empties its lines but not the recorded values: got still refers to the same
  // vector, which grows from three entries to four.
  bench.Log().Clear();
  // Column 215 is position 195, already past the maximum. The press pins there and the move to 239
  // changes nothing, hence a single report.
  bench.Run({Press(KDXPoint(215, v)), Wait(2), MoveMouse(KDXPoint(239, v)), Wait(2), ReleaseAt(KDXPoint(239, v))});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(w->QueryPosition(), w->QueryMaximumPosition());
  EXPECT_NEAR(got[3], 1.0, 1e-6);
  // One gesture around the reports.
  const std::vector<std::string> want = {"WidgetTouched 0", "GenericParameterTouch threshold", "threshold = 1",
                                         "WidgetUntouched 0", "GenericParameterRelease threshold"};
  std::vector<std::string> lines = bench.Log().Lines();
  // The order matters as much as the lines: both touch notices come before the value and both
  // releases after it.
  EXPECT_EQ(lines, want);
}

TEST_F(ThresholdTest, TheGrooveGreysLieOnTheirRows) {
  KDXRect arrow;
  KDXThresholdWidget::QueryIndicator()->QueryBounds(arrow);
  const SInt32 g = 30 - (arrow.bottom - arrow.top) + 2;  // hot spot v of 'IndC' 4110
  // With the minimum near 1.2 and the maximum near 184.2 the groove runs from column 19 to column
  // 207, and h below is 113, well away from both ends.
  const SInt32 a = SInt32(20 + w->QueryMinimumPosition() - 2);
  const SInt32 e = SInt32(20 + w->QueryMaximumPosition() + 3);
  w->SetValue(0.001, 0);  // the arrow out of the way at the left
  const SInt32 h = (a + e) / 2;
  EXPECT_EQ(bench.BackingPixel(h, g - 1), 0x191919u);
  EXPECT_EQ(bench.BackingPixel(h, g - 2), 0x323232u);
  EXPECT_EQ(bench.BackingPixel(h, g), 0x7D7D7Du);
  EXPECT_EQ(bench.BackingPixel(a + 1, g - 1), 0x323232u);
  EXPECT_EQ(bench.BackingPixel(e - 2, g - 1), 0x7D7D7Du);
  EXPECT_EQ(bench.BackingPixel(h, g - 3), WidgetBench::ThemeBackground());
}

TEST(ThresholdShared, TwoWidgetsShareTheIndicatorThatGoesWithTheLast) {
  WidgetBench bench(240, 80);
  auto* one = new KDXThresholdWidget(KDXRect(10, 20, 220, 30), KDXString("a"), &bench);
  KDXFastOffscreen* indicator = KDXThresholdWidget::QueryIndicator();
  ASSERT_NE(indicator, nullptr);
  auto* two = new KDXThresholdWidget(KDXRect(40, 20, 220, 60), KDXString("b"), &bench);
  EXPECT_EQ(KDXThresholdWidget::QueryIndicator(), indicator);
  EXPECT_EQ(KDXThresholdWidget::QueryRefCount(), 2);
  // The first widget goes while the second still uses the arrow, so the image must outlive the
  // widget that was made first.
  bench.RemoveNthWidget(one->QueryWidgetNumber());
  EXPECT_EQ(KDXThresholdWidget::QueryIndicator(), indicator);
  two->SetValue(0.5, 0);  // draws with the shared arrow
  bench.RemoveNthWidget(two->QueryWidgetNumber());
  EXPECT_EQ(KDXThresholdWidget::QueryIndicator(), nullptr);
  EXPECT_EQ(KDXThresholdWidget::QueryRefCount(), 0);
}

// ---- the knee

TEST(KneeFunctions, MatchTheirFormulas) {
  // The reference written out apart from the code, for a grid of inputs,
  // and the same grid answered by numpy.
  WidgetBench bench(40, 40);
  const std::string table = bench.Folder().Path() + "/knee-functions.txt";
  std::ofstream rows(table);
  // Seventeen significant digits bring a double back exactly, so the script compares the same
  // numbers that were computed here.
  rows.precision(17);
  for (int type = 0; type <= 4; ++type)
    for (double threshold : {0.05, 0.3, 2.0})
      for (double ratio : {1.5, 4.0})
        for (int autoGain : {0, 1}) {
          KDXKneeData d;
          d.type = type;
          d.threshold = threshold;
          d.T = type == 1 ? threshold : 1.0;
          d.R = ratio;
          d.a = 0.3;
          d.autoGain = autoGain;
          d.M = 1.5;
          // ComputeKneeData works in place, so the inputs are kept apart. The table then carries
          // the inputs from this copy and G from the result.
          const KDXKneeData given = d;
          ComputeKneeData(&d);
          // A threshold above 1 counts as 1 except for type 1, so the 2.0 in the grid exercises
          // this limit.
          const double T = type == 1 ? threshold : std::min(threshold, 1.0);
          // For type 0 with autoGain, the makeup 1.5 is divided by the knee's factor at x = 1 and
          // by 10^0.35, about 2.239.
          double G = 1.0;
          if (type == 0)
            G = autoGain ? 1.5 / (std::pow(10, 0.35) * std::pow(1 / ((ratio - 1) * T), 1 / ratio - 1) / ratio) : 1.5;
          if (type >= 2 && type <= 3) {
            // This is the factor's power term at x = 1, so autoGain makes the output there equal
            // to the makeup. With T = 0.3 and ratio 4, p is 0.405, the factor 0.478 and G about
            // 3.14.
            const double p = std::pow(1 / T, 1 / ratio - 1);
            G = autoGain ? 1.5 / ((0.3 + 1 - 0.3 * p) * p) : 1.5;
          }
          // Types 1 and 4 do not use G in the reference below, so its value is left unchecked for
          // them.
          if (type != 1 && type != 4) {
            EXPECT_NEAR(d.G, G, 1e-12 * G);
          }
          // Steps by a factor instead of a fixed amount, so small inputs are covered as densely as
          // those near 1.
          for (double x = 0.0001; x < 1.2; x *= 1.3) {
            // Type 4 matches none of the branches below, so its expected output is 0.
            double want = 0;
            if (type == 0) {
              // The two branches almost meet at x = K. With T = 0.3 and ratio 4, K is 0.9, and the
              // factors are 0.249975 just below it and 0.25 from there on.
              const double K = (ratio - 1) * T;
              want = (K > x ? T * 0.9999 / (T + x) : std::pow(x / K, 1 / ratio - 1) / ratio) * x * G;
            } else if (type == 1) {
              // Below T the input is reduced: at half of T the factor is 0.5 * 1.5 = 0.75. At T it
              // reaches 1 and joins the unity line.
              want = T > x ? x * (x / T) * (2 - x / T) : x;
            } else if (type <= 3) {
              const double p = std::pow(x / T, 1 / ratio - 1);
              want = (x < T ? 1 : (1 + 0.3 - 0.3 * p) * p) * x * G;
            }
            const double y = KDXStandardComputeKnee(x, &d);
            // The tolerance is absolute for outputs up to 1 and relative above that.
            EXPECT_NEAR(y, want, 1e-12 * std::max(1.0, want)) << "type " << type << " x " << x;
            rows << type << " " << given.threshold << " " << given.T << " " << given.R << " " << given.a << " "
                 << given.autoGain << " " << given.M << " " << d.G << " " << x << " " << y << "\n";
          }
        }
  // Closing writes out the buffered rows, which must be in the file before the script reads it.
  rows.close();
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/dynamics.py", {"kneefn", table}, &out), 0) << out;
}

struct KneeTest : ::testing::Test {
  WidgetBench bench{260, 220, RGBColor{0x3000, 0x3000, 0x3000}};
  Knee* k = new Knee(KDXRect(10, 10, 250, 210), KDXString("Knee"), &bench);
  void SetUp() override {
    bench.DrawAll();
    k->fDraws = 0;
  }
};

TEST_F(KneeTest, SettersStoreByTypeAndRedraw) {
  EXPECT_EQ(k->QueryKneeData().G, 1.0);
  // The arguments are top, left, right and bottom, so the plot is inset from the bounds by 13, 16,
  // 2 and 15.
  EXPECT_EQ(k->QueryPlotRect(), KDXRect(23, 26, 248, 195));
  k->SetThreshold(3.0);
  // The threshold is stored as given, while the T that the curve uses stays at 1.0.
  EXPECT_EQ(k->QueryKneeData().T, 1.0);  // drawn with T = 1.0
  EXPECT_EQ(k->QueryKneeData().threshold, 3.0);
  k->SetType(1);
  EXPECT_EQ(k->QueryKneeData().T, 0.00001);
  const int draws = k->fDraws;
  const KDXKneeData before = k->QueryKneeData();
  // Under type 1 neither this setter nor the next one stores its argument, yet each still redraws:
  // hence two more draws with the data unchanged.
  k->SetMakeupGain(4.0);
  k->SetAutoCGF(1);
  EXPECT_EQ(k->QueryKneeData().M, before.M);
  EXPECT_EQ(k->QueryKneeData().autoGain, before.autoGain);
  EXPECT_EQ(k->fDraws, draws + 2);
  // Not a number, or infinite: nothing at all.
  for (double bad : {kNaN, kInfinity, -kInfinity}) {
    k->SetThreshold(bad);
    k->SetRatio(bad);
    k->SetKneeAlpha(bad);
    k->SetMakeupGain(bad);
    k->SetGenericParameterValue(0, bad, 0);
  }
  EXPECT_EQ(k->fDraws, draws + 2);
  EXPECT_EQ(k->QueryKneeData().autoGain, before.autoGain);
  EXPECT_TRUE(std::isfinite(k->QueryKneeData().a));
  EXPECT_EQ(k->QueryKneeData().T, 0.00001);
  EXPECT_FALSE(std::isnan(k->QueryKneeData().R));
  // Parameter 0 truncates to an integer.
  k->SetType(0);
  // This has to follow the change back to type 0, because type 1 would ignore the new setting. 1.7
  // becomes 1.
  k->SetGenericParameterValue(0, 1.7, 0);
  EXPECT_EQ(k->QueryKneeData().autoGain, 1);
  k->SetGenericParameterValue(3, 4.0, 0);
  EXPECT_EQ(k->QueryKneeData().R, 4.0);
  // The diagram takes no clicks, even at a point well inside its bounds.
  EXPECT_FALSE(k->HitTest(bench.Window(), KDXPoint(100, 100)));
}

TEST_F(KneeTest, LockedChangesDrawNothingAndTheUnlockDrawsOnce) {
  // Locks nest: after two of them the first unlock must neither draw nor make the image valid
  // again.
  k->LockUpdates();
  k->LockUpdates();
  k->SetThreshold(0.2);
  k->SetRatio(3.0);
  k->SetMakeupGain(1.2);
  k->UnlockUpdates();
  EXPECT_EQ(k->fDraws, 0);
  EXPECT_FALSE(k->QueryImageValid());
  k->UnlockUpdates();
  EXPECT_EQ(k->fDraws, 1);
  EXPECT_TRUE(k->QueryImageValid());
  // The widget already has this rate, so the call must not redraw.
  k->SetSampleRate(44100);  // unchanged
  EXPECT_EQ(k->fDraws, 1);
  k->SetSampleRate(48000);
  EXPECT_EQ(k->fDraws, 2);
}

TEST_F(KneeTest, TheTraceLiesWhereTheKneeFunctionPutsIt) {
  // Both rounds use the same widget, so type 1 starts from the settings left by type 2. SetType
  // has to replace the 0.1 threshold's T with 0.00001.
  for (KDXKneeType type : {2, 1}) {
    k->LockUpdates();
    k->SetType(type);  // type 1: T = 0.00001, the unity line
    if (type == 2) {
      k->SetThreshold(0.1);
      k->SetRatio(4.0);
      k->SetKneeAlpha(0.4);
      k->SetAutoCGF(1);
    }
    k->UnlockUpdates();
    bench.DrawAll();
    // Where the trace must be in each column, from the plotter's own mapping.
    QVPlotter& p = k->QueryPlotter();
    KDXKneeData data = k->QueryKneeData();
    if (type == 1) {
      EXPECT_EQ(data.T, 0.00001);
    }
    const KDXRect r = k->QueryPlotRect();
    const std::string name = "knee" + std::to_string(type);
    std::ofstream expected(bench.Folder().Path() + "/" + name + ".txt");
    // Three columns at either side are left out, away from the plot's border.
    for (SInt32 h = r.left + 3; h < r.right - 3; ++h) {
      // The half pixel takes the middle of the column, where the trace is compared.
      const double x = p.MapToX(h + 0.5), y = KDXStandardComputeKnee(x, &data);
      if (type == 1) {
        EXPECT_DOUBLE_EQ(y, x);
      }
      const double v = p.MapToV(y);
      // Columns whose trace would run within three rows of the top or bottom, or outside the plot,
      // are not listed, so the script does not look for a line there.
      if (v > r.top + 3 && v < r.bottom - 3) expected << h << " " << v << "\n";
    }
    expected.close();
    const std::string png = bench.Snapshot(name);
    // An empty path means that there is no snapshot, and the check below would have nothing to
    // read.
    ASSERT_FALSE(png.empty());
    std::string out;
    EXPECT_EQ(bench.RunCheck("src/widgets/tests/dynamics.py", {"knee", png, bench.Folder().Path() + "/" + name + ".txt"},
                             &out),
              0)
        << "type " << type << "\n" << out;
  }
}

}  // namespace

namespace {

// Records each pass of its drag: result and point.
class Tracker : public KDXWidget {
 public:
  using KDXWidget::KDXWidget;
  // The press that reaches the widget starts this loop, and it runs until the release, so the
  // moves and waits of the test's script arrive while it is still inside HitTest.
  bool HitTest(TWind*, const KDXPoint&) override {
    GrafPtr port = nullptr;
    GetPort(&port);
    // The limit ends the loop even if no release is ever reported, so a failure shows up in the
    // checks instead of hanging the test.
    for (int i = 0; i < 200; ++i) {
      KDXPoint p;
      unsigned short result = 0;
      const UInt64 before = TickCount();
      if (KDXTrackMouseLocation(port, p, result) != noErr) break;
      // Recorded before the check for the release, so the release is the last entry in passes.
      passes.push_back({result, p, UInt32(TickCount() - before)});
      if (result == kMouseTrackingMouseUp) break;
    }
    return true;
  }
  struct Pass {
    unsigned short result;
    KDXPoint point;
    UInt32 ticks;
  };
  std::vector<Pass> passes;
};

TEST(TrackMouseLocation, ReturnsAtAMoveOrTheReleaseAndTimesOutAfterTwoTicks) {
  WidgetBench bench(100, 100);
  auto* t = new Tracker(KDXRect(10, 10, 90, 90), KDXString("t"), &bench);
  bench.Run({Press(KDXPoint(50, 50)), Wait(6), MoveMouse(KDXPoint(60, 55)), Wait(1), ReleaseAt(KDXPoint(60, 55))});
  // At least one timeout, the move and the release. The assertion also protects back() below from
  // an empty vector.
  ASSERT_GE(t->passes.size(), 3u);
  const Tracker::Pass& last = t->passes.back();
  EXPECT_EQ(last.result, kMouseTrackingMouseUp);
  EXPECT_EQ(last.point, KDXPoint(60, 55));
  bool dragged = false, timedOut = false;
  for (const Tracker::Pass& p : t->passes) {
    if (p.result == kMouseTrackingMouseDragged) {
      dragged = true;
      EXPECT_EQ(p.point, KDXPoint(60, 55));
    }
    if (p.result == kMouseTrackingTimedOut) {
      timedOut = true;
      EXPECT_LE(p.ticks, 2u);  // 0.033 s is two ticks
      // A timeout has to have waited: one that returned at once would make callers spin.
      EXPECT_GE(p.ticks, 1u);
    }
  }
  // The checks in the loop also hold when no such pass occurred, so the two flags prove that each
  // kind was seen.
  EXPECT_TRUE(dragged);
  EXPECT_TRUE(timedOut);
}

}  // namespace
