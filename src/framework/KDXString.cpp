/*
 * Keeps text in a heap buffer with two counts: the bytes of text, and the allocated size, which
 * includes the closing NUL. A null buffer is a valid state with both counts zero. Assigning bytes
 * and appending fill a larger buffer before they free the old one, so the source may be the
 * string's own text. Removing characters works in place and leaves the capacity alone. Reading
 * from a file or stream fills a separate buffer, which replaces the old one only once the read has
 * succeeded.
 */
#include "framework/KDXString.h"

#include "framework/QVArchiver.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/KDXAtoms.h"
#include "framework/KDXDebug.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXText.h"
#include "framework/QVStream.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/MacTextEditor.h"

namespace {

const char* const kCopyPrecondition = "Precondition for copy operator in KDXString";
const char* const kEllipsis = "...";

// Gives null instead of throwing when memory runs out, so each caller asserts the result before it
// writes.
char* Allocate(size_t n) { return new (std::nothrow) char[n]; }

// These are all ASCII, and the bytes of a multi-byte UTF-8 character are 0x80 or above, so a
// byte-by-byte search cannot hit the middle of one.
bool IsBlank(UInt8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The blank counts as a vowel here and upper-case vowels do not: "Main Out" with everything
// removed becomes "MnOt".
bool IsVowel(UInt8 c) {
  // Filled on first use; main thread only.
  static bool table[256];
  static bool filled = false;
  if (!filled) {
    for (UInt8 v : {UInt8(' '), UInt8('a'), UInt8('e'), UInt8('i'), UInt8('o'), UInt8('u')}) table[v] = true;
    filled = true;
  }
  return table[c];
}

// Bytes of the UTF-8 character that starts with lead (1 for stray bytes).
long CharLength(UInt8 lead) {
  // Tested from the highest bound down, because each lower bound also admits the larger lead
  // bytes.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Converts a CFString into new storage of the maximum UTF-8 size plus 1.
bool ConvertCF(CFStringRef s, char*& data, UInt32& length, UInt32& capacity) {
  // The three outputs are written only on success, so after a failure a constructor's string still
  // has no storage.
  if (s == nullptr) return false;
  CFIndex units = CFStringGetLength(s);
  CFIndex size = CFStringGetMaximumSizeForEncoding(units, kCFStringEncodingUTF8) + 1;
  char* buffer = Allocate(size_t(size));
  KDXAssertText(buffer, "fData", "Allocation during constructor for KDXString");
  CFIndex used = 0;
  CFIndex converted = CFStringGetBytes(s, CFRangeMake(0, units), kCFStringEncodingUTF8, 0, false,
                                       reinterpret_cast<UInt8*>(buffer), size - 1, &used);
  // The call returns the UTF-16 units it converted. Fewer than asked, as with an unpaired
  // surrogate, counts as a failure, and no partial text is kept.
  if (converted != units) {
    delete[] buffer;
    return false;
  }
  buffer[used] = '\0';
  data = buffer;
  length = UInt32(used);
  capacity = UInt32(size);
  return true;
}

}  // namespace

KDXString::KDXString() = default;

KDXString::KDXString(const char* text) {
  if (text == nullptr) return;
  fLogicalLength = UInt32(std::strlen(text));
  fPhysicalLength = fLogicalLength + 1;
  fData = Allocate(fPhysicalLength);
  KDXAssertText(fData, "fData", "Allocation during constructor for KDXString");
  // The capacity is the length plus one, so the NUL is copied as well: "abc" copies 4 bytes.
  std::memcpy(fData, text, fPhysicalLength);
}

KDXString::KDXString(unsigned int n) : fPhysicalLength(n + 1), fData(Allocate(size_t(n) + 1)) {
  KDXAssertText(fData, "fData", "Allocation during constructor for KDXString");
  fData[0] = '\0';
}

// Each initializer uses the member before it, so this depends on the order in which the class
// declares the length, the capacity and the data.
KDXString::KDXString(const KDXString& s)
    : fLogicalLength(s.fData ? s.fLogicalLength : 0),
      fPhysicalLength(fLogicalLength + 1),
      fData(Allocate(fPhysicalLength)) {
  KDXAssertText(fData, "fData", "Allocation during constructor for KDXString");
  if (fLogicalLength) std::memcpy(fData, s.fData, fLogicalLength);
  fData[fLogicalLength] = '\0';
}

KDXString::KDXString(const HFSUniStr255* name) {
  if (name == nullptr) return;
  // The name's array holds 255 units, so a larger stated length is cut before the array is read.
  CFStringRef s = CFStringCreateWithCharacters(nullptr, name->unicode, name->length > 255 ? 255 : name->length);
  ConvertCF(s, fData, fLogicalLength, fPhysicalLength);
  // ConvertCF accepts a null string but CFRelease does not, hence the test.
  if (s) CFRelease(s);
}

KDXString::KDXString(CFStringRef s) { ConvertCF(s, fData, fLogicalLength, fPhysicalLength); }

KDXString::KDXString(const KDXMacintoshFile& file) { Read(file); }

// If Unserialize throws, no destructor runs for this object. Nothing leaks, because a unique_ptr
// holds the new text until the read is complete.
KDXString::KDXString(QVStream& stream) { Unserialize(stream); }

KDXString::~KDXString() { delete[] fData; }

void KDXString::ArchiveWith(QVArchiver* archiver, long) {
  if (archiver == nullptr) return;
  // The archiver gets a pointer that it may replace, and a changed pointer is how reading is
  // recognized. The local buffer stands in for missing storage and must not be freed, which is why
  // the delete below takes fData and not the given pointer.
  char empty[1] = {'\0'};
  char* given = fData ? fData : empty;
  char* text = given;
  archiver->Archive("fData", text);
  if (text != given && text != nullptr) {
    // Reading: the archiver's new copy becomes the storage. It does not
    // free the old text, so the string does.
    delete[] fData;
    fData = text;
    fLogicalLength = UInt32(std::strlen(text));
    fPhysicalLength = fLogicalLength + 1;
  }
}

// A source without storage still leaves this string with a buffer, holding only the NUL.
KDXString& KDXString::operator=(const KDXString& s) {
  KDXSecondaryAssertText(s.fData, "s.fData", kCopyPrecondition);
  // The source's length, not strlen: an embedded 0 byte is kept.
  return s.fData ? Assign(s.fData, s.fLogicalLength) : Assign("", 0);
}

KDXString& KDXString::operator=(const char* text) {
  if (text == nullptr) {
    KDXSecondaryAssertText(fData || fPhysicalLength == 0, "fData || fPhysicalLength == 0", kCopyPrecondition);
    // The buffer stays allocated for the next assignment.
    fLogicalLength = 0;
    if (fData) fData[0] = '\0';
    return *this;
  }
  return Assign(text, UInt32(std::strlen(text)));
}

KDXString& KDXString::Assign(const char* bytes, UInt32 length) {
  KDXSecondaryAssertText(fData || fPhysicalLength == 0, "fData || fPhysicalLength == 0", kCopyPrecondition);
  // The capacity counts the NUL, so an equal length is already too much: 5 bytes need a capacity
  // of 6. For an empty text and no storage, 0 >= 0 also allocates, which provides the byte for the
  // NUL written below.
  if (length >= fPhysicalLength) {
    char* grown = Allocate(size_t(length) + 1);
    KDXAssertText(grown, "fData", "Allocation during copy operator for KDXString");
    std::memcpy(grown, bytes, size_t(length));  // the bytes may be our own
    delete[] fData;
    fData = grown;
    fPhysicalLength = length + 1;
  } else {
    // The source may overlap the destination, as when a string is assigned its own tail, so memcpy
    // would not do.
    std::memmove(fData, bytes, size_t(length));
  }
  fData[length] = '\0';
  fLogicalLength = length;
  return *this;
}

KDXString& KDXString::operator=(const unsigned char* text) { return *this = reinterpret_cast<const char*>(text); }

KDXString& KDXString::operator=(CFStringRef s) {
  if (s == nullptr) return *this;
  const UInt32 needed =
      UInt32(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1);
  // The size needed is the worst case for UTF-8, which lets the conversion run once without
  // measuring first. The old text is not carried over, since the conversion writes from the first
  // byte.
  if (needed >= fPhysicalLength) {
    char* grown = Allocate(size_t(needed) + 1);
    KDXAssertText(grown, "fData", "Allocation during copy operator for KDXString");
    delete[] fData;
    fData = grown;
    fPhysicalLength = needed + 1;
  }
  CFIndex used = 0;
  CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingUTF8, 0, false,
                   reinterpret_cast<UInt8*>(fData), CFIndex(fPhysicalLength) - 1, &used);
  fData[used] = '\0';
  fLogicalLength = UInt32(used);
  return *this;
}

void KDXString::SetLength(UInt32 n) {
  KDXSecondaryAssertText(fData, "fData", "Precondition for additional length allocation in KDXString");
  if (size_t(n) + 1 > fPhysicalLength) {
    char* grown = Allocate(size_t(n) + 1);
    KDXAssertText(grown, "fData", "Additional length allocation in KDXString");
    std::memset(grown, 0, size_t(n) + 1);
    if (fData) std::memcpy(grown, fData, fLogicalLength);
    delete[] fData;
    fData = grown;
    fPhysicalLength = n + 1;
  }
  // Shrinking only moves the end: SetLength(3) on a 10-byte buffer puts the NUL at index 3 and
  // keeps the capacity of 10.
  fLogicalLength = n;
  fData[n] = '\0';
}

UInt32 KDXString::GetLength() const {
  KDXSecondaryAssertText(fData, "fData", "Precondition for length query in KDXString");
  return fLogicalLength;
}

char& KDXString::operator[](long pos) {
  KDXSecondaryAssertText(fData, "fData", "Allocated data precondition in KDXString");
  KDXAssertText(pos >= 0 && pos <= long(fLogicalLength), "pos <= fLogicalLength", "Bounds check failed in KDXString");
  if (fData == nullptr) {
    static char nul;  // the NUL of a string without storage
    // Strings without storage share this byte and callers get a writable reference to it, so it is
    // reset on each call.
    nul = '\0';
    return nul;
  }
  return fData[pos];
}

// The cast only shares the checks of the other form; the result is const again.
const char& KDXString::operator[](long pos) const { return const_cast<KDXString&>(*this)[pos]; }

bool KDXString::operator!=(const KDXString& s) const {
  // Lengths are compared first and then the bytes, so text behind an embedded 0 byte counts too.
  if (fData && s.fData) {
    if (fLogicalLength != s.fLogicalLength) return true;
    return std::memcmp(fData, s.fData, fLogicalLength) != 0;
  }
  return (fData == nullptr) != (s.fData == nullptr);
}

bool KDXString::operator<(const KDXString& s) const {
  // The order is by byte value up to the first NUL. A string without storage sorts before one that
  // has it.
  if (fData && s.fData) return std::strcmp(fData, s.fData) < 0;
  return fData == nullptr && s.fData != nullptr;
}

KDXString::operator CFStringRef() const {
  // The constant is retained so that the caller can release the result in this case as in the
  // other.
  if (fData == nullptr) return static_cast<CFStringRef>(CFRetain(CFSTR("")));
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(fData), CFIndex(fLogicalLength),
                                 kCFStringEncodingUTF8, false);
}

