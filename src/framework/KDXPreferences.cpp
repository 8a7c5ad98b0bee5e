/*
 * Keeps settings in memory as records found by key and sub-key, and mirrors the whole set to one
 * file. The constructor opens and parses the file through OpenAndRead, ReadAll and ParseRecords; a
 * file that cannot be used goes to MoveAside, KeepCopyAside or LeaveFileAlone, and the last of
 * these turns each later flush into an error. Changes touch only memory and ask StartFlushTimeout
 * for a delayed flush, which one shared pointer tracks. The timer and the destructor both end in
 * FlushPreferences, so the records and fRefNum must stay valid until that has run.
 */
#include "framework/KDXPreferences.h"

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXDebug.h"
#include "framework/KDXDeferredDialogs.h"
#include "framework/KDXStandardDialogs.h"
#include "platform/carbon/TextUtils.h"
#include "platform/core/ByteOrder.h"

namespace {

constexpr UInt16 kPrefsVersion = 1;
constexpr size_t kRecordHeader = 12;  // key, sub-key, length
// The File Manager's "data too big": a file past kKDXMaxPreferencesFileSize.
constexpr OSErr kFileTooBigErr = -1310;

bool sFlushingEnabled = false;
// Non-null from StartFlushTimeout until the timer fires or its store is destroyed. A flush writes
// the records as they are when it runs, so changes made to that store while it waits need no
// second one.
KDXPreferencesFlushTimeout* sPendingFlush = nullptr;


}  // namespace

// ---- reading

OSErr KDXPreferences::ParseRecords(const UInt8* bytes, size_t size, UInt16* version,
                                   KDXHandleBasedArray<KDXPrefRecord>& records, SInt32& count, bool* damaged) {
  count = 0;
  if (damaged != nullptr) *damaged = false;
  if (size < 2) return paramErr;
  *version = vxo::LoadBE16(bytes);
  // Another version is no error here: the caller has to compare *version itself, as OpenAndRead
  // does.
  if (*version != kPrefsVersion) return noErr;
  size_t pos = 2;
  // The pairs seen so far, so that the check for a repeated pair stays
  // linear; the records collect in a vector and enter the array at once.
  std::unordered_set<UInt64> seen;
  std::vector<KDXPrefRecord> parsed;
  // The subtraction cannot wrap, because pos starts at 2 and never moves past size. With 20 bytes,
  // the header at 2 leaves 6: a length of 6 ends exactly at the end, a length of 4 leaves 2 stray
  // bytes and counts as damage, and a length of 7 stops the loop.
  while (size - pos >= kRecordHeader) {
    const UInt32 key = vxo::LoadBE32(bytes + pos);
    const UInt32 subKey = vxo::LoadBE32(bytes + pos + 4);
    const SInt32 length = SInt32(vxo::LoadBE32(bytes + pos + 8));
    const size_t left = size - pos - kRecordHeader;
    // A negative length or one past the end: the rest is unreadable.
    if (length < 0 || size_t(length) > left) {
      if (damaged != nullptr) *damaged = true;
      break;
    }
    const size_t start = pos;
    // Moves on before the two skips below, so that continue lands on the next record and not on
    // the same header again.
    pos += kRecordHeader + size_t(length);
    if (length > kKDXMaxPreferenceLength) continue;  // skipped, the next ones kept
    // The first one answers; the pair stays unique.
    if (!seen.insert(UInt64(key) << 32 | subKey).second) continue;
    // The extra byte keeps malloc from being asked for zero bytes, which may answer null and would
    // trip the assertion for an empty record.
    KDXPrefRecord rec{key, subKey, 0, length, UInt32(start), static_cast<char*>(std::malloc(size_t(length) + 1))};
    KDXAssertText(rec.data != nullptr, "thePref->data != NULL", "Allocating pref dureing read");
    std::memcpy(rec.data, bytes + start + kRecordHeader, size_t(length));
    parsed.push_back(rec);
  }
  // Bytes too few for a record's header: a cut file.
  if (pos != size && size - pos < kRecordHeader && damaged != nullptr) *damaged = true;
  // Without this test, size() - 1 would wrap around to the largest index for a file without
  // records.
  if (!parsed.empty()) {
    // One growth to the last index, then plain copies.
    records[UInt32(parsed.size() - 1)] = parsed.back();
    for (size_t i = 0; i + 1 < parsed.size(); ++i) records.SetElement(UInt32(i), parsed[i]);
  }
  count = SInt32(parsed.size());
  return noErr;
}

