// The monitor controller's model: channels, sources, monitor paths, the
// controller's queries, edits and actions, its channel menus and the
// services the program installs. Routing: VXOMonitorControllerRouting.cpp;
// the stream: VXOMonitorControllerStream.cpp.
#include "monitor/VXOMonitorController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/KDXMenu.h"
#include "framework/TWindManager.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "monitor/KDXMonitorControllerUI.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSystemModel.h"
#include "platform/cf/CFUUID.h"
#include "platform/core/Clock.h"
#include "widgets/KDXKeyModifiers.h"

// Not an owner: the mini window points it at the controller it shows, and that controller's
// destructor sets it back to null.
VXOMonitorController* gCurrentTargetMC = nullptr;
bool gMonitorControllerSwitchesSends = true;
bool gMonitorControllerShowsSendsWindow = true;

namespace {

// The volume plug-in of the gain-control nodes and its parameters.
constexpr OSType kVolumeManufacturer = 'QVZ ';
constexpr OSType kVolumeType = 'VLi1';
constexpr int32_t kVolumeParameter = 0;  // dB
constexpr int32_t kGlideParameter = 1;   // ms
constexpr double kNodeGlide = 0.1;
// In dB; written to a path's gain nodes to silence it before another path takes over.
constexpr double kMutedNodeVolume = -180.0;
// Time for the box to take a path's silence or a whole new routing.
constexpr uint64_t kSettleNanos = 50 * 1000000ull;

// Clears the id first, so it is all zeros if the system gives no UUID. The created object is
// released here once its 16 bytes are copied.
void NewUUID(UInt8 uuid[16]) {
  std::memset(uuid, 0, 16);
  if (CFUUIDRef u = CFUUIDCreate(nullptr)) {
    const CFUUIDBytes bytes = CFUUIDGetUUIDBytes(u);
    std::memcpy(uuid, &bytes, 16);
    CFRelease(u);
  }
}

SInt32 ChannelTypeOf(SInt32 format, long channel) {
  if (format < 0 || format >= kVXONumBusTypes || channel < 0 || channel >= kVXOMaxBusChannels)
    return kVXOChannelNone;
  // kBusMap holds one row of kVXOMaxBusChannels entries for each format: format 2, channel 1 is
  // entry 2 * kVXOMaxBusChannels + 1. A negative entry means the format has no such channel.
  const SInt32 type = kBusMap[format * kVXOMaxBusChannels + channel];
  return type >= 0 ? type : kVXOChannelNone;
}

// Channel records of the format: types from kBusMap, defaults elsewhere.
std::vector<VXOPathChanTuple> ChannelsOf(SInt32 format) {
  std::vector<VXOPathChanTuple> channels(size_t(QueryBusWidthFromType(format)));
  for (size_t c = 0; c < channels.size(); ++c) channels[c].fChannelType = ChannelTypeOf(format, long(c));
  return channels;
}

// The Option key spreads a choice over every channel from where channel 0
// would fall; without it only the channel takes it.
void SetMap(std::vector<VXOPathChanTuple>& channels, long channel, SInt32 value) {
  if (KDXIsOptionKeyDown()) {
    // Choosing 7 on channel 2 gives first = 5, so channels 0, 1, 2, 3 take 5, 6, 7, 8. Near the
    // start the clamp wins: choosing 1 on channel 3 gives first = 0, and channel 3 itself ends up
    // with 3.
    const SInt32 first = std::max<SInt32>(value - SInt32(channel), 0);
    for (size_t k = 0; k < channels.size(); ++k) channels[k].fMap = first + SInt32(k);
    return;
  }
  if (channel >= 0 && size_t(channel) < channels.size()) channels[size_t(channel)].fMap = value;
}

template <class T>
void SwapEntries(std::vector<T*>& list, long a, long b) {
  if (a < 0 || b < 0 || size_t(a) >= list.size() || size_t(b) >= list.size()) return;
  std::swap(list[size_t(a)], list[size_t(b)]);
}

// AddItem takes each text through the interface's localisation table.
void AddMenuItem(KDXMenu* menu, const char* text, bool meta) {
  menu->AddItem(short(menu->GetNumberOfItems() + 1), KDXString(text), meta);
}

void AddNumbered(KDXMenu* menu, const char* stem, int count) {
  for (int i = 1; i <= count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", stem, i);
    AddMenuItem(menu, text, true);
  }
}

void AddUserNames(KDXMenu* menu, const std::vector<std::unique_ptr<KDXPortPathTuple>>& list) {
  // A missing tuple or name still adds an item, with empty text, so the items after it keep their
  // positions.
  for (const auto& t : list)
    AddMenuItem(menu, t && t->fUserName && t->fUserName->GetStorage() ? t->fUserName->GetStorage() : "", true);
}

}  // namespace

