// Seam of the undo command a slot change records before it happens: it
// keeps what it is given (the strip, the slot, the kind of what the slot
// held, its description, and whether the slot was empty) and names the
// step for the Edit menu. Undoing does nothing here yet: restoring a
// slot's contents is the strip inserts' work, which replaces this file.
// Main thread only.
#pragma once

#include "framework/KDXString.h"
#include "framework/KDXUndoManager.h"

class VXOAbstractChannelStrip;
class VXOPlugInRef;

class KDXInsertPluginCommand : public KDXCommand {
 public:
  KDXInsertPluginCommand(VXOAbstractChannelStrip* strip, long slot, VXOPlugInRef* content);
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

 private:
  VXOAbstractChannelStrip* fStrip;
  long fSlot;
  long fKind = -1;
  KDXString fDescription{""};
  bool fSlotWasEmpty;
};
