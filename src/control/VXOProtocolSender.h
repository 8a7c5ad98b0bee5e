// Builds the console's packets for the remote (status and monitor state;
// the layouts are in VXOServerPacketHandler.h) and hands each to its
// target, the network server, which sends it to every peer. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

class QVNetworkSendProtocol;
class KDXString;

class VXOProtocolSender {
 public:
  void setTarget(QVNetworkSendProtocol* target) { fTarget = target; }  // not owned
  QVNetworkSendProtocol* target() const { return fTarget; }

  void sendPlayStatus(bool flag);
  void sendStopStatus(bool flag);
  void sendRecordStatus(bool flag);
  // At most 11 bytes of the text's UTF-8 go out; byte 23 is always 0.
  void sendTimeAvailableStatus(const KDXString& text);
  void sendRecordTimeStatus(const KDXString& text);
  void sendMonitorInputSource(int32_t index);
  void sendMonitorOutputDestination(int32_t index);
  void sendMonitorVolume(double dB);
  void sendMonitorMute(bool flag);
  void sendMonitorDim(bool flag);

  // Wraps the bytes in a block for the target; nothing without a target.
  void sendPacket(const uint8_t* bytes, size_t length);

 private:
  void SendStatus(uint32_t sub, uint32_t value);
  void SendText(uint32_t sub, const KDXString& text);
  void SendMonitor(uint32_t sub, uint32_t value);

  QVNetworkSendProtocol* fTarget = nullptr;
};
