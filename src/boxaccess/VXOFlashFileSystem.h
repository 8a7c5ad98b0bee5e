// The box's flash file system: geometry read from the box (or the legacy
// layout), the directory of 6-location entries, the allocation table and
// heap over the data area, append-only file writes with a checksum trailer
// that are verified before the old copy is given up, invalidation, reading,
// consolidation, and the public persistent-file wrappers. Not the flash
// itself: the box programs and erases it on commands. Callers of the
// members hold the library lock; the wrappers take it.
// Results: 0; -34 no space; -43 no such file; kVXOErrFlashTimeout when the
// flash command status never clears; transport errors as they come.
#pragma once

#include "platform/core/CoreTypes.h"

class VXO065Heap;
struct VXOConnection;
struct VXODriverReference;

constexpr OSStatus kVXOErrFlashTimeout = -2010;
constexpr UInt32 kVXOChecksumTag = 0x636B736D;  // 'cksm'
constexpr UInt32 kVXOFixedTableFiles = 10;
constexpr UInt32 kVXODirEntryLocations = 6;
// Legacy layout.
constexpr UInt32 kVXOLegacyDirectoryBase = 0x1007000;
constexpr UInt32 kVXOLegacyDirectorySize = 4096;
constexpr UInt32 kVXOLegacyDataBase = 0x1088000;
constexpr UInt32 kVXOLegacyDataSize = 0x78000;
// Consolidation waits for each erase at most this long.
constexpr double kVXOFlashEraseLimitSeconds = 60.0;

// The checksum of a file: the sum of the low and high halves of its words.
UInt32 VXOFlashChecksum(const UInt32* words, UInt32 count);

class VXOFlashFileSystem {
 public:
  struct AllocationEntry {
    UInt32 id;  // file id + 1; 0 = invalidated
    UInt32 stamp;
    UInt32 offset;  // 16-bit words from the data base
    UInt32 length;  // 16-bit words
    UInt32* data;   // a copy held during consolidation
  };

  explicit VXOFlashFileSystem(UInt32 uniqueID);
  ~VXOFlashFileSystem();
  VXOFlashFileSystem(const VXOFlashFileSystem&) = delete;
  VXOFlashFileSystem& operator=(const VXOFlashFileSystem&) = delete;

  UInt32 UniqueID() const { return fUniqueID; }
  Boolean QueryFFSAvailable() const { return fFFSAvailable; }
  // Majors 5 to 12 and above 13 always; 13 above 13.0.33; 4 and below above 2.2.2.
  static Boolean FirmwareOffersFFS(UInt32 firmwareWord);
  static Boolean FirmwareOffersStamp(UInt32 firmwareWord);

  OSStatus WriteDataToFile(SInt32 file, UInt32 count, const UInt32* words);
  // words: a new malloc'd buffer of the data and the two trailer words.
  OSStatus ReadDataFromFile(SInt32 file, UInt32* count, UInt32** words);
  OSStatus EraseStateFiles();
  OSStatus InvalidateFilesDirectoryItem(SInt32 file);
  OSStatus ConsolidateDirectory();
  OSStatus ConsolidateFFS();
  OSStatus BuildAllocationTable();
  Boolean FindFile(SInt32 file, UInt32* index);
  Boolean FindFile(SInt32 file, UInt32* offset, UInt32* length);
  SInt32 FindDirItem(SInt32 file);  // -1 when none
  UInt32 AllocateSpace(UInt32 words);  // the offset, 0 = no space
  Boolean VerifyAreaErased(UInt32 location, UInt32 words);
  OSStatus WriteDataToLocation(UInt32 location, UInt32 words, const UInt32* data);
  OSStatus ReadDataFromLocation(UInt32 location, UInt32 locations, UInt32* data);
  OSStatus UpdateInCoreDirectoryEntry(SInt32 file, UInt32 offset, UInt32 length);
  OSStatus WriteNewFSEnt(SInt32 file, UInt32 offset, UInt32 length);
  Boolean WaitForFlashCommandToComplete(double seconds);
  OSStatus ReadDirectory();

  // For tests and the console's diagnostics.
  UInt32 DirectoryBase() const { return fGeometry[0]; }
  UInt32 DataBase() const { return fGeometry[2]; }
  UInt32 DirectoryCapacity() const { return fCapacity; }
  UInt32 EntryCount() const { return fEntryCount; }
  const AllocationEntry* Entry(UInt32 i) const { return fTable && i < fEntryCount ? &fTable[i] : nullptr; }
  const UInt32* FixedTable() const { return fFixedTable; }

 private:
  VXODriverReference* Record();
  OSStatus SendFCP(UInt32 code, const UInt32* args, UInt32 count);
  OSStatus WaitForErase();
  OSStatus WriteFixedEntry(UInt32 file);
  OSStatus EnsureTable();
  OSStatus Consolidate();
  Boolean InDataArea(UInt32 offset, UInt32 length) const;

  UInt32 fUniqueID;
  SInt32 fBoxIndex = -1;
  Boolean fFFSAvailable = false;
  UInt32 fStatusAddress = 0;
  UInt32 fStamp = 0;
  UInt32 fGeometry[7] = {};  // dir base, dir size, data base, data size, fifth, fixed table, next free
  UInt32 fFixedTable[4 * kVXOFixedTableFiles] = {};
  UInt32 fCapacity = 0;
  UInt32 fEntryCount = 0;
  AllocationEntry* fTable = nullptr;
  UInt32 fHeapValid = 0;
  VXO065Heap* fHeap = nullptr;
};

// Public wrappers: box index, library lock.
void VXOSavePersistentFile(VXOConnection* connection, UInt32 box, SInt32 file, UInt32 count, const UInt32* data);
OSStatus VXOReadPersistentFile(VXOConnection* connection, UInt32 box, SInt32 file, UInt32* count, UInt32** data);
void VXOEraseStateFiles(VXOConnection* connection, UInt32 box);
