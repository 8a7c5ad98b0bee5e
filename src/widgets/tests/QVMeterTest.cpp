// The meter bar on the bench: the level-to-pixel map, the zone-coloured
// shaded bar (Pillow and numpy on the desktop's PNG), the over lamp and
// its fading, holds and their reset on the virtual clock, the counts and a
// gain-reduction meter.
#include "widgets/QVMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "framework/KDXFastOffscreen.h"
#include "platform/core/Clock.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Has no ticks, so pixel checks on the bar, the lamp and the holds are not disturbed by scale
// marks.
const QVMeterScale kNoMarks = {nullptr, kQVDigitalFullScale, 0, 1.0, 1e-6, 1.0, "none"};

constexpr UInt32 kRed = 0xFF0000;

struct MeterTest : ::testing::Test {
  WidgetBench bench{240, 260};

  // A meter drawing into the bench's buffer; marks and scale as asked.
  std::unique_ptr<QVMeter> Make(KDXRect r, bool counts = false) {
    Rect q = r;
    auto m = std::make_unique<QVMeter>(&q, bench.QueryBacking()->GetTheGWorld(), counts ? 1 : 0, bench.QueryBacking());
    return m;
  }
  // Leaves just the bar and the lamp to be drawn, which is what the numpy check and the lamp test
  // look at.
  void Bare(QVMeter& m) {
    m.fScale = &kNoMarks;
    m.fShowPeakHold = m.fShowRMSHold = m.fShowVU = false;
  }
  // UpdateFromData draws into the bench's buffer, which At reads; the flush carries it on to the
  // desktop, where ExpectBar's snapshot is taken. The record is not const because the meter also
  // writes to it: expired holds are cleared there.
  void Update(QVMeter& m, QVMeteringData& d) {
    m.UpdateFromData(&d);
    bench.BoundedFlush(m.fBounds);
  }
  UInt32 At(SInt32 h, SInt32 v) { return bench.BackingPixel(h, v); }
  // Pixels of the rectangle for which the test holds.
  template <class F>
  int Count(const KDXRect& r, F test) {
    int n = 0;
    for (SInt32 v = r.top; v < r.bottom; ++v)
      for (SInt32 h = r.left; h < r.right; ++h) n += test(At(h, v)) ? 1 : 0;
    return n;
  }
  static QVMeteringData Levels(float peak, float rms) {
    QVMeteringData d;
    d.fPeak = peak;
    d.fRMS = rms;
    return d;
  }
  // The top level k, the range and the level are passed by the caller instead of being read from
  // the meter, so a wrong field in the meter cannot agree with itself. The lamp does come from the
  // meter, since it depends on the updates before.
  void ExpectBar(const QVMeter& m, double k, double range, float level, bool amplitude) {
    const KDXRect r = m.fBounds;
    const std::string png = bench.Snapshot("bar");
    char lamp[32];
    // Nine significant digits carry a float exactly; the six decimals of to_string would cut a
    // faded lamp short.
    std::snprintf(lamp, sizeof lamp, "%.9g", double(m.fOverLamp));
    std::string report;
    EXPECT_EQ(bench.RunCheck("src/widgets/tests/meters_check.py",
                             {"bar", png, std::to_string(r.top), std::to_string(r.left), std::to_string(r.bottom),
                              std::to_string(r.right), std::to_string(k), std::to_string(range),
                              std::to_string(level), amplitude ? "1" : "0", lamp},
                             &report),
              0)
        << report;
  }
};

}  // namespace

TEST_F(MeterTest, LevelsMapOntoTheBarLengthLogarithmically) {
  // The order is top, left, right, bottom: 42 - 30 = 12 wide and 220 - 20 = 200 tall.
  const KDXRect r(20, 30, 42, 220);  // 12 x 200
  auto m = Make(r);
  const SInt32 h = 200;
  EXPECT_TRUE(m->fVertical);
  EXPECT_EQ(m->LevelToPixels(2.0), h);
  EXPECT_EQ(m->LevelToPixels(5.0), h) << "capped";
  // A level x maps to length * log10(1 + range * x) / log10(1 + range * top), with range 10000 and
  // top 2. For 1.0 that is 200 * 4.00004 / 4.30105, rounded to 186.
  EXPECT_EQ(m->LevelToPixels(1.0), SInt32(std::round(h * std::log10(10001.0) / std::log10(20001.0))));
  EXPECT_EQ(m->LevelToPixels(0), 0);
  EXPECT_EQ(m->LevelToPixels(-1), 0);
  EXPECT_EQ(m->LevelToPixels(std::nan("")), 0);
  m->fAmplitudeMode = true;
  // In this mode 0.25 lands where 0.5 does without it: 200 * log10(5001) / log10(20001), rounded
  // to 172.
  EXPECT_EQ(m->LevelToPixels(0.25), SInt32(std::round(h * std::log10(5001.0) / std::log10(20001.0))));
  EXPECT_EQ(_levScaleHelper(1.0, 2.0, 10000.0, 0), 0);
}