CFStringRef KDXString::GetMacRomanCFStringRef() const {
  // Each byte is taken as one Mac Roman character, so a two-byte UTF-8 letter comes out as two
  // characters.
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(fData ? fData : ""),
                                 CFIndex(fData ? fLogicalLength : 0), kCFStringEncodingMacRoman, false);
}

void KDXString::GetUnicodeString(long& count, UniChar** units) const {
  std::u16string text;
  // The count stays 0 when decoding fails, yet a one-byte block is still allocated for the caller
  // to free. A null units pointer asks for the count alone.
  count = 0;
  if (fData && vxo::cf::DecodeUTF8(fData, fLogicalLength, text)) count = long(text.size());
  if (units == nullptr) return;
  *units = static_cast<UniChar*>(std::malloc(size_t(count) * 2 + 1));
  // No terminator follows the units; the count is their only bound.
  if (*units && count > 0) std::memcpy(*units, text.data(), size_t(count) * 2);
}

KDXString& KDXString::operator+=(const KDXString& s) {
  KDXSecondaryAssertText(s.fData, "s.fData", "Precondition for append operator in KDXString");
  KDXSecondaryAssertText(fData, "fData", "Precondition for append operator in KDXString");
  if (s.fData == nullptr) return *this;
  // Both lengths are taken before anything changes, because s may be this string: "ab" appended to
  // itself has 2 and 2, combined 4, and needs 5 bytes.
  const UInt32 mine = fData ? fLogicalLength : 0;
  const UInt32 theirs = s.fLogicalLength;
  const UInt32 combined = mine + theirs;
  if (combined >= fPhysicalLength) {
    char* grown = Allocate(size_t(combined) + 1);
    KDXAssertText(grown, "fData", "Allocation during append operator for KDXString");
    if (mine) std::memcpy(grown, fData, mine);
    std::memcpy(grown + mine, s.fData, theirs);  // s may be this string: fData is still alive
    delete[] fData;
    fData = grown;
    fPhysicalLength = combined + 1;
  } else {
    std::memmove(fData + mine, s.fData, theirs);
  }
  fData[combined] = '\0';
  fLogicalLength = combined;
  return *this;
}

