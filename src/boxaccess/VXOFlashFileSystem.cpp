#include "boxaccess/VXOFlashFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "boxaccess/VXO065MessageQueue.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOProbe.h"
#include "boxaccess/VXOTransport.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXStandardDialogs.h"
#include "boxaccess/VXO065Heap.h"
#include "platform/core/Clock.h"

namespace quad = vxo::boxaccess::quad;

namespace {
constexpr UInt32 kReadPiece = 32;   // locations a read
constexpr UInt32 kWritePiece = 32;  // quadlets a write
// Words one write command carries, so header and data fit the queue.
constexpr UInt32 kWordsPerCommand = 1024;
constexpr double kWriteWaitSeconds = 1.0;
constexpr UInt64 kPollNanos = 5 * 1000000ull;
constexpr OSStatus kNoSpace = -34, kNoFile = -43;
constexpr UInt32 kErasedId = 0xFFFF;
constexpr UInt64 kFlashBase = kVXOFlashBase, kFlashEnd = UInt64(kVXOFlashBase) + kVXOFlashLocations;

VXOFlashProgressProc gStartProgress = KDXStartFlashProgress;
VXOFlashProgressProc gEndProgress = KDXEndFlashProgress;
}  // namespace

void VXOSetFlashProgressProcs(VXOFlashProgressProc start, VXOFlashProgressProc end) {
  gStartProgress = start != nullptr ? start : KDXStartFlashProgress;
  gEndProgress = end != nullptr ? end : KDXEndFlashProgress;
}

UInt32 VXOFlashChecksum(const UInt32* words, UInt32 count) {
  UInt32 sum = 0;
  for (UInt32 i = 0; i < count; ++i) sum += (words[i] & 0xFFFF) + (words[i] >> 16);
  return sum;
}

Boolean VXOFlashFileSystem::FirmwareOffersFFS(UInt32 w) {
  const UInt32 major = w >> 22;
  if (major == 13) return w > VXOFirmwareWord(13, 0, 33);
  if (major >= 5) return true;
  return w > VXOFirmwareWord(2, 2, 2);
}

Boolean VXOFlashFileSystem::FirmwareOffersStamp(UInt32 w) {
  const UInt32 major = w >> 22;
  if (major == 13) return w > VXOFirmwareWord(13, 0, 37);
  if (major >= 5) return true;
  return w >= VXOFirmwareWord(2, 2, 4);
}

Boolean VXOFlashFileSystem::GeometryHolds(const UInt32 g[7]) {
  const UInt64 dirBase = g[0], dirEnd = dirBase + g[1], dataBase = g[2], dataEnd = dataBase + g[3];
  if (g[1] < kVXODirEntryLocations || g[3] < 2) return false;  // no entry, or no word after offset 0
  if (dirBase < kFlashBase || dirEnd > kFlashEnd || dataBase < kFlashBase || dataEnd > kFlashEnd) return false;
  if (dirBase < dataEnd && dataBase < dirEnd) return false;  // one area over the other
  return g[6] <= g[1] / kVXODirEntryLocations;
}

VXOFlashFileSystem::VXOFlashFileSystem(UInt32 uniqueID) : fUniqueID(uniqueID) {
  VXODriverLock lock;
  VXODriverReference* r = Record();
  if (r != nullptr) fFFSAvailable = FirmwareOffersFFS(r->fFirmwareWord);
  if (r != nullptr && fFFSAvailable) {
    // A failed read leaves the file system unavailable; the next use reads again.
    if (ReadGeometry(r) != 0) std::fprintf(stderr, "Flash geometry not read: file system unavailable\n");
  } else {
    const UInt32 legacy[7] = {kVXOLegacyDirectoryBase, kVXOLegacyDirectorySize, kVXOLegacyDataBase,
                              kVXOLegacyDataSize, 32768, 0, 0};
    std::copy(legacy, legacy + 7, fGeometry);
    fCapacity = 682;
    fHeap = new VXO065Heap("FFS Allocation Heap", 1, SInt32(kVXOLegacyDataSize - 1), false);
    fGeometryRead = true;
    if (r != nullptr) BuildAllocationTable();
  }
}

