// The file behind a box's mem=PATH: what a console leaves in a box that
// stays powered while the console restarts. The box's state ring (quads
// 0x50000 to 0x5FFFF), its state information block (0xD024, 5 quads) and
// what its DSP 0, DSP 1 and 7k card hold (BoxDSP::AppendKept: memories,
// implementations, instances and their parameter packets, run calls).
// The box saves it whole when a write touches the information block (a
// finished snapshot) and, when a DSP took something since, as it goes or
// the process ends: the card's crosspoints change without a snapshot.
// Format, little-endian 32-bit words: 'VXMB', version 2, count, then count
// pairs (quad, value) of the quads that differ from their region's fill,
// then the number of DSPs (3) and each DSP's kept words, to the file's
// end. A version 1 file has the quads only: its DSPs start empty.
// Written to a new temporary file beside it (never one found there) and
// renamed, so a failed save leaves the previous file. Not thread-safe; its box locks around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/box/BoxDSP.h"
#include "sim/box/BoxMemory.h"

namespace vxo::sim {

// The DSPs a box keeps with its memory, in file order: DSP 0, DSP 1, the
// 7k card. A null one is saved empty and its part of a file skipped.
constexpr size_t kKeptDSPs = 3;
using KeptDSPs = std::array<BoxDSP*, kKeptDSPs>;
using ConstKeptDSPs = std::array<const BoxDSP*, kKeptDSPs>;

// Whether a write at [quad, quad + count) touches the information block:
// the moment a snapshot is complete and worth keeping.
bool TouchesStateInfo(uint32_t quad, uint32_t count);

// Puts the kept quads of the file into memory and its DSPs' parts into
// dsps. A missing file is no error
// (the box's first run); anything but a regular file (a FIFO, a device, a
// folder) is refused without waiting on it, and a malformed file changes
// nothing. Returns an empty string or what is wrong.
std::string LoadBoxMemoryFile(const std::string& path, BoxMemory* memory, const KeptDSPs& dsps = {});
// The same for the file's bytes (name only for the message).
std::string ParseBoxMemoryFile(const uint8_t* data, size_t size, BoxMemory* memory, const std::string& name,
                               const KeptDSPs& dsps = {});
// Writes the kept quads of memory and what the DSPs hold; an empty string
// or what failed. What stands at the path and is no regular file is left
// as it is.
std::string SaveBoxMemoryFile(const std::string& path, const BoxMemory& memory, const ConstKeptDSPs& dsps = {});

}  // namespace vxo::sim
