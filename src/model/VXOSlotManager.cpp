/*
 * Keeps a strip's list of slot references, the table of nodes made from them and the graph's
 * connections in step. An insertion empties the slot, makes nodes for a plug-in reference, records
 * them in fTable and then calls ConnectSlot, which joins the slot to its neighbours through
 * ConnectChannelSlot. The table and the per-channel lists must match mNumChannels and mNumSlots,
 * because Cell does no range check of its own. A move to another graph saves settings in the
 * references, removes the nodes and inserts the same references again. Reading an archive restores
 * references and settings; SetOwningGraph turns them into running plug-ins.
 */
#include "model/VXOSlotManager.h"

#include <algorithm>
#include <cstdio>

#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"
#include "model/KDXInsertPluginCommand.h"
#include "model/VXOChannelRef.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOIORef.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOPlugInHardLinker.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOStripSourceNameRef.h"
#include "model/VXOSystemModel.h"

namespace {
using Source = VXOSlotManager::Source;
using Destination = VXOSlotManager::Destination;

// Shown at once by InstantiatePlugin, or once at the end of SetOwningGraph for a whole quiet pass.
constexpr const char* kInstantiationFailed =
    "Could not instantiate the plug-in. An error occured while trying to instantiate the plug-in, and the plug-in "
    "has not been added to the graph.";
// The box cannot be reached: the instance stays and counts as placed.
constexpr long kNoDeviceAvailable = -2003;

Source EmptySource() { return Source(nullptr, -1); }
Destination EmptyDestination() { return Destination(nullptr, -1); }

// The graph's recursive lock for as long as it lives (graph analysis may run
// while a slot is filled).
class GraphLock {
 public:
  explicit GraphLock(VXOPlugInGraphBase* graph) : fGraph(graph) {
    if (fGraph != nullptr) fGraph->ThreadLock();
  }
  ~GraphLock() {
    if (fGraph != nullptr) fGraph->ThreadUnlock();
  }
  // A copy would release the same lock level a second time.
  GraphLock(const GraphLock&) = delete;
  GraphLock& operator=(const GraphLock&) = delete;

 private:
  VXOPlugInGraphBase* fGraph;
};

// An empty slot gives -1, so callers can compare the kind without a null test and cast after a
// match.
long Kind(VXOPlugInRef* reference) { return reference != nullptr ? reference->QueryRefType() : -1; }
}  // namespace

VXOGraphChangeBatch::VXOGraphChangeBatch(VXOPlugInGraphBase* graph) : fGraph(graph) {
  if (fGraph != nullptr) fGraph->AccumulateChanges();
}

VXOGraphChangeBatch::~VXOGraphChangeBatch() {
  if (fGraph != nullptr) fGraph->FlushChanges();
}

// With no node named, ConnectSlotOutput sets neither a source name nor a record flag for the
// channel.
Destination VXOOutputPath::QueryDestination(long) { return EmptyDestination(); }

// With fFirst 4, channel 0 goes to static output 4 and channel 1 to output 5. The range is not
// checked here; ConnectSlotOutput compares the result with the graph's output count.
Destination VXOSequentialOutputPath::QueryDestination(long channel) {
  return Destination(kVXOPlugInNodeOutputPseudoNode, int32_t(fFirst + channel));
}

// ---- construction and lists

VXOSlotManager::VXOSlotManager(VXOPlugInGraphBase* graph, long channels, long slots)
    : fGraph(graph),
      mNumChannels(std::clamp(channels, 0L, kMaxChannels)),
      mNumSlots(std::clamp(slots, 0L, kNumStripSlots)) {
  // Works on the clamped counts: 12 channels become 8, 20 slots become 14, and negative counts
  // become 0.
  InitLists();
}

VXOSlotManager::~VXOSlotManager() { Reset(); }

// The slots go first, because DeletePluginFromSlot still needs fSlots and fTable at their full
// size. The two counts keep their values while the lists end up empty, so InitLists must run
// before the manager is used again.
void VXOSlotManager::Reset() {
  for (long s = 0; s < long(fSlots.size()); s++) DeletePluginFromSlot(s, false);
  for (VXOChannelRef* input : fAutoInputs) delete input;
  fSlots.clear();
  fAutoInputs.clear();
  fTable.clear();
  fInputs.clear();
  fOutputs.clear();
  fOutputSources.clear();
}

// Entries inside the new counts survive, which lets ArchiveWith read the automatic inputs first
// and call this again once it knows the slot count. The table is the exception: it starts afresh
// without removing nodes from the graph, so they must be gone before this runs.
void VXOSlotManager::InitLists() {
  for (size_t s = size_t(mNumSlots); s < fSlots.size(); s++) delete fSlots[s];
  fSlots.resize(size_t(mNumSlots), nullptr);
  fInputs.resize(size_t(mNumChannels), EmptySource());
  fOutputs.resize(size_t(mNumChannels), EmptyDestination());
  fOutputSources.resize(size_t(mNumChannels), EmptySource());
  for (size_t c = size_t(mNumChannels); c < fAutoInputs.size(); c++) delete fAutoInputs[c];
  fAutoInputs.resize(size_t(mNumChannels), nullptr);
  fTable.assign(size_t(mNumChannels), std::vector<VXOPlugInNodeSlot>(size_t(mNumSlots)));
}

// ---- queries

VXOPlugInNode* VXOSlotManager::QuerySlot(long channel, long slot) const {
  return ValidChannel(channel) && ValidSlot(slot) ? Cell(channel, slot).node : nullptr;
}

// In a slot with one instance per channel this is 0 for every channel; with one shared node it
// equals the strip channel.
long VXOSlotManager::QuerySlotNodeChannel(long channel, long slot) const {
  return ValidChannel(channel) && ValidSlot(slot) ? Cell(channel, slot).chan : -1;
}

VXOPlugInRef* VXOSlotManager::QuerySlotReference(long slot) const {
  return ValidSlot(slot) ? fSlots[size_t(slot)] : nullptr;
}

