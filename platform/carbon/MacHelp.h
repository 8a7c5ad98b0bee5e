// Help tags stand-in: the delay before a help tag shows, which the popup
// selectors shorten while their menus are up, and the one tag shown: a
// small note near the mouse, drawn over the desktop with the menus, which
// never takes a click. Main thread.
#pragma once

#include <string>

#include "platform/carbon/QuickDrawTypes.h"
#include "platform/core/CoreTypes.h"

typedef SInt32 Duration;  // milliseconds

// The delay (1500 ms at start); paramErr for a null pointer.
OSStatus HMGetTagDelay(Duration* delay);
// Any delay of 0 or more; paramErr for a negative one.
OSStatus HMSetTagDelay(Duration delay);

typedef struct _cairo cairo_t;

namespace vxo::carbon::help {

// Shows the text (UTF-8) as the tag of the mouse at the global point,
// below and right of it, kept on the screen; replaces any tag shown.
void ShowTag(const std::string& text, Point mouse);
void HideTag();
// The tag shown, or empty.
std::string ShownTag();
// Draws the tag, if any, onto the desktop being composed.
void DrawTag(cairo_t* cr);

}  // namespace vxo::carbon::help
