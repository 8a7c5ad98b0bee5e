#include "hosting/VXOPlugInGraph.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/KDXDebug.h"
#include "framework/KDXNotificationCenter.h"
#include "hosting/VXOBufferList.h"
#include "hosting/VXORecordPanelTracks.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "framework/QVStream.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The host receives empty tables as one count word of 0; they must outlive
// the call, as compiled tables do.
const int32_t kEmptyTable[1] = {0};

// Words of the run table the graph starts with: the count and 128 entries.
constexpr size_t kRunTableWords = 129;

bool DumpEnabled() { return gCurrentLoggingLevel >= 5; }


std::string PluginName(VXOPlugIn* plugin) {
  char name[65];
  name[0] = '\0';
  if (plugin != nullptr) plugin->QueryPlugInName(name, sizeof name);
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

VXOPlugInGraphBase::VXOPlugInGraphBase(int32_t staticInputs, int32_t staticOutputs, int32_t dynamicSlots)
    : fNotificationCenter(std::make_unique<KDXNotificationCenter>()) {
  const int32_t I = std::max(staticInputs, 0);
  const int32_t O = std::max(staticOutputs, 0);
  const int32_t D = std::max(dynamicSlots, 0);
  fNumStaticInputSlots = I;
  fNumStaticOutputSlots = O;
  fNumDynamicInputSlots = D;
  fAlwaysZeroSlot = I + D;
  fMutedSlot = I + D - 1;
  fBitBucketSlot = I + D + 1;

  fSlotsAllocationVector.assign(size_t(I + D), 0);
  fSlotSource.assign(size_t(I + D), NodeSourceTuple());
  for (int32_t k = 0; k < I; ++k) {
    fSlotsAllocationVector[size_t(k)] = 1;
    fSlotSource[size_t(k)] = NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, k);
  }
  if (fMutedSlot >= 0) fSlotsAllocationVector[size_t(fMutedSlot)] = 1;

  fOutputRoute.assign(size_t(O), fAlwaysZeroSlot);
  fOutputLatency.assign(size_t(O), 0);
  fOutputSourceNames.resize(size_t(O));
  fStaticInputSlotsActive.assign(size_t(I), 0);
  fCountedInputs = I;
  fInputRecordCounts.assign(size_t(I), 0);
  fStaticInputRouteTable.assign(size_t(2 * I + 1), 0);
  fStaticOutputRouteTable.assign(size_t(2 * O + 1), 0);
  fRunTable.assign(kRunTableWords, 0);
}

VXOPlugInGraphBase::~VXOPlugInGraphBase() {
  // Observers hear nothing of the teardown.
  fNotificationCenter.reset();
  fIgnoreGraphChanges = true;
  while (!fNodes.empty()) {
    VXOPlugInNode* node = fNodes.back();
    fNodes.pop_back();
    delete node;  // disconnects itself
  }
}

void VXOPlugInGraphBase::PostNotification(int32_t id) {
  if (fNotificationCenter) fNotificationCenter->Notify(id);
}

// ---------------------------------------------------------------------------
// Slots

int32_t VXOPlugInGraphBase::QueryStaticInputSlot(int32_t i) const {
  if (i < 0 || i >= fNumStaticInputSlots) return -1;
  int32_t s = i;
  if (mNeedsTRV2Offset && i >= 4) s = i + 2;
  if (mNeedsDKT560Offset && s >= 10) s = s + 8;
  return s < fNumStaticInputSlots ? s : -1;
}

bool VXOPlugInGraphBase::QueryIsSlotAllocated(int32_t slot) const {
  return slot >= 0 && size_t(slot) < fSlotsAllocationVector.size() && fSlotsAllocationVector[size_t(slot)] != 0;
}

VXOPlugInGraphBase::NodeSourceTuple VXOPlugInGraphBase::QuerySlotSource(int32_t slot) const {
  if (slot < 0 || size_t(slot) >= fSlotSource.size()) return NodeSourceTuple();
  return fSlotSource[size_t(slot)];
}

int32_t VXOPlugInGraphBase::QueryOutputRoute(int32_t output) const {
  return output >= 0 && output < fNumStaticOutputSlots ? fOutputRoute[size_t(output)] : -1;
}

int32_t VXOPlugInGraphBase::AllocateSlot(VXOPlugInNode* node, int32_t output) {
  Guard guard(fMutex);
  // The lowest free slot, searched from where none below is free.
  for (size_t s = std::min(fFreeSlotHint, fSlotsAllocationVector.size()); s < fSlotsAllocationVector.size(); ++s) {
    if (fSlotsAllocationVector[s] != 0) continue;
    fSlotsAllocationVector[s] = 1;
    fSlotSource[s] = NodeSourceTuple(node, output);
    fSlotSourceChanges++;
    fFreeSlotHint = s + 1;
    return int32_t(s);
  }
  fFreeSlotHint = fSlotsAllocationVector.size();
  return -1;
}

void VXOPlugInGraphBase::DeallocateSlot(int32_t slot, VXOPlugInNode* node) {
  Guard guard(fMutex);
  // A null node would match the muted slot, which no node writes.
  if (node == nullptr || !QueryIsSlotAllocated(slot) || fSlotSource[size_t(slot)].node != node) return;
  fSlotsAllocationVector[size_t(slot)] = 0;
  fSlotSource[size_t(slot)] = NodeSourceTuple();
  fSlotSourceChanges++;
  fFreeSlotHint = std::min(fFreeSlotHint, size_t(slot));
}

void VXOPlugInGraphBase::UpdateNumberOfDynamicSlots(int32_t dynamicSlots) {
  if (dynamicSlots < 0 || dynamicSlots == fNumDynamicInputSlots) return;
  Guard guard(fMutex);
  const int32_t I = fNumStaticInputSlots;
  const int32_t oldZero = fAlwaysZeroSlot;
  const size_t oldSize = fSlotsAllocationVector.size();
  const size_t newSize = size_t(I + dynamicSlots);
  fSlotsAllocationVector.resize(newSize, 0);
  fSlotSource.resize(newSize, NodeSourceTuple());
  fSlotSourceChanges++;
  fFreeSlotHint = 0;
  for (size_t s = oldSize; s < newSize; ++s) {
    fSlotsAllocationVector[s] = 0;
    fSlotSource[s] = NodeSourceTuple();
  }
  fAlwaysZeroSlot = I + dynamicSlots;
  fBitBucketSlot = fAlwaysZeroSlot + 1;
  fMutedSlot = fAlwaysZeroSlot - 1;
  if (fMutedSlot >= 0) fSlotsAllocationVector[size_t(fMutedSlot)] = 1;
  fNumDynamicInputSlots = dynamicSlots;
  for (int32_t& route : fOutputRoute)
    if (route == oldZero) route = fAlwaysZeroSlot;
  // Unconnected node inputs move with the always-zero slot: the old one may
  // now be handed to a node output, whose signal they would otherwise read.
  for (VXOPlugInNode* node : fNodes)
    for (int32_t i = 0; i < node->QueryNumWiredInputs(); ++i)
      if (node->QueryNthInputSlot(i) == oldZero) node->SetNthInputSlot(i, fAlwaysZeroSlot);
}

int32_t VXOPlugInGraphBase::QueryAlwaysZeroSlot() {
  return mHostingGraph != nullptr ? mHostingGraph->QueryAlwaysZeroSlot() : fAlwaysZeroSlot;
}

int32_t VXOPlugInGraphBase::QueryBitBucketSlot() {
  return mHostingGraph != nullptr ? mHostingGraph->QueryBitBucketSlot() : fBitBucketSlot;
}

float* VXOPlugInGraphBase::QueryAlwaysZeroBuffer() {
  if (mHostingGraph != nullptr) return mHostingGraph->QueryAlwaysZeroBuffer();
  if (fAlwaysZeroBuffer.empty() && fCurrentBlockSize > 0) fAlwaysZeroBuffer.assign(size_t(fCurrentBlockSize), 0.0f);
  return fAlwaysZeroBuffer.empty() ? nullptr : fAlwaysZeroBuffer.data();
}

float* VXOPlugInGraphBase::QueryBitBucketBuffer() {
  if (mHostingGraph != nullptr) return mHostingGraph->QueryBitBucketBuffer();
  if (fBitBucketBuffer.empty() && fCurrentBlockSize > 0) fBitBucketBuffer.assign(size_t(fCurrentBlockSize), 0.0f);
  return fBitBucketBuffer.empty() ? nullptr : fBitBucketBuffer.data();
}

void VXOPlugInGraphBase::SetBlockSize(int32_t frames) {
  fCurrentBlockSize = frames;
  // Made again at the new size on the next query.
  fAlwaysZeroBuffer.clear();
  fBitBucketBuffer.clear();
}

// ---------------------------------------------------------------------------
// Host, names, instantiation

void VXOPlugInGraphBase::SetPlugInProcessingHost(VXOPlugInProcessingHost*) {}
VXOPlugInProcessingHost* VXOPlugInGraphBase::QueryPlugInProcessingHost() { return nullptr; }

bool VXOPlugInGraphBase::QuerySupportsPlugInType(VXOPlugInType* type) {
  VXOPlugInProcessingHost* host = QueryPlugInProcessingHost();
  return host != nullptr && host->QuerySupportsPlugInType(type);
}

int32_t VXOPlugInGraphBase::DoInstantiation(VXOPlugInType* type, VXOPlugIn* plugin) {
  return mHostingGraph != nullptr ? mHostingGraph->DoInstantiation(type, plugin) : -2003;
}

const char* VXOPlugInGraphBase::QueryNthStaticInputName(int32_t n) {
  static char sName[32];
  if (fStaticInputNames != nullptr && n >= 0 && n < fNumStaticInputSlots) return fStaticInputNames[n];
  std::snprintf(sName, sizeof sName, "Input %d", int(n + 1));
  return sName;
}

const char* VXOPlugInGraphBase::QueryNthStaticOutputName(int32_t n) {
  static char sName[32];
  if (fStaticOutputNames != nullptr && n >= 0 && n < fNumStaticOutputSlots) return fStaticOutputNames[n];
  std::snprintf(sName, sizeof sName, "Output %d", int(n + 1));
  return sName;
}

const char* VXOPlugInGraphBase::QueryNthStaticInputHWName(int32_t n) { return QueryNthStaticInputName(n); }
const char* VXOPlugInGraphBase::QueryNthStaticOutputHWName(int32_t n) { return QueryNthStaticOutputName(n); }
bool VXOPlugInGraphBase::QueryIsFWOutput(int32_t) { return false; }
void VXOPlugInGraphBase::SetRecordEnable(int32_t output, bool enable) {
  if (output < 0 || output >= fNumStaticOutputSlots) return;
  if (fRecordEnabled.size() < size_t(fNumStaticOutputSlots)) fRecordEnabled.resize(size_t(fNumStaticOutputSlots), 0);
  fRecordEnabled[size_t(output)] = enable ? 1 : 0;
}

bool VXOPlugInGraphBase::QueryRecordEnable(int32_t output) {
  return output >= 0 && output < fNumStaticOutputSlots && size_t(output) < fRecordEnabled.size() &&
         fRecordEnabled[size_t(output)] != 0;
}

int32_t VXOPlugInGraphBase::QueryOutputLatency(int32_t output) {
  return output >= 0 && output < fNumStaticOutputSlots ? fOutputLatency[size_t(output)] : -1;
}