// Status address, stamp, geometry and fixed table, all or nothing: the
// object keeps its old view until every read succeeded and the geometry
// holds.
OSStatus VXOFlashFileSystem::ReadGeometry(VXODriverReference* r) {
  UInt32 status = 0, stamp = 0, g[7] = {}, fixed[4 * kVXOFixedTableFiles];
  OSStatus err = DoReadBlockFromMemorySync(r, quad::kFlashStatusAddress, 1, &status);
  if (err == 0 && FirmwareOffersStamp(r->fFirmwareWord))
    err = DoReadBlockFromMemorySync(r, quad::kFlashStamp, 1, &stamp);
  if (err == 0) err = DoReadBlockFromMemorySync(r, quad::kFlashGeometry, 7, g);
  if (err != 0) return err;
  if (!GeometryHolds(g)) {
    std::fprintf(stderr, "Flash geometry out of bounds [0x%.8x %u 0x%.8x %u]\n", unsigned(g[0]), unsigned(g[1]),
                 unsigned(g[2]), unsigned(g[3]));
    return kVXOErrFlashUnavailable;
  }
  for (UInt32 f = 0; f < kVXOFixedTableFiles; ++f) {
    fixed[4 * f] = 0xFFFFFFFF;
    fixed[4 * f + 1] = fixed[4 * f + 2] = fixed[4 * f + 3] = 0;
  }
  if (g[5] != 0) err = DoReadBlockFromMemorySync(r, g[5], 4 * kVXOFixedTableFiles, fixed);
  if (err != 0) return err;
  fStatusAddress = status;
  fStamp = stamp & 0xFFFF;  // the entry keeps 16 bits of it
  std::copy(g, g + 7, fGeometry);
  std::copy(fixed, fixed + 4 * kVXOFixedTableFiles, fFixedTable);
  if (fTable != nullptr) {
    for (UInt32 i = 0; i < fCapacity; ++i) std::free(fTable[i].data);
    delete[] fTable;
    fTable = nullptr;
  }
  fCapacity = g[1] / kVXODirEntryLocations;
  fEntryCount = 0;
  fTableValid = false;
  delete fHeap;
  // Offsets count from 1, so that 0 can mean no space: the words of the
  // area are 1 .. size - 1.
  fHeap = new VXO065Heap("FFS Allocation Heap", 1, SInt32(g[3] - 1), false);
  fGeometryRead = true;
  return 0;
}

OSStatus VXOFlashFileSystem::EnsureGeometry() {
  if (fGeometryRead) return 0;
  VXODriverReference* r = Record();
  if (r == nullptr) return kVXOErrNoDevice;
  const OSStatus err = ReadGeometry(r);
  return err == 0 ? 0 : kVXOErrFlashUnavailable;
}

void VXOFlashFileSystem::Dispose(VXOFlashFileSystem* fs) {
  if (fs == nullptr) return;
  if (fs->fBusy) {
    fs->fDisposed = true;
  } else {
    delete fs;
  }
}

Boolean VXOFlashFileSystem::Enter() {
  if (fBusy) return false;
  fBusy = true;
  return true;
}

Boolean VXOFlashFileSystem::Leave(VXOFlashFileSystem* fs) {
  fs->fBusy = false;
  if (!fs->fDisposed) return true;
  delete fs;
  return false;
}

VXOFlashFileSystem::~VXOFlashFileSystem() {
  if (fTable != nullptr) {
    for (UInt32 i = 0; i < fCapacity; ++i) std::free(fTable[i].data);
  }
  delete[] fTable;
  delete fHeap;
}

// Box indices change with hot-plug: look the box up by its unique ID.
VXODriverReference* VXOFlashFileSystem::Record() {
  fBoxIndex = VXOGetBoxNumberFromUniqueID(nullptr, fUniqueID);
  return fBoxIndex >= 0 ? VXOQueryNthVXOUnit(UInt32(fBoxIndex)) : nullptr;
}

OSStatus VXOFlashFileSystem::SendPersistent(UInt32 subcommand, UInt32 argument) {
  VXODriverReference* r = Record();
  if (r == nullptr) return kVXOErrNoDevice;
  return VXOSendPersistentCommand(r, subcommand, argument);
}

Boolean VXOFlashFileSystem::WaitForFlashCommandToComplete(double seconds) {
  VXODriverReference* r = Record();
  if (r == nullptr) return false;
  for (UInt32 reads = 1;; ++reads) {
    UInt32 status = 0;
    if (DoReadBlockFromMemorySync(r, fStatusAddress, 1, &status) == 0 && status == 0) return true;
    if (reads * 0.005 > seconds) return false;
    vxo::clock::SleepFor(kPollNanos);
  }
}

