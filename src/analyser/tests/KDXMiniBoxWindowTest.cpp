// A spectral panel on the display tick and in its rack's windows: the
// panel's client hands the panel its two channels' spectra in the panel's
// order at the spectra's length; the rack window draws the panel in its
// frame and the mini box window follows the panel that changed, both
// looked at in the composed desktop; each of rack, panel and window may
// go first.
#include "analyser/KDXMiniBoxWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "analyser/KDXRack.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/KDXSpectralPanelClient.h"
#include "analyser/KDXZororidaPanel.h"
#include "analyser/tests/AnalyserTestSupport.h"
#include "platform/carbon/MacWindows.h"
#include "platform/display/Display.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace {

using vxo::test::WidgetBench;

template <class T>
void Send(KDXSpectralPanelBase& panel, UInt32 code, T value) {
  const KDXParameterInfoTuple t{code, UInt32(sizeof(T)), &value};
  panel.DoHandleParameterUpdate(t);
}

const char* Named(long n) {
  static const char* names[] = {"Kick", "Snare", "Vox"};
  return n >= 1 && n <= 3 ? names[n - 1] : nullptr;
}

struct CountingRack : KDXRack {
  int lives = 0;
  void DrawPanelLive(KDXPanel* panel) override {
    ++lives;
    KDXRack::DrawPanelLive(panel);
  }
};

class RackWindowsTest : public testing::Test {
 public:
  void SetUp() override {
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 4L, 4L, 0), nullptr);
    gAnalyzerChannelNameProc = Named;
  }
  void TearDown() override { gAnalyzerChannelNameProc = nullptr; }
  UInt32 Pixel(SInt32 h, SInt32 v) {
    int w = 0, hgt = 0, stride = 0;
    const UInt32* px = vxo::display::ComposeDesktop(&w, &hgt, &stride);
    if (px == nullptr || h >= w || v >= hgt) return 0;
    return px[size_t(v) * size_t(stride / 4) + size_t(h)] & 0xFFFFFF;
  }
  static UInt32 Ground() {
    RGBColor c;
    KDXZororidaPanel(nullptr, nullptr, 1).QueryGraphBackgroundColor(c);
    return WidgetBench::RGB(c);
  }

  WidgetBench bench{40, 40, WidgetBench::kNeutral, 900, 1500};  // the desktop and its snapshots
  analyser_test::Hub hub;
};

// Channel c's spectrum: DC of c, so bin 0's power is c * c.
std::vector<float> Spectrum(long c, long n) {
  std::vector<float> s(size_t(n), 0.0f);
  s[0] = float(c);
  return s;
}

TEST_F(RackWindowsTest, TheClientHandsThePanelItsChannelsInItsOwnOrder) {
  struct Case {
    SInt16 first, second;  // -1: no second channel
    float power1, power2;
  };
  for (const Case& c : {Case{3, -1, 9, 0}, {3, 1, 9, 1}, {2, 4, 4, 16}, {2, 2, 4, 4}}) {
    CountingRack rack;
    KDXSpectralTransformation spectra(4);
    KDXSpectralPanelClient client;
    KDXZororidaPanel panel(&client, &rack, 1);
    client.SetPanel(&panel);
    spectra.AddClient(&client);
    Send<SInt16>(panel, 'chn1', c.first);
    Send<SInt16>(panel, 'chn2', c.second);
    for (long n : {8L, 16L}) {  // the buffers follow the spectra's length
      std::vector<std::vector<float>> data;
      float* pointers[4];
      for (long ch = 0; ch < 4; ch++) data.push_back(Spectrum(ch + 1, n));
      for (long ch = 0; ch < 4; ch++) pointers[ch] = data[size_t(ch)].data();
      spectra.ProcessData(pointers, n, 4, 0);
      spectra.RunClients(nullptr, KDXPoint{}, nullptr, nullptr, 0);
      EXPECT_EQ(panel.QuerySnapSize(), n / 2) << c.first << "," << c.second;
      EXPECT_EQ(panel.CurvePower(KDXSpectralPanelBase::kInstantaneous1, 0), c.power1) << c.first << "," << c.second;
      EXPECT_EQ(panel.CurvePower(KDXSpectralPanelBase::kInstantaneous2, 0), c.power2) << c.first << "," << c.second;
    }
    EXPECT_EQ(rack.lives, 2);
  }
}

