/*
 * Keeps strings as UTF-16 code units and converts them to and from UTF-8, ASCII, Mac OS Roman,
 * UTF-16 and the Mac keyboard glyph bytes. Bytes come in through DecodeBytes, which accepts or
 * refuses a text as a whole, and go out through CFStringGetBytes, which converts one code point at
 * a time with EncodeOne and may stop part way. Lengths, ranges and limits count units, so a
 * character above U+FFFF counts as 2. Constants are shared through a table under a lock; the units
 * of a mutable string are changed without one.
 */
#include "platform/cf/CFString.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

struct VXOCFString : vxo::cf::Object {
  CFTypeID TypeID() const override;
  // The cast needs other to be a string as well, so the types must be compared before this is
  // called. Only the units count: a mutable string equals a constant with the same text.
  bool Equals(const Object& other) const override {
    return units == static_cast<const VXOCFString&>(other).units;
  }
  // Appending to a mutable string changes its hash, so it must not be altered while a hashed
  // collection relies on it.
  CFHashCode Hash() const override {
    // FNV-1a over the units: equal strings hash alike whatever made them.
    uint64_t h = 1469598103934665603ull;
    for (char16_t u : units) {
      h ^= uint64_t(u);
      h *= 1099511628211ull;
    }
    return CFHashCode(h);
  }

  // May contain unpaired surrogates, since creation from characters or UTF-16 bytes does not check
  // for them.
  std::u16string units;
  bool mutableString = false;
  CFIndex maxLength = 0;              // mutable strings: 0 is no limit
  // The pointer itself is kept, so the text must live as long as the string. It is null for
  // strings that are not constants.
  const char* constantText = nullptr;  // the literal behind a CFSTR constant
};

namespace {

const CFTypeID kStringTypeID = vxo::cf::RegisterType("CFString");

// Mac OS Roman, bytes 0x80-0xFF (0x00-0x7F are ASCII). 0xDB is the euro
// sign and 0xF0 the private-use logo character, as in the current table.
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// The reverse direction: Unicode to Mac OS Roman, built on first use.
const std::map<char16_t, UInt8>& MacRomanReverse() {
  // Holds the high half only, for example 0x20AC to 0xDB; EncodeOne deals with ASCII before it
  // looks here. The static is initialised once even when several threads arrive together.
  static const std::map<char16_t, UInt8> table = [] {
    std::map<char16_t, UInt8> t;
    for (int i = 0; i < 128; ++i) t[kMacRomanHigh[i]] = UInt8(0x80 + i);
    return t;
  }();
  return table;
}

// Keyboard glyphs pass this test but can only be decoded: EncodeOne has no form for them, so
// CFStringGetBytes stops at the first character or writes the loss byte.
bool KnownEncoding(CFStringEncoding e) {
  return e == kCFStringEncodingUTF8 || e == kCFStringEncodingMacRoman || e == kCFStringEncodingASCII ||
         e == kCFStringEncodingUTF16 || e == kCFStringEncodingMacKeyboardGlyphs;
}

using vxo::cf::AppendUTF8;

// The code point that starts at units[i] and how many units it takes; a
// lone surrogate stands for itself (it has no UTF-8 form, see below).
uint32_t CodePointAt(const std::u16string& units, size_t i, size_t& used) {
  char16_t u = units[i];
  used = 1;
  if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size()) {
    char16_t v = units[i + 1];
    if (v >= 0xDC00 && v < 0xE000) {
      used = 2;
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(v) - 0xDC00);
    }
  }
  return u;
}

// A proper pair comes out of CodePointAt as 0x10000 or more, so a value in this range is an
// unpaired half.
bool IsLoneSurrogate(uint32_t c) { return c >= 0xD800 && c < 0xE000; }

// Encodes one code point in a byte encoding; false when it has no form there.
bool EncodeOne(uint32_t c, CFStringEncoding encoding, std::string& out) {
  switch (encoding) {
    case kCFStringEncodingUTF8:
      if (IsLoneSurrogate(c)) return false;
      AppendUTF8(out, c);
      return true;
    case kCFStringEncodingASCII:
      if (c >= 0x80) return false;
      out += char(c);
      return true;
    case kCFStringEncodingMacRoman: {
      if (c < 0x80) {
        out += char(c);
        return true;
      }
      // Must come before the cast to 16 bits, which would turn U+100C4 into U+00C4 and find byte
      // 0x80 for it.
      if (c > 0xFFFF) return false;
      auto it = MacRomanReverse().find(char16_t(c));
      if (it == MacRomanReverse().end()) return false;
      out += char(it->second);
      return true;
    }
    default:
      return false;
  }
}

