// The envelope detector ('EnvD'): follows the level of one input with an
// attack and a release time and puts the envelope out as a control signal.
// Main thread.
//
// Packets: {0, f32 attack coefficient, f32 release coefficient}; the
// frame's connection packets. The bypass is kept, not sent.
#pragma once

#include "plugins/VXOTableDrivenFamily.h"

// The one-pole coefficient that covers 90 % of a step in time seconds:
// 1 - 0.1^(1 / (time x rate)); a time of 0 gives 1.
double ARCoefficient(double time, double sampleRate);

VXOPlugInTypeGroup* VXOEnvelopeDetectorFactory(VXOPlugInEnvironment* environment);

class VXOEnvelopeDetectorImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  virtual void HandleAttack(double seconds);
  virtual void HandleRelease(double seconds);

 protected:
  double fAttack = 0.01;
  double fRelease = 0.5;
};

class VXOEnvelopeDetector065Proxy : public VXOTable065Proxy<VXOEnvelopeDetectorImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void FlushParameters() override;
};

class VXOEnvelopeDetector : public VXOTableDrivenPlugIn {
 public:
  VXOEnvelopeDetector(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                      int32_t channels);

  static void HandleAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};

class VXOEnvelopeDetectorPlugInType : public VXOTableDrivenPlugInType {
 public:
  VXOEnvelopeDetectorPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                int32_t index);
  VXOPlugIn* CreateNewPlugIn() override;
};

class VXOEnvelopeDetectorPlugInTypeGroup : public VXOTableDrivenTypeGroup {
 public:
  explicit VXOEnvelopeDetectorPlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
