// The Cocoa window controller the system's panels and dialogs use: a
// window loaded from an interface file of the main bundle (here our
// interface files, the window named like the file), an indeterminate
// progress indicator that animates on its own, and closing. The indicator
// is the window's user pane with signature 'PROG' (none: the panel still
// shows). A subclass loads its window with LoadWindowFromNib, which then
// calls its awakeFromNib, and takes its controls' actions: the command of
// a control of the window reaches performAction. Main thread only.
#pragma once

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/MacWindows.h"

class NSWindowController {
 public:
  // Null when the interface file or its window cannot be loaded.
  static NSWindowController* initWithWindowNibName(const char* nibName);
  // Closes the window and deletes the controller.
  void release();

  WindowRef window() const { return fWindow; }
  // The indicator animates by itself once started.
  void setUsesThreadedAnimation(bool threaded) { fThreaded = threaded; }
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return fAnimating; }
  // Shows the window in front and makes it key.
  void makeKeyAndOrderFront();

 protected:
  NSWindowController() = default;
  virtual ~NSWindowController();
  // Loads the window named nibName from the interface file of that name,
  // then awakeFromNib; false (and no window) when it cannot be loaded.
  bool LoadWindowFromNib(const char* nibName);
  // The outlets are connected: the window's controls can be set up.
  virtual void awakeFromNib() {}
  // A command of one of the window's controls; true when it was an action
  // of the controller's (the command goes no further).
  virtual bool performAction(UInt32 /*command*/) { return false; }

 private:
  static OSStatus CommandHandler(EventHandlerCallRef call, EventRef event, void* controller);
  WindowRef fWindow = nullptr;
  EventHandlerRef fCommands = nullptr;
  bool fThreaded = false;
  bool fAnimating = false;
};

namespace vxo::cocoa {
// Loading the runtime: nothing to do here, answers true.
bool LoadCocoaRuntime();
// How many controller windows are open (tests read whether a panel is up).
int OpenControllerWindows();
}  // namespace vxo::cocoa
