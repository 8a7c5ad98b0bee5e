// Seam of the mixer model's busses and strips, and of the mixer window, as
// the system model and the slot machinery use them before the mixer model
// is built: a bus and a strip only keep what they were told (name, type,
// source, parameters, output path, mults, direct outputs), so that the
// factory default mixer a box was given can be read back, and a strip
// owns its slot manager. No DSP mixer is made and no step is undoable
// here. The mixer model's work replaces this file. Main thread only.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "framework/KDXString.h"
#include "model/VXOChannelRef.h"
#include "model/VXOChannelRefServices.h"
#include "platform/carbon/QDPorts.h"
#include "platform/core/CoreTypes.h"

class VXOAbstractMixer;
class VXOSlotManager;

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
  // The bus's mixer routes: nothing to refresh here.
  void RefreshOutputRouting() {}

 private:
  KDXString fName;
  VXOPathConfigurationType fType;
  SInt32 fOutputPath = -1;
  std::set<SInt32> fMults;
  UInt32 fBoxUID = VXOChannelRef::kNoBox;
};

// A channel strip as the slot machinery and the system model use it: the
// source, the target bus and owning mixer, the name, the width, the 18
// parameters (16 record enable: a send strip's post-fader flag), the view
// position, the send flag and colour, and the strip's slot manager, which
// it owns (14 slots, no graph until the strip is given one). Live strips
// are answered by QueryIsValid. No crosspoints are computed and no step is
// undoable here.
class VXOAbstractChannelStrip {
 public:
  static constexpr long kNumParameters = 18;
  static constexpr long kRecordEnableParameter = 16;
  static constexpr long kNumSlots = 14;

  VXOAbstractChannelStrip(const VXOChannelRef& source, VXOMixerBus* bus);
  // Deletes the slot manager (and with it what the slots hold).
  virtual ~VXOAbstractChannelStrip();
  VXOAbstractChannelStrip(const VXOAbstractChannelStrip&) = delete;
  VXOAbstractChannelStrip& operator=(const VXOAbstractChannelStrip&) = delete;

  // Whether the pointer is a strip alive now; never reads its memory.
  static bool QueryIsValid(const VXOAbstractChannelStrip* strip);

  const VXOChannelRef& QuerySource() const { return fSource; }
  VXOMixerBus* QueryBus() const { return fBus; }
  VXOMixerBus* QueryTargetBus() const { return fBus; }
  virtual void SetTargetBus(VXOMixerBus* bus) { fBus = bus; }
  VXOAbstractMixer* QueryOwner() const { return fOwner; }
  void SetOwner(VXOAbstractMixer* owner) { fOwner = owner; }

  // The name follows the source's user name when the source has one.
  void QueryName(KDXString& name);
  // Stores the name and renames the slots after it.
  void SetName(const KDXString& name);
  // The user name of source channel n.
  virtual void QuerySourceName(KDXString& name, long channel);

  long QueryStripWidth() const { return fWidth; }
  // 1 to 8; the slot manager follows.
  virtual void SetStripWidth(long width);

  // A NaN outside 0 to 17; setting outside them does nothing.
  double QueryParameter(long index) const;
  void SetParameter(long index, double value);
  // 1.0 mutes, 0.0 unmutes.
  void SetMute(double mute) { SetParameter(14, mute); }
  double QueryMute() const { return QueryParameter(14); }
  void SetRecordEnable(double value) { SetParameter(kRecordEnableParameter, value); }
  // Parameter 16 truncated toward zero (no recording returns here).
  virtual long QueryRecordEnableStateForAssignedTracks();

  long QueryViewStripNumber() const { return fViewStripNumber; }
  void SetViewStripNumber(long n) { fViewStripNumber = n; }
  bool QueryIsSend() const { return fIsSend; }
  void SetIsSend(bool send) { fIsSend = send; }
  void SetStripColor(const RGBColor& colour);
  void QueryStripColor(RGBColor& colour) const { colour = fColor; }

  VXOSlotManager* QueryInserts() const { return fInserts; }
  // The graph of the slot manager; none for a strip not alive.
  VXOPlugInGraphBase* QueryOwningGraph() const;
  // The slot manager's signal of a channel after a slot.
  VXOPlugInGraphBase::NodeSourceTuple QuerySlotOutputSource(long slot, long channel) const;
  // The slot manager's automatic inputs from the source, one a channel, and
  // the graph of the source's host (none without one).
  virtual void ReconnectToGraph();
  // The width of the source, then slot 0 and the last slot re-wired.
  virtual void RefreshSlotConnections();
  // Direct outputs and inserts' routes: nothing to refresh here.
  virtual void RefreshOutputRouting() {}
  // Crosspoints are the mixer model's: nothing here.
  virtual void DoUpdateMixerCrossPoints() {}

  // The strip's direct output to output path n (mode as given).
  void AssignBusToNthOutputPath(long n, long mode) { fDirectOutputs.push_back({SInt32(n), SInt32(mode)}); }
  const std::vector<std::pair<SInt32, SInt32>>& QueryDirectOutputs() const { return fDirectOutputs; }

 private:
  VXOChannelRef fSource;
  VXOMixerBus* fBus;
  VXOAbstractMixer* fOwner = nullptr;
  KDXString fName{""};
  long fWidth = 1;
  double fParameters[kNumParameters] = {0, 0.5, 0.5};
  long fViewStripNumber = -1;
  bool fIsSend = false;
  RGBColor fColor{0xA000, 0xA000, 0xA000};
  VXOSlotManager* fInserts;
  std::vector<std::pair<SInt32, SInt32>> fDirectOutputs;
};

// The channel references' strip services answered by these strips (strip
// slot outputs and send sources). Strips are not archived here: a strip
// field reads back as none.
class VXOSeamChannelRefStrips : public VXOChannelRefStrips {
 public:
  void QueryName(VXOAbstractChannelStrip* strip, KDXString& name) override;
  void SetName(VXOAbstractChannelStrip* strip, const KDXString& name) override;
  SInt32 QueryStripWidth(VXOAbstractChannelStrip* strip) override;
  VXOPlugInGraphBase* QueryOwningGraph(VXOAbstractChannelStrip* strip) override;
  VXOPlugInGraphBase::NodeSourceTuple QuerySlotOutputSource(VXOAbstractChannelStrip* strip, SInt32 slot,
                                                            SInt32 channel) override;
  void ArchiveStrip(QVArchiver* archiver, const char* key, VXOAbstractChannelStrip*& strip) override;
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
