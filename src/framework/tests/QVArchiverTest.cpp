// The archiver's two forms on memory streams: values that must come back
// as the formats say, corrupt input that must end in the right exception,
// objects of a later version, and the typed making of objects.
#include "framework/QVArchiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/QDPorts.h"

namespace {

// A small archivable class; version 2 writes one member more.
struct TItem {
  // The lookup below answers to "TItem_Factory", while the archive stores the bare "TItem", as the
  // c='TItem' attributes in the text cases show.
  virtual ~TItem() = default;
  virtual const char* GetFactoryName() { return "TItem"; }
  // The number comes from a shared static, so a test can make all plain TItems write a later
  // version without a second class.
  virtual UInt32 GetArchiveVersionNumber() { return gWriteVersion; }
  virtual void ArchiveWith(QVArchiver* a, long version) {
    // Both forms check the key of the next item, so writer and reader have to go through the
    // members in this same order. A new member belongs at the end, behind a version test.
    a->Archive("value", value);
    // With true the reader makes the object itself, as the tests that start from a null pointer
    // rely on. With false it fills the object the pointer already names.
    a->ArchiveObject("next", next, true);
    if (version >= 2) a->Archive("extra", extra);
  }
  long value = 0;
  long extra = 0;
  // There is no destructor that frees this, so whoever reads a chain has to delete each link.
  TItem* next = nullptr;
  // Shared by all tests in the program. A test that raises it has to set it back to 1, or later
  // tests would write "extra" too.
  static inline UInt32 gWriteVersion = 1;
};
struct TOther {
  virtual ~TOther() = default;
  virtual const char* GetFactoryName() { return "TOther"; }
  virtual UInt32 GetArchiveVersionNumber() { return 0; }
  virtual void ArchiveWith(QVArchiver*, long) {}
};

// Two bases: its TItem lies after its TOther, so that handing it over as
// a TItem* moves the pointer.
struct TBoth : TOther, TItem {
  // One override replaces the function of both bases, so a TBoth names itself "TBoth" whether it
  // is reached through a TItem* or a TOther*.
  const char* GetFactoryName() override { return "TBoth"; }
  // Fixed at 1, so "extra" stays out of a TBoth whatever gWriteVersion says.
  UInt32 GetArchiveVersionNumber() override { return 1; }
  // The call is qualified to reach the base's version; unqualified it would call itself without
  // end. TOther has no members, so only the TItem part is stored.
  void ArchiveWith(QVArchiver* a, long version) override { TItem::ArchiveWith(a, version); }
};

// Gives the archiver the object for a factory name. The comma operator assigns to made first and
// then returns true. For an unlisted name made stays as it was and the result is false, which the
// reader turns into malformedArchive, as the 'system' case below checks.
bool Lookup(const char* name, QVMadeObject& made) {
  if (std::string(name) == "TItem_Factory") return made = QVMake(new TItem), true;
  if (std::string(name) == "TOther_Factory") return made = QVMake(new TOther), true;
  if (std::string(name) == "TBoth_Factory") return made = QVMake(new TBoth), true;
  return false;
}

// The lookup is a global setting, so it is installed before each test and taken away after it.
// Tests that read objects need this fixture, since without Lookup no class name leads to an
// object.
struct QVArchiverTest : ::testing::Test {
  void SetUp() override { QVSetFactoryLookup(Lookup); }
  void TearDown() override { QVSetFactoryLookup(nullptr); }
};

// Runs the body on a writing archiver and returns the finished bytes. The inner block destroys the
// archiver before the buffer is copied, so what it adds at its end is included: no body writes the
// closing tag that the text form ends with.
std::string Write(bool binary, const std::function<void(QVArchiver&)>& body,
                  const QVArchiver::Attributes* attributes = nullptr) {
  QVMemoryStream out(0);
  {
    QVArchiver a(binary, &out, false, attributes);
    body(a);
  }
  // The length is passed explicitly because both forms contain zero bytes, and a string built from
  // the pointer alone would stop at the first one.
  return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
}

// Runs the body on a reading archiver. The form argument is false even for binary archives,
// because a reader finds the form from the header; the header test below sees QueryIsBinaryArchive
// return true through this same function.
void Read(const std::string& bytes, const std::function<void(QVArchiver&)>& body) {
  std::string copy = bytes;
  // The stream works directly on the caller's memory, so copy has to be declared first and outlive
  // both the stream and the archiver.
  QVMemoryStream in(copy.data(), long(copy.size()));
  QVArchiver a(false, &in, true, nullptr);
  body(a);
}

TEST_F(QVArchiverTest, ValuesComeBackAsTheFormsSay) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    KDXRect rect(1, 2, 3, 4);  // top, left, right, bottom
    // Above the largest signed 32-bit number, so that a detour through a signed type shows up in
    // the text form.
    unsigned int big = 4000000000u;
    unsigned long bigLong = 4000000000ul;
    char* none = nullptr;
    // A third has no finite decimal or binary form, so the text has to carry enough digits to
    // bring back the same double.
    double third = 1.0 / 3;
    RGBColor colour{1, 65535, 300};
    // The eleven bytes not listed are zero. Together with 0xfe and 0xff this covers bytes that
    // text handling could cut short or sign-extend.
    unsigned char id[16] = {0, 1, 2, 0xfe, 0xff};
    long values[5] = {1, 2, 3, 4, 5};
    std::vector<long> empty;
    const std::string bytes = Write(binary, [&](QVArchiver& a) {
      a.Archive("rect", rect);
      a.Archive("big", big);
      a.Archive("bigLong", bigLong);
      a.Archive("none", none);
      a.Archive("third", third);
      a.Archive("colour", colour);
      a.Archive("id", id);
      a.ArchiveArray("array", 5, values);
      a.ArchiveVector("empty", empty);
      // Written last as a marker: it reads back correctly only if each item before it was consumed
      // to its exact end.
      a.Archive("after", values[0]);
    });
    if (binary) {
      // Top, left, bottom, right after the key, the tag and the size.
      const size_t at = 12 + 4 + 4 + 4 + 4;
      // The offset comes to 28: 12 bytes of header, 4 of key length, 4 for "rect", 4 of tag and 4
      // of size. The rectangle then fills bytes 28 to 43.
      EXPECT_EQ(vxo::LoadBE32(bytes.data() + at), 1u);
      EXPECT_EQ(vxo::LoadBE32(bytes.data() + at + 4), 2u);
      EXPECT_EQ(vxo::LoadBE32(bytes.data() + at + 8), 4u);
      EXPECT_EQ(vxo::LoadBE32(bytes.data() + at + 12), 3u);
    } else {
      // The rectangle has right 3 and bottom 4, but bottom is stored before right, hence 1, 2, 4,
      // 3. The size 16 is four numbers of 4 bytes.
      EXPECT_NE(bytes.find("<f k='rect' s='16'>1, 2, 4, 3</f>"), std::string::npos);
      // An unsigned int is printed as a signed 32-bit number: 4000000000 - 4294967296 =
      // -294967296. The unsigned long of the same value keeps its sign, and readers have to accept
      // both spellings.
      EXPECT_NE(bytes.find("<f k='big' s='4'>-294967296</f>"), std::string::npos);
      EXPECT_NE(bytes.find("<f k='bigLong' s='4'>4000000000</f>"), std::string::npos);
      EXPECT_EQ(bytes.substr(0, 14), "<QVAR v='2'>\n\t");
      // The text ends in a zero byte after the last newline. The explicit count of 9 keeps that
      // byte in the expected string.
      EXPECT_EQ(bytes.substr(bytes.size() - 9), std::string("</QVAR>\n\0", 9));
    }
    Read(bytes, [&](QVArchiver& a) {
      KDXRect r;
      unsigned int b = 0;
      unsigned long bl = 0;
      char* text = nullptr;
      double d = 0;
      RGBColor c{};
      unsigned char i[16] = {};
      long v[3] = {};
      // Starts with an element so that reading a stored length of zero has to clear the vector,
      // not just leave it alone.
      std::vector<long> e = {9};
      long after = 0;
      a.Archive("rect", r);
      a.Archive("big", b);
      a.Archive("bigLong", bl);
      a.Archive("none", text);
      a.Archive("third", d);
      a.Archive("colour", c);
      a.Archive("id", i);
      a.ArchiveArray("array", 3, v);  // two more than room: read and dropped
      a.ArchiveVector("empty", e);
      a.Archive("after", after);
      EXPECT_EQ(r, rect);
      EXPECT_EQ(b, big);
      EXPECT_EQ(bl, bigLong);
      // A null char* is stored like an empty string and comes back as an allocated one, which the
      // caller frees with delete[]. ASSERT_NE returns from this lambda only, not from the test.
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, "");
      delete[] text;
      EXPECT_EQ(d, third);  // exactly, in both forms
      EXPECT_EQ(c.green, 65535);
      EXPECT_EQ(c.blue, 300);
      EXPECT_EQ(0, std::memcmp(i, id, 16));
      EXPECT_EQ(v[2], 3);
      EXPECT_TRUE(e.empty());
      EXPECT_EQ(after, 1);
      // The two array elements dropped for lack of room do not count as unused content.
      EXPECT_FALSE(a.QueryEncounteredUnusedContent());
    });
  }
}