KDXString KDXString::operator+(const KDXString& s) const {
  KDXString tmp(*this);  // the copy always has storage
  KDXSecondaryAssertText(tmp.fData, "tmp.fData", "Temp allocation in concatenation for KDXString");
  if (s.fData) tmp += s;
  return tmp;
}

KDXString KDXString::operator+(const char* text) const {
  if (text == nullptr) return KDXString(*this);
  return *this + KDXString(text);
}

void KDXString::SuffixAppend(KDXString& target, const KDXString& suffix, bool* appended) {
  // Finds k, the number of leading suffix bytes to leave out, by comparing both texts one UTF-8
  // character at a time. The walk ends at the first difference or after the first matching blank.
  // For "Analog 1/" and "Analog 2" the blank at index 6 matches, k becomes 7 and "2" is appended.
  if (appended) *appended = false;
  const char* t = target.fData ? target.fData : "";
  const long targetLength = target.fData ? long(target.fLogicalLength) : 0;
  // Leading blanks of the target are passed over for the comparison only; they stay in the text.
  long start = 0;
  while (start < targetLength && t[start] == ' ') ++start;
  const UInt8* r = reinterpret_cast<const UInt8*>(t + start);
  const UInt8* x = reinterpret_cast<const UInt8*>(suffix.fData ? suffix.fData : "");
  const long restLength = targetLength - start;
  const long suffixLength = suffix.fData ? long(suffix.fLogicalLength) : 0;
  const long m = restLength < suffixLength ? restLength : suffixLength;

  long k = 0;
  bool stopped = false;
  long i = 0;
  while (i < m && !stopped) {
    // Comparing whole characters keeps the cut out of the middle of one: two letters that share
    // the lead byte 0xC3 but differ in the second byte stop the walk at the lead.
    const long n = CharLength(r[i]);
    long j = 0;
    for (; j < n && i + j < m; ++j)
      if (r[i + j] != x[i + j]) break;
    if (j < n && i + j < m) {
      stopped = true;  // this character differs
    } else if (j == n && r[i] == ' ') {
      stopped = true;  // stop after a matching blank
    }
    if (stopped) {
      k = i + (r[i] == ' ' ? 1 : 0);
    } else {
      i += j;
    }
  }
  if (!stopped) k = i;
  // "Main" and "Main" give k = m = 4, so nothing is added and the flag stays false. With an empty
  // target both are 0, and the test for k > 0 lets the whole suffix through.
  if (k == m && k > 0) return;  // the suffix repeats what the target holds
  target += KDXString(suffix.fData ? suffix.fData + k : "");
  if (appended) *appended = true;
}

