// VXOMixerBus: one mix bus of the console's mixer, a named sum (mono to
// 7.1) of the channel strips assigned to it. It owns its master strip, one
// mixer proxy per processing host on which its strips' sources run, and
// its output routing (an assigned first output path, multed paths, the
// monitor assignment) into the static outputs of the first proxy's graph.
// It caches the sources its strips can take, tracks whether a strip of it
// is soloed, runs operations over all its strips and records every user
// change as an undo step in the mixer's undo manager. The mixer owns the
// bus; strips point at it. Whether a pointer is a live bus is answered from
// a registry, never from the memory behind it. Main thread only.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "framework/KDXString.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInGraph.h"
#include "model/VXOChannelRef.h"
#include "platform/carbon/QDPorts.h"
#include "platform/core/CoreTypes.h"

class QVArchiver;
class KDXVXOBackingData;
class VXOAbstractChannelStrip;
class VXOAbstractMixer;
class VXOMasterStrip;
class VXOMixerProxy;
class VXOPlugInProcessingHost;
struct VXOMeterData;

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
constexpr long kVXONumBusTypes = 8;
constexpr long kVXOMaxBusChannels = 8;

// The nine short channel names ("L", "C", "R", "Ls", "Rs", "Lc", "Rc",
// "LFE", "S") and, per format, the index of each channel's name (format x 8
// + channel; -1 beyond the width).
extern const char* const kBusShortSubPathNames[9];
extern const SInt32 kBusMap[kVXONumBusTypes * kVXOMaxBusChannels];
// The names the monitor configuration and the panner show: each format's
// ("Mono" ... "7.1"), and each channel type's, with a leading blank to
// follow a path name (" Left") and alone ("Left"), by the indices of
// kBusShortSubPathNames. UTF-8.
extern const char* const kBusWidthNames[kVXONumBusTypes];
extern const char* const kBusSubPathName[9];
extern const char* const kBusSubPathNameOnly[9];
// The channel count of each format.
extern const SInt32 kBusTypeToChannelCountMap[kVXONumBusTypes];
// kBusTypeToChannelCountMap's count; 0 for a type outside 0 to 7.
long QueryBusWidthFromType(long type);
// The format's name ("Mono" ... "7.1"); null outside 0 to 7.
const char* VXOQueryBusTypeName(long type);
// The short name of channel of the format; null outside the format.
const char* VXOQueryBusShortChannelName(long type, long channel);

// What a caller accumulating changes on several busses collects: the hosts
// whose graphs it holds one edit-lock level on.
typedef std::set<VXOPlugInProcessingHost*> VXOHostSet;

class VXOMixerBus {
 public:
  typedef VXOPlugInGraphBase::NodeSourceTuple NodeSourceTuple;

  // Grey, mode 0, no owner, no output path, no proxy; a master strip named
  // like the bus; a fresh random UUID.
  VXOMixerBus(const KDXString& name, VXOPathConfigurationType type, long dedicatedSolo = 0);
  // The master strip goes first; a last mapping pass then deletes every
  // proxy (the mixer has taken the strips off the bus by now).
  virtual ~VXOMixerBus();
  VXOMixerBus(const VXOMixerBus&) = delete;
  VXOMixerBus& operator=(const VXOMixerBus&) = delete;

  // Archive record "VXOMixerBus", version 3. Reading throws
  // malformedArchive for a type outside 0 to 7 (the width follows the type,
  // whatever the record says) and for counts beyond the bytes left; paths
  // of a version 0 record above 15 are raised by 2; the proxies are only in
  // archives that carry DSP layout data.
  virtual const char* GetFactoryName() const { return "VXOMixerBus"; }
  virtual long GetArchiveVersionNumber() const { return 3; }
  virtual void ArchiveWith(QVArchiver* archiver, long version);

  // ---- identity
  // Stores the owner, hands it to the master strip, rebuilds the source cache.
  void SetOwner(VXOAbstractMixer* owner);
  VXOAbstractMixer* QueryOwner() const { return mOwner; }
  static bool IsValidObject(const void* pointer);
  static VXOMixerBus* ObjectFromId(const void* pointer);
  // The master strip of a live bus, else none.
  static VXOMasterStrip* QueryStrip(const void* pointer);
  VXOMasterStrip* QueryMasterStrip() const { return mMasterFaderStrip; }
  void QueryUUID(UInt8 uuid[16]) const;

