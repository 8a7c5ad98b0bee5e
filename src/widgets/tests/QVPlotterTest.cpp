// The plotter: its frame and mappings, what DrawFrame and the traces ask of
// a recording target, the labelers, and a plot drawn through the QuickDraw
// target on the bench, its ticks and anti-aliased trace checked with numpy.
#include "widgets/QVPlotter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "widgets/QVDrawingTarget.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Records every call it gets.
class RecordingTarget : public QVDrawingTarget {
 public:
  struct Line {
    double h0, v0, h1, v1;
  };
  struct Text {
    std::string text;
    double h, v;
    HAlign ha;
    VAlign va;
  };
  void DrawCString(char* text, double h, double v, HAlign ha, VAlign va) override {
    texts.push_back({text, h, v, ha, va});
  }
  void DrawLine(double h0, double v0, double h1, double v1) override { lines.push_back({h0, v0, h1, v1}); }
  void FillRect(const QVRect&) override { ++fills; }
  void DrawRect(const QVRect&) override { ++frames; }
  void SetClip(const QVRect& r) override { clip = r; }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (const Text& t : texts) out.push_back(t.text);
    return out;
  }
  // The bottom edges of vertical lines (ticks hang from the frame's bottom).
  std::vector<double> VerticalsAt() const {
    std::vector<double> out;
    for (const Line& l : lines)
      if (l.h0 == l.h1) out.push_back(l.h0);
    return out;
  }
  std::vector<Text> texts;
  std::vector<Line> lines;
  int fills = 0, frames = 0;
  QVRect clip;
};

std::string Label(void (*labeler)(double, char*), double value) {
  char text[kQVLabelSize];
  labeler(value, text);
  return text;
}

}  // namespace

TEST(QVPlotterTest, TheDefaultInsetFrameAndItsMappings) {
  QVPlotter p;
  p.InitFrame();
  const QVRect& f = p.QueryFrame();
  EXPECT_NEAR(f.top, 66.67, 0.005);
  EXPECT_DOUBLE_EQ(f.left, 100);
  EXPECT_DOUBLE_EQ(f.bottom, 600);
  EXPECT_DOUBLE_EQ(f.right, 900);
  // X 0 ... 100 over 100 ... 900, Y 0 ... 1 from the bottom up.
  EXPECT_DOUBLE_EQ(p.MapToH(50), 500);
  EXPECT_DOUBLE_EQ(p.MapToV(1), f.top);
  EXPECT_DOUBLE_EQ(p.MapToX(p.MapToH(37.5)), 37.5);
  EXPECT_NEAR(p.MapToY(p.MapToV(0.25)), 0.25, 1e-12);
  p.SetDoInset(0);
  p.InitFrame();
  EXPECT_DOUBLE_EQ(p.QueryFrame().right, 1000);
  // Logarithmic: equal ratios, equal distances.
  p.SetXIsLog(1);
  p.SetXRange(10, 1000);
  p.InitFrame();
  EXPECT_DOUBLE_EQ(p.MapToH(100), 500);
  EXPECT_NEAR(p.MapToX(250), std::sqrt(10.0 * 100), 1e-9);
}

TEST(QVPlotterTest, TheLabelers) {
  struct Case {
    void (*labeler)(double, char*);
    double value;
    const char* text;
  } cases[] = {
      {qvXferFrequencyLabeler, 20, "20"},     {qvXferFrequencyLabeler, 199.6, "200"},
      {qvXferFrequencyLabeler, 1000, "1k"},   {qvXferFrequencyLabeler, 2500, "2.5k"},
      {qvXferFrequencyLabeler, 2000, "2k"},   {qvXferdBLabeler, 1.0, "0"},
      {qvXferdBLabeler, 2.0, "6"},            {qvXferdBLabeler, 0.5, "-6"},
      {qvXferdBLabeler, 0.99, "0"},  // -0.09 rounds to -0
      {qvXferdBLabeler, 10, "20"},
  };
  for (const Case& c : cases) EXPECT_EQ(Label(c.labeler, c.value), c.text) << c.value;
}

// A decade axis from 20 to 20000, step 10: majors 20, 200, 2000 labelled
// through the frequency labeler, minors 2x ... 9x below each next major.
TEST(QVPlotterTest, ADecadeAxisLabelsItsMajorsAndTicksEachDecade) {
  QVPlotter p;
  RecordingTarget target;
  p.SetDrawingTarget(&target);
  p.SetXIsLog(2);
  p.SetXRange(20, 20000);
  p.SetTickStepX(10);
  p.SetMinorTickStepX(1);
  p.SetLabelerX(qvXferFrequencyLabeler);
  p.DrawFrame();
  EXPECT_EQ(target.Labels(), (std::vector<std::string>{"20", "200", "2k"}));
  EXPECT_EQ(target.fills, 1);
  EXPECT_EQ(target.frames, 1);
  std::vector<double> want;
  for (double major : {200.0, 2000.0}) want.push_back(p.MapToH(major));  // 20 lies on the frame's edge
  for (double decade : {20.0, 200.0, 2000.0})
    for (int k = 2; k <= 9; ++k) want.push_back(p.MapToH(k * decade));
  std::vector<double> got = target.VerticalsAt();
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
  // Labels sit centred two pixels below the frame.
  EXPECT_DOUBLE_EQ(target.texts[1].v, p.QueryFrame().bottom + 2);
  EXPECT_EQ(target.texts[1].ha, QVDrawingTarget::kCentre);
}

