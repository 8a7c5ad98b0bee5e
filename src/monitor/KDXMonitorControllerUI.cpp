/*
 * Runs the full monitor window in both directions between its controls and a monitor controller.
 * UpdateBoxSelection takes the controller from the unit picked in the box popup, and
 * ConfigurationUpdated then makes it gCurrentTargetMC, mirrors its state to the remotes and
 * refills the selectors and override popups. The other way, selector, popup and calibration
 * commands call the controller or move the knob. The constructor has to build the controls before
 * its first refresh, because that refresh writes to them. The free functions at the end find,
 * refresh and notify the monitor windows, at once or through a one-shot timer.
 */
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
#include "platform/carbon/WindowPlacement.h"

int gSyncMonitorControllerPosition = 1;

namespace {

// Serves in two positions of a preference lookup: as sub key under kMonitorRectKey for the stored
// bounds, and as main key for the visible flag. Changing it would lose both settings.
constexpr UInt32 kFullWindowKey = 'MONC';

// One change of the floating state at a time, for every full window.
bool sChangingFloat = false;

}  // namespace

// ---- handlers

KDXMonitorControllerUICommandHandler::KDXMonitorControllerUICommandHandler(KDXMonitorControllerUI* window)
    : KDXWindowCommandEventHandler(window), fWindow(window) {}

OSStatus KDXMonitorControllerUICommandHandler::HandleCommand(HICommand& command) {
  // The commands common to the monitor windows are tried first; only what they leave unhandled
  // reaches the channel map range below.
  if (VXOMonitorWindowCommand(fWindow, command.commandID)) return noErr;
  // The last character of a four-character code is its low byte, so the six codes are consecutive
  // and the subtraction gives the popup index: 'SOv3' yields 3.
  if (command.commandID >= 'SOv0' && command.commandID <= 'SOv5') {
    fWindow->UpdateSourceOverrideChannel(long(command.commandID - 'SOv0'));
    return noErr;
  }
  return eventNotHandledErr;
}

KDXMonitorControllerAppCommandHandler::KDXMonitorControllerAppCommandHandler(KDXMonitorControllerUI* window)
    : fWindow(window) {}

// Unknown commands leave through the else branch with eventNotHandledErr, so the lock refresh
// below follows only a calibration or its removal.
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

// Looks both windows up instead of using the one it was made for, so the same code serves either
// window and the Switch key. It returns noErr even when it does nothing, which keeps the event
// from going on to the standard zoom.
OSStatus KDXMonitorControllerUIZoomHandler::HandleEvent(EventHandlerCallRef, EventRef) {
  TWind* full = gWindowServer.FindFrontWind(kVXOMonitorControllerWindowKind);
  TWind* mini = gWindowServer.FindFrontWind(kVXOMiniMonitorControllerWindowKind);
  if (full == nullptr || mini == nullptr) return noErr;
  SInt32 useFull = 1;
  QueryPreferenceDefault(kMonitorPrefsKey, useFull, 1, kMonitorUseFullSubKey);
  auto* fullWindow = dynamic_cast<KDXMonitorControllerUI*>(full);
  // The sheet matters only when the full window is the one in use, since the switch would then
  // hide the window the sheet is attached to.
  if (useFull == 1 && fullWindow != nullptr && fullWindow->QuerySheetOpen()) return noErr;
  // A stored value other than 1 counts as the mini window in use, so it turns into 1 and the full
  // window comes up.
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
  // The cast holds because this handler's constructor accepts only a KDXMonitorControllerUI.
  // Returning eventNotHandledErr afterwards lets the resize go on to other handlers.
  static_cast<KDXMonitorControllerUI*>(fWindow)->LiveResizeControls();
  return eventNotHandledErr;
}

// ---- the window

