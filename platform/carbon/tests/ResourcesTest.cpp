/*
 * Checks the resource text parser on strings held in the tests, and the resource calls on fixture
 * files found through environment variables set during static initialization. The parser tests
 * stand alone, while the manager tests share one process-wide chain of open files and its loaded
 * handles. A test that opens, releases or detaches something therefore has to leave the
 * application's file current for the next one. The remaining tests cover byte-order callbacks, the
 * choice of resources folder and the files in the source tree's own resources folder.
 */
#include "platform/carbon/Resources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "platform/carbon/CoreEndian.h"
#include "platform/carbon/Nib.h"
#include "platform/cf/CFBundle.h"
#include "platform/core/Memory.h"

namespace {

// An empty name gives the fixture folder itself, closing slash included. Without the variable the
// path is relative to the working directory.
std::string Fixture(const char* name) {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  return std::string(root ? root : ".") + "/platform/carbon/tests/fixtures/" + name;
}

// The application's resources are the fixture folder; logs reach stderr.
const bool kEnvSet = [] {
  // Both variables have to be in place before the first resource call. The last argument, 1,
  // replaces a value inherited from the shell.
  return setenv("VXO_RESOURCES", Fixture("").c_str(), 1) == 0 && setenv("VXO_LOG_STDERR", "1", 1) == 0;
}();

// Reads the block as a Pascal string: a length byte, then the text. The UInt8 cast keeps lengths
// above 127 from turning negative where char is signed.
std::string Text(Handle h) {
  return h == nullptr ? "<none>" : std::string(*h + 1, size_t(UInt8(**h)));
}

std::string Pascal(const Str255 s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

bool Parse(const std::string& text, std::vector<vxo::ResourceRecord>& records, std::string& error) {
  return vxo::ParseResourceText(text.data(), text.size(), "t", records, error);
}

}  // namespace

TEST(ResourceText, DataLinesAppendBigEndianBytes) {
  std::vector<vxo::ResourceRecord> records;
  std::string error;
  // Mixes CRLF and LF line ends and leaves the last line without one, so all three endings have to
  // parse.
  std::string text =
      "# comment\r\n"
      "resource 'ab c' -7 \"name \\\"q\\\"\"   # trailing comment\r\n"
      "  hex 01 0203\n"
      "  u8 255\n"
      "  i8 -1\n"
      "  u16 0x1234\n"
      "  i16 -2\n"
      "  u32 'WXYZ' 1\n"
      "  i32 -1\n"
      "  text \"t\\x41\"\n"
      "  pstring \"ab\"\n"
      "  cstring \"c\"\n"
      "  align 8\n"
      "end\n"
      "resource 'NONE' 32767\n"
      "end";
  ASSERT_TRUE(Parse(text, records, error)) << error;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, OSType('ab c'));
  EXPECT_EQ(records[0].id, -7);
  EXPECT_EQ(records[0].name, "name \"q\"");
  // The directives up to cstring give 28 bytes, and align 8 pads them with four zeros to 32. The
  // first of the five closing zeros is the terminator of "c".
  std::vector<UInt8> expected = {1, 2, 3, 0xFF, 0xFF, 0x12, 0x34, 0xFF, 0xFE, 'W', 'X', 'Y', 'Z', 0, 0, 0, 1,
                                 0xFF, 0xFF, 0xFF, 0xFF, 't', 'A', 2, 'a', 'b', 'c', 0, 0, 0, 0, 0};
  EXPECT_EQ(records[0].data, expected);
  EXPECT_EQ(records[1].id, 32767);
  EXPECT_TRUE(records[1].data.empty());
}