bool VXOMonitorValueIsFinite(double value) { return std::isfinite(value); }

// ---- sources

VXOInputPath::VXOInputPath() { NewUUID(fUUID); }

// Starting from type -1 makes the refresh see a change and fill in the channels. No id is made
// here, because QueryUUID answers with the bus's own while the bus lives.
VXOInputPath::VXOInputPath(VXOMixerBus* bus) : fBus(bus), fType(-1) { RefreshPathFromBus(); }

VXOInputPath::VXOInputPath(const KDXString& name, SInt32 type) : fName(name), fType(type), fChannels(ChannelsOf(type)) {
  NewUUID(fUUID);
}

// The bus pointer is not owned and can outlive its bus, so it is checked against the live objects
// before each use. The queries below fall back on the path's own fields when this is false.
bool VXOInputPath::QueryFollowsLiveBus() const { return fBus != nullptr && VXOMixerBus::IsValidObject(fBus); }

const KDXString& VXOInputPath::QueryName() {
  // The name is copied into fName, so the last one read remains after the bus has gone.
  if (QueryFollowsLiveBus()) fBus->QueryBusName(fName);
  return fName;
}

SInt32 VXOInputPath::QueryBusWidth() const { return QueryFollowsLiveBus() ? SInt32(fBus->QueryBusType()) : fType; }

long VXOInputPath::QueryChannelsInBus() const {
  return QueryFollowsLiveBus() ? fBus->QueryWidth() : QueryBusWidthFromType(fType);
}

void VXOInputPath::QueryUUID(UInt8 uuid[16]) const {
  if (QueryFollowsLiveBus())
    fBus->QueryUUID(uuid);
  else
    std::memcpy(uuid, fUUID, 16);
}

void VXOInputPath::MakeChannels(long count) { fChannels.assign(size_t(std::max<long>(count, 0)), VXOPathChanTuple()); }

void VXOInputPath::SetSourcePathMapForIndex(long channel, SInt32 value) { SetMap(fChannels, channel, value); }

SInt32 VXOInputPath::QuerySourcePathMapForIndex(long channel) {
  // The bus may have changed its type since the last look; the channel list is brought up to date
  // before it is indexed.
  RefreshPathFromBus();
  return channel >= 0 && size_t(channel) < fChannels.size() ? fChannels[size_t(channel)].fMap : -1;
}

SInt32 VXOInputPath::QuerySourceForChannelType(SInt32 type) const {
  for (const VXOPathChanTuple& c : fChannels)
    if (c.fChannelType == type) return c.fMap;
  return -1;
}

// A live bus answers with its mixer output pin and the channel map is not used. Otherwise the map
// decides: kVXOMapFirstEntry is input 0 of the input pseudo node, the next value input 1, and
// anything lower has no source and gives an empty tuple.
VXOPlugInGraphBase::NodeSourceTuple VXOInputPath::QueryGraphSourceForIndex(long channel) const {
  if (QueryFollowsLiveBus()) return fBus->QueryMixerOutputPin(channel);
  if (channel < 0 || size_t(channel) >= fChannels.size()) return {};
  const SInt32 m = fChannels[size_t(channel)].fMap;
  if (m < kVXOMapFirstEntry) return {};
  return VXOPlugInGraphBase::NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, m - kVXOMapFirstEntry);
}

VXOPlugInGraphBase::NodeSourceTuple VXOInputPath::QueryGraphSourceForChannelType(SInt32 type) const {
  // The first channel of that type wins; the search gives a channel index, which is then resolved
  // as any other.
  for (size_t c = 0; c < fChannels.size(); ++c)
    if (fChannels[c].fChannelType == type) return QueryGraphSourceForIndex(long(c));
  return {};
}

