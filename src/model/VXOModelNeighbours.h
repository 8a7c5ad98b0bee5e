// What the system model and the backing data need of the subsystems above
// them: the console window's per-box-type tables, the monitor controller of
// each box, and the MIDI client on which the box endpoints are made. Each
// higher subsystem implements its interface and the program installs it at
// start-up; without one the model goes on without that neighbour (no
// configuration tables, no monitor controller, no MIDI endpoints).
// Main thread only.
#pragma once

#include <cstdint>

#include "model/VXOMonitorControllerSection.h"
#include "platform/core/CoreTypes.h"

class KDXVXOBackingData;
class VXOAbstractMixer;
struct MIDIPacketList;

// The console window's builders of a box's configuration.
class VXOConsoleWindowServices {
 public:
  virtual ~VXOConsoleWindowServices() = default;
  // The factory control configuration, once per unit (its mark set).
  virtual void InitBoxConfig(long boxType, KDXVXOBackingData& unit) = 0;
  // The four path lists, the enabled-inputs vectors and the default
  // patchbay; records the box type in the unit.
  virtual void InitializeConfigMatrixData(long boxType, bool fixedProcessBusses, KDXVXOBackingData& unit) = 0;
  // Redraws the console window's current pane, when there is a window.
  virtual void RefreshCurrentUI() = 0;
};

// A box's monitor controller as the model drives it.
class VXOModelMonitorController : public VXOMonitorControllerSection {
 public:
  // Whether anything changed.
  virtual bool SyncInputsWithMixerModel(VXOAbstractMixer* mixer) = 0;
  virtual void ConfigureMonitor() = 0;
  virtual void UpdateOutputGains() = 0;
  // The box's front panel: volume, mute and dim changed there, and knob
  // presses that pick a source or focus a monitor path.
  virtual void ReportExternalGlobalVolume(Float64 /*volume*/) {}
  virtual void SetMonitorMute(bool /*mute*/) {}
  virtual void SetMonitorDimState(bool /*dim*/) {}
  virtual void SelectNthInputPath(SInt32 /*n*/) {}
  virtual void FocusNthOutputPath(SInt32 /*n*/) {}
  virtual SInt32 QueryCurrentInputPath() const { return 0; }
  virtual SInt32 QueryCurrentOutputPath() const { return 0; }
};

class VXOMonitorControllerServices {
 public:
  virtual ~VXOMonitorControllerServices() = default;
  // A new controller for the unit, owned by the unit.
  virtual VXOModelMonitorController* NewMonitorController(KDXVXOBackingData& unit) = 0;
  // The monitor controller windows let go of a controller that goes away.
  virtual void MonitorControllerDeleted(VXOModelMonitorController* controller) = 0;
  // Refreshes the controller windows.
  virtual void UpdateMonitorControllerUI() {}
};

// The installed services' UpdateMonitorControllerUI, when there are any.
void VXOUpdateMonitorControllerUI();

// A box's MIDI destination and source on the global MIDI client. The
// destination's read procedure runs on the MIDI thread and hands each packet
// list to send.
typedef void (*VXOBoxMIDIReadProc)(const MIDIPacketList* packets, void* reference);
class VXOMIDIEndpointServices {
 public:
  virtual ~VXOMIDIEndpointServices() = default;
  // Both endpoints under the name; 0 when they cannot be made.
  virtual uintptr_t CreateBoxEndpoints(const char* name, VXOBoxMIDIReadProc read, void* reference) = 0;
  // Feeds the box's MIDI input into the source.
  virtual void ReceivedFromBox(uintptr_t endpoints, const MIDIPacketList* packets) = 0;
  virtual void DisposeBoxEndpoints(uintptr_t endpoints) = 0;
};

// Installed by the program; null takes a neighbour away. Not owned.
void VXOSetConsoleWindowServices(VXOConsoleWindowServices* services);
VXOConsoleWindowServices* VXOQueryConsoleWindowServices();
void VXOSetMonitorControllerServices(VXOMonitorControllerServices* services);
VXOMonitorControllerServices* VXOQueryMonitorControllerServices();
void VXOSetMIDIEndpointServices(VXOMIDIEndpointServices* services);
VXOMIDIEndpointServices* VXOQueryMIDIEndpointServices();
