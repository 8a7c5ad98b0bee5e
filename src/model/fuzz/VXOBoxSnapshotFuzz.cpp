// Fuzz target over a box snapshot block as a box hands it back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/VXOBoxSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UInt32> block((size + 3) / 4);
  if (size != 0) std::memcpy(block.data(), data, size);
  std::vector<uint8_t> stream;
  if (VXOExpandBoxSnapshot(block.data(), block.size(), &stream) == kVXOSnapshotOK && stream.size() != block[0]) {
    __builtin_trap();
  }
  return 0;
}
