/*
 * Holds the library's shared state, one context with a list of open connections and a list of box
 * records, and answers questions about the boxes from it. VXOAPIInitialize creates the context and
 * has to run before a connection can be opened. A recursive lock guards both lists; the queries
 * take it, find the record by its position and return a field or a fixed default when there is no
 * such box. Model names are worked out from the unique ID, whose top byte is the type and whose
 * lower 24 bits are the serial number.
 */
#include "boxaccess/VXODriverReference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "boxaccess/CIOFireWireDeviceInterface.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "framework/KDXDebug.h"
#include "platform/cf/CFNumber.h"
#include "platform/core/Memory.h"

// Null until VXOAPIInitialize allocates it; the functions here test it under the lock before
// following it.
VXOContext* gContext = nullptr;
// Counts the holds of whichever thread owns the lock. It is changed only while the mutex is held,
// so it needs no atomic type.
SInt32 gLockLevll = 0;

// Indexed by box type, as are the two channel tables below, so the three must keep the same order.
// The name lookup indexes it with types up to 9 and relies on all ten entries.
const char* const gBoxTypeStrings[kVXOBoxTypeCount] = {"4774",        "4774+Kerno", "TRV2",     "TRV2+Kerno",
                                                       "DKT560",      "Kestrel 613", "Unknown1", "Unknown2",
                                                       "TRV-8",       "Unknown"};
// Type 8, for example, has 16 inputs here and 18 outputs in the next table.
const UInt32 gNumberOfInputChannels[kVXOBoxTypeCount] = {18, 18, 4, 4, 10, 10, 18, 18, 16, 18};
const UInt32 gNumberOfOutputChannels[kVXOBoxTypeCount] = {18, 18, 6, 6, 10, 10, 18, 18, 18, 18};

