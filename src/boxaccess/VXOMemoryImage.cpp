#include "boxaccess/VXOMemoryImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOProbe.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "platform/carbon/Files.h"
#include "platform/core/Clock.h"

VXOProgramFeedback* gVXOProgramFeedback = nullptr;

namespace {
constexpr int kWaitSlices = 24;

void Step(const char* text) {
  if (gVXOProgramFeedback) {
    gVXOProgramFeedback->SetStepText(text);
    gVXOProgramFeedback->Advance();
  }
}
void Progress() {
  if (gVXOProgramFeedback) gVXOProgramFeedback->Advance();
}
void Wait(double seconds) {
  const UInt64 slice = UInt64(seconds * 1e9 / kWaitSlices);
  for (int i = 0; i < kWaitSlices; ++i) {
    vxo::clock::SleepFor(slice);
    Progress();
  }
}

// At most maxBytes from the start of a regular file (opened without
// blocking: a FIFO or a device is refused, not waited on); *more tells
// whether the file goes on. False when it cannot be opened or read.
bool ReadFilePrefix(const char* path, size_t maxBytes, std::vector<UInt8>* bytes, bool* more) {
  bytes->clear();
  *more = false;
  int fd = -1;
  if (vxo::carbon::OpenRegularFile(path, O_RDONLY, &fd) != noErr) return false;
  bytes->resize(maxBytes + 1);
  size_t have = 0;
  while (have < bytes->size()) {
    const ssize_t got = ::read(fd, bytes->data() + have, bytes->size() - have);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      bytes->clear();
      return false;
    }
    have += size_t(got);
  }
  ::close(fd);
  *more = have > maxBytes;
  bytes->resize(std::min(have, maxBytes));
  return true;
}

int HexDigit(UInt8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool Blank(UInt8 c) { return c == ' ' || c == '\t' || c == '\r'; }

// One line of a text package: blanks, an optional 0x, 1 to 8 hexadecimal
// digits, blanks.
bool ParseHexLine(const UInt8* at, const UInt8* end, UInt32* value) {
  while (at < end && Blank(*at)) ++at;
  if (end - at >= 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && end - at > 2 && HexDigit(at[2]) >= 0) at += 2;
  UInt32 v = 0;
  int digits = 0;
  for (; at < end && HexDigit(*at) >= 0; ++at, ++digits) {
    if (digits == 8) return false;  // wider than a word
    v = v << 4 | UInt32(HexDigit(*at));
  }
  while (at < end && Blank(*at)) ++at;
  if (digits == 0 || at != end) return false;
  *value = v;
  return true;
}

// A package file read once, bounded, in its own form.
bool ReadPackageFile(const char* path, std::vector<UInt32>* words, bool* more) {
  std::vector<UInt8> bytes;
  bool longer = false;
  if (!ReadFilePrefix(path, kVXOPackageMaxFileBytes, &bytes, &longer)) {
    dprintf_level(0, "Could Not open file '%s'.\n", path);
    return false;
  }
  Boolean wordsLeft = false;
  if (!VXOReadPackageWords(bytes.data(), bytes.size(), VXOPackageFormOf(bytes.data(), bytes.size()),
                           kVXOPackageMaxWords, words, &wordsLeft)) {
    dprintf_level(0, "File '%s' is not a package: a line holds no single hexadecimal word\n", path);
    return false;
  }
  *more = wordsLeft || longer;
  return true;
}
}  // namespace

VXOPackageForm VXOPackageFormOf(const UInt8* bytes, size_t size) {
  if (size == 0) return kVXOPackageBinary;
  if (bytes[0] == '@') return kVXOPackageTextAfterHeaderLine;
  if (bytes[0] == '0') return kVXOPackageText;
  return kVXOPackageBinary;
}

Boolean VXOReadPackageWords(const UInt8* bytes, size_t size, VXOPackageForm form, UInt32 maxWords,
                            std::vector<UInt32>* words, Boolean* more) {
  words->clear();
  if (more) *more = false;
  if (form == kVXOPackageBinary) {
    const size_t count = size / 2;
    const size_t taken = std::min<size_t>(count, maxWords);
    words->reserve(taken);
    for (size_t i = 0; i < taken; ++i) words->push_back(UInt32(bytes[2 * i]) << 8 | bytes[2 * i + 1]);
    if (more) *more = count > taken;
    return true;
  }
  const UInt8* at = bytes;
  const UInt8* const end = bytes + size;
  if (form == kVXOPackageTextAfterHeaderLine) {
    const UInt8* newline = static_cast<const UInt8*>(std::memchr(at, '\n', size_t(end - at)));
    at = newline ? newline + 1 : end;
  }
  while (at < end) {
    const UInt8* newline = static_cast<const UInt8*>(std::memchr(at, '\n', size_t(end - at)));
    if (newline == nullptr) break;  // an unfinished last line is not a word
    if (words->size() == maxWords) {
      if (more) *more = true;
      break;
    }
    UInt32 value = 0;
    if (size_t(newline - at) > kVXOPackageMaxLineBytes || !ParseHexLine(at, newline, &value)) return false;
    words->push_back(value);
    at = newline + 1;
  }
  return true;
}