// Y labels are written for every major value, also where its tick falls
// outside the frame; ticks only inside.
TEST(QVPlotterTest, YLabelsStandForMajorsOutsideTheFrameToo) {
  QVPlotter p;
  RecordingTarget target;
  p.SetDrawingTarget(&target);
  p.SetYRange(-12, 12);
  p.SetTickStepY(6);
  p.SetValueToReadoutMappingX(1000);  // only X takes it
  p.DrawFrame();
  EXPECT_EQ(target.Labels(), (std::vector<std::string>{"-12", "-6", "0", "6"}));
  // -12 lies on the frame's bottom: labelled, no tick.
  int horizontals = 0;
  for (const auto& l : target.lines) horizontals += l.v0 == l.v1;
  EXPECT_EQ(horizontals, 3);
  EXPECT_DOUBLE_EQ(target.texts[0].v, p.QueryFrame().bottom);
  EXPECT_EQ(target.texts[0].ha, QVDrawingTarget::kRight);
  EXPECT_EQ(target.texts[0].va, QVDrawingTarget::kMiddle);
}

// Steps that would never reach the end draw no ticks at all.
TEST(QVPlotterTest, UselessTickStepsDrawNoTicks) {
  struct Case {
    long log;
    double step, minor;
    size_t labels;
  } cases[] = {
      {0, 0, 0, 0}, {0, -5, 0, 0}, {1, 1, 0, 0}, {1, 0.5, 0, 0},
      {0, 25, -1, 4},  // a useless minor step: majors only
      {1, 10, 1, 3},   // the same on a logarithmic axis
  };
  for (const Case& c : cases) {
    QVPlotter p;
    RecordingTarget target;
    p.SetDrawingTarget(&target);
    p.SetXIsLog(c.log);
    p.SetXRange(c.log ? 1 : 0, 100 * (c.log ? 10 : 1));
    p.SetTickStepX(c.step);
    p.SetMinorTickStepX(c.minor);
    p.DrawFrame();
    EXPECT_EQ(target.texts.size(), c.labels) << c.log << " " << c.step;
    EXPECT_LE(target.lines.size(), c.labels) << c.log << " " << c.step;
  }
  // A logarithmic axis that starts at 0 would multiply 0 for ever.
  QVPlotter p;
  RecordingTarget target;
  p.SetDrawingTarget(&target);
  p.SetYIsLog(1);
  p.SetYRange(0, 10);
  p.SetTickStepY(2);
  p.DrawFrame();
  EXPECT_TRUE(target.texts.empty());
}

// Values far out of range, and values that are not numbers, go one pixel
// beyond the V range; the clip keeps them out of the frame.
TEST(QVPlotterTest, ATraceOutOfRangeGoesOnePixelBeyondTheVRange) {
  QVPlotter p;
  RecordingTarget target;
  p.SetDrawingTarget(&target);
  p.SetHRange(0, 110);
  p.SetVRange(0, 100);
  p.InitFrame();  // 11 ... 99 across, 10 ... 90 down
  auto steep = [](double x, void*) {
    if (x < 20) return 1e30;
    if (x < 40) return -1e30;
    if (x < 60) return std::numeric_limits<double>::quiet_NaN();
    if (x < 80) return std::numeric_limits<double>::infinity();
    return 0.5;
  };
  p.PlotTraceFromFunction(steep, 0, nullptr);
  ASSERT_EQ(target.lines.size(), 88u) << "one segment per pixel of the frame";
  for (const auto& l : target.lines) {
    const double x = p.MapToX(l.h0);
    const double want = x < 20 ? -1 : x < 40 ? 101 : x < 60 ? 101 : x < 80 ? -1 : p.MapToV(0.5) - 1;
    EXPECT_DOUBLE_EQ(l.v0, want) << x;
    EXPECT_DOUBLE_EQ(l.h1 - l.h0, 1.0);
  }
  EXPECT_DOUBLE_EQ(target.lines.back().h1, 99);
  // The clip: the frame less the grid line at the right and bottom.
  EXPECT_DOUBLE_EQ(target.clip.top, 10);
  EXPECT_DOUBLE_EQ(target.clip.left, 11);
  EXPECT_DOUBLE_EQ(target.clip.bottom, 88);
  EXPECT_DOUBLE_EQ(target.clip.right, 97);

  // Less than a pixel of frame: nothing, not a division by zero.
  RecordingTarget none;
  p.SetDrawingTarget(&none);
  p.SetHRange(10, 10.5);
  p.InitFrame();
  p.PlotTraceFromFunction(steep, 0, nullptr);
  EXPECT_TRUE(none.lines.empty());
}