// Erases take long: poll in steps of 0.1 s, but give up after the limit
// rather than wait for ever on a status that never clears. Between steps
// the library lock is let go and the application's timers run (its idle
// tick, meters and box events go on); the box is looked up again after.
OSStatus VXOFlashFileSystem::WaitForErase() {
  for (UInt32 step = 0; step * 0.1 <= kVXOFlashEraseLimitSeconds; ++step) {
    VXODriverReference* r = Record();
    if (r == nullptr || fDisposed) return kVXOErrNoDevice;
    UInt32 status = 0;
    if (DoReadBlockFromMemorySync(r, fStatusAddress, 1, &status) == 0 && status == 0) return 0;
    const SInt32 depth = VXOReleaseDriverLock();
    vxo::clock::SleepFor(kVXOFlashEraseStepNanos);
    GiveApplicationTime();
    VXORetakeDriverLock(depth);
  }
  std::fprintf(stderr, "Flash erase did not complete\n");
  return kVXOErrFlashTimeout;
}

OSStatus VXOFlashFileSystem::WriteDataToLocation(UInt32 location, UInt32 n, const UInt32* data) {
  VXODriverReference* r = Record();
  if (r == nullptr || r->fMessageQueue == nullptr) return kVXOErrNoDevice;
  for (UInt32 done = 0; done < n;) {
    const UInt32 m = std::min(n - done, kWordsPerCommand);
    const UInt32 where = location + 2 * done;
    // Header and data in one block, so the data always follows its header
    // even where the ring wraps.
    const UInt32 header = r->fMessageQueue->NewMessageBlock(2 + m);
    if (header == 0) return kVXOErrOutOfMemory;
    const UInt32 block = header + 2;
    const UInt32 h[2] = {where, m};
    OSStatus err = DoWriteQuadBlockToMemorySync(r, header, h, 2, kVXOMaxPacketBytes);
    for (UInt32 i = 0; err == 0 && i < m; i += kWritePiece) {
      err = DoWriteQuadBlockToMemorySync(r, block + i, data + done + i, std::min(kWritePiece, m - i), kVXOMaxPacketBytes);
    }
    if (err != 0) return err;
    if (fFFSAvailable) {
      err = VXOSendPersistentCommand(r, kVXOPersistWriteData, header);
      if (err == 0 && !WaitForFlashCommandToComplete(kWriteWaitSeconds)) err = kVXOErrFlashTimeout;
    } else {
      err = VXOSendWriteFlashLocationCommand(r, where, m, block);
    }
    if (err != 0) return err;
    done += m;
  }
  return 0;
}

OSStatus VXOFlashFileSystem::ReadDataFromLocation(UInt32 location, UInt32 m, UInt32* data) {
  VXODriverReference* r = Record();
  if (r == nullptr) return kVXOErrNoDevice;
  UInt32 piece[kReadPiece];
  for (UInt32 at = 0; at < m; at += kReadPiece) {
    const UInt32 k = std::min(kReadPiece, m - at);
    OSStatus err = DoReadBlockFromMemorySync(r, location + at, k, piece);
    if (err != 0) return err;
    for (UInt32 i = 0; i < k; ++i) {
      const UInt32 l = at + i;
      const UInt32 half = piece[i] & 0xFFFF;
      if (l % 2 == 0) {
        data[l / 2] = half;
      } else {
        data[l / 2] |= half << 16;
      }
    }
  }
  return 0;
}

Boolean VXOFlashFileSystem::VerifyAreaErased(UInt32 location, UInt32 n) {
  std::vector<UInt32> words(n);
  if (ReadDataFromLocation(location, 2 * n, words.data()) != 0) return false;
  for (UInt32 i = 0; i < n; ++i) {
    if (words[i] != 0xFFFFFFFF) {
      std::fprintf(stderr, "Target area was not erased at offset %d [0x%.8x]. Value = 0x%.8x\n", int(i),
                   unsigned(location + 2 * i), unsigned(words[i]));
      return false;
    }
  }
  return true;
}

// Offsets count from 1 (0 means no space), so the area is [1, size).
Boolean VXOFlashFileSystem::InDataArea(UInt32 offset, UInt32 length) const {
  return offset >= 1 && UInt64(offset) + length <= UInt64(fGeometry[3]);
}

