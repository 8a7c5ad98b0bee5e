// Launch Services stand-in: opens a URL with the desktop's default
// handler. Every URL handed over is recorded (tests read the record); on a
// desktop (DISPLAY or WAYLAND_DISPLAY set, VXO_DISPLAY not "headless") it
// is passed to xdg-open as its one argument, no shell between. Only https:
// addresses and file: URLs of files inside the application's resources
// folder are opened; anything else is refused, so that an address from a
// setting cannot start another handler. Main thread only.
// Results: noErr, paramErr (null URL), kLSApplicationNotFoundErr (refused
// or xdg-open could not be started).
#pragma once

#include <string>
#include <vector>

#include "platform/cf/CFURL.h"
#include "platform/core/CoreTypes.h"

enum : OSStatus { kLSApplicationNotFoundErr = -10814 };

// outLaunchedURL, when given, receives a new reference to the URL.
OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL);

namespace vxo::launch {
// The texts of the URLs opened (or that would be on a desktop), oldest first.
std::vector<std::string> OpenedURLs();
void ForgetOpenedURLs();
}  // namespace vxo::launch
