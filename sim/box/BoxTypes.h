// The emulator's own table of box types (names, channel counts, mixer
// geometry, front panel) and the identity rules a box's model byte, serial
// and firmware word follow: box type, unique ID, GUID, firmware word.
// The console keeps its own tables; these two are separate on purpose, so
// that the emulator checks the console rather than agreeing with it.
// Constant data and pure functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/bus/Bus.h"

namespace vxo::sim {

constexpr uint32_t kCompanyID = 0x0AC4A2;  // vendor ID, unit spec ID, GUID prefix
constexpr uint32_t kUnitSWVersion = 1;
constexpr uint32_t kBoxMaxPacketBytes = 2048;

constexpr uint32_t kBoxTypeCount = 10;
constexpr uint32_t kBoxTypeTRV8 = 8;

struct BoxTypeInfo {
  uint32_t type;
  const char* name;  // the type's name as configurations spell it
  uint32_t inputs;
  uint32_t outputs;
  // Mixer geometry the box reports (quads 0xD00E, 0xD00F, 0xD010).
  uint32_t mixerWordsPerBus;
  uint32_t mixerChannelsPerBus;
  uint32_t mixerBusses;
  bool newFrontPanel;  // bit 4 of the feature word
};

// Row of a type 0..9 (anything larger gives the last row).
const BoxTypeInfo& BoxTypeInfoFor(uint32_t type);
// The row whose name matches (case-insensitive), or null.
const BoxTypeInfo* FindBoxType(std::string_view name);

// Firmware version word: major in bits 22-31, minor in 12-21, build in 0-11.
constexpr uint32_t kFirmwareMajorShift = 22;
constexpr uint32_t kFirmwareMinorShift = 12;
constexpr uint32_t kFirmwareMinorMask = 0x3FF;
constexpr uint32_t kFirmwareBuildMask = 0xFFF;
constexpr uint32_t FirmwareWord(uint32_t major, uint32_t minor, uint32_t build) {
  return (major << kFirmwareMajorShift) | ((minor & kFirmwareMinorMask) << kFirmwareMinorShift) |
         (build & kFirmwareBuildMask);
}
// The newest firmware whose every feature gate is open: all gates that
// open at 5.0.x or earlier and close at 13.0.0 (only the two that close at
// 5.0.0, instance packets and FireWire returns, stay shut).
constexpr uint32_t kCurrentFirmware = FirmwareWord(5, 0, 37);

// The type a box of model byte t behaves as.
uint32_t BoxTypeForModelByte(uint8_t t);
// Unique ID: model byte (raw for the variants that keep it) << 24 OR the
// low 24 bits of the serial.
uint32_t UniqueIDFor(uint8_t t, uint32_t serial, uint32_t firmwareWord);
// The model word as the GUID's upper half and quad 0xD0FE carry it.
constexpr uint32_t ModelWord(uint8_t t) { return (kCompanyID << 8) | t; }
constexpr Guid BoxGuid(uint8_t t, uint32_t serial) { return (Guid(ModelWord(t)) << 32) | serial; }

}  // namespace vxo::sim
