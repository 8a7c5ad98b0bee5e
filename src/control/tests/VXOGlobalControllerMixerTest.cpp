// The control surface on the mixer window of an emulated TRV-8: a unit of
// the test's own on slot 0 shows the window's strips, its buttons, faders
// and V-Pots change them on the main thread, and the sends mode moves the
// surface to the sends window, its bus on the two-digit display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../mixer/tests/MixerWindowFixture.h"
#include "SurfaceTestSupport.h"
#include "control/VXOGlobalControllerImpl.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSendRef.h"

namespace {

using surfacetest::DispatchUntil;
using surfacetest::Unit;
using Lines = std::vector<std::string>;

std::string Text(UInt8 p, const std::string& shown) {
  std::vector<UInt8> bytes = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, p};
  for (size_t i = 0; i < 7; ++i) bytes.push_back(i < shown.size() ? UInt8(shown[i]) : UInt8(' '));
  bytes.push_back(0xF7);
  return surfacetest::Messages(bytes).at(0);
}

bool Has(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SurfaceOnMixerTest : public mixertest::MixerWindowTest {
 protected:
  void SetUp() override {
    MixerWindowTest::SetUp();
    manager = std::make_unique<KDXMidiManager>('vxoC');
    SetUpGlobalMidiManager(manager.get());
    UpdatePreference('midi', unit.SourceIndex(), 'csc0');
    UpdatePreference('midi', unit.DestinationIndex(), 'cso0');
    Arrive("TRV-8:1:card=1");
    window->SelectWindow();
    controller = std::make_unique<VXOGlobalControllerImpl>();
    SetGlobalControllerForTesting(controller.get());
    unit.Next(7 + 7 + 8 * 9 + 8);  // the queries and meter modes
  }
  void TearDown() override {
    SetGlobalControllerForTesting(nullptr);
    controller.reset();
    SetUpGlobalMidiManager(nullptr);
    manager.reset();
    MixerWindowTest::TearDown();
  }
  // Everything the unit got up to the end of a marker on the display.
  Lines UpToMarker() {
    controller->UpdateControlSurfaceChannelText(1, 7, KDXString("marker"));
    const std::string marker = Text(56 + 49, "marker");
    Lines all;
    for (vxo::test::Patience p; p.Left() && !Has(all, marker);) {
      Lines more = unit.Next(1);
      all.insert(all.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(Has(all, marker));
    all.erase(std::find(all.begin(), all.end(), marker), all.end());
    return all;
  }

  std::unique_ptr<KDXMidiManager> manager;
  Unit unit;
  std::unique_ptr<VXOGlobalControllerImpl> controller;
};

TEST_F(SurfaceOnMixerTest, TheSurfaceShowsTheStripsAndItsControlsChangeThem) {
  controller->RefreshSurface();
  KDXString name("");
  window->QueryChannelName(0, 0, 0, name);
  KDXString shortened(name);
  if (shortened.GetLength() > 6 && !shortened.DespaceToLength(6) && !shortened.DevowelizeToLength(6, true))
    shortened.TrimToLength(6);
  const long position = VXOGlobalControllerImpl::FaderPositionOfGain(window->QueryMixFader(0, 0, 0));
  char bend[12];
  std::snprintf(bend, sizeof bend, "E0 %02lX %02lX", position & 127, position >> 7);
  Lines shown = UpToMarker();
  EXPECT_TRUE(Has(shown, bend)) << bend;
  EXPECT_TRUE(Has(shown, Text(0, std::string(shortened.GetStorage(), shortened.GetLength()))));
  bool hasPan = false;
  window->QueryMixPan(0, 0, 0, hasPan);
  EXPECT_TRUE(Has(shown, hasPan ? "B0 30 06" : "B0 30 00"));

  // Mute of the first strip: the window's strip toggles and the LED follows.
  const bool muted = window->QueryMute(0, 0, 0);
  unit.Send({0x90, 16, 0x7F});
  ASSERT_TRUE(DispatchUntil([&] { return window->QueryMute(0, 0, 0) != muted; }));
  EXPECT_TRUE(Has(UpToMarker(), muted ? "90 10 00" : "90 10 7F"));
  // Pitch bend 8864 is -10 dB on the first fader.
  unit.Send({0xE0, 0x20, 0x45});
  ASSERT_TRUE(DispatchUntil([&] { return std::fabs(20 * std::log10(window->QueryMixFader(0, 0, 0)) + 10) < 0.01; }));
  // A V-Pot step clockwise moves the pan right by 0.01.
  const double pan = window->QueryMixPan(0, 0, 0, hasPan);
  if (hasPan) {
    unit.Send({0xB0, 0x10, 0x01});
    ASSERT_TRUE(DispatchUntil([&] { return std::fabs(window->QueryMixPan(0, 0, 0, hasPan) - (pan + 0.01)) < 1e-6; }));
  }
  // The meters of the eight strips, behind the echoes of the moves.
  UpToMarker();
  controller->RefreshMeters();
  Lines meters = UpToMarker();
  auto notMeter = [](const std::string& m) { return m.rfind("D0 ", 0) != 0; };
  meters.erase(std::remove_if(meters.begin(), meters.end(), notMeter), meters.end());
  ASSERT_EQ(meters.size(), 8u);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(meters[size_t(s)].substr(0, 4), std::string("D0 ") + char('0' + s));
}

TEST_F(SurfaceOnMixerTest, TheSendsModeShowsTheSendsWindowAndStepsItsBus) {
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  VXOMixerBus* first = mixer->QueryNthBus(0);
  VXOMixerBus* second = mixer->NewBus(KDXString("Second"), kVXOPathStereo, 0, -1);
  auto* toFirst = new VXOSendRef(mixer->QueryNthStrip(1), 4);
  toFirst->SetTargetBus(first);
  auto* toSecond = new VXOSendRef(mixer->QueryNthStrip(2), 4);
  toSecond->SetTargetBus(second);
  KDXMixerPaneWindow* sends = KDXTargetSendWindow(first);
  ASSERT_NE(sends, nullptr);
  sends->Hide();
  auto digits = [&](long position) {
    char ones[12], tens[12];
    std::snprintf(ones, sizeof ones, "B0 4A %02lX", 0x30 + position % 10);
    std::snprintf(tens, sizeof tens, "B0 4B %02lX", 0x30 + position / 10);
    return Lines{ones, tens};
  };
  auto has = [](const Lines& lines, const Lines& part) {
    return std::search(lines.begin(), lines.end(), part.begin(), part.end()) != lines.end();
  };

  unit.Send({0x90, 41, 0x7F});
  ASSERT_TRUE(DispatchUntil([&] { return controller->QueryVPotMode() == 1; }));
  EXPECT_TRUE(sends->IsVisible());
  EXPECT_TRUE(has(UpToMarker(), digits(mixer->QueryBusPosition(first))));

  unit.Send({0x90, 41, 0x7F});
  ASSERT_TRUE(DispatchUntil([&] { return sends->QuerySendTargetBus() == second; }));
  EXPECT_TRUE(has(UpToMarker(), digits(mixer->QueryBusPosition(second))));

  unit.Send({0x90, 42, 0x7F});
  ASSERT_TRUE(DispatchUntil([&] { return controller->QueryVPotMode() == 2; }));
  EXPECT_FALSE(sends->IsVisible());
  EXPECT_TRUE(has(UpToMarker(), (Lines{"B0 4A 00", "B0 4B 00"})));
  delete toFirst;
  delete toSecond;
}

}  // namespace