VXOChannelRef* VXOSlotManager::QuerySidechainSource(long slot) const {
  VXOPlugInRef* reference = QuerySlotReference(slot);
  return reference != nullptr ? reference->QuerySidechainSource() : nullptr;
}

Source VXOSlotManager::QueryNthSourceFromSlots(long n) const {
  return ValidChannel(n) ? fOutputSources[size_t(n)] : Source(nullptr, 0);
}

bool VXOSlotManager::QueryHasConnectedReturn(long slot) const {
  VXOPlugInRef* reference = QuerySlotReference(slot);
  if (Kind(reference) != VXOPlugInRef::kIORef || fGraph == nullptr) return false;
  auto* io = static_cast<VXOIORef*>(reference);
  if (io->QueryReturnChannelNumber() == -1 || io->QueryMasterBypass()) return false;
  // A return the graph has no inputs for is no return.
  const long inputs = fGraph->QueryNumStaticInputs();
  const long first = io->QueryReturnInputNodeChannelNumber();
  // The whole block of channels must fit: a 2-channel strip on a graph with 8 inputs may start at
  // input 6 (6 + 2 = 8) but not at 7.
  return io->QueryReturnChannelNumber() >= 0 && io->QueryReturnChannelNumber() < inputs && first >= 0 &&
         first + mNumChannels <= inputs;
}

// The cast is unchecked, so callers ask QueryHasConnectedReturn first. A return starting at static
// input 4 brings channel 1 in on input 5.
Source VXOSlotManager::ReturnSource(long slot, long channel) const {
  auto* io = static_cast<VXOIORef*>(fSlots[size_t(slot)]);
  return Source(kVXOPlugInNodeInputPseudoNode, int32_t(io->QueryReturnInputNodeChannelNumber() + channel));
}

// An automatic input wins over a source set by hand and overwrites it in fInputs. It is asked
// again on each call, so rewiring picks up a source that has changed since.
Source VXOSlotManager::ChannelInput(long channel) {
  if (VXOChannelRef* automatic = fAutoInputs[size_t(channel)])
    fInputs[size_t(channel)] = automatic->QueryGraphSource(0);
  return fInputs[size_t(channel)];
}

// Looks at the slot itself, then walks back to the nearest one that changes the signal. With a
// node in slot 5 and nothing in 6 to 8, asking for slot 8 gives the node of slot 5. Sends and
// plug-ins without a node are passed over in the same way.
Source VXOSlotManager::FindChannelSlotSource(long channel, long slot) {
  if (!ValidChannel(channel) || !ValidSlot(slot)) return EmptySource();
  const VXOPlugInNodeSlot& cell = Cell(channel, slot);
  if (cell.node != nullptr) return Source(cell.node, cell.chan);
  // Inserting a macro puts no node in fTable, so its output has to be asked of the reference.
  if (Kind(fSlots[size_t(slot)]) == VXOPlugInRef::kGraphMacroRef) {
    Source output = EmptySource();
    fSlots[size_t(slot)]->QueryChannelOutput(channel, output);
    return output;
  }
  for (long t = slot - 1; t >= 0; t--) {
    const VXOPlugInNodeSlot& before = Cell(channel, t);
    if (before.node != nullptr) return Source(before.node, before.chan);
    if (Kind(fSlots[size_t(t)]) == VXOPlugInRef::kGraphMacroRef) {
      Source output = EmptySource();
      fSlots[size_t(t)]->QueryChannelOutput(channel, output);
      return output;
    }
    if (QueryHasConnectedReturn(t)) return ReturnSource(t, channel);
  }
  return ChannelInput(channel);
}

// ---- instantiation

long VXOSlotManager::InstantiatePlugin(VXOPlugInRef* reference, VXOPlugInNode** node) {
  *node = nullptr;
  // InsertPlugin treats this code as a reason to keep the reference, not to drop it.
  if (fGraph == nullptr) return kVXOInvalidGraph;
  VXOPlugInType* type = reference->QueryPlugInType();
  if (type == nullptr) return kVXONoSuchPlugIn;
  VXOPlugIn* plugin = type->CreateUninstantiatedPlugIn();
  if (plugin == nullptr) return kVXONotEnoughMemory;
  long result = type->InstantiateOn(plugin, fGraph->QueryPlugInProcessingHost());
  if (result == kNoDeviceAvailable) result = kVXONoError;
  if (result != kVXONoError) {
    // In a quiet pass the first failure is kept and later ones are ignored. An offline box is not
    // kept at all, so during such a pass it leads to no alert.
    if (!fQuiet)
      VXODisplayVXOError(kInstantiationFailed, int32_t(result));
    else if (fQuietFailure == kVXONoError && result != kVXOBoxIsOffline)
      fQuietFailure = result;  // told once the quiet pass is over
    // No node holds the plug-in yet, so it has to be deleted here; the same goes for a failed
    // CreateNode below.
    plugin->Delete();
    reference->SetIsDisabled(true);
    return result;
  }
  reference->SetIsDisabled(false);
  VXOPlugInNode* made = fGraph->CreateNode(plugin);
  if (made == nullptr) {
    plugin->Delete();
    return kVXONotEnoughMemory;
  }
  plugin->SetPlugInBlockSize(fGraph->QueryBlockSize());
  plugin->SetPlugInSampleRate(fGraph->QuerySampleRate());
  // Every instance made for a reference starts from the same stored settings, which keeps the
  // channels of a multi-mono slot alike.
  if (VXOPlugInSnapshot* snapshot = reference->QueryStoredSnapshot()) plugin->SetParametersFromSnapshot(snapshot);
  plugin->RememberCurrentPresetSelection(reference->GetCurrentPresetSelection());
  *node = made;
  return kVXONoError;
}

// Must run before the slot is emptied: the command is given the reference now in the slot, which
// DeletePluginFromSlot then deletes. For an empty slot that is null. Without an undo manager
// nothing is recorded.
void VXOSlotManager::RecordInsertCommand(long slot) {
  if (KDXUndoManager* undo = QueryMixerUndoManager())
    undo->AddUndoCommand(new KDXInsertPluginCommand(fStrip, slot, fSlots[size_t(slot)]));
}

