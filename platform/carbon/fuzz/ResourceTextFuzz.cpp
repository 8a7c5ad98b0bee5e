// Resource text as a resources folder may hold it: any bytes parse or are
// refused with a line number, and parsing is a function of the text alone.
#include <cstdint>
#include <cstdlib>

#include "platform/carbon/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  std::vector<vxo::ResourceRecord> records;
  std::string error;
  const bool ok = vxo::ParseResourceText(text, size, "fuzz", records, error);
  if (!ok) {
    if (!records.empty() || error.rfind("fuzz:", 0) != 0) std::abort();
    return 0;
  }
  std::vector<vxo::ResourceRecord> again;
  std::string error2;
  if (!vxo::ParseResourceText(text, size, "fuzz", again, error2) || again.size() != records.size()) std::abort();
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& a = records[i];
    const auto& b = again[i];
    if (a.type != b.type || a.id != b.id || a.name != b.name || a.data != b.data || a.line != b.line) std::abort();
    if (a.data.size() > vxo::kMaxResourceFileBytes || a.line < 1) std::abort();
  }
  return 0;
}
