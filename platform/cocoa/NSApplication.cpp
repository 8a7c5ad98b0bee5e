/*
 * Runs nested app-modal sessions on the Carbon modal loop and tells a delegate when the
 * application becomes active. runModalForWindow pushes a session and blocks in the loop; code
 * called from inside that loop uses stopModalWithCode to store a code in the innermost session and
 * ask its loop to quit. The blocked call then removes the session and answers the code.
 */
#include "platform/cocoa/NSApplication.h"

#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Dialogs.h"

namespace {

struct Session {
  WindowRef window;
  NSModalResponse code;
};

// Never freed, so the stack stays usable while static objects are destroyed.
std::vector<Session>& Sessions() {
  static auto* sessions = new std::vector<Session>;
  return *sessions;
}

}  // namespace

bool NSApplicationLoad() {
  static bool loaded = false;
  if (loaded) return true;
  loaded = true;
  static const EventTypeSpec kActivated = {kEventClassApplication, 1};
  InstallApplicationEventHandler(
      NewEventHandlerUPP([](EventHandlerCallRef, EventRef, void*) -> OSStatus {
        if (NSApplicationDelegate* d = NSApp->delegate()) {
          d->applicationWillBecomeActive(nullptr);
          d->applicationDidBecomeActive(nullptr);
        }
        return eventNotHandledErr;  // others may want it too
      }),
      1, &kActivated, nullptr, nullptr);
  return true;
}

NSApplication* NSApplication::sharedApplication() {
  static NSApplication* application = new NSApplication;
  return application;
}

NSApplication* const NSApp = NSApplication::sharedApplication();

NSModalResponse NSApplication::runModalForWindow(WindowRef window) {
  if (!IsValidWindowPtr(window)) return NSModalResponseAbort;
  // Starts as aborted, so a loop that ends without a stop answers that.
  Sessions().push_back(Session{window, NSModalResponseAbort});
  const size_t depth = Sessions().size();
  const OSStatus err = RunAppModalLoopForWindow(window);
  // The loop ends only after its own session was stopped, but an inner
  // one left behind by a window that went away must not outlive it.
  NSModalResponse code = NSModalResponseAbort;
  // At depth 2 this call's session is at index 1; shrinking to 1 removes it and whatever is above
  // it.
  if (Sessions().size() >= depth) {
    code = Sessions()[depth - 1].code;
    Sessions().resize(depth - 1);
  }
  return err == noErr ? code : NSModalResponseAbort;
}

void NSApplication::stopModalWithCode(NSModalResponse code) {
  if (Sessions().empty()) return;
  Session& innermost = Sessions().back();
  innermost.code = code;
  QuitAppModalLoopForWindow(innermost.window);
}

WindowRef NSApplication::modalWindow() const { return Sessions().empty() ? nullptr : Sessions().back().window; }
