// User-space IOKit: the kernel's registry of services in the IOService
// plane (names, classes, properties, parent and children) as user space
// sees it, matching dictionaries, matching and interest notifications
// delivered through a notification port's run-loop source, and object
// references. Setting a property asks the entry's setProperties (a
// driver's entry takes its own keys; others refuse). The kernel follows the
// FireWire bus (vxo::sim::Bus): every node that arrives becomes a device
// with its units; a node that leaves and stays away past a grace time (see
// kDepartureGraceNanos) terminates them.
// Not here: the FireWire device interface (IOFireWireLib.h), other planes.
// Threads: any; notification callbacks run on the thread whose run loop
// holds the port's source.
#pragma once

#include <memory>

#include "platform/cf/CFBase.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/cf/CFString.h"
#include "platform/core/MachTypes.h"

namespace vxo::sim {
class Bus;
}

typedef SInt32 kern_return_t;
typedef kern_return_t IOReturn;
typedef UInt32 io_object_t;
typedef io_object_t io_registry_entry_t;
typedef io_object_t io_service_t;
typedef io_object_t io_iterator_t;
typedef char io_name_t[128];
typedef char io_string_t[512];
typedef UInt32 IOOptionBits;
typedef UInt32 natural_t;
typedef struct IONotificationPort* IONotificationPortRef;

constexpr io_object_t IO_OBJECT_NULL = 0;
constexpr mach_port_t kIOMasterPortDefault = 0;

enum : IOReturn {
  KERN_SUCCESS = 0,
  kIOReturnSuccess = 0,
  kIOReturnError = IOReturn(0xE00002BC),
  kIOReturnNoMemory = IOReturn(0xE00002BD),
  kIOReturnNoResources = IOReturn(0xE00002BE),
  kIOReturnNoDevice = IOReturn(0xE00002C0),
  kIOReturnBadArgument = IOReturn(0xE00002C2),
  kIOReturnExclusiveAccess = IOReturn(0xE00002C5),
  kIOReturnUnsupported = IOReturn(0xE00002C7),
  kIOReturnNotOpen = IOReturn(0xE00002CD),
  kIOReturnNotFound = IOReturn(0xE00002F0),
  kIOReturnTimeout = IOReturn(0xE00002D6),
  kIOReturnNotResponding = IOReturn(0xE00002ED),
};

// Interest messages.
enum : natural_t {
  kIOMessageServiceIsTerminated = 0xE0000010,
  kIOMessageServiceIsSuspended = 0xE0000020,
  kIOMessageServiceIsResumed = 0xE0000030,
  kIOMessageServiceIsRequestingClose = 0xE0000100,
  kIOMessageServiceIsAttemptingOpen = 0xE0000101,
};

#define kIOServicePlane "IOService"
#define kIOProviderClassKey "IOProviderClass"
#define kIOMatchedNotification "IOServiceMatched"
#define kIOFirstMatchNotification "IOServiceFirstMatch"
#define kIOGeneralInterest "IOGeneralInterest"

typedef void (*IOServiceMatchingCallback)(void* refcon, io_iterator_t iterator);
typedef void (*IOServiceInterestCallback)(void* refcon, io_service_t service, natural_t messageType,
                                          void* messageArgument);

kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort);

kern_return_t IOObjectRelease(io_object_t object);
kern_return_t IOObjectRetain(io_object_t object);
// The class name of an object ("IOFireWireUnit", "IOIterator", ...).
kern_return_t IOObjectGetClass(io_object_t object, io_name_t className);
Boolean IOObjectIsEqualTo(io_object_t a, io_object_t b);

// The next object of an iterator with a reference for the caller, or 0 at
// the end. Reaching the end of a matching notification's iterator arms
// the notification: later matches call its callback again.
io_object_t IOIteratorNext(io_iterator_t iterator);
void IOIteratorReset(io_iterator_t iterator);
Boolean IOIteratorIsValid(io_iterator_t iterator);

kern_return_t IORegistryEntryGetName(io_registry_entry_t entry, io_name_t name);
// A copy (the caller releases it) of the property, or null when absent.
CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef allocator,
                                          IOOptionBits options);
kern_return_t IORegistryEntrySetCFProperty(io_registry_entry_t entry, CFStringRef propertyName, CFTypeRef property);
kern_return_t IORegistryEntryGetParentEntry(io_registry_entry_t entry, const io_name_t plane,
                                            io_registry_entry_t* parent);
kern_return_t IORegistryEntryGetChildIterator(io_registry_entry_t entry, const io_name_t plane,
                                              io_iterator_t* iterator);
kern_return_t IORegistryEntryGetChildEntry(io_registry_entry_t entry, const io_name_t plane,
                                           io_registry_entry_t* child);

// A matching dictionary for services of a class (or null). Consumed by the
// calls that take it.
CFMutableDictionaryRef IOServiceMatching(const char* name);
kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, CFDictionaryRef matching,
                                           io_iterator_t* existing);

IONotificationPortRef IONotificationPortCreate(mach_port_t masterPort);
void IONotificationPortDestroy(IONotificationPortRef notify);
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify);

// Registers for services that match from now on (only kIOMatchedNotification
// and kIOFirstMatchNotification). The iterator holds the services already
// present; it must be iterated to its end before the callback is called.
kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const io_name_t notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification);
// Messages about one service (kIOGeneralInterest only: termination and
// every message the service sends its clients); release the returned
// object to stop them.
kern_return_t IOServiceAddInterestNotification(IONotificationPortRef notifyPort, io_service_t service,
                                               const io_name_t interestType, IOServiceInterestCallback callback,
                                               void* refCon, io_object_t* notification);

namespace vxo::iokit {

// The bus the kernel follows. Until a bus is given, the first registry
// call builds the simulated machine from VXO_SIM_BOXES and VXO_SIM_TRACE.
// Giving a bus (or null) terminates every service of the previous one and
// publishes the nodes of the new one (drivers loaded start on them). For
// start-up and tests; not while another thread uses the registry.
void UseBus(std::shared_ptr<vxo::sim::Bus> bus);
std::shared_ptr<vxo::sim::Bus> CurrentBus();

// How long a departed node keeps its service: a box that resets itself
// comes back as the same service; one unplugged is terminated after this.
constexpr uint64_t kDepartureGraceNanos = 3000000000ull;

// The box a registry service stands for: the node of a FireWire device or
// unit (0 for any other service).
uint64_t GuidOfService(io_service_t service);
// The kernel's ID of a service's entry (0 for no entry).
uint64_t KernelEntryOfService(io_service_t service);

}  // namespace vxo::iokit