// Returns true only when the bus type differs from the one held, which callers take as a reason to
// route again. A bus that is gone, or has the same type, leaves everything as it is.
bool VXOInputPath::RefreshPathFromBus() {
  if (!QueryFollowsLiveBus()) return false;
  const SInt32 type = SInt32(fBus->QueryBusType());
  if (type == fType) return false;
  fType = type;
  // Resizing keeps the records of the channels that remain, so their maps survive a change of
  // type; only the channel types are written anew.
  fChannels.resize(size_t(std::max<long>(fBus->QueryWidth(), 0)));
  for (size_t c = 0; c < fChannels.size(); ++c) fChannels[c].fChannelType = ChannelTypeOf(type, long(c));
  return true;
}

// ---- monitor paths

VXOMonitorPath::VXOMonitorPath() = default;

VXOMonitorPath::VXOMonitorPath(const KDXString& name, SInt32 type, SInt32 monitorType)
    : fName(name), fType(type), fChannels(ChannelsOf(type)), fMonitorType(monitorType) {}

// The gain nodes are left out: they belong to the original path, whose destructor removes them
// from the graph. A copy makes its own when they are first asked for.
VXOMonitorPath::VXOMonitorPath(const VXOMonitorPath& o)
    : fName(o.fName),
      fType(o.fType),
      fChannels(o.fChannels),
      fMonitorType(o.fMonitorType),
      fReserved(o.fReserved),
      fPathGain(o.fPathGain) {}

VXOMonitorPath::~VXOMonitorPath() { CleanPlugins(); }

long VXOMonitorPath::QueryChannelsInBus() const { return QueryBusWidthFromType(fType); }

VXOPathChanTuple* VXOMonitorPath::Channel(long c) {
  return c >= 0 && size_t(c) < fChannels.size() ? &fChannels[size_t(c)] : nullptr;
}
const VXOPathChanTuple* VXOMonitorPath::Channel(long c) const {
  return c >= 0 && size_t(c) < fChannels.size() ? &fChannels[size_t(c)] : nullptr;
}

void VXOMonitorPath::SetPathGain(Float64 dB) {
  // A NaN or an infinity is ignored and the former gain stays.
  if (VXOMonitorValueIsFinite(dB)) fPathGain = dB;
}

void VXOMonitorPath::SetMonitorPathMapForIndex(long channel, SInt32 value) { SetMap(fChannels, channel, value); }

SInt32 VXOMonitorPath::QueryMonitorPathMapForIndex(long channel) const {
  const VXOPathChanTuple* c = Channel(channel);
  return c ? c->fMap : -1;
}

void VXOMonitorPath::SetGainOffsetForIndex(long channel, Float64 dB) {
  VXOPathChanTuple* c = Channel(channel);
  if (c && VXOMonitorValueIsFinite(dB)) c->fGainOffset = dB;
}

Float64 VXOMonitorPath::QueryGainOffsetForIndex(long channel) const {
  const VXOPathChanTuple* c = Channel(channel);
  return c ? c->fGainOffset : 0.0;
}

void VXOMonitorPath::SetMonitorPathIOTypeForIndex(long channel, SInt32 type) {
  if (VXOPathChanTuple* c = Channel(channel)) c->fOutputType = type;
}

SInt32 VXOMonitorPath::QueryMonitorPathIOTypeForIndex(long channel) const {
  const VXOPathChanTuple* c = Channel(channel);
  return c ? c->fOutputType : -1;
}

// Makes the channel's node unless a live one is there. Each way out before CreateNode leaves the
// slot null, so a later call tries again, for example once the unit has a graph.
void VXOMonitorPath::BuildGainControlNode(long channel, VXOMonitorController* controller) {
  if (channel < 0) return;
  if (fGainNodes.size() < size_t(channel) + 1) fGainNodes.resize(size_t(channel) + 1, nullptr);
  VXOPlugInNode*& slot = fGainNodes[size_t(channel)];
  // A node can be deleted behind the path's back, so a non-null slot counts only if its object is
  // still valid.
  if (slot != nullptr && VXOPlugInNode::IsValidObject(slot)) return;
  slot = nullptr;
  VXOPlugInGraphBase* graph = controller ? controller->CardGraph() : nullptr;
  if (graph == nullptr || gVXOSystemModel == nullptr) return;
  VXOPlugInEnvironment* environment = gVXOSystemModel->QueryPlugInEnvironment();
  VXOPlugInType* type = environment ? environment->FindPlugInType(kVolumeManufacturer, kVolumeType) : nullptr;
  VXOPlugIn* plugin = type ? type->CreateUninstantiatedPlugIn() : nullptr;
  if (plugin == nullptr) return;
  // As the graph reader does: a node whose instance found no place on the
  // DSP (the box offline) is kept and placed when the graph is sent again.
  graph->DoInstantiation(type, plugin);
  slot = graph->CreateNode(plugin);
  // No node took the plug-in, so it is still this method's to delete.
  if (slot == nullptr) {
    plugin->Delete();
    return;
  }
  plugin->SetParameter(kGlideParameter, kNodeGlide);
}

