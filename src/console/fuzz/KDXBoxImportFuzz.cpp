// Fuzz target over a box export as the console window imports it: the
// record is checked in a stand-alone copy against the box type's tables
// (the first byte picks the box type), and only a record that passes is
// read into the box. Any bytes must give a read or a refusal, never a
// crash; a refused record leaves the box as it was, and a passed one
// must read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/KDXBoxRecordCheck.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/QVStream.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOModelNeighbours.h"
#include "model/tests/ConsoleNeighbours.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  VXOSetConsoleWindowServices(KDXVXOConsoleWindowServices());
  VXOSetMonitorControllerServices(modeltest::MonitorControllerServices());
  static const long kTypes[] = {8, 2, 0, 5};
  {
    KDXVXOBackingData box(true);
    const long type = kTypes[data[0] % 4];
    InitializeConfigMatrixData(type, false, box);
    box.SetBoxType(SInt32(type));
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const KDXInputConfigBlock in = box.QueryState().inputBlocks[0];
    const SInt32 path = box.QueryState().inputPath[0];
    std::string why;
    const KDXBoxRecordCheck check = KDXCheckBoxRecord(box, bytes.data(), bytes.size(), why);
    if (std::memcmp(&box.QueryState().inputBlocks[0], &in, sizeof in) != 0 || box.QueryState().inputPath[0] != path)
      std::abort();  // the check must not touch the box
    if (check == KDXBoxRecordCheck::kFits) {
      QVMemoryStream stream(bytes.data(), long(bytes.size()));
      if (!box.ReadDataFromStream(stream)) std::abort();
    }
  }
  VXOSetMonitorControllerServices(nullptr);
  VXOSetConsoleWindowServices(nullptr);
  return 0;
}
