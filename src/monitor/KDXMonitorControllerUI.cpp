#include "monitor/KDXMonitorControllerUI.h"

#include <cmath>

#include "monitor/VXOEuConMonitorSection.h"
#include "console/VXORemoteServer.h"
#include "framework/KDXApplication.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "monitor/KDXAluminumKnob.h"
#include "monitor/KDXMonitorCommandKeys.h"
#include "monitor/KDXMonitorConfigurationUI.h"
#include "monitor/VXOMiniMonitorControllerUI.h"
#include "monitor/VXOMonitorController.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Processes.h"

int gSyncMonitorControllerPosition = 1;

namespace {

constexpr UInt32 kFullWindowKey = 'MONC';

// One change of the floating state at a time, for every full window.
bool sChangingFloat = false;

}  // namespace

// ---- handlers

KDXMonitorControllerUICommandHandler::KDXMonitorControllerUICommandHandler(KDXMonitorControllerUI* window)
    : KDXWindowCommandEventHandler(window), fWindow(window) {}

OSStatus KDXMonitorControllerUICommandHandler::HandleCommand(HICommand& command) {
  switch (command.commandID) {
    case 'BOXS': fWindow->UpdateBoxSelection(); return noErr;
    case 'CONF': fWindow->Configure(); return noErr;
    case 'INSS': fWindow->InputSourceChanged(); return noErr;
    case 'OUSS': fWindow->OutputDestinationChanged(); return noErr;
    case 'MUTE': fWindow->MuteStateChanged(); return noErr;
    case 'DIM ': fWindow->DimStateChanged(); return noErr;
    case 'LOCK': fWindow->LockStateChanged(); return noErr;
    case 'SRCO': fWindow->UpdateSourceOverrideStatus(); return noErr;
    case 'FLOT': fWindow->UtilityWindowStateChanged(); return noErr;
    default: break;
  }
  if (command.commandID >= 'SOv0' && command.commandID <= 'SOv5') {
    fWindow->UpdateSourceOverrideChannel(long(command.commandID - 'SOv0'));
    return noErr;
  }
  return eventNotHandledErr;
}

KDXMonitorControllerAppCommandHandler::KDXMonitorControllerAppCommandHandler(KDXMonitorControllerUI* window)
    : fWindow(window) {}

OSStatus KDXMonitorControllerAppCommandHandler::HandleCommand(HICommand& command) {
  if (command.commandID == 'MCAL')
    fWindow->Calibrate();
  else if (command.commandID == 'MUCL')
    fWindow->Uncalibrate();
  else
    return eventNotHandledErr;
  fWindow->LockStateChanged();
  return noErr;
}

KDXMonitorControllerUIZoomHandler::KDXMonitorControllerUIZoomHandler(TWind* window)
    : KDXWindowGenericEventHandler(window, kEventWindowZoom) {}

OSStatus KDXMonitorControllerUIZoomHandler::HandleEvent(EventHandlerCallRef, EventRef) {
  TWind* full = gWindowServer.FindFrontWind(kVXOMonitorControllerWindowKind);
  TWind* mini = gWindowServer.FindFrontWind(kVXOMiniMonitorControllerWindowKind);
  if (full == nullptr || mini == nullptr) return noErr;
  SInt32 useFull = 1;
  QueryPreferenceDefault(kMonitorPrefsKey, useFull, 1, kMonitorUseFullSubKey);
  auto* fullWindow = dynamic_cast<KDXMonitorControllerUI*>(full);
  if (useFull == 1 && fullWindow != nullptr && fullWindow->QuerySheetOpen()) return noErr;
  useFull = useFull == 1 ? 0 : 1;
  UpdatePreference(kMonitorPrefsKey, useFull, kMonitorUseFullSubKey);
  KDXScreenUpdateHold hold;
  if (useFull == 1) {
    mini->Hide();
    full->Show();
  } else {
    full->Hide();
    mini->Show();
  }
  return noErr;
}

KDXMonitorControllerUIResizeEventHandler::KDXMonitorControllerUIResizeEventHandler(KDXMonitorControllerUI* window)
    : KDXWindowResizeEventHandler(window) {}

OSStatus KDXMonitorControllerUIResizeEventHandler::HandleResize(WindowRef, EventHandlerCallRef, EventRef) {
  static_cast<KDXMonitorControllerUI*>(fWindow)->LiveResizeControls();
  return eventNotHandledErr;
}

