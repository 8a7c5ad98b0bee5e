// The preferences store: one file of records keyed by a four-character key
// and a 32-bit sub-key, read whole into memory when the application object
// is built, answered from memory, and rewritten one second after the first
// change of a burst (once flushing is enabled) and when the store goes.
// The rewrite goes to a temporary file that replaces the old one, so a
// crash or a full disk never loses the preferences. Not a database: a
// linear search. Main thread only. Typed accessors store big-endian.
#pragma once

#include <cstring>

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

class KDXPreferences {
 public:
  // Opens or creates fileName in the application's preferences folder and
  // reads it. A file of another version is replaced by an empty one.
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
  // noErr, or the File Manager's code; on failure the old file is kept.
  OSErr FlushPreferences();

  // Parses the bytes of a preferences file into records (data malloc'd):
  // noErr; paramErr for a file shorter than its version word; a version
  // other than 1 answers 1 in *version. Oversized records are skipped by
  // their length; a record running past the end ends the reading.
  static OSErr ParseRecords(const UInt8* bytes, size_t size, UInt16* version,
                            KDXHandleBasedArray<KDXPrefRecord>& records, SInt32& count);

 private:
  void OpenAndRead();
  OSErr ReadAll();
  void FreeRecords();
  OSErr WriteInPlace(const UInt8* bytes, SInt32 size);

  SInt16 fRefNum = 0;
  UInt16 fVersion = 1;
  KDXHandleBasedArray<KDXPrefRecord> fPrefs;
  SInt32 fPrefsCount = 0;
  OSType fSignature;
  FSSpec fSpec;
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
struct KDXSwapper : QVAtomCodec<T> {};
template <size_t N>
struct KDXCharArraySwapper {
  static constexpr size_t kSize = N;
  static void Put(const char (&v)[N], UInt8* b) { std::memcpy(b, v, N); }
};
template <> struct KDXSwapper<char[2]> : KDXCharArraySwapper<2> {};
template <> struct KDXSwapper<char[3]> : KDXCharArraySwapper<3> {};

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
    value = KDXSwapper<T>::Get(bytes);
    return;
  }
  T copy = deflt;  // value and default may be one variable
  value = copy;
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
