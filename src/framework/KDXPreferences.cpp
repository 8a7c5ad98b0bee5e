#include "framework/KDXPreferences.h"

#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXDebug.h"
#include "platform/carbon/TextUtils.h"
#include "platform/core/ByteOrder.h"

namespace {

constexpr UInt16 kPrefsVersion = 1;
constexpr size_t kRecordHeader = 12;  // key, sub-key, length
// The File Manager's "data too big": a file past kKDXMaxPreferencesFileSize.
constexpr OSErr kFileTooBigErr = -1310;

bool sFlushingEnabled = false;
KDXPreferencesFlushTimeout* sPendingFlush = nullptr;


}  // namespace

// ---- reading

OSErr KDXPreferences::ParseRecords(const UInt8* bytes, size_t size, UInt16* version,
                                   KDXHandleBasedArray<KDXPrefRecord>& records, SInt32& count) {
  count = 0;
  if (size < 2) return paramErr;
  *version = vxo::LoadBE16(bytes);
  if (*version != kPrefsVersion) return noErr;
  size_t pos = 2;
  // The pairs seen so far, so that the check for a repeated pair stays
  // linear; the records collect in a vector and enter the array at once.
  std::unordered_set<UInt64> seen;
  std::vector<KDXPrefRecord> parsed;
  while (size - pos >= kRecordHeader) {
    const UInt32 key = vxo::LoadBE32(bytes + pos);
    const UInt32 subKey = vxo::LoadBE32(bytes + pos + 4);
    const SInt32 length = SInt32(vxo::LoadBE32(bytes + pos + 8));
    const size_t left = size - pos - kRecordHeader;
    // A negative length or one past the end: the rest is unreadable.
    if (length < 0 || size_t(length) > left) break;
    const size_t start = pos;
    pos += kRecordHeader + size_t(length);
    if (length > kKDXMaxPreferenceLength) continue;  // skipped, the next ones kept
    // The first one answers; the pair stays unique.
    if (!seen.insert(UInt64(key) << 32 | subKey).second) continue;
    KDXPrefRecord rec{key, subKey, 0, length, UInt32(start), static_cast<char*>(std::malloc(size_t(length) + 1))};
    KDXAssertText(rec.data != nullptr, "thePref->data != NULL", "Allocating pref dureing read");
    std::memcpy(rec.data, bytes + start + kRecordHeader, size_t(length));
    parsed.push_back(rec);
  }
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
  KDXAssertText(err == noErr || err == fnfErr, "err == noErr", "Getting Zerkalyzer Preferences");
  OpenAndRead();
}

void KDXPreferences::OpenAndRead() {
  // Twice at most: a file of another version is deleted and made anew once.
  for (int pass = 0;; ++pass) {
    OSErr err = FSpOpenDF(&fSpec, fsRdWrPerm, &fRefNum);
    if (err == fnfErr) {
      err = FSpCreate(&fSpec, fSignature, 'PREF', smSystemScript);
      if (err == noErr) err = FSpOpenDF(&fSpec, fsRdWrPerm, &fRefNum);
      KDXAssertText(err == noErr, "err == noErr", "Getting Zerkalyzer Preferences");
      UInt8 word[2];
      vxo::StoreBE16(word, kPrefsVersion);
      SInt32 n = 2;
      FSWrite(fRefNum, &n, word);
      SetFPos(fRefNum, fsFromStart, 0);
    } else {
      KDXAssertText(err == noErr, "err == noErr", "Could not open prefs File!!!!");
    }
    err = ReadAll();
    if (err == noErr && fVersion == kPrefsVersion) return;
    if (err != noErr && err != paramErr) {
      // Unread is not wrong: what this run could not read stays as it is.
      FreeRecords();
      LeaveFileAlone(err == kFileTooBigErr ? "is larger than 16 MiB" : "could not be read", err);
      return;
    }
    // Another version (or no version word): start again with an empty file.
    FreeRecords();
    FSClose(fRefNum);
    fRefNum = 0;
    err = pass == 0 ? FSpDelete(&fSpec) : OSErr(noErr);
    if (pass > 0 || err != noErr) {
      // It cannot be replaced: keep it, and the settings in memory.
      fVersion = kPrefsVersion;
      LeaveFileAlone("is of another version and cannot be replaced", err);
      return;
    }
  }
}