  // ---- properties
  void QueryBusName(KDXString& name) const { name = mBusName; }
  // Undoable in its own group; renames the master strip.
  void SetBusName(const KDXString& name);
  VXOPathConfigurationType QueryBusType() const { return VXOPathConfigurationType(mBusType); }
  // The channels of the format: 1, 2, 3, 4, 4, 5, 6, 8; 0 outside them.
  long QueryWidth() const { return mBusWidth; }
  static long QueryBusWidthFromType(long type);
  // Nothing when unchanged or outside 0 to 7; else undoable in its own
  // group, the master strip and every proxy take the new width.
  void SetBusType(long type);
  long QueryBusMode() const { return mBusMode; }
  void SetBusMode(long mode) { mBusMode = SInt32(mode); }
  long QuerySupportsDedicatedSolo() const { return mBusSupportsDedicatedSolo; }
  void QueryStripColor(RGBColor& colour) const { colour = mStripColor; }
  // Nothing for the current colour; else undoable.
  void SetStripColor(const RGBColor& colour);
  // True while a strip of the bus has a non-zero solo (NaN too).
  bool QueryIsSoloing() const { return mBusSoloStatus; }

  // ---- strips and sources
  long QueryNumberOfAssignedSendStrips() const;
  bool QueryStripCanBeAssigned(VXOAbstractChannelStrip* strip) const;
  bool QuerySourceCanBeAssigned(const VXOChannelRef& source) const;
  void UpdateSourceCache();
  long QueryNumberOfAvailableSources() const { return long(mSourceCache.size()); }
  // None out of range.
  const VXOChannelRef* QueryNthAvailableSource(long n) const;
  // The position of an equal reference, or -1.
  long QuerySourceNumberForRef(const VXOChannelRef& source) const;
  // The empty source for every n.
  NodeSourceTuple QueryMixerInputSource(long n) const;
  // The master strip's channel after its inserts; without a master strip
  // the output mixer's pin; else the empty source.
  NodeSourceTuple QueryMixerOutputPin(long channel) const;

  // ---- host and box
  // The host of the graph holding the output mixer's node, or none.
  VXOPlugInProcessingHost* QueryOutputHost() const;
  // The unit whose unique ID is the output host's box, or none.
  KDXVXOBackingData* QueryBox() const;
  bool QueryDoesOuputOnUnit(KDXVXOBackingData* box) const;
  // The output host's box, else the box the mixer named for the bus.
  UInt32 QueryBoxUID() const;
  void SetBoxUID(UInt32 uid) { fBoxUID = uid; }

  // ---- output routing (static outputs of the first proxy's graph)
  // 0 without proxies; else the first paths a bus this wide can start at.
  long QueryNumOutputPaths() const;
  SInt32 QueryAssignedOutputPath() const { return mAssignedOutputPath; }
  bool QueryIsAssignedToOutputPath(long path) const { return mAssignedOutputPath == path; }
  bool QueryIsMultedToOutputPath(long path) const { return mMultedOutputPaths.count(SInt32(path)) != 0; }
  const std::set<SInt32>& QueryMults() const { return mMultedOutputPaths; }
  // Nothing when unchanged; else undoable, stored, re-routed. A path out
  // of range is stored but routes nothing.
  void AssignBusToNthOutputPath(long path);
  // Always one undo step; re-routes only when the set changed.
  void SetMultToNthOutputPath(long path, bool on);
  // The names of the path's outputs joined with "/" ("N/A" without proxies).
  void QueryNthOutputPathName(long n, KDXString& name) const;
  void QueryNthOutputPathHWName(long n, KDXString& name) const;
  void QueryNthOutputPathSourceName(long n, KDXString& name) const;
  bool QueryOutputPathAssignedToSomethingElse(long path) const;
  bool QueryIsRoutedToFireWire() const;
  void SetRecordEnableStateForAssignedTracks(bool enable);
  void RefreshOutputRouting();
  void RouteOutputPath(VXOMixerProxy* proxy, long path);
  // Monitor, mults (ascending), then output: undo of a deletion restores them.
  void AddUndoCommandsForRouting();

  // ---- monitor controller
  bool QueryIsAssignedToMonitorController() const { return mAssignedToMonitorController; }
  void SetAssignedToMonitorController(bool assigned);

  // ---- over every strip of the bus
  void SetAllRecordEnable(bool enable);
  void SetAllMutes(bool mute);
  void SetAllSolos(bool solo);
  void SetUniqueSolo(VXOAbstractChannelStrip* strip);
  // A strip's solo changed (or a soloed strip goes): when the bus's state
  // changes, every strip of the bus recomputes its crosspoints.
  void SoloStateChanged(VXOAbstractChannelStrip* strip);
  void RefreshSidechains();
  // Every proxy's crosspoint batch, in map order; callers pair them.
  void AccumulateCrosspointChanges();
  void FlushCrosspointChanges();
  // One edit-lock level on every proxy host's graph; with a set only on
  // the hosts not in it yet, which it then holds (FlushChangesToSet).
  void AccumulateChanges(VXOHostSet* hosts);

