// One box's FireWire device interface: the plug-in and device interface of
// its unit service, opened plainly or with the driver's session, and rings
// of 100 reusable read and write commands for block transfers. After the
// box leaves the bus (0xE00002D6, 0xE00002D7) block transfers are dropped,
// reads zero-filled, for the rest of that wall-clock second and report
// kVXOErrBoxOffline; quadlet calls always reach the bus.
// Not the record-level memory operations (VXOTransport.h). No lock of its
// own: callers hold the library lock.
#pragma once

#include "platform/iokit/IOFireWireLib.h"

class CIOFireWireDeviceInterface {
 public:
  static constexpr UInt32 kRingSlots = 100;
  static constexpr UInt32 kRetryCount = 5;

  CIOFireWireDeviceInterface();
  virtual ~CIOFireWireDeviceInterface();
  CIOFireWireDeviceInterface(const CIOFireWireDeviceInterface&) = delete;
  CIOFireWireDeviceInterface& operator=(const CIOFireWireDeviceInterface&) = delete;

  // The result of creating the plug-in, or kIOReturnUnsupported when no
  // device interface version is offered.
  IOReturn InitWithService(io_service_t service);
  // 0, or the result of the open with the session reference after a plain
  // open failed.
  IOReturn Open();
  IOFireWireSessionRef GetSessionRef();
  IOFireWireLibConfigDirectoryRef GetConfigDirectory();
  void SetMaxPacketSize(UInt32 bytes) { mMaxPacketSize = bytes; }
  IOReturn AddCallbackDispatcherToRunLoop(CFRunLoopRef runLoop);
  void RemoveCallbackDispatcherFromRunLoop();

  // Block transfers through the rings. Write takes a malloc'ed buffer; with
  // keepBuffer the slot keeps (and later frees) it, else the caller does.
  IOReturn Read(const FWAddress& address, void* buffer, UInt32* size, Boolean failOnReset);
  IOReturn Write(const FWAddress& address, void* buffer, UInt32* size, Boolean failOnReset, Boolean keepBuffer);
  // Direct quadlet calls; values in wire order.
  IOReturn ReadQuadlet(const FWAddress& address, UInt32* value, Boolean failOnReset);
  IOReturn WriteQuadlet(const FWAddress& address, UInt32 value, Boolean failOnReset);
  void Close();

  bool IsOffline() const { return mOffline != 0; }

  IOFireWireLibDeviceRef mDevice = nullptr;
  IOCFPlugInInterface** mPlugIn = nullptr;
  void* mWriteBuffers[kRingSlots] = {};
  IOFireWireLibCommandRef mReadCommands[kRingSlots] = {};
  IOFireWireLibCommandRef mWriteCommands[kRingSlots] = {};
  UInt32 mWriteSlot = 0;
  UInt32 mReadSlot = 0;
  UInt32 mMaxPacketSize = 4;
  io_service_t mIOService = 0;
  UInt32 mSessionID = 0;
  UInt8 mOffline = 0;
  UInt32 mOfflineSince = 0;
  UInt8 mSessionCapable = 0;
  UInt8 mNewest = 0;

 private:
  bool OfflineNow();
  void NoteFailure(IOReturn result);
  void ReleaseCommands();
};
