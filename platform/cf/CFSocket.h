// Core Foundation sockets over BSD sockets, as the network remote uses
// them: datagram sockets of either family whose run-loop source reads each
// waiting datagram and calls the data callback with the sender's address
// and the bytes. A datagram is read into a 2 KiB buffer; a longer one
// (cut by the read) is dropped. An IPv6 socket takes IPv6 only
// (IPV6_V6ONLY), so that an IPv4 socket may share its port. Callbacks run
// on the thread of the run loop holding the source; the rest on any one
// thread at a time.
#pragma once

#include "platform/cf/CFData.h"
#include "platform/cf/CFRunLoop.h"

typedef struct __CFSocket* CFSocketRef;
typedef int CFSocketNativeHandle;

typedef CFOptionFlags CFSocketCallBackType;
enum : CFSocketCallBackType {
  kCFSocketNoCallBack = 0,
  kCFSocketReadCallBack = 1,
  kCFSocketAcceptCallBack = 2,
  kCFSocketDataCallBack = 3,
  kCFSocketConnectCallBack = 4,
  kCFSocketWriteCallBack = 8,
};

typedef CFIndex CFSocketError;
enum : CFSocketError { kCFSocketSuccess = 0, kCFSocketError = -1, kCFSocketTimeout = -2 };

struct CFSocketContext {
  CFIndex version;  // 0
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFTypeRef (*copyDescription)(const void* info);
};
// For kCFSocketDataCallBack: address is the sender's (a CFData of its
// sockaddr), data the datagram (a CFDataRef); both valid during the call.
typedef void (*CFSocketCallBack)(CFSocketRef s, CFSocketCallBackType type, CFDataRef address, const void* data,
                                 void* info);

// Only datagram sockets (SOCK_DGRAM) of PF_INET or PF_INET6 with the data
// callback are made; null otherwise or when the system refuses.
CFSocketRef CFSocketCreate(CFAllocatorRef allocator, SInt32 protocolFamily, SInt32 socketType, SInt32 protocol,
                           CFOptionFlags callBackTypes, CFSocketCallBack callout, const CFSocketContext* context);
CFTypeID CFSocketGetTypeID();
// -1 once invalidated.
CFSocketNativeHandle CFSocketGetNative(CFSocketRef s);
// Binds to the sockaddr in address.
CFSocketError CFSocketSetAddress(CFSocketRef s, CFDataRef address);
// The bound address (the caller releases it); null when unbound or invalid.
CFDataRef CFSocketCopyAddress(CFSocketRef s);
// Sends data as one datagram to address (null: the connected peer). The
// timeout is accepted; a datagram send never waits here.
CFSocketError CFSocketSendData(CFSocketRef s, CFDataRef address, CFDataRef data, CFTimeInterval timeout);
// Closes the socket and invalidates its source; the callback never runs
// after it. Invalidating twice does nothing.
void CFSocketInvalidate(CFSocketRef s);
Boolean CFSocketIsValid(CFSocketRef s);
// The socket's one source (the caller releases it); null once invalid.
CFRunLoopSourceRef CFSocketCreateRunLoopSource(CFAllocatorRef allocator, CFSocketRef s, CFIndex order);
