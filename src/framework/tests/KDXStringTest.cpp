/*
 * Checks the string class down to single bytes: storage, comparison, conversion, shortening, and
 * its stream, file and archive forms. Two rules run through the tests. A string may have no
 * storage at all, which is not the same as being empty, and lengths count UTF-8 bytes while
 * shortening removes whole characters. The stream and file forms both begin with a four-byte
 * length but end differently, and a read that fails leaves the string's old text in place.
 */
#include "framework/KDXString.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/KDXAtoms.h"
#include "framework/KDXText.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/TextState.h"
#include "tests/support/VXOTestSupport.h"

namespace {

std::string Text(const KDXString& s) { return s.GetStorage() ? std::string(s.GetStorage(), s.GetLength()) : "<none>"; }

std::vector<UInt8> Serialized(const KDXString& s) {
  QVMemoryStream stream(0);
  s.Serialize(stream);
  // The bytes are copied into the vector while the stream that holds them still exists.
  auto b = static_cast<UInt8*>(stream.GetBuffer(false));
  return std::vector<UInt8>(b, b + stream.GetStreamLength());
}

// A scratch file opened read-write, removed afterwards.
struct ScratchFile {
  FSSpec spec;
  SInt16 ref = 0;
  explicit ScratchFile(const char* name) {
    std::string path = vxo::test::TestTempRoot() + "/" + name;
    // Removes what an interrupted run may have left, so that the file starts out empty.
    std::remove(path.c_str());
    vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
    FSpCreate(&spec, 'vCon', 'PREF', smSystemScript);
    FSpOpenDF(&spec, fsRdWrPerm, &ref);
  }
  ~ScratchFile() {
    FSClose(ref);
    FSpDelete(&spec);
  }
  // Puts the mark back where it was, so that looking at the bytes does not disturb a
  // KDXMacintoshFile working on the same reference.
  std::vector<UInt8> Contents() {
    SInt32 eof = 0;
    GetEOF(ref, &eof);
    std::vector<UInt8> out(static_cast<size_t>(eof));
    SInt32 mark;
    GetFPos(ref, &mark);
    SetFPos(ref, fsFromStart, 0);
    SInt32 n = eof;
    FSRead(ref, &n, out.data());
    SetFPos(ref, fsFromStart, mark);
    return out;
  }
  void Put(const std::vector<UInt8>& bytes) {
    // Cuts the file to nothing first; otherwise shorter contents would leave the tail of the
    // previous ones. The mark ends at 0, ready for reading.
    SetEOF(ref, 0);
    SetFPos(ref, fsFromStart, 0);
    SInt32 n = SInt32(bytes.size());
    FSWrite(ref, &n, bytes.data());
    SetFPos(ref, fsFromStart, 0);
  }
};

}  // namespace

TEST(KDXString, ConstructionAndStorage) {
  KDXString none;
  EXPECT_EQ(none.GetStorage(), nullptr);
  // The cast selects the C string constructor, since a plain nullptr would fit several pointer
  // types.
  KDXString null(static_cast<const char*>(nullptr));
  EXPECT_EQ(null.GetStorage(), nullptr);
  KDXString empty("");
  ASSERT_NE(empty.GetStorage(), nullptr);
  EXPECT_EQ(empty.GetLength(), 0u);
  // The unsigned argument asks for room for ten bytes; the text is still empty, but storage
  // exists.
  KDXString room(10u);
  EXPECT_EQ(Text(room), "");
  KDXString copy(none);  // a copy always has storage
  ASSERT_NE(copy.GetStorage(), nullptr);
  EXPECT_EQ(copy.GetLength(), 0u);
  KDXString abc("abc");
  KDXString copied(abc);
  EXPECT_EQ(Text(copied), "abc");
  EXPECT_NE(copied.GetStorage(), abc.GetStorage());
  EXPECT_STREQ(static_cast<char*>(abc), "abc");
  // The factory's object belongs to the caller, which deletes it. It starts empty but with
  // storage, unlike a default-constructed string.
  KDXString* made = KDXString_Factory();
  EXPECT_STREQ(made->GetFactoryName(), "KDXString");
  EXPECT_EQ(Text(*made), "");
  delete made;
}

