// The knob and the parameter readout on the bench: drags by injected
// events on the virtual clock with the drag cursor, the frame or rendered
// image each position shows, the layout of name and readout, the shaded
// dot against numpy, shared frames that come and go with the drawn knobs,
// and typed values through the entry's seam.
#include "widgets/KDXKnobWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXSwitchBuffers.h"
#include "platform/carbon/Cursors.h"
#include "widgets/KDXParameterReadoutWidget.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr UInt16 kOption = 0x0800, kCommand = 0x0100;

bool DragCursorShown() {
  const vxo::carbon::CursorRecord c = vxo::carbon::CurrentCursor();
  CursHandle drag = GetCursor(1007);
  return drag != nullptr && c.kind == vxo::carbon::CursorRecord::blackAndWhite && c.cursor == *drag;
}

struct Seen {
  std::vector<double> values;
  std::vector<bool> dragCursor;
};

void Heard(void* reference, double value) {
  auto* seen = static_cast<Seen*>(reference);
  seen->values.push_back(value);
  seen->dragCursor.push_back(DragCursorShown());
}

// What the entries were opened with.
struct Entry {
  std::vector<std::string> offered;
  static void Observe(const KDXRect&, const char* text, void* data) {
    static_cast<Entry*>(data)->offered.push_back(text);
  }
};

// Queues the keys typed into the next entry, then Return (or nothing).
void Type(const std::string& text, bool andReturn = true) {
  Point mouse;
  GetGlobalMouse(&mouse);
  auto key = [&](UInt8 code, UInt8 ch) {
    const unsigned long message = (unsigned long)(code) << kKeyCodeShift | ch;
    vxo::events::InjectEvent(EventRecord{keyDown, message, 0, mouse, 0});
    vxo::events::InjectEvent(EventRecord{keyUp, message, 0, mouse, 0});
  };
  for (unsigned char c : text) key(0, c);
  if (andReturn) key(kKeyReturn, '\r');
}

struct KnobTest : ::testing::Test {
  WidgetBench bench{240, 200};
  Seen seen;

  // Values 0 ... 29 on the positions, unquantised: a position is its value.
  KDXKnobWidget* Make(long style, const KDXRect& bounds, const char* name = "Trim", double initial = 10) {
    auto* k = new KDXKnobWidget(style, bounds, KDXString(name), &bench, nullptr, 0, 29, initial, 0, kKDXLinearScale,
                                0, &seen, Heard);
    seen = Seen();
    return k;
  }
  // The bench's pixels of r.
  std::vector<UInt32> Pixels(const KDXRect& r) {
    std::vector<UInt32> p;
    for (SInt32 v = r.top; v < r.bottom; ++v)
      for (SInt32 h = r.left; h < r.right; ++h) p.push_back(bench.BackingPixel(h, v));
    return p;
  }
};

}  // namespace

TEST_F(KnobTest, ADragRightAndUpRaisesTheValueSixPixelsAPositionAndFinerWithCommand) {
  KDXKnobWidget* k = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90));
  bench.DrawAll();
  ASSERT_DOUBLE_EQ(k->QueryControlParameter(), 10);
  const KDXPoint p(40, 60);
  bench.Run({Press(p), Wait(3), MoveMouse(KDXPoint(p.h + 60, p.v - 30)), Wait(3),
             ReleaseAt(KDXPoint(p.h + 60, p.v - 30))});
  EXPECT_DOUBLE_EQ(k->QueryControlParameter(), 25) << "10 + (60 + 30) / 6";
  EXPECT_DOUBLE_EQ(k->QueryValue(), 25);
  ASSERT_FALSE(seen.values.empty());
  EXPECT_DOUBLE_EQ(seen.values.back(), 25);
  EXPECT_EQ(seen.dragCursor, std::vector<bool>(seen.values.size(), true)) << "the drag cursor while dragging";
  EXPECT_EQ(vxo::carbon::CurrentCursor().kind, vxo::carbon::CursorRecord::arrow) << "the arrow after";

  k->SetValue(10, 0);
  bench.Run({Press(p, kCommand), Wait(3), MoveMouse(KDXPoint(p.h + 60, p.v - 30), kCommand), Wait(3),
             ReleaseAt(KDXPoint(p.h + 60, p.v - 30), kCommand)});
  EXPECT_DOUBLE_EQ(k->QueryControlParameter(), 12.5) << "10 + 90 / 36";

  // Dragged far past the end it stops at the last position.
  bench.Run({Press(p), Wait(3), MoveMouse(KDXPoint(235, 5)), Wait(3), ReleaseAt(KDXPoint(235, 5))});
  EXPECT_DOUBLE_EQ(k->QueryControlParameter(), 29);
}

