// Our DSP object files: the stub implementations of the built-in plug-in
// types (one file per name the families load), and the small objects that
// exercise each relocation kind of the console's loader. Stubs hold the
// sections, entry points, data symbols, relocations and marker the hosts
// and the emulated boxes rely on; their code only returns. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vxoobjgen/VXOObjectWriter.h"

namespace vxoobjgen {

struct DSPObjectSpec {
  std::string fileName;   // "VXOLimitMono065.vxoobj"
  uint32_t signature;     // first plug-in type that loads it
  uint32_t channels;
  uint32_t processor;     // kProcessor21065 or kProcessor2136x
  uint32_t cycles;        // "instance_cyclecount"
  uint32_t meterWords;    // "numMeterAddresses"
  uint32_t instanceDM;    // "inst_dm" words after the instance marker
  uint32_t instancePM;    // "inst_pm" words
  uint32_t instanceExt;   // "inst_ext" words
  bool blockEntries;      // "Process16" and "Process256"
};

// Every object file the built-in families name, in family order.
std::vector<DSPObjectSpec> BuiltInDSPObjects();
Object BuildDSPObject(const DSPObjectSpec& spec);

// Words of "seg_pmco" in a stub, in order.
enum : uint32_t {
  kCodeInitializeImplementation = 0,  // I0 = coefficients (32-bit absolute); RTS
  kCodeDestroyImplementation = 2,     // RTS
  kCodeInitializeInstance = 3,        // I4 = pm_table (32-bit absolute); RTS
  kCodeDestroyInstance = 5,           // RTS
  kCodeCommandHandler = 6,            // JUMP common (24-bit absolute)
  kCodeProcess = 7,                   // I0 = coefficients; loop: NOP; IF NE JUMP (PC, loop); RTS
  kCodeProcessLoop = 8,
  kCodeProcessBranch = 9,             // 24-bit pc-relative to the loop: -1
  kCodeProcessBlocks = 11,            // Process16: RTS; Process256: RTS (when present)
};
// Then "common": NOP; RTS. The instance's "MeterBlock" is relocated only
// into its own data (kInstanceWordMeterBlock), never into shared code.

// The relocation test objects share one layout: "seg_pmco" (48-bit words)
// at kTestCodeAddress, "seg_dmda" (40-bit words) at kTestDataAddress, both
// kTestWords long and filled with 0xFF bytes, and "seg_misc" (bytes).
constexpr uint32_t kTestCodeAddress = 0x40;
constexpr uint32_t kTestDataAddress = 0x20;
constexpr uint32_t kTestWords = 8;
constexpr uint32_t kTestMiscBytes = 8;
// Symbols of the test objects (indexes into Object::symbols).
enum : int {
  kTestSymbolTarget = 0,    // absolute; its value per file below
  kTestSymbolCode = 1,      // "code_label" at code word kTestCodeLabelWord
  kTestSymbolData = 2,      // "data_label" at data word kTestDataLabelWord, size kTestDataLabelSize
  kTestSymbolOperator = 3,  // ".__operator", undefined
  kTestSymbolMeter = 4,     // "MeterBlock", undefined
};
constexpr uint32_t kTestCodeLabelWord = 6;
constexpr uint32_t kTestDataLabelWord = 3;
constexpr uint32_t kTestDataLabelSize = 7;

struct NamedObject {
  std::string fileName;
  Object object;
};
// "reloc-24bit.vxoobj" ... "reloc-bigendian.vxoobj"; what each holds is
// told where it is made.
std::vector<NamedObject> RelocationTestObjects();

}  // namespace vxoobjgen
