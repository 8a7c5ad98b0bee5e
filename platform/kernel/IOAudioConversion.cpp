/*
 * Converts one sample at a time through WordToFloat or FloatToWord; the second loop takes the up
 * to three samples left after the steps of four, and a count of 0 touches nothing.
 */
#include "platform/kernel/IOAudioConversion.h"

#include <cmath>
#include <cstdint>

#include "platform/core/ByteOrder.h"

namespace vxo::kernel {
namespace {

constexpr double kScale = 2147483648.0;  // 2^31

// Divided as a double, which holds any 32-bit word exactly; 0x40000000 gives 0.5.
inline float WordToFloat(const uint8_t* p) { return float(double(int32_t(LoadBE32(p))) / kScale); }

inline void FloatToWord(float f, uint8_t* p) {
  double v = std::floor(double(f) * kScale + 0.5);
  // The negated test also catches NaN, for which every ordered comparison is false.
  if (!(v >= -kScale)) v = std::isnan(v) ? 0.0 : -kScale;  // NaN is silence
  // 1.0 becomes 2147483648 after rounding, one more than an int32_t holds, and is cut to
  // 2147483647.
  if (v > kScale - 1) v = kScale - 1;
  StoreBE32(p, uint32_t(int32_t(int64_t(v))));
}

}  // namespace

void ConvertSwappedInt32ToFloat32(const void* words, float* floats, size_t count) {
  const auto* p = static_cast<const uint8_t*>(words);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    floats[i] = WordToFloat(p + 4 * i);
    floats[i + 1] = WordToFloat(p + 4 * i + 4);
    floats[i + 2] = WordToFloat(p + 4 * i + 8);
    floats[i + 3] = WordToFloat(p + 4 * i + 12);
  }
  for (; i < count; i++) floats[i] = WordToFloat(p + 4 * i);
}

void ConvertFloat32ToSwappedInt32(const float* floats, void* words, size_t count) {
  auto* p = static_cast<uint8_t*>(words);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    FloatToWord(floats[i], p + 4 * i);
    FloatToWord(floats[i + 1], p + 4 * i + 4);
    FloatToWord(floats[i + 2], p + 4 * i + 8);
    FloatToWord(floats[i + 3], p + 4 * i + 12);
  }
  for (; i < count; i++) FloatToWord(floats[i], p + 4 * i);
}

}  // namespace vxo::kernel
