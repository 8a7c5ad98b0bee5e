// The oscillator families: the quadrature sine oscillator ('qudO', and
// 'qLFO' for low frequencies), the numerically controlled quadrature
// oscillator ('ncoQ') and its gliding form ('ncQG'), and the transform of a
// 0..1 control signal into NCO control values between two frequencies
// ('ncoT'). Main thread.
//
// Packets: 'qudO'/'qLFO' {0, cos w, sin w, -sin w, cos w}; 'ncQG' {0, glide};
// 'ncoT' {0, scale, offset}; 'ncoQ' none; the frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

// The NCO control value y in [-1, 1] with x = (3y - y^3) / 2, for x = cos w
// of a phase increment w.
double MapToNCO(double x);

VXOPlugInTypeGroup* VXOQuadOscFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXONCOQuadOscFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXONCOQuadOscGlideFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXONCOTransformFactory(VXOPlugInEnvironment* environment);

// The proxy of the three oscillators: a stored value (the frequency, or the
// glide coefficient) that each flush and each new rate send.
class VXOQuadOscImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  // Records the rate and sends the stored value at once, also inside a batch.
  void SetSampleRate(double rate) override;
  void FlushParameters() override;
  virtual void SetOscillatorFrequency(double value);
  virtual void FlushOscillator();
  virtual void FlushFlags();
  virtual void HandleFrequency(double hz);

 protected:
  double fValue = 100.0;
};
using VXONCOQuadOscImplementationProxy = VXOQuadOscImplementationProxy;

class VXONCOQuadOscGlideImplementationProxy : public VXOQuadOscImplementationProxy {
 public:
  explicit VXONCOQuadOscGlideImplementationProxy(VXOPlugIn* plugin) : VXOQuadOscImplementationProxy(plugin) {
    fValue = 1.0;
  }
  virtual void HandleGlideRate(double glide) { HandleFrequency(glide); }
};

class VXOQuadOsc065Proxy : public VXOTable065Proxy<VXOQuadOscImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetOscillatorFrequency(double hz) override;
};

// Sends nothing: the NCO runs from its control input.
using VXONCOQuadOsc065Proxy = VXOTable065Proxy<VXONCOQuadOscImplementationProxy>;

class VXONCOQuadOscGlide065Proxy : public VXOTable065Proxy<VXONCOQuadOscGlideImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetOscillatorFrequency(double glide) override;
};

class VXONCOTransformImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  // Only records: the new rate is used at the next flush.
  void SetSampleRate(double rate) override;
  void FlushParameters() override;
  virtual void SetScaleOffset(double scale, double offset);
  virtual void FlushScaleOffset();
  virtual void FlushFlags();
  virtual void HandleFrequencyLow(double hz);
  virtual void HandleFrequencyHigh(double hz);

 protected:
  double fLow = 1000.0;
  double fHigh = 1000.0;
};

class VXONCOTransform065Proxy : public VXOTable065Proxy<VXONCOTransformImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetScaleOffset(double scale, double offset) override;
};

class VXOQuadOsc : public VXOTableDrivenPlugIn {
 public:
  enum Kind { kQuadOsc, kNCOQuadOsc, kNCOQuadOscGlide, kNCOTransform };
  VXOQuadOsc(VXOPlugInType* type, VXOPlugInEnvironment* environment, Kind kind);

  // 'ncoQ', 'ncQG' and 'ncoT' take only their own snapshots.
  bool ValidateSignature(OSType signature) override;

  static void HandleFrequency(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleGlideRate(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleFrequencyLow(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleFrequencyHigh(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;

  const Kind fKind;
};
using VXONCOQuadOsc = VXOQuadOsc;
using VXONCOQuadOscGlide = VXOQuadOsc;
using VXONCOTransform = VXOQuadOsc;

class VXOQuadOscPlugInType : public VXOTableDrivenPlugInType {
 public:
  VXOQuadOscPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, VXOQuadOsc::Kind kind,
                       int32_t index);
  VXOPlugIn* CreateNewPlugIn() override;
  // 'ncoQ' and 'ncQG' keep the package they made when they were made.
  VXORemoteImplementationPackage* Create065Package() override;

 private:
  const VXOQuadOsc::Kind fKind;
  VXORemoteImplementationPackage* fOwnPackage = nullptr;
};
