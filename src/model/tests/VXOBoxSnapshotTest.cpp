/*
 * Packs byte streams into blocks of 32-bit words and back, in memory and through a box, and checks
 * each direction against input it must refuse. VXOBuildBoxSnapshot compresses a stream behind a
 * word 0 that holds its length, VXOWriteBoxSnapshot puts the block into the box with a stamp, and
 * VXOReadBoxSnapshot fetches and expands it again. The box round trip needs a started library and
 * so runs on the fixture; the other tests work on plain buffers. Output buffers are filled
 * beforehand where a refusal must leave them alone.
 */
#include "model/VXOBoxSnapshot.h"

#include <cstdio>
#include <random>

#include "../../boxaccess/tests/VXOLibraryFixture.h"
#include "boxaccess/VXOBoxState.h"
#include "sim/box/Box.h"

namespace {

// The phrase is 31 characters with its last space, so i % 31 never reaches the terminating zero.
// Its repetition is what makes the stream compress well.
std::vector<uint8_t> TextStream(size_t length) {
  std::vector<uint8_t> s(length);
  for (size_t i = 0; i < length; ++i) s[i] = uint8_t("mixer strip gain pan mute solo "[i % 31]);
  return s;
}

TEST(BoxSnapshotTest, StampIsSecondsShiftedOverMilliseconds) {
  // Milliseconds are cut off, not rounded: .1239 s gives 123. The low 12 bits hold up to 4095, so
  // 999 at most never reaches the seconds.
  EXPECT_EQ(VXOSnapshotStampFrom(1700000000.1239), (UInt64(1700000000) << 12) | 123);
  EXPECT_EQ(VXOSnapshotStampFrom(1700000000.9999), (UInt64(1700000000) << 12) | 999);
  EXPECT_EQ(VXOSnapshotStampFrom(0.0), 0u);
}

// Word 0 is the stream's length; the rest decompresses to the stream; the
// block has (compressed + 3) / 4 + 1 words. Checked by zlib itself in
// Python, from the block as the box holds it.
TEST_F(LibraryTest, SnapshotGoesIntoTheBoxAndComesBackAsTheStream) {
  Start("TRV-8:1");
  ASSERT_TRUE(ServeUntil(1));
  auto& box = *machine.boxes[0];
  const std::vector<uint8_t> stream = TextStream(100000);
  std::vector<UInt32> block;
  ASSERT_EQ(VXOBuildBoxSnapshot(stream.data(), stream.size(), &block), kVXOSnapshotOK);
  EXPECT_EQ(block[0], 100000u);
  EXPECT_LT(block.size(), 1000u);  // text compresses
  const UInt64 stamp = VXOSnapshotStampFrom(1765800000.25);
  ASSERT_EQ(VXOWriteBoxSnapshot(0, stamp, block), 0);
  // The block's position is taken from the information block, since the test does not know
  // beforehand where the write puts it.
  const UInt32 at = box.Quad(vxo::boxaccess::quad::kStateInfo + 1);
  std::vector<UInt32> info;
  for (UInt32 i = 0; i < 5; ++i) info.push_back(box.Quad(vxo::boxaccess::quad::kStateInfo + i));
  // Five words in this order: tag, position of the block, its length in words, low half of the
  // stamp, high half.
  EXPECT_EQ(info, (std::vector<UInt32>{'snap', at, UInt32(block.size()), UInt32(stamp), UInt32(stamp >> 32)}));

  const std::string path = TempPath("snapshot.block");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (UInt32 i = 0; i < block.size(); ++i) {
      const UInt32 w = box.Quad(at + i);  // host order, as the console lays it out
      std::fwrite(&w, 4, 1, f);
    }
    std::fclose(f);
  }
  // A decompressobj stops at the end of the zlib data and leaves the padding in unused_data, which
  // gives the compressed size c. With c = 401 the block would have (401 + 3) / 4 + 1 = 102 words.
  const std::string check =
      "/usr/bin/python3 -c \"import sys,zlib,struct;b=open(sys.argv[1],'rb').read();"
      "n=struct.unpack('=I',b[:4])[0];d=zlib.decompressobj();s=d.decompress(b[4:]);"
      "assert d.eof and n==len(s)==100000 and s[:31]==b'mixer strip gain pan mute solo ',(n,len(s));"
      "c=len(b[4:])-len(d.unused_data);assert (c+3)//4+1==len(b)//4,(c,len(b))\" " + path;
  EXPECT_EQ(std::system(check.c_str()), 0);
  std::remove(path.c_str());