KDXMonitorControllerUI::KDXMonitorControllerUI(VXOMonitorController* controller)
    : VXOMonitorWindow("MonitorControl", kFullWindowKey, kVXOMiniMonitorControllerWindowKind, controller) {
  fZoomHandler = new KDXMonitorControllerUIZoomHandler(this);
  fCentred = new KDXNibControl(this, 'CALN', 0);
  fModelClient = new KDXMonitorControllerSystemModelClient(this);
  fCloseHandler = new KDXWindowCloseEventHandler(this);
  // Needs fZoomHandler to exist already, as the keys are built with it.
  VXOMakeMonitorCommandKeys(this, fZoomHandler, fCommandKeys);
  fCommandHandler = new KDXMonitorControllerUICommandHandler(this);
  fAppCommandHandler = new KDXMonitorControllerAppCommandHandler(this);

  MakeButtons();
  fSegments = new KDXNibSegmentedControl(this, 'MSRS', 0);
  // A second pointer to the same control, not a second control; the destructor deletes it through
  // fSegments.
  fSourceSelector = fSegments;
  fPathSelector = new KDXNibSegmentedControl(this, 'MPSL', 0);
  const ControlSize mini = kControlSizeMini;
  for (KDXNibControl* selector : {static_cast<KDXNibControl*>(fSegments), static_cast<KDXNibControl*>(fPathSelector)})
    if (selector->QueryControlRef())
      SetControlData(selector->QueryControlRef(), kControlEntireControl, kControlSizeTag, sizeof mini, &mini);

  fVolume = new KDXAluminumKnob(this, 'KNOB', 0);
  fVolume->SetMin(VXOMonitorController::kMinimumVolume);
  fVolume->SetMax(VXOMonitorController::kMaximumVolume);
  fVolume->fStep = 0.5;
  fVolume->fReadout = fReadout;
  // Both values are set before VolumeKnobHandler is installed, so positioning the knob here does
  // not go through it to the controller.
  fVolume->SetValue(1.0, 0);
  fVolume->SetValue(0.0, 0);
  fVolume->fCallback = VolumeKnobHandler;
  // Converted to the VXOMonitorWindow base first, so the number holds that base's address. Code
  // that turns it back into a pointer must use the same type.
  fVolume->fReference = long(static_cast<VXOMonitorWindow*>(this));

  fReadoutTrackHandler = new KDXMCReadoutTrackHandler(fReadout, this);
  fBackground = new KDXNibImageViewControl(this, 'BKGD', 0);
  fBackground->SetImage("UIBackground", "png", nullptr);
  for (SInt32 i = 0; i < 6; ++i) fOverridePopups[i] = new KDXNibPopupControl(this, 'SOvr', i);

  // The first refresh starts here: UpdateBoxSelection reads this popup and, if the first unit
  // exists, fills the selectors and override popups made above.
  fBoxPopup->SetValue(0);
  UpdateBoxSelection();
  fResizeHandler = new KDXMonitorControllerUIResizeEventHandler(this);

  if (QueryHasPreference(kMonitorRectKey, kFullWindowKey)) {
    KDXRect bounds;
    QueryPreferenceDefault(kMonitorRectKey, bounds, KDXRect(), kFullWindowKey);
    Rect fit = bounds;  // stored on a larger screen: no larger than this one
    vxo::carbon::ConstrainContentToScreen(fWindPtr, &fit);
    SetWindowBounds(KDXRect(fit), 0);
  }
  SInt32 visible = 0;
  QueryPreferenceDefault(kFullWindowKey, visible, 0, kMonitorVisibleSubKey);
  // Applies the floating state before Show, so the window does not appear in one layer and then
  // move to another.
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
  // The popups go before the menu they were all given in ConfigurationUpdated.
  for (KDXNibPopupControl* popup : fOverridePopups) delete popup;
  delete fOverrideChannelMenu;
  delete fVolume;
  delete fBackground;
  delete fCentred;
  delete fSegments;
  delete fPathSelector;
  DeleteButtons();
}

// Tells a stored value from a default one, which QueryPreferenceDefault cannot. The constructor
// uses it to leave the window's bounds alone when none were stored. Without application
// preferences the answer is false.
bool KDXMonitorControllerUI::QueryHasPreference(UInt32 key, UInt32 subKey) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  return prefs != nullptr && prefs->QueryHasPreference(key, subKey);
}

void KDXMonitorControllerUI::LiveResizeControls() {
  KDXRect bounds;
  QueryWindowBounds(bounds);
  // Half the width is a window-relative middle: bounds from 100 to 700 give 300, wherever the
  // window stands on the screen.
  fCentred->CenterHorizontallyOn(SInt16((bounds.right - bounds.left) / 2));
  PositionChanged();
}

// ---- box and refresh

void KDXMonitorControllerUI::UpdateBoxSelection() {
  if (gVXOSystemModel == nullptr) return;
  const long index = fBoxPopup->GetValue();
  // A negative index is caught before the cast, which would turn it into a huge unsigned number.
  // Without a unit the method returns and the window keeps its previous controller.
  KDXVXOBackingData* unit = index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
  if (unit == nullptr) return;
  fController = static_cast<VXOMonitorController*>(unit->QueryMonitorController());
  // A box whose set-up changed while another was shown (a record read
  // into it) is routed now, as at the window's showing.
  VXOMonitorRouteIfNeeded(fController);
  ConfigurationUpdated();
}

namespace {

// A selector of one disabled segment saying there is nothing to choose.
void ShowNone(KDXNibSegmentedControl* selector, const char* text) {
  selector->SetNumberOfSegments(1);
  selector->SetNthTitle(0, KDXString(text));
  // Titles are numbered from 0 but segment values from 1, so 0 selects no segment.
  selector->SetValue(0);
  selector->Disable();
}

}  // namespace

