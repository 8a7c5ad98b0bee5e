// The audio system's PCM sample converters between 32-bit floats (full
// scale 1.0) and signed 16- or 24-bit integers, in the machine's byte
// order ("Native") or the other ("Swap"). To integers: times 32768 or
// 8388608, rounded to the nearest integer (halves to even) and clipped to
// the integer's range; NaN gives 0. To floats: divided by 32768 or 8388608.
// 24-bit samples are 3 bytes each, packed. Plain functions over caller
// buffers: any thread, no allocation, real-time safe.
#pragma once

#include "platform/core/CoreTypes.h"

void Float32ToNativeInt16(const Float32* src, void* dest, unsigned int count);
void Float32ToSwapInt16(const Float32* src, void* dest, unsigned int count);
void Float32ToNativeInt24(const Float32* src, void* dest, unsigned int count);
void Float32ToSwapInt24(const Float32* src, void* dest, unsigned int count);

void NativeInt16ToFloat32(const void* src, Float32* dest, unsigned int count);
void SwapInt16ToFloat32(const void* src, Float32* dest, unsigned int count);
void NativeInt24ToFloat32(const void* src, Float32* dest, unsigned int count);
void SwapInt24ToFloat32(const void* src, Float32* dest, unsigned int count);

// The form the readers keep: count samples from src into count floats.
typedef void (*PCMToFloat32Proc)(const void* src, Float32* dest, unsigned int count);
// And the writers': count floats into count samples at dest.
typedef void (*Float32ToPCMProc)(const Float32* src, void* dest, unsigned int count);

// Whether this machine stores numbers least significant byte first.
constexpr bool kPCMNativeIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
