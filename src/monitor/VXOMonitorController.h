// The monitor controller of one box: the model of a control-room section.
// It holds sources (what can be listened to: plain sources that name box
// inputs, mixes, DAW returns or card graph inputs by channel, and sources
// that follow a mixer bus assigned to the monitor controller) and monitor
// paths (speaker sets and headphone feeds, mono to 7.1, each channel
// naming an output with its calibration offset), the selected source and
// path, a volume in dB, and mute, dim, lock and source override. The box's
// backing data owns one; it routes the current source to the current path
// on the box (VXOMonitorControllerRouting.cpp) and stores itself in the
// box's state record (VXOMonitorControllerStream.cpp). A working copy
// (the copy constructor) never reaches the box. Main thread only; other
// threads come through VXOMonitorControllerThreadSwitcher.
#pragma once

#include <vector>

#include "framework/KDXString.h"
#include "hosting/VXOPlugInGraph.h"
#include "model/VXOMixerBus.h"
#include "model/VXOModelNeighbours.h"
#include "platform/core/CoreTypes.h"

class KDXMenu;
class KDXVXOBackingData;
class VXOAbstractMixer;
class VXOMonitorController;
class VXOPlugInNode;
class QVStream;

// Channel types, the indices of kBusShortSubPathNames.
enum : SInt32 {
  kVXOChannelL = 0,
  kVXOChannelC = 1,
  kVXOChannelR = 2,
  kVXOChannelLs = 3,
  kVXOChannelRs = 4,
  kVXOChannelLc = 5,
  kVXOChannelRc = 6,
  kVXOChannelLFE = 7,
  kVXOChannelS = 8,
  kVXOChannelNone = 9,  // a channel record made without a format
};

// Map values are items of the channel menus: 0 "Unassigned", 1 the
// separator, m >= 2 entry m - 2 of the menu's list. On a box with the
// card, monitor values 2 to 19 are the card's sends to the computer and
// 20 on the box outputs; source values 2 to 19 the DAW returns, 20 on the
// box inputs.
constexpr SInt32 kVXOMapUnassigned = 0;
constexpr SInt32 kVXOMapFirstEntry = 2;

// One channel of a source or a monitor path.
struct VXOPathChanTuple {
  SInt32 fChannelType = kVXOChannelNone;
  SInt32 fMap = kVXOMapUnassigned;
  Float64 fReserved = 0.0;    // kept and stored only
  Float64 fGainOffset = 0.0;  // dB, the calibration of a monitor channel
  SInt32 fOutputType = -1;    // output path type for the knob limits; -1: the output's own

  // Version 2: version, channel type, map, reserved, offset, output type.
  void Serialize(QVStream& stream) const;
  // Raises notEnoughBytes on a cut record; a version below 1 reads nothing
  // more, version 1 leaves the output type as it was.
  void Unserialize(QVStream& stream);
};

// Whether a channel value is usable: finite.
bool VXOMonitorValueIsFinite(double value);

// A source: plain (a name, a format, channel maps and its own UUID) or
// following a mixer bus (name, format and UUID are the bus's while it lives).
class VXOInputPath {
 public:
  // Empty: no bus, no name, type 0, no channels, a new UUID.
  VXOInputPath();
  // Follows the bus: empty name, type -1, then the bus's type and width;
  // its own UUID is all zero (the bus's is reported).
  explicit VXOInputPath(VXOMixerBus* bus);
  // A plain source of the format's channels (types from kBusMap), new UUID.
  VXOInputPath(const KDXString& name, SInt32 type);
  // Deep: name, channels, reserved value, UUID and bus pointer.
  VXOInputPath(const VXOInputPath& other) = default;
  VXOInputPath& operator=(const VXOInputPath&) = delete;

  // The bus name for a live bus (copied into the source's name).
  const KDXString& QueryName();
  void SetName(const KDXString& name) { fName = name; }
  // The type; the bus's type for a live bus.
  SInt32 QueryBusWidth() const;
  // The channels of the type; the bus width for a live bus.
  long QueryChannelsInBus() const;
  // The own UUID, or the bus's for a live bus.
  void QueryUUID(UInt8 uuid[16]) const;
  VXOMixerBus* QuerySourceBus() const { return fBus; }
  bool QueryFollowsLiveBus() const;

