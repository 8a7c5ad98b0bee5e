// The console's creators and value formatters: the formatters against
// Python's own arithmetic, each creator's widget and settings from the
// console's blocks, localized labels from a "UI" table of the test's own,
// and a gallery DITL of the test's own made by a DITL host with the
// console's descriptor records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/KDXConsoleValueFormatters.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "widgets/KDXMeterWidget.h"
#include "widgets/QVMeter.h"
#include "console/KDXMatrixWidgetDWH.h"
#include "widgets/KDXPopupReadout.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "framework/KDXMenu.h"
#include "console/KDXInsetNamePlaque.h"
#include "console/KDXRoundedAlphaBevel.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXTRV2DiagramButton.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/cf/CFBundle.h"
#include "widgets/KDXAlphaBevel.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "platform/carbon/Resources.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

std::string Labelled(KDXLabeler labeler, double value) {
  char text[64];
  long length = 0;
  labeler(nullptr, value, text, length);
  return std::string(text) + "|" + std::to_string(length);
}

// Two lowercase digits per byte, so "-6" becomes 2d36. This keeps the tab-separated report
// readable whatever bytes a formatter emits, including ones that are not valid UTF-8.
std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  // The loop variable must be unsigned: a plain char of 0xB5 could be negative and would be
  // widened to ffffffb5, which does not fit the two digits wanted.
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// Works in two passes. First each formatter is run over a grid of inputs, the results go to a
// temporary file and a Python script judges them by its exit status; then literal cases pin the
// exact texts and numbers, so a mistake shared with the script would still show.
TEST(Formatters, AgreeWithPythonsArithmetic) {
  struct Labeler {
    const char* name;
    KDXLabeler f;
  };
  namespace console = kdx_console_text;
  // The two families share function names but not results, so the console ones carry a "console::"
  // prefix in the report. For instance 4 reads "4.00:1" from the global ratio helper and "4.0:1"
  // from the console's.
  const Labeler labelers[] = {
      {"_linValueHelper", _linValueHelper},     {"_pgaValueHelper", _pgaValueHelper},
      {"_bwValueHelper", _bwValueHelper},       {"_msValueHelper", _msValueHelper},
      {"_logValueHelper", _logValueHelper},     {"_logLabelsHelper", _logLabelsHelper},
      {"_panValueHelper", _panValueHelper},     {"_ratioValueHelper", _ratioValueHelper},
      {"_microsValueHelper", _microsValueHelper}, {"_sampValueHelper", _sampValueHelper},
      {"_freqValueHelper", _freqValueHelper},   {"console::_logValueHelper", console::_logValueHelper},
      {"console::_logLabelsHelper", console::_logLabelsHelper},
      {"console::_ratioValueHelper", console::_ratioValueHelper},
      {"console::_msValueHelper", console::_msValueHelper}, {"console::_bwValueHelper", console::_bwValueHelper}};
  // Many values sit at or beside a change of format: 999 and 1000, 9999.9 and 12500, 0.001 and
  // 0.00099999. A new threshold in a formatter needs its neighbours added here.
  const double values[] = {0.0,   1.0,     std::pow(10.0, 0.501), 0.5,    0.25,  0.75,   1e-3,   2.5e-5, 0.123456,
                           105.93, 3.1696, -1.0,                  0.0005, 0.0025, 4.0,   20.0,   100.0,  999.0,
                           1000.0, 12500.0, 9999.9,               -0.0,   44100.0, 0.00099999};
  struct Converter {
    const char* name;
    KDXTextValueConverter f;
  };
  const Converter converters[] = {{"_freqTextConverter", _freqTextConverter},
                                  {"_logTextConverter", _logTextConverter},
                                  {"_msTextConverter", _msTextConverter},
                                  {"_panTextConverter", _panTextConverter},
                                  {"_sampTextConverter", _sampTextConverter},
                                  {"_ratioTextConverter", _ratioTextConverter},
                                  {"console::_freqTextConverter", console::_freqTextConverter},
                                  {"console::_logTextConverter", console::_logTextConverter},
                                  {"console::_msTextConverter", console::_msTextConverter},
                                  {"console::_ratioTextConverter", console::_ratioTextConverter}};
  // Infinity appears in two encodings, the three UTF-8 bytes E2 88 9E and the single byte B0, each
  // with and without the space, because the two converter families do not accept the same ones.
  const char* texts[] = {"1.5k", "20m",  "2M",     "- \xE2\x88\x9E", "-\xE2\x88\x9E", "-6",   "r50", "L100", "l25",
                         "0",    "R0",   "20 ms",  "1.5kHz",         "3 mk",          "12.5", "",    "abc",  "1e3",
                         "-1.5", "  7k", "2e-3m",  "10",             "10m",           "1k5",  "2kk", "1.5M", "2.5k",
                         "1M",   "-\xB0", "- \xB0", "4:1",           "20.0:1"};
  // The process id keeps test processes running at the same time from writing over each other's
  // report.
  const std::string path = (std::filesystem::temp_directory_path() / ("formatters-" + std::to_string(getpid()))).string();
  {
    // The stream lives in its own block so that it is flushed and closed before the script opens
    // the file; without the braces Python could read a truncated report.
    std::ofstream out(path);
    for (const Labeler& l : labelers)
      for (double v : values) {
        // The name match covers both the global and the console:: log helpers. Of the values only
        // -1.0 is dropped: -0.0 < 0 is false, so negative zero still reaches them.
        if (v < 0 && std::strstr(l.name, "_log") != nullptr) continue;  // no level below 0
        char given[40];
        // Seventeen significant digits are enough to restore the identical double, so the script
        // computes from the same input as the C++ code and not from a rounded one.
        std::snprintf(given, sizeof given, "%.17g", v);
        char text[64];
        long length = 0;
        l.f(nullptr, v, text, length);
        // One report line is name, tab, input, tab, then the text in hex, a bar and the length.
        // The script parses this layout, so both have to change together.
        out << l.name << '\t' << given << '\t' << Hex(text) << '|' << length << '\n';
      }
    for (const Converter& c : converters)
      for (const char* t : texts) {
        // The converter gets a writable copy made afresh for each call, so nothing it does to its
        // buffer can alter the text that is reported below or given to the next converter.
        std::string copy = t;
        char result[40];
        // An infinite result prints as "-inf", so the script has to accept that word as well as
        // digits.
        std::snprintf(result, sizeof result, "%.17g", c.f(nullptr, copy.data()));
        out << c.name << '\t' << Hex(t) << '\t' << result << '\n';
      }
  }
  // The shell runs the script with the report's path as its argument. Only its standard output
  // comes back through the pipe; the source root is taken from VXO_SOURCE_ROOT.
  FILE* p = popen(("/usr/bin/python3 " + std::string(std::getenv("VXO_SOURCE_ROOT")) +
                   "/src/console/tests/formatters_check.py " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string lines;
  char buffer[4096];
  // Reads until the pipe is at its end, so the script can finish writing before pclose waits for
  // it. The buffer has no terminator, hence the append by count.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) lines.append(buffer, n);
  // pclose gives the script's wait status, which is 0 only for a normal exit with code 0. What the
  // script printed becomes the failure message.
  EXPECT_EQ(pclose(p), 0) << lines;
  std::filesystem::remove(path);

  // The cases named for these formatters, spelled out.
  const struct {
    KDXLabeler f;
    double value;
    // Expected text and length in the form Labelled builds. The length counts bytes, not
    // characters: the UTF-8 minus infinity is 1 + 1 + 3 = 5, the single-byte form 3. The levels
    // are 20 log10 of the value, so 0.5 gives -6.02 and shows as -6.0.
    const char* text;
  } named[] = {{_logValueHelper, 1.0, "0.0|3"},
               {_logValueHelper, 0.5, "-6.0|4"},
               {_logValueHelper, 0.0, "- \xE2\x88\x9E|5"},
               {_logValueHelper, std::pow(10.0, 0.501), "10.0|4"},
               {_freqValueHelper, 999, "999|3"},
               {_freqValueHelper, 1000, "1.00k|5"},
               {_freqValueHelper, 12500, "12.5k|5"},
               {_microsValueHelper, -1, "Auto|4"},
               {_microsValueHelper, 0.0005, "500\xB5|4"},
               {_microsValueHelper, 0.0025, "2.5|3"},
               {_ratioValueHelper, 4, "4.00:1|6"},
               {_ratioValueHelper, 20, "20.0:1|6"},
               {_ratioValueHelper, 100, "100:1|5"},
               {console::_logValueHelper, 0.0, "- \xB0|3"},
               {console::_logValueHelper, 0.5, "-6.0|4"},
               {console::_ratioValueHelper, 4, "4.0:1|5"},
               {_panValueHelper, 0.0, "L100.0|6"},
               {_panValueHelper, 0.5, "-0-|3"},
               {_panValueHelper, 1.0, "R100.0|6"}};
  for (const auto& c : named) EXPECT_EQ(Labelled(c.f, c.value), c.text) << c.value;
  const struct {
    KDXTextValueConverter f;
    const char* text;
    // Expected value in base units. A bare number for _msTextConverter is in milliseconds, so "10"
    // is 0.01. Case matters for the frequency letters: "1.5M" multiplies by a million, "20m"
    // divides by a thousand. Pan runs from 0 to 1 with 0.5 in the middle, so "r50" is 0.5 + 50/200
    // = 0.75.
    double value;
  } read[] = {{_msTextConverter, "10", 0.01},
              {_msTextConverter, "10m", 0.01},  // "m" after the number is the unit
              {_msTextConverter, "20 ms", 0.02},
              {_freqTextConverter, "1k5", 1000},
              {_freqTextConverter, "2kk", 2000},  // only the first letter scales
              {_freqTextConverter, "1.5M", 1500000},
              {_freqTextConverter, "1.5k", 1500},
              {_freqTextConverter, "20m", 0.02},
              {_freqTextConverter, "-\xE2\x88\x9E", -HUGE_VAL},
              {_freqTextConverter, "- \xB0", -HUGE_VAL},
              {_panTextConverter, "r50", 0.75},
              {console::_freqTextConverter, "2.5k", 2500},
              {console::_freqTextConverter, "10m", 0.01},
              {console::_freqTextConverter, "1M", 1000000},
              {console::_freqTextConverter, "-\xB0", -HUGE_VAL},
              {console::_freqTextConverter, "- \xE2\x88\x9E", 0},  // the UTF-8 form is no number here
              {console::_logTextConverter, "- \xB0", 0}};
  // The comparison allows a few units in the last place for scaled results such as 20 times 0.001,
  // and two equal infinities pass it as well.
  for (const auto& c : read) {
    std::string copy = c.text;
    EXPECT_DOUBLE_EQ(c.f(nullptr, copy.data()), c.value) << c.text;
  }
  char six[] = "-6";
  // A level in decibels turns into a gain by 10^(dB/20), so -6 gives 10^-0.3, about 0.501.
  EXPECT_DOUBLE_EQ(_logTextConverter(nullptr, six), std::pow(10.0, -0.3));
  // A labeler keeps to the room it is given.
  char small[4];
  // The last argument works both ways: room for characters going in, length written coming out. It
  // leaves out the terminator, so 3 goes with a buffer of 4 and "-6.0" is cut to "-6.".
  long room = 3;
  _logValueHelper(nullptr, 0.5, small, room);
  EXPECT_EQ(room, 3);
  EXPECT_STREQ(small, "-6.");
}

// ---- the creators

struct CreatorTest : ::testing::Test {
  // gtest builds a new fixture object for each test, so every test starts with its own bench and
  // no widgets from another one.
  WidgetBench bench{400, 300};
  // Calls the creator with the bench as host and casts the result to the expected class. Null
  // therefore means either that nothing was made or that the widget is of another type, and one
  // null check covers both.
  template <class W>
  W* Make(KDXWidgetCreator creator, void* params, const char* label = "Trim",
          KDXRect bounds = KDXRect(10, 10, 60, 90)) {
    KDXWidget* w = creator(bounds, KDXString(label), &bench, params);
    return dynamic_cast<W*>(w);
  }
};

// Without a block the knob falls back to a linear 0 to 30 range in steps of 0.05; with one, the
// range, scale, labeler and converter come from the block. The limits are compared with the block
// itself, so editing its range does not break the test.
TEST_F(CreatorTest, KnobsTakeTheirBlockOrTheDefaultRange) {
  auto* plain = Make<KDXKnobWidget>(KDXKnobCreator, nullptr, "Sample");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->fMin, 0.0);
  EXPECT_EQ(plain->fMax, 30.0);
  EXPECT_EQ(plain->fQuantum, 0.05);
  EXPECT_EQ(plain->QueryValue(), 0.0);
  EXPECT_EQ(plain->fScaleType, kKDXLinearScale);
  EXPECT_EQ(plain->fLabeler, _linValueHelper);
  EXPECT_EQ(plain->fShowValue, 1);
  EXPECT_EQ(plain->fInsetReadout, 1);
  // 40 is above the default maximum, so the knob is expected to hold 30 instead of the value it
  // was given.
  plain->SetValue(40.0, 0);
  EXPECT_EQ(plain->QueryValue(), 30.0);
  EXPECT_EQ(plain->fStyle, KDXKnobWidget::kDrawnKnob);

  auto* trim = Make<KDXKnobWidget>(KDXKnobCreator, &gVxoInGain);
  ASSERT_NE(trim, nullptr);
  EXPECT_EQ(trim->fMin, gVxoInGain.minimum);
  EXPECT_EQ(trim->fMax, gVxoInGain.maximum);
  EXPECT_EQ(trim->fScaleType, kKDXExponentialScale);
  EXPECT_NEAR(trim->fScaleFactor, std::pow(10.0, 1.01), 1e-12);
  EXPECT_EQ(trim->fLabeler, _logValueHelper);
  EXPECT_EQ(trim->fTextValueConverter, _logTextConverter);
  EXPECT_EQ(trim->fHasFiducial, 1);
  EXPECT_EQ(trim->fFiducialValue, 1.0);
  EXPECT_EQ(trim->fDotColor.green, 0xFFFF);
  EXPECT_EQ(trim->fDotColor.red, 0);
  EXPECT_EQ(trim->fInsetReadout, 1);
  EXPECT_DOUBLE_EQ(trim->QueryValue(), 1.0);
}

TEST_F(CreatorTest, FadersTakeTheirBlockAndTheDefaultThumb) {
  auto* fader = Make<KDXMeteredFaderWidget>(KDXFaderCreator, &gVxoFader, "MixLvl", KDXRect(10, 10, 80, 250));
  ASSERT_NE(fader, nullptr);
  EXPECT_EQ(fader->QueryNumberOfMeters(), 2);
  EXPECT_EQ(fader->fIndicatorInfo.KDXAbstractResource::QueryId(), 4112);
  // 10^0.501 is about 3.1696, or 10.02 dB, a little above the +10 dB mark.
  EXPECT_DOUBLE_EQ(fader->fMax, std::pow(10.0, 0.501));
  EXPECT_EQ(fader->fScaleFactor, 1024.0);
  // The scale starts at 10^-3.5, which is -70 dB, and the step of 10^0.5 is a ratio of 10 dB.
  // Eight steps lead to 10^0.5, about 3.162, just inside the maximum of 3.1696.
  EXPECT_DOUBLE_EQ(fader->fCalibrationFiducial, std::pow(10.0, -3.5));
  EXPECT_DOUBLE_EQ(fader->fCalibrationStep, std::pow(10.0, 0.5));
  EXPECT_EQ(fader->fTicksPerStep, 10.0);
  EXPECT_EQ(fader->fLabelHelper, _logLabelsHelper);
  EXPECT_EQ(fader->fLabeler, _logValueHelper);
  EXPECT_EQ(fader->fDrawCalibration, 1);
  EXPECT_EQ(fader->fShowValue, 1);
  EXPECT_EQ(fader->fFiducialValue, 1.0);
  EXPECT_EQ(fader->fInsetReadout, 1);
  ASSERT_NE(fader->fCustomFont, nullptr);
  EXPECT_TRUE(fader->fCustomFont->IsCondensed());
  EXPECT_EQ(fader->fCustomFont->GetSize(), gStandardGUIFontSize);
  EXPECT_STREQ(fader->fName.GetStorage(), "MixLvl");  // not localized

  // Works on a copy, so the shared block keeps its indicator id for other tests. An id of 0
  // selects the default thumb, 4112.
  KDXParameterControlBlock noThumb = gVxoStereoMasterFader;
  noThumb.indicatorId = 0;
  auto* master = Make<KDXMeteredFaderWidget>(KDXFaderCreator, &noThumb, "Mstr", KDXRect(10, 100, 170, 250));
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->fIndicatorInfo.KDXAbstractResource::QueryId(), 4112);
  // Creators that need a block make nothing without one.
  const long widgets = bench.QueryNumberOfWidgets();
  EXPECT_EQ(KDXFaderCreator(KDXRect(0, 0, 10, 10), KDXString("x"), &bench, nullptr), nullptr);
  EXPECT_EQ(KDXPopupReadoutCreator(KDXRect(0, 0, 10, 10), KDXString("x"), &bench, nullptr), nullptr);
  EXPECT_EQ(KDXRadioButtonBarCreator(KDXRect(0, 0, 10, 10), KDXString("x"), &bench, nullptr), nullptr);
  // The unchanged count shows more than the null results do: no widget was added to the bench
  // before the creator gave up.
  EXPECT_EQ(bench.QueryNumberOfWidgets(), widgets);
}