TEST_F(KnobTest, OptionSetsTheFiducialAndADoubleClickWithoutOneChangesNothing) {
  KDXKnobWidget* k = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90));
  bench.DrawAll();
  const int before = gDoubleClickResets;
  gDoubleClickResets = 1;
  bench.Run({Press(KDXPoint(40, 60)), ReleaseAt(KDXPoint(40, 60)), Press(KDXPoint(41, 61)),
             ReleaseAt(KDXPoint(41, 61))});
  EXPECT_DOUBLE_EQ(k->QueryValue(), 10);
  EXPECT_TRUE(seen.values.empty());
  k->SetFiducial(3, KDXString("0"));
  bench.Click(KDXPoint(40, 60), kOption);
  EXPECT_DOUBLE_EQ(k->QueryValue(), 3);
  gDoubleClickResets = before;
}

TEST_F(KnobTest, EachPositionShowsItsFrameAndTheEndsOfARenderedSet) {
  KDXKnobWidget* k = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90));
  ASSERT_EQ(KDXKnobWidget::numIndicatorFrames, 30) << "'IndF' 4104 lists thirty frames";
  EXPECT_EQ(k->fHotSpot, KDXPoint(9, 9));
  k->SetEnable(0);  // no dot over the frame
  bench.DrawAll();
  // Where the frame lands: its hot spot on the knob centre, the picture's
  // bottom two rows below the bounds' bottom.
  KDXRect r;
  KDXKnobWidget::fIndicators[0]->QueryBounds(r);
  k->ComputeIndicatorRect(r, 0);
  EXPECT_EQ(r.bottom, 90 + 2);
  // Inside the knob the mask shows the frame whole.
  auto shows = [&](int frame) {
    for (SInt32 dv = -4; dv <= 4; ++dv)
      for (SInt32 dh = -4; dh <= 4; ++dh) {
        RGBColor want;
        KDXKnobWidget::fIndicators[frame]->GetPixel(SInt16(9 + dh), SInt16(9 + dv), want);
        if (bench.BackingPixel(r.left + 9 + dh, r.top + 9 + dv) != WidgetBench::RGB(want)) return false;
      }
    return true;
  };
  k->SetValue(29, 0);
  EXPECT_DOUBLE_EQ(k->QueryControlParameter(), 29);
  EXPECT_TRUE(shows(29));
  EXPECT_FALSE(shows(0));
  k->SetValue(0, 0);
  EXPECT_TRUE(shows(0));
  k->SetValue(14.7, 0);
  EXPECT_TRUE(shows(14)) << "the integer part of the position";

  // A large rendered knob: the last image at the maximum, the first at the minimum.
  KDXKnobWidget* big = Make(KDXKnobWidget::kLargeRenderedKnob, KDXRect(100, 100, 170, 190), "", 29);
  bench.DrawAll();
  KDXSwitchBuffers* set = KDXKnobWidget::gfRenderedKnobs[0];
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->QueryNumberOfImages(), 30);
  KDXRect at;
  set->QueryBounds(at);
  big->ComputeIndicatorRect(at, 29);
  EXPECT_EQ(at.bottom, 190) << "the image's bottom on the bounds' bottom";
  auto drawnAs = [&](SInt32 image) {
    const std::vector<UInt32> knob = Pixels(at);
    bench.FocusBacking();
    big->NeutralizeBackground(at);
    KDXRect where = at;
    set->FlushNthImageAt(image, where);
    bench.UnfocusBacking();
    const bool same = Pixels(at) == knob;
    bench.DrawAll();
    return same;
  };
  EXPECT_TRUE(drawnAs(29));
  EXPECT_FALSE(drawnAs(28));
  big->SetValue(0, 0);
  EXPECT_TRUE(drawnAs(0));
}

