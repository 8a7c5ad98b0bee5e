// A bus's output routing (its assigned path, its mults and the monitor
// assignment, into the static outputs of its first proxy's graph), the
// names of its output paths, and the cache of sources its strips can take.
#include <algorithm>

#include "framework/KDXUndoManager.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerBusCommands.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"

namespace {
// Takes the command over in both cases, so callers must not touch it afterwards. Without an undo
// manager the step is dropped and the caller's change still goes ahead.
void Record(KDXCommand* command) {
  if (KDXUndoManager* undo = QueryMixerUndoManager())
    undo->AddUndoCommand(command);
  else
    delete command;
}
}  // namespace

// The map is ordered by host pointer, so "first" means the lowest address, not the oldest proxy.
// Adding or removing a host can therefore change which graph the output paths refer to.
VXOMixerProxy* VXOMixerBus::FirstProxy() const {
  return mMixerProxies.empty() ? nullptr : mMixerProxies.begin()->second;
}

VXOPlugInGraphBase* VXOMixerBus::FirstGraph() const {
  VXOMixerProxy* proxy = FirstProxy();
  VXOPlugInProcessingHost* host = mMixerProxies.empty() ? nullptr : mMixerProxies.begin()->first;
  if (proxy == nullptr || host == nullptr) return nullptr;
  return host->QueryGraph();
}

long VXOMixerBus::QueryNumOutputPaths() const {
  VXOPlugInGraphBase* graph = FirstGraph();
  if (graph == nullptr) return 0;
  // A path is a run of mBusWidth neighbouring outputs, counted by its start: 8 outputs and a bus 6
  // wide give 3 paths, 0 to 2. A bus wider than the graph gets 0 rather than a negative count.
  return std::max<long>(0, long(graph->QueryNumStaticOutputs()) - mBusWidth + 1);
}

// Overlapping ranges list an output twice, and nothing is checked against the graph's output
// count. A stereo bus assigned to 4 with mults 0 and 5 gives 4, 5, 0, 1, 5, 6.
std::vector<long> VXOMixerBus::CoveredOutputs() const {
  std::vector<long> outputs;
  auto cover = [&](long path) {
    if (path < 0) return;
    for (long k = 0; k < mBusWidth; k++) outputs.push_back(path + k);
  };
  cover(mAssignedOutputPath);
  for (SInt32 path : mMultedOutputPaths) cover(path);
  return outputs;
}

// ---- assignments

void VXOMixerBus::AssignBusToNthOutputPath(long path) {
  if (path == mAssignedOutputPath) return;
  // Recorded before the store, because the command's constructor reads the old path from the bus.
  Record(new KDXSetMixBusOutputCommand(this));
  mAssignedOutputPath = SInt32(path);
  RefreshOutputRouting();
}

void VXOMixerBus::SetMultToNthOutputPath(long path, bool on) {
  Record(new KDXSetMixBusOutputMultCommand(this, path));
  // insert and erase report whether the set really changed, so repeating a setting leaves the
  // connections alone.
  const bool changed =
      on ? mMultedOutputPaths.insert(SInt32(path)).second : mMultedOutputPaths.erase(SInt32(path)) != 0;
  if (changed) RefreshOutputRouting();
}

// Changes nothing itself. Each command captures the routing as it stands, so this has to run
// before the routing is taken down. The output step is recorded even for a bus without a path
// (-1).
void VXOMixerBus::AddUndoCommandsForRouting() {
  if (mAssignedToMonitorController) Record(new KDXSetMixBusInMonitorControllerCommand(this));
  for (SInt32 path : mMultedOutputPaths) Record(new KDXSetMixBusOutputMultCommand(this, path));
  Record(new KDXSetMixBusOutputCommand(this));
}

void VXOMixerBus::SetAssignedToMonitorController(bool assigned) {
  if (assigned == mAssignedToMonitorController) return;
  Record(new KDXSetMixBusInMonitorControllerCommand(this));
  mAssignedToMonitorController = assigned;
  RefreshOutputRouting();
  // Needed besides the refresh above, which configures the monitor controllers only while the bus
  // is assigned; this call also covers taking the bus off.
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SyncMonitorControllersToMixer();
}

