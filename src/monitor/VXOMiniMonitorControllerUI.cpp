#include "monitor/VXOMiniMonitorControllerUI.h"

#include "monitor/VXOEuConMonitorSection.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "monitor/KDXMonitorControllerUI.h"
#include "monitor/VXOMonitorController.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Processes.h"

namespace {

constexpr UInt32 kMiniWindowKey = 'sMNC';

// Empties the popup's menu and gives it the items, or the one disabled
// placeholder when there are none; then shows the index.
void FillPopup(KDXNibPopupControl* popup, const std::vector<KDXString>& items, const char* none, long index) {
  KDXMenu* menu = popup->QueryMenu();
  if (menu == nullptr) return;
  menu->TrimMenuTo(0);
  if (items.empty()) {
    menu->AddItem(1, KDXString(none), false);
    popup->RefreshControlLimits();
    popup->SetValue(0);
    popup->Disable();
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) menu->AddItem(short(i + 1), items[i], false);
  popup->RefreshControlLimits();
  popup->Enable();
  popup->SetValue(index);
}

}  // namespace

VXOMiniMonitorControllerUICommandHandler::VXOMiniMonitorControllerUICommandHandler(VXOMiniMonitorControllerUI* window)
    : KDXWindowCommandEventHandler(window), fWindow(window) {}

OSStatus VXOMiniMonitorControllerUICommandHandler::HandleCommand(HICommand& command) {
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
  if (command.commandID >= 'SOv0' && command.commandID <= 'SOv5') return noErr;
  return eventNotHandledErr;
}

VXOMiniMonitorControllerUIResizeEventHandler::VXOMiniMonitorControllerUIResizeEventHandler(
    VXOMiniMonitorControllerUI* window)
    : KDXWindowResizeEventHandler(window) {}

OSStatus VXOMiniMonitorControllerUIResizeEventHandler::HandleResize(WindowRef, EventHandlerCallRef, EventRef) {
  static_cast<VXOMiniMonitorControllerUI*>(fWindow)->LiveResizeControls();
  return eventNotHandledErr;
}

VXOMiniMonitorControllerUI::VXOMiniMonitorControllerUI(VXOMonitorController* controller)
    : TWind("MonitorConfig", "MiniMonitorControl", 1, kKDXInFront) {
  fZoomHandler = new KDXMonitorControllerUIZoomHandler(this);
  fModelClient = new KDXMiniMonitorControllerSystemModelClient(this);
  fCloseHandler = new KDXWindowCloseEventHandler(this);
  fController = controller;
  fCommandHandler = new VXOMiniMonitorControllerUICommandHandler(this);

  fBoxPopup = new KDXNibPopupControl(this, 'BOXS', 0);
  fBoxPopup->SetBuildHelper(VXOMonitorUnitMenuBuild, 0);
  fSourcePopup = new KDXNibPopupControl(this, 'MSRS', 0);
  fPathPopup = new KDXNibPopupControl(this, 'MPSL', 0);
  fSourceOverride = new KDXNibControl(this, 'SRCO', 0);
  fMute = new KDXNibControl(this, 'MUTE', 0);
  fLock = new KDXNibControl(this, 'LOCK', 0);
  fDim = new KDXNibControl(this, 'DIM ', 0);
  fFloat = new KDXNibControl(this, 'FLOT', 0);
  fReadout = new KDXNibTextControl(this, 'RPTR', 0);

  SInt32 floating = 0;
  QueryPreferenceDefault(kMonitorPrefsKey, floating, 0, kMonitorFloatSubKey);
  fFloat->SetValue(floating != 0 ? 1 : 0);

  fSlider = new KDXNibSlider(this, 'LVEL', 0);
  fSlider->SetMin(VXOMonitorController::kMinimumVolume);
  fSlider->SetMax(VXOMonitorController::kMaximumVolume);
  fSlider->SetDetent(0.5);
  fSlider->SetReporter(fReadout);
  fSlider->SetValue(1.0, 0);
  fSlider->SetValue(0.0, 0);
  fSlider->SetHelper(VolumeKnobHandler);
  fSlider->SetReference(long(this));
  fReadoutTrackHandler = new KDXReadoutTrackHandler(fReadout, this);

  fBoxPopup->SetValue(0);
  UpdateBoxSelection();
  ConfigurationUpdated();
  if (fController != nullptr) {
    fController->ConfigureMonitor();
    SetVolumeControlEnable(fController->QueryCurrentOutputPathSupportsGainControl(), false);
  }
  fResizeHandler = new VXOMiniMonitorControllerUIResizeEventHandler(this);

  if (KDXMonitorControllerUI::QueryHasPreference(kMonitorRectKey, kMiniWindowKey)) {
    // Only the corner: the window keeps its own size.
    KDXRect stored, own;
    QueryPreferenceDefault(kMonitorRectKey, stored, KDXRect(), kMiniWindowKey);
    QueryWindowPhysicalBounds(own);
    SetWindowBounds(KDXRect(stored.top, stored.left, stored.left + (own.right - own.left),
                            stored.top + (own.bottom - own.top)),
                    0);
  }
  SInt32 visible = 0;
  QueryPreferenceDefault(kMiniWindowKey, visible, 0, kMonitorVisibleSubKey);
  UtilityWindowStateChanged();
  if (visible != 0) Show();
  VXOMonitorReadSendOptions();
}

