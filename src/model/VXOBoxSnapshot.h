// The console's compressed snapshot in a box: one block of 32-bit words
// whose word 0 is the state stream's length in bytes (host order) and whose
// further words hold the stream compressed by zlib, padded to a whole
// word; (compressed + 3) / 4 + 1 words in all. It lives in the box's state
// queue and is described by the box's state information block
// (VXOBoxState.h). The model builds it from its state stream and reads it
// back; everything here checks its sizes, since a box's words come from
// outside. Main thread (box calls take the library lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/CoreTypes.h"

// The box's state queue holds at most this many quadlets, word 0 included.
constexpr UInt32 kVXOSnapshotMaxQuads = 0x10000;
// The largest stream a snapshot may claim to hold (a console's state
// stream is far smaller; the bound keeps a box's word 0 from sizing an
// allocation).
constexpr UInt32 kVXOSnapshotMaxStreamBytes = 16u << 20;

enum VXOSnapshotResult : OSStatus {
  kVXOSnapshotOK = 0,
  kVXOSnapshotTooLarge = -2005,     // the block would not fit the box's ring, or the stream the cap
  kVXOSnapshotCompressFailed = -2101,
  kVXOSnapshotMalformed = -2102,   // a block too short, a length out of bounds, data that does not expand to it
};

// The stamp of a snapshot: seconds since 1970 shifted left by 12, ORed
// with the milliseconds (0..999), from the one clock.
UInt64 VXOSnapshotStampNow();
UInt64 VXOSnapshotStampFrom(double wallSeconds);

// Builds the block from the stream's bytes into *block.
OSStatus VXOBuildBoxSnapshot(const uint8_t* stream, size_t length, std::vector<UInt32>* block);
// Expands a block of quads words into *stream (which it replaces only on
// success); the expansion must be exactly word 0's length.
OSStatus VXOExpandBoxSnapshot(const UInt32* block, size_t quads, std::vector<uint8_t>* stream);

// Writes a built block into box with stamp; the state library's result.
OSStatus VXOWriteBoxSnapshot(UInt32 box, UInt64 stamp, const std::vector<UInt32>& block);
// Reads the block of lengthInQuadlets (from the box's information block)
// and expands it; prints what it read on standard output as the console
// always has. kVXOSnapshotMalformed for a length out of bounds or a block
// that does not expand; the state library's error for a failed read.
OSStatus VXOReadBoxSnapshot(UInt32 box, UInt32 lengthInQuadlets, std::vector<uint8_t>* stream);
