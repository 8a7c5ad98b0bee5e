/*
 * Chooses among a test, a registered and a built-in idle transport, so callers get a usable object
 * even before anything is registered; the set pointers are not owned.
 */
#include "console/VXOGlobalTransport.h"

namespace {
VXOGlobalTransport* sRegistered = nullptr;
VXOGlobalTransport* sTestTransport = nullptr;
}  // namespace

VXOGlobalTransport* QueryGlobalTransport() {
  static VXOGlobalTransport sIdle;
  if (sTestTransport != nullptr) return sTestTransport;
  return sRegistered != nullptr ? sRegistered : &sIdle;
}
void SetGlobalTransport(VXOGlobalTransport* transport) { sRegistered = transport; }
void SetGlobalTransportForTesting(VXOGlobalTransport* transport) { sTestTransport = transport; }