void KDXString::Draw() const { KDXDrawText(*this); }

void KDXString::Draw(const KDXRect& r) const {
  CFStringRef text = fData != nullptr ? CFStringRef(*this) : nullptr;
  // A string without storage takes this path too.
  if (text == nullptr) return KDXDrawText(*this);
  Rect box = r;
  // Flushness, justification, font fallback, no wrapping.
  TXNTextBoxOptionsData options{kTXNSetFlushnessMask | kTXNSetJustificationMask | kTXNUseFontFallBackMask |
                                    kTXNDontWrapTextMask,
                                0, 0, 0, nullptr};
  TXNDrawCFStringTextBox(text, &box, nullptr, &options);
  CFRelease(text);
}

SInt32 KDXString::Measure() const { return KDXTextWidth(*this); }

void KDXString::Shorten() {
  KDXSecondaryAssertText(fData, "fData", "Precondition for shorten operator in KDXString");
  if (fData == nullptr || fLogicalLength == 0) return;
  const UInt8* b = reinterpret_cast<const UInt8*>(fData);
  long length = long(fLogicalLength) - 1;
  // In "aé" (61 C3 A9) the length starts at 2 and steps back to the lead byte at 1, leaving "a".
  // The test of the byte before stops at ASCII, so a stray continuation byte does not take its
  // neighbour along.
  if (b[length] >= 0x80) {
    // Back over continuation bytes to the character's lead byte.
    while (length > 0 && b[length] < 0xC0 && b[length - 1] >= 0x80) --length;
  }
  fLogicalLength = UInt32(length);
  fData[length] = '\0';
}

