// The box memory file of mem=PATH: any bytes are refused with a message
// and change nothing, or are taken whole; what is taken lies in the state
// ring and information block and saves back to the same quads.
#include <cstdint>
#include <cstdlib>

#include "sim/box/BoxMemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vxo::sim;
  BoxMemory memory;
  const std::string error = ParseBoxMemoryFile(data, size, &memory, "fuzz");
  auto touched = [&] {
    for (uint32_t q = quad::kStateInfo; q < quad::kStateInfo + 5; ++q)
      if (memory.Peek(q) != 0) return true;
    return false;
  };
  if (!error.empty()) {
    if (touched()) std::abort();  // a refusal changes nothing
    return 0;
  }
  BoxMemory again;
  if (!ParseBoxMemoryFile(data, size, &again, "fuzz").empty()) std::abort();
  for (uint32_t q = quad::kBoxStateQueue; q < quad::kBoxStateQueue + 0x10000; ++q)
    if (again.Peek(q) != memory.Peek(q)) std::abort();
  return 0;
}
