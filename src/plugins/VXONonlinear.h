// The polynomial nonlinear maps ('nl04', 'snl4'), their dB-valued forms
// ('nld4', 'snd4'), the A/B switches ('abi1'..'abi8' linear, 'abf1'..'abf8'
// low-pass) and the volume controls ('VLi1'..'VLi8', 'VLf1'..'VLf8'). Each
// keeps its whole DSP state in the proxy and sends it as one packet.
// Main thread.
//
// Packets: maps {0, w1..wN}; A/B {0, blend, glide}; volume {0, gain, glide};
// the frame's connection packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXONLFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXONLdBFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXOABSwitchFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXOVolumeFactory(VXOPlugInEnvironment* environment);

// The polynomial's N coefficients, their signs and the master gain, all
// linear: word k is (c_k x gain) x sign_k (the identity while bypassed).
class VXONLImplementationProxy : public VXOTableImplementationProxy {
 public:
  VXONLImplementationProxy(VXOPlugIn* plugin, int32_t order);
  virtual void HandleCoefficient(long k, double value);
  virtual void HandleInvert(long k, double value);
  virtual void HandleMasterGain(double value);

 protected:
  std::vector<double> fCoefficients;
  std::vector<bool> fInverted;
  double fMasterGain = 1.0;
};
using VXONLdBImplementationProxy = VXONLImplementationProxy;

class VXONL065Proxy : public VXOTable065Proxy<VXONLImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void FlushParameters() override;
};
using VXONLdB065Proxy = VXONL065Proxy;

// Blend (or glide and gain) words of the A/B switches and volume controls.
class VXOABSwitchImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  virtual void HandleABlend(double value);
  virtual void HandleBBlend(double value);
  virtual void HandleGlide(double value);
  virtual void HandleAB(double value);

 protected:
  double fABlend = 1.0, fBBlend = 0.0, fGlide = 0.001;
  bool fA = false;
};

class VXOABSwitch065Proxy : public VXOTable065Proxy<VXOABSwitchImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void FlushParameters() override;
};

class VXOVolumeImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  virtual void HandleGain(double linear);
  virtual void HandleGlide(double value);

 protected:
  double fGain = 1.0, fGlide = 0.001;
};

class VXOVolume065Proxy : public VXOTable065Proxy<VXOVolumeImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void FlushParameters() override;
};

class VXONLPlugIn : public VXOTableDrivenPlugIn {
 public:
  VXONLPlugIn(VXOPlugInType* type, VXOPlugInEnvironment* environment, int32_t order, bool decibels);

  int32_t QueryGenericParamColumns() override { return fOrder; }
  // The dB maps take each other's snapshots and those of the linear maps.
  bool ValidateSignature(OSType signature) override;
  // The dB maps convert a linear map's snapshot.
  bool HandleNonStandardSnapshot(VXOPlugInSnapshot* snapshot) override;

  static void HandleCoefficient(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCoefficientdB(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleInvert(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterGaindB(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;

  const int32_t fOrder;
  const bool fDecibels;
};
using VXONLdBPlugIn = VXONLPlugIn;

class VXOABSwitchPlugIn : public VXOTableDrivenPlugIn {
 public:
  VXOABSwitchPlugIn(VXOPlugInType* type, VXOPlugInEnvironment* environment, bool volume);

  static void HandleABlend(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleBBlend(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleGlide(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleAB(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleVolumeGlide(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;

  const bool fVolume;
};
using VXOVolumePlugIn = VXOABSwitchPlugIn;