// Each level pixel in its zone's colour, shaded across: checked by numpy.
TEST_F(MeterTest, TheBarShowsTheZoneColoursShadedAcrossIt) {
  const KDXRect r(20, 30, 42, 220);
  auto m = Make(r);
  Bare(*m);
  // 2.0 is the top level, so the bar fills the whole length. This record and the next are overs
  // and keep the lamp at 1; the third is not, so its check runs with the lamp at 0.8.
  QVMeteringData full = Levels(2.0f, 2.0f);
  Update(*m, full);
  ExpectBar(*m, 2.0, 10000, 2.0f, false);
  QVMeteringData unity = Levels(1.0f, 1.0f);
  Update(*m, unity);
  ExpectBar(*m, 2.0, 10000, 1.0f, false);
  QVMeteringData low = Levels(0.02f, 0.02f);  // no over: the lamp fades
  Update(*m, low);
  ExpectBar(*m, 2.0, 10000, 0.02f, false);

  // Another top level and range, and amplitude mode.
  const KDXRect r2(20, 60, 69, 180);  // 9 x 160
  auto a = Make(r2);
  Bare(*a);
  a->fTopLevel = float(std::pow(10.0, 0.501));
  a->fRangeFactor = 1024;
  a->fAmplitudeMode = true;
  // Called after the top level, the range and the mode are set, so that the colours are worked out
  // for the new mapping.
  a->ComputeColorBar();
  QVMeteringData half = Levels(0.3f, 0.3f);
  Update(*a, half);
  // The top level goes through float here too, so that the check gets the value fTopLevel really
  // holds.
  ExpectBar(*a, double(float(std::pow(10.0, 0.501))), 1024, 0.3f, true);
}

TEST_F(MeterTest, AnOverLightsTheLampWhichThenFades) {
  const KDXRect r(20, 30, 42, 220);
  auto m = Make(r);
  Bare(*m);
  // Even a bar at 1.0 is 186 pixels long and ends at row 220 - 186 = 34, so row 30 shows the lamp
  // alone throughout this test.
  const SInt32 h = 40, v = 30;  // above any bar below 0.001
  QVMeteringData d = Levels(kQVMeterFullScale, 0);
  Update(*m, d);
  EXPECT_EQ(m->fOverLamp, 0.0f) << "exactly 1 - 2^-14 is no over";
  EXPECT_EQ(At(h, v) & 0xFF0000, 0u);

  // The very next float above the limit must count as an over, so the comparison is strict.
  d.fPeak = std::nextafter(kQVMeterFullScale, 2.0f);
  Update(*m, d);
  EXPECT_EQ(m->fOverLamp, 1.0f);
  // The lamp fades at each redraw, though the input stays as it was.
  d = Levels(0.0001f, 0);
  float lamp = 1.0f;
  for (int i = 0; i < 3; ++i) {
    // Multiplied step by step in float, as the exact comparison with fOverLamp needs. The first
    // step gives 0.8, which is 52428 of 65535, whose upper byte is 0xCC: the pixel is 0xCC0000.
    lamp *= 0.8f;
    Update(*m, d);
    EXPECT_EQ(m->fOverLamp, lamp) << i;
    EXPECT_EQ(At(h, v), UInt32(UInt16(double(lamp) * 65535.0) >> 8) << 16) << i;
  }
  EXPECT_NEAR(lamp, 0.512f, 1e-6);
  // Multiplying alone would leave 0.8 to the power 63, about 8e-7, so reaching exactly 0 shows
  // that the meter cuts off a very faint lamp.
  for (int i = 0; i < 60; ++i) Update(*m, d);
  EXPECT_EQ(m->fOverLamp, 0.0f);
  EXPECT_EQ(At(h, v), 0u) << "black again";
  const QVMeteringData before = m->fLastDrawn;
  Update(*m, d);
  EXPECT_EQ(std::memcmp(&before, &m->fLastDrawn, sizeof before), 0);
}

