// The equaliser curve on the bench: bands, handles and the band update,
// locking and sample-rate changes, the curve and dots checked with numpy
// on the snapshot, and the drags by injected events with their reports.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/MachThread.h"
#include "plugins/BrisaFilterDesign.h"
#include "widgets/KDXTransferFunctionWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Counts the draws before passing them on, so that a test can tell a setter that redraws from one
// that only changes state.
class Curve : public KDXTransferFunctionWidget {
 public:
  using KDXTransferFunctionWidget::KDXTransferFunctionWidget;
  void Draw() override {
    ++fDraws;
    KDXTransferFunctionWidget::Draw();
  }
  int fDraws = 0;
};

const RGBColor kColors[6] = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF},
                             {0xFFFF, 0xFFFF, 0}, {0xFFFF, 0, 0xFFFF}, {0, 0xFFFF, 0xFFFF}};

// A 6-band curve 400 x 200 at (10, 10) on a dark host, its 30 parameters
// bound to recorded ones ("e1", "g1", "f1", "b1", "t1", ... "t6").
struct CurveTest : ::testing::Test {
  // Members are built in the order they are declared, so the bench exists before the widget, which
  // takes its address, and before the parameters, which write to its log.
  WidgetBench bench{420, 220, RGBColor{0x3000, 0x3000, 0x3000}};
  std::vector<std::unique_ptr<RecordedParameter>> params;
  Curve* w = new Curve(KDXRect(10, 10, 410, 210), KDXString("EQ"), &bench, 6);
  void SetUp() override {
    // Parameter p belongs to band p / 5 and has kind p % 5. Parameter 13 is therefore kind 3, 'b',
    // of band index 2, and is logged as "b3": the names count from 1, the band indices from 0.
    const char* kinds = "egfbt";
    for (int p = 0; p < 30; ++p)
      params.push_back(std::make_unique<RecordedParameter>(bench.Log(), std::string(1, kinds[p % 5]) + std::to_string(p / 5 + 1)));
    // One helper serves all the parameters; the loop below then gives each parameter number its
    // own recorder, so a report lands in the right list of values.
    w->SetGenericParameterHelper(RecordedParameter::Helper, params[0].get());
    for (int p = 0; p < 30; ++p) w->SetNthGenericParameterData(p, params[p].get());
    const double freqs[6] = {60, 200, 800, 2500, 7000, 15000};
    // Gains are linear factors, not decibels: 1.0 is 0 dB and 2.0 is about +6 dB.
    const double gains[6] = {2.0, 0.5, 1.6, 0.7, 3.0, 1.0};
    const KDXBandType types[6] = {kKDXLowShelfBand, kKDXPeakingBand, kKDXPeakingBand,
                                  kKDXBandPassBand, kKDXHiShelfBand, kKDXHiCutBand};
    // Under the lock these 36 setter calls ask for no draw of their own.
    w->LockUpdates();
    for (int i = 0; i < 6; ++i) {
      w->SetNthBandType(i, types[i]);
      w->SetNthBandFrequency(i, freqs[i]);
      w->SetNthBandGain(i, gains[i]);
      w->SetNthBandBandwidth(i, 1.0);
      w->SetNthBandEnable(i, 1);
      w->SetNthBandColor(i, kColors[i]);
    }
    w->UnlockUpdates();
    bench.DrawAll();
    // Whatever the setup drew or logged is forgotten here, so the tests count from zero.
    w->fDraws = 0;
    bench.Log().Clear();
  }
  std::vector<double> Values(int p) { return params[p]->Values(); }
};

