// The first-order allpass filters: 'aPs1' with one coefficient and 'aPd1'
// with a variable delay element. Main thread.
//
// Packets: {0, f32 coefficient, delay + 1}; the frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXOAllpassFactory(VXOPlugInEnvironment* environment);

class VXOAllpassImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  // Only records: the rate enters no word.
  void SetSampleRate(double rate) override { fSampleRate = rate; }
  void FlushParameters() override { FlushAllpass(); }
  virtual void SetAllpass(double coefficient, double delay);
  virtual void FlushAllpass();
  virtual void HandleAllpassCoefficent(double value);
  virtual void HandleAllpassTimeInSamples(double value);

 protected:
  double fCoefficient = 0.0;
  int32_t fDelay = 0;
};

class VXOAllpass065Proxy : public VXOTable065Proxy<VXOAllpassImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetAllpass(double coefficient, double delay) override;
};

class VXOAllpass : public VXOTableDrivenPlugIn {
 public:
  VXOAllpass(VXOPlugInType* type, VXOPlugInEnvironment* environment, int32_t channels);

  // Only the instance's own type: the two filters' snapshots do not cross.
  bool ValidateSignature(OSType signature) override { return signature == fType->QueryPlugInTypeSignature(); }

  static void HandleAllpassCoefficent(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleAllpassTimeInSamples(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};
