// The 'mtrx' preset block over a box's routing matrix (the backing data's
// mix busses with their crosspoint vectors, and its inputs). The header
// is built natively and swapped once, so a block always leaves
// big-endian with marker 0; the payload is big-endian 32-bit atoms:
//   i32 payload version (1), i32 N outputs,
//   N x { i32 Q, Q u32 words of the output's crosspoint vector (bit j from
//         bit 0 of word 0: input j feeds the output), the output's path
//         record },
//   i32 M inputs, M path records.
// A path record: i32 version (1; a version below 1 is the record's only
// word), i32 link, i32 settings A, B, C, i32 name length L, the L name
// bytes, zero bytes up to a multiple of 4 (a 5-byte name takes 24 + 8).
// The factory form carries the factory links, hardware names and factory
// vectors, each vector as long as the current one. Main thread only.
#pragma once

#include <cstddef>

#include "console/KDXConsolePresetBlocks.h"

class KDXVXOBackingDataState;

// Payload lengths: 8 + for each output (4 + 4Q + its record) + 4 + the
// inputs' records, a record being 24 + L rounded up to a multiple of 4.
long KDXComputeMatrixConfigBlockLength(const KDXVXOBackingDataState& matrix);
long KDXComputeMatrixFactoryConfigBlockLength(const KDXVXOBackingDataState& matrix);
// Each writes its payload at p (the caller's buffer holds the computed
// length) and answers the end.
UInt8* KDXWriteMatrixConfigBlockToMemory(const KDXVXOBackingDataState& matrix, UInt8* p);
UInt8* KDXWriteMatrixFactoryConfigBlockToMemory(const KDXVXOBackingDataState& matrix, UInt8* p);

// Reads a payload of length bytes at p into the matrix and answers the end
// of what it read, or null when the payload is malformed: a count or a
// length runs past the bytes left, or a name is longer than a path's name
// may be. It reads into scratch and applies only a whole payload, so a
// malformed one changes nothing. A payload version of 0 or less is read as
// its one word and changes nothing. Outputs and inputs beyond the box's
// are read and dropped; a vector longer than the output's own replaces it
// with one of that many words, cleared first; a record of version below 1
// leaves its path alone.
const UInt8* KDXReadMatrixConfigBlockFromMemory(KDXVXOBackingDataState& matrix, const UInt8* p, size_t length);

// A whole block, header and payload: current settings or the factory form.
KDXParamBlock KDXBuildMatrixConfigBlock(const KDXVXOBackingDataState& matrix, bool factory);

// Applying a block of length bytes to the matrix.
enum KDXMatrixApplyResult {
  kKDXMatrixApplied,        // the payload was read
  kKDXMatrixSkipped,        // not 'mtrx', or a version of 0 or less: nothing read
  kKDXMatrixRefused,        // not big-endian (marker 1), or a malformed block: nothing changed
};
// The header must lie within the buffer and its size field too; the
// payload is what the size field gives after the header.
KDXMatrixApplyResult KDXApplyMatrixConfigBlock(KDXVXOBackingDataState& matrix, const UInt8* block, size_t length);