// When this returns false, out may hold the part decoded so far; the callers here drop it.
bool DecodeBytes(const UInt8* bytes, CFIndex count, CFStringEncoding encoding, std::u16string& out) {
  out.clear();
  if (count < 0) return false;
  switch (encoding) {
    case kCFStringEncodingUTF8:
      return vxo::cf::DecodeUTF8(reinterpret_cast<const char*>(bytes), size_t(count), out);
    case kCFStringEncodingASCII:
      for (CFIndex i = 0; i < count; ++i) {
        if (bytes[i] >= 0x80) return false;
        out += char16_t(bytes[i]);
      }
      return true;
    case kCFStringEncodingMacRoman:
      for (CFIndex i = 0; i < count; ++i) out += vxo::cf::MacRomanToUnicode(bytes[i]);
      return true;
    case kCFStringEncodingMacKeyboardGlyphs:
      // One byte may add several units: 0x7A becomes the three units of "F12".
      for (CFIndex i = 0; i < count; ++i)
        if (!vxo::cf::KeyboardGlyphToUnicode(bytes[i], out)) return false;
      return true;
    case kCFStringEncodingUTF16: {
      if (count % 2 != 0) return false;
      bool swap = false;
      CFIndex i = 0;
      // The mark is read in the machine's own byte order: 0xFEFF means the text matches it, 0xFFFE
      // that each unit must be swapped. The mark is not kept in the string, and text without one
      // is taken as native. On a little-endian machine FE FF 00 41 reads as 0xFFFE, then 0x4100,
      // which is swapped to 0x0041, "A".
      if (count >= 2) {
        char16_t bom;
        std::memcpy(&bom, bytes, 2);
        if (bom == 0xFEFF) {
          i = 2;
        } else if (bom == 0xFFFE) {
          swap = true;
          i = 2;
        }
      }
      for (; i < count; i += 2) {
        char16_t u;
        // Copied rather than read through a pointer, because the bytes need not be aligned for
        // 16-bit access.
        std::memcpy(&u, bytes + i, 2);
        out += swap ? char16_t(__builtin_bswap16(u)) : u;
      }
      return true;
    }
    default:
      return false;
  }
}

VXOCFString* NewString(std::u16string units) {
  auto* s = new VXOCFString;
  s->units = std::move(units);
  return s;
}

const VXOCFString* Str(CFStringRef s) { return s; }

// Maps one unit to one unit, so folding does not change a length: 0xC9 becomes 0xE9. Letters
// beyond Latin-1, such as Greek capitals, stay as they are and still differ by case.
char16_t FoldCase(char16_t u) {
  if (u >= 'A' && u <= 'Z') return char16_t(u + 32);
  // Latin-1 capitals (not the multiplication sign).
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return char16_t(u + 32);
  return u;
}

}  // namespace

CFTypeID VXOCFString::TypeID() const { return kStringTypeID; }

CFTypeID CFStringGetTypeID() { return kStringTypeID; }