// Returns the live node or builds one on demand. The result is null for a negative channel and
// whenever the node could not be made, so callers must check it.
VXOPlugInNode* VXOMonitorPath::QueryNthGainControlNode(long channel, VXOMonitorController* controller) {
  if (channel >= 0 && size_t(channel) < fGainNodes.size() && fGainNodes[size_t(channel)] != nullptr &&
      VXOPlugInNode::IsValidObject(fGainNodes[size_t(channel)]))
    return fGainNodes[size_t(channel)];
  BuildGainControlNode(channel, controller);
  return channel >= 0 && size_t(channel) < fGainNodes.size() ? fGainNodes[size_t(channel)] : nullptr;
}

// Reaches only nodes that already exist and hold a plug-in; none is built just to be silenced.
void VXOMonitorPath::MuteVolumeControls() {
  for (VXOPlugInNode* node : fGainNodes)
    if (node && VXOPlugInNode::IsValidObject(node) && node->QueryPlugin())
      node->QueryPlugin()->SetParameter(kVolumeParameter, kMutedNodeVolume);
}

// Takes the nodes out of their graph and empties the slots but keeps the list's length.
// QueryNthGainControlNode builds them again when needed.
void VXOMonitorPath::CleanPlugins() {
  for (VXOPlugInNode*& node : fGainNodes) {
    if (node && VXOPlugInNode::IsValidObject(node) && node->QueryGraph()) node->QueryGraph()->RemoveNode(node);
    node = nullptr;
  }
}

// ---- the controller

VXOMonitorController::VXOMonitorController(KDXVXOBackingData* unit)
    : fUnit(unit), fOverride(new VXOInputPath(KDXString("Override"), kVXOPath51)) {}

// The working-copy flag is set before the assignment, because operator= calls ConfigureMonitor and
// StateChanged, and the latter must already see a draft to leave the system model alone.
VXOMonitorController::VXOMonitorController(const VXOMonitorController& other) : fWorkingCopy(1) { *this = other; }

VXOMonitorController::~VXOMonitorController() {
  if (gCurrentTargetMC == this) gCurrentTargetMC = nullptr;
  ReleaseAll();
}

// Deleting the paths also removes their gain nodes from the graph. fOverride is left null, so a
// controller that lives on needs a new one at once, as operator= gives it.
void VXOMonitorController::ReleaseAll() {
  for (VXOInputPath* s : fSources) delete s;
  for (VXOMonitorPath* p : fPaths) delete p;
  fSources.clear();
  fPaths.clear();
  delete fOverride;
  fOverride = nullptr;
}

VXOMonitorController& VXOMonitorController::operator=(const VXOMonitorController& o) {
  // Without this test ReleaseAll would delete the very lists that are to be copied.
  if (&o == this) return *this;
  // fWorkingCopy is not taken over below: a draft stays a draft when it copies a real controller,
  // and the real one stays real when it accepts the draft.
  ReleaseAll();
  fUnit = o.fUnit;
  fCurrentSource = o.fCurrentSource;
  fCurrentPath = o.fCurrentPath;
  fVolume = o.fVolume;
  fSourceOverride = o.fSourceOverride;
  fMute = o.fMute;
  fLock = o.fLock;
  fSupportsGainControl = o.fSupportsGainControl;
  fMaxGain = o.fMaxGain;
  fMaxGainSet = o.fMaxGainSet;
  fOverride = new VXOInputPath(*o.fOverride);
  for (VXOInputPath* s : o.fSources) fSources.push_back(new VXOInputPath(*s));
  for (VXOMonitorPath* p : o.fPaths) fPaths.push_back(new VXOMonitorPath(*p));
  // With no saved order left, SortInputsByUID does nothing and the copied order stands.
  fSavedSourceOrder.clear();
  // The new paths have no gain nodes yet, so the full set-up is asked for before ConfigureMonitor
  // runs.
  fNeedsFullConfiguration = 1;
  ConfigureMonitor();
  StateChanged();  // the configuration sheet's accepted draft
  return *this;
}