// Cuts fall between characters, so the result may be shorter than n: "aé" has 3 bytes, and trimmed
// to 2 it becomes "a". The return value is true in every case.
bool KDXString::TrimToLength(long n) {
  while (fData && long(fLogicalLength) > n && fLogicalLength > 0) Shorten();
  return true;
}

void KDXString::TrimTo(long width, bool ellipsis) {
  // Text that already fits is left as it is, without an ellipsis.
  if (Measure() <= width) return;
  // The reserve is the width of what is appended, so text and ellipsis fit.
  SInt32 reserve = ellipsis ? KDXTextWidth(kEllipsis, 0, 3) : 0;
  if (reserve > width) {
    // Not even the ellipsis fits: the empty string does.
    ellipsis = false;
    reserve = 0;
  }
  while (fData && fLogicalLength > 0 && Measure() + reserve > width) Shorten();
  // With a width of 50 and an ellipsis of 9, the loop has cut the text to 41 or less by now.
  if (ellipsis) *this += KDXString(kEllipsis);
}

void KDXString::Remove(long pos) {
  // Needs storage and 0 <= pos < length; nothing is checked here. With length 5 and pos 1, 4 bytes
  // move: three of text and the NUL. Only one byte goes, so callers use it on ASCII characters
  // alone.
  std::memmove(fData + pos, fData + pos + 1, fLogicalLength - size_t(pos));  // the NUL too
  --fLogicalLength;
}

