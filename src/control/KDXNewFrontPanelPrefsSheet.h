// The front-panel preferences sheet: a window-modal sheet on the console
// window for the box selected there ("FPPrefs" of "ControlSurfacePrefs"),
// setting how the box's own front panel behaves: display brightness, how
// long gains and clips stay on the display, the meters' clip thresholds,
// the two LED intensities, the knob steps, the links of the knobs and
// whether the box obeys its infrared remote, with a button that opens the
// learning of the remote's codes. Every change goes to the box at once
// through its backing data; OK and Cancel only dismiss (Cancel undoes
// nothing). While it is open it reads the brightness and the links again
// every 0.05 s, so that changes made at the box show. The sheet owns
// itself and goes at the loop turn after OK or Cancel. Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXSheet.h"
#include "framework/KDXTimer.h"

class KDXNibControl;
class KDXNibSlider;
class KDXNibTextControl;
class KDXNewFrontPanelPrefsSheet;
class KDXVXOBackingData;
class KDXVXOConsoleWindow;
struct VXOFPLinkFlags;

// Every 0.05 s: the sheet's RefreshFromFP.
class KDXFPRefreshTimer : public KDXCarbonEventTimer {
 public:
  static constexpr double kInterval = 0.05;  // seconds
  explicit KDXFPRefreshTimer(KDXNewFrontPanelPrefsSheet* sheet);
  void HandleTimerEvent() override;

 private:
  KDXNewFrontPanelPrefsSheet* fSheet;
};

// 'IRRM', 'LKCH' and 'EDIR' to the sheet; the rest (OK, Cancel) to the base.
class KDXNewFrontPanelPrefsSheetCommandHandler : public KDXSheetCommandHandler {
 public:
  explicit KDXNewFrontPanelPrefsSheetCommandHandler(KDXNewFrontPanelPrefsSheet* sheet);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  KDXNewFrontPanelPrefsSheet* fSheet;
};

class KDXNewFrontPanelPrefsSheet : public KDXSheet {
 public:
  // The sliders in the order of their index.
  enum Slider {
    kBrightness,
    kGainDisplayTime,
    kClipDisplayTime,
    kInputClipThreshold,
    kOutputClipThreshold,
    kNormalIntensity,
    kSecondIntensity,
    kSliders
  };
  static constexpr int kKnobs = 8;
  static constexpr double kLeastPushedInStep = 0.5, kMostPushedInStep = 20.0;  // dB

  // Builds the sheet on the window for its current box and shows it.
  explicit KDXNewFrontPanelPrefsSheet(KDXVXOConsoleWindow* window);
  ~KDXNewFrontPanelPrefsSheet() override;

  // Both only dismiss: every change has been applied already.
  void HandleOK() override;
  void HandleCancel() override;

  void UpdateIR();
  void UpdateLinks();
  void EditIRCommands();
  // The brightness slider and the 128 link boxes from the box.
  void RefreshFromFP();

  KDXVXOBackingData* QueryUnit() const { return fUnit; }
  // The pushed-in step as it is sent: the nearest 0.5 dB, 0.5 to 20.
  static double LimitPushedInStep(double dB);

 private:
  struct SliderLink {
    KDXNewFrontPanelPrefsSheet* sheet;
    int index;
  };
  static void SliderChanged(long reference, double value);
  static void NormalStepChanged(long reference);
  static void PushedInStepChanged(long reference);
  // The field's number when its whole text is a finite number.
  static bool FieldValue(KDXNibTextControl* field, double& value);
  void ShowStep(KDXNibTextControl* field, double dB);
  void SetLinkBoxes(const VXOFPLinkFlags& links);

  KDXVXOBackingData* fUnit = nullptr;
  KDXNewFrontPanelPrefsSheetCommandHandler* fHandler = nullptr;
  KDXFPRefreshTimer* fTimer = nullptr;
  KDXNibSlider* fSliders[kSliders] = {};
  KDXNibTextControl* fReadouts[kSliders] = {};
  SliderLink fLinks[kSliders] = {};
  KDXNibTextControl* fNormalStep = nullptr;
  KDXNibTextControl* fPushedInStep = nullptr;
  // A field whose text was not a number shows the box's value again once
  // the user has left it.
  bool fNormalStepStale = false, fPushedInStepStale = false;
  KDXNibControl* fIR = nullptr;
  KDXNibControl* fInputLinks[kKnobs][kKnobs] = {};   // [column c][row r]
  KDXNibControl* fOutputLinks[kKnobs][kKnobs] = {};
};

// Installs the sheet as the console window's 'FPPR' (start-up).
void KDXInstallFrontPanelPrefsSheet();