void KDXMonitorControllerUI::ConfigurationUpdated() {
  gCurrentTargetMC = fController;
  VXOMonitorController* c = fController;
  if (VXOEuConMonitorSection* room = QueryEuConMonitorSection(); room != nullptr && c != nullptr) {
    room->RefreshControlRoomSources();
    room->DawSetMute(c->QueryMonitorMute());
    room->DawSetDim(c->QueryMonitorDimState());
    // Maps -96 to 0 and +30 to 1, then squares: a volume of 0 gives 96/126, about 0.762, and is
    // sent as about 0.580.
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
  // A refresh while the sheet is up (an edit of the working copy, a box
  // that comes or goes) leaves it open and the window out of the floating
  // layer: floating again, the window would cover its own sheet, and the
  // zoom box would act. The sheet's end clears the flag first.
  const bool sheetUp = fSheetOpen;
  if (c != nullptr) {
    const long sources = c->QueryNumberOfInputPaths();
    if (sources == 0) {
      ShowNone(fSegments, "No Input Paths Defined");
    } else {
      fSegments->SetNumberOfSegments(UInt32(sources));
      for (long i = 0; i < sources; ++i) fSegments->SetNthTitle(UInt32(i), c->QueryNthInputPathObject(i)->QueryName());
      // Needed because an earlier refresh without sources may have left the selector disabled by
      // ShowNone.
      fSegments->Enable();
      fSegments->SetValue(c->QueryCurrentInputPath() + 1);
    }
    // Holds path indices, so a segment's place is not its path index: with {0, 2} the second
    // segment shows path 2. Selections therefore go through the speaker entry functions.
    const std::vector<long> paths = VXOMonitorSpeakerPaths(c);
    if (paths.empty()) {
      ShowNone(fPathSelector, "No Monitor Outputs Defined");
    } else {
      fPathSelector->SetNumberOfSegments(UInt32(paths.size()));
      for (size_t k = 0; k < paths.size(); ++k)
        fPathSelector->SetNthTitle(UInt32(k), c->QueryNthMonitorPathObject(paths[k])->QueryName());
      fPathSelector->Enable();
      fPathSelector->SetValue(VXOMonitorSpeakerEntry(c) + 1);
    }
    ShowButtons(sources > 0);
    // This window owns the menu and replaces it on each refresh with a controller. The popups
    // still refer to the old one until the loop below hands them the new one, so nothing should
    // use them in between.
    delete fOverrideChannelMenu;
    fOverrideChannelMenu = c->QueryInputChannelsMenu();
    VXOInputPath* override = c->QueryOverrideInputPathObject();
    for (long i = 0; i < 6; ++i) {
      fOverridePopups[i]->SetMenu(fOverrideChannelMenu);
      // The map value is the popup value unchanged; UpdateSourceOverrideChannel writes it back the
      // same way. Without an override path the popups show 0.
      fOverridePopups[i]->SetValue(override != nullptr ? override->QuerySourcePathMapForIndex(i) : 0);
    }
    LockStateChanged();
  } else {
    ShowNone(fSegments, "No Input Paths Defined");
    ShowNone(fPathSelector, "No Monitor Outputs Defined");
  }
  // Comes after the titles are set, because the best size of a selector depends on them.
  CenterSelectors();
  if (!sheetUp) RestoreFloatAfterSheet();
}

void KDXMonitorControllerUI::CenterSelectors() {
  ControlRef source = fSegments->QueryControlRef();
  if (source == nullptr) return;
  HIRect super{};
  HIViewGetBoundsOfSuperview(source, &super);
  const long W = long(super.size.width);
  for (KDXNibSegmentedControl* selector : {fSegments, fPathSelector}) {
    ControlRef c = selector->QueryControlRef();
    if (c == nullptr) continue;
    Rect best{};
    SInt16 baseline = 0;
    GetBestControlRect(c, &best, &baseline);
    const long w = best.right - best.left;
    // Subtracting best.left makes the result independent of where the rectangle lies. With W =
    // 600, w = 201 and left = 20 the shift is 300 - 100 - 20 = 180, so the selector runs from 200
    // to 401.
    const long dx = long(std::trunc(double(W) / 2 - double(w / 2) - best.left));
    OffsetRect(&best, SInt16(dx), 0);
    SetControlBounds(c, &best);
  }
}

// ---- selections

void KDXMonitorControllerUI::InputSourceChanged() {
  if (fController != nullptr) fController->SelectNthInputPath(SInt32(fSegments->GetValue() - 1));
}

void KDXMonitorControllerUI::SelectNthInput(long n) {
  // Moves the selector and then takes the same route as a click, so the control and the controller
  // agree.
  fSegments->SetValue(n + 1);
  InputSourceChanged();
}

// Passes the place in the speaker list, counted from 0, not a path index.
void KDXMonitorControllerUI::OutputDestinationChanged() { FocusSpeakerEntry(fPathSelector->GetValue() - 1); }

void KDXMonitorControllerUI::SelectNthMonitorOutput(long n) {
  fPathSelector->SetValue(n + 1);
  OutputDestinationChanged();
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
  // Moves the volume into the path's gain, keeping their sum: gain 2 and volume -10 become gain -8
  // and volume 0. The volume must be read before the knob is reset.
  path->SetPathGain(path->QueryPathGain() + fController->QueryGlobalVolume());
  fVolume->SetValue(0.0, 1);
}

void KDXMonitorControllerUI::Uncalibrate() {
  if (fController == nullptr) return;
  VXOMonitorPath* path = fController->QueryNthMonitorPathObject(fController->QueryCurrentOutputPath());
  if (path == nullptr) return;
  // Both are read before either changes. Gain -8 and volume 0 become gain 0 and volume -8. This
  // does not restore a gain the path had before Calibrate; that too ends up in the knob.
  const double g = path->QueryPathGain(), v = fController->QueryGlobalVolume();
  path->SetPathGain(0.0);
  fVolume->SetValue(v + g, 1);
}

// ---- readout

void KDXMonitorControllerUI::HandleReadoutClick() {
  KDXRect r;
  fReadout->QueryWindowRelativeBounds(r);
  EnterReadout(r, 2);
}

// ---- floating and the sheet

void KDXMonitorControllerUI::UtilityWindowStateChanged() {
  const bool on = fFloat->GetValue() != 0;
  // Stops a nested call, made while MakeSystemGlobal runs, from storing or changing the state
  // again; such a call still reaches the availability update at the end.
  if (!sChangingFloat) {
    sChangingFloat = true;
    // With fFloatRestore set the state is applied but the stored preference stays as it was.
    if (!fFloatRestore) UpdatePreference(kMonitorPrefsKey, SInt32(on ? 1 : 0), kMonitorFloatSubKey);
    {
      KDXScreenUpdateHold hold;
      MakeSystemGlobal(on);
    }
    sChangingFloat = false;
  }
  VXOMonitorSetAvailability(this, on);
}

void KDXMonitorControllerUI::Configure() {
  if (fController == nullptr) return;
  // Updates stay off until the sheet is built, and must be enabled again on every way out of this
  // stretch.
  KDXDisableScreenUpdates();
  ReleaseFloatForSheet();
  fController->ClearReservedPaths();
  auto* sheet = new KDXMonitorConfigurationUI(fController, this);
  KDXEnableScreenUpdates();
  // Set before the sheet is shown, so a refresh arriving meanwhile does not float the window again
  // and the zoom handler refuses to switch.
  fSheetOpen = true;
  sheet->ShowSheet(this);
}

// ---- the program's entry points

KDXMonitorControllerUI* FindKDXMonitorControllerUI() {
  // The cast passes null through, so no window gives null, as does a window of another class.
  return dynamic_cast<KDXMonitorControllerUI*>(gWindowServer.FindFrontWind(kVXOMonitorControllerWindowKind));
}

// The full window comes last, so when both exist its controller ends up as gCurrentTargetMC.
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
// Non-null exactly while a refresh is pending; this is what merges repeated requests into one.
EventLoopTimerRef sRefreshTimer = nullptr;
void RefreshLater(EventLoopTimerRef timer, void*) {
  RemoveEventLoopTimer(timer);
  // Cleared before the work below, so a request made during the refresh schedules another one
  // instead of being dropped.
  sRefreshTimer = nullptr;
  // Only visible windows have their controllers routed here, while the refresh that follows also
  // reaches hidden ones.
  for (TWind* w : {static_cast<TWind*>(FindKDXMiniMonitorControllerUI()), static_cast<TWind*>(FindKDXMonitorControllerUI())})
    if (w != nullptr && w->IsVisible())
      VXOMonitorRouteIfNeeded(dynamic_cast<VXOMonitorControllerWindow*>(w)->QueryWindowController());
  VXOUpdateMonitorControllerWindows();
}
}  // namespace

void VXOScheduleMonitorWindowsRefresh() {
  if (sRefreshTimer != nullptr || (FindKDXMonitorControllerUI() == nullptr && FindKDXMiniMonitorControllerUI() == nullptr))
    return;
  // Made once at the first request and kept for all later timers.
  static EventLoopTimerUPP upp = NewEventLoopTimerUPP(RefreshLater);
  // Zero delay and zero interval make a timer that fires once from the main event loop, after the
  // caller has returned to it.
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0, upp, nullptr, &sRefreshTimer);
}