TEST_F(CurveTest, HandlesFollowThePlotterAndUnplacedBandsLieOffThePlot) {
  // The rectangle's arguments run top, left, right, bottom: the plot spans rows 23 to 195 and
  // columns 26 to 409. Points take the column first.
  EXPECT_EQ(w->QueryPlotRect(), KDXRect(23, 26, 409, 195));
  EXPECT_EQ(w->QueryNumberOfSupportedGenericParameters(), 30);
  QVPlotter& p = w->QueryPlotter();
  // Past the plot a handle stops one pixel beyond its rectangle.
  auto lim = [&](double h) { return SInt32(std::min(h, double(w->QueryPlotRect().right + 1))); };
  for (int i = 0; i < 6; ++i) {
    const KDXFilterBandUIData d = w->QueryNthBandData(i);
    // The plotter's horizontal axis is a fraction of the sample rate, so every frequency is
    // divided by 44100 before it is mapped.
    const double f = d.band.frequency, fs = 44100, B = d.band.bandwidth;
    EXPECT_EQ(d.handle, KDXPoint(SInt32(p.MapToH(f / fs)), SInt32(p.MapToV(d.band.gain) - 1))) << i;
    const SInt32 zy = SInt32(p.MapToV(1.0) - 1);
    // The edge handles lie one bandwidth, in octaves, from the centre: 200 Hz with bandwidth 1
    // gives 100 and 400 Hz. Their row is half-way between the 0 dB row and the dot. The last
    // band's upper edge would be at 30000 Hz, beyond the plot's 22050, so it stops at column 410.
    EXPECT_EQ(d.upper, KDXPoint(lim(p.MapToH(f * std::pow(2, B) / fs)), (zy + d.handle.v) / 2)) << i;
    EXPECT_EQ(d.lower, KDXPoint(SInt32(p.MapToH(f * std::pow(2, -B) / fs)), (zy + d.handle.v) / 2)) << i;
    EXPECT_EQ(d.band.sampleRate, GetSystemSampleRate());
  }
  // A fresh widget's bands sit at 0 Hz with no gain: off the plot.
  auto* fresh = new Curve(KDXRect(10, 10, 410, 210), KDXString("x"), &bench, 2);
  fresh->SetNthBandEnable(0, 0);
  const KDXFilterBandUIData d = fresh->QueryNthBandData(0);
  // Neither 0 Hz nor gain 0 has a place on the plot, so the handle stops one pixel outside its
  // left and bottom sides, where it can't be taken for a visible dot.
  EXPECT_EQ(d.handle, KDXPoint(fresh->QueryPlotRect().left - 1, fresh->QueryPlotRect().bottom + 1));
  EXPECT_EQ(d.upper.h, fresh->QueryPlotRect().left - 1);
  // Negative band numbers are refused; those past the end only defer.
  fresh->fDraws = 0;
  fresh->SetNthBandGain(-1, 2.0);
  fresh->SetNthBandGain(7, 2.0);
  EXPECT_EQ(fresh->fDraws, 0);
  EXPECT_EQ(fresh->QueryNthBandData(0).band.gain, 0.0);
}

TEST_F(CurveTest, SettersWhileLockedDrawNothingAndTheUnlockDrawsOnce) {
  w->LockUpdates();
  w->SetNthBandGain(1, 2.0);
  // Parameter 7 is 1 * 5 + 2, the frequency of band 1, and 9 is the same band's type. The band
  // takes new values at once even under the lock; only the drawing waits.
  w->SetGenericParameterValue(7, 1000.0, 0);
  w->SetGenericParameterValue(9, -1.0, 0);
  EXPECT_EQ(w->fDraws, 0);
  EXPECT_EQ(w->QueryNthFilterBand(1).frequency, 1000.0);
  EXPECT_EQ(w->QueryNthFilterBand(1).type, kKDXPeakingBand);  // -1.0 becomes type 0
  w->UnlockUpdates();
  EXPECT_EQ(w->fDraws, 1);
  // The draw at the unlock also brought the curve up to date, which is why the next lock and
  // unlock find nothing to do.
  EXPECT_FALSE(w->QueryCurveDirty());
  w->LockUpdates();
  w->UnlockUpdates();  // nothing changed: nothing drawn
  EXPECT_EQ(w->fDraws, 1);
  w->SetGenericParameterValue(1, 0.5, 0);
  EXPECT_EQ(w->fDraws, 2);
  EXPECT_EQ(w->QueryNthFilterBand(0).gain, 0.5);
  // A negative parameter number is ignored: it reaches no band and causes no draw.
  w->SetGenericParameterValue(-1, 0.5, 0);
  EXPECT_EQ(w->fDraws, 2);
}