// ---- the window

KDXMonitorControllerUI::KDXMonitorControllerUI(VXOMonitorController* controller)
    : TWind("MonitorConfig", "MonitorControl", 1, kKDXInFront) {
  fZoomHandler = new KDXMonitorControllerUIZoomHandler(this);
  fCentred = new KDXNibControl(this, 'CALN', 0);
  fModelClient = new KDXMonitorControllerSystemModelClient(this);
  fCloseHandler = new KDXWindowCloseEventHandler(this);
  VXOMakeMonitorCommandKeys(this, fZoomHandler, fCommandKeys);
  fController = controller;
  fCommandHandler = new KDXMonitorControllerUICommandHandler(this);
  fAppCommandHandler = new KDXMonitorControllerAppCommandHandler(this);

  fBoxPopup = new KDXNibPopupControl(this, 'BOXS', 0);
  fBoxPopup->SetBuildHelper(VXOMonitorUnitMenuBuild, 0);
  fSourceSelector = new KDXNibSegmentedControl(this, 'MSRS', 0);
  fPathSelector = new KDXNibSegmentedControl(this, 'MPSL', 0);
  const ControlSize mini = kControlSizeMini;
  for (KDXNibControl* selector : {static_cast<KDXNibControl*>(fSourceSelector), static_cast<KDXNibControl*>(fPathSelector)})
    if (selector->QueryControlRef())
      SetControlData(selector->QueryControlRef(), kControlEntireControl, kControlSizeTag, sizeof mini, &mini);
  fSourceOverride = new KDXNibControl(this, 'SRCO', 0);
  fMute = new KDXNibControl(this, 'MUTE', 0);
  fLock = new KDXNibControl(this, 'LOCK', 0);
  fDim = new KDXNibControl(this, 'DIM ', 0);
  fFloat = new KDXNibControl(this, 'FLOT', 0);
  fReadout = new KDXNibTextControl(this, 'RPTR', 0);

  SInt32 floating = 0;
  QueryPreferenceDefault(kMonitorPrefsKey, floating, 0, kMonitorFloatSubKey);
  fFloat->SetValue(floating != 0 ? 1 : 0);

  fKnob = new KDXAluminumKnob(this, 'KNOB', 0);
  fKnob->SetMin(VXOMonitorController::kMinimumVolume);
  fKnob->SetMax(VXOMonitorController::kMaximumVolume);
  fKnob->fStep = 0.5;
  fKnob->fReadout = fReadout;
  fKnob->SetValue(1.0, 0);
  fKnob->SetValue(0.0, 0);
  fKnob->fCallback = VolumeKnobHandler;
  fKnob->fReference = long(this);

  fReadoutTrackHandler = new KDXMCReadoutTrackHandler(fReadout, this);
  fBackground = new KDXNibImageViewControl(this, 'BKGD', 0);
  fBackground->SetImage("UIBackground", "png", nullptr);
  for (SInt32 i = 0; i < 6; ++i) fOverridePopups[i] = new KDXNibPopupControl(this, 'SOvr', i);

  fBoxPopup->SetValue(0);
  UpdateBoxSelection();
  fResizeHandler = new KDXMonitorControllerUIResizeEventHandler(this);

  if (QueryHasPreference(kMonitorRectKey, kFullWindowKey)) {
    KDXRect bounds;
    QueryPreferenceDefault(kMonitorRectKey, bounds, KDXRect(), kFullWindowKey);
    SetWindowBounds(bounds, 0);
  }
  SInt32 visible = 0;
  QueryPreferenceDefault(kFullWindowKey, visible, 0, kMonitorVisibleSubKey);
  UtilityWindowStateChanged();
  if (visible != 0) Show();
  VXOMonitorReadSendOptions();
}

KDXMonitorControllerUI::~KDXMonitorControllerUI() {
  delete fModelClient;
  delete fZoomHandler;
  for (KDXCommandKey* key : fCommandKeys) delete key;
  delete fResizeHandler;
  delete fReadoutTrackHandler;
  delete fCloseHandler;
  delete fAppCommandHandler;
  delete fCommandHandler;
  for (KDXNibPopupControl* popup : fOverridePopups) delete popup;
  delete fOverrideChannelMenu;
  delete fKnob;
  delete fBackground;
  delete fBoxPopup;
  delete fCentred;
  delete fSourceSelector;
  delete fPathSelector;
  delete fSourceOverride;
  delete fMute;
  delete fLock;
  delete fDim;
  delete fFloat;
  delete fReadout;
}