// Gives the index of the first byte of the character before pos, or -1 at the start. In "aé" with
// pos 3, byte 2 is a continuation byte and byte 1 is the lead, so the result is 1.
long KDXString::PrevGlyph(long pos) const {
  if (pos <= 0 || fData == nullptr) return -1;
  const UInt8* b = reinterpret_cast<const UInt8*>(fData);
  long i = pos - 1;
  if (b[i] < 0x80) return i;
  while (i >= 0 && (b[i] & 0xC0) == 0x80) --i;
  return i;
}

long KDXString::RemoveSpace(long pos) {
  if (fData == nullptr) return 0;
  for (long i = pos < 0 ? 0 : pos; i < long(fLogicalLength); ++i) {
    if (IsBlank(UInt8(fData[i]))) {
      Remove(i);
      // The next byte has moved to this index, so a search resumed here does not miss a second
      // blank in a row. If the last byte was removed, the index equals the new length, which also
      // ends the callers' loops.
      return i;
    }
  }
  return long(fLogicalLength);
}

bool KDXString::DespaceToLength(long n) {
  if (fData && long(fLogicalLength) > n) {
    // Once the text is too long, all blanks from the start go, not just enough of them: "a b c"
    // with n = 4 becomes "abc".
    long pos = 0;
    while ((pos = RemoveSpace(pos)) < long(fLogicalLength)) {
    }
  }
  return long(fData ? fLogicalLength : 0) <= n;
}

bool KDXString::DespaceTo(long width) {
  // The width is measured before and after, not between removals, so here too all blanks go or
  // none.
  if (fData && Measure() > width) {
    long pos = 0;
    while ((pos = RemoveSpace(pos)) < long(fLogicalLength)) {
    }
  }
  return Measure() <= width;
}

long KDXString::RemoveVowel(long pos) {
  if (fData == nullptr) return 0;
  const UInt8* b = reinterpret_cast<const UInt8*>(fData);
  long i = pos < 0 ? 0 : pos;
  while (i < long(fLogicalLength)) {
    if (b[i] >= 0xC0) {
      // A multi-byte character: its lead and continuation bytes at once.
      ++i;
      while (i < long(fLogicalLength) && (b[i] & 0xC0) == 0x80) ++i;
      continue;
    }
    if (IsVowel(b[i])) {
      Remove(i);
      return i;
    }
    ++i;
  }
  return long(fLogicalLength);
}

long KDXString::RemoveVowelFromEnd(long pos) {
  if (fData == nullptr) return -1;
  // A position at or past the end starts with the last character; from there PrevGlyph steps by
  // whole characters.
  long i = pos >= long(fLogicalLength) ? PrevGlyph(long(fLogicalLength)) : pos;
  while (i >= 0) {
    if (IsVowel(UInt8(fData[i]))) {
      Remove(i);
      return i;
    }
    i = PrevGlyph(i);
  }
  return -1;
}

template <class Fits>
void KDXString::Devowelize(bool fromStart, Fits fits) {
  if (fData == nullptr) return;
  // Each search starts where the last removal was: forward, the bytes
  // before it hold no vowel; backward, the bytes after it hold none.
  long pos = fromStart ? 0 : PrevGlyph(long(fLogicalLength));
  // The limit is tested before each removal, so no more vowels go than are needed.
  while (fLogicalLength > 0 && !fits()) {
    if (fromStart) {
      // The returned index cannot tell whether a vowel was found: removing the last byte of "ba"
      // returns 1, which is also the new length. The change in length can.
      const UInt32 before = fLogicalLength;
      long removed = RemoveVowel(pos);
      if (fLogicalLength == before) break;  // no vowel left
      pos = removed;
    } else {
      long removed = RemoveVowelFromEnd(pos);
      if (removed < 0) break;
      pos = PrevGlyph(removed);
    }
  }
  fData[fLogicalLength] = '\0';
}

