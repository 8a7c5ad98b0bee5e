/*
 * Builds and walks packet lists inside a buffer the caller owns, without allocating or locking.
 * Init must come before the first add, and each add takes the packet the previous one returned.
 * Adding and measuring both step with the same rounded packet size.
 */
#include "platform/coremidi/MIDIServices.h"

#include <cstring>

namespace {

constexpr size_t kPacketHeader = offsetof(MIDIPacket, data);
constexpr size_t kAlign = alignof(MIDIPacket);

// Rounds up to a power-of-two alignment: with 8, a 3-byte packet takes 10 + 3 = 13, so 16 bytes.
size_t Aligned(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

MIDIPacket* MIDIPacketListInit(MIDIPacketList* list) {
  list->numPackets = 0;
  list->packet[0].timeStamp = 0;
  list->packet[0].length = 0;
  return &list->packet[0];
}

MIDIPacket* MIDIPacketNext(const MIDIPacket* packet) {
  const auto* at = reinterpret_cast<const UInt8*>(packet);
  return reinterpret_cast<MIDIPacket*>(const_cast<UInt8*>(at + Aligned(kPacketHeader + packet->length)));
}

MIDIPacket* MIDIPacketListAdd(MIDIPacketList* list, ByteCount listSize, MIDIPacket* current, MIDITimeStamp time,
                              ByteCount nData, const UInt8* data) {
  if (list == nullptr || current == nullptr || (nData != 0 && data == nullptr)) return nullptr;
  auto* base = reinterpret_cast<UInt8*>(list);
  auto* end = base + listSize;
  auto* at = reinterpret_cast<UInt8*>(current);
  if (at < base || at + kPacketHeader > end) return nullptr;
  MIDIPacket* packet = current;
  if (list->numPackets == 0) {
    packet = &list->packet[0];
  } else if (current->timeStamp != time || current->length == 0) {
    packet = MIDIPacketNext(current);
  }
  auto* p = reinterpret_cast<UInt8*>(packet);
  const size_t old = (list->numPackets != 0 && packet == current) ? current->length : 0;
  // Tested before any write, so a refused add leaves the list unchanged; 0xFFFF is the most the
  // 16-bit length holds.
  if (old + nData > 0xFFFF || p + kPacketHeader + old + nData > end) return nullptr;
  // Zero means a new packet, since an empty current is never joined.
  if (old == 0) {
    packet->timeStamp = time;
    list->numPackets++;
  }
  if (nData != 0) std::memcpy(packet->data + old, data, nData);
  packet->length = UInt16(old + nData);
  return packet;
}

ByteCount MIDIPacketListSize(const MIDIPacketList* list) {
  if (list == nullptr) return 0;
  const MIDIPacket* p = &list->packet[0];
  // Stepping past the last packet counts its padding too.
  for (UInt32 i = 0; i < list->numPackets; ++i) p = MIDIPacketNext(p);
  return ByteCount(reinterpret_cast<const UInt8*>(p) - reinterpret_cast<const UInt8*>(list));
}
