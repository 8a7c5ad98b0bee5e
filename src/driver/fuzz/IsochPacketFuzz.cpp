// Fuzz target over a received isochronous packet as the driver reads it
// from its slot: the blocks it takes never reach past the slot.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/VXOIsochPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) size = 2048;
  std::vector<UInt8> slot(data, data + size);
  const VXOInputPacket p = VXOReadInputPacket(slot.data(), UInt32(slot.size()), 20, 25);
  if (p.blocks > 0 && 12 + size_t(p.blocks) * p.frames * 4 > slot.size()) std::abort();
  if (p.frames > 25) std::abort();
  return 0;
}
