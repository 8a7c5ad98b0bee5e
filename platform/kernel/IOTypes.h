// The kernel's result codes, service messages and basic types, as the
// driver and the families below it use them. Declarations only; any thread.
// Not user space's IOKit (platform/iokit), whose headers a kernel source
// does not include.
#pragma once

#include <cstdint>

#include "platform/core/CoreTypes.h"
#include "platform/kernel/MachThread.h"

typedef kern_return_t IOReturn;
typedef UInt32 IOOptionBits;
typedef uintptr_t vm_size_t;
typedef UInt32 IOByteCount;
typedef int32_t IOFixed;

constexpr IOReturn kIOReturnSuccess = KERN_SUCCESS;
constexpr IOReturn kIOReturnError = IOReturn(0xE00002BC);
constexpr IOReturn kIOReturnNoMemory = IOReturn(0xE00002BD);
constexpr IOReturn kIOReturnNoResources = IOReturn(0xE00002BE);
constexpr IOReturn kIOReturnNoDevice = IOReturn(0xE00002C0);
constexpr IOReturn kIOReturnBadArgument = IOReturn(0xE00002C2);
constexpr IOReturn kIOReturnExclusiveAccess = IOReturn(0xE00002C5);
constexpr IOReturn kIOReturnUnsupported = IOReturn(0xE00002C7);
constexpr IOReturn kIOReturnNotOpen = IOReturn(0xE00002CD);
constexpr IOReturn kIOReturnTimeout = IOReturn(0xE00002D6);
constexpr IOReturn kIOReturnNotReady = IOReturn(0xE00002D8);
constexpr IOReturn kIOReturnNotResponding = IOReturn(0xE00002ED);
constexpr IOReturn kIOReturnNotFound = IOReturn(0xE00002F0);
// FireWire: the bus was reset and the command's generation is stale.
constexpr IOReturn kIOFireWireBusReset = IOReturn(0xE00002D7);

// Messages a service sends to its clients and interested parties.
constexpr UInt32 kIOMessageServiceIsTerminated = 0xE0000010;
constexpr UInt32 kIOMessageServiceIsSuspended = 0xE0000020;  // FireWire: the bus was reset, the node is being looked for
constexpr UInt32 kIOMessageServiceIsResumed = 0xE0000030;    // FireWire: found again after a reset
constexpr UInt32 kIOMessageServiceIsRequestingClose = 0xE0000100;
constexpr UInt32 kIOMessageServiceIsAttemptingOpen = 0xE0000101;
