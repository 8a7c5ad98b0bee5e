#include "sim/bus/ConfigROM.h"

namespace vxo::sim {
namespace {

constexpr uint32_t kBusName1394 = 0x31333934;  // "1394"
constexpr uint32_t kBusInfoLength = 4;         // quadlets after the header
// Bus capabilities: cmc and isc set, clock accuracy unknown (0xFF), S400.
constexpr uint32_t kBusCapabilities = (1u << 30) | (1u << 29) | (0xFFu << 16) | 2u;
// Node capabilities every node of ours states: 64-bit fixed addressing,
// unit directories present (the usual 0x0083C0).
constexpr uint32_t kNodeCapabilities = 0x0083C0;
constexpr size_t kMaxROMQuadlets = kCSRConfigROMBytes / 4;

uint32_t Entry(uint8_t key, uint32_t value) { return (uint32_t(key) << 24) | (value & 0xFFFFFF); }

uint32_t MaxRecFor(uint32_t bytes) {
  uint32_t rec = 1;  // 4 bytes
  while (rec < 11 && (2u << (rec + 1)) <= bytes) ++rec;
  return rec;
}

// Appends a directory (header and entries) at the end of rom.
size_t AppendDirectory(std::vector<uint32_t>& rom, const std::vector<uint32_t>& entries) {
  size_t at = rom.size();
  uint16_t crc = ConfigROMCRC(entries.data(), entries.size());
  rom.push_back((uint32_t(entries.size()) << 16) | crc);
  rom.insert(rom.end(), entries.begin(), entries.end());
  return at;
}

// Reads the directory at index `at`: its entries, bounded by the image.
bool ReadDirectory(const uint32_t* q, size_t count, size_t at, size_t* first, size_t* length) {
  if (at >= count) return false;
  size_t n = q[at] >> 16;
  if (n > count - at - 1) return false;
  *first = at + 1;
  *length = n;
  return true;
}

}  // namespace

uint16_t ConfigROMCRC(const uint32_t* quadlets, size_t count) {
  uint32_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t data = quadlets[i];
    for (int shift = 28; shift >= 0; shift -= 4) {
      uint32_t sum = ((crc >> 12) ^ (data >> shift)) & 0xF;
      crc = (crc << 4) ^ (sum << 12) ^ (sum << 5) ^ sum;
    }
    crc &= 0xFFFF;
  }
  return uint16_t(crc);
}

std::vector<uint32_t> BuildConfigROM(const ConfigROMInfo& info) {
  std::vector<uint32_t> rom;
  rom.push_back(0);  // header, filled last
  rom.push_back(kBusName1394);
  rom.push_back(kBusCapabilities | (MaxRecFor(info.maxPayloadBytes) << kBusInfoMaxRecShift));
  rom.push_back(uint32_t(info.guid >> 32));
  rom.push_back(uint32_t(info.guid));

  // Root directory: vendor, capabilities, then one pointer per unit. A
  // pointer holds the distance in quadlets from its own entry to the unit
  // directory, which follows the root directory.
  size_t rootEntries = 2 + info.units.size();
  std::vector<uint32_t> root;
  root.push_back(Entry(kKeyModuleVendorID, info.vendorID));
  root.push_back(Entry(kKeyNodeCapabilities, kNodeCapabilities));
  size_t unitAt = rom.size() + 1 + rootEntries;  // first unit directory
  for (size_t i = 0; i < info.units.size(); ++i) {
    size_t entryAt = rom.size() + 1 + 2 + i;
    root.push_back(Entry(kKeyUnitDirectory, uint32_t(unitAt - entryAt)));
    unitAt += 3;  // header and two entries
  }
  AppendDirectory(rom, root);
  for (const ConfigROMUnit& unit : info.units) {
    AppendDirectory(rom, {Entry(kKeyUnitSpecID, unit.specID), Entry(kKeyUnitSWVersion, unit.swVersion)});
  }
  if (rom.size() > kMaxROMQuadlets) rom.resize(kMaxROMQuadlets);

  // Header: bus info length, CRC length (the whole image), CRC of the block.
  uint32_t crcLength = uint32_t(rom.size() - 1);
  uint16_t crc = ConfigROMCRC(rom.data() + 1, crcLength);
  rom[0] = (kBusInfoLength << 24) | (crcLength << 16) | crc;
  return rom;
}

bool ParseConfigROM(const uint32_t* q, size_t count, ConfigROMInfo* info) {
  *info = ConfigROMInfo();
  if (count < 5 || count > kMaxROMQuadlets) return false;
  size_t infoLength = q[0] >> 24;
  if (infoLength < 4 || q[1] != kBusName1394) return false;
  if (infoLength > count - 1) return false;
  info->maxPayloadBytes = 2u << ((q[2] & kBusInfoMaxRecMask) >> kBusInfoMaxRecShift);
  info->guid = (uint64_t(q[3]) << 32) | q[4];

  size_t first, length;
  if (!ReadDirectory(q, count, 1 + infoLength, &first, &length)) return false;
  for (size_t i = first; i < first + length; ++i) {
    uint8_t key = uint8_t(q[i] >> 24);
    uint32_t value = q[i] & 0xFFFFFF;
    if (key == kKeyModuleVendorID) {
      info->vendorID = value;
    } else if (key == kKeyUnitDirectory) {
      if (value > count - i) return false;
      size_t unitFirst, unitLength;
      if (!ReadDirectory(q, count, i + value, &unitFirst, &unitLength)) return false;
      ConfigROMUnit unit;
      for (size_t u = unitFirst; u < unitFirst + unitLength; ++u) {
        uint8_t unitKey = uint8_t(q[u] >> 24);
        if (unitKey == kKeyUnitSpecID) unit.specID = q[u] & 0xFFFFFF;
        if (unitKey == kKeyUnitSWVersion) unit.swVersion = q[u] & 0xFFFFFF;
      }
      info->units.push_back(unit);
    }
  }
  return true;
}

}  // namespace vxo::sim