TEST_F(MeterTest, AnUnchangedRecordDrawsNothingButItsHoldsStillClear) {
  const KDXRect r(20, 30, 42, 220);
  auto m = Make(r);
  m->fScale = &kNoMarks;
  m->fShowVU = false;
  QVMeteringData d = Levels(0.01f, 0.005f);
  d.fPeakHold = 0.5f;
  d.fRMSHold = 0.2f;
  Update(*m, d);
  // A level of p pixels has its hold line at row bottom - 1 - p: 0.5 gives 172 pixels and row 47,
  // 0.2 gives 154 and row 65.
  const SInt32 peakRow = r.bottom - 1 - m->LevelToPixels(0.5);
  const SInt32 rmsRow = r.bottom - 1 - m->LevelToPixels(0.2);
  EXPECT_EQ(At(35, peakRow), kRed);
  EXPECT_EQ(At(35, rmsRow), 0xFFFF00u);
  EXPECT_EQ(At(30, peakRow), 0xC0C0C0u) << "the bevel's light end";
  EXPECT_EQ(At(41, peakRow), 0x808080u) << "and its dark one";

  // A mark of our own in the meter stays while nothing is drawn.
  bench.QueryBacking()->SetPixel(36, 40, RGBColor{0x1234, 0x5600, 0x7800});
  const UInt32 mark = At(36, 40);
  const UInt32 start = TickCount();
  // Twelve steps of 10 ticks end exactly at 120, where the holds must still stand; the single tick
  // after the loop is what takes them past the limit.
  for (UInt32 t = 0; t < 120; t += 10) {
    vxo::clock::Advance(10 * vxo::clock::kNanosPerTick);
    EXPECT_FALSE(m->WouldUpdate(d)) << t;
    Update(*m, d);
  }
  EXPECT_EQ(At(36, 40), mark) << "nothing was drawn";
  EXPECT_EQ(m->fHeldPeak, 0.5f);
  EXPECT_EQ(TickCount() - start, 120u);

  // Past the hold time: the holds clear in the meter and in the record,
  // and the next update draws them gone.
  vxo::clock::Advance(vxo::clock::kNanosPerTick);
  EXPECT_TRUE(m->WouldUpdate(d));
  Update(*m, d);
  EXPECT_TRUE(m->WouldUpdate(d));
  EXPECT_EQ(m->fHeldPeak, 0.0f);
  EXPECT_EQ(m->fHeldRMS, 0.0f);
  // The record has to be cleared with the meter, or its old 0.5 would count as a new rise on the
  // next update.
  EXPECT_EQ(d.fPeakHold, 0.0f);
  EXPECT_EQ(d.fRMSHold, 0.0f);
  Update(*m, d);
  EXPECT_NE(At(36, 40), mark);
  EXPECT_EQ(At(35, peakRow), 0u);
  EXPECT_EQ(At(35, rmsRow), 0u);

  // A new rise holds again; ResetHolds lets it go at once.
  d.fPeakHold = 0.5f;
  Update(*m, d);
  EXPECT_EQ(At(35, peakRow), kRed);
  m->ResetHolds();
  // ResetHolds is given no record, so the test clears the incoming hold itself; left at 0.5, it
  // would be held again.
  d.fPeakHold = 0;
  Update(*m, d);
  EXPECT_EQ(At(35, peakRow), 0u);
}

// Without the automatic reset the holds stay; an incoming hold that falls
// below them (its source cleared, another source bound) draws nothing.
TEST_F(MeterTest, AnIncomingHoldBelowTheHeldOneDrawsNothing) {
  const KDXRect r(20, 30, 42, 220);
  auto m = Make(r);
  m->fScale = &kNoMarks;
  m->fShowVU = false;
  m->fAutoReset = false;
  QVMeteringData d = Levels(0.01f, 0.005f);
  d.fPeakHold = 0.5f;
  d.fRMSHold = 0.2f;
  Update(*m, d);
  const SInt32 peakRow = r.bottom - 1 - m->LevelToPixels(0.5);
  d.fPeakHold = 0.1f;
  d.fRMSHold = 0;
  bench.QueryBacking()->SetPixel(36, 40, RGBColor{0x1234, 0x5600, 0x7800});
  const UInt32 mark = At(36, 40);
  // Runs to 200 ticks, well past the 120 after which the automatic reset would have cleared the
  // holds.
  for (int t = 0; t < 200; t += 10) {
    vxo::clock::Advance(10 * vxo::clock::kNanosPerTick);
    EXPECT_FALSE(m->WouldUpdate(d)) << t;
    Update(*m, d);
  }
  EXPECT_EQ(At(36, 40), mark) << "nothing was drawn";
  EXPECT_EQ(At(35, peakRow), kRed) << "the held peak still shows";
  d.fPeakHold = 0.6f;
  EXPECT_TRUE(m->WouldUpdate(d)) << "a hold above the held one is drawn";
  Update(*m, d);
  EXPECT_EQ(m->fHeldPeak, 0.6f);
  EXPECT_EQ(At(35, r.bottom - 1 - m->LevelToPixels(0.6)), kRed);
}

