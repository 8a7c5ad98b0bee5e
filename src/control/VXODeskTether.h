// The console's two DeskTether notification services: it listens on
// kNotifyConsolePort and answers each notification with a ping on
// kNotifyPluginPort. Both live until the process ends. Main thread.
#pragma once

class KDXNotificationService;

extern KDXNotificationService* gRecievePluginNotification;
extern KDXNotificationService* gSendPluginNotification;

// Makes the listener (on the calling thread's run loop) and the poster;
// returns 0. The caller sets the listener's callback.
int VXOInitializeDeskTether();
// Posts the plug-in's name; 0 (and nothing posted) before the services exist.
int VXOSendPingToPlugin();