TEST_F(KnobTest, AKnobWithoutANameSitsHigherAndItsReadoutStartsAtTheTop) {
  KDXKnobWidget* named = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90), "Pan");
  KDXKnobWidget* bare = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 100, 160, 90), "");
  for (KDXKnobWidget* k : {named, bare}) k->SetDoShowValue(1);
  bench.DrawAll();
  EXPECT_EQ(named->fKnobArea.top, 10 + 26);
  EXPECT_EQ(bare->fKnobArea.top, 10 + 16);
  EXPECT_EQ(named->fShowName, 3);
  EXPECT_EQ(bare->fShowName, 0);
  EXPECT_EQ(named->fReadoutRect, KDXRect(21, 12, 67, 10 + 26 - 2));
  EXPECT_EQ(bare->fReadoutRect, KDXRect(11, 102, 157, 10 + 16 - 2));
  // The readout: black inside its bevel, green text by default.
  bool green = false;
  for (SInt32 h = 103; h < 156; ++h)
    for (SInt32 v = 12; v < 24; ++v) green = green || (bench.BackingPixel(h, v) & 0x00FF00) > 0x008000;
  EXPECT_TRUE(green);
  EXPECT_EQ(bench.BackingPixel(140, 13) & 0xFF00FF, 0u) << "black or green";

  // A click in the readout opens the typed entry; what comes back is applied.
  SetPort(GetWindowPort(bench.Window()->GetWindowRef()));
  Type("4.5");
  EXPECT_TRUE(named->HitTest(bench.Window(), KDXPoint(40, 28)));
  EXPECT_DOUBLE_EQ(named->QueryValue(), 4.5);
  EXPECT_DOUBLE_EQ(named->QueryControlParameter(), 4.5);
}

TEST_F(KnobTest, TheDotIsLitAndWeightedAsNumpyComputesIt) {
  KDXKnobWidget* k = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90), "Trim", 7);
  k->SetColor(RGBColor{0xC000, 0x4000, 0x1000});
  k->SetEnable(0);
  bench.DrawAll();
  const KDXRect around(k->fKnobCenter.v - 12, k->fKnobCenter.h - 12, k->fKnobCenter.h + 13, k->fKnobCenter.v + 13);
  const std::vector<UInt32> before = Pixels(around);
  k->SetEnable(1);
  bench.DrawAll();
  const std::vector<UInt32> after = Pixels(around);
  ASSERT_NE(before, after) << "the dot is drawn over the frame";

  const std::string data = bench.Folder() / "dot.txt";
  FILE* f = std::fopen(data.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "centre %d %d\nhot %d\nposition %.17g %.17g %.17g\ndot %u %u %u\n", k->fKnobCenter.h,
               k->fKnobCenter.v, k->fHotSpot.h, k->QueryControlParameter(), k->fControlMin, k->fControlMax,
               k->fDotColor.red, k->fDotColor.green, k->fDotColor.blue);
  size_t n = 0;
  for (SInt32 v = around.top; v < around.bottom; ++v)
    for (SInt32 h = around.left; h < around.right; ++h, ++n)
      std::fprintf(f, "pixel %d %d %06x %06x\n", h, v, before[n], after[n]);
  std::fclose(f);
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/knob_check.py", {"dot", data}, &out), 0) << out;
}

