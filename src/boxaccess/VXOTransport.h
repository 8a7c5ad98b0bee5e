// Box memory by quadlet index (byte address = index x 4), the FCP frame
// writer, the packet log that records writes instead of sending them, the
// public memory wrappers and the per-box transport context. Words are in
// host order here; the bus carries them big-endian.
// Record-level operations expect the caller to hold the library lock; the
// public wrappers (box index first) take it. Results: 0, kVXOErrBoxOffline
// while the box is treated as offline, or the platform's FireWire error.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODriverReference.h"

constexpr UInt32 kVXOMaxFCPFrameBytes = 2048;
constexpr UInt32 kVXOMaxPacketBytes = 2048;
// Packet log: the first word of each packet.
constexpr UInt32 kVXOLogCountShift = 16;

extern int printLog;  // print each logged packet to standard output

UInt32 DoReadQuadFromMemorySync(VXODriverReference* record, UInt32 quad);  // 0 on failure
OSStatus DoReadBlockFromMemorySync(VXODriverReference* record, UInt32 quad, UInt32 count, UInt32* buffer);
OSStatus DoWriteQuadToMemorySync(VXODriverReference* record, UInt32 quad, UInt32 value);
OSStatus DoWriteQuadBlockToMemorySync(VXODriverReference* record, UInt32 quad, const UInt32* buffer, UInt32 count,
                                      UInt32 maxPacket);
// frame: host-order words, bytes a multiple of 4 and at most 2048
// (kVXOErrPacketTooLarge / kVXOErrInvalidParameter otherwise).
OSStatus VXOSendFCPCommand(VXODriverReference* record, const UInt32* frame, UInt32 bytes);
Boolean DoQueryIsOnline(VXODriverReference* record);
void LogPacket(VXODriverReference* record, const UInt32* words, UInt32 count, UInt16 addressHi, UInt32 addressLo);

UInt32 VXOReadQuadFromMemorySync(UInt32 box, UInt32 quad);
OSStatus VXOReadBlockFromMemorySync(UInt32 box, UInt32 quad, UInt32 count, UInt32* buffer);
OSStatus VXOWriteQuadToMemorySync(UInt32 box, UInt32 quad, UInt32 value);
OSStatus VXOWriteQuadBlockToMemorySync(UInt32 box, UInt32 quad, const UInt32* buffer, UInt32 count);
OSStatus VXOFCPCommand(UInt32 box, const UInt32* frame, UInt32 bytes);
OSStatus VXOSendTRV8SPICommand(UInt32 box, const UInt32* frame, UInt32 bytes);

void VXOEnableLogging(VXOConnection* connection, UInt32 box);
void VXODisableLogging(VXOConnection* connection, UInt32 box);
UInt32 VXOQueryLogSize(VXOConnection* connection, UInt32 box);
// The logged words (valid until the log changes), or null.
const UInt32* VXOQueryLogData(VXOConnection* connection, UInt32 box);

// The per-box isochronous context. The console only creates and deletes
// it; nothing configures or starts it.
class VXOTransportContext {
 public:
  explicit VXOTransportContext(CIOFireWireDeviceInterface* device);
  ~VXOTransportContext();
  VXOTransportContext(const VXOTransportContext&) = delete;
  VXOTransportContext& operator=(const VXOTransportContext&) = delete;

  struct Device {
    IOFireWireLibDeviceRef device = nullptr;
    IOCFPlugInInterface** plugIn = nullptr;
    UInt8 sessionCapable = 0;
    UInt8 newest = 0;
    UInt8 owned = 0;  // only an owning reference releases the interface
  };
  const Device& FWDevice() const { return fDevice; }
  bool Started() const { return fStarted; }
  bool Configured() const { return fConfigured; }

 private:
  void StopIO() { fStarted = false; }
  void UnconfigureIO() { fConfigured = false; }
  void UnconfigureChannelBuffers() { fChannelBufferCount = 0; }

  Device fDevice;
  UInt32 fChannelBufferCount = 0;
  bool fStarted = false;
  bool fConfigured = false;
};
