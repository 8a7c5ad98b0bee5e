// Help tags stand-in: the delay before a help tag shows, which the popup
// selectors shorten while their menus are up. No tags are drawn here; the
// delay is only kept. Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

typedef SInt32 Duration;  // milliseconds

// The delay (1500 ms at start); paramErr for a null pointer.
OSStatus HMGetTagDelay(Duration* delay);
// Any delay of 0 or more; paramErr for a negative one.
OSStatus HMSetTagDelay(Duration delay);
