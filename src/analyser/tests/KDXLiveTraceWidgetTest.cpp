// The live trace on the widget bench: its mappings against a numpy
// transcription, setters and texts; what it draws (labels, fading, bands,
// the cursor label, values that are not finite) in the bench's pixels;
// and, through injected events on the bench's window, the drag, cursor
// tracking with its chord, partners and bands, Shift-drags of underlays,
// and the readout.
#include "analyser/KDXLiveTraceWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXLiveTraceWindow.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/ResponseSnapshot.h"
#include "analyser/tests/AnalyserTestSupport.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Events.h"
#include "widgets/tests/bench/WidgetBench.h"

using vxo::test::MoveMouse;
using vxo::test::Press;
using vxo::test::ReleaseAt;
using vxo::test::WidgetBench;

namespace {

constexpr UInt16 kCommand = 0x0100, kShift = 0x0200, kOption = 0x0800;

using Processor = analyser_test::Processor;

// Counts its full draws.
struct CountingTrace : KDXLiveTraceWidget {
  using KDXLiveTraceWidget::KDXLiveTraceWidget;
  int draws = 0;
  void Draw() override {
    ++draws;
    KDXLiveTraceWidget::Draw();
  }
};

std::vector<double> Numbers(const std::string& line) {
  std::istringstream in(line.substr(line.find(' ') + 1));
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

UInt32 RGB8(const RGBColor& c) { return WidgetBench::RGB(c); }

// An analyser at 44.1 kHz whose Fourier server analyses 2048 points
// (21.53 Hz a point), a bench, and traces on it.
struct TraceTest : ::testing::Test {
  analyser_test::Hub hub;
  std::unique_ptr<KDXComplexFourierSink> server;
  Processor processor;
  KDXActiveProcessorServices* saved = gActiveProcessor;
  WidgetBench bench{640, 420};
  const KDXRect bounds{20, 10, 610, 380};
  std::vector<float> data;  // N/2 + 1 points

  TraceTest() {
    hub.driver->frames = 1024;
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 8L, 1L, 0), nullptr);
    server.reset(new KDXComplexFourierSink(hub.io, 2, 0b1, 0, 8));
    processor.server = server.get();
    gActiveProcessor = &processor;
    data.assign(1025, 1.0f);
  }
  ~TraceTest() override {
    gActiveProcessor = saved;
    gAlwaysTrackMouse = 0;
    gTrackCursorChord = 0x0100;
  }
  template <class T = KDXLiveTraceWidget>
  T* Make(std::vector<float>* values = nullptr) {
    auto* t = new T(bounds, &bench);
    t->SetWidgetBounds(bounds);
    if (values != nullptr) t->SetDataSource(0, values->data(), long(values->size()));
    return t;
  }
  template <class T>
  T* Stack(KDXLiveTraceWidget* owner, std::vector<float>* values) {
    auto* t = new T(bounds, &bench, owner);
    t->SetWidgetBounds(bounds);
    t->SetDataSource(0, values->data(), long(values->size()));
    return t;
  }
  std::vector<std::string> Map(KDXLiveTraceWidget* t, const std::string& lists) {
    const KDXRect& h = t->QueryHCalibrationArea();
    const KDXRect& v = t->QueryVCalibrationArea();
    std::ostringstream args;
    args.precision(17);
    args << "L=" << h.left << " R=" << h.right << " T=" << v.top << " B=" << v.bottom << " hmin=" << t->fHMin
         << " hmax=" << t->fHMax << " hc=" << t->fHScaler << " htype=" << t->fHScaleType << " vmin=" << t->fVMin
         << " vmax=" << t->fVMax << " vc=" << t->fVScaler << " vtype=" << t->fVScaleType
         << " offset=" << t->fFunctionOffset << " invert=" << t->fInvertTrace << " " << lists;
    return analyser_test::RunPython("trace_mapping.py", args.str());
  }
  // Host pixels of a colour inside a rectangle.
  int Count(const std::string& png, UInt32 rgb, const KDXRect& r) {
    std::string out;
    EXPECT_EQ(bench.RunCheck("src/analyser/tests/trace_check.py",
                             {"count", png, std::to_string(rgb >> 16), std::to_string(rgb >> 8 & 0xFF),
                              std::to_string(rgb & 0xFF), std::to_string(r.left), std::to_string(r.top),
                              std::to_string(r.right), std::to_string(r.bottom)},
                             &out),
              0)
        << out;
    return std::atoi(out.c_str());
  }
  long Row(KDXLiveTraceWidget* t, double value) { return long(std::trunc(t->MapValueToPixelV(value))); }
  long Column(KDXLiveTraceWidget* t, double hz) { return long(std::trunc(t->MapValueToPixelH(hz))); }
};

}  // namespace