TEST_F(CurveTest, ANewSampleRateReinitialisesThePlotterRedesignsAndDrawsOnce) {
  // The column of 1000 Hz at the old rate. After the change 1000 / 48000 must map to this same
  // column, so the axis stays fixed in Hz although the plotter works in fractions of the rate.
  const double h = w->QueryPlotter().MapToH(1000.0 / 44100);
  w->SetSampleRate(44100);  // unchanged, and every band at the system rate
  EXPECT_EQ(w->fDraws, 0);
  w->SetSampleRate(48000);
  EXPECT_EQ(w->fDraws, 1);
  EXPECT_EQ(w->QuerySampleRate(), 48000.f);
  EXPECT_NEAR(w->QueryPlotter().MapToH(1000.0 / 48000), h, 1e-9);
  EXPECT_TRUE(w->QueryFaceValid());
  // The widget's own rate and the rate its bands are designed for are separate:
  // SetSampleRate(48000) moves the first and leaves the second at the system's.
  EXPECT_EQ(w->QueryNthFilterBand(2).sampleRate, GetSystemSampleRate());  // the design's rate
}

// ---- what the curve draws

// The plot, the bands' sections and the handles, as curve_check.py reads them.
void WriteCurveTable(Curve* w, const std::string& path) {
  QVPlotter& p = w->QueryPlotter();
  // The corners of the plot: 10 Hz to 22050 Hz as fractions of the rate, and gains from 10^-1.2 to
  // 10^1.25, which is -24 dB to +25 dB. The drag tests expect gains to be held to these same
  // limits.
  const double xmin = 10.0 / 44100, xmax = 22050.0 / 44100, ymin = std::pow(10, -1.2), ymax = std::pow(10, 1.25);
  std::ofstream out(path);
  // Seventeen significant digits bring a double back exactly, so the script computes with the same
  // coefficients as the widget.
  out.precision(17);
  // Each corner is given both in pixels and in values, which lets the script turn one into the
  // other without knowing the plotter.
  out << "plot " << p.MapToH(xmin) << " " << p.MapToH(xmax) << " " << p.MapToV(ymax) << " " << p.MapToV(ymin) << " "
      << xmin << " " << xmax << " " << ymin << " " << ymax << "\n";
  const KDXRect& r = w->QueryPlotRect();
  out << "rect " << r.top << " " << r.left << " " << r.bottom << " " << r.right << "\n";
  for (long i = 0; i < w->QueryBandCount(); ++i) {
    const KDXFilterBandUIData d = w->QueryNthBandData(i);
    const KDXFilterBand& b = d.band;
    out << "band " << b.enable << " " << b.na << " " << b.nb << " " << b.b0 << " " << b.b1 << " " << b.b2 << " " << b.a1
        << " " << b.a2 << " " << b.a3 << "\n";
    out << "dot " << d.handle.h << " " << d.handle.v << " " << d.color.red << " " << d.color.green << " "
        << d.color.blue << "\n";
  }
}

