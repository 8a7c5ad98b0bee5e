// The mini monitor window ("MiniMonitorControl" of "MonitorConfig"): the
// full window's twin in small, with popups for source and speaker path, a
// level slider with its dB readout and the same buttons, without channel
// map, calibration or sheet. Made at start-up right after the full window;
// the zoom box of either switches between them. Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXNibControl.h"
#include "framework/TWind.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "monitor/VXOMonitorWindowSupport.h"

class KDXMonitorControllerUIZoomHandler;
class VXOMiniMonitorControllerUI;
class VXOMonitorController;

class VXOMiniMonitorControllerUICommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit VXOMiniMonitorControllerUICommandHandler(VXOMiniMonitorControllerUI* window);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  VXOMiniMonitorControllerUI* fWindow;
};

class VXOMiniMonitorControllerUIResizeEventHandler : public KDXWindowResizeEventHandler {
 public:
  explicit VXOMiniMonitorControllerUIResizeEventHandler(VXOMiniMonitorControllerUI* window);
  OSStatus HandleResize(WindowRef window, EventHandlerCallRef callRef, EventRef event) override;
};

class KDXMiniMonitorControllerSystemModelClient : public VXOMonitorModelClient<VXOMiniMonitorControllerUI> {
 public:
  using VXOMonitorModelClient::VXOMonitorModelClient;
};

class KDXReadoutTrackHandler : public VXOMonitorReadoutTrackHandler<VXOMiniMonitorControllerUI> {
 public:
  using VXOMonitorReadoutTrackHandler::VXOMonitorReadoutTrackHandler;
};

class VXOMiniMonitorControllerUI : public TWind, public VXOMonitorControllerWindow {
 public:
  explicit VXOMiniMonitorControllerUI(VXOMonitorController* controller);
  void InformVisibilityChanged(bool visible) override;
  ~VXOMiniMonitorControllerUI() override;
  void Close() override;
  void PositionChanged() override;
  UInt32 GetWindowType() override { return kVXOMiniMonitorControllerWindowKind; }
  bool IsWindowType(UInt32 kind) override { return kind == kVXOMiniMonitorControllerWindowKind || kind == 'wind'; }
  void SetLevelControlValue(double dB, int report) override;
  // Clicks in the content go to the controls, also the one that brings
  // the window forward.
  short HitTest(Point global) override;
  bool GetFrontClicks() override { return true; }

  void ConfigurationUpdated() override;
  void SetDim(bool on) override;
  void SelectNthInput(long n) override;
  void SelectNthMonitorOutput(long n) override;
  void ToggleMute() override;
  void ToggleDim() override;
  void ToggleSourceOverride() override;
  void MCDeleted(VXOMonitorController* controller);

  void UpdateBoxSelection();
  void InputSourceChanged();
  void OutputDestinationChanged();
  void MuteStateChanged();
  void DimStateChanged();
  void LockStateChanged();
  void SetVolumeControlEnable(bool enable, bool fromLock);
  void UpdateSourceOverrideStatus();
  void Configure();
  void UtilityWindowStateChanged();
  void SetUtilityWindowState(bool on);
  void LiveResizeControls();
  void HandleReadoutClick();
  void UnitAdded(UInt32 uid);
  void UnitRemoved(UInt32 uid);
  static void VolumeKnobHandler(long reference, double dB);

  VXOMonitorController* QueryController() const { return fController; }
  VXOMonitorController* QueryWindowController() const override { return fController; }
  KDXNibSlider* QuerySlider() const { return fSlider; }

 private:
  VXOMiniMonitorControllerUICommandHandler* fCommandHandler = nullptr;
  KDXWindowCloseEventHandler* fCloseHandler = nullptr;
  VXOMiniMonitorControllerUIResizeEventHandler* fResizeHandler = nullptr;
  KDXReadoutTrackHandler* fReadoutTrackHandler = nullptr;
  VXOMonitorController* fController = nullptr;
  KDXNibPopupControl* fSourcePopup = nullptr;
  KDXNibPopupControl* fPathPopup = nullptr;
  KDXNibControl* fSourceOverride = nullptr;
  KDXNibControl* fMute = nullptr;
  KDXNibControl* fLock = nullptr;
  KDXNibControl* fDim = nullptr;
  KDXNibControl* fFloat = nullptr;
  KDXNibSlider* fSlider = nullptr;
  KDXNibPopupControl* fBoxPopup = nullptr;
  bool fPositionSync = false;
  KDXNibTextControl* fReadout = nullptr;
  bool fFloatRestore = false;
  KDXMonitorControllerUIZoomHandler* fZoomHandler = nullptr;
  KDXMiniMonitorControllerSystemModelClient* fModelClient = nullptr;
};

// The front mini monitor window, null when there is none.
VXOMiniMonitorControllerUI* FindKDXMiniMonitorControllerUI();
