// The few Cocoa window calls the framework's progress panel makes: a
// window controller that loads a window from an interface file of the main
// bundle (here our interface files, the window named like the file), an
// indeterminate progress indicator that animates on its own, and closing.
// The indicator is the window's user pane with signature 'PROG' (none: the
// panel still shows). Main thread only.
#pragma once

#include "platform/carbon/MacWindows.h"

class NSWindowController {
 public:
  // Null when the interface file or its window cannot be loaded.
  static NSWindowController* initWithWindowNibName(const char* nibName);
  // Closes the window.
  void release();

  WindowRef window() const { return fWindow; }
  // The indicator animates by itself once started.
  void setUsesThreadedAnimation(bool threaded) { fThreaded = threaded; }
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return fAnimating; }
  // Shows the window in front and makes it key.
  void makeKeyAndOrderFront();

 private:
  NSWindowController() = default;
  ~NSWindowController();
  WindowRef fWindow = nullptr;
  bool fThreaded = false;
  bool fAnimating = false;
};

namespace vxo::cocoa {
// Loading the runtime: nothing to do here, answers true.
bool LoadCocoaRuntime();
// How many controller windows are open (tests read whether a panel is up).
int OpenControllerWindows();
}  // namespace vxo::cocoa