TEST_F(TraceTest, MappingsFollowTheFormulas) {
  KDXLiveTraceWidget* t = Make(&data);
  EXPECT_NEAR(t->fHToIndexMapScaler, 44100.0 / 2048, 1e-9);
  const std::string hz = "0,5,7.8125,100,1000,12345.6,22050,-10";
  const std::string values = "1e-05,0.0001,0.01,1,100,10000,20000";
  const std::string pixels = "px=40,300,500 py=30,200,350";
  struct Case {
    KDXScaleType h, v;
    double offset;
    int invert;
  } cases[] = {{1, 1, 1.0, 0}, {1, 1, 2.0, 1}, {0, 0, 0.5, 0}, {0, 0, -3.0, 1}, {1, 0, 0.0, 0}};
  for (const Case& c : cases) {
    t->fHScaleType = c.h;
    t->SetVScaleType(c.v);
    t->SetFunctionOffset(c.offset);
    t->SetInvertTrace(c.invert);
    const std::vector<std::string> lines = Map(t, "h=" + hz + " v=" + values + " " + pixels);
    ASSERT_EQ(lines.size(), 4u);
    std::vector<double> want = Numbers(lines[0]);
    std::istringstream fs(hz);
    for (size_t i = 0; i < want.size(); ++i) {
      std::string f;
      std::getline(fs, f, ',');
      EXPECT_NEAR(t->MapValueToPixelH(std::stod(f)), want[i], 1e-9) << f << " " << c.h;
    }
    want = Numbers(lines[1]);
    std::istringstream vs(values);
    for (size_t i = 0; i < want.size(); ++i) {
      std::string v;
      std::getline(vs, v, ',');
      EXPECT_NEAR(t->MapValueToPixelV(std::stod(v)), want[i], 1e-9) << v << " " << c.v << " " << c.invert;
    }
    want = Numbers(lines[2]);
    const float xs[3] = {40, 300, 500}, ys[3] = {30, 200, 350};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t->MapPixelToValueH(xs[i]), want[size_t(i)], 1e-9 * (1 + std::fabs(want[size_t(i)])));
    want = Numbers(lines[3]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t->MapPixelToValueV(ys[i]), want[size_t(i)], 1e-9 * (1 + std::fabs(want[size_t(i)])));
  }
  // Edges: below the ranges one pixel beyond the span.
  t->fHScaleType = kKDXLogarithmicScale;
  t->SetVScaleType(kKDXLogarithmicScale);
  t->SetInvertTrace(0);
  const KDXRect& h = t->QueryHCalibrationArea();
  const KDXRect& v = t->QueryVCalibrationArea();
  t->SetHMin(100);
  EXPECT_EQ(t->MapValueToPixelH(50), h.left - 1);
  EXPECT_EQ(t->MapValueToPixelV(1e-6), v.bottom + 1);
  t->SetInvertTrace(1);
  EXPECT_EQ(t->MapValueToPixelV(1e-6), v.top - 1);
}

