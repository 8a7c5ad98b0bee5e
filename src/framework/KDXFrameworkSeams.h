// Seams of the framework objects the shell calls before they are built:
// windows and the window manager (TWind, TWindManager, now served by the
// real objects). Sheets and nib controls are real classes now
// (KDXSheet.h, KDXNibControl.h). Each function is the one call the shell
// makes on that object; each seam answers as stated. Main thread only.
#pragma once

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"

struct FSSpec;
class TWind;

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
