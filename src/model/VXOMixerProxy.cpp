/*
 * Drives one mixer plug-in that sits as a node in a host's graph: hands out its inputs, sets its
 * gains and widths, wires its pins and reads its meters. Gains and masters share one parameter
 * space, addressed as bus channel times a stride plus input number. Input flags and widths are
 * kept here as well as sent to the plug-in, so the bookkeeping works even without one, and
 * parameter writes are then dropped. Wiring goes through QueryOwningGraph, which first checks that
 * the node still exists. Archiving checks all values read before it changes a member.
 */
#include "model/VXOMixerProxy.h"

#include <algorithm>
#include <vector>

#include "framework/QVArchiver.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "model/VXOSystemModel.h"
#include "platform/core/Clock.h"

namespace {
// The box cannot be reached: the instance stays valid and is placed when
// the box returns.
constexpr int32_t kNoDeviceAvailable = -2003;
}  // namespace

VXOMixerProxy::VXOMixerProxy() = default;

VXOMixerProxy::VXOMixerProxy(VXOPlugInProcessingHost* host) {
  VXOPlugInEnvironment* environment = gVXOSystemModel != nullptr ? gVXOSystemModel->QueryPlugInEnvironment() : nullptr;
  VXOPlugInType* type = environment != nullptr ? environment->FindPlugInType(kMixerManufacturer, kMixerType) : nullptr;
  VXOPlugInGraph* graph = host != nullptr ? host->QueryGraph() : nullptr;
  // Set ahead of the early returns below, so a proxy that gets no plug-in still starts with valid
  // widths.
  mBusWidth = 1;
  mNumActiveInputs = 1;
  // The mark must be set before the node exists: such a graph leaves its
  // contents to the mixer model.
  if (graph != nullptr) graph->SetUsingAsUbergraph(true);
  if (type == nullptr || graph == nullptr) return;
  VXOPlugIn* plugin = type->CreateUninstantiatedPlugIn();
  if (plugin == nullptr) return;
  const int32_t result = type->InstantiateOn(plugin, host);
  // An unreachable device counts as success here: the plug-in is kept and gets its node. Another
  // non-zero result deletes it, and since the members are assigned only afterwards, none points to
  // it.
  if (result != 0 && result != kNoDeviceAvailable) {
    plugin->Delete();
    return;
  }
  mMixerPlugin = plugin;
  mMixerPluginGraphNode = graph->CreateNode(plugin);
}

VXOMixerProxy::~VXOMixerProxy() {
  // If the graph has already dropped the node, there is nothing to remove and only the pointers
  // are cleared.
  if (VXOPlugInGraphBase* graph = QueryOwningGraph()) graph->RemoveNode(mMixerPlugin);
  mMixerPlugin = nullptr;
  mMixerPluginGraphNode = nullptr;
}

void VXOMixerProxy::WriteParameter(long index, double value) {
  if (mMixerPlugin != nullptr) mMixerPlugin->SetParameter(int32_t(index), value);
}

long VXOMixerProxy::AllocateInput() {
  // The lowest free input is reused first, which keeps the active width small. With 0, 1 and 2 in
  // use and 1 freed, the next call returns 1 and the width stays 3; a full mixer returns -1.
  const char* lowest = std::find(assignedInputs, assignedInputs + kMixerInputs, 0);
  if (lowest == assignedInputs + kMixerInputs) return -1;
  const long input = long(lowest - assignedInputs);
  assignedInputs[input] = 1;
  // The width covers the highest input in use, gaps included, so it grows only when the new input
  // lies beyond it.
  if (input + 1 > mNumActiveInputs) {
    mNumActiveInputs = input + 1;
    WriteParameter(kMixWidthParameter, double(mNumActiveInputs));
  }
  return input;
}

