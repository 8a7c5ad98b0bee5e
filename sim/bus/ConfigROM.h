// Configuration ROM images: the bus information block (with the node's
// GUID and maximum payload) and the root directory with the module vendor
// ID and unit directories (Unit_Spec_ID, Unit_SW_Version). Builds the image
// a node shows and parses the image a host reads; knows nothing of boxes.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/bus/Bus.h"

namespace vxo::sim {

struct ConfigROMUnit {
  uint32_t specID = 0;     // 24 bits
  uint32_t swVersion = 0;  // 24 bits
  bool operator==(const ConfigROMUnit&) const = default;
};

struct ConfigROMInfo {
  Guid guid = 0;
  uint32_t vendorID = 0;        // 24 bits, root directory key 0x03
  uint32_t maxPayloadBytes = 0;  // from max_rec: 2^(max_rec + 1)
  std::vector<ConfigROMUnit> units;
};

// Bus information block fields (quadlet 2).
constexpr uint32_t kBusInfoMaxRecShift = 12;
constexpr uint32_t kBusInfoMaxRecMask = 0x0000F000;

// Directory entry keys used here (key type and key id in the top byte).
constexpr uint8_t kKeyModuleVendorID = 0x03;
constexpr uint8_t kKeyNodeCapabilities = 0x0C;
constexpr uint8_t kKeyUnitDirectory = 0xD1;
constexpr uint8_t kKeyUnitSpecID = 0x12;
constexpr uint8_t kKeyUnitSWVersion = 0x13;

// CRC-16 of IEEE 1212 over host-order quadlets.
uint16_t ConfigROMCRC(const uint32_t* quadlets, size_t count);

// Builds the image (host-order quadlets, at most 256). maxPayloadBytes is
// rounded down to a power of two between 4 and 4096.
std::vector<uint32_t> BuildConfigROM(const ConfigROMInfo& info);

// Parses an image of count quadlets. Returns false for a malformed image
// (too short, not "1394", a directory or offset outside the image).
bool ParseConfigROM(const uint32_t* quadlets, size_t count, ConfigROMInfo* info);

}  // namespace vxo::sim
