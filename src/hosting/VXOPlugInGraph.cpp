/*
 * Keeps a routing graph of plug-in nodes joined by numbered signal slots, and turns each settled
 * edit into the input, output and run-order tables a processing host runs from. Edits arrive
 * through many Connect and Disconnect forms that funnel into DoConnect and DoDisconnect, which
 * change routes and the connection records and then call GraphChanged. A graph with a hosting
 * graph keeps its own records but passes the real wiring on to the hosting graph through
 * underlying nodes, so the outermost graph does the compiling. A nesting lock count postpones the
 * compile, so a batch of edits held under AccumulateChanges and FlushChanges costs one.
 */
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
#include "hosting/VXOPlugInGraphInternal.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "framework/QVStream.h"

namespace {

// The host receives empty tables as one count word of 0; they must outlive
// the call, as compiled tables do.
const int32_t kEmptyTable[1] = {0};

// Words of the run table the graph starts with: the count and 128 entries.
constexpr size_t kRunTableWords = 129;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

VXOPlugInGraphBase::VXOPlugInGraphBase(int32_t staticInputs, int32_t staticOutputs, int32_t dynamicSlots)
    : fNotificationCenter(std::make_unique<KDXNotificationCenter>()) {
  // Negative counts are taken as 0. The slot numbers run static inputs first, then dynamic slots,
  // with two special numbers past the end: 2 inputs and 4 dynamic slots give inputs 0 and 1, node
  // slots 2 to 4, muted slot 5, always-zero slot 6 and bit bucket slot 7.
  const int32_t I = std::max(staticInputs, 0);
  const int32_t O = std::max(staticOutputs, 0);
  const int32_t D = std::max(dynamicSlots, 0);
  fNumStaticInputSlots = I;
  fNumStaticOutputSlots = O;
  fNumDynamicInputSlots = D;
  fAlwaysZeroSlot = I + D;
  fMutedSlot = I + D - 1;
  fBitBucketSlot = I + D + 1;

  // The vectors cover only the input and dynamic slots. The always-zero and bit bucket numbers lie
  // beyond their end, so QueryIsSlotAllocated answers false for both and AllocateSlot can never
  // hand them out.
  fSlotsAllocationVector.assign(size_t(I + D), 0);
  fSlotSource.assign(size_t(I + D), NodeSourceTuple());
  for (int32_t k = 0; k < I; ++k) {
    fSlotsAllocationVector[size_t(k)] = 1;
    fSlotSource[size_t(k)] = NodeSourceTuple(kVXOPlugInNodeInputPseudoNode, k);
  }
  // The muted slot is marked taken but given no writer, so no node output can be placed on it.
  // With no slots at all its number is -1, hence the test.
  if (fMutedSlot >= 0) fSlotsAllocationVector[size_t(fMutedSlot)] = 1;

  // An output routed to the always-zero slot counts as unconnected; later queries compare against
  // exactly this number.
  fOutputRoute.assign(size_t(O), fAlwaysZeroSlot);
  fOutputLatency.assign(size_t(O), 0);
  fOutputSourceNames.resize(size_t(O));
  fStaticInputSlotsActive.assign(size_t(I), 0);
  fCountedInputs = I;
  fInputRecordCounts.assign(size_t(I), 0);
  // Word 0 of a route table is its count, followed by room for two words per channel: 8 inputs
  // need 17 words.
  fStaticInputRouteTable.assign(size_t(2 * I + 1), 0);
  fStaticOutputRouteTable.assign(size_t(2 * O + 1), 0);
  fRunTable.assign(kRunTableWords, 0);
}

VXOPlugInGraphBase::~VXOPlugInGraphBase() {
  // Observers hear nothing of the teardown.
  fNotificationCenter.reset();
  // Each node disconnects itself as it is deleted, and that must not start a compile of a
  // half-dismantled graph. The node leaves the list before its deletion, so no walk over fNodes
  // meets it.
  fIgnoreGraphChanges = true;
  while (!fNodes.empty()) {
    VXOPlugInNode* node = fNodes.back();
    fNodes.pop_back();
    delete node;  // disconnects itself
  }
}

// Does nothing once the destructor has released the center, so code running during the teardown
// may still call it.
void VXOPlugInGraphBase::PostNotification(int32_t id) {
  if (fNotificationCenter) fNotificationCenter->Notify(id);
}

// ---------------------------------------------------------------------------
// Slots

int32_t VXOPlugInGraphBase::QueryStaticInputSlot(int32_t i) const {
  // Maps a static input number to its slot, stepping over reserved ranges when the flags are set.
  // With both flags, input 3 stays 3, input 4 becomes 6, and input 8 becomes 10 and then 18,
  // because the second test looks at the already shifted number. A result past the last static
  // slot answers -1, which DoConnect takes as no source.
  if (i < 0 || i >= fNumStaticInputSlots) return -1;
  int32_t s = i;
  if (mNeedsTRV2Offset && i >= 4) s = i + 2;
  if (mNeedsDKT560Offset && s >= 10) s = s + 8;
  return s < fNumStaticInputSlots ? s : -1;
}

bool VXOPlugInGraphBase::QueryIsSlotAllocated(int32_t slot) const {
  return slot >= 0 && size_t(slot) < fSlotsAllocationVector.size() && fSlotsAllocationVector[size_t(slot)] != 0;
}

// An out-of-range slot answers an empty tuple, the same as a free slot, so callers need only test
// the node for null.
VXOPlugInGraphBase::NodeSourceTuple VXOPlugInGraphBase::QuerySlotSource(int32_t slot) const {
  if (slot < 0 || size_t(slot) >= fSlotSource.size()) return NodeSourceTuple();
  return fSlotSource[size_t(slot)];
}

int32_t VXOPlugInGraphBase::QueryOutputRoute(int32_t output) const {
  return output >= 0 && output < fNumStaticOutputSlots ? fOutputRoute[size_t(output)] : -1;
}

// Gives a node output the lowest free slot and records it as the writer, or answers -1 when all
// are taken. Each write to fSlotSource here and in the two methods below also advances
// fSlotSourceChanges; keep the two together.
int32_t VXOPlugInGraphBase::AllocateSlot(VXOPlugInNode* node, int32_t output) {
  Guard guard(fMutex);
  // The lowest free slot, searched from where none below is free.
  for (size_t s = std::min(fFreeSlotHint, fSlotsAllocationVector.size()); s < fSlotsAllocationVector.size(); ++s) {
    if (fSlotsAllocationVector[s] != 0) continue;
    fSlotsAllocationVector[s] = 1;
    fSlotSource[s] = NodeSourceTuple(node, output);
    fSlotSourceChanges++;
    // Everything below s was found taken and s is taken now, so no slot under s + 1 is free. That
    // is the rule the hint has to keep, or a free slot would be missed.
    fFreeSlotHint = s + 1;
    return int32_t(s);
  }
  // With the hint at the end, further calls fail without a scan until DeallocateSlot lowers it or
  // the slot count changes.
  fFreeSlotHint = fSlotsAllocationVector.size();
  return -1;
}

// Only the node recorded as the writer can free a slot, so a late or repeated call cannot take a
// slot from the node that holds it now.
void VXOPlugInGraphBase::DeallocateSlot(int32_t slot, VXOPlugInNode* node) {
  Guard guard(fMutex);
  // A null node would match the muted slot, which no node writes.
  if (node == nullptr || !QueryIsSlotAllocated(slot) || fSlotSource[size_t(slot)].node != node) return;
  fSlotsAllocationVector[size_t(slot)] = 0;
  fSlotSource[size_t(slot)] = NodeSourceTuple();
  fSlotSourceChanges++;
  // Lowered but never raised here: freeing slot 9 while the hint is 5 leaves 5, and freeing slot 3
  // makes it 3.
  fFreeSlotHint = std::min(fFreeSlotHint, size_t(slot));
}

// Resizes the dynamic range and moves the special slots with its end. From 2 inputs and 4 dynamic
// slots to 8 dynamic slots, always-zero goes from 6 to 10, the bit bucket from 7 to 11 and the
// muted slot from 5 to 9. It does not compile; the caller has to see to that.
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
  // The old hint may lie past the end after shrinking, or above a slot that is free now, so the
  // next search starts from the bottom.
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
  // Unconnected outputs are known by comparing their route with fAlwaysZeroSlot. Left on the old
  // number they would look connected and would play whatever is later written there.
  for (int32_t& route : fOutputRoute)
    if (route == oldZero) route = fAlwaysZeroSlot;
  // Unconnected node inputs move with the always-zero slot: the old one may
  // now be handed to a node output, whose signal they would otherwise read.
  for (VXOPlugInNode* node : fNodes)
    for (int32_t i = 0; i < node->QueryNumWiredInputs(); ++i)
      if (node->QueryNthInputSlot(i) == oldZero) node->SetNthInputSlot(i, fAlwaysZeroSlot);
}