TEST(ResourceText, MalformedTextNamesTheLine) {
  struct Case {
    std::string text;
    int line;
  } cases[] = {
      {"resource 'STR' 1\nend\n", 1},
      {"resource 'STR ' 40000\nend\n", 1},
      {"resource 'STR ' x\nend\n", 1},
      {"resource 'STR ' 1 \"name\" extra\nend\n", 1},
      {"hex 00\n", 1},
      {"resource 'STR ' 1\nhex 0G\nend\n", 2},
      {"resource 'STR ' 1\nhex 012\nend\n", 2},
      {"resource 'STR ' 1\n\npstring \"abc\nend\n", 3},
      {"resource 'STR ' 1\npstring \"" + std::string(256, 'x') + "\"\nend\n", 2},
      {"resource 'STR ' 1\nu8 256\nend\n", 2},
      {"resource 'STR ' 1\ni16 -32769\nend\n", 2},
      {"resource 'STR ' 1\nu32 99999999999999999999999\nend\n", 2},
      {"resource 'STR ' 1\nu16\nend\n", 2},
      {"resource 'STR ' 1\ntext \"\\q\"\nend\n", 2},
      {"resource 'STR ' 1\nalign 3\nend\n", 2},
      {"resource 'STR ' 1\nbogus 1\nend\n", 2},
      {"resource 'STR ' 1\nend now\n", 2},
      {"resource 'STR ' 1\nhex 00\n", 1},
      {"resource 'STR ' 1\nend\nresource 'STR ' 1\nend\n", 3},
      {"resource 'STR ' 1\nhex " + std::string(70000, '0') + "\nend\n", 2},
      {std::string("resource 'STR ' 1\ntext \"a\0b\"\nend\n", 29), 2},
  };
  for (const Case& c : cases) {
    std::vector<vxo::ResourceRecord> records;
    std::string error;
    EXPECT_FALSE(Parse(c.text, records, error)) << c.text.substr(0, 60);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(error.rfind("t:" + std::to_string(c.line) + ": ", 0), 0u) << error;
    // Holds even for the duplicate case, where a complete resource comes before the error: a
    // failed parse hands out nothing.
    EXPECT_TRUE(records.empty());
  }
}

TEST(ResourceManager, ApplicationResourcesFromTheFolder) {
  ASSERT_TRUE(kEnvSet);
  Handle h = GetResource('STR ', 128);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(Text(h), "Hello");  // the later file's duplicate is ignored
  EXPECT_EQ(GetResource('STR ', 128), h);  // one handle per loaded resource
  EXPECT_EQ(Text(GetResource('STR ', 130)), "from the second file");
  EXPECT_EQ(GetResource('STR ', 900), nullptr);  // the malformed file is left out whole
  EXPECT_EQ(ResError(), resNotFound);
  // Six bytes: the length byte and the five letters of "Hello".
  EXPECT_EQ(GetResourceSizeOnDisk(h), 6);

  ResID id = 0;
  ResType type = 0;
  Str255 name;
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(id, 128);
  EXPECT_EQ(type, OSType('STR '));
  EXPECT_EQ(Pascal(name), "greeting");

  StringHandle s = GetString(129);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Text(reinterpret_cast<Handle>(s)), "only in the application");
}

TEST(ResourceManager, IndexedStrings) {
  struct Case {
    ResID list;
    SInt16 index;
    // Indexes count from 1, so 0 and 4 fall outside list 128, whose third entry is its last. Its
    // second entry is an empty string, not a missing one, since a third follows it.
    const char* text;
  } cases[] = {
      {128, 1, "first"}, {128, 2, ""},  {128, 3, "caf\xC3\xA9"}, {128, 0, ""},  {128, 4, ""},
      {129, 2, "two"},   {129, 3, ""},  {-1, 1, ""},
  };
  for (const Case& c : cases) {
    Str255 s;
    // A stale length, so an empty result proves that the call wrote a zero length and did not just
    // leave the buffer alone.
    s[0] = 99;
    GetIndString(s, c.list, c.index);
    EXPECT_EQ(Pascal(s), c.text) << c.list << "/" << c.index;
  }
}

