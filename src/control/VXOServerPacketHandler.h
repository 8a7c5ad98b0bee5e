// The remote's packets: UDP datagrams of big-endian 32-bit words, class,
// sub-command, a reserved word, then the value. Class 1 status (console to
// remote, 24 bytes), class 2 transport commands (12 bytes), class 3
// monitor state (16 bytes, both ways). The handler decodes what a remote
// sends and calls its delegate; packets it cannot use are dropped and
// answered with nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/QVLogLimiter.h"
#include "platform/cocoa/NSData.h"

class QVNetworkConnection;

enum : uint32_t { kVXORemoteStatusClass = 1, kVXORemoteTransportClass = 2, kVXORemoteMonitorClass = 3 };
// Status sub-commands (class 1).
enum : uint32_t {
  kVXORemotePlayStatus = 0,
  kVXORemoteStopStatus = 1,
  kVXORemoteRecordStatus = 2,
  kVXORemoteTimeAvailable = 4,
  kVXORemoteRunningTime = 5,
};
// Monitor sub-commands (class 3).
enum : uint32_t {
  kVXORemoteMonitorSource = 0,
  kVXORemoteMonitorOutput = 1,
  kVXORemoteMonitorVolume = 2,
  kVXORemoteMonitorMute = 3,
  kVXORemoteMonitorDim = 4,
};
// The volume the remote may ask for, the monitor knob's range in dB.
constexpr float kVXORemoteMinVolume = -96.0f, kVXORemoteMaxVolume = 30.0f;

class VXOServerPacketHandlerDelegate {
 public:
  virtual ~VXOServerPacketHandlerDelegate() = default;
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual void record() = 0;
  virtual void setMonitorInputSource(int32_t index) = 0;
  virtual void setMonitorOutputDestination(int32_t index) = 0;
  virtual void setMonitorVolume(float dB) = 0;
  virtual void setMonitorMute(uint8_t flag) = 0;
  virtual void setMonitorDim(uint8_t flag) = 0;
};

class VXOServerPacketHandler {
 public:
  VXOServerPacketHandler() = default;
  void setDelegate(VXOServerPacketHandlerDelegate* delegate) { fDelegate = delegate; }  // not owned
  VXOServerPacketHandlerDelegate* delgate() const { return fDelegate; }

  // The peer is not used.
  void handlePacket(const NSData& packet, QVNetworkConnection* connection);
  // The same for bytes and their count. Shorter than 12 bytes, another
  // class, a monitor packet under 16 bytes, a volume that is not a finite
  // number: dropped. A finite volume is clamped to the knob's range.
  void handlePacketBytes(const uint8_t* bytes, size_t length);
  // True for the sub-commands the class knows (acted on or not).
  bool processTransportCommandMessage(const uint8_t* words, size_t length);
  bool processMCCommandMessage(const uint8_t* words, size_t length);

 private:
  VXOServerPacketHandlerDelegate* fDelegate = nullptr;
  QVLogLimiter fLogLimiter;
};