namespace vxo::cf {

// Does not check c: surrogates and values past U+10FFFF must be filtered by the caller, as
// EncodeOne and UTF8Of do for surrogates. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Strict decoding: the first malformed sequence ends it with false, and out then holds the text
// before that point.
bool DecodeUTF8(const char* text, size_t count, std::u16string& out) {
  out.clear();
  auto b = reinterpret_cast<const UInt8*>(text);
  size_t i = 0;
  while (i < count) {
    UInt8 c = b[i];
    if (c < 0x80) {
      out += char16_t(c);
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    uint32_t minimum;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F, minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F, minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07, minimum = 0x10000;
    } else {
      return false;  // continuation byte, overlong lead or past U+10FFFF
    }
    // The sequence needs extra + 1 bytes. With a lone E2 at the end, 1 <= 2 holds and the text is
    // refused before the loop reads past it.
    if (count - i <= size_t(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      UInt8 d = b[i + k];
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below its minimum of 0x800;
    // F4 90 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800.
    if (cp < minimum || cp > 0x10FFFF || IsLoneSurrogate(cp)) return false;
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200, giving D83D DE00.
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += size_t(extra) + 1;
  }
  return true;
}

// Decodes into a scratch string, so it agrees with DecodeUTF8 on every input at the cost of
// building the result.
bool IsValidUTF8(const char* bytes, size_t count) {
  std::u16string scratch;
  return DecodeUTF8(bytes, count, scratch);
}

char16_t MacRomanToUnicode(UInt8 byte) { return byte < 0x80 ? char16_t(byte) : kMacRomanHigh[byte - 0x80]; }

// Adds to out without clearing it, since DecodeBytes calls it once per byte. A code in neither the
// table nor the function key ranges gives false, which makes DecodeBytes refuse the whole text.
bool KeyboardGlyphToUnicode(UInt8 byte, std::u16string& out) {
  struct Glyph {
    UInt8 code;
    char16_t symbol;
  };
  static constexpr Glyph kGlyphs[] = {
      {0x02, u'\u21E5'},  // tab right
      {0x03, u'\u21E4'},  // tab left
      {0x04, u'\u2324'},  // enter
      {0x05, u'\u21E7'},  // shift
      {0x06, u'\u2303'},  // control
      {0x07, u'\u2325'},  // option
      {0x09, u'\u2423'},  // space
      {0x0A, u'\u2326'},  // delete right (forward delete)
      {0x0B, u'\u21A9'},  // return
      {0x0D, u'\u21A9'},  // return (left-to-right scripts)
      {0x10, u'\u2193'},  // down arrow
      {0x11, u'\u2318'},  // command
      {0x12, u'\u2713'},  // check mark
      {0x13, u'\u25C6'},  // diamond
      {0x17, u'\u232B'},  // delete left (backspace)
      {0x18, u'\u2190'},  // left arrow
      {0x19, u'\u2191'},  // up arrow
      {0x1A, u'\u2192'},  // right arrow
      {0x1B, u'\u238B'},  // escape
      {0x1C, u'\u2327'},  // clear
      {0x1D, u'\u300A'},  // left double angle (Chinese-Japanese-Korean)
      {0x1E, u'\u300B'},  // right double angle
      {0x61, u'\u2423'},  // blank (visible space)
      {0x62, u'\u21DE'},  // page up
      {0x63, u'\u21EA'},  // caps lock
      {0x64, u'\u2190'},  // left arrow (alternative)
      {0x65, u'\u2192'},  // right arrow (alternative)
      {0x66, u'\u2196'},  // north-west arrow (home)
      {0x67, u'\u225F'},  // help (question mark with equals)
      {0x68, u'\u2191'},  // up arrow (alternative)
      {0x69, u'\u2198'},  // south-east arrow (end)
      {0x6A, u'\u2193'},  // down arrow (alternative)
      {0x6B, u'\u21DF'},  // page down
      {0x6D, u'\u2302'},  // contextual menu
      {0x6E, u'\u233D'},  // power
  };
  // Function keys: F1 to F12 are 0x6F..0x7A, F13 to F15 0x87..0x89.
  int function = 0;
  if (byte >= 0x6F && byte <= 0x7A) function = byte - 0x6F + 1;
  if (byte >= 0x87 && byte <= 0x89) function = byte - 0x87 + 13;
  if (function != 0) {
    out += u'F';
    // Only two-digit keys get a tens digit: 0x87 is 13 and gives "F13", 0x6F is 1 and gives "F1".
    if (function >= 10) out += char16_t(u'0' + function / 10);
    out += char16_t(u'0' + function % 10);
    return true;
  }
  for (const Glyph& g : kGlyphs) {
    if (g.code == byte) {
      out += g.symbol;
      return true;
    }
  }
  return false;
}

CFStringRef MakeConstantString(const char* utf8) {
  static std::mutex lock;
  // Keyed by the text, not by its address, so equal literals from different places share one
  // object.
  static std::map<std::string, VXOCFString*> constants;
  std::lock_guard<std::mutex> guard(lock);
  auto it = constants.find(utf8);
  if (it != constants.end()) return it->second;
  std::u16string units;
  // Malformed UTF-8 gives an empty constant instead of null, so callers get an object either way.
  if (!DecodeUTF8(utf8, std::strlen(utf8), units)) units.clear();
  VXOCFString* s = NewString(std::move(units));
  // Constants are never freed: a retain count this high outlives any
  // unbalanced release.
  s->retainCount.store(CFIndex(1) << 40);
  s->constantText = utf8;
  constants.emplace(utf8, s);
  return s;
}

// Null gives an empty string. Zero units are kept as zero bytes, so the result may be longer than
// strlen would report.
std::string UTF8Of(CFStringRef s) {
  std::string out;
  if (s == nullptr) return out;
  const std::u16string& units = Str(s)->units;
  for (size_t i = 0; i < units.size();) {
    size_t used;
    uint32_t c = CodePointAt(units, i, used);
    // A lone surrogate has no UTF-8 form: it becomes the replacement character.
    AppendUTF8(out, IsLoneSurrogate(c) ? 0xFFFD : c);
    i += used;
  }
  return out;
}

}  // namespace vxo::cf

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (cStr == nullptr) return nullptr;
  std::u16string units;
  if (!DecodeBytes(reinterpret_cast<const UInt8*>(cStr), CFIndex(std::strlen(cStr)), encoding, units))
    return nullptr;
  return NewString(std::move(units));
}

// The last argument is ignored: a UTF-16 byte order mark is looked for and removed whatever it
// says, while a UTF-8 one stays in the string as U+FEFF.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
  if (bytes == nullptr && numBytes != 0) return nullptr;
  std::u16string units;
  if (!DecodeBytes(bytes, numBytes, encoding, units)) return nullptr;
  return NewString(std::move(units));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  if (numChars < 0 || (chars == nullptr && numChars != 0)) return nullptr;
  std::u16string units;
  if (numChars > 0) units.assign(reinterpret_cast<const char16_t*>(chars), size_t(numChars));
  return NewString(std::move(units));
}