KDXPreferences::KDXPreferences(OSType signature, const char* fileName) : fSignature(signature) {
  Str255 name;
  CopyCStringToPascal(fileName, name);
  KDXApplication* app = gApplication;
  SInt32 dirID = app != nullptr ? app->GetGlobalPrefsDirID() : 0;
  OSErr err = FSMakeFSSpec(kVXOVolumeRefNum, dirID, name, &fSpec);
  // fnfErr is accepted because the spec is then still filled in, for a file that OpenAndRead is
  // about to create.
  KDXAssertText(err == noErr || err == fnfErr, "err == noErr", "Getting Zerkalyzer Preferences");
  OpenAndRead();
}

// Ends in one of three states: the old file open with its records read, a new file open that holds
// only the version word, or fLeaveFileAlone set with no records.
void KDXPreferences::OpenAndRead() {
  OSErr err = FSpOpenDF(&fSpec, fsRdWrPerm, &fRefNum);
  if (err != noErr && err != fnfErr) {
    // A FIFO, a folder, a device, a file we may not open (refused at once,
    // never waited on): kept aside, and the store begins anew.
    fRefNum = 0;
    // Once the old file is out of the way the case is the same as a missing file, so err becomes
    // fnfErr and the read below is skipped.
    if (!MoveAside("could not be opened", "unreadable", err)) return;
    err = fnfErr;
  }
  if (err == noErr) {
    bool damaged = false;
    err = ReadAll(&damaged);
    // paramErr is how ParseRecords reports fewer than two bytes, an empty file included. That file
    // was read and found wrong, so it may be moved aside, unlike one that failed to read.
    if (err != noErr && err != paramErr) {
      // Unread is not wrong: what this run could not read stays as it is.
      FreeRecords();
      LeaveFileAlone(err == kFileTooBigErr ? "is larger than 16 MiB" : "could not be read", err);
      return;
    }
    if (err == noErr && fVersion == kPrefsVersion) {
      // The records before the damage are kept; the file as it was, aside.
      if (damaged) KeepCopyAside();
      return;
    }
    // Another version, or no version word: aside, and a new file.
    FreeRecords();
    // Closed before the rename, since fRefNum is to hold the new file made under the same name.
    FSClose(fRefNum);
    fRefNum = 0;
    const bool shortFile = err == paramErr;
    // ParseRecords has put the file's own number here. A file that begins 00 02 sets 2, fails the
    // test above, and the store goes back to 1 for the new file.
    fVersion = kPrefsVersion;
    if (!MoveAside(shortFile ? "is damaged (it has no version)" : "is of another version",
                   shortFile ? "damaged" : "other version", err))
      return;
  }
  err = FSpCreate(&fSpec, fSignature, 'PREF', smSystemScript);
  if (err == noErr) err = FSpOpenDF(&fSpec, fsRdWrPerm, &fRefNum);
  if (err != noErr) {
    fRefNum = 0;
    LeaveFileAlone("could not be made", err);
    return;
  }
  // An empty store is the two bytes 00 01 on disk. A file left without them would be taken for a
  // damaged one at the next start.
  UInt8 word[2];
  vxo::StoreBE16(word, kPrefsVersion);
  SInt32 n = 2;
  FSWrite(fRefNum, &n, word);
  SetFPos(fRefNum, fsFromStart, 0);
}

namespace {

// The name is a Pascal string: its length is in byte 0 and no terminator follows, so the length is
// passed along.
std::string NameOf(const FSSpec& spec) { return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]); }