namespace {

// The library lock lives as long as the process: the hot-plug thread may
// still be leaving it while the context goes away.
std::recursive_mutex& LibraryMutex() {
  // Recursive because public calls that hold the lock call others that take it again, above all
  // VXOQueryNthVXOUnit.
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

// Every version text the probe has seen, kept for the process's life: the
// hot-plug thread sets a new one while the main thread may still read the
// last it was handed, so a text once handed out is never changed or freed.
std::set<std::string>& DriverVersions() {
  // A set keeps its strings in place when others are added, so the character pointers taken from
  // it stay valid.
  static auto* versions = new std::set<std::string>;
  return *versions;
}
// Points into the set above, or is null when no version is known.
const char* gDriverVersion = nullptr;

// Ordered by error code from -2006 upwards, so a new code has to be added in step with its place
// here.
const char* const sVXODriverErrorStrings[] = {
    "VXO Driver Error: Packet too large",        "VXO Driver Error: Out of Memory",
    "VXO Driver Error: Invalid Parameter",       "VXO Driver Error: No Device Available",
    "VXO Driver Error: Invalid Firmware Command", "VXO Driver Error: Invalid Sample Rate",
    "VXO Driver Error: Permission Error",
};

constexpr UInt32 kLibraryVersion = 0x404020;

void CopyOut(char* buffer, const char* text) {
  // The buffer must have room for 256 bytes. Longer text is cut and still terminated.
  std::snprintf(buffer, 256, "%s", text);
}

}  // namespace

void* PoolAllocateResident(size_t size, Boolean zeroFill) {
  // No constructor runs on this memory, so the structures allocated here must be valid when all
  // their bytes are zero. Release it with PoolDeallocate, not with delete.
  return zeroFill ? std::calloc(1, size) : std::malloc(size);
}
void PoolDeallocate(void* block) { std::free(block); }

// The holds of the calling thread, so that a long wait can let the lock
// go entirely and take it back as deep as it was.
thread_local SInt32 tLockDepth = 0;

void VXOLockDriver() {
  // The mutex comes first, as the shared counter may be touched only by its owner.
  LibraryMutex().lock();
  gLockLevll++;
  tLockDepth++;
}
void VXOUnlockDriver() {
  // The counters go down before the mutex is released; afterwards another thread could already be
  // changing gLockLevll.
  tLockDepth--;
  gLockLevll--;
  LibraryMutex().unlock();
}

SInt32 VXOReleaseDriverLock() {
  // Copied first because each unlock lowers tLockDepth. A thread with three holds unlocks three
  // times and gets 3 back; one with none gets 0, which makes the later retake do nothing.
  const SInt32 depth = tLockDepth;
  for (SInt32 i = 0; i < depth; i++) VXOUnlockDriver();
  return depth;
}

void VXORetakeDriverLock(SInt32 depth) {
  // Other threads may have changed the lists while the lock was free, so look up records again
  // after this instead of using pointers from before.
  for (SInt32 i = 0; i < depth; i++) VXOLockDriver();
}

OSStatus VXOAPIInitialize() {
  VXODriverLock lock;
  dprintf("VXOAPIInitialize: [WIDE SUPPORT] Build of %s %s -%s\n", __DATE__, __TIME__, "DEBUG");
  // Only the first call allocates; later ones just raise the count. A failed allocation leaves the
  // count alone, so the call can be repeated.
  if (gContext == nullptr) {
    gContext = static_cast<VXOContext*>(PoolAllocateResident(sizeof(VXOContext), true));
    if (gContext == nullptr) {
      dprintf("Allocation failed during VXO Context allocation");
      return memFullErr;
    }
  }
  gContext->initCount++;
  return noErr;
}

VXOConnection* VXOOpenConnection() {
  VXODriverLock lock;
  // Null means either that the library is not initialised or that memory ran out.
  if (gContext == nullptr) return nullptr;
  auto* c = static_cast<VXOConnection*>(PoolAllocateResident(sizeof(VXOConnection), true));
  if (c == nullptr) return nullptr;
  // The first connection becomes the primary one. Later ones join at the tail, which keeps the
  // list in order of opening.
  if (gContext->firstConnection == nullptr) {
    c->primary = 1;
    gContext->firstConnection = c;
  } else {
    VXOConnection* tail = gContext->firstConnection;
    while (tail->next) tail = tail->next;
    tail->next = c;
  }
  dprintf("VXOOpenConnection:  0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c)));
  return c;
}

void VXOCloseConnection(VXOConnection* connection) {
  VXODriverLock lock;
  if (gContext == nullptr || connection == nullptr) return;
  dprintf("VXOCloseConnection:  0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(connection)));
  // Walks the links and not the nodes, so that removing the head and removing a later connection
  // are the same assignment.
  VXOConnection** link = &gContext->firstConnection;
  while (*link && *link != connection) link = &(*link)->next;
  // A connection that is not in the list is neither unlinked nor freed.
  if (*link == nullptr) return;
  bool wasHead = link == &gContext->firstConnection;
  *link = connection->next;
  // The primary mark passes to the next in line. With A, B and C open, closing A makes B primary,
  // while closing B leaves A as it is. This must come before the connection is freed, since it
  // still reads its mark.
  if (wasHead && connection->primary && gContext->firstConnection) gContext->firstConnection->primary = 1;
  PoolDeallocate(connection);
}

void VXOSetDeviceAddedCallback(VXOConnection* connection, VXODeviceCallback callback, uintptr_t reference) {
  VXODriverLock lock;
  if (connection == nullptr) return;
  // Both fields change under one hold of the lock, so a thread that holds it cannot see a new
  // callback paired with an old reference.
  connection->addedCallback = callback;
  connection->addedReference = reference;
}

void VXOSetDeviceRemovedCallback(VXOConnection* connection, VXODeviceCallback callback, uintptr_t reference) {
  VXODriverLock lock;
  if (connection == nullptr) return;
  connection->removedCallback = callback;
  connection->removedReference = reference;
}

VXODriverReference* VXOAllocateDriverReference() {
  dprintf("VXOAllocateDriverReference");
  // The record comes back zeroed and not yet linked into the box list; null when memory runs out.
  return static_cast<VXODriverReference*>(PoolAllocateResident(sizeof(VXODriverReference), true));
}

void VXOFreeDriverReference(VXODriverReference* record) {
  if (record == nullptr) return;
  // The packet log goes first, as the record holds the handle to it. The record is not taken out
  // of the box list here, so unlink it before calling.
  if (record->fPacketLog) DisposeHandle(record->fPacketLog);
  PoolDeallocate(record);
}

// The lock taken here ends with the call, so a caller that uses the record must already hold it.
// Positions count from 0 along the list and are not lasting names for a box.
VXODriverReference* VXOQueryNthVXOUnit(UInt32 n) {
  VXODriverLock lock;
  if (gContext == nullptr || n >= gContext->boxCount) return nullptr;
  VXODriverReference* r = gContext->firstBox;
  for (UInt32 i = 0; r && i < n; i++) r = r->next;
  return r;
}

UInt32 VXOGetNumberOfBoxes() {
  VXODriverLock lock;
  return gContext ? gContext->boxCount : 0;
}

UInt32 VXOCountVXOUnits() {
  VXODriverLock lock;
  dprintf("VXOCountVXOUnits");
  return gContext ? gContext->boxCount : 0;
}

UInt32 VXOGetBoxType(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  dprintf("VXOGetBoxType");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // The default is type 1 and not 0, so a missing box looks like a real type; check the box count
  // where the difference matters.
  return r ? r->fBoxType : 1;
}

SInt32 VXOGetUniqueID(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? SInt32(r->fUniqueID) : -1;
}

SInt32 VXOGetBoxNumberFromUniqueID(VXOConnection*, UInt32 uniqueID) {
  VXODriverLock lock;
  if (gContext == nullptr) return -1;
  SInt32 i = 0;
  for (VXODriverReference* r = gContext->firstBox; r; r = r->next, i++) {
    // Gives the position that the other calls take as box number. It holds only until the list
    // changes, whereas the unique ID stays with the record.
    if (r->fUniqueID == uniqueID) return i;
  }
  return -1;
}

SInt32 VXOGetSerialNumber(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? SInt32(r->fSerialNumber) : -1;
}

void VXOGetBoxFirmware(VXOConnection*, UInt32 box, UInt32* major, UInt32* minor, UInt32* build) {
  VXODriverLock lock;
  dprintf("VXOGetBoxFirmware");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // Each output may be null on its own. For a missing box the ones supplied are set to 0 and not
  // left untouched.
  if (major) *major = r ? r->fFirmwareMajor : 0;
  if (minor) *minor = r ? r->fFirmwareMinor : 0;
  if (build) *build = r ? r->fFirmwareBuild : 0;
}

void VXOGetBoxName(VXOConnection*, UInt32 box, char* buffer) {
  VXODriverLock lock;
  dprintf("VXOGetBoxName");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) {
    CopyOut(buffer, "Unit Not Attached");
    return;
  }
  VXOGetBoxNameForTypeAndSerial(r->fUniqueID, "", buffer);
}

void VXOGetBoxTypeName(VXOConnection*, UInt32 box, char* buffer) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  CopyOut(buffer, r ? GetBoxTypeStringForBoxTypeAndSerial(r->fUniqueID) : "Unit Not Attached");
}

UInt32 VXOGetBoxNumberOfPreampGains(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  dprintf("VXOGetNumberOfPreampGains");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // 0 means either another model or no box.
  return r && (r->fIs4774 || r->fIsTRV8) ? 8 : 0;
}

UInt32 VXOGetBoxNumberOfOutputGains(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  dprintf("VXOGetNumberOfOutputGains");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r && (r->fIs4774 || r->fIsTRV8) ? 10 : 0;
}

const char* GetBoxTypeStringForBoxTypeAndSerial(UInt32 uniqueID) {
  // ID 0x08002710 is type 8 with serial 10000 and gives "Kestrel 614". The strings returned are
  // constants, so the caller must not free them.
  const UInt32 t = uniqueID >> 24;
  const UInt32 s = uniqueID & 0xFFFFFF;
  if (t <= 9) {
    // Serials from 32767 up skip the ranges and take the plain table name, as do types without
    // ranges: type 5 with serial 40000 is "Kestrel 613".
    if (s < 32767) {
      if (t == 8) return s <= 9999 ? "TRV-8" : s <= 19999 ? "Kestrel 614" : "Kestrel Quad";
      if (t == 5) return s <= 19999 ? "Kestrel 613" : "Kestrel Trio";
      if (t == 2 || t == 3) return s <= 7999 ? "TRV-2" : "Kestrel 612";
    }
    return gBoxTypeStrings[t];
  }
  // Bits 5 and 4 set with bit 1 clear select this family, and bits 3..2 choose the name. Type 0x3C
  // gives index 3, "PXA-8"; bit 0 plays no part, so 0x3D gives the same.
  if ((t & 0x32) == 0x30) {
    static const char* const names[] = {"PXA-8/8P", "PXA-8/Bad", "PXA-8/4P", "PXA-8"};
    return names[(t & 0x0C) >> 2];
  }
  if ((t & 0x32) == 0x10) {
    const UInt32 k = (t & 0x0C) >> 2;
    static const char* const small[] = {"TRV-8", "TRV-8/Bad", "TRV-8/4P", "TRV-8/0P"};
    static const char* const large[] = {"Kestrel 615", "Kestrel Quad/Bad", "Kestrel Quad/4P", "Kestrel Quad"};
    static const char* const middle[] = {"Kestrel 615", "Kestrel 614/Bad", "Kestrel 614/4P", "Kestrel 614"};
    // The order of the tests matters: serials above 32766 must be taken out before the test for
    // 19999. With type 0x1C, serial 25000 gives large[3] and 15000 gives middle[3].
    if (s > 32766 || s <= 9999) return small[k];
    if (s > 19999) return large[k];
    return middle[k];
  }
  return "Unknown VXO";
}

void VXOGetBoxNameForTypeAndSerial(UInt32 uniqueID, const char* prefix, char* buffer) {
  // Serials are padded to at least six digits, so type 8 with serial 123 ends in "TRV-8/000123";
  // larger ones print in full. A null prefix is accepted.
  std::snprintf(buffer, 256, "%s%s/%.6d", prefix ? prefix : "", GetBoxTypeStringForBoxTypeAndSerial(uniqueID),
                int(uniqueID & 0xFFFFFF));
}

void VXOGetExportBoxNameForTypeAndSerial(UInt32 uniqueID, const char* prefix, char* buffer) {
  // Same parts with an underscore for the slash and a closing word: "TRV-8_000123 state".
  std::snprintf(buffer, 256, "%s%s_%.6d state", prefix ? prefix : "", GetBoxTypeStringForBoxTypeAndSerial(uniqueID),
                int(uniqueID & 0xFFFFFF));
}

void VXOGetBoxModelForType(UInt32 uniqueID, char* buffer) {
  CopyOut(buffer, GetBoxTypeStringForBoxTypeAndSerial(uniqueID));
}

const char* VXOGetDriverErrorString(SInt32 code) {
  // Keeps the index within the table; 0 and codes from elsewhere give null, which the caller must
  // handle. Code -2003 becomes index 3, no device available.
  if (code < kVXOErrPacketTooLarge || code > kVXOErrPermission) return nullptr;
  return sVXODriverErrorStrings[code + 2006];
}

UInt32 VXOGetDriverVersionNumber() { return kLibraryVersion; }

const char* VXOGetDriverVersionString() {
  VXODriverLock lock;
  // The text may be read after the lock is gone, since its string is never removed from the set.
  return gDriverVersion;
}

void VXOSetDriverVersionString(const char* text) {
  VXODriverLock lock;
  // Setting the same text again finds the existing string, so repeated probes do not grow the set.
  // Null clears the current version but keeps the old texts.
  gDriverVersion = text != nullptr ? DriverVersions().insert(text).first->c_str() : nullptr;
}

namespace {

// The driver's audio-device entry below a unit's service: its first child,
// or a child of that named so.
io_registry_entry_t FindAudioDeviceEntry(io_service_t service) {
  // The entry returned carries a reference that the caller must release; 0 means none was found.
  static const char* const kName = "com_quorva_driver_VandorixAudioDevice";
  io_registry_entry_t first = 0;
  if (IORegistryEntryGetChildEntry(service, kIOServicePlane, &first) != kIOReturnSuccess) return 0;
  io_name_t name;
  // The reference to the first child passes to the caller here; on the other paths it is released
  // below.
  if (IORegistryEntryGetName(first, name) == kIOReturnSuccess && std::strcmp(name, kName) == 0) return first;
  io_iterator_t it = 0;
  io_registry_entry_t found = 0;
  if (IORegistryEntryGetChildIterator(first, kIOServicePlane, &it) == kIOReturnSuccess) {
    // The loop runs on after a match so that the remaining children are released too. Only the
    // first match keeps its reference.
    while (io_registry_entry_t child = IOIteratorNext(it)) {
      if (!found && IORegistryEntryGetName(child, name) == kIOReturnSuccess && std::strcmp(name, kName) == 0) {
        found = child;
      } else {
        IOObjectRelease(child);
      }
    }
    IOObjectRelease(it);
  }
  IOObjectRelease(first);
  return found;
}

}  // namespace


void VXOToggleDriverLoggingLevel() {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(0);
  if (r == nullptr || r->fDevice == nullptr) return;
  io_registry_entry_t entry = FindAudioDeviceEntry(r->fDevice->mIOService);
  if (entry == 0) return;
  CFStringRef key = CFStringCreateWithCString(nullptr, "DriverLoggingLevel", kCFStringEncodingUTF8);
  // Stays 0 when the property is absent or not a number, so the first toggle then turns logging
  // on.
  SInt32 level = 0;
  if (CFTypeRef value = IORegistryEntryCreateCFProperty(entry, key, nullptr, 0)) {
    if (CFGetTypeID(value) == CFNumberGetTypeID()) CFNumberGetValue(CFNumberRef(value), kCFNumberSInt32Type, &level);
    CFRelease(value);
  }
  // Switches between 0 and 2; another level, such as 1, goes to 0.
  SInt32 next = level == 0 ? 2 : 0;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &next);
  IORegistryEntrySetCFProperty(entry, key, number);
  CFRelease(number);
  CFRelease(key);
  IOObjectRelease(entry);
}

