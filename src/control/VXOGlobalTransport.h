// The global transport's interface (console/VXOGlobalTransport.h; the one
// transport is VXOGlobalTransportImpl.h), and the seams of the network
// remote server and the DeskTether services: the calls the shell and the
// transport make before those are built. The services do nothing. Main
// thread only.
#pragma once

#include "console/VXOGlobalController.h"
#include "console/VXOGlobalTransport.h"
#include "platform/core/CoreTypes.h"

class KDXString;

void VXOLaunchServer();  // the network remote server
// The running time for the remote's clients ("01:02:05.500"); the seam
// keeps the last text it was handed (empty before any).
void VXOServerUpdateRunningTime(const KDXString& text);
const KDXString& VXOServerQueryLastRunningTime();