void VXOPlugInGraphBase::SetStaticOutputSourceNameRef(int32_t output, VXOGraphSourceNameRef* ref) {
  if (output < 0 || output >= fNumStaticOutputSlots) return;
  if (fOutputSourceNames[size_t(output)].get() == ref) return;
  fOutputSourceNames[size_t(output)].reset(ref);
}

VXOGraphSourceNameRef* VXOPlugInGraphBase::QueryStaticOutputSourceNameRef(int32_t output) {
  return output >= 0 && output < fNumStaticOutputSlots ? fOutputSourceNames[size_t(output)].get() : nullptr;
}

void VXOPlugInGraphBase::ReleaseSourceName(int32_t output) {
  if (output >= 0 && output < fNumStaticOutputSlots) fOutputSourceNames[size_t(output)].reset();
}

// ---------------------------------------------------------------------------
// The change lock and pending input connections

void VXOPlugInGraphBase::SetLocked(bool lock) {
  if (mHostingGraph != nullptr) mHostingGraph->SetLocked(lock);
  VXOPlugInProcessingHost* host = QueryPlugInProcessingHost();
  if (lock) {
    if (host != nullptr) host->AccumulateDeallocations();
    fGraphLocked++;
    return;
  }
  fGraphLocked--;
  if (fGraphLocked < 0)
    dprintf_level(0, "VXOPlugInGraphBase[%p]: Error change lock count went negative (%d)!!\n",
                  static_cast<void*>(this), int(fGraphLocked));
  // The new tables reach the host before the memory freed during the edit
  // goes back to the heaps: until then the DSP may still run the plug-ins
  // that owned it, and the new run routine must not be placed over them.
  if (fGraphLocked == 0 && fPendingGraphChanges) GraphChanged();
  if (host != nullptr) host->FlushDeallocations();
}

bool VXOPlugInGraphBase::QueryLocked() { return fGraphLocked > 0; }
void VXOPlugInGraphBase::AccumulateChanges() { SetLocked(true); }
void VXOPlugInGraphBase::FlushChanges() {
  if (fGraphLocked > 0) SetLocked(false);
}

void VXOPlugInGraphBase::PostInputConnection(VXOPlugIn* plugin, int32_t input, int32_t slot) {
  Guard guard(fMutex);
  // Only an input posted before is searched for.
  if (fPendingKeys.insert({plugin, input}).second) {
    mPendingConnectionSet.push_back({plugin, input, slot});
    return;
  }
  for (VXOPluginInputConnection& c : mPendingConnectionSet) {
    if (c.plugin == plugin && c.input == input) {
      c.slot = slot;
      return;
    }
  }
  mPendingConnectionSet.push_back({plugin, input, slot});
}

void VXOPlugInGraphBase::InvalidateInputConnection(VXOPlugIn* plugin, int32_t input) {
  Guard guard(fMutex);
  if (fPendingKeys.erase({plugin, input}) == 0) return;
  auto it = std::find_if(mPendingConnectionSet.begin(), mPendingConnectionSet.end(),
                         [&](const VXOPluginInputConnection& c) { return c.plugin == plugin && c.input == input; });
  if (it != mPendingConnectionSet.end()) mPendingConnectionSet.erase(it);
}

// ---------------------------------------------------------------------------
// Nodes

VXOPlugInNode* VXOPlugInGraphBase::CreateNode(VXOPlugIn* plugin) {
  if (plugin == nullptr) return nullptr;
  Guard guard(fMutex);
  VXOPlugInNode* node = new VXOPlugInNode(plugin, this, int32_t(fNodes.size()));
  if (mHostingGraph != nullptr) {
    VXOPlugInNode* underlying = mHostingGraph->CreateNode(plugin);
    node->SetUnderlyingNode(underlying);
    if (underlying != nullptr) underlying->SetIsUnderlyingNode(true);
  }
  fNodes.push_back(node);
  // No compile: the new node is unconnected.
  if (mHostingGraph == nullptr && fGraphLocked == 0) PostNotification(kVXOGraphChangedNotification);
  return node;
}

// Taken out of the node list and renumbered before it is destroyed, so that
// the compiles its unwiring triggers never see a node half gone.
void VXOPlugInGraphBase::DestroyNode(VXOPlugInNode* node) {
  auto it = std::find(fNodes.begin(), fNodes.end(), node);
  if (it != fNodes.end()) fNodes.erase(it);
  for (size_t k = 0; k < fNodes.size(); ++k) fNodes[k]->SetNodeNumber(int32_t(k));
  delete node;
}

void VXOPlugInGraphBase::RemoveNode(VXOPlugIn* plugin) {
  Guard guard(fMutex);
  VXOPlugInNode* node = QueryNodeForPlugIn(plugin);
  if (node == nullptr) {
    if (fGraphLocked <= 0) PostNotification(kVXOGraphChangedNotification);
    return;
  }
  if (mHostingGraph != nullptr) mHostingGraph->RemoveNode(plugin);
  DestroyNode(node);
  GraphChanged();
}

void VXOPlugInGraphBase::RemoveNode(VXOPlugInNode* node) {
  if (node == nullptr) return;
  Guard guard(fMutex);
  // The live check first: a stale reference must not be read.
  if (!VerifyNodeValid(node)) {
    if (fGraphLocked <= 0) PostNotification(kVXOGraphChangedNotification);
    return;
  }
  if (mHostingGraph != nullptr) mHostingGraph->RemoveNode(node->QueryUnderlyingNode());
  DestroyNode(node);
  GraphChanged();
}

bool VXOPlugInGraphBase::VerifyNodeValid(VXOPlugInNode* node) {
  if (!VXOPlugInNode::IsValidObject(node)) return false;
  const int32_t n = node->QueryNodeNumber();
  return n >= 0 && size_t(n) < fNodes.size() && fNodes[size_t(n)] == node;
}

void VXOPlugInGraphBase::ClearGraph() {
  Guard guard(fMutex);
  fIgnoreGraphChanges = true;
  while (!fNodes.empty()) {
    VXOPlugInNode* node = fNodes.back();
    if (mHostingGraph != nullptr) mHostingGraph->RemoveNode(node->QueryPlugin());
    fNodes.pop_back();
    delete node;
  }
  while (!fConnections.empty()) {
    const NodeConnectionTuple first = fConnections.front();
    const size_t before = fConnections.size();
    if (first.dst == kVXOPlugInNodeOutputPseudoNode)
      Disconnect(first.in);
    else
      Disconnect(first.dst, first.in);
    // A record no disconnect can reach (its node is gone) is dropped here,
    // so that the loop always ends.
    if (fConnections.size() == before) {
      CountConnection(fConnections.front(), -1);
      fConnections.erase(fConnections.begin());
    }
  }
  fIgnoreGraphChanges = false;
  GraphChanged();
  fInitialClearState = false;
}

int32_t VXOPlugInGraphBase::QueryNumberOfNodes() { return int32_t(fNodes.size()); }

VXOPlugInNode* VXOPlugInGraphBase::QueryNthNode(int32_t n) {
  return n >= 0 && size_t(n) < fNodes.size() ? fNodes[size_t(n)] : nullptr;
}

VXOPlugInNode* VXOPlugInGraphBase::QueryNodeForPlugIn(VXOPlugIn* plugin) {
  if (plugin == nullptr) return nullptr;
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() == plugin) return node;
  return nullptr;
}

int32_t VXOPlugInGraphBase::QueryNumberOfConnections() { return int32_t(fConnections.size()); }

const VXOPlugInGraphBase::NodeConnectionTuple* VXOPlugInGraphBase::QueryNthConnection(int32_t n) {
  return n >= 0 && size_t(n) < fConnections.size() ? &fConnections[size_t(n)] : nullptr;
}

int32_t VXOPlugInGraphBase::StartGraph() {
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() != nullptr) node->QueryPlugin()->InitializeProcessing();
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() != nullptr) node->QueryPlugin()->StartProcessing();
  return 0;
}

int32_t VXOPlugInGraphBase::StopGraph() {
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() != nullptr) node->QueryPlugin()->StopProcessing();
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() != nullptr) node->QueryPlugin()->DeinitializeProcessing();
  return 0;
}

int32_t VXOPlugInGraphBase::ResetGraph() {
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() != nullptr) node->QueryPlugin()->ResetProcessing();
  return 0;
}

// ---------------------------------------------------------------------------
// Connections

bool VXOPlugInGraphBase::IsNodeEndpoint(VXOPlugInNode* node) const {
  return node != kVXOPlugInNodeInputPseudoNode && node != kVXOPlugInNodeOutputPseudoNode &&
         VXOPlugInNode::IsValidObject(node);
}

int32_t VXOPlugInGraphBase::GetSource(VXOPlugInNode* src, int32_t out) {
  if (src == kVXOPlugInNodeInputPseudoNode) return QueryStaticInputSlot(out);
  if (IsNodeEndpoint(src)) return src->QueryNthOutputSlot(out);
  return -1;
}

void VXOPlugInGraphBase::MapSource(VXOPlugInNode* src, int32_t out, VXOPlugInNode*& hsrc, int32_t& hout) {
  if (src == kVXOPlugInNodeInputPseudoNode) {
    if (out >= 0 && out < fNumStaticInputSlots && size_t(out) < mSubGraphSources.size()) {
      hsrc = mSubGraphSources[size_t(out)].node;
      hout = mSubGraphSources[size_t(out)].chan;
    } else {
      hsrc = kVXOPlugInNodeInputPseudoNode;
      hout = out;
    }
    return;
  }
  hsrc = IsNodeEndpoint(src) ? src->QueryUnderlyingNode() : nullptr;
  hout = out;
}

void VXOPlugInGraphBase::MapDestination(VXOPlugInNode* dst, int32_t in, VXOPlugInNode*& hdst, int32_t& hin) {
  if (dst == kVXOPlugInNodeOutputPseudoNode) {
    if (mBypassNode != nullptr) {
      hdst = mBypassNode;
      hin = in;
    } else if (in >= 0 && in < fNumStaticOutputSlots && size_t(in) < mSubGraphDestinations.size()) {
      hdst = mSubGraphDestinations[size_t(in)].node;
      hin = mSubGraphDestinations[size_t(in)].chan;
    } else {
      hdst = kVXOPlugInNodeOutputPseudoNode;
      hin = in;
    }
    return;
  }
  hdst = IsNodeEndpoint(dst) ? dst->QueryUnderlyingNode() : nullptr;
  hin = in;
}

void VXOPlugInGraphBase::Connect(VXOPlugIn* a, int32_t output, VXOPlugIn* b, int32_t input) {
  VXOPlugInNode* na = QueryNodeForPlugIn(a);
  VXOPlugInNode* nb = QueryNodeForPlugIn(b);
  if (na != nullptr && nb != nullptr) Connect(na, output, nb, input);
}

void VXOPlugInGraphBase::Connect(VXOPlugInNode* a, int32_t output, VXOPlugInNode* b, int32_t input) {
  dprintf_level(5, "Connecting %p (%d) -> %p (%d)\n", static_cast<void*>(a), int(output), static_cast<void*>(b),
                int(input));
  DoConnect(a, output, b, input);
}

void VXOPlugInGraphBase::Connect(int32_t staticInput, VXOPlugIn* b, int32_t input) {
  VXOPlugInNode* nb = QueryNodeForPlugIn(b);
  if (nb != nullptr) Connect(staticInput, nb, input);
}