CFIndex CFStringGetLength(CFStringRef s) { return s == nullptr ? 0 : CFIndex(Str(s)->units.size()); }

// Works in two passes: the first counts the bytes, the second writes them. Text that does not fit
// or has no form in the encoding leaves an empty string and returns false, not a cut one. A string
// of just U+00E9 in UTF-8 needs a bufferSize of 3: two bytes and the ending zero.
Boolean CFStringGetCString(CFStringRef s, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  if (buffer == nullptr || bufferSize <= 0) return false;
  buffer[0] = '\0';
  if (s == nullptr) return false;
  CFIndex length = CFStringGetLength(s);
  CFIndex used = 0;
  CFIndex converted =
      CFStringGetBytes(s, CFRangeMake(0, length), encoding, 0, false, nullptr, 0, &used);
  if (converted != length || used + 1 > bufferSize) return false;
  CFStringGetBytes(s, CFRangeMake(0, length), encoding, 0, false, reinterpret_cast<UInt8*>(buffer),
                   bufferSize - 1, &used);
  buffer[used] = '\0';
  return true;
}

// Works only for constants; for other strings it returns null and the caller has to copy the text
// with CFStringGetCString.
const char* CFStringGetCStringPtr(CFStringRef s, CFStringEncoding encoding) {
  if (s == nullptr || Str(s)->constantText == nullptr) return nullptr;
  const char* text = Str(s)->constantText;
  if (encoding == kCFStringEncodingUTF8) return text;
  if (encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingMacRoman) {
    // Pure ASCII has the same bytes in all three encodings. U+00E9 does not: it is C3 A9 in the
    // stored UTF-8 but 8E in Mac OS Roman.
    for (const char* p = text; *p; ++p)
      if (UInt8(*p) >= 0x80) return nullptr;
    return text;
  }
  return nullptr;
}

