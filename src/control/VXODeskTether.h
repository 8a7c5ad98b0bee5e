// The console's two DeskTether notification services: it listens on
// kNotifyConsolePort and answers each notification with a ping on
// kNotifyPluginPort. Both live until the process ends. Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

class KDXNotificationService;
class NSStatusItem;

extern KDXNotificationService* gRecievePluginNotification;
extern KDXNotificationService* gSendPluginNotification;

// Makes the listener (on the calling thread's run loop) and the poster;
// returns 0. The caller sets the listener's callback.
int VXOInitializeDeskTether();
// Posts the plug-in's name; 0 (and nothing posted) before the services exist.
int VXOSendPingToPlugin();

// The index in the command-key server of the key 'cmdk' that shows and
// hides the command-keys window; -1 until main registers it.
extern SInt32 gCommandKeysWindowKeyIndex;

// The status-bar item of plug-in mode ("VXO", the console's commands);
// null when none is installed.
extern NSStatusItem* gDeskTetherMenu;
// Installs it (nothing when one is installed); its controller becomes the
// application's delegate.
void InitDeskTetherMenu();
void RemoveDeskTetherMenu();
