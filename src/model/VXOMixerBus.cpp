// The bus's identity, properties, strips and solo tracking, model mapping
// and meters, and the name of a bus channel as an output's source. Output
// routing and the source cache: VXOMixerBusRouting.cpp; the archive record:
// VXOMixerBusArchive.cpp.
#include "model/VXOMixerBus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/KDXUndoManager.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBusCommands.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"
#include "platform/cf/CFUUID.h"

// The values in kBusMap index this table, and the two longer name tables below use the same order,
// so an entry moved here has to move in all of them.
const char* const kBusShortSubPathNames[9] = {"L", "C", "R", "Ls", "Rs", "Lc", "Rc", "LFE", "S"};

// Indices into kBusShortSubPathNames, eight a format.
const SInt32 kBusMap[kVXONumBusTypes * kVXOMaxBusChannels] = {
    0, -1, -1, -1, -1, -1, -1, -1,  // Mono: L
    0, 2,  -1, -1, -1, -1, -1, -1,  // Stereo: L R
    0, 2,  1,  -1, -1, -1, -1, -1,  // LCR: L R C
    0, 2,  1,  8,  -1, -1, -1, -1,  // LCRS: L R C S
    0, 2,  3,  4,  -1, -1, -1, -1,  // Quad: L R Ls Rs
    0, 2,  1,  3,  4,  -1, -1, -1,  // 5.0: L R C Ls Rs
    0, 2,  1,  3,  4,  7,  -1, -1,  // 5.1: L R C Ls Rs LFE
    0, 5,  1,  6,  2,  3,  4,  7,   // 7.1: L Lc C Rc R Ls Rs LFE
};

// Indexed by bus type, in the same order as the rows of kBusMap and the channel counts.
const char* const kBusWidthNames[kVXONumBusTypes] = {"Mono", "Stereo", "LCR", "LCRS", "Quad", "5.0", "5.1", "7.1"};
// The leading blank lets these be appended straight to a bus name; the table after it has the same
// names without it.
const char* const kBusSubPathName[9] = {" Left", " Center", " Right", " Ls",      " Rs",
                                        " Lc",   " Rc",     " LFE",   " Surround"};
const char* const kBusSubPathNameOnly[9] = {"Left", "Center", "Right", "Ls", "Rs", "Lc", "Rc", "LFE", "Surround"};

// Each count equals the number of entries other than -1 in that type's row of kBusMap, for example
// 6 for 5.1.
const SInt32 kBusTypeToChannelCountMap[kVXONumBusTypes] = {1, 2, 3, 4, 4, 5, 6, 8};

// 0 stands for an unknown type, which SetBusType uses to refuse it.
long QueryBusWidthFromType(long type) {
  return type >= 0 && type < kVXONumBusTypes ? kBusTypeToChannelCountMap[type] : 0;
}

const char* VXOQueryBusTypeName(long type) {
  return type >= 0 && type < kVXONumBusTypes ? kBusWidthNames[type] : nullptr;
}

const char* VXOQueryBusShortChannelName(long type, long channel) {
  if (type < 0 || type >= kVXONumBusTypes || channel < 0 || channel >= kVXOMaxBusChannels) return nullptr;
  // For 5.1 (type 6) and channel 3 this reads entry 6 * 8 + 3 = 51, which is 3, so "Ls". Channel 6
  // of the same type reads -1 and gives null.
  const SInt32 index = kBusMap[type * kVXOMaxBusChannels + channel];
  return index >= 0 ? kBusShortSubPathNames[index] : nullptr;
}

namespace {
// The addresses of the busses that exist, so a pointer can be tested without being dereferenced.
// The set is allocated once and not deleted, so a bus destroyed late during program exit can still
// remove itself.
std::set<const void*>& LiveBusses() {
  static auto* busses = new std::set<const void*>;
  return *busses;
}

void NewUUID(UInt8 uuid[16]) {
  // If no UUID can be created, the caller's bytes stay as they were.
  if (CFUUIDRef u = CFUUIDCreate(nullptr)) {
    const CFUUIDBytes bytes = CFUUIDGetUUIDBytes(u);
    std::memcpy(uuid, &bytes, 16);
    CFRelease(u);
  }
}

// An undo step in its own group, when there is an undo manager.
void RecordGrouped(KDXCommand* command) {
  KDXUndoManager* undo = QueryMixerUndoManager();
  if (undo == nullptr) {
    // The command belongs to this function once passed in; with no undo manager to take it, it is
    // deleted here.
    delete command;
    return;
  }
  undo->BeginUndoGroup();
  undo->AddUndoCommand(command);
  undo->EndUndoGroup();
}

// As RecordGrouped, but without opening a group of its own for the step.
void Record(KDXCommand* command) {
  if (KDXUndoManager* undo = QueryMixerUndoManager())
    undo->AddUndoCommand(command);
  else
    delete command;
}

VXOPlugInGraphBase* GraphOf(VXOPlugInProcessingHost* host) { return host != nullptr ? host->QueryGraph() : nullptr; }
}  // namespace

