// The reading of one received isochronous packet as it lies in a slot of
// the input ring: the header quadlet (in either byte order), frames and
// sequence byte, and how many channel blocks the packet's length and the
// slot hold. Bounded by the bytes given; a malformed packet is reported,
// not trusted. Pure; any thread.
#pragma once

#include "platform/core/CoreTypes.h"

struct VXOInputPacket {
  UInt32 header = 0;   // host order, byte order mended
  UInt32 payload = 0;  // quadlet 1: frames << 16 | sequence
  UInt32 frames = 0;   // limited to maxFrames; 0 for a packet that carries none
  UInt32 framesSent = 0;  // as the packet says
  UInt8 sequence = 0;
  UInt32 blocks = 0;   // whole channel blocks present (at most channels)
  bool empty = false;      // payload quadlet 0: nothing has landed
  bool malformed = false;  // frames 0 or above maxFrames
};

// slot: size bytes (at least 12 for a packet); channels: blocks wanted.
VXOInputPacket VXOReadInputPacket(const UInt8* slot, UInt32 size, UInt32 channels, UInt32 maxFrames);
