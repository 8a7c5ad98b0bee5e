// The global controller as the console window and the mixer windows see
// it: the echoes they send to the control surfaces. External control
// implements it and registers its controller at start-up
// (SetGlobalController); until then there is none. Main thread only.
#pragma once

class VXOGlobalController {
 public:
  virtual ~VXOGlobalController() {}
  virtual void SetUseControlSurfaceInBackground(bool) {}
  // Connects the units stored in the preferences again (the preferences
  // sheet's OK).
  virtual void ConnectControllers() {}
  // The console window's echoes: a gain on the V-Pot ring (0.0 to 1.0) and
  // the strip display, mixer faders, pans, mutes and solos of (box, mix,
  // position); each reaches the surface only while it shows that box.
  virtual void UpdateControlSurfaceInputGainVPot(long /*box*/, long /*channel*/, double /*v*/) {}
  virtual void UpdateControlSurfaceInputGainReadout(long /*box*/, long /*channel*/, double /*dB*/) {}
  virtual void UpdateControlSurfaceOutputGainVPot(long /*box*/, long /*channel*/, double /*v*/) {}
  virtual void UpdateControlSurfaceOutputGainReadout(long /*box*/, long /*channel*/, double /*dB*/) {}
  virtual void UpdateControlSurfaceMixFader(long /*box*/, long /*mix*/, long /*position*/, double /*gain*/) {}
  virtual void UpdateControlSurfaceMixPan(long /*box*/, long /*mix*/, long /*position*/, double /*pan*/) {}
  virtual void UpdateControlSurfaceMixMasterFader(long /*box*/, long /*mix*/, double /*gain*/) {}
  virtual void UpdateControlSurfaceMixChannelMute(long /*box*/, long /*mix*/, long /*position*/, bool /*on*/) {}
  virtual void UpdateControlSurfaceMixChannelSolo(long /*box*/, long /*mix*/, long /*position*/, bool /*on*/) {}
  // The surface follows the box (driver box number, -1 none) or the mix
  // chosen on screen.
  virtual void SelectBoxFromUI(long /*box*/) {}
  virtual void SelectMixBusFromUI(long /*mix*/) {}
  // The mixer window's echoes to the surface channel that shows a strip.
  virtual void UpdateControlSurfacePhysicalChannelSelect(long /*channel*/, bool /*on*/) {}
  virtual void UpdateControlSurfacePhysicalChannelMute(long /*channel*/, bool /*on*/) {}
  virtual void UpdateControlSurfacePhysicalChannelSolo(long /*channel*/, bool /*on*/) {}
  virtual void UpdateControlSurfacePhysicalChannelRecordEnable(long /*channel*/, bool /*on*/) {}
  virtual void UpdateControlSurfacePhysicalMixFader(long /*channel*/, double /*gain*/) {}
  virtual void UpdateControlSurfacePhysicalMixPan(long /*channel*/, double /*pan*/, bool /*hasPan*/) {}
  virtual void RefreshPhysicalInputGain(long /*channel*/) {}
  // The mixer rearranged its strips: every surface strip is shown again.
  virtual void RefreshSurface() {}
};

// The controller tests set, else the registered one; null when neither.
VXOGlobalController* QueryGlobalController();
// External control registers its controller at start-up (null: none).
void SetGlobalController(VXOGlobalController* controller);
// Tests record what reaches the controller through this; null gives the
// registered one back.
void SetGlobalControllerForTesting(VXOGlobalController* controller);