// ---- construction and identity

VXOMixerBus::VXOMixerBus(const KDXString& name, VXOPathConfigurationType type, long dedicatedSolo)
    : mBusType(type),
      mBusName(name),
      mBusWidth(SInt32(QueryBusWidthFromType(type))),
      mBusSupportsDedicatedSolo(SInt32(dedicatedSolo)) {
  LiveBusses().insert(this);
  NewUUID(mUUID);
  // The strip's constructor reads the bus's width and name, which the initialiser list has already
  // set. While it runs, mMasterFaderStrip does not yet point to it.
  mMasterFaderStrip = new VXOMasterStrip(this);
  mMasterFaderStrip->SetOwner(mOwner);
}

// Makes no master strip, which is one reason the methods test mMasterFaderStrip before using it.
VXOMixerBus::VXOMixerBus(EmptyTag) {
  LiveBusses().insert(this);
  NewUUID(mUUID);
}

VXOMixerBus* VXOMixerBus_Factory() { return new VXOMixerBus(VXOMixerBus::EmptyTag{}); }

VXOMixerBus::~VXOMixerBus() {
  // An output mixer outside the map (an archive read cut short) is the
  // bus's all the same.
  VXOMixerProxy* unmapped = mOutputMixer;
  // If the output mixer is also in the map, the loop below deletes it there, so it is struck off
  // here to avoid deleting it twice.
  for (auto& [host, proxy] : mMixerProxies)
    if (proxy == unmapped) unmapped = nullptr;
  VXOMasterStrip* master = mMasterFaderStrip;
  // Cleared before the delete, so anything that reaches the bus meanwhile finds no master strip.
  mMasterFaderStrip = nullptr;
  delete master;
  // Drops the proxies of hosts that no strip uses any more; the loop below handles those still in
  // use.
  UpdateModelMapping();
  // A strip the mixer left on the bus keeps its host's proxy alive through
  // the pass: it is signed out here so that no strip points at a proxy
  // that goes.
  for (auto& [host, proxy] : mMixerProxies) {
    if (mOwner != nullptr)
      for (VXOAbstractChannelStrip* s : Strips())
        if (s->QueryTargetMixerProxy() == proxy) s->SetTargetMixerProxy(nullptr);
    delete proxy;
  }
  mMixerProxies.clear();
  mOutputMixer = nullptr;
  delete unmapped;
  ClearSourceCache();
  // Last, so the bus counts as valid to IsValidObject throughout its own teardown.
  LiveBusses().erase(this);
}

bool VXOMixerBus::IsValidObject(const void* pointer) { return pointer != nullptr && LiveBusses().count(pointer) != 0; }

// The cast happens only after the address is found among the live busses, so a stale pointer gives
// null.
VXOMixerBus* VXOMixerBus::ObjectFromId(const void* pointer) {
  return IsValidObject(pointer) ? static_cast<VXOMixerBus*>(const_cast<void*>(pointer)) : nullptr;
}

VXOMasterStrip* VXOMixerBus::QueryStrip(const void* pointer) {
  VXOMixerBus* bus = ObjectFromId(pointer);
  return bus != nullptr ? bus->mMasterFaderStrip : nullptr;
}

void VXOMixerBus::QueryUUID(UInt8 uuid[16]) const { std::memcpy(uuid, mUUID, 16); }

void VXOMixerBus::SetOwner(VXOAbstractMixer* owner) {
  mOwner = owner;
  if (mMasterFaderStrip != nullptr) mMasterFaderStrip->SetOwner(owner);
  // Runs once the new owner is stored, so the cache is not refreshed against the previous one.
  UpdateSourceCache();
}

// ---- properties

long VXOMixerBus::QueryBusWidthFromType(long type) {
  return ::QueryBusWidthFromType(type);
}

