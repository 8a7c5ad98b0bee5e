// The preferences store: one file of records keyed by a four-character key
// and a 32-bit sub-key, read whole into memory when the application object
// is built, answered from memory, and rewritten one second after the first
// change of a burst (once flushing is enabled) and when the store goes.
// The rewrite goes to a temporary file that replaces the old one, so a
// crash or a full disk never loses the preferences. A file that cannot be
// opened (a FIFO, a folder, a device), of another version or without one is
// moved aside ("NAME (unreadable)", "NAME (other version)", "NAME
// (damaged)") and the store begins anew; of a damaged one the records
// before the damage are kept and a copy goes aside. Each is logged and told
// to the user once. A file this run could not read (a read error, a size
// past kKDXMaxPreferencesFileSize, one that cannot be moved aside) is left
// alone: the store starts from defaults in memory and never writes over it. Not a database: a linear
// search. Main thread only. Typed accessors store big-endian.
#pragma once

#include <cstring>
#include <string>

#include "framework/KDXGeometry.h"
#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXString.h"
#include "framework/KDXTimeout.h"
#include "framework/QVStream.h"
#include "platform/carbon/Files.h"

struct KDXPrefRecord {
  UInt32 key;
  UInt32 subKey;
  UInt32 changed;   // 1 when set since the file was read
  SInt32 length;
  UInt32 position;  // where the record began in the file
  char* data;       // owned, at least length bytes
};

// Records longer than this in a file are skipped.
constexpr SInt32 kKDXMaxPreferenceLength = 8192;
// A preferences file larger than this is not read (nor written over): no
// console writes one, and reading it whole would cost its size in memory.
constexpr SInt32 kKDXMaxPreferencesFileSize = 16 * 1024 * 1024;

// Where time-code and transport timing comes from; stored as 4 bytes.
enum KDXTimingMechanism : SInt32 { kKDXProcessClockTiming = 0, kKDXMIDITimecodeTiming = 1, kKDXWallClockTiming = 2 };

class KDXPreferences {
 public:
  // Opens or creates fileName in the application's preferences folder and
  // reads it (see above for a file it cannot use).
  KDXPreferences(OSType signature, const char* fileName);
  virtual ~KDXPreferences();  // flushes, frees, closes

  SInt32 FindPreference(UInt32 key, UInt32 subKey = 0) const;  // -1 when none
  bool QueryHasPreference(UInt32 key, UInt32 subKey = 0) const;
  SInt32 QueryPreferenceLength(UInt32 key, UInt32 subKey = 0) const;  // 0 when absent
  // Copies the stored length bytes into buffer; nothing when absent.
  void QueryPreference(UInt32 key, void* buffer, UInt32 subKey = 0) const;
  SInt32 CountPreference(UInt32 key) const;
  void AddPreference(UInt32 key, SInt32 size, const void* bytes, UInt32 subKey = 0);
  void UpdatePreference(UInt32 key, SInt32 size, const void* bytes, UInt32 subKey = 0);
  bool DeletePreference(UInt32 key, UInt32 subKey = 0);
  // noErr, or the File Manager's code; on failure the old file is kept
  // (the first failure of a run of failures is logged with its code).
  // wrPermErr when the store leaves an unreadable file alone.
  OSErr FlushPreferences();
  // True when this run could not read the file and so never writes it.
  bool QueryLeavesFileAlone() const { return fLeaveFileAlone; }

  // Parses the bytes of a preferences file into records (data malloc'd):
  // noErr; paramErr for a file shorter than its version word; a version
  // other than 1 answers it in *version and no records. Oversized records
  // are skipped by their length; a record running past the end ends the
  // reading; of a repeated key and sub-key the first one counts. Linear in
  // the number of records.
  // *damaged (when given) tells a record length past the end or bytes too
  // few for a header.
  static OSErr ParseRecords(const UInt8* bytes, size_t size, UInt16* version,
                            KDXHandleBasedArray<KDXPrefRecord>& records, SInt32& count, bool* damaged = nullptr);

 private:
  void OpenAndRead();
  OSErr ReadAll(bool* damaged);
  // Renames the file "NAME (label)" (or "NAME (label 2)", ...): true when
  // it went; else the file is left alone.
  bool MoveAside(const char* why, const char* label, OSErr cause);
  // A copy of a damaged file as "NAME (damaged)".
  void KeepCopyAside();
  // Logs what was set aside, and tells the user once, from the event loop.
  void TellSetAside(const std::string& why, const std::string& asideName);
  void FreeRecords();
  // From here on the file is neither written nor deleted; logs why, once.
  void LeaveFileAlone(const char* why, OSErr err);
  OSErr WriteInPlace(const UInt8* bytes, SInt32 size);
  OSErr WriteFile();

  SInt16 fRefNum = 0;
  UInt16 fVersion = 1;
  KDXHandleBasedArray<KDXPrefRecord> fPrefs;
  SInt32 fPrefsCount = 0;
  OSType fSignature;
  FSSpec fSpec;
  bool fLeaveFileAlone = false;
  bool fFlushFailing = false;  // the last flush failed (and was logged)
  bool fToldUser = false;
};

// Off until main enables it; while off, changes wait for the next flush.
void EnablePreferenceFlushing(bool on);
// Primes one flush one second ahead unless one is pending or flushing is off.
void StartFlushTimeout(KDXPreferences* store);

