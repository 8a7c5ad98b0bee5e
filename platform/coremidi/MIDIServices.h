// CoreMIDI packet lists: a list header followed by packets laid end to end
// in the caller's buffer, each a timestamp, a length and its bytes. Only
// the list types and their builders; clients, ports and endpoints join as
// the MIDI side needs them. Pure functions on the caller's buffer; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/CoreTypes.h"

typedef UInt64 MIDITimeStamp;

// data is sized for the usual packet; a packet may hold more when the
// buffer has room (length says how many bytes follow).
struct MIDIPacket {
  MIDITimeStamp timeStamp;
  UInt16 length;
  UInt8 data[256];
};

struct MIDIPacketList {
  UInt32 numPackets;
  MIDIPacket packet[1];
};

// Empties the list and returns its first packet.
MIDIPacket* MIDIPacketListInit(MIDIPacketList* list);
// Appends nData bytes at time to the list of listSize bytes whose last
// packet is current (as MIDIPacketListInit or the last add returned): they
// join current when it has the same time and is not empty, else they start
// a new packet. Returns the packet holding them, or null when the list has
// no room (nothing added).
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* list, ByteCount listSize, MIDIPacket* current, MIDITimeStamp time,
                              ByteCount nData, const UInt8* data);
// The packet after packet (packets start on 4-byte boundaries).
MIDIPacket* MIDIPacketNext(const MIDIPacket* packet);
