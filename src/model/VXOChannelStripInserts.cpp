// A strip's operations on its user inserts (slot n + 4 is insert n): what
// goes into an insert, sends to a bus, side-chain sources, what a deleted
// bus leaves behind, and the re-wiring of side chains and sends.
#include "framework/KDXUndoManager.h"
#include "model/KDXInsertPluginCommand.h"
#include "model/KDXSetStripSourceCommand.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOIORef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"

namespace {
// Slots 0 to 3 belong to the strip's character; insert 0 is therefore slot 4 and insert 2 is slot
// 6.
constexpr long kFirstInsertSlot = 4;
}  // namespace

// Returns what the slot manager reports for the insertion, or 0 when the strip has no slot
// manager.
long VXOAbstractChannelStrip::SetNthInsertToPluginTypeIndex(long n, long code) {
  if (mInserts == nullptr) return 0;
  // Held until return, so the insertion and the output routing that follows it belong to the same
  // batch.
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  const long result = mInserts->InsertPlugin(n + kFirstInsertSlot, code, false);
  DoSetNthInsert(n, code);
  // Runs after the insertion so that the routing is worked out from the slots as they now stand.
  RefreshOutputRouting();
  return result;
}

// Records one command for each filled user insert, then one for each of the two direct outs. The
// character slots are left out, and the direct outs are recorded even without a slot manager.
void VXOAbstractChannelStrip::AddUndoCommandsForInserts() {
  KDXUndoManager* undo = QueryMixerUndoManager();
  if (undo == nullptr) return;
  if (mInserts != nullptr)
    for (long s = kFirstInsertSlot; s < mInserts->QueryNumSlots(); s++)
      if (VXOPlugInRef* ref = mInserts->QuerySlotReference(s)) undo->AddUndoCommand(new KDXInsertPluginCommand(this, s, ref));
  undo->AddUndoCommand(new KDXSetStripDirectOutCommand(this, 0));
  undo->AddUndoCommand(new KDXSetStripDirectOutCommand(this, 1));
}

void VXOAbstractChannelStrip::SetNthInsertToSendToBus(long n, long busIndex) {
  KDXUndoManager* undo = QueryMixerUndoManager();
  // Opened before the checks and closed after them on every path, so a refused bus still leaves
  // begin and end paired.
  if (undo != nullptr) undo->BeginUndoGroup();
  VXOMixerBus* bus = mInserts != nullptr && mOwner != nullptr ? mOwner->QueryNthBus(busIndex) : nullptr;
  // The bus decides whether this strip may feed it; on refusal the insert keeps its present
  // content.
  if (bus != nullptr && bus->QueryStripCanBeAssigned(this)) {
    VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
    // Code -3 asks for a send. The slot is read back and its type tested before the cast below,
    // because the reference there need not be a send if the insertion did not take.
    mInserts->InsertPlugin(n + kFirstInsertSlot, -3L, false);
    VXOPlugInRef* ref = mInserts->QuerySlotReference(n + kFirstInsertSlot);
    if (ref != nullptr && ref->QueryRefType() == VXOPlugInRef::kSendRef) {
      // The send's target is part of the insert step, not one of its own.
      if (undo != nullptr) undo->DisableAddingCommands();
      static_cast<VXOSendRef*>(ref)->SetTargetBus(bus);
      // Must pair with the disable call above; an early exit between them would leave the undo
      // manager ignoring later commands.
      if (undo != nullptr) undo->EnableAddingCommands();
    }
  }
  if (undo != nullptr) undo->EndUndoGroup();
}

void VXOAbstractChannelStrip::SetNthInsertSidechainToSource(long n, const VXOChannelRef* source) {
  if (mInserts == nullptr) return;
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  mInserts->SetSidechainToSource(n + kFirstInsertSlot, source);
}

VXOChannelRef* VXOAbstractChannelStrip::QueryNthInsertSidechainSource(long n) const {
  return mInserts != nullptr ? mInserts->QuerySidechainSource(n + kFirstInsertSlot) : nullptr;
}

VXOPlugInRef* VXOAbstractChannelStrip::QueryPluginRefForNthInsert(long n) const {
  return mInserts != nullptr ? mInserts->QuerySlotReference(n + kFirstInsertSlot) : nullptr;
}

VXOPlugInNode* VXOAbstractChannelStrip::QueryPluginNodeForNthInsert(long n) const {
  return mInserts != nullptr ? mInserts->QuerySlot(0, n + kFirstInsertSlot) : nullptr;
}

// The answer comes from the graph that owns the slots, so a strip without a slot manager or graph
// supports no type.
bool VXOAbstractChannelStrip::QuerySupportsPlugInType(VXOPlugInType* type) const {
  VXOPlugInGraphBase* graph = mInserts != nullptr ? mInserts->QueryOwningGraph() : nullptr;
  return graph != nullptr && graph->QuerySupportsPlugInType(type);
}

void VXOAbstractChannelStrip::InvalidateBus(VXOMixerBus* bus) {
  if (mInserts != nullptr) mInserts->InvalidateBus(bus);
}

void VXOAbstractChannelStrip::RefreshSidechains() {
  if (mInserts == nullptr) return;
  // One batch spans every slot and channel pair, so the graph is not updated separately for each
  // reconnected side chain.
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  // Every slot, the last one too: a side chain there is as much the
  // strip's as any other.
  for (long s = 0; s < mInserts->QueryNumSlots(); s++)
    for (long c = 0; c < mInserts->QueryNumChannels(); c++) mInserts->ConnectSlotChannelSidechain(c, s);
}

void VXOAbstractChannelStrip::RefreshLastSend() {
  if (mInserts == nullptr) return;
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  mInserts->RefreshLastSend();
}

// Writes channel only when it returns true; on false the caller's variable is untouched and must
// not be read as a result.
bool IsIORefWithConnectedReturn(VXOPlugInRef* ref, long& channel) {
  if (ref == nullptr || ref->QueryRefType() != VXOPlugInRef::kIORef) return false;
  auto* io = static_cast<VXOIORef*>(ref);
  // A return number of -1 means no return is chosen. A bypassed reference is turned down as well,
  // even if its return is set.
  if (io->QueryReturnChannelNumber() == -1 || io->QueryMasterBypass()) return false;
  // Hands out the input node's channel number, which is a different query from the return number
  // tested above.
  channel = io->QueryReturnInputNodeChannelNumber();
  return true;
}
