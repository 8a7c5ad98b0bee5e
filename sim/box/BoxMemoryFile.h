// The file behind a box's mem=PATH: the box's state ring (quads 0x50000 to
// 0x5FFFF) and its state information block (0xD024, 5 quads), the memory a
// console leaves in a box that stays powered while the console restarts.
// Format, little-endian 32-bit words: 'VXMB', version 1, count, then count
// pairs (quad, value) of the quads that differ from their region's fill.
// Written to a new temporary file beside it (never one found there) and
// renamed, so a failed save leaves the previous file. Not thread-safe; its box locks around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/box/BoxMemory.h"

namespace vxo::sim {

// Whether a write at [quad, quad + count) touches the information block:
// the moment a snapshot is complete and worth keeping.
bool TouchesStateInfo(uint32_t quad, uint32_t count);

// Puts the kept quads of the file into memory. A missing file is no error
// (the box's first run); anything but a regular file (a FIFO, a device, a
// folder) is refused without waiting on it, and a malformed file changes
// nothing. Returns an empty string or what is wrong.
std::string LoadBoxMemoryFile(const std::string& path, BoxMemory* memory);
// The same for the file's bytes (name only for the message).
std::string ParseBoxMemoryFile(const uint8_t* data, size_t size, BoxMemory* memory, const std::string& name);
// Writes the kept quads of memory; an empty string or what failed. What
// stands at the path and is no regular file is left as it is.
std::string SaveBoxMemoryFile(const std::string& path, const BoxMemory& memory);

}  // namespace vxo::sim