UInt32 VXOQueryMasterBoardDSPSupported(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // A missing box answers 1 here, unlike the neighbouring queries, which answer 0.
  return r ? r->fCapabilities.mainDSPUsable : 1;
}

UInt32 VXOQueryHasNewFrontPanel(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  dprintf_level(4, "VXOQueryHasNewFrontPanel: bn: %d", int(box));
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? r->fHasNewFrontPanel : 0;
}

UInt32 VXOSupportsReset(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? r->fCapabilities.supportsReset : 0;
}

UInt32 VXOQuery7kCardType(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  dprintf_level(4, "VXOQuery7kCardType: bn: %d", int(box));
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // The stored card type counts only when the box can exchange messages with the card; otherwise
  // it is reported as no card.
  return r && r->fCapabilities.sevenKMessaging ? r->f7kCardType : 0;
}

UInt32 VXOQuerySupportsNewPersistenceSystem(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // Asks the file system object itself, which a record may lack; that case answers 0 like a
  // missing box.
  return r && r->fFlashFileSystem ? r->fFlashFileSystem->QueryFFSAvailable() : 0;
}

UInt32 VXOQueryMixerSupportsFixedProcessBusses(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? r->fSupportProcessBussesInMixer : 0;
}

UInt32 VXOQueryMixerWidthInChannels(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? r->fMixBusTotalChannelsWide : 0;
}

UInt32 VXOQueryMixerNumBusses(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  // Like the other mixer queries this reads a value kept in the record, with no message to the
  // box.
  return r ? r->fBusses : 0;
}