TEST_F(CreatorTest, LabelsMetersReadoutsButtonsAndTheRest) {
  auto* caption = Make<KDXCSLabelWidget>(KDXLabelCreator, &gBoxInfoLabels, "S/N");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->fScaleFont, 1);
  EXPECT_EQ(caption->fBold, 1);
  EXPECT_EQ(caption->fInset, 0);
  EXPECT_EQ(caption->fJustification, -1);
  auto* plain = Make<KDXCSLabelWidget>(KDXLabelCreator, nullptr, "Plain");
  EXPECT_EQ(plain->fScaleFont, 1);
  EXPECT_EQ(plain->fBold, 1);
  EXPECT_EQ(Make<KDXCSLabelWidget>(KDXLabelCreator, &gDriverInfoData)->fJustification, 1);

  // Both fields set turn on the gain reduction and the threshold indicator. Peak-only is expected
  // with this block and without any, so it does not depend on the block.
  KDXMeterBlock reduction{1, 1};
  auto* meter = Make<KDXMeterWidget>(KDXMeterCreator, &reduction);
  ASSERT_NE(meter, nullptr);
  EXPECT_TRUE(meter->QueryMeter()->fGainReduction);
  EXPECT_TRUE(meter->QueryMeter()->fThresholdIndicator);
  EXPECT_TRUE(meter->QueryMeter()->fPeakOnly);
  EXPECT_EQ(meter->fOwnsMeterData, 1);
  auto* plainMeter = Make<KDXMeterWidget>(KDXMeterCreator, nullptr);
  ASSERT_NE(plainMeter, nullptr);
  EXPECT_FALSE(plainMeter->QueryMeter()->fGainReduction);
  EXPECT_TRUE(plainMeter->QueryMeter()->fPeakOnly);
  EXPECT_NE(Make<KDXMeterCalibrationWidget>(KDXMeterCalibrationCreator, nullptr), nullptr);

  // A readout's menu: the resource of the block's id, or an empty menu of that id.
  auto menuOf = [](KDXPopupReadout* r) { return GetMenuID(r->QueryPopupMenu()->QueryMenu()->QueryMenuRef()); };
  EXPECT_EQ(menuOf(Make<KDXPopupReadout>(KDXPopupReadoutCreator, &gClockSourceParams)), 4064);
  EXPECT_EQ(menuOf(Make<KDXPopupReadout>(KDXPopupReadoutCreator, &gMatrixRouteParams)), 4073);

  // A creator's params are a plain void pointer, so the colour's const has to be cast away to pass
  // it. A null pointer means no master colour, as the last check of this group shows.
  auto* glossy = Make<KDXGlossyTrackedButton>(KDXGlossyButtonCreator, const_cast<RGBColor*>(&gYellow), "Phantom");
  EXPECT_EQ(glossy->fAutoTint, 1);
  EXPECT_EQ(glossy->fHasMasterColor, 1);
  EXPECT_EQ(glossy->fMasterColor.green, 0xBFFF);
  EXPECT_EQ(Make<KDXGlossyTrackedButton>(KDXGlossyButtonCreator, nullptr)->fHasMasterColor, 0);

  EXPECT_NE(Make<KDXInsetNamePlaque>(KDXInsetNamePlaqueCreator, nullptr), nullptr);
  EXPECT_NE(Make<KDXRoundedAlphaBevel>(KDXBevelCreator, nullptr), nullptr);
  EXPECT_NE(Make<KDXAlphaDivider>(KDXDividerCreator, nullptr), nullptr);
  EXPECT_NE(Make<KDXMatrixWidgetDWH>(KDXRoutingMatrixCreator, nullptr), nullptr);
  auto* diagram = Make<KDXTRV2DiagramButton>(KDXTRV2BlockDiagramCreator, nullptr);
  ASSERT_NE(diagram, nullptr);
  // The diagram starts hidden, so code that wants it on screen has to show it first.
  EXPECT_EQ(diagram->fVisible, 0);
}

