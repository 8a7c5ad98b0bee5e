// The zororida and spectral distribution panels: parameters (a table of
// codes, channel selection and masks, wrong sizes), banding modes, the
// snapshots they hand to the dialog, and a live spectrum of a 1 kHz sine
// through the Fourier tracker drawn on the bench, its peak found by numpy.
#include "analyser/KDXZororidaPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/KDXSpectralDistributionPanel.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/tests/AnalyserTestSupport.h"
#include "framework/KDXLinkServer.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/KDXStandardDialogs.h"
#include "platform/carbon/Dialogs.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace {

struct RecordingClient : KDXBasicDataClient {
  std::vector<unsigned long> masks;
  int refreshes = 0;
  void SetMask(unsigned long mask) override {
    KDXBasicDataClient::SetMask(mask);
    masks.push_back(mask);
  }
  void RefreshClient() override { ++refreshes; }
};

struct RecordingRack : KDXRack {
  int changes = 0;
  void PanelChanged(KDXPanel*) override { ++changes; }
};

// A panel whose fields the tests fill and read.
template <class Base>
struct TestPanel : Base {
  using Base::Base;
  int updates = 0;
  void UpdatePanel(int) override { ++updates; }
  using Base::fAlpha;
  using Base::fAverage1;
  using Base::fAverage2;
  using Base::fChanged;
  using Base::fChannel1;
  using Base::fChannel2;
  using Base::fColors;
  using Base::fLinearAveraging;
  using Base::fMxNf;
  using Base::fMxNp;
  using Base::fPeak1;
  using Base::fPeak2;
  using Base::fPowerReference;
  using Base::fPowerReferenceFactor;
  using Base::fSecondChannelAnalysed;
  using Base::fShow;
  using Base::fSumMode;
  using Base::fZororida1;
  using Base::fZororida2;
  using Base::fSumZororida;
  using Base::fBandWidth;
  using Base::fBanded;
};
using Zororida = TestPanel<KDXZororidaPanel>;
using Distribution = TestPanel<KDXSpectralDistributionPanel>;

template <class T>
void Send(KDXSpectralPanelBase& panel, UInt32 code, T value, UInt32 size = sizeof(T)) {
  const KDXParameterInfoTuple t{code, size, &value};
  panel.DoHandleParameterUpdate(t);
}

// What the dialog was offered, with the six curves it took.
struct Offer {
  std::string name1, name2;
  int boxes[6] = {};
  std::vector<float> curves[6];
  bool taken = false;
};
Offer gOffer;

void RecordOffer(KDXSpectralPanelBase* panel, const KDXString& name1, const KDXString& name2, int c10, int c11,
                 int c12, int c13, int c14, int c15) {
  gOffer = Offer();
  gOffer.taken = true;
  gOffer.name1 = name1.GetStorage();
  gOffer.name2 = name2.GetStorage();
  const int boxes[6] = {c10, c11, c12, c13, c14, c15};
  std::memcpy(gOffer.boxes, boxes, sizeof boxes);
  float* arrays[6] = {panel->QueryInstantaneousSnap1(), panel->QueryAverageSnap1(), panel->QueryPeakSnap1(),
                      panel->QueryInstantaneousSnap2(), panel->QueryAverageSnap2(), panel->QueryPeakSnap2()};
  EXPECT_EQ(panel->QueryInstantaneousSnap1(), nullptr);  // handed over once
  for (int i = 0; i < 6; ++i) {
    gOffer.curves[i].assign(arrays[i], arrays[i] + panel->QuerySnapSize());
    delete[] arrays[i];
  }
}

const char* LeftRight(long n) { return n == 1 ? "L" : n == 2 ? "R" : nullptr; }

// An analyser of four channels at 44.1 kHz.
struct PanelTest : ::testing::Test {
  analyser_test::Hub hub;
  RecordingClient client;
  RecordingRack rack;
  void SetUp() override {
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 8L, 4L, 0), nullptr);
    gSpecSnapshotDialogProc = RecordOffer;
    gAnalyzerChannelNameProc = LeftRight;
    gOffer = Offer();
  }
  void TearDown() override {
    gSpecSnapshotDialogProc = nullptr;
    gAnalyzerChannelNameProc = nullptr;
  }
};

}  // namespace