// "NAME (label)", then "NAME (label 2)" and on: a name of at most 63 bytes.
bool AsideSpec(const FSSpec& spec, const char* label, int n, FSSpec& aside, std::string& name) {
  std::string suffix = std::string(" (") + label + (n > 1 ? " " + std::to_string(n) : std::string()) + ")";
  // Only the base name is cut, so the part that tells the copies apart survives. " (damaged)" has
  // 10 bytes and leaves 53 for the name; " (damaged 2)" has 12 and leaves 51.
  name = NameOf(spec).substr(0, 63 - suffix.size()) + suffix;
  Str255 pascal;
  CopyCStringToPascal(name.c_str(), pascal);
  const OSErr err = FSMakeFSSpec(spec.vRefNum, spec.parID, pascal, &aside);
  return err == noErr || err == fnfErr;
}

}  // namespace

// Tries up to 20 names and goes on only when a name is taken; another error ends the search and
// the file is left alone. fSpec keeps the original name, which a successful rename frees for the
// new file.
bool KDXPreferences::MoveAside(const char* why, const char* label, OSErr cause) {
  for (int n = 1; n <= 20; ++n) {
    FSSpec aside;
    std::string name;
    if (!AsideSpec(fSpec, label, n, aside, name)) break;
    const OSErr err = FSpRename(&fSpec, aside.name);
    if (err == dupFNErr) continue;
    if (err != noErr) break;
    // cause is noErr when the file was readable but of another version, and then no error number
    // is added.
    TellSetAside(cause != noErr ? std::string(why) + " (error " + std::to_string(cause) + ")" : std::string(why), name);
    return true;
  }
  fVersion = kPrefsVersion;
  LeaveFileAlone((std::string(why) + " and cannot be moved aside").c_str(), cause);
  return false;
}

// Copies instead of renaming, because the store goes on using the open file and the records
// already parsed from it. The bytes are read again since ReadAll keeps none.
void KDXPreferences::KeepCopyAside() {
  std::vector<UInt8> bytes;
  SInt32 eof = 0;
  if (GetEOF(fRefNum, &eof) == noErr && eof > 0 && SetFPos(fRefNum, fsFromStart, 0) == noErr) {
    bytes.resize(size_t(eof));
    SInt32 n = eof;
    // Emptying the buffer skips the loop below, so a failed read ends in the log line and no copy
    // is made.
    if (FSRead(fRefNum, &n, bytes.data()) != noErr) bytes.clear();
  }
  for (int n = 1; n <= 20 && !bytes.empty(); ++n) {
    FSSpec aside;
    std::string name;
    if (!AsideSpec(fSpec, "damaged", n, aside, name)) break;
    // Creating fails with dupFNErr when the name is taken, so an earlier copy is not overwritten.
    OSErr err = FSpCreate(&aside, fSignature, 'PREF', smSystemScript);
    if (err == dupFNErr) continue;
    SInt16 ref = 0;
    if (err == noErr) err = FSpOpenDF(&aside, fsRdWrPerm, &ref);
    SInt32 count = SInt32(bytes.size());
    if (err == noErr) err = FSWrite(ref, &count, bytes.data());
    if (ref != 0) FSClose(ref);
    if (err != noErr) break;
    TellSetAside("is damaged: " + std::to_string(fPrefsCount) + " settings before the damage are kept", name);
    // The damage goes at the next write; written soon, so it is not met again.
    StartFlushTimeout(this);
    return;
  }
  dprintf_level(0, "The preferences file \"%s\" is damaged: %d settings before the damage are kept\n",
                NameOf(fSpec).c_str(), int(fPrefsCount));
}

void KDXPreferences::TellSetAside(const std::string& why, const std::string& asideName) {
  const std::string name = NameOf(fSpec);
  dprintf_level(0, "The preferences file \"%s\" %s; it is kept as \"%s\"\n", name.c_str(), why.c_str(),
                asideName.c_str());
  if (fToldUser) return;
  fToldUser = true;
  const std::string text = "The preferences file \"" + name + "\" could not be used whole, and was kept as \"" +
                           asideName + "\". Settings that could not be read are back at their defaults.";
  // The text is captured by value because the notice runs after this function has returned.
  KDXDeferNotice("Preferences notice", [text] { KDXReportMessage(text.c_str()); });
}

void KDXPreferences::LeaveFileAlone(const char* why, OSErr err) {
  fLeaveFileAlone = true;
  dprintf_level(0, "The preferences file \"%.*s\" %s (error %d); this run starts from the defaults and leaves it as it is\n",
                int(fSpec.name[0]), reinterpret_cast<const char*>(fSpec.name + 1), why, int(err));
}