VXOInputPath* VXOMonitorController::QueryNthInputPathObject(long n) const {
  return n >= 0 && size_t(n) < fSources.size() ? fSources[size_t(n)] : nullptr;
}

VXOMonitorPath* VXOMonitorController::QueryNthMonitorPathObject(long n) const {
  return n >= 0 && size_t(n) < fPaths.size() ? fPaths[size_t(n)] : nullptr;
}

// Asks each source for its id rather than reading the field, since a source on a live bus answers
// with the bus's. The first match wins; -1 means none.
long VXOMonitorController::FindInputPathIndexByUUID(const UInt8 uuid[16]) const {
  for (size_t i = 0; i < fSources.size(); ++i) {
    UInt8 own[16];
    fSources[i]->QueryUUID(own);
    if (std::memcmp(own, uuid, 16) == 0) return long(i);
  }
  return -1;
}

// Null when there is no unit, the unit has no host or the host has no graph; callers treat that as
// nothing to route.
VXOPlugInGraphBase* VXOMonitorController::CardGraph() const {
  VXOPlugInProcessingHost* host = fUnit ? fUnit->QueryUbergraphHost() : nullptr;
  return host ? host->QueryGraph() : nullptr;
}

void VXOMonitorController::WaitForTheBox() const {
  // Blocks the calling thread for 50 ms, but only for a controller that drives the box; a draft
  // returns at once.
  if (Configures()) vxo::clock::SleepFor(kSettleNanos);
}

// ---- channel menus

KDXMenu* VXOMonitorController::QueryInputChannelsMenu() const {
  // The caller gets a new menu and owns it. Two items stand ahead of the channels, so the first
  // channel is item 3. The names come from the graph if there is one, else from the unit's stored
  // state, else from a fixed list of 16 + 8 + 8 + 18 = 50 channels.
  auto* menu = new KDXMenu();
  AddMenuItem(menu, "Unassigned", true);
  AddMenuItem(menu, "-", true);
  if (VXOPlugInGraphBase* graph = CardGraph()) {
    for (int32_t i = 0; i < graph->QueryNumStaticInputs(); ++i) AddMenuItem(menu, graph->QueryNthStaticInputName(i), false);
  } else if (fUnit != nullptr) {
    AddUserNames(menu, fUnit->QueryState().mixBusTuples);
    AddUserNames(menu, fUnit->QueryState().inputTuples);
  } else {
    AddNumbered(menu, "Mix", 16);
    AddNumbered(menu, "Analog", 8);
    AddNumbered(menu, "AES", 8);
    AddNumbered(menu, "DAW", 18);
  }
  return menu;
}

KDXMenu* VXOMonitorController::QueryOutputChannelsMenu() const {
  // Built as the input menu is, with the same two leading items and an owner in the caller; the
  // fixed list here has 8 + 8 + 2 = 18 outputs.
  auto* menu = new KDXMenu();
  AddMenuItem(menu, "Unassigned", true);
  AddMenuItem(menu, "-", true);
  if (VXOPlugInGraphBase* graph = CardGraph()) {
    for (int32_t i = 0; i < graph->QueryNumStaticOutputs(); ++i)
      AddMenuItem(menu, graph->QueryNthStaticOutputName(i), false);
  } else if (fUnit != nullptr) {
    AddUserNames(menu, fUnit->QueryState().outputTuples);
  } else {
    AddNumbered(menu, "Analog", 8);
    AddNumbered(menu, "AES", 8);
    AddMenuItem(menu, "Cans L", true);
    AddMenuItem(menu, "Cans R", true);
  }
  return menu;
}

// ---- edits

void VXOMonitorController::AddNewInputPath(const KDXString& name, SInt32 type) {
  fSources.push_back(new VXOInputPath(name, type));
}