TEST_F(TraceTest, UnityAtTheCentreTextsAndSetters) {
  CountingTrace* t = Make<CountingTrace>(&data);
  const KDXRect& v = t->QueryVCalibrationArea();
  const double centre = (v.top + v.bottom) / 2.0;
  EXPECT_NEAR(t->MapValueToPixelV(1.0), centre, 0.01);
  t->SetVRange(0.01, 100.0);
  t->AutoVScale();
  EXPECT_NEAR(t->MapValueToPixelV(1.0), centre, 1e-9);
  // Bands of a third of an octave: centres 7.8125 x 2^(k/3).
  EXPECT_EQ(t->SnapToBin(1100.0), 1100.0);  // no bands yet
  t->SetBinWidth(1.0 / 3);
  EXPECT_DOUBLE_EQ(t->SnapToBin(1100.0), 1000.0);
  char text[32];
  t->ValueToTextH(text, 999.6);
  EXPECT_STREQ(text, "1000");
  t->ValueToTextH(text, 1000.0);
  EXPECT_STREQ(text, "1k");
  t->ValueToTextH(text, 62.5);
  EXPECT_STREQ(text, "62");
  t->ValueToTextV(text, 2.0);
  EXPECT_STREQ(text, "+3");
  t->SetDataSourceIsAngular(1);
  t->ValueToTextV(text, -3.14159265358979 / 2);
  EXPECT_STREQ(text, "-90.00");
  t->SetDataSourceIsAngular(0);
  // The linear scale's neutral offset.
  t->SetFunctionOffset(2.0);
  t->SetVScaleType(kKDXLinearScale);
  EXPECT_EQ(t->QueryFunctionOffset(), 0.0);
  t->SetVScaleType(kKDXLogarithmicScale);
  EXPECT_EQ(t->QueryFunctionOffset(), 1.0);
  // A range setter with the stored value draws nothing.
  bench.DrawAll();
  const int draws = t->draws;
  t->SetHMax(22050.0);
  EXPECT_EQ(t->draws, draws);
  t->SetHMax(20000.0);
  EXPECT_EQ(t->draws, draws + 1);
}

// The mean and the extremes over spans, bounded by the points the data hold.
TEST_F(TraceTest, SummedAndRangeReadsStayInTheirPoints) {
  std::vector<float> d{1, 2, 3, 4};
  KDXLiveTraceWidget* t = Make(&d);
  t->SetHToIndexMapScaler(10);
  EXPECT_FLOAT_EQ(t->GetSummedFunction(15, 15), 2);                        // one point
  EXPECT_FLOAT_EQ(t->GetSummedFunction(15, 25), (2 * 0.5f + 3 * 0.5f) / 1);  // two half points
  EXPECT_FLOAT_EQ(t->GetSummedFunction(0, 30), (1 + 2 + 3 + 0 * 4) / 3.0f);
  EXPECT_FLOAT_EQ(t->GetSummedFunction(10, 1000), (2 + 3 + 4) / 3.0f);  // up to the last point
  EXPECT_TRUE(std::isnan(t->GetSummedFunction(40, 50)));                 // beyond it
  float lo = -1, hi = -1;
  EXPECT_TRUE(t->GetFunctionRange(5, 25, lo, hi));
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  EXPECT_FALSE(t->GetFunctionRange(45, 90, lo, hi));
  t->SetSmoothBins(1);
  EXPECT_TRUE(t->GetFunctionRange(5, 25, lo, hi));
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 2);
  t->SetDataSource(0, nullptr, 4);
  EXPECT_EQ(t->GetSummedFunction(0, 10), 0);
  EXPECT_FALSE(t->GetFunctionRange(0, 10, lo, hi));
}