TEST_F(PanelTest, ChannelParametersSetTheMask) {
  Zororida panel(&client, &rack, 1);
  // -1 leaves the mask alone.
  Send<SInt16>(panel, 'chn1', -1);
  EXPECT_EQ(panel.fChannel1, -1);
  EXPECT_TRUE(client.masks.empty());
  EXPECT_EQ(rack.changes, 0);
  Send<SInt16>(panel, 'chn1', 3);
  EXPECT_EQ(panel.fChannel1, 3);
  ASSERT_EQ(client.masks.size(), 1u);
  EXPECT_EQ(client.masks.back(), 0b100u);
  EXPECT_EQ(rack.changes, 1);
  // A second channel among the analyser's: analysed.
  Send<SInt16>(panel, 'chn2', 2);
  EXPECT_EQ(panel.fChannel2, 2);
  EXPECT_TRUE(panel.fSecondChannelAnalysed);
  EXPECT_EQ(client.masks.back(), 0b110u);
  // The current value again: applied again, the mask recomputed.
  const size_t before = client.masks.size();
  Send<SInt16>(panel, 'chn2', 2);
  EXPECT_EQ(client.masks.size(), before + 1);
  EXPECT_EQ(client.masks.back(), 0b110u);
  // Beyond the analyser's channels: not analysed, no bit.
  Send<SInt16>(panel, 'chn2', 9);
  EXPECT_FALSE(panel.fSecondChannelAnalysed);
  EXPECT_EQ(client.masks.back(), 0b100u);
  // With curves held the client is asked to refresh.
  EXPECT_EQ(client.refreshes, 0);
  panel.SetAnalysisLength(16);
  Send<SInt16>(panel, 'chn1', 1);
  EXPECT_EQ(client.refreshes, 1);
  // Neither channel code updates the panel.
  EXPECT_EQ(panel.updates, 0);
}

TEST_F(PanelTest, OtherParametersByCodeAndSize) {
  Zororida panel(&client, &rack, 1);
  const RGBColor blue{0, 0, 0xFFFF};
  Send(panel, 'nwc2', blue);
  EXPECT_EQ(panel.fColors[KDXSpectralPanelBase::kShowNow2].blue, 0xFFFF);
  EXPECT_EQ(panel.updates, 1);
  Send<SInt32>(panel, 'shM1', 0);
  EXPECT_EQ(panel.fShow[KDXSpectralPanelBase::kShowPeak1], 0);
  Send<SInt16>(panel, 'sa2M', -2);
  EXPECT_EQ(panel.fSumMode, -2);
  Send(panel, 'avgR', 0.75);
  EXPECT_EQ(panel.fAlpha, 0.75);
  panel.fChanged = 0;
  Send(panel, 'mxNf', 12000.0);
  EXPECT_EQ(panel.fMxNf, 12000.0);
  EXPECT_EQ(panel.fChanged, 1);
  Send<SInt32>(panel, 'pink', 1);
  EXPECT_TRUE(panel.QueryUnderlaysChanged());
  EXPECT_EQ(panel.updates, 6);
  // A wrong size stores nothing, but the panel still updates.
  Send<SInt32>(panel, 'avgR', 7);
  EXPECT_EQ(panel.fAlpha, 0.75);
  EXPECT_EQ(panel.updates, 7);
  // A code the panel does not know: nothing at all.
  Send<SInt32>(panel, 'zzzz', 1);
  EXPECT_EQ(panel.updates, 7);
}