// Buffers and slots are those of the outermost graph, so a hosted graph passes the question up the
// chain. Its own fAlwaysZeroSlot still marks the unconnected entries of its own output routes.
int32_t VXOPlugInGraphBase::QueryAlwaysZeroSlot() {
  return mHostingGraph != nullptr ? mHostingGraph->QueryAlwaysZeroSlot() : fAlwaysZeroSlot;
}

int32_t VXOPlugInGraphBase::QueryBitBucketSlot() {
  return mHostingGraph != nullptr ? mHostingGraph->QueryBitBucketSlot() : fBitBucketSlot;
}

// Made on first use at the current block size, and null until that size is positive. The pointer
// must not be kept across SetBlockSize, which empties the buffer.
float* VXOPlugInGraphBase::QueryAlwaysZeroBuffer() {
  if (mHostingGraph != nullptr) return mHostingGraph->QueryAlwaysZeroBuffer();
  if (fAlwaysZeroBuffer.empty() && fCurrentBlockSize > 0) fAlwaysZeroBuffer.assign(size_t(fCurrentBlockSize), 0.0f);
  return fAlwaysZeroBuffer.empty() ? nullptr : fAlwaysZeroBuffer.data();
}

// Same lazy making as the zero buffer, but kept separate, so what is written here cannot spoil the
// silence read there.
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
// The base graph has no host, so its QuerySupportsPlugInType answers false for all types and
// SetLocked skips the deallocation calls.
VXOPlugInProcessingHost* VXOPlugInGraphBase::QueryPlugInProcessingHost() { return nullptr; }