TEST(KDXString, AssignmentReusesOrReplacesStorage) {
  KDXString s("long enough text");
  char* storage = s.GetStorage();
  s = "short";
  EXPECT_EQ(s.GetStorage(), storage);  // fits: no new storage
  EXPECT_EQ(Text(s), "short");
  // The source lies inside the target's own storage, so it must survive until it has been copied,
  // and the two ranges overlap: "short" from index 2 is "ort".
  s = s.GetStorage() + 2;  // a part of itself
  EXPECT_EQ(Text(s), "ort");
  s = "a much longer text than before";
  EXPECT_EQ(Text(s), "a much longer text than before");
  // Assigning null gives an empty string with storage, whereas constructing from null gives none.
  // Assigning a string without storage behaves the same way.
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(Text(s), "");
  KDXString none;
  s = none;
  EXPECT_EQ(Text(s), "");
  KDXString t;
  t = KDXString("xyz");
  EXPECT_EQ(Text(t), "xyz");
  const unsigned char bytes[] = "uc";
  t = bytes;
  EXPECT_EQ(Text(t), "uc");
  // Growing from 2 to 6 keeps "uc" and sets the terminator at index 6; the four bytes between are
  // the caller's to fill.
  t.SetLength(6);
  std::memcpy(t.GetStorage() + 2, "1234", 4);
  EXPECT_EQ(Text(t), "uc1234");
  EXPECT_EQ(t[6], '\0');
  // A string's assignment copies its length of bytes, an embedded 0 too,
  // into small storage and into storage that must grow.
  KDXString zero("ab");
  zero.GetStorage()[1] = '\0';
  KDXString small("xyzw"), grown;
  small = zero;
  grown = zero;
  for (const KDXString* copy : {&small, &grown}) {
    ASSERT_EQ(copy->GetLength(), 2u);
    // Three bytes are compared: the two of the text and the terminator after them. The expected
    // string needs its explicit length too, or it would end at the first 0.
    EXPECT_EQ(std::string(copy->GetStorage(), 3), std::string("a\0\0", 3));
  }
  const KDXString& itself = small;
  // A copy that measured its source up to the first 0 would shrink this string from 2 bytes to 1.
  small = itself;
  EXPECT_EQ(small.GetLength(), 2u);
}

TEST(KDXString, ComparisonTreatsMissingStorageApart) {
  // The order tested is none, "", "a", "ab", "b". Two strings without storage are equal, so
  // neither is less than the other, as sorting requires.
  KDXString none, empty(""), a("a"), b("b"), ab("ab");
  EXPECT_TRUE(none != empty);
  EXPECT_FALSE(none == empty);
  EXPECT_TRUE(none < empty);
  EXPECT_FALSE(empty < none);
  EXPECT_FALSE(none < KDXString());
  EXPECT_TRUE(none == KDXString());
  EXPECT_TRUE(a == KDXString("a"));
  EXPECT_TRUE(a != ab);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a < ab);
  EXPECT_FALSE(b < ab);
}

TEST(KDXStringDeathTest, IndexPastTheNulEndsTheProgram) {
  // In this style the child process starts the test program afresh instead of going on from a
  // fork, which is safer when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KDXString s("abc");
  // The index equal to the length is allowed and reads the terminator; for "abc" that is 3, and 4
  // is the first to end the program.
  EXPECT_EQ(s[3], '\0');
  EXPECT_EQ(s[0], 'a');
  EXPECT_EXIT(s[4], testing::ExitedWithCode(1),
              "Assertion pos <= fLogicalLength \\[Bounds check failed in KDXString\\]");
}

