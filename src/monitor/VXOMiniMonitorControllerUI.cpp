/*
 * Runs the small monitor window: builds its controls, ties them to the controller of the box
 * chosen in the box popup, and restores the stored corner and visibility. A choice in a popup goes
 * to the controller through InputSourceChanged and OutputDestinationChanged, which read the
 * popup's current value. In the other direction ConfigurationUpdated refills both popups from the
 * controller. UpdateBoxSelection decides which controller that is, and ConfigurationUpdated makes
 * it the shared target, gCurrentTargetMC. The controls must exist before either of these runs, so
 * the constructor makes them first.
 */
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
#include "platform/carbon/WindowPlacement.h"

namespace {

// Used in two roles: as the sub-key under which the window's rectangle is stored and as the key of
// its visible state.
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
  // The limits follow the new menu before the value is set, so the index is judged against the new
  // items and not the former ones. Items are added as 1, 2, 3 while the index counts from 0: with
  // three names, index 2 shows the third.
  popup->RefreshControlLimits();
  popup->Enable();
  popup->SetValue(index);
}

}  // namespace

VXOMiniMonitorControllerUICommandHandler::VXOMiniMonitorControllerUICommandHandler(VXOMiniMonitorControllerUI* window)
    : KDXWindowCommandEventHandler(window), fWindow(window) {}

OSStatus VXOMiniMonitorControllerUICommandHandler::HandleCommand(HICommand& command) {
  if (VXOMonitorWindowCommand(fWindow, command.commandID)) return noErr;
  // The codes compare as numbers, so this range takes the six commands from SOv0 to SOv5. They are
  // reported as handled without any action here.
  if (command.commandID >= 'SOv0' && command.commandID <= 'SOv5') return noErr;
  return eventNotHandledErr;
}

VXOMiniMonitorControllerUIResizeEventHandler::VXOMiniMonitorControllerUIResizeEventHandler(
    VXOMiniMonitorControllerUI* window)
    : KDXWindowResizeEventHandler(window) {}

OSStatus VXOMiniMonitorControllerUIResizeEventHandler::HandleResize(WindowRef, EventHandlerCallRef, EventRef) {
  static_cast<VXOMiniMonitorControllerUI*>(fWindow)->LiveResizeControls();
  // Not handled lets the resize event go on to the handlers after this one.
  return eventNotHandledErr;
}

// The controller passed in serves only until UpdateBoxSelection below, which replaces it with the
// one of box 0, or with null when there is no such box.
VXOMiniMonitorControllerUI::VXOMiniMonitorControllerUI(VXOMonitorController* controller)
    : VXOMonitorWindow("MiniMonitorControl", kMiniWindowKey, kVXOMonitorControllerWindowKind, controller) {
  fZoomHandler = new KDXMonitorControllerUIZoomHandler(this);
  fModelClient = new KDXMiniMonitorControllerSystemModelClient(this);
  fCloseHandler = new KDXWindowCloseEventHandler(this);
  fCommandHandler = new VXOMiniMonitorControllerUICommandHandler(this);

  MakeButtons();
  fSourcePopup = new KDXNibPopupControl(this, 'MSRS', 0);
  fSourceSelector = fSourcePopup;
  fPathPopup = new KDXNibPopupControl(this, 'MPSL', 0);

  fVolume = new KDXNibSlider(this, 'LVEL', 0);
  fVolume->SetMin(VXOMonitorController::kMinimumVolume);
  fVolume->SetMax(VXOMonitorController::kMaximumVolume);
  fVolume->SetDetent(0.5);
  fVolume->SetReporter(fReadout);
  fVolume->SetValue(1.0, 0);
  fVolume->SetValue(0.0, 0);
  // Installed after the starting values, so setting those does not call the helper.
  fVolume->SetHelper(VolumeKnobHandler);
  // The reference is a plain long, so the type is lost: whoever reads it back must cast to this
  // same base type, not to the mini window.
  fVolume->SetReference(long(static_cast<VXOMonitorWindow*>(this)));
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
    Rect fit = KDXRect(stored.top, stored.left, stored.left + (own.right - own.left),
                       stored.top + (own.bottom - own.top));
    vxo::carbon::ConstrainContentToScreen(fWindPtr, &fit);  // a corner stored on a larger screen
    SetWindowBounds(KDXRect(fit), 0);
  }
  SInt32 visible = 0;
  QueryPreferenceDefault(kMiniWindowKey, visible, 0, kMonitorVisibleSubKey);
  // The window class is settled before Show, so a window shown here already has it.
  UtilityWindowStateChanged();
  if (visible != 0) Show();
  VXOMonitorReadSendOptions();
}

