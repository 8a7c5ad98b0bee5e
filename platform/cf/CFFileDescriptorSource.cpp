#include "platform/cf/CFFileDescriptorSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vxo::cf {

// What the watcher thread and the source share; it outlives whichever of
// them ends last.
struct FileDescriptorSource::Watch : std::enable_shared_from_this<Watch> {
  std::mutex mutex;
  std::condition_variable handled;
  bool pending = false;  // signalled, the handler has not run yet
  bool stopping = false;
  std::vector<CFRunLoopRef> loops;  // loops holding the source (not retained)
  CFRunLoopSourceRef source = nullptr;
  std::function<void()> readable;
  int fd = -1;
  int wake[2] = {-1, -1};  // ends the watcher's poll
  std::thread watcher;

  void Run() {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      std::unique_lock<std::mutex> lock(mutex);
      if (stopping) return;
      if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
      pending = true;
      CFRunLoopSourceSignal(source);
      for (CFRunLoopRef rl : loops) CFRunLoopWakeUp(rl);
      // The descriptor stays readable until the handler has read it.
      handled.wait(lock, [&] { return !pending || stopping; });
      if (stopping) return;
    }
  }
};

namespace {

using Watch = FileDescriptorSource::Watch;

void Schedule(void* info, CFRunLoopRef rl, CFRunLoopMode) {
  auto* watch = static_cast<Watch*>(info);
  std::lock_guard<std::mutex> lock(watch->mutex);
  watch->loops.push_back(rl);
  // Readable before it was scheduled: the loop must look again.
  if (watch->pending) CFRunLoopWakeUp(rl);
}

void Cancel(void* info, CFRunLoopRef rl, CFRunLoopMode) {
  auto* watch = static_cast<Watch*>(info);
  std::lock_guard<std::mutex> lock(watch->mutex);
  auto it = std::find(watch->loops.begin(), watch->loops.end(), rl);
  if (it != watch->loops.end()) watch->loops.erase(it);
}

void Perform(void* info) {
  // The handler may end the source that runs it.
  std::shared_ptr<Watch> watch = static_cast<Watch*>(info)->shared_from_this();
  if (watch->readable) watch->readable();
  {
    std::lock_guard<std::mutex> lock(watch->mutex);
    watch->pending = false;
  }
  watch->handled.notify_all();
}

}  // namespace

FileDescriptorSource::FileDescriptorSource(int fd, std::function<void()> readable, CFIndex order)
    : fWatch(std::make_shared<Watch>()) {
  fWatch->fd = fd;
  fWatch->readable = std::move(readable);
  if (fd < 0 || pipe2(fWatch->wake, O_CLOEXEC) != 0) return;
  // The source points at the watch only; the destructor invalidates it
  // before the watch can go.
  CFRunLoopSourceContext ctx{};
  ctx.info = fWatch.get();
  ctx.schedule = Schedule;
  ctx.cancel = Cancel;
  ctx.perform = Perform;
  fSource = CFRunLoopSourceCreate(nullptr, order, &ctx);
  fWatch->source = fSource;
  std::shared_ptr<Watch> watch = fWatch;
  fWatch->watcher = std::thread([watch] { watch->Run(); });
}

FileDescriptorSource::~FileDescriptorSource() {
  if (fSource != nullptr) {
    CFRunLoopSourceInvalidate(fSource);
    {
      std::lock_guard<std::mutex> lock(fWatch->mutex);
      fWatch->stopping = true;
    }
    fWatch->handled.notify_all();
    const char byte = 0;
    ssize_t ignored = write(fWatch->wake[1], &byte, 1);
    (void)ignored;
    if (fWatch->watcher.joinable()) fWatch->watcher.join();
    CFRelease(fSource);
  }
  for (int end : fWatch->wake)
    if (end >= 0) close(end);
}

}  // namespace vxo::cf
