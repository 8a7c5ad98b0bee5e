/*
 * Captures what one insert slot holds when constructed and rebuilds it when performed. The
 * constructor fills only the fields that belong to the slot's kind, and Perform switches on the
 * same kind to put them back through the strip. A send needs a step in between: InvalidateObjects
 * has to run after construction and before the slot change, because it turns the send strip's
 * pointer into the tag that Perform insists on. Retarget replaces the stored pointers when one
 * object gives way to another.
 */
#include "model/KDXInsertPluginCommand.h"

#include <cstdint>
#include <cstdio>

#include "framework/QVStream.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"

namespace {
// fSlot counts the slot manager's slots, while the strip's Nth-insert calls count from this one:
// slot 6 is insert 2.
constexpr long kFirstInsertSlot = 4;

// An undo tag: odd, so never an object's address.
bool IsTag(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1u) != 0; }

// The replacement must be a T or a tag, since the cast from void* checks nothing.
template <typename T>
void Swap(T*& field, void* old, void* replacement) {
  if (field == old) field = static_cast<T*>(replacement);
}
}  // namespace

KDXInsertPluginCommand::KDXInsertPluginCommand(VXOAbstractChannelStrip* strip, long slot, VXOPlugInRef* content)
    : KDXCommand(strip), fStrip(strip), fSlot(SInt32(slot)), fSlotWasEmpty(content == nullptr) {
  // An empty slot leaves fKind at -1; Perform tests fSlotWasEmpty before it looks at the kind.
  if (content == nullptr) return;
  fKind = SInt32(content->QueryRefType());
  content->QueryDescription(fDescription);
  switch (fKind) {
    case VXOPlugInRef::kPlugInRef: {
      if (VXOPlugInType* type = content->QueryPlugInType()) fTypeNumber = type->QueryPluginTypeNumber();
      // The parameters come from the live plug-in in the slot, not from the reference. With no
      // valid strip, node or plug-in the snapshot stays null and Perform restores the type alone.
      VXOSlotManager* slots = VXOAbstractChannelStrip::QueryIsValid(strip) ? strip->QueryInserts() : nullptr;
      VXOPlugInNode* node = slots != nullptr ? slots->QuerySlot(0, slot) : nullptr;
      if (node != nullptr && node->QueryPlugin() != nullptr) fSnapshot = node->QueryPlugin()->QueryParameterSnapshot();
      break;
    }
    case VXOPlugInRef::kGraphMacroRef:
      fMacroContents = std::make_unique<QVMemoryStream>(0);
      content->WriteTo(*fMacroContents);
      break;
    case VXOPlugInRef::kSendRef: {
      auto* send = static_cast<VXOSendRef*>(content);
      fSendBus = send->QueryTargetBus();
      // Without a bus and a live strip fSendStrip stays null, and Perform then skips the send.
      if (fSendBus != nullptr && VXOAbstractChannelStrip::QueryIsValid(send->QuerySendStrip())) {
        fSendStrip = send->QuerySendStrip();
        for (long i = 0; i < kNumSendParameters; i++) fSendParameters[i] = fSendStrip->QueryParameter(i);
      }
      break;
    }
    default:
      break;
  }
}

KDXInsertPluginCommand::~KDXInsertPluginCommand() { VXOPlugInSnapshot::Destroy(fSnapshot); }

void KDXInsertPluginCommand::InvalidateObjects(KDXUndoManager* manager) {
  if (manager == nullptr || fSendStrip == nullptr || IsTag(fSendStrip)) return;
  // The slot change that follows deletes the send strip; every recorded
  // step that names it (this one too) waits for its successor instead.
  auto* tag = reinterpret_cast<VXOAbstractChannelStrip*>(intptr_t(manager->CreateTag()));
  manager->Retarget(fSendStrip, tag);
  // Set here as well, so that this command carries the tag even if the manager does not reach it.
  fSendStrip = tag;
}