TEST_F(TraceTest, CalibrationLabels) {
  KDXLiveTraceWidget* t = Make(&data);
  std::vector<KDXLiveTraceWidget::CalibrationLabel> labels;
  t->QueryCalibrationLabels(true, labels);
  std::string texts;
  for (const auto& l : labels) texts += std::string(l.text) + " ";
  EXPECT_EQ(texts, "8 16 31 62 125 250 500 1k 2k 4k 8k 16k ");
  t->QueryCalibrationLabels(false, labels);
  ASSERT_GE(labels.size(), 10u);
  bool zero = false;
  for (size_t i = 0; i < labels.size(); ++i) {
    zero |= std::string(labels[i].text) == "+0";
    if (i > 0) { EXPECT_EQ(std::atoi(labels[i].text) - std::atoi(labels[i - 1].text), 3) << labels[i].text; }
  }
  EXPECT_TRUE(zero);
  // Each horizontal label is drawn: ink under its column.
  bench.DrawAll();
  const std::string png = bench.Snapshot("labels");
  const KDXRect& area = t->QueryHCalibrationArea();
  t->QueryCalibrationLabels(true, labels);
  for (const auto& l : labels)
    EXPECT_GT(Count(png, 0x000000, KDXRect(area.top + 7, SInt32(l.at) - 6, SInt32(l.at) + 7, area.bottom)), 0)
        << l.text;
}

TEST_F(TraceTest, FadingBandsAndTheCursorLabel) {
  KDXLiveTraceWidget* t = Make(&data);
  RGBColor green{0, 0xFFFF, 0};
  t->SetTraceColor(green, 1);
  std::vector<float> fade(data.size(), 0.1f);
  t->SetFadeSource(0, fade.data(), long(fade.size()));
  bench.DrawAll();
  // A weight of 0.1 draws at 40 % of the colour.
  const long unity = Row(t, 1.0), x = Column(t, 3000);
  EXPECT_EQ(bench.BackingPixel(x, unity), RGB8(RGBColor{0, UInt16(0.4 * 0xFFFF), 0}));
  t->SetFadeSource(0, nullptr, 0);
  t->ReDraw();
  EXPECT_EQ(bench.BackingPixel(x, unity), RGB8(green));

  // Bands: a mean of exactly 1.0 is a bar of no height at unity; 2.0 rises above it.
  t->SetBinWidth(1.0 / 3);
  t->ReDraw();
  const KDXRect& trace = t->QueryTraceRect();
  std::string png = bench.Snapshot("flat-bands");
  EXPECT_EQ(Count(png, RGB8(green), trace), 0);
  const float* rows = t->QueryVPixelValues();
  const long middle = Column(t, 1000) - t->QueryHCalibrationArea().left;
  EXPECT_EQ(long(rows[middle]), unity);
  for (long k = 40; k < 60; ++k) data[size_t(k)] = 2.0f;  // 861 ... 1270 Hz
  t->ReDraw();
  EXPECT_EQ(bench.BackingPixel(Column(t, 1000), Row(t, 1.5)), RGB8(green));
  EXPECT_NE(bench.BackingPixel(Column(t, 4000), Row(t, 1.5)), RGB8(green));
  // On a linear frequency scale there are no bands.
  t->SetHScaleType(kKDXLinearScale);
  t->ReDraw();
  png = bench.Snapshot("linear-bands");
  EXPECT_EQ(Count(png, RGB8(green), trace), 0);
  t->SetHScaleType(kKDXLogarithmicScale);
  t->SetBinWidth(0);

  // The cursor label is drawn when the cursor moves, not again for the same frequency.
  t->SetCursorState(1, 1000);
  const KDXRect& strip = t->QueryReadoutStrip();
  png = bench.Snapshot("cursor");
  EXPECT_GT(Count(png, 0xFFFFFF, KDXRect(strip.top, Column(t, 1000) - 30, Column(t, 1000) + 30, strip.bottom)), 20);
  bench.FocusBacking();
  const RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  const KDXRect mark(strip.top + 1, strip.left + 2, strip.left + 5, strip.top + 4);
  KDXPaintRect(mark);
  bench.UnfocusBacking();
  t->SetCursorState(1, 1000);
  EXPECT_EQ(bench.BackingPixel(strip.left + 3, strip.top + 2), 0xFF0000u);
  t->SetCursorState(1, 2000);
  EXPECT_NE(bench.BackingPixel(strip.left + 3, strip.top + 2), 0xFF0000u);
  // The white cursor line across the span.
  EXPECT_EQ(bench.BackingPixel(Column(t, 2000), t->QueryVCalibrationArea().top + 5), 0xFFFFFFu);
}