// ---- routing

void VXOMixerBus::RefreshOutputRouting() {
  VXOMixerProxy* proxy = FirstProxy();
  VXOPlugInGraphBase* graph = FirstGraph();
  if (proxy == nullptr) return;
  if (graph != nullptr) graph->SetLocked(true);
  VXOSlotManager* slots = mMasterFaderStrip != nullptr ? mMasterFaderStrip->QueryInserts() : nullptr;
  // Every channel a bus can have, whatever this one's width: a narrower
  // type leaves no route behind.
  for (long k = 0; k < kVXOMaxBusChannels; k++) {
    if (slots != nullptr) {
      // The channel may leave from the end of the inserts or straight from the proxy, so both
      // possible sources are disconnected.
      const VXOPlugInGraphBase::NodeSourceTuple post = slots->QueryNthSourceFromSlots(k);
      if (post.node != nullptr) proxy->DisconnectOutput(post);
    }
    proxy->DisconnectOutput(k);
  }
  if (mMasterFaderStrip != nullptr) {
    mMasterFaderStrip->RefreshSlotConnections();
    if (slots != nullptr) slots->RefreshLastSend();
  }
  // Comes after the slot refresh, since the output pins routed here are taken behind the master
  // strip's inserts. The assigned path goes last, so its calls are the final ones on an output
  // that a mult also covers.
  for (SInt32 path : mMultedOutputPaths) RouteOutputPath(proxy, path);
  RouteOutputPath(proxy, mAssignedOutputPath);
  if (mOwner != nullptr)
    for (long i = 0; i < mOwner->QueryNumberOfStrips(); i++)
      if (VXOAbstractChannelStrip* s = mOwner->QueryNthStrip(i); s != nullptr && s->QueryIsSourcedByBus(this))
        s->RefreshSlotConnections();
  if (mAssignedToMonitorController && gVXOSystemModel != nullptr) gVXOSystemModel->ConfigureAllMonitorControllers();
  if (graph != nullptr) graph->SetLocked(false);
}

void VXOMixerBus::RouteOutputPath(VXOMixerProxy* proxy, long path) {
  // Turns away -1 (no path) and any start whose run would pass the last output: with 8 outputs a
  // stereo bus may start at 6, covering 6 and 7, but not at 7.
  if (proxy == nullptr || path < 0 || path >= QueryNumOutputPaths()) return;
  VXOPlugInGraphBase* graph = proxy->QueryOwningGraph();
  for (long k = 0; k < mBusWidth; k++) {
    const int32_t output = int32_t(path + k);
    proxy->ConnectArbitary(QueryMixerOutputPin(k),
                           VXOPlugInGraphBase::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, output));
    // Without a mixer node or a graph, the output gets neither a source name nor a record-enable
    // state.
    if (proxy->QueryMixerPluginGraphNode() == nullptr || graph == nullptr) continue;
    graph->SetStaticOutputSourceNameRef(output, new VXOBusSourceNameRef(this, int32_t(k)));
    // A newly routed output takes over the master strip's current record-enable state.
    if (mMasterFaderStrip != nullptr)
      graph->SetRecordEnable(output, mMasterFaderStrip->QueryParameter(VXOAbstractChannelStrip::kRecordEnable) != 0.0);
  }
}

// Tells whether placing the bus at this path would meet an output in use outside its own ranges.
// For a stereo bus at 2, asking about 3 looks at outputs 3 and 4: 3 is its own and is passed over,
// 4 counts if connected.
bool VXOMixerBus::QueryOutputPathAssignedToSomethingElse(long path) const {
  VXOPlugInGraphBase* graph = FirstGraph();
  if (graph == nullptr) return false;
  const std::vector<long> mine = CoveredOutputs();
  for (long k = 0; k < mBusWidth; k++) {
    const long output = path + k;
    if (!graph->QueryIsStaticOutputConnected(int32_t(output))) continue;
    if (std::find(mine.begin(), mine.end(), output) == mine.end()) return true;
  }
  return false;
}

