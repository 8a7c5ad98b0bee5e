#include "control/VXOGlobalTransport.h"

namespace {
VXOGlobalTransport* sTransport = nullptr;
KDXMidiManager* sMidiManager = nullptr;
}  // namespace

VXOGlobalTransport* QueryGlobalTransport() {
  static VXOGlobalTransport sTheTransport;
  return sTransport != nullptr ? sTransport : &sTheTransport;
}
VXOGlobalController* QueryGlobalController() { return nullptr; }
void SetGlobalTransportForTesting(VXOGlobalTransport* transport) { sTransport = transport; }

KDXMidiManager::KDXMidiManager(OSType, OSType, OSType) {}
void SetUpGlobalMidiManager(KDXMidiManager* manager) { sMidiManager = manager; }

// Seams: the DeskTether link and the network remote fill these.
bool VXOInitializeDeskTether() { return false; }
void VXOSetDeskTetherCallback(VXODeskTetherCallback, void*) {}
void VXOLaunchServer() {}
