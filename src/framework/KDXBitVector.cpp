/*
 * Keeps bits in a heap array of 32-bit words owned by the object. Setting, clearing and reading
 * share one index split and one bounds check against fLengthInQuanta.
 */
#include "framework/KDXBitVector.h"

#include <cstring>

KDXBitVector::KDXBitVector(UInt32 bits, UInt32 fillWord)
    : fQuanta(new UInt32[WordsFor(bits)]), fLengthInQuanta(WordsFor(bits)) {
  for (UInt32 i = 0; i < fLengthInQuanta; ++i) fQuanta[i] = fillWord;
}

KDXBitVector::KDXBitVector(UInt32 bits, const UInt32* words)
    : fQuanta(new UInt32[WordsFor(bits)]), fLengthInQuanta(WordsFor(bits)) {
  if (fLengthInQuanta > 0) std::memcpy(fQuanta, words, fLengthInQuanta * sizeof(UInt32));
}

KDXBitVector::~KDXBitVector() { delete[] fQuanta; }

void KDXBitVector::SetLength(UInt32 bits) {
  UInt32 words = WordsFor(bits);
  // Going from 40 to 60 bits stays at two words, so nothing changes and bits 40 to 59 keep what
  // they held.
  if (words == fLengthInQuanta) return;
  UInt32* fresh = new UInt32[words];
  UInt32 common = words < fLengthInQuanta ? words : fLengthInQuanta;
  for (UInt32 i = 0; i < words; ++i) fresh[i] = i < common ? fQuanta[i] : 0;
  delete[] fQuanta;
  fQuanta = fresh;
  fLengthInQuanta = words;
}

void KDXBitVector::SetBit(UInt32 index) {
  // Index 37 gives word 1 and mask 1 << 5; with a single word stored it would be ignored.
  if (index / 32 < fLengthInQuanta) fQuanta[index / 32] |= UInt32(1) << (index % 32);
}

void KDXBitVector::ResetBit(UInt32 index) {
  if (index / 32 < fLengthInQuanta) fQuanta[index / 32] &= ~(UInt32(1) << (index % 32));
}

int KDXBitVector::GetBit(UInt32 index) const {
  if (index / 32 >= fLengthInQuanta) return 0;
  return (fQuanta[index / 32] >> (index % 32)) & 1;
}

void KDXBitVector::SetBitState(UInt32 index, int state) {
  if (state != 0)
    SetBit(index);
  else
    ResetBit(index);
}