TEST(KDXString, Conversions) {
  KDXString zoe("Zo\xC3\xA9");
  CFStringRef cf = CFStringRef(zoe);
  // Four UTF-8 bytes become three UTF-16 units, because the accented letter takes two bytes but
  // one unit.
  EXPECT_EQ(CFStringGetLength(cf), 3);
  KDXString back(cf);
  EXPECT_TRUE(back == zoe);
  KDXString assigned("x");
  assigned = cf;
  EXPECT_TRUE(assigned == zoe);
  // The conversion hands over a new CFString, so its receiver must release it.
  CFRelease(cf);
  // Missing storage converts to an empty CFString, not to null; null is the result for bytes that
  // are not UTF-8.
  CFStringRef emptyCF = CFStringRef(KDXString());
  EXPECT_EQ(CFStringGetLength(emptyCF), 0);
  CFRelease(emptyCF);
  EXPECT_EQ(CFStringRef(KDXString("\xFF")), nullptr);  // not UTF-8

  CFStringRef roman = KDXString("\x8E").GetMacRomanCFStringRef();  // e acute in Mac OS Roman
  EXPECT_EQ(vxo::cf::UTF8Of(roman), "\xC3\xA9");
  CFRelease(roman);

  long count = -1;
  UniChar* units = nullptr;
  zoe.GetUnicodeString(count, &units);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(units[2], 0x00E9);
  std::free(units);
  // A lone lead byte is an incomplete character, so the count is 0. The call must still set units
  // anew, because the old buffer is already freed and is followed by another free.
  KDXString("\xC3").GetUnicodeString(count, &units);
  EXPECT_EQ(count, 0);
  std::free(units);

  HFSUniStr255 name{};
  name.length = 2;
  name.unicode[0] = 'O';
  name.unicode[1] = 0x00E9;
  EXPECT_EQ(Text(KDXString(&name)), "O\xC3\xA9");
  name.unicode[1] = 0xD800;  // a lone surrogate cannot be UTF-8
  EXPECT_EQ(KDXString(&name).GetStorage(), nullptr);
}

TEST(KDXString, Concatenation) {
  KDXString s("Mic");
  s += KDXString(" 1");
  EXPECT_EQ(Text(s), "Mic 1");
  s += KDXString();
  EXPECT_EQ(Text(s), "Mic 1");
  // The source is also the target, so growing the storage may move the very bytes being appended.
  // The length goes from 5 to 10.
  s += s;
  EXPECT_EQ(Text(s), "Mic 1Mic 1");
  KDXString none;
  none += KDXString("x");
  EXPECT_EQ(Text(none), "x");
  EXPECT_EQ(Text(KDXString("a") + KDXString("b")), "ab");
  EXPECT_EQ(Text(KDXString() + "b"), "b");
  EXPECT_EQ(Text(KDXString("a") + static_cast<const char*>(nullptr)), "a");
}

TEST(KDXString, SuffixAppend) {
  // What the suffix shares with the target is left out: "Analog 2" after "Analog 1/" adds just
  // "2". Whole characters are compared, so in the last row the second accented letter is added
  // with both bytes, although its first byte equals that of the letter in the target.
  struct {
    const char* target;
    const char* suffix;
    const char* result;
    bool appended;
  } cases[] = {
      {"Analog 1/", "Analog 2", "Analog 1/2", true}, {"Mic", "Mic", "Mic", false},
      {"", "Analog 2", "Analog 2", true},            {"Mic 1/", "Mic 2", "Mic 1/2", true},
      {"Left/", "Right", "Left/Right", true},        {"Mic AB", "MicYZ", "Mic ABZ", true},
      {"  Mic", "Mic", "  Mic", false},              {"Zo\xC3\xA9/", "Zo\xC3\xA8", "Zo\xC3\xA9/\xC3\xA8", true},
  };
  for (auto& c : cases) {
    KDXString target(c.target);
    // Starts as the opposite of the expected value, so the check fails if the call does not set
    // it.
    bool appended = !c.appended;
    KDXString::SuffixAppend(target, KDXString(c.suffix), &appended);
    EXPECT_EQ(Text(target), c.result) << c.target << " + " << c.suffix;
    EXPECT_EQ(appended, c.appended) << c.target << " + " << c.suffix;
  }
}