// Checks that the reader recognises the older headers and reports their versions. The binary
// strings are given with a length of 8, since their version number contains zero bytes.
TEST_F(QVArchiverTest, HeadersOfEveryKnownShape) {
  // Binary version 1: no attribute block; reversed type code; text without "v".
  const std::string v1("QVAR\0\0\0\1", 8), reversed("RAVQ\0\0\0\1", 8);
  Read(v1, [](QVArchiver& a) {
    EXPECT_TRUE(a.QueryIsBinaryArchive());
    EXPECT_EQ(a.QueryArchiveVersion(), 1u);
    std::string bc;
    EXPECT_FALSE(a.QueryArchiveAttribute("bc", bc));
  });
  Read(reversed, [](QVArchiver& a) { EXPECT_TRUE(a.QueryIsBinaryArchive()); });
  // Double quotes serve as well as single ones, a header without a version attribute counts as
  // version 0, and the item reads although the closing QVAR tag never comes.
  Read("<QVAR bc=\"1\">\n\t<f k='x' s='4'>7</f>\n", [](QVArchiver& a) {
    EXPECT_EQ(a.QueryArchiveVersion(), 0u);
    EXPECT_TRUE(QueryArchiverIncludesDSPLayoutData(&a));
    long x = 0;
    a.Archive("x", x);
    EXPECT_EQ(x, 7);
  });
  QVArchiver::Attributes bc;
  SetArchiverDictionaryIncludesDSPLayoutData(bc);
  // No stream is needed here, because only the attributes handed to the constructor are asked
  // about.
  QVArchiver writer(true, nullptr, false, &bc);
  // The two queries have nearly the same name but differ on a writer: with the same attribute set,
  // this one answers true and the next one false. On a reader the second one does answer true, as
  // checked above.
  EXPECT_TRUE(QueryArchiveIncluesDSPLayoutData(&writer));
  EXPECT_FALSE(QueryArchiverIncludesDSPLayoutData(&writer));
}

