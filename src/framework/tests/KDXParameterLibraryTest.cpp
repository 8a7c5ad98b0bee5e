/*
 * Pins down the byte form of parameter libraries and how the server reads, changes and saves them,
 * then checks the registry of linkable objects. Helpers build files byte by byte, so that a test
 * can compare them with what Write gives or feed them, whole or damaged, to Read. Later tests work
 * at the position of an open file, and on the global server that InitLibraryServer and
 * DestroyLibraryServer set up and take down. The tests share gLibraryServer, gLinkServer and the
 * flushing switch, so a test that changes one has to put it back.
 */
#include "framework/KDXParameterLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXAtoms.h"
#include "framework/KDXLinkServer.h"
#include "framework/KDXPreferences.h"
#include "platform/core/Memory.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using Bytes = std::vector<UInt8>;

// Copies the bytes into memory from NewPtr, the form in which the tests give blocks to AddEntry
// and UpdateNthEntryBlock. They hand the pointer over and do not dispose it afterwards.
void* Block(const Bytes& bytes) {
  Ptr p = NewPtr(Size(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}
// The length comes from the block itself through SFQuerySize, not from the caller, so a wrong size
// word would make this copy too much or too little.
Bytes Of(const void* block) {
  const UInt8* b = static_cast<const UInt8*>(block);
  return Bytes(b, b + SFQuerySize(block));
}
// A block begins with its total size, the size word included: 0x0C is 12, for 4 size bytes and 8
// data bytes. Here the size is big-endian.
const Bytes kBig12 = {0x00, 0x00, 0x00, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8};
// The same size of 12, low byte first. The data differs from kBig12, so blocks that change places
// are noticed.
const Bytes kLittle12 = {0x0C, 0x00, 0x00, 0x00, 9, 9, 9, 9, 9, 9, 9, 9};
const Bytes kHeader = {0x70, 0x6C, 0x69, 0x62, 0x00, 0x01, 0x61, 0x62, 0x63, 0x64};

// One 'abcd' library record with the given entry bytes and count.
Bytes File(UInt32 count, const Bytes& entries, bool close = true) {
  // The last four bytes count the libraries, 1 here. The low byte of that count is at index 9,
  // which a later test patches.
  Bytes b = {0x6C, 0x69, 0x62, 0x73, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
  b.insert(b.end(), kHeader.begin(), kHeader.end());
  // Shifts of 24, 16, 8 and 0 put the high byte first, so 2 becomes 00 00 00 02. The count is not
  // checked against the entries, which lets a test claim more than it supplies.
  for (int s = 24; s >= 0; s -= 8) b.push_back(UInt8(count >> s));
  b.insert(b.end(), entries.begin(), entries.end());
  // Without the end marks the entry bytes are the last of the file, so a length that runs too far
  // meets the real end of the data.
  if (close) b.insert(b.end(), {0x62, 0x69, 0x6C, 0x70, 0x73, 0x62, 0x69, 0x6C});
  return b;
}
// An entry is the block, the name's length, the name and a zero byte. The length leaves the zero
// out: "x" gives 00 00 00 01 78 00.
Bytes Entry(const Bytes& block, const char* name) {
  Bytes b = block;
  const UInt32 n = UInt32(std::strlen(name));
  for (int s = 24; s >= 0; s -= 8) b.push_back(UInt8(n >> s));
  b.insert(b.end(), name, name + n);
  b.push_back(0);
  return b;
}

}  // namespace

TEST(ParameterLibrary, EmptyServerAndTheAbcdExample) {
  KDXParameterLibraryServer server;
  EXPECT_EQ(server.Write(), (Bytes{0x6C, 0x69, 0x62, 0x73, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x73, 0x62, 0x69, 0x6C}));
  KDXParameterLibrary lib('abcd');
  lib.AddEntry(KDXString("x"), Block(kBig12));
  Bytes out;
  // A library's own Write gives its record alone, so the expected bytes have neither the head nor
  // the end mark of a whole file.
  lib.Write(out);
  Bytes expected = kHeader;
  expected.insert(expected.end(), {0, 0, 0, 1});
  expected.insert(expected.end(), kBig12.begin(), kBig12.end());
  expected.insert(expected.end(), {0, 0, 0, 1, 0x78, 0, 0x62, 0x69, 0x6C, 0x70});
  EXPECT_EQ(out, expected);
}

TEST(ParameterLibrary, ReadsEitherByteOrderAndRoundTrips) {
  // The little-endian block comes first, so misreading its size would also misplace the entry
  // behind it. That Write gives the same bytes back at the end shows that a block keeps its own
  // byte order.
  const Bytes file = File(2, [] {
    Bytes e = Entry(kLittle12, "little");
    Bytes f = Entry(kBig12, "big");
    e.insert(e.end(), f.begin(), f.end());
    return e;
  }());
  KDXParameterLibraryServer server;
  server.Read(file.data(), file.size());
  ASSERT_EQ(server.QueryNumberOfEntries('abcd'), 2);
  EXPECT_EQ(Of(server.QueryNthEntryBlock('abcd', 0)), kLittle12);
  EXPECT_EQ(Of(server.QueryNthEntryBlock('abcd', 1)), kBig12);
  KDXString name;
  server.QueryNthEntryName('abcd', 1, name);
  EXPECT_STREQ(name.GetStorage(), "big");
  EXPECT_EQ(server.Write(), file);
}

TEST(ParameterLibrary, DamagedLengthsEndTheReadKeepingWhatCameBefore) {
  const Bytes good = Entry(kBig12, "a");
  struct Case {
    const char* what;
    Bytes tail;
  };
  // Each tail stands where the second counted entry should be. A length of 4 covers no more than
  // the size word itself; 0x15 is 21 while the tail has 20 bytes; in the third, the block of 8
  // fits but its name claims 9 bytes with one left.
  const Case cases[] = {
      {"length 4", Entry(Bytes{0, 0, 0, 4, 0, 0, 0, 0}, "b")},
      {"length one past the end", Bytes{0, 0, 0, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"name past the end", Bytes{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 9, 'x'}},
      {"header cut short", Bytes{0, 0, 0}},
      {"nothing more", Bytes{}},
  };
  for (const Case& c : cases) {
    Bytes entries = good;
    entries.insert(entries.end(), c.tail.begin(), c.tail.end());
    const Bytes file = File(2, entries, false);
    KDXParameterLibraryServer server;
    server.Read(file.data(), file.size());
    ASSERT_EQ(server.QueryNumberOfLibraries(), 1) << c.what;
    EXPECT_EQ(server.QueryNumberOfEntries('abcd'), 1) << c.what;
    EXPECT_EQ(Of(server.QueryNthEntryBlock('abcd', 0)), kBig12) << c.what;
  }
  // Not a settings file: empty.
  const Bytes junk = {'j', 'u', 'n', 'k', 0, 1};
  KDXParameterLibraryServer server;
  server.Read(junk.data(), junk.size());
  EXPECT_EQ(server.QueryNumberOfLibraries(), 0);
}

TEST(ParameterLibrary, ARecordThatIsNoLibraryEndsTheRead) {
  // "libs" 00 01, a count of 2^32 - 1, then no "plib": one empty library
  // with id 0 and nothing more, however large the count.
  const Bytes huge = {'l', 'i', 'b', 's', 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 'x', 'x', 'x', 'x', 's', 'b', 'i', 'l'};
  KDXParameterLibraryServer server;
  server.Read(huge.data(), huge.size());
  ASSERT_EQ(server.QueryNumberOfLibraries(), 1);
  EXPECT_EQ(server.QueryNthLibrary(0)->QueryLibraryID(), 0u);
  EXPECT_EQ(server.QueryNthLibrary(0)->QueryNumberOfEntries(), 0);

  // A good record first is kept; the stray one after it ends the list.
  Bytes file = File(1, Entry(kBig12, "a"));
  file.resize(file.size() - 4);  // no "sbil" yet
  file.insert(file.end(), {'j', 'u', 'n', 'k', 's', 'b', 'i', 'l'});
  file[9] = 3;  // three libraries counted
  KDXParameterLibraryServer two;
  two.Read(file.data(), file.size());
  // The stray record becomes a second, empty library with id 0, and the third counted one is not
  // tried.
  ASSERT_EQ(two.QueryNumberOfLibraries(), 2);
  EXPECT_EQ(two.QueryNumberOfEntries('abcd'), 1);
  EXPECT_EQ(two.QueryNthLibrary(1)->QueryLibraryID(), 0u);
}

TEST(ParameterLibrary, TheFileFormsReadAndWriteAtTheFilePosition) {
  const std::string path = vxo::test::TestTempRoot() + "/library-file-forms";
  // A file left by an earlier run would make FSSpecOfPath return something other than fnfErr. The
  // spec is filled in even for a missing file, and FSpCreate relies on that.
  std::remove(path.c_str());
  FSSpec spec;
  ASSERT_EQ(vxo::carbon::FSSpecOfPath(path.c_str(), &spec), fnfErr);
  ASSERT_EQ(FSpCreate(&spec, 'vCon', 'LIBs', smSystemScript), noErr);
  SInt16 ref = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
  KDXMacintoshFile file(ref);
  // Four bytes in front put the first record at offset 4, so a form that worked from the start of
  // the file would be caught.
  WriteAtomBig(file, UInt32('head'));
  KDXParameterLibrary lib('abcd');
  lib.AddEntry(KDXString("x"), Block(kBig12));
  EXPECT_EQ(lib.Write(file), noErr);
  KDXParameterLibraryServer server;
  server.AddEntry('wxyz', KDXString("y"), Block(kLittle12));  // no server file: nothing flushed
  EXPECT_EQ(server.Write(file), noErr);
  WriteAtomBig(file, UInt32('tail'));

  SetFPos(ref, fsFromStart, 4);
  // SetFPos moves the position through the reference number, past the file object, which has to
  // take it over before it reads.
  file.RefreshPosition();
  KDXParameterLibrary again(file);
  EXPECT_EQ(again.QueryLibraryID(), UInt32('abcd'));
  ASSERT_EQ(again.QueryNumberOfEntries(), 1);
  EXPECT_EQ(Of(again.QueryNthEntryBlock(0)), kBig12);
  KDXParameterLibraryServer read;
  EXPECT_TRUE(read.Read(file));
  ASSERT_EQ(read.QueryNumberOfEntries('wxyz'), 1);
  EXPECT_EQ(Of(read.QueryNthEntryBlock('wxyz', 0)), kLittle12);
  UInt32 tail = 0;
  EXPECT_EQ(ReadAtomBig(file, tail), UInt32('tail'));  // each read ended behind its record

  // Not a record: nothing taken, the position stays.
  SetFPos(ref, fsFromStart, 0);
  file.RefreshPosition();
  KDXParameterLibrary none(file);
  EXPECT_EQ(none.QueryLibraryID(), 0u);
  EXPECT_EQ(file.GetPosition(), 0);
  FSClose(ref);
  FSpDelete(&spec);
}

TEST(ParameterLibrary, EntryOperations) {
  KDXParameterLibrary lib('abcd');
  for (const char* n : {"zero", "one", "two"}) lib.AddEntry(KDXString(n), Block(kBig12));
  // The entries behind a deleted one move down, so "one" goes from index 1 to 0 and "two" from 2
  // to 1.
  lib.DeleteNthEntry(0);
  KDXString name;
  lib.QueryNthEntryName(0, name);
  EXPECT_STREQ(name.GetStorage(), "one");
  lib.QueryNthEntryName(1, name);
  EXPECT_STREQ(name.GetStorage(), "two");
  lib.QueryNthEntryName(2, name);
  // The string still held "two", so an index past the end must clear it, not leave it alone.
  EXPECT_TRUE(name.GetStorage() == nullptr || name.GetStorage()[0] == 0);
  void* same = lib.QueryNthEntryBlock(0);
  lib.UpdateNthEntryBlock(0, same);  // the block already stored: nothing freed
  EXPECT_EQ(Of(lib.QueryNthEntryBlock(0)), kBig12);
  lib.UpdateNthEntryBlock(1, Block(kLittle12));
  EXPECT_EQ(Of(lib.QueryNthEntryBlock(1)), kLittle12);
  // Indexes out of range change nothing: neither 5 here nor -1 below touches the two entries.
  lib.UpdateNthEntryName(5, KDXString("none"));
  lib.DeleteNthEntry(-1);
  EXPECT_EQ(lib.QueryNumberOfEntries(), 2);
  EXPECT_EQ(lib.QueryNthEntryBlock(7), nullptr);
}

struct LibraryFileTest : ::testing::Test {
  void SetUp() override {
    fresh = std::make_unique<vxo::test::FreshHome>("libs");
    file = fresh->ConfigFolder() + "/VXOConsole Preferences/VXO|Console Settings Lib";
    app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  }
  void TearDown() override {
    // A test may have destroyed the server already, so this has to work a second time, with
    // gLibraryServer null.
    DestroyLibraryServer();
    delete app;
    EnablePreferenceFlushing(false);
  }
  Bytes Contents() const {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<vxo::test::FreshHome> fresh;
  std::string file;
  KDXApplication* app = nullptr;
};

TEST_F(LibraryFileTest, ChangesReachTheFileAndSurviveARestart) {
  InitLibraryServer("VXO|Console Settings Lib");
  ASSERT_NE(gLibraryServer, nullptr);
  EXPECT_EQ(gLibraryServer->QueryNumberOfLibraries(), 0);
  gLibraryServer->AddEntry('abcd', KDXString("x"), Block(kBig12));  // creates the library and writes
  // Read with no flush in between: the change must be on disk when AddEntry returns.
  const Bytes written = Contents();
  EXPECT_EQ(written, File(1, Entry(kBig12, "x")));
  gLibraryServer->AddEntry('wxyz', KDXString("y"), Block(kLittle12));
  EXPECT_EQ(gLibraryServer->QueryNthLibrary(1)->QueryLibraryID(), UInt32('wxyz'));
  // Takes the entry but not its library, which stays in the file with an entry count of 0.
  gLibraryServer->DeleteNthEntry('wxyz', 0);
  DestroyLibraryServer();
  EXPECT_EQ(gLibraryServer, nullptr);
  // A shorter contents leaves no stale tail behind.
  Bytes expected = {0x6C, 0x69, 0x62, 0x73, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
  expected.insert(expected.end(), kHeader.begin(), kHeader.end());
  expected.insert(expected.end(), {0, 0, 0, 1});
  const Bytes x = Entry(kBig12, "x");
  expected.insert(expected.end(), x.begin(), x.end());
  expected.insert(expected.end(), {0x62, 0x69, 0x6C, 0x70, 0x70, 0x6C, 0x69, 0x62, 0x00, 0x01, 'w', 'x', 'y', 'z', 0, 0,
                                   0, 0, 0x62, 0x69, 0x6C, 0x70, 0x73, 0x62, 0x69, 0x6C});
  EXPECT_EQ(Contents(), expected);
  InitLibraryServer("VXO|Console Settings Lib");
  EXPECT_EQ(gLibraryServer->QueryNumberOfLibraries(), 2);
  EXPECT_EQ(Of(gLibraryServer->QueryNthEntryBlock('abcd', 0)), kBig12);
}

TEST_F(LibraryFileTest, AFileTooLargeToReadIsLeftAsItIs) {
  vxo::test::MakeFolders(fresh->ConfigFolder() + "/VXOConsole Preferences");
  // A valid library, so that its size is the one reason to refuse it.
  const Bytes start = File(1, Entry(kBig12, "x"));
  vxo::test::WriteFile(file, std::string(start.begin(), start.end()));
  std::filesystem::resize_file(file, std::uintmax_t(kKDXMaxLibraryFileSize) + 1);  // sparse: costs no disk
  InitLibraryServer("VXO|Console Settings Lib");
  ASSERT_NE(gLibraryServer, nullptr);
  EXPECT_EQ(gLibraryServer->QueryNumberOfLibraries(), 0);
  gLibraryServer->AddEntry('abcd', KDXString("y"), Block(kLittle12));
  EXPECT_NE(FlushLibraryServer(), noErr);
  DestroyLibraryServer();
  EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(kKDXMaxLibraryFileSize) + 1);
  std::ifstream in(file, std::ios::binary);
  // Compares just the original bytes; what follows them is the extension made by resize_file.
  Bytes head(start.size());
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  EXPECT_EQ(head, start);
}

TEST(LinkServer, EmptyAndCurrent) {
  EXPECT_EQ(gLinkServer, &gLinkServerObject);
  EXPECT_EQ(gLinkServerObject.QueryNumberOfLinkableObjects(), 0u);
  EXPECT_EQ(gLinkServerObject.QueryNthLinkableObject(0), nullptr);
  {
    KDXLinkServer other;
    EXPECT_EQ(gLinkServer, &other);
  }
  // A destroyed server leaves the pointer null and does not bring back the one before it, so the
  // next line restores it for the tests that follow.
  EXPECT_EQ(gLinkServer, nullptr);
  gLinkServer = &gLinkServerObject;
}

TEST(LinkServer, LinkableObjectsJoinAndLeaveInOrder) {
  struct Kinded : KDXLinkableObject {
    UInt32 QueryLinkKind() const override { return 'spsk'; }
  };
  auto* a = new KDXLinkableObject;
  auto* b = new Kinded;
  auto* c = new KDXLinkableObject;
  // Construction alone enters an object in the current server, and deletion takes it out. The
  // exact count needs a registry that was empty before.
  ASSERT_EQ(gLinkServer->QueryNumberOfLinkableObjects(), 3u);
  EXPECT_EQ(gLinkServer->QueryNthLinkableObject(1)->QueryLinkKind(), UInt32('spsk'));
  delete b;
  EXPECT_EQ(gLinkServer->QueryNumberOfLinkableObjects(), 2u);
  EXPECT_EQ(gLinkServer->QueryNthLinkableObject(0), a);
  EXPECT_EQ(gLinkServer->QueryNthLinkableObject(1), c);
  delete a;
  delete c;
  EXPECT_EQ(gLinkServer->QueryNumberOfLinkableObjects(), 0u);
}