TEST(KDXString, ShortenByBytes) {
  KDXString s("\x5A\x6F\xC3\xA9");
  s.Shorten();
  EXPECT_EQ(Text(s), "Zo");
  KDXString note("a\xF0\x9F\x8E\xB5");  // a four-byte character
  note.Shorten();
  EXPECT_EQ(Text(note), "a");
  KDXString stray("ab\x80");
  stray.Shorten();
  EXPECT_EQ(Text(stray), "ab");
  KDXString empty("");
  empty.Shorten();
  EXPECT_EQ(Text(empty), "");
  // The accented letter occupies bytes 3 and 4, so a limit of 4 would cut it in half; the whole
  // letter goes and 3 bytes remain.
  KDXString t("Caf\xC3\xA9 au lait");
  EXPECT_TRUE(t.TrimToLength(4));
  EXPECT_EQ(Text(t), "Caf");  // whole characters only
  EXPECT_TRUE(t.TrimToLength(10));
  EXPECT_EQ(Text(t), "Caf");

  // PrevGlyph returns the byte index at which the character before the given position starts.
  // Position 3 is behind a two-byte letter, so the result is 1; with nothing before it, or only
  // continuation bytes, it is -1.
  EXPECT_EQ(KDXString("a\xC3\xA9").PrevGlyph(3), 1);
  EXPECT_EQ(KDXString("a\xC3\xA9").PrevGlyph(1), 0);
  EXPECT_EQ(KDXString("a").PrevGlyph(0), -1);
  EXPECT_EQ(KDXString("\xA9\xA9").PrevGlyph(2), -1);
}

TEST(KDXString, BlanksAndVowels) {
  KDXString s("a b c d");
  // Removing all three blanks still leaves 4 bytes, more than the 3 allowed. The result is false,
  // but the shortened text stays.
  EXPECT_FALSE(s.DespaceToLength(3));
  EXPECT_EQ(Text(s), "abcd");
  KDXString keep("a b");
  EXPECT_TRUE(keep.DespaceToLength(100));
  EXPECT_EQ(Text(keep), "a b");
  KDXString tabs("x\ty\r\nz");
  // Each call removes one blank and returns its index: first the tab at 1, then the carriage
  // return, which has moved up to 2.
  EXPECT_EQ(tabs.RemoveSpace(0), 1);
  EXPECT_EQ(tabs.RemoveSpace(0), 2);
  EXPECT_EQ(Text(tabs), "xy\nz");

  for (bool fromStart : {false, true}) {
    KDXString out("Output");
    EXPECT_TRUE(out.DevowelizeToLength(4, fromStart));
    EXPECT_EQ(Text(out), "Otpt") << fromStart;
  }
  KDXString order("a1a2");  // from the end the last vowel goes first
  EXPECT_TRUE(order.DevowelizeToLength(3, false));
  EXPECT_EQ(Text(order), "a12");
  KDXString upper("AEIOU");
  // Only small letters count as vowels, so nothing can be removed here; it is also why "Output"
  // keeps its O above.
  EXPECT_FALSE(upper.DevowelizeToLength(2, true));
  EXPECT_EQ(Text(upper), "AEIOU");
  // The literal is split because "e" and "a" are hexadecimal digits and would otherwise be read as
  // part of the escape.
  KDXString accents("\xC3\xA1" "ea");  // a-acute is not a vowel here
  EXPECT_FALSE(accents.DevowelizeToLength(1, true));
  EXPECT_EQ(Text(accents), "\xC3\xA1");
  KDXString blanks("In 1");
  EXPECT_TRUE(blanks.DevowelizeToLength(3, true));  // the blank is a vowel
  EXPECT_EQ(Text(blanks), "In1");
  EXPECT_EQ(KDXString("xyz").RemoveVowelFromEnd(2), -1);
}