bool KDXMonitorControllerUI::QueryHasPreference(UInt32 key, UInt32 subKey) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  return prefs != nullptr && prefs->QueryHasPreference(key, subKey);
}

void KDXMonitorControllerUI::Close() { TWind::Hide(); }

short KDXMonitorControllerUI::HitTest(Point global) {
  vxo::carbon::ClickWindowControls(GetWindowRef(), global, EventModifiers(GetCurrentKeyModifiers()));
  return 0;
}

void KDXMonitorControllerUI::InformVisibilityChanged(bool visible) {
  UpdatePreference(kFullWindowKey, SInt32(visible ? 1 : 0), kMonitorVisibleSubKey);
  if (!visible) return;
  SInt32 floating = 0;
  QueryPreferenceDefault(kMonitorPrefsKey, floating, 0, kMonitorFloatSubKey);
  if ((floating != 0) != (fFloat->GetValue() != 0)) SetUtilityWindowState(floating != 0);
  VXOMonitorRouteIfNeeded(fController);
  ConfigurationUpdated();
}

void KDXMonitorControllerUI::PositionChanged() {
  if (fPositionSync || fWindPtr == nullptr) return;
  KDXRect bounds;
  QueryWindowPhysicalBounds(bounds);
  UpdatePreference(kMonitorRectKey, bounds, kFullWindowKey);
  QueryPreferenceDefault(kFullWindowKey, gSyncMonitorControllerPosition, gSyncMonitorControllerPosition,
                         kMonitorSyncSubKey);
  if (gSyncMonitorControllerPosition == 0) return;
  fPositionSync = true;
  VXOMonitorMoveOther(this, kVXOMiniMonitorControllerWindowKind);
  fPositionSync = false;
}

void KDXMonitorControllerUI::LiveResizeControls() {
  KDXRect bounds;
  QueryWindowBounds(bounds);
  fCentred->CenterHorizontallyOn(SInt16((bounds.right - bounds.left) / 2));
  PositionChanged();
}

void KDXMonitorControllerUI::SetLevelControlValue(double dB, int report) { fKnob->SetValue(dB, report); }

void KDXMonitorControllerUI::MCDeleted(VXOMonitorController* controller) {
  if (controller == fController) fController = nullptr;
}

// ---- box and refresh

void KDXMonitorControllerUI::UpdateBoxSelection() {
  if (gVXOSystemModel == nullptr) return;
  const long index = fBoxPopup->GetValue();
  KDXVXOBackingData* unit = index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
  if (unit == nullptr) return;
  fController = static_cast<VXOMonitorController*>(unit->QueryMonitorController());
  ConfigurationUpdated();
}

void KDXMonitorControllerUI::UnitAdded(UInt32) {
  if (fController == nullptr) {
    fBoxPopup->SetValue(0);
    UpdateBoxSelection();
  } else {
    fBoxPopup->SetValue(fBoxPopup->GetValue());
  }
}

void KDXMonitorControllerUI::UnitRemoved(UInt32) { fBoxPopup->SetValue(fBoxPopup->GetValue()); }