VXOMiniMonitorControllerUI::~VXOMiniMonitorControllerUI() {
  delete fModelClient;
  delete fZoomHandler;
  delete fResizeHandler;
  delete fReadoutTrackHandler;
  delete fCloseHandler;
  delete fCommandHandler;
  delete fSlider;
  delete fBoxPopup;
  delete fSourcePopup;
  delete fPathPopup;
  delete fSourceOverride;
  delete fMute;
  delete fLock;
  delete fDim;
  delete fFloat;
  delete fReadout;
}

void VXOMiniMonitorControllerUI::Close() { TWind::Hide(); }

short VXOMiniMonitorControllerUI::HitTest(Point global) {
  vxo::carbon::ClickWindowControls(GetWindowRef(), global, EventModifiers(GetCurrentKeyModifiers()));
  return 0;
}

void VXOMiniMonitorControllerUI::InformVisibilityChanged(bool visible) {
  UpdatePreference(kMiniWindowKey, SInt32(visible ? 1 : 0), kMonitorVisibleSubKey);
  if (!visible) return;
  SInt32 floating = 0;
  QueryPreferenceDefault(kMonitorPrefsKey, floating, 0, kMonitorFloatSubKey);
  if ((floating != 0) != (fFloat->GetValue() != 0)) SetUtilityWindowState(floating != 0);
  VXOMonitorRouteIfNeeded(fController);
  ConfigurationUpdated();
}

void VXOMiniMonitorControllerUI::PositionChanged() {
  if (fPositionSync || fWindPtr == nullptr) return;
  KDXRect bounds;
  QueryWindowPhysicalBounds(bounds);
  UpdatePreference(kMonitorRectKey, bounds, kMiniWindowKey);
  QueryPreferenceDefault('MONC', gSyncMonitorControllerPosition, gSyncMonitorControllerPosition,
                         kMonitorSyncSubKey);
  if (gSyncMonitorControllerPosition == 0) return;
  fPositionSync = true;
  VXOMonitorMoveOther(this, kVXOMonitorControllerWindowKind);
  fPositionSync = false;
}

void VXOMiniMonitorControllerUI::LiveResizeControls() { PositionChanged(); }

void VXOMiniMonitorControllerUI::SetLevelControlValue(double dB, int report) { fSlider->SetValue(dB, report); }

void VXOMiniMonitorControllerUI::MCDeleted(VXOMonitorController* controller) {
  if (controller == fController) fController = nullptr;
}