bool VXOPlugInGraphBase::QuerySupportsPlugInType(VXOPlugInType* type) {
  VXOPlugInProcessingHost* host = QueryPlugInProcessingHost();
  return host != nullptr && host->QuerySupportsPlugInType(type);
}

// Passes the request up until a graph that overrides it answers. The outermost base graph has
// nowhere to send it and returns -2003.
int32_t VXOPlugInGraphBase::DoInstantiation(VXOPlugInType* type, VXOPlugIn* plugin) {
  return mHostingGraph != nullptr ? mHostingGraph->DoInstantiation(type, plugin) : -2003;
}

// The fallback text counts from one, so n = 0 gives "Input 1". It sits in one static buffer shared
// by all graphs: the next fallback input name overwrites it, so copy the text to keep it.
const char* VXOPlugInGraphBase::QueryNthStaticInputName(int32_t n) {
  static char sName[32];
  if (fStaticInputNames != nullptr && n >= 0 && n < fNumStaticInputSlots) return fStaticInputNames[n];
  std::snprintf(sName, sizeof sName, "Input %d", int(n + 1));
  return sName;
}

// Has a static buffer of its own, so an input name and an output name can be held at the same
// time, but not two fallback output names.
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
  // The flags get their storage on the first set. Until then QueryRecordEnable finds no entry and
  // answers false, as it does for a number out of range.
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

