// The vertical slider on the bench with the fader cap the build draws:
// its geometry, the cap's resources, drags, clicks beside the cap,
// Option-clicks and double clicks, the readout entry, the wheel, outside
// updates during a drag, what it draws and the calibration labels.
#include "widgets/KDXVSliderWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXTimeout.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Clock.h"
#include "platform/core/Memory.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// The cap's first picture. The ids after it are its mask, its mask without shadow and its ghost
// mask.
constexpr ResID kCap = 4112;
constexpr UInt16 kOption = 0x0800, kCommand = 0x0100;

// %g writes whole values without trailing zeros, so the log reads "value = 60" and not "value =
// 60.000000".
std::string Text(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%g", v);
  return s;
}

// The slider hands back the pointer it was built with, here the bench's journal, so values and
// touches share one list and their order can be checked.
void Callback(void* journal, double v) { static_cast<Journal*>(journal)->Add("value = " + Text(v)); }

// Returns what the command printed. A nonzero exit adds "FAILED" to the text, so a caller can look
// for that word or compare the whole output and notice a failure either way.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "FAILED";
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  if (pclose(p) != 0) out += "FAILED";
  return out;
}

struct SliderTest : ::testing::Test {
  // The resource file is opened once for the whole suite. Tests that rely on the cap's data first
  // assert that the opening succeeded, as sFile would otherwise be negative.
  static void SetUpTestSuite() { sFile = vxo::OpenResourceFile(VXO_FADER_CAP_FILE); }
  static SInt16 sFile;

  WidgetBench bench{220, 240};
  // A reference into the bench, so it has to be declared after it.
  Journal& log = bench.Log();

  // 200 pixels high; the value is the position (0 ... 153, no quantum).
  KDXVSliderWidget* Make(double initial = 50, KDXRect r = KDXRect(20, 30, 90, 220)) {
    // The range equals the cap's travel in pixels, so a drag of one pixel changes the value by
    // exactly 1 and the expected values can be read off the mouse positions.
    auto* s = new KDXVSliderWidget(r, KDXString("Gain"), &bench, nullptr, 0, 153, initial, 0, kKDXLinearScale, 0,
                                   &log, Callback, kCap);
    bench.DrawAll();
    // Messages from building and first drawing are dropped here.
    log.Clear();
    return s;
  }
  static KDXPoint CapCentre(KDXVSliderWidget* s) {
    // The rectangle comes from the present position, so a point taken before a move is out of date
    // after it. The point lies 8 rows below the cap's top, not at the middle of its 30.
    const KDXRect c = s->CapRect(s->QueryControlParameter());
    return KDXPoint((c.left + c.right) / 2, c.top + 8);
  }
  // Both settings are global. They are reset here and not at the end of a test, so that a failed
  // assertion can't carry them into the next one.
  void TearDown() override {
    gDoubleClickResets = 0;
    KDXSetPopupEntryObserver(nullptr, nullptr);
  }
};
SInt16 SliderTest::sFile = -1;

}  // namespace

TEST_F(SliderTest, TheTrackAndTravelFollowTheCap) {
  ASSERT_GE(sFile, 0);
  KDXVSliderWidget* s = Make();
  // The arguments run top, left, right, bottom: the track spans rows 36 to 208 and columns 50 to
  // 54.
  EXPECT_EQ(s->fTrack, KDXRect(20 + 16, 30 + 20, 30 + 24, 220 - 12));
  EXPECT_EQ(s->fCapThird, 10);
  EXPECT_EQ(s->fControlMin, 0);
  // The track is 172 rows high; less 20 and plus 1 that leaves 153, the highest position.
  EXPECT_EQ(s->fControlMax, 153);
  EXPECT_EQ(s->fWheelStep, 0.8);
  EXPECT_EQ(s->fHotSpot, KDXPoint(9, 14));
  // Position 0 puts the cap's row hot spot v + cap third on the track's bottom row.
  const KDXRect bottom = s->CapRect(0);
  // With the track's bottom at 208 the cap's top is 208 - 10 - 14 = 184 at position 0. Each
  // position higher is one row further up, so position 20 puts it at 164.
  EXPECT_EQ(bottom.top + 14 + 10, s->fTrack.bottom);
  EXPECT_EQ(s->CapRect(20).top, bottom.top - 20);
  EXPECT_EQ(bottom.left % 2, 0) << "even left edges";
  EXPECT_EQ(bottom.Width(), 20);
}

