// The math blocks: absolute value, maximum, minimum, controlled selection,
// range mapping, constant source, division, square root and reciprocal
// square root. The DSP objects do the arithmetic; only the range mapping
// and the constant have words to send. Main thread.
//
// Packets: 'mmap' {0, f32 in low, f32 slope, f32 out low, f32 out high,
// clip}; 'cnst' {0, f32 constant}; the frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXOMathFactory(VXOPlugInEnvironment* environment);

enum : int32_t {
  kVXOMathAbs,
  kVXOMathMax,
  kVXOMathMin,
  kVXOMathSelect,
  kVXOMathMapRange,
  kVXOMathConstant,
  kVXOMathDivide,
  kVXOMathSqrt,
  kVXOMathRSqrt,
  kVXOMathRows
};

class VXOMathImplementationProxy : public VXOTableImplementationProxy {
 public:
  VXOMathImplementationProxy(VXOPlugIn* plugin, int32_t row) : VXOTableImplementationProxy(plugin), fRow(row) {}
  virtual void HandleConst(double value);
  virtual void HandleInLow(double value);
  virtual void HandleInHigh(double value);
  virtual void HandleOutLow(double value);
  virtual void HandleOutHigh(double value);
  virtual void HandleClipOutToRange(double value);

 protected:
  const int32_t fRow;
  double fConstant = 0.0;
  double fInLow = 0.0;
  double fInHigh = 1.0;
  double fOutLow = 0.0;
  double fOutHigh = 1.0;
  double fClip = 0.0;
};

class VXOMath065Proxy : public VXOTable065Proxy<VXOMathImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  // Only 'mmap' and 'cnst' send; equal input limits send the slope 0.0.
  void FlushParameters() override;
};

class VXOMath : public VXOTableDrivenPlugIn {
 public:
  VXOMath(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t row);

  static void HandleConst(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleInLow(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleInHigh(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleOutLow(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleOutHigh(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleClipOutToRange(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};

class VXOMathPlugInType : public VXOTableDrivenPlugInType {
 public:
  VXOMathPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t row);
  VXOPlugIn* CreateNewPlugIn() override;
  // The row's own labels (UTF-8); null past its pins.
  const char* GetNthInputLabel(int32_t n) override;
  const char* GetNthOutputLabel(int32_t n) override;
};

class VXOMathPlugInTypeGroup : public VXOTableDrivenTypeGroup {
 public:
  explicit VXOMathPlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