TEST_F(CreatorTest, TabStripsAndViewBarsNameTheirTabsFromTheirLists) {
  // The two creators take their lists at different levels: the tab strip gets the array of names
  // itself, the button bar the address of a pointer to such an array. Swapping the forms still
  // compiles, since both become void pointers.
  auto* mixes = Make<KDXRoundedAlphaTabbedBevel>(KDXTabbedBevelCreator, gMixTabNames, "mtab");
  ASSERT_NE(mixes, nullptr);
  EXPECT_EQ(mixes->QueryNumberOfTabs(), 16);
  EXPECT_STREQ(mixes->QueryNthTabName(15).GetStorage(), "Bus 16");
  auto* none = Make<KDXRoundedAlphaTabbedBevel>(KDXTabbedBevelCreator, nullptr, "btab");
  EXPECT_EQ(none->QueryNumberOfTabs(), 0);
  auto* panes = Make<KDXRadioButtonBar>(KDXRadioButtonBarCreator, &gButtonBarNames, "btnb");
  ASSERT_NE(panes, nullptr);
  EXPECT_EQ(panes->QueryNumberOfTabs(), 3);
  EXPECT_STREQ(panes->QueryNthTabName(0).GetStorage(), "Analog I/O Control");
  // An empty list differs from no block. Here params points to a null list and a bar with no tabs
  // is made, whereas null params make the bar's creator return nothing.
  const char** empty = nullptr;
  EXPECT_EQ(Make<KDXRadioButtonBar>(KDXRadioButtonBarCreator, &empty, "btnb")->QueryNumberOfTabs(), 0);
}