TEST_F(SliderTest, TheCapResourcesAreValidPNGsOfTheirLoadedSize) {
  ASSERT_GE(sFile, 0);
  KDXIndicatorResource info(kCap);
  EXPECT_EQ(info.QueryHotSpot(), KDXPoint(9, 14));
  EXPECT_EQ(info.QueryPrimaryId(), 4112);
  EXPECT_EQ(info.QueryMaskId(), 4113);
  EXPECT_EQ(info.QueryPreferredMaskId(), 4113);
  EXPECT_EQ(info.QueryGhostMaskId(), 4115);
  // An id without a resource is no error: the hot spot stays at zero and the ids read -1.
  KDXIndicatorResource missing(4999);
  EXPECT_EQ(missing.QueryHotSpot(), KDXPoint(0, 0));
  EXPECT_EQ(missing.QueryPrimaryId(), -1);
  EXPECT_EQ(missing.QueryMaskId(), -1);

  // The pictures are checked by outside tools. Where these are absent the rest is skipped, not
  // failed, but the checks above have already run.
  bool tools = std::system("command -v pngcheck >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
  if (!tools) GTEST_SKIP() << "pngcheck or identify is not installed (scripts/deps.sh installs them)";
  for (ResID id = 4112; id <= 4115; ++id) {
    SCOPED_TRACE(id);
    KDXPictureResource picture(id);
    KDXRect frame;
    picture.QueryBounds(frame);
    ASSERT_EQ(frame, KDXRect(0, 0, 20, 30));
    Handle h = picture.QueryHandle();
    const std::string path = bench.Folder() / ("cap-" + std::to_string(id) + ".png");
    {
      // The inner block closes the file before the tools read it; otherwise part of the data could
      // still be in the stream's buffer.
      std::ofstream out(path, std::ios::binary);
      // The PNG data start ten bytes into the handle, so these bytes are left out of the file.
      out.write(*h + 10, std::streamsize(GetHandleSize(h) - 10));
    }
    EXPECT_EQ(RunCommand("pngcheck -q '" + path + "'").find("FAILED"), std::string::npos);
    EXPECT_EQ(RunCommand("identify -format '%w %h' '" + path + "'"),
              std::to_string(frame.Width()) + " " + std::to_string(frame.Height()));
  }
}

TEST_F(SliderTest, IndicatorIdsTakeTheLowHalfAndTheShadowPreferencePicksTheMask) {
  ASSERT_GE(sFile, 0);
  const std::string path = bench.Folder() / "indicators.rsrc.txt";
  // The words are the hot spot's two numbers, then the ids. 0x00011070 has a bit above the low
  // half, which must be dropped to give 0x1070. The second resource ends after three words, so its
  // mask id has nothing to be read from.
  std::ofstream(path) << "resource 'IndC' 7300\nu32 3 4 0x00011070 0xFFFF 0x1072 0xFFFF\nend\n"
                         "resource 'IndC' 7301 \"short\"\nu32 1 2 3\nend\n";
  ASSERT_GE(vxo::OpenResourceFile(path.c_str()), 0);
  KDXIndicatorResource r(7300);
  EXPECT_EQ(r.QueryPrimaryId(), 0x1070) << "ids in the low 16 bits";
  EXPECT_EQ(r.QueryMaskId(), -1) << "0xFFFF: no mask";
  EXPECT_EQ(r.QueryGhostMaskId(), -1);
  KDXIndicatorResource shortOne(7301);
  EXPECT_EQ(shortOne.QueryHotSpot(), KDXPoint(1, 2));
  EXPECT_EQ(shortOne.QueryPrimaryId(), 3);
  EXPECT_EQ(shortOne.QueryMaskId(), -1) << "past the end";

  // The preference set below goes to a fresh home folder and leaves the user's own settings alone.
  FreshHome home("shadows");
  auto* app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  UpdatePreference<SInt32>('use ', 0, 'shdw');
  EXPECT_EQ(KDXIndicatorResource(kCap).QueryPreferredMaskId(), 4114) << "the mask without shadow";
  // The ordinary mask of this resource is absent, yet with shadows off its fifth word is still
  // found.
  EXPECT_EQ(r.QueryPreferredMaskId(), 0x1072);
  delete app;
  EnablePreferenceFlushing(false);
}

TEST_F(SliderTest, ADragMovesTheCapWithTheMouseAndFinelyWithCommand) {
  KDXVSliderWidget* s = Make(50);
  const KDXPoint c = CapCentre(s);
  // Each value is counted from the press: 10 pixels up gives 60 and 20 up gives 70. The 7 pixels
  // sideways change nothing.
  bench.Run({Press(c), MoveMouse(KDXPoint(c.h, c.v - 10)), MoveMouse(KDXPoint(c.h + 7, c.v - 20)),
             ReleaseAt(KDXPoint(c.h + 7, c.v - 20))});
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(s->QueryControlParameter(), 70);
  EXPECT_EQ(s->QueryValue(), 70);
  // The release is at the last move's point and reports no further value, and all values lie
  // between the touch and its end.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "value = 60", "value = 70",
                                                   "WidgetUntouched 0"}));
  // The cap follows: drawn 20 pixels higher.
  const KDXPoint d = CapCentre(s);
  EXPECT_EQ(d.v, c.v - 20);

  log.Clear();
  bench.Run({Press(d, kCommand), MoveMouse(KDXPoint(d.h, d.v - 20), kCommand), ReleaseAt(KDXPoint(d.h, d.v - 20))});
  // With Command held 20 pixels count as 6, or 0.3 each, so 70 becomes 76.
  EXPECT_NEAR(s->QueryControlParameter(), 76, 1e-9);
  // Far beyond the end: the position stops there.
  const KDXPoint e = CapCentre(s);
  bench.Run({Press(e), MoveMouse(KDXPoint(e.h, 0)), ReleaseAt(KDXPoint(e.h, 0))});
  EXPECT_EQ(s->QueryControlParameter(), 153);
}