void VXOMiniMonitorControllerUI::UpdateBoxSelection() {
  const long index = fBoxPopup->GetValue();
  KDXVXOBackingData* unit =
      gVXOSystemModel != nullptr && index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
  fController = unit != nullptr ? static_cast<VXOMonitorController*>(unit->QueryMonitorController()) : nullptr;
  ConfigurationUpdated();
}

void VXOMiniMonitorControllerUI::UnitAdded(UInt32) {
  if (fController == nullptr) {
    fBoxPopup->SetValue(0);
    UpdateBoxSelection();
  } else {
    fBoxPopup->SetValue(fBoxPopup->GetValue());
  }
}

void VXOMiniMonitorControllerUI::UnitRemoved(UInt32) { fBoxPopup->SetValue(fBoxPopup->GetValue()); }

void VXOMiniMonitorControllerUI::ConfigurationUpdated() {
  if (gCurrentTargetMC != fController) {
    gCurrentTargetMC = fController;
    if (VXOEuConMonitorSection* room = QueryEuConMonitorSection()) room->RefreshControlRoomSources();
  }
  VXOMonitorController* c = fController;
  if (c == nullptr) {
    FillPopup(fSourcePopup, {}, "No Sources", 0);
    FillPopup(fPathPopup, {}, "No Outputs", 0);
  } else {
    std::vector<KDXString> names;
    for (long i = 0; i < c->QueryNumberOfInputPaths(); ++i) names.push_back(c->QueryNthInputPathObject(i)->QueryName());
    FillPopup(fSourcePopup, names, "No Sources", c->QueryCurrentInputPath());
    names.clear();
    for (long p : VXOMonitorSpeakerPaths(c)) names.push_back(c->QueryNthMonitorPathObject(p)->QueryName());
    FillPopup(fPathPopup, names, "No Outputs", VXOMonitorSpeakerEntry(c));
    fSlider->SetValue(c->QueryGlobalVolume(), 0);
    fMute->SetValue(c->QueryMonitorMute() ? 1 : 0);
    fLock->SetValue(c->QueryMonitorLock() ? 1 : 0);
    fDim->SetValue(c->QueryMonitorDimState() ? 1 : 0);
    if (!c->QuerySourceOverride()) {
      fSourceOverride->SetValue(0);
      fSourcePopup->Enable();
    } else {
      fSourceOverride->SetValue(1);
      fSourcePopup->Disable();
    }
    LockStateChanged();
  }
  if (fFloatRestore) {
    fFloat->SetValue(1);
    UtilityWindowStateChanged();
    fFloatRestore = false;
  }
}

void VXOMiniMonitorControllerUI::InputSourceChanged() {
  if (fController != nullptr) fController->SelectNthInputPath(SInt32(fSourcePopup->GetValue()));
}

void VXOMiniMonitorControllerUI::SelectNthInput(long n) {
  fSourcePopup->SetValue(n);
  InputSourceChanged();
}

void VXOMiniMonitorControllerUI::OutputDestinationChanged() {
  if (fController == nullptr) return;
  const std::vector<long> paths = VXOMonitorSpeakerPaths(fController);
  const long entry = fPathPopup->GetValue();
  if (entry >= 0 && entry < long(paths.size())) fController->FocusNthOutputPath(SInt32(paths[size_t(entry)]));
  SetVolumeControlEnable(fController->QueryCurrentOutputPathSupportsGainControl(), false);
}

void VXOMiniMonitorControllerUI::SelectNthMonitorOutput(long n) {
  fPathPopup->SetValue(n);
  OutputDestinationChanged();
}

void VXOMiniMonitorControllerUI::MuteStateChanged() {
  if (fController != nullptr) fController->SetMonitorMute(fMute->GetValue() != 0);
}

void VXOMiniMonitorControllerUI::ToggleMute() {
  fMute->SetValue(fMute->GetValue() != 0 ? 0 : 1);
  MuteStateChanged();
}

