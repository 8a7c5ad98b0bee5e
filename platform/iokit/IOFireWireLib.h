// The user-space FireWire device interface: a plug-in of a FireWire unit
// service that opens the box's device through a user client of the kernel
// (plainly while nobody has it open, else with the session reference the
// driver publishes: the opener's handle), reads and writes quadlets, makes read and
// write commands (retry count, maximum packet, target generation) that
// move blocks synchronously, and gives the unit's configuration directory.
// Every transaction reaches the node through vxo::sim::Bus. Interfaces are
// tables of function pointers called as (*ref)->Call(ref, ...).
// Byte order: quadlet values and block buffers hold the bytes as they
// travel on the bus (big-endian words); callers swap.
// Threads: any, one interface object on one thread at a time.
#pragma once

#include "platform/iokit/IOCFPlugIn.h"

typedef UInt32 IOByteCount;
// The reference under which a holder shares a device (the driver's
// "SessionID" property).
typedef UInt32 IOFireWireSessionRef;

struct FWAddress {
  UInt16 nodeID;  // ignored: a device interface addresses its own node
  UInt16 addressHi;
  UInt32 addressLo;
};
inline FWAddress FWAddressMake(UInt16 hi, UInt32 lo) { return FWAddress{0, hi, lo}; }

struct IOFireWireCommandInterface;
typedef IOFireWireCommandInterface** IOFireWireLibCommandRef;
typedef IOFireWireLibCommandRef IOFireWireLibReadCommandRef;
typedef IOFireWireLibCommandRef IOFireWireLibWriteCommandRef;
struct IOFireWireConfigDirectoryInterface;
typedef IOFireWireConfigDirectoryInterface** IOFireWireLibConfigDirectoryRef;
struct IOFireWireDeviceInterface;
typedef IOFireWireDeviceInterface** IOFireWireLibDeviceRef;

typedef void (*IOFireWireLibCommandCallback)(void* refCon, IOReturn completionStatus);

// FireWire results besides IOKitLib.h's: the node has left / the
// generation given is stale; the node's response codes.
enum : IOReturn {
  kIOFireWireBusReset = IOReturn(0xE00002D7),
  kIOFireWireResponseBase = IOReturn(0xE0008010),
  kIOFireWireResponseConflict = IOReturn(0xE0008014),
};

struct IOFireWireDeviceInterface {
  IUNKNOWN_C_GUTS;
  UInt32 version;
  UInt32 revision;
  io_object_t (*GetDevice)(IOFireWireLibDeviceRef self);
  // kIOReturnExclusiveAccess while another client has the device open.
  IOReturn (*Open)(IOFireWireLibDeviceRef self);
  // Shares an open device; kIOReturnExclusiveAccess for a wrong reference.
  IOReturn (*OpenWithSessionRef)(IOFireWireLibDeviceRef self, IOFireWireSessionRef session);
  void (*Close)(IOFireWireLibDeviceRef self);
  Boolean (*IsOpen)(IOFireWireLibDeviceRef self);
  // The reference the device is open under; 0 when closed.
  IOFireWireSessionRef (*GetSessionRef)(IOFireWireLibDeviceRef self);
  IOReturn (*AddCallbackDispatcherToRunLoop)(IOFireWireLibDeviceRef self, CFRunLoopRef runLoop);
  void (*RemoveCallbackDispatcherFromRunLoop)(IOFireWireLibDeviceRef self);
  IOReturn (*GetBusGeneration)(IOFireWireLibDeviceRef self, UInt32* generation);
  // generation is used only with failOnReset; otherwise the current one.
  IOReturn (*ReadQuadlet)(IOFireWireLibDeviceRef self, io_object_t device, const FWAddress* address, UInt32* value,
                          Boolean failOnReset, UInt32 generation);
  IOReturn (*WriteQuadlet)(IOFireWireLibDeviceRef self, io_object_t device, const FWAddress* address,
                           UInt32 value, Boolean failOnReset, UInt32 generation);
  // Commands for a device that is open, else null. Release them with Release.
  IOFireWireLibCommandRef (*CreateReadCommand)(IOFireWireLibDeviceRef self, io_object_t device,
                                               const FWAddress* address, void* buffer, UInt32 size,
                                               IOFireWireLibCommandCallback callback, Boolean failOnReset,
                                               UInt32 generation, void* refCon, REFIID iid);
  IOFireWireLibCommandRef (*CreateWriteCommand)(IOFireWireLibDeviceRef self, io_object_t device,
                                                const FWAddress* address, void* buffer, UInt32 size,
                                                IOFireWireLibCommandCallback callback, Boolean failOnReset,
                                                UInt32 generation, void* refCon, REFIID iid);
  IOFireWireLibConfigDirectoryRef (*GetConfigDirectory)(IOFireWireLibDeviceRef self, REFIID iid);
};

