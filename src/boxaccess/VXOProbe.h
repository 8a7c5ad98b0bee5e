// Probing a box that has opened (identity, firmware, capability flags,
// mixer and meter geometry), adding its record to the unit list and taking
// it out again, and box resets. Add and remove run on the hot-plug thread,
// resets on the main thread; all hold the library lock.
#pragma once

#include "boxaccess/VXODriverReference.h"

// The firmware word: major in bits 22-31, minor in 12-21, build in 0-11.
constexpr UInt32 VXOFirmwareWord(UInt32 major, UInt32 minor, UInt32 build) {
  return (major << 22) | ((minor & 0x3FF) << 12) | (build & 0xFFF);
}

// cardType is quad 0xD014's value (used only from 3.0.0 on); newFrontPanel
// is bit 4 of the feature word.
VXOCapabilities VXOComputeCapabilities(UInt32 firmwareWord, UInt32 boxType, UInt32 cardType, bool newFrontPanel);

// Box type and unique ID from the model word's low byte t and the serial:
// see the table of model variants. formedFromModel tells that the unique
// ID keeps the raw model byte.
struct VXOBoxIdentity {
  UInt32 boxType;
  UInt32 uniqueID;
  bool firstRule;  // (t AND 0x22) = 0x20
};
VXOBoxIdentity VXOIdentityForModel(UInt32 modelByte, UInt32 serial);

// 0; kVXOErrNoDevice when the service has gone, and then the record is not
// added (its caller still owns it).
OSStatus VXOProbeHardware(VXODriverReference* record);
OSStatus VXOAddVXOUnit(VXODriverReference* record);  // the probe's result
OSStatus VXORemoveVXOUnit(VXODriverReference* record);  // 0

// -1 when the box is missing or cannot reset; else the FCP result.
OSStatus VXOResetNthBox(VXOConnection* connection, UInt32 box);
OSStatus VXOResetAllBoxes();

// Resets poll quad 0xD000 this often, this many times, for the box to answer.
constexpr UInt64 kVXOResetPollNanos = 50 * 1000000ull;
constexpr int kVXOResetPolls = 40;