TEST_F(PanelTest, BinningModes) {
  Zororida panel(&client, &rack, 1);
  panel.SetBinningMode(3);
  EXPECT_DOUBLE_EQ(panel.fBandWidth, 1.0 / 3);
  EXPECT_TRUE(panel.fBanded);
  // The same mode again does nothing.
  panel.fBanded = 0;
  panel.SetBinningMode(3);
  EXPECT_FALSE(panel.fBanded);
  // 7: one value per bin, the band width kept.
  panel.SetBinningMode(7);
  EXPECT_FALSE(panel.fBanded);
  EXPECT_DOUBLE_EQ(panel.fBandWidth, 1.0 / 3);
  struct Case {
    SInt32 mode;
    double width;
    SInt32 banded;
  } cases[] = {{1, 1, 1}, {2, 0.5, 1}, {4, 1.0 / 6, 1}, {5, 1.0 / 12, 1}, {6, 1.0 / 24, 1}, {0, 1.0 / 24, 1},
               {9, 1.0 / 24, 1}, {7, 1.0 / 24, 0}};
  for (const Case& c : cases) {
    Send<SInt32>(panel, 'octM', c.mode);
    EXPECT_EQ(panel.QueryBinningMode(), c.mode);
    EXPECT_DOUBLE_EQ(panel.fBandWidth, c.width) << c.mode;
    EXPECT_EQ(panel.fBanded, c.banded) << c.mode;
  }
}

TEST_F(PanelTest, MaximumPowerSnapsToAWholeDecibel) {
  Zororida panel(&client, &rack, 1);
  panel.SetAnalysisLength(8192);
  panel.fPowerReferenceFactor = 0.5;
  const double reference = panel.fPowerReference * 0.5;
  EXPECT_NEAR(panel.fPowerReference, 16777134.0, 1.0);
  Send(panel, 'mxNp', reference * std::pow(10.0, 0.347));  // 3.47 dB
  EXPECT_NEAR(panel.fMxNp / reference, std::pow(10.0, 0.3), 1e-9);
  Send(panel, 'mxNp', reference * std::pow(10.0, -2.06));  // -20.6 dB
  EXPECT_NEAR(panel.fMxNp / reference, std::pow(10.0, -2.1), 1e-9);
  // No decibels in 0: not taken.
  Send(panel, 'mxNp', 0.0);
  EXPECT_NEAR(panel.fMxNp / reference, std::pow(10.0, -2.1), 1e-9);
}

TEST_F(PanelTest, SnapshotLabelsBySumMode) {
  struct Case {
    SInt32 mode;
    const char* label;
  } cases[] = {{0, "n/c"},   {1, "R"},     {2, "L+R"}, {3, "L+R-3dB"}, {4, "L*R"}, {5, "sqrt(L*R)"},
               {6, "    "}, {-1, "    "}};
  for (const Case& c : cases) {
    Zororida panel(&client, &rack, 1);
    panel.SetSumChannel(2);
    panel.SetAnalysisLength(8);
    panel.fSumMode = c.mode;
    panel.TakeSnapshot();
    ASSERT_TRUE(gOffer.taken);
    EXPECT_EQ(gOffer.name1, "L");
    EXPECT_EQ(gOffer.name2, c.label) << c.mode;
    // Without a second trace (sum mode 0) its three snapshots are not offered.
    const int second = c.mode != 0;
    EXPECT_EQ(gOffer.boxes[3], second);
    EXPECT_EQ(gOffer.boxes[0], 1);
  }
}