void VXOMixerProxy::DeallocateInput(long input) {
  if (input < 0 || input >= kMixerInputs) return;
  assignedInputs[input] = 0;
  // All eight, whatever the bus width: a channel the bus no longer has
  // must not keep mixing this input when the bus widens again.
  const double zeros[kBusChannels] = {};
  SetGainsForChannel(input, kBusChannels, zeros);
  // Freeing an input below the top leaves the width alone. With 0, 1 and 4 in use the width is 5:
  // freeing 1 keeps it at 5, while freeing 4 instead finds 1 as the highest and narrows it to 2.
  if (input + 1 != mNumActiveInputs) return;
  long highest = input - 1;
  while (highest >= 0 && assignedInputs[highest] == 0) --highest;
  // The width does not fall below 1, even when the last input is freed.
  mNumActiveInputs = highest >= 0 ? highest + 1 : 1;
  WriteParameter(kMixWidthParameter, double(mNumActiveInputs));
}

void VXOMixerProxy::SetGainsForChannel(long input, long count, const double* gains) {
  // Input 48 would be a master, a ninth channel the width parameters.
  if (mMixerPlugin == nullptr || input < 0 || input >= kMixerInputs || gains == nullptr || count <= 0) return;
  // Gains beyond the bus channels are ignored; the array must hold at least as many values as are
  // used here.
  const long n = std::min(count, kBusChannels);
  int32_t indices[kBusChannels];
  // One index per bus channel: three gains for input 5 go to 5, stride + 5 and twice the stride +
  // 5, sent in a single call.
  for (long k = 0; k < n; ++k) indices[k] = int32_t(kChannelStride * k + input);
  mMixerPlugin->SetParameters(int32_t(n), indices, gains);
}

void VXOMixerProxy::SetMasterForBus(long firstChannel, long count, double gain) {
  if (mMixerPlugin == nullptr || count <= 0) return;
  int32_t indices[kBusChannels];
  double values[kBusChannels];
  int32_t n = 0;
  // Walks the real channels and keeps those in the caller's range, so a range that sticks out at
  // either end is cut. First 6 with count 4 sets channels 6 and 7; first -2 with count 4 sets 0
  // and 1.
  for (long k = 0; k < kBusChannels; ++k) {
    // The distance in unsigned arithmetic: exact for k >= firstChannel,
    // whatever the caller's numbers.
    if (k < firstChannel || (unsigned long)k - (unsigned long)firstChannel >= (unsigned long)count) continue;
    indices[n] = int32_t(kChannelStride * k + kMasterInput);
    values[n++] = gain;
  }
  // A range that misses the bus altogether sends nothing.
  if (n > 0) mMixerPlugin->SetParameters(n, indices, values);
}

void VXOMixerProxy::Connect(const NodeSourceTuple& source, long input) {
  if (VXOPlugInGraphBase* graph = QueryOwningGraph()) graph->Connect(source, QueryMixerInputPin(input));
}

void VXOMixerProxy::Disconnect(long input) {
  if (VXOPlugInGraphBase* graph = QueryOwningGraph()) graph->Disconnect(QueryMixerInputPin(input));
}

// The destination need not be a mixer pin; the mixer only supplies the graph in which the
// connection is made.
void VXOMixerProxy::ConnectArbitary(const NodeSourceTuple& source, const NodeDestinationTuple& destination) {
  if (VXOPlugInGraphBase* graph = QueryOwningGraph()) graph->Connect(source, destination);
}

// Works from the source side: one output may feed several inputs, and all of them are cut.
void VXOMixerProxy::DisconnectOutput(const NodeSourceTuple& source) {
  if (VXOPlugInGraphBase* graph = QueryOwningGraph()) graph->DisconnectAllInputsFedBySource(source);
}

void VXOMixerProxy::DisconnectOutput(long channel) { DisconnectOutput(QueryMixerOutputPin(channel)); }

VXOMixerProxy::NodeDestinationTuple VXOMixerProxy::QueryMixerInputPin(long input) const {
  return NodeDestinationTuple(mMixerPluginGraphNode, int32_t(input));
}

VXOMixerProxy::NodeSourceTuple VXOMixerProxy::QueryMixerOutputPin(long channel) const {
  return NodeSourceTuple(mMixerPluginGraphNode, int32_t(channel));
}

VXOPlugInGraphBase* VXOMixerProxy::QueryOwningGraph() const {
  // The graph owns the node and may have let it go (a cleared graph): a
  // stale node is not read.
  if (mMixerPluginGraphNode == nullptr || !VXOPlugInNode::IsValidObject(mMixerPluginGraphNode)) return nullptr;
  return mMixerPluginGraphNode->QueryGraph();
}