// Takes ownership of ref when the output number is in range; otherwise the caller still has it.
// Null clears the name.
void VXOPlugInGraphBase::SetStaticOutputSourceNameRef(int32_t output, VXOGraphSourceNameRef* ref) {
  if (output < 0 || output >= fNumStaticOutputSlots) return;
  // Setting the name already held must stop here: reset would delete the object and then keep a
  // pointer to it.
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
  // Counted, so locks nest: after two locks and any number of edits, the first unlock compiles
  // nothing and the second compiles once. The hosting graph is locked and unlocked along with this
  // one, since a hosted edit lands there too.
  if (mHostingGraph != nullptr) mHostingGraph->SetLocked(lock);
  VXOPlugInProcessingHost* host = QueryPlugInProcessingHost();
  if (lock) {
    // Called before the count rises, so that the host already holds freed memory back when the
    // first edit under the lock arrives.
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
// Unlike SetLocked(false), an unmatched call is ignored, so the count cannot go negative through
// here.
void VXOPlugInGraphBase::FlushChanges() {
  if (fGraphLocked > 0) SetLocked(false);
}

// Queues an input connection for the next GraphChanged, with the last post for an input winning:
// slot 10 and then slot 12 for the same plug-in and input leave one entry with slot 12.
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
  // The key was known but the list held no entry for it; appending keeps the connection from being
  // lost.
  mPendingConnectionSet.push_back({plugin, input, slot});
}

// Withdraws a queued connection, key and list entry together. It is needed when the plug-in goes
// away first, because GraphChanged calls every plug-in still in the list.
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
  // The node number must equal the position in fNodes, which VerifyNodeValid relies on. The
  // current size is right because the node is appended below under the same guard.
  VXOPlugInNode* node = new VXOPlugInNode(plugin, this, int32_t(fNodes.size()));
  // A hosted graph's node has a counterpart for the same plug-in in the hosting graph, and that
  // one carries the real slots. If the hosting graph is hosted too, the call repeats upward, one
  // node per level.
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
  // Closes the numbering gap: removing B from A0 B1 C2 makes C number 1. With a stale number,
  // VerifyNodeValid would refuse a live node.
  for (size_t k = 0; k < fNodes.size(); ++k) fNodes[k]->SetNodeNumber(int32_t(k));
  delete node;
}

// The counterpart in the hosting graph goes first, while this node still exists. Observers are
// told even when the plug-in has no node here, unless the graph is locked.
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
  // The underlying pointer is read before DestroyNode deletes the node that holds it. A null one
  // is ignored by the hosting graph.
  if (mHostingGraph != nullptr) mHostingGraph->RemoveNode(node->QueryUnderlyingNode());
  DestroyNode(node);
  GraphChanged();
}

// True only for a live node of this very graph. The object check comes first because the node
// number may be read only from a live object; comparing the pointer at that position then rejects
// nodes of other graphs.
bool VXOPlugInGraphBase::VerifyNodeValid(VXOPlugInNode* node) {
  if (!VXOPlugInNode::IsValidObject(node)) return false;
  const int32_t n = node->QueryNodeNumber();
  return n >= 0 && size_t(n) < fNodes.size() && fNodes[size_t(n)] == node;
}

// Empties the graph with compiles held off and then compiles once. Nodes go from the back, so the
// numbers of those left stay right without renumbering.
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
    // A copy, because Disconnect erases the record from the vector and a reference would then
    // point at another one or at nothing.
    const NodeConnectionTuple first = fConnections.front();
    const size_t before = fConnections.size();
    if (first.dst == kVXOPlugInNodeOutputPseudoNode)
      Disconnect(first.in);
    else
      Disconnect(first.dst, first.in);
    // A record no disconnect can reach (its node is gone) is dropped here,
    // so that the loop always ends.
    if (fConnections.size() == before) {
      // Counted off before the erase, which is the order CountConnection expects for a removal.
      CountConnection(fConnections.front(), -1);
      fConnections.erase(fConnections.begin());
    }
  }
  // Must be cleared before the call below, which would otherwise only note a pending change and
  // leave the host on its old tables.
  fIgnoreGraphChanges = false;
  GraphChanged();
  fInitialClearState = false;
}

int32_t VXOPlugInGraphBase::QueryNumberOfNodes() { return int32_t(fNodes.size()); }

VXOPlugInNode* VXOPlugInGraphBase::QueryNthNode(int32_t n) {
  return n >= 0 && size_t(n) < fNodes.size() ? fNodes[size_t(n)] : nullptr;
}

// A linear search answering the first match, or null for null or an unknown plug-in. The Connect
// and Disconnect forms that take plug-ins go through it on each call.
VXOPlugInNode* VXOPlugInGraphBase::QueryNodeForPlugIn(VXOPlugIn* plugin) {
  if (plugin == nullptr) return nullptr;
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() == plugin) return node;
  return nullptr;
}

int32_t VXOPlugInGraphBase::QueryNumberOfConnections() { return int32_t(fConnections.size()); }