// Returns the number of units converted, while usedBufLen receives the bytes. A smaller result
// than range.length means it stopped early, at a character without a form or at a full buffer, and
// a caller can go on from location plus the result.
CFIndex CFStringGetBytes(CFStringRef s, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen) {
  if (usedBufLen) *usedBufLen = 0;
  if (s == nullptr || !KnownEncoding(encoding)) return 0;
  const std::u16string& units = Str(s)->units;
  if (range.location < 0 || range.length < 0 || size_t(range.location + range.length) > units.size()) return 0;
  // With buffer null the whole range is counted; otherwise at most maxBufLen bytes.
  const CFIndex room = buffer == nullptr ? CFIndex(-1) : maxBufLen;
  CFIndex used = 0;
  auto fits = [&](size_t n) { return room < 0 || used + CFIndex(n) <= room; };
  if (isExternalRepresentation && encoding == kCFStringEncodingUTF16) {
    if (!fits(2)) return 0;
    char16_t bom = 0xFEFF;
    // Written in the machine's byte order, like the units after it, so a reader can tell the order
    // from it.
    if (buffer) std::memcpy(buffer, &bom, 2);
    used = 2;
  }
  size_t i = size_t(range.location);
  const size_t end = size_t(range.location + range.length);
  std::string piece;
  while (i < end) {
    size_t step = 1;
    bool ok = true;
    piece.clear();
    if (encoding == kCFStringEncodingUTF16) {
      piece.assign(reinterpret_cast<const char*>(&units[i]), 2);  // units go out as they are
    } else {
      uint32_t c = CodePointAt(units, i, step);
      if (i + step > end) {
        c = units[i];  // a pair split by the range end: the half alone
        step = 1;
      }
      ok = EncodeOne(c, encoding, piece);
    }
    if (!ok) {
      if (lossByte == 0) break;
      piece.assign(step, char(lossByte));
    }
    // A piece is written whole or not at all: U+20AC in UTF-8 needs 3 bytes, so with 2 left the
    // loop ends before it.
    if (!fits(piece.size())) break;
    if (buffer) std::memcpy(buffer + used, piece.data(), piece.size());
    used += CFIndex(piece.size());
    i += step;
  }
  if (usedBufLen) *usedBufLen = used;
  return CFIndex(i - size_t(range.location));
}

// A range outside the string leaves the buffer untouched. No ending zero is written, and the
// buffer must have room for range.length units.
void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar* buffer) {
  if (s == nullptr || buffer == nullptr || range.length <= 0 || range.location < 0) return;
  const std::u16string& units = Str(s)->units;
  if (size_t(range.location + range.length) > units.size()) return;
  std::memcpy(buffer, units.data() + range.location, size_t(range.length) * 2);
}

// Leaves out the ending zero and any byte order mark, so a buffer for CFStringGetCString needs one
// byte more: 3 units of UTF-8 take up to 9 bytes, plus 1.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingUTF8:
      return length * 3;  // a unit takes at most 3 bytes; a pair of 2 units takes 4
    case kCFStringEncodingUTF16:
      return length * 2;
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingASCII:
      return length;
    default:
      return kCFNotFound;
  }
}

// Orders by unit value, not by the rules of a language: without folding "Z" (0x5A) comes before
// "a" (0x61). When one string begins with the other, the shorter comes first. Null counts as
// empty.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags flags) {
  static const std::u16string empty;
  const std::u16string& x = a ? Str(a)->units : empty;
  const std::u16string& y = b ? Str(b)->units : empty;
  const bool fold = (flags & kCFCompareCaseInsensitive) != 0;
  size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t p = fold ? FoldCase(x[i]) : x[i];
    char16_t q = fold ? FoldCase(y[i]) : y[i];
    if (p != q) return p < q ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  if (x.size() == y.size()) return kCFCompareEqualTo;
  return x.size() < y.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength) {
  VXOCFString* s = NewString(std::u16string());
  s->mutableString = true;
  s->maxLength = maxLength > 0 ? maxLength : 0;
  return s;
}

namespace {
void AppendUnits(CFMutableStringRef s, const std::u16string& more) {
  if (s == nullptr || !s->mutableString) return;
  if (s->maxLength > 0) {
    // With a limit of 5 and "abc" stored, room is 2, so appending "defg" leaves "abcde". The
    // excess is dropped without a report to the caller.
    size_t room = size_t(s->maxLength) > s->units.size() ? size_t(s->maxLength) - s->units.size() : 0;
    s->units.append(more, 0, room < more.size() ? room : more.size());
  } else {
    s->units += more;
  }
}
}  // namespace

void CFStringAppend(CFMutableStringRef s, CFStringRef appended) {
  if (appended == nullptr) return;
  std::u16string copy = Str(appended)->units;  // appending a string to itself
  AppendUnits(s, copy);
}

// Text that cannot be decoded adds nothing, not even its valid beginning.
void CFStringAppendCString(CFMutableStringRef s, const char* cStr, CFStringEncoding encoding) {
  if (cStr == nullptr) return;
  std::u16string units;
  if (!DecodeBytes(reinterpret_cast<const UInt8*>(cStr), CFIndex(std::strlen(cStr)), encoding, units)) return;
  AppendUnits(s, units);
}