void KDXMonitorControllerUI::ConfigurationUpdated() {
  gCurrentTargetMC = fController;
  VXOMonitorController* c = fController;
  if (VXOEuConMonitorSection* room = QueryEuConMonitorSection(); room != nullptr && c != nullptr) {
    room->RefreshControlRoomSources();
    room->DawSetMute(c->QueryMonitorMute());
    room->DawSetDim(c->QueryMonitorDimState());
    const double x = (c->QueryGlobalVolume() + 96) / 126;
    room->DawSetControlRoom(float(x * x));
    room->DawSetControlRoomSource(int(c->QueryCurrentInputPath()));
  }
  if (gCurrentTargetMC != nullptr) {
    VXOServerSendMonitorMute(c->QueryMonitorMute());
    VXOServerSendMonitorDim(c->QueryMonitorDimState());
    VXOServerSendMonitorVolume(c->QueryGlobalVolume());
    VXOServerSendMonitorInputSource(c->QueryCurrentInputPath());
    VXOServerSendMonitorOutputDestination(c->QueryCurrentOutputPath());
  }
  fSheetOpen = false;
  if (c != nullptr) {
    const long sources = c->QueryNumberOfInputPaths();
    if (sources == 0) {
      fSourceSelector->SetNumberOfSegments(1);
      fSourceSelector->SetNthTitle(0, KDXString("No Input Paths Defined"));
      fSourceSelector->SetValue(0);
      fSourceSelector->Disable();
    } else {
      fSourceSelector->SetNumberOfSegments(UInt32(sources));
      for (long i = 0; i < sources; ++i) fSourceSelector->SetNthTitle(UInt32(i), c->QueryNthInputPathObject(i)->QueryName());
      fSourceSelector->Enable();
      fSourceSelector->SetValue(c->QueryCurrentInputPath() + 1);
    }
    const std::vector<long> paths = VXOMonitorSpeakerPaths(c);
    if (paths.empty()) {
      fPathSelector->SetNumberOfSegments(1);
      fPathSelector->SetNthTitle(0, KDXString("No Monitor Outputs Defined"));
      fPathSelector->SetValue(0);
      fPathSelector->Disable();
    } else {
      fPathSelector->SetNumberOfSegments(UInt32(paths.size()));
      for (size_t k = 0; k < paths.size(); ++k)
        fPathSelector->SetNthTitle(UInt32(k), c->QueryNthMonitorPathObject(paths[k])->QueryName());
      fPathSelector->Enable();
      fPathSelector->SetValue(VXOMonitorSpeakerEntry(c) + 1);
    }
    fKnob->SetValue(c->QueryGlobalVolume(), 0);
    fMute->SetValue(c->QueryMonitorMute() ? 1 : 0);
    fLock->SetValue(c->QueryMonitorLock() ? 1 : 0);
    fDim->SetValue(c->QueryMonitorDimState() ? 1 : 0);
    if (!c->QuerySourceOverride()) {
      fSourceOverride->SetValue(0);
      if (sources > 0) fSourceSelector->Enable();
    } else {
      fSourceOverride->SetValue(1);
      fSourceSelector->Disable();
    }
    delete fOverrideChannelMenu;
    fOverrideChannelMenu = c->QueryInputChannelsMenu();
    VXOInputPath* override = c->QueryOverrideInputPathObject();
    for (long i = 0; i < 6; ++i) {
      fOverridePopups[i]->SetMenu(fOverrideChannelMenu);
      fOverridePopups[i]->SetValue(override != nullptr ? override->QuerySourcePathMapForIndex(i) : 0);
    }
    LockStateChanged();
  } else {
    fSourceSelector->SetNumberOfSegments(1);
    fSourceSelector->SetNthTitle(0, KDXString("No Input Paths Defined"));
    fSourceSelector->SetValue(0);
    fSourceSelector->Disable();
    fPathSelector->SetNumberOfSegments(1);
    fPathSelector->SetNthTitle(0, KDXString("No Monitor Outputs Defined"));
    fPathSelector->SetValue(0);
    fPathSelector->Disable();
  }
  CenterSelectors();
  if (fFloatRestore) {
    fFloat->SetValue(1);
    UtilityWindowStateChanged();
    fFloatRestore = false;
  }
}

void KDXMonitorControllerUI::CenterSelectors() {
  ControlRef source = fSourceSelector->QueryControlRef();
  if (source == nullptr) return;
  HIRect super{};
  HIViewGetBoundsOfSuperview(source, &super);
  const long W = long(super.size.width);
  for (KDXNibSegmentedControl* selector : {fSourceSelector, fPathSelector}) {
    ControlRef c = selector->QueryControlRef();
    if (c == nullptr) continue;
    Rect best{};
    SInt16 baseline = 0;
    GetBestControlRect(c, &best, &baseline);
    const long w = best.right - best.left;
    const long dx = long(std::trunc(double(W) / 2 - double(w / 2) - best.left));
    OffsetRect(&best, SInt16(dx), 0);
    SetControlBounds(c, &best);
  }
}

// ---- selections and buttons

void KDXMonitorControllerUI::InputSourceChanged() {
  if (fController != nullptr) fController->SelectNthInputPath(SInt32(fSourceSelector->GetValue() - 1));
}

