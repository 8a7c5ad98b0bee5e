// libFuzzer entry for the monitor controller's record of the per-box state
// record: any bytes give a read or notEnoughBytes, never a crash, a hang
// or unbounded memory; what reads is written again and reads back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "monitor/VXOMonitorController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UInt8> bytes(data, data + size);
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  VXOMonitorController controller(nullptr);
  try {
    controller.Unserialize(in);
  } catch (const notEnoughBytes&) {
    return 0;
  }
  QVMemoryStream once(0);
  controller.Serialize(once);
  QVMemoryStream back(once.GetBuffer(false), once.GetStreamLength());
  VXOMonitorController again(nullptr);
  again.Unserialize(back);
  QVMemoryStream twice(0);
  again.Serialize(twice);
  if (twice.GetStreamLength() != once.GetStreamLength() ||
      std::memcmp(twice.GetBuffer(false), once.GetBuffer(false), size_t(once.GetStreamLength())) != 0)
    std::abort();
  return 0;
}