TEST(KDXString, PixelShortening) {
  // Widths depend on the current text state, so it is reset to keep settings made elsewhere from
  // changing the results.
  vxo::carbon::CurrentTextState() = vxo::carbon::TextState();
  KDXString fits("Mic");
  fits.TrimTo(fits.Measure(), true);
  EXPECT_EQ(Text(fits), "Mic");  // already fits: no ellipsis

  const SInt32 dots = KDXTextWidth("...", 0, 3);
  for (long width = 0; width < 120; width += 7) {
    KDXString s("Analog Input Channel 12");
    s.TrimTo(width, true);
    EXPECT_LE(s.Measure(), width) << width << " " << Text(s);
    // The ellipsis is expected only where it fits by itself; at narrower widths the text just has
    // to stay within the limit.
    if (dots <= width) {
      ASSERT_GE(s.GetLength(), 3u);
      EXPECT_EQ(Text(s).substr(s.GetLength() - 3), "...");
    }
    KDXString plain("Analog Input Channel 12");
    plain.TrimTo(width, false);
    EXPECT_LE(plain.Measure(), width);
    KDXString longer(plain);
    EXPECT_TRUE(longer == plain);
  }
  KDXString spaced("a b c d e f");
  // The limit is measured from the text expected, so the test holds for whatever font is current.
  SInt32 packed = KDXString("abcdef").Measure();
  EXPECT_TRUE(spaced.DespaceTo(packed));
  EXPECT_EQ(Text(spaced), "abcdef");
  KDXString vowels("Output Output");
  vowels.DevowelizeTo(KDXString("OtptOtpt").Measure(), true);
  EXPECT_EQ(Text(vowels), "OtptOtpt");
}

TEST(KDXString, StreamForm) {
  // The length comes first, high byte first, then the text, then zeros up to a multiple of four.
  // "abc" takes 4 + 3 + 1 bytes, "abcd" needs no padding, and no terminator is stored.
  EXPECT_EQ(Serialized(KDXString("abc")), (std::vector<UInt8>{0, 0, 0, 3, 'a', 'b', 'c', 0}));
  EXPECT_EQ(Serialized(KDXString("abcd")), (std::vector<UInt8>{0, 0, 0, 4, 'a', 'b', 'c', 'd'}));
  EXPECT_EQ(Serialized(KDXString()), (std::vector<UInt8>{0, 0, 0, 0}));

  QVMemoryStream stream(0);
  KDXString("abc").Serialize(stream);
  KDXString("Zo\xC3\xA9!").Serialize(stream);
  stream.SetPosition(0);
  KDXString first(stream);
  EXPECT_EQ(stream.GetPosition(), 8);  // behind the padding
  KDXString second(stream);
  // Were the padding not skipped, the second string would take its length from the wrong bytes.
  EXPECT_EQ(Text(first), "abc");
  EXPECT_EQ(Text(second), "Zo\xC3\xA9!");
}

TEST(KDXString, StreamLengthIsBoundedByTheBytesLeft) {
  // A length of 0xFFFFFFF0 in a stream of eight bytes, and a stream too
  // short for the length itself: the stream's error, nothing allocated.
  UInt8 bogus[] = {0xFF, 0xFF, 0xFF, 0xF0, 'a', 'b', 'c', 'd'};
  QVMemoryStream stream(bogus, sizeof bogus);
  KDXString s("kept");
  EXPECT_THROW(s.Unserialize(stream), notEnoughBytes);
  EXPECT_EQ(Text(s), "kept");
  // The length says 5 but only 4 bytes follow. The check comes before the string is touched, so
  // "kept" survives.
  UInt8 shortText[] = {0, 0, 0, 5, 'a', 'b', 'c', 'd'};
  QVMemoryStream s2(shortText, sizeof shortText);
  EXPECT_THROW(s.Unserialize(s2), notEnoughBytes);
  UInt8 tiny[] = {0, 0};
  QVMemoryStream s3(tiny, sizeof tiny);
  EXPECT_THROW(s.Unserialize(s3), notEnoughBytes);
  EXPECT_EQ(Text(s), "kept");
  // Padding past the end is not needed: the seek stops there.
  UInt8 unpadded[] = {0, 0, 0, 1, 'z'};
  QVMemoryStream s4(unpadded, sizeof unpadded);
  s.Unserialize(s4);
  EXPECT_EQ(Text(s), "z");
}

