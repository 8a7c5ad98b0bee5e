/*
 * Checks reading and writing of big-endian values on memory and file streams, along with buffer
 * growth, position limits, tag search and byte swapping. The tests mostly write values, compare
 * the raw bytes with a literal list, then go back to position 0 and read them in the same order.
 * EitherStream runs its tests once on memory and once on a temporary file, and its fixture keeps
 * the stream, its bytes and its path alive. The two kinds fail differently: a short read on memory
 * leaves the value and the position alone, while a file stream raises notEnoughBytes.
 */
#include "framework/QVStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies only the bytes up to the logical length; the buffer itself may be larger.
std::vector<UInt8> Written(QVMemoryStream& s) {
  auto b = static_cast<UInt8*>(s.GetBuffer(false));
  return std::vector<UInt8>(b, b + s.GetStreamLength());
}

}  // namespace

TEST(QVMemoryStream, GrowthSteps) {
  // In the first case 4106 is the 10 bytes needed plus 4096. In the second, 110 bytes are needed
  // and 100 doubles to 200. In the third, 5010 are needed and 5000 grows by 4096 to 9096. The last
  // write fits exactly, so nothing grows.
  struct {
    int initial;
    long position;
    long written;
    long extent;
  } cases[] = {{0, 0, 10, 4106}, {100, 90, 20, 200}, {5000, 4990, 20, 9096}, {100, 0, 100, 100}};
  for (auto& c : cases) {
    QVMemoryStream s(c.initial);
    s.SetPosition(c.position);
    ASSERT_EQ(s.GetPosition(), c.position);
    std::string bytes(size_t(c.written), 'x');
    EXPECT_EQ(s.WriteData(bytes.data(), c.written), c.written);
    EXPECT_EQ(s.GetPhysicalStreamLength(), c.extent) << c.initial << "@" << c.position;
    // The length counts from the start of the buffer, so the part skipped by SetPosition belongs
    // to it.
    EXPECT_EQ(s.GetStreamLength(), c.position + c.written);
  }
}

TEST(QVMemoryStream, PositionsClampAndShortReadsCopyNothing) {
  QVMemoryStream s(100);
  s.SetPosition(-5);
  EXPECT_EQ(s.GetPosition(), 0);
  // The upper limit is the allocated 100 bytes, although nothing has been written yet.
  s.Seek(1000);
  EXPECT_EQ(s.GetPosition(), 100);
  EXPECT_EQ(s.BytesLeft(), 0);
  EXPECT_EQ(s.GetChar(), 0);
  s.SetPosition(98);
  EXPECT_EQ(s.BytesLeft(), 2);
  // A recognisable value: a long needs 4 bytes and only 2 are left, so neither it nor the position
  // may change.
  long value = 77;
  s.ReadAtomBig(value);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(s.GetPosition(), 98);
}

TEST(QVMemoryStream, AtomsAreBigEndianAtTheFormatsWidths) {
  QVMemoryStream s(0);
  // A long takes 4 bytes in the stream even where the platform's long has 8. The values carry no
  // tags or sizes, so a reader has to know their types and order.
  WriteAtomBig(s, long(0x01020304));
  WriteAtomBig(s, -2L);
  WriteAtomBig(s, (unsigned long)0xFFFFFFFFu);
  WriteAtomBig(s, short(0x0506));
  WriteAtomBig(s, true);
  WriteAtomBig(s, 0x0102030405060708ull);
  WriteAtomBig(s, 1.0);
  std::vector<UInt8> expected = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 5, 6, 1,
                                 1, 2, 3, 4, 5, 6, 7, 8, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Written(s), expected);
  s.SetPosition(0);
  long a = 0, b = 0;
  unsigned long c = 0;
  short d = 0;
  bool e = false;
  unsigned long long f = 0;
  double g = 0;
  ReadAtomBig(s, a);
  ReadAtomBig(s, b);
  ReadAtomBig(s, c);
  ReadAtomBig(s, d);
  ReadAtomBig(s, e);
  ReadAtomBig(s, f);
  // ReadAtomBig also returns the value it stores.
  EXPECT_EQ(ReadAtomBig(s, g), 1.0);
  EXPECT_EQ(a, 0x01020304);
  // Where long has 8 bytes, the sign has to be extended from the 4 stored ones; otherwise this
  // would read 4294967294.
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 0xFFFFFFFFul);
  EXPECT_EQ(d, 0x0506);
  EXPECT_TRUE(e);
  EXPECT_EQ(f, 0x0102030405060708ull);
}

TEST(QVMemoryStream, BoolReadsAnyNonZeroByteAsTrue) {
  UInt8 bytes[] = {0x02, 0x00};
  QVMemoryStream s(bytes, 2);
  // The start values are the opposite of the expected results, so both reads have to store
  // something.
  bool a = false, b = true;
  s.ReadAtomBig(a);
  s.ReadAtomBig(b);
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
}