// Labels and the view bar's names go through the "UI" table; the tab
// strip's names do not.
TEST_F(CreatorTest, LabelsAndBarNamesAreLocalizedTabNamesAreNot) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("creators-ui-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the table is complete on disk
  // before any lookup. "Bus 1" is in it on purpose: a tab strip that went through the table would
  // show "B1".
  std::ofstream(folder + "/UI.strings") << "\"Trim\" = \"Gain\";\n\"Recording\" = \"Record\";\n\"Bus 1\" = \"B1\";\n";
  const char* before = std::getenv("VXO_RESOURCES");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::string saved = before ? before : "";
  setenv("VXO_RESOURCES", folder.c_str(), 1);
  // Tables already loaded have to be dropped after the variable changes, or lookups could still be
  // answered from the earlier folder.
  vxo::cf::ForgetStringsTables();
  auto* knob = Make<KDXKnobWidget>(KDXKnobCreator, &gVxoInGain, "Trim");
  auto* label = Make<KDXCSLabelWidget>(KDXLabelCreator, nullptr, "Trim");
  auto* glossy = Make<KDXGlossyTrackedButton>(KDXGlossyButtonCreator, nullptr, "Trim");
  auto* plaque = Make<KDXInsetNamePlaque>(KDXInsetNamePlaqueCreator, nullptr, "Trim");
  auto* bar = Make<KDXRadioButtonBar>(KDXRadioButtonBarCreator, &gButtonBarNames, "btnb");
  auto* tabs = Make<KDXRoundedAlphaTabbedBevel>(KDXTabbedBevelCreator, gMixTabNames, "mtab");
  // An unset variable and an empty one are different states, so the variable is removed again if
  // it was not there before.
  if (before)
    setenv("VXO_RESOURCES", saved.c_str(), 1);
  else
    unsetenv("VXO_RESOURCES");
  // Forgets the test's own table too, so that later tests do not get "Gain" for "Trim". The
  // widgets keep the names they were made with, which is why they can be checked after the folder
  // is gone.
  vxo::cf::ForgetStringsTables();
  std::filesystem::remove_all(folder);
  EXPECT_STREQ(knob->fName.GetStorage(), "Gain");
  EXPECT_STREQ(label->fName.GetStorage(), "Gain");
  EXPECT_STREQ(glossy->fName.GetStorage(), "Gain");
  // The plaque shows its label as given even though the table has an entry for "Trim".
  EXPECT_STREQ(plaque->fName.GetStorage(), "Trim");
  EXPECT_STREQ(bar->QueryNthTabName(2).GetStorage(), "Record");
  // A name with no entry in the table comes back unchanged.
  EXPECT_STREQ(bar->QueryNthTabName(0).GetStorage(), "Analog I/O Control");
  EXPECT_STREQ(tabs->QueryNthTabName(0).GetStorage(), "Bus 1");
}