TEST_F(SliderTest, AClickBesideTheCapIsNoHit) {
  KDXVSliderWidget* s = Make(50);
  const KDXRect cap = s->CapRect(50);
  const KDXPoint beside(cap.left + 5, cap.top - 30);  // on the track, above the cap
  bench.Run({Press(beside), MoveMouse(KDXPoint(beside.h, beside.v - 15)), ReleaseAt(beside)});
  EXPECT_EQ(bench.LastHit(), -1);
  EXPECT_EQ(s->QueryValue(), 50);
  // The press still opens and closes a touch, but neither it nor the move after it reports a
  // value.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "WidgetUntouched 0"}));
}

TEST_F(SliderTest, OptionClicksAndDoubleClicksOnTheCapSetTheFiducial) {
  KDXVSliderWidget* s = Make(50);
  const KDXPoint c = CapCentre(s);
  bench.Click(c, kOption);
  EXPECT_EQ(s->QueryValue(), 50) << "no fiducial yet";
  s->SetFiducial(100, KDXString("0 dB"));
  bench.Click(KDXPoint(c.h - 20, c.v - 60), kOption);  // anywhere on the slider
  EXPECT_EQ(s->QueryValue(), 100);

  // A double click on the cap, with 'dobL' on.
  s->SetValue(50, 0);
  const KDXPoint c2 = CapCentre(s);
  // Longer than the double-click time, so that each sequence starting with this step begins with a
  // true first click.
  const BenchStep apart = Wait(GetDblTime() + 1);  // no click pairs with an earlier one
  // Two presses three ticks apart and (2, -3) pixels from each other, near enough to count as a
  // double click.
  bench.Run({apart, Press(c2), ReleaseAt(c2), Wait(3), Press(KDXPoint(c2.h + 2, c2.v - 3)),
             ReleaseAt(KDXPoint(c2.h + 2, c2.v - 3))});
  EXPECT_EQ(s->QueryValue(), 50) << "'dobL' is off";
  gDoubleClickResets = 1;
  bench.Run({apart, Press(c2), ReleaseAt(c2)});
  EXPECT_EQ(s->QueryValue(), 50) << "a single click";
  // This press pairs with the one from the run before: the time and place of the last click
  // outlive a run of the bench.
  bench.Run({Wait(3), Press(KDXPoint(c2.h + 2, c2.v - 3)), ReleaseAt(KDXPoint(c2.h + 2, c2.v - 3))});
  EXPECT_EQ(s->QueryValue(), 100);
  // Too far apart in time or place is no double click.
  s->SetValue(50, 0);
  bench.Run({apart, Press(c2), ReleaseAt(c2), apart, Press(c2), ReleaseAt(c2)});
  EXPECT_EQ(s->QueryValue(), 50);
  // Five pixels down is too far, though three up was near enough.
  bench.Run({apart, Press(c2), ReleaseAt(c2), Press(KDXPoint(c2.h, c2.v + 5)), ReleaseAt(KDXPoint(c2.h, c2.v + 5))});
  EXPECT_EQ(s->QueryValue(), 50);
  // A double click beside the cap sets nothing.
  bench.Run({apart, Press(KDXPoint(c2.h, c2.v - 40)), ReleaseAt(KDXPoint(c2.h, c2.v - 40)), Wait(2),
             Press(KDXPoint(c2.h, c2.v - 40)), ReleaseAt(KDXPoint(c2.h, c2.v - 40))});
  EXPECT_EQ(s->QueryValue(), 50);
}