void VXOPlugInGraphBase::Connect(int32_t staticInput, VXOPlugInNode* b, int32_t input) {
  dprintf_level(5, "Connecting Input (%d) -> %p (%d)\n", int(staticInput), static_cast<void*>(b), int(input));
  DoConnect(kVXOPlugInNodeInputPseudoNode, staticInput, b, input);
}

void VXOPlugInGraphBase::Connect(VXOPlugIn* a, int32_t output, int32_t staticOutput) {
  VXOPlugInNode* na = QueryNodeForPlugIn(a);
  if (na != nullptr) Connect(na, output, staticOutput);
}

void VXOPlugInGraphBase::Connect(VXOPlugInNode* a, int32_t output, int32_t staticOutput) {
  dprintf_level(5, "Connecting %p (%d) -> Output (%d)\n", static_cast<void*>(a), int(output), int(staticOutput));
  DoConnect(a, output, kVXOPlugInNodeOutputPseudoNode, staticOutput);
}

void VXOPlugInGraphBase::Connect(int32_t staticInput, int32_t staticOutput) {
  dprintf_level(5, "Connecting Input (%d) -> Output (%d)\n", int(staticInput), int(staticOutput));
  DoConnect(kVXOPlugInNodeInputPseudoNode, staticInput, kVXOPlugInNodeOutputPseudoNode, staticOutput);
}

void VXOPlugInGraphBase::Disconnect(VXOPlugIn* b, int32_t input) {
  VXOPlugInNode* nb = QueryNodeForPlugIn(b);
  if (nb != nullptr) Disconnect(nb, input);
}

void VXOPlugInGraphBase::Disconnect(VXOPlugInNode* b, int32_t input) {
  dprintf_level(5, "Disconnecting Input %p (%d)\n", static_cast<void*>(b), int(input));
  DoDisconnect(b, input);
}

void VXOPlugInGraphBase::Disconnect(int32_t staticOutput) {
  dprintf_level(5, "Disconnecting Output %p (%d)\n", static_cast<void*>(this), int(staticOutput));
  DoDisconnect(kVXOPlugInNodeOutputPseudoNode, staticOutput);
}

void VXOPlugInGraphBase::Mute(int32_t staticOutput) {
  dprintf_level(5, "Muting Output %p (%d)\n", static_cast<void*>(this), int(staticOutput));
  DoMute(staticOutput);
}

void VXOPlugInGraphBase::DoConnect(VXOPlugInNode* src, int32_t out, VXOPlugInNode* dst, int32_t in) {
  if (src == nullptr || dst == nullptr || out == -1 || in == -1) return;
  Guard guard(fMutex);
  // A node of another graph has no slot here (an outside endpoint left
  // over from an old hosting graph).
  if ((IsNodeEndpoint(src) && src->QueryGraph() != this) || (IsNodeEndpoint(dst) && dst->QueryGraph() != this)) return;
  const int32_t slot = GetSource(src, out);  // -1 also for a source that is no live node
  if (slot == -1) return;
  const bool toOutput = dst == kVXOPlugInNodeOutputPseudoNode;
  if (toOutput) {
    if (in < 0 || in >= fNumStaticOutputSlots) return;
  } else {
    if (!IsNodeEndpoint(dst) || in < 0 || in >= dst->QueryNumWiredInputs()) return;
  }

  fMakingConnection = true;
  if (toOutput) {
    Disconnect(in);
    fOutputRoute[size_t(in)] = slot;
  } else {
    Disconnect(dst, in);
    if (mHostingGraph == nullptr) dst->SetNthInputSlot(in, slot);
  }
  fMakingConnection = false;

  if (mHostingGraph != nullptr) {
    if (src == kVXOPlugInNodeInputPseudoNode) PostNotification(kVXOMacroInputConnectionChangedNotification);
    if (toOutput) PostNotification(kVXOMacroOutputConnectionChangedNotification);
    VXOPlugInNode *hsrc, *hdst;
    int32_t hout, hin;
    MapSource(src, out, hsrc, hout);
    MapDestination(dst, in, hdst, hin);
    mHostingGraph->DoConnect(hsrc, hout, hdst, hin);
  }
  fConnections.push_back({src, out, dst, in});
  CountConnection(fConnections.back(), +1);
  if (mHostingGraph == nullptr) GraphChanged();
}

void VXOPlugInGraphBase::DoDisconnect(VXOPlugInNode* dst, int32_t in) {
  const bool toOutput = dst == kVXOPlugInNodeOutputPseudoNode;
  if (!toOutput && (!IsNodeEndpoint(dst) || dst->QueryGraph() != this)) return;
  Guard guard(fMutex);
  if (mHostingGraph != nullptr) {
    if (toOutput) {
      PostNotification(kVXOMacroOutputConnectionChangedNotification);
      VXOPlugInNode* hdst;
      int32_t hin;
      MapDestination(dst, in, hdst, hin);
      mHostingGraph->DoDisconnect(hdst, hin);
    } else {
      mHostingGraph->DoDisconnect(dst->QueryUnderlyingNode(), in);
    }
  }
  if (!fMakingConnection) {
    if (!toOutput) {
      if (mHostingGraph == nullptr) dst->SetNthInputSlot(in, fAlwaysZeroSlot);
    } else if (in >= 0 && in < fNumStaticOutputSlots) {
      fOutputRoute[size_t(in)] = fAlwaysZeroSlot;
      ReleaseSourceName(in);
      SetRecordEnable(in, false);
    }
  }
  auto it = !MayHaveConnection(dst, in) ? fConnections.end()
            : std::find_if(fConnections.begin(), fConnections.end(),
                           [&](const NodeConnectionTuple& c) { return c.dst == dst && c.in == in; });
  const bool erased = it != fConnections.end();
  if (erased) {
    CountConnection(*it, -1);
    fConnections.erase(it);
  }
  if (erased && !fMakingConnection && mHostingGraph == nullptr) GraphChanged();
}

void VXOPlugInGraphBase::DoMute(int32_t output) {
  Guard guard(fMutex);
  if (!fMakingConnection && output >= 0 && output < fNumStaticOutputSlots) {
    fOutputRoute[size_t(output)] = fMutedSlot;
    ReleaseSourceName(output);
    SetRecordEnable(output, false);
    if (mHostingGraph != nullptr) {
      // The macro's output is silenced where it runs: a static output of the
      // hosting graph is muted there, a node input (the bypass switch, an
      // outside node) loses its source.
      VXOPlugInNode* hdst;
      int32_t hin;
      MapDestination(kVXOPlugInNodeOutputPseudoNode, output, hdst, hin);
      if (hdst == kVXOPlugInNodeOutputPseudoNode)
        mHostingGraph->DoMute(hin);
      else
        mHostingGraph->DoDisconnect(hdst, hin);
    }
  }
  auto it = !MayHaveConnection(kVXOPlugInNodeOutputPseudoNode, output)
                ? fConnections.end()
                : std::find_if(fConnections.begin(), fConnections.end(), [&](const NodeConnectionTuple& c) {
                    return c.dst == kVXOPlugInNodeOutputPseudoNode && c.in == output;
                  });
  const bool erased = it != fConnections.end();
  if (erased) {
    CountConnection(*it, -1);
    fConnections.erase(it);
  }
  if (erased && !fMakingConnection && mHostingGraph == nullptr) GraphChanged();
}

bool VXOPlugInGraphBase::MayHaveConnection(VXOPlugInNode* dst, int32_t in) {
  if (fCountedConnections != fConnections.size()) RecountConnections();
  return fConnectionCounts.count({dst, in}) != 0;
}

void VXOPlugInGraphBase::CountConnection(const NodeConnectionTuple& record, int32_t change) {
  if (fCountedConnections != fConnections.size() - (change > 0 ? 1 : 0)) return RecountConnections();
  auto it = fConnectionCounts.try_emplace({record.dst, record.in}, 0).first;
  if ((it->second += change) <= 0) fConnectionCounts.erase(it);
  if (record.src == kVXOPlugInNodeInputPseudoNode && record.out >= 0 && record.out < fCountedInputs)
    fInputRecordCounts[size_t(record.out)] += change;
  fCountedConnections += size_t(change > 0 ? 1 : -1);
}

void VXOPlugInGraphBase::RecountConnections() {
  fConnectionCounts.clear();
  for (const NodeConnectionTuple& c : fConnections) fConnectionCounts[{c.dst, c.in}]++;
  fCountedConnections = fConnections.size();
  RecountInputRecords();
}

void VXOPlugInGraphBase::RecountInputRecords() {
  fCountedInputs = std::max(fNumStaticInputSlots, 0);
  fInputRecordCounts.assign(size_t(fCountedInputs), 0);
  for (const NodeConnectionTuple& c : fConnections)
    if (c.src == kVXOPlugInNodeInputPseudoNode && c.out >= 0 && c.out < fCountedInputs)
      fInputRecordCounts[size_t(c.out)]++;
}

void VXOPlugInGraphBase::DoReconnect(int32_t n) {
  Guard guard(fMutex);
  if (n < 0 || size_t(n) >= fConnections.size()) return;
  const NodeConnectionTuple record = fConnections[size_t(n)];
  const int32_t slot = GetSource(record.src, record.out);
  if (slot == -1) return;
  fMakingConnection = true;
  if (record.dst == kVXOPlugInNodeOutputPseudoNode) {
    if (record.in >= 0 && record.in < fNumStaticOutputSlots) fOutputRoute[size_t(record.in)] = slot;
  } else if (mHostingGraph == nullptr && IsNodeEndpoint(record.dst)) {
    record.dst->SetNthInputSlot(record.in, slot);
  }
  fMakingConnection = false;
  if (mHostingGraph != nullptr) {
    VXOPlugInNode *hsrc, *hdst;
    int32_t hout, hin;
    MapSource(record.src, record.out, hsrc, hout);
    MapDestination(record.dst, record.in, hdst, hin);
    mHostingGraph->DoConnect(hsrc, hout, hdst, hin);
  } else {
    GraphChanged();
  }
}

void VXOPlugInGraphBase::DisconnectMutedOutputs() {
  Guard guard(fMutex);
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d) {
    if (fOutputRoute[size_t(d)] != fMutedSlot) continue;
    ReleaseSourceName(d);
    fOutputRoute[size_t(d)] = fAlwaysZeroSlot;
  }
}

void VXOPlugInGraphBase::DisconnectAllInputsFedByNode(VXOPlugInNode* node, int32_t output) {
  Guard guard(fMutex);
  for (size_t k = fConnections.size(); k-- > 0;) {
    if (k >= fConnections.size()) continue;
    const NodeConnectionTuple record = fConnections[k];
    if (record.src != node || record.out != output) continue;
    if (record.dst == kVXOPlugInNodeOutputPseudoNode)
      Disconnect(record.in);
    else
      Disconnect(record.dst, record.in);
  }
}

void VXOPlugInGraphBase::DisconnectAllInputsFedBySlot(int32_t slot) {
  Guard guard(fMutex);
  const NodeSourceTuple writer = QuerySlotSource(slot);
  if (writer.node != nullptr) DisconnectAllInputsFedByNode(writer.node, writer.chan);
}

