// The PCM sample converters, bit for bit: scaling, rounding of halves to
// even, clipping, NaN, both byte orders, and the way back to floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/coreaudio/PCMConverters.h"

namespace {

struct Case {
  Float32 in;
  SInt32 out16;
  SInt32 out24;
};

const Case kCases[] = {
    {0.0f, 0, 0},
    {0.5f, 16384, 4194304},
    {-0.5f, -16384, -4194304},
    {-1.0f, -32768, -8388608},
    {1.0f, 32767, 8388607},  // full scale clips to the largest value
    {1.5f, 32767, 8388607},
    {-2.0f, -32768, -8388608},
    {0.5f / 32768.0f, 0, 128},             // half a 16-bit step: to even
    {1.5f / 32768.0f, 2, 384},             // one and a half: to even
    {-1.5f / 32768.0f, -2, -384},
    {2.5f / 8388608.0f, 0, 2},             // two and a half 24-bit steps
    {0.7f, 22938, 5872026},                 // 22937.6, and 5872025.5 to even
    {32767.4f / 32768.0f, 32767, 8388454},  // 32767.4 clips; 8388454.5 to even
    {std::numeric_limits<Float32>::quiet_NaN(), 0, 0},
    {std::numeric_limits<Float32>::infinity(), 32767, 8388607},
    {-std::numeric_limits<Float32>::infinity(), -32768, -8388608},
};

std::vector<UInt8> Bytes(SInt32 v, int width, bool littleEndian) {
  std::vector<UInt8> b(width);
  for (int k = 0; k < width; ++k) b[littleEndian ? k : width - 1 - k] = UInt8(UInt32(v) >> (8 * k));
  return b;
}

TEST(PCMConverters, FloatsBecomeIntegersInBothByteOrders) {
  const bool le = kPCMNativeIsLittleEndian;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    UInt8 out[3] = {};
    Float32ToNativeInt16(&c.in, out, 1);
    EXPECT_EQ(std::vector<UInt8>(out, out + 2), Bytes(c.out16, 2, le));
    Float32ToSwapInt16(&c.in, out, 1);
    EXPECT_EQ(std::vector<UInt8>(out, out + 2), Bytes(c.out16, 2, !le));
    Float32ToNativeInt24(&c.in, out, 1);
    EXPECT_EQ(std::vector<UInt8>(out, out + 3), Bytes(c.out24, 3, le));
    Float32ToSwapInt24(&c.in, out, 1);
    EXPECT_EQ(std::vector<UInt8>(out, out + 3), Bytes(c.out24, 3, !le));
  }
}

TEST(PCMConverters, IntegersBecomeFloatsAndPackedRunsStayAligned) {
  // A run of samples: each lands in its own place, the 24-bit ones packed.
  const Float32 in[4] = {0.25f, -0.75f, -1.0f, 0.999f};
  UInt8 b16[8], s16[8], b24[12], s24[12];
  Float32ToNativeInt16(in, b16, 4);
  Float32ToSwapInt16(in, s16, 4);
  Float32ToNativeInt24(in, b24, 4);
  Float32ToSwapInt24(in, s24, 4);
  Float32 back[4];
  NativeInt16ToFloat32(b16, back, 4);
  EXPECT_EQ(back[0], 0.25f);
  EXPECT_EQ(back[1], -0.75f);
  EXPECT_EQ(back[2], -1.0f);
  EXPECT_EQ(back[3], std::nearbyint(0.999 * 32768) / 32768.0f);
  SwapInt16ToFloat32(s16, back, 4);
  EXPECT_EQ(back[1], -0.75f);
  NativeInt24ToFloat32(b24, back, 4);
  EXPECT_EQ(back[0], 0.25f);
  EXPECT_EQ(back[2], -1.0f);
  EXPECT_EQ(back[3], Float32(std::nearbyint(0.999f * 8388608.0f)) / 8388608.0f);
  SwapInt24ToFloat32(s24, back, 4);
  EXPECT_EQ(back[1], -0.75f);

  // Division, not multiplication by a rounded reciprocal: every value exact.
  const UInt8 largest16[2] = {0xFF, 0x7F};  // 32767 little-endian
  const UInt8 smallest24[3] = {0x80, 0x00, 0x00};  // -8388608 big-endian
  Float32 f = 0;
  (kPCMNativeIsLittleEndian ? NativeInt16ToFloat32 : SwapInt16ToFloat32)(largest16, &f, 1);
  EXPECT_EQ(f, 32767.0f / 32768.0f);
  (kPCMNativeIsLittleEndian ? SwapInt24ToFloat32 : NativeInt24ToFloat32)(smallest24, &f, 1);
  EXPECT_EQ(f, -1.0f);
}

}  // namespace
