// The metered fader on the bench: how its meters are laid out, fed from a
// test plug-in's meters at idle, shown and hidden, cleared by clicks, and
// scaled like the cap on the mixer fader's range.
#include "widgets/KDXMeteredFaderWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/KDXStartupGlobals.h"
#include "hosting/tests/TestPlugIns.h"
#include "framework/KDXFastOffscreen.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/QDOffscreen.h"
#include "platform/carbon/Resources.h"
#include "widgets/QVMeter.h"
#include "widgets/QVMeteringData.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr ResID kCap = 4112;
constexpr UInt16 kOption = 0x0800;

// A pixel of a bar: neither black nor grey nor one of the mark colours.
bool BarColoured(UInt32 p) {
  const UInt32 r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
  if (r == g && g == b) return false;
  return p != 0xFF0000 && p != 0xFFFF00 && p != 0xFFFFFF;
}

struct FaderTest : ::testing::Test {
  static void SetUpTestSuite() { vxo::OpenResourceFile(VXO_FADER_CAP_FILE); }

  void SetUp() override {
    env.RegisterPlugInTypeGroup(&group);
    plugin = group.QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  }
  void TearDown() override {
    plugin->Delete();
    gDoubleClickResets = 0;
  }

  WidgetBench bench{260, 240};
  Journal& log = bench.Log();
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  VXOPlugIn* plugin = nullptr;

  // 200 high; the value is the position (0 ... 153).
  KDXMeteredFaderWidget* Make(long meters, SInt32 width = 104, SInt32 left = 20) {
    auto* f = new KDXMeteredFaderWidget(KDXRect(20, left, left + width, 220), KDXString("Ch 1"), &bench, meters,
                                        nullptr, 0, 153, 50, 0, kKDXLinearScale, 0, nullptr, nullptr, kCap);
    bench.DrawAll();
    log.Clear();
    return f;
  }
  KDXRect MeterRect(KDXMeteredFaderWidget* f, long n) {
    KDXRect r;
    f->ComputeNthMeterRect(n, r);
    return r;
  }
  int Count(const KDXRect& r, bool (*test)(UInt32)) {
    int n = 0;
    for (SInt32 v = r.top; v < r.bottom; ++v)
      for (SInt32 h = r.left; h < r.right; ++h) n += test(bench.BackingPixel(h, v)) ? 1 : 0;
    return n;
  }
  static bool Exactly(UInt32 p, UInt32 colour) { return p == colour; }
  static KDXPoint Centre(const KDXRect& r) { return KDXPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
};

}  // namespace

TEST_F(FaderTest, MetersShareTheRoomRightOfTheTrack) {
  // 70 pixels of room for two meters: 12 wide at a pitch of 14, centred.
  KDXMeteredFaderWidget* two = Make(2);
  EXPECT_EQ(two->fTrack.right + 10, 20 + 34);
  EXPECT_EQ(MeterRect(two, 0), KDXRect(20 + 24, 20 + 34 + 21, 20 + 34 + 21 + 12, 220 - 23));
  EXPECT_EQ(MeterRect(two, 1).left, MeterRect(two, 0).left + 14);
  KDXRect all;
  two->ComputeMetersBoundsRect(all);
  EXPECT_EQ(all, KDXRect(44, 75, 101, 197));
  EXPECT_EQ(two->QueryNthMeter(0)->fBounds, MeterRect(two, 0));
  // The meter's travel is the cap's.
  EXPECT_EQ(MeterRect(two, 0).Height(), two->fControlMax);

  // Four pixels for one meter: still 3 wide.
  KDXMeteredFaderWidget* one = Make(1, 38, 140);
  EXPECT_EQ(MeterRect(one, 0).Width(), 3);
}

