// The Launch Services application registry's reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/carbon/LSApplications.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vxo::launch::Application> apps;
  if (vxo::launch::ParseRegistry(reinterpret_cast<const char*>(data), size, &apps))
    for (const auto& a : apps)
      if (a.bundleID.empty() || a.bundle[0] != '/' || a.executable[0] != '/') __builtin_trap();
  return 0;
}