// The reference belongs to the manager from here on, whatever the result. It is stored on success
// and on kVXOInvalidGraph and deleted on other failures, so a caller must not use it after those.
long VXOSlotManager::InsertPlugin(long slot, VXOPlugInRef* reference) {
  if (!ValidSlot(slot)) {
    delete reference;
    return kVXONotEnoughSlots;
  }
  // Covers emptying a slot that is already empty, too. Without this test, putting a reference back
  // where it is would delete it below and then go on using it.
  if (fSlots[size_t(slot)] == reference) return kVXONoError;
  // Putting the references back into a new graph is no user edit.
  if (!fReinserting && slot >= kFirstUserSlot) RecordInsertCommand(slot);
  // The lock is declared before the batch so that it is released after it: the collected changes
  // are flushed while the graph is still locked.
  GraphLock lock(fGraph);
  VXOGraphChangeBatch batch(fGraph);
  // Rewiring is left out when something new follows, since ConnectSlot at the end does it once for
  // the new contents.
  DeletePluginFromSlot(slot, reference == nullptr);
  if (reference == nullptr) return kVXONoError;

  long result = kVXONoError;
  const long kind = reference->QueryRefType();
  if (kind == VXOPlugInRef::kPlugInRef) {
    VXOPlugInType* type = reference->QueryPlugInType();
    // The smaller side decides. A type with 2 inputs and 1 output on a 2-channel strip gives 1 <
    // 2, so each channel gets an instance; a 2 by 2 type serves both with one. An unknown type
    // takes the single-instance branch, where InstantiatePlugin returns the error code.
    const long narrowest = type != nullptr ? std::min(type->GetNumberOfInputs(), type->GetNumberOfOutputs()) : 0;
    VXOPlugInNode* node = nullptr;
    if (type != nullptr && narrowest < mNumChannels) {
      // One instance per channel, each processing its channel 0.
      for (long c = 0; c < mNumChannels; c++) {
        result = InstantiatePlugin(reference, &node);
        if (result != kVXONoError) {
          // A slot is filled for all channels or for none: if channel 1 fails, the instance
          // already made for channel 0 is removed as well.
          DeleteNodesFromSlot(slot);
          break;
        }
        Cell(c, slot) = {node, 0};
      }
    } else {
      result = InstantiatePlugin(reference, &node);
      if (result == kVXONoError)
        for (long c = 0; c < mNumChannels; c++) Cell(c, slot) = {node, SInt32(c)};
    }
    if (result == kVXONoError && mNumChannels > 0 && Cell(0, slot).node != nullptr)
      new VXOPlugInHardLinker(Cell(0, slot).node->QueryPlugin(), this, slot);  // deletes itself with its plug-in
  }
  // References other than plug-ins skip instantiation and arrive here with kVXONoError. With
  // kVXOInvalidGraph the reference waits in its slot until SetOwningGraph inserts it again.
  if (result == kVXONoError || result == kNoDeviceAvailable || result == kVXOInvalidGraph) {
    fSlots[size_t(slot)] = reference;
    UpdateSlotName(slot);
    // The macro needs its graph before ConnectSlot starts giving it sources and destinations.
    if (kind == VXOPlugInRef::kGraphMacroRef) reference->SetGraph(fGraph);
  } else {
    delete reference;
  }
  // Needed after a failure too: the old contents were removed without rewiring, so the neighbours
  // must be joined across the gap.
  ConnectSlot(slot);
  return result;
}

long VXOSlotManager::InsertPlugin(long slot, long code, bool preferMultiMono) {
  KDXUndoManager* undo = QueryMixerUndoManager();
  // A macro goes in by two insertions, one to empty the slot and one to fill it. The group makes
  // them a single undo step.
  if (undo != nullptr) undo->BeginUndoGroup();
  VXOPlugInRef* reference = nullptr;
  if (code >= 0) {
    reference = new VXOPlugInRef(code, preferMultiMono);
  } else if (code == -2) {
    // The old contents leave the graph before the macro's switch is built in it.
    InsertPlugin(slot, nullptr);
    // When the caller already holds a change batch, the removal just made would still be pending.
    // Closing one level and opening it again lets it take effect if that level is the outermost,
    // and leaves the caller's count as it was.
    if (fGraph != nullptr && fGraph->QueryLocked()) {
      fGraph->FlushChanges();
      fGraph->AccumulateChanges();
    }
    reference = new VXOGraphMacroRef(mNumChannels, mNumChannels, fGraph);
  } else if (code == -3) {
    reference = new VXOSendRef(fStrip, slot);
  } else if (code == -4) {
    reference = new VXOIORef(fStrip, slot);
  }
  // For a code that matches no branch the reference is still null, and this call empties the slot.
  const long result = InsertPlugin(slot, reference);
  if (undo != nullptr) undo->EndUndoGroup();
  return result;
}

long VXOSlotManager::InsertPlugin(long slot, OSType manufacturer, OSType signature, bool preferMultiMono) {
  // Needs no undo group, since this single insertion records at most one command.
  return InsertPlugin(slot, new VXOPlugInRef(manufacturer, signature, preferMultiMono));
}

// An empty slot returns early even when reconnect is true, as no connection has changed. The entry
// is cleared before the reference is deleted, so a query made during its destruction finds an
// empty slot.
void VXOSlotManager::DeletePluginFromSlot(long slot, bool reconnect) {
  if (!ValidSlot(slot) || fSlots[size_t(slot)] == nullptr) return;
  DeleteNodesFromSlot(slot);
  VXOPlugInRef* reference = fSlots[size_t(slot)];
  fSlots[size_t(slot)] = nullptr;
  delete reference;
  if (reconnect) ConnectSlot(slot);
}