// ---- a gallery of the console's widgets in a DITL pane of the test's own

const char kGallery[] = R"(
resource 'DITL' 9630
i16 7
u32 0
i16 10 10 30 414
u8 8
pstring "btab"
align 2
u32 0
i16 40 10 60 310
u8 8
pstring "btnb"
align 2
u32 0
i16 70 10 170 200
u8 8
pstring "bvl2"
align 2
u32 0
i16 80 20 96 120
u8 8
pstring "nam1"
align 2
u32 0
i16 100 20 160 80
u8 8
pstring "ign1"
align 2
u32 0
i16 70 210 166 386
u8 8
pstring "blkd"
align 2
u32 0
i16 180 10 200 414
u8 8
pstring "mtab"
align 2
u32 0
i16 210 10 230 120
u8 8
pstring "diL1"
align 2
end
)";

// The null pointer ends the list; the tab count of 4 comes from finding it, as no count is passed.
const char* gGalleryBoxes[] = {"Box 1", "Box 2", "Box 3", "Box 4", nullptr};

// Each row ties a four-character code from the DITL text to a creator, its label and its params.
// The row with code 0 ends the table and has to stay last.
KDXWidgetDescriptor gGalleryTable[] = {
    {'btab', KDXTabbedBevelCreator, "", gGalleryBoxes},
    {'btnb', KDXRadioButtonBarCreator, "", &gButtonBarNames},
    {'bvl2', KDXBevelCreator, "", nullptr},
    {'nam1', KDXInsetNamePlaqueCreator, "Analog 1", nullptr},
    {'ign1', KDXKnobCreator, "Trim", &gVxoInGain},
    {'blkd', KDXTRV2BlockDiagramCreator, "", nullptr},
    {'mtab', KDXTabbedBevelCreator, "", gMixTabNames},
    {'diL1', KDXLabelCreator, "Locked", &gBoxInfoData},
    {0, nullptr, nullptr, nullptr}};

