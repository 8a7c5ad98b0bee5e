// Firmware packages: the memory image of a package file (one 16-bit value
// a word), its checksum and header checks, writing a file into box RAM
// with read-back, and programming the package area of a box's flash. Not
// the firmware update command's dialogs: that lives with the console.
// Main thread; the box operations take the library lock.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "platform/core/CoreTypes.h"

struct VXOMemoryImage {
  UInt32 count;
  UInt32* words;  // owned; upper 16 bits zero
};

// The progress of a programming run, shown by the console's feedback
// window when one is open (null: nothing shown).
class VXOProgramFeedback {
 public:
  virtual ~VXOProgramFeedback() = default;
  virtual void SetStepText(const char* text) = 0;
  virtual void Advance() = 0;  // the progress value by 1
  // The package area is programmed; only the reset is left. A run that
  // fails before this point left the firmware unwritten or half-written.
  virtual void PackageProgrammed() {}
};
extern VXOProgramFeedback* gVXOProgramFeedback;

constexpr UInt32 kVXOPackageHeaderWords = 5;
constexpr UInt32 kVXOFilePieceQuads = 500;

// {0, null} when the file cannot be opened; count 0 without memory.
VXOMemoryImage VXOLoadImageFromBinaryFile(const char* path);
void VXOReleaseMemoryImage(VXOMemoryImage* image);
// (seed + the words from .. to - 1) AND 0xFFFF; to is bounded by the image.
UInt32 VXOImageComputeChecksumWithLength(const VXOMemoryImage& image, UInt32 from, UInt32 seed, UInt32 to);
// The length word L (words 3 and 4) and whether the header holds: L at
// least the header and at most the image, and the checksum good.
UInt32 VXOImageStatedLength(const VXOMemoryImage& image);
Boolean VXOImageIsValidPackage(const VXOMemoryImage& image);
// Words written and verified, 0 on any failure.
UInt32 VXOWriteFileCommand(UInt32 box, const char* path, UInt32 address);
// 0, -1 when the package is refused or did not write, else the reset's result.
OSStatus VXODoProgramPackage(UInt32 box, const char* path);