void VXOSlotManager::DeleteNodesFromSlot(long slot) {
  if (!ValidSlot(slot)) return;
  GraphLock lock(fGraph);
  for (long c = 0; c < mNumChannels; c++) {
    VXOPlugInNodeSlot& cell = Cell(c, slot);
    // Channel 0 marks the cell that stands for a whole node. A shared node fills the cells {n, 0}
    // and {n, 1} and is removed once; separate instances fill {a, 0} and {b, 0} and are both
    // removed. The cells are cleared in a second loop.
    if (cell.node != nullptr && cell.chan == 0 && fGraph != nullptr) fGraph->RemoveNode(cell.node->QueryPlugin());
  }
  for (long c = 0; c < mNumChannels; c++) Cell(c, slot) = VXOPlugInNodeSlot();
}

// ---- slot contents

void VXOSlotManager::SetSidechainToSource(long slot, const VXOChannelRef* source) {
  VXOPlugInRef* reference = QuerySlotReference(slot);
  if (reference == nullptr) return;
  GraphLock lock(fGraph);
  VXOGraphChangeBatch batch(fGraph);
  reference->SetSidechainSource(source);
  // This also reaches ConnectSlotChannelSidechain for each channel, which connects the new source,
  // or disconnects the input if there is none.
  ConnectSlot(slot);
}

// A shared node receives the same value once per channel. Slots without nodes, such as sends and
// macros, are not affected.
void VXOSlotManager::SetSlotBypass(long slot, bool bypass) {
  if (!ValidSlot(slot)) return;
  for (long c = 0; c < mNumChannels; c++)
    if (VXOPlugInNode* node = Cell(c, slot).node) node->QueryPlugin()->SetMasterBypass(bypass);
}

// The snapshot is not destroyed here and stays with the caller.
void VXOSlotManager::SetPluginParameters(long slot, VXOPlugInSnapshot* snapshot) {
  if (!ValidSlot(slot)) return;
  for (long c = 0; c < mNumChannels; c++)
    if (VXOPlugInNode* node = Cell(c, slot).node) node->QueryPlugin()->SetParametersFromSnapshot(snapshot);
}

// Value i goes to parameter i, so a count of 3 uses the indices 0, 1 and 2, and the caller must
// supply at least that many values. Unlike the broadcasts below, this includes the node of channel
// 0.
void VXOSlotManager::SetParametersForSlot(long slot, long count, const double* values) {
  if (!ValidSlot(slot) || mNumChannels == 0 || Cell(0, slot).node == nullptr || count <= 0) return;
  std::vector<int32_t> indices(static_cast<size_t>(count));
  for (long i = 0; i < count; i++) indices[size_t(i)] = int32_t(i);
  for (long c = 0; c < mNumChannels; c++)
    if (VXOPlugInNode* node = Cell(c, slot).node)
      node->QueryPlugin()->SetParameters(int32_t(count), indices.data(), values);
}

void VXOSlotManager::BroadcastParametersForSlot(long slot, long count, const int32_t* indices, const double* values) {
  if (!ValidSlot(slot) || mNumChannels == 0) return;
  VXOPlugInNode* first = Cell(0, slot).node;
  if (first == nullptr) return;
  // Starts at channel 1, as the instance of channel 0 is taken to have the values already. If one
  // node serves all channels, every row equals the first and nothing is sent.
  for (long c = 1; c < mNumChannels; c++) {
    VXOPlugInNode* node = Cell(c, slot).node;
    if (node != nullptr && node != first) node->QueryPlugin()->SetParameters(int32_t(count), indices, values);
  }
}

void VXOSlotManager::BroadcastParameterForSlot(long slot, long index, double value) {
  if (!ValidSlot(slot) || mNumChannels == 0) return;
  VXOPlugInNode* first = Cell(0, slot).node;
  if (first == nullptr) return;
  for (long c = 1; c < mNumChannels; c++) {
    VXOPlugInNode* node = Cell(c, slot).node;
    if (node != nullptr && node != first) node->QueryPlugin()->SetParameter(int32_t(index), value);
  }
}

// ---- strip input and output

void VXOSlotManager::SetNthInputToStrip(long n, const Source& source) {
  if (!ValidChannel(n)) return;
  Source& input = fInputs[size_t(n)];
  // An unchanged source costs no rewiring.
  if (input.node == source.node && input.chan == source.chan) return;
  input = Source(source.node, source.chan);
  VXOGraphChangeBatch batch(fGraph);
  // Slot 0 is the place to start even if it is empty: ConnectChannelSlot then joins the input to
  // the next slot that holds something, or to the strip output. With both flags false it wires
  // sources and destinations in one go.
  ConnectChannelSlot(n, 0, false, false);
}

void VXOSlotManager::SetNthAutoInputToStrip(long n, VXOChannelRef* reference) {
  if (!ValidChannel(n)) {
    delete reference;
    return;
  }
  // Setting the same reference again must stop here, or it would be deleted and then stored.
  if (fAutoInputs[size_t(n)] == reference) return;
  delete fAutoInputs[size_t(n)];
  fAutoInputs[size_t(n)] = reference;
  VXOGraphChangeBatch batch(fGraph);
  ConnectChannelSlot(n, 0, false, false);
}

void VXOSlotManager::SetNthOutputFromStrip(long n, const Destination& destination) {
  if (!ValidChannel(n)) return;
  fOutputs[size_t(n)] = Destination(destination.node, destination.chan);
  VXOGraphChangeBatch batch(fGraph);
  // An empty last slot still works, because the search for the source runs back along the chain.
  // With no slots the index is -1 and ConnectChannelSlot returns.
  ConnectChannelSlot(n, mNumSlots - 1, false, false);
}

// ---- wiring

void VXOSlotManager::ConnectSlot(long slot) {
  // The flags matter to macros: a macro gets the sources of all its channels before any
  // destination. Plain nodes and empty slots ignore them and are wired fully in both passes.
  for (long c = 0; c < mNumChannels; c++) ConnectChannelSlot(c, slot, true, false);
  for (long c = 0; c < mNumChannels; c++) ConnectChannelSlot(c, slot, false, true);
}