// The pointer is into the vector, so it is good only until the next connect or disconnect; copy
// the record before editing.
const VXOPlugInGraphBase::NodeConnectionTuple* VXOPlugInGraphBase::QueryNthConnection(int32_t n) {
  return n >= 0 && size_t(n) < fConnections.size() ? &fConnections[size_t(n)] : nullptr;
}

// Two passes, so that every plug-in is initialized before the first one starts and may meet its
// neighbours running.
int32_t VXOPlugInGraphBase::StartGraph() {
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() != nullptr) node->QueryPlugin()->InitializeProcessing();
  for (VXOPlugInNode* node : fNodes)
    if (node->QueryPlugin() != nullptr) node->QueryPlugin()->StartProcessing();
  return 0;
}

// The mirror of StartGraph: all plug-ins have stopped before any is deinitialized.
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
  // The pseudo nodes are markers for the graph's own inputs and outputs, not objects, so they are
  // ruled out by value before anything looks at the pointer as a node.
  return node != kVXOPlugInNodeInputPseudoNode && node != kVXOPlugInNodeOutputPseudoNode &&
         VXOPlugInNode::IsValidObject(node);
}

int32_t VXOPlugInGraphBase::GetSource(VXOPlugInNode* src, int32_t out) {
  // Finds the slot a source writes: a static input goes through the offset mapping and a node
  // answers for its own output. Anything else gives -1.
  if (src == kVXOPlugInNodeInputPseudoNode) return QueryStaticInputSlot(out);
  if (IsNodeEndpoint(src)) return src->QueryNthOutputSlot(out);
  return -1;
}