void KDXMonitorControllerUI::SelectNthInput(long n) {
  fSourceSelector->SetValue(n + 1);
  InputSourceChanged();
}

void KDXMonitorControllerUI::OutputDestinationChanged() {
  if (fController == nullptr) return;
  const std::vector<long> paths = VXOMonitorSpeakerPaths(fController);
  const long entry = fPathSelector->GetValue() - 1;
  if (entry >= 0 && entry < long(paths.size())) fController->FocusNthOutputPath(SInt32(paths[size_t(entry)]));
  SetVolumeControlEnable(fController->QueryCurrentOutputPathSupportsGainControl(), false);
}

void KDXMonitorControllerUI::SelectNthMonitorOutput(long n) {
  fPathSelector->SetValue(n + 1);
  OutputDestinationChanged();
}

void KDXMonitorControllerUI::MuteStateChanged() {
  if (fController != nullptr) fController->SetMonitorMute(fMute->GetValue() != 0);
}

void KDXMonitorControllerUI::ToggleMute() {
  fMute->SetValue(fMute->GetValue() != 0 ? 0 : 1);
  MuteStateChanged();
}

void KDXMonitorControllerUI::DimStateChanged() {
  if (fDim->QueryEnable() && fController != nullptr) fController->SetMonitorDimState(fDim->GetValue() != 0);
}

void KDXMonitorControllerUI::ToggleDim() {
  if (!fDim->QueryEnable()) return;
  fDim->SetValue(fDim->GetValue() != 0 ? 0 : 1);
  DimStateChanged();
}

void KDXMonitorControllerUI::SetDim(bool on) {
  if (!fDim->QueryEnable() || (fDim->GetValue() != 0) == on) return;
  fDim->SetValue(on ? 1 : 0);
  DimStateChanged();
}

void KDXMonitorControllerUI::LockStateChanged() {
  if (fLock->GetValue() != 0) {
    if (fController != nullptr) fController->SetMonitorLock(true);
    SetVolumeControlEnable(false, true);
  } else {
    if (fController != nullptr) fController->SetMonitorLock(false);
    SetVolumeControlEnable(fController == nullptr || fController->QueryCurrentOutputPathSupportsGainControl(), true);
  }
}

void KDXMonitorControllerUI::SetVolumeControlEnable(bool enable, bool fromLock) {
  if (enable) {
    fKnob->Enable();
    if (fController != nullptr) fKnob->SetMax(fController->QueryCurrentOutputPathMaxGain());
    fDim->Enable();
  } else {
    fKnob->Disable();
    if (!fromLock) fDim->Disable();
  }
}

void KDXMonitorControllerUI::VolumeKnobHandler(long reference, double dB) {
  auto* self = reinterpret_cast<KDXMonitorControllerUI*>(reference);
  if (self->fController != nullptr) self->fController->SetGlobalVolume(dB);
}

void KDXMonitorControllerUI::UpdateSourceOverrideStatus() {
  if (fController != nullptr) fController->SetSourceOverride(fSourceOverride->GetValue() != 0);
  if (fSourceOverride->GetValue() != 0)
    fSourceSelector->Disable();
  else if (fController != nullptr && fController->QueryNumberOfInputPaths() > 0)
    fSourceSelector->Enable();
}

void KDXMonitorControllerUI::ToggleSourceOverride() {
  fSourceOverride->SetValue(fSourceOverride->GetValue() != 0 ? 0 : 1);
  UpdateSourceOverrideStatus();
}

void KDXMonitorControllerUI::UpdateSourceOverrideChannel(long n) {
  if (n < 0 || n >= 6 || fController == nullptr) return;
  fController->SetSourcePathMapForOverride(n, SInt32(fOverridePopups[n]->GetValue()));
}

// ---- calibration

void KDXMonitorControllerUI::Calibrate() {
  if (fController == nullptr) return;
  VXOMonitorPath* path = fController->QueryNthMonitorPathObject(fController->QueryCurrentOutputPath());
  if (path == nullptr) return;
  path->SetPathGain(path->QueryPathGain() + fController->QueryGlobalVolume());
  fKnob->SetValue(0.0, 1);
}