// The curves offered, by each panel's rules: averages from the
// accumulators, peaks copied, instantaneous from every other value.
TEST_F(PanelTest, SnapshotCurvesOfBothPanels) {
  for (bool distribution : {false, true}) {
    std::unique_ptr<KDXSpectralPanelBase> owner;
    auto fill = [&](auto* p) {
      owner.reset(p);
      p->SetSumChannel(2);
      p->SetAnalysisLength(8);
      p->fAlpha = 0.9;
      p->fSumMode = 3;
      for (int i = 0; i < 4; ++i) {
        p->fAverage1[i] = 20;  // log averaging: 10^(0.1 x 20) = 100
        p->fAverage2[i] = 10;
        p->fPeak1[i] = 5.0f + float(i);
        p->fPeak2[i] = 6.0f;
        p->fZororida1[2 * i] = 1.0f + float(i);
        p->fZororida1[2 * i + 1] = -7;  // the phase, not taken
        p->fZororida2[2 * i] = 2.0f;
        p->fSumZororida[2 * i] = 3.0f;
      }
      p->fShow[KDXSpectralPanelBase::kShowAverage2] = 0;
    };
    if (distribution)
      fill(new Distribution(&client, &rack, 1));
    else
      fill(new Zororida(&client, &rack, 1));
    owner->TakeSnapshot();
    ASSERT_TRUE(gOffer.taken) << distribution;
    const std::vector<float>* c = gOffer.curves;
    ASSERT_EQ(c[0].size(), 4u);
    EXPECT_NEAR(c[1][0], 100.0f, 1e-3);
    EXPECT_NEAR(c[4][2], 10.0f, 1e-4);
    EXPECT_EQ(c[2][3], 8.0f);
    EXPECT_EQ(c[5][1], 6.0f);
    EXPECT_EQ(c[0][2], 3.0f);
    // The zororida panel's second trace is the sum; the distribution's channel 2.
    EXPECT_EQ(c[3][0], distribution ? 2.0f : 3.0f);
    EXPECT_EQ(gOffer.boxes[4], 0);  // its show flag
    gOffer = Offer();
  }
  // Linear averaging: (1 - alpha) x the accumulator.
  Zororida panel(&client, &rack, 1);
  panel.SetAnalysisLength(4);
  panel.fLinearAveraging = 1;
  panel.fAlpha = 0.75;
  panel.fAverage1[1] = 8;
  panel.TakeSnapshot();
  EXPECT_EQ(gOffer.curves[1][1], 2.0f);
}

TEST_F(PanelTest, TheDistributionPanelsOwnParameterRules) {
  Distribution panel(&client, &rack, 1);
  // The current channel: nothing (the zororida panel recomputes the mask).
  Send<SInt16>(panel, 'chn1', 1);
  EXPECT_TRUE(client.masks.empty());
  Zororida zororida(&client, &rack, 1);
  Send<SInt16>(zororida, 'chn1', 1);
  EXPECT_EQ(client.masks.size(), 1u);
  client.masks.clear();
  Send<SInt16>(panel, 'chn1', -1);
  EXPECT_EQ(panel.fChannel1, -1);
  EXPECT_TRUE(client.masks.empty());
  Send<SInt16>(panel, 'chn1', 2);
  EXPECT_EQ(client.masks.back(), 0b10u);
  // 'chn2' with the current value changes nothing.
  Send<SInt16>(panel, 'chn2', 3);
  const size_t before = client.masks.size();
  Send<SInt16>(panel, 'chn2', 3);
  EXPECT_EQ(client.masks.size(), before);
  // Display values are stored without marking the panel changed; nothing updates it.
  panel.fChanged = 0;
  Send(panel, 'mxNf', 8000.0);
  EXPECT_EQ(panel.fMxNf, 8000.0);
  EXPECT_EQ(panel.fChanged, 0);
  Send<SInt32>(panel, 'avgR', 3);  // wrong size
  Send<SInt32>(panel, 'octM', 4);
  EXPECT_DOUBLE_EQ(panel.fBandWidth, 1.0 / 6);
  EXPECT_EQ(panel.updates, 0);
}

TEST_F(PanelTest, TheZororidaPanelIsListedByItsKind) {
  const UInt32 before = gLinkServer->QueryNumberOfLinkableObjects();
  {
    Zororida panel(&client, &rack, 3);
    ASSERT_EQ(gLinkServer->QueryNumberOfLinkableObjects(), before + 1);
    KDXLinkableObject* listed = gLinkServer->QueryNthLinkableObject(before);
    EXPECT_EQ(listed->QueryLinkKind(), 0x73707300u);
    EXPECT_NE(dynamic_cast<KDXZororidaPanel*>(listed), nullptr);
    EXPECT_EQ(panel.QueryPreferenceOffset(), 3);
    panel.UpdateUnderlays();
    EXPECT_TRUE(panel.QueryUnderlaysChanged());
  }
  EXPECT_EQ(gLinkServer->QueryNumberOfLinkableObjects(), before);
  Distribution other(&client, &rack, 1);
  EXPECT_NE(other.QueryLinkKind(), kZororidaPanelLinkKind);
}