TEST_F(CurveTest, TheTraceIsTheResponseOfTheDesignedSectionsAndEachHandleHasItsDot) {
  // A peak in place of the band pass: the trace crosses the plot and runs
  // under the peaks' dots.
  w->SetNthBandType(3, kKDXPeakingBand);
  const std::string table = bench.Folder().Path() + "/curve.txt";
  WriteCurveTable(w, table);
  // This picture must be taken before the dots' masks are changed below, since it is the one with
  // the dots visible.
  const std::string png = bench.Snapshot("curve");
  ASSERT_FALSE(png.empty());
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/curve_check.py", {"trace", png, table}, &out), 0) << out;
  // The same drawing with see-through dots shows what lies under them.
  for (long i = 0; i < 6; ++i) {
    // The widget's own dot is changed in place, so the new mask lasts into the next drawing.
    KDXAlphaFastOffscreen* dot = w->QueryNthDot(i, true);
    ASSERT_NE(dot, nullptr) << i;
    KDXRect b;
    dot->QueryBounds(b);
    for (SInt32 y = b.top; y < b.bottom; ++y)
      for (SInt32 x = b.left; x < b.right; ++x) dot->SetMaskPixel(SInt16(x), SInt16(y), RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  }
  // The masks were changed without the widget being told, so its cached drawing is dropped before
  // the redraw.
  w->ResetWidgetCache();
  bench.DrawAll();
  const std::string bare = bench.Snapshot("bare");
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/curve_check.py", {"dots", png, bare, table}, &out), 0) << out;
}

TEST_F(CurveTest, ASelectedCutBandHasNoLevelLineAndNoEdgeDots) {
  const KDXRect r = w->QueryPlotRect();
  // Counts the pixels of the selection lines' grey along one row of the plot, keeping clear of its
  // border.
  auto greyInRow = [&](SInt32 v) {
    int n = 0;
    for (SInt32 h = r.left + 1; h < r.right - 2; ++h) n += bench.BackingPixel(h, v) == 0x404040u;
    return n;
  };
  auto greyInColumn = [&](SInt32 h) {
    int n = 0;
    for (SInt32 v = r.top + 1; v < r.bottom - 2; ++v) n += bench.BackingPixel(h, v) == 0x404040u;
    return n;
  };
  // Pixels of the band's own colour about a bandwidth edge: a small dot.
  auto edgeDot = [&](const KDXPoint& at, const RGBColor& c) {
    int n = 0;
    for (SInt32 v = at.v - 4; v <= at.v + 4; ++v)
      for (SInt32 h = at.h - 4; h <= at.h + 4; ++h) n += bench.BackingPixel(h, v) == WidgetBench::RGB(c);
    return n;
  };
  w->SetNthBandGain(5, 2.0);  // the cut band's dot off the 0 dB line
  struct Case {
    long band;
    KDXBandType type;
    bool cut;
  };
  for (const Case& c : {Case{1, kKDXPeakingBand, false}, Case{3, kKDXBandPassBand, false}, Case{5, kKDXHiCutBand, true},
                        Case{5, kKDXLowCutBand, true}}) {
    // The type is set before the handle is read, so the click goes to where the dot lies for this
    // type. The data are read again after the click, because the selection is part of them.
    w->SetNthBandType(c.band, c.type);
    const KDXFilterBandUIData before = w->QueryNthBandData(c.band);
    bench.Click(before.handle);
    const KDXFilterBandUIData d = w->QueryNthBandData(c.band);
    ASSERT_TRUE(d.selected) << c.type;
    // The line at the band's frequency must show for every type, here on more than 86 of the
    // plot's 172 rows.
    EXPECT_GT(greyInColumn(d.handle.h), (r.bottom - r.top) / 2) << c.type;
    if (c.cut) {
      // A few grey pixels are allowed, because other lines may cross this row; a level line would
      // give far more.
      EXPECT_LT(greyInRow(d.handle.v - 1), 12) << c.type;
      EXPECT_EQ(edgeDot(d.lower, d.color), 0) << c.type;
    } else {
      EXPECT_GT(greyInRow(d.handle.v - 1), (r.right - r.left) / 2) << c.type;
      // An edge within four pixels of the plot's side is passed over, as its dot may be cut off
      // there. Four is also the reach of the search in edgeDot.
      for (const KDXPoint& at : {d.lower, d.upper})
        if (at.h > r.left + 4 && at.h < r.right - 4) {
          EXPECT_GT(edgeDot(at, d.color), 0) << c.type;
        }
    }
  }
}

// ---- drags by injected events

std::vector<std::vector<integer_t>> PolicyWords() {
  // Keeps only the words of each recorded policy call, so that a whole sequence can be compared at
  // once.
  std::vector<std::vector<integer_t>> words;
  for (const auto& c : vxo::kernel::RecordedThreadPolicies()) words.push_back(c.words);
  return words;
}

TEST_F(CurveTest, AFrequencyGainDragEnablesThenReportsGainAndFrequencyTogether) {
  w->SetMultiGenericParameterHelper(RecordedParameter::MultiHelper);
  // The band starts disabled, so the drag has to enable it. The log and the recorded policies are
  // cleared after this, leaving only what the drag itself does.
  w->SetNthBandEnable(2, 0);
  bench.Log().Clear();
  const KDXPoint dot = w->QueryNthBandData(2).handle;
  vxo::kernel::ClearRecordedThreadPolicies();
  // The first move is an ordinary one; the next two go beyond the left side and beyond the top
  // right corner, to reach the limits.
  bench.Run({Press(dot), Wait(2), MoveMouse(KDXPoint(dot.h + 10, dot.v - 10)), Wait(3), MoveMouse(KDXPoint(12, dot.v)),
             Wait(3), MoveMouse(KDXPoint(415, 0)), Wait(3), ReleaseAt(KDXPoint(415, 0))});
  EXPECT_EQ(PolicyWords(), (std::vector<std::vector<integer_t>>{{0}, {1}}));  // long-run mode while dragging
  QVPlotter& p = w->QueryPlotter();
  // A handle is drawn one row above the row of its gain, so the way back from a mouse row adds
  // that one again before mapping and then holds the gain to the plot's range.
  auto gain = [&](SInt32 v) { return std::clamp(p.MapToY(v + 1), std::pow(10, -1.2), std::pow(10, 1.25)); };
  auto freq = [&](SInt32 h) { return 44100 * p.MapToX(h); };
  char line[200];
  std::snprintf(line, sizeof line, "multi g3 = %g, f3 = %g", gain(dot.v - 10), freq(dot.h + 10));
  const std::vector<std::string> want = {"GenericParameterTouch g3", "GenericParameterTouch f3", "e3 = 1", line,
                                         "multi g3 = " + std::to_string(0).substr(0, 0)};
  const std::vector<std::string>& got = bench.Log().Lines();
  // Two touches, one enable, one joint report for each of the three moves, and two releases make
  // eight lines.
  ASSERT_EQ(got.size(), 8u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_EQ(got[2], want[2]);
  EXPECT_EQ(got[3], want[3]);
  EXPECT_EQ(got[6], "GenericParameterRelease g3");
  EXPECT_EQ(got[7], "GenericParameterRelease f3");
  // Held to 20 Hz at the left and 0.45 x the rate at the right.
  EXPECT_EQ(Values(12), (std::vector<double>{freq(dot.h + 10), 20.0, 0.45 * 44100}));
  EXPECT_NEAR(Values(11).back(), std::pow(10, 1.25), 1e-9);
  // Only the first move reports the enable; the two after it add nothing.
  EXPECT_EQ(Values(10), std::vector<double>{1.0});
  EXPECT_TRUE(w->QueryNthBandData(2).selected);
  // The band itself changes only when the framework hands the values back.
  EXPECT_EQ(w->QueryNthFilterBand(2).frequency, 800.0);
}

TEST_F(CurveTest, WithoutTheMultiHelperGainAndFrequencyComeOneAfterTheOther) {
  const KDXPoint dot = w->QueryNthBandData(1).handle;
  bench.Run({Press(dot), Wait(2), MoveMouse(KDXPoint(dot.h + 5, dot.v)), Wait(3), ReleaseAt(KDXPoint(dot.h + 5, dot.v))});
  const std::vector<std::string>& got = bench.Log().Lines();
  // Two touches, the enable, gain, frequency and two releases. The enable is reported even though
  // this band was already on.
  ASSERT_EQ(got.size(), 7u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[2], "e2 = 1");
  EXPECT_EQ(got[3].substr(0, 5), "g2 = ");
  EXPECT_EQ(got[4].substr(0, 5), "f2 = ");
}

TEST_F(CurveTest, CommandOptionAdvancesTheTypeAndCommandFlipsTheEnable) {
  const KDXPoint dot = w->QueryNthBandData(1).handle;  // a peaking band, enabled
  // 0x0100 is Command and 0x0800 is Option. Peaking is type 0, so one step reports 1.
  bench.Run({Press(dot, 0x0100 | 0x0800), Wait(2), ReleaseAt(dot, 0x0100 | 0x0800)});
  EXPECT_EQ(Values(9), std::vector<double>{1.0});
  // Type 6 is the last of seven, so the next step is (6 + 1) % 7 = 0.
  w->SetNthBandType(5, KDXBandType(6));
  const KDXPoint last = w->QueryNthBandData(5).handle;
  bench.Run({Press(last, 0x0100 | 0x0800), Wait(2), ReleaseAt(last, 0x0100 | 0x0800)});
  EXPECT_EQ(Values(29), std::vector<double>{0.0});  // modulo 7
  bench.Log().Clear();
  // A plain Command press turns the enabled band off and then drags as usual: the move reports a
  // gain but must not undo the flip.
  bench.Run({Press(dot, 0x0100), Wait(2), MoveMouse(KDXPoint(dot.h, dot.v + 4)), Wait(3), ReleaseAt(KDXPoint(dot.h, dot.v + 4))});
  EXPECT_EQ(Values(5), std::vector<double>{0.0});  // flipped off, and not switched on by the move
  EXPECT_EQ(Values(6).size(), 1u);
  // Command-Option drags as well: its first move switches the band on.
  const size_t enables = Values(5).size(), types = Values(9).size();
  bench.Run({Press(dot, 0x0100 | 0x0800), Wait(2), MoveMouse(KDXPoint(dot.h, dot.v + 6), 0x0100 | 0x0800), Wait(3),
             ReleaseAt(KDXPoint(dot.h, dot.v + 6), 0x0100 | 0x0800)});
  ASSERT_EQ(Values(5).size(), enables + 1);
  EXPECT_EQ(Values(5).back(), 1.0);
  EXPECT_EQ(Values(9).size(), types + 1);  // the type advanced once
}

TEST_F(CurveTest, AnEdgeDraggedPastTheDotGivesTheLeastBandwidth) {
  // Band 2 selected, then its upper edge dragged to the left of its dot.
  bench.Click(w->QueryNthBandData(2).handle);
  const KDXFilterBandUIData d = w->QueryNthBandData(2);
  bench.Log().Clear();
  bench.Run({Press(d.upper), Wait(2), MoveMouse(KDXPoint(d.upper.h + 6, d.upper.v)), Wait(3),
             MoveMouse(KDXPoint(d.handle.h - 20, d.upper.v)), Wait(3), ReleaseAt(KDXPoint(d.handle.h - 20, d.upper.v))});
  const std::vector<double> got = Values(13);
  ASSERT_EQ(got.size(), 2u);
  // The bandwidth is the distance from centre to edge in octaves, log2(edge / 800): an edge at
  // 1600 Hz gives 1, and six pixels further right a little more.
  EXPECT_NEAR(got[0], std::log2(44100 * w->QueryPlotter().MapToX(d.upper.h + 6) / 800), 1e-9);
  // Left of the dot the logarithm would be negative, so the bandwidth is held to its least value.
  EXPECT_EQ(got[1], 0.01);
  EXPECT_EQ(bench.Log().Lines().front(), "GenericParameterTouch b3");
  EXPECT_EQ(bench.Log().Lines().back(), "GenericParameterRelease b3");
}

TEST_F(CurveTest, OverlappingDotsGoToTheLowerBandAndAnEmptyClickDeselects) {
  // At 810 Hz and the same gain this dot lies almost on top of band 2's at 800 Hz, so the click
  // below falls within both.
  w->SetNthBandFrequency(3, 810);
  w->SetNthBandGain(3, 1.6);
  w->SetNthBandType(3, kKDXPeakingBand);
  bench.Click(w->QueryNthBandData(3).handle);
  EXPECT_TRUE(w->QueryNthBandData(2).selected);
  EXPECT_FALSE(w->QueryNthBandData(3).selected);
  w->fDraws = 0;
  bench.Click(KDXPoint(300, 180));
  EXPECT_FALSE(w->QueryNthBandData(2).selected);
  EXPECT_EQ(w->fDraws, 1);
  bench.Click(KDXPoint(300, 180));
  EXPECT_EQ(w->fDraws, 1);  // nothing was selected
}

// ---- the partner firm's mode

TEST_F(CurveTest, PartnerFirmModeExchangesDecibelsAndReciprocals) {
  BrisaFilterSet* set = NewBrisaFilterSet(24, nullptr);
  // Handing over a filter set also switches the widget into this mode.
  w->SetBrisaFilterSet(set);
  EXPECT_TRUE(w->QueryBrisaMode());
  w->SetMultiGenericParameterHelper(RecordedParameter::MultiHelper);
  // In this mode the parameters carry other units than the bands: parameter 1 is a gain in
  // decibels and parameter 3 the reciprocal of the bandwidth. The band itself keeps a linear gain,
  // so 6 dB is stored as 10^(6 / 20) = 1.995262.
  w->SetGenericParameterValue(4, double(kBrisaParametric1), 0);
  w->SetGenericParameterValue(1, 6.0, 0);
  EXPECT_NEAR(w->QueryNthFilterBand(0).gain, 1.995262, 1e-6);
  w->SetGenericParameterValue(3, 2.0, 0);
  EXPECT_EQ(w->QueryNthFilterBand(0).bandwidth, 0.5);
  w->SetGenericParameterValue(3, 0.0, 0);  // 1/0: held to the widest
  EXPECT_EQ(w->QueryNthFilterBand(0).bandwidth, 2.5);
  w->SetGenericParameterValue(3, 1000.0, 0);  // and to the narrowest
  EXPECT_EQ(w->QueryNthFilterBand(0).bandwidth, 0.01);
  w->SetGenericParameterValue(3, 1.0, 0);
  // The gain goes back in dB: a drag of one pixel right keeps the gain's pixel.
  const KDXPoint dot = w->QueryNthBandData(0).handle;
  // The expected gain is read back from the dot's pixel row, not taken as exactly 6 dB: a drag
  // reports what its row stands for, hence the 0.3 dB tolerance below.
  const double g = w->QueryPlotter().MapToY(dot.v + 1);
  bench.Log().Clear();
  bench.Run({Press(dot), Wait(2), MoveMouse(KDXPoint(dot.h + 1, dot.v)), Wait(3), ReleaseAt(KDXPoint(dot.h + 1, dot.v))});
  ASSERT_EQ(Values(1).size(), 1u);
  EXPECT_NEAR(Values(1)[0], 20 * std::log10(g), 1e-9);
  EXPECT_NEAR(Values(1)[0], 6.0, 0.3);
  // A type without gain reports 0 dB; its type cycles modulo sixteen.
  w->SetGenericParameterValue(4, double(kBrisaRIAA), 0);
  w->SetGenericParameterValue(9, double(kBrisaHipass), 0);
  w->SetGenericParameterValue(7, 300.0, 0);
  // The band is given 6 dB and the drag moves 20 pixels up, yet 0 dB must be reported, because a
  // high-pass type has no gain to set.
  w->SetGenericParameterValue(6, 6.0, 0);
  const KDXPoint hp = w->QueryNthBandData(1).handle;
  bench.Run({Press(hp), Wait(2), MoveMouse(KDXPoint(hp.h + 3, hp.v - 20)), Wait(3), ReleaseAt(KDXPoint(hp.h + 3, hp.v - 20))});
  ASSERT_FALSE(Values(6).empty());
  EXPECT_EQ(Values(6).back(), 0.0);
  // Parameter 14 is the type of band 2. From 15 the next step is (15 + 1) % 16 = 0.
  w->SetGenericParameterValue(14, 15.0, 0);
  const KDXPoint third = w->QueryNthBandData(2).handle;
  bench.Run({Press(third, 0x0100 | 0x0800), Wait(2), ReleaseAt(third, 0x0100 | 0x0800)});
  EXPECT_EQ(Values(14), std::vector<double>{0.0});
  // The widget was given a bare pointer to the set, so it leaves the mode before the set is
  // deleted.
  w->SetBrisaMode(false);
  DeleteBrisaFilterSet(set);
}

}  // namespace
