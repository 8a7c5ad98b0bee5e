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
#include "monitor/VXOMonitorWindow.h"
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

class VXOMiniMonitorControllerUI : public VXOMonitorWindow<KDXNibSlider> {
 public:
  explicit VXOMiniMonitorControllerUI(VXOMonitorController* controller);
  ~VXOMiniMonitorControllerUI() override;
  UInt32 GetWindowType() override { return kVXOMiniMonitorControllerWindowKind; }
  bool IsWindowType(UInt32 kind) override { return kind == kVXOMiniMonitorControllerWindowKind || kind == 'wind'; }

  void ConfigurationUpdated() override;
  void SelectNthInput(long n) override;
  void SelectNthMonitorOutput(long n) override;

  // Mute, dim, lock, override and the volume control's rules are the
  // monitor windows' own.
  void UpdateBoxSelection() override;
  void InputSourceChanged();
  void OutputDestinationChanged();
  void Configure();
  void UtilityWindowStateChanged() override;
  void LiveResizeControls();
  void HandleReadoutClick();

  KDXNibSlider* QuerySlider() const { return fVolume; }

 private:
  VXOMiniMonitorControllerUICommandHandler* fCommandHandler = nullptr;
  KDXWindowCloseEventHandler* fCloseHandler = nullptr;
  VXOMiniMonitorControllerUIResizeEventHandler* fResizeHandler = nullptr;
  KDXReadoutTrackHandler* fReadoutTrackHandler = nullptr;
  KDXNibPopupControl* fSourcePopup = nullptr;
  KDXNibPopupControl* fPathPopup = nullptr;
  KDXMonitorControllerUIZoomHandler* fZoomHandler = nullptr;
  KDXMiniMonitorControllerSystemModelClient* fModelClient = nullptr;
};

// The front mini monitor window, null when there is none.
VXOMiniMonitorControllerUI* FindKDXMiniMonitorControllerUI();
