/*
 * Builds the three kinds of upload package as flat arrays of 32-bit words. Each builder works out
 * the total length, takes a zeroed block with the length already filled in, writes the section
 * header, copies the payload in behind it and seals the block with the checksum. Sealing has to
 * come last, since the sum covers most of the header as well as the payload. The caller owns the
 * returned array and gives it back through the release function at the end.
 */
#include "boxaccess/VXOUploadPackage.h"

#include <algorithm>

// Bytes 01 02 03 04 05 06 give 0x00000506, or 0x05060000 with highHalf; word B of the same
// instruction is 0x01020304.
UInt32 VXOInstructionWordA(const UInt8* instruction, bool highHalf) {
  UInt32 low16 = (UInt32(instruction[4]) << 8) | instruction[5];
  return highHalf ? low16 << 16 : low16;
}

UInt32 VXOInstructionWordB(const UInt8* instruction) {
  // The casts come before the shifts because a UInt8 promotes to signed int, where a top byte of
  // 0x80 or more would reach the sign bit.
  return (UInt32(instruction[0]) << 24) | (UInt32(instruction[1]) << 16) | (UInt32(instruction[2]) << 8) |
         instruction[3];
}

UInt32 VXOUploadPackageChecksum(const UInt32* package, size_t length) {
  UInt32 sum = 0;
  // Starting at word 3 leaves out the checksum itself, so a sealed package can be summed again and
  // compared. The length word is not covered either.
  for (size_t i = kVXOPackageWordDMCount; i < length; ++i) sum += package[i];
  return sum;
}

namespace {

UInt32* NewPackage(size_t length) {
  UInt32* package = new UInt32[length];
  // new[] leaves the words indeterminate. Word 0, the pad word and the header fields a builder
  // does not set all rely on this fill for their zeros.
  std::fill(package, package + length, 0u);
  package[kVXOPackageWordLength] = UInt32(length);
  return package;
}

void Seal(UInt32* package, size_t length) {
  package[kVXOPackageWordChecksum] = VXOUploadPackageChecksum(package, length);
}

// Writes 2 * count words and returns the position after them. With a count of 0 the code pointer
// is never read, so it may be null.
UInt32* AppendCode(UInt32* out, const UInt8* code, size_t count, bool highHalf) {
  for (size_t i = 0; i < count; ++i) {
    const UInt8* instruction = code + i * kVXOInstructionBytes;
    *out++ = VXOInstructionWordA(instruction, highHalf);
    *out++ = VXOInstructionWordB(instruction);
  }
  return out;
}

// The three sections' count, base and offset words; data memory follows
// the header and program data follows data memory.
void WriteSectionHeader(UInt32* package, size_t nDM, UInt32 dmBase, size_t nPM, UInt32 pmBase, size_t nThird,
                        UInt32 thirdBase, UInt32 thirdOffset) {
  package[kVXOPackageWordDMCount] = UInt32(nDM);
  package[kVXOPackageWordDMBase] = dmBase;
  package[kVXOPackageWordDMOffset] = kVXOPackageHeaderWords;
  package[kVXOPackageWordPMCount] = UInt32(nPM);
  package[kVXOPackageWordPMBase] = pmBase;
  package[kVXOPackageWordPMOffset] = UInt32(kVXOPackageHeaderWords + nDM);
  package[kVXOPackageWordCodeCount] = UInt32(nThird);
  package[kVXOPackageWordCodeBase] = thirdBase;
  package[kVXOPackageWordCodeOffset] = thirdOffset;
}

}  // namespace

VXOUploadPackage* VXOBuildImplementationPackage(const std::vector<UInt32>& dataMemory, UInt32 dmBase,
                                                const std::vector<UInt32>& programData, UInt32 pmBase,
                                                const UInt8* code, size_t codeBytes, UInt32 codeBase,
                                                bool highHalf) {
  size_t nDM = dataMemory.size(), nPM = programData.size();
  // Null code counts as no instructions, and a partial one at the end is dropped: 20 bytes give 3.
  size_t nCode = code ? codeBytes / kVXOInstructionBytes : 0;
  // Code starts at an even word so that the DSP can fetch it by pairs.
  size_t pad = (kVXOPackageHeaderWords + nDM + nPM) & 1;
  // With nDM = 3, nPM = 2 and two instructions, 17 words need a pad of 1, so the length is 22 and
  // the code offset is 18 / 2 = 9.
  size_t length = kVXOPackageHeaderWords + nDM + nPM + pad + 2 * nCode;
  UInt32* package = NewPackage(length);
  WriteSectionHeader(package, nDM, dmBase, nPM, pmBase, nCode, codeBase,
                     UInt32((kVXOPackageHeaderWords + nDM + nPM + pad) / 2));
  UInt32* out = package + kVXOPackageHeaderWords;
  out = std::copy(dataMemory.begin(), dataMemory.end(), out);
  out = std::copy(programData.begin(), programData.end(), out);
  // Steps over the pad word, already zero, so that the code lands where the header's offset says.
  out += pad;
  AppendCode(out, code, nCode, highHalf);
  Seal(package, length);
  return package;
}

VXOInstanceUploadPackage* VXOBuildInstancePackage(const std::vector<UInt32>& dataMemory, UInt32 dmBase,
                                                  const std::vector<UInt32>& programData, UInt32 pmBase,
                                                  const std::vector<UInt32>& external, UInt32 extBase) {
  size_t nDM = dataMemory.size(), nPM = programData.size(), nExt = external.size();
  size_t length = kVXOPackageHeaderWords + nDM + nPM + nExt;
  UInt32* package = NewPackage(length);
  // An offset in words here, not in pairs: the external part is 32-bit data.
  WriteSectionHeader(package, nDM, dmBase, nPM, pmBase, nExt, extBase, UInt32(kVXOPackageHeaderWords + nDM + nPM));
  UInt32* out = package + kVXOPackageHeaderWords;
  out = std::copy(dataMemory.begin(), dataMemory.end(), out);
  out = std::copy(programData.begin(), programData.end(), out);
  std::copy(external.begin(), external.end(), out);
  Seal(package, length);
  return package;
}

VXOUploadPackage* VXOBuildRunRoutinePackage(const UInt8* code, UInt32 address, size_t byteLength, bool highHalf) {
  size_t nCode = code ? byteLength / kVXOInstructionBytes : 0;
  // The 12 header words are even, so the code needs no pad and its pair offset is 6.
  size_t length = kVXOPackageHeaderWords + 2 * nCode;
  UInt32* package = NewPackage(length);
  package[kVXOPackageWordDMOffset] = kVXOPackageHeaderWords;
  package[kVXOPackageWordPMOffset] = kVXOPackageHeaderWords;
  package[kVXOPackageWordCodeCount] = UInt32(nCode);
  package[kVXOPackageWordCodeBase] = address;
  package[kVXOPackageWordCodeOffset] = kVXOPackageHeaderWords / 2;
  AppendCode(package + kVXOPackageHeaderWords, code, nCode, highHalf);
  Seal(package, length);
  return package;
}

void VXOReleaseUploadPackage(UInt32* package) { delete[] package; }