// Reads one long "x" (or an object "o") from the text and reports what it threw.
template <class E>
bool Throws(const std::string& text, bool object = false) {
  // True only if the exception is an E or derives from it. Another exception and no exception at
  // all both give false, so EXPECT_TRUE pins down the type, while EXPECT_FALSE with the base class
  // passes when the read succeeds.
  try {
    Read(text, [&](QVArchiver& a) {
      if (object) {
        TItem* item = nullptr;
        a.ArchiveObject("o", item, true);
        delete item;
      } else {
        long x = 0;
        a.Archive("x", x);
      }
    });
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
  return false;
}

TEST_F(QVArchiverTest, CorruptInputEndsInTheRightException) {
  const std::string v2("QVAR\0\0\0\2\0\0\0\0", 12);
  // Builds a stored key: a four-byte big-endian length, then the characters without a terminator.
  // "x" becomes 0, 0, 0, 1, 'x'. Only the last length byte is filled in, so keys have to stay
  // under 256 characters.
  auto key = [](const char* k) { return std::string("\0\0\0", 3) + char(std::strlen(k)) + k; };
  using A = QVArchiver;
  // A single newline before the header is enough to make the archive invalid; leading white space
  // is not skipped.
  EXPECT_TRUE(Throws<A::invalidArchive>("\n<QVAR v='2'>\n"));
  EXPECT_TRUE(Throws<A::invalidArchive>("QVA"));
  // A complete binary field: key, the tag "ATOM", the size 4 and the value 1. The next cases each
  // change or cut one of these parts, and the kind of exception depends on which part it is.
  EXPECT_TRUE(Throws<A::incorrectKey>(v2 + key("y") + "ATOM" + std::string("\0\0\0\4\0\0\0\1", 8)));
  EXPECT_TRUE(Throws<A::malformedArchive>(v2 + key("x") + "ATAR" + std::string("\0\0\0\4\0\0\0\1", 8)));
  // The stored size 2 agrees with the two bytes that follow, but a long takes 4 in the format, so
  // the width is refused even though the data is whole.
  EXPECT_TRUE(Throws<A::datasizeIncompatibility>(v2 + key("x") + "ATOM" + std::string("\0\0\0\2\0\1", 6)));
  EXPECT_TRUE(Throws<A::malformedArchive>(v2 + key("x") + "ATOM" + std::string("\0\0", 2)));
  EXPECT_TRUE(Throws<A::malformedArchive>(v2 + std::string("\xff\xff\xff\xf0", 4)));  // a key longer than the data
  EXPECT_TRUE(Throws<A::incorrectKey>("<QVAR v='2'><f k='y' s='4'>1</f>"));
  EXPECT_TRUE(Throws<A::malformedArchive>("<QVAR v='2'><s k='x'>1</s>"));
  EXPECT_TRUE(Throws<A::malformedArchive>("<QVAR v='2'>x<f k='x'>1</f>"));
  // An element has to be closed by its own name.
  EXPECT_TRUE(Throws<A::malformedArchive>("<QVAR v='2'><f k='x'>1</g>"));
  EXPECT_TRUE(Throws<A::malformedArchive>("<QVAR v='2'><f k='x'>12"));
  EXPECT_TRUE(Throws<A::malformedAttributes>("<QVAR v='2'><f k=x>1</f>"));
  EXPECT_TRUE(Throws<A::malformedAttributes>("<QVAR v='2'><f k='x>1</f>"));
  // A closing tag where an item should open is reported as malformed attributes, not as a
  // malformed archive.
  EXPECT_TRUE(Throws<A::malformedAttributes>("<QVAR v='2'></g>"));
  // An object element needs its class, id and version. These three cases leave out r, v and c in
  // turn.
  EXPECT_TRUE(Throws<A::missingAttribute>("<QVAR v='2'><o k='o' c='TItem' v='1'></o>", true));
  EXPECT_TRUE(Throws<A::missingAttribute>("<QVAR v='2'><o k='o' c='TItem' r='0x1'></o>", true));
  EXPECT_TRUE(Throws<A::missingAttribute>("<QVAR v='2'><o k='o' r='0x1' v='1'></o>", true));
  // Factories outside the lookup, and objects of another class than the pointer's.
  EXPECT_TRUE(Throws<A::malformedArchive>("<QVAR v='2'><o k='o' c='system' r='0x1' v='1'></o>", true));
  EXPECT_TRUE(Throws<A::malformedArchive>("<QVAR v='2'><o k='o' c='TOther' r='0x1' v='1'></o>", true));
  // A text element without "k" reads under any key.
  EXPECT_FALSE(Throws<A::exception>("<QVAR v='2'><f s='4'>1</f>"));
}

// Repeats the binary cases above with spare bytes behind the field. There the data often ended
// with the field or inside it; here a whole item's worth can be taken at once, and that way of
// reading has to give the same results and exceptions.
TEST_F(QVArchiverTest, AWholeFieldReadInOnePieceFailsAsOneReadPieceByPiece) {
  const std::string v2("QVAR\0\0\0\2\0\0\0\0", 12);
  auto key = [](const char* k) { return std::string("\0\0\0", 3) + char(std::strlen(k)) + k; };
  const std::string more(16, '\0');  // bytes enough for the whole item, whatever follows
  using A = QVArchiver;
  EXPECT_FALSE(Throws<A::exception>(v2 + key("x") + "ATOM" + std::string("\0\0\0\4\0\0\0\1", 8) + more));
  EXPECT_TRUE(Throws<A::incorrectKey>(v2 + key("y") + "ATOM" + std::string("\0\0\0\4\0\0\0\1", 8) + more));
  // The stored key begins with the expected one but is longer, so comparing only the first
  // character would wrongly accept it.
  EXPECT_TRUE(Throws<A::incorrectKey>(v2 + key("xy") + "ATOM" + std::string("\0\0\0\4\0\0\0\1", 8) + more));
  EXPECT_TRUE(Throws<A::malformedArchive>(v2 + key("x") + "ATAR" + std::string("\0\0\0\4\0\0\0\1", 8) + more));
  EXPECT_TRUE(Throws<A::datasizeIncompatibility>(v2 + key("x") + "ATOM" + std::string("\0\0\0\2\0\1", 6) + more));
  // A key length beyond the bytes left, with room for an item of the key expected.
  EXPECT_TRUE(Throws<A::malformedArchive>(v2 + std::string("\0\0\1\0", 4) + "x" + more));
  // Keys longer than those read in one piece take the same checks.
  const std::string longKey(100, 'k');
  std::string stored = v2 + std::string("\0\0\0", 3) + char(100) + longKey + "ATOM" + std::string("\0\0\0\4\0\0\0\7", 8);
  Read(stored, [&](QVArchiver& a) {
    long v = 0;
    a.Archive(longKey.c_str(), v);
    EXPECT_EQ(v, 7);
  });
  // The key starts at byte 16, after 12 bytes of header and 4 of length, so this changes its fifth
  // character. The length still matches, and only a full comparison notices the difference.
  stored[20] = 'j';
  EXPECT_THROW(Read(stored, [&](QVArchiver& a) {
                 long v = 0;
                 a.Archive(longKey.c_str(), v);
               }),
               A::incorrectKey);
}

TEST_F(QVArchiverTest, AnArrayReadsIntoAVectorAtItsStoredLength) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    // The reading vector starts with two elements, so these lengths make it shrink to nothing,
    // grow a little and grow a lot.
    for (size_t count : {size_t(0), size_t(3), size_t(600)}) {
      std::vector<long> written(count);
      // Runs from -300 up to 3893 at the longest length, so both signs are covered.
      for (size_t i = 0; i < count; ++i) written[i] = long(i * 7) - 300;
      const std::string bytes = Write(binary, [&](QVArchiver& a) {
        a.ArchiveArray("v", written);
        long after = 5;
        a.Archive("after", after);
      });
      Read(bytes, [&](QVArchiver& a) {
        std::vector<long> read(2, 9);
        a.ArchiveArray("v", read);
        EXPECT_EQ(read, written);
        long after = 0;
        a.Archive("after", after);
        EXPECT_EQ(after, 5);
      });
    }
  }
}

