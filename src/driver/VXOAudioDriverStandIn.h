// The audio driver's place in this process until the driver itself is
// here: for each box on the bus it publishes an audio device and the box
// unit's QVAudioDeviceGUID registry property, and programs the box when
// 'sfmt' or 'csrc' is set (FCP 11 for the rate; flags, misc control bits,
// clock words and FCP 19 for the clock source) from the shared clock-source
// table, as the driver does. Under an external clock a rate is not
// commanded: the box's measured rate is taken and any other rate is
// refused with -2003. It reaches the boxes as the driver will, through the
// kernel side of the FireWire family. Not the driver's streaming.
// Start and stop on the main thread; the devices answer on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/iokit/IOFireWireFamily.h"

// How one list position of a box type is programmed.
struct VXOClockProgram {
  SInt32 aesIndex;  // -1: leave the AES input
  UInt32 miscBits;  // misc control bits, mask kVXOClockMiscMask
  UInt32 words[2];  // the two clock setup words
  UInt32 source;    // table index for FCP 19
};
// How the driver programs a position of a box type's list on a box with
// that 7k card; false for a position outside the list.
bool VXOClockProgramAt(UInt32 boxType, UInt32 cardType, UInt32 position, VXOClockProgram* program);

class VXOAudioDriverStandIn {
 public:
  VXOAudioDriverStandIn() = default;
  ~VXOAudioDriverStandIn();  // withdraws its devices
  VXOAudioDriverStandIn(const VXOAudioDriverStandIn&) = delete;
  VXOAudioDriverStandIn& operator=(const VXOAudioDriverStandIn&) = delete;

  // Publishes the box's device (UID "%x:%x" of type and serial) and sets
  // QVAudioDeviceGUID on its unit's entry; kAudioDeviceUnknown when the
  // unit has no registry entry.
  AudioDeviceID AddBox(IOFireWireUnitGUID unit, UInt32 boxType, UInt32 serial, UInt32 cardType);
  // Follows the bus as the driver does: every unit on it now or arriving
  // later is identified from its unique ID (or its ID registers when the ID
  // is foreign), its expansion card and firmware, and gets its device. A
  // box that comes back keeps its device and has its unit's property set
  // again (its entry may be new). Call once, after the registry follows
  // the bus.
  void FollowBus();
  // The driver's rate check found the box running at a new rate: the
  // device's format follows and 'sfmt' listeners are told.
  void HardwareRateChanged(AudioDeviceID device, Float64 rate);
  // The device's next reads of its stream format report a rate of 0.0, as
  // a device does while it settles after a change (for tests).
  void ReportNoRateFor(AudioDeviceID device, UInt32 reads);

 private:
  class Backend;
  void Arrived(IOFireWireUnitGUID unit);
  IOFireWireArrivalHandlerID fHandler = 0;
  std::mutex fMutex;
  std::vector<std::pair<AudioDeviceID, std::shared_ptr<Backend>>> fDevices;
};

// The console's one stand-in: started (once) on the bus the registry
// follows; stopping withdraws its devices.
void VXOStartAudioDriverStandIn();
void VXOStopAudioDriverStandIn();