void KDXPreferences::LeaveFileAlone(const char* why, OSErr err) {
  fLeaveFileAlone = true;
  dprintf_level(0, "The preferences file \"%.*s\" %s (error %d); this run starts from the defaults and leaves it as it is\n",
                int(fSpec.name[0]), reinterpret_cast<const char*>(fSpec.name + 1), why, int(err));
}

OSErr KDXPreferences::ReadAll() {
  SInt32 eof = 0;
  OSErr err = GetEOF(fRefNum, &eof);
  if (err != noErr) return err;
  if (eof < 0) return ioErr;  // a size the 32-bit call cannot tell
  if (eof > kKDXMaxPreferencesFileSize) return kFileTooBigErr;
  std::vector<UInt8> bytes(static_cast<size_t>(eof));
  err = SetFPos(fRefNum, fsFromStart, 0);
  if (err != noErr) return err;
  SInt32 n = eof;
  if (eof > 0) err = FSRead(fRefNum, &n, bytes.data());
  if (err != noErr) return err;
  if (n != eof) return eofErr;
  return ParseRecords(bytes.data(), bytes.size(), &fVersion, fPrefs, fPrefsCount);
}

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
  FlushPreferences();
  FreeRecords();
  if (fRefNum != 0) FSClose(fRefNum);
}

// ---- queries

SInt32 KDXPreferences::FindPreference(UInt32 key, UInt32 subKey) const {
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
  if (i < 0) return 0;
  KDXPrefRecord r;
  fPrefs.GetElement(UInt32(i), r);
  return r.length;
}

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
  if (FindPreference(key, subKey) >= 0) {
    UpdatePreference(key, size, bytes, subKey);
    return;
  }
  if (size < 0) size = 0;
  KDXPrefRecord rec{key, subKey, 1, size, 0, static_cast<char*>(std::malloc(size_t(size) + 1))};
  KDXAssertText(rec.data != nullptr, "fPrefs[fPrefsCount].data != NULL", "Allocating a preference");
  if (size > 0) std::memcpy(rec.data, bytes, size_t(size));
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
  fPrefs.SetElement(UInt32(i), r);
  StartFlushTimeout(this);
}

bool KDXPreferences::DeletePreference(UInt32 key, UInt32 subKey) {
  SInt32 i = FindPreference(key, subKey);
  if (i < 0) return false;
  KDXPrefRecord r;
  fPrefs.GetElement(UInt32(i), r);
  std::free(r.data);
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

OSErr KDXPreferences::WriteFile() {
  std::vector<UInt8> bytes(2);
  vxo::StoreBE16(bytes.data(), kPrefsVersion);
  for (SInt32 i = 0; i < fPrefsCount; ++i) {
    KDXPrefRecord r;
    fPrefs.GetElement(UInt32(i), r);
    if (r.key == 0 && r.subKey == 0) continue;  // never written back
    size_t at = bytes.size();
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
  err = FSpOpenDF(&fSpec, fsRdWrPerm, &fRefNum);
  KDXAssertText(err == noErr, "err == noErr", "Could not open prefs File!!!!");
  SetFPos(fRefNum, fsFromStart, size);
  return noErr;
}

OSErr KDXPreferences::WriteInPlace(const UInt8* bytes, SInt32 size) {
  OSErr err = SetFPos(fRefNum, fsFromStart, 0);
  SInt32 count = size;
  if (err == noErr) err = FSWrite(fRefNum, &count, bytes);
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
  value.GetStorage()[n] = '\0';
}

void UpdatePreference(UInt32 key, KDXString& value, UInt32 subKey) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  if (prefs == nullptr) return;
  prefs->UpdatePreference(key, SInt32(value.GetLength()), value.GetStorage(), subKey);
}