OSErr KDXPreferences::ReadAll(bool* damaged) {
  SInt32 eof = 0;
  OSErr err = GetEOF(fRefNum, &eof);
  if (err != noErr) return err;
  if (eof < 0) return ioErr;  // a size the 32-bit call cannot tell
  // Checked before the buffer is allocated, so the size of the file cannot dictate how much memory
  // is taken.
  if (eof > kKDXMaxPreferencesFileSize) return kFileTooBigErr;
  std::vector<UInt8> bytes(static_cast<size_t>(eof));
  err = SetFPos(fRefNum, fsFromStart, 0);
  if (err != noErr) return err;
  SInt32 n = eof;
  if (eof > 0) err = FSRead(fRefNum, &n, bytes.data());
  if (err != noErr) return err;
  // A read that comes back short without an error counts as a failure; the unread zeros in the
  // buffer must not be parsed as records.
  if (n != eof) return eofErr;
  return ParseRecords(bytes.data(), bytes.size(), &fVersion, fPrefs, fPrefsCount, damaged);
}

// Frees only the values. The array still holds the old pointers, and setting the count to 0 is
// what keeps them from being used or freed again.
void KDXPreferences::FreeRecords() {
  for (SInt32 i = 0; i < fPrefsCount; ++i) {
    KDXPrefRecord r;
    fPrefs.GetElement(UInt32(i), r);
    std::free(r.data);
  }
  fPrefsCount = 0;
}

KDXPreferences::~KDXPreferences() {
  // A pending flush must not outlive the store it would write.
  if (sPendingFlush != nullptr && sPendingFlush->QueryStore() == this) {
    delete sPendingFlush;
    sPendingFlush = nullptr;
  }
  // Runs whether or not delayed flushing is enabled, and before the records are freed and the file
  // is closed, as it needs both.
  FlushPreferences();
  FreeRecords();
  if (fRefNum != 0) FSClose(fRefNum);
}

// ---- queries

SInt32 KDXPreferences::FindPreference(UInt32 key, UInt32 subKey) const {
  // The index found holds only until the next deletion, which moves the later records down.
  for (SInt32 i = 0; i < fPrefsCount; ++i) {
    KDXPrefRecord r;
    fPrefs.GetElement(UInt32(i), r);
    if (r.key == key && r.subKey == subKey) return i;
  }
  return -1;
}

bool KDXPreferences::QueryHasPreference(UInt32 key, UInt32 subKey) const { return FindPreference(key, subKey) >= 0; }

SInt32 KDXPreferences::QueryPreferenceLength(UInt32 key, UInt32 subKey) const {
  SInt32 i = FindPreference(key, subKey);
  // An empty record also answers 0; only QueryHasPreference tells it from an absent one.
  if (i < 0) return 0;
  KDXPrefRecord r;
  fPrefs.GetElement(UInt32(i), r);
  return r.length;
}

// The buffer must have room for QueryPreferenceLength bytes, as no size is passed in to check
// against. It stays untouched when the record is absent, so callers ask first or preset it.
void KDXPreferences::QueryPreference(UInt32 key, void* buffer, UInt32 subKey) const {
  SInt32 i = FindPreference(key, subKey);
  if (i < 0) return;
  KDXPrefRecord r;
  fPrefs.GetElement(UInt32(i), r);
  std::memcpy(buffer, r.data, size_t(r.length));
}

SInt32 KDXPreferences::CountPreference(UInt32 key) const {
  SInt32 n = 0;
  for (SInt32 i = 0; i < fPrefsCount; ++i) {
    KDXPrefRecord r;
    fPrefs.GetElement(UInt32(i), r);
    if (r.key == key) ++n;
  }
  return n;
}

// ---- changes