void VXOPlugInGraphBase::Connect(const NodeSourceTuple& s, const NodeDestinationTuple& d) {
  if (s.chan == -1 || d.chan == -1) return;
  const bool toOutput = d.node == kVXOPlugInNodeOutputPseudoNode;
  if (s.node == kVXOPlugInNodeInputPseudoNode) {
    if (toOutput)
      Connect(s.chan, d.chan);
    else if (IsNodeEndpoint(d.node))
      Connect(s.chan, d.node, d.chan);
  } else if (IsNodeEndpoint(s.node)) {
    if (toOutput)
      Connect(s.node, s.chan, d.chan);
    else if (IsNodeEndpoint(d.node))
      Connect(s.node, s.chan, d.node, d.chan);
  }
}

void VXOPlugInGraphBase::Disconnect(const NodeDestinationTuple& d) {
  if (d.node == kVXOPlugInNodeOutputPseudoNode)
    Disconnect(d.chan);
  else
    Disconnect(d.node, d.chan);
}

void VXOPlugInGraphBase::DisconnectAllInputsFedBySource(const NodeSourceTuple& s) {
  DisconnectAllInputsFedByNode(s.node, s.chan);
}

bool VXOPlugInGraphBase::QueryIsStaticOutputConnected(int32_t output) {
  return output >= 0 && output < fNumStaticOutputSlots && fOutputRoute[size_t(output)] != fAlwaysZeroSlot;
}

int32_t VXOPlugInGraphBase::QueryNextUnallocatedStaticOutput() {
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d)
    if (fOutputRoute[size_t(d)] == fAlwaysZeroSlot) return d;
  return -1;
}

// ---------------------------------------------------------------------------
// Analyses: run order by depth, latency

void VXOPlugInGraphBase::GraphChanged() {}

// The analyses over arrays. One pass over the nodes, in order, gathers what
// the walks read: each node's input slots, what its plug-in answers (source,
// sink, its own latency) and, for each slot, the index of the node writing
// it; the walks then look nothing up and touch no node. Each walks exactly
// as the node-by-node analysis (AnalyzeSlot, AnalyzeNode and their latency
// twins): in the same order, with the same answers for loops (-2 while a
// node is being walked) and the same values; the marks go to the nodes once
// a walk stands. A reached slot written by a live node outside the graph (one
// being destroyed) stops the walk: the node-by-node analysis runs instead.
// Every cache line of an object, asked for ahead of its use.
inline void Prefetch(const void* object, size_t size) {
  const char* at = static_cast<const char*>(object);
  if (at == nullptr) return;
  for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(at + offset);
}

struct VXOPlugInGraphBase::Walk {
  static constexpr int32_t kUnreached = INT32_MIN, kWalking = INT32_MIN + 1;
  enum : uint8_t { kSource = 1, kSink = 2, kNoInstance = 4 };
  // An input slot resolved: the index of the node writing it, or one of these.
  static constexpr int32_t kNothing = -1, kStaticInput = -2, kRefused = -3, kLater = -4;

