// The VXO_SIM_BOXES list from the environment: any text gives boxes within
// the bus's bound or an error naming the entry, and never half a list.
#include <cstdint>
#include <cstdlib>

#include "sim/box/BoxConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vxo::sim::BoxSpec> specs;
  std::string error;
  if (!vxo::sim::ParseBoxList(text, &specs, &error)) {
    if (!specs.empty() || error.empty()) std::abort();
    return 0;
  }
  if (specs.size() > vxo::sim::kMaxBoxes) std::abort();
  std::vector<vxo::sim::BoxSpec> again;
  if (!vxo::sim::ParseBoxList(text, &again, &error) || again.size() != specs.size()) std::abort();
  return 0;
}