// A read or a write of a block. Submit runs the transaction synchronously:
// packets of at most the maximum packet size, generation 0 meaning the
// current one, a response of conflict retried up to the retry count (a
// node that does not answer has left the bus; that is not retried). With
// a callback set, it is called with the result before Submit returns.
struct IOFireWireCommandInterface {
  IUNKNOWN_C_GUTS;
  UInt32 version;
  UInt32 revision;
  IOReturn (*GetStatus)(IOFireWireLibCommandRef self);
  void (*SetTarget)(IOFireWireLibCommandRef self, const FWAddress* address);
  void (*SetGeneration)(IOFireWireLibCommandRef self, UInt32 generation);
  void (*SetCallback)(IOFireWireLibCommandRef self, IOFireWireLibCommandCallback callback);
  void (*SetRefCon)(IOFireWireLibCommandRef self, void* refCon);
  void (*SetBuffer)(IOFireWireLibCommandRef self, UInt32 size, void* buffer);
  void (*GetBuffer)(IOFireWireLibCommandRef self, UInt32* size, void** buffer);
  IOReturn (*SetMaxPacket)(IOFireWireLibCommandRef self, IOByteCount maxBytes);
  void (*SetMaxRetryCount)(IOFireWireLibCommandRef self, UInt32 count);
  IOReturn (*Submit)(IOFireWireLibCommandRef self);
};

// Keys of a unit's configuration directory.
enum : int { kConfigModuleVendorIdKey = 0x03, kConfigUnitSpecIdKey = 0x12, kConfigUnitSwVersionKey = 0x13 };

struct IOFireWireConfigDirectoryInterface {
  IUNKNOWN_C_GUTS;
  UInt32 version;
  UInt32 revision;
  // kIOReturnNotFound for a key the directory lacks.
  IOReturn (*GetKeyValue_UInt32)(IOFireWireLibConfigDirectoryRef self, int key, UInt32* value);
};

// The identifiers the FireWire plug-in answers to.
#define VXO_FW_UUID(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p) \
  CFUUIDGetConstantUUIDWithBytes(nullptr, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p)
#define kIOFireWireLibTypeID \
  VXO_FW_UUID(0xCD, 0xCF, 0xCA, 0x94, 0xF1, 0x97, 0x11, 0xD4, 0x87, 0xE6, 0x00, 0x05, 0x02, 0x07, 0x2F, 0x80)
// Device interfaces, newest first; the two newer ones can share a session.
#define kIOFireWireDeviceInterfaceIDNewest \
  VXO_FW_UUID(0x22, 0xA2, 0x58, 0xBB, 0xA8, 0x59, 0x11, 0xD8, 0xAA, 0x56, 0x00, 0x0A, 0x95, 0x99, 0x2A, 0x78)
#define kIOFireWireDeviceInterfaceIDSession \
  VXO_FW_UUID(0x18, 0x85, 0x17, 0xDE, 0x10, 0xB4, 0x11, 0xD8, 0xB5, 0xCC, 0x00, 0x03, 0x93, 0xCF, 0xAC, 0xEA)
#define kIOFireWireDeviceInterfaceIDBasic \
  VXO_FW_UUID(0x00, 0xEB, 0x71, 0xA0, 0xE3, 0x94, 0x11, 0xD5, 0x82, 0x9A, 0x00, 0x03, 0x93, 0x3F, 0x84, 0xF0)
#define kIOFireWireConfigDirectoryInterfaceID \
  VXO_FW_UUID(0x7D, 0x43, 0xB5, 0x06, 0xF1, 0x98, 0x11, 0xD4, 0xAA, 0x10, 0x00, 0x05, 0x02, 0x07, 0x2F, 0x80)
#define kIOFireWireReadCommandInterfaceID \
  VXO_FW_UUID(0xAB, 0x26, 0xF1, 0x24, 0x76, 0xE9, 0x11, 0xD5, 0x86, 0xD5, 0x00, 0x30, 0x65, 0x42, 0x34, 0x56)
#define kIOFireWireWriteCommandInterfaceID \
  VXO_FW_UUID(0x10, 0x23, 0x60, 0x5C, 0x76, 0xEA, 0x11, 0xD5, 0xB8, 0x2A, 0x00, 0x30, 0x65, 0x42, 0x34, 0x56)
