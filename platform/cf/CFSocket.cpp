/*
 * Wraps one non-blocking UDP-style socket per object and hands its datagrams to a callback.
 * CFSocketCreate opens the descriptor, CFSocketSetAddress binds it, and
 * CFSocketCreateRunLoopSource ties it to a watcher whose run-loop source calls ReadDatagrams. The
 * descriptor doubles as the state flag: -1 means invalidated, and the functions that take a socket
 * test it before using it. Nothing is locked here, so calls from several threads must be kept
 * apart by the caller.
 */
#include "platform/cf/CFSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/cf/CFFileDescriptorSource.h"

namespace {

CFTypeID SocketTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFSocket");
  return id;
}

constexpr size_t kDatagramBuffer = 2048;

}  // namespace

struct __CFSocket final : public vxo::cf::Object {
  CFTypeID TypeID() const override { return SocketTypeID(); }
  ~__CFSocket() override {
    // The callback is cut off before the context is released, so it cannot run with an info that
    // has been given up.
    Invalidate();
    if (context.release != nullptr) context.release(context.info);
  }
  void Invalidate() {
    // The watcher goes before the descriptor it was built on, because the system may hand out the
    // same number again as soon as it is closed.
    watcher.reset();
    if (fd >= 0) close(fd);
    fd = -1;
  }
  void ReadDatagrams();

  int fd = -1;
  CFSocketCallBack callout = nullptr;
  CFSocketContext context{};
  std::unique_ptr<vxo::cf::FileDescriptorSource> watcher;
};

void __CFSocket::ReadDatagrams() {
  UInt8 buffer[kDatagramBuffer];
  // Kept alive through callbacks that may invalidate or release it.
  CFRetain(this);
  // Drains the queue in one call. The test is repeated because a callback may invalidate the
  // socket, which sets fd to -1.
  while (fd >= 0) {
    sockaddr_storage from{};
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // A result of 0 is an empty datagram, not an end of stream, and goes to the callback like the
    // others. The call also shrinks msg_namelen to the sender's real address size.
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // nothing left (or an error the next datagram may clear)
    }
    if ((msg.msg_flags & MSG_TRUNC) != 0) continue;  // longer than the buffer: dropped
    if (callout == nullptr) continue;
    CFDataRef address = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&from), CFIndex(msg.msg_namelen));
    CFDataRef data = CFDataCreate(nullptr, buffer, CFIndex(n));
    callout(this, kCFSocketDataCallBack, address, data, context.info);
    CFRelease(data);
    CFRelease(address);
  }
  CFRelease(this);
}

CFTypeID CFSocketGetTypeID() { return SocketTypeID(); }

CFSocketRef CFSocketCreate(CFAllocatorRef, SInt32 protocolFamily, SInt32 socketType, SInt32 protocol,
                           CFOptionFlags callBackTypes, CFSocketCallBack callout, const CFSocketContext* context) {
  // The callback type must equal the data callback exactly; a combination with other flags is
  // refused too.
  if ((protocolFamily != PF_INET && protocolFamily != PF_INET6) || socketType != SOCK_DGRAM ||
      callBackTypes != kCFSocketDataCallBack)
    return nullptr;
  const int fd = socket(protocolFamily, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
  if (fd < 0) return nullptr;
  if (protocolFamily == PF_INET6) {
    const int on = 1;
    // This must be set before the socket is bound. No object owns the descriptor yet, so the
    // failure path closes it itself.
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
      close(fd);
      return nullptr;
    }
  }
  auto* s = new __CFSocket;
  s->fd = fd;
  s->callout = callout;
  if (context != nullptr) {
    s->context = *context;
    // What retain returns replaces info, and the destructor passes that same pointer to release.
    if (s->context.retain != nullptr) s->context.info = const_cast<void*>(s->context.retain(context->info));
  }
  return s;
}

CFSocketNativeHandle CFSocketGetNative(CFSocketRef s) { return s != nullptr ? s->fd : -1; }

CFSocketError CFSocketSetAddress(CFSocketRef s, CFDataRef address) {
  if (s == nullptr || s->fd < 0 || address == nullptr) return kCFSocketError;
  const CFIndex length = CFDataGetLength(address);
  if (length <= 0 || size_t(length) > sizeof(sockaddr_storage)) return kCFSocketError;
  return bind(s->fd, reinterpret_cast<const sockaddr*>(CFDataGetBytePtr(address)), socklen_t(length)) == 0
             ? kCFSocketSuccess
             : kCFSocketError;
}

CFDataRef CFSocketCopyAddress(CFSocketRef s) {
  if (s == nullptr || s->fd < 0) return nullptr;
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  if (getsockname(s->fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return nullptr;
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&addr), CFIndex(length));
}

CFSocketError CFSocketSendData(CFSocketRef s, CFDataRef address, CFDataRef data, CFTimeInterval) {
  if (s == nullptr || s->fd < 0 || data == nullptr) return kCFSocketError;
  const sockaddr* to = nullptr;
  socklen_t toLength = 0;
  if (address != nullptr) {
    const CFIndex length = CFDataGetLength(address);
    if (length <= 0 || size_t(length) > sizeof(sockaddr_storage)) return kCFSocketError;
    to = reinterpret_cast<const sockaddr*>(CFDataGetBytePtr(address));
    toLength = socklen_t(length);
  }
  const CFIndex length = CFDataGetLength(data);
  static const UInt8 kNothing = 0;
  // An empty datagram is still sent, with a valid pointer and length 0.
  const UInt8* bytes = length > 0 ? CFDataGetBytePtr(data) : &kNothing;
  ssize_t sent;
  do {
    sent = sendto(s->fd, bytes, size_t(length), MSG_NOSIGNAL, to, toLength);
  } while (sent < 0 && errno == EINTR);
  return sent == ssize_t(length) ? kCFSocketSuccess : kCFSocketError;
}

void CFSocketInvalidate(CFSocketRef s) {
  if (s != nullptr) s->Invalidate();
}

Boolean CFSocketIsValid(CFSocketRef s) { return s != nullptr && s->fd >= 0; }

CFRunLoopSourceRef CFSocketCreateRunLoopSource(CFAllocatorRef, CFSocketRef s, CFIndex order) {
  if (s == nullptr || s->fd < 0) return nullptr;
  // The source is made once; later calls return the same one and ignore their order argument.
  if (!s->watcher) {
    // The source holds the socket only weakly; the socket owns the source.
    s->watcher = std::make_unique<vxo::cf::FileDescriptorSource>(s->fd, [s] { s->ReadDatagrams(); }, order);
  }
  CFRunLoopSourceRef source = s->watcher->Source();
  return source != nullptr ? static_cast<CFRunLoopSourceRef>(const_cast<void*>(CFRetain(source))) : nullptr;
}
