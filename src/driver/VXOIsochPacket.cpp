#include "driver/VXOIsochPacket.h"

#include <algorithm>

#include "platform/core/ByteOrder.h"

VXOInputPacket VXOReadInputPacket(const UInt8* slot, UInt32 size, UInt32 channels, UInt32 maxFrames) {
  VXOInputPacket p;
  if (slot == nullptr || size < 12) {
    p.empty = true;
    return p;
  }
  UInt32 header = vxo::LoadBE32(slot);
  // A header whose top nibble looks like a tcode came in the other byte order.
  if ((header >> 28) == 0xA && ((header >> 4) & 0xF) != 0xA) header = __builtin_bswap32(header);
  p.header = header;
  p.payload = vxo::LoadBE32(slot + 4);
  if (p.payload == 0) {
    p.empty = true;
    return p;
  }
  p.framesSent = p.payload >> 16;
  p.sequence = UInt8(p.payload & 0xFF);
  p.frames = std::min(p.framesSent, maxFrames);
  p.malformed = p.framesSent == 0 || p.framesSent > maxFrames;
  if (p.frames == 0) return p;
  // The data after the header quadlet, as long as the header says and the slot holds.
  const UInt32 length = std::min<UInt32>(header >> 16, size - 4);
  if (length >= 8) p.blocks = std::min<UInt32>(channels, (length - 8) / (4 * p.frames));
  return p;
}
