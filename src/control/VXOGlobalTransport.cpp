#include "control/VXOGlobalTransport.h"

namespace {
VXOGlobalTransport* sTransport = nullptr;
}  // namespace

VXOGlobalTransport* QueryGlobalTransport() {
  static VXOGlobalTransport sTheTransport;
  return sTransport != nullptr ? sTransport : &sTheTransport;
}
void SetGlobalTransportForTesting(VXOGlobalTransport* transport) { sTransport = transport; }

// Seam: the network remote fills this.
void VXOLaunchServer() {}
