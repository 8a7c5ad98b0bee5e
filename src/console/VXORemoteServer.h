// The network remote server as the monitor controller and the Record
// Panel reach it: the five sends of the monitor state to the remote's
// clients (class 3 packets) and the remaining recording time. Each does
// nothing while no server exists; the network remote installs its server,
// tests install one that records. Main thread only.
#pragma once

class KDXString;

class VXORemoteServer {
 public:
  virtual ~VXORemoteServer() {}
  virtual void SendMonitorMute(bool /*on*/) {}
  virtual void SendMonitorDim(bool /*on*/) {}
  virtual void SendMonitorVolume(double /*dB*/) {}
  virtual void SendMonitorInputSource(long /*index*/) {}
  virtual void SendMonitorOutputDestination(long /*index*/) {}
  // Sent when the text changed ("--:--:--" when nothing can be recorded).
  virtual void UpdateRemainingTime(const KDXString& /*text*/) {}
};

// The server, null when there is none (not owned).
VXORemoteServer* QueryRemoteServer();
void SetRemoteServer(VXORemoteServer* server);

void VXOServerSendMonitorMute(bool on);
void VXOServerSendMonitorDim(bool on);
void VXOServerSendMonitorVolume(double dB);
void VXOServerSendMonitorInputSource(long index);
void VXOServerSendMonitorOutputDestination(long index);
void VXOServerUpdateRemaingTime(const KDXString& text);