// A table that was not read whole is read again: one cut short by a failed
// read would make a consolidation lose the files beyond it.
OSStatus VXOFlashFileSystem::EnsureTable() {
  OSStatus err = EnsureGeometry();
  if (err != 0) return err;
  if (!fTableValid) return BuildAllocationTable();
  return 0;
}

OSStatus VXOFlashFileSystem::ReadDirectory() {
  if (!fGeometryRead) return kVXOErrFlashUnavailable;
  if (Record() == nullptr) return kVXOErrNoDevice;
  if (fTable == nullptr) fTable = new AllocationEntry[fCapacity]();
  fTableValid = false;
  fEntryCount = 0;
  for (UInt32 i = 0; i < fCapacity; ++i) {
    UInt32 e[3];
    OSStatus err = ReadDataFromLocation(fGeometry[0] + kVXODirEntryLocations * i, kVXODirEntryLocations, e);
    if (err != 0) {
      fEntryCount = 0;
      return err;
    }
    if ((e[0] & 0xFFFF) == kErasedId) break;
    std::free(fTable[i].data);
    fTable[i] = {e[0] & 0xFFFF, e[0] >> 16, e[1], e[2], nullptr};
    fEntryCount = i + 1;
  }
  fGeometry[6] = fEntryCount;
  fTableValid = true;
  return 0;
}

OSStatus VXOFlashFileSystem::BuildAllocationTable() {
  OSStatus err = ReadDirectory();
  if (err != 0) return err;
  fHeapValid = 1;
  fHeap->clear();
  for (UInt32 i = 0; i < fEntryCount; ++i) {
    const AllocationEntry& e = fTable[i];
    if (e.length == 0) continue;
    bool ok = false;
    if (e.offset <= 0x7FFFFFFF && e.length <= 0x7FFFFFFF) fHeap->allocateAt(SInt32(e.offset), SInt32(e.length), "file", &ok);
    if (!ok) {
      std::printf("Error -- overlapping directory entries in FFS\n");
      fHeapValid = 0;
    }
  }
  return 0;
}

UInt32 VXOFlashFileSystem::AllocateSpace(UInt32 words) {
  if (EnsureTable() != 0 || !fHeapValid || words == 0 || words > 0x7FFFFFFF) return 0;
  bool ok = false;
  SInt32 at = fHeap->allocate(SInt32(words), "file", &ok);
  return ok ? UInt32(at) : 0;
}

Boolean VXOFlashFileSystem::FindFile(SInt32 file, UInt32* index) {
  const SInt32 i = FindDirItem(file);
  if (i < 0) return false;
  *index = UInt32(i);
  return true;
}

Boolean VXOFlashFileSystem::FindFile(SInt32 file, UInt32* offset, UInt32* length) {
  const SInt32 i = FindDirItem(file);
  if (i < 0) return false;
  *offset = fTable[i].offset;
  *length = fTable[i].length;
  return true;
}

// The newest live entry of the file.
SInt32 VXOFlashFileSystem::FindDirItem(SInt32 file) {
  if (file < 0 || EnsureTable() != 0) return -1;
  for (SInt32 i = SInt32(fEntryCount) - 1; i >= 0; --i) {
    if (fTable[i].id == UInt32(file) + 1) return i;
  }
  return -1;
}

OSStatus VXOFlashFileSystem::WriteFixedEntry(UInt32 file) {
  if (fGeometry[5] == 0 || file >= kVXOFixedTableFiles) return 0;
  VXODriverReference* r = Record();
  if (r == nullptr) return kVXOErrNoDevice;
  return DoWriteQuadBlockToMemorySync(r, fGeometry[5] + 4 * file, fFixedTable + 4 * file, 4, kVXOMaxPacketBytes);
}

OSStatus VXOFlashFileSystem::UpdateInCoreDirectoryEntry(SInt32 file, UInt32 offset, UInt32 length) {
  if (fEntryCount >= fCapacity) return kNoSpace;
  fTable[fEntryCount] = {UInt32(file) + 1, fStamp, offset, length, nullptr};
  ++fEntryCount;
  fGeometry[6] = fEntryCount;
  return 0;
}

