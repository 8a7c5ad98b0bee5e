// A stand-in for the audio driver until it exists: for each emulated box
// it publishes an audio device and the box unit's QVAudioDeviceGUID
// registry property, and programs the box over the bus when 'sfmt' or
// 'csrc' is set (FCP 11 for the rate; flags, misc control bits, clock
// words and FCP 19 for the clock source), as the driver does. Under an
// external clock a rate is not commanded: the box's measured rate is taken
// and any other rate is refused with -2003. Not the driver's streaming.
// The clock sources come from the caller (the box type's list is the
// system's own table). Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"

namespace vxo::sim {
class Bus;
}

namespace vxo::coreaudio {

// How one list position of a box type is programmed; false when the
// position is not in the type's list.
struct ClockProgram {
  SInt32 aesIndex;  // -1: leave the AES input
  UInt32 miscBits;  // misc control bits, mask kClockMiscMask
  UInt32 words[2];  // clock setup words at quad 0x3000081
  UInt32 source;    // table index for FCP 19
};
typedef std::function<bool(UInt32 boxType, UInt32 cardType, UInt32 position, ClockProgram* program)>
    ClockProgramLookup;

class SimAudioDriverStandIn {
 public:
  SimAudioDriverStandIn(std::shared_ptr<vxo::sim::Bus> bus, ClockProgramLookup lookup);
  ~SimAudioDriverStandIn();  // withdraws its devices
  SimAudioDriverStandIn(const SimAudioDriverStandIn&) = delete;
  SimAudioDriverStandIn& operator=(const SimAudioDriverStandIn&) = delete;

  // Publishes the box's device (UID "%x:%x" of type and serial) and sets
  // QVAudioDeviceGUID on its unit service; the device, unknown when the
  // box has no unit service in the registry.
  AudioDeviceID AddBox(uint64_t guid, UInt32 boxType, UInt32 serial, UInt32 cardType);
  // Follows the bus as the driver does: every box on it now or arriving
  // later is identified from its unique ID (or its ID registers when the
  // ID is foreign), its expansion card and firmware, and gets its device.
  // A box that comes back keeps its device and has its unit's property set
  // again (its service may be new). Call once, after the registry follows
  // the same bus.
  void FollowBus();
  // The driver's rate check found the box running at a new rate: the
  // device's format follows and 'sfmt' listeners are told.
  void HardwareRateChanged(AudioDeviceID device, Float64 rate);

 private:
  class Backend;
  void Arrived(uint64_t guid);
  std::shared_ptr<vxo::sim::Bus> fBus;
  ClockProgramLookup fLookup;
  uint64_t fListener = 0;
  std::mutex fMutex;
  std::vector<std::pair<AudioDeviceID, std::shared_ptr<Backend>>> fDevices;
};

}  // namespace vxo::coreaudio