class KDXPreferencesFlushTimeout : public KDXTimeout {
 public:
  explicit KDXPreferencesFlushTimeout(KDXPreferences* store) : KDXTimeout(1.0), fStore(store) {}
  void HandleTimeout() override;  // flushes, clears the pending flush, deletes itself
  KDXPreferences* QueryStore() const { return fStore; }

 private:
  KDXPreferences* fStore;
};

// ---- typed accessors, through gApplication's store. Values are stored
// big-endian at their format widths (long is 4 bytes).
template <class T>
struct KDXSwapper {
  static constexpr size_t kSize = QVAtomCodec<T>::kSize;
  static void Put(const T& v, UInt8* b) { QVAtomCodec<T>::Put(v, b); }
  static void Get(const UInt8* b, T& v) { v = QVAtomCodec<T>::Get(b); }
};
// Character arrays are stored as they are.
template <size_t N>
struct KDXCharArraySwapper {
  static constexpr size_t kSize = N;
  static void Put(const char (&v)[N], UInt8* b) { std::memcpy(b, v, N); }
  static void Get(const UInt8* b, char (&v)[N]) { std::memcpy(v, b, N); }
};
template <> struct KDXSwapper<char[2]> : KDXCharArraySwapper<2> {};
template <> struct KDXSwapper<char[3]> : KDXCharArraySwapper<3> {};
// Each 16-bit component on its own: red, green, blue.
template <>
struct KDXSwapper<RGBColor> {
  static constexpr size_t kSize = 6;
  static void Put(const RGBColor& v, UInt8* b) {
    QVAtomCodec<unsigned short>::Put(v.red, b);
    QVAtomCodec<unsigned short>::Put(v.green, b + 2);
    QVAtomCodec<unsigned short>::Put(v.blue, b + 4);
  }
  static void Get(const UInt8* b, RGBColor& v) {
    v.red = QVAtomCodec<unsigned short>::Get(b);
    v.green = QVAtomCodec<unsigned short>::Get(b + 2);
    v.blue = QVAtomCodec<unsigned short>::Get(b + 4);
  }
};
// Each 32-bit coordinate on its own, in field order: top, left, right, bottom.
template <>
struct KDXSwapper<KDXRect> {
  static constexpr size_t kSize = 16;
  static void Put(const KDXRect& v, UInt8* b) {
    QVAtomCodec<int>::Put(v.top, b);
    QVAtomCodec<int>::Put(v.left, b + 4);
    QVAtomCodec<int>::Put(v.right, b + 8);
    QVAtomCodec<int>::Put(v.bottom, b + 12);
  }
  static void Get(const UInt8* b, KDXRect& v) {
    v.top = QVAtomCodec<int>::Get(b);
    v.left = QVAtomCodec<int>::Get(b + 4);
    v.right = QVAtomCodec<int>::Get(b + 8);
    v.bottom = QVAtomCodec<int>::Get(b + 12);
  }
};
template <>
struct KDXSwapper<KDXTimingMechanism> {
  static constexpr size_t kSize = 4;
  static void Put(const KDXTimingMechanism& v, UInt8* b) { QVAtomCodec<int>::Put(int(v), b); }
  static void Get(const UInt8* b, KDXTimingMechanism& v) { v = KDXTimingMechanism(QVAtomCodec<int>::Get(b)); }
};

// Assignment that also serves character arrays; the two may be one object.
template <class T>
void KDXCopyPreferenceValue(T& to, const T& from) {
  T copy = from;
  to = copy;
}
template <size_t N>
void KDXCopyPreferenceValue(char (&to)[N], const char (&from)[N]) {
  std::memmove(to, from, N);
}

KDXPreferences* KDXQueryApplicationPrefs();  // null without an application object

// A stored record of another size than T (a damaged or foreign file) is
// treated as absent.
template <class T>
void QueryPreferenceDefault(UInt32 key, T& value, const T& deflt, UInt32 subKey = 0) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  constexpr size_t n = KDXSwapper<T>::kSize;
  if (prefs != nullptr && prefs->QueryHasPreference(key, subKey) &&
      prefs->QueryPreferenceLength(key, subKey) == SInt32(n)) {
    UInt8 bytes[n];
    prefs->QueryPreference(key, bytes, subKey);
    KDXSwapper<T>::Get(bytes, value);
    return;
  }
  KDXCopyPreferenceValue(value, deflt);  // value and default may be one variable
}

inline void QueryPreference(UInt32 key, bool& value, UInt32 subKey = 0) {
  QueryPreferenceDefault(key, value, value, subKey);
}

template <class T>
void UpdatePreference(UInt32 key, const T& value, UInt32 subKey = 0) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  if (prefs == nullptr) return;
  UInt8 bytes[KDXSwapper<T>::kSize];
  KDXSwapper<T>::Put(value, bytes);
  prefs->UpdatePreference(key, SInt32(sizeof bytes), bytes, subKey);
}

// The string's bytes without a terminator; an absent record leaves it.
void QueryPreference(UInt32 key, KDXString& value, UInt32 subKey = 0);
void UpdatePreference(UInt32 key, KDXString& value, UInt32 subKey = 0);