void KDXPreferences::AddPreference(UInt32 key, SInt32 size, const void* bytes, UInt32 subKey) {
  // AddPreference and UpdatePreference hand over to each other, but only in the case the other one
  // handles itself, so the calls cannot go round in a circle.
  if (FindPreference(key, subKey) >= 0) {
    UpdatePreference(key, size, bytes, subKey);
    return;
  }
  if (size < 0) size = 0;
  KDXPrefRecord rec{key, subKey, 1, size, 0, static_cast<char*>(std::malloc(size_t(size) + 1))};
  KDXAssertText(rec.data != nullptr, "fPrefs[fPrefsCount].data != NULL", "Allocating a preference");
  if (size > 0) std::memcpy(rec.data, bytes, size_t(size));
  // Indexing at the count grows the array by one; the count goes up only after the record is in
  // place.
  fPrefs[UInt32(fPrefsCount)] = rec;
  ++fPrefsCount;
  StartFlushTimeout(this);
}

void KDXPreferences::UpdatePreference(UInt32 key, SInt32 size, const void* bytes, UInt32 subKey) {
  SInt32 i = FindPreference(key, subKey);
  if (i < 0) {
    AddPreference(key, size, bytes, subKey);
    return;
  }
  if (size < 0) size = 0;
  KDXPrefRecord r;
  fPrefs.GetElement(UInt32(i), r);
  // A shorter value keeps the buffer; a longer one gets a new one.
  if (size > r.length) {
    char* data = static_cast<char*>(std::malloc(size_t(size) + 1));
    KDXAssertText(data != nullptr, "fPrefs[prefIndex].data != NULL", "Allocating a preference");
    std::free(r.data);
    r.data = data;
  }
  if (size > 0) std::memcpy(r.data, bytes, size_t(size));
  r.length = size;
  r.changed = 1;
  // r is a copy of the element, so the new pointer and length must be stored back; otherwise the
  // array could keep a freed pointer.
  fPrefs.SetElement(UInt32(i), r);
  StartFlushTimeout(this);
}

bool KDXPreferences::DeletePreference(UInt32 key, UInt32 subKey) {
  SInt32 i = FindPreference(key, subKey);
  if (i < 0) return false;
  KDXPrefRecord r;
  fPrefs.GetElement(UInt32(i), r);
  std::free(r.data);
  // Closes the gap and keeps the order: with four records, deleting index 1 moves 2 to 1 and 3 to
  // 2. The value pointers move along with the records, and the stale last slot falls outside the
  // count.
  for (SInt32 j = i; j + 1 < fPrefsCount; ++j) {
    fPrefs.GetElement(UInt32(j + 1), r);
    fPrefs.SetElement(UInt32(j), r);
  }
  --fPrefsCount;
  StartFlushTimeout(this);
  return true;
}

// ---- writing

OSErr KDXPreferences::FlushPreferences() {
  if (fLeaveFileAlone) return wrPermErr;
  const OSErr err = WriteFile();
  if (err != noErr && !fFlushFailing)
    dprintf_level(0, "Could not save the preferences file \"%.*s\" (error %d); the settings are kept in memory\n",
                  int(fSpec.name[0]), reinterpret_cast<const char*>(fSpec.name + 1), int(err));
  fFlushFailing = err != noErr;  // logged again only after a flush has worked
  return err;
}

