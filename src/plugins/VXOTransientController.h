// The transient controller ('TrnC' mono, 'TrCS' stereo): a transient shaper
// with fast and slow attack and release times, transient and sustain
// modulation and an output gain; it reads back a gain level and output
// levels, and has a user interface of its own. Main thread.
//
// Packets: {0, fast attack, slow attack, release, attack, fast release,
// slow release coefficients, transient, sustain, gain} (f32 words; while
// bypassed the last three are 0.0, 0.0, 1.0); {3} the meter query; the
// frame's connection packets.
#pragma once

#include <cstdint>

#include "plugins/VXOTableDrivenFamily.h"

VXOPlugInTypeGroup* VXOTransientControllerFactory(VXOPlugInEnvironment* environment);

constexpr int32_t kVXOTransientControllerParameterCount = 13;

class VXOTransientControllerImplementationProxy : public VXOTableImplementationProxy {
 public:
  using VXOTableImplementationProxy::VXOTableImplementationProxy;
  virtual void HandleGain(double value);
  virtual void HandleTransientMod(double value);
  virtual void HandleSustainMod(double value);
  virtual void HandleFastAttack(double seconds);
  virtual void HandleSlowAttack(double seconds);
  virtual void HandleAttack(double seconds);
  virtual void HandleRelease(double seconds);
  virtual void HandleFastRelease(double seconds);
  virtual void HandleSlowRelease(double seconds);

 protected:
  double fGain = 1.0;
  double fTransient = 0.0;
  double fSustain = 0.0;
  double fFastAttack = 0.0;
  double fSlowAttack = 0.0;
  double fAttack = 0.01;
  double fRelease = 0.5;
  double fFastRelease = 0.0;
  double fSlowRelease = 0.0;
};

class VXOTransientController065Proxy : public VXOTable065Proxy<VXOTransientControllerImplementationProxy> {
 public:
  using VXOTable065Proxy::VXOTable065Proxy;
  void FlushParameters() override;
  // {3}, then one word per meter (at most 3), each squared into the peak
  // and level values of its record; a failed read keeps the last levels.
  void RefreshMeterData(int32_t count, VXOMeterData* records) override;
};

class VXOTransientController : public VXOTableDrivenPlugIn {
 public:
  // Takes "Display Gain Range" and "Include Output Gain" from the
  // preferences under the type's signature and the parameter's nickname.
  VXOTransientController(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                         int32_t channels);

  int16_t QuerySnapshotVersionNumber() override { return 1; }
  // Versions 0 and 1.
  bool ValidateVersion(int16_t version) override { return uint16_t(version) < 2; }

  static void HandleTransientMod(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSustainMod(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleGain(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleFastAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSlowAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleAttack(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleFastRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleSlowRelease(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);
  static void HandleMasterBypass(VXOPlugIn* plugin, int32_t userData, int32_t index, double value);

 protected:
  VXOTableImplementationProxy* MakeBoxDSPProxy() override;
};

class VXOTransientControllerPlugInType : public VXOTableDrivenPlugInType {
 public:
  VXOTransientControllerPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                   int32_t index);
  VXOPlugIn* CreateNewPlugIn() override;
  // Every description is the family UI's.
  const char* QueryNthUIDescription(int32_t n) override;
  // The family's UI for n = 0 and none (null) for any other n: the
  // controller has no generic UI.
  VXOPlugInUI* CreateNthUITypeForPlugIn(int32_t n, VXOPlugIn* plugin) override;
};

class VXOTransientControllerPlugInTypeGroup : public VXOTableDrivenTypeGroup {
 public:
  explicit VXOTransientControllerPlugInTypeGroup(VXOPlugInEnvironment* environment);

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override;
};
