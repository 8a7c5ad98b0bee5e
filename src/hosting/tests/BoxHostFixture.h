// What the two hardware hosts' tests share: a plug-in type whose DSP code is
// one of the bundle's object files, a fixture on the simulated bus that owns
// the host under test and the instances a test makes, and the text a host's
// PrintInstanceData writes. Not a host or a type of the console. Test thread.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GraphTestPlugIns.h"
#include "boxaccess/tests/VXOLibraryFixture.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "sim/box/BoxDSP.h"

namespace test {

// A test type whose code for the architecture (1: box DSP, 9: 7k card) is
// read from one of the bundle's object files; its other architectures are
// the test types' own.
template <int32_t kArchitecture>
class ObjectFileType : public GraphType {
 public:
  ObjectFileType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* env, OSType sig, const char* file)
      : GraphType(group, env, sig, 1, 1), fFile(file) {}
  ~ObjectFileType() override { delete fPackage; }
  VXORemoteImplementationPackage* Create065Package() override {
    return kArchitecture == 1 ? Read() : GraphType::Create065Package();
  }
  VXORemoteImplementationPackage* Create36xPackage() override {
    return kArchitecture == 9 ? Read() : GraphType::Create36xPackage();
  }
  const char* fFile;
  VXORemoteImplementationPackage* fPackage = nullptr;

 private:
  VXORemoteImplementationPackage* Read() {
    char path[1024] = "";
    VXOQueryPlugInImplementationPath(fFile, path, sizeof path);
    fPackage = VXORemoteImplementationPackageFactory(kArchitecture, path);
    return fPackage;
  }
};

// The host under test and the instances made of its types; both go before
// the bus does.
template <class Host, class Type>
class BoxHostFixture : public LibraryTest {
 protected:
  void TearDown() override {
    host.reset();
    for (VXOPlugIn* p : made) p->Delete();
    LibraryTest::TearDown();
  }
  VXOPlugIn* Make(Type& type) {
    made.push_back(type.Make());
    return made.back();
  }
  // An instance of any type, placed on the host; *result the placing's.
  VXOPlugIn* Place(VXOPlugInType* type, int32_t* result = nullptr) {
    VXOPlugIn* p = type->CreateUninstantiatedPlugIn();
    if (p == nullptr) return nullptr;
    made.push_back(p);
    const int32_t r = type->InstantiateOn(p, host.get());
    if (result != nullptr) *result = r;
    return p;
  }

  VXOPlugInEnvironment env;
  Group group{&env, 1};
  std::unique_ptr<Host> host;
  std::vector<VXOPlugIn*> made;
};

// The parameter packets that reached the plug-in's instance on a DSP model
// (the instance is known by its data-memory base), oldest first.
inline std::vector<vxo::sim::DSPParameterPacket> PacketsOf(const vxo::sim::BoxDSP& dsp, VXOPlugIn* plugin) {
  VXOOpaqueInstanceData* data = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
  if (data == nullptr) return {};
  return dsp.PacketsOf(uint32_t(data->fDMBaseAddress));
}

// What PrintInstanceData wrote.
inline std::string Printed(VXOPlugInProcessingHost* host, VXOOpaqueInstanceData* data) {
  FILE* f = std::tmpfile();
  if (f == nullptr) return "<no file>";
  host->PrintInstanceData(f, data);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += char(c);
  std::fclose(f);
  return out;
}

}  // namespace test