// New bounds lay the meters out again, the count unchanged; each meter's
// colour bar is made for its fader's range from the start.
TEST_F(FaderTest, MetersFollowTheBoundsAndTheirFadersRange) {
  KDXMeteredFaderWidget* f = Make(2);
  f->SetWidgetBounds(KDXRect(10, 100, 230, 230));
  EXPECT_EQ(f->QueryNthMeter(0)->fBounds, MeterRect(f, 0));
  EXPECT_EQ(f->QueryNthMeter(1)->fBounds, MeterRect(f, 1));
  EXPECT_EQ(MeterRect(f, 1).right, 100 + 34 + (96 - 28 + 1) / 2 + 14 + 12) << "centred in the new room";

  QVMeter* m = f->QueryNthMeter(0);
  KDXRect bar;
  m->fColorBar->QueryBounds(bar);
  std::vector<UInt32> built;
  auto pixels = [&](std::vector<UInt32>& out) {
    out.clear();
    for (SInt32 v = bar.top; v < bar.bottom; ++v) out.push_back(vxo::qd::PortPixel(m->fColorBar->GetTheGWorld(), SInt16(bar.left + 5), SInt16(v)));
  };
  pixels(built);
  m->ComputeColorBar();
  std::vector<UInt32> again;
  pixels(again);
  EXPECT_EQ(built, again);
  f->SetMax(20);  // a new top level moves the zones
  pixels(again);
  EXPECT_NE(built, again);
}

TEST_F(FaderTest, NoMoreThanEightMeters) {
  KDXMeteredFaderWidget* f = Make(12, 200);
  EXPECT_EQ(f->QueryNumberOfMeters(), 8);
  EXPECT_EQ(f->fMetersBuilt, 8);
  f->SetNumberOfMeters(20);
  EXPECT_EQ(f->QueryNumberOfMeters(), 8);
  f->SetNumberOfMeters(-3);
  EXPECT_EQ(f->QueryNumberOfMeters(), 0);
  EXPECT_FALSE(f->IsMeterHit(KDXPoint(150, 100)));
  f->Idle();  // nothing to feed
  f->SetNumberOfMeters(3);
  EXPECT_EQ(f->QueryNumberOfMeters(), 3);
  EXPECT_EQ(f->fMetersBuilt, 8) << "built meters stay";
  EXPECT_EQ(f->QueryNthMeter(2)->fBounds, MeterRect(f, 2)) << "laid out for three";
}

TEST_F(FaderTest, GenericMetersFeedTheRecordsAtIdleAndSilenceWhenGone) {
  KDXMeteredFaderWidget* f = Make(2);
  VXOMeterData* source = plugin->QueryNthMeter(0);
  ASSERT_NE(source, nullptr);
  source->peak = 0.5, source->peakHold = 0.6, source->rms = 0.25, source->rmsHold = 0.3, source->vu = 0.2;
  QVMeteringData* record = f->QueryNthMeteringData(0);
  record->fVUWeighting = 0.5f;
  f->SetNthGenericMeter(0, source);
  f->SetNthGenericMeter(5, source);  // past the shown meters: ignored
  f->Idle();
  EXPECT_EQ(record->fPeak, 0.5f);
  EXPECT_EQ(record->fPeakHold, 0.6f);
  EXPECT_EQ(record->fRMS, 0.25f);
  EXPECT_EQ(record->fRMSHold, 0.3f);
  EXPECT_EQ(record->fVU, 0.2f);
  EXPECT_EQ(record->fVUWeighting, 0.0f);
  EXPECT_GT(Count(MeterRect(f, 0), BarColoured), 100);
  EXPECT_EQ(Count(MeterRect(f, 1), BarColoured), 0) << "meter 2 has no source";

  f->SetNthGenericMeter(0, nullptr);
  EXPECT_EQ(record->fPeak, 0.0f);
  EXPECT_EQ(record->fPeakHold, 0.0f);
  f->Idle();
  EXPECT_EQ(Count(MeterRect(f, 0), BarColoured), 0) << "silence";

  // The owner's record instead of the fader's own, and back.
  QVMeteringData mine;
  mine.fPeak = mine.fRMS = 0.1f;
  f->SetNthMeteringDataPtr(1, &mine);
  f->Idle();
  EXPECT_GT(Count(MeterRect(f, 1), BarColoured), 10);
  f->SetNthMeteringDataPtr(1, nullptr);
  ASSERT_NE(f->QueryNthMeteringData(1), nullptr);
  EXPECT_EQ(f->QueryNthMeteringData(1)->fPeak, 0.0f);
}

