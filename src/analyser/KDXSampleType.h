// The analyser's five sample formats and the one conversion between them
// that the rings, their adders and readers, the tracking objects and the
// Fourier sinks share.
//
// Integers meet at a 16-bit two's-complement value: offset binary flips
// its top bit, 8 bits widen by 256 and 16 bits narrow to their high byte.
// To float: 8-bit values over 128, 16-bit over 32768, so unsigned 128 and
// 32768 are 0.0. From float: trunc(x × 128) or trunc(x × 32768), saturated
// to the type, then offset by 128 or 32768 for offset binary; a NaN gives
// the centre. Full-scale values keep their sign in every direction.
// Pure functions; any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "platform/core/CoreTypes.h"

enum KDXSampleType : SInt32 {
  kOffsetBinary8 = 0,     // unsigned 8-bit, 0..255
  kOffsetBinary16 = 1,    // unsigned 16-bit, 0..65535
  kTwosComplement8 = 2,   // signed 8-bit, -128..127
  kTwosComplement16 = 3,  // signed 16-bit, -32768..32767
  kRealSample = 4,        // 32-bit float, -1.0..1.0
};

namespace kdx_sample {

template <class T>
constexpr bool kIsSampleType = std::is_same_v<T, UInt8> || std::is_same_v<T, UInt16> || std::is_same_v<T, SInt8> ||
                               std::is_same_v<T, SInt16> || std::is_same_v<T, float>;

// The value as a 16-bit two's-complement sample (integer types only).
template <class T>
inline int Wide(T x) {
  if constexpr (std::is_same_v<T, UInt8>) return (int(x) - 128) * 256;
  if constexpr (std::is_same_v<T, SInt8>) return int(x) * 256;
  if constexpr (std::is_same_v<T, UInt16>) return int(x) - 32768;
  if constexpr (std::is_same_v<T, SInt16>) return int(x);
}

// A 16-bit two's-complement sample as T (integer types only).
template <class T>
inline T Narrow(int w) {
  if constexpr (std::is_same_v<T, UInt8>) return T((w >> 8) + 128);
  if constexpr (std::is_same_v<T, SInt8>) return T(w >> 8);
  if constexpr (std::is_same_v<T, UInt16>) return T(w + 32768);
  if constexpr (std::is_same_v<T, SInt16>) return T(w);
}

// trunc(x × scale) limited to [lo, hi]; NaN gives 0.
inline int Scaled(float x, double scale, int lo, int hi) {
  const double v = std::trunc(double(x) * scale);
  if (!(v == v)) return 0;
  return v < lo ? lo : (v > hi ? hi : int(v));
}

}  // namespace kdx_sample

// One sample of type From as type To.
template <class To, class From>
inline To KDXConvertSample(From x) {
  static_assert(kdx_sample::kIsSampleType<To> && kdx_sample::kIsSampleType<From>, "not a sample type");
  using namespace kdx_sample;
  if constexpr (std::is_same_v<To, From>) {
    return x;
  } else if constexpr (std::is_same_v<From, float>) {
    if constexpr (std::is_same_v<To, SInt8>) return To(Scaled(x, 128.0, -128, 127));
    if constexpr (std::is_same_v<To, UInt8>) return To(Scaled(x, 128.0, -128, 127) + 128);
    if constexpr (std::is_same_v<To, SInt16>) return To(Scaled(x, 32768.0, -32768, 32767));
    if constexpr (std::is_same_v<To, UInt16>) return To(Scaled(x, 32768.0, -32768, 32767) + 32768);
  } else if constexpr (std::is_same_v<To, float>) {
    return float(Wide(x)) * (1.0f / 32768.0f);
  } else {
    return Narrow<To>(Wide(x));
  }
}

// The sample at element i of memory holding samples of the given type, as
// T; 0 for a type number outside 0 to 4.
template <class T>
inline T KDXReadSample(const void* memory, KDXSampleType type, long i) {
  switch (type) {
    case kOffsetBinary8: return KDXConvertSample<T>(static_cast<const UInt8*>(memory)[i]);
    case kOffsetBinary16: return KDXConvertSample<T>(static_cast<const UInt16*>(memory)[i]);
    case kTwosComplement8: return KDXConvertSample<T>(static_cast<const SInt8*>(memory)[i]);
    case kTwosComplement16: return KDXConvertSample<T>(static_cast<const SInt16*>(memory)[i]);
    case kRealSample: return KDXConvertSample<T>(static_cast<const float*>(memory)[i]);
  }
  return T(0);
}

// Writes v into element i of memory of the given type, converted; nothing
// for a type number outside 0 to 4.
template <class T>
inline void KDXWriteSample(void* memory, KDXSampleType type, long i, T v) {
  switch (type) {
    case kOffsetBinary8: static_cast<UInt8*>(memory)[i] = KDXConvertSample<UInt8>(v); break;
    case kOffsetBinary16: static_cast<UInt16*>(memory)[i] = KDXConvertSample<UInt16>(v); break;
    case kTwosComplement8: static_cast<SInt8*>(memory)[i] = KDXConvertSample<SInt8>(v); break;
    case kTwosComplement16: static_cast<SInt16*>(memory)[i] = KDXConvertSample<SInt16>(v); break;
    case kRealSample: static_cast<float*>(memory)[i] = KDXConvertSample<float>(v); break;
  }
}

// Bits per stored sample of a type: 8, 16 or 32 (0 outside 0 to 4).
inline long KDXSampleTypeBits(KDXSampleType type) {
  switch (type) {
    case kOffsetBinary8: case kTwosComplement8: return 8;
    case kOffsetBinary16: case kTwosComplement16: return 16;
    case kRealSample: return 32;
  }
  return 0;
}
