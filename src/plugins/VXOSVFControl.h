// The state-variable filter: 'svf0' with cutoff, resonance, glide and gain
// as parameters, 'csvf' with cutoff and resonance on control inputs; four
// outputs (low, high, band-pass, band-reject). Main thread.
//
// Packets: {0, f32 2 sin(pi F / fs), f32 1/Q, f32 glide, f32 10^(gain/20)};
// the frame's connection packets.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXOSVFControlFactory(VXOPlugInEnvironment* environment);

class VXOSVFControlImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  // Only records: the rate enters the next flush.
  void SetSampleRate(double rate) override { fSampleRate = rate; }
  void FlushParameters() override;
  virtual void SetSVFControl(double frequency, double q);
  virtual void FlushSVFControl();
  virtual void FlushFlags();
  virtual void HandleSVFFrequency(double hz);
  virtual void HandleSVFQ(double q);
  virtual void HandleSVFGlide(double glide);
  virtual void HandleSVFGain(double dB);

 protected:
  double fFrequency = 1000.0;
  double fQ = 1.0;
  double fGlide = 0.001;
  double fGain = 0.0;
};

class VXOSVFControl065Proxy : public VXOTable065Proxy<VXOSVFControlImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetSVFControl(double frequency, double q) override;
};

class VXOSVFControl : public VXOTableDrivenPlugIn {
 public:
  VXOSVFControl(VXOPlugInType* type, VXOPlugInEnvironment* environment);

  static void HandleSVFFrequency(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSVFQ(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSVFGlide(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSVFGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};

class VXOSVFControlPlugInType : public VXOTableDrivenPlugInType {
 public:
  VXOSVFControlPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index);
  VXOPlugIn* CreateNewPlugIn() override;
  // Inputs "Input", "Cutoff", "Resonance"; outputs "Lo", "Hi", "BP", "BR";
  // "n/a" past them.
  const char* GetNthInputLabel(int32_t n) override;
  const char* GetNthOutputLabel(int32_t n) override;

 private:
  std::string fNameText;
};