// The direction decides which end stays readable: "banana" cut to 5 bytes becomes "bnana" from the
// start and "banan" from the end.
bool KDXString::DevowelizeToLength(long n, bool fromStart) {
  Devowelize(fromStart, [&] { return long(fLogicalLength) <= n; });
  return long(fData ? fLogicalLength : 0) <= n;
}

void KDXString::DevowelizeTo(long width, bool fromStart) {
  Devowelize(fromStart, [&] { return Measure() <= width; });
}

void KDXString::Write(const KDXMacintoshFile& file) const {
  // Missing storage is written like the empty string, as length 0 and one NUL, so it reads back
  // with storage.
  const UInt32 length = fData ? fLogicalLength : 0;
  WriteAtomBig(file, length);
  WriteData(file, fData ? fData : "", long(length) + 1);
}

OSErr KDXString::Read(const KDXMacintoshFile& file) {
  // Remembered so that a failed read can put the file back where it was.
  const SInt32 start = file.GetPosition();
  SInt32 end = 0;
  OSErr err = GetEOF(file.GetRefNum(), &end);
  if (err != noErr) return err;
  UInt8 word[4];
  if (!ReadData(file, word, 4)) {
    SetFPos(file.GetRefNum(), fsFromStart, start);
    file.RefreshPosition();
    return eofErr;
  }
  const UInt32 length = vxo::LoadBE32(word);
  // The length comes from outside: it must fit in what the file still holds.
  if (uint64_t(length) + 1 > uint64_t(end > file.GetPosition() ? end - file.GetPosition() : 0)) {
    SetFPos(file.GetRefNum(), fsFromStart, start);
    file.RefreshPosition();
    file.SetLastError(eofErr);
    return eofErr;
  }
  // Held apart from fData until the bytes are in, so a failed read leaves the old text untouched.
  std::unique_ptr<char[]> text(Allocate(size_t(length) + 1));
  KDXAssertText(text, "fData", "Allocation during file read for KDXString");
  if (!ReadData(file, text.get(), long(length) + 1)) {
    SetFPos(file.GetRefNum(), fsFromStart, start);
    file.RefreshPosition();
    return eofErr;
  }
  text[length] = '\0';  // whatever byte the file held there
  delete[] fData;
  fData = text.release();
  fLogicalLength = length;
  fPhysicalLength = length + 1;
  return noErr;
}

void KDXString::Serialize(QVStream& stream) const {
  const UInt32 length = fData ? fLogicalLength : 0;
  stream.WriteAtomBig(length);
  if (length) stream.WriteData(fData, long(length));
  static const char zeros[3] = {0, 0, 0};
  // Pads to a multiple of 4: 5 bytes get 3 zeros, 8 get none. Unserialize skips the same count, so
  // the two must change together.
  if (length % 4) stream.WriteData(zeros, long(4 - length % 4));
}

void KDXString::Unserialize(QVStream& stream) {
  if (stream.BytesLeft() < 4) throw notEnoughBytes();
  UInt32 length = 0;
  stream.ReadAtomBig(length);
  // The length comes from outside: it must fit in what the stream still holds.
  if (long(length) > stream.BytesLeft()) throw notEnoughBytes();
  std::unique_ptr<char[]> text(Allocate(size_t(length) + 1));
  KDXAssertText(text, "fData", "Allocation during constructor for KDXString");
  // Throwing here frees the new buffer and leaves the string as it was, since fData is replaced
  // only below.
  if (length && stream.ReadData(text.get(), long(length)) != long(length)) throw notEnoughBytes();
  text[length] = '\0';
  if (length % 4) stream.Seek(long(4 - length % 4));
  delete[] fData;
  fData = text.release();
  fLogicalLength = length;
  fPhysicalLength = length + 1;
}

// Built from "" and not by the default constructor, so the new object has storage from the start.
extern "C" KDXString* KDXString_Factory() { return new KDXString(""); }

