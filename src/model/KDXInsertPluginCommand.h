// The undo command a slot change records before it happens: it keeps what
// the slot held (the kind and, by kind, the plug-in's type number and
// parameter snapshot, the macro's contents and description, or the send's
// target bus, send strip and that strip's parameters) and puts it back
// when performed. The send strip is deleted by the change that follows, so
// recording swaps it for an undo tag the re-created send strip takes over.
// Main thread only.
#pragma once

#include <memory>

#include "framework/KDXString.h"
#include "framework/KDXUndoManager.h"

class QVMemoryStream;
class VXOAbstractChannelStrip;
class VXOMixerBus;
class VXOPlugInRef;
class VXOPlugInSnapshot;

class KDXInsertPluginCommand : public KDXCommand {
 public:
  static constexpr long kNumSendParameters = 18;

  KDXInsertPluginCommand(VXOAbstractChannelStrip* strip, long slot, VXOPlugInRef* content);
  ~KDXInsertPluginCommand() override;
  KDXInsertPluginCommand(const KDXInsertPluginCommand&) = delete;
  KDXInsertPluginCommand& operator=(const KDXInsertPluginCommand&) = delete;

  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  void InvalidateObjects(KDXUndoManager* manager) override;
  // "Insert Plugin" when the slot was empty, else "Remove Plugin"; the redo
  // text is the other one.
  void QueryMenuDescription(KDXString& description) override;
  void QueryRedoMenuDescription(KDXString& description) override;
  void Print() override;

  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }
  long QuerySlot() const { return fSlot; }
  long QueryRefKind() const { return fKind; }
  bool QuerySlotWasEmpty() const { return fSlotWasEmpty; }
  void QueryDescription(KDXString& description) const { description = fDescription; }
  long QueryTypeNumber() const { return fTypeNumber; }
  bool QueryHasSnapshot() const { return fSnapshot != nullptr; }
  VXOMixerBus* QuerySendTargetBus() const { return fSendBus; }
  VXOAbstractChannelStrip* QuerySendStrip() const { return fSendStrip; }

 private:
  VXOAbstractChannelStrip* fStrip;
  SInt32 fSlot;
  SInt32 fKind = -1;
  SInt32 fTypeNumber = -1;
  VXOPlugInSnapshot* fSnapshot = nullptr;
  std::unique_ptr<QVMemoryStream> fMacroContents;
  KDXString fDescription{""};
  bool fSlotWasEmpty;
  VXOMixerBus* fSendBus = nullptr;
  VXOAbstractChannelStrip* fSendStrip = nullptr;  // or its tag once recorded
  double fSendParameters[kNumSendParameters] = {};
};
