// The level-curve editor on the bench: which point a click, a pencil and a
// drag take (by injected events), the typed level's text, the axis labels,
// the spectrum traces and the indices outside the points.
#include "widgets/KDXZororidaEditorWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "widgets/KDXPopupEntry.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr UInt16 kCommand = 0x0100, kControl = 0x1000;

// Four points placed where the test wants them, their levels bound to
// recorded parameters "p0" ... "p3" (generic parameters 8 ... 11).
struct EditorTest : ::testing::Test {
  WidgetBench bench{420, 260, RGBColor{0x3000, 0x3000, 0x3000}};
  KDXZororidaEditorWidget* w = new KDXZororidaEditorWidget(KDXRect(10, 10, 410, 250), KDXString("Z"), &bench, 4);
  std::vector<std::unique_ptr<RecordedParameter>> params;
  void SetUp() override {
    for (int i = 0; i < 4; ++i) params.push_back(std::make_unique<RecordedParameter>(bench.Log(), "p" + std::to_string(i)));
    w->SetGenericParameterHelper(RecordedParameter::Helper, nullptr);
    for (int i = 0; i < 4; ++i) w->SetNthGenericParameterData(8 + i, params[size_t(i)].get());
    bench.DrawAll();
  }
  // Places point n at the pixel column h and the level.
  void Place(long n, double hz, double dB) {
    w->SetNthBandFrequency(n, hz);
    w->SetNthBandLevel(n, dB);
  }
  KDXPoint At(long n) const {
    const EditPoint p = w->QueryNthPoint(n);
    return KDXPoint(p.h, p.v);
  }
  // Which recorded parameters heard anything, by point.
  std::vector<int> Reported() const {
    std::vector<int> out;
    for (int i = 0; i < 4; ++i)
      if (!params[size_t(i)]->Values().empty()) out.push_back(i);
    return out;
  }
};

}  // namespace

TEST_F(EditorTest, AClickTakesTheLowerOfTwoNearPointsAndNoneFromSevenPixelsOn) {
  Place(0, 8000, -30);
  Place(1, 8000, -31);  // the same column, a pixel or two lower
  Place(2, 16000, -30);
  Place(3, 20000, -30);
  struct Case {
    SInt32 dh, dv;  // from point 0
    std::vector<int> taken;
  } cases[] = {{0, 0, {0}}, {6, 0, {0}}, {7, 0, {}}, {0, 7, {}}, {-6, -6, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dh) + "," + std::to_string(c.dv));
    for (auto& p : params) const_cast<std::vector<double>&>(p->Values()).clear();
    const KDXPoint click(At(0).h + c.dh, At(0).v + c.dv);
    const KDXPoint to(click.h, click.v + 10);
    bench.Run({Press(click), Wait(2), MoveMouse(to), Wait(3), ReleaseAt(to)});
    EXPECT_EQ(Reported(), c.taken);
  }
}

TEST_F(EditorTest, APencilSetsThePointsWithinThreePixelsAndADragClamps) {
  Place(0, 4000, -30);
  Place(1, 8000, -30);
  Place(2, 12000, -30);
  Place(3, 20000, -30);
  const SInt32 v = At(0).v;
  // Across points 0 and 1 only: 3 pixels short of point 2.
  bench.Run({Press(KDXPoint(At(0).h - 3, v + 20), kCommand), Wait(2), MoveMouse(KDXPoint(At(1).h, v + 20), kCommand),
             Wait(2), MoveMouse(KDXPoint(At(2).h - 4, v + 20), kCommand), Wait(3),
             ReleaseAt(KDXPoint(At(2).h - 4, v + 20), kCommand)});
  EXPECT_EQ(Reported(), (std::vector<int>{0, 1}));
  for (auto& p : params) const_cast<std::vector<double>&>(p->Values()).clear();
  // Dragged past either end of the plot, the level stops at +6 and -120 dB.
  const KDXRect plot = w->QueryPlotRect();
  struct Case {
    SInt32 toV;
    double level;
  } cases[] = {{plot.top - 30, KDXZororidaEditorWidget::kLevelMaximum},
               {plot.bottom + 30, KDXZororidaEditorWidget::kLevelMinimum}};
  for (const Case& c : cases) {
    const KDXPoint from = At(3), to(At(3).h, c.toV);
    bench.Run({Press(from), Wait(2), MoveMouse(to), Wait(3), ReleaseAt(to)});
    ASSERT_FALSE(params[3]->Values().empty());
    EXPECT_EQ(params[3]->Values().back(), c.level);
    EXPECT_EQ(w->QueryNthPoint(3).level, c.level);
    // The plug-in hands the level back, which places the point again.
    w->SetGenericParameterValue(8 + 3, params[3]->Values().back(), 0);
  }
}

