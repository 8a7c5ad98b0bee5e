// The front-process record another program wrote: any bytes give a pid
// or a refusal, never a crash.
#include <cstdint>
#include <cstdlib>

#include "platform/carbon/Processes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pid = 0;
  if (vxo::carbon::ParseFrontProcessRecord(reinterpret_cast<const char*>(data), size, &pid) && pid <= 0) std::abort();
  return 0;
}