void VXOMixerBus::SetBusName(const KDXString& name) {
  // Takes the old name as the value to go back to, so it has to be recorded before the assignment.
  RecordGrouped(new KDXSetBusNameCommand(this, mBusName));
  mBusName = name;
  if (mMasterFaderStrip != nullptr) mMasterFaderStrip->SetName(name);
}

void VXOMixerBus::SetBusType(long type) {
  // An unchanged or unknown type leaves no undo step.
  if (type == mBusType || QueryBusWidthFromType(type) == 0) return;
  RecordGrouped(new KDXSetBusTypeCommand(this, mBusType));
  mBusType = SInt32(type);
  mBusWidth = SInt32(QueryBusWidthFromType(type));
  // The bus's type and width are already updated, as the strip reads the width back to write the
  // master gains. Going from LCRS to Quad keeps 4 channels, so neither the strip nor the proxies
  // change and only the channel names differ.
  if (mMasterFaderStrip != nullptr) mMasterFaderStrip->SetStripWidth(mBusWidth);
  for (auto& [host, proxy] : mMixerProxies) SetProxyWidth(proxy);
}

void VXOMixerBus::SetProxyWidth(VXOMixerProxy* proxy) {
  // The proxy writes parameter 393 only for a changed width.
  if (proxy->QueryBusWidth() != mBusWidth) proxy->SetBusWidth(mBusWidth);
}

void VXOMixerBus::SetStripColor(const RGBColor& colour) {
  // Choosing the same colour again records nothing to undo.
  if (colour.red == mStripColor.red && colour.green == mStripColor.green && colour.blue == mStripColor.blue) return;
  Record(new KDXSetBusColorCommand(this, mStripColor));
  mStripColor = colour;
}

// ---- strips and sources

std::vector<VXOAbstractChannelStrip*> VXOMixerBus::Strips() const {
  // Asks the owner afresh on each call and returns a copy, so a loop over it is not disturbed when
  // a strip's assignment changes on the way.
  return mOwner != nullptr ? mOwner->QueryStripsAssignedToBus(this) : std::vector<VXOAbstractChannelStrip*>{};
}

long VXOMixerBus::QueryNumberOfAssignedSendStrips() const {
  const std::vector<VXOAbstractChannelStrip*> strips = Strips();
  return long(std::count_if(strips.begin(), strips.end(), [](auto* s) { return s->QueryIsSend(); }));
}

// Refuses only when both hosts are known and differ. A bus without an output mixer, or a strip
// without a graph, can still be matched with anything.
bool VXOMixerBus::QueryStripCanBeAssigned(VXOAbstractChannelStrip* strip) const {
  VXOPlugInProcessingHost* mine = QueryOutputHost();
  VXOPlugInGraphBase* graph = strip != nullptr ? strip->QueryOwningGraph() : nullptr;
  VXOPlugInProcessingHost* theirs = graph != nullptr ? graph->QueryPlugInProcessingHost() : nullptr;
  return mine == nullptr || theirs == nullptr || mine == theirs;
}

// The same rule as for strips, applied to the host of the source.
bool VXOMixerBus::QuerySourceCanBeAssigned(const VXOChannelRef& source) const {
  VXOPlugInProcessingHost* mine = QueryOutputHost();
  VXOPlugInProcessingHost* theirs = source.QueryHost();
  return mine == nullptr || theirs == nullptr || mine == theirs;
}

const VXOChannelRef* VXOMixerBus::QueryNthAvailableSource(long n) const {
  return n >= 0 && size_t(n) < mSourceCache.size() ? mSourceCache[size_t(n)] : nullptr;
}

long VXOMixerBus::QuerySourceNumberForRef(const VXOChannelRef& source) const {
  for (size_t i = 0; i < mSourceCache.size(); i++)
    if (*mSourceCache[i] == source) return long(i);
  return -1;
}

VXOMixerBus::NodeSourceTuple VXOMixerBus::QueryMixerInputSource(long) const { return NodeSourceTuple(nullptr, -1); }

VXOMixerBus::NodeSourceTuple VXOMixerBus::QueryMixerOutputPin(long channel) const {
  // Taken from behind the master strip's slots, so its inserts are part of the bus output. The
  // mixer's own pin serves only when there is no slot manager.
  if (mMasterFaderStrip != nullptr && mMasterFaderStrip->QueryInserts() != nullptr)
    return mMasterFaderStrip->QueryInserts()->QueryNthSourceFromSlots(channel);
  if (mOutputMixer != nullptr) return mOutputMixer->QueryMixerOutputPin(channel);
  return NodeSourceTuple(nullptr, -1);
}

// ---- host and box

