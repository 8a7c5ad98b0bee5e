#include "control/VXOGlobalTransport.h"

#include "framework/KDXString.h"

namespace {
KDXString& LastRunningTime() {
  static KDXString sText("");
  return sText;
}
}  // namespace

// Seams: the DeskTether link and the network remote fill these.
bool VXOInitializeDeskTether() { return false; }
void VXOSetDeskTetherCallback(VXODeskTetherCallback, void*) {}
void VXOLaunchServer() {}
void VXOServerUpdateRunningTime(const KDXString& text) { LastRunningTime() = text; }
const KDXString& VXOServerQueryLastRunningTime() { return LastRunningTime(); }
