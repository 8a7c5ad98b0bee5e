// The meter widget and its scale on the bench: what a new meter shows and
// its raised frame (numpy on the desktop's PNG), who deletes the record,
// clicks and Option-clicks, the looks, a plug-in instance's meter as the
// source, and the scale's label colour and deafness to clicks.
#include "widgets/KDXMeterWidget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosting/tests/TestPlugIns.h"
#include "widgets/QVMeter.h"
#include "widgets/QVMeterCalibration.h"
#include "widgets/QVMeterScale.h"
#include "widgets/QVMeteringData.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// The Option key's bit in the classic event modifiers, passed to Click so that a press carries the
// key.
constexpr UInt16 kOption = 0x0800;

// Nine significant digits are enough for a float to survive the trip through text, so the script
// compares against the value the record holds and not a rounded one.
std::string Num(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.9g", v);
  return s;
}

// Takes the snapshot that the script measures, then hands it the frame, the background grey and
// the levels as text. A non-zero exit fails the test and prints the script's own output, so the
// mismatch can be read from the log. The widgets must have been drawn beforehand.
void ExpectMeterPixels(WidgetBench& bench, const KDXRect& b, UInt16 neutral, const QVMeteringData& d,
                       const std::string& name) {
  const std::string png = bench.Snapshot(name);
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/meter_widget_check.py",
                           {png, std::to_string(b.top), std::to_string(b.left), std::to_string(b.bottom),
                            std::to_string(b.right), std::to_string(neutral), Num(d.fPeak), Num(d.fRMS),
                            Num(d.fVU * (1 - d.fVUWeighting)), Num(d.fPeakHold), Num(d.fRMSHold)},
                           &out),
            0)
      << name << ": " << out;
}

// Every meter of a host cleared, as a host's reset of all meters does.
struct AllMeters {
  // Borrowed pointers: the struct deletes none of them.
  std::vector<KDXMeterWidget*> meters;
  // Static to fit a plain callback; the reference must be the AllMeters given to
  // SetResetAllCallback along with it.
  static void Reset(void* reference) {
    for (KDXMeterWidget* m : static_cast<AllMeters*>(reference)->meters) m->ResetHolds();
  }
};

}  // namespace

TEST(MeterWidget, ANewMeterShowsItsStartLevelsInARaisedFrame) {
  // One light and one dark grey, since the raised frame is checked against the background it sits
  // on.
  for (const UInt16 neutral : {UInt16(0xD000), UInt16(0x6000)}) {
    WidgetBench bench(120, 240, RGBColor{neutral, neutral, neutral});
    QVMeteringData supplied;
    // Neither this nor the weighting is a start value, so the checks below can tell that the
    // constructor overwrote them.
    supplied.fPeak = 0.9f;
    supplied.fVUWeighting = 0.5f;
    // The arguments run top, left, right, bottom: both meters are 14 wide and 200 high, at left
    // edges 20 and 60.
    const KDXRect own(20, 20, 34, 220), theirs(20, 60, 74, 220);
    auto* a = new KDXMeterWidget(own, KDXString("own"), &bench, nullptr, 0);
    auto* b = new KDXMeterWidget(theirs, KDXString("theirs"), &bench, &supplied, 0);
    EXPECT_EQ(a->fUseInsetBoundary, 0);
    EXPECT_EQ(b->QueryMeteringDataPtr(), &supplied);
    EXPECT_EQ(supplied.fPeak, 0.5f) << "written into the caller's record too";
    EXPECT_EQ(supplied.fRMS, 0.25f);
    EXPECT_EQ(supplied.fVU, 0.22f);
    EXPECT_EQ(supplied.fVUWeighting, 0.0f);
    EXPECT_EQ(a->QueryMeter()->fScale, &vxoDigital_PPM_Meter);
    bench.DrawAll();
    ExpectMeterPixels(bench, own, neutral, *a->QueryMeteringDataPtr(), "own");
    ExpectMeterPixels(bench, theirs, neutral, supplied, "theirs");
  }
}

TEST(MeterWidget, OnlyARecordTheWidgetMadeIsDeleted) {
  WidgetBench bench(60, 120);
  // Declared after the bench, so destroyed before it; hence the widgets pointing at them are
  // removed by hand at the end.
  QVMeteringData first, second;  // on the stack: deleting either would be caught
  auto* own = new KDXMeterWidget(KDXRect(10, 10, 24, 110), KDXString("own"), &bench, nullptr, 0);
  own->SetMeteringDataPtr(&first);  // the made record goes (the leak check sees it otherwise)
  EXPECT_EQ(own->fOwnsMeterData, 0);
  // The ownership flag is already 0 here, so this second swap must leave the first record alone.
  own->SetMeteringDataPtr(&second);
  // Built on a caller's record, this widget never owned one, and swapping must delete nothing.
  auto* theirs = new KDXMeterWidget(KDXRect(10, 30, 24, 110), KDXString("theirs"), &bench, &first, 0);
  theirs->SetMeteringDataPtr(&second);
  EXPECT_EQ(theirs->QueryMeteringDataPtr(), &second);
  bench.DrawAll();
  // The widgets go with the bench, before the records.
  bench.RemoveWidget(own);
  bench.RemoveWidget(theirs);
}

