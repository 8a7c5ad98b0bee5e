// Small plug-in types, groups, instances, hosts and handlers of the tests'
// own, built on the API core the way the built-in families are.
#pragma once

#include <string>
#include <vector>

#include "hosting/VXOParameterHandler.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInTypeGroup.h"

namespace test {

constexpr OSType kManufacturer = 'tEST';

// What descriptor handlers and instance hooks did, in order.
std::vector<std::string>& Calls();

// 11 parameters: 0 "Threshold" (group "Gate", subgroup "Sidechain EQ"),
// 1 "Release" (group "Gate"), 2..9 "P2".."P9" (unnamed group), 10 "Bypass"
// with nickname 'mbyp'. Parameters 0 and 1 have a handler that records.
extern const VXOParameterDescriptor kParameters[11];
extern const VXOMeterDescriptor kMeters[2];

class Type;

class PlugIn : public VXOPlugIn {
 public:
  PlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment)
      : VXOPlugIn(type, host, environment) {}
  void DoConnectNthInputTo(int32_t pin, int32_t slot) override;
  void DoConnectNthOutputTo(int32_t pin, int32_t slot) override;
  void AccumulateParameterUpdates() override { Calls().push_back("accumulate"); }
  void FlushParameterUpdates() override { Calls().push_back("flush"); }
};

class Type : public VXOPlugInType {
 public:
  // Stereo in and out, IO configurable, ISA count 10; with parameters unless
  // bare (a type without tables).
  Type(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType signature, bool bare = false);
  VXOPlugIn* CreateNewPlugIn() override { return new PlugIn(this, nullptr, QueryPlugInEnvironment()); }
  VXORemoteImplementationPackage* Create065Package() override;
  void SetSlotName(const char* n) { fSlotName = n; }
  void SetPrefsName(const char* n) { fPrefsName = n; }
  void SetCompleteName(const char* n) { fCompleteName = n; }
  void SetIOConfigurable(bool on) { fIOConfigurable = on; }
  int fPackageRequests = 0;
};

// A group of `count` types with signatures 't' tag digit digit: 'tp00', 'tp01', ...
class Group : public VXOPlugInTypeGroup {
 public:
  Group(VXOPlugInEnvironment* environment, int32_t count, OSType manufacturer = kManufacturer, char tag = 'p');
  ~Group() override;
  int32_t QueryNumberOfPlugInTypes() override { return fCount; }
  OSType QueryNthPlugInSignature(int32_t n) override;
  int32_t QueryPluginTypeIndexFromSignature(OSType signature) override;
  VXOPlugInType* QueryNthPlugInType(int32_t n) override;
  OSType QueryManufacturerSignature() override { return fManufacturer; }
  char* QueryManufacturerName(char* buffer, int32_t length) override;

 private:
  int32_t fCount;
  OSType fManufacturer;
  char fTag;
  std::vector<Type*> fTypes;
};

// Slot 0 is the always-zero input and slot 1 the bit bucket.
class Host : public VXOPlugInProcessingHost {
 public:
  int32_t QueryRuntimeArchitecture() override { return 1; }
  double QuerySampleRate() override { return 48000.0; }
  int32_t InstantiatePlugin(VXOPlugIn* plugin) override;
  int32_t DeinstantiatePlugin(VXOPlugIn* plugin) override;
  int32_t QueryAlwaysZeroSlot() override { return 0; }
  int32_t QueryBitBucketSlot() override { return 1; }
};

// Records what it hears as text ("update 3 0.5", "gone", ...).
class Handler : public VXOParameterHandler {
 public:
  Handler(VXOPlugIn* target, std::vector<std::string>* log, std::string name = "h")
      : VXOParameterHandler(target), fLog(log), fName(std::move(name)) {}
  void UpdateParameter(int32_t i, double v) override;
  void UpdateParameters(int32_t n, const int32_t* i, const double* v) override;
  void ParameterTouched(int32_t i) override { Say("touch " + std::to_string(i)); }
  void ParameterReleased(int32_t i) override { Say("release " + std::to_string(i)); }
  void PlugInGoingAway() override;
  void Say(const std::string& s) { fLog->push_back(fName + " " + s); }

  std::vector<std::string>* fLog;
  std::string fName;
  VXOPlugInEnvironment* fRemoveFromOnGoingAway = nullptr;
};

}  // namespace test