void VXOMixerProxy::RefreshMeters() {
  if (mMixerPlugin == nullptr) return;
  const UInt32 now = TickCount();
  // Calls that come too soon after the last refresh are skipped, so several meter views can ask
  // freely. If the clock is below the stored time, as it can be with an archived time after a
  // restart, the refresh goes ahead at once.
  if (now >= mLastRefresh && now - mLastRefresh < kMeterRefreshTicks) return;
  mLastRefresh = now;
  mMixerPlugin->RefreshMeterData();
}

VXOMeterData* VXOMixerProxy::QueryNthInputMeter(long input) {
  if (mMixerPlugin == nullptr || input < 0 || input >= kMixerInputs) return nullptr;
  // Input meters follow one another from a base index in the plug-in's own meter list.
  return mMixerPlugin->QueryNthMeter(int32_t(kInputMeterBase + input));
}

void VXOMixerProxy::AccumulateCrosspointChanges() {
  if (mMixerPlugin != nullptr) mMixerPlugin->AccumulateParameterUpdates();
}

void VXOMixerProxy::FlushCrosspointChanges() {
  if (mMixerPlugin != nullptr) mMixerPlugin->FlushParameterUpdates();
}

void VXOMixerProxy::SetBusWidth(long width) {
  // A width out of range is refused, not clamped, and an unchanged one is not sent again.
  // Crosspoint gains stay as they are, so channels outside the width keep their values.
  if (width < 0 || width > kBusChannels || width == mBusWidth) return;
  mBusWidth = width;
  WriteParameter(kBusWidthParameter, double(width));
}

void VXOMixerProxy::ArchiveWith(QVArchiver* a, long) {
  if (!QueryArchiveIncluesDSPLayoutData(a)) return;
  const bool reading = a->QueryIsUnarchiving();
  VXOPlugIn* plugin = mMixerPlugin;
  // Starts as null when reading, so that the reference is filled from the archive and not from a
  // node held before.
  VXOPlugInNode* node = reading ? nullptr : mMixerPluginGraphNode;
  // Everything is read into local copies, so an archive rejected below leaves the members as they
  // were.
  std::vector<char> flags(assignedInputs, assignedInputs + kMixerInputs);
  long busWidth = mBusWidth, active = mNumActiveInputs;
  unsigned long lastRefresh = mLastRefresh;
  a->ArchiveReference("mMixerPlugin", plugin, static_cast<VXOPlugIn*>(nullptr));
  // The node belongs to its graph, which the archive holds before the
  // mixer: reading resolves the reference and makes no node of its own.
  a->ArchiveObject("mMixerPluginGraphNode", node, !reading);
  a->ArchiveVector("assignedInputs", flags);
  a->Archive("mBusWidth", busWidth);
  a->Archive("mNumActiveInputs", active);
  a->Archive("mLastRefresh", lastRefresh);
  if (!reading) return;

  // These limits protect later indexing: the flags must match the input array exactly, and both
  // widths must fit the mixer.
  if (flags.size() != size_t(kMixerInputs) || busWidth < 0 || busWidth > kBusChannels || active < 0 ||
      active > kMixerInputs)
    throw QVArchiver::malformedArchive();
  long highest = kMixerInputs - 1;
  while (highest >= 0 && flags[size_t(highest)] == 0) --highest;
  // The active width must reach the highest flagged input. With inputs 0 and 4 flagged, 5 or more
  // is accepted and 3 is rejected; with none flagged, 0 passes.
  if (active < highest + 1) throw QVArchiver::malformedArchive();
  mMixerPlugin = plugin;
  mMixerPluginGraphNode = node;
  // A non-zero flag becomes 1, the value AllocateInput writes.
  for (long i = 0; i < kMixerInputs; ++i) assignedInputs[i] = flags[size_t(i)] != 0 ? 1 : 0;
  mBusWidth = busWidth;
  mNumActiveInputs = active;
  mLastRefresh = UInt32(lastRefresh);
}

// Returns a proxy without plug-in or node, which ArchiveWith can fill in. The caller owns it.
VXOMixerProxy* VXOMixerProxy_Factory() { return new VXOMixerProxy; }