TEST(QVMemoryStream, CallerBuffersAreReadOnlyAndClonesShareBytes) {
  char bytes[4] = {'a', 'b', 'c', 'd'};
  QVMemoryStream s(bytes, 4);
  s.SetPosition(3);
  // Three bytes from position 3 would need a buffer of 6. The caller's memory cannot grow, so
  // nothing is written, not even the one byte that would fit.
  EXPECT_EQ(s.WriteData("xyz", 3), 0);  // would run past the caller's bytes
  EXPECT_EQ(s.GetPhysicalStreamLength(), 4);
  EXPECT_EQ(s.WriteData("D", 1), 1);
  EXPECT_EQ(bytes[3], 'D');
  QVStream* clone = s.Clone();
  // A clone of a memory stream has its own position starting at 0, although s stands at the end.
  EXPECT_EQ(clone->GetPosition(), 0);
  EXPECT_EQ(clone->GetChar(), 'a');
  delete clone;

  QVMemoryStream owned(0);
  owned.printf("%s %d", "box", 7);
  EXPECT_EQ(owned.GetStreamLength(), 5);
  // The buffer now belongs to the caller, who releases it with free, and the stream is left empty.
  // No terminator is counted in the 5 bytes, so the length is given when the string is built.
  void* detached = owned.DetachBuffer();
  EXPECT_EQ(std::string(static_cast<char*>(detached), 5), "box 7");
  EXPECT_EQ(owned.GetPhysicalStreamLength(), 0);
  std::free(detached);
}

namespace {

std::string TempPath(const char* name) {
  const char* base = std::getenv("VXO_TEST_TMP");
  std::string dir = base ? base : "/tmp";
  // The result is ignored because the directory usually exists already. The process id in the name
  // keeps test programs running at the same time apart.
  mkdir(dir.c_str(), 0777);
  return dir + "/qvstream-" + std::to_string(getpid()) + "-" + name;
}

// Memory and file streams side by side: each test runs on both.
class EitherStream : public testing::TestWithParam<bool> {
 protected:
  bool OnFile() const { return GetParam(); }
  void TearDown() override {
    // The stream goes first, so that it no longer uses the file or fBytes when they go away.
    fStream.reset();
    if (!fPath.empty()) std::remove(fPath.c_str());
  }
  // An empty stream to write into.
  QVStream& Writer() {
    if (OnFile()) {
      std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
      // The name of a parameterised test contains a slash, as in "Name/File", which would
      // otherwise be taken for a directory.
      for (char& c : name)
        if (c == '/') c = '_';
      fPath = TempPath(name.c_str());
      // Each call within one test reuses the same path, so opening has to empty the file. The tag
      // search relies on this, as its last case expects no bytes after longer ones were written.
      fStream = std::make_unique<QVFDStream>(fPath.c_str(), true, true);
    } else {
      fStream = std::make_unique<QVMemoryStream>(0);
    }
    return *fStream;
  }
  std::vector<UInt8> Bytes() {
    if (!OnFile()) return Written(static_cast<QVMemoryStream&>(*fStream));
    std::vector<UInt8> out(size_t(fStream->GetStreamLength()));
    // pread takes its own offset and leaves the descriptor's position alone, so looking at the
    // bytes does not disturb the test.
    pread(static_cast<QVFDStream&>(*fStream).GetDescriptor(), out.data(), out.size(), 0);
    return out;
  }
  // A stream positioned at 0 over these bytes.
  QVStream& Reader(const std::vector<UInt8>& bytes) {
    if (!OnFile()) {
      // The memory stream works on these bytes in place, so they are kept in the fixture and not
      // in a local copy.
      fBytes = bytes;
      fStream = std::make_unique<QVMemoryStream>(fBytes.data(), long(fBytes.size()));
      return *fStream;
    }
    QVStream& s = Writer();
    s.WriteData(bytes.data(), long(bytes.size()));
    // Writing leaves the position at the end, and the test expects to read from the start.
    s.SetPosition(0);
    return s;
  }

  std::unique_ptr<QVStream> fStream;
  std::vector<UInt8> fBytes;
  std::string fPath;
};

}  // namespace

TEST_P(EitherStream, RectanglesAndPointsTravelInTheirOwnOrder) {
  QVStream& s = Writer();
  WriteAtomBig(s, KDXRect(1, 2, 3, 4));  // top, left, right, bottom
  WriteAtomBig(s, KDXPoint(5, 6));
  // Bottom goes before right, so the rectangle gives 1, 2, 4, 3 and the point follows with 5, 6.
  std::vector<UInt8> expected = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 6};
  EXPECT_EQ(Bytes(), expected);
  s.SetPosition(0);
  KDXRect r;
  KDXPoint p;
  ReadAtomBig(s, r);
  ReadAtomBig(s, p);
  EXPECT_EQ(r, KDXRect(1, 2, 3, 4));
  EXPECT_EQ(p, KDXPoint(5, 6));
}

