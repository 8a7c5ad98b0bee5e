// libFuzzer entry for DSP object files: any bytes must give a loader or a
// refusal, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>

#include "hosting/VXOSHARCLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VXOSHARCLoaderFuzzOne(data, size);
  return 0;
}
