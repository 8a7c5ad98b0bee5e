// The new long delay family: twenty fixed-size delay lines of 2k to 15k
// samples in the box DSP's internal ('id..') or external ('ed..') memory,
// one channel each. The two delay parameters are linked; the DSP word is
// the delay in samples plus 1 (1 while bypassed). Main thread.
//
// Packets: {0, delay word}; the frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXONewLongDelayFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXONewLongDelayRows = 20;

class VXONewLongDelayImplementationProxy : public VXOTableImplementationProxy {
 public:
  enum : uint32_t { kDelayChanged = 1u << 0, kBypassChanged = 1u << 1 };

  using VXOTableImplementationProxy::VXOTableImplementationProxy;

  // Records the rate; the family's words do not depend on it.
  void SetSampleRate(double rate) override;
  // FlushDelay, FlushFlags, and the changed bits cleared.
  void FlushParameters() override;
  void HandleMasterBypass(double value) override;
  virtual void SetDelay(double delay);
  // SetDelay(1.0) while bypassed, else SetDelay(delay + 1).
  virtual void FlushDelay();
  virtual void FlushFlags();
  virtual void HandleDelay(double value);
  // Only marks the delay changed inside a batch: the milliseconds reach the
  // DSP through the linked samples.
  virtual void HandleDelayTimeInSeconds(double value);
  virtual void HandleDelayTimeInSamples(double value);

  int32_t QueryDelay() const { return fDelay; }
  uint32_t QueryChangedBits() const { return fChanged; }

 protected:
  void Mark(uint32_t bit);

  int32_t fDelay = 0;
  uint32_t fChanged = 0;
};

class VXONewLongDelay065Proxy : public VXOTable065Proxy<VXONewLongDelayImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  // {0, d truncated toward zero}.
  void SetDelay(double delay) override;
};

class VXONewLongDelay : public VXOTableDrivenPlugIn {
 public:
  VXONewLongDelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                  int32_t channels);

  // Sets and reports the partner delay parameter first, then this one.
  void SetParameter(int32_t index, double value) override;

  static void HandleDelayTimeInSamples(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleDelayTimeInSeconds(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};

class VXONewLongDelayPlugInType : public VXOTableDrivenPlugInType {
 public:
  VXONewLongDelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                            int32_t index);
  VXOPlugIn* CreateNewPlugIn() override;
};

class VXONewLongDelayPlugInTypeGroup : public VXOTableDrivenTypeGroup {
 public:
  explicit VXONewLongDelayPlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