VXOPlugInProcessingHost* VXOMixerBus::QueryOutputHost() const {
  // The bus's host is the one whose graph holds the output mixer, so a bus without an output mixer
  // has no host.
  VXOPlugInGraphBase* graph = mOutputMixer != nullptr ? mOutputMixer->QueryOwningGraph() : nullptr;
  return graph != nullptr ? graph->QueryPlugInProcessingHost() : nullptr;
}

KDXVXOBackingData* VXOMixerBus::QueryBox() const {
  VXOPlugInProcessingHost* host = QueryOutputHost();
  if (host == nullptr || gVXOSystemModel == nullptr) return nullptr;
  const UInt32 uid = UInt32(host->QueryBoxUID());
  for (UInt32 i = 0; i < gVXOSystemModel->GetNumberOfUnits(); i++)
    if (KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(i); unit && unit->QueryUniqueID() == uid) return unit;
  return nullptr;
}

bool VXOMixerBus::QueryDoesOuputOnUnit(KDXVXOBackingData* box) const {
  return box != nullptr && QueryOutputHost() == box->QueryUbergraphHost();
}

UInt32 VXOMixerBus::QueryBoxUID() const {
  // The live host's UID takes precedence; the stored one answers while there is no host.
  if (VXOPlugInProcessingHost* host = QueryOutputHost()) return UInt32(host->QueryBoxUID());
  return fBoxUID;
}

// ---- over every strip of the bus

void VXOMixerBus::SetAllRecordEnable(bool enable) {
  for (VXOAbstractChannelStrip* s : Strips()) s->SetRecordEnable(enable ? 1.0 : 0.0);
}

void VXOMixerBus::SetAllMutes(bool mute) {
  // Brackets the loop, so the crosspoint changes of all the strips are gathered in the proxies and
  // flushed together. An accumulate needs its flush on every path out.
  AccumulateCrosspointChanges();
  for (VXOAbstractChannelStrip* s : Strips()) s->SetMute(mute ? 1.0 : 0.0);
  FlushCrosspointChanges();
}

void VXOMixerBus::SetAllSolos(bool solo) {
  AccumulateCrosspointChanges();
  for (VXOAbstractChannelStrip* s : Strips()) s->SetSolo(solo ? 1.0 : 0.0);
  FlushCrosspointChanges();
}

void VXOMixerBus::SetUniqueSolo(VXOAbstractChannelStrip* strip) {
  if (mOwner == nullptr) return;
  AccumulateCrosspointChanges();
  // The other strips' un-solos report nothing: the bus keeps soloing
  // through them, and one recompute follows the last solo.
  mInUniqueSolo = true;
  for (VXOAbstractChannelStrip* s : Strips()) s->SetSolo(0.0);
  mInUniqueSolo = false;
  // Reported normally, since the flag is down again. If another strip was soloing before, the bus
  // status is still true at this point and SoloStateChanged finds no change to pass on.
  if (strip != nullptr) strip->SetSolo(1.0);
  FlushCrosspointChanges();
}

// Recomputes the status from all the strips, so it does not matter which one reported.
void VXOMixerBus::SoloStateChanged(VXOAbstractChannelStrip*) {
  if (mInUniqueSolo) return;
  bool soloing = false;
  std::vector<VXOAbstractChannelStrip*> strips;
  if (mOwner != nullptr) {
    strips = Strips();
    // NaN is not 0: it solos.
    soloing = std::any_of(strips.begin(), strips.end(), [](auto* s) { return !(s->QuerySolo() == 0.0); });
  }
  const bool changed = soloing != mBusSoloStatus;
  mBusSoloStatus = soloing;
  // A solo on one strip affects the others only when the bus starts or stops soloing. With three
  // strips, the first solo turns the status true and updates all three; a second solo leaves it
  // true and updates none from here.
  if (changed)
    for (VXOAbstractChannelStrip* s : strips) s->DoUpdateMixerCrossPoints();
}

void VXOMixerBus::RefreshSidechains() {
  for (VXOAbstractChannelStrip* s : Strips()) s->RefreshSidechains();
}

void VXOMixerBus::AccumulateCrosspointChanges() {
  for (auto& [host, proxy] : mMixerProxies) proxy->AccumulateCrosspointChanges();
}

void VXOMixerBus::FlushCrosspointChanges() {
  for (auto& [host, proxy] : mMixerProxies) proxy->FlushCrosspointChanges();
}

