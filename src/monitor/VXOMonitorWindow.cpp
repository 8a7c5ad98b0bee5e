/*
 * Holds the behaviour shared by the monitor windows, written once for a volume control that is
 * either a knob or a slider. A user's change goes from a control through its handler to the
 * controller, while ShowButtons carries the controller's state back to the controls. The
 * controller pointer may be null, and handlers then change at most the window's own controls.
 * Visibility and position are stored per window, but the floating preference is shared, so it is
 * read again whenever a window is shown.
 */
#include "monitor/VXOMonitorWindow.h"

#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "monitor/KDXAluminumKnob.h"
#include "monitor/VXOMonitorController.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Processes.h"

// Moving one monitor window moves the other ('MONC' 'pSyn').
extern int gSyncMonitorControllerPosition;

// Makes no controls: MakeButtons must run before the methods that use the buttons, which do not
// test them for null.
template <class Volume>
VXOMonitorWindow<Volume>::VXOMonitorWindow(const char* windowName, UInt32 visibleKey, UInt32 otherKind,
                                           VXOMonitorController* controller)
    : TWind("MonitorConfig", windowName, 1, kKDXInFront),
      fController(controller),
      fVisibleKey(visibleKey),
      fOtherKind(otherKind) {}

template <class Volume>
void VXOMonitorWindow<Volume>::MakeButtons() {
  fBoxPopup = new KDXNibPopupControl(this, 'BOXS', 0);
  fBoxPopup->SetBuildHelper(VXOMonitorUnitMenuBuild, 0);
  fSourceOverride = new KDXNibControl(this, 'SRCO', 0);
  fMute = new KDXNibControl(this, 'MUTE', 0);
  fLock = new KDXNibControl(this, 'LOCK', 0);
  fDim = new KDXNibControl(this, 'DIM ', 0);
  fFloat = new KDXNibControl(this, 'FLOT', 0);
  fReadout = new KDXNibTextControl(this, 'RPTR', 0);
  SInt32 floating = 0;
  // Without a stored preference the window counts as not floating. Only the button is set here;
  // UtilityWindowStateChanged is not called.
  QueryPreferenceDefault(kMonitorPrefsKey, floating, 0, kMonitorFloatSubKey);
  fFloat->SetValue(floating != 0 ? 1 : 0);
}

// The pointers are cleared, so a second call only deletes nulls, which does nothing. The volume
// control and source selector are neither made in MakeButtons nor deleted here.
template <class Volume>
void VXOMonitorWindow<Volume>::DeleteButtons() {
  for (KDXNibControl** c : {&fSourceOverride, &fMute, &fLock, &fDim, &fFloat}) {
    delete *c;
    *c = nullptr;
  }
  delete fReadout;
  fReadout = nullptr;
  delete fBoxPopup;
  fBoxPopup = nullptr;
}

// Only hides the window, so the object and its controls remain for the next time it is shown.
template <class Volume>
void VXOMonitorWindow<Volume>::Close() {
  TWind::Hide();
}

template <class Volume>
short VXOMonitorWindow<Volume>::HitTest(Point global) {
  vxo::carbon::ClickWindowControls(GetWindowRef(), global, EventModifiers(GetCurrentKeyModifiers()));
  return 0;
}

template <class Volume>
void VXOMonitorWindow<Volume>::InformVisibilityChanged(bool visible) {
  // Stored before the early return so that hiding is recorded as well as showing.
  UpdatePreference(fVisibleKey, SInt32(visible ? 1 : 0), kMonitorVisibleSubKey);
  if (!visible) return;
  SInt32 floating = 0;
  QueryPreferenceDefault(kMonitorPrefsKey, floating, 0, kMonitorFloatSubKey);
  // The preference may have changed since the button was last set; the state is switched only when
  // the two differ.
  if ((floating != 0) != (fFloat->GetValue() != 0)) SetUtilityWindowState(floating != 0);
  // Comes before ConfigurationUpdated so that the window shows the controller as routing leaves
  // it.
  VXOMonitorRouteIfNeeded(fController);
  ConfigurationUpdated();
}

