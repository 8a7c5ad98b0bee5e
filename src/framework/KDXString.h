// The framework's value string: UTF-8 bytes with a logical length and an
// allocated capacity, NUL-terminated. Converts to and from CFStrings,
// measures and draws itself in the current port's font, shortens itself to
// a byte count or a pixel width, and reads and writes itself in files,
// streams and archives. A string made by the default constructor has no
// storage and behaves as the empty string, but compares unequal to one.
// Not thread-safe: main thread, like the fonts it measures with.
#pragma once

#include "platform/cf/CFString.h"
#include "platform/core/CoreTypes.h"

class KDXMacintoshFile;
class QVStream;
class QVArchiver;
struct HFSUniStr255;

struct KDXRect;

class KDXString {
 public:
  KDXString();
  KDXString(const char* text);           // null: no storage
  explicit KDXString(unsigned int n);    // empty, capacity n + 1
  KDXString(const KDXString& s);         // always has storage
  explicit KDXString(const HFSUniStr255* name);  // null or unconvertible: no storage
  explicit KDXString(CFStringRef s);             // null or unconvertible: no storage
  explicit KDXString(const KDXMacintoshFile& file);  // Read; a failed read: no storage
  explicit KDXString(QVStream& stream);              // Unserialize (may raise notEnoughBytes)

  // Archiving, in this order as the archiver expects.
  virtual const char* GetFactoryName() const { return "KDXString"; }
  virtual long GetArchiveVersionNumber() const { return 0; }
  // The text under the key "fData"; reading replaces the storage.
  virtual void ArchiveWith(QVArchiver* archiver, long version);
  virtual ~KDXString();

  KDXString& operator=(const KDXString& s);  // copies s's length of bytes (a 0 byte included)
  KDXString& operator=(const char* text);            // null empties the string
  KDXString& operator=(const unsigned char* text);   // a C string of bytes, as above
  KDXString& operator=(CFStringRef s);               // null changes nothing
  // Makes room for n bytes and sets the length; the caller writes the bytes
  // (they start as the old text, then zeros) and the NUL is at n.
  void SetLength(UInt32 n);

  char* GetStorage() const { return fData; }
  operator char*() const { return fData; }
  UInt32 GetLength() const;
  // Byte pos for 0 <= pos <= length (length is the NUL); past that the
  // program ends with a failed assertion.
  char& operator[](long pos);
  const char& operator[](long pos) const;

  bool operator!=(const KDXString& s) const;
  bool operator==(const KDXString& s) const { return !(*this != s); }
  bool operator<(const KDXString& s) const;

  // New objects the caller releases; explicit, so that none is made unseen.
  explicit operator CFStringRef() const;  // null when the bytes are not UTF-8
  CFStringRef GetMacRomanCFStringRef() const;
  // count = the UTF-16 units (0 when the bytes are not UTF-8); *units is
  // malloc'd (count x 2 + 1 bytes) and freed by the caller with free.
  void GetUnicodeString(long& count, UniChar** units) const;

  KDXString& operator+=(const KDXString& s);
  KDXString operator+(const KDXString& s) const;
  KDXString operator+(const char* text) const;
  // Appends to target what suffix adds to it past the words both start
  // with ("Analog 1/" + "Analog 2" gives "Analog 1/2").
  static void SuffixAppend(KDXString& target, const KDXString& suffix, bool* appended);

  void Draw() const;
  // On one line from the rectangle's top left, clipped to it; bytes that
  // are not UTF-8 are drawn at the pen instead.
  void Draw(const KDXRect& r) const;
  SInt32 Measure() const;

  // Shortening: by whole characters, blanks or lower-case vowels; the
  // ...ToLength forms count bytes, the ...To forms pixels.
  void Shorten();
  bool TrimToLength(long n);
  // Ends in "..." when asked and shortened; never wider than width.
  void TrimTo(long width, bool ellipsis);
  bool DespaceToLength(long n);
  bool DespaceTo(long width);
  bool DevowelizeToLength(long n, bool fromStart);
  void DevowelizeTo(long width, bool fromStart);
  long PrevGlyph(long pos) const;
  long RemoveSpace(long pos);
  long RemoveVowel(long pos);
  long RemoveVowelFromEnd(long pos);

  // Big-endian u32 length L, then the text and its NUL (L + 1 bytes).
  void Write(const KDXMacintoshFile& file) const;
  // Reads what Write wrote. noErr; eofErr when the file ends before the
  // length or the text (the string and the position are then unchanged).
  OSErr Read(const KDXMacintoshFile& file);
  // Big-endian u32 length L, the L bytes, zeros up to a multiple of 4.
  void Serialize(QVStream& stream) const;
  // Raises notEnoughBytes when the length word or the text runs past the
  // stream's end; the string is then unchanged.
  void Unserialize(QVStream& stream);

 private:
  void Remove(long pos);  // one byte, the NUL moving down
  // Copies length bytes (which may lie in our own storage) and a NUL.
  KDXString& Assign(const char* bytes, UInt32 length);
  template <class Fits>
  void Devowelize(bool fromStart, Fits fits);

  UInt32 fLogicalLength = 0;
  UInt32 fPhysicalLength = 0;
  char* fData = nullptr;
};

// Makes an empty string for the archiver's lookup by class name.
extern "C" KDXString* KDXString_Factory();