// Writes the full set of records whatever their changed marks say. Until the exchange succeeds the
// old file is untouched, and every failure before it only removes the temporary file.
OSErr KDXPreferences::WriteFile() {
  std::vector<UInt8> bytes(2);
  vxo::StoreBE16(bytes.data(), kPrefsVersion);
  for (SInt32 i = 0; i < fPrefsCount; ++i) {
    KDXPrefRecord r;
    fPrefs.GetElement(UInt32(i), r);
    if (r.key == 0 && r.subKey == 0) continue;  // never written back
    size_t at = bytes.size();
    // Each record takes 12 bytes plus its value, so one value of 5 bytes makes a file of 2 + 12 +
    // 5 = 19 bytes.
    bytes.resize(at + kRecordHeader + size_t(r.length));
    vxo::StoreBE32(&bytes[at], r.key);
    vxo::StoreBE32(&bytes[at + 4], r.subKey);
    vxo::StoreBE32(&bytes[at + 8], UInt32(r.length));
    if (r.length > 0) std::memcpy(&bytes[at + kRecordHeader], r.data, size_t(r.length));
  }
  const SInt32 size = SInt32(bytes.size());

  // The new contents go to a temporary file beside the old one, which is
  // replaced only once they are safely on the disk.
  FSSpec temp = fSpec;
  const UInt8 n = temp.name[0];
  // Leaves room for the four bytes of ".tmp" within the 63 that a file name may have: a name of 63
  // bytes is cut to 59 and ends at 63 again.
  if (n > 59) temp.name[0] = 59;
  std::memcpy(temp.name + 1 + temp.name[0], ".tmp", 4);
  temp.name[0] = UInt8(temp.name[0] + 4);
  FSpDelete(&temp);  // left over by a crash
  OSErr err = FSpCreate(&temp, fSignature, 'PREF', smSystemScript);
  SInt16 tempRef = 0;
  if (err == noErr) err = FSpOpenDF(&temp, fsRdWrPerm, &tempRef);
  if (err != noErr) {
    FSpDelete(&temp);
    return err;
  }
  SInt32 count = size;
  err = FSWrite(tempRef, &count, bytes.data());
  if (err == noErr && count != size) err = dskFulErr;
  // Must come before the exchange, so that the real name never stands for contents still waiting
  // to be written.
  if (err == noErr) err = FSFlushFork(tempRef);
  FSClose(tempRef);
  if (err != noErr) {
    FSpDelete(&temp);
    return err;  // the old file stays as it was
  }
  err = FSpExchangeFiles(&temp, &fSpec);
  if (err == paramErr) {
    // The file system cannot swap files: rewrite in place after all.
    FSpDelete(&temp);
    return WriteInPlace(bytes.data(), size);
  }
  if (err != noErr) {
    FSpDelete(&temp);
    return err;
  }
  // Our open reference now names the old contents under the temporary name.
  FSClose(fRefNum);
  FSpDelete(&temp);
  // Reopened by name so that fRefNum refers to the new contents, which a later WriteInPlace or
  // KeepCopyAside would work on.
  err = FSpOpenDF(&fSpec, fsRdWrPerm, &fRefNum);
  KDXAssertText(err == noErr, "err == noErr", "Could not open prefs File!!!!");
  SetFPos(fRefNum, fsFromStart, size);
  return noErr;
}

OSErr KDXPreferences::WriteInPlace(const UInt8* bytes, SInt32 size) {
  OSErr err = SetFPos(fRefNum, fsFromStart, 0);
  SInt32 count = size;
  if (err == noErr) err = FSWrite(fRefNum, &count, bytes);
  // Cuts off the rest of a longer old file. If 40 bytes were rewritten with 26, the last 14 would
  // otherwise be read as another record or as damage.
  if (err == noErr) err = SetEOF(fRefNum, size);
  if (err == noErr) err = FSFlushFork(fRefNum);
  return err;
}

// ---- flushing

void EnablePreferenceFlushing(bool on) { sFlushingEnabled = on; }

void StartFlushTimeout(KDXPreferences* store) {
  if (!sFlushingEnabled || sPendingFlush != nullptr) return;
  sPendingFlush = new KDXPreferencesFlushTimeout(store);
  sPendingFlush->Prime();
}

// The pointer stays set while the flush runs, so nothing primes a second timer meanwhile. fStore
// is still alive here because its destructor deletes a pending timer. Deleting the object comes
// last, as no member may be touched afterwards.
void KDXPreferencesFlushTimeout::HandleTimeout() {
  fStore->FlushPreferences();
  sPendingFlush = nullptr;
  delete this;
}

// ---- typed accessors

KDXPreferences* KDXQueryApplicationPrefs() { return gApplication != nullptr ? gApplication->QueryPrefs() : nullptr; }

void QueryPreference(UInt32 key, KDXString& value, UInt32 subKey) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  if (prefs == nullptr || !prefs->QueryHasPreference(key, subKey)) return;
  const SInt32 n = prefs->QueryPreferenceLength(key, subKey);
  value.SetLength(UInt32(n));
  prefs->QueryPreference(key, value.GetStorage(), subKey);
  // The stored bytes carry no terminator, so it is added here; this relies on the string's storage
  // having room for n + 1 bytes.
  value.GetStorage()[n] = '\0';
}

void UpdatePreference(UInt32 key, KDXString& value, UInt32 subKey) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  if (prefs == nullptr) return;
  prefs->UpdatePreference(key, SInt32(value.GetLength()), value.GetStorage(), subKey);
}
