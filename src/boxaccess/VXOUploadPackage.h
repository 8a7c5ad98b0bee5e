// Upload packages: the blocks of 32-bit words (console byte order) that
// carry implementation code and data, instance data and run routines to a
// SHARC. Builders, word layouts and the checksum only; the loader chooses
// what goes in, the packetiser cuts packages into packets. Any thread; no
// shared state.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/CoreTypes.h"

// A package is an array of words whose first word is this; its length in
// words is word 1 (header included). Allocated by the builders below and
// freed with VXOReleaseUploadPackage.
typedef UInt32 VXOUploadPackage;
typedef UInt32 VXOInstanceUploadPackage;

// Header words, shared by the three kinds of package.
enum : UInt32 {
  kVXOPackageWordZero = 0,           // always 0
  kVXOPackageWordLength = 1,         // total length in words, header included
  kVXOPackageWordChecksum = 2,       // sum of words 3 .. end, modulo 2^32
  kVXOPackageWordDMCount = 3,        // data-memory words
  kVXOPackageWordDMBase = 4,
  kVXOPackageWordDMOffset = 5,       // words from the package start
  kVXOPackageWordPMCount = 6,        // program-memory data words
  kVXOPackageWordPMBase = 7,
  kVXOPackageWordPMOffset = 8,
  kVXOPackageWordCodeCount = 9,      // instructions; external words in an instance package
  kVXOPackageWordCodeBase = 10,      // code base or routine address; external base
  kVXOPackageWordCodeOffset = 11,    // in pairs of words; in words for the external part
  kVXOPackageHeaderWords = 12,
};

// Bytes of one 48-bit instruction or program-memory word, of one 40-bit
// data-memory word.
constexpr size_t kVXOInstructionBytes = 6;
constexpr size_t kVXONarrowWordBytes = 5;

// The two package words of one instruction (b0 most significant). Word A
// holds b4 b5: in its low half when highHalf is false (the 065 host), in
// its high half when true (the 36x host). Word B holds b0 b1 b2 b3.
UInt32 VXOInstructionWordA(const UInt8* instruction, bool highHalf);
UInt32 VXOInstructionWordB(const UInt8* instruction);

// Sum modulo 2^32 of words 3 .. length-1; 0 for a length of 3 or less.
UInt32 VXOUploadPackageChecksum(const UInt32* package, size_t length);

// Implementation package: data memory, program-memory data, a pad word when
// 12 + nDM + nPM is odd, then the code pairs. `code` holds whole 6-byte
// instructions (codeBytes / 6 of them). Never null.
VXOUploadPackage* VXOBuildImplementationPackage(const std::vector<UInt32>& dataMemory, UInt32 dmBase,
                                                const std::vector<UInt32>& programData, UInt32 pmBase,
                                                const UInt8* code, size_t codeBytes, UInt32 codeBase,
                                                bool highHalf);

// Instance package: data memory, program memory and external words, no pad
// and no code. Never null.
VXOInstanceUploadPackage* VXOBuildInstancePackage(const std::vector<UInt32>& dataMemory, UInt32 dmBase,
                                                  const std::vector<UInt32>& programData, UInt32 pmBase,
                                                  const std::vector<UInt32>& external, UInt32 extBase);

// Run-routine package: byteLength / 6 instructions placed at `address`.
// Never null; code may be null when byteLength is below 6.
VXOUploadPackage* VXOBuildRunRoutinePackage(const UInt8* code, UInt32 address, size_t byteLength, bool highHalf);

// Frees a package made above; null is allowed.
void VXOReleaseUploadPackage(UInt32* package);
