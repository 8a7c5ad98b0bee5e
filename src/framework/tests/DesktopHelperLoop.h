// What the desktop helper programs share: the quit Apple event that ends
// them, their rectangles on standard output, and the classic event loop.
#pragma once

#include <cstdio>

#include "framework/TWindManager.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/core/Clock.h"

namespace desktop_helper {

inline bool gQuit = false;

inline OSErr OnQuit(const AppleEvent*, AppleEvent*, long) {
  gQuit = true;
  return noErr;
}

// The quit Apple event ends RunUntilQuit.
inline void InstallQuitHandler() {
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(OnQuit), 0, false);
}

// " TOP LEFT BOTTOM RIGHT".
inline void PrintRect(const Rect& r) { std::printf(" %d %d %d %d", r.top, r.left, r.bottom, r.right); }

// The classic loop (WaitNextEvent, gWindowServer.HandleEvent) until the quit
// event or until seconds have passed; prints "quit" on the event. Whether
// the event came.
inline bool RunUntilQuit(double seconds) {
  const double deadline = CFAbsoluteTimeGetCurrent() + seconds;
  while (!gQuit && CFAbsoluteTimeGetCurrent() < deadline) {
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 6, nullptr);
    gWindowServer.HandleEvent(e);  // a null event too: idle time
  }
  if (gQuit) {
    std::printf("quit\n");
    std::fflush(stdout);
  }
  return gQuit;
}

}  // namespace desktop_helper