// A pane spares a fader with nothing to draw: it has idle work only while
// a source moved, a hold is due to clear or a value change waits.
TEST_F(FaderTest, AFaderHasIdleWorkOnlyWhileSomethingWaitsToBeDrawn) {
  KDXMeteredFaderWidget* f = Make(1);
  VXOMeterData* source = plugin->QueryNthMeter(0);
  source->peak = source->peakHold = 0.5;
  f->SetNthGenericMeter(0, source);
  EXPECT_TRUE(f->HasIdleWork());
  f->Idle();
  EXPECT_FALSE(f->HasIdleWork());
  // A mark of our own between the two levels the test shows.
  const QVMeter* m = f->QueryNthMeter(0);
  const KDXRect bar = m->QueryBarRect();
  const SInt32 h = (bar.left + bar.right) / 2, v = bar.bottom - 1 - m->LevelToPixels(0.35);
  bench.QueryBacking()->SetPixel(SInt16(h), SInt16(v), RGBColor{0x1234, 0x5600, 0x7800});
  const UInt32 mark = bench.BackingPixel(h, v);
  f->Idle();
  EXPECT_EQ(bench.BackingPixel(h, v), mark) << "nothing drawn";
  source->peak = 0.25;
  EXPECT_TRUE(f->HasIdleWork());
  f->Idle();
  EXPECT_NE(bench.BackingPixel(h, v), mark) << "the moved level";
  EXPECT_EQ(f->QueryNthMeteringData(0)->fPeak, 0.25f);
  EXPECT_FALSE(f->HasIdleWork());
  vxo::clock::Advance(3 * 60 * vxo::clock::kNanosPerTick);  // past the hold time
  EXPECT_TRUE(f->HasIdleWork());
  f->Idle();
  EXPECT_EQ(f->QueryNthMeter(0)->fHeldPeak, 0.0f);
  f->RefreshDisplay();
  EXPECT_TRUE(f->HasIdleWork());
  f->Idle();
  EXPECT_FALSE(f->HasIdleWork());
  f->ShowHide(0);
  source->peak = 0.75;
  EXPECT_FALSE(f->HasIdleWork()) << "hidden";
}

// A fader without a quantum has no curvature (1 / 0): its meters keep their
// own range factor instead of mapping every level to the top.
TEST_F(FaderTest, AFaderWithoutCurvatureKeepsTheMetersRange) {
  KDXMeteredFaderWidget* f = Make(1);
  EXPECT_TRUE(std::isinf(f->fScaleFactor));
  QVMeter* m = f->QueryNthMeter(0);
  EXPECT_EQ(m->fRangeFactor, 10000.0);
  EXPECT_LT(m->LevelToPixels(0.01), m->QueryBarLength() / 2);
  f->SetScaleFactor(0);
  EXPECT_EQ(m->fRangeFactor, 10000.0);
  f->SetScaleFactor(512);
  EXPECT_EQ(m->fRangeFactor, 512.0);
}

TEST_F(FaderTest, SwitchingRMSHoldsOffLeavesThePeakHolds) {
  KDXMeteredFaderWidget* f = Make(2);
  for (long n = 0; n < 2; ++n) {
    QVMeteringData* d = f->QueryNthMeteringData(n);
    d->fPeak = d->fRMS = 0.01f;
    d->fPeakHold = 0.6f;
    d->fRMSHold = 0.2f;
  }
  f->Idle();
  const KDXRect both(MeterRect(f, 0).top, MeterRect(f, 0).left, MeterRect(f, 1).right, MeterRect(f, 0).bottom);
  auto yellow = [](UInt32 p) { return p == 0xFFFF00; };
  auto red = [](UInt32 p) { return p == 0xFF0000; };
  const int rmsMarks = Count(both, yellow), peakMarks = Count(both, red);
  EXPECT_EQ(rmsMarks, 2 * 10) << "a line of 10 in each meter";
  EXPECT_EQ(peakMarks, 2 * 10);
  f->SetNoRMSHold(1);
  bench.DrawAll();
  EXPECT_EQ(Count(both, yellow), 0);
  EXPECT_EQ(Count(both, red), peakMarks);
  EXPECT_FALSE(f->QueryNthMeter(1)->fShowRMSHold);
  EXPECT_TRUE(f->QueryNthMeter(1)->fShowPeakHold);
}