template <class Volume>
void VXOMonitorWindow<Volume>::PositionChanged() {
  if (fPositionSync || fWindPtr == nullptr) return;
  KDXRect bounds;
  QueryWindowPhysicalBounds(bounds);
  // The key that names this window's visibility entry serves here as the subkey, which gives each
  // window its own rectangle.
  UpdatePreference(kMonitorRectKey, bounds, fVisibleKey);
  // The variable is passed as its own default, so a missing preference leaves the setting as it
  // was.
  QueryPreferenceDefault(kVXOMonitorControllerWindowKind, gSyncMonitorControllerPosition,
                         gSyncMonitorControllerPosition, kMonitorSyncSubKey);
  if (gSyncMonitorControllerPosition == 0) return;
  // The other window's move comes back here; it must not move this one.
  fPositionSync = true;
  VXOMonitorMoveOther(this, fOtherKind);
  fPositionSync = false;
}

template <class Volume>
void VXOMonitorWindow<Volume>::SetLevelControlValue(double dB, int report) {
  fVolume->SetValue(dB, report);
}

// Compares addresses only and never follows the pointer; once it is cleared, the handlers' null
// tests take over.
template <class Volume>
void VXOMonitorWindow<Volume>::MCDeleted(VXOMonitorController* controller) {
  if (controller == fController) fController = nullptr;
}

// With no controller yet, the first entry is chosen and put into effect; otherwise the current
// choice stands.
template <class Volume>
void VXOMonitorWindow<Volume>::UnitAdded(UInt32) {
  if (fController == nullptr) {
    fBoxPopup->SetValue(0);
    UpdateBoxSelection();
  } else {
    fBoxPopup->SetValue(fBoxPopup->GetValue());
  }
}

template <class Volume>
void VXOMonitorWindow<Volume>::UnitRemoved(UInt32) {
  fBoxPopup->SetValue(fBoxPopup->GetValue());
}

template <class Volume>
void VXOMonitorWindow<Volume>::ShowButtons(bool sourcesUsable) {
  VXOMonitorController* c = fController;
  if (c == nullptr) return;
  // Report is 0 because this only displays the controller's volume; reporting would send it back
  // as a user's turn.
  fVolume->SetValue(c->QueryGlobalVolume(), 0);
  fMute->SetValue(c->QueryMonitorMute() ? 1 : 0);
  fLock->SetValue(c->QueryMonitorLock() ? 1 : 0);
  fDim->SetValue(c->QueryMonitorDimState() ? 1 : 0);
  if (!c->QuerySourceOverride()) {
    fSourceOverride->SetValue(0);
    // When the sources are not usable the selector keeps its present state; it is not disabled
    // here.
    if (sourcesUsable) fSourceSelector->Enable();
  } else {
    fSourceOverride->SetValue(1);
    fSourceSelector->Disable();
  }
}

// The entry counts speaker menu lines, not output paths: if the list holds paths 0, 2 and 5, entry
// 1 focuses path 2. An entry out of range leaves the focus alone, but the volume control is still
// set for the current path.
template <class Volume>
void VXOMonitorWindow<Volume>::FocusSpeakerEntry(long entry) {
  if (fController == nullptr) return;
  const std::vector<long> paths = VXOMonitorSpeakerPaths(fController);
  if (entry >= 0 && entry < long(paths.size())) fController->FocusNthOutputPath(SInt32(paths[size_t(entry)]));
  SetVolumeControlEnable(fController->QueryCurrentOutputPathSupportsGainControl(), false);
}

template <class Volume>
void VXOMonitorWindow<Volume>::MuteStateChanged() {
  if (fController != nullptr) fController->SetMonitorMute(fMute->GetValue() != 0);
}

template <class Volume>
void VXOMonitorWindow<Volume>::ToggleMute() {
  fMute->SetValue(fMute->GetValue() != 0 ? 0 : 1);
  MuteStateChanged();
}

template <class Volume>
void VXOMonitorWindow<Volume>::DimStateChanged() {
  // A disabled dim button means dim is unavailable, so its value is not passed on.
  if (fDim->QueryEnable() && fController != nullptr) fController->SetMonitorDimState(fDim->GetValue() != 0);
}

template <class Volume>
void VXOMonitorWindow<Volume>::ToggleDim() {
  // Tested before the button is flipped; otherwise it would show a dim state that DimStateChanged
  // then refuses to apply.
  if (!fDim->QueryEnable()) return;
  fDim->SetValue(fDim->GetValue() != 0 ? 0 : 1);
  DimStateChanged();
}

template <class Volume>
void VXOMonitorWindow<Volume>::SetDim(bool on) {
  // A request for the state already shown ends here, without another call to the controller.
  if (!fDim->QueryEnable() || (fDim->GetValue() != 0) == on) return;
  fDim->SetValue(on ? 1 : 0);
  DimStateChanged();
}

