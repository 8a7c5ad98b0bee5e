/*
 * Writes formatted kernel messages to the system log line by line, and supplies sleeps, recursive
 * locks and the identity of the process. IOLog passes its arguments to IOLogv, which splits the
 * text and gives each line to WriteLine for the log and then the tap. Sleeps become deadlines on
 * the platform clock.
 */
#include "platform/kernel/IOLib.h"
#include "platform/kernel/KernelThread.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/SystemLog.h"

namespace {

std::mutex& TapMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::function<void(const char*)>& Tap() {
  static auto* tap = new std::function<void(const char*)>;
  return *tap;
}

// The tap runs with its mutex held, so an earlier tap is no longer running once SetKernelLogTap
// returns. A tap must therefore neither log nor set a tap itself.
void WriteLine(const std::string& line) {
  SystemLogWrite(LOG_NOTICE, line.c_str());
  std::lock_guard lock(TapMutex());
  if (Tap()) Tap()(line.c_str());
}

}  // namespace

void IOLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  IOLogv(format, args);
  va_end(args);
}

void IOLogv(const char* format, va_list args) {
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  // Each line on its own; the newline that ends a message makes no empty one.
  size_t start = 0;
  // For "a\nb\n" the lines are [0,1) and [2,3); start then becomes 4, the size, and the loop ends.
  // An empty line inside the text is still written.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    WriteLine(text.substr(start, end - start));
    start = end + 1;
  }
}

// A kernel thread's sleep on the virtual clock waits for a test's step.
void IOSleep(unsigned milliseconds) {
  // Widened before multiplying: 5000 ms is 5000000000 ns, too much for 32 bits.
  vxo::kernel::KernelSleepUntil(vxo::clock::Now() + uint64_t(milliseconds) * 1000000ull);
}
void IODelay(unsigned microseconds) {
  vxo::kernel::KernelSleepUntil(vxo::clock::Now() + uint64_t(microseconds) * 1000ull);
}

struct IORecursiveLock {
  std::recursive_mutex mutex;
};
IORecursiveLock* IORecursiveLockAlloc() { return new IORecursiveLock; }
void IORecursiveLockFree(IORecursiveLock* lock) { delete lock; }
void IORecursiveLockLock(IORecursiveLock* lock) { lock->mutex.lock(); }
void IORecursiveLockUnlock(IORecursiveLock* lock) { lock->mutex.unlock(); }
bool IORecursiveLockTryLock(IORecursiveLock* lock) { return lock->mutex.try_lock(); }

namespace vxo::kernel {

std::function<void(const char*)> SetKernelLogTap(std::function<void(const char*)> tap) {
  std::lock_guard lock(TapMutex());
  std::function<void(const char*)> old = std::move(Tap());
  Tap() = std::move(tap);
  return old;
}

}  // namespace vxo::kernel

int proc_selfpid() { return int(getpid()); }

void proc_selfname(char* buf, int size) {
  if (buf == nullptr || size <= 0) return;
  std::snprintf(buf, size_t(size), "%s", program_invocation_short_name);
}
