// The control-signal modulated delay ('moDM' mono, 'moDS' stereo) and the
// simple pitch shifter ('mSPS'). Main thread.
//
// Packets: delay {0, f32 samples} (0.0 while bypassed); pitch shifter
// {0, f32 2^(steps/12) - 1}; the frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXOModDelayFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXOSPSFactory(VXOPlugInEnvironment* environment);

class VXOModDelayImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  void SetSampleRate(double rate) override { fSampleRate = rate; }
  void FlushParameters() override;
  virtual void SetDelay(double samples);
  virtual void FlushDelay();
  virtual void FlushFlags();
  virtual void HandleDelay(double samples);
  virtual void HandleDelayTimeInSeconds(double seconds);
  virtual void HandleDelayTimeInSamples(double samples);

 protected:
  int32_t fDelay = 0;
};

class VXOModDelay065Proxy : public VXOTable065Proxy<VXOModDelayImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetDelay(double samples) override;
};

class VXOSPSImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  // Records the rate and sends at once, also inside a batch.
  void SetSampleRate(double rate) override;
  void FlushParameters() override;
  virtual void SetPitchShift(double steps);
  virtual void FlushSPS();
  virtual void FlushFlags();
  virtual void HandlePitchShift(double steps);

 protected:
  double fSteps = 0.0;
};

class VXOSPS065Proxy : public VXOTable065Proxy<VXOSPSImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetPitchShift(double steps) override;
};

class VXOModDelay : public VXOTableDrivenPlugIn {
 public:
  // channels 0: the pitch shifter.
  VXOModDelay(VXOPlugInType* type, VXOPlugInEnvironment* environment, int32_t channels, bool pitchShifter);

  bool ValidateSignature(OSType signature) override;

  static void HandleDelayTimeInSamples(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandlePitchShift(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;

  const bool fPitchShifter;
};
using VXOSPS = VXOModDelay;
