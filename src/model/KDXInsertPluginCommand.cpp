#include "model/KDXInsertPluginCommand.h"

#include <cstdio>

#include "model/VXOPlugInRef.h"

KDXInsertPluginCommand::KDXInsertPluginCommand(VXOAbstractChannelStrip* strip, long slot, VXOPlugInRef* content)
    : KDXCommand(strip), fStrip(strip), fSlot(slot), fSlotWasEmpty(content == nullptr) {
  if (content == nullptr) return;
  fKind = content->QueryRefType();
  content->QueryDescription(fDescription);
}

void KDXInsertPluginCommand::QueryMenuDescription(KDXString& description) {
  description = fSlotWasEmpty ? "Insert Plugin" : "Remove Plugin";
}

void KDXInsertPluginCommand::QueryRedoMenuDescription(KDXString& description) {
  description = fSlotWasEmpty ? "Remove Plugin" : "Insert Plugin";
}

void KDXInsertPluginCommand::Print() {
  std::fprintf(stderr, "KDXInsertPluginCommand object:%x\n", unsigned(reinterpret_cast<uintptr_t>(fDirectObject)));
}