OSStatus VXOFlashFileSystem::WriteNewFSEnt(SInt32 file, UInt32 offset, UInt32 length) {
  if (file < 0 || file > kVXOMaxFlashFileId) return kVXOErrInvalidParameter;
  if (OSStatus err = EnsureTable(); err != 0) return err;
  if (fEntryCount >= fCapacity) {
    OSStatus err = ConsolidateDirectory();
    if (err != 0) return err;
    if (fEntryCount >= fCapacity) return kNoSpace;
  }
  const UInt32 entry[3] = {(fStamp << 16) | (UInt32(file) + 1), offset, length};
  OSStatus err = WriteDataToLocation(fGeometry[0] + kVXODirEntryLocations * fEntryCount, 3, entry);
  if (err != 0) return err;
  return UpdateInCoreDirectoryEntry(file, offset, length);
}

OSStatus VXOFlashFileSystem::WriteDataToFile(SInt32 file, UInt32 n, const UInt32* words) {
  if (!fFFSAvailable || file < 0) return 0;
  if (Record() == nullptr) return kVXOErrNoDevice;
  if (file > kVXOMaxFlashFileId || n > (0x7FFFFFFF / 2) - 2 || (n > 0 && words == nullptr))
    return kVXOErrInvalidParameter;
  OSStatus err = EnsureTable();
  if (err != 0) return err;
  const UInt32 length = 2 * (n + 2);
  // Consolidate for space at most once a write: areas that failed stay
  // reserved until then, so a flash that keeps failing ends in -34.
  bool consolidated = false;
  for (;;) {
    // A full directory is consolidated before the data goes out, so that
    // the consolidation cannot erase data not yet in the directory.
    if (fEntryCount >= fCapacity) {
      err = ConsolidateDirectory();
      if (err != 0) return err;
      if (fEntryCount >= fCapacity) return kNoSpace;
    }
    UInt32 offset = AllocateSpace(length);
    if (offset == 0) {
      if (consolidated) return kNoSpace;
      consolidated = true;
      err = ConsolidateDirectory();
      if (err != 0) return err;
      offset = AllocateSpace(length);
      if (offset == 0) return kNoSpace;
    }
    const UInt32 location = fGeometry[2] + offset;
    const Boolean erased = VerifyAreaErased(location, n + 2);
    std::vector<UInt32> image(words, words + n);
    image.push_back(VXOFlashChecksum(words, n));
    image.push_back(kVXOChecksumTag);
    err = WriteDataToLocation(location, n, image.data());
    if (err == 0) err = WriteDataToLocation(location + 2 * n, 2, image.data() + n);
    if (err != 0) return err;

    // Read back before the directory learns of the new copy: the old copy
    // stays the file's until the new one is known good.
    std::vector<UInt32> back(n + 2);
    err = ReadDataFromLocation(location, length, back.data());
    if (err != 0) return err;
    bool good = true;
    for (UInt32 i = 0; i < n; ++i) {
      if (back[i] != image[i]) {
        std::fprintf(stderr, "Written data was not correct at offset %d [0x%.8x]. Value = 0x%.8x != Expected 0x%.8x\n",
                     int(i), unsigned(location + 2 * i), unsigned(back[i]), unsigned(image[i]));
        good = false;
        break;
      }
    }
    for (UInt32 i = n; i < n + 2; ++i) {
      if (back[i] != image[i]) {
        std::fprintf(stderr, "Written checksum was not correct. Value = 0x%.8x != Expected 0x%.8x\n",
                     unsigned(back[i]), unsigned(image[i]));
        good = false;
        break;
      }
    }
    if (!good) {
      std::fprintf(stderr, "Target area was not written correctly, allocating new area...\n");
      continue;
    }
    if (!erased) {
      std::fprintf(stderr, "Target area was not erased, allocating new area...\n");
      continue;
    }
    const SInt32 previous = FindDirItem(file);
    err = WriteNewFSEnt(file, offset, length);
    if (err != 0) return err;
    const UInt32 index = fEntryCount - 1;
    if (previous >= 0) {
      const UInt32 zero = 0;
      err = WriteDataToLocation(fGeometry[0] + kVXODirEntryLocations * UInt32(previous), 1, &zero);
      if (err != 0) return err;
      fTable[previous].id = 0;
    }
    if (UInt32(file) < kVXOFixedTableFiles) {
      UInt32* f = fFixedTable + 4 * file;
      f[0] = index, f[1] = offset, f[2] = length, f[3] = fStamp;
      err = WriteFixedEntry(UInt32(file));
    }
    return err;
  }
}