TEST_F(SliderTest, AClickInTheReadoutOpensTheEntry) {
  KDXVSliderWidget* s = Make(50);
  s->SetDoShowValue(1);
  // The observer gets this through its data pointer, so it is taken off again before the test
  // returns and the variable goes out of scope.
  struct Script {
    std::string offered;
    int asked = 0;
  } script;
  KDXSetPopupEntryObserver(
      [](const KDXRect&, const char* text, void* data) {
        auto* sc = static_cast<Script*>(data);
        sc->offered = text;
        ++sc->asked;
      },
      &script);
  // The readout has a rectangle only while the value is shown, so it is read after SetDoShowValue.
  const KDXRect r = s->fReadoutRect;
  ASSERT_FALSE(r.IsEmpty());
  // The slider takes neither l nor x.
  const KDXPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The typed keys are 1, 2, l, x and 5. The entry drops the two letters, and Return sets what is
  // left, 125.
  bench.Run({Press(at), ReleaseAt(at), Key(0, '1'), Key(0, '2'), Key(0, 'l'), Key(0, 'x'), Key(0, '5'),
             Key(kKeyReturn, '\r')});
  KDXSetPopupEntryObserver(nullptr, nullptr);
  EXPECT_EQ(script.asked, 1);
  EXPECT_EQ(script.offered, "50");
  EXPECT_EQ(s->QueryValue(), 125);
  EXPECT_TRUE(KDXVSliderWidget::ValidateChar('k', nullptr));
  EXPECT_FALSE(KDXVSliderWidget::ValidateChar('r', nullptr));
}

TEST_F(SliderTest, AClickDuringAWheelGestureClosesTheGestureFirst) {
  KDXVSliderWidget* s = Make(50);
  const KDXPoint c = CapCentre(s);
  // Five wheel steps of 0.8 move the position by 4. The press comes before the wheel's touch has
  // timed out, so that touch has to be closed early.
  bench.Run({Wheel(c, 5), Wait(3), Press(c), ReleaseAt(c), Wait(20)});
  EXPECT_NEAR(s->QueryControlParameter(), 54, 1e-9) << "0.8 a wheel step";
  // Two complete pairs, one after the other: the click's touch doesn't open inside the wheel's.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "value = 54", "WidgetUntouched 0",
                                                   "WidgetTouched 0", "WidgetUntouched 0"}));
  // The pending timeout is gone too, so it can't end a touch a second time.
  EXPECT_EQ(s->fTouchTimeout, nullptr);
}

TEST_F(SliderTest, UpdatesFromElsewhereDuringADragAreIgnored) {
  KDXVSliderWidget* s = Make(50);
  // Plays the part of an outside source that sends a new value after 0.05 seconds. It notes the
  // touch count first, which proves that the update came during the drag.
  struct Update : KDXTimeout {
    Update(KDXVSliderWidget* w) : KDXTimeout(0.05), fWidget(w) {}
    void HandleTimeout() override {
      fTouched = fWidget->fTouchCount;
      fWidget->UpdateGraphicFromParameter(120);
    }
    KDXVSliderWidget* fWidget;
    // Stays -1 if the timeout never fires, so the check below can't pass by accident.
    SInt32 fTouched = -1;
  } update(s);
  update.Prime();
  const KDXPoint c = CapCentre(s);
  // Six ticks are a tenth of a second, enough for the timeout to fire between the two moves.
  bench.Run({Press(c), MoveMouse(KDXPoint(c.h, c.v - 5)), Wait(6), MoveMouse(KDXPoint(c.h, c.v - 10)),
             ReleaseAt(KDXPoint(c.h, c.v - 10))});
  EXPECT_EQ(update.fTouched, 1) << "it came while the user held the cap";
  // The drag still counts from its own start: 10 pixels up from 50 gives 60, with no trace of the
  // 120.
  EXPECT_EQ(s->QueryValue(), 60);
  // The same call as in the timeout, now with no touch open, takes effect.
  s->UpdateGraphicFromParameter(120);
  EXPECT_EQ(s->QueryValue(), 120);
}

