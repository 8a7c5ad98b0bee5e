#include "boxaccess/KDXHistoQuadCompressor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The image as bytes: byte 4w + j is bits 8j to 8j + 7 of word w.
std::vector<UInt8> ImageBytes(const KDXHistoQuadCompressor& c) {
  std::vector<UInt8> out;
  const UInt32* words = c.QueryCompressedData();
  for (long w = 0; w < c.QueryCompressedSize(); ++w)
    for (int j = 0; j < 4; ++j) out.push_back(UInt8(words[w] >> (8 * j)));
  return out;
}

std::vector<UInt8> Compress(const std::vector<UInt32>& in) {
  KDXHistoQuadCompressor c(long(in.size()), in.data());
  return ImageBytes(c);
}

std::vector<UInt32> Expand(const std::vector<UInt8>& image, size_t capacity, OSStatus* err) {
  std::vector<UInt32> out(capacity + 1, 0xDEADBEEF);
  size_t n = 12345;
  *err = KDXHistoQuadExpand(image.data(), image.size(), out.data(), capacity, &n);
  out.resize(*err == noErr ? n : 0);
  return out;
}

UInt32 TagOf(const std::vector<UInt8>& image, size_t k) {
  const size_t tagArea = 8 + 4 * size_t(image[2] | (image[3] << 8));
  const size_t unit = tagArea + 2 * (k / 8);
  return ((image[unit] | (image[unit + 1] << 8)) >> (2 * (k % 8))) & 3;
}

// Header, table, tags and the data bytes the tags call for.
size_t ExactLength(const std::vector<UInt8>& image, size_t n) {
  size_t length = 8 + 4 * size_t(image[2] | (image[3] << 8)) + 2 * (n / 8) + 2;
  for (size_t k = 0; k < n; ++k) length += std::vector<size_t>{0, 1, 2, 4}[TagOf(image, k)];
  return length;
}

}  // namespace

TEST(KDXHistoQuadCompressor, EncodesTheReferenceImage) {
  const std::vector<UInt32> in = {5, 5, 5, 0, 7};
  KDXHistoQuadCompressor c(5, in.data());
  EXPECT_EQ(c.QueryCompressedSize(), 6);
  const std::vector<UInt8> want = {
      0, 0, 1, 0,           // 0, T = 1
      5, 0, 0, 0,           // n = 5
      5, 0, 0, 0,           // the table: {5}
      0x15, 0x03,           // tags 1, 1, 1, 0, 3
      0, 0, 0, 7, 0, 0, 0,  // indices 0, 0, 0, then 7 raw
      0, 0, 0,              // padding to the sixth word
  };
  EXPECT_EQ(ImageBytes(c), want);
  EXPECT_EQ(c.QueryCompressedData()[3], 0x00000315u);
}

