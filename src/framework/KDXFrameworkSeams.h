// Seams of the framework objects the shell calls before they are built:
// sheets (KDXSheet), nib controls (KDXNibControl and its popup, slider,
// text and split-bar kinds), the standard dialogs and alias records.
// Windows and the window manager are the real TWind and TWindManager. Each function is the one call the shell makes on that object;
// the window, sheet and nib-control work replaces its section with the
// real classes and deletes it here. Until then there are no windows,
// sheets or controls, and each seam answers as stated. Main thread only.
#pragma once

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"

struct FSSpec;
class KDXSheet;
class KDXNibControl;
class KDXNibTextControl;
class KDXNibPopupControl;
class KDXNibSlider;
class KDXNibSplitBar;

struct KDXFrameworkSeamTable {
  WindowRef (*sheetWindowRef)(KDXSheet* sheet);
  void (*sheetHandleOK)(KDXSheet* sheet);
  void (*sheetHandleCancel)(KDXSheet* sheet);
  ControlRef (*nibControlRef)(KDXNibControl* control);
  ControlRef (*nibTextControlRef)(KDXNibTextControl* control);
  void (*nibTextControlValueUpdated)(KDXNibTextControl* control);
  ControlRef (*nibPopupControlRef)(KDXNibPopupControl* popup);
  void (*nibPopupPreTrack)(KDXNibPopupControl* popup);
  void (*nibPopupPostTrack)(KDXNibPopupControl* popup);
  ControlRef (*nibSliderRef)(KDXNibSlider* slider);
  ControlRef (*nibSplitBarRef)(KDXNibSplitBar* bar);
  bool (*yesNoDialog)(const char* text, const char* yesButton, const char* noButton);
  void (*fileErrorDialog)(OSErr err);
  bool (*resolveAliasPreference)(UInt32 key, UInt32 subKey, FSSpec* file);
};
// The table the seams below call; tests replace entries to play the
// objects, the real classes make it unused.
extern KDXFrameworkSeamTable gKDXFrameworkSeams;

// ---- KDXSheet (sheets): the sheet's window, HandleOK, HandleCancel.
inline WindowRef KDXSeamSheetWindowRef(KDXSheet* sheet) { return gKDXFrameworkSeams.sheetWindowRef(sheet); }
inline void KDXSeamSheetHandleOK(KDXSheet* sheet) { gKDXFrameworkSeams.sheetHandleOK(sheet); }
inline void KDXSeamSheetHandleCancel(KDXSheet* sheet) { gKDXFrameworkSeams.sheetHandleCancel(sheet); }

// ---- KDXNibControl (nib controls).
inline ControlRef KDXSeamNibControlRef(KDXNibControl* control) { return gKDXFrameworkSeams.nibControlRef(control); }
// The text control's platform control; its value-update callback with its
// reference value (when set), then its virtual ValueUpdated().
inline ControlRef KDXSeamNibTextControlRef(KDXNibTextControl* control) { return gKDXFrameworkSeams.nibTextControlRef(control); }
inline void KDXSeamNibTextControlValueUpdated(KDXNibTextControl* control) { gKDXFrameworkSeams.nibTextControlValueUpdated(control); }
inline ControlRef KDXSeamNibPopupControlRef(KDXNibPopupControl* popup) { return gKDXFrameworkSeams.nibPopupControlRef(popup); }
inline void KDXSeamNibPopupPreTrack(KDXNibPopupControl* popup) { gKDXFrameworkSeams.nibPopupPreTrack(popup); }
inline void KDXSeamNibPopupPostTrack(KDXNibPopupControl* popup) { gKDXFrameworkSeams.nibPopupPostTrack(popup); }
inline ControlRef KDXSeamNibSliderRef(KDXNibSlider* slider) { return gKDXFrameworkSeams.nibSliderRef(slider); }
inline ControlRef KDXSeamNibSplitBarRef(KDXNibSplitBar* bar) { return gKDXFrameworkSeams.nibSplitBarRef(bar); }

// ---- standard dialogs and alias records.
// A yes/no question: true for the yes button. Answers its default (yes).
inline bool KDXSeamYesNoDialog(const char* text, const char* yesButton, const char* noButton) {
  return gKDXFrameworkSeams.yesNoDialog(text, yesButton, noButton);
}
// The file error dialog for a file that cannot be read; logs it here.
inline void KDXSeamFileErrorDialog(OSErr err) { gKDXFrameworkSeams.fileErrorDialog(err); }
// Resolves the alias record stored in a preference; false without one
// (alias records are not built yet, so always false here).
inline bool KDXSeamResolveAliasPreference(UInt32 key, UInt32 subKey, FSSpec* file) {
  return gKDXFrameworkSeams.resolveAliasPreference(key, subKey, file);
}
