#include "control/VXOGlobalTransport.h"

namespace {
VXOGlobalTransport* sTransport = nullptr;
}  // namespace

VXOGlobalTransport* QueryGlobalTransport() {
  static VXOGlobalTransport sTheTransport;
  return sTransport != nullptr ? sTransport : &sTheTransport;
}
namespace {
VXOGlobalController* sTestController = nullptr;
}
VXOGlobalController* QueryGlobalController() { return sTestController; }
void SetGlobalControllerForTesting(VXOGlobalController* controller) { sTestController = controller; }
void SetGlobalTransportForTesting(VXOGlobalTransport* transport) { sTransport = transport; }

// Seams: the DeskTether link and the network remote fill these.
bool VXOInitializeDeskTether() { return false; }
void VXOSetDeskTetherCallback(VXODeskTetherCallback, void*) {}
void VXOLaunchServer() {}