// Adds the bus once. If it is already listed, its channels are refreshed instead, and the result
// is true only if its type had changed; a new entry always gives true.
bool VXOMonitorController::AddBusInputPath(VXOMixerBus* bus) {
  for (size_t i = fSources.size(); i-- > 0;)
    if (fSources[i]->QuerySourceBus() == bus) return fSources[i]->RefreshPathFromBus();
  fSources.push_back(new VXOInputPath(bus));
  return true;
}

void VXOMonitorController::DeleteNthInputPath(long n) {
  if (n < 0 || size_t(n) >= fSources.size()) return;
  if (fCurrentSource == n) fCurrentSource = 0;
  // Out of the list first: turning the bus's assignment off makes the
  // model sync every controller, this one included.
  VXOInputPath* source = fSources[size_t(n)];
  fSources.erase(fSources.begin() + n);
  VXOMixerBus* bus = source->QuerySourceBus();
  // Asked before the source is deleted, and needed because only a live bus may be called. Below,
  // the bare pointer test just tells whether the source came from a bus at all, so that the mixer
  // window is brought up to date.
  const bool live = source->QueryFollowsLiveBus();
  if (live) bus->SetAssignedToMonitorController(false);
  delete source;
  if (bus != nullptr)
    if (auto* mixer = dynamic_cast<KDXMixerPaneWindow*>(gWindowServer.FindFrontWind('mxPw')))
      mixer->SyncWithModel(0, false);
}

void VXOMonitorController::AddNewOutputPath(const KDXString& name, SInt32 type, SInt32 monitorType) {
  fPaths.push_back(new VXOMonitorPath(name, type, monitorType));
}

void VXOMonitorController::DeleteNthOutputPath(long n) {
  if (n < 0 || size_t(n) >= fPaths.size()) return;
  if (fCurrentPath == n) fCurrentPath = 0;
  // Must come before the delete: it reads the path's channel maps to know which outputs to let go.
  DisconnectOutputPath(n);
  delete fPaths[size_t(n)];
  fPaths.erase(fPaths.begin() + n);
}

void VXOMonitorController::DisconnectOutputPath(long n) {
  VXOMonitorPath* path = QueryNthMonitorPathObject(n);
  VXOPlugInGraphBase* graph = CardGraph();
  if (path == nullptr || graph == nullptr) return;
  graph->AccumulateChanges();
  // Unassigned channels have no output to disconnect. For the rest the output number is the map
  // less kVXOMapFirstEntry, so the first entry is output 0. All of them go between
  // AccumulateChanges and FlushChanges, as one group of changes.
  for (const VXOPathChanTuple& c : path->fChannels)
    if (c.fMap >= kVXOMapFirstEntry) graph->Disconnect(int32_t(c.fMap - kVXOMapFirstEntry));
  graph->FlushChanges();
}

void VXOMonitorController::MoveNthInputPathUp(long n) {
  if (n > 0) SwapEntries(fSources, n, n - 1);
}
void VXOMonitorController::MoveNthInputPathDown(long n) {
  if (n < long(fSources.size()) - 1) SwapEntries(fSources, n, n + 1);
}
void VXOMonitorController::MoveNthOutputPathUp(long n) {
  if (n > 0) SwapEntries(fPaths, n, n - 1);
}
void VXOMonitorController::MoveNthOutputPathDown(long n) {
  if (n < long(fPaths.size()) - 1) SwapEntries(fPaths, n, n + 1);
}

void VXOMonitorController::SetSourcePathMapForIndex(long source, long channel, SInt32 value) {
  if (VXOInputPath* s = QueryNthInputPathObject(source)) s->SetSourcePathMapForIndex(channel, value);
}

void VXOMonitorController::SetMonitorPathMapForIndex(long p, long channel, SInt32 value) {
  VXOMonitorPath* path = QueryNthMonitorPathObject(p);
  if (path == nullptr) return;
  // If either path is of type 0 or 2, an output given to one is taken from the other; two paths of
  // other types may share it. The edited path itself is always searched, so an output does not
  // stay on two of its channels.
  const auto exclusive = [](SInt32 type) { return type == 0 || type == 2; };
  for (VXOMonitorPath* q : fPaths) {
    if (q != path && !exclusive(q->fMonitorType) && !exclusive(path->fMonitorType)) continue;
    for (VXOPathChanTuple& c : q->fChannels)
      if (c.fMap == value) c.fMap = kVXOMapUnassigned;
  }
  // Comes after the clearing, which would otherwise wipe the new assignment too.
  path->SetMonitorPathMapForIndex(channel, value);
}