  // Two passes over the nodes: who writes each slot, then each node's
  // plug-in answers and inputs, evaluated at once while every node reads
  // only nodes before it (forward).
  // The arrays are kept from one walk to the next (see Analyze). For a
  // compile each node's instance is asked for its slot on the host too,
  // while the node is at hand.
  void Gather(VXOPlugInGraphBase& g, VXOPlugInProcessingHost* host, bool compile) {
    graph = &g;
    sources = g.fSlotSource.data();
    slotCount = g.fSlotSource.size();
    inputs = g.fNumStaticInputSlots;
    zero = g.fAlwaysZeroSlot;
    invalidDepth.clear();
    invalidLatency.clear();
    foreign = false;
    if (Reuse(g, host, compile)) return;
    reused = same = false;
    // Each slot as an input resolves to: its writer once known, kLater
    // before, kStaticInput and kNothing for the static inputs' and the
    // always-zero slot, so that one look-up classifies an input.
    writer.assign(slotCount, kLater);
    for (size_t s = 0; s < slotCount && s < size_t(std::max(inputs, 0)); ++s) writer[s] = kStaticInput;
    if (zero >= 0 && size_t(zero) < slotCount) writer[size_t(zero)] = kNothing;
    refused = false;
    forward = true;
    wired = settled = false;
    ownerSlot.clear();
    ownerNode.clear();
    outSlots.clear();
    outFirst.resize(g.fNodes.size() + 1);
    bool cacheable = true;
    const std::vector<VXOPlugInNode*>& nodes = g.fNodes;
    const size_t n = nodes.size();
    flags.resize(n);
    own.resize(n);
    if (compile) slotNumber.resize(n);
    first.resize(n + 1);
    // Two entries past the nodes stand for an input from a static input
    // (0, 0) and from nothing (-1, -1): the forward evaluation reads an
    // input's values without a branch on its kind.
    depth.resize(n + 2);
    latency.resize(n + 2);
    depth[n] = latency[n] = 0;
    depth[n + 1] = latency[n + 1] = -1;
    // slots and from hold first[n] entries; they are only ever grown, so
    // that a walk of a graph of the same size writes without allocating.
    // Through local pointers: the compiler cannot tell the byte-sized
    // flags from the other arrays' pointers.
    size_t room = slots.size(), used = 0;
    int32_t* slotsP = slots.data();
    int32_t* fromP = from.data();
    int32_t* const writerP = writer.data();
    uint8_t* const flagsP = flags.data();
    int32_t* const ownP = own.data();
    int32_t* const firstP = first.data();
    int32_t* const depthP = depth.data();
    int32_t* const latencyP = latency.data();
    int32_t* const slotNumberP = compile ? slotNumber.data() : nullptr;
    const NodeSourceTuple* const sourcesP = sources;
    const size_t slotsKnown = slotCount;
    // An input whose writer is not known yet (a node further on, or none)
    // is resolved once every node's outputs are.
    bool deferred = false, fwd = true;
    for (size_t k = 0; k < n; ++k) {
      VXOPlugInNode* node = nodes[k];
      // The nodes, their plug-ins and slot tables lie apart on the heap:
      // asked for a few nodes ahead, they are at hand when reached.
      if (k + 12 < n) Prefetch(nodes[k + 12], sizeof(VXOPlugInNode));
      if (k + 6 < n) {
        const VXOPlugInNode* ahead = nodes[k + 6];
        Prefetch(ahead->QueryPlugin(), sizeof(VXOPlugIn));
        __builtin_prefetch(ahead->QueryInputSlotTable());
        __builtin_prefetch(ahead->QueryOutputSlotTable());
      }
      if (compile && k + 3 < n)
        if (const VXOPlugIn* ahead = nodes[k + 3]->QueryPlugin()) __builtin_prefetch(ahead->QueryInstanceData());
      VXOPlugIn* plugin = node->QueryPlugin();
      uint8_t f = 0;
      int32_t self = 0;
      if (plugin != nullptr) {
        if (plugin->QueryIsSource()) f |= kSource;
        if (plugin->QueryIsSink()) f |= kSink;
        if (!(f & kSource)) self = plugin->QueryProcessLatency();
      }
      if (compile) {
        VXOOpaqueInstanceData* data = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
        if (data == nullptr)
          f |= kNoInstance;
        slotNumberP[k] = data == nullptr ? 0 : host != nullptr ? host->QuerySlotNumberFromInstanceData(data) : 0;
      }
      flagsP[k] = f;
      ownP[k] = self;
      firstP[k] = int32_t(used);
      const int32_t* in = node->QueryInputSlotTable();
      const int32_t count = std::max(node->QueryNumWiredInputs(), 0);
      if (used + size_t(count) > room) {
        room = 2 * (used + size_t(count));
        slots.resize(room);
        from.resize(room);
        slotsP = slots.data();
        fromP = from.data();
      }
      const bool isSource = f & kSource;
      int32_t card = -1, longest = 0;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = in[i];
        // A writer found is always a node before this one.
        const int32_t w = slot >= 0 && size_t(slot) < slotsKnown ? writerP[slot] : kLater;
        slotsP[used] = slot;
        fromP[used] = w;
        ++used;
        if (w == kLater) {
          deferred = true;
          fwd = false;
        }
        if (fwd) {
          // Combine, with the values of a node before this one final.
          const size_t at = w >= 0 ? size_t(w) : w == kStaticInput ? n : n + 1;
          const int32_t d = depthP[at], l = latencyP[at];
          if (d != -1) card = std::max(card == -1 ? (isSource ? 0 : 1) : card, d + 1);
          if (l == -2) {
            if (self == -1) self = 0;
          } else if (l != -1) {
            longest = std::max(longest, l);
          }
        }
      }
      if (fwd) {
        // Finish.
        depthP[k] = count == 0 ? (isSource ? 0 : -1) : card;
        latencyP[k] = count == 0 && isSource ? 0 : longest + self;
        // The marks of a node the analysis reaches, left now while the
        // node is at hand; Analyze corrects those of the others.
        if (compile) {
          node->SetAnalysisMarks(true, true, depthP[k]);
          node->SetLatencyMarks(true, true, latencyP[k]);
        }
      }
      const int32_t* out = node->QueryOutputSlotTable();
      outFirst[k] = int32_t(outSlots.size());
      for (int32_t j = 0, outs = node->QueryNumWiredOutputs(); j < outs; ++j) {
        const int32_t slot = out[j];
        outSlots.push_back(slot);
        if (slot < 0 || size_t(slot) >= slotsKnown) continue;
        if (sourcesP[slot].node == node) {
          writerP[slot] = int32_t(k);
          ownerSlot.push_back(slot);
          ownerNode.push_back(int32_t(k));
        } else {
          cacheable = false;  // not the slot's writer: nothing to keep the wiring by
        }
      }
    }
    forward = fwd;
    firstP[n] = int32_t(used);
    outFirst[n] = int32_t(outSlots.size());
    // Only Resolve refuses an input. One from a slot no node of the graph
    // writes depends on which nodes are alive: such a wiring is not kept.
    if (deferred)
      for (size_t i = 0; i < used; ++i)
        if (from[i] == kLater) {
          from[i] = Resolve(slots[i]);
          refused = refused || from[i] == kRefused;
          cacheable = cacheable && (from[i] != kNothing || slots[i] == zero);
        }
    // The wiring read, and what it stands by.
    wired = cacheable && !refused;
    backwardInputs = 0;
    for (size_t k = 0; k < n; ++k)
      for (int32_t i = first[k]; i < first[k + 1]; ++i) backwardInputs += from[size_t(i)] >= int32_t(k);
    wiredNodes.assign(nodes.begin(), nodes.end());
    wiredStamps.resize(n);
    for (size_t k = 0; k < n; ++k) wiredStamps[k] = nodes[k]->QueryWiringStamp();
    wiredSlots = slotCount;
    wiredSourceChanges = g.fSlotSourceChanges;
    wiredInputs = inputs;
    wiredZero = zero;
    ordering = kOrderUnknown;
  }

  // The last walk's wiring, when it still stands: the same nodes with the
  // same wiring stamps, every slot a node wrote still written by it, the
  // same slot counts. Then only the plug-ins are asked (as Gather asks
  // them); the inputs resolved, the order and the writers are the last
  // walk's. When the answers too are those of the last compile, so is
  // everything the compile found: the nodes get their marks now.
  bool Reuse(VXOPlugInGraphBase& g, VXOPlugInProcessingHost* host, bool compile) {
    const std::vector<VXOPlugInNode*>& nodes = g.fNodes;
    const size_t n = nodes.size();
    if (!wired || n != wiredNodes.size() || slotCount != wiredSlots || inputs != wiredInputs || zero != wiredZero)
      return wired = false;
    const NodeSourceTuple* const sourcesP = sources;
    VXOPlugInNode* const* const wiredP = wiredNodes.data();
    if (g.fSlotSourceChanges != wiredSourceChanges) {
      for (size_t i = 0, owners = ownerSlot.size(); i < owners; ++i)
        if (sourcesP[ownerSlot[i]].node != wiredP[ownerNode[i]]) return wired = false;
      wiredSourceChanges = g.fSlotSourceChanges;
    }
    uint64_t* const stampsP = wiredStamps.data();
    uint8_t* const flagsP = flags.data();
    int32_t* const ownP = own.data();
    if (compile) slotNumber.resize(n);
    int32_t* const slotNumberP = compile ? slotNumber.data() : nullptr;
    const int32_t* const depthP = depth.data();
    const int32_t* const latencyP = latency.data();
    plugins.resize(n);
    instances.resize(n);
    const char** const pluginsP = plugins.data();
    const void** const instancesP = instances.data();
    bool alike = compile && settled;
    size_t rewired = 0;
    for (size_t k = 0; k < n; ++k) {
      VXOPlugInNode* node = nodes[k];
      if (node != wiredP[k]) return wired = false;
      // A node whose stamp moved is read again: its inputs, so long as its
      // pin counts and output slots are as they were.
      if (node->QueryWiringStamp() != stampsP[k]) [[unlikely]] {
        if (!Rewire(k, node)) return wired = false;
        stampsP[k] = node->QueryWiringStamp();
        rewired++;
        alike = false;
      }
      // Asked for ahead where the last compile found them, so that no
      // load waits on another: the node, of its plug-in the first line (its
      // table, type and instance) and the one where a plug-in class's own
      // members begin, and the instance. A stale address costs only the
      // fetch.
      if (k + 12 < n) __builtin_prefetch(nodes[k + 12]->QueryCompileLine());
      if (k + 6 < n && pluginsP[k + 6] != nullptr) {
        __builtin_prefetch(pluginsP[k + 6]);
        __builtin_prefetch(pluginsP[k + 6] + sizeof(VXOPlugIn) - 1);
      }
      if (k + 4 < n) __builtin_prefetch(instancesP[k + 4]);
      VXOPlugIn* plugin = node->QueryPlugin();
      pluginsP[k] = reinterpret_cast<const char*>(plugin);
      uint8_t f = 0;
      int32_t self = 0;
      if (plugin != nullptr) {
        if (plugin->QueryIsSource()) f |= kSource;
        if (plugin->QueryIsSink()) f |= kSink;
        if (!(f & kSource)) self = plugin->QueryProcessLatency();
      }
      if (compile) {
        VXOOpaqueInstanceData* data = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
        instancesP[k] = data;
        int32_t number = 0;
        if (data == nullptr)
          f |= kNoInstance;
        else
          number = host != nullptr ? host->QuerySlotNumberFromInstanceData(data) : 0;
        alike = alike && number == slotNumberP[k];
        slotNumberP[k] = number;
      }
      alike = alike && f == flagsP[k] && self == ownP[k];
      flagsP[k] = f;
      ownP[k] = self;
      if (alike) {
        const bool reachedD = depthP[k] != kUnreached, reachedL = latencyP[k] != kUnreached;
        node->SetAnalysisMarks(reachedD, reachedD, reachedD ? depthP[k] : -1);
        node->SetLatencyMarks(reachedL, reachedL, reachedL ? latencyP[k] : -1);
      }
    }
    if (rewired != 0) {
      forward = backwardInputs == 0;
      ordering = kOrderUnknown;
    }
    reused = true;
    same = alike;
    return true;
  }

  // Node k's inputs read again into the kept wiring; false (the wiring to
  // be read anew) when its counts or output slots changed or an input is one
  // the wiring is not kept with.
  __attribute__((noinline)) bool Rewire(size_t k, const VXOPlugInNode* node) {
    const int32_t begin = first[k], count = first[k + 1] - first[k];
    if (std::max(node->QueryNumWiredInputs(), 0) != count) return false;
    const int32_t outs = std::max(node->QueryNumWiredOutputs(), 0);
    if (outs != outFirst[k + 1] - outFirst[k]) return false;
    const int32_t* out = node->QueryOutputSlotTable();
    for (int32_t j = 0; j < outs; ++j)
      if (out[j] != outSlots[size_t(outFirst[k] + j)]) return false;
    const int32_t* in = node->QueryInputSlotTable();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t slot = in[i];
      int32_t w = slot >= 0 && size_t(slot) < slotCount ? writer[size_t(slot)] : kLater;
      if (w == kLater) {
        w = Resolve(slot);
        if (w == kRefused || w == kNothing) return false;
      }
      const size_t at = size_t(begin + i);
      backwardInputs += (w >= int32_t(k)) - (from[at] >= int32_t(k));
      slots[at] = slot;
      from[at] = w;
    }
    return true;
  }

  // One input's values into node k's, as DepthOfNode and LatencyOfNode take them.
  void Combine(bool isSource, int32_t w, int32_t& card, int32_t& longest, int32_t& self) const {
    const int32_t d = w >= 0 ? depth[size_t(w)] : w == kStaticInput ? 0 : -1;
    const int32_t l = w >= 0 ? latency[size_t(w)] : w == kStaticInput ? 0 : -1;
    if (d != -1) card = std::max(card == -1 ? (isSource ? 0 : 1) : card, d + 1);
    if (l == -2) {
      if (self == -1) self = 0;
    } else if (l != -1) {
      longest = std::max(longest, l);
    }
  }
  void Finish(size_t k, int32_t count, int32_t card, int32_t longest, int32_t self) {
    const bool isSource = flags[k] & kSource;
    depth[k] = count == 0 ? (isSource ? 0 : -1) : card;
    latency[k] = count == 0 && isSource ? 0 : longest + self;
  }

  // An input slot as the index of the node writing it, kNothing or kStaticInput.
  int32_t Resolve(int32_t slot) {
    if (slot == zero) return kNothing;
    if (slot >= 0 && slot < inputs) return kStaticInput;
    if (slot >= 0 && size_t(slot) < slotCount) {
      const int32_t k = WriterOf(slot);
      return foreign ? kRefused : k;
    }
    return kRefused;
  }

  // The writer of a slot below I + D as a node index; -1 for none, for a
  // pseudo-node and for a node no longer alive.
  int32_t WriterOf(int32_t slot) {
    const int32_t k = writer[size_t(slot)];
    if (k >= 0) return k;
    VXOPlugInNode* node = sources[size_t(slot)].node;
    if (node != nullptr && node != kVXOPlugInNodeInputPseudoNode && node != kVXOPlugInNodeOutputPseudoNode &&
        VXOPlugInNode::IsValidObject(node))
      foreign = true;
    return -1;
  }

  // AnalyzeSlot and AnalyzeNode; AnalyzeSlotLatency and AnalyzeNodeLatency.
  template <bool kLatency>
  int32_t Slot(int32_t slot) {
    if (slot == zero) return -1;
    if (slot >= 0 && slot < inputs) return 0;
    if (slot >= 0 && size_t(slot) < slotCount) {
      const int32_t k = WriterOf(slot);
      if (k < 0) return -1;
      return kLatency ? LatencyOfNode(size_t(k)) : DepthOfNode(size_t(k));
    }
    (kLatency ? invalidLatency : invalidDepth).push_back(slot);
    return -1;
  }

  int32_t DepthOfNode(size_t k) {
    int32_t& mark = depth[k];
    if (mark != kUnreached) return mark == kWalking ? -2 : mark;
    mark = kWalking;
    const bool isSource = flags[k] & kSource;
    int32_t card = -1;
    for (int32_t i = first[k]; i < first[k + 1]; ++i) {
      const int32_t r = Slot<false>(slots[size_t(i)]);
      if (r == -2) {
        if (card == -1) card = 1;
      } else if (r != -1) {
        if (card == -1) card = isSource ? 0 : 1;
        card = std::max(card, r + 1);
      }
    }
    if (first[k] == first[k + 1]) card = isSource ? 0 : -1;
    depth[k] = card;
    return card;
  }

  int32_t LatencyOfNode(size_t k) {
    int32_t& mark = latency[k];
    if (mark != kUnreached) return mark == kWalking ? -2 : mark;
    mark = kWalking;
    const bool isSource = flags[k] & kSource;
    int32_t longest = 0, self = own[k];
    for (int32_t i = first[k]; i < first[k + 1]; ++i) {
      const int32_t r = Slot<true>(slots[size_t(i)]);
      if (r == -2) {
        if (self == -1) self = 0;
      } else if (r != -1) {
        longest = std::max(longest, r);
      }
    }
    int32_t total = longest + self;
    if (first[k] == first[k + 1] && isSource) total = 0;
    latency[k] = total;
    return total;
  }

  // Both analyses of a graph without loops, in a topological order: there a
  // node's values depend only on its inputs' values, so the order the walks
  // would take does not matter and neither walk recurses. The order is the
  // nodes' own when every node reads only nodes before it (a graph built
  // along its signal flow), else Kahn's. What is reached is what the walks
  // would reach: everything upstream of a static output (both) or of a sink
  // (depths). False, with nothing changed, for a graph the walks must take:
  // one with a loop, a slot outside the graph's or a foreign writer.
  // With a wiring reused, the order is the last walk's and the values are
  // evaluated here; when the answers and the static outputs' writers are
  // the last compile's too, everything stands as it was (unchanged).
  bool Ordered(std::vector<int32_t>& outputs) {
    unchanged = false;
    if (refused) return false;
    const size_t n = flags.size();
    if (ordering == kOrderUnknown) {
      order.clear();
      ordering = forward || KahnOrder() ? kOrdered : kLooped;
    }
    if (ordering == kLooped) return false;
    const size_t O = size_t(std::max(graph->fNumStaticOutputSlots, 0));
    bool routesAlike = same && outputWriters.size() == O;
    outputWriters.resize(O);
    for (size_t d = 0; d < O; ++d) {
      const int32_t w = Resolve(graph->fOutputRoute[d]);
      if (w == kRefused) return false;
      routesAlike = routesAlike && w == outputWriters[d];
      outputWriters[d] = w;
    }
    outputs.resize(O);
    if (routesAlike) {
      for (size_t d = 0; d < O; ++d) {
        const int32_t w = outputWriters[d];
        outputs[d] = w >= 0 ? latency[size_t(w)] : w == kStaticInput ? 0 : -1;
      }
      unchanged = true;
      return true;
    }
    auto nth = [&](size_t o) { return forward ? o : size_t(order[o]); };
    if (!forward || reused)
      for (size_t o = 0; o < n; ++o) {
        const size_t k = nth(o);
        int32_t card = -1, longest = 0, self = own[k];
        for (int32_t i = first[k]; i < first[k + 1]; ++i) Combine(flags[k] & kSource, from[size_t(i)], card, longest, self);
        Finish(k, first[k + 1] - first[k], card, longest, self);
      }

    // Reached: 1 upstream of a static output, 2 of a sink only, 3 not at
    // all. Readers come later in the order, so one pass against it carries
    // the marks up: a node's mark stands once the pass is at it. Entry n
    // takes the marks of inputs that are no node's.
    reached.assign(n + 1, kNotReached);
    for (size_t d = 0; d < O; ++d) {
      const int32_t w = outputWriters[d];
      if (w >= 0) reached[size_t(w)] = kReachedFromOutput;
      outputs[d] = w >= 0 ? latency[size_t(w)] : w == kStaticInput ? 0 : -1;
    }
    offPath.resize(n);
    uint8_t* const reachedP = reached.data();
    int32_t* const offPathP = offPath.data();
    const uint8_t* const flagsP = flags.data();
    const int32_t* const firstP = first.data();
    const int32_t* const fromP = from.data();
    int32_t* const depthP = depth.data();
    int32_t* const latencyP = latency.data();
    size_t off = 0;
    for (size_t o = n; o-- > 0;) {
      const size_t k = nth(o);
      uint8_t mark = reachedP[k];
      if (mark == kNotReached && (flagsP[k] & kSink)) reachedP[k] = mark = kReachedFromSink;
      offPathP[off] = int32_t(k);
      off += mark != kReachedFromOutput;
      if (mark == kNotReached) {
        depthP[k] = latencyP[k] = kUnreached;
        continue;
      }
      if (mark != kReachedFromOutput) latencyP[k] = kUnreached;
      for (int32_t i = firstP[k]; i < firstP[k + 1]; ++i) {
        const int32_t w = fromP[i];
        const size_t at = w >= 0 ? size_t(w) : n;
        const uint8_t r = reachedP[at];
        reachedP[at] = r < mark ? r : mark;
      }
    }
    offPath.resize(off);
    return true;
  }

  // Kahn's order of the nodes over from; false when a loop leaves some out.
  bool KahnOrder() {
    const size_t n = flags.size();
    next.assign(n + 1, 0);
    waiting.assign(n, 0);
    for (int32_t i = 0; i < first[n]; ++i)
      if (const int32_t w = from[size_t(i)]; w >= 0) next[size_t(w) + 1]++;
    for (size_t k = 0; k < n; ++k) next[k + 1] += next[k];
    readers.resize(size_t(next[n]));
    fill.assign(next.begin(), next.end() - 1);
    for (size_t k = 0; k < n; ++k)
      for (int32_t i = first[k]; i < first[k + 1]; ++i)
        if (const int32_t w = from[size_t(i)]; w >= 0) {
          readers[size_t(fill[size_t(w)]++)] = int32_t(k);
          waiting[k]++;
        }
    order.reserve(n);
    for (size_t k = 0; k < n; ++k)
      if (waiting[k] == 0) order.push_back(int32_t(k));
    for (size_t head = 0; head < order.size(); ++head) {
      const size_t k = size_t(order[head]);
      for (int32_t e = next[k]; e < next[k + 1]; ++e)
        if (--waiting[size_t(readers[size_t(e)])] == 0) order.push_back(readers[size_t(e)]);
    }
    return order.size() == n;
  }

  // The run order's walk: from every static output, then from every sink
  // not reached. False when it met a foreign writer.
  bool WalkDepths() {
    foreign = false;
    depth.assign(flags.size(), kUnreached);
    for (int32_t d = 0; d < graph->fNumStaticOutputSlots && !foreign; ++d) Slot<false>(graph->fOutputRoute[size_t(d)]);
    for (size_t k = 0; k < flags.size() && !foreign; ++k)
      if (depth[k] == kUnreached && (flags[k] & kSink)) DepthOfNode(k);
    return !foreign;
  }

  // The latency walk, from every static output.
  bool WalkLatencies(std::vector<int32_t>& outputs) {
    foreign = false;
    latency.assign(flags.size(), kUnreached);
    outputs.resize(size_t(std::max(graph->fNumStaticOutputSlots, 0)));
    for (int32_t d = 0; d < graph->fNumStaticOutputSlots && !foreign; ++d)
      outputs[size_t(d)] = Slot<true>(graph->fOutputRoute[size_t(d)]);
    return !foreign;
  }

  VXOPlugInGraphBase* graph = nullptr;
  const NodeSourceTuple* sources = nullptr;
  size_t slotCount = 0;
  int32_t inputs = 0, zero = 0;
  std::vector<int32_t> writer;  // per slot below I + D: the writing node's index, or -1
  std::vector<uint8_t> flags;   // per node: kSource, kSink
  std::vector<int32_t> own;     // per node: its plug-in's own latency (0 for a source)
  std::vector<int32_t> slotNumber;  // per node, for a compile: its instance's slot on the host
  std::vector<int32_t> runIndex;    // the run order as node indices
  std::vector<int32_t> first;   // node k's input slots are slots[first[k] .. first[k + 1])
  std::vector<int32_t> slots;
  std::vector<int32_t> from;    // per input: Resolve of its slot
  std::vector<int32_t> order;   // Kahn's order, when the nodes' own is none
  enum : uint8_t { kReachedFromOutput = 1, kReachedFromSink = 2, kNotReached = 3 };
  std::vector<uint8_t> reached;  // per node, as Ordered leaves it
  std::vector<int32_t> offPath;  // the nodes Ordered found not upstream of a static output
  std::vector<int32_t> next, waiting, readers, fill;  // Kahn's
  std::vector<size_t> start;    // the run order's counting sort
  std::vector<int32_t> outputs;  // the static outputs' latencies
  std::vector<int32_t> depth, latency;  // per node: kUnreached, kWalking or the value
  std::vector<int32_t> invalidDepth, invalidLatency;  // slots outside the graph's, reported once a walk stands
  bool foreign = false;
  bool forward = true;   // every node reads only nodes before it
  bool refused = false;  // an input the ordered analysis does not take

  // The wiring kept (see Reuse): valid while wired.
  bool wired = false;
  std::vector<VXOPlugInNode*> wiredNodes;
  std::vector<uint64_t> wiredStamps;
  std::vector<int32_t> ownerSlot, ownerNode;  // each slot a node wrote, and that node's index
  std::vector<int32_t> outFirst, outSlots;    // node k's output slots: outSlots[outFirst[k] .. outFirst[k + 1])
  int32_t backwardInputs = 0;                 // inputs from a node not before their own
  std::vector<const char*> plugins;           // per node: its plug-in at the last compile, to fetch ahead
  std::vector<const void*> instances;         // and the plug-in's instance
  size_t wiredSlots = 0;
  uint64_t wiredSourceChanges = 0;  // the graph's fSlotSourceChanges when the writers were last checked
  int32_t wiredInputs = 0, wiredZero = 0;
  enum : uint8_t { kOrderUnknown, kOrdered, kLooped } ordering = kOrderUnknown;  // of the wiring
  std::vector<int32_t> outputWriters;  // per static output: Resolve of its slot
  // The last analysis was a whole ordered compile: depth, latency, reached,
  // offPath, runIndex and the answers are its.
  bool settled = false;
  bool reused = false;     // this walk's wiring is the last one's
  bool same = false;       // and every answer too (the marks are left)
  bool unchanged = false;  // and the static outputs' writers: nothing to do
};

