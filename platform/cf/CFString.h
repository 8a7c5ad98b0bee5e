// Core Foundation stand-in, strings: immutable and mutable CFStrings of
// UTF-16 units, made from and converted to UTF-8, Mac OS Roman, ASCII and
// UTF-16 bytes, compared, hashed and tested for equality by their units,
// so they serve as dictionary keys. Not a locale-aware text library.
// A string may be read from any thread; a mutable one belongs to one.
#pragma once

#include <string>

#include "platform/cf/CFBase.h"

typedef const struct VXOCFString* CFStringRef;
typedef struct VXOCFString* CFMutableStringRef;

typedef UInt32 CFStringEncoding;
enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  // Keyboard glyphs (the symbols of keys in menus): read only, a byte per
  // glyph; a byte that names no glyph is not valid.
  kCFStringEncodingMacKeyboardGlyphs = 41,
  kCFStringEncodingUTF16 = 0x0100,  // host byte order unless a byte-order mark says otherwise
  kCFStringEncodingUnicode = 0x0100,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingInvalidId = 0xffffffffu,
};

typedef CFOptionFlags CFStringCompareFlags;
enum : CFOptionFlags { kCFCompareCaseInsensitive = 1 };

CFTypeID CFStringGetTypeID();

// Each returns a new string (release it), or null when the bytes are not
// valid in the encoding or the pointer is null.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);

// The number of UTF-16 units.
CFIndex CFStringGetLength(CFStringRef theString);
// Copies the string and a NUL; false (buffer holding "") when it does not
// fit in bufferSize bytes or a character has no form in the encoding.
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// The bytes in place when the string keeps them in that encoding (constant
// strings do for UTF-8 and, when all ASCII, ASCII and Mac OS Roman); else null.
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
// Converts the units of range into buffer (null: only counts), at most
// maxBufLen bytes; a unit without a form in the encoding becomes lossByte,
// or ends the conversion when lossByte is 0. An external representation of
// UTF-16 starts with a byte-order mark. Returns the units converted; the
// bytes used go to *usedBufLen when given.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);
// The range must lie inside the string.
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
// The most bytes length UTF-16 units can take in the encoding (no NUL),
// or kCFNotFound for an encoding this layer does not know.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// By UTF-16 units; kCFCompareCaseInsensitive folds Latin letters.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags flags);

// maxLength 0: no limit; otherwise appends stop at maxLength units.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
void CFStringAppend(CFMutableStringRef theString, CFStringRef appended);
void CFStringAppendCString(CFMutableStringRef theString, const char* cStr, CFStringEncoding encoding);

namespace vxo::cf {
// Appends code point c (below 0x110000) as UTF-8.
void AppendUTF8(std::string& out, uint32_t c);
// The interned constant behind CFSTR: one immortal string per text.
CFStringRef MakeConstantString(const char* utf8);
// The string as UTF-8 ("" for null).
std::string UTF8Of(CFStringRef s);
// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool DecodeUTF8(const char* bytes, size_t count, std::u16string& out);
bool IsValidUTF8(const char* bytes, size_t count);
// The Unicode character of a Mac OS Roman byte.
char16_t MacRomanToUnicode(UInt8 byte);
// The text of a keyboard-glyph byte (a symbol, or "F1".."F15" for the
// function keys, which have none); false for a byte that names no glyph.
bool KeyboardGlyphToUnicode(UInt8 byte, std::u16string& out);
}  // namespace vxo::cf

// Each use site looks its constant up once.
#define CFSTR(text)                                                         \
  ([]() -> CFStringRef {                                                    \
    static const CFStringRef constant = ::vxo::cf::MakeConstantString("" text ""); \
    return constant;                                                        \
  }())