// On the bench: a decade axis and a trace through the QuickDraw target,
// checked by numpy from the plot's own numbers.
TEST(QVPlotterTest, TicksAndTraceOnTheBenchWhereNumpyPutsThem) {
  WidgetBench bench(400, 300);
  QVPlotter p;
  p.SetHRange(0, 400);
  p.SetVRange(0, 300);
  p.SetXIsLog(2);
  p.SetXRange(20, 20000);
  p.SetTickStepX(10);
  p.SetMinorTickStepX(1);
  p.SetLabelerX(qvXferFrequencyLabeler);
  p.SetYRange(0, 1);
  p.SetTraceColor(QVColor(1, 0, 0));
  p.InitFrame();
  // A smooth rise, then far above the range from 4 kHz on.
  auto trace = [](double x, void*) { return x < 4000 ? 0.2 + 0.6 * std::log10(x / 20) / 3 : 1e9; };
  bench.FocusBacking();
  {
    QVQDDrawingTarget target;
    p.SetDrawingTarget(&target);
    p.DrawFrame();
    p.PlotTraceFromFunction(trace, 0, nullptr);
    p.SetDrawingTarget(nullptr);
  }
  bench.UnfocusBacking();
  bench.Flush();
  const std::string png = bench.Snapshot("plot");
  ASSERT_FALSE(png.empty());
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/plot.py", {"decade", png}, &out), 0) << out;
}

// Text placed by both alignments around (100, 50): the ink's box against
// the point.
TEST(QVDrawingTargetTest, TextAlignsOnBothAxes) {
  struct Case {
    QVDrawingTarget::HAlign ha;
    QVDrawingTarget::VAlign va;
  } cases[] = {
      {QVDrawingTarget::kLeft, QVDrawingTarget::kBaseline}, {QVDrawingTarget::kCentre, QVDrawingTarget::kMiddle},
      {QVDrawingTarget::kRight, QVDrawingTarget::kTop},
  };
  for (const Case& c : cases) {
    WidgetBench bench(200, 100);
    bench.FocusBacking();
    QVQDDrawingTarget target;
    char text[] = "HHHH";
    const double width = target.MeasureCString(text);
    FontInfo info;
    GetFontInfo(&info);
    target.DrawCString(text, 100, 50, c.ha, c.va);
    bench.UnfocusBacking();
    SInt32 left = 200, right = -1, top = 100, bottom = -1;
    for (SInt32 y = 0; y < 100; ++y)
      for (SInt32 x = 0; x < 200; ++x)
        if (bench.BackingPixel(x, y) != WidgetBench::RGB(WidgetBench::kNeutral)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left) << "no ink";
    const double x = c.ha == QVDrawingTarget::kLeft ? 100 : c.ha == QVDrawingTarget::kCentre ? 100 - int(width) / 2
                                                                                               : 100 - width;
    const double baseline = c.va == QVDrawingTarget::kBaseline ? 50
                            : c.va == QVDrawingTarget::kMiddle ? 50 + info.ascent / 2 - 1
                                                               : 50 + info.ascent;
    EXPECT_NEAR(left, x, 2) << c.ha;
    EXPECT_NEAR(right, x + width, 3) << c.ha;
    EXPECT_NEAR(bottom, baseline - 1, 1) << c.va << ": capitals sit on the baseline";
    EXPECT_GT(top, baseline - info.ascent - 2) << c.va;
  }
}

TEST(QVDrawingTargetTest, PenSizesAndColours) {
  WidgetBench bench(40, 40);
  bench.FocusBacking();
  QVQDDrawingTarget target;
  struct Case {
    double size;
    SInt16 pen;
  } cases[] = {{0.4, 1}, {2.7, 2}, {1, 1}, {0, 0}, {-1.5, -1}};
  for (const Case& c : cases) {
    target.SetPenSize(c.size);
    PenState pen;
    GetPenState(&pen);
    EXPECT_EQ(pen.pnSize.h, c.pen) << c.size;
    EXPECT_DOUBLE_EQ(target.QueryPenSize(), c.size);
  }
  PenNormal();
  EXPECT_EQ(QVColor(1, 0.5, 0).ToRGB().green, 32767);
  EXPECT_EQ(QVColor(1, 0.5, 0).ToRGB().red, 65535);
  bench.UnfocusBacking();
}
