// The global transport's interface (console/VXOGlobalTransport.h; the one
// transport is VXOGlobalTransportImpl.h), and the calls the shell and the
// transport make of the network remote server (VXOServerController.cpp).
// Main thread only.
#pragma once

#include "console/VXOGlobalController.h"
#include "console/VXOGlobalTransport.h"
#include "platform/core/CoreTypes.h"

class KDXString;

// Starts the network remote once (control/VXOServerController.h);
// answers whether it runs.
bool VXOLaunchServer();
// The running time for the remote's clients ("01:02:05.500"), sent when
// it changed; the last text handed over is kept (empty before any).
void VXOServerUpdateRunningTime(const KDXString& text);
const KDXString& VXOServerQueryLastRunningTime();