  UInt32 length = 0;
  UInt64 stored = 0;
  ASSERT_EQ(VXOGetBoxStateInfo(0, &length, &stored), 0);
  EXPECT_EQ(stored, stamp);
  std::vector<uint8_t> back;
  ASSERT_EQ(VXOReadBoxSnapshot(0, length, &back), kVXOSnapshotOK);
  EXPECT_EQ(back, stream);

  // A box whose information block has no 'snap': the read fails, the
  // caller's stream stays.
  box.SetQuad(vxo::boxaccess::quad::kStateInfo, 0);
  EXPECT_EQ(VXOReadBoxSnapshot(0, length, &back), kVXOErrInvalidParameter);
  EXPECT_EQ(back, stream);
}

// Sizes from a box are bounded and a block must expand to exactly word 0.
TEST(BoxSnapshotTest, MalformedBlocksAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> stream = TextStream(5000);
  std::vector<UInt32> good;
  ASSERT_EQ(VXOBuildBoxSnapshot(stream.data(), stream.size(), &good), kVXOSnapshotOK);
  std::vector<std::vector<UInt32>> bad;
  // Every proper prefix of the good block, from no words at all to just the last word missing.
  for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + long(n));
  for (UInt32 word0 : {4999u, 5001u, 0u, kVXOSnapshotMaxStreamBytes + 1, 0xFFFFFFFFu}) {
    bad.push_back(good);
    bad.back()[0] = word0;
  }
  // One bit is flipped in every third word from word 1 on. Word 0 stays right, so the refusal has
  // to come from the compressed data, which zlib closes with an Adler-32 checksum.
  for (size_t i = 1; i < good.size(); i += 3) {
    bad.push_back(good);
    bad.back()[i] ^= 0x00100000u;
  }
  bad.push_back(good);
  // The zeros added here are only padding behind valid data, which is allowed as such, so the
  // length limit alone can refuse this block.
  bad.back().resize(kVXOSnapshotMaxQuads + 1);  // longer than the ring
  const std::vector<uint8_t> before = {1, 2, 3};
  for (size_t i = 0; i < bad.size(); ++i) {
    std::vector<uint8_t> out = before;
    EXPECT_EQ(VXOExpandBoxSnapshot(bad[i].data(), bad[i].size(), &out), kVXOSnapshotMalformed) << i;
    EXPECT_EQ(out, before) << i;
  }
  std::vector<uint8_t> out;
  ASSERT_EQ(VXOExpandBoxSnapshot(good.data(), good.size(), &out), kVXOSnapshotOK);
  EXPECT_EQ(out, stream);
  // Trailing padding behind the compressed data is allowed.
  good.push_back(0xABCDABCD);
  EXPECT_EQ(VXOExpandBoxSnapshot(good.data(), good.size(), &out), kVXOSnapshotOK);
}

TEST(BoxSnapshotTest, AStreamThatWouldOverflowTheRingIsRefused) {
  std::vector<uint8_t> noise(300000);
  // The fixed seed gives the same bytes on each run. Random bytes do not shrink, so the block
  // would need about 300000 / 4 = 75000 words.
  std::mt19937 random(7);
  for (uint8_t& b : noise) b = uint8_t(random());
  std::vector<UInt32> block = {1, 2};
  EXPECT_EQ(VXOBuildBoxSnapshot(noise.data(), noise.size(), &block), kVXOSnapshotTooLarge);
  EXPECT_EQ(block, (std::vector<UInt32>{1, 2}));
  EXPECT_EQ(VXOWriteBoxSnapshot(0, 0, std::vector<UInt32>(kVXOSnapshotMaxQuads + 1)), kVXOSnapshotTooLarge);
  std::vector<UInt32> empty;
  // An empty stream may come with a null pointer. It still makes a valid block, and expanding that
  // clears the 9 put into out.
  ASSERT_EQ(VXOBuildBoxSnapshot(nullptr, 0, &empty), kVXOSnapshotOK);
  std::vector<uint8_t> out = {9};
  ASSERT_EQ(VXOExpandBoxSnapshot(empty.data(), empty.size(), &out), kVXOSnapshotOK);
  EXPECT_TRUE(out.empty());
}

}  // namespace
