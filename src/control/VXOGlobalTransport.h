// Seam of the global transport, the network remote server and the
// DeskTether services: the calls the shell makes before external control
// is built (the global controller's interface is the console's,
// console/VXOGlobalController.h; the MIDI manager is KDXMidiManager.h). The
// transport here neither records nor plays; the services do nothing. Main
// thread only.
#pragma once

#include "console/VXOGlobalController.h"
#include "platform/core/CoreTypes.h"

class VXOGlobalTransport {
 public:
  virtual ~VXOGlobalTransport() {}
  virtual bool QueryIsRecording() const { return false; }
  virtual bool QueryIsPlaying() const { return false; }
  virtual void SetUseControlSurfaceInBackground(bool on) { fBackground = on; }

 private:
  bool fBackground = false;
};

// Creates its singleton on first use.
VXOGlobalTransport* QueryGlobalTransport();
// Tests play a recording or playing transport through this (null: the singleton).
void SetGlobalTransportForTesting(VXOGlobalTransport* transport);

void VXOLaunchServer();  // the network remote server
