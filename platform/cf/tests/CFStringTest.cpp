/*
 * Checks how CFString is created, converted, compared and appended to, against literal bytes. The
 * tests build strings from C strings, raw bytes or UTF-16 units and read them back through Bytes,
 * UTF8Of or the C-string calls, so that expectations can compare plain bytes. Immutable strings
 * from Create calls go to a Str, which releases them at the end of the scope; mutable ones are
 * released by hand, and CFSTR constants need no owner.
 */
#include "platform/cf/CFString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns a string made in a test.
struct Str {
  // May be null after a failed creation; the destructor then releases nothing.
  CFStringRef s;
  explicit Str(CFStringRef made) : s(made) {}
  ~Str() {
    if (s) CFRelease(s);
  }
  operator CFStringRef() const { return s; }
};

// Converts in two passes: with a null buffer the first call only counts, and that count sizes the
// string the second call fills. With a loss of 0 the conversion stops at the first character the
// encoding lacks, so the result can be a mere prefix.
std::string Bytes(CFStringRef s, CFStringEncoding e, UInt8 loss = 0, bool external = false) {
  CFIndex used = 0;
  CFIndex n = CFStringGetLength(s);
  CFStringGetBytes(s, CFRangeMake(0, n), e, loss, external, nullptr, 0, &used);
  std::string out(size_t(used), '\0');
  CFStringGetBytes(s, CFRangeMake(0, n), e, loss, external, reinterpret_cast<UInt8*>(out.data()), used, &used);
  return out;
}

}  // namespace

TEST(CFString, Utf8RoundTripAndLengthInUnits) {
  // "Zoé" and a character outside the basic plane (two UTF-16 units).
  const char* text = "Zo\xC3\xA9 \xF0\x9F\x8E\xB5";
  Str s(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
  ASSERT_NE(s.s, nullptr);
  EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
  // Z, o, é and the space take one unit each and the last character two: 4 + 2 = 6, though the
  // UTF-8 text has 9 bytes.
  EXPECT_EQ(CFStringGetLength(s), 6);
  char buffer[32];
  ASSERT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, text);
  // Exactly the bytes and the NUL fit; one byte less does not.
  EXPECT_TRUE(CFStringGetCString(s, buffer, CFIndex(std::strlen(text) + 1), kCFStringEncodingUTF8));
  // The 9 bytes leave no room for the NUL, and the failed call leaves an empty string, not a cut
  // one.
  EXPECT_FALSE(CFStringGetCString(s, buffer, CFIndex(std::strlen(text)), kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "");
  UniChar units[6];
  CFStringGetCharacters(s, CFRangeMake(0, 6), units);
  EXPECT_EQ(units[2], 0x00E9);
  // U+1F3B5 less 0x10000 is 0xF3B5; its upper ten bits, 0x3C, go onto 0xD800 and its lower ten,
  // 0x3B5, onto 0xDC00.
  EXPECT_EQ(units[4], 0xD83C);
  EXPECT_EQ(units[5], 0xDFB5);
  EXPECT_EQ(vxo::cf::UTF8Of(s), text);
}

TEST(CFString, InvalidBytesGiveNull) {
  // In order: a lead byte alone, a continuation byte alone, an overlong slash, an encoded
  // surrogate (U+D800), a value above U+10FFFF, and a sequence cut after two of its three bytes.
  const char* bad[] = {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xE2\x82"};
  for (const char* b : bad) {
    EXPECT_EQ(CFStringCreateWithCString(nullptr, b, kCFStringEncodingUTF8), nullptr) << b;
    EXPECT_FALSE(vxo::cf::IsValidUTF8(b, std::strlen(b)));
  }
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "caf\xE9", kCFStringEncodingASCII), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
  // Three bytes are one and a half UTF-16 units, so no string can be made.
  const UInt8 odd[3] = {'a', 0, 'b'};
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, odd, 3, kCFStringEncodingUTF16, false), nullptr);
}

TEST(CFString, MacRomanBothWays) {
  // Every high byte maps to a character and back to itself.
  std::string all;
  // The counter is an int because a UInt8 would wrap from 0xFF to 0 and never end the loop.
  for (int b = 0x80; b <= 0xFF; ++b) all += char(b);
  Str s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(all.data()), CFIndex(all.size()),
                                kCFStringEncodingMacRoman, false));
  ASSERT_EQ(CFStringGetLength(s), 128);
  EXPECT_EQ(Bytes(s, kCFStringEncodingMacRoman), all);
  // The round trip alone would still pass if two characters were swapped in both directions, so
  // known pairs are checked too.
  struct {
    UInt8 byte;
    char16_t unicode;
  } table[] = {{0x80, 0x00C4}, {0xA5, 0x2022}, {0xA6, 0x00B6}, {0xC9, 0x2026}, {0xCA, 0x00A0},
               {0xDB, 0x20AC}, {0xF0, 0xF8FF}, {0xFF, 0x02C7}, {0x41, 'A'}};
  for (auto& t : table) EXPECT_EQ(vxo::cf::MacRomanToUnicode(t.byte), t.unicode) << int(t.byte);
  // "é…" from Mac OS Roman to UTF-8.
  Str m(CFStringCreateWithCString(nullptr, "\x8E\xC9", kCFStringEncodingMacRoman));
  EXPECT_EQ(vxo::cf::UTF8Of(m), "\xC3\xA9\xE2\x80\xA6");
  // A character Mac OS Roman lacks: stops, or becomes the loss byte.
  Str k(CFStringCreateWithCString(nullptr, "a\xE2\x82\xA9" "b", kCFStringEncodingUTF8));  // won sign
  EXPECT_EQ(Bytes(k, kCFStringEncodingMacRoman), "a");
  EXPECT_EQ(Bytes(k, kCFStringEncodingMacRoman, '?'), "a?b");
  char buffer[8];
  // There is no loss byte to give here, so a character that cannot be converted fails the whole
  // call.
  EXPECT_FALSE(CFStringGetCString(k, buffer, sizeof buffer, kCFStringEncodingMacRoman));
}