VXOMemoryImage VXOLoadImageFromBinaryFile(const char* path) {
  VXOMemoryImage image = {0, nullptr};
  std::vector<UInt8> bytes;
  bool more = false;
  if (!ReadFilePrefix(path, size_t(kVXOPackageMaxWords) * 2, &bytes, &more)) {
    dprintf_level(0, "Error: Could Not open file '%s'.\n", path);
    return image;
  }
  const size_t count = bytes.size() / 2;
  image.words = static_cast<UInt32*>(std::calloc(std::max<size_t>(count, 1), sizeof(UInt32)));
  if (image.words == nullptr) {
    dprintf_level(0, "Error: Could Not allocate buffer.\n");
    return image;
  }
  for (size_t i = 0; i < count; ++i) image.words[i] = UInt32(bytes[2 * i]) << 8 | bytes[2 * i + 1];
  image.count = UInt32(count);
  return image;
}

void VXOReleaseMemoryImage(VXOMemoryImage* image) {
  std::free(image->words);
  image->words = nullptr;
  image->count = 0;
}

UInt32 VXOImageComputeChecksumWithLength(const VXOMemoryImage& image, UInt32 from, UInt32 seed, UInt32 to) {
  UInt32 sum = seed;
  to = std::min(to, image.count);
  for (UInt32 i = from; i < to; ++i) sum += image.words[i];
  return sum & 0xFFFF;
}

UInt32 VXOImageStatedLength(const VXOMemoryImage& image) {
  if (image.count < kVXOPackageHeaderWords) return 0;
  return (image.words[3] & 0xFFFF) << 16 | (image.words[4] & 0xFFFF);
}

VXOPackageCheck VXOImageCheckPackage(const VXOMemoryImage& image) {
  const UInt32 length = VXOImageStatedLength(image);
  if (length < kVXOPackageHeaderWords) return kVXOPackageTooShort;
  if (length > kVXOPackageMaxWords) return kVXOPackageTooLong;
  if (length > image.count) return kVXOPackageTruncated;
  if (VXOImageComputeChecksumWithLength(image, 3, 0, length) != (image.words[2] & 0xFFFF))
    return kVXOPackageBadChecksum;
  return kVXOPackageGood;
}

Boolean VXOImageIsValidPackage(const VXOMemoryImage& image) { return VXOImageCheckPackage(image) == kVXOPackageGood; }

namespace {

// The box a run works on, pinned when it starts: the record at the index
// then, with its unique ID. A run does nothing more once the box has left
// or moved to another index, so no step can reach the box that took its
// place.
class PinnedBox {
 public:
  explicit PinnedBox(UInt32 box) : fIndex(box) {
    VXODriverLock lock;
    fRecord = VXOQueryNthVXOUnit(box);
    fUniqueID = fRecord != nullptr ? fRecord->fUniqueID : 0;
  }
  UInt32 Index() const { return fIndex; }
  // The record while it is still the box the run began on, else null;
  // the caller holds the lock from this look-up through its transaction.
  VXODriverReference* Record() const {
    VXODriverReference* r = VXOQueryNthVXOUnit(fIndex);
    return r != nullptr && r == fRecord && r->fUniqueID == fUniqueID ? r : nullptr;
  }