void VXOMixerBus::AccumulateChanges(VXOHostSet* hosts) {
  for (auto& [host, proxy] : mMixerProxies) {
    // The set remembers which graphs are already accumulating. When two busses share a host, the
    // second finds it there and skips it, so FlushChangesToSet gives each graph one flush for its
    // one accumulate. With a null set nothing is remembered, and the caller has to flush the
    // graphs itself.
    if (hosts != nullptr && !hosts->insert(host).second) continue;
    if (VXOPlugInGraphBase* graph = GraphOf(host)) graph->AccumulateChanges();
  }
}

// This and the next two functions are the bus methods for callers that may have no bus.
void VXOAccumulateCrosspointChanges(VXOMixerBus* bus) {
  if (bus != nullptr) bus->AccumulateCrosspointChanges();
}

void VXOFlushCrosspointChanges(VXOMixerBus* bus) {
  if (bus != nullptr) bus->FlushCrosspointChanges();
}

void VXOAccumulateChanges(VXOMixerBus* bus, VXOHostSet* hosts) {
  if (bus != nullptr) bus->AccumulateChanges(hosts);
}

void FlushChangesToSet(VXOHostSet* hosts) {
  if (hosts == nullptr) return;
  for (VXOPlugInProcessingHost* host : *hosts)
    if (VXOPlugInGraphBase* graph = GraphOf(host)) graph->FlushChanges();
  // Emptied so that a second call does not flush again and the set can be used for the next round.
  hosts->clear();
}

// ---- model mapping

VXOMixerProxy* VXOMixerBus::CreatePluginForMixBus(VXOPlugInProcessingHost* host) { return new VXOMixerProxy(host); }

VXOMixerProxy* VXOMixerBus::QueryProxyForHost(VXOPlugInProcessingHost* host) const {
  auto it = mMixerProxies.find(host);
  return it != mMixerProxies.end() ? it->second : nullptr;
}

bool VXOMixerBus::QueryHoldsProxy(const VXOMixerProxy* proxy) const {
  if (proxy == nullptr) return false;
  // Tested apart from the map, because the output mixer can be held without being in it.
  if (proxy == mOutputMixer) return true;
  for (auto& [host, p] : mMixerProxies)
    if (p == proxy) return true;
  return false;
}

// Makes a proxy the bus's output mixer and points the master strip at it; null leaves the bus
// without one. For the proxy already in place it only signs the master strip in again.
void VXOMixerBus::ConfigureStripForOutputMixer(VXOMixerProxy* proxy) {
  if (proxy == mOutputMixer) {
    if (mMasterFaderStrip != nullptr) mMasterFaderStrip->SignInToMixerProxy();
    return;
  }
  mOutputMixer = proxy;
  if (mMasterFaderStrip != nullptr) mMasterFaderStrip->SetTargetMixerProxy(proxy);
}

