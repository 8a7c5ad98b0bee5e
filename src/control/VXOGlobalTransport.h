// Seam of the global transport, the MIDI manager, the network remote
// server and the DeskTether services: the calls the shell makes before
// external control is built (the global controller's interface is the
// console's, console/VXOGlobalController.h). The transport here neither
// records nor plays; the services do nothing. The MIDI manager owns the console's one CoreMIDI client, on
// which the boxes' endpoints are made; its parsers, formatters and clock
// come with external control. Main thread only.
#pragma once

#include "console/VXOGlobalController.h"
#include "platform/core/CoreTypes.h"
#include "platform/coremidi/MIDIServices.h"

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

// Creates the client, named by the four characters of its code; the
// destructor disposes it with everything made on it.
class KDXMidiManager {
 public:
  KDXMidiManager(OSType client, OSType inPort, OSType outPort);
  ~KDXMidiManager();
  KDXMidiManager(const KDXMidiManager&) = delete;
  KDXMidiManager& operator=(const KDXMidiManager&) = delete;
  void SetTimingMechanism(SInt32 mechanism) { fTiming = mechanism; }
  // 0 when the client could not be made.
  MIDIClientRef QueryMidiClientRef() const { return fClient; }

 private:
  MIDIClientRef fClient = 0;
  SInt32 fTiming = 0;
};
// The global manager (null before one is set up, and once it is gone).
extern KDXMidiManager* gMidiManager;
void SetUpGlobalMidiManager(KDXMidiManager* manager);

// DeskTether notification services; the callback runs on the main thread.
typedef void (*VXODeskTetherCallback)(void* context);
bool VXOInitializeDeskTether();  // whether the listener exists
void VXOSetDeskTetherCallback(VXODeskTetherCallback callback, void* context);
void VXOLaunchServer();  // the network remote server
