// Seam of the mixer model's busses and strips, and of the mixer window, as
// the system model uses them before the mixer model is built: a bus and a
// strip only keep what they were told (name, type, source, mute, output
// path, mults, direct outputs), so that the factory default mixer a box
// was given can be read back. No DSP mixer is made and no step is undoable
// here. The mixer model's work replaces this file. Main thread only.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "framework/KDXString.h"
#include "model/VXOChannelRef.h"
#include "platform/core/CoreTypes.h"

class VXOAbstractMixer;

// Bus and path formats.
enum VXOPathConfigurationType : SInt32 {
  kVXOPathMono = 0,
  kVXOPathStereo = 1,
  kVXOPathLCR = 2,
  kVXOPathLCRS = 3,
  kVXOPathQuad = 4,
  kVXOPath50 = 5,
  kVXOPath51 = 6,
  kVXOPath71 = 7,
};

class VXOMixerBus {
 public:
  VXOMixerBus(const KDXString& name, VXOPathConfigurationType type) : fName(name), fType(type) {}
  void QueryBusName(KDXString& name) const { name = fName; }
  VXOPathConfigurationType QueryBusType() const { return fType; }
  // -1 when the bus goes to no output path.
  SInt32 QueryAssignedOutputPath() const { return fOutputPath; }
  void AssignBusToNthOutputPath(long n) { fOutputPath = SInt32(n); }
  bool QueryIsMultedToOutputPath(long n) const { return fMults.count(SInt32(n)) != 0; }
  const std::set<SInt32>& QueryMults() const { return fMults; }
  void SetMultToNthOutputPath(long n, bool on) {
    if (on)
      fMults.insert(SInt32(n));
    else
      fMults.erase(SInt32(n));
  }
  // The unit whose host would carry the bus's output: its first strip's box.
  UInt32 QueryBoxUID() const { return fBoxUID; }
  void SetBoxUID(UInt32 uid) { fBoxUID = uid; }

 private:
  KDXString fName;
  VXOPathConfigurationType fType;
  SInt32 fOutputPath = -1;
  std::set<SInt32> fMults;
  UInt32 fBoxUID = VXOChannelRef::kNoBox;
};

class VXOAbstractChannelStrip {
 public:
  VXOAbstractChannelStrip(const VXOChannelRef& source, VXOMixerBus* bus) : fSource(source), fBus(bus) {}
  const VXOChannelRef& QuerySource() const { return fSource; }
  VXOMixerBus* QueryBus() const { return fBus; }
  // 1.0 mutes, 0.0 unmutes.
  void SetMute(double mute) { fMute = mute; }
  double QueryMute() const { return fMute; }
  // The strip's direct output to output path n (mode as given).
  void AssignBusToNthOutputPath(long n, long mode) { fDirectOutputs.push_back({SInt32(n), SInt32(mode)}); }
  const std::vector<std::pair<SInt32, SInt32>>& QueryDirectOutputs() const { return fDirectOutputs; }

 private:
  VXOChannelRef fSource;
  VXOMixerBus* fBus;
  double fMute = 0.0;
  std::vector<std::pair<SInt32, SInt32>> fDirectOutputs;
};

// The mixer window as the system model drives it; the program installs
// it, and without one there is no window to bring in step.
class VXOMixerWindowServices {
 public:
  virtual ~VXOMixerWindowServices() = default;
  // The strip panes in step with the model (0 update, 1 rebuild).
  virtual void SyncWithModel(long mode, bool flag) = 0;
  virtual void ResizeWindowToRevealMixer() = 0;
  virtual void ShowWindow() = 0;
};
void VXOSetMixerWindowServices(VXOMixerWindowServices* services);
VXOMixerWindowServices* VXOQueryMixerWindowServices();