void VXOMonitorController::SetSourcePathMapForOverride(long channel, SInt32 value) {
  fOverride->SetSourcePathMapForIndex(channel, value);
  // The override's map matters to the sound only while the override is on; otherwise it waits for
  // SetSourceOverride.
  if (fSourceOverride) ConfigureMonitor();
}

// Brings the sources into the saved order by swapping. With sources A, B, C and saved order C, A:
// C is swapped to place 0, giving C, B, A, then A to place 1, giving C, A, B. Sources not in the
// saved order end up behind the others.
bool VXOMonitorController::SortInputsByUID() {
  bool moved = false;
  size_t p = 0;
  for (const std::vector<UInt8>& uuid : fSavedSourceOrder) {
    if (p >= fSources.size()) break;
    // An id of the wrong length, or one with no source at present, is passed over without using up
    // a place.
    if (uuid.size() != 16) continue;
    const long found = FindInputPathIndexByUUID(uuid.data());
    if (found < 0) continue;
    if (size_t(found) != p) {
      std::swap(fSources[p], fSources[size_t(found)]);
      moved = true;
    }
    ++p;
  }
  return moved;
}

// Drops sources whose bus is gone or no longer assigned, adds the assigned buses that play on this
// unit, then restores the saved order. Routing and windows are updated once at the end, and only
// if something changed.
bool VXOMonitorController::SyncInputsWithMixerModel(VXOAbstractMixer* mixer) {
  bool changed = false;
  // Backwards, because deleting an entry moves the later ones down. Sources without a bus are the
  // user's own and stay.
  for (size_t i = fSources.size(); i-- > 0;) {
    VXOInputPath* s = fSources[i];
    if (s->QuerySourceBus() == nullptr) continue;
    if (s->QueryFollowsLiveBus() && s->QuerySourceBus()->QueryIsAssignedToMonitorController()) continue;
    DeleteNthInputPath(long(i));
    changed = true;
  }
  if (mixer != nullptr)
    for (long b = 0; b < mixer->QueryNumBusses(); ++b) {
      VXOMixerBus* bus = mixer->QueryNthBus(b);
      // The call stands before the || so that it runs even when changed is already true; the same
      // holds for the sort below.
      if (bus && bus->QueryIsAssignedToMonitorController() && bus->QueryDoesOuputOnUnit(fUnit))
        changed = AddBusInputPath(bus) || changed;
    }
  changed = SortInputsByUID() || changed;
  if (changed) {
    ConfigureMonitor();
    VXOUpdateMonitorControllerUI();
  }
  return changed;
}

void VXOMonitorController::ClearReservedPaths() {
  if (VXOPlugInGraphBase* graph = CardGraph()) graph->DisconnectMutedOutputs();
}

// Notes the outputs the paths hold now, so it has to be called before their maps are edited.
// Entries are appended, so several calls before one routing add up.
void VXOMonitorController::ReleaseOutputsAtNextRouting() {
  for (const VXOMonitorPath* p : fPaths)
    for (const VXOPathChanTuple& ch : p->QueryChannels()) fFormerMaps.push_back(ch.fMap);
}

void VXOMonitorController::CleanPlugins() {
  for (VXOMonitorPath* p : fPaths) p->CleanPlugins();
}

// ---- actions

void VXOMonitorController::SelectNthInputPath(SInt32 n) {
  if (n == fCurrentSource) return;
  fCurrentSource = n;
  ConfigureMonitor();
  StateChanged();
}

void VXOMonitorController::FocusNthOutputPath(SInt32 n) {
  if (n == fCurrentPath) return;
  // The old path is silenced and given 50 ms to fall quiet before the routing changes, so the
  // switch does not cut into sound that is still playing. fCurrentPath must still be the old one
  // at this point.
  if (VXOMonitorPath* old = QueryNthMonitorPathObject(fCurrentPath)) old->MuteVolumeControls();
  WaitForTheBox();
  fCurrentPath = n;
  ConfigureMonitor();
  StateChanged();
}