void VXOPlugInGraphBase::WalkDeleter::operator()(Walk* walk) const { delete walk; }

void VXOPlugInGraphBase::Analyze(bool depths, bool latencies, bool compile, VXOPlugInProcessingHost* host) {
  Guard guard(fMutex);
  // The graph's walk is kept for its next analysis; one asked for while it
  // is in use (a plug-in's answer analysing the graph again) is a walk of
  // its own.
  std::unique_ptr<Walk, WalkDeleter> own;
  if (fWalk == nullptr) fWalk.reset(new Walk());
  Walk* use = fWalk.get();
  if (fWalkInUse) {
    own.reset(new Walk());
    use = own.get();
  }
  struct InUse {
    bool& flag;
    bool was;
    ~InUse() { flag = was; }
  } inUse{fWalkInUse, fWalkInUse};
  fWalkInUse = true;
  Walk& walk = *use;
  walk.Gather(*this, host, compile);
  std::vector<int32_t>& outputs = walk.outputs;
  const bool ordered = walk.Ordered(outputs);
  const bool unchanged = ordered && walk.unchanged;
  const size_t n = fNodes.size();
  // Whether the walk's marks are to go to the nodes (the node-by-node
  // analyses leave their own); both go in one pass over the nodes.
  bool depthMarks = false, latencyMarks = false;
  if (depths) {
    if (!ordered && !walk.WalkDepths()) {
      AnalyzeGraphNodeByNode();
    } else {
      depthMarks = true;
      for (int32_t slot : walk.invalidDepth)
        std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlot\n", int(slot));
      // The run order: by depth, equal depths in node order, the nodes that
      // do not run (-1, or not reached) last; a counting sort over the depths.
      // Unchanged, it is the last one's.
      fNodeRunOrder.resize(n);
      if (unchanged) {
        for (size_t o = 0; o < n; ++o) fNodeRunOrder[o] = fNodes[size_t(walk.runIndex[o])];
      } else {
        int32_t deepest = -1;
        for (size_t k = 0; k < n; ++k) deepest = std::max(deepest, walk.depth[k]);
        const size_t notRunning = size_t(deepest + 1);
        std::vector<size_t>& start = walk.start;
        start.assign(notRunning + 2, 0);
        auto bucket = [&](int32_t card) { return card < 0 ? notRunning : size_t(card); };
        for (size_t k = 0; k < n; ++k) start[bucket(walk.depth[k]) + 1]++;
        for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        walk.runIndex.resize(n);
        for (size_t k = 0; k < n; ++k) {
          const size_t at = start[bucket(walk.depth[k])]++;
          fNodeRunOrder[at] = fNodes[k];
          walk.runIndex[at] = int32_t(k);
        }
      }
    }
  }
  if (latencies) {
    if (!ordered && !walk.WalkLatencies(outputs)) {
      AnalyzeGraphLatencyNodeByNode();
    } else {
      latencyMarks = true;
      for (int32_t slot : walk.invalidLatency)
        std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlotLatency\n", int(slot));
      fOutputLatency = outputs;
    }
  }
  // A compile of a graph in signal-flow order read anew left the marks of
  // every node as if reached; only those of the others are to be corrected.
  // Unchanged, every node has its marks already.
  const bool marksLeft = compile && ordered && walk.forward && !walk.reused;
  if (marksLeft)
    for (int32_t k : walk.offPath) {
      VXOPlugInNode* node = fNodes[size_t(k)];
      const bool reached = walk.depth[size_t(k)] != Walk::kUnreached;
      node->SetAnalysisMarks(reached, reached, reached ? walk.depth[size_t(k)] : -1);
      node->SetLatencyMarks(false, false, -1);
    }
  if ((depthMarks || latencyMarks) && !marksLeft && !unchanged)
    for (size_t k = 0; k < n; ++k) {
      VXOPlugInNode* node = fNodes[k];
      if (depthMarks) {
        const int32_t mark = walk.depth[k];
        const bool reached = mark != Walk::kUnreached;
        node->SetAnalysisMarks(reached, reached, reached ? mark : -1);
      }
      if (latencyMarks) {
        const int32_t mark = walk.latency[k];
        const bool reached = mark != Walk::kUnreached;
        node->SetLatencyMarks(reached, reached, reached ? mark : -1);
      }
    }
  walk.settled = compile && depths && latencies && ordered;
  if (compile) CompileTables(host, depthMarks ? &walk : nullptr);
}

void VXOPlugInGraphBase::AnalyzeGraph() { Analyze(true, false); }