void KDXInsertPluginCommand::Perform(KDXUndoManager* manager) {
  if (IsTag(fStrip) || !VXOAbstractChannelStrip::QueryIsValid(fStrip)) return;
  const long n = fSlot - kFirstInsertSlot;
  if (fSlotWasEmpty) {
    // Type index -1 restores the empty slot; below, -2 asks for a macro, -3 for a send and -4 for
    // a kIORef.
    fStrip->SetNthInsertToPluginTypeIndex(n, -1);
    return;
  }
  switch (fKind) {
    case VXOPlugInRef::kPlugInRef:
      fStrip->SetNthInsertToPluginTypeIndex(n, fTypeNumber);
      // Parameters can follow only once the plug-in is in place, and the slot manager takes fSlot,
      // not n.
      if (fSnapshot != nullptr && fStrip->QueryInserts() != nullptr)
        fStrip->QueryInserts()->SetPluginParameters(fSlot, fSnapshot);
      break;
    case VXOPlugInRef::kGraphMacroRef: {
      fStrip->SetNthInsertToPluginTypeIndex(n, -2);
      VXOPlugInRef* ref = fStrip->QueryPluginRefForNthInsert(n);
      if (ref != nullptr && ref->QueryRefType() == VXOPlugInRef::kGraphMacroRef && fMacroContents != nullptr) {
        // Rewound each time, since the constructor's write and an earlier Perform both move the
        // position.
        fMacroContents->SetPosition(0);
        ref->ReadFrom(*fMacroContents);
        ref->SetDescription(fDescription);
      }
      break;
    }
    case VXOPlugInRef::kSendRef: {
      // The tag shows that the old send strip was given up and holds the place for the new one. A
      // pointer that is no tag, or a bus that has become one, ends the step before the slot is
      // touched.
      if (fSendBus == nullptr || IsTag(fSendBus) || fSendStrip == nullptr || !IsTag(fSendStrip)) break;
      fStrip->SetNthInsertToPluginTypeIndex(n, -3);
      VXOPlugInRef* ref = fStrip->QueryPluginRefForNthInsert(n);
      VXOAbstractChannelStrip* made = nullptr;
      if (ref != nullptr && ref->QueryRefType() == VXOPlugInRef::kSendRef) {
        auto* send = static_cast<VXOSendRef*>(ref);
        // Setting the bus belongs to this step and must not record another; the two calls must
        // stay paired.
        if (manager != nullptr) manager->DisableAddingCommands();
        send->SetTargetBus(fSendBus);
        if (manager != nullptr) manager->EnableAddingCommands();
        made = send->QuerySendStrip();
      }
      // Steps waiting on the tag now name the new send strip, or null if none was made.
      if (manager != nullptr) manager->Retarget(fSendStrip, made);
      if (VXOAbstractChannelStrip::QueryIsValid(made))
        for (long i = 0; i < kNumSendParameters; i++) made->SetParameter(i, fSendParameters[i]);
      break;
    }
    case VXOPlugInRef::kIORef:
      fStrip->SetNthInsertToPluginTypeIndex(n, -4);
      break;
    default:
      break;
  }
}

void KDXInsertPluginCommand::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  Swap(fStrip, old, replacement);
  Swap(fSendBus, old, replacement);
  Swap(fSendStrip, old, replacement);
}

void KDXInsertPluginCommand::QueryMenuDescription(KDXString& description) {
  // The text names the change being undone, so a slot that was empty reads "Insert" although
  // performing the step clears it.
  description = fSlotWasEmpty ? "Insert Plugin" : "Remove Plugin";
}

void KDXInsertPluginCommand::QueryRedoMenuDescription(KDXString& description) {
  description = fSlotWasEmpty ? "Remove Plugin" : "Insert Plugin";
}

void KDXInsertPluginCommand::Print() {
  std::fprintf(stderr, "KDXInsertPluginCommand object:%p\n", fDirectObject);
}
