// The audio family's PCM conversion routines between big-endian signed
// 32-bit words and 32-bit floats (full scale 2^31 <-> 1.0), four samples a
// step. Float to word: value x 2^31 + 0.5, rounded down, saturated. Pure;
// any thread; they allocate nothing.
#pragma once

#include <cstddef>

namespace vxo::kernel {
void ConvertSwappedInt32ToFloat32(const void* words, float* floats, size_t count);
void ConvertFloat32ToSwappedInt32(const float* floats, void* words, size_t count);
}  // namespace vxo::kernel