TEST(MeterWidget, AClickClearsItsMeterAndAnOptionClickEveryMeter) {
  WidgetBench bench(120, 140);
  AllMeters all;
  for (SInt32 i = 0; i < 3; ++i)
    all.meters.push_back(
        new KDXMeterWidget(KDXRect(10, 10 + 30 * i, 24 + 30 * i, 130), KDXString("m"), &bench, nullptr, 0));
  bench.DrawAll();
  // Writes the holds into the records, then idles so that each drawer picks up its held peak.
  // Without the Idle, held() would still see the drawer's old value.
  auto hold = [&] {
    for (KDXMeterWidget* m : all.meters) {
      m->QueryMeteringDataPtr()->fPeakHold = 0.8f;
      m->QueryMeteringDataPtr()->fClipCount = 2;
      m->Idle();
    }
  };
  // Asks both places a held peak lives, the drawer and the record.
  auto held = [&](size_t i) {
    return all.meters[i]->QueryMeter()->fHeldPeak > 0 && all.meters[i]->QueryMeteringDataPtr()->fPeakHold > 0;
  };
  hold();
  // Meter i spans 10 + 30i to 24 + 30i across, so 15, 45 and 75 fall in the first, second and
  // third.
  bench.Click(KDXPoint(15, 60));
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_FALSE(held(0));
  EXPECT_EQ(all.meters[0]->QueryMeteringDataPtr()->fClipCount, 0);
  EXPECT_TRUE(held(1));
  // Option without a callback: still only this meter.
  bench.Click(KDXPoint(45, 60), kOption);
  EXPECT_FALSE(held(1));
  EXPECT_TRUE(held(2));
  // The first two were cleared by the clicks above; all three need holds again before the callback
  // is tried.
  hold();
  for (KDXMeterWidget* m : all.meters) m->SetResetAllCallback(&AllMeters::Reset, &all);
  bench.Click(KDXPoint(15, 60));
  EXPECT_TRUE(held(1)) << "a plain click with a callback set";
  // Lands on the third meter, yet the first two must clear as well, which happens through
  // AllMeters::Reset.
  bench.Click(KDXPoint(75, 60), kOption);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(held(i)) << i;
  // Hidden or disabled: no hit, nothing cleared.
  hold();
  all.meters[0]->ShowHide(0);
  all.meters[1]->SetEnable(0);
  EXPECT_FALSE(all.meters[0]->HitTest(nullptr, KDXPoint(15, 60)));
  EXPECT_FALSE(all.meters[1]->HitTest(nullptr, KDXPoint(45, 60)));
  EXPECT_TRUE(held(0));
  EXPECT_TRUE(held(1));
  EXPECT_FALSE(all.meters[2]->HitTest(nullptr, KDXPoint(70, 60))) << "on the edge: not strictly inside";
}

TEST(MeterWidget, TheLooksStayInTheDrawer) {
  WidgetBench bench(60, 120);
  auto* m = new KDXMeterWidget(KDXRect(10, 10, 24, 110), KDXString("gr"), &bench, nullptr, 1);
  QVMeter* q = m->QueryMeter();
  EXPECT_TRUE(q->fWithCounts);
  // On and off again: the flag returns to false but the zone colours set on the way are not put
  // back.
  m->SetIsGainReductionMeter(1);
  m->SetIsGainReductionMeter(0);
  EXPECT_FALSE(q->fGainReduction);
  for (const RGBColor& c : q->fZoneColors) {
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.green, 39976) << "still orange";
    EXPECT_EQ(c.blue, 0);
  }
  // Passing 0 still recolours the VU, so a caller cannot use it as a harmless default.
  m->SetIsThresholdIndicatorMeter(0);
  EXPECT_EQ(q->fVUColor.green, 39976) << "orange whatever the flag";
  EXPECT_FALSE(q->fThresholdIndicator);
  m->SetNoPeakHold(1);
  m->SetNoRMSHold(1);
  // These setters take the negative: 1 hides and 0 shows. Showing the RMS hold again must not
  // bring back the peak hold hidden just before.
  m->SetNoRMSHold(0);
  EXPECT_TRUE(q->fShowRMSHold);
  EXPECT_FALSE(q->fShowPeakHold) << "left as it was";
  m->SetNoVU(1);
  m->SetPeakOnlyMeter(1);
  m->SetDoAutoReset(0);
  EXPECT_FALSE(q->fShowVU);
  EXPECT_TRUE(q->fPeakOnly);
  EXPECT_FALSE(q->fAutoReset);
  // New bounds move the drawer with the frame's inset.
  m->SetWidgetBounds(KDXRect(20, 30, 44, 100));
  // The inset is 1 at the top and left and 2 at the right and bottom: 20, 30, 44, 100 becomes 21,
  // 31, 42, 98.
  EXPECT_EQ(q->fBounds, KDXRect(21, 31, 42, 98));
}