TEST_F(SliderTest, AnUnchangedValueRedrawsNothingAndAChangeMovesTheCap) {
  KDXVSliderWidget* s = Make(50);
  s->SetDoShowValue(1);
  bench.DrawAll();
  const std::string before = bench.Snapshot("before");
  s->SetValue(50, 1);
  const std::string same = bench.Snapshot("same");
  std::string report;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/pixels.py", {"same", before, same}, &report), 0) << report;
  // A value that doesn't change is not reported either.
  EXPECT_TRUE(log.Lines().empty());

  const KDXRect oldCap = s->CapRect(50);
  s->SetValue(100, 1);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"value = 100"});
  const KDXRect newCap = s->CapRect(100);
  const SInt32 h = (newCap.left + newCap.right) / 2;
  // Row 13 of the cap is its dark grip line, which makes one pixel enough to tell whether the cap
  // is there. The screen is read without asking for a draw first.
  EXPECT_EQ(bench.ScreenPixel(h, newCap.top + 13), 0x101010u) << "the grip line, drawn at once";
  EXPECT_NE(bench.ScreenPixel(h, oldCap.top + 13), 0x101010u);
}

TEST_F(SliderTest, AGhostCapIsDrawnAndTakenAwayAgain) {
  KDXVSliderWidget* s = Make(50);
  const KDXRect ghost = s->CapRect(120);
  const SInt32 h = (ghost.left + ghost.right) / 2;
  // The bare face is sampled first, to be compared with after the ghost has gone.
  const UInt32 face = bench.ScreenPixel(h, ghost.top + 13);
  s->SetGhostControl(120);
  const UInt32 drawn = bench.ScreenPixel(h, ghost.top + 13);
  EXPECT_NE(drawn, face);
  EXPECT_NE(drawn, 0x101010u) << "faint, not the cap itself";
  // -1 stands for no ghost.
  s->SetGhostControl(-1);
  EXPECT_EQ(bench.ScreenPixel(h, ghost.top + 13), face);
  EXPECT_EQ(bench.ScreenPixel(h, s->CapRect(50).top + 13), 0x101010u) << "the cap stays";
}

namespace {

// Exponential labels as the default formats would write them, or others.
void WriteExpected(void*, double value, char* text, long& length) {
  // On entry length is the number of characters the buffer can take, without the closing zero, and
  // on return the number written. Hence the + 1 in the size given to snprintf.
  length = std::snprintf(text, size_t(length) + 1, "%s", value >= 1e6 ? "2M" : value >= 1000 ? "2k" : "2");
}
void WriteOther(void*, double value, char* text, long& length) {
  length = std::snprintf(text, size_t(length) + 1, "%.0f", value);
}

}  // namespace