  // With the Option key down every channel k gets max(value - channel, 0) + k;
  // otherwise only the channel (ignored outside the format).
  void SetSourcePathMapForIndex(long channel, SInt32 value);
  // Refreshes a bus source first; -1 outside the format.
  SInt32 QuerySourcePathMapForIndex(long channel);
  // The map of the first channel of that type, else -1.
  SInt32 QuerySourceForChannelType(SInt32 type) const;
  // A live bus: its mixer output pin; otherwise static input m - 2 of the
  // card graph, empty for a map below 2 or a channel outside the format.
  VXOPlugInGraphBase::NodeSourceTuple QueryGraphSourceForIndex(long channel) const;
  VXOPlugInGraphBase::NodeSourceTuple QueryGraphSourceForChannelType(SInt32 type) const;
  // 0 when the bus is gone or its type is the source's; else takes the
  // bus's type and width (channel types from kBusMap, maps kept) and 1.
  bool RefreshPathFromBus();

  const std::vector<VXOPathChanTuple>& QueryChannels() const { return fChannels; }

  // Version 4 (VXOMonitorControllerStream.cpp). Unserialize makes the
  // source a plain one and raises notEnoughBytes on a cut record.
  void Serialize(QVStream& stream);
  void Unserialize(QVStream& stream);
  // Whether the last record read said the source followed a bus.
  bool QueryReadFollowedBus() const { return fReadFollowedBus; }

 private:
  void MakeChannels(long count);

  VXOMixerBus* fBus = nullptr;
  KDXString fName{""};
  SInt32 fType = 0;
  std::vector<VXOPathChanTuple> fChannels;
  Float64 fReserved = 0.0;
  UInt8 fUUID[16] = {};
  bool fReadFollowedBus = false;
};

// A monitor path: a speaker set or another monitor output. Its monitor
// type indexes the configuration sheet's output types: the windows offer
// type 1 paths as speaker sets; types 0 and 2 hold their outputs alone.
class VXOMonitorPath {
 public:
  // Empty: no name, type 0, monitor type 0, reserved 1, path gain 0.
  VXOMonitorPath();
  VXOMonitorPath(const KDXString& name, SInt32 type, SInt32 monitorType);
  // Name, type, channels, monitor type, reserved value and path gain; not
  // the gain-control nodes.
  VXOMonitorPath(const VXOMonitorPath& other);
  VXOMonitorPath& operator=(const VXOMonitorPath&) = delete;
  // Removes its gain-control nodes from their graph.
  ~VXOMonitorPath();

  const KDXString& QueryName() const { return fName; }
  void SetName(const KDXString& name) { fName = name; }
  SInt32 QueryBusWidth() const { return fType; }
  long QueryChannelsInBus() const;
  // A value that is not finite is not taken.
  void SetPathGain(Float64 dB);
  Float64 QueryPathGain() const { return fPathGain; }
  SInt32 QueryMonitorType() const { return fMonitorType; }
  void SetMonitorType(SInt32 type) { fMonitorType = type; }
  // As VXOInputPath's (the Option key spreads the outputs).
  void SetMonitorPathMapForIndex(long channel, SInt32 value);
  SInt32 QueryMonitorPathMapForIndex(long channel) const;  // -1 outside
  void SetGainOffsetForIndex(long channel, Float64 dB);    // not finite: not taken
  Float64 QueryGainOffsetForIndex(long channel) const;     // 0.0 outside
  void SetMonitorPathIOTypeForIndex(long channel, SInt32 type);
  SInt32 QueryMonitorPathIOTypeForIndex(long channel) const;  // -1 outside
  const std::vector<VXOPathChanTuple>& QueryChannels() const { return fChannels; }

  // The channel's volume node ('QVZ ' 'VLi1') in the card graph; nothing
  // when the slot holds a live node or the box has no card.
  void BuildGainControlNode(long channel, VXOMonitorController* controller);
  // The live node of the channel, made first when missing; null without the card.
  VXOPlugInNode* QueryNthGainControlNode(long channel, VXOMonitorController* controller);
  // Every live node's volume to -180 dB.
  void MuteVolumeControls();
  // Removes every live node from its graph and empties the slots.
  void CleanPlugins();

  // Version 1 (VXOMonitorControllerStream.cpp); raises notEnoughBytes on a cut record.
  void Serialize(QVStream& stream) const;
  void Unserialize(QVStream& stream);

 private:
  friend class VXOMonitorController;
  VXOPathChanTuple* Channel(long channel);
  const VXOPathChanTuple* Channel(long channel) const;

  KDXString fName{""};
  SInt32 fType = 0;
  std::vector<VXOPathChanTuple> fChannels;
  SInt32 fMonitorType = 0;
  SInt32 fReserved = 1;
  Float64 fPathGain = 0.0;
  std::vector<VXOPlugInNode*> fGainNodes;
};

// One channel of a routing: the card graph's static output it goes to (-1
// none) and the source that feeds it.
struct VXOGraphRouteTuple {
  VXOGraphRouteTuple(SInt32 destination, const VXOPlugInGraphBase::NodeSourceTuple& source)
      : fDestination(destination), fSource(source) {}
  VXOGraphRouteTuple(const VXOGraphRouteTuple& other) = default;
  SInt32 fDestination;
  VXOPlugInGraphBase::NodeSourceTuple fSource;
};