// Gains alone are enough for a volume or dim change, unless a full configuration is pending; then
// the whole routing is sent and given time to settle.
void VXOMonitorController::VolumeOrDimChanged() {
  if (fNeedsFullConfiguration) {
    ConfigureMonitor();
    WaitForTheBox();
  } else {
    UpdateOutputGains();
  }
}

void VXOMonitorController::SetGlobalVolume(Float64 dB) {
  if (!VXOMonitorValueIsFinite(dB)) return;
  const Float64 top = fMaxGainSet ? fMaxGain : kMaximumVolume;
  // A set fMaxGain takes the place of kMaximumVolume as the upper limit. If it lies below
  // kMinimumVolume it is raised to it, so the range is never upside down. The comparison comes
  // after the limiting: at the top already, a request for more changes nothing and marks nothing
  // dirty.
  dB = std::max(kMinimumVolume, std::min(dB, std::max(top, kMinimumVolume)));
  if (dB == fVolume) return;
  fVolume = dB;
  VolumeOrDimChanged();
  StateChanged();
}

void VXOMonitorController::SetGlobalVolumeCV(Float64 x) {
  if (!VXOMonitorValueIsFinite(x)) return;
  // The square root gives the knob its curve: 0 is -96 dB, 0.25 is 0.5 * 126 - 96 = -33 dB and 1
  // is 30 dB. At 0.5 the raw value is about -6.90 dB; doubled and rounded that is -14, so -7 dB.
  // SetGlobalVolume may still limit the result.
  x = std::clamp(x, 0.0, 1.0);
  // Half-dB steps: the nearest integer of twice the dB, halves away from zero.
  const double n = std::round(2.0 * (std::sqrt(x) * 126.0 - 96.0));
  SetGlobalVolume(n / 2.0);
}

void VXOMonitorController::ReportExternalGlobalVolume(Float64 dB) {
  // A volume from outside is dropped while no monitor path is selected.
  if (QueryNthMonitorPathObject(fCurrentPath) != nullptr) SetGlobalVolume(dB);
}

// Mute goes through the routing and not through the gains alone, unlike dim.
void VXOMonitorController::SetMonitorMute(bool mute) {
  if (SInt32(mute) == fMute) return;
  fMute = mute;
  ConfigureMonitor();
  StateChanged();
}

void VXOMonitorController::SetMonitorDimState(bool dim) {
  if (SInt32(dim) == fDim) return;
  fDim = dim;
  VolumeOrDimChanged();
  StateChanged();
}

void VXOMonitorController::SetSourceOverride(bool on) {
  const bool changed = (fSourceOverride != 0) != on;
  fSourceOverride = on;
  // Routes even when the state is the same, so a repeated call applies the override again; only a
  // real change marks the system model dirty.
  ConfigureMonitor();
  if (changed) StateChanged();
}

// The lock is only stored and reported; neither routing nor gains depend on this call.
void VXOMonitorController::SetMonitorLock(bool lock) {
  if ((fLock != 0) == lock) return;
  fLock = lock;
  StateChanged();
}

void VXOMonitorController::StateChanged() const {
  // The whole-console state carries the controller: its changes reach the
  // boxes' snapshot as a fader's do. A working copy is the sheet's draft.
  if (Configures() && gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
}

// ---- services

namespace {
class MonitorControllerServices : public VXOMonitorControllerServices {
 public:
  // The new controller belongs to the caller.
  VXOModelMonitorController* NewMonitorController(KDXVXOBackingData& unit) override {
    return new VXOMonitorController(&unit);
  }
  // The monitor windows let go of a controller when they exist.
  void MonitorControllerDeleted(VXOModelMonitorController* controller) override {
    VXONotifyMonitorControllerUI_MCDeleted(static_cast<VXOMonitorController*>(controller));
  }
  void UpdateMonitorControllerUI() override { VXOUpdateMonitorControllerWindows(); }
};
}  // namespace

VXOMonitorControllerServices* VXOMonitorControllerServicesInstance() {
  // Made at the first call and kept until the program ends, so callers may hold the pointer but
  // must not delete it.
  static MonitorControllerServices services;
  return &services;
}
