// The box's flash file system: geometry read from the box (or the legacy
// layout), the directory of 6-location entries, the allocation table and
// heap over the data area, append-only file writes with a checksum trailer
// that are verified before the old copy is given up, invalidation, reading,
// consolidation, and the public persistent-file wrappers. Not the flash
// itself: the box programs and erases it on commands. Callers of the
// members hold the library lock; the wrappers take it.
// The geometry comes from the box: until a read of it succeeds and holds
// within the flash, the file system is unavailable and nothing is written
// or erased. While a consolidation waits for an erase the library lock is
// let go; the wrappers refuse a second call on the same box meanwhile, and
// a box removed meanwhile has its file system freed when the call ends
// (members called directly, not through the wrappers, have neither guard).
// Results: 0; -34 no space; -43 no such file; kVXOErrFlashTimeout when the
// flash command status never clears; kVXOErrFlashUnavailable without a
// geometry read; kVXOErrFlashBusy during a consolidation; -2004 for a file
// id the directory cannot hold; transport errors as they come.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "platform/core/CoreTypes.h"

class VXO065Heap;
struct VXOConnection;
struct VXODriverReference;

constexpr OSStatus kVXOErrFlashTimeout = -2010;
constexpr OSStatus kVXOErrFlashUnavailable = -2011;
constexpr OSStatus kVXOErrFlashBusy = -2012;
// An entry's first location holds file id + 1 in 16 bits; 0 and 0xFFFF are
// taken (invalidated, erased).
constexpr SInt32 kVXOMaxFlashFileId = 0xFFFD;
constexpr UInt32 kVXOChecksumTag = 0x636B736D;  // 'cksm'
constexpr UInt32 kVXOFixedTableFiles = 10;
constexpr UInt32 kVXODirEntryLocations = 6;
// Legacy layout.
constexpr UInt32 kVXOLegacyDirectorySize = 4096;
constexpr UInt32 kVXOLegacyDataSize = 0x78000;
// Consolidation waits for each erase at most this long, in steps of 0.1 s.
constexpr double kVXOFlashEraseLimitSeconds = 60.0;
constexpr UInt64 kVXOFlashEraseStepNanos = 100 * 1000000ull;

// The progress panel shown while the flash is consolidated: the framework's
// flash progress panel unless other procs are given; null procs bring the
// panel back. Main thread only, as the consolidation is.
typedef void (*VXOFlashProgressProc)();
void VXOSetFlashProgressProcs(VXOFlashProgressProc start, VXOFlashProgressProc end);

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
  // The geometry was read and holds; a box with the flash file system whose
  // geometry read failed is read again at the next use.
  Boolean QueryGeometryRead() const { return fGeometryRead; }
  // Whether seven geometry quads lie within the flash: directory and data
  // area inside it, apart, each able to hold something.
  static Boolean GeometryHolds(const UInt32 geometry[7]);
  // Called by the removal of the box: deletes the file system, or, while a
  // call of the wrappers is inside it, leaves that call to end it.
  static void Dispose(VXOFlashFileSystem* fs);
  // The wrappers' guard: false while another call is inside.
  Boolean Enter();
  // Ends the call; false when the file system was disposed meanwhile (it
  // is gone then).
  static Boolean Leave(VXOFlashFileSystem* fs);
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
  OSStatus WriteKeptEntries(UInt32 kept, bool stopOnError);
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
  OSStatus EnsureGeometry();
  OSStatus ReadGeometry(VXODriverReference* record);
  OSStatus SendPersistent(UInt32 subcommand, UInt32 argument);
  OSStatus WaitForErase();
  OSStatus WriteFixedEntry(UInt32 file);
  OSStatus EnsureTable();
  OSStatus Consolidate();
  Boolean InDataArea(UInt32 offset, UInt32 length) const;

  UInt32 fUniqueID;
  SInt32 fBoxIndex = -1;
  Boolean fFFSAvailable = false;
  Boolean fGeometryRead = false;
  Boolean fTableValid = false;
  Boolean fBusy = false;
  Boolean fDisposed = false;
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

// Public wrappers: box index, library lock. The save answers
// WriteDataToFile's result (-2003 without the box).
OSStatus VXOSavePersistentFile(VXOConnection* connection, UInt32 box, SInt32 file, UInt32 count, const UInt32* data);
OSStatus VXOReadPersistentFile(VXOConnection* connection, UInt32 box, SInt32 file, UInt32* count, UInt32** data);
void VXOEraseStateFiles(VXOConnection* connection, UInt32 box);