// A ".tfm" whose points are not finite draws (continuous, banded, both
// scales) without a value that does not fit becoming a pixel.
TEST_F(TraceTest, ValuesThatAreNotFiniteDrawNothingOdd) {
  vxo::test::TempFolder folder("trace-nan");
  ResponseSnapshot s;
  ASSERT_TRUE(s.AllocateArrays(2048));
  const float odd[] = {std::nanf(""), INFINITY, -INFINITY, 1e38f, -1.0f, 0.0f, 3e-39f, 1.0f};
  for (long i = 0; i < s.QueryPointCount(); ++i) s.fMagnitude[i] = s.fPhase[i] = odd[i % 8];
  std::string path = folder / "odd.tfm";
  vxo::carbon::FSSpecOfPath(path.c_str(), &s.fFile);
  s.WriteToFile();
  ResponseSnapshot back(s.fFile);
  ASSERT_TRUE(back.QueryIsValid());
  KDXLiveTraceWidget* t = Make();
  t->SetDataSource(0, back.fMagnitude, back.QueryPointCount());
  bench.DrawAll();
  for (int banded : {0, 1})
    for (KDXScaleType v : {kKDXLogarithmicScale, kKDXLinearScale})
      for (double offset : {1.0, double(INFINITY), std::nan("")}) {
        t->SetBinWidth(banded ? 1.0 / 6 : 0);
        t->SetVScaleType(v);
        t->SetFunctionOffset(offset);
        t->SetCursorState(1, 1000);
        t->ReDraw();
        t->RefreshTrace();
      }
  t->SetDataSourceIsAngular(1);
  t->SetDataSource(0, back.fPhase, back.QueryPointCount());
  t->ReDraw();
  SUCCEED();
}

// Clicks through the bench's window: only a click on the drawn trace,
// away from the span's ends, drags it.
TEST_F(TraceTest, TheTraceDragsOnlyFromItsLine) {
  KDXLiveTraceWidget* t = Make(&data);
  t->SetCanDragTrace(1);
  t->AutoVScale();
  bench.DrawAll();
  const KDXRect& h = t->QueryHCalibrationArea();
  const long mid = (h.left + h.right) / 2, row = Row(t, 1.0);
  struct Miss {
    const char* what;
    KDXPoint at;
  } misses[] = {{"above", {SInt32(mid), SInt32(row - 5)}},
                {"below", {SInt32(mid), SInt32(row + 5)}},
                {"first columns", {h.left + 2, SInt32(row)}},
                {"last columns", {h.right, SInt32(row)}}};
  for (const Miss& m : misses) {
    bench.Run({Press(m.at), MoveMouse(KDXPoint(m.at.h, m.at.v - 20)), ReleaseAt(KDXPoint(m.at.h, m.at.v - 20))});
    EXPECT_EQ(t->QueryFunctionOffset(), 1.0) << m.what;
  }
  // On the line (within two pixels): dragged up 20 pixels.
  const double centre = (t->QueryVCalibrationArea().top + t->QueryVCalibrationArea().bottom) / 2.0;
  bench.Run({Press(KDXPoint(SInt32(mid), SInt32(row + 2))), MoveMouse(KDXPoint(SInt32(mid), SInt32(row - 18))),
             ReleaseAt(KDXPoint(SInt32(mid), SInt32(row - 18)))});
  EXPECT_NEAR(t->QueryFunctionOffset(), t->MapPixelToValueV(float(centre - 20)), 1e-9);
  EXPECT_GT(t->QueryFunctionOffset(), 1.0);
  EXPECT_FALSE(t->QueryIsDragging());
  // The trace follows: its line is 20 pixels higher.
  EXPECT_NEAR(t->MapValueToPixelV(1.0), centre - 20, 1e-6);
}