TEST_F(FaderTest, AValueChangeIsDrawnAtTheNextIdle) {
  KDXMeteredFaderWidget* f = Make(2);
  const KDXRect cap = f->CapRect(100);
  const KDXPoint grip((cap.left + cap.right) / 2, cap.top + 13);
  f->SetValue(100, 1);
  EXPECT_NE(bench.ScreenPixel(grip.h, grip.v), 0x101010u);
  bench.IdleWidgets();
  EXPECT_EQ(bench.ScreenPixel(grip.h, grip.v), 0x101010u);
  EXPECT_EQ(f->fNeedsRefresh, 0);
}

TEST_F(FaderTest, ClicksOnTheMetersClearTheirHoldsAndDoNotResetTheValue) {
  KDXMeteredFaderWidget* f = Make(2);
  f->SetFiducial(100, KDXString("0"));
  gDoubleClickResets = 1;
  int resets = 0;
  f->SetResetAllCallback([](void* r) { ++*static_cast<int*>(r); }, &resets);
  QVMeteringData* d = f->QueryNthMeteringData(0);
  d->fPeak = 0.1f;
  d->fPeakHold = 0.5f;
  f->Idle();
  ASSERT_EQ(f->QueryNthMeter(0)->fHeldPeak, 0.5f);
  d->fPeakHold = 0;  // the source's hold has gone; the meter's stays until cleared

  const KDXPoint on = Centre(MeterRect(f, 0));
  bench.Run({Wait(GetDblTime() + 1), Press(on), ReleaseAt(on)});
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(f->QueryNthMeter(0)->fHeldPeak, 0.0f);
  EXPECT_EQ(resets, 0);
  // The second click of a double click on the meters sets no fiducial.
  bench.Run({Wait(3), Press(on), ReleaseAt(on)});
  EXPECT_EQ(f->QueryValue(), 50);
  // With Option: also every meter of the host.
  bench.Run({Wait(GetDblTime() + 1), Press(on, kOption), ReleaseAt(on, kOption)});
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(f->QueryValue(), 50) << "an Option-click on the meters is theirs";
}

// The mixer's fader: an amplitude gain 0 ... 10^0.501, curvature 1024.
TEST_F(FaderTest, OnTheMixerFadersRangeALevelStandsWhereTheCapDoes) {
  auto* f = new KDXMeteredFaderWidget(KDXRect(20, 20, 124, 220), KDXString("MixLvl"), &bench, 2, nullptr, 0,
                                      std::pow(10.0, 0.501), 1.0, 1e-10, kKDXExponentialScale, 0, nullptr, nullptr,
                                      kCap);
  f->SetScaleFactor(1024);
  QVMeter* m = f->QueryNthMeter(0);
  EXPECT_TRUE(m->fAmplitudeMode);
  EXPECT_EQ(m->fRangeFactor, 1024);
  EXPECT_EQ(m->fTopLevel, float(std::pow(10.0, 0.501)));
  EXPECT_EQ(m->fScale, &faderFive_dB_PPM_Meter);
  const SInt32 travel = SInt32(f->fControlMax);
  ASSERT_EQ(m->QueryBarLength(), travel);
  for (double gain : {0.001, 0.01, 0.1, 0.5, 1.0, 2.0, std::pow(10.0, 0.501)}) {
    f->SetValue(gain, 0);
    const double position = f->QueryControlParameter();
    const SInt32 pixels = m->LevelToPixels(gain * gain);  // the level is a power ratio
    EXPECT_LE(std::fabs(pixels - position), 0.5 + 1e-3) << gain;
  }
  // The zones follow the range: -30 dB turns yellow where the cap is at 10^-1.5.
  f->SetValue(std::pow(10.0, -1.5), 0);
  EXPECT_LE(std::fabs(m->LevelToPixels(1e-3) - f->QueryControlParameter()), 0.5 + 1e-3);
}
