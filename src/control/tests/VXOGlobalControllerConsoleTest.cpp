// The control surface on the console window of an emulated TRV-8 (the
// console target): the V-Pots change the selected box's gains through the
// window, the record-arm and select LEDs stay dark and their buttons do
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "SurfaceTestSupport.h"
#include "console/KDXVXOConsoleWindow.h"
#include "control/VXOGlobalControllerImpl.h"
#include "model/KDXVXOBackingData.h"
#include "platform/carbon/MacWindows.h"

namespace {

using surfacetest::DispatchUntil;
using surfacetest::Unit;

// Converts a linear gain to decibels: 1 gives 0, 0.5 gives about -6.02, and 0 gives minus
// infinity.
double Decibels(double gain) { return 20 * std::log10(gain); }

class SurfaceOnConsoleTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    // The final 1 makes this replace a value already in the environment.
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    InitCommandKeyServer();
    manager = std::make_unique<KDXMidiManager>('vxoC');
    SetUpGlobalMidiManager(manager.get());
    // The preferences hold positions in the system's endpoint lists. The unit is a member, so its
    // endpoints exist before SetUp runs, and both positions are stored before the controller is
    // built.
    UpdatePreference('midi', unit.SourceIndex(), 'csc0');
    UpdatePreference('midi', unit.DestinationIndex(), 'cso0');
    Arrive("TRV-8:1");
    ASSERT_EQ(model->GetNumberOfUnits(), 1u);
    window = std::make_unique<KDXVXOConsoleWindow>(1);
    window->DrawAndShow();
    controller = std::make_unique<VXOGlobalControllerImpl>();
    SetGlobalControllerForTesting(controller.get());
    controller->SelectBoxFromUI(long(model->GetUnit(0)->QueryCurrentBoxID()));
    // One toggle takes the surface off the mixer; the first test asserts this before it sends
    // anything.
    controller->ToggleTarget();
  }
  void TearDown() override {
    // Each global pointer is cleared before the object behind it is destroyed, so no lookup can
    // return a dangling controller or manager.
    SetGlobalControllerForTesting(nullptr);
    controller.reset();
    window.reset();
    SetUpGlobalMidiManager(nullptr);
    manager.reset();
    KDXDisposeCommandKeyServer();
    SystemModelTest::TearDown();
  }
  // Reads the gain from the backing data of box 0, not from the surface, so a change counts only
  // once it has reached the box.
  double OutputDB(int channel) const {
    return Decibels(KDXVXOConsoleWindow::QueryBoxBackingData(0)->QueryState().outputBlocks[channel].gain);
  }

  std::unique_ptr<KDXMidiManager> manager;
  Unit unit;
  std::unique_ptr<KDXVXOConsoleWindow> window;
  std::unique_ptr<VXOGlobalControllerImpl> controller;
};

TEST_F(SurfaceOnConsoleTest, TwoStepsCounterClockwiseInTheOutputGainsModeLowerTheGainByOneDecibel) {
  ASSERT_FALSE(controller->QueryTargetIsMixer());
  unit.Send({0x90, 41, 0x7F});  // the output gains
  ASSERT_TRUE(DispatchUntil([&] { return controller->QueryVPotMode() == 1; }));
  KDXVXOConsoleWindow::SetOutputGain(0, 1, -6);
  const double before = OutputDB(1);
  // Controller 0x11 is the second V-Pot, hence channel 1. In 0x42 the 0x40 bit means
  // counterclockwise and the low bits count 2 steps, so -6 dB should become -7.
  unit.Send({0xB0, 0x11, 0x42});
  ASSERT_TRUE(DispatchUntil([&] { return std::fabs(OutputDB(1) - (before - 1)) < 0.01; })) << OutputDB(1);
}

TEST_F(SurfaceOnConsoleTest, WithNoBoxSelectedTheControlsReachNoBox) {
  controller->SelectBoxFromUI(-1);
  unit.Send({0x90, 41, 0x7F});  // the output gains
  ASSERT_TRUE(DispatchUntil([&] { return controller->QueryVPotMode() == 1; }));
  const double before = OutputDB(1);
  unit.Send({0xB0, 0x11, 0x42});  // a V-Pot
  unit.Send({0xE1, 0x00, 0x20});  // a fader
  unit.Send({0xE8, 0x00, 0x20});  // the master fader
  unit.Send({0x90, 17, 0x7F});    // a mute
  // Sent last as a fence: once the mode reads 2, the messages ahead of it have had their turn, so
  // an unchanged gain isn't merely one that was checked too early.
  unit.Send({0x90, 42, 0x7F});    // pan mode, behind them all
  ASSERT_TRUE(DispatchUntil([&] { return controller->QueryVPotMode() == 2; }));
  EXPECT_EQ(OutputDB(1), before);
}

TEST_F(SurfaceOnConsoleTest, RecordArmAndSelectStayDark) {
  unit.Send({0x90, 0, 0x7F});   // record arm of the first strip
  unit.Send({0x90, 24, 0x7F});  // its select
  unit.Send({0x90, 42, 0x7F});  // pan mode: the mode LEDs, behind the two
  // Counts in everything received since the unit was created, without advancing the unit's read
  // position. A count, not a mere search, lets the second wait tell the refresh's run from an
  // earlier one.
  auto modeRuns = [&] {
    int n = 0;
    for (const std::string& m : surfacetest::Messages(unit.got.WaitFor(0))) n += m == "90 33 00";
    return n;
  };
  ASSERT_TRUE(DispatchUntil([&] { return modeRuns() >= 1; }));
  controller->RefreshSurface();
  ASSERT_TRUE(DispatchUntil([&] { return modeRuns() >= 2; }));
  const std::vector<std::string> got = surfacetest::Messages(unit.got.WaitFor(0));
  // The explicit off messages (24 is hex 18) must be present, otherwise a surface that never
  // addressed these LEDs would pass the loop below.
  EXPECT_NE(std::find(got.begin(), got.end(), "90 00 00"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "90 18 00"), got.end());
  for (const std::string& m : got) {
    EXPECT_NE(m, "90 00 7F");
    EXPECT_NE(m, "90 18 7F");
  }
}

}  // namespace
