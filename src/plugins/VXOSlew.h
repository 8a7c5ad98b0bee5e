// The slew-rate limiters ('slwM', 'islM') and the clippers: the hard clipper
// ('hcpM') and the soft saturation ('scp1'..'scp3') and soft distortion
// ('sdt1'..'sdt3') clippers, whose knee polynomial the host computes.
// Main thread.
//
// Packets: {0, value} for the slew (2.0 bypassed) and the hard clipper
// (100.0 bypassed); {0, threshold, gain, c1 [, c2 [, c3]]} for the soft
// clippers; the frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXOSlewFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXOHardClipFactory(VXOPlugInEnvironment* environment);

// One value word, sent by each flush (the bypass value while bypassed).
class VXOSlewImplementationProxy : public VXOTableImplementationProxy {
 public:
  VXOSlewImplementationProxy(VXOPlugIn* plugin, double bypassed, double divisor)
      : VXOTableImplementationProxy(plugin), fBypassed(bypassed), fDivisor(divisor) {}
  void SetSampleRate(double rate) override { fSampleRate = rate; }
  void FlushParameters() override;
  virtual void SetValue(double value);
  virtual void HandleValue(double value);

 protected:
  const double fBypassed, fDivisor;
  double fValue = 0.0;
};
using VXOHardClipImplementationProxy = VXOSlewImplementationProxy;

class VXOSlew065Proxy : public VXOTable065Proxy<VXOSlewImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetValue(double value) override;
};
using VXOHardClip065Proxy = VXOSlew065Proxy;

// The soft clipper's packet: block, threshold, gain and three coefficients,
// of which order + 4 words are sent.
struct VXOSoftClipThresholdPacket {
  uint32_t words[6];
};

class VXOSoftClipImplementationProxy : public VXOSlewImplementationProxy {
 public:
  VXOSoftClipImplementationProxy(VXOPlugIn* plugin, int32_t order)
      : VXOSlewImplementationProxy(plugin, 100.0, 1.0), fOrder(order) {}
  // In single precision in this order of operations, as the DSP's knee
  // evaluation expects it.
  static void ComputeSoftClipPacket(long order, double threshold, VXOSoftClipThresholdPacket& packet);

 protected:
  const int32_t fOrder;
};

class VXOSoftClip065Proxy : public VXOTable065Proxy<VXOSoftClipImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetValue(double threshold) override;
};

class VXOSlew : public VXOTableDrivenPlugIn {
 public:
  enum Kind { kSlew, kHardClip, kSoftClip };
  VXOSlew(VXOPlugInType* type, VXOPlugInEnvironment* environment, Kind kind, int32_t order);

  bool ValidateSignature(OSType signature) override;

  static void HandleSlewLimit(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleHardClipThreshold(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSoftClipThreshold(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;

  const Kind fKind;
  const int32_t fOrder;
};
using VXOHardClip = VXOSlew;
using VXOSoftClip = VXOSlew;