// Cuts a valid archive at each length and expects an archive exception, never another kind or a
// silent success. The content mixes nested objects, a string and a vector so that the cuts fall
// inside each kind of item.
TEST_F(QVArchiverTest, EveryPrefixOfAnArchiveFailsCleanly) {
  for (bool binary : {true, false}) {
    TItem tail;
    tail.value = 3;
    TItem head;
    head.value = 2;
    head.next = &tail;
    // Contains characters that have a meaning in the text form, so some cuts fall inside their
    // escaped spelling.
    KDXString name("a & <b>");
    std::vector<long> v = {1, 2, 3};
    const std::string bytes = Write(binary, [&](QVArchiver& a) {
      TItem* p = &head;
      a.ArchiveObject("o", p, true);
      a.ArchiveObject("name", name);
      a.ArchiveVector("v", v);
    });
    head.next = nullptr;
    for (size_t n = 0; n < bytes.size(); n++) {
      bool threw = false;
      // Declared outside the try block so that objects handed over before the exception can still
      // be reached and freed.
      TItem* read = nullptr;
      try {
        Read(bytes.substr(0, n), [&](QVArchiver& a) {
          a.ArchiveObject("o", read, true);
          KDXString s;
          a.ArchiveObject("name", s);
          std::vector<long> w;
          a.ArchiveVector("v", w);
        });
      } catch (const QVArchiver::exception&) {
        threw = true;
      }
      // Frees the chain link by link, saving next before its owner is deleted. The loop ends
      // because head leads to tail and tail to null; a cyclic archive could not be freed this way.
      while (read) {
        TItem* next = read->next;
        delete read;
        read = next;
      }
      // A text archive reads whole once its last item has closed.
      if (n < (binary ? bytes.size() : bytes.rfind("</a>") + 4)) { EXPECT_TRUE(threw) << n; }
    }
  }
}

