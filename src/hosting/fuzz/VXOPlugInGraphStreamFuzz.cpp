// libFuzzer entry for the graph stream form: any bytes must read into a
// graph (or stop it, marked failed) without a crash, a hang or memory beyond
// the input, and whatever was read must write a stream that reads back
// whole. The bytes go to a graph on a host without hardware and to a macro
// nested in it, whose inner edits reach the hosting graph and its bypass
// switch. The input's first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/QVStream.h"
#include "hosting/VXOGraphViewAttributes.h"
#include "hosting/QVAttributes.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"

namespace {

const VXOPlugInIOType kPins[16] = {};
const VXOParameterDescriptor kParameters[4] = {
    {"A", "", nullptr, nullptr, 0, 1, 0.5, 0, 0.1, 1, 'parA', 0, 0, nullptr, 0},
    {"B", "", nullptr, nullptr, -1, 1, 0, 0, 0.1, 1, 'parB', 0, 0, nullptr, 0},
    {"C", "", nullptr, nullptr, 0, 10, 1, 0, 1, 1, 'parC', 0, 0, nullptr, 0},
    {"A/B", "", nullptr, nullptr, 0, 1, 1, 0, 1, 1, 'parD', 0, 0, nullptr, 0},
};

class FuzzType : public VXOPlugInType {
 public:
  FuzzType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* env, OSType sig, int32_t ins, int32_t outs)
      : VXOPlugInType(group, env, sig) {
    fNumberOfInputs = ins;
    fNumberOfOutputs = outs;
    fInputTypes = fOutputTypes = kPins;
    fNumberOfParameters = 4;
    fParameters = kParameters;
  }
  VXOPlugIn* CreateNewPlugIn() override { return new VXOPlugIn(this, nullptr, QueryPlugInEnvironment()); }
};

class FuzzGroup : public VXOPlugInTypeGroup {
 public:
  FuzzGroup(VXOPlugInEnvironment* env, OSType manufacturer) : VXOPlugInTypeGroup(env), fManufacturer(manufacturer) {}
  void Add(FuzzType* type) { fTypes.emplace_back(type); }
  int32_t QueryNumberOfPlugInTypes() override { return int32_t(fTypes.size()); }
  OSType QueryNthPlugInSignature(int32_t n) override { return fTypes[size_t(n)]->QueryPlugInTypeSignature(); }
  int32_t QueryPluginTypeIndexFromSignature(OSType signature) override {
    for (size_t i = 0; i < fTypes.size(); ++i)
      if (fTypes[i]->QueryPlugInTypeSignature() == signature) return int32_t(i);
    return -1;
  }
  VXOPlugInType* QueryNthPlugInType(int32_t n) override {
    return n >= 0 && size_t(n) < fTypes.size() ? fTypes[size_t(n)].get() : nullptr;
  }
  OSType QueryManufacturerSignature() override { return fManufacturer; }

 private:
  OSType fManufacturer;
  std::vector<std::unique_ptr<FuzzType>> fTypes;
};

QVAttributeFactoryProc FindAttributeFactory(const char* name) {
  if (std::string(name) == "QVAttributeFactory") return QVAttributeFactory;
  if (std::string(name) == "VXOPlugInNodeSelectedPresetAttributeFactory")
    return VXOPlugInNodeSelectedPresetAttributeFactory;
  if (std::string(name) == "VXOGraphViewAttributeFactory") return VXOGraphViewAttributeFactory;
  if (std::string(name) == "VXONodeGraphViewAttributeFactory") return VXONodeGraphViewAttributeFactory;
  return nullptr;
}

// Types 'fz00' ('fz' and two pin counts as digits) of manufacturer 'tEST',
// and the A/B switches the macros' bypass takes.
struct World {
  VXOPlugInEnvironment env;
  FuzzGroup plain{&env, 'tEST'};
  FuzzGroup switches{&env, 'QVZ '};
  World() {
    for (int32_t ins = 0; ins < 4; ++ins)
      for (int32_t outs = 0; outs < 4; ++outs)
        plain.Add(new FuzzType(&plain, &env, OSType('fz00' + (ins << 8) + outs), ins, outs));
    for (int32_t n = 1; n <= 8; ++n) switches.Add(new FuzzType(&switches, &env, OSType('abi0' + n), 2 * n, n));
    env.RegisterPlugInTypeGroup(&plain);
    env.RegisterPlugInTypeGroup(&switches);
    QVSetAttributeFactoryLookup(FindAttributeFactory);
  }
};

void ReadWriteRead(VXOPlugInGraphBase* graph, std::string& bytes) {
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  graph->ClearGraph();
  graph->AccumulateChanges();
  graph->ReadFrom(in);
  graph->FlushChanges();
  // What was read writes a stream that reads back without failing.
  QVMemoryStream out(0);
  graph->WriteTo(out);
  out.SetPosition(0);
  graph->ClearGraph();
  graph->AccumulateChanges();
  if (!graph->ReadFrom(out)) __builtin_trap();
  graph->FlushChanges();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;  // types live for the process, as the built-in ones do
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto host = std::make_unique<VXOPlugInVirtualProcessingHost>(&world->env);
  if (data[0] & 1) {
    auto macro = std::make_unique<VXOPlugInGraphMacro>(2, 2, 1024, host->QueryGraph());
    ReadWriteRead(macro.get(), bytes);
  } else {
    ReadWriteRead(host->QueryGraph(), bytes);
  }
  return 0;
}