  // ---- model and meters
  // The proxies follow the hosts of the strips' sources (one per host).
  void UpdateModelMapping();
  void RefreshBusMeters();
  VXOMeterData* QueryNthBusMeter(long channel) const;
  VXOMixerProxy* CreatePluginForMixBus(VXOPlugInProcessingHost* host);
  void ConfigureStripForOutputMixer(VXOMixerProxy* proxy);
  // The output mixer: the proxy whose outputs the master strip takes.
  VXOMixerProxy* QueryMixerProxy() const { return mOutputMixer; }
  long QueryNumberOfProxies() const { return long(mMixerProxies.size()); }
  VXOMixerProxy* QueryProxyForHost(VXOPlugInProcessingHost* host) const;
  // Whether the proxy is one the bus owns (one of the map's, or its output mixer).
  bool QueryHoldsProxy(const VXOMixerProxy* proxy) const;

 private:
  friend VXOMixerBus* VXOMixerBus_Factory();
  struct EmptyTag {};
  explicit VXOMixerBus(EmptyTag);

  std::vector<VXOAbstractChannelStrip*> Strips() const;
  VXOMixerProxy* FirstProxy() const;
  VXOPlugInGraphBase* FirstGraph() const;
  void SetProxyWidth(VXOMixerProxy* proxy);
  // The outputs the path range and the mult ranges cover.
  std::vector<long> CoveredOutputs() const;
  void JoinPathNames(long n, KDXString& name, int which) const;
  void ClearSourceCache();

  VXOAbstractMixer* mOwner = nullptr;
  SInt32 mBusType = kVXOPathStereo;
  SInt32 mBusMode = 0;
  KDXString mBusName{""};
  SInt32 mBusWidth = 2;
  SInt32 mBusSupportsDedicatedSolo = 0;
  VXOMasterStrip* mMasterFaderStrip = nullptr;
  std::vector<VXOChannelRef*> mSourceCache;
  RGBColor mStripColor{0xA000, 0xA000, 0xA000};
  std::map<VXOPlugInProcessingHost*, VXOMixerProxy*> mMixerProxies;
  VXOMixerProxy* mOutputMixer = nullptr;
  bool mBusSoloStatus = false;
  bool mInUniqueSolo = false;
  SInt32 mAssignedOutputPath = -1;
  bool mAssignedToMonitorController = false;
  std::set<SInt32> mMultedOutputPaths;
  bool mUpdatingModelMapping = false;
  UInt8 mUUID[16] = {};
  UInt32 fBoxUID = VXOChannelRef::kNoBox;
};

// The operations that make sense on no bus: each does nothing for null.
void VXOAccumulateCrosspointChanges(VXOMixerBus* bus);
void VXOFlushCrosspointChanges(VXOMixerBus* bus);
void VXOAccumulateChanges(VXOMixerBus* bus, VXOHostSet* hosts);
// One edit-lock level released on every host's graph; the set is emptied.
void FlushChangesToSet(VXOHostSet* hosts);

// An empty bus for the archive reader: no master strip, no owner, a fresh UUID.
VXOMixerBus* VXOMixerBus_Factory();

// The name of a bus channel as the source of a static output: "Mix A L",
// "Mix A - Invalid" for a channel beyond the width, "Invalid Bus Reference"
// once the bus is gone. The graph owns it.
class VXOBusSourceNameRef : public VXOGraphSourceNameRef {
 public:
  VXOBusSourceNameRef() = default;
  VXOBusSourceNameRef(VXOMixerBus* bus, int32_t channelIndex);
  KDXString& QueryBaseName(KDXString& s) override;
  KDXString& QueryFullPathName(KDXString& s) override { return QueryBaseName(s); }
  KDXString& QuerySubPathName(KDXString& s) override { return QueryBaseName(s); }
  // The master strip's view position; -1 once the bus is gone.
  int32_t QueryOrder() override;
  VXOGraphSourceNameRef* clone() override;
  const char* GetFactoryName() override { return "VXOBusSourceNameRef"; }
  int32_t GetArchiveVersionNumber() override { return 0; }
  // The base's keys, "mBus", "mIsPreInsert".
  void ArchiveWith(QVArchiver* archiver, long version) override;

  VXOMixerBus* QueryBus() const { return mBus; }
  bool QueryIsPreInsert() const { return mIsPreInsert; }

 private:
  VXOMixerBus* mBus = nullptr;
  bool mIsPreInsert = false;
};

VXOBusSourceNameRef* VXOBusSourceNameRef_Factory();
