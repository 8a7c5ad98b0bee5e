#include "control/VXOGlobalTransport.h"

namespace {
VXOGlobalTransport* sTransport = nullptr;
}  // namespace

KDXMidiManager* gMidiManager = nullptr;

VXOGlobalTransport* QueryGlobalTransport() {
  static VXOGlobalTransport sTheTransport;
  return sTransport != nullptr ? sTransport : &sTheTransport;
}
void SetGlobalTransportForTesting(VXOGlobalTransport* transport) { sTransport = transport; }

KDXMidiManager::KDXMidiManager(OSType client, OSType, OSType) {
  const char name[5] = {char(client >> 24), char(client >> 16), char(client >> 8), char(client), 0};
  CFStringRef s = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
  if (MIDIClientCreate(s, nullptr, nullptr, &fClient) != noErr) fClient = 0;
  if (s) CFRelease(s);
}

KDXMidiManager::~KDXMidiManager() {
  if (gMidiManager == this) gMidiManager = nullptr;
  if (fClient != 0) MIDIClientDispose(fClient);
}

void SetUpGlobalMidiManager(KDXMidiManager* manager) { gMidiManager = manager; }

// Seams: the DeskTether link and the network remote fill these.
bool VXOInitializeDeskTether() { return false; }
void VXOSetDeskTetherCallback(VXODeskTetherCallback, void*) {}
void VXOLaunchServer() {}
