// A set of bits stored in 32-bit words (bit i is bit i mod 32 of word i / 32,
// bit 0 the least significant). Bounds are whole words: set and reset beyond
// the words are ignored, reads there give 0. Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

class KDXBitVector {
 public:
  // Every word set to fillWord (0 clears all bits, 0xFFFFFFFF sets all).
  KDXBitVector(UInt32 bits, UInt32 fillWord);
  KDXBitVector(UInt32 bits, int fillWord) : KDXBitVector(bits, UInt32(fillWord)) {}
  // Copies the words the length needs from words.
  KDXBitVector(UInt32 bits, const UInt32* words);
  KDXBitVector(const KDXBitVector&) = delete;
  KDXBitVector& operator=(const KDXBitVector&) = delete;
  ~KDXBitVector();

  // Changes the storage only when the number of words changes; added words are zero.
  void SetLength(UInt32 bits);

  void SetBit(UInt32 index);
  void ResetBit(UInt32 index);
  int GetBit(UInt32 index) const;
  void SetBitState(UInt32 index, int state);

  const UInt32* GetQuanta() const { return fQuanta; }
  UInt32* GetQuanta() { return fQuanta; }
  UInt32 GetLengthInQuanta() const { return fLengthInQuanta; }

  static UInt32 WordsFor(UInt32 bits) { return bits / 32 + (bits % 32 != 0 ? 1 : 0); }

 private:
  UInt32* fQuanta;
  UInt32 fLengthInQuanta;
};
