// Seams of the framework objects the shell calls before they are built:
// windows and the window manager (TWind, TWindManager, now served by the
// real objects), sheets (KDXSheet),
// nib controls (KDXNibControl and its popup, slider, text and split-bar
// kinds). Each function is the one call the shell makes on that object;
// the window, sheet and nib-control work replaces its section with the
// real classes and deletes it here. Until then there are no windows,
// sheets or controls, and each seam answers as stated. Main thread only.
#pragma once

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"

struct FSSpec;
class TWind;
class KDXSheet;
class KDXNibControl;
class KDXNibTextControl;
class KDXNibPopupControl;
class KDXNibSlider;
class KDXNibSplitBar;

struct KDXFrameworkSeamTable {
  WindowRef (*windowRefOf)(TWind* window);
  void (*hideWindow)(TWind* window);
  void (*windowManagerHandleEvent)(EventRecord* event);
  void (*windowManagerIdleWindows)();
  bool (*windowManagerIsFloatingApplication)();
  void (*windowManagerSetAllClicksFlag)(const void* bytes4);
  SInt32 (*windowManagerAllClicksFlag)();
  void (*windowManagerSetMonopolizeMachine)(SInt32 monopolize);
  void (*windowManagerDeleteAll)();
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

// ---- TWind (windows and documents): the platform window, Hide; served by TWind.
inline WindowRef KDXSeamWindowRefOf(TWind* window) { return gKDXFrameworkSeams.windowRefOf(window); }
inline void KDXSeamHideWindow(TWind* window) { gKDXFrameworkSeams.hideWindow(window); }

// ---- TWindManager (window manager and event dispatch).
// Served by gWindowServer (TWindManager.h); tests may replace the entries.
inline void KDXSeamWindowManagerHandleEvent(EventRecord* event) { gKDXFrameworkSeams.windowManagerHandleEvent(event); }
// IdleWindows: Idle of visible, IdleHidden of hidden windows.
inline void KDXSeamWindowManagerIdleWindows() { gKDXFrameworkSeams.windowManagerIdleWindows(); }
// Floating-application (plug-in) mode.
inline bool KDXSeamWindowManagerIsFloatingApplication() { return gKDXFrameworkSeams.windowManagerIsFloatingApplication(); }
// The all-clicks-bring-to-front flag (4 bytes, 'aLLc').
inline void KDXSeamWindowManagerSetAllClicksFlag(const void* bytes4) { gKDXFrameworkSeams.windowManagerSetAllClicksFlag(bytes4); }
inline SInt32 KDXSeamWindowManagerAllClicksFlag() { return gKDXFrameworkSeams.windowManagerAllClicksFlag(); }
inline void KDXSeamWindowManagerSetMonopolizeMachine(SInt32 monopolize) { gKDXFrameworkSeams.windowManagerSetMonopolizeMachine(monopolize); }
// DeleteAll: deletes every window left.
inline void KDXSeamWindowManagerDeleteAll() { gKDXFrameworkSeams.windowManagerDeleteAll(); }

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