OSStatus VXOFlashFileSystem::ReadDataFromFile(SInt32 file, UInt32* count, UInt32** words) {
  *count = 0;
  *words = nullptr;
  if (file < 0) return kNoFile;
  if (OSStatus err = EnsureTable(); err != 0) return err;
  UInt32 offset = 0, length = 0;
  if (!FindFile(file, &offset, &length)) return kNoFile;
  if (!InDataArea(offset, length)) return kNoFile;  // a directory entry the box got wrong
  const UInt32 n = (length + 1) / 2;
  UInt32* buffer = static_cast<UInt32*>(std::calloc(std::max<UInt32>(n, 1), sizeof(UInt32)));
  if (buffer == nullptr) return kVXOErrOutOfMemory;
  OSStatus err = ReadDataFromLocation(fGeometry[2] + offset, length, buffer);
  if (err != 0) {
    std::free(buffer);
    return err;
  }
  *count = n;
  *words = buffer;
  return 0;
}

OSStatus VXOFlashFileSystem::InvalidateFilesDirectoryItem(SInt32 file) {
  const SInt32 i = FindDirItem(file);
  if (i < 0) return kNoFile;
  const UInt32 zero = 0;
  OSStatus err = WriteDataToLocation(fGeometry[0] + kVXODirEntryLocations * UInt32(i), 1, &zero);
  if (err != 0) return err;
  fTable[i].id = 0;
  if (UInt32(file) < kVXOFixedTableFiles) {
    fFixedTable[4 * file] = 0xFFFFFFFF;
    err = WriteFixedEntry(UInt32(file));
  }
  return err;
}

OSStatus VXOFlashFileSystem::EraseStateFiles() {
  VXODriverReference* r = Record();
  if (r == nullptr) return kVXOErrNoDevice;
  // The invalidations need the directory: without it nothing is erased.
  if (OSStatus e = EnsureTable(); e != 0) return e;
  OSStatus err = VXOSendEraseStateFilesCommand(r);
  for (SInt32 f = 0; f < SInt32(kVXOFixedTableFiles); ++f) {
    while (FindDirItem(f) >= 0) {
      OSStatus e = InvalidateFilesDirectoryItem(f);
      if (e != 0) return e;
    }
  }
  return err;
}

// On a failure the in-core table is read again from the box, so that it
// names the box's directory slots as they are.
OSStatus VXOFlashFileSystem::ConsolidateDirectory() {
  if (OSStatus err = EnsureTable(); err != 0) return err;
  // The panel is up for the whole consolidation and taken down on every
  // way out, a failed one included.
  gStartProgress();
  OSStatus err = Consolidate();
  if (err != 0 && fTable != nullptr) {
    for (UInt32 i = 0; i < fCapacity; ++i) {
      std::free(fTable[i].data);
      fTable[i].data = nullptr;
    }
    if (!fDisposed) BuildAllocationTable();
  }
  gEndProgress();
  return err;
}

OSStatus VXOFlashFileSystem::Consolidate() {
  OSStatus err = EnsureTable();
  if (err != 0) return err;
  // Read every live file before anything is erased: a read that fails
  // stops the consolidation with the flash as it was.
  UInt32 kept = 0;
  for (UInt32 i = 0; i < fEntryCount; ++i) {
    AllocationEntry e = fTable[i];
    if (e.id == 0) {
      std::free(e.data);
      continue;
    }
    fTable[i].data = nullptr;
    fTable[kept++] = e;
  }
  for (UInt32 i = kept; i < fEntryCount; ++i) fTable[i] = {};
  fEntryCount = kept;
  for (UInt32 i = 0; i < kept; ++i) {
    AllocationEntry& e = fTable[i];
    if (!InDataArea(e.offset, e.length)) return kVXOErrInvalidParameter;
    e.data = static_cast<UInt32*>(std::calloc((e.length + 1) / 2 + 1, sizeof(UInt32)));
    if (e.data == nullptr) return kVXOErrOutOfMemory;
    err = ReadDataFromLocation(fGeometry[2] + e.offset, e.length, e.data);
    if (err != 0) return err;
  }
  for (UInt32 i = 0; i < kept; ++i) {
    const UInt32 file = fTable[i].id - 1;
    if (file < kVXOFixedTableFiles) {
      fFixedTable[4 * file] = i;
      err = WriteFixedEntry(file);
      if (err != 0) return err;
    }
  }
  err = SendPersistent(kVXOPersistEraseDirectory, 0);
  if (err != 0) return err;
  err = WaitForErase();
  if (err != 0) {
    // The erase may have gone through though its status never cleared.
    // The data area is untouched yet, so a directory that reads back
    // erased gets its entries again and no file drops out of it. Each
    // write is tried whatever the status says; reading the directory back
    // afterwards tells what took.
    if (VerifyAreaErased(fGeometry[0], (kVXODirEntryLocations / 2) * kept)) {
      WriteKeptEntries(kept, false);
      fGeometry[6] = kept;
    }
    return err;
  }
  err = WriteKeptEntries(kept, true);
  if (err != 0) return err;
  fGeometry[6] = kept;
  err = ConsolidateFFS();
  if (err != 0) return err;
  return BuildAllocationTable();
}

