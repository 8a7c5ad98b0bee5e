// Seam of the mixer model's busses, and of the mixer window, as the system
// model, the slots and the strips use them before the busses are built: a
// bus keeps what it was told (name, type, output path, mults), knows its
// width and whether a strip of it is soloed, and holds one mixer proxy,
// on the card host of its strips' box, which its model mapping hands to
// its strips. No step is undoable here. The bus's work replaces this
// file. Main thread only.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "framework/KDXString.h"
// The strips the busses hold, for the code that reached them through here.
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRef.h"
#include "platform/core/CoreTypes.h"

class VXOAbstractMixer;
class VXOMixerProxy;
class VXOPlugInProcessingHost;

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
  // Deletes its proxy (the strips have left it by now).
  ~VXOMixerBus();
  VXOMixerBus(const VXOMixerBus&) = delete;
  VXOMixerBus& operator=(const VXOMixerBus&) = delete;

  void SetOwner(VXOAbstractMixer* owner) { fOwner = owner; }
  VXOAbstractMixer* QueryOwner() const { return fOwner; }
  void QueryBusName(KDXString& name) const { name = fName; }
  VXOPathConfigurationType QueryBusType() const { return fType; }
  // The channels of the format: 1, 2, 3, 4, 4, 5, 6, 8; 0 outside them.
  long QueryWidth() const;
  static long QueryBusWidthFromType(long type);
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
  // The bus's mixer routes: nothing to refresh here.
  void RefreshOutputRouting() {}

  // Solo: true while a strip of the bus has a non-zero solo (NaN too).
  bool QueryIsSoloing() const { return fSoloing; }
  // A strip's solo changed (or a soloed strip goes): when the bus's state
  // changes, every strip of the bus recomputes its crosspoints.
  void SoloStateChanged(VXOAbstractChannelStrip* strip);

  // The proxy's crosspoint batch; callers pair them.
  void AccumulateCrosspointChanges();
  void FlushCrosspointChanges();

  // The one proxy, made on the host of the first strip (in mixer order)
  // whose source has one, as wide as the bus; every strip on that host is
  // handed it. Strips on another host keep none.
  void UpdateModelMapping();
  VXOMixerProxy* QueryMixerProxy() const { return fProxy; }
  VXOPlugInProcessingHost* QueryOutputHost() const { return fProxyHost; }

 private:
  VXOAbstractMixer* fOwner = nullptr;
  KDXString fName;
  VXOPathConfigurationType fType;
  SInt32 fOutputPath = -1;
  std::set<SInt32> fMults;
  UInt32 fBoxUID = VXOChannelRef::kNoBox;
  bool fSoloing = false;
  VXOMixerProxy* fProxy = nullptr;
  VXOPlugInProcessingHost* fProxyHost = nullptr;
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
