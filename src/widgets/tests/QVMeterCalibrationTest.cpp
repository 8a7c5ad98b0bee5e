// The meter calibration scale on the bench beside a QVMeter of the same
// length: which labels it writes and where, checked with numpy against the
// meter's own scale lines; the reference level of kind 0 scales; the count
// captions.
#include "widgets/QVMeterCalibration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXText.h"
#include "widgets/QVMeter.h"
#include "widgets/QVMeteringData.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// The bench erased to the theme's background, which the checks take as
// the ground.
struct CalibrationTest : ::testing::Test {
  WidgetBench bench{300, 220};
  void SetUp() override { Erase(KDXRect(0, 0, 300, 220)); }
  GrafPtr Port() { return bench.QueryBacking()->GetTheGWorld(); }

  // A meter of the scale in meterRect, drawn once with no level.
  void DrawMeter(Rect meterRect, const QVMeterScale* scale) {
    QVMeter meter(&meterRect, Port(), 0, nullptr);
    meter.fScale = scale;
    meter.ForceDraw();
    QVMeteringData data;
    meter.UpdateFromData(&data);
  }
  // Writes what the numpy check reads (see calibration_check.py) and runs it.
  int Check(const QVMeterCalibration& c, const Rect& meterRect, std::string* out) {
    const std::string path = bench.Folder() / "calibration.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return -1;
    bench.FocusBacking();
    KDXFont font(gStandardGUIFontName, gStandardGUIFontSize);
    font.SetCurrent();
    font.ComputeParameters();
    std::fprintf(f, "bounds %d %d %d %d\nfont %d %d\nrange %.17g %.9g\nreference %.9g %d\n", c.fBounds.top,
                 c.fBounds.left, c.fBounds.bottom, c.fBounds.right, font.GetHeight(), font.GetDepth(),
                 c.fRangeFactor, double(c.fTopLevel), double(c.fReferenceLevel), c.fScale->fKind);
    for (SInt32 i = 0; i < c.fScale->fTickCount; ++i) {
      const char* label = c.fScale->fTicks[i].fLabel;
      const long n = long(std::strlen(label));
      std::fprintf(f, "mark %.9g %s %d\n", double(c.fScale->fTicks[i].fLevel), n > 0 ? label : "-",
                   n > 0 ? KDXTextWidth(label, 0, n) : 0);
    }
    bench.UnfocusBacking();
    const UInt32 ground = WidgetBench::ThemeBackground();
    if (c.fVertical) {
      const SInt32 h = (meterRect.left + meterRect.right) / 2;
      for (SInt32 v = meterRect.top; v < meterRect.bottom; ++v)
        std::fprintf(f, "line V %d %06x\n", v, bench.BackingPixel(h, v));
    } else {
      const SInt32 v = (meterRect.top + meterRect.bottom) / 2;
      for (SInt32 h = meterRect.left; h < meterRect.right; ++h)
        std::fprintf(f, "line H %d %06x\n", h, bench.BackingPixel(h, v));
    }
    for (SInt32 v = c.fBounds.top; v < c.fBounds.bottom; ++v) {
      std::string bits;
      for (SInt32 h = c.fBounds.left; h < c.fBounds.right; ++h) bits += bench.BackingPixel(h, v) != ground ? '1' : '0';
      std::fprintf(f, "ink %d %s\n", v, bits.c_str());
    }
    std::fclose(f);
    return bench.RunCheck("src/widgets/tests/calibration_check.py", {path}, out);
  }
  std::vector<UInt32> Pixels(const KDXRect& r) {
    std::vector<UInt32> p;
    for (SInt32 v = r.top; v < r.bottom; ++v)
      for (SInt32 h = r.left; h < r.right; ++h) p.push_back(bench.BackingPixel(h, v));
    return p;
  }
  void Erase(const KDXRect& r) {
    bench.FocusBacking();
    bench.NeutralizeBackground(r);
    bench.UnfocusBacking();
  }
};

}  // namespace

TEST_F(CalibrationTest, AShortVerticalScaleLeavesOutTouchingLabelsAndStopsAtTheBottom) {
  // 100 pixels for the twelve labels of "VXO Front Panel", 3 dB (7 pixels) apart at the top.
  Rect meterRect{20, 20, 120, 28}, scaleRect{20, 40, 120, 72};
  DrawMeter(meterRect, &vxoDigital_PPM_Meter);
  QVMeterCalibration c(&scaleRect, &meterRect, Port(), 0);
  EXPECT_EQ(c.fScale, &Digital_PPM_Meter) << "what a new scale starts with";
  EXPECT_EQ(c.fScaleIndex, gNumMeterTypes - 1);
  EXPECT_TRUE(c.fVertical);
  c.fScale = &vxoDigital_PPM_Meter;
  c.Draw();
  std::string out;
  ASSERT_EQ(Check(c, meterRect, &out), 0) << out;
  // -3 touches 0, and -48 would reach past the bottom: the walk ends there.
  EXPECT_NE(out.find("skipped -3"), std::string::npos) << out;
  EXPECT_NE(out.find("stopped at -48"), std::string::npos) << out;

  // Taller, more labels fit; the marks without labels of the fader's scale
  // write nothing and leave the limit where it was.
  Erase(KDXRect(0, 0, 300, 220));
  Rect tallMeter{10, 100, 210, 108}, tallScale{10, 120, 210, 152};
  DrawMeter(tallMeter, &faderFive_dB_PPM_Meter);
  QVMeterCalibration fader(&tallScale, &tallMeter, Port(), 0);
  fader.fScale = &faderFive_dB_PPM_Meter;
  fader.Draw();
  ASSERT_EQ(Check(fader, tallMeter, &out), 0) << out;
}

