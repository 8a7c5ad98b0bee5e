/*
 * Checks typed binary reads and writes on a file against the exact bytes they leave on disk. The
 * fixture creates and opens a new file for each test, the test wraps the open reference in a file
 * object, and Contents reads the same path through a separate stream. The read and write calls
 * share one file position, so each step starts where the last one ended and a test must seek to
 * the start before it reads back. The last test uses only the fixture's path, to send log output
 * to a file named by an FSSpec.
 */
#include "framework/KDXAtoms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "platform/carbon/Files.h"
#include "tests/support/VXOTestSupport.h"

namespace {

struct AtomFile : testing::Test {
  FSSpec spec;
  SInt16 ref = 0;
  std::string path;
  void SetUp() override {
    path = vxo::test::TestTempRoot() + "/atoms-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::remove(path.c_str());
    // SetUp has just removed the path, so fnfErr is the right answer here. The specification is
    // filled in all the same, and FSpCreate needs it.
    ASSERT_EQ(vxo::carbon::FSSpecOfPath(path.c_str(), &spec), fnfErr);
    ASSERT_EQ(FSpCreate(&spec, 'vCon', 'PREF', smSystemScript), noErr);
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
  }
  void TearDown() override {
    FSClose(ref);
    FSpDelete(&spec);
  }
  std::vector<UInt8> Contents() {
    std::ifstream in(path, std::ios::binary);
    return std::vector<UInt8>(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace

TEST_F(AtomFile, WidthsAndByteOrders) {
  KDXMacintoshFile file(ref);
  // A long takes four bytes in the file whatever its size in memory, so the six writes add up to 4
  // + 4 + 2 + 2 + 4 + 4 = 20. WriteAtomBig puts the high byte first, WriteAtom the low byte.
  WriteAtomBig(file, long(0x01020304));
  WriteAtom(file, long(0x01020304));
  WriteAtomBig(file, short(0x0506));
  WriteAtom(file, short(0x0506));
  WriteAtomBig(file, 1.0f);
  WriteAtomBig(file, (unsigned long)0xA0B0C0D0u);
  EXPECT_EQ(file.GetPosition(), 20);
  EXPECT_EQ(Contents(), (std::vector<UInt8>{1, 2, 3, 4, 4, 3, 2, 1, 5, 6, 6, 5, 0x3F, 0x80, 0, 0, 0xA0, 0xB0,
                                            0xC0, 0xD0}));
  SeekStart(file);
  EXPECT_EQ(file.GetPosition(), 0);
  long a = 0, b = 0;
  short c = 0;
  unsigned short d = 0;
  float e = 0;
  unsigned long f = 0;
  ReadAtomBig(file, a);
  ReadAtom(file, b);
  ReadAtomBig(file, c);
  // Reads big-endian the bytes 06 05 that WriteAtom left, hence the swapped 0x0605.
  ReadAtomBig(file, d);
  ReadAtomBig(file, e);
  ReadAtomBig(file, f);
  EXPECT_EQ(a, 0x01020304);
  EXPECT_EQ(b, 0x01020304);
  EXPECT_EQ(c, 0x0506);
  EXPECT_EQ(d, 0x0605);
  EXPECT_EQ(e, 1.0f);
  EXPECT_EQ(f, 0xA0B0C0D0ul);
  EXPECT_EQ(file.QueryLastError(), noErr);

  // Past the end: the value stays, the file tells why.
  long past = 42;
  ReadAtomBig(file, past);
  EXPECT_EQ(past, 42);
  EXPECT_EQ(file.QueryLastError(), eofErr);
  // The failed read left the position at 20, so this lands on 8, the big-endian short. Two more
  // bytes reach the little-endian one.
  SkipData(file, -12);
  EXPECT_EQ(file.GetPosition(), 8);
  SkipData(file, 2);
  ReadAtom(file, c);
  EXPECT_EQ(c, 0x0506);
  long negative = 0;
  SeekStart(file);
  WriteAtomBig(file, -2L);
  SeekStart(file);
  EXPECT_EQ(ReadAtomBig(file, negative), -2);  // sign-extended from 32 bits
}

TEST_F(AtomFile, SyncToBigFindsWordTags) {
  KDXMacintoshFile file(ref);
  WriteAtomBig(file, long('abcd'));
  WriteAtomBig(file, long('lsnc'));
  WriteAtomBig(file, long(7));
  SeekStart(file);
  EXPECT_TRUE(SyncToBig(file, 'lsnc'));
  EXPECT_EQ(file.GetPosition(), 8);
  // The search goes on from 8, passes the word 7 and stops at the end, 12.
  EXPECT_FALSE(SyncToBig(file, 'none'));
  EXPECT_EQ(file.GetPosition(), 12);
}

TEST_F(AtomFile, TeeLogToAFileSpecification) {
  uint32_t saved = gCurrentLoggingLevel;
  gCurrentLoggingLevel = 0;
  FSSpec tee;
  std::string teePath = path + ".log";
  vxo::carbon::FSSpecOfPath(teePath.c_str(), &tee);
  KDXTeeLogFSSpec(&tee);
  testing::internal::CaptureStderr();
  dprintf_level(0, "to the FSSpec tee\n");
  testing::internal::GetCapturedStderr();
  KDXUnTeeLog();
  std::ifstream in(teePath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" - to the FSSpec tee\n"), std::string::npos) << text.str();
  std::remove(teePath.c_str());
  gCurrentLoggingLevel = saved;
}