TEST_F(EditorTest, ThePointPopupOffersTheLevelToTwoDigits) {
  Place(2, 12000, -12.3);
  struct Seen {
    std::vector<std::string> texts;
    static void Observe(const KDXRect&, const char* text, void* data) {
      static_cast<Seen*>(data)->texts.push_back(text);
    }
  } seen;
  KDXSetPopupEntryObserver(Seen::Observe, &seen);
  // Escape leaves the entry at once.
  bench.Run({Press(At(2), kControl), Key(0x35, 0x1B), Wait(3), ReleaseAt(At(2), kControl)});
  KDXSetPopupEntryObserver(nullptr, nullptr);
  ASSERT_FALSE(seen.texts.empty());
  EXPECT_EQ(seen.texts[0], "-12");
}

TEST(ZororidaLabels, FrequencyAndLevelLabels) {
  struct Case {
    double value;
    const char* frequency;
    const char* level;
  } cases[] = {{999, "999", "999"}, {1000, "1k", "1000"}, {1500, "1.5k", "1500"}, {-12.4, "-12", "-12"},
               {250.6, "251", "251"}};
  for (const Case& c : cases) {
    char text[kQVLabelSize];
    qvSEFrequencyLabeler(c.value, text);
    EXPECT_STREQ(text, c.frequency) << c.value;
    qvSEdBLinLabeler(c.value, text);
    EXPECT_STREQ(text, c.level) << c.value;
  }
}

TEST_F(EditorTest, SpectrumTracesAtTheirEndsAndBelowZero) {
  std::vector<double> complex(2048, 0.5), power(1024, 0.5);
  ZororidaParams c{w, 2048, complex.data()}, p{w, 1024, power.data()};
  const double fs = w->QuerySampleRate();
  // At the pair count / 2 - 1 the complex trace has nothing to mix: -inf.
  EXPECT_EQ(KDXZororidaEditorWidget::ZororidaTrace(1023.5 * fs / 2048, &c), -std::numeric_limits<double>::infinity());
  EXPECT_NEAR(KDXZororidaEditorWidget::ZororidaTrace(100 * fs / 2048, &c), 10 * std::log10(0.5), 1e-12);
  // The power trace from its last index on: 0 dB.
  EXPECT_EQ(KDXZororidaEditorWidget::ZororidaTrace(1023.5 * fs / 2048, &p), 0.0);
  EXPECT_NEAR(KDXZororidaEditorWidget::ZororidaTrace(100 * fs / 2048, &p), 10 * std::log10(0.25), 1e-12);
  // Below 0 Hz (a negative axis minimum) neither reads before its data.
  EXPECT_EQ(KDXZororidaEditorWidget::ZororidaTrace(-500, &c), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(KDXZororidaEditorWidget::ZororidaTrace(-500, &p), 0.0);
}

TEST_F(EditorTest, IndicesOutsideThePointsChangeNothing) {
  Place(0, 4000, -30);
  const EditPoint before = w->QueryNthPoint(0);
  for (long n : {-1L, 4L, 1000L}) {
    w->SetNthBandLevel(n, 3.0);
    w->SetNthBandFrequency(n, 100.0);
    w->SetGenericParameterValue(8 + n, 3.0, 0);
  }
  EXPECT_EQ(w->QueryPointCount(), 4);
  for (long i = 0; i < 4; ++i) EXPECT_NE(w->QueryNthPoint(i).level, 3.0) << i;
  EXPECT_EQ(w->QueryNthPoint(0).frequency, before.frequency);
  // The axis flag by truth value; a sample-rate change sets the axis up linear again, the flag kept.
  w->SetGenericParameterValue(0, 0.5, 0);
  EXPECT_TRUE(w->QueryFreqLog());
  w->SetSampleRate(48000);
  EXPECT_TRUE(w->QueryFreqLog());
}