TEST(Gallery, ADITLPaneMakesEveryConsoleWidgetFromItsTable) {
  // A static initialised by a lambda, so the resource file is opened once per process even when
  // the test is repeated.
  static const SInt16 file = [] {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("Gallery-" + std::to_string(getpid()) + ".rsrc.txt")).string();
    std::ofstream(path) << kGallery;
    const SInt16 ref = vxo::OpenResourceFile(path.c_str());
    // The text file is only needed while it is being opened; the pane below finds its DITL through
    // the open reference.
    std::filesystem::remove(path);
    return ref;
  }();
  ASSERT_NE(file, -1);
  KDXDITLWidgetHost pane(9630, gGalleryTable);
  // A DITL stores its item count less one, so the 7 at the head of the gallery text stands for
  // eight items, each with a row in the table.
  EXPECT_EQ(pane.QueryNumberOfMadeWidgets(), 8);
  auto* boxes = dynamic_cast<KDXRoundedAlphaTabbedBevel*>(pane.FindWidget('btab'));
  ASSERT_NE(boxes, nullptr);
  EXPECT_EQ(boxes->QueryNumberOfTabs(), 4);
  EXPECT_NE(dynamic_cast<KDXRadioButtonBar*>(pane.FindWidget('btnb')), nullptr);
  EXPECT_NE(dynamic_cast<KDXRoundedAlphaBevel*>(pane.FindWidget('bvl2')), nullptr);
  EXPECT_NE(dynamic_cast<KDXInsetNamePlaque*>(pane.FindWidget('nam1')), nullptr);
  auto* diagram = dynamic_cast<KDXTRV2DiagramButton*>(pane.FindWidget('blkd'));
  ASSERT_NE(diagram, nullptr);
  EXPECT_EQ(diagram->fVisible, 0);
  EXPECT_EQ(dynamic_cast<KDXRoundedAlphaTabbedBevel*>(pane.FindWidget('mtab'))->QueryNumberOfTabs(), 16);
  // Drawn into the pane's backing: the box tabs' band and the plate.
  ASSERT_EQ(pane.IsFrozen(), 0);
  pane.DrawWidgets();
  // The arguments are horizontal, then vertical. The tab strip's item starts at 10, 10, so 60, 11
  // lies one row below its top edge and well inside the first tab.
  const UInt32 tab = vxo::qd::PortPixel(pane.QueryBacking()->GetTheGWorld(), 60, 11);
  EXPECT_EQ(tab, 0x888888u);  // the group box's top edge over the selected tab
  // The plate's rectangle is asked of the widget, so the probe follows the plate if its layout
  // inside the item changes.
  const KDXRect plate = dynamic_cast<KDXInsetNamePlaque*>(pane.FindWidget('nam1'))->QueryPlateRect();
  ASSERT_FALSE(plate.IsEmpty()) << plate.top << " " << plate.left << " " << plate.right << " " << plate.bottom;
  EXPECT_EQ(vxo::qd::PortPixel(pane.QueryBacking()->GetTheGWorld(), SInt16(plate.left + 1), SInt16(plate.top + 1)),
            0u);
  // The view bar drawn before it leaves the pane's clip as it was: the
  // plate below it is painted.
  pane.FocusBacking();
  // GetClip copies the current port's clip into a region that must already exist, and the port is
  // the pane's backing only between FocusBacking and UnfocusBacking. The bounds are copied out
  // before the region is disposed of.
  RgnHandle clip = NewRgn();
  GetClip(clip);
  Rect box;
  GetRegionBounds(clip, &box);
  DisposeRgn(clip);
  pane.UnfocusBacking();
  EXPECT_LE(box.top, 0);
  // 230 is the bottom of the lowest item in the DITL, so a clip reaching that far still covers
  // every widget vertically.
  EXPECT_GE(box.bottom, 230);
  // A click on the third box tab selects it.
  EXPECT_EQ(pane.HitTestWidgets(nullptr, KDXPoint(10 + 250, 18)), 0);
  // Tabs count from 0. The strip runs from 10 to 414, so a quarter is 101 wide and the click at
  // 260 falls in the third, 212 to 313, which is index 2.
  EXPECT_EQ(boxes->QueryCurrentTab(), 2);
}

}  // namespace