void VXOMiniMonitorControllerUI::DimStateChanged() {
  if (fDim->QueryEnable() && fController != nullptr) fController->SetMonitorDimState(fDim->GetValue() != 0);
}

void VXOMiniMonitorControllerUI::ToggleDim() {
  if (fDim->QueryEnable()) fDim->SetValue(fDim->GetValue() != 0 ? 0 : 1);
  DimStateChanged();
}

void VXOMiniMonitorControllerUI::SetDim(bool on) {
  if (!fDim->QueryEnable() || (fDim->GetValue() != 0) == on) return;
  fDim->SetValue(on ? 1 : 0);
  DimStateChanged();
}

void VXOMiniMonitorControllerUI::LockStateChanged() {
  const bool locked = fLock->GetValue() != 0;
  if (fController != nullptr) fController->SetMonitorLock(locked);
  SetVolumeControlEnable(!locked && (fController == nullptr || fController->QueryCurrentOutputPathSupportsGainControl()),
                         true);
}

void VXOMiniMonitorControllerUI::SetVolumeControlEnable(bool enable, bool fromLock) {
  if (enable) {
    fSlider->Enable();
    if (fController != nullptr) fSlider->SetMax(fController->QueryCurrentOutputPathMaxGain());
    fDim->Enable();
  } else {
    fSlider->Disable();
    if (!fromLock) fDim->Disable();
  }
}

void VXOMiniMonitorControllerUI::VolumeKnobHandler(long reference, double dB) {
  auto* self = reinterpret_cast<VXOMiniMonitorControllerUI*>(reference);
  if (self->fController != nullptr) self->fController->SetGlobalVolume(dB);
}

void VXOMiniMonitorControllerUI::UpdateSourceOverrideStatus() {
  if (fController != nullptr) fController->SetSourceOverride(fSourceOverride->GetValue() != 0);
  if (fSourceOverride->GetValue() != 0)
    fSourcePopup->Disable();
  else if (fController != nullptr && fController->QueryNumberOfInputPaths() > 0)
    fSourcePopup->Enable();
}

void VXOMiniMonitorControllerUI::ToggleSourceOverride() {
  fSourceOverride->SetValue(fSourceOverride->GetValue() != 0 ? 0 : 1);
  UpdateSourceOverrideStatus();
}

void VXOMiniMonitorControllerUI::HandleReadoutClick() {
  KDXRect r;
  fReadout->QueryBounds(r);
  r.left -= 3;
  r.right += 3;
  r.top -= 1;
  r.bottom += 1;
  fSlider->SetValue(VXOMonitorReadoutEntry(this, fReadout, r), 1);
}

void VXOMiniMonitorControllerUI::UtilityWindowStateChanged() {
  const bool on = fFloat->GetValue() != 0;
  UpdatePreference(kMonitorPrefsKey, SInt32(on ? 1 : 0), kMonitorFloatSubKey);
  KDXScreenUpdateHold hold;
  // The platform's class change keeps a shown window shown; the
  // attributes follow the class there (bit 14 on, bit 24 off for the
  // utility class; both off for the floating class).
  SetWindowClass(on ? kUtilityWindowClass : kFloatingWindowClass);
  VXOMonitorSetAvailability(this, on);
}

void VXOMiniMonitorControllerUI::SetUtilityWindowState(bool on) {
  fFloat->SetValue(on ? 1 : 0);
  UtilityWindowStateChanged();
}

void VXOMiniMonitorControllerUI::Configure() {
  if (fController == nullptr) return;
  KDXScreenUpdateHold hold;
  fFloatRestore = fFloat->GetValue() != 0;
  if (!fFloatRestore) return;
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

VXOMiniMonitorControllerUI* FindKDXMiniMonitorControllerUI() {
  return dynamic_cast<VXOMiniMonitorControllerUI*>(gWindowServer.FindFrontWind(kVXOMiniMonitorControllerWindowKind));
}