// The directory entries of the first kept files, in order, into an erased
// directory; the first error ends it when stopOnError, else the last
// error is answered after every entry was tried.
OSStatus VXOFlashFileSystem::WriteKeptEntries(UInt32 kept, bool stopOnError) {
  OSStatus result = 0;
  for (UInt32 i = 0; i < kept; ++i) {
    const AllocationEntry& e = fTable[i];
    const UInt32 entry[3] = {(e.stamp << 16) | e.id, e.offset, e.length};
    if (OSStatus err = WriteDataToLocation(fGeometry[0] + kVXODirEntryLocations * i, 3, entry); err != 0) {
      if (stopOnError) return err;
      result = err;
    }
  }
  return result;
}

// Erases the data area and writes back the copies of the kept files taken
// by ConsolidateDirectory, each at its own offset.
OSStatus VXOFlashFileSystem::ConsolidateFFS() {
  OSStatus err = EnsureTable();
  if (err != 0) return err;
  for (UInt32 i = 0; i < fEntryCount; ++i) {
    AllocationEntry& e = fTable[i];
    if (e.data != nullptr) continue;
    if (!InDataArea(e.offset, e.length)) return kVXOErrInvalidParameter;
    e.data = static_cast<UInt32*>(std::calloc((e.length + 1) / 2 + 1, sizeof(UInt32)));
    if (e.data == nullptr) return kVXOErrOutOfMemory;
    err = ReadDataFromLocation(fGeometry[2] + e.offset, e.length, e.data);
    if (err != 0) return err;
  }
  err = SendPersistent(kVXOPersistEraseData, 0);
  if (err == 0) err = WaitForErase();
  for (UInt32 i = 0; err == 0 && i < fEntryCount; ++i) {
    AllocationEntry& e = fTable[i];
    err = WriteDataToLocation(fGeometry[2] + e.offset, e.length / 2, e.data);
  }
  for (UInt32 i = 0; i < fEntryCount; ++i) {
    std::free(fTable[i].data);
    fTable[i].data = nullptr;
  }
  return err;
}

// --- Public wrappers -----------------------------------------------------

namespace {
VXOFlashFileSystem* FileSystemOf(UInt32 box) {
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? r->fFlashFileSystem : nullptr;
}
}  // namespace

OSStatus VXOSavePersistentFile(VXOConnection*, UInt32 box, SInt32 file, UInt32 count, const UInt32* data) {
  VXODriverLock lock;
  VXOFlashFileSystem* fs = FileSystemOf(box);
  if (fs == nullptr) return kVXOErrNoDevice;
  if (!fs->Enter()) return kVXOErrFlashBusy;
  const OSStatus err = fs->WriteDataToFile(file, count, data);
  return VXOFlashFileSystem::Leave(fs) ? err : kVXOErrNoDevice;
}

OSStatus VXOReadPersistentFile(VXOConnection*, UInt32 box, SInt32 file, UInt32* count, UInt32** data) {
  VXODriverLock lock;
  *count = 0;
  *data = nullptr;
  VXOFlashFileSystem* fs = FileSystemOf(box);
  if (fs == nullptr) return kNoFile;
  if (!fs->Enter()) return kVXOErrFlashBusy;
  const OSStatus err = fs->ReadDataFromFile(file, count, data);
  VXOFlashFileSystem::Leave(fs);
  return err;
}

void VXOEraseStateFiles(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXOFlashFileSystem* fs = FileSystemOf(box);
  if (fs == nullptr || !fs->Enter()) return;
  fs->EraseStateFiles();
  VXOFlashFileSystem::Leave(fs);
}