bool VXOMixerBus::QueryIsRoutedToFireWire() const {
  if (VXOPlugInGraphBase* graph = FirstGraph())
    for (long output : CoveredOutputs())
      if (graph->QueryIsFWOutput(int32_t(output))) return true;
  // Else the master strip's own direct outputs.
  return mMasterFaderStrip != nullptr && mMasterFaderStrip->QueryIsRoutedToFireWire();
}

void VXOMixerBus::SetRecordEnableStateForAssignedTracks(bool enable) {
  VXOPlugInGraphBase* graph = FirstGraph();
  if (graph == nullptr) return;
  for (long output : CoveredOutputs()) graph->SetRecordEnable(int32_t(output), enable);
}

// ---- path names

void VXOMixerBus::JoinPathNames(long n, KDXString& name, int which) const {
  VXOPlugInGraphBase* graph = FirstGraph();
  if (graph == nullptr) {
    name = "N/A";
    return;
  }
  name = "";
  for (long k = 0; k < mBusWidth; k++) {
    const int32_t output = int32_t(n + k);
    KDXString one("");
    if (which == 0) {
      one = graph->QueryNthStaticOutputName(output);
    } else if (which == 1) {
      one = graph->QueryNthStaticOutputHWName(output);
    } else if (VXOGraphSourceNameRef* ref = graph->QueryStaticOutputSourceNameRef(output)) {
      ref->QueryBaseName(one);
    } else {
      one = "nc";
    }
    if (k > 0) name += KDXString("/");
    KDXString::SuffixAppend(name, one, nullptr);
  }
}

void VXOMixerBus::QueryNthOutputPathName(long n, KDXString& name) const { JoinPathNames(n, name, 0); }
void VXOMixerBus::QueryNthOutputPathHWName(long n, KDXString& name) const { JoinPathNames(n, name, 1); }
void VXOMixerBus::QueryNthOutputPathSourceName(long n, KDXString& name) const { JoinPathNames(n, name, 2); }

// ---- source cache

void VXOMixerBus::ClearSourceCache() {
  for (VXOChannelRef* ref : mSourceCache) delete ref;
  mSourceCache.clear();
}

// The order is fixed, as sources are addressed by position: single inputs of all units, then runs
// as wide as the bus, then other busses. The old references are deleted first, so pointers kept
// from the cache die here.
void VXOMixerBus::UpdateSourceCache() {
  ClearSourceCache();
  VXOPlugInProcessingHost* h = QueryOutputHost();
  std::vector<KDXVXOBackingData*> units;
  if (gVXOSystemModel != nullptr)
    for (UInt32 i = 0; i < gVXOSystemModel->GetNumberOfUnits(); i++) {
      KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(i);
      if (unit == nullptr || unit->QueryUbergraphHost() == nullptr) continue;
      // Once the bus has an output host, only units on that host qualify; before that, every unit
      // with a host does.
      if (h != nullptr && unit->QueryUbergraphHost() != h) continue;
      units.push_back(unit);
    }
  for (KDXVXOBackingData* unit : units)
    for (SInt32 i = 0; i < unit->QueryNumberOfInputPaths(); i++)
      mSourceCache.push_back(new VXOChannelRef(unit, 1, i, 1));
  // A mono bus skips this pass, which would repeat the single inputs. Runs start at every input
  // and may overlap: 4 inputs on a stereo bus give starts 0, 1 and 2.
  if (mBusWidth > 1)
    for (KDXVXOBackingData* unit : units)
      for (SInt32 i = 0; i + mBusWidth <= unit->QueryNumberOfInputPaths(); i++)
        mSourceCache.push_back(new VXOChannelRef(unit, 1, i, mBusWidth));
  if (mOwner == nullptr) return;
  for (long b = 0; b < mOwner->QueryNumberOfBusses(); b++) {
    VXOMixerBus* other = mOwner->QueryNthBus(b);
    if (other == nullptr || other == this) continue;
    VXOPlugInProcessingHost* theirs = other->QueryOutputHost();
    // A bus is left out only when both hosts are known and differ; one without a host yet stays
    // available.
    if (h != nullptr && theirs != nullptr && theirs != h) continue;
    mSourceCache.push_back(new VXOChannelRef(other, 0, 0));
  }
}