// Wires one channel of a slot to whatever comes before and after it, and works for an empty slot
// as well. The recursion goes to a higher slot each time, so it ends at the last slot at the
// latest.
void VXOSlotManager::ConnectChannelSlot(long channel, long slot, bool sourcesOnly, bool destinationsOnly) {
  if (fGraph == nullptr || !ValidChannel(channel) || !ValidSlot(slot)) return;
  const long c = channel;
  VXOPlugInRef* reference = fSlots[size_t(slot)];
  const long kind = Kind(reference);
  VXOPlugInNode* node = Cell(c, slot).node;
  int32_t nodeChannel = Cell(c, slot).chan;
  const bool hardwareReturn = QueryHasConnectedReturn(slot);
  // A hardware insert has no node in the table. Its return stands in for one, so the slots after
  // it are fed from the graph's static input.
  if (hardwareReturn) {
    node = kVXOPlugInNodeInputPseudoNode;
    nodeChannel = ReturnSource(slot, c).chan;
  }
  // The send is connected even if no return is wired; the slot then passes the signal on in the
  // branch for slots without a node.
  if (kind == VXOPlugInRef::kIORef) static_cast<VXOIORef*>(reference)->ConnectSend();
  ConnectSlotChannelSidechain(c, slot);

  // What feeds the slot: the nearest slot before it that changes the signal.
  bool upstream = false;
  Source up = EmptySource();
  VXOPlugInRef* upstreamMacro = nullptr;
  // With a plug-in in slot 4 and a send in slot 5, the search from slot 6 finds no node at 5 and
  // takes the one at 4. A macro is remembered separately, since it has to be told what it feeds.
  for (long t = slot - 1; t >= 0 && !upstream; t--) {
    VXOPlugInRef* before = fSlots[size_t(t)];
    if (before == nullptr) continue;
    if (Cell(c, t).node != nullptr) {
      up = Source(Cell(c, t).node, Cell(c, t).chan);
      upstream = true;
    } else if (before->QueryRefType() == VXOPlugInRef::kGraphMacroRef) {
      before->QueryChannelOutput(c, up);
      upstreamMacro = before;
      upstream = true;
    } else if (QueryHasConnectedReturn(t)) {
      up = ReturnSource(t, c);
      upstream = true;
    }
  }
  const Source from = upstream ? up : ChannelInput(c);

  // What the slot feeds: the next slot holding something. One without a
  // node of its own is wired after this one, with the same flags.
  long next = -1;
  // Counts any reference, with or without a node. With plug-ins in slots 4 and 6 and a send in 5,
  // wiring slot 4 carries on to 5; that call finds 4 behind it and 6 ahead and connects the two.
  for (long t = slot + 1; t < mNumSlots && next < 0; t++)
    if (fSlots[size_t(t)] != nullptr) next = t;
  const bool nextNode = next >= 0 && Cell(c, next).node != nullptr;
  const Destination into = nextNode ? Destination(Cell(c, next).node, Cell(c, next).chan) : EmptyDestination();
  const bool carryOn = next >= 0 && !nextNode;

  if (kind == VXOPlugInRef::kGraphMacroRef) {
    if (!(destinationsOnly && !sourcesOnly)) {
      reference->SetNthSource(c, from);
      // In the pass for sources, macros further down are reached through the slots between, and no
      // destination is touched yet.
      if (sourcesOnly && !destinationsOnly) {
        if (carryOn) ConnectChannelSlot(c, next, sourcesOnly, destinationsOnly);
        return;
      }
    }
    if (nextNode) {
      reference->SetNthDestination(c, into);
    } else if (carryOn) {
      ConnectChannelSlot(c, next, sourcesOnly, destinationsOnly);
    } else {
      // Nothing follows, so the macro feeds the strip output, and its output becomes what
      // QueryNthSourceFromSlots reports for the channel.
      reference->SetNthDestination(c, fOutputs[size_t(c)]);
      Source output = EmptySource();
      reference->QueryChannelOutput(c, output);
      fOutputSources[size_t(c)] = output;
    }
    return;
  }

  if (node == nullptr) {
    // Nothing of its own in the slot: the signal passes straight on.
    if (kind == VXOPlugInRef::kSendRef) {
      // The signal arriving at the send may have changed, so its strip wires its own slots again.
      // The pointer is tested before anything is called on it.
      VXOAbstractChannelStrip* sendStrip = static_cast<VXOSendRef*>(reference)->QuerySendStrip();
      if (VXOAbstractChannelStrip::QueryIsValid(sendStrip)) sendStrip->RefreshSlotConnections();
    }
    if (nextNode) {
      fGraph->Connect(from, into);
    } else if (carryOn) {
      ConnectChannelSlot(c, next, sourcesOnly, destinationsOnly);
    } else {
      // The end of the chain. On a strip without contents this joins the strip input directly to
      // the strip output.
      fGraph->Connect(from, fOutputs[size_t(c)]);
      fOutputSources[size_t(c)] = from;
    }
    return;
  }

  // A node, or a hardware return coming in as a static input, which is no
  // destination: the insert's input side is its send.
  const Source out(node, nodeChannel);
  if (!hardwareReturn) fGraph->Connect(from, Destination(node, nodeChannel));
  if (nextNode) {
    fGraph->Connect(out, into);
  } else if (!carryOn) {
    fGraph->Connect(out, fOutputs[size_t(c)]);
    fOutputSources[size_t(c)] = out;
  }
  // The graph connection alone does not inform the macro, so it is given its new destination as
  // well.
  if (upstreamMacro != nullptr && !hardwareReturn) upstreamMacro->SetNthDestination(c, Destination(node, nodeChannel));
  // A following slot without a node leaves this node's output unconnected so far. The call for
  // that slot finds this node as its source and makes the connection, including the one to the
  // strip output.
  if (carryOn) ConnectChannelSlot(c, next, sourcesOnly, destinationsOnly);
}

