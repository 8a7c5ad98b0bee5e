// Seam of the monitor controller windows: main creates the full and the
// mini window without a controller. The monitor controller's work
// replaces this file. Main thread only.
#pragma once

inline void VXOCreateMonitorControllerWindows() {}
