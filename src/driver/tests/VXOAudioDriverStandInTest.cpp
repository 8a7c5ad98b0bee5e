#include "driver/VXOAudioDriverStandIn.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cf/CFString.h"
#include "platform/core/Clock.h"
#include "platform/iokit/IOKitLib.h"
#include "sim/box/BoxConfig.h"

namespace {

class DriverStandInTest : public testing::Test {
 protected:
  void SetUp() override { vxo::clock::UseVirtualClock(true); }
  void TearDown() override {
    driver.reset();
    AudioHardwareUnload();
    vxo::iokit::UseBus(nullptr);
    vxo::clock::UseVirtualClock(false);
  }
  // A failed read gives an empty string; otherwise the caller owns the CFString and releases it
  // after copying.
  std::string UIDOf(AudioDeviceID device) {
    CFStringRef uid = nullptr;
    UInt32 size = sizeof uid;
    if (AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid) != 0) return "";
    std::string text = vxo::cf::UTF8Of(uid);
    CFRelease(uid);
    return text;
  }
  vxo::sim::SimMachine machine;
  std::unique_ptr<VXOAudioDriverStandIn> driver;
};

// Through the kernel side alone: each unit on the bus gets its device, and
// a clock source set on a device reaches that box and no other.
TEST_F(DriverStandInTest, EveryUnitGetsADeviceAndTheClockGoesToItsBox) {
  machine = vxo::sim::BuildSimMachine("TRV-8:5,DKT560:9:card=2", nullptr);
  vxo::iokit::UseBus(machine.bus);
  driver = std::make_unique<VXOAudioDriverStandIn>();
  driver->FollowBus();
  UInt32 size = 0;
  ASSERT_EQ(AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr), 0);
  ASSERT_EQ(size / sizeof(AudioDeviceID), 2u);
  AudioDeviceID devices[2] = {};
  ASSERT_EQ(AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices), 0);
  EXPECT_EQ(UIDOf(devices[0]), "8:5");
  EXPECT_EQ(UIDOf(devices[1]), "4:9");
  // Drops the frames from bringing the devices up, so whatever is found below came from the
  // property change.
  machine.boxes[0]->ClearFrames();
  machine.boxes[1]->ClearFrames();
  const UInt32 position = 1;
  ASSERT_EQ(AudioDeviceSetProperty(devices[1], nullptr, 0, false, kAudioDevicePropertyClockSource, sizeof position,
                                   &position),
            0);
  EXPECT_TRUE(machine.boxes[0]->Frames().empty());
  ASSERT_FALSE(machine.boxes[1]->Frames().empty());
  // Command 19 carries the clock source.
  EXPECT_EQ(machine.boxes[1]->Frames().back().Code(), 19u);
}

TEST(VXOClockProgramAt, APositionOutsideTheListIsRefused) {
  VXOClockProgram p;
  EXPECT_TRUE(VXOClockProgramAt(8, 0, 0, &p));
  EXPECT_EQ(p.source, 0u);
  EXPECT_FALSE(VXOClockProgramAt(6, 0, 0, &p));  // a type without clock sources
}

}  // namespace