TEST(ResourceManager, ReleaseAndDetach) {
  Handle h = GetResource('STR ', 129);
  ASSERT_NE(h, nullptr);
  ReleaseResource(h);
  EXPECT_EQ(ResError(), noErr);
  // The released handle must not be used again. The new one is not compared with it, because the
  // allocator may hand out the same address.
  Handle again = GetResource('STR ', 129);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Text(again), "only in the application");

  DetachResource(again);
  EXPECT_EQ(ResError(), noErr);
  ResID id = 0;
  GetResInfo(again, &id, nullptr, nullptr);
  EXPECT_EQ(ResError(), resNotFound);  // no longer a resource
  // The detached block is still allocated here, so a fresh load cannot share its address.
  // Disposing of it before the comparison would make the check meaningless.
  Handle fresh = GetResource('STR ', 129);
  EXPECT_NE(fresh, again);
  DisposeHandle(again);  // the caller owns a detached resource

  // A handle that never came from a resource file is refused and stays the caller's to dispose of.
  Handle plain = NewHandle(4);
  ReleaseResource(plain);
  EXPECT_EQ(ResError(), resNotFound);
  DisposeHandle(plain);
}

TEST(ResourceManager, ChainOfFiles) {
  SInt16 app = CurResFile();
  SInt16 ref = vxo::OpenResourceFile(Fixture("other/Override.rsrc.txt").c_str());
  ASSERT_GT(ref, 0);
  EXPECT_NE(ref, app);
  EXPECT_EQ(CurResFile(), ref);
  EXPECT_EQ(Text(GetResource('STR ', 128)), "override");
  EXPECT_EQ(Text(GetResource('STR ', 129)), "only in the application");  // searched down the chain
  EXPECT_EQ(Get1Resource('STR ', 129), nullptr);                     // the current file only
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(Text(Get1Resource('STR ', 500)), "five hundred");

  // Moves the start of the search down to the application's file without closing the one above it.
  UseResFile(app);
  EXPECT_EQ(GetResource('STR ', 500), nullptr);  // files above the current one are not searched
  EXPECT_EQ(Text(GetResource('STR ', 128)), "Hello");
  UseResFile(ref);
  // Closing the current file makes the next one down current. The closed reference is then refused
  // and the current file stays as it was.
  CloseResFile(ref);
  EXPECT_EQ(CurResFile(), app);
  UseResFile(ref);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), app);
}

TEST(ResourceManager, BadFilesAreRefusedAndLogged) {
  EXPECT_EQ(vxo::OpenResourceFile(Fixture("NoSuchFile.rsrc.txt").c_str()), -1);
  EXPECT_EQ(ResError(), resFNotFound);
  // The capture sees the log only because VXO_LOG_STDERR was set at start-up.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vxo::OpenResourceFile(Fixture("Broken.rsrc.txt").c_str()), -1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ResError(), mapReadErr);
  EXPECT_NE(log.find("Broken.rsrc.txt:7: not a hex digit"), std::string::npos) << log;

  // A FIFO named like a resource file: refused at once, not waited on.
  const char* tmp = std::getenv("VXO_TEST_TMP");
  std::filesystem::create_directories(tmp ? tmp : "/tmp");
  const std::string fifo = std::string(tmp ? tmp : "/tmp") + "/resources-fifo.rsrc.txt";
  // A FIFO left by an interrupted run would make mkfifo fail with EEXIST.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  // A plain blocking open of a FIFO for reading waits for a writer, and none exists here, so a
  // missing file-type check would hang the test.
  EXPECT_EQ(vxo::OpenResourceFile(fifo.c_str()), -1);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_NE(log.find("resources-fifo.rsrc.txt is not a regular file"), std::string::npos) << log;
  unlink(fifo.c_str());
}

namespace {
int sFlips = 0;
// Reverses the first four bytes in place, 01 02 03 04 becoming 04 03 02 01, which a little-endian
// machine reads as 0x01020304. A false native flag means that the data is still in big-endian
// order.
OSStatus SwapFirstWord(OSType domain, OSType type, SInt16 id, void* data, ByteCount size, Boolean native, void*) {
  ++sFlips;
  EXPECT_EQ(domain, kCoreEndianResourceManagerDomain);
  EXPECT_EQ(type, OSType('TEST'));
  EXPECT_EQ(id, 1);
  EXPECT_FALSE(native);
  if (size < 4) return paramErr;
  UInt8* b = static_cast<UInt8*>(data);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  return noErr;
}
OSStatus Refuse(OSType, OSType, SInt16, void*, ByteCount, Boolean, void*) { return -4321; }
}  // namespace

