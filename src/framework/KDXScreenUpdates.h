// The framework's screen-update freeze: a count of nested holds over the
// platform's DisableScreenUpdates / EnableScreenUpdates, so that all the
// drawing of one step reaches the screen as one frame. The first hold
// freezes, the last release unfreezes; a surplus release is reported on
// the standard error and otherwise ignored. Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

void KDXDisableScreenUpdates();
void KDXEnableScreenUpdates();
// The count of holds (negative after surplus releases).
SInt32 KDXQueryScreenUpdateHolds();

// Holds screen updates for the life of the object.
class KDXScreenUpdateHold {
 public:
  KDXScreenUpdateHold() { KDXDisableScreenUpdates(); }
  ~KDXScreenUpdateHold() { KDXEnableScreenUpdates(); }
  KDXScreenUpdateHold(const KDXScreenUpdateHold&) = delete;
  KDXScreenUpdateHold& operator=(const KDXScreenUpdateHold&) = delete;
};