TEST_F(TraceTest, ShiftDragsCarryTheOffsetToDraggableUnderlaysOnly) {
  std::vector<float> low(data.size(), 0.01f), high(data.size(), 100.0f), top(data.size(), 1000.0f);
  KDXLiveTraceWidget* t = Make(&data);
  t->SetCanDragTrace(1);
  auto* u1 = Stack<KDXLiveTraceUnderlayWidget>(t, &low);
  auto* u2 = Stack<KDXLiveTraceUnderlayWidget>(t, &high);
  auto* over = Stack<KDXLiveTraceOverlayWidget>(t, &top);
  u1->SetCanDragTrace(1);
  over->SetCanDragTrace(1);
  t->SetUnderlay(u1);
  u1->fOverlay = u2;
  t->SetOverlay(over);
  bench.DrawAll();
  const KDXRect& h = t->QueryHCalibrationArea();
  const long mid = (h.left + h.right) / 2, row = Row(t, 1.0);
  bench.Run({Press(KDXPoint(SInt32(mid), SInt32(row)), kShift), MoveMouse(KDXPoint(SInt32(mid), SInt32(row - 30)), kShift),
             ReleaseAt(KDXPoint(SInt32(mid), SInt32(row - 30)), kShift)});
  ASSERT_GT(t->QueryFunctionOffset(), 1.0);
  EXPECT_EQ(u1->QueryFunctionOffset(), t->QueryFunctionOffset());
  EXPECT_EQ(u2->QueryFunctionOffset(), 1.0);
  EXPECT_EQ(over->QueryFunctionOffset(), 1.0);
  // An underlay is dragged through its own line in the owner's background.
  const double before = t->QueryFunctionOffset();
  const long underlayRow = long(u1->MapValueToPixelV(0.01)) + t->QueryTraceRect().top;
  bench.Run({Press(KDXPoint(SInt32(mid), SInt32(underlayRow))), MoveMouse(KDXPoint(SInt32(mid), SInt32(underlayRow - 10))),
             ReleaseAt(KDXPoint(SInt32(mid), SInt32(underlayRow - 10)))});
  EXPECT_GT(u1->QueryFunctionOffset(), before);
  EXPECT_EQ(t->QueryFunctionOffset(), before);
}

TEST_F(TraceTest, TheCursorTracksWithItsChord) {
  bench.SetMouseMovedEvents(true);
  KDXLiveTraceWidget* t = Make(&data);
  KDXLiveTraceWidget* partner = Make(&data);
  partner->ShowHide(0);
  t->SetCursorPartner(partner);
  bench.DrawAll();
  const KDXRect& h = t->QueryHCalibrationArea();
  const SInt32 row = SInt32(Row(t, 1.0)) - 40;
  const KDXPoint a(h.left + 200, row), b(h.left + 300, row), c(h.left + 400, row);
  // Without the chord (and without always-track) the cursor stays.
  bench.Run({MoveMouse(a), MoveMouse(b)});
  EXPECT_EQ(t->QueryCursorState(), 0);
  EXPECT_EQ(t->QueryCursorValue(), 1000.0);
  // With Command it follows, and so does the partner's.
  bench.Run({MoveMouse(a, kCommand), MoveMouse(b, kCommand)});
  EXPECT_EQ(t->QueryCursorState(), 1);
  EXPECT_DOUBLE_EQ(t->QueryCursorValue(), t->MapPixelToValueH(float(b.h)));
  EXPECT_DOUBLE_EQ(partner->QueryCursorValue(), t->QueryCursorValue());
  // With Option too the partner's stays.
  bench.Run({MoveMouse(c, kCommand | kOption)});
  EXPECT_DOUBLE_EQ(t->QueryCursorValue(), t->MapPixelToValueH(float(c.h)));
  EXPECT_DOUBLE_EQ(partner->QueryCursorValue(), t->MapPixelToValueH(float(b.h)));
  // Always-track needs no chord; with bands the cursor sits at a band's centre.
  gAlwaysTrackMouse = 1;
  t->SetBinWidth(1.0 / 3);
  const KDXPoint at1100(Column(t, 1100), row);
  bench.Run({MoveMouse(at1100)});
  EXPECT_DOUBLE_EQ(t->QueryCursorValue(), 1000.0);
  // Outside the span: hidden.
  bench.Run({MoveMouse(KDXPoint(h.left - 5, row))});
  EXPECT_EQ(t->QueryCursorState(), 0);
}