TEST(KDXString, FileForm) {
  ScratchFile scratch("kdxstring-file");
  KDXMacintoshFile file(scratch.ref);
  KDXString("abc").Write(file);
  KDXString().Write(file);
  // The file form stores a NUL after the text and no padding: 4 + 3 + 1 bytes for "abc" and 4 + 0
  // + 1 for the empty string make 13.
  EXPECT_EQ(file.GetPosition(), 13);
  EXPECT_EQ(scratch.Contents(), (std::vector<UInt8>{0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}));
  SeekStart(file);
  KDXString abc(file);
  EXPECT_EQ(Text(abc), "abc");
  KDXString empty("x");
  EXPECT_EQ(empty.Read(file), noErr);
  EXPECT_EQ(Text(empty), "");
  EXPECT_EQ(file.GetPosition(), 13);
}

TEST(KDXString, FileLengthIsBoundedByTheBytesLeft) {
  ScratchFile scratch("kdxstring-bogus");
  KDXMacintoshFile file(scratch.ref);
  // The cases are a length far beyond the file, a text whose NUL byte is missing (7 bytes where 8
  // are needed), a cut-off length, and an empty file.
  struct {
    std::vector<UInt8> bytes;
  } cases[] = {{{0x7F, 0xFF, 0xFF, 0xFF, 'a', 0}}, {{0, 0, 0, 3, 'a', 'b', 'c'}}, {{0, 0}}, {{}}};
  for (auto& c : cases) {
    scratch.Put(c.bytes);
    // Put changes the file through the bare reference, so the file object has to read its position
    // again before it is used.
    file.RefreshPosition();
    KDXString s("kept");
    EXPECT_EQ(s.Read(file), eofErr);
    EXPECT_EQ(Text(s), "kept");
    EXPECT_EQ(file.GetPosition(), 0);  // nothing consumed
    // A constructor has no result to return, so a failed read shows as missing storage.
    KDXString made(file);
    EXPECT_EQ(made.GetStorage(), nullptr);
  }
  // A missing NUL byte in the file still gives a terminated string.
  scratch.Put({0, 0, 0, 1, 'q', 'X'});
  // The byte after the text is counted and consumed but its value is ignored; "X" stands there,
  // and the string ends itself after "q".
  file.RefreshPosition();
  KDXString q(file);
  EXPECT_STREQ(q.GetStorage(), "q");
}

TEST(KDXString, ArchivesItsTextUnderFData) {
  KDXString s("untouched");
  s.ArchiveWith(nullptr, 0);  // no archiver: nothing happens
  EXPECT_EQ(Text(s), "untouched");
  for (bool binary : {true, false}) {
    QVMemoryStream out(0);
    {
      // The writer lives in an inner block, so it is finished before its output is read.
      QVArchiver writer(binary, &out, false, nullptr);
      KDXString("Analog 1 & <2>").ArchiveWith(&writer, 0);
      KDXString().ArchiveWith(&writer, 0);
    }
    QVMemoryStream in(out.GetBuffer(false), out.GetStreamLength());
    // The reader gets false for binary data too, so this argument does not have to match the form
    // that was written.
    QVArchiver reader(false, &in, true, nullptr);
    KDXString* made = KDXString_Factory();
    made->ArchiveWith(&reader, made->GetArchiveVersionNumber());
    EXPECT_EQ(Text(*made), "Analog 1 & <2>");
    // Values are read in the order they were written. The second was a string without storage, and
    // it comes back as an empty one that replaces the text read before.
    made->ArchiveWith(&reader, 0);
    EXPECT_EQ(Text(*made), "");
    delete made;
  }
}