TEST_P(EitherStream, SyncToBigStopsBehindTheTagOrAtTheEnd) {
  struct {
    std::vector<UInt8> bytes;
    bool found;
    long position;
  } cases[] = {
      {{'x', 'y', 'l', 's', 'n', 'c', 'm', 'o'}, true, 6},  // two other bytes, the tag, more
      {{'l', 's', 'n', 'c'}, true, 4},
      {{'l', 'l', 's', 'n', 'c', 'l', 's', 'n', 'c'}, true, 5},  // the first one ends the search
      {{'x', 'l', 's', 'n'}, false, 4},                          // cut inside the tag
      {{'a', 'b'}, false, 2},
      {{}, false, 0},
  };
  for (auto& c : cases) {
    QVStream& s = Reader(c.bytes);
    // The third case starts with a doubled 'l': after the mismatch the second 'l' has to count as
    // a new beginning, or the tag at bytes 1 to 4 would be passed over.
    EXPECT_EQ(SyncToBig(s, 'lsnc'), c.found) << c.bytes.size();
    EXPECT_EQ(s.GetPosition(), c.position) << c.bytes.size();
  }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, EitherStream, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });

TEST(QVFDStream, ShortReadsRaiseAndFailedWritesAreReported) {
  std::string path = TempPath("short");
  {
    QVFDStream out(path.c_str(), true, true);
    ASSERT_TRUE(out.IsOpen());
    EXPECT_EQ(out.WriteData("abc", 3), 3);
    out.PutChar('d');
    EXPECT_EQ(out.GetStreamLength(), 4);
    EXPECT_EQ(out.QueryLastError(), 0);
  }
  QVFDStream in(path.c_str(), false, false);
  EXPECT_EQ(in.GetPhysicalStreamLength(), 4);
  EXPECT_EQ(in.BytesLeft(), 4);
  long word = 0;
  in.ReadAtomBig(word);
  EXPECT_EQ(word, 0x61626364);
  EXPECT_EQ(in.BytesLeft(), 0);
  // At the end a file stream raises, where a memory stream returns 0.
  EXPECT_THROW(in.GetChar(), notEnoughBytes);
  in.SetPosition(2);
  EXPECT_THROW(in.ReadAtomBig(word), notEnoughBytes);
  // A read-only descriptor takes no writes, and says so.
  EXPECT_EQ(in.WriteData("x", 1), -1);
  EXPECT_NE(in.QueryLastError(), 0);

  // A copy shares the descriptor and leaves it open.
  {
    QVStream* clone = in.Clone();
    // Both streams share one descriptor and so one position. The clone goes back to 0 and reads
    // 'a', which is why the next read on in gives 'b'. Deleting the clone must not close the
    // descriptor.
    clone->SetPosition(0);
    EXPECT_EQ(clone->GetChar(), 'a');
    delete clone;
  }
  EXPECT_EQ(in.GetChar(), 'b');
  std::remove(path.c_str());

  // The directory in this path does not exist, so opening fails with ENOENT. The stream can still
  // be used, and each call reports failure in its own way.
  QVFDStream missing((TempPath("no-such-dir") + "/file").c_str(), true, false);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.QueryLastError(), ENOENT);
  EXPECT_EQ(missing.WriteData("abcd", 4), -1);
  EXPECT_THROW(missing.GetChar(), notEnoughBytes);
  EXPECT_EQ(missing.BytesLeft(), 0);
  // The search answers false here and does not let notEnoughBytes out.
  EXPECT_FALSE(SyncToBig(missing, 'lsnc'));
}

TEST(KDXSwapBigType, ReversesTheFormatWidth) {
  EXPECT_EQ(KDXSwapBigType(int(0x01020304)), 0x04030201);
  EXPECT_EQ(KDXSwapBigType(0x01020380u), 0x80030201u);
  // Only the 4 bytes of the format are reversed, and the result is read as signed: 0xFF000000
  // becomes -16777216 even where long has 8 bytes.
  EXPECT_EQ(KDXSwapBigType(long(0x000000FF)), long(SInt32(0xFF000000)));
  EXPECT_EQ(KDXSwapBigType((unsigned long)0x11223344), 0x44332211ul);
  double one = KDXSwapBigType(KDXSwapBigType(1.5));
  EXPECT_EQ(one, 1.5);
  double swapped = KDXSwapBigType(1.0);
  UInt8 bytes[8];
  // The bytes are inspected through memcpy because a swapped double is no longer a meaningful
  // number. On a little-endian machine 1.0 then starts with 0x3F, 0xF0, its big-endian order.
  std::memcpy(bytes, &swapped, 8);
  EXPECT_EQ(bytes[0], 0x3F);
  EXPECT_EQ(bytes[1], 0xF0);
}