// The same analysis node by node, through the nodes' own marks: for a graph
// in which a live node outside it writes a slot (a node being destroyed).
void VXOPlugInGraphBase::AnalyzeGraphNodeByNode() {
  fNodeRunOrder.clear();
  for (VXOPlugInNode* node : fNodes) {
    node->SetVisited(false);
    node->SetComplete(false);
    node->SetCardinality(-1);
  }
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d) AnalyzeSlot(fOutputRoute[size_t(d)]);
  for (VXOPlugInNode* node : fNodes) {
    VXOPlugIn* plugin = node->QueryPlugin();
    if (plugin != nullptr && plugin->QueryIsSink() && !node->QueryIsVisited()) AnalyzeNode(node);
  }
  fNodeRunOrder = fNodes;
  // Compared unsigned, so that -1 (not runnable) sorts after every depth.
  std::stable_sort(fNodeRunOrder.begin(), fNodeRunOrder.end(), [](VXOPlugInNode* a, VXOPlugInNode* b) {
    return uint32_t(a->QueryCardinality()) < uint32_t(b->QueryCardinality());
  });
}

int32_t VXOPlugInGraphBase::AnalyzeSlot(int32_t slot) {
  if (slot == fAlwaysZeroSlot) return -1;
  if (slot >= 0 && slot < fNumStaticInputSlots) return 0;
  if (slot >= 0 && size_t(slot) < fSlotSource.size()) {
    VXOPlugInNode* writer = fSlotSource[size_t(slot)].node;
    return IsNodeEndpoint(writer) ? AnalyzeNode(writer) : -1;
  }
  std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlot\n", int(slot));
  return -1;
}

int32_t VXOPlugInGraphBase::AnalyzeNode(VXOPlugInNode* node) {
  if (node == nullptr) return -1;
  if (node->QueryIsVisited()) return node->QueryIsComplete() ? node->QueryCardinality() : -2;
  node->SetVisited(true);
  VXOPlugIn* plugin = node->QueryPlugin();
  const bool source = plugin != nullptr && plugin->QueryIsSource();
  int32_t card = -1;
  const int32_t inputs = node->QueryNumWiredInputs();
  for (int32_t i = 0; i < inputs; ++i) {
    const int32_t r = AnalyzeSlot(node->QueryNthInputSlot(i));
    if (r == -2) {
      if (card == -1) card = 1;
    } else if (r != -1) {
      if (card == -1) card = source ? 0 : 1;
      card = std::max(card, r + 1);
    }
  }
  if (inputs == 0) card = source ? 0 : -1;
  node->SetCardinality(card);
  node->SetComplete(true);
  return card;
}

void VXOPlugInGraphBase::AnalyzeGraphLatency() { Analyze(false, true); }

void VXOPlugInGraphBase::AnalyzeGraphLatencyNodeByNode() {
  for (VXOPlugInNode* node : fNodes) {
    node->SetVisitedLatency(false);
    node->SetCompleteLatency(false);
    node->SetCardinalityLatency(-1);
  }
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d)
    fOutputLatency[size_t(d)] = AnalyzeSlotLatency(fOutputRoute[size_t(d)]);
}

int32_t VXOPlugInGraphBase::AnalyzeSlotLatency(int32_t slot) {
  if (slot == fAlwaysZeroSlot) return -1;
  if (slot >= 0 && slot < fNumStaticInputSlots) return 0;
  if (slot >= 0 && size_t(slot) < fSlotSource.size()) {
    VXOPlugInNode* writer = fSlotSource[size_t(slot)].node;
    return IsNodeEndpoint(writer) ? AnalyzeNodeLatency(writer) : -1;
  }
  std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlotLatency\n", int(slot));
  return -1;
}

int32_t VXOPlugInGraphBase::AnalyzeNodeLatency(VXOPlugInNode* node) {
  if (node == nullptr) return -1;
  if (node->QueryIsVisitedLatency()) return node->QueryIsCompleteLatency() ? node->QueryCardinalityLatency() : -2;
  node->SetVisitedLatency(true);
  VXOPlugIn* plugin = node->QueryPlugin();
  const bool source = plugin != nullptr && plugin->QueryIsSource();
  int32_t own = source || plugin == nullptr ? 0 : plugin->QueryProcessLatency();
  int32_t longest = 0;
  const int32_t inputs = node->QueryNumWiredInputs();
  for (int32_t i = 0; i < inputs; ++i) {
    const int32_t r = AnalyzeSlotLatency(node->QueryNthInputSlot(i));
    if (r == -2) {
      if (own == -1) own = 0;
    } else if (r != -1) {
      longest = std::max(longest, r);
    }
  }
  int32_t total = longest + own;
  if (inputs == 0 && source) total = 0;
  node->SetCardinalityLatency(total);
  node->SetCompleteLatency(true);
  return total;
}

// ---------------------------------------------------------------------------
// The compile

void VXOPlugInGraphBase::CompileTables(VXOPlugInProcessingHost* host, const Walk* walk) {
  const int32_t I = fNumStaticInputSlots;

  std::fill(fStaticInputSlotsActive.begin(), fStaticInputSlotsActive.end(), 0);
  // The static inputs some record starts from, as counted with the records
  // (a static input outside 0 .. I - 1 has no slot).
  if (fCountedConnections != fConnections.size())
    RecountConnections();
  else if (fCountedInputs != std::max(I, 0))
    RecountInputRecords();
  for (int32_t i = 0; i < fCountedInputs; ++i) {
    if (fInputRecordCounts[size_t(i)] <= 0) continue;
    const int32_t s = QueryStaticInputSlot(i);
    if (s >= 0 && s < I) fStaticInputSlotsActive[size_t(s)] = 1;
  }
  int32_t n = 0;
  for (int32_t s = 0; s < I; ++s) {
    if (fStaticInputSlotsActive[size_t(s)] == 0) continue;
    // The slot of a static input is the host channel it carries.
    fStaticInputRouteTable[size_t(1 + 2 * n)] = s;
    fStaticInputRouteTable[size_t(2 + 2 * n)] = s;
    if (DumpEnabled()) dprintf_level(5, "\t Active Input Route[%d]: (Static Input %d) \n", int(n), int(s + 1));
    n++;
  }
  fStaticInputRouteTable[0] = n;

  int32_t m = 0;
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d) {
    const int32_t slot = fOutputRoute[size_t(d)];
    if (slot == fAlwaysZeroSlot) continue;
    fStaticOutputRouteTable[size_t(1 + 2 * m)] = slot;
    fStaticOutputRouteTable[size_t(2 + 2 * m)] = d;
    m++;
    if (!DumpEnabled()) continue;
    const NodeSourceTuple writer = QuerySlotSource(slot);
    if (slot >= 0 && slot < I)
      dprintf_level(5, "\t Output Route[%d]: %d (Static Input %d) \n", int(d), int(slot), int(slot + 1));
    else if (IsNodeEndpoint(writer.node))
      dprintf_level(5, "\t Output Route[%d]: %d (PI: %s out: %d)\n", int(d), int(slot),
                    PluginName(writer.node->QueryPlugin()).c_str(), int(writer.chan));
  }
  fStaticOutputRouteTable[0] = m;

  if (DumpEnabled()) dprintf_level(5, "New Node Run Order:\n");
  // Room for every node: a host may take more instances than the 128 the
  // table starts with (the 7k card 256, the virtual host any number), and no
  // entry may be written past the table. Grows only when a graph first
  // exceeds it.
  if (fRunTable.size() < fNodeRunOrder.size() + 1) fRunTable.resize(fNodeRunOrder.size() + 1, 0);
  int32_t c = 0;
  // Unchanged, the walk found what the last compile found: the table holds it.
  if (walk != nullptr && walk->unchanged && !DumpEnabled()) return;
  if (walk != nullptr && !DumpEnabled()) {
    // The walk's depths are the nodes' cardinalities and it asked each
    // instance for its slot: the same entries without asking the nodes again.
    // Through local pointers: the compiler cannot tell the table from the walk's arrays.
    const int32_t* const runIndex = walk->runIndex.data();
    const int32_t* const depth = walk->depth.data();
    const uint8_t* const flags = walk->flags.data();
    const int32_t* const slotNumber = walk->slotNumber.data();
    int32_t* const table = fRunTable.data() + 1;
    for (size_t o = 0, count = fNodeRunOrder.size(); o < count; ++o) {
      const size_t k = size_t(runIndex[o]);
      if (depth[k] < 0) break;  // the nodes that do not run come last
      if (flags[k] & Walk::kNoInstance) {
        VXOPlugInNode* node = fNodeRunOrder[o];
        dprintf_level(0, "Error: Could not get instance data for Plugin: %s (Node: %p - %d):\n",
                      PluginName(node->QueryPlugin()).c_str(), static_cast<void*>(node), int(depth[k]));
        continue;
      }
      table[c++] = slotNumber[k];
    }
    fRunTable[0] = c;
    return;
  }
  for (size_t k = 0; k < fNodeRunOrder.size(); ++k) {
    VXOPlugInNode* node = fNodeRunOrder[k];
    VXOPlugIn* plugin = node->QueryPlugin();
    if (DumpEnabled())
      dprintf_level(5, "\t [%d] Plugin: %s (Node: %p - %d):\n", int(k + 1), PluginName(plugin).c_str(),
                    static_cast<void*>(node), int(node->QueryCardinality()));
    if (node->QueryCardinality() == -1) continue;
    VXOOpaqueInstanceData* data = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
    if (data == nullptr) {
      dprintf_level(0, "Error: Could not get instance data for Plugin: %s (Node: %p - %d):\n",
                    PluginName(plugin).c_str(), static_cast<void*>(node), int(node->QueryCardinality()));
      continue;
    }
    fRunTable[size_t(1 + c)] = host != nullptr ? host->QuerySlotNumberFromInstanceData(data) : 0;
    c++;
  }
  fRunTable[0] = c;
}

// ---------------------------------------------------------------------------
// Host-side evaluation

