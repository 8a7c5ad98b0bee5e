/*
 * Owns the process's one simulated audio driver and gives it a callback that looks up clock
 * programs in the clock source table.
 */
#include "boxaccess/VXOAudioDriverStandIn.h"

#include <memory>

#include "boxaccess/VXOClockSources.h"
#include "framework/KDXDebug.h"
#include "platform/iokit/IOKitLib.h"

namespace {

std::unique_ptr<vxo::coreaudio::SimAudioDriverStandIn> gDriverStandIn;

}  // namespace

bool VXOClockProgramAt(UInt32 boxType, UInt32 cardType, UInt32 position, vxo::coreaudio::ClockProgram* program) {
  const SInt32 i = VXOClockSourceIndexAt(boxType, position);
  // No source at this position: program stays unwritten, so its contents count only after true.
  if (i < 0) return false;
  *program = {gClockSources[i].f11, VXOClockSourceMiscBits(UInt32(i), cardType), {0, 0}, UInt32(i)};
  VXOClockSourceWords(UInt32(i), cardType, program->words);
  return true;
}

void VXOStartAudioDriverStandIn() {
  if (gDriverStandIn) return;
  // The registry attaches to the bus first, so each box's unit service is
  // there when the stand-in hears of the box.
  gDriverStandIn = std::make_unique<vxo::coreaudio::SimAudioDriverStandIn>(vxo::iokit::CurrentBus(), VXOClockProgramAt);
  gDriverStandIn->FollowBus();
  // The query's status is ignored; starting from 0 keeps the logged count defined if it fails.
  UInt32 size = 0;
  AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
  dprintf_level(3, "Audio driver stand-in: %u audio devices\n", unsigned(size / sizeof(AudioDeviceID)));
}

// Does nothing when none is running; a later start builds a new one.
void VXOStopAudioDriverStandIn() { gDriverStandIn.reset(); }
