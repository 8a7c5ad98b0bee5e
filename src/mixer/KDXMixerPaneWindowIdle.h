// The mixer window's hidden idle work, until the window itself exists: an
// idle task of gIdler that polls every box (MIDI input, front-panel events)
// through the system model on each tick of the 1/30 s idle timer. The
// console makes one at start-up; deleting it stops the polling.
// Main thread only.
#pragma once

#include "framework/KDXIdleTask.h"

class KDXMixerPaneWindowIdle : public KDXIdleTask {
 public:
  void Idle() override;
};