TEST_F(PanelTest, TheOutOfMemoryMessageIsAnOKDialog) {
  vxo::answers::ClearOpenings();
  KDXPushScriptedAnswer("item 1");
  KDXMessageDialog message(kKDXOutOfMemoryDialog, 1, 0);
  ASSERT_FALSE(vxo::answers::Openings().empty());
  EXPECT_NE(vxo::answers::Openings().back().find("not enough memory to take the snapshot"), std::string::npos);
  EXPECT_EQ(message.QueryAnswer(), 1);
}

namespace {

// Draws the panel's graphical view as the rack does.
class PanelView : public KDXWidget {
 public:
  PanelView(const KDXRect& r, KDXWidgetHost* host, KDXZororidaPanel* panel)
      : KDXWidget(r, KDXString("view"), host), fPanel(panel) {}
  void Draw() override { fPanel->DrawGraphicalView(fBounds); }

 private:
  KDXZororidaPanel* fPanel;
};

}  // namespace

// A 1 kHz sine through the analyser's ring and Fourier tracker into the
// panel: its instantaneous curve's highest point is at the plotter's
// column of 1 kHz, within one bin.
TEST_F(PanelTest, ALiveSpectrumPeaksAtItsFrequency) {
  const long frames = 512, channels = 4;
  hub.driver->frames = frames;
  auto* ring = new KDXRingBuffer(kRealSample, 32L, channels, 0);
  hub.io->SetRingBuffers(ring, nullptr);
  KDXComplexFourierSink tracker(hub.io, 8, 0b1, 0, 8);  // N = 8192
  const double rate = hub.io->QueryInputSampleRate();
  ASSERT_EQ(rate, 44100.0);
  std::vector<float> block(size_t(frames * channels));
  for (long b = 0; b < 20; ++b) {
    for (long f = 0; f < frames; ++f)
      block[size_t(f * channels)] = float(std::sin(2 * M_PI * 1000.0 * double(b * frames + f) / rate));
    ring->AddBuffer(block.data(), channels);
    tracker.Sink(ring);
  }
  vxo::test::WidgetBench bench(640, 320);
  Zororida panel(&client, &rack, 1);
  Send<SInt32>(panel, 'shA1', 0);
  Send<SInt32>(panel, 'shM1', 0);
  float* spectra[1] = {nullptr};
  long count = 0;
  tracker.CopyCurrentBuffers(spectra, 0b1, count);
  ASSERT_EQ(count, 8192);
  panel.AccumulateSpectra(spectra, 1, count);
  delete[] spectra[0];
  const KDXRect area(0, 0, 640, 320);
  new PanelView(area, &bench, &panel);
  bench.DrawAll();
  const std::string png = bench.Snapshot("zororida");
  ASSERT_FALSE(png.empty());
  std::string out;
  const RGBColor& green = panel.fColors[KDXSpectralPanelBase::kShowNow1];
  ASSERT_EQ(bench.RunCheck("src/analyser/tests/trace_check.py",
                           {"highest", png, std::to_string(green.red >> 8), std::to_string(green.green >> 8),
                            std::to_string(green.blue >> 8), "0", "0", "640", "320"},
                           &out),
            0)
      << out;
  ASSERT_NE(out, "none\n");
  const int column = std::stoi(out);
  const double hertzPerBin = rate / 8192;
  EXPECT_GE(column, std::floor(panel.MapFrequencyToPixel(area, 1000 - hertzPerBin)) - 1) << out;
  EXPECT_LE(column, std::ceil(panel.MapFrequencyToPixel(area, 1000 + hertzPerBin))) << out;
}
