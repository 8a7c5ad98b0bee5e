#include "platform/cf/CFMachPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

CFTypeID PortTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFMachPort");
  return id;
}

// What the watcher thread and the source share; it outlives whichever of
// them ends last.
struct Watch {
  std::mutex mutex;
  std::condition_variable drained;
  bool pending = false;  // signalled, not yet read by the source
  bool stopping = false;
  std::vector<CFRunLoopRef> loops;  // loops holding the source (not retained)
  CFRunLoopSourceRef source = nullptr;
  int wake[2] = {-1, -1};  // ends the watcher's poll
};

}  // namespace

struct __CFMachPort final : public vxo::cf::Object {
  CFTypeID TypeID() const override { return PortTypeID(); }
  ~__CFMachPort() override {
    Stop();
    if (watch->source != nullptr) {
      // The source only points at us: it must never run after this.
      CFRunLoopSourceInvalidate(watch->source);
      CFRelease(watch->source);
    }
    if (fd >= 0) close(fd);
    if (watch->wake[0] >= 0) close(watch->wake[0]);
    if (watch->wake[1] >= 0) close(watch->wake[1]);
    if (context.release != nullptr) context.release(context.info);
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(watch->mutex);
      if (watch->stopping) return;
      watch->stopping = true;
    }
    watch->drained.notify_all();
    const char byte = 0;
    ssize_t ignored = write(watch->wake[1], &byte, 1);
    (void)ignored;
    if (watcher.joinable()) watcher.join();
  }

  int fd = -1;
  CFMachPortCallBack callout = nullptr;
  CFMachPortContext context{};
  bool valid = true;
  std::shared_ptr<Watch> watch = std::make_shared<Watch>();
  std::thread watcher;
};

namespace {

void WatchLoop(std::shared_ptr<Watch> watch, int fd) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {watch->wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    std::unique_lock<std::mutex> lock(watch->mutex);
    if (watch->stopping) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    watch->pending = true;
    CFRunLoopSourceSignal(watch->source);
    for (CFRunLoopRef rl : watch->loops) CFRunLoopWakeUp(rl);
    // Until the source has read what is there, the socket stays readable.
    watch->drained.wait(lock, [&] { return !watch->pending || watch->stopping; });
    if (watch->stopping) return;
  }
}

void Schedule(void* info, CFRunLoopRef rl, CFRunLoopMode) {
  auto* port = static_cast<__CFMachPort*>(info);
  std::lock_guard<std::mutex> lock(port->watch->mutex);
  port->watch->loops.push_back(rl);
}

void Cancel(void* info, CFRunLoopRef rl, CFRunLoopMode) {
  auto* port = static_cast<__CFMachPort*>(info);
  std::lock_guard<std::mutex> lock(port->watch->mutex);
  auto& loops = port->watch->loops;
  auto it = std::find(loops.begin(), loops.end(), rl);
  if (it != loops.end()) loops.erase(it);
}

void Perform(void* info) {
  auto* port = static_cast<__CFMachPort*>(info);
  // A notification is small; a longer datagram is cut, which the callbacks
  // here do not mind (every message counts as one).
  UInt8 buffer[4096];
  for (;;) {
    const ssize_t n = recv(port->fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) break;
    if (port->valid && port->callout != nullptr) port->callout(port, buffer, CFIndex(n), port->context.info);
  }
  {
    std::lock_guard<std::mutex> lock(port->watch->mutex);
    port->watch->pending = false;
  }
  port->watch->drained.notify_all();
}

}  // namespace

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
    if (port->context.retain != nullptr) port->context.info = const_cast<void*>(port->context.retain(context->info));
  }
  if (pipe2(port->watch->wake, O_CLOEXEC) != 0) {
    port->watch->stopping = true;  // no watcher: nothing to stop
    CFRelease(port);
    return nullptr;
  }
  return port;
}

mach_port_t CFMachPortGetPort(CFMachPortRef port) { return port != nullptr ? mach_port_t(port->fd) : MACH_PORT_NULL; }

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex order) {
  if (port == nullptr || !port->valid) return nullptr;
  std::shared_ptr<Watch> watch = port->watch;
  if (watch->source == nullptr) {
    // The source holds the port only weakly; the port owns the source.
    CFRunLoopSourceContext ctx{};
    ctx.info = port;
    ctx.schedule = Schedule;
    ctx.cancel = Cancel;
    ctx.perform = Perform;
    watch->source = CFRunLoopSourceCreate(nullptr, order, &ctx);
    port->watcher = std::thread(WatchLoop, watch, port->fd);
  }
  return static_cast<CFRunLoopSourceRef>(const_cast<void*>(CFRetain(watch->source)));
}

void CFMachPortInvalidate(CFMachPortRef port) {
  if (port == nullptr || !port->valid) return;
  port->valid = false;
  port->Stop();
  if (port->watch->source != nullptr) CFRunLoopSourceInvalidate(port->watch->source);
}

Boolean CFMachPortIsValid(CFMachPortRef port) { return port != nullptr && port->valid; }
