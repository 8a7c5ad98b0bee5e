// Core Foundation Mach ports. A port here is a Unix datagram socket of
// this process (its descriptor is the mach_port_t); the notification
// centre (platform/notify) binds it to a name and other processes send it
// one datagram per message. Descriptor 0 is never a port: it is MACH_PORT_NULL. The run-loop source calls the port's callback
// on the loop's thread once per datagram, with the datagram's bytes.
// Threads: a watcher thread per port only signals the source; callbacks
// run on the thread of the run loop that holds the source.
#pragma once

#include "platform/cf/CFRunLoop.h"
#include "platform/core/MachTypes.h"


typedef struct __CFMachPort* CFMachPortRef;

struct CFMachPortContext {
  CFIndex version;  // 0
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFTypeRef (*copyDescription)(const void* info);
};
typedef void (*CFMachPortCallBack)(CFMachPortRef port, void* msg, CFIndex size, void* info);

// Makes a new receive port; null when no socket can be made. shouldFreeInfo
// (may be null) is set to false: the context is always taken.
CFMachPortRef CFMachPortCreate(CFAllocatorRef allocator, CFMachPortCallBack callout, CFMachPortContext* context,
                               Boolean* shouldFreeInfo);
CFTypeID CFMachPortGetTypeID();
mach_port_t CFMachPortGetPort(CFMachPortRef port);
// One source per port: a second call returns the same source, retained.
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port, CFIndex order);
// Stops delivery and invalidates the source; the socket closes with the
// port's last release.
void CFMachPortInvalidate(CFMachPortRef port);
Boolean CFMachPortIsValid(CFMachPortRef port);
