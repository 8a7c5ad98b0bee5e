/*
 * Keeps the two notification services behind global pointers that stay null until
 * VXOInitializeDeskTether fills them.
 */
#include "control/VXODeskTether.h"

#include "control/KDXNotificationService.h"

KDXNotificationService* gRecievePluginNotification = nullptr;
KDXNotificationService* gSendPluginNotification = nullptr;
SInt32 gCommandKeysWindowKeyIndex = -1;

void VXOLinkDeskTetherHandlers();  // VXODeskTetherHandlers.cpp

int VXOInitializeDeskTether() {
  // An empty function: the reference alone links in the static handler objects.
  VXOLinkDeskTetherHandlers();
  // Each pointer is tested separately, so a repeated call keeps the existing services.
  if (gRecievePluginNotification == nullptr)
    gRecievePluginNotification = new KDXNotificationService(kNotifyConsolePort, true, true);
  if (gSendPluginNotification == nullptr)
    gSendPluginNotification = new KDXNotificationService(kNotifyPluginPort, false, true);
  return 0;
}

int VXOSendPingToPlugin() {
  return gSendPluginNotification != nullptr ? gSendPluginNotification->SendNotification() : 0;
}