void VXOSlotManager::ConnectSlotOutput(long slot, VXOOutputPath& outputPath, VXOGraphSourceNameRef* nameRef) {
  if (fGraph == nullptr) {
    delete nameRef;
    return;
  }
  // The strip is checked before its parameter is read, and one value serves all channels of the
  // call.
  const bool record = VXOAbstractChannelStrip::QueryIsValid(fStrip) &&
                      fStrip->QueryParameter(VXOAbstractChannelStrip::kRecordEnableParameter) != 0.0;
  for (long c = 0; c < mNumChannels; c++) {
    const Destination destination = outputPath.QueryDestination(c);
    fGraph->Connect(FindChannelSlotSource(c, slot), destination);
    const int32_t output = destination.chan;
    // A name and a record flag belong to a static output of the graph that exists. Another
    // destination, such as a node, gets its connection and nothing more.
    if (destination.node != kVXOPlugInNodeOutputPseudoNode || output < 0 || output >= fGraph->QueryNumStaticOutputs())
      continue;
    if (nameRef != nullptr) {
      // Every output gets a copy of its own, as each carries a different channel index. The
      // original serves as the pattern and is deleted at the end.
      VXOGraphSourceNameRef* name = nameRef->clone();
      name->SetChannelIndex(int32_t(c));
      fGraph->SetStaticOutputSourceNameRef(output, name);
    }
    fGraph->SetRecordEnable(output, record);
  }
  delete nameRef;
}

void VXOSlotManager::ConnectSlotOutput(long slot, VXOOutputPath& outputPath, bool isPreInsert) {
  // The new name reference needs no clean-up here: the overload called deletes it, with or without
  // a graph.
  ConnectSlotOutput(slot, outputPath, new VXOStripSourceNameRef(fStrip, 0, isPreInsert));
}

void VXOSlotManager::ConnectSlotChannelSidechain(long channel, long slot) {
  if (fGraph == nullptr || !ValidChannel(channel) || !ValidSlot(slot)) return;
  VXOPlugInNode* node = Cell(channel, slot).node;
  if (node == nullptr || !node->QueryHasSidechainInput()) return;
  const int32_t input = node->QuerySidechainInput();
  // The same source feeds the sidechain of every channel's node. Without a source the input is
  // disconnected, so that one set earlier does not keep playing into it.
  if (VXOChannelRef* source = QuerySidechainSource(slot))
    fGraph->Connect(source->QueryGraphSource(0), Destination(node, input));
  else
    fGraph->Disconnect(Destination(node, input));
}

// ---- names, sends, busses

void VXOSlotManager::SetName(const KDXString& name) {
  // The slot names contain the strip name, so they are built again for every filled slot.
  fName = name;
  for (long s = 0; s < mNumSlots; s++) UpdateSlotName(s);
}

void VXOSlotManager::UpdateSlotName(long slot) {
  VXOPlugInRef* reference = QuerySlotReference(slot);
  if (reference == nullptr) return;
  char number[32];
  // User slots count from 1: on a strip named "Bass", slot 4 becomes "Bass: Insert 1" and slot 13
  // "Bass: Insert 10".
  std::snprintf(number, sizeof number, ": Insert %ld", slot - 3);
  reference->SetInsertName(fName + number);
}

void VXOSlotManager::SetSendStripColors(const RGBColor& colour) {
  for (VXOPlugInRef* reference : fSlots)
    if (Kind(reference) == VXOPlugInRef::kSendRef) static_cast<VXOSendRef*>(reference)->SetColor(colour);
}

void VXOSlotManager::UpdateStripGain() {
  for (VXOPlugInRef* reference : fSlots)
    if (Kind(reference) == VXOPlugInRef::kSendRef) static_cast<VXOSendRef*>(reference)->UpdateStripGain();
}

// Wires each slot that holds a send again, going from the last slot to the first.
void VXOSlotManager::RefreshLastSend() {
  for (long s = mNumSlots - 1; s >= 0; s--)
    if (Kind(fSlots[size_t(s)]) == VXOPlugInRef::kSendRef) ConnectSlot(s);
}

void VXOSlotManager::InvalidateBus(VXOMixerBus* bus) {
  for (long s = 0; s < mNumSlots; s++) {
    VXOPlugInRef* reference = fSlots[size_t(s)];
    const long kind = Kind(reference);
    if (kind == VXOPlugInRef::kPlugInRef) {
      VXOChannelRef* sidechain = reference->QuerySidechainSource();
      // The type is tested first, so the bus pointer is compared only for a source that is a mix
      // bus.
      if (sidechain != nullptr && sidechain->mType == VXOChannelRef::kMixBus && sidechain->mMixBus == bus)
        reference->SetSidechainSource(nullptr);
    } else if (kind == VXOPlugInRef::kSendRef && static_cast<VXOSendRef*>(reference)->QueryTargetBus() == bus) {
      // Going through InsertPlugin closes the gap in the chain and, for a user slot, records an
      // undo step.
      InsertPlugin(s, nullptr);
    }
  }
}

// ---- moving and resizing

void VXOSlotManager::SetOwningGraph(VXOPlugInGraphBase* graph) {
  if (graph == fGraph) return;
  if (fGraph != nullptr) {
    GraphLock lock(fGraph);
    VXOGraphChangeBatch batch(fGraph);
    for (long s = 0; s < mNumSlots; s++) {
      VXOPlugInRef* reference = fSlots[size_t(s)];
      if (reference == nullptr) continue;
      if (VXOPlugInNode* node = mNumChannels > 0 ? Cell(0, s).node : nullptr) {
        // Taken before the nodes go, from the instance of channel 0. In the new graph
        // InstantiatePlugin gives it to every instance of the slot, so all channels continue with
        // the settings of channel 0.
        reference->SetStoredSnapshot(node->QueryPlugin()->QueryParameterSnapshot());
        DeleteNodesFromSlot(s);
      }
      // A macro's nodes leave the graph with the strip; it runs again where
      // the strip goes.
      if (reference->QueryRefType() == VXOPlugInRef::kGraphMacroRef) reference->SetGraph(nullptr);
    }
  }
  fGraph = graph;
  // With no new graph the references stay in their slots, holding their settings, until a later
  // call supplies one.
  if (fGraph == nullptr) return;
  fQuiet = true;
  fReinserting = true;
  {
    // One batch around all insertions, so the graph recompiles once for the chain and not once per
    // slot.
    VXOGraphChangeBatch batch(fGraph);
    bool any = false;
    for (long s = 0; s < mNumSlots; s++) {
      VXOPlugInRef* reference = fSlots[size_t(s)];
      if (reference == nullptr) continue;
      any = true;
      // The entry must be empty before the insertion: otherwise InsertPlugin would see the same
      // reference in place and return without making any nodes.
      fSlots[size_t(s)] = nullptr;
      InsertPlugin(s, reference);
    }
    // On a strip without contents no insertion has done any wiring, so the input is joined to the
    // output here.
    if (!any) ConnectSlot(0);
  }
  fQuiet = false;
  fReinserting = false;
  // A stored plug-in the host cannot take is not dropped unseen: the first
  // such failure of the pass is told, once.
  if (fQuietFailure != kVXONoError) {
    // Cleared before the alert is shown, so that the next pass starts without an old failure.
    const long failure = fQuietFailure;
    fQuietFailure = kVXONoError;
    VXODisplayVXOError(kInstantiationFailed, int32_t(failure));
  }
}

