#include "control/VXOGlobalTransport.h"

namespace {
VXOGlobalTransport* sTransport = nullptr;
}  // namespace

VXOGlobalTransport* QueryGlobalTransport() {
  static VXOGlobalTransport sTheTransport;
  return sTransport != nullptr ? sTransport : &sTheTransport;
}
void SetGlobalTransportForTesting(VXOGlobalTransport* transport) { sTransport = transport; }

// Seams: the DeskTether link and the network remote fill these.
bool VXOInitializeDeskTether() { return false; }
void VXOSetDeskTetherCallback(VXODeskTetherCallback, void*) {}
void VXOLaunchServer() {}
