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
  WidgetBench bench{420, 220, RGBColor{0x3000, 0x3000, 0x3000}};
  std::vector<std::unique_ptr<RecordedParameter>> params;
  Curve* w = new Curve(KDXRect(10, 10, 410, 210), KDXString("EQ"), &bench, 6);
  void SetUp() override {
    const char* kinds = "egfbt";
    for (int p = 0; p < 30; ++p)
      params.push_back(std::make_unique<RecordedParameter>(bench.Log(), std::string(1, kinds[p % 5]) + std::to_string(p / 5 + 1)));
    w->SetGenericParameterHelper(RecordedParameter::Helper, params[0].get());
    for (int p = 0; p < 30; ++p) w->SetNthGenericParameterData(p, params[p].get());
    const double freqs[6] = {60, 200, 800, 2500, 7000, 15000};
    const double gains[6] = {2.0, 0.5, 1.6, 0.7, 3.0, 1.0};
    const KDXBandType types[6] = {kKDXLowShelfBand, kKDXPeakingBand, kKDXPeakingBand,
                                  kKDXBandPassBand, kKDXHiShelfBand, kKDXHiCutBand};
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
    w->fDraws = 0;
    bench.Log().Clear();
  }
  std::vector<double> Values(int p) { return params[p]->Values(); }
};

TEST_F(CurveTest, HandlesFollowThePlotterAndUnplacedBandsLieOffThePlot) {
  EXPECT_EQ(w->QueryPlotRect(), KDXRect(23, 26, 409, 195));
  EXPECT_EQ(w->QueryNumberOfSupportedGenericParameters(), 30);
  QVPlotter& p = w->QueryPlotter();
  // Past the plot a handle stops one pixel beyond its rectangle.
  auto lim = [&](double h) { return SInt32(std::min(h, double(w->QueryPlotRect().right + 1))); };
  for (int i = 0; i < 6; ++i) {
    const KDXFilterBandUIData d = w->QueryNthBandData(i);
    const double f = d.band.frequency, fs = 44100, B = d.band.bandwidth;
    EXPECT_EQ(d.handle, KDXPoint(SInt32(p.MapToH(f / fs)), SInt32(p.MapToV(d.band.gain) - 1))) << i;
    const SInt32 zy = SInt32(p.MapToV(1.0) - 1);
    EXPECT_EQ(d.upper, KDXPoint(lim(p.MapToH(f * std::pow(2, B) / fs)), (zy + d.handle.v) / 2)) << i;
    EXPECT_EQ(d.lower, KDXPoint(SInt32(p.MapToH(f * std::pow(2, -B) / fs)), (zy + d.handle.v) / 2)) << i;
    EXPECT_EQ(d.band.sampleRate, GetSystemSampleRate());
  }
  // A fresh widget's bands sit at 0 Hz with no gain: off the plot.
  auto* fresh = new Curve(KDXRect(10, 10, 410, 210), KDXString("x"), &bench, 2);
  fresh->SetNthBandEnable(0, 0);
  const KDXFilterBandUIData d = fresh->QueryNthBandData(0);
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
  w->SetGenericParameterValue(7, 1000.0, 0);
  w->SetGenericParameterValue(9, -1.0, 0);
  EXPECT_EQ(w->fDraws, 0);
  EXPECT_EQ(w->QueryNthFilterBand(1).frequency, 1000.0);
  EXPECT_EQ(w->QueryNthFilterBand(1).type, kKDXPeakingBand);  // -1.0 becomes type 0
  w->UnlockUpdates();
  EXPECT_EQ(w->fDraws, 1);
  EXPECT_FALSE(w->QueryCurveDirty());
  w->LockUpdates();
  w->UnlockUpdates();  // nothing changed: nothing drawn
  EXPECT_EQ(w->fDraws, 1);
  w->SetGenericParameterValue(1, 0.5, 0);
  EXPECT_EQ(w->fDraws, 2);
  EXPECT_EQ(w->QueryNthFilterBand(0).gain, 0.5);
  w->SetGenericParameterValue(-1, 0.5, 0);
  EXPECT_EQ(w->fDraws, 2);
}

TEST_F(CurveTest, ANewSampleRateReinitialisesThePlotterRedesignsAndDrawsOnce) {
  const double h = w->QueryPlotter().MapToH(1000.0 / 44100);
  w->SetSampleRate(44100);  // unchanged, and every band at the system rate
  EXPECT_EQ(w->fDraws, 0);
  w->SetSampleRate(48000);
  EXPECT_EQ(w->fDraws, 1);
  EXPECT_EQ(w->QuerySampleRate(), 48000.f);
  EXPECT_NEAR(w->QueryPlotter().MapToH(1000.0 / 48000), h, 1e-9);
  EXPECT_TRUE(w->QueryFaceValid());
  EXPECT_EQ(w->QueryNthFilterBand(2).sampleRate, GetSystemSampleRate());  // the design's rate
}

}  // namespace
