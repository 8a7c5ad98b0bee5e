// Interface-file text: any bytes give an interface or a refusal with a
// reason, never a crash or an escaping exception.
#include <cstdint>
#include <cstdlib>

#include "platform/carbon/Nib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  IBNibRef nib = vxo::ParseNibText(reinterpret_cast<const char*>(data), size, error);
  if (nib == nullptr) {
    if (error.empty()) std::abort();
    return 0;
  }
  DisposeNibReference(nib);
  return 0;
}