// A plug-in instance's meter (no box) is copied at every idle and drawing.
TEST(MeterWidget, APlugInMeterFeedsTheRecord) {
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  env.RegisterPlugInTypeGroup(&group);
  VXOPlugIn* plugin = group.QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  {
    // The inner block ends the bench and its widget before the plug-in, whose meter the widget was
    // bound to, is deleted.
    WidgetBench bench(60, 240);
    const KDXRect r(20, 20, 34, 220);
    auto* m = new KDXMeterWidget(r, KDXString("plug"), &bench, nullptr, 0);
    VXOMeterData* source = plugin->QueryNthMeter(0);
    ASSERT_NE(source, nullptr);
    // The source holds doubles and the record floats, so the checks compare with float literals,
    // the narrowed values.
    source->peak = 0.7, source->peakHold = 0.8, source->rms = 0.1, source->rmsHold = 0.3, source->vu = 0.05;
    QVMeteringData* record = m->QueryMeteringDataPtr();
    // A leftover weighting that the copy has to reset to 0, or the VU would be drawn at half its
    // level.
    record->fVUWeighting = 0.5f;
    // Bound at index 3 and unbound below at index 0: the index does not choose between meters
    // here.
    m->SetNthGenericMeter(3, source);
    // No Idle has run since the binding, so the levels checked next were copied by the drawing
    // itself.
    bench.DrawAll();
    EXPECT_EQ(record->fPeak, 0.7f);
    EXPECT_EQ(record->fPeakHold, 0.8f);
    EXPECT_EQ(record->fRMS, 0.1f);
    EXPECT_EQ(record->fRMSHold, 0.3f);
    EXPECT_EQ(record->fVU, 0.05f);
    EXPECT_EQ(record->fVUWeighting, 0.0f);
    ExpectMeterPixels(bench, r, 0xD000, *record, "plugin");
    source->peak = 0.2;
    m->Idle();
    EXPECT_EQ(record->fPeak, 0.2f);
    // Unbinding stops the copying but keeps the last levels, so 0.2 stays although the source
    // moves to 0.9.
    m->SetNthGenericMeter(0, nullptr);
    source->peak = 0.9;
    m->Idle();
    EXPECT_EQ(record->fPeak, 0.2f) << "unbound";
  }
  plugin->Delete();
}

TEST(MeterCalibrationWidget, LabelsAreWhiteUpToHalfBrightnessAndTheScaleTakesNoClick) {
  struct Case {
    RGBColor neutral;
    RGBColor text;
  } cases[] = {
      {{32767, 32768, 32767}, {65535, 65535, 65535}},  // the mean as near half as 16 bits go
      {{0xD000, 0xD000, 0xD000}, {10649, 10649, 10649}},
      {{0x2000, 0x2000, 0x2000}, {65535, 65535, 65535}},
  };
  // The first case averages 32767.33, just under half of 65535 (32767.5), and so still gets white.
  // 0xD000 is 53248, well above half, and gets the dark 10649.
  for (const Case& c : cases) {
    WidgetBench bench(80, 240, c.neutral);
    auto* s = new KDXMeterCalibrationWidget(KDXRect(20, 10, 60, 220), KDXString("scale"), &bench, 0);
    EXPECT_EQ(s->QueryCalibration()->fScale, &vxoDigital_PPM_Meter);
    // In top, left, right, bottom order this is a strip 8 wide at the scale's left edge, over its
    // full height.
    EXPECT_EQ(s->QueryCalibration()->fMeterBounds, KDXRect(20, 10, 18, 220));
    bench.DrawAll();
    const RGBColor got = s->QueryCalibration()->fTextColor;
    EXPECT_EQ(got.red, c.text.red) << c.neutral.red;
    EXPECT_EQ(got.green, c.text.green);
    EXPECT_EQ(got.blue, c.text.blue);
    // The middle, a point just inside the top left corner, and one outside: the scale refuses them
    // all.
    for (const KDXPoint p : {KDXPoint(30, 100), KDXPoint(11, 21), KDXPoint(0, 0)})
      EXPECT_FALSE(s->HitTest(nullptr, p));
    bench.Click(KDXPoint(30, 100));
    // -1 means that no widget took the click; a hit on the bench's first widget would give 0.
    EXPECT_EQ(bench.LastHit(), -1);
  }
}