TEST_F(QVArchiverTest, ALaterVersionsExtraItemsAreSteppedOver) {
  for (bool binary : {true, false}) {
    // Set inside the loop because it is put back to 1 after each write. The archive then holds
    // "extra" behind the two members the old reader knows.
    TItem::gWriteVersion = 2;
    TItem item;
    item.extra = 5;
    long after = 9;
    const std::string bytes = Write(binary, [&](QVArchiver& a) {
      TItem* p = &item;
      a.ArchiveObject("o", p, true);
      a.Archive("after", after);
    });
    TItem::gWriteVersion = 1;
    // A reader that reads the members of version 1 only.
    struct OldItem : TItem {
      void ArchiveWith(QVArchiver* a, long) override {
        a->Archive("value", value);
        a->ArchiveObject("next", next, true);
      }
    } old;
    Read(bytes, [&](QVArchiver& a) {
      TItem* p = &old;
      // Passing false makes the reader fill old instead of making a TItem through the factory, so
      // the override that knows only version 1 does the reading.
      a.ArchiveObject("o", p, false);
      long x = 0;
      a.Archive("after", x);
      EXPECT_EQ(x, 9);
      // Both forms step over "extra" and go on to "after", but only the text form records that
      // something was left unread.
      EXPECT_EQ(a.QueryEncounteredUnusedContent(), !binary);
    });
  }
}

