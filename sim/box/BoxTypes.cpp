#include "sim/box/BoxTypes.h"

#include <strings.h>

#include <string>

namespace vxo::sim {
namespace {

const BoxTypeInfo kBoxTypes[kBoxTypeCount] = {
    // type  name           in  out  words chans busses panel
    {0, "4774", 18, 18, 74, 36, 16, false},
    {1, "4774+Kerno", 18, 18, 74, 36, 16, false},
    {2, "TRV2", 4, 6, 26, 12, 16, false},
    {3, "TRV2+Kerno", 4, 6, 26, 12, 16, false},
    {4, "DKT560", 10, 10, 0, 0, 0, false},
    {5, "Kestrel 613", 10, 10, 0, 0, 0, false},
    {6, "Unknown1", 18, 18, 0, 0, 0, false},
    {7, "Unknown2", 18, 18, 0, 0, 0, false},
    {8, "TRV-8", 16, 18, 74, 36, 16, true},
    {9, "Unknown", 18, 18, 0, 0, 0, false},
};

}  // namespace

const BoxTypeInfo& BoxTypeInfoFor(uint32_t type) {
  return kBoxTypes[type < kBoxTypeCount ? type : kBoxTypeCount - 1];
}

const BoxTypeInfo* FindBoxType(std::string_view name) {
  std::string text(name);
  for (const BoxTypeInfo& info : kBoxTypes) {
    if (strcasecmp(text.c_str(), info.name) == 0) return &info;
  }
  return nullptr;
}

uint32_t BoxTypeForModelByte(uint8_t t) {
  if ((t & 0x22) == 0x20) return kBoxTypeTRV8;
  if (t == 0x10 || t == 0x11) return kBoxTypeTRV8;
  if ((t & 0xF2) == 0x10) return kBoxTypeTRV8;
  if (t == 0x1E || t == 0x1F) return 5;
  return t < 9 ? t : 6;
}

uint32_t UniqueIDFor(uint8_t t, uint32_t serial, uint32_t firmwareWord) {
  uint32_t low = serial & 0xFFFFFF;
  // The variants whose model byte stays in the unique ID.
  if ((t & 0x22) == 0x20 || ((t & 0xF2) == 0x10 && t != 0x10 && t != 0x11)) {
    return (uint32_t(t) << 24) | low;
  }
  // 0x10 and 0x11 keep theirs too on newer firmware, within one serial range.
  if ((t == 0x10 || t == 0x11) && firmwareWord > FirmwareWord(5, 0, 24) && serial >= 10000 &&
      serial < 32767) {
    return (uint32_t(t) << 24) | low;
  }
  return (BoxTypeForModelByte(t) << 24) | low;
}

}  // namespace vxo::sim