// Three sliders with ticks at 2, 2000 and 2e6: the default labels equal
// "2", "2k" and "2M" drawn by a label helper, and differ from "2000".
TEST_F(SliderTest, ExponentialLabelsUseThousandsAndMillions) {
  auto make = [this](SInt32 left, KDXLabeler helper) {
    auto* s = new KDXVSliderWidget(KDXRect(10, left, left + 60, 210), KDXString("F"), &bench, nullptr, 0, 3e6, 1, 1,
                                   kKDXExponentialScale, 0, nullptr, nullptr, kCap);
    s->SetDoDrawCalibration(1);
    s->SetCalibrationFiducial(2);
    // On an exponential scale the step is a factor: from 2 the ticks go to 2000 and 2000000, and
    // the next would pass the maximum of 3000000.
    s->SetCalibrationStep(1000);
    s->SetCalibrationScaler(1);
    s->SetNumberOfTicksPerStep(1);
    s->SetLabelHelper(helper);
    return s;
  };
  make(10, nullptr);
  make(80, WriteExpected);
  make(150, WriteOther);
  bench.DrawAll();
  // Counts the pixels that differ between two sliders over the same 20 columns from their left
  // sides, where the labels are.
  auto differences = [this](SInt32 a, SInt32 b) {
    int n = 0;
    for (SInt32 v = 10; v < 210; ++v)
      for (SInt32 h = 0; h < 20; ++h) n += bench.BackingPixel(a + h, v) != bench.BackingPixel(b + h, v);
    return n;
  };
  int labelPixels = 0;
  // Row 215 lies below the sliders and shows plain background, so this counts the pixels of the
  // labels. Without it the comparison below would also succeed if no label were drawn at all.
  for (SInt32 v = 10; v < 210; ++v)
    for (SInt32 h = 0; h < 12; ++h) labelPixels += bench.BackingPixel(10 + h, v) != bench.BackingPixel(10 + h, 215);
  EXPECT_GT(labelPixels, 20) << "labels were drawn";
  EXPECT_EQ(differences(10, 80), 0);
  EXPECT_GT(differences(10, 150), 0);
}

// Calibrations that would never reach their end stop all the same.
TEST_F(SliderTest, ACalibrationThatCannotAdvanceStops) {
  // Each case holds the marks back in its own way: a linear step of zero, below zero or far too
  // small for the range, no ticks per step, a factor of 1, a start at 0, which stays 0 when
  // multiplied, and a factor of 0.5, which leads downwards.
  struct Case {
    KDXScaleType type;
    double fiducial, step, ticks;
  } cases[] = {{kKDXLinearScale, 5, 0, 4},   {kKDXLinearScale, 5, -1, 4},  {kKDXLinearScale, 5, 2, 0},
               {kKDXLinearScale, 5, 1e-9, 4}, {kKDXExponentialScale, 2, 1, 1}, {kKDXExponentialScale, 0, 10, 1},
               {kKDXExponentialScale, 2, 0.5, 1}};
  for (const Case& c : cases) {
    auto* s = new KDXVSliderWidget(KDXRect(10, 10, 70, 210), KDXString("C"), &bench, nullptr, 0, 10, 1, 1, c.type, 0,
                                   nullptr, nullptr, kCap);
    s->SetDoDrawCalibration(1);
    s->SetCalibrationFiducial(c.fiducial);
    s->SetCalibrationStep(c.step);
    s->SetNumberOfTicksPerStep(c.ticks);
    // There is no check after this: the test passes if the drawing returns.
    bench.DrawAll();
    // Removed so that the next case is drawn alone in the same place.
    bench.RemoveWidget(s);
  }
}

TEST_F(SliderTest, HidingPutsTheBackgroundBackAndANewNameShows) {
  KDXVSliderWidget* s = Make(50);
  const std::string shown = bench.Snapshot("shown");
  s->ShowHide(0);
  const UInt32 theme = WidgetBench::ThemeBackground();
  const KDXRect cap = s->CapRect(50);
  // The point of the cap's grip line, which must show the window's background again.
  EXPECT_EQ(bench.ScreenPixel((cap.left + cap.right) / 2, cap.top + 13), theme);
  s->ShowHide(1);
  std::string report;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/pixels.py", {"same", shown, bench.Snapshot("again")}, &report), 0)
      << report;
  s->SetName(KDXString("Other name"));
  // A nonzero result is wanted here, as it means that the two pictures differ.
  EXPECT_NE(bench.RunCheck("src/widgets/tests/pixels.py", {"same", shown, bench.Snapshot("renamed")}, &report), 0);

  // New bounds: the track, the travel and the face follow.
  s->SetWidgetBounds(KDXRect(20, 120, 180, 120));
  EXPECT_EQ(s->fTrack, KDXRect(36, 140, 144, 108));
  EXPECT_EQ(s->fControlMax, 72 - 20 + 1);
  KDXRect hidden;
  // The stored background has to move with the slider, or hiding it would put back the wrong part
  // of the window.
  s->fHiddenBacking->QueryBounds(hidden);
  EXPECT_EQ(hidden, KDXRect(20, 120, 180, 120)) << "the hidden background follows";
}
