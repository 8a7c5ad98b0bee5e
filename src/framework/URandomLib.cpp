#include "framework/URandomLib.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "platform/core/Clock.h"

namespace {

constexpr int kWords = URandomLib::kTableWords;
constexpr int kShortLag = 24;  // x[n] = x[n-24] - x[n-37] - borrow

// The shared generator state.
UInt32 Ultra_SWB[kWords];
UInt32 Ultra_FSR[kWords];
UInt32 Ultra_seed1;
UInt32 Ultra_brw;
// The output words: one table's worth, read byte by byte.
UInt8 gOutput[4 * kWords];
const UInt8* Ultra_ptr = gOutput;
SInt16 Ultra_byt;

// One table's worth of output: the subtract-with-borrow step over the table,
// each new word plus the next congruential value (which breaks up the lattice
// structure of either generator alone).
void Refill() {
  for (int i = 0; i < kWords; ++i) {
    const UInt64 a = Ultra_SWB[(i + kWords - kShortLag) % kWords];
    const UInt64 d = a - UInt64(Ultra_SWB[i]) - Ultra_brw;
    Ultra_brw = UInt32(d >> 63);  // went below zero
    Ultra_SWB[i] = UInt32(d);
    Ultra_seed1 = Ultra_seed1 * 69069u + 1u;
    vxo::StoreBE32(gOutput + 4 * i, Ultra_SWB[i] + Ultra_seed1);
  }
  Ultra_ptr = gOutput;
  Ultra_byt = SInt16(sizeof gOutput);
}

}  // namespace

URandomLib PRNG;

URandomLib::URandomLib() { Initialize(0, 0); }

void URandomLib::Initialize(UInt32 seed1, UInt32 seed2) {
  if (seed1 == 0 || seed2 == 0) {
    const UInt32 s = UInt32(vxo::clock::WallSeconds());
    seed1 = s;
    seed2 = (s >> 16) * (s & 0xFFFF);
  }
  UInt32 x = seed1, y = seed2;
  for (UInt32& word : Ultra_SWB) {
    word = 0;
    for (int bit = 0; bit < 32; ++bit) {
      x *= 69069u;
      y ^= y >> 15;
      y ^= y << 17;
      word = (word >> 1) | ((x ^ y) & 0x80000000u);
    }
  }
  Ultra_seed1 = x;
  fShiftSeed = y;
  fScale63 = std::ldexp(1.0, -63);
  fScale31 = std::ldexp(1.0, -31);
  fScale7 = std::ldexp(1.0, -7);
  fZero = 0;
  Ultra_brw = 0;
  Ultra_byt = 0;
  Ultra_ptr = gOutput;
  SaveStart(nullptr);
}

int URandomLib::SaveStart(const char* path) {
  UInt8* p = fSave;
  std::memcpy(p, &fZero, 8);
  p += 8;
  for (UInt32 w : Ultra_FSR) vxo::StoreBE32(p, w), p += 4;
  for (UInt32 w : Ultra_SWB) vxo::StoreBE32(p, w), p += 4;
  vxo::StoreBE32(p, Ultra_brw), p += 4;
  vxo::StoreBE32(p, Ultra_seed1), p += 4;
  vxo::StoreBE32(p, fShiftSeed), p += 4;
  vxo::StoreBE32(p, fState32), p += 4;
  vxo::StoreBE16(p, UInt16(Ultra_byt)), p += 2;
  vxo::StoreBE16(p, fState16), p += 2;
  vxo::StoreBE32(p, UInt32(Ultra_ptr - gOutput)), p += 4;  // an offset: addresses mean nothing in a file
  if (!path) return 1;
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  const bool ok = std::fwrite(fSave, 1, kSaveBytes, f) == kSaveBytes;
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

UInt32 URandomLib::NextWord() {
  if (Ultra_byt < 4) Refill();  // a partial word left at the end is dropped
  const UInt32 w = vxo::LoadBE32(Ultra_ptr);
  Ultra_ptr += 4;
  Ultra_byt -= 4;
  return w;
}

UInt8 URandomLib::NextByte() {
  if (Ultra_byt < 1) Refill();
  const UInt8 b = *Ultra_ptr++;
  Ultra_byt -= 1;
  return b;
}

float URandomLib::Uniform_0_1() {
  const UInt32 w = NextWord() & 0x7FFFFFFFu;
  double r;
  if (w > 0xFFFFFFu) {
    r = w * fScale31;
  } else {
    double scale = fScale31;
    UInt32 b;
    do {
      b = NextByte() & 0x7Fu;
      scale *= fScale7;
    } while (b == 0);
    r = double(w | (b << 24)) * scale;
  }
  const float f = float(r);
  return f < 1.0f ? f : std::nextafter(1.0f, 0.0f);  // rounding to single precision must not reach 1
}
