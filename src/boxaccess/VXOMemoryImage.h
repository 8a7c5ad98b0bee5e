// Firmware packages: the memory image of a package file (one 16-bit value
// a word), its checksum and header checks, writing a file into box RAM
// with read-back, and programming the package area of a box's flash. Not
// the firmware update command's dialogs: that lives with the console.
// Main thread; the box operations take the library lock.
#pragma once

#include <cstddef>
#include <vector>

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
// The most words a package can hold: what the flash package area (up to
// the persistent state area) and the RAM staging area (up to the 065
// message queue) each take. Anything longer would overwrite the area behind.
constexpr UInt32 kVXOPackageAreaWords = kVXOPersistentStateFlash - kVXOPackageFlashAddress;
constexpr UInt32 kVXOStagingAreaQuads = kVXOMessageQueueBase - kVXOFirmwareStagingQuad;
constexpr UInt32 kVXOPackageMaxWords =
    kVXOPackageAreaWords < kVXOStagingAreaQuads ? kVXOPackageAreaWords : kVXOStagingAreaQuads;
// The most bytes read from a package file: room for the longest package
// in either form, so that a huge (or endless) file costs no more.
constexpr size_t kVXOPackageMaxFileBytes = 4u << 20;
// The longest line of a text package: a 32-bit hexadecimal number with
// an 0x, blanks and a carriage return.
constexpr size_t kVXOPackageMaxLineBytes = 64;

// The forms of a package file, told apart by its first byte: '@' (text,
// its first line skipped), '0' (text), anything else (binary 16-bit
// big-endian values).
enum VXOPackageForm : UInt8 { kVXOPackageBinary, kVXOPackageText, kVXOPackageTextAfterHeaderLine };
VXOPackageForm VXOPackageFormOf(const UInt8* bytes, size_t size);
// The words of a package file's bytes in the given form, at most maxWords
// of them; *more (when given) tells whether the bytes hold further words.
// Text: one hexadecimal number of at most 32 bits a line; a last line
// without a newline is not counted. False for a malformed text line (not
// such a number, or longer than kVXOPackageMaxLineBytes).
Boolean VXOReadPackageWords(const UInt8* bytes, size_t size, VXOPackageForm form, UInt32 maxWords,
                            std::vector<UInt32>* words, Boolean* more);

// {0, null} when the file cannot be opened (or is no regular file); count
// 0 without memory. Binary form; at most kVXOPackageMaxWords words are
// read, all a package can hold.
VXOMemoryImage VXOLoadImageFromBinaryFile(const char* path);
void VXOReleaseMemoryImage(VXOMemoryImage* image);
// (seed + the words from .. to - 1) AND 0xFFFF; to is bounded by the image.
UInt32 VXOImageComputeChecksumWithLength(const VXOMemoryImage& image, UInt32 from, UInt32 seed, UInt32 to);
// The length word L (words 3 and 4), 0 for an image shorter than the header.
UInt32 VXOImageStatedLength(const VXOMemoryImage& image);
// Whether the header holds, and if not why.
enum VXOPackageCheck : UInt8 {
  kVXOPackageGood,
  kVXOPackageTooShort,         // L below the header
  kVXOPackageTooLong,          // L beyond kVXOPackageMaxWords
  kVXOPackageTruncated,        // L beyond the image
  kVXOPackageBadChecksum,
};
VXOPackageCheck VXOImageCheckPackage(const VXOMemoryImage& image);
Boolean VXOImageIsValidPackage(const VXOMemoryImage& image);
// Words written and verified, 0 on any failure, a file of more than
// kVXOPackageMaxWords words among them. The file is read once, in its form.
UInt32 VXOWriteFileCommand(UInt32 box, const char* path, UInt32 address);
// Reads the package once in its form and, when its header holds, programs
// it (below). 0, -1 when the package is refused or did not write, else the
// reset's result.
OSStatus VXODoProgramPackage(UInt32 box, const char* path);
// Programs a checked image: its stated words only are staged, verified,
// erased for and programmed, and the box is reset. -1 for an image whose
// header does not hold: nothing then reaches the box.
OSStatus VXODoProgramPackageImage(UInt32 box, const VXOMemoryImage& image);
