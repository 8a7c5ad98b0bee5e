/*
 * Wraps one non-blocking datagram socket as a port whose messages reach a callback. Creation makes
 * only the socket; the first request for a run-loop source sets up the watcher, whose handler
 * drains the socket through ReadMessages. Invalidation drops the watcher but leaves the socket
 * open until the object is destroyed.
 */
#include "platform/cf/CFMachPort.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/cf/CFFileDescriptorSource.h"

namespace {

CFTypeID PortTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFMachPort");
  return id;
}

}  // namespace

struct __CFMachPort final : public vxo::cf::Object {
  CFTypeID TypeID() const override { return PortTypeID(); }
  ~__CFMachPort() override {
    // The source only points at us: it must never run after this.
    watcher.reset();
    // Closed only once the watcher is gone, because the descriptor must outlive its source. The
    // context goes last, as callbacks use its info.
    if (fd >= 0) close(fd);
    if (context.release != nullptr) context.release(context.info);
  }
  void ReadMessages() {
    // A notification is small; a longer datagram is cut, which the
    // callbacks here do not mind (every message counts as one).
    UInt8 buffer[4096];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // An empty queue ends the loop, as does any other receive error. A datagram of zero bytes
      // gives n = 0 and still counts as a message.
      if (n < 0) break;
      // Tested for each datagram: once a callback has invalidated the port, the rest are read and
      // dropped.
      if (valid && callout != nullptr) callout(this, buffer, CFIndex(n), context.info);
    }
  }

  int fd = -1;
  CFMachPortCallBack callout = nullptr;
  CFMachPortContext context{};
  bool valid = true;
  std::unique_ptr<vxo::cf::FileDescriptorSource> watcher;
};

CFTypeID CFMachPortGetTypeID() { return PortTypeID(); }

CFMachPortRef CFMachPortCreate(CFAllocatorRef, CFMachPortCallBack callout, CFMachPortContext* context,
                               Boolean* shouldFreeInfo) {
  if (shouldFreeInfo != nullptr) *shouldFreeInfo = false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == 0) {
    // With standard input closed the socket could get descriptor 0, which
    // names no port.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
  }
  if (fd < 0) return nullptr;
  auto* port = new __CFMachPort;
  port->fd = fd;
  port->callout = callout;
  if (context != nullptr) {
    port->context = *context;
    // The info that retain returns is the one kept, and the destructor hands that same one to
    // release.
    if (port->context.retain != nullptr) port->context.info = const_cast<void*>(port->context.retain(context->info));
  }
  return port;
}

mach_port_t CFMachPortGetPort(CFMachPortRef port) { return port != nullptr ? mach_port_t(port->fd) : MACH_PORT_NULL; }

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex order) {
  if (port == nullptr || !port->valid) return nullptr;
  // The order given in the first call stands; later calls do not change it.
  if (!port->watcher)
    port->watcher = std::make_unique<vxo::cf::FileDescriptorSource>(port->fd, [port] { port->ReadMessages(); }, order);
  CFRunLoopSourceRef source = port->watcher->Source();
  return source != nullptr ? static_cast<CFRunLoopSourceRef>(const_cast<void*>(CFRetain(source))) : nullptr;
}

void CFMachPortInvalidate(CFMachPortRef port) {
  if (port == nullptr || !port->valid) return;
  port->valid = false;
  port->watcher.reset();
}

Boolean CFMachPortIsValid(CFMachPortRef port) { return port != nullptr && port->valid; }
