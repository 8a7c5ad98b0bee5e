#include "framework/QVStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<UInt8> Written(QVMemoryStream& s) {
  auto b = static_cast<UInt8*>(s.GetBuffer(false));
  return std::vector<UInt8>(b, b + s.GetStreamLength());
}

}  // namespace

TEST(QVMemoryStream, GrowthSteps) {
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
    EXPECT_EQ(s.GetStreamLength(), c.position + c.written);
  }
}

TEST(QVMemoryStream, PositionsClampAndShortReadsCopyNothing) {
  QVMemoryStream s(100);
  s.SetPosition(-5);
  EXPECT_EQ(s.GetPosition(), 0);
  s.Seek(1000);
  EXPECT_EQ(s.GetPosition(), 100);
  EXPECT_EQ(s.BytesLeft(), 0);
  EXPECT_EQ(s.GetChar(), 0);
  s.SetPosition(98);
  EXPECT_EQ(s.BytesLeft(), 2);
  long value = 77;
  s.ReadAtomBig(value);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(s.GetPosition(), 98);
}

TEST(QVMemoryStream, AtomsAreBigEndianAtTheFormatsWidths) {
  QVMemoryStream s(0);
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
  EXPECT_EQ(ReadAtomBig(s, g), 1.0);
  EXPECT_EQ(a, 0x01020304);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 0xFFFFFFFFul);
  EXPECT_EQ(d, 0x0506);
  EXPECT_TRUE(e);
  EXPECT_EQ(f, 0x0102030405060708ull);
}

TEST(QVMemoryStream, BoolReadsAnyNonZeroByteAsTrue) {
  UInt8 bytes[] = {0x02, 0x00};
  QVMemoryStream s(bytes, 2);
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
  EXPECT_EQ(s.WriteData("xyz", 3), 0);  // would run past the caller's bytes
  EXPECT_EQ(s.GetPhysicalStreamLength(), 4);
  EXPECT_EQ(s.WriteData("D", 1), 1);
  EXPECT_EQ(bytes[3], 'D');
  QVStream* clone = s.Clone();
  EXPECT_EQ(clone->GetPosition(), 0);
  EXPECT_EQ(clone->GetChar(), 'a');
  delete clone;

  QVMemoryStream owned(0);
  owned.printf("%s %d", "box", 7);
  EXPECT_EQ(owned.GetStreamLength(), 5);
  void* detached = owned.DetachBuffer();
  EXPECT_EQ(std::string(static_cast<char*>(detached), 5), "box 7");
  EXPECT_EQ(owned.GetPhysicalStreamLength(), 0);
  std::free(detached);
}