TEST_F(RackWindowsTest, TheRackWindowDrawsItsPanelInItsFrameAndTheMiniBoxFollowsThePanelThatChanged) {
  KDXRackBoxWindow rack(KDXRect(100, 100, 500, 300), KDXString("Rack"));
  KDXSpectralPanelClient client;
  auto* panel = new KDXZororidaPanel(&client, &rack, 1);
  panel->SetPanelFrame(KDXRect(10, 10, 390, 190));
  rack.QueryRackBox().AddPanel(panel);
  rack.Show();
  rack.Draw();
  const UInt32 ground = Ground();
  EXPECT_EQ(Pixel(100 + 200, 100 + 100), ground) << "the panel's plot in its frame";
  EXPECT_EQ(Pixel(100 + 5, 100 + 100), 0xFFFFFFu) << "the rack's ground beside it";

  auto* mini = new KDXMiniBoxWindow(KDXRect(400, 600, 900, 650), &rack, panel);
  mini->Show();
  mini->Draw();
  EXPECT_EQ(rack.QueryMiniBoxWindow(), mini);
  KDXString name;
  mini->QueryWindowName(name);
  EXPECT_STREQ(name.GetStorage(), "Zororida: Kick");
  EXPECT_EQ(Pixel(600 + 150, 400 + 125), ground);
  // A second panel of the rack changes: the mini box shows it by its name.
  KDXSpectralPanelClient otherClient;
  KDXZororidaPanel other(&otherClient, &rack, 2);
  Send<SInt16>(other, 'chn1', 3);
  mini->QueryWindowName(name);
  EXPECT_STREQ(name.GetStorage(), "Zororida: Vox");
  EXPECT_EQ(mini->QueryPanel(), &other);
  Send<SInt16>(*panel, 'chn1', 2);
  Send<SInt16>(*panel, 'chn2', 3);
  mini->QueryWindowName(name);
  EXPECT_STREQ(name.GetStorage(), "Zororida: Snare & Vox");
  EXPECT_EQ(mini->QueryPanel(), panel);

  // The panel goes: neither window shows it; the mini box shows its ground.
  delete panel;
  EXPECT_EQ(rack.QueryRackBox().QueryCount(), 0);
  EXPECT_EQ(mini->QueryPanel(), nullptr);
  EXPECT_NE(Pixel(600 + 150, 400 + 125), ground);
  // The mini box window goes before the rack, which forgets it.
  delete mini;
  EXPECT_EQ(rack.QueryMiniBoxWindow(), nullptr);
}

TEST_F(RackWindowsTest, ARackThatGoesFirstLeavesItsPanelAndItsMiniBox) {
  auto* rack = new KDXRack;
  KDXSpectralPanelClient client;
  KDXZororidaPanel panel(&client, rack, 1);
  auto* mini = new KDXMiniBoxWindow(KDXRect(400, 600, 900, 650), rack, &panel);
  auto* second = new KDXMiniBoxWindow(KDXRect(400, 600, 900, 650), rack, &panel);  // takes the rack over
  EXPECT_EQ(rack->QueryMiniBoxWindow(), second);
  EXPECT_EQ(mini->QueryRack(), nullptr);
  delete rack;
  EXPECT_EQ(panel.QueryRack(), nullptr);
  EXPECT_EQ(second->QueryRack(), nullptr);
  Send<SInt16>(panel, 'chn1', 2);  // tells no rack
  delete second;
  delete mini;
}

}  // namespace