TEST_F(QVArchiverTest, SharedAndSelfReferringObjectsComeBackAsOne) {
  for (bool binary : {true, false}) {
    TItem loop;
    loop.value = 4;
    // While the members of this object are read, "next" already refers to it. That works only if
    // the reader knows the object by its id before it reads the members.
    loop.next = &loop;  // refers to itself
    const std::string bytes = Write(binary, [&](QVArchiver& a) {
      TItem* p = &loop;
      TItem* q = &loop;
      a.ArchiveObject("first", p, true);
      a.ArchiveObject("second", q, true);
      a.ArchiveReference("ref", q, static_cast<TItem*>(nullptr));
    });
    loop.next = nullptr;
    // Ids count from 1: no address is written.
    if (!binary) { EXPECT_NE(bytes.find("r='0x1'"), std::string::npos); }
    Read(bytes, [&](QVArchiver& a) {
      TItem* p = nullptr;
      TItem* q = nullptr;
      TItem* r = nullptr;
      a.ArchiveObject("first", p, true);
      a.ArchiveObject("second", q, true);
      a.ArchiveReference("ref", r, static_cast<TItem*>(nullptr));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p, q);
      EXPECT_EQ(p, r);
      EXPECT_EQ(p->next, p);
      EXPECT_EQ(p->value, 4);
      // One delete is enough, since p, q, r and p->next are all the same object.
      delete p;
    });
  }
}

TEST_F(QVArchiverTest, AnObjectIsHandedOverOnlyAsAClassItConvertsTo) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    TBoth both;
    both.value = 7;
    TItem plain;
    const std::string bytes = Write(binary, [&](QVArchiver& a) {
      // The pointer handed over is the TItem part, which does not lie at the start of the TBoth.
      // The archiver still has to store it as one object of class TBoth.
      TItem* p = &both;
      a.ArchiveObject("both", p, true);
      a.ArchiveReference("again", p, static_cast<TItem*>(nullptr));
      TItem* q = &plain;
      a.ArchiveObject("plain", q, true);
      a.ArchiveReference("plainAgain", q, static_cast<TItem*>(nullptr));
    });
    // As its class and as either base, each pointer at its own subobject.
    Read(bytes, [&](QVArchiver& a) {
      TItem* item = nullptr;
      a.ArchiveObject("both", item, true);
      ASSERT_NE(item, nullptr);
      TBoth* made = dynamic_cast<TBoth*>(item);
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(item->value, 7);
      TOther* other = nullptr;
      a.ArchiveReference("again", other, static_cast<TOther*>(nullptr));
      // The two bases lie at different addresses, so this holds only if the reader converts the
      // pointer. Reusing the address of the TItem part would fail here.
      EXPECT_EQ(other, static_cast<TOther*>(made));
      delete made;
    });
    // Not as a class it does not derive from, nor as a derived class.
    TBoth* derived = nullptr;
    EXPECT_THROW(Read(bytes, [&](QVArchiver& a) {
                   TItem* item = nullptr;
                   a.ArchiveObject("both", item, true);
                   // The exception comes later in this lambda, so the object made here needs an
                   // owner that frees it while the stack unwinds.
                   std::unique_ptr<TItem> owned(item);
                   a.ArchiveReference("again", item, static_cast<TItem*>(nullptr));
                   TItem* q = nullptr;
                   a.ArchiveObject("plain", q, true);
                   std::unique_ptr<TItem> ownedPlain(q);
                   // The calls before this ask for classes the objects really have. This one wants
                   // a TBoth from a plain TItem, which has to be refused although the types are
                   // related.
                   a.ArchiveReference("plainAgain", derived, static_cast<TBoth*>(nullptr));
                 }),
                 QVArchiver::malformedArchive);
    EXPECT_EQ(derived, nullptr);
    EXPECT_THROW(Read(bytes, [&](QVArchiver& a) {
                   TOther* other = nullptr;
                   a.ArchiveObject("both", other, true);
                   std::unique_ptr<TOther> owned(other);
                   a.ArchiveReference("again", other, static_cast<TOther*>(nullptr));
                   TItem* q = nullptr;
                   a.ArchiveObject("plain", q, true);
                   std::unique_ptr<TItem> ownedPlain(q);
                   TOther* wrong = nullptr;
                   // Here the classes are unrelated: "plain" is a TItem, and only TBoth joins
                   // TItem with TOther.
                   a.ArchiveReference("plainAgain", wrong, static_cast<TOther*>(nullptr));
                 }),
                 QVArchiver::malformedArchive);
  }
}

