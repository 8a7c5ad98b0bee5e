// The application object as a Carbon program's Cocoa windows use it:
// loading Cocoa, and app-modal sessions. A modal session runs the window's
// app-modal loop on the virtual desktop (platform/carbon/Dialogs.h): it is
// logged as it opens, takes the next scripted answer (VXO_ANSWERS), keeps
// clicks on other windows out, and ends as cancelled when a quit is
// accepted. Sessions nest; stopModal ends the innermost. Main thread only.
#pragma once

#include "platform/carbon/MacWindows.h"

// Loads Cocoa for a Carbon program: from now on the application's
// delegate hears of the program becoming active ('appl' kind 1, after
// the Carbon handlers). Answers true.
bool NSApplicationLoad();

typedef void* NSNotification;  // the delegate's argument; null here

class NSApplicationDelegate {
 public:
  virtual ~NSApplicationDelegate() = default;
  virtual void applicationWillBecomeActive(NSNotification) {}
  virtual void applicationDidBecomeActive(NSNotification) {}
};

typedef long NSModalResponse;
enum : NSModalResponse { NSModalResponseStop = -1000, NSModalResponseAbort = -1001 };

class NSApplication {
 public:
  static NSApplication* sharedApplication();
  // Shows the window and runs its modal loop until stopModal; answers the
  // code the session was stopped with (NSModalResponseAbort when the window
  // went away or could not be run).
  NSModalResponse runModalForWindow(WindowRef window);
  // End the innermost session (after the event being handled) with
  // NSModalResponseStop or the code; nothing when no session runs.
  void stopModal() { stopModalWithCode(NSModalResponseStop); }
  void stopModalWithCode(NSModalResponse code);
  // The window of the innermost session; null when none runs.
  WindowRef modalWindow() const;
  // Not owned; null: none.
  void setDelegate(NSApplicationDelegate* delegate) { fDelegate = delegate; }
  NSApplicationDelegate* delegate() const { return fDelegate; }

 private:
  NSApplication() = default;
  NSApplicationDelegate* fDelegate = nullptr;
};

extern NSApplication* const NSApp;