VXOMiniMonitorControllerUI::~VXOMiniMonitorControllerUI() {
  // The model client goes first, before the controls that an update would touch.
  delete fModelClient;
  delete fZoomHandler;
  delete fResizeHandler;
  delete fReadoutTrackHandler;
  delete fCloseHandler;
  delete fCommandHandler;
  delete fVolume;
  // fSourceSelector points at this same popup, so it must not be deleted as well.
  delete fSourcePopup;
  delete fPathPopup;
  DeleteButtons();
}

void VXOMiniMonitorControllerUI::LiveResizeControls() { PositionChanged(); }

// A negative index, a missing system model or an unknown unit leaves fController null;
// ConfigurationUpdated then shows the placeholders.
void VXOMiniMonitorControllerUI::UpdateBoxSelection() {
  const long index = fBoxPopup->GetValue();
  KDXVXOBackingData* unit =
      gVXOSystemModel != nullptr && index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
  fController = unit != nullptr ? static_cast<VXOMonitorController*>(unit->QueryMonitorController()) : nullptr;
  // A box whose set-up changed while another was shown (a record read
  // into it) is routed now, as at the window's showing.
  VXOMonitorRouteIfNeeded(fController);
  ConfigurationUpdated();
}

void VXOMiniMonitorControllerUI::ConfigurationUpdated() {
  if (gCurrentTargetMC != fController) {
    // The target moves before the refresh, because the surface rebuilds its switches from the
    // targeted controller. An unchanged target skips the rebuild.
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
    // The popup lists speaker paths only, so its entries are not path numbers. With speaker paths
    // 0 and 2 the entries are 0 and 1, and path 2 is shown by entry 1. That is why the index comes
    // from VXOMonitorSpeakerEntry and a choice goes back through FocusSpeakerEntry.
    for (long p : VXOMonitorSpeakerPaths(c)) names.push_back(c->QueryNthMonitorPathObject(p)->QueryName());
    FillPopup(fPathPopup, names, "No Outputs", VXOMonitorSpeakerEntry(c));
    ShowButtons(true);
    LockStateChanged();
  }
  RestoreFloatAfterSheet();
}

void VXOMiniMonitorControllerUI::InputSourceChanged() {
  if (fController != nullptr) fController->SelectNthInputPath(SInt32(fSourcePopup->GetValue()));
}

void VXOMiniMonitorControllerUI::SelectNthInput(long n) {
  // The popup is set first, since InputSourceChanged takes the choice from it.
  fSourcePopup->SetValue(n);
  InputSourceChanged();
}

void VXOMiniMonitorControllerUI::OutputDestinationChanged() { FocusSpeakerEntry(fPathPopup->GetValue()); }

void VXOMiniMonitorControllerUI::SelectNthMonitorOutput(long n) {
  // Takes a popup entry, not a path number; OutputDestinationChanged reads it back from the popup.
  fPathPopup->SetValue(n);
  OutputDestinationChanged();
}

void VXOMiniMonitorControllerUI::HandleReadoutClick() {
  KDXRect r;
  fReadout->QueryBounds(r);
  EnterReadout(r, 1);
}

void VXOMiniMonitorControllerUI::UtilityWindowStateChanged() {
  const bool on = fFloat->GetValue() != 0;
  // While fFloatRestore is set the switch is only changed for a time, so the stored preference
  // keeps the user's own choice.
  if (!fFloatRestore) UpdatePreference(kMonitorPrefsKey, SInt32(on ? 1 : 0), kMonitorFloatSubKey);
  KDXScreenUpdateHold hold;
  // The platform's class change keeps a shown window shown; the
  // attributes follow the class there (bit 14 on, bit 24 off for the
  // utility class; both off for the floating class).
  SetWindowClass(on ? kUtilityWindowClass : kFloatingWindowClass);
  VXOMonitorSetAvailability(this, on);
}

void VXOMiniMonitorControllerUI::Configure() {
  if (fController == nullptr) return;
  KDXScreenUpdateHold hold;
  ReleaseFloatForSheet();
}

VXOMiniMonitorControllerUI* FindKDXMiniMonitorControllerUI() {
  // The cast passes null through, and also gives null for a window of another class.
  return dynamic_cast<VXOMiniMonitorControllerUI*>(gWindowServer.FindFrontWind(kVXOMiniMonitorControllerWindowKind));
}
