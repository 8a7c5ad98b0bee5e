// The seams of KDXFrameworkSeams.h. Each section goes when the object it
// stands for is built.
#include "framework/KDXFrameworkSeams.h"

#include <cstring>

#include "framework/KDXDebug.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"

namespace {

// ---- TWind and TWindManager: the real objects.
WindowRef DefaultWindowRefOf(TWind* window) { return window != nullptr ? window->GetWindowRef() : nullptr; }
void DefaultHideWindow(TWind* window) {
  if (window != nullptr) window->Hide();
}
void DefaultWindowManagerHandleEvent(EventRecord* event) {
  if (event != nullptr) gWindowServer.HandleEvent(*event);
}
void DefaultWindowManagerIdleWindows() { gWindowServer.IdleWindows(); }
bool DefaultWindowManagerIsFloatingApplication() { return gWindowServer.QueryFloatingAppMode(); }
// The flag is stored as 4 bytes without byte-order conversion.
void DefaultWindowManagerSetAllClicksFlag(const void* bytes4) { std::memcpy(&gAllClicksBringToFront, bytes4, 4); }
SInt32 DefaultWindowManagerAllClicksFlag() { return gAllClicksBringToFront; }
void DefaultWindowManagerSetMonopolizeMachine(SInt32 monopolize) { gWindowServer.SetMonopolizeMachine(monopolize); }
void DefaultWindowManagerDeleteAll() { gWindowServer.DeleteAll(); }

// ---- standard dialogs and alias records: their work fills these.
bool DefaultYesNoDialog(const char*, const char*, const char*) { return true; }
void DefaultFileErrorDialog(OSErr err) { dprintf_level(1, "The file could not be read (error %d)\n", err); }
bool DefaultResolveAliasPreference(UInt32, UInt32, FSSpec*) { return false; }

}  // namespace

KDXFrameworkSeamTable gKDXFrameworkSeams = {
    DefaultWindowRefOf,
    DefaultHideWindow,
    DefaultWindowManagerHandleEvent,
    DefaultWindowManagerIdleWindows,
    DefaultWindowManagerIsFloatingApplication,
    DefaultWindowManagerSetAllClicksFlag,
    DefaultWindowManagerAllClicksFlag,
    DefaultWindowManagerSetMonopolizeMachine,
    DefaultWindowManagerDeleteAll,
    DefaultYesNoDialog,
    DefaultFileErrorDialog,
    DefaultResolveAliasPreference,
};