TEST_F(CalibrationTest, AHorizontalScaleWritesItsLabelsAlongTheBar) {
  Rect meterRect{20, 20, 28, 280}, scaleRect{30, 20, 46, 280};
  DrawMeter(meterRect, &vxoDigital_PPM_Meter);
  QVMeterCalibration c(&scaleRect, &meterRect, Port(), 0);
  EXPECT_FALSE(c.fVertical);
  c.fScale = &vxoDigital_PPM_Meter;
  c.Draw();
  std::string out;
  ASSERT_EQ(Check(c, meterRect, &out), 0) << out;
  EXPECT_NE(out.find("skipped"), std::string::npos) << out;
}

TEST_F(CalibrationTest, OnlyKindZeroScalesFollowTheReferenceLevel) {
  Rect meterRect{20, 20, 180, 28}, scaleRect{20, 40, 180, 72};
  const KDXRect area(scaleRect);
  auto drawn = [&](const QVMeterScale* scale, float reference) {
    Erase(area);
    QVMeterCalibration c(&scaleRect, &meterRect, Port(), 0);
    c.fScale = scale;
    c.fReferenceLevel = reference;
    c.Draw();
    return Pixels(area);
  };
  ASSERT_EQ(UK_PPM_Meter.fKind, 0);
  EXPECT_NE(drawn(&UK_PPM_Meter, 1.0f), drawn(&UK_PPM_Meter, 0.25f));
  EXPECT_EQ(drawn(&vxoDigital_PPM_Meter, 1.0f), drawn(&vxoDigital_PPM_Meter, 0.25f));

  // The numpy walk with the reference level, beside a meter that uses it too.
  Erase(KDXRect(0, 0, 300, 220));
  {
    QVMeter meter(&meterRect, Port(), 0, nullptr);
    meter.fScale = &UK_PPM_Meter;
    meter.fReferenceLevel = 0.25f;
    meter.ForceDraw();
    QVMeteringData data;
    meter.UpdateFromData(&data);
  }
  QVMeterCalibration c(&scaleRect, &meterRect, Port(), 0);
  c.fScale = &UK_PPM_Meter;
  c.fReferenceLevel = 0.25f;
  c.Draw();
  std::string out;
  EXPECT_EQ(Check(c, meterRect, &out), 0) << out;
}

TEST_F(CalibrationTest, WithCountsTheCaptionsSitInTheCountArea) {
  Rect meterRect{20, 20, 180, 28}, scaleRect{20, 40, 180, 72};
  QVMeterCalibration c(&scaleRect, &meterRect, Port(), 1);
  QVMeter meter(&meterRect, Port(), 1, nullptr);
  EXPECT_EQ(c.fCountAreaSize, meter.fCountAreaSize) << "as the meter lays it out";
  EXPECT_EQ(c.fCountPositions[0], meter.fCountPositions[0]);
  EXPECT_EQ(c.fCountPositions[1], meter.fCountPositions[1]);
  c.fScale = &vxoDigital_PPM_Meter;
  c.Draw();
  const UInt32 ground = WidgetBench::ThemeBackground();
  auto inkRows = [&](SInt32 from, SInt32 to) {
    int n = 0;
    for (SInt32 v = from; v < to; ++v)
      for (SInt32 h = 40; h < 72; ++h) n += bench.BackingPixel(h, v) != ground;
    return n;
  };
  const SInt32 l = c.fCountAreaSize;
  EXPECT_GT(inkRows(20, 20 + l / 2), 0) << "cnt";
  EXPECT_GT(inkRows(20 + l / 2, 20 + l), 0) << "cfs";
  // Horizontal: the captions at the right end, the labels left of them.
  Rect hMeter{100, 20, 108, 280}, hScale{110, 20, 126, 280};
  QVMeterCalibration h(&hScale, &hMeter, Port(), 1);
  QVMeter hm(&hMeter, Port(), 1, nullptr);
  EXPECT_EQ(h.fCountAreaSize, hm.fCountAreaSize);
  Erase(KDXRect(hScale));
  h.Draw();
  int right = 0;
  for (SInt32 v = 110; v < 126; ++v)
    for (SInt32 x = 280 - h.fCountAreaSize; x < 280; ++x) right += bench.BackingPixel(x, v) != ground;
  EXPECT_GT(right, 0);
}