TEST_F(KnobTest, TheSharedFramesComeWithTheFirstDrawnKnobAndGoWithTheLast) {
  EXPECT_EQ(KDXKnobWidget::fIndicators, nullptr);
  KDXKnobWidget* a = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90));
  KDXKnobWidget* b = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 100, 160, 90));
  KDXKnobWidget* r = Make(KDXKnobWidget::kSmallRenderedKnob, KDXRect(100, 10, 70, 190));
  EXPECT_EQ(KDXKnobWidget::gfRefCount, 2);
  bench.RemoveWidget(a);
  EXPECT_NE(KDXKnobWidget::fIndicators, nullptr);
  bench.RemoveWidget(b);
  EXPECT_EQ(KDXKnobWidget::fIndicators, nullptr);
  EXPECT_NE(KDXKnobWidget::gfRenderedKnobs[1], nullptr);
  bench.RemoveWidget(r);
  EXPECT_EQ(KDXKnobWidget::gfRenderedKnobs[1], nullptr);
  Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90));
  EXPECT_NE(KDXKnobWidget::fIndicators, nullptr) << "loaded again";
  EXPECT_EQ(KDXKnobWidget::numIndicatorFrames, 30);
}

// Without frames (the 'IndF' resource missing) a drawn knob draws no
// indicator rather than take a frame modulo zero.
TEST_F(KnobTest, ADrawnKnobWithoutFramesDrawsNoIndicator) {
  KDXKnobWidget::fKnobInfo.SetId(7499);
  KDXKnobWidget* k = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 70, 90), "");
  KDXKnobWidget::fKnobInfo.SetId(4104);
  EXPECT_EQ(k->QueryNumberOfPictures(), 0);
  EXPECT_EQ(k->fHotSpot, KDXPoint(0, 0));
  bench.DrawAll();
  k->SetValue(29, 1);
  for (SInt32 v = 30; v < 90; v += 4)
    for (SInt32 h = 12; h < 70; h += 4) EXPECT_EQ(bench.BackingPixel(h, v), WidgetBench::ThemeBackground());
  bench.RemoveWidget(k);
  EXPECT_EQ(KDXKnobWidget::fIndicators, nullptr);
}

namespace {

std::vector<void*> gLabelerReferences;
std::vector<double> gLabelerValues;
void Labeler(void* reference, double value, char* text, long& length) {
  gLabelerReferences.push_back(reference);
  gLabelerValues.push_back(value);
  length = std::snprintf(text, size_t(length) + 1, "[%g]", value);
}

}  // namespace

