// The arithmetic blocks of plug-in graphs: the summer 'mSum' (A + B), the
// difference 'mDif' (A - B), the sum/difference 'mSDf' (both) and the
// multiplier 'mMlt' (A * B), two inputs each. The arithmetic is their DSP
// objects' own: the console sends nothing but the routing, and the master
// bypass is kept without reaching the DSP. The multiplier's instances are
// summers with the multiplier's names and object. Main thread.
//
// Packets: {0, input, slot}; {1, output, slot}.
#pragma once

#include <cstdint>

#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOBuiltInProxy.h"

VXOPlugInTypeGroup* VXOSummerFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXOSummerSnapshotVersion = 1;

// Keeps the bypass and the rate; sends nothing of its own.
class VXOSummerImplementationProxy {
 public:
  explicit VXOSummerImplementationProxy(VXOPlugIn* plugin);
  // Nothing here or in the box-DSP proxy: no state reaches the DSP.
  virtual void AssertState();
  virtual ~VXOSummerImplementationProxy();
  virtual void SetSampleRate(const double& rate);
  virtual void Initialize();
  virtual void HandleMasterBypass(bool on);
  virtual void ConnectNthOutputTo(int32_t n, int32_t slot);
  virtual void ConnectNthInputTo(int32_t n, int32_t slot);

  // The plug-in's batch; the outermost close asserts the state. An
  // unpaired close does nothing.
  void AccumulateUpdates() { fDepth++; }
  void FlushUpdates();

  bool QueryBypass() const { return fBypass; }
  double QuerySampleRate() const { return fSampleRate; }

 protected:
  VXOPlugIn* const fPlugIn;
  double fSampleRate = 44100.0;
  int32_t fDepth = 0;
  bool fBypass = false;
};

// The routing of the box DSP and the 7k card.
class VXOSummer065Proxy : public VXOSummerImplementationProxy {
 public:
  explicit VXOSummer065Proxy(VXOPlugIn* plugin);
  ~VXOSummer065Proxy() override;
  void AssertState() override;
  void ConnectNthOutputTo(int32_t n, int32_t slot) override;
  void ConnectNthInputTo(int32_t n, int32_t slot) override;
};

// The difference and sum/difference blocks behave as the summer does.
using VXODifferenceImplementationProxy = VXOSummerImplementationProxy;
using VXODifference065Proxy = VXOSummer065Proxy;
using VXOSumDifImplementationProxy = VXOSummerImplementationProxy;
using VXOSumDif065Proxy = VXOSummer065Proxy;

class VXOSummer : public VXOForwardingPlugIn<VXOSummerImplementationProxy> {
 public:
  static VXOParameterDescriptor sVXOSummerParameters[1];

  VXOSummer(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment);

  // No level ever reaches the meters.
  void RefreshMeterData() override;
  int16_t QuerySnapshotVersionNumber() override;

  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // The box-DSP proxy for instruction sets 1 and 9; else none.
  VXOSummerImplementationProxy* CreateProxyForISA(int32_t architecture) override;
};

class VXODifference : public VXOSummer {
 public:
  static VXOParameterDescriptor sVXODifferenceParameters[1];
  using VXOSummer::VXOSummer;
};

class VXOSumDif : public VXOSummer {
 public:
  static VXOParameterDescriptor sVXOSumDifParameters[1];
  using VXOSummer::VXOSummer;
};

extern const VXOParameterGroupDescriptor sVXOSummerGroups[];
extern const VXOParameterGroupDescriptor sVXODifferenceGroups[];
extern const VXOParameterGroupDescriptor sVXOSumDifGroups[];

// What distinguishes one arithmetic type from another.
struct VXOArithmeticRow;

// The summer's type; the other three derive from it with their own row.
class VXOSummerPlugInType : public VXOBuiltInPlugInType {
 public:
  VXOSummerPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment);

  VXOPlugIn* CreateNewPlugIn() override;
  VXORemoteImplementationPackage* Create065Package() override;
  // "A" and "B"; "n/a" past the pins.
  const char* GetNthInputLabel(int32_t i) override;
  const char* GetNthOutputLabel(int32_t i) override;

 protected:
  VXOSummerPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, const VXOArithmeticRow& row);

 private:
  const VXOArithmeticRow& fRow;
};

class VXODifferencePlugInType : public VXOSummerPlugInType {
 public:
  VXODifferencePlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment);
};

class VXOSumDifPlugInType : public VXOSummerPlugInType {
 public:
  VXOSumDifPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment);
};

// Makes VXOSummer instances with the summer's tables.
class VXOMultiplierPlugInType : public VXOSummerPlugInType {
 public:
  VXOMultiplierPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment);
};

class VXOSummerPlugInTypeGroup : public VXOBuiltInPlugInTypeGroup {
 public:
  explicit VXOSummerPlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
