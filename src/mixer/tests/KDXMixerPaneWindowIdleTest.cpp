// The hidden idle polls the boxes through the system model on the idle
// timer's ticks: a knob pressed on the panel reaches the monitor
// controller once the task runs.
#include <gtest/gtest.h>

#include "../../model/tests/SystemModelFixture.h"
#include "mixer/KDXMixerPaneWindowIdle.h"

namespace {

using modeltest::SystemModelTest;

TEST_F(SystemModelTest, TheHiddenIdlePollsEveryBox) {
  Arrive("TRV-8:1");
  auto* monitor = dynamic_cast<VXOMonitorController*>(model->GetUnit(0)->QueryMonitorController());
  ASSERT_NE(monitor, nullptr);
  machine.boxes[0]->SetModeWords(0, 6);
  {
    KDXMixerPaneWindowIdle idle;
    for (int tick = 0; tick < 3; ++tick) {
      if (tick == 1) machine.boxes[0]->PressButton(4);
      vxo::clock::Advance(34000000);
      gIdler.RunTasks();
    }
    EXPECT_EQ(monitor->QueryCurrentInputPath(), 4);
  }
  machine.boxes[0]->PressButton(2);
  vxo::clock::Advance(34000000);
  gIdler.RunTasks();  // the task is gone: nothing polled
  EXPECT_EQ(monitor->QueryCurrentInputPath(), 4);
}

}  // namespace