TEST_F(TraceTest, TheReadoutShowsEveryStackedTraceInItsColour) {
  std::vector<float> own(data.size(), std::pow(10.0f, 0.321f));
  std::vector<float> first(data.size(), std::pow(10.0f, -0.15f)), second(data.size(), std::pow(10.0f, 0.02f));
  KDXLiveTraceWidget* t = Make(&own);
  auto* u1 = Stack<KDXLiveTraceUnderlayWidget>(t, &first);
  auto* u2 = Stack<KDXLiveTraceUnderlayWidget>(t, &second);
  t->SetUnderlay(u1);
  u1->fOverlay = u2;
  RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  u1->SetTraceColor(red, 1);
  u2->SetTraceColor(blue, 1);
  auto* readout = new KDXReadoutWidget(KDXRect(2, 40, 600, 18), KDXString(""), &bench);
  t->SetReadout(readout);
  bench.DrawAll();
  t->SetCursorState(1, 1000);
  EXPECT_STREQ(readout->fName.GetStorage(), "Rel. Power: +3.21 | -1.50 | +0.20 dBR");
  EXPECT_EQ(readout->Color(1).red, 0xFFFF);
  EXPECT_EQ(readout->Color(2).blue, 0xFFFF);
  // Drawn: the separators in the neutral colour, the values after them in theirs.
  bench.DrawAll();
  std::string png = bench.Snapshot("readout");
  const KDXRect r(2, 40, 600, 18);
  EXPECT_GT(Count(png, 0xFF0000, r), 0);
  EXPECT_GT(Count(png, 0x0000FF, r), 0);
  // A text without separators is all in the neutral colour.
  readout->SetName(KDXString("plain text"));
  png = bench.Snapshot("plain");
  EXPECT_EQ(Count(png, 0xFF0000, r), 0);
  EXPECT_EQ(Count(png, 0x0000FF, r), 0);
  EXPECT_GT(Count(png, WidgetBench::RGB(WidgetBench::kNeutral), KDXRect(4, 40, 120, 16)), 0);
  // The cursor gone (to another frequency): the readout is emptied.
  t->SetCursorState(0, 2000);
  EXPECT_STREQ(readout->fName.GetStorage(), "");
}

// For review: a magnitude trace with a dip, two underlays, an overlay, the
// cursor with its label and the readout; then the same in sixth-octave
// bands. Compared with the reviewed pictures in reference/
// (VXO_WRITE_REFERENCES=1 writes them anew).
TEST_F(TraceTest, AGraphToReview) {
  std::vector<float> own(data.size()), under1(data.size(), 0.5f), under2(data.size()), over(data.size());
  for (size_t k = 0; k < own.size(); ++k) {
    const double f = double(k) * 44100.0 / 2048;
    own[k] = float(1.0 / (1.0 + std::pow(f / 3000.0, 4)) + 0.05);
    under2[k] = float(2.0 + std::sin(double(k) / 40.0));
    over[k] = float(std::pow(10.0, -1.5 + double(k) / 1024.0 * 2.5));
  }
  KDXLiveTraceWidget* t = Make(&own);
  auto* u1 = Stack<KDXLiveTraceUnderlayWidget>(t, &under1);
  auto* u2 = Stack<KDXLiveTraceUnderlayWidget>(t, &under2);
  auto* o = Stack<KDXLiveTraceOverlayWidget>(t, &over);
  RGBColor red{0xFFFF, 0x4000, 0x4000}, blue{0x4000, 0x8000, 0xFFFF}, yellow{0xFFFF, 0xE000, 0};
  u1->SetTraceColor(red, 1);
  u2->SetTraceColor(blue, 1);
  o->SetTraceColor(yellow, 1);
  t->SetUnderlay(u1);
  u1->fOverlay = u2;
  t->SetOverlay(o);
  auto* readout = new KDXReadoutWidget(KDXRect(392, 40, 600, 410), KDXString(""), &bench);
  t->SetReadout(readout);
  t->SetVRange(0.01, 100.0);
  t->AutoVScale();
  bench.DrawAll();
  t->SetCursorState(1, 2000);
  bench.DrawAll();
  for (const char* name : {"live-trace", "live-trace-bands"}) {
    const std::string png = bench.Snapshot(name);
    std::string out;
    EXPECT_EQ(bench.RunCheck("src/widgets/tests/pixels.py",
                             {"reference", png, std::string("src/analyser/tests/reference/") + name + ".png"}, &out),
              0)
        << out;
    t->SetBinWidth(1.0 / 6);
    u1->SetBinWidth(1.0 / 6);
    u2->SetBinWidth(1.0 / 6);
    t->ReDraw();
  }
}