class VXOMonitorController : public VXOModelMonitorController {
 public:
  // Empty lists, indices 0, 0 dB, flags off, needs a full configuration;
  // the override source is a plain 5.1 source "Override". unit may be null.
  explicit VXOMonitorController(KDXVXOBackingData* unit);
  // A working copy: starts empty, marked, then takes other's content.
  VXOMonitorController(const VXOMonitorController& other);
  // Deletes the sources and paths (whose nodes leave the card graph) and
  // takes other's content: unit, counts, indices, volume, override, mute,
  // lock, gain-control results; deep copies of the sources, paths and
  // override source. The saved source order is emptied, a full
  // configuration is needed, then it reconfigures. Dim and the working-
  // copy mark stay as they were.
  VXOMonitorController& operator=(const VXOMonitorController& other);
  ~VXOMonitorController() override;

  // ---- queries
  KDXVXOBackingData* QueryUnitControlled() const { return fUnit; }
  SInt32 QueryNumberOfInputPaths() const { return SInt32(fSources.size()); }
  SInt32 QueryNumberOfOutputPaths() const { return SInt32(fPaths.size()); }
  SInt32 QueryCurrentInputPath() const override { return fCurrentSource; }
  SInt32 QueryCurrentOutputPath() const override { return fCurrentPath; }
  VXOInputPath* QueryNthInputPathObject(long n) const;   // null outside
  VXOMonitorPath* QueryNthMonitorPathObject(long n) const;
  VXOInputPath* QueryOverrideInputPathObject() const { return fOverride; }
  Float64 QueryGlobalVolume() const { return fVolume; }
  bool QuerySourceOverride() const { return fSourceOverride != 0; }
  bool QueryMonitorMute() const { return fMute != 0; }
  bool QueryMonitorDimState() const { return fDim != 0; }
  bool QueryMonitorLock() const { return fLock != 0; }
  bool QueryCurrentOutputPathSupportsGainControl() const { return fSupportsGainControl != 0; }
  bool QueryCurrentOutputPathDrivesBoxOutputs() const { return fDrivesBoxOutputs != 0; }
  Float64 QueryCurrentOutputPathMaxGain() const { return fMaxGain; }
  bool QueryIsWorkingCopy() const { return fWorkingCopy != 0; }
  bool QueryNeedsFullConfiguration() const { return fNeedsFullConfiguration != 0; }
  long FindInputPathIndexByUUID(const UInt8 uuid[16]) const;  // -1 when none
  // New menus the caller owns, whose item indices are the map values.
  KDXMenu* QueryInputChannelsMenu() const;
  KDXMenu* QueryOutputChannelsMenu() const;

  // ---- edits (the configuration sheet's, the model's upkeep, the reader)
  void AddNewInputPath(const KDXString& name, SInt32 type);
  // A source that follows the bus already (the last such): refreshed, and
  // whether its format changed; else a new one at the end and true.
  bool AddBusInputPath(VXOMixerBus* bus);
  // The bus of a bus source is no longer assigned to the monitor
  // controller; after a bus source the front mixer window is rebuilt.
  void DeleteNthInputPath(long n);
  void AddNewOutputPath(const KDXString& name, SInt32 type, SInt32 monitorType);
  void DeleteNthOutputPath(long n);
  // With the card: the card graph's static outputs of the path's channels
  // lose their sources, in one change batch.
  void DisconnectOutputPath(long n);
  void MoveNthInputPathUp(long n);
  void MoveNthInputPathDown(long n);
  void MoveNthOutputPathUp(long n);
  void MoveNthOutputPathDown(long n);
  void SetSourcePathMapForIndex(long source, long channel, SInt32 value);
  // Exclusive: paths of monitor type 0 or 2 take the output from every
  // other path (and every path gives it up to them); type-1 paths share.
  void SetMonitorPathMapForIndex(long path, long channel, SInt32 value);
  // Reconfigures while source override is on.
  void SetSourcePathMapForOverride(long channel, SInt32 value);
  // Restores the saved source order; whether anything moved.
  bool SortInputsByUID();
  // Bus sources follow the mixer's busses assigned to the monitor
  // controller that output on this box; whether anything changed (then it
  // reconfigures and refreshes the windows).
  bool SyncInputsWithMixerModel(VXOAbstractMixer* mixer) override;
  // With the card: the card graph's muted outputs become unconnected.
  void ClearReservedPaths();
  // The outputs the monitor paths use now are let go by the next routing
  // unless a path still uses them: a channel given another output (or
  // none) stops feeding the one it had.
  void ReleaseOutputsAtNextRouting();
  void CleanPlugins() override;

