// Seam of a box's monitor controller, as far as the per-box state record
// needs one: it reads the controller's section of the record (versions 1
// to 4) field by field, bounded by the bytes left, and keeps its bytes, so
// that a state read and written again loses nothing; with no section read
// it writes a version-4 controller with no sources and no monitor paths.
// The monitor controller's work replaces this file. Main thread only.
#pragma once

#include <vector>

#include "model/VXOModelNeighbours.h"
#include "platform/core/CoreTypes.h"

class VXOMonitorController : public VXOModelMonitorController {
 public:
  VXOMonitorController() = default;
  // The controller of a box; this seam keeps no sources or paths of it.
  explicit VXOMonitorController(KDXVXOBackingData&) {}

  // No sources and no monitor paths: nothing to sync, configure or send.
  void SyncInputsWithMixerModel(VXOAbstractMixer*) override {}
  void ConfigureMonitor() override {}
  void UpdateOutputGains() override {}

  void CleanPlugins() override {}
  void Serialize(QVStream& stream) override;
  void Unserialize(QVStream& stream) override;
  void SkipSection(QVStream& stream) override;

  // Front-panel changes are kept as they come: the source picked, the
  // monitor path focussed, the volume, mute and dim.
  void ReportExternalGlobalVolume(Float64 volume) override { fVolume = volume; }
  void SetMonitorMute(bool mute) override { fMute = mute; }
  void SetMonitorDimState(bool dim) override { fDim = dim; }
  void SelectNthInputPath(SInt32 n) override { fInputPath = n; }
  void FocusNthOutputPath(SInt32 n) override { fOutputPath = n; }
  SInt32 QueryCurrentInputPath() const override { return fInputPath; }
  SInt32 QueryCurrentOutputPath() const override { return fOutputPath; }
  Float64 QueryGlobalVolume() const { return fVolume; }
  bool QueryMonitorMute() const { return fMute; }
  bool QueryMonitorDim() const { return fDim; }

  // The bytes of the section last read (empty before).
  const std::vector<UInt8>& QuerySection() const { return fSection; }

  // The section of an empty version-4 controller.
  static std::vector<UInt8> EmptySection();

 private:
  std::vector<UInt8> fSection;
  SInt32 fInputPath = 0, fOutputPath = 0;
  Float64 fVolume = 0;
  bool fMute = false, fDim = false;
};

// The monitor controller services for the program to install: a controller
// per box; no controller windows to tell when one goes.
VXOMonitorControllerServices* VXOMonitorControllerServicesInstance();
