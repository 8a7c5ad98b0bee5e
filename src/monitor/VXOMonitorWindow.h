// What the full and the mini monitor window do alike, in one place: the
// mute, dim, lock and source-override buttons and their rules, the volume
// control's enabling and maximum, the box popup's arrivals and departures,
// the stored visibility and corner with the other window following, the
// float button's preference around the configuration sheet, and the
// clicks that go to the controls. Volume is the window's volume control:
// the full window's knob or the mini window's slider. Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXNibControl.h"
#include "framework/TWind.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "monitor/VXOMonitorWindowSupport.h"

class VXOMonitorController;

template <class Volume>
class VXOMonitorWindow : public TWind, public VXOMonitorControllerWindow {
 public:
  // The window of the interface file's window name; visibleKey keeps its
  // visibility and corner, the window of otherKind follows its moves.
  VXOMonitorWindow(const char* windowName, UInt32 visibleKey, UInt32 otherKind, VXOMonitorController* controller);

  void InformVisibilityChanged(bool visible) override;
  void Close() override;
  void PositionChanged() override;
  // Clicks in the content go to the controls, also the one that brings
  // the window forward.
  short HitTest(Point global) override;
  bool GetFrontClicks() override { return true; }
  void SetLevelControlValue(double dB, int report) override;
  void SetDim(bool on) override;
  void ToggleMute() override;
  void ToggleDim() override;
  void ToggleSourceOverride() override;
  void MCDeleted(VXOMonitorController* controller);

  void MuteStateChanged();
  void DimStateChanged();
  // Lock leaves dim alone; a path without gain control disables both.
  void LockStateChanged();
  void SetVolumeControlEnable(bool enable, bool fromLock);
  void UpdateSourceOverrideStatus();
  void SetUtilityWindowState(bool on);
  virtual void UtilityWindowStateChanged() = 0;
  virtual void UpdateBoxSelection() = 0;
  void UnitAdded(UInt32 uid);
  void UnitRemoved(UInt32 uid);
  static void VolumeKnobHandler(long reference, double dB);

  VXOMonitorController* QueryController() const { return fController; }
  VXOMonitorController* QueryWindowController() const override { return fController; }

 protected:
  // The buttons, the readout and the box popup of the window, in the
  // window's order; the float button shows the stored state.
  void MakeButtons();
  void DeleteButtons();
  // The controller's volume, mute, lock, dim and override on the buttons;
  // the source selector is enabled again only when usable.
  void ShowButtons(bool sourcesUsable);
  // A floating window stops floating while the sheet is up (the sheet
  // must come in front of it) and floats again at the next refresh.
  void ReleaseFloatForSheet();
  void RestoreFloatAfterSheet();
  // Runs the value entry over the readout's bounds grown by 3 pixels to
  // each side and dv above and below.
  void EnterReadout(KDXRect bounds, SInt32 dv);
  // The selector entry k (of the speaker paths offered) focused.
  void FocusSpeakerEntry(long entry);

  VXOMonitorController* fController = nullptr;
  KDXNibControl* fSourceSelector = nullptr;  // the window's, not owned here
  Volume* fVolume = nullptr;                 // the window's, not owned here
  KDXNibPopupControl* fBoxPopup = nullptr;
  KDXNibControl* fSourceOverride = nullptr;
  KDXNibControl* fMute = nullptr;
  KDXNibControl* fLock = nullptr;
  KDXNibControl* fDim = nullptr;
  KDXNibControl* fFloat = nullptr;
  KDXNibTextControl* fReadout = nullptr;
  bool fFloatRestore = false;
  bool fPositionSync = false;

 private:
  UInt32 fVisibleKey;
  UInt32 fOtherKind;
};

// The commands of the controls both windows have; false for any other.
template <class W>
bool VXOMonitorWindowCommand(W* window, UInt32 command) {
  switch (command) {
    case 'BOXS': window->UpdateBoxSelection(); return true;
    case 'CONF': window->Configure(); return true;
    case 'INSS': window->InputSourceChanged(); return true;
    case 'OUSS': window->OutputDestinationChanged(); return true;
    case 'MUTE': window->MuteStateChanged(); return true;
    case 'DIM ': window->DimStateChanged(); return true;
    case 'LOCK': window->LockStateChanged(); return true;
    case 'SRCO': window->UpdateSourceOverrideStatus(); return true;
    case 'FLOT': window->UtilityWindowStateChanged(); return true;
    default: return false;
  }
}
