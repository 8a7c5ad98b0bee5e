// The console's Carbon menu commands: HandleMenuCommand and its update
// status on the application target (Record Panel and preferences sheets,
// meter and offline-box switches, help, the manual and the web pages), the
// help and manual openers, the web addresses and the build text.
// Main thread only. The handlers answer noErr when they took the command
// and eventNotHandledErr (-9874) otherwise.
#pragma once

#include <string>

#include "platform/carbon/CarbonEvents.h"

OSStatus HandleMenuCommand(EventHandlerCallRef callRef, EventRef event, void* userData);
OSStatus HandleMenuCommandUpdateStatus(EventHandlerCallRef callRef, EventRef event, void* userData);

// "VXOConsoleHelp.html" and "VandorixUsersGuide.pdf" of the bundle folder
// "v5MixerOverview", through Launch Services; nothing when missing.
void OpenHelpWithDefaultBrowser();
void OpenManual();

// The maker's web site, FAQ page and support page: settings, read from
// VXO_WEBSITE_URL, VXO_FAQ_URL and VXO_SUPPORT_URL; empty by default, and
// then (or for an address that is not https:) the commands do nothing.
struct VXOWebAddresses {
  std::string website, faq, support;
};
VXOWebAddresses& QueryWebAddresses();
// Opens one of them; false when it is empty, not https: or not a URL.
bool OpenWebAddress(const std::string& address);

// The build text the about dialog shows.
void GlobalQueryBuild(std::string& text);