void VXOPlugInGraphBase::MapSource(VXOPlugInNode* src, int32_t out, VXOPlugInNode*& hsrc, int32_t& hout) {
  // Translates a source of this graph into the hosting graph's terms. A static input with an
  // outside endpoint becomes that node and channel; beyond the endpoint list it becomes the
  // same-numbered static input of the hosting graph. An emptied endpoint gives a null node, which
  // the hosting DoConnect ignores, so the wire then exists only in the records here.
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
  // Translates a destination the same way, except that a bypass node, when set, receives all
  // outputs under their own numbers and the outside endpoints are not consulted.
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

// Looks up both nodes and ignores the call if either plug-in is not in this graph. The other forms
// differ only in how they name the two ends; all of them end in DoConnect.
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

// A straight path with no node between: the static output is routed directly to the slot of the
// static input.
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

// Unlike Disconnect, leaves the output routed to the muted slot, so it still counts as in use and
// is not offered by QueryNextUnallocatedStaticOutput.
void VXOPlugInGraphBase::Mute(int32_t staticOutput) {
  dprintf_level(5, "Muting Output %p (%d)\n", static_cast<void*>(this), int(staticOutput));
  DoMute(staticOutput);
}

void VXOPlugInGraphBase::DoConnect(VXOPlugInNode* src, int32_t out, VXOPlugInNode* dst, int32_t in) {
  if (src == nullptr || dst == nullptr || out == -1 || in == -1) return;
  // The mutex has to be recursive: the Disconnect calls below take it again on the same thread.
  Guard guard(fMutex);
  // A node of another graph has no slot here (an outside endpoint left
  // over from an old hosting graph).
  if ((IsNodeEndpoint(src) && src->QueryGraph() != this) || (IsNodeEndpoint(dst) && dst->QueryGraph() != this)) return;
  // Source and destination are checked in full before the old wire is touched, so a refused
  // connection leaves the existing one in place.
  const int32_t slot = GetSource(src, out);  // -1 also for a source that is no live node
  if (slot == -1) return;
  const bool toOutput = dst == kVXOPlugInNodeOutputPseudoNode;
  if (toOutput) {
    if (in < 0 || in >= fNumStaticOutputSlots) return;
  } else {
    if (!IsNodeEndpoint(dst) || in < 0 || in >= dst->QueryNumWiredInputs()) return;
  }

  // A destination has one source, so the old wire is removed first. While this flag is set,
  // DoDisconnect drops the record but does not route to silence, forget the output's source name,
  // switch off its recording or compile here: re-routing an output keeps its name and record
  // state.
  fMakingConnection = true;
  if (toOutput) {
    Disconnect(in);
    fOutputRoute[size_t(in)] = slot;
  } else {
    Disconnect(dst, in);
    // In a hosted graph the node's slot is left alone, because the underlying node is wired by the
    // hosting DoConnect below. The output route above is set either way, as queries on this graph
    // read it.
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
  // The record keeps this graph's own endpoints, not the translated ones, so the wiring can be
  // replayed under another hosting graph. It is counted after the append, as CountConnection
  // requires.
  fConnections.push_back({src, out, dst, in});
  CountConnection(fConnections.back(), +1);
  if (mHostingGraph == nullptr) GraphChanged();
}

void VXOPlugInGraphBase::DoDisconnect(VXOPlugInNode* dst, int32_t in) {
  const bool toOutput = dst == kVXOPlugInNodeOutputPseudoNode;
  if (!toOutput && (!IsNodeEndpoint(dst) || dst->QueryGraph() != this)) return;
  Guard guard(fMutex);
  // Undone in the hosting graph first, using the same mapping that DoConnect used, so it finds the
  // same destination there.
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
  // A real disconnect rather than the first half of a new connection: the input or output falls
  // back to silence, and an output also loses its source name and its record state.
  if (!fMakingConnection) {
    if (!toOutput) {
      if (mHostingGraph == nullptr) dst->SetNthInputSlot(in, fAlwaysZeroSlot);
    } else if (in >= 0 && in < fNumStaticOutputSlots) {
      fOutputRoute[size_t(in)] = fAlwaysZeroSlot;
      ReleaseSourceName(in);
      SetRecordEnable(in, false);
    }
  }
  // The count lookup spares a scan of all records in the common case where the destination had
  // none, such as a first connection.
  auto it = !MayHaveConnection(dst, in) ? fConnections.end()
            : std::find_if(fConnections.begin(), fConnections.end(),
                           [&](const NodeConnectionTuple& c) { return c.dst == dst && c.in == in; });
  const bool erased = it != fConnections.end();
  if (erased) {
    CountConnection(*it, -1);
    fConnections.erase(it);
  }
  // Compiles only when a record was really removed, so disconnecting something already unconnected
  // costs the host nothing.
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

// Tells exactly whether a record ends at this destination. Staleness is noticed only by a
// difference in size, so code that edits fConnections without CountConnection and leaves the size
// as it was would go unseen.
bool VXOPlugInGraphBase::MayHaveConnection(VXOPlugInNode* dst, int32_t in) {
  if (fCountedConnections != fConnections.size()) RecountConnections();
  return fConnectionCounts.count({dst, in}) != 0;
}

// Call it after an append but before an erase. With 5 records counted, an append makes the size 6
// and 5 equals 6 - 1; a removal then finds 6 equal to 6, counts down to 5, and the erase follows.
void VXOPlugInGraphBase::CountConnection(const NodeConnectionTuple& record, int32_t change) {
  // Counts out of step are rebuilt from the records. On a removal the rebuild still includes the
  // doomed record, but after the erase the sizes differ again and the next query recounts.
  if (fCountedConnections != fConnections.size() - (change > 0 ? 1 : 0)) return RecountConnections();
  auto it = fConnectionCounts.try_emplace({record.dst, record.in}, 0).first;
  if ((it->second += change) <= 0) fConnectionCounts.erase(it);
  if (record.src == kVXOPlugInNodeInputPseudoNode && record.out >= 0 && record.out < fCountedInputs)
    fInputRecordCounts[size_t(record.out)] += change;
  // The -1 becomes the largest size_t, and adding it wraps round to one less.
  fCountedConnections += size_t(change > 0 ? 1 : -1);
}

void VXOPlugInGraphBase::RecountConnections() {
  fConnectionCounts.clear();
  for (const NodeConnectionTuple& c : fConnections) fConnectionCounts[{c.dst, c.in}]++;
  fCountedConnections = fConnections.size();
  RecountInputRecords();
}

// Counts how many records read each static input, so an input feeding two nodes and an output has
// 3. Source numbers outside the static range are left out.
void VXOPlugInGraphBase::RecountInputRecords() {
  fCountedInputs = std::max(fNumStaticInputSlots, 0);
  fInputRecordCounts.assign(size_t(fCountedInputs), 0);
  for (const NodeConnectionTuple& c : fConnections)
    if (c.src == kVXOPlugInNodeInputPseudoNode && c.out >= 0 && c.out < fCountedInputs)
      fInputRecordCounts[size_t(c.out)]++;
}

// Applies an existing record again without touching the record list, for when its source has come
// to lie on another slot. If the first input offset is switched on, for example, static input 4
// moves from slot 4 to slot 6 while the record still says input 4.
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

// Turns muted outputs into unconnected ones. DoMute has already erased their records, so only the
// route and the name are left to reset, and no compile is started here.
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
  // Runs backwards because each Disconnect erases a record and shifts those after it. The size is
  // tested again since a disconnect may set off further removals. Hold the change lock around the
  // call to get one compile rather than one for each wire.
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
  // A free slot, the muted slot or a number out of range has no writer, and then nothing is
  // disconnected.
  const NodeSourceTuple writer = QuerySlotSource(slot);
  if (writer.node != nullptr) DisconnectAllInputsFedByNode(writer.node, writer.chan);
}

// Sorts a tuple pair into the matching plain form. A channel of -1 or a node that is neither a
// pseudo node nor live makes it do nothing, so emptied tuples may be passed.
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

// A muted output answers true, because only the always-zero route means unconnected.
bool VXOPlugInGraphBase::QueryIsStaticOutputConnected(int32_t output) {
  return output >= 0 && output < fNumStaticOutputSlots && fOutputRoute[size_t(output)] != fAlwaysZeroSlot;
}

int32_t VXOPlugInGraphBase::QueryNextUnallocatedStaticOutput() {
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d)
    if (fOutputRoute[size_t(d)] == fAlwaysZeroSlot) return d;
  return -1;
}

// ---------------------------------------------------------------------------
// Rebuilding on the host

void VXOPlugInGraphBase::ReinstantiateOnHost(VXOPlugInProcessingHost* host) {
  // The order matters: the plug-ins leave the host, empty tables are made current so that it runs
  // none of them, the hardware state is read afresh, and only then are the plug-ins put back in
  // node order. GraphChanged finally replaces the empty tables with real ones.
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
  // This path writes the graph out, clears it and reads it back, which deletes all nodes: node
  // pointers held from before are stale afterwards. The other path keeps the nodes and only
  // instantiates them again.
  if (!mIsBeingUsedAsUbergraph) {
    QVMemoryStream stream(0);
    WriteTo(stream);
    stream.SetPosition(0);
    ClearGraph();
    if (host != nullptr) host->ReinitFromHardware();
    // Taken after the clear, so that the whole replay from the stream ends in one compile at
    // FlushChanges.
    AccumulateChanges();
    ReadFrom(stream);
    FlushChanges();
    return;
  }
  if (host != nullptr) ReinstantiateOnHost(host);
}

void VXOPlugInGraphBase::SetHostingGraph(VXOPlugInGraphBase* graph) {
  Guard guard(fMutex);
  // The contents travel through a stream because each node's counterpart belongs to the old
  // hosting graph and has to be made anew in the new one.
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
    // An empty endpoint and the pseudo nodes hold in any hosting graph. Any other node must be
    // alive and belong to the new one; with a null graph no such node passes, so all of them are
    // emptied.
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
  // No block size is known yet, so the zero and bit bucket buffers stay null until SetBlockSize is
  // called.
  fCurrentBlockSize = 0;
}

VXOPlugInGraph::~VXOPlugInGraph() {
  // The host is going (it owns the graph): no more tables for it.
  fIgnoreGraphChanges = true;
  fTargetHost = nullptr;
}

// Brings the host up to date: applies queued input connections, analyzes the graph, hands over the
// tables and then tells the observers. While locked or ignoring changes it only notes that a
// compile is due, which the last unlock picks up.
void VXOPlugInGraph::GraphChanged() {
  if (fIgnoreGraphChanges || fGraphLocked > 0) {
    fPendingGraphChanges = true;
    return;
  }
  Guard guard(fMutex);
  std::vector<VXOPluginInputConnection> pending;
  // Swapped out, with the keys cleared before the loop, so that a connection posted from inside
  // ConnectNthInputTo is queued for the next compile instead of changing the list being walked.
  pending.swap(mPendingConnectionSet);
  // Cleared only when it holds keys: clearing an empty set still clears
  // every bucket the last batch grew it to.
  if (!fPendingKeys.empty()) fPendingKeys.clear();
  for (const VXOPluginInputConnection& c : pending)
    if (c.plugin != nullptr) c.plugin->ConnectNthInputTo(c.input, c.slot);

  // AnalyzeGraph and AnalyzeGraphLatency over one walk of the graph, and
  // the tables.
  if (!DumpEnabled()) {
    // The usual path does analysis and tables in one walk. With dumping on the steps are split, so
    // that the node slots can be printed before the tables are compiled.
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
    // Each table is passed with its own word 0 as the count, and none is in force as a set until
    // UpdateHostTables, which therefore comes last.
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
  // Sent last, so that observers asking questions in reply see the new tables and no pending
  // change.
  PostNotification(kVXOGraphChangedNotification);
}

// A recording return is a track of the host's box in the Record Panel;
// without a host there is no box and so no track.
void VXOPlugInGraph::SetRecordEnable(int32_t output, bool enable) {
  // Also reached from DoDisconnect and DoMute, so taking away an output's source switches off its
  // track in the panel as well. Both stores are written, so the graph's flags are already right
  // when no panel table exists.
  if (fTargetHost == nullptr || output < 0 || output >= QueryNumStaticOutputs()) return;
  VXOPlugInGraphBase::SetRecordEnable(output, enable);
  VXOSetRecordPanelTrackEnable(uint32_t(fTargetHost->QueryBoxUID()), output, enable);
}

// The Record Panel's table has the last word where there is one; until its
// widget exists the graph's own flags keep the strips' buttons working.
bool VXOPlugInGraph::QueryRecordEnable(int32_t output) {
  if (fTargetHost == nullptr) return false;
  if (VXOHasRecordPanelTrackTable()) {
    return output >= 0 && output < QueryNumStaticOutputs() &&
           VXOQueryRecordPanelTrackEnable(uint32_t(fTargetHost->QueryBoxUID()), output);
  }
  return VXOPlugInGraphBase::QueryRecordEnable(output);
}

// The host's own name wins; without a host, or when it gives null, the base falls back to the name
// table and then to the numbered text.
const char* VXOPlugInGraph::QueryNthStaticInputName(int32_t n) {
  const char* name = fTargetHost != nullptr ? fTargetHost->QueryNthStaticInputName(n) : nullptr;
  return name != nullptr ? name : VXOPlugInGraphBase::QueryNthStaticInputName(n);
}

const char* VXOPlugInGraph::QueryNthStaticOutputName(int32_t n) {
  const char* name = fTargetHost != nullptr ? fTargetHost->QueryNthStaticOutputName(n) : nullptr;
  return name != nullptr ? name : VXOPlugInGraphBase::QueryNthStaticOutputName(n);
}

// Falls back in steps: the host's hardware name, then the host's ordinary name, then the graph's
// own name, so with no host input 0 ends as "Input 1" unless a name table is set.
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

// The base drops the zero and bit bucket buffers before the host hears the new size, so a query
// the host makes in reply gets buffers of that size.
void VXOPlugInGraph::SetBlockSize(int32_t frames) {
  VXOPlugInGraphBase::SetBlockSize(frames);
  dprintf_level(5, "VXOPlugInGraph::SetBlockSize");
  if (fTargetHost != nullptr) fTargetHost->SetBlockSize(frames);
}

// The end of the chain that hosted graphs pass their requests along: the type places the plug-in
// on this graph's host, which may be null and is handed on as it is.
int32_t VXOPlugInGraph::DoInstantiation(VXOPlugInType* type, VXOPlugIn* plugin) {
  if (type == nullptr) return kVXONoSuchPlugIn;
  return type->InstantiateOn(plugin, fTargetHost);
}

double VXOPlugInGraph::QueryLoad() { return fTargetHost != nullptr ? fTargetHost->QueryLoad() : 0.0; }

// Made with no channels or slots: the always-zero slot is 0, the bit bucket slot 1 and the muted
// slot -1, and AllocateSlot fails until UpdateNumberOfDynamicSlots gives room. The caller owns the
// result.
extern "C" VXOPlugInGraphBase* VXOPlugInGraphBase_Factory() { return new VXOPlugInGraphBase(0, 0, 0); }
extern "C" VXOPlugInGraph* VXOPlugInGraph_Factory() { return new VXOPlugInGraph(0, 0, 0, nullptr); }
