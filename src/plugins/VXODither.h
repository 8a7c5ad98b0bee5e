// Dither ('tpf0' plain, 'tpf1' with high-passed dither), the white-noise
// source ('nois') and scale and offset ('scof'). Main thread.
//
// Packets: dither {0, bits - 1, -31 - bits} (32 bits while bypassed);
// scale and offset {0, f32 scale, f32 offset} (1, 0 while bypassed); noise
// none; the frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXODitherFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXONoiseFactory(VXOPlugInEnvironment* environment);
VXOPlugInTypeGroup* VXOScaleOffsetFactory(VXOPlugInEnvironment* environment);

// Holds the bit depth and decides what to send, while SetDither does the sending and is empty at
// this level. A proxy for another DSP needs to override just that method.
class VXODitherImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  // Only records: the rate enters no word.
  void SetSampleRate(double rate) override { fSampleRate = rate; }
  // Sends the dither words first, then the flags.
  void FlushParameters() override;
  virtual void SetDither(double bits);
  // Chooses between the stored depth and the bypass value, then calls SetDither.
  virtual void FlushDither();
  virtual void FlushFlags();
  virtual void HandleDitherThreshold(double bits);

 protected:
  // Equal to the parameter table's default, so a flush before the first control change sends the
  // depth the user sees.
  double fBits = 24.0;
};

class VXODither065Proxy : public VXOTable065Proxy<VXODitherImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetDither(double bits) override;
};

// Follows the dither proxy's pattern with two values: the handlers store, FlushScaleOffset applies
// bypass, and SetScaleOffset sends.
class VXOScaleOffsetImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  void SetSampleRate(double rate) override { fSampleRate = rate; }
  void FlushParameters() override;
  virtual void SetScaleOffset(double scale, double offset);
  virtual void FlushScaleOffset();
  virtual void FlushFlags();
  virtual void HandleOffset(double value);
  virtual void HandleScale(double value);

 protected:
  // These starting values match the table's defaults and are also the pair sent during bypass.
  double fOffset = 0.0;
  double fScale = 1.0;
};

class VXOScaleOffset065Proxy : public VXOTable065Proxy<VXOScaleOffsetImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void SetScaleOffset(double scale, double offset) override;
};

// The noise source has nothing to send.
class VXONoiseImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  void SetSampleRate(double rate) override { fSampleRate = rate; }
};
using VXONoise065Proxy = VXOTable065Proxy<VXONoiseImplementationProxy>;

// One instance class serves the three kinds; the handlers that a kind does not use are absent from
// its parameter table.
class VXODither : public VXOTableDrivenPlugIn {
 public:
  enum Kind { kDither, kNoise, kScaleOffset };
  VXODither(VXOPlugInType* type, VXOPlugInEnvironment* environment, Kind kind);

  static void HandleDitherThreshold(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleScale(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleOffset(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  // Returns a new proxy chosen by fKind.
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;

  // Fixed at construction, since the proxy has to fit the type's parameter table for the
  // instance's whole life.
  const Kind fKind;
};
using VXONoise = VXODither;
using VXOScaleOffset = VXODither;