void KDXMonitorControllerUI::Uncalibrate() {
  if (fController == nullptr) return;
  VXOMonitorPath* path = fController->QueryNthMonitorPathObject(fController->QueryCurrentOutputPath());
  if (path == nullptr) return;
  const double g = path->QueryPathGain(), v = fController->QueryGlobalVolume();
  path->SetPathGain(0.0);
  fKnob->SetValue(v + g, 1);
}

// ---- readout

void KDXMonitorControllerUI::HandleReadoutClick() {
  KDXRect r;
  fReadout->QueryWindowRelativeBounds(r);
  r.left -= 3;
  r.right += 3;
  r.top -= 2;
  r.bottom += 2;
  fKnob->SetValue(VXOMonitorReadoutEntry(this, fReadout, r), 1);
}

// ---- floating and the sheet

void KDXMonitorControllerUI::UtilityWindowStateChanged() {
  const bool on = fFloat->GetValue() != 0;
  if (!sChangingFloat) {
    sChangingFloat = true;
    UpdatePreference(kMonitorPrefsKey, SInt32(on ? 1 : 0), kMonitorFloatSubKey);
    {
      KDXScreenUpdateHold hold;
      MakeSystemGlobal(on);
    }
    sChangingFloat = false;
  }
  VXOMonitorSetAvailability(this, on);
}

void KDXMonitorControllerUI::SetUtilityWindowState(bool on) {
  fFloat->SetValue(on ? 1 : 0);
  UtilityWindowStateChanged();
}

void KDXMonitorControllerUI::Configure() {
  if (fController == nullptr) return;
  KDXDisableScreenUpdates();
  fFloatRestore = fFloat->GetValue() != 0;
  if (fFloatRestore) {
    fFloat->SetValue(0);
    UtilityWindowStateChanged();
    ProcessSerialNumber self{};
    GetCurrentProcess(&self);
    SetFrontProcess(&self);
    for (int i = 0; i < 5; ++i) {
      EventRecord e;
      if (WaitNextEvent(everyEvent, &e, 0, nullptr)) gWindowServer.HandleEvent(e);
    }
  }
  fController->ClearReservedPaths();
  auto* sheet = new KDXMonitorConfigurationUI(fController, this);
  KDXEnableScreenUpdates();
  fSheetOpen = true;
  sheet->ShowSheet(this);
}

// ---- the program's entry points

KDXMonitorControllerUI* FindKDXMonitorControllerUI() {
  return dynamic_cast<KDXMonitorControllerUI*>(gWindowServer.FindFrontWind(kVXOMonitorControllerWindowKind));
}

void VXOUpdateMonitorControllerWindows() {
  if (VXOMiniMonitorControllerUI* mini = FindKDXMiniMonitorControllerUI()) mini->ConfigurationUpdated();
  if (KDXMonitorControllerUI* full = FindKDXMonitorControllerUI()) full->ConfigurationUpdated();
}

void VXONotifyMonitorControllerUI_MCDeleted(VXOMonitorController* controller) {
  if (VXOMiniMonitorControllerUI* mini = FindKDXMiniMonitorControllerUI()) mini->MCDeleted(controller);
  if (KDXMonitorControllerUI* full = FindKDXMonitorControllerUI()) full->MCDeleted(controller);
  // The remotes must not act on a controller that is going.
  if (gCurrentTargetMC == controller) gCurrentTargetMC = nullptr;
}

namespace {
EventLoopTimerRef sRefreshTimer = nullptr;
void RefreshLater(EventLoopTimerRef timer, void*) {
  RemoveEventLoopTimer(timer);
  sRefreshTimer = nullptr;
  for (TWind* w : {static_cast<TWind*>(FindKDXMiniMonitorControllerUI()), static_cast<TWind*>(FindKDXMonitorControllerUI())})
    if (w != nullptr && w->IsVisible())
      VXOMonitorRouteIfNeeded(dynamic_cast<VXOMonitorControllerWindow*>(w)->QueryWindowController());
  VXOUpdateMonitorControllerWindows();
}
}  // namespace

void VXOScheduleMonitorWindowsRefresh() {
  if (sRefreshTimer != nullptr || (FindKDXMonitorControllerUI() == nullptr && FindKDXMiniMonitorControllerUI() == nullptr))
    return;
  static EventLoopTimerUPP upp = NewEventLoopTimerUPP(RefreshLater);
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0, upp, nullptr, &sRefreshTimer);
}