TEST(CFString, Utf16BytesAndByteOrderMark) {
  const UInt8 swapped[] = {0xFE, 0xFF, 0x00, 'h', 0x00, 'i'};  // big-endian with a mark
  // The mark sets the byte order and is not kept as a character: six bytes become two units.
  Str s(CFStringCreateWithBytes(nullptr, swapped, 6, kCFStringEncodingUTF16, true));
  EXPECT_EQ(vxo::cf::UTF8Of(s), "hi");
  // Output is little-endian whatever order the input had. The lengths are explicit because the
  // expected bytes contain NULs.
  EXPECT_EQ(Bytes(s, kCFStringEncodingUTF16), std::string("h\0i\0", 4));
  EXPECT_EQ(Bytes(s, kCFStringEncodingUTF16, 0, true), std::string("\xFF\xFEh\0i\0", 6));
  const UniChar chars[] = {'o', 'k'};
  Str c(CFStringCreateWithCharacters(nullptr, chars, 2));
  EXPECT_TRUE(CFEqual(s, s));
  EXPECT_EQ(CFStringCompare(c, CFSTR("ok"), 0), kCFCompareEqualTo);
}

TEST(CFString, MaximumSizes) {
  // Three bytes per unit is the worst case, 4 * 3 = 12; a four-byte character takes two units and
  // so needs only two bytes for each.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingUTF8), 12);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingUTF16), 8);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, kCFStringEncodingMacRoman), 4);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(4, 0x1234), kCFNotFound);
}

TEST(CFString, CompareEqualityAndHash) {
  Str a(CFStringCreateWithCString(nullptr, "Analog", kCFStringEncodingUTF8));
  Str b(CFStringCreateWithCString(nullptr, "Analog", kCFStringEncodingMacRoman));
  Str c(CFStringCreateWithCString(nullptr, "analog 2", kCFStringEncodingUTF8));
  // Two separate objects, so the equality below must come from the value. Equal strings must also
  // hash alike, whatever encoding they were made from.
  EXPECT_NE(a.s, b.s);
  EXPECT_TRUE(CFEqual(a, b));
  EXPECT_EQ(CFHash(a), CFHash(b));
  EXPECT_FALSE(CFEqual(a, c));
  EXPECT_EQ(CFStringCompare(a, c, 0), kCFCompareLessThan);  // 'A' < 'a'
  EXPECT_EQ(CFStringCompare(c, a, kCFCompareCaseInsensitive), kCFCompareGreaterThan);  // longer
  EXPECT_EQ(CFStringCompare(a, CFSTR("ANALOG"), kCFCompareCaseInsensitive), kCFCompareEqualTo);
  EXPECT_EQ(CFStringCompare(CFSTR(""), a, 0), kCFCompareLessThan);
}

TEST(CFString, ConstantsAreInternedAndImmortal) {
  CFStringRef k = CFSTR("VXO Console Prefs");
  EXPECT_EQ(k, vxo::cf::MakeConstantString("VXO Console Prefs"));
  EXPECT_STREQ(CFStringGetCStringPtr(k, kCFStringEncodingUTF8), "VXO Console Prefs");
  EXPECT_STREQ(CFStringGetCStringPtr(k, kCFStringEncodingMacRoman), "VXO Console Prefs");
  // The text is not ASCII, so its bytes differ between UTF-8 and Mac OS Roman and no direct
  // pointer can serve.
  EXPECT_EQ(CFStringGetCStringPtr(CFSTR("Zo\xC3\xA9"), kCFStringEncodingMacRoman), nullptr);
  // Releasing a constant must not free it; the length read afterwards shows that it is still
  // there.
  CFRelease(k);
  CFRelease(k);
  EXPECT_EQ(CFStringGetLength(k), 17);
  Str made(CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8));
  // Even plain ASCII gives no direct pointer when the string was created at run time, so callers
  // must be ready to copy.
  EXPECT_EQ(CFStringGetCStringPtr(made, kCFStringEncodingUTF8), nullptr);
}

TEST(CFString, MutableAppend) {
  // A maximum of 0 sets no limit, whereas the 3 further down cuts "abcdef" to "abc".
  CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
  CFStringAppendCString(m, "Mic ", kCFStringEncodingUTF8);
  CFStringAppend(m, CFSTR("1"));
  // Must add just the five characters present at the start, though the source grows as it is
  // appended to.
  CFStringAppend(m, m);  // itself
  CFStringAppendCString(m, "\xFF", kCFStringEncodingUTF8);  // invalid: nothing
  EXPECT_EQ(vxo::cf::UTF8Of(m), "Mic 1Mic 1");
  CFRelease(m);
  CFMutableStringRef limited = CFStringCreateMutable(nullptr, 3);
  CFStringAppendCString(limited, "abcdef", kCFStringEncodingASCII);
  EXPECT_EQ(vxo::cf::UTF8Of(limited), "abc");
  CFRelease(limited);
}
