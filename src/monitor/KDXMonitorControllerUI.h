// The full monitor controller window ("MonitorControl" of the interface
// file "MonitorConfig"): the control-room panel of the box picked in its
// box popup, with source and speaker-path selectors, the volume knob and
// its dB readout, dim, mute, lock, source override with its channel map,
// path calibration from the knob's context menu, and the configuration
// sheet. One is made at start-up without a controller and lives to the
// end; its close box hides it. Every refresh makes its controller the one
// the remotes act on (gCurrentTargetMC) and mirrors it to them. It owns
// the monitor command keys. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXNibControl.h"
#include "framework/TWind.h"
#include "monitor/KDXAluminumKnob.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "monitor/VXOMonitorWindow.h"
#include "monitor/VXOMonitorWindowSupport.h"

class KDXCommandKey;
class KDXMenu;
class KDXMonitorControllerUI;
class VXOMonitorController;

// Moving one monitor window moves the other ('MONC' 'pSyn').
extern int gSyncMonitorControllerPosition;

class KDXMonitorControllerUICommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit KDXMonitorControllerUICommandHandler(KDXMonitorControllerUI* window);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  KDXMonitorControllerUI* fWindow;
};

class KDXMonitorControllerAppCommandHandler : public KDXApplicationCommandEventHandler {
 public:
  explicit KDXMonitorControllerAppCommandHandler(KDXMonitorControllerUI* window);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  KDXMonitorControllerUI* fWindow;
};

// The zoom box of either monitor window, and the Switch key: one window
// in use at a time ('MONA' 'useO'), never while the full window's sheet is up.
class KDXMonitorControllerUIZoomHandler : public KDXWindowGenericEventHandler {
 public:
  explicit KDXMonitorControllerUIZoomHandler(TWind* window);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
};

class KDXMonitorControllerUIResizeEventHandler : public KDXWindowResizeEventHandler {
 public:
  explicit KDXMonitorControllerUIResizeEventHandler(KDXMonitorControllerUI* window);
  OSStatus HandleResize(WindowRef window, EventHandlerCallRef callRef, EventRef event) override;
};

class KDXMonitorControllerSystemModelClient : public VXOMonitorModelClient<KDXMonitorControllerUI> {
 public:
  using VXOMonitorModelClient::VXOMonitorModelClient;
};

class KDXMCReadoutTrackHandler : public VXOMonitorReadoutTrackHandler<KDXMonitorControllerUI> {
 public:
  using VXOMonitorReadoutTrackHandler::VXOMonitorReadoutTrackHandler;
};

class KDXMonitorControllerUI : public VXOMonitorWindow<KDXAluminumKnob> {
 public:
  explicit KDXMonitorControllerUI(VXOMonitorController* controller);
  ~KDXMonitorControllerUI() override;
  UInt32 GetWindowType() override { return kVXOMonitorControllerWindowKind; }
  bool IsWindowType(UInt32 kind) override { return kind == kVXOMonitorControllerWindowKind || kind == 'wind'; }

  void ConfigurationUpdated() override;
  void SelectNthInput(long n) override;
  void SelectNthMonitorOutput(long n) override;
  static bool QueryHasPreference(UInt32 key, UInt32 subKey);

  // The controls' and the menus' commands; mute, dim, lock, override and
  // the volume control's rules are the monitor windows' own.
  void UpdateBoxSelection() override;
  void InputSourceChanged();
  void OutputDestinationChanged();
  void UpdateSourceOverrideChannel(long n);
  void Calibrate();
  void Uncalibrate();
  void Configure();
  void UtilityWindowStateChanged() override;
  void LiveResizeControls();
  void HandleReadoutClick();

  KDXAluminumKnob* QueryKnob() const { return fVolume; }
  bool QuerySheetOpen() const { return fSheetOpen; }
  // The configuration sheet's end, before its refresh of the window.
  void SheetClosed() { fSheetOpen = false; }

 private:
  void CenterSelectors();

  KDXMonitorControllerUICommandHandler* fCommandHandler = nullptr;
  KDXMonitorControllerAppCommandHandler* fAppCommandHandler = nullptr;
  KDXWindowCloseEventHandler* fCloseHandler = nullptr;
  KDXMonitorControllerUIResizeEventHandler* fResizeHandler = nullptr;
  KDXMCReadoutTrackHandler* fReadoutTrackHandler = nullptr;
  KDXNibSegmentedControl* fSegments = nullptr;  // the source selector
  KDXNibSegmentedControl* fPathSelector = nullptr;
  KDXMenu* fOverrideChannelMenu = nullptr;
  KDXNibPopupControl* fOverridePopups[6] = {};
  KDXNibImageViewControl* fBackground = nullptr;
  KDXNibControl* fCentred = nullptr;
  std::vector<KDXCommandKey*> fCommandKeys;
  bool fSheetOpen = false;
  KDXMonitorControllerUIZoomHandler* fZoomHandler = nullptr;
  KDXMonitorControllerSystemModelClient* fModelClient = nullptr;
};

// The front full monitor window, null when there is none.
KDXMonitorControllerUI* FindKDXMonitorControllerUI();
// The monitor windows' part of the controller services: refreshes (mini
// window first) and the notice of a controller going away.
void VXOUpdateMonitorControllerWindows();
void VXONotifyMonitorControllerUI_MCDeleted(VXOMonitorController* controller);
// The windows' refresh at the next turn of the event loop (once however
// often it is asked for meanwhile).
void VXOScheduleMonitorWindowsRefresh();