TEST_F(QVArchiverTest, ReferencesAndExternalReferences) {
  for (bool binary : {true, false}) {
    TItem unwritten;
    TItem* p = &unwritten;
    // A reference stores only an id, so writing one to an object that was neither archived nor
    // announced as external has to fail at the writer.
    EXPECT_THROW(Write(binary, [&](QVArchiver& a) { a.ArchiveReference("ref", p, static_cast<TItem*>(nullptr)); }),
                 QVArchiver::invalidExternalReference);
    TItem live;
    const std::string bytes = Write(binary, [&](QVArchiver& a) {
      // Gives the live object an id without storing its members. The reader binds the same id to
      // an object of its own, so "again" leads to other there.
      a.ArchiveExternalReference("box", &live);
      TItem* q = &live;
      a.ArchiveReference("again", q, static_cast<TItem*>(nullptr));
      TItem* none = nullptr;
      a.ArchiveReference("none", none, static_cast<TItem*>(nullptr));
    });
    TItem other;
    Read(bytes, [&](QVArchiver& a) {
      a.ArchiveExternalReference("box", &other);
      TItem* q = nullptr;
      a.ArchiveReference("again", q, static_cast<TItem*>(nullptr));
      EXPECT_EQ(q, &other);
      // Starts non-null so that the stored null has to be written into it.
      TItem* none = &other;
      a.ArchiveReference("none", none, static_cast<TItem*>(nullptr));
      EXPECT_EQ(none, nullptr);
    });
    // A live object where the archive stored none, and an unbound id without a fallback.
    EXPECT_THROW(Read(bytes, [&](QVArchiver& a) { a.ArchiveExternalReference("box", static_cast<TItem*>(nullptr)); }),
                 QVArchiver::invalidExternalReference);
    EXPECT_THROW(Read(bytes.substr(0, bytes.find(binary ? "\0\0\0\5again" : "<r k='again'", 0,
                                                  binary ? 9 : 12)) + bytes.substr(bytes.find(binary ? std::string("\0\0\0\5again", 9) : "<r k='again'")),
                      [&](QVArchiver& a) {
                        TItem* q = nullptr;
                        a.ArchiveReference("again", q, static_cast<TItem*>(nullptr));
                      }),
                 QVArchiver::exception);
  }
}

TEST_F(QVArchiverTest, StringsAndGroups) {
  for (bool binary : {true, false}) {
    // Holds the closing tag of its own text element, so the string comes back whole only if it is
    // escaped.
    KDXString tricky("</s> & <b>");
    const std::string bytes = Write(binary, [&](QVArchiver& a) {
      a.StartGroup();
      a.ArchiveObject("s", tricky);
      long inner = 1;
      a.Archive("inner", inner);
      a.FinishGroup();
      long after = 2;
      a.Archive("after", after);
    });
    Read(bytes, [&](QVArchiver& a) {
      a.StartGroup();
      KDXString s;
      a.ArchiveObject("s", s);
      EXPECT_STREQ(s, "</s> & <b>");
      a.FinishGroup();  // "inner" is stepped over in the text form
      long after = 0;
      if (binary) {
        // In the binary form FinishGroup leaves the reader where it was. Without this read, the
        // next key would be "inner" and asking for "after" would raise an exception.
        long inner = 0;
        a.Archive("inner", inner);
      }
      a.Archive("after", after);
      EXPECT_EQ(after, 2);
      EXPECT_EQ(a.QueryEncounteredUnusedContent(), !binary);
    });
  }
}

}  // namespace
