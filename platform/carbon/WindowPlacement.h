// Placing a window from bounds stored earlier, perhaps on a larger screen.
#pragma once

#include "platform/carbon/MacWindows.h"

namespace vxo::carbon {
// The content rectangle (global coordinates) a window restored from stored
// bounds takes so that the user can reach it: shrunk to the screen it
// mostly covers (the main screen when none) when the user can size the
// window (ConstrainContentSizeToScreen), then moved so that the window,
// title bar included, lies wholly on that screen; a fixed-size window
// larger than the screen gets its top-left corner onto it.
void ConstrainContentToScreen(WindowRef window, Rect* content);
}  // namespace vxo::carbon