TEST(KDXHistoQuadCompressor, TableAndTagChoices) {
  // Only zeros: no table, all tags 0, no data.
  std::vector<UInt8> zeros = Compress(std::vector<UInt32>(16, 0));
  EXPECT_EQ(zeros, (std::vector<UInt8>{0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // A value seen exactly twice goes raw both times.
  std::vector<UInt8> twice = Compress({9, 9});
  EXPECT_EQ(twice[2], 0);
  EXPECT_EQ(TagOf(twice, 0), 3u);
  EXPECT_EQ(TagOf(twice, 1), 3u);

  // 300 values three times each: ranks 256 to 299 take two-byte indices.
  std::vector<UInt32> in;
  for (UInt32 v = 1; v <= 300; ++v)
    for (int i = 0; i < 3; ++i) in.push_back(v);
  std::vector<UInt8> img = Compress(in);
  EXPECT_EQ(img[2] | (img[3] << 8), 300);
  for (size_t k = 0; k < in.size(); ++k) {
    // equal counts are ranked by value, so value v has rank v - 1
    EXPECT_EQ(TagOf(img, k), in[k] - 1 < 256 ? 1u : 2u) << k;
  }
}

TEST(KDXHistoQuadCompressor, RoundTrips) {
  std::mt19937 rng(7);
  std::vector<std::vector<UInt32>> inputs = {
      {},
      {0},
      {0xFFFFFFFF},
      std::vector<UInt32>(8, 0),   // n a multiple of 8: the extra tag unit
      std::vector<UInt32>(1000, 0x12345678),
  };
  {
    std::vector<UInt32> distinct(777);
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = UInt32(i * 2654435761u) | 1;
    inputs.push_back(distinct);
  }
  for (size_t n : {1u, 7u, 9u, 100u, 4096u}) {  // packet-log-like: few values, many repeats
    std::vector<UInt32> v(n);
    for (auto& q : v) q = (rng() % 4 == 0) ? 0 : 0x40000 + rng() % 600;
    inputs.push_back(v);
  }
  {
    // More frequent values than the 16-bit table holds: the rarest go raw.
    std::vector<UInt32> v;
    for (UInt32 x = 1; x <= kHistoQuadMaxTableEntries + 50; ++x)
      for (int i = 0; i < 3; ++i) v.push_back(x);
    v.push_back(1);  // one value more frequent than the rest heads the table
    inputs.push_back(v);
  }
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.size());
    const std::vector<UInt8> image = Compress(in);
    OSStatus err;
    EXPECT_EQ(Expand(image, in.size(), &err), in);
    EXPECT_EQ(err, noErr);
    // The exact byte length, without the padding to a word, reads as well.
    const std::vector<UInt8> exact(image.begin(), image.begin() + ExactLength(image, in.size()));
    EXPECT_EQ(Expand(exact, in.size(), &err), in);
    EXPECT_EQ(image.size() - exact.size(), (4 - exact.size() % 4) % 4);
  }
  const auto& big = inputs.back();
  const std::vector<UInt8> image = Compress(big);
  EXPECT_EQ(image[2] | (image[3] << 8), int(kHistoQuadMaxTableEntries));
  EXPECT_EQ(TagOf(image, big.size() - 2), 3u);  // the last of the rarest
}

TEST(KDXHistoQuadCompressor, ExpandBoundsOutputByCapacity) {
  const std::vector<UInt8> image = Compress({5, 5, 5, 0, 7});
  OSStatus err;
  EXPECT_EQ(Expand(image, 5, &err).size(), 5u);
  std::vector<UInt32> out(4, 0xAAAAAAAA);
  size_t n = 0;
  EXPECT_EQ(KDXHistoQuadExpand(image.data(), image.size(), out.data(), 4, &n), kKDXHistoQuadOutputTooSmallErr);
  EXPECT_EQ(n, 5u);  // the caller learns how much room the image needs
  EXPECT_EQ(out, std::vector<UInt32>(4, 0xAAAAAAAA));
  EXPECT_EQ(KDXHistoQuadExpand(image.data(), image.size(), out.data(), 4, nullptr), paramErr);
  EXPECT_EQ(KDXHistoQuadExpand(nullptr, 8, out.data(), 4, &n), paramErr);
}

TEST(KDXHistoQuadCompressor, ExpandRefusesMalformedImages) {
  // {5, 5, 5, 0, 7}: T = 1, tags at 12, data at 14, 21 bytes.
  const std::vector<UInt8> good = {0, 0, 1, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0x15, 0x03, 0, 0, 0, 7, 0, 0, 0};
  auto with = [&](size_t at, UInt8 byte) {
    auto b = good;
    b[at] = byte;
    return b;
  };
  auto cut = [&](size_t length) { return std::vector<UInt8>(good.begin(), good.begin() + length); };
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    OSStatus err;
  } cases[] = {
      {"empty", {}, kKDXHistoQuadMalformedImageErr},
      {"header cut short", cut(7), kKDXHistoQuadMalformedImageErr},
      {"first half-word not 0", with(1, 1), kKDXHistoQuadMalformedImageErr},
      {"table beyond the bytes", with(3, 0xFF), kKDXHistoQuadMalformedImageErr},
      {"tags beyond the bytes", cut(13), kKDXHistoQuadMalformedImageErr},
      {"index beyond the table", with(14, 1), kKDXHistoQuadMalformedImageErr},
      {"two-byte index beyond the table",
       [&] {
         auto b = with(12, 0x16);  // quadlet 0 takes tag 2: index 0x0100
         b[15] = 1;
         return b;
       }(),
       kKDXHistoQuadMalformedImageErr},
      {"raw value cut short", cut(20), kKDXHistoQuadMalformedImageErr},
      {"short index with no byte left", cut(14), kKDXHistoQuadMalformedImageErr},
      {"more than padding after the data",
       [&] {
         auto b = good;
         b.resize(good.size() + 4, 0);
         return b;
       }(),
       kKDXHistoQuadMalformedImageErr},
      {"count above the output", with(4, 200), kKDXHistoQuadOutputTooSmallErr},
      {"count near 2^32", with(7, 0xFF), kKDXHistoQuadOutputTooSmallErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OSStatus err;
    Expand(c.bytes, 16, &err);
    EXPECT_EQ(err, c.err);
  }
  // Every cut of the data is caught.
  for (size_t n = 0; n < good.size(); ++n) {
    OSStatus err;
    Expand(cut(n), 16, &err);
    EXPECT_NE(err, noErr) << "cut to " << n;
  }
}