template <class Volume>
void VXOMonitorWindow<Volume>::LockStateChanged() {
  const bool locked = fLock->GetValue() != 0;
  if (fController != nullptr) fController->SetMonitorLock(locked);
  // Unlocking is not enough to enable the volume: the current path must also support gain control.
  // Without a controller, the lock alone decides.
  SetVolumeControlEnable(!locked && (fController == nullptr || fController->QueryCurrentOutputPathSupportsGainControl()),
                         true);
}

// A lock disables the volume but leaves dim as it is; a path without gain control disables both.
// Enabling also takes the current path's maximum gain, since the limit can differ between paths.
template <class Volume>
void VXOMonitorWindow<Volume>::SetVolumeControlEnable(bool enable, bool fromLock) {
  if (enable) {
    fVolume->Enable();
    if (fController != nullptr) fVolume->SetMax(fController->QueryCurrentOutputPathMaxGain());
    fDim->Enable();
  } else {
    fVolume->Disable();
    if (!fromLock) fDim->Disable();
  }
}

template <class Volume>
void VXOMonitorWindow<Volume>::VolumeKnobHandler(long reference, double dB) {
  // The reference must be the address of a window of this same instantiation, converted to a long;
  // the cast neither checks nor adjusts it.
  auto* self = reinterpret_cast<VXOMonitorWindow*>(reference);
  if (self->fController != nullptr) self->fController->SetGlobalVolume(dB);
}

// The selector is disabled while the override is on. Turning it off enables the selector only if
// the controller has at least one input path; otherwise it stays as it was.
template <class Volume>
void VXOMonitorWindow<Volume>::UpdateSourceOverrideStatus() {
  if (fController != nullptr) fController->SetSourceOverride(fSourceOverride->GetValue() != 0);
  if (fSourceOverride->GetValue() != 0)
    fSourceSelector->Disable();
  else if (fController != nullptr && fController->QueryNumberOfInputPaths() > 0)
    fSourceSelector->Enable();
}

template <class Volume>
void VXOMonitorWindow<Volume>::ToggleSourceOverride() {
  fSourceOverride->SetValue(fSourceOverride->GetValue() != 0 ? 0 : 1);
  UpdateSourceOverrideStatus();
}

template <class Volume>
void VXOMonitorWindow<Volume>::SetUtilityWindowState(bool on) {
  fFloat->SetValue(on ? 1 : 0);
  UtilityWindowStateChanged();
}

// Stops the window floating while a sheet is up and remembers whether it floated, for
// RestoreFloatAfterSheet.
template <class Volume>
void VXOMonitorWindow<Volume>::ReleaseFloatForSheet() {
  fFloatRestore = fFloat->GetValue() != 0;
  if (!fFloatRestore) return;
  fFloat->SetValue(0);
  UtilityWindowStateChanged();
  ProcessSerialNumber self{};
  GetCurrentProcess(&self);
  SetFrontProcess(&self);
  // Handles up to five waiting events without sleeping, so the change of front process can take
  // effect before the caller goes on. Other handlers may therefore run inside this call.
  for (int i = 0; i < 5; ++i) {
    EventRecord e;
    if (WaitNextEvent(everyEvent, &e, 0, nullptr)) gWindowServer.HandleEvent(e);
  }
}

template <class Volume>
void VXOMonitorWindow<Volume>::RestoreFloatAfterSheet() {
  if (!fFloatRestore) return;
  fFloat->SetValue(1);
  UtilityWindowStateChanged();
  // Cleared so that a second restore without a new release does nothing.
  fFloatRestore = false;
}

// Widens the entry field around the readout: left 10 and right 50 become 7 and 53, and dv does the
// same vertically. The entered value is set with report 1, so the controller follows it.
template <class Volume>
void VXOMonitorWindow<Volume>::EnterReadout(KDXRect r, SInt32 dv) {
  r.left -= 3;
  r.right += 3;
  r.top -= dv;
  r.bottom += dv;
  fVolume->SetValue(VXOMonitorReadoutEntry(this, fReadout, r), 1);
}

// The template bodies are visible only in this source file, so each further volume control type
// needs its own line here to link.
template class VXOMonitorWindow<KDXAluminumKnob>;
template class VXOMonitorWindow<KDXNibSlider>;