int32_t VXOPlugInGraphBase::RunGraph(VXOBufferList* in, VXOBufferList* out) {
  Guard guard(fMutex);
  int32_t result = 0;

  // Zeros for inputs on the always-zero slot and outputs on the muted slot,
  // neither of which has a writer; at least as long as any list involved.
  size_t zeros = size_t(std::max(fCurrentBlockSize, 0));
  if (in != nullptr) zeros = std::max(zeros, size_t(std::max(in->frameCount, 0)));
  if (out != nullptr) zeros = std::max(zeros, size_t(std::max(out->frameCount, 0)));
  for (VXOPlugInNode* node : fNodeRunOrder)
    if (node->QueryInputList() != nullptr) zeros = std::max(zeros, size_t(std::max(node->QueryInputList()->frameCount, 0)));
  if (fAlwaysZeroBuffer.size() < zeros) fAlwaysZeroBuffer.assign(zeros, 0.0f);
  float* zeroBuffer = fAlwaysZeroBuffer.empty() ? nullptr : fAlwaysZeroBuffer.data();

  // The buffer that holds a slot's signal now, with its frame count; null
  // when its writer has not run (or there is none to read).
  auto bufferOf = [&](int32_t slot, int32_t& frames) -> float* {
    const NodeSourceTuple writer = QuerySlotSource(slot);
    if (writer.node == kVXOPlugInNodeInputPseudoNode) {
      if (in == nullptr || writer.chan < 0 || writer.chan >= in->bufferCount) return nullptr;
      frames = in->frameCount;
      return in->buffers[writer.chan];
    }
    if (IsNodeEndpoint(writer.node)) {
      VXOBufferList* list = writer.node->QueryOutputList();
      if (!writer.node->QueryWasProcessed() || list == nullptr || writer.chan < 0 || writer.chan >= list->bufferCount)
        return nullptr;
      frames = list->frameCount;
      return list->buffers[writer.chan];
    }
    if (slot == fAlwaysZeroSlot || slot == fMutedSlot) {
      frames = int32_t(fAlwaysZeroBuffer.size());
      return zeroBuffer;
    }
    return nullptr;
  };

  for (VXOPlugInNode* node : fNodeRunOrder) {
    if (node->QueryCardinality() == -1) continue;
    node->ResetWasProcessed();
    VXOBufferList* inputs = node->QueryInputList();
    VXOBufferList* outputs = node->QueryOutputList();
    VXOPlugIn* plugin = node->QueryPlugin();
    if (inputs == nullptr || outputs == nullptr || plugin == nullptr) continue;
    bool ready = true;
    for (int32_t i = 0; i < node->QueryNumWiredInputs() && i < inputs->bufferCount; ++i) {
      int32_t frames = 0;
      float* buffer = bufferOf(node->QueryNthInputSlot(i), frames);
      if (buffer == nullptr || frames < inputs->frameCount) {
        ready = false;
        break;
      }
      inputs->buffers[i] = buffer;
    }
    if (!ready) continue;
    result = plugin->Process(inputs, outputs);
    node->SetWasProcessed();
  }

  for (int32_t d = 0; out != nullptr && d < out->bufferCount && d < fNumStaticOutputSlots; ++d) {
    const int32_t slot = fOutputRoute[size_t(d)];
    if (slot == fAlwaysZeroSlot || out->buffers[d] == nullptr) continue;
    int32_t frames = 0;
    const float* from = bufferOf(slot, frames);
    if (from == nullptr || from == out->buffers[d]) continue;
    // Never more than either buffer holds.
    const int32_t count = std::max(0, std::min(out->frameCount, frames));
    std::memcpy(out->buffers[d], from, size_t(count) * sizeof(float));
  }
  return result;
}

int32_t VXOPlugInGraphBase::RunGraph(VXODoubleBufferList*, VXODoubleBufferList*) {
  Guard guard(fMutex);
  for (VXOPlugInNode* node : fNodeRunOrder) (void)node->QueryCardinality();
  return 0;
}

// ---------------------------------------------------------------------------
// Rebuilding on the host

void VXOPlugInGraphBase::ReinstantiateOnHost(VXOPlugInProcessingHost* host) {
  for (size_t k = fNodes.size(); k-- > 0;) fNodes[k]->Deinstantiate();
  host->SetInputRouteTable(kEmptyTable, 0);
  host->SetOutputRouteTable(kEmptyTable, 0);
  host->SetRunOrderTable(kEmptyTable, 0);
  host->UpdateHostTables();
  host->ReinitFromHardware();
  for (size_t k = 0; k < fNodes.size(); ++k) fNodes[k]->Instantiate();
  GraphChanged();
}

void VXOPlugInGraphBase::AssertState() {
  VXOPlugInProcessingHost* host = QueryPlugInProcessingHost();
  if (!mIsBeingUsedAsUbergraph) {
    QVMemoryStream stream(0);
    WriteTo(stream);
    stream.SetPosition(0);
    ClearGraph();
    if (host != nullptr) host->ReinitFromHardware();
    AccumulateChanges();
    ReadFrom(stream);
    FlushChanges();
    return;
  }
  if (host != nullptr) ReinstantiateOnHost(host);
}

void VXOPlugInGraphBase::SetHostingGraph(VXOPlugInGraphBase* graph) {
  Guard guard(fMutex);
  QVMemoryStream stream(0);
  WriteTo(stream);
  stream.SetPosition(0);
  // The base clear while the old hosting graph is set, so that the
  // underlying nodes leave it.
  VXOPlugInGraphBase::ClearGraph();
  // Outside endpoints on nodes of the old hosting graph mean nothing in the
  // new one: they stay empty until the owner sets them again, so the replay
  // wires only the inside.
  auto stale = [graph](const NodeTuple& t) {
    return t.node != nullptr && t.node != kVXOPlugInNodeInputPseudoNode && t.node != kVXOPlugInNodeOutputPseudoNode &&
           !(VXOPlugInNode::IsValidObject(t.node) && t.node->QueryGraph() == graph);
  };
  for (NodeSourceTuple& source : mSubGraphSources)
    if (stale(source)) source = NodeSourceTuple();
  for (NodeDestinationTuple& destination : mSubGraphDestinations)
    if (stale(destination)) destination = NodeDestinationTuple();
  mHostingGraph = graph;
  ClearGraph();
  ReadFrom(stream);
}

// ---------------------------------------------------------------------------
// VXOPlugInGraph

VXOPlugInGraph::VXOPlugInGraph(int32_t staticInputs, int32_t staticOutputs, int32_t dynamicSlots,
                               VXOPlugInProcessingHost* host)
    : VXOPlugInGraphBase(staticInputs, staticOutputs, dynamicSlots), fTargetHost(host) {
  fCurrentBlockSize = 0;
}

VXOPlugInGraph::~VXOPlugInGraph() {
  // The host is going (it owns the graph): no more tables for it.
  fIgnoreGraphChanges = true;
  fTargetHost = nullptr;
}

void VXOPlugInGraph::GraphChanged() {
  if (fIgnoreGraphChanges || fGraphLocked > 0) {
    fPendingGraphChanges = true;
    return;
  }
  Guard guard(fMutex);
  std::vector<VXOPluginInputConnection> pending;
  pending.swap(mPendingConnectionSet);
  // Cleared only when it holds keys: clearing an empty set still clears
  // every bucket the last batch grew it to.
  if (!fPendingKeys.empty()) fPendingKeys.clear();
  for (const VXOPluginInputConnection& c : pending)
    if (c.plugin != nullptr) c.plugin->ConnectNthInputTo(c.input, c.slot);

  // AnalyzeGraph and AnalyzeGraphLatency over one walk of the graph, and
  // the tables.
  if (!DumpEnabled()) {
    Analyze(true, true, true, fTargetHost);
  } else {
    Analyze(true, true);
    dprintf_level(5, "*******************************************************");
    dprintf_level(5, "VXOPlugInGraphBase::GraphChanged - node data:\n");
    for (VXOPlugInNode* node : fNodes) {
      dprintf_level(5, "\tPlugin: %s (Node: %p - %d):\n", PluginName(node->QueryPlugin()).c_str(),
                    static_cast<void*>(node), int(node->QueryCardinality()));
      std::string ins, outs;
      for (int32_t i = 0; i < node->QueryNumWiredInputs(); ++i) ins += std::to_string(node->QueryNthInputSlot(i)) + " ";
      for (int32_t j = 0; j < node->QueryNumWiredOutputs(); ++j)
        outs += std::to_string(node->QueryNthOutputSlot(j)) + " ";
      dprintf_level(5, "\t\tInputs: %s\n", ins.c_str());
      dprintf_level(5, "\t\tOutputs: %s\n", outs.c_str());
    }
    CompileTables(fTargetHost);
  }
  if (fTargetHost != nullptr) {
    fTargetHost->SetInputRouteTable(fStaticInputRouteTable.data(), fStaticInputRouteTable[0]);
    fTargetHost->SetOutputRouteTable(fStaticOutputRouteTable.data(), fStaticOutputRouteTable[0]);
    fTargetHost->SetRunOrderTable(fRunTable.data(), fRunTable[0]);
    fTargetHost->UpdateHostTables();
  }

  if (DumpEnabled()) {
    dprintf_level(5, "Output latencies:\n");
    for (int32_t d = 0; d < fNumStaticOutputSlots; ++d)
      dprintf_level(5, "%d: %d samples", int(d), int(fOutputLatency[size_t(d)]));
  }
  fPendingGraphChanges = false;
  PostNotification(kVXOGraphChangedNotification);
}

// A recording return is a track of the host's box in the Record Panel;
// without a host there is no box and so no track.
void VXOPlugInGraph::SetRecordEnable(int32_t output, bool enable) {
  if (fTargetHost == nullptr || output < 0 || output >= QueryNumStaticOutputs()) return;
  VXOPlugInGraphBase::SetRecordEnable(output, enable);
  VXOSetRecordPanelTrackEnable(uint32_t(fTargetHost->QueryBoxUID()), output, enable);
}

bool VXOPlugInGraph::QueryRecordEnable(int32_t output) {
  return fTargetHost != nullptr && VXOPlugInGraphBase::QueryRecordEnable(output);
}

const char* VXOPlugInGraph::QueryNthStaticInputName(int32_t n) {
  const char* name = fTargetHost != nullptr ? fTargetHost->QueryNthStaticInputName(n) : nullptr;
  return name != nullptr ? name : VXOPlugInGraphBase::QueryNthStaticInputName(n);
}

const char* VXOPlugInGraph::QueryNthStaticOutputName(int32_t n) {
  const char* name = fTargetHost != nullptr ? fTargetHost->QueryNthStaticOutputName(n) : nullptr;
  return name != nullptr ? name : VXOPlugInGraphBase::QueryNthStaticOutputName(n);
}

const char* VXOPlugInGraph::QueryNthStaticInputHWName(int32_t n) {
  const char* name = fTargetHost != nullptr ? fTargetHost->QueryNthStaticInputHWName(n) : nullptr;
  return name != nullptr ? name : QueryNthStaticInputName(n);
}

const char* VXOPlugInGraph::QueryNthStaticOutputHWName(int32_t n) {
  const char* name = fTargetHost != nullptr ? fTargetHost->QueryNthStaticOutputHWName(n) : nullptr;
  return name != nullptr ? name : QueryNthStaticOutputName(n);
}

bool VXOPlugInGraph::QueryIsFWOutput(int32_t n) { return fTargetHost != nullptr && fTargetHost->QueryIsFWOutput(n); }

void VXOPlugInGraph::SetSampleRate(double rate) {
  VXOPlugInGraphBase::SetSampleRate(rate);
  dprintf_level(5, "VXOPlugInGraph::SetSampleRate");
  if (fTargetHost != nullptr) fTargetHost->SetSampleRate(rate);
}

void VXOPlugInGraph::SetBlockSize(int32_t frames) {
  VXOPlugInGraphBase::SetBlockSize(frames);
  dprintf_level(5, "VXOPlugInGraph::SetBlockSize");
  if (fTargetHost != nullptr) fTargetHost->SetBlockSize(frames);
}

int32_t VXOPlugInGraph::DoInstantiation(VXOPlugInType* type, VXOPlugIn* plugin) {
  if (type == nullptr) return kVXONoSuchPlugIn;
  return type->InstantiateOn(plugin, fTargetHost);
}

double VXOPlugInGraph::QueryLoad() { return fTargetHost != nullptr ? fTargetHost->QueryLoad() : 0.0; }

extern "C" VXOPlugInGraphBase* VXOPlugInGraphBase_Factory() { return new VXOPlugInGraphBase(0, 0, 0); }
extern "C" VXOPlugInGraph* VXOPlugInGraph_Factory() { return new VXOPlugInGraph(0, 0, 0, nullptr); }