TEST(ResourceManager, FlipperRunsAsTheResourceLoads) {
  EXPECT_EQ(CoreEndianInstallFlipper(kCoreEndianResourceManagerDomain, 'TEST', nullptr, nullptr), paramErr);
  ASSERT_EQ(CoreEndianInstallFlipper(kCoreEndianResourceManagerDomain, 'TEST', SwapFirstWord, nullptr), noErr);
  Handle h = GetResource('TEST', 1);
  ASSERT_NE(h, nullptr);
  UInt32 w;
  std::memcpy(&w, *h, 4);
  EXPECT_EQ(w, 0x01020304u);  // native order after the flipper
  EXPECT_EQ(std::memcmp(*h + 4, "abcd", 4), 0);  // the rest untouched
  // Answered from the loaded handle, so the flipper does not run a second time and undo the swap.
  GetResource('TEST', 1);
  EXPECT_EQ(sFlips, 1);  // once per load
  // Without this release the next GetResource would return the loaded handle and never reach the
  // new flipper.
  ReleaseResource(h);

  // Installing for the same domain and type replaces the earlier flipper. Its error makes the load
  // fail and comes back unchanged through ResError.
  ASSERT_EQ(CoreEndianInstallFlipper(kCoreEndianResourceManagerDomain, 'TEST', Refuse, nullptr), noErr);
  EXPECT_EQ(GetResource('TEST', 1), nullptr);
  EXPECT_EQ(ResError(), -4321);
}

TEST(ResourceManager, ResourcesFolderFromEnvironmentOrBesideTheProgram) {
  EXPECT_EQ(vxo::cf::FindResourcesFolder("/x/Res", "/build/bin/VXOConsole"), "/x/Res");
  // An empty variable counts as unset, like a null one. The path then goes up from the program's
  // bin folder to /build and into the bundle named after the program.
  EXPECT_EQ(vxo::cf::FindResourcesFolder("", "/build/bin/VXOConsole"), "/build/VXOConsole.app/Contents/Resources");
  EXPECT_EQ(vxo::cf::FindResourcesFolder(nullptr, "/build/bin/VXOConsole"), "/build/VXOConsole.app/Contents/Resources");
}

// Every resource and interface file the console ships must read cleanly.
TEST(ResourceText, ShippedResourcesParse) {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  ASSERT_NE(root, nullptr);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(root) + "/resources")) {
    if (!entry.is_regular_file()) continue;  // the help folder
    std::string path = entry.path().string();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // The size test comes first because size() - 9 would wrap around for a shorter path and
    // compare would throw.
    if (path.size() > 9 && path.compare(path.size() - 9, 9, ".rsrc.txt") == 0) {
      std::vector<vxo::ResourceRecord> records;
      EXPECT_TRUE(vxo::ParseResourceText(text.data(), text.size(), path.c_str(), records, error)) << error;
      ++files;
    } else if (path.size() > 9 && path.compare(path.size() - 9, 9, ".nib.json") == 0) {
      IBNibRef nib = vxo::ParseNibText(text.data(), text.size(), error);
      EXPECT_NE(nib, nullptr) << path << ": " << error;
      DisposeNibReference(nib);
      ++files;
    } else if (path.size() > 8 && path.compare(path.size() - 8, 8, ".strings") == 0) {
      std::map<std::string, std::string> table;
      EXPECT_TRUE(vxo::cf::ParseStringsTable(text.data(), text.size(), table, error)) << path << ": " << error;
      ++files;
    }
  }
  // Keeps the test from passing on a folder where no file name matched.
  EXPECT_GT(files, 0);
}