void VXOSlotManager::SetChannelWidth(long width) {
  // Widths outside 1 to 8 are ignored and leave the strip as it is.
  if (width == mNumChannels || width < 1 || width > kMaxChannels) return;
  GraphLock lock(fGraph);
  const long old = mNumChannels;
  fInputs.resize(size_t(width), EmptySource());
  fOutputs.resize(size_t(width), EmptyDestination());
  fOutputSources.resize(size_t(width), EmptySource());
  if (width > old) {
    fTable.resize(size_t(width), std::vector<VXOPlugInNodeSlot>(size_t(mNumSlots)));
    fAutoInputs.resize(size_t(width), nullptr);
    for (long s = 0; s < mNumSlots; s++) {
      VXOPlugInRef* reference = fSlots[size_t(s)];
      VXOPlugInNode* first = old > 0 ? Cell(0, s).node : nullptr;
      if (Kind(reference) != VXOPlugInRef::kPlugInRef || first == nullptr) continue;
      VXOPlugIn* model = first->QueryPlugin();
      // Taken from the running plug-in, since the snapshot stored in the reference may be older.
      // InstantiatePlugin applies the stored one first; the current settings then replace it.
      VXOPlugInSnapshot* snapshot = model->QueryParameterSnapshot();
      const KDXHierarchicalParamPopupSelection selection = model->GetCurrentPresetSelection();
      reference->RememberCurrentPresetSelection(selection);
      for (long c = old; c < width; c++) {
        VXOPlugInNode* node = nullptr;
        // If an instance cannot be made, the cell stays empty and that channel passes through the
        // slot unchanged.
        if (InstantiatePlugin(reference, &node) != kVXONoError || node == nullptr) continue;
        // A new channel gets its own instance even where one node serves the old ones. Going from
        // 2 to 4 channels turns {n, 0}, {n, 1} into {n, 0}, {n, 1}, {a, 0}, {b, 0}.
        Cell(c, s) = {node, 0};
        if (snapshot != nullptr) node->QueryPlugin()->SetParametersFromSnapshot(snapshot);
        node->QueryPlugin()->RememberCurrentPresetSelection(selection);
      }
      VXOPlugInSnapshot::Destroy(snapshot);
    }
    // Raised once the new cells are filled, so that the ConnectSlot calls after it include the new
    // channels.
    mNumChannels = width;
    for (long s = 0; s < mNumSlots; s++)
      if (fSlots[size_t(s)] != nullptr) ConnectSlot(s);
  } else {
    // The dropped channels are emptied while the table still has their rows; shrinking the lists
    // first would lose the pointers. A shared node stays in the graph, because its cell with
    // channel 0 belongs to strip channel 0, which a width of at least 1 keeps.
    for (long c = width; c < old; c++) {
      delete fAutoInputs[size_t(c)];
      fAutoInputs[size_t(c)] = nullptr;
      for (long s = 0; s < mNumSlots; s++) {
        VXOPlugInNodeSlot& cell = Cell(c, s);
        if (cell.node != nullptr && cell.chan == 0 && fGraph != nullptr) fGraph->RemoveNode(cell.node->QueryPlugin());
        cell = VXOPlugInNodeSlot();
      }
    }
    mNumChannels = width;
    fTable.resize(size_t(width));
    fAutoInputs.resize(size_t(width));
  }
  // The wiring for a narrower strip. For a wider one it also joins input and output of the new
  // channels when all slots are empty.
  ConnectSlot(0);
}

// ---- archive

namespace {
// An endpoint tuple of the DSP layout: its node is only ever a reference
// to one its graph's archive holds, so that a node written whole here
// (which would have no owner) reads as none.
struct TupleOfLayout {
  VXOPlugInNode* node = nullptr;
  int32_t chan = -1;
};
}  // namespace

template <>
struct QVVectorElement<TupleOfLayout> {
  static constexpr UInt32 kSize = 12;
  static void Archive(QVArchiver& archiver, TupleOfLayout& tuple) {
    // The channel passes through a long in both directions, so the same lines read and write it.
    long chan = tuple.chan;
    archiver.ArchiveObject("node", tuple.node, false);
    archiver.Archive("chan", chan);
    tuple.chan = int32_t(chan);
  }
};

namespace {
template <class Tuple>
void ArchiveLayoutTuples(QVArchiver* archiver, const char* key, std::vector<Tuple>& tuples, long count) {
  std::vector<TupleOfLayout> layout;
  for (const Tuple& t : tuples) layout.push_back({t.node, t.chan});
  archiver->ArchiveVector(key, layout);
  if (!archiver->QueryIsUnarchiving()) return;
  // The loop below writes into a list already sized to count, so a longer vector would run past
  // its end and a shorter one would leave entries unset.
  if (long(layout.size()) != count) throw QVArchiver::malformedArchive();
  for (size_t c = 0; c < layout.size(); c++) tuples[c] = Tuple(layout[c].node, layout[c].chan);
}

// A node of the layout counts only as a live node of the graph read.
bool IsNodeOf(VXOPlugInNode* node, VXOPlugInGraphBase* graph) {
  // Validity is tested before the node is asked for its graph. Without a graph the answer is false
  // for every node.
  return graph != nullptr && VXOPlugInNode::IsValidObject(node) && node->QueryGraph() == graph;
}
}  // namespace

