// The analyser the console builds for VXO_ANALYSER, on an emulated TRV-8
// through the audio driver and the hardware layer, on the virtual clock:
// the box's test signal on input 1 reaches the Fourier tracker's channel 1
// at its own bin, and a tick brings it to the rack's zororida panel; and
// the list's words.
#include "shell/VXOAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXMiniBoxWindow.h"
#include "analyser/KDXTransformationProcessor.h"
#include "analyser/KDXZororidaPanel.h"
#include "driver/VandorixAudioDriver.h"
#include "framework/KDXApplication.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/iokit/IOKitLib.h"
#include "sim/box/BoxConfig.h"
#include "tests/support/VXOTestSupport.h"

namespace {

TEST(VXOAnalyserTest, TheListNamesTheWindows) {
  struct Case {
    const char* text;
    bool ok;
    unsigned windows;
  };
  for (const Case& c : {Case{"matrix,rack,device", true, 7}, {" rack , matrix", true, 3}, {"", true, 0},
                        {"device", true, 4}, {"mini,rack", true, 10}, {"trace, tf", true, 48}, {"tfx", false, 0}, {"snapshots,matrix", true, 65}, {"distribution,overview", true, 384}, {"matrix,,rack", false, 0}, {"graph", false, 0}, {"rack,", false, 0}}) {
    unsigned windows = 99;
    std::string error;
    EXPECT_EQ(VXOParseAnalyserList(c.text, &windows, &error), c.ok) << c.text;
    EXPECT_EQ(windows, c.windows) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text << ": " << error;
  }
}

class AnalyserOnABoxTest : public testing::Test {
 protected:
  void SetUp() override { vxo::clock::UseVirtualClock(true); }
  void TearDown() override {
    VXOStopAnalyser();
    AudioHardwareUnload();
    vxo::iokit::UseBus(nullptr);
    VXOAudioDriverUnload();
    delete app;
    vxo::clock::UseVirtualClock(false);
  }
  vxo::test::FreshHome home{"shell-analyser"};
  KDXApplication* app = new KDXApplication('zKlz', 'SSnp', "Analyser Test Prefs", "Analyser Test");
};

TEST_F(AnalyserOnABoxTest, TheTrackersFirstChannelPeaksAtTheBoxsTestSignal) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:1:sine=1/1000", nullptr);
  ASSERT_TRUE(machine.error.empty()) << machine.error;
  VXOAudioDriverLoad();
  vxo::iokit::UseBus(machine.bus);
  ASSERT_TRUE(VXOStartAnalyser(kVXOAnalyserRack | kVXOAnalyserMini));
  EXPECT_FALSE(VXOStartAnalyser(0));  // one analyser
  ASSERT_NE(gAudioInterface, nullptr);
  EXPECT_EQ(gAudioInterface->QueryInputRunning(), 1);
  EXPECT_EQ(gAudioInterface->QueryRoutingMatrix()[0], 0);
  EXPECT_EQ(gAudioInterface->QueryRoutingMatrix()[1], 1);
  KDXVComplexFourierSink* tracker = VXOQueryAnalyserProcessor()->QueryFourierServer();
  ASSERT_NE(tracker, nullptr);
  // A second of the box's clock fills the ring.
  for (int i = 0; i < 10; ++i) {
    vxo::clock::Advance(vxo::clock::kNanosPerSecond / 10);
    ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
  }
  const long n = tracker->GetNumberOfSamplesPerBuffer();
  const double rate = tracker->QuerySampleRate();
  ASSERT_GT(n, 0);
  ASSERT_GT(rate, 0);
  std::vector<float> spectrum(size_t(n), 0.0f);
  long count = n;
  float* bins = tracker->CopyCurrentBuffer(spectrum.data(), 1, count);
  ASSERT_EQ(count, n);
  // Packed: DC, Nyquist, then bin k's real and imaginary parts at 2k, 2k + 1.
  long peak = 0;
  double largest = 0;
  for (long k = 1; k < n / 2; ++k) {
    const double power = double(bins[2 * k]) * bins[2 * k] + double(bins[2 * k + 1]) * bins[2 * k + 1];
    if (power > largest) largest = power, peak = k;
  }
  EXPECT_EQ(peak, std::lround(1000.0 * double(n) / rate)) << "N " << n << " rate " << rate;
  if (bins != spectrum.data()) delete[] bins;
  // A tick hands it to the rack's zororida panel of channel 1, shown by
  // the rack's mini box.
  KDXZororidaPanel* panel = VXOQueryAnalyserZororida();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(VXOQueryAnalyserMiniBox(), nullptr);
  EXPECT_EQ(VXOQueryAnalyserMiniBox()->QueryPanel(), panel);
  VXOQueryAnalyserProcessor()->ProcessTransforms(VXOQueryAnalyserRack(), nullptr, KDXPoint{}, nullptr, nullptr);
  ASSERT_EQ(panel->QuerySnapSize(), n / 2);
  long curvePeak = 0;
  for (long k = 1; k < n / 2; ++k)
    if (panel->CurvePower(KDXSpectralPanelBase::kInstantaneous1, k) >
        panel->CurvePower(KDXSpectralPanelBase::kInstantaneous1, curvePeak))
      curvePeak = k;
  EXPECT_EQ(curvePeak, peak);
  // Quit ends it: the hub goes and the driver's device stops.
  VXOStopAnalyser();
  EXPECT_EQ(gAudioInterface, nullptr);
  EXPECT_EQ(VXOQueryAnalyserProcessor(), nullptr);
}

}  // namespace
