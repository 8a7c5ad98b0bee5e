/*
 * Plays flash erases and programming on the box's memory: an erase sets locations to all ones, and
 * programming can only clear bits, so rewriting needs an erase first. Both raise the status word,
 * which UpdateStatus drops once the busy time has passed.
 */
#include "sim/box/BoxFlash.h"

#include <algorithm>

namespace vxo::sim {

void BoxFlash::Busy(uint64_t until) {
  fBusyUntil = std::max(fBusyUntil, until);
  fMemory->Poke(block::kFlashStatus, 1);
}

void BoxFlash::UpdateStatus(uint64_t now) {
  if (fStuck) {
    fMemory->Poke(block::kFlashStatus, 1);
  } else if (now >= fBusyUntil) {
    fMemory->Poke(block::kFlashStatus, 0);
  }
}

void BoxFlash::Erase(uint32_t location, uint32_t count, uint64_t now) {
  if (location < quad::kFlash || location >= kFlashEnd) return;
  const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(location) + count, kFlashEnd));
  for (uint32_t q = location; q < end; ++q) fMemory->Poke(q, 0xFFFFFFFF);
  const uint64_t blocks = (uint64_t(count) + kFlashBlockLocations - 1) / kFlashBlockLocations;
  Busy(now + std::max<uint64_t>(blocks, 1) * kFlashEraseBlockNanos);
}

void BoxFlash::Program(uint32_t location, const std::vector<uint16_t>& words, uint64_t now) {
  for (size_t i = 0; i < words.size(); ++i) {
    const uint64_t q = uint64_t(location) + i;
    if (q < quad::kFlash || q >= kFlashEnd) continue;
    uint16_t w = words[i];
    if (fCorrupt > 0) {
      // Each count spoils one word by clearing bit 0, or bit 1 when bit 0 was already clear: 5
      // becomes 4, and 6 becomes 4.
      --fCorrupt;
      w &= 0xFFFE;
      if (w == words[i]) w = uint16_t(w & 0xFFFD);
    }
    fMemory->Poke(uint32_t(q), fMemory->Peek(uint32_t(q)) & w);
  }
  Busy(now + words.size() * kFlashProgramWordNanos);
}

}  // namespace vxo::sim
