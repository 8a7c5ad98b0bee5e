#include "boxaccess/VXOMemoryImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOProbe.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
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

// The words of a package file in any of its three forms; false when it
// cannot be opened or read.
bool ReadPackageFile(const char* path, std::vector<UInt32>* words) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  words->clear();
  if (!bytes.empty() && (bytes[0] == '@' || bytes[0] == '0')) {
    size_t at = 0;
    if (bytes[0] == '@') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
      ++at;
    }
    // One hexadecimal number a line; a line without a newline is not counted.
    while (at < bytes.size()) {
      size_t end = at;
      while (end < bytes.size() && bytes[end] != '\n') ++end;
      if (end == bytes.size()) break;
      std::string line(bytes.begin() + long(at), bytes.begin() + long(end));
      words->push_back(UInt32(std::strtoul(line.c_str(), nullptr, 16)));
      at = end + 1;
    }
  } else {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) words->push_back(UInt32(bytes[i]) << 8 | bytes[i + 1]);
  }
  return true;
}
}  // namespace

VXOMemoryImage VXOLoadImageFromBinaryFile(const char* path) {
  VXOMemoryImage image = {0, nullptr};
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    dprintf_level(0, "Error: Could Not open file '%s'.\n", path);
    return image;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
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

Boolean VXOImageIsValidPackage(const VXOMemoryImage& image) {
  const UInt32 length = VXOImageStatedLength(image);
  if (length < kVXOPackageHeaderWords || length > image.count) return false;
  return VXOImageComputeChecksumWithLength(image, 3, 0, length) == (image.words[2] & 0xFFFF);
}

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

UInt32 WriteFile(const PinnedBox& box, const char* path, UInt32 address) {
  dprintf_level(0, "FileName => %s\n", path);
  std::vector<UInt32> words;
  if (!ReadPackageFile(path, &words)) {
    dprintf_level(0, "Could Not open file '%s'.\n", path);
    return 0;
  }
  const UInt32 count = UInt32(words.size());
  dprintf_level(0, "File '%s' contains %d words of data\n", path, int(count));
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
        err = DoWriteQuadBlockToMemorySync(r, address + at, words.data() + at, n, kVXOMaxPacketBytes);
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
  return WriteFile(PinnedBox(box), path, address);
}

OSStatus VXODoProgramPackage(UInt32 box, const char* path) {
  // Refuse a package whose header does not hold before anything reaches
  // the box: its stated length must lie within the file.
  std::vector<UInt32> words;
  if (!ReadPackageFile(path, &words)) {
    dprintf_level(0, "Could Not open file '%s'.\n", path);
    return -1;
  }
  VXOMemoryImage image = {UInt32(words.size()), words.data()};
  if (!VXOImageIsValidPackage(image)) {
    dprintf_level(0, "Package header is not valid (length %u of %u words)\n", unsigned(VXOImageStatedLength(image)),
                      unsigned(image.count));
    return -1;
  }
  const PinnedBox pinned(box);
  const UInt32 n = WriteFile(pinned, path, kVXOFirmwareStagingQuad);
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