// The live trace window on the desktop, fed from the analyser's ring and
// Fourier tracker with a 1 kHz sine at -6 dB of full scale: in a desktop
// snapshot the trace's highest point lies at the column of 1 kHz within a
// bin, at -6 dB within 1 dB.
TEST(LiveTraceWindowTest, AToneShowsAtItsFrequencyAndLevel) {
  analyser_test::Hub hub;
  const long frames = 1024;
  hub.driver->frames = frames;
  auto* ring = new KDXRingBuffer(kRealSample, 16L, 2L, 0);
  hub.io->SetRingBuffers(ring, nullptr);
  KDXComplexFourierSink tracker(hub.io, 8, 0b1, 0, 8);  // N = 8192
  Processor processor;
  processor.server = &tracker;
  KDXActiveProcessorServices* saved = gActiveProcessor;
  gActiveProcessor = &processor;
  const double rate = 44100, amplitude = std::pow(10.0, -6.0 / 20);
  std::vector<float> block(size_t(frames * 2));
  for (long b = 0; b < 10; ++b) {
    for (long f = 0; f < frames; ++f)
      block[size_t(2 * f)] = float(amplitude * std::sin(2 * M_PI * 1000 * double(b * frames + f) / rate));
    ring->AddBuffer(block.data(), 2);
    tracker.Sink(ring);
  }
  WidgetBench bench(40, 40, WidgetBench::kNeutral, 900, 1500);  // for its snapshots, out of the way
  const KDXRect place(120, 100, 900, 560);
  auto* window = new KDXLiveTraceWindow(place);
  window->Show();
  window->Draw();
  window->Tick();
  ASSERT_EQ(window->QueryPower().size(), 4097u);
  KDXLiveTraceWidget* trace = window->QueryTrace();
  const std::string png = bench.Snapshot("live-window");
  RGBColor green;
  window->QueryTraceColor(green, 0);
  const UInt32 g = WidgetBench::RGB(green);
  const std::vector<std::string> out = analyser_test::RunPython(
      "trace_check.py", "highest " + png + " " + std::to_string(g >> 16) + " " + std::to_string(g >> 8 & 0xFF) + " " +
                            std::to_string(g & 0xFF) + " 0 0 " + std::to_string(place.Width()) + " " +
                            std::to_string(place.Height()) + " " + std::to_string(place.top) + " " +
                            std::to_string(place.left) + " " + std::to_string(place.bottom) + " " +
                            std::to_string(place.right));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_NE(out[0], "none");
  std::istringstream at(out[0]);
  long column = 0, row = 0;
  at >> column >> row;
  const double bin = rate / 8192;
  EXPECT_GE(column, long(std::floor(trace->MapValueToPixelH(1000 - bin))) - 1);
  EXPECT_LE(column, long(std::ceil(trace->MapValueToPixelH(1000 + bin))));
  EXPECT_NEAR(10 * std::log10(trace->MapPixelToValueV(float(row))), -6.0, 1.0);
  delete window;
  gActiveProcessor = saved;
}