// Matches the proxies to the hosts of the assigned strips' sources, one proxy a host. Strips on
// hosts A, A and B give two proxies, with A's graph locked once; when B's strip leaves, the next
// pass deletes B's proxy. Missing proxies are made and strips pointed at them first, then unused
// ones go, and the output mixer is settled last.
void VXOMixerBus::UpdateModelMapping() {
  // The pass changes the map while calling into strips and graphs, so a nested call must not start
  // another one.
  if (mUpdatingModelMapping) return;
  mUpdatingModelMapping = true;
  // Kept apart from used, because a host without a graph is in use but has nothing to unlock.
  std::vector<VXOPlugInProcessingHost*> locked;
  std::set<VXOPlugInProcessingHost*> used;
  for (VXOAbstractChannelStrip* strip : Strips()) {
    VXOPlugInProcessingHost* host = strip->QuerySource().QueryHost();
    if (host == nullptr) continue;
    // One lock a host for the whole pass, whatever the number of strips.
    if (used.insert(host).second) {
      if (VXOPlugInGraphBase* graph = GraphOf(host)) {
        graph->SetLocked(true);
        locked.push_back(host);
      }
    }
    VXOMixerProxy* proxy = QueryProxyForHost(host);
    if (proxy != nullptr && proxy->QueryMixerPlugin() == nullptr) {
      // A proxy read without its plug-in (the archive could not bind it)
      // mixes nothing: the host gets a proxy of its own.
      for (VXOAbstractChannelStrip* s : Strips())
        if (s->QueryTargetMixerProxy() == proxy) s->SetTargetMixerProxy(nullptr);
      // The bus and its master strip let go of the proxy before it is deleted below.
      if (proxy == mOutputMixer) ConfigureStripForOutputMixer(nullptr);
      mMixerProxies.erase(host);
      delete proxy;
      proxy = nullptr;
    }
    if (proxy == nullptr) {
      proxy = CreatePluginForMixBus(host);
      mMixerProxies[host] = proxy;
      // The proxy gets the bus's width before any strip is pointed at it.
      SetProxyWidth(proxy);
      // The first proxy made becomes the output mixer when the bus has none; later ones leave that
      // choice alone.
      if (mOutputMixer == nullptr) ConfigureStripForOutputMixer(proxy);
    }
    strip->SetTargetMixerProxy(proxy);
  }
  // The iterator moves on by itself only for an entry that is kept; for a deleted one, erase
  // returns the next.
  for (auto it = mMixerProxies.begin(); it != mMixerProxies.end();) {
    if (used.count(it->first) != 0) {
      ++it;
      continue;
    }
    // By now the strips with a host have been pointed at their own proxies; the output mixer
    // reference is the bus's remaining hold on this one.
    if (it->second == mOutputMixer) ConfigureStripForOutputMixer(nullptr);
    delete it->second;
    it = mMixerProxies.erase(it);
  }
  // Each graph is asked for again, so a host that no longer has one is passed over.
  for (VXOPlugInProcessingHost* host : locked)
    if (VXOPlugInGraphBase* graph = GraphOf(host)) graph->SetLocked(false);
  if (mMixerProxies.empty()) {
    // With no proxy left, the master strip's slot inputs are emptied as well, which a change of
    // target alone is not relied on to do.
    if (mMasterFaderStrip != nullptr) mMasterFaderStrip->ForgetMixerProxy();
    mOutputMixer = nullptr;
  } else if (mOutputMixer == nullptr) {
    // The old output mixer went with its host, so the first proxy remaining in the map takes its
    // place.
    ConfigureStripForOutputMixer(mMixerProxies.begin()->second);
  }
  // Follows the final choice of output mixer, and still runs under the guard, so routing code that
  // asks for a mapping pass gets none.
  RefreshOutputRouting();
  mUpdatingModelMapping = false;
}

// ---- meters

void VXOMixerBus::RefreshBusMeters() {
  for (auto& [host, proxy] : mMixerProxies) proxy->RefreshMeters();
}

VXOMeterData* VXOMixerBus::QueryNthBusMeter(long channel) const {
  VXOPlugIn* plugin = mOutputMixer != nullptr ? mOutputMixer->QueryMixerPlugin() : nullptr;
  // A proxy can lack its plug-in, so there may be an output mixer and still no meter.
  return plugin != nullptr ? plugin->QueryNthMeter(int32_t(channel)) : nullptr;
}

// ---- the name of a bus channel

VXOBusSourceNameRef::VXOBusSourceNameRef(VXOMixerBus* bus, int32_t channelIndex) : mBus(bus) {
  mChanIndex = channelIndex;
}

VXOBusSourceNameRef* VXOBusSourceNameRef_Factory() { return new VXOBusSourceNameRef; }

KDXString& VXOBusSourceNameRef::QueryBaseName(KDXString& s) {
  // The name can outlast the bus it points to, so the address is tested before anything is read
  // through it.
  if (!VXOMixerBus::IsValidObject(mBus)) {
    s = "Invalid Bus Reference";
    return s;
  }
  mBus->QueryBusName(s);
  // For a stereo bus called "Mix", channel 1 gives "Mix R" and channel 2, beyond its width, gives
  // "Mix - Invalid".
  const char* shortName =
      mChanIndex < mBus->QueryWidth() ? VXOQueryBusShortChannelName(mBus->QueryBusType(), mChanIndex) : nullptr;
  s += KDXString(" ");
  s += KDXString(shortName != nullptr ? shortName : "- Invalid");
  return s;
}

int32_t VXOBusSourceNameRef::QueryOrder() {
  // QueryStrip tests the address too, so a bus that is gone gives -1, as does one without a master
  // strip.
  VXOMasterStrip* master = VXOMixerBus::QueryStrip(mBus);
  return master != nullptr ? int32_t(master->QueryViewStripNumber()) : -1;
}

VXOGraphSourceNameRef* VXOBusSourceNameRef::clone() {
  auto* copy = new VXOBusSourceNameRef(mBus, mChanIndex);
  // The constructor takes only the bus and the channel, so this flag has to be carried over
  // separately. Both names refer to the same bus.
  copy->mIsPreInsert = mIsPreInsert;
  return copy;
}