// One routine reads and writes, so the order of the calls is the format: channel count, automatic
// inputs, slot count, references with their snapshots, then the optional layout. Moving an item
// would break the reading of existing archives.
void VXOSlotManager::ArchiveWith(QVArchiver* archiver, long version) {
  const bool reading = archiver->QueryIsUnarchiving();
  char key[40];
  long channels = mNumChannels;
  archiver->Archive("mNumChannels", channels);
  if (reading) {
    // The counts size every list: bounded before anything is made, and the
    // lists kept in step with them as the items come in.
    if (channels < 1 || channels > kMaxChannels) throw QVArchiver::malformedArchive();
    // Must come before the new counts are set, because emptying the slots works with the old ones.
    Reset();
    mNumChannels = channels;
    mNumSlots = 0;
    InitLists();
  }
  for (long c = 0; c < mNumChannels; c++) {
    std::snprintf(key, sizeof key, "mAutoInputsToStrip[%ld]", c);
    archiver->ArchiveOwnedObject(key, fAutoInputs[size_t(c)]);
  }
  long slots = mNumSlots;
  archiver->Archive("mNumSlots", slots);
  if (reading) {
    if (slots != kNumStripSlots) throw QVArchiver::malformedArchive();
    mNumSlots = slots;
    InitLists();
  }
  for (long s = 0; s < mNumSlots; s++) {
    std::snprintf(key, sizeof key, "%ld", s);
    // An alias of the list entry, so a reference that is read lands directly in its slot.
    VXOPlugInRef*& reference = fSlots[size_t(s)];
    if (!reading) {
      VXOPlugInNode* node = mNumChannels > 0 ? Cell(0, s).node : nullptr;
      // The running plug-in knows the current preset selection, so it is copied into the reference
      // before that is written.
      if (node != nullptr && reference != nullptr)
        reference->RememberCurrentPresetSelection(node->QueryPlugin()->GetCurrentPresetSelection());
      archiver->ArchiveObject(key, reference, true);
      if (reference == nullptr) continue;
      VXOPlugInSnapshot* snapshot = node != nullptr ? node->QueryPlugin()->QueryParameterSnapshot()
                                                    : reference->QueryStoredSnapshot();
      archiver->Archive("snapshot", snapshot);
      // A snapshot taken from a running plug-in is temporary and destroyed here. The stored one
      // still belongs to the reference and must be left alone.
      if (node != nullptr) VXOPlugInSnapshot::Destroy(snapshot);
      continue;
    }
    archiver->ArchiveOwnedObject(key, reference);
    if (reference == nullptr) continue;
    // Older archives have no snapshot beside the reference.
    QVStream* stream = archiver->QueryStream();
    // If the read fails part of the way, the stream goes back to this position, and the bytes are
    // read as the next item instead.
    const long start = stream->GetPosition();
    VXOPlugInSnapshot* snapshot = nullptr;
    try {
      archiver->Archive("snapshot", snapshot);
    } catch (const QVArchiver::exception&) {
      snapshot = nullptr;
      stream->SetPosition(start);
    } catch (const notEnoughBytes&) {
      snapshot = nullptr;
      stream->SetPosition(start);
    }
    // Null if none was found. InstantiatePlugin applies the snapshot when the manager is given a
    // graph.
    reference->SetStoredSnapshot(snapshot);
  }

  // An archive without layout data ends here, with the references restored and the table still
  // empty.
  if (version < 1 || !QueryArchiveIncluesDSPLayoutData(archiver)) return;
  for (long c = 0; c < mNumChannels; c++) {
    for (long s = 0; s < mNumSlots; s++) {
      VXOPlugInNodeSlot& cell = Cell(c, s);
      // Nodes belong to their graph, whose host's archive holds them: only
      // references to them are taken here.
      archiver->ArchiveObject("node", cell.node, false);
      long chan = cell.chan;
      archiver->Archive("chan", chan);
      cell.chan = SInt32(chan);
    }
  }
  ArchiveLayoutTuples(archiver, "inputs", fInputs, mNumChannels);
  ArchiveLayoutTuples(archiver, "outputs", fOutputs, mNumChannels);
  ArchiveLayoutTuples(archiver, "outputSources", fOutputSources, mNumChannels);
  VXOArchiveStripField(archiver, "strip", fStrip);
  if (!reading) {
    archiver->ArchiveObject("graph", fGraph, true);
    return;
  }
  // Only a reference to a graph read before, for the same reason.
  VXOPlugInGraphBase* graph = nullptr;
  archiver->ArchiveObject("graph", graph, false);
  fGraph = graph;
  // Runs after fGraph is set, since IsNodeOf compares against it. A cell naming a node of another
  // graph, or a dead one, becomes empty.
  for (auto& row : fTable)
    for (VXOPlugInNodeSlot& cell : row)
      if (cell.node != nullptr && !IsNodeOf(cell.node, fGraph)) cell = VXOPlugInNodeSlot();
  // The pseudo node is a marker for the graph's own inputs and not a node object, so it is let
  // through without asking IsNodeOf, which would reject it.
  for (Source& t : fInputs)
    if (t.node != kVXOPlugInNodeInputPseudoNode && !IsNodeOf(t.node, fGraph)) t = EmptySource();
  for (Source& t : fOutputSources)
    if (t.node != kVXOPlugInNodeInputPseudoNode && !IsNodeOf(t.node, fGraph)) t = EmptySource();
  for (Destination& t : fOutputs)
    if (t.node != kVXOPlugInNodeOutputPseudoNode && !IsNodeOf(t.node, fGraph)) t = EmptyDestination();
}

// With both counts at 0 every channel and slot is out of range, so queries answer none until
// ArchiveWith has read the real counts.
VXOSlotManager* VXOSlotManager_Factory() { return new VXOSlotManager(nullptr, 0, 0); }
