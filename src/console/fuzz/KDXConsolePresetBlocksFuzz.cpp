// libFuzzer entry for the preset blocks read from preset files: any bytes
// must give a block or a refusal, never a crash, a hang or a read past the
// buffer. The first byte picks the reader: 0 input, 1 output, 2 patchbay,
// 3 mix, 4 a whole 'mtrx' block, 5 an 'mtrx' payload alone; the matrix
// readers work on a 4774's matrix, and a refused block must leave it whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/KDXConsolePresetBlocks.h"
#include "console/KDXMatrixConfigPayload.h"
#include "console/KDXVXOConsoleWindow.h"
#include "model/KDXVXOBackingData.h"

namespace {
KDXVXOBackingData& Box() {
  static KDXVXOBackingData* unit = [] {
    auto* u = new KDXVXOBackingData(true);
    InitializeConfigMatrixData(0, false, *u);
    return u;
  }();
  return *unit;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A copy of exactly the bytes after the selector, so that a read past
  // them is a read past an allocation.
  const std::vector<UInt8> bytes(data + 1, data + size);
  const UInt8* p = bytes.empty() ? nullptr : bytes.data();
  switch (data[0] % 6) {
    case 0: {
      KDXInputConfigBlock b;
      KDXReadPresetBlock(p, bytes.size(), b);
      break;
    }
    case 1: {
      KDXOutputConfigBlock b;
      KDXReadPresetBlock(p, bytes.size(), b);
      break;
    }
    case 2: {
      KDXPatchbayConfigurationBlock b;
      KDXReadPresetBlock(p, bytes.size(), b);
      break;
    }
    case 3: {
      KDXMixConfigBlock b;
      if (KDXReadPresetBlock(p, bytes.size(), b)) KDXCompareBlocks(KDXDefaultMixConfigBlock(), b);
      break;
    }
    case 4:
    case 5: {
      KDXVXOBackingDataState& s = Box().QueryState();
      const KDXParamBlock before = KDXBuildMatrixConfigBlock(s, false);
      bool applied;
      if (data[0] % 6 == 4)
        applied = KDXApplyMatrixConfigBlock(s, p, bytes.size()) == kKDXMatrixApplied;
      else
        applied = KDXReadMatrixConfigBlockFromMemory(s, p, bytes.size()) != nullptr;
      if (!applied && KDXBuildMatrixConfigBlock(s, false) != before) __builtin_trap();
      // Back to the factory matrix for the next input.
      const KDXParamBlock factory = KDXBuildMatrixConfigBlock(s, true);
      KDXApplyMatrixConfigBlock(s, factory.data(), factory.size());
      break;
    }
  }
  return 0;
}
