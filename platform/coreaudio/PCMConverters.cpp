#include "platform/coreaudio/PCMConverters.h"

#include <cmath>

namespace {

constexpr float kScale16 = 32768.0f;
constexpr float kScale24 = 8388608.0f;

// Scales, clips and rounds one sample; the clip comes first so that the
// conversion to an integer never leaves its range.
inline SInt32 ToInteger(Float32 x, float scale) {
  float v = x * scale;
  if (!(v == v)) return 0;
  if (v >= scale - 1.0f) return SInt32(scale) - 1;
  if (v <= -scale) return -SInt32(scale);
  return SInt32(std::nearbyintf(v));
}

// Byte k (0 least significant) of a sample of width bytes goes to
// position k (little-endian) or width - 1 - k (big-endian).
template <int width, bool littleEndian>
void FromFloat(const Float32* src, void* dest, unsigned int count, float scale) {
  auto out = static_cast<UInt8*>(dest);
  for (unsigned int i = 0; i < count; ++i, out += width) {
    const UInt32 v = UInt32(ToInteger(src[i], scale));
    for (int k = 0; k < width; ++k) out[littleEndian ? k : width - 1 - k] = UInt8(v >> (8 * k));
  }
}

template <int width, bool littleEndian>
void ToFloat(const void* src, Float32* dest, unsigned int count, float scale) {
  auto in = static_cast<const UInt8*>(src);
  for (unsigned int i = 0; i < count; ++i, in += width) {
    UInt32 v = 0;
    for (int k = 0; k < width; ++k) v |= UInt32(in[littleEndian ? k : width - 1 - k]) << (8 * k);
    // Sign-extend from the sample's top bit.
    const SInt32 s = SInt32(v << (32 - 8 * width)) >> (32 - 8 * width);
    dest[i] = Float32(s) / scale;
  }
}

constexpr bool kLE = kPCMNativeIsLittleEndian;

}  // namespace

void Float32ToNativeInt16(const Float32* src, void* dest, unsigned int count) {
  FromFloat<2, kLE>(src, dest, count, kScale16);
}
void Float32ToSwapInt16(const Float32* src, void* dest, unsigned int count) {
  FromFloat<2, !kLE>(src, dest, count, kScale16);
}
void Float32ToNativeInt24(const Float32* src, void* dest, unsigned int count) {
  FromFloat<3, kLE>(src, dest, count, kScale24);
}
void Float32ToSwapInt24(const Float32* src, void* dest, unsigned int count) {
  FromFloat<3, !kLE>(src, dest, count, kScale24);
}

void NativeInt16ToFloat32(const void* src, Float32* dest, unsigned int count) {
  ToFloat<2, kLE>(src, dest, count, kScale16);
}
void SwapInt16ToFloat32(const void* src, Float32* dest, unsigned int count) {
  ToFloat<2, !kLE>(src, dest, count, kScale16);
}
void NativeInt24ToFloat32(const void* src, Float32* dest, unsigned int count) {
  ToFloat<3, kLE>(src, dest, count, kScale24);
}
void SwapInt24ToFloat32(const void* src, Float32* dest, unsigned int count) {
  ToFloat<3, !kLE>(src, dest, count, kScale24);
}
