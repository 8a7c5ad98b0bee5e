// The framework's pseudo-random number generator: a subtract-with-borrow
// table of 37 words seeded bit by bit from a 69069 congruential generator
// combined with a shift-register generator, and a uniform variate in [0, 1)
// built from its output words. The generator state is shared by every
// instance; `PRNG` is the one the program uses, seeded from the clock.
// Main thread only (the shared state is not locked).
#pragma once

#include "platform/core/CoreTypes.h"

class URandomLib {
 public:
  static constexpr int kTableWords = 37;
  static constexpr size_t kSaveBytes = 328;

  URandomLib();  // Initialize(0, 0)

  // Seeds the shared table. When either seed is 0, both come from the
  // clock: s seconds, seed1 = s, seed2 = (s >> 16) x (s & 0xFFFF).
  void Initialize(UInt32 seed1, UInt32 seed2);
  // Copies the generator state into the save area; with a path also writes
  // the 328 bytes there (created or truncated). 1, or 0 when the file
  // cannot be opened.
  int SaveStart(const char* path);
  // A single-precision value in [0, 1).
  float Uniform_0_1();

  const UInt8* QuerySaveArea() const { return fSave; }

 private:
  UInt32 NextWord();
  UInt8 NextByte();

  UInt8 fSave[kSaveBytes] = {};
  double fScale63 = 0, fScale31 = 0, fScale7 = 0, fZero = 0;
  UInt32 fShiftSeed = 0;
  UInt32 fState32 = 0;
  UInt16 fState16 = 0;
};

extern URandomLib PRNG;
