// The box's flash model over its memory's flash region: one 16-bit flash
// word in the low half of each location, erased locations read 0xFFFFFFFF,
// programming can only clear bits, erase works on blocks, and the flash
// command status quad stays non-zero while a command runs (its time on the
// platform clock). Not thread-safe: its box calls it with its lock held.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/box/BoxMemory.h"

namespace vxo::sim {

constexpr uint32_t kFlashBlockLocations = 32768;
constexpr uint32_t kFlashEnd = quad::kFlash + 0x100000;
// Time a command keeps the status quad busy.
constexpr uint64_t kFlashEraseBlockNanos = 20 * 1000000ull;
constexpr uint64_t kFlashProgramWordNanos = 20 * 1000ull;

class BoxFlash {
 public:
  explicit BoxFlash(BoxMemory* memory) : fMemory(memory) {}

  // Erases [location, location + count) (clipped to the flash); busy for
  // blocks x the block time.
  void Erase(uint32_t location, uint32_t count, uint64_t now);
  // Programs 16-bit words at consecutive locations (new = old AND word).
  void Program(uint32_t location, const std::vector<uint16_t>& words, uint64_t now);
  // Brings the status quad up to now: 0 once the running command is done.
  void UpdateStatus(uint64_t now);

  // Test hooks: the status quad never clears; the next count programmed
  // words lose bit 0 (a write that does not verify).
  void SetStatusStuck(bool stuck) { fStuck = stuck; }
  void CorruptNextWords(uint32_t count) { fCorrupt = count; }

 private:
  void Busy(uint64_t until);
  BoxMemory* fMemory;
  uint64_t fBusyUntil = 0;
  bool fStuck = false;
  uint32_t fCorrupt = 0;
};

}  // namespace vxo::sim
