// What a DAW hands the plug-in back: the state's chunk records, and the
// parameter chunk's values, on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/aax/AAX_CEffectParameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vxo::aax::ChunkRecord> records;
  if (vxo::aax::ReadChunkRecords(data, size, &records)) {
    if (vxo::aax::WriteChunkRecords(records) != std::vector<uint8_t>(data, data + size)) __builtin_trap();
    for (const auto& r : records) {
      AAX_CChunkDataParser parser;
      if (parser.LoadChunk(r.bytes.data(), r.bytes.size()) && parser.GetChunkData() != r.bytes) __builtin_trap();
    }
  }
  AAX_CChunkDataParser parser;
  parser.LoadChunk(data, size);
  return 0;
}
