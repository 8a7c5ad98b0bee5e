// Seam of the global transport and the global controller, the MIDI
// manager, the network remote server and the DeskTether services: the
// calls the shell makes before external control is built. The transport
// here neither records nor plays; there is no controller; the services do
// nothing. External control's work replaces this file. Main thread only.
#pragma once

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

class VXOGlobalController {
 public:
  virtual ~VXOGlobalController() {}
  virtual void SetUseControlSurfaceInBackground(bool) {}
};

// Each creates its singleton on first use; no controller exists here.
VXOGlobalTransport* QueryGlobalTransport();
VXOGlobalController* QueryGlobalController();
// Tests play a recording or playing transport through this (null: the singleton).
void SetGlobalTransportForTesting(VXOGlobalTransport* transport);

class KDXMidiManager {
 public:
  KDXMidiManager(OSType client, OSType inPort, OSType outPort);
  void SetTimingMechanism(SInt32 mechanism) { fTiming = mechanism; }

 private:
  SInt32 fTiming = 0;
};
void SetUpGlobalMidiManager(KDXMidiManager* manager);

// DeskTether notification services; the callback runs on the main thread.
typedef void (*VXODeskTetherCallback)(void* context);
bool VXOInitializeDeskTether();  // whether the listener exists
void VXOSetDeskTetherCallback(VXODeskTetherCallback callback, void* context);
void VXOLaunchServer();  // the network remote server