TEST_F(MeterTest, TheFullScaleCountTurnsRedAtThree) {
  const KDXRect r(20, 30, 60, 220);  // wide enough for the figures
  for (SInt32 count : {2, 3}) {
    SCOPED_TRACE(count);
    // A new meter for each count, because fCountMaxima keeps the highest count seen.
    auto m = Make(r, true);
    Bare(*m);
    ASSERT_GT(m->fCountAreaSize, 0);
    QVMeteringData d = Levels(0.1f, 0.1f);
    d.fConsecutiveFullScale = count;
    d.fClipCount = 1;
    Update(*m, d);
    EXPECT_EQ(m->fCountMaxima[0], count);
    const KDXRect area(r.top, r.left, r.right, r.top + m->fCountAreaSize);
    // The count area is split in half: the full-scale count below, the clip count above. Red must
    // appear in the lower half alone, and just for 3.
    const KDXRect cfs(r.top + m->fCountAreaSize / 2, r.left, r.right, area.bottom);
    const KDXRect cnt(r.top, r.left, r.right, r.top + m->fCountAreaSize / 2);
    auto red = [](UInt32 p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 80; };
    auto dark = [](UInt32 p) { return (p >> 16 & 0xFF) < 60 && (p >> 8 & 0xFF) < 60; };
    EXPECT_EQ(Count(cfs, red) > 0, count == 3);
    EXPECT_EQ(Count(cfs, dark) > 0, count == 2);
    EXPECT_GT(Count(cnt, dark), 0) << "the clip count is black";
    EXPECT_EQ(Count(cnt, red), 0);
    EXPECT_GT(Count(area, [](UInt32 p) { return p == 0xC0C0C0; }), 0) << "the count area's grey";
  }
}

TEST_F(MeterTest, AGainReductionMeterHangsFromTheTopWithoutHoldsOrLamp) {
  const KDXRect r(20, 30, 42, 220);
  auto m = Make(r);
  m->fScale = &kNoMarks;
  m->fGainReduction = true;
  const RGBColor orange{65535, 39976, 0};
  // One colour for all zones, so any other colour inside the bar stands out.
  for (RGBColor& c : m->fZoneColors) c = orange;
  m->ComputeColorBar();
  QVMeteringData d = Levels(1.5f, 0.5f);  // an over, were it a level meter
  d.fPeakHold = 1.5f;
  d.fRMSHold = 0.7f;
  d.fVU = 0.3f;
  Update(*m, d);
  EXPECT_EQ(m->fOverLamp, 0.0f);
  // The bar fills what the level leaves over: 1.5 maps to 194 pixels, so rows 20 to 25 are orange
  // and the rest black. Row 34, the full-scale position, is left out of the comparison.
  const SInt32 p = m->LevelToPixels(1.5);
  const SInt32 fullScale = r.bottom - m->LevelToPixels(kQVMeterFullScale);
  auto orangeish = [](UInt32 c) { return (c & 0xFF) == 0 && (c >> 16) > 0 && (c >> 8 & 0xFF) < (c >> 16); };
  for (SInt32 v = r.top; v < r.bottom; ++v) {
    const UInt32 c = At(36, v);
    if (v == fullScale) continue;
    if (v < r.bottom - p)
      EXPECT_TRUE(orangeish(c)) << v << ": " << std::hex << c;
    else
      EXPECT_EQ(c, 0u) << v;
  }
  // The record carries holds and a VU value and no show flag was switched off, so their absence is
  // due to fGainReduction.
  auto holdColour = [](UInt32 c) { return c == 0xFF0000 || c == 0xFFFF00 || c == 0xFFFFFF || c == 0xC0C0C0; };
  EXPECT_EQ(Count(r, holdColour), 0);
}

TEST_F(MeterTest, AHorizontalMeterDrawsItsScaleAcross) {
  const KDXRect r(30, 20, 220, 42);  // 200 x 12
  auto m = Make(r);
  m->fShowPeakHold = m->fShowRMSHold = m->fShowVU = false;
  m->fScale = &vxoDigital_PPM_Meter;
  EXPECT_FALSE(m->fVertical);
  QVMeteringData d = Levels(0.01f, 0.01f);
  Update(*m, d);
  // Full scale lies 186 pixels from the left edge, at column 206, and its line crosses the full
  // height of the bar.
  const SInt32 x = r.left + m->LevelToPixels(kQVMeterFullScale);
  for (SInt32 v = r.top; v < r.bottom; ++v) EXPECT_EQ(At(x, v), 0x606060u) << v;
  const SInt32 mark = r.left + m->LevelToPixels(vxoDigital_PPM[4].fLevel);  // -12 dB
  EXPECT_EQ(At(mark, r.top + 5), 0x606060u);
  // The bar runs from the left edge.
  EXPECT_NE(At(r.left, r.top + 5), 0u);
  // 0.01 maps to 93 pixels, columns 20 to 112, so column 114 must be black.
  EXPECT_EQ(At(r.left + m->LevelToPixels(0.01) + 1, r.top + 5), 0u);
}
