/*
 * Keeps one process-wide server pointer and forwards each monitor or remaining-time call to it,
 * dropping the call while the pointer is null. The pointer is borrowed, so it must be set back to
 * null before the installed server is destroyed.
 */
#include "console/VXORemoteServer.h"

namespace {
VXORemoteServer* sServer = nullptr;
}  // namespace

VXORemoteServer* QueryRemoteServer() { return sServer; }
void SetRemoteServer(VXORemoteServer* server) { sServer = server; }

void VXOServerSendMonitorMute(bool on) {
  if (sServer) sServer->SendMonitorMute(on);
}
void VXOServerSendMonitorDim(bool on) {
  if (sServer) sServer->SendMonitorDim(on);
}
void VXOServerSendMonitorVolume(double dB) {
  if (sServer) sServer->SendMonitorVolume(dB);
}
void VXOServerSendMonitorInputSource(long index) {
  if (sServer) sServer->SendMonitorInputSource(index);
}
void VXOServerSendMonitorOutputDestination(long index) {
  if (sServer) sServer->SendMonitorOutputDestination(index);
}
void VXOServerUpdateRemaingTime(const KDXString& text) {
  if (sServer) sServer->UpdateRemainingTime(text);
}
