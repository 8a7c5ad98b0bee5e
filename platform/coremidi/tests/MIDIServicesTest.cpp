// Packet lists: packets of one time join, a new time starts a packet, a
// full list refuses and keeps what it had.
#include "platform/coremidi/MIDIServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MIDIPacketList, AddsJoinsAndRefusesWhenFull) {
  alignas(MIDIPacketList) UInt8 buffer[64];
  auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
  MIDIPacket* p = MIDIPacketListInit(list);
  EXPECT_EQ(list->numPackets, 0u);
  const UInt8 on[3] = {0x90, 0x3C, 0x40};
  p = MIDIPacketListAdd(list, sizeof buffer, p, 5, 3, on);
  ASSERT_NE(p, nullptr);
  p = MIDIPacketListAdd(list, sizeof buffer, p, 5, 2, on + 1);  // same time: same packet
  ASSERT_EQ(list->numPackets, 1u);
  EXPECT_EQ(std::vector<UInt8>(p->data, p->data + p->length), (std::vector<UInt8>{0x90, 0x3C, 0x40, 0x3C, 0x40}));
  MIDIPacket* q = MIDIPacketListAdd(list, sizeof buffer, p, 6, 1, on);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q, MIDIPacketNext(p));
  EXPECT_EQ(list->numPackets, 2u);
  EXPECT_EQ(q->timeStamp, 6u);
  // No room for 40 more bytes in 64.
  EXPECT_EQ(MIDIPacketListAdd(list, sizeof buffer, q, 7, 40, std::vector<UInt8>(40).data()), nullptr);
  EXPECT_EQ(list->numPackets, 2u);
  EXPECT_EQ(q->length, 1u);
}

}  // namespace