 private:
  UInt32 fIndex;
  VXODriverReference* fRecord = nullptr;
  UInt32 fUniqueID = 0;
};

// Writes count words (of the file at path, or of a checked package when
// null) to box memory from address on and reads them back; count when
// every word came back, else 0.
UInt32 WriteWords(const PinnedBox& box, const char* path, const UInt32* words, UInt32 count, UInt32 address) {
  if (path != nullptr)
    dprintf_level(0, "File '%s' contains %d words of data\n", path, int(count));
  else
    dprintf_level(0, "Package contains %d words of data\n", int(count));
  dprintf_level(0, "Writing to Address => %x\n", unsigned(address));
  Step("Writing Firmware...");
  if (count == 0) return 0;
  std::vector<UInt32> back(count);
  for (UInt32 at = 0; at < count; at += kVXOFilePieceQuads) {
    const UInt32 n = std::min(kVXOFilePieceQuads, count - at);
    OSStatus err = kVXOErrNoDevice;
    {
      VXODriverLock lock;
      if (VXODriverReference* r = box.Record())
        err = DoWriteQuadBlockToMemorySync(r, address + at, words + at, n, kVXOMaxPacketBytes);
    }
    if (err != 0) {
      dprintf_level(0, "Write Failed\n");
      return 0;
    }
    if (n == kVXOFilePieceQuads) Progress();
  }
  dprintf_level(0, "Reading back Firmware...\n");
  Step("Reading back Firmware...");
  for (UInt32 at = 0; at < count; at += kVXOFilePieceQuads) {
    const UInt32 n = std::min(kVXOFilePieceQuads, count - at);
    OSStatus err = kVXOErrNoDevice;
    {
      VXODriverLock lock;
      if (VXODriverReference* r = box.Record()) err = DoReadBlockFromMemorySync(r, address + at, n, back.data() + at);
    }
    if (err != 0) {
      Step("Readback Failed!");
      dprintf_level(0, "Readback Failed [%d]\n", int(err));
      return 0;
    }
    if (n == kVXOFilePieceQuads) Progress();
  }
  for (UInt32 i = 0; i < count; ++i) {
    if ((words[i] & 0xFFFF) != (back[i] & 0xFFFF)) {
      Step("Readback Failed!");
      dprintf_level(0, "Readback Failed at quadlet 0x%.8x => 0x%.8x != 0x%.8x.\n", unsigned(i), unsigned(words[i]),
                        unsigned(back[i]));
      return 0;
    }
  }
  Step("Readback Succeeded.");
  dprintf_level(0, "Readback Succeeded.\n");
  return count;
}

// The box is still the pinned one after a wait; logs the end of the run otherwise.
bool StillThere(const PinnedBox& box) {
  VXODriverLock lock;
  if (box.Record() != nullptr) return true;
  dprintf_level(0, "The box left during programming\n");
  return false;
}

}  // namespace

UInt32 VXOWriteFileCommand(UInt32 box, const char* path, UInt32 address) {
  dprintf_level(0, "FileName => %s\n", path);
  std::vector<UInt32> words;
  bool more = false;
  if (!ReadPackageFile(path, &words, &more)) return 0;
  if (more) {
    dprintf_level(0, "File '%s' holds more than %u words; nothing written\n", path, unsigned(kVXOPackageMaxWords));
    return 0;
  }
  return WriteWords(PinnedBox(box), path, words.data(), UInt32(words.size()), address);
}

OSStatus VXODoProgramPackage(UInt32 box, const char* path) {
  dprintf_level(0, "FileName => %s\n", path);
  // Only the words a package can hold are read: its stated length must lie
  // within them.
  std::vector<UInt32> words;
  bool more = false;  // what lies beyond them cannot belong to a package
  if (!ReadPackageFile(path, &words, &more)) return -1;
  const VXOMemoryImage image = {UInt32(words.size()), words.data()};
  return VXODoProgramPackageImage(box, image);
}

OSStatus VXODoProgramPackageImage(UInt32 box, const VXOMemoryImage& image) {
  // Refuse a package whose header does not hold before anything reaches
  // the box: a stated length past the file, or past the package and
  // staging areas, would write over what lies behind them.
  const VXOPackageCheck check = VXOImageCheckPackage(image);
  if (check != kVXOPackageGood) {
    dprintf_level(0, "Package header is not valid (%d: length %u of %u words, at most %u)\n", int(check),
                  unsigned(VXOImageStatedLength(image)), unsigned(image.count), unsigned(kVXOPackageMaxWords));
    return -1;
  }
  // The stated words only: what follows them in the file is no part of it.
  const UInt32 length = VXOImageStatedLength(image);
  const PinnedBox pinned(box);
  const UInt32 n = WriteWords(pinned, nullptr, image.words, length, kVXOFirmwareStagingQuad);
  if (n == 0) {
    dprintf_level(0, "File Write Error!\n");
    return -1;
  }
  const UInt32 blocks = (n + kVXOFlashEraseBlockWords - 1) / kVXOFlashEraseBlockWords;
  dprintf_level(0, "Unlocking the package area...\n");
  Step("Unlocking the package area...");
  {
    VXODriverLock lock;
    VXODriverReference* r = pinned.Record();
    if (r == nullptr) return kVXOErrNoDevice;
    VXOSendEraseFlashCommand(r, kVXOPackageFlashAddress, blocks);
  }
  dprintf_level(0, "Done...\n");
  Wait(blocks * 3.0);
  Step("Programming the package area...");
  dprintf_level(0, "Programming the package area...\n");
  if (!StillThere(pinned)) return kVXOErrNoDevice;
  {
    VXODriverLock lock;
    VXODriverReference* r = pinned.Record();
    if (r == nullptr) return kVXOErrNoDevice;
    VXOSendProgramPackageCommand(r, n);
  }
  dprintf_level(0, "Done...\n");
  Wait(n * 0.0002);
  if (!StillThere(pinned)) return kVXOErrNoDevice;
  if (gVXOProgramFeedback) gVXOProgramFeedback->PackageProgrammed();
  Step("Resetting the hardware...");
  VXODriverLock lock;
  if (pinned.Record() == nullptr) {
    dprintf_level(0, "The box left during programming\n");
    return kVXOErrNoDevice;
  }
  return VXOResetNthBox(nullptr, box);
}
