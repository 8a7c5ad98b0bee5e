// The console's spine: builds every long-lived object in a fixed order,
// runs the two classic event loops, and tears the objects down again in a
// fixed order. main() calls VXOConsoleMain; the pieces below are here so
// that tests can run them. Main thread only. Returns 0.
#pragma once

#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Events.h"

class VXOPlugInEnvironment;

extern EventRecord gSharedEvent;
extern VXOPlugInEnvironment* gPlugInEnvironment;
// The console's connection to the box access library; null without one and after quit.
extern struct VXOConnection* gVXODriverConnection;

int VXOConsoleMain(int argc, char** argv);

// One pass of either event loop: wait at most 10 ticks for any event with
// a one-pixel mouse region, then hand the record to the window manager.
void VXOEventLoopPass();
// The first loop ends on the first handled 'oapp' or 'odoc'; the second
// when the application object is done.
void VXORunFirstEventLoop();
void VXORunSecondEventLoop();