TEST_F(KnobTest, TheReadoutTakesTypedValuesAsTheyComeAndShowsThem) {
  Entry entry;
  KDXSetPopupEntryObserver(Entry::Observe, &entry);
  Journal& log = bench.Log();
  RecordedParameter param(log, "p");
  auto* readout = new KDXParameterReadoutWidget(KDXRect(10, 10, 110, 30), KDXString("r"), &bench);
  readout->SetGenericParameterHelper(RecordedParameter::Helper, &param);
  readout->SetGenericParameterValue(0, 1.5, 1);
  bench.DrawAll();
  EXPECT_TRUE(param.Values().empty()) << "a value set from outside is not reported";

  // Entries open over the window's port, as from a click.
  SetPort(GetWindowPort(bench.Window()->GetWindowRef()));
  Type("2k");
  EXPECT_TRUE(readout->HitTest(bench.Window(), KDXPoint(50, 20)));
  ASSERT_EQ(entry.offered.size(), 1u);
  EXPECT_EQ(entry.offered[0], "1.5") << "offered as %g";
  EXPECT_DOUBLE_EQ(readout->QueryValue(), 2) << "the decimal conversion stops at the letter";
  Type("99999");
  readout->DoPopup();
  EXPECT_DOUBLE_EQ(readout->QueryValue(), 99999) << "no range applies";
  EXPECT_EQ(param.Values(), (std::vector<double>{2, 99999}));

  // Shown through the labeler, which is called without a reference.
  gLabelerReferences.clear();
  EXPECT_EQ(readout->SetLabeler(Labeler), nullptr);
  readout->Refresh();
  ASSERT_FALSE(gLabelerReferences.empty());
  EXPECT_EQ(gLabelerReferences.back(), nullptr);
  EXPECT_EQ(gLabelerValues.back(), 99999) << "shown as typed";
  // A labeler's Mac Roman micro sign shows as the micro sign.
  auto pixels = [&] {
    std::vector<UInt32> p;
    for (SInt32 v = 10; v < 30; ++v)
      for (SInt32 h = 10; h < 110; ++h) p.push_back(bench.BackingPixel(h, v));
    return p;
  };
  readout->SetLabeler([](void*, double, char* text, long& length) { length = std::snprintf(text, 8, "500\xC2\xB5"); });
  readout->Refresh();
  const std::vector<UInt32> utf8 = pixels();
  readout->SetLabeler([](void*, double, char* text, long& length) { length = std::snprintf(text, 8, "500\xB5"); });
  readout->Refresh();
  EXPECT_EQ(pixels(), utf8);
  readout->SetLabeler(Labeler);
  EXPECT_FALSE(readout->HitTestWheel(KDXPoint(50, 20), 0, 1, 1, false));

  // A click out ends the entry and reaches the widget under it once: the
  // click goes on to the window as any other.
  struct ClickCounting : KDXWidget {
    using KDXWidget::KDXWidget;
    bool HitTest(TWind*, const KDXPoint& p) override {
      hits.push_back(p);
      return WouldHit(p);
    }
    std::vector<KDXPoint> hits;
  };
  auto* beside = new ClickCounting(KDXRect(60, 10, 110, 90), KDXString("c"), &bench);
  Type("5", false);
  const KDXRect place = bench.PlaceOnDesktop();
  const Point out{SInt16(place.top + 70), SInt16(place.left + 30)};
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, out, 0});
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, out, 0});
  readout->DoPopup();
  bench.Pump();
  EXPECT_DOUBLE_EQ(readout->QueryValue(), 5);
  ASSERT_EQ(beside->hits.size(), 1u);
  EXPECT_EQ(beside->hits[0], KDXPoint(30, 70));

  readout->SetEnable(0);
  EXPECT_FALSE(readout->CanPopup());
  EXPECT_FALSE(readout->HitTest(bench.Window(), KDXPoint(50, 20)));
  KDXSetPopupEntryObserver(nullptr, nullptr);
}

// The console's knob items: a 46-row trim knob with its name and a 30-row
// pan knob without one. Each readout shows its value whole: the knob's
// picture leaves the box black and green (no grey of the knob in it).
TEST_F(KnobTest, TheKnobPictureLeavesTheReadoutOfTheConsolesItemsClear) {
  KDXKnobWidget* trim = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 10, 54, 56), "Trim");
  KDXKnobWidget* pan = Make(KDXKnobWidget::kDrawnKnob, KDXRect(10, 80, 116, 40), "");
  KDXKnobWidget* legacyTrim = Make(KDXKnobWidget::kDrawnKnob, KDXRect(80, 10, 48, 118), "Trim");
  for (KDXKnobWidget* k : {trim, pan, legacyTrim}) k->SetDoShowValue(1);
  bench.DrawAll();
  for (KDXKnobWidget* k : {trim, pan, legacyTrim}) {
    const KDXRect r = k->fReadoutRect;
    ASSERT_GT(r.bottom - r.top, 8);
    for (SInt32 v = r.top + 1; v < r.bottom - 1; ++v)
      for (SInt32 h = r.left + 1; h < r.right - 1; ++h)
        ASSERT_EQ(bench.BackingPixel(h, v) & 0xFF00FF, 0u) << k->fName.GetStorage() << " at " << h << "," << v;
  }
}