  // ---- actions
  // Same value again: nothing.
  void SelectNthInputPath(SInt32 n) override;
  // Mutes the current path's nodes and waits 50 ms before it reconfigures.
  void FocusNthOutputPath(SInt32 n) override;
  // Not finite: nothing; clamped to -96 dB ... the path's maximum gain
  // (+30 dB until a routing set one). With a full configuration needed it
  // reconfigures and waits 50 ms, else updates the gains.
  void SetGlobalVolume(Float64 dB);
  // x, a knob position 0 to 1: the nearest half dB of 126 * sqrt(x) - 96.
  void SetGlobalVolumeCV(Float64 x);
  // The front panel's knob: SetGlobalVolume while the current path is valid.
  void ReportExternalGlobalVolume(Float64 dB) override;
  void SetMonitorMute(bool mute) override;
  void SetMonitorDimState(bool dim) override;
  void SetMonitorLock(bool lock);
  // Always reconfigures.
  void SetSourceOverride(bool on);

  // ---- routing (VXOMonitorControllerRouting.cpp)
  void ConfigureMonitor() override;
  void ConfigureMonitorForUbergraph();
  void UpdateOutputGains() override;

  // ---- stream (VXOMonitorControllerStream.cpp): version 4 written, 1 to
  // 4 read; a cut or oversized section raises notEnoughBytes.
  void Serialize(QVStream& stream) override;
  void Unserialize(QVStream& stream) override;
  void SkipSection(QVStream& stream) override;
  const std::vector<std::vector<UInt8>>& QuerySavedSourceOrder() const { return fSavedSourceOrder; }

  // The maximum gain a volume may reach: +30 dB until a routing set one.
  static constexpr Float64 kMinimumVolume = -96.0;
  static constexpr Float64 kMaximumVolume = 30.0;

 private:
  friend class VXOMonitorPath;
  // Whether this controller may touch its box.
  bool Configures() const { return fWorkingCopy == 0 && fUnit != nullptr; }
  // The card graph of the unit, null without the card.
  VXOPlugInGraphBase* CardGraph() const;
  void WaitForTheBox() const;
  void VolumeOrDimChanged();
  // Marks the console state changed, which re-arms the state push.
  void StateChanged() const;
  void ReleaseAll();
  void Route(VXOPlugInGraphBase* graph);
  void PatchbayBranch(VXOInputPath* source, VXOMonitorPath* path);
  void CardBranch(VXOInputPath* source, VXOMonitorPath* path, VXOPlugInGraphBase* graph);
  void PatchbayGains(VXOMonitorPath* path, bool online, bool& gainSet);
  double OpenCardGains(VXOMonitorPath* path, bool online, UInt32 box, bool disconnect,
                       std::vector<VXOPlugInNode*>& nodes);
  void CloseCardGains(bool online, UInt32 box, UInt32 links, const std::vector<VXOPlugInNode*>& nodes);
  void MirrorToRemotes() const;
  void RefreshConsoleWindow() const;
  void RetargetSendWindow(VXOInputPath* source) const;

  KDXVXOBackingData* fUnit = nullptr;
  std::vector<VXOInputPath*> fSources;
  std::vector<std::vector<UInt8>> fSavedSourceOrder;
  SInt32 fCurrentSource = 0;
  std::vector<VXOMonitorPath*> fPaths;
  SInt32 fCurrentPath = 0;
  Float64 fVolume = 0.0;
  VXOInputPath* fOverride = nullptr;
  SInt32 fSourceOverride = 0;
  SInt32 fMute = 0;
  SInt32 fLock = 0;
  UInt8 fSupportsGainControl = 0;
  UInt8 fDrivesBoxOutputs = 0;
  SInt32 fDim = 0;
  UInt8 fNeedsFullConfiguration = 1;
  UInt8 fWorkingCopy = 0;
  Float64 fMaxGain = 0.0;
  bool fMaxGainSet = false;  // a routing has set fMaxGain
  std::vector<SInt32> fFormerMaps;  // map values the next routing lets go
};

// The controller of the box the monitor windows show; null when none.
extern VXOMonitorController* gCurrentTargetMC;

// Set by the configuration sheet, both on at start: selecting a source
// that follows a bus with send strips retargets the send mixer window, and
// creates and shows it.
extern bool gMonitorControllerSwitchesSends;
extern bool gMonitorControllerShowsSendsWindow;

// The monitor controller services for the program to install: a
// controller per box; the window calls wait for the monitor windows.
VXOMonitorControllerServices* VXOMonitorControllerServicesInstance();
