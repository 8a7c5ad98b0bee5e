// The reverb family: a stereo and a mono room reverb, each also in a
// variant for +Kerno units, with its own DSP objects. Nine user parameters
// and the master bypass become one packet of sixteen words: wet gains
// shaped by the width, the dry gain, room, damping, diffusion, the
// pre-delay in samples and a high shelf ("HiDamp") designed on the host.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "plugins/VXOTableDrivenFamily.h"

class VXOEqEqualizerProxy;

VXOPlugInTypeGroup* VXOCavernixFactory(VXOPlugInEnvironment* environment);

class VXOCavernixImplementationProxy : public VXOTableImplementationProxy {
 public:
  explicit VXOCavernixImplementationProxy(VXOPlugIn* plugin);
  ~VXOCavernixImplementationProxy() override;

  virtual void HandleRoomSize(double value);
  virtual void HandleDamping(double value);
  virtual void HandleWet(double value);
  virtual void HandleDry(double value);
  virtual void HandleWidth(double value);
  virtual void HandleDiffusion(double value);
  virtual void HandlePredelay(double seconds);
  virtual void HandleCutoffFrequency(double hz);
  virtual void HandleHiDampGain(double dB);

 protected:
  // Only computes the shelf: it has no plug-in, so it sends nothing.
  std::unique_ptr<VXOEqEqualizerProxy> fShelf;
  double fRoom = 0.79;
  double fDamping = 0.5;
  double fWet = 0.5;
  double fDry = 1.0;
  double fWidth = 0.5;
  double fDiffusion = 1.0;
  double fPredelay = 0.0;
  double fCutoff = 12000.0;
  double fHiDampGain = 0.0;
  double fShelfQ = 1.0;
};

class VXOCavernix065Proxy : public VXOTable065Proxy<VXOCavernixImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  // All sixteen words.
  void FlushParameters() override;
};

class VXOCavernix : public VXOTableDrivenPlugIn {
 public:
  VXOCavernix(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
              int32_t channels);

  static void HandleRoomSize(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleDamping(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleWet(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleDry(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleWidth(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleDiffusion(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandlePredelay(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleCutoffFrequency(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleHiDampGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};

class VXOCavernixPlugInType : public VXOTableDrivenPlugInType {
 public:
  VXOCavernixPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                        int32_t index);
  VXOPlugIn* CreateNewPlugIn() override;
};

class VXOCavernixPlugInTypeGroup : public VXOTableDrivenTypeGroup {
 public:
  explicit VXOCavernixPlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
