#include "control/VXODeskTether.h"

#include "control/KDXNotificationService.h"

KDXNotificationService* gRecievePluginNotification = nullptr;
KDXNotificationService* gSendPluginNotification = nullptr;

int VXOInitializeDeskTether() {
  if (gRecievePluginNotification == nullptr)
    gRecievePluginNotification = new KDXNotificationService(kNotifyConsolePort, true, true);
  if (gSendPluginNotification == nullptr)
    gSendPluginNotification = new KDXNotificationService(kNotifyPluginPort, false, true);
  return 0;
}

int VXOSendPingToPlugin() {
  return gSendPluginNotification != nullptr ? gSendPluginNotification->SendNotification() : 0;
}
