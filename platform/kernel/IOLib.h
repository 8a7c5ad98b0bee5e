// The kernel's plain services: the kernel log, sleeps on the platform clock
// and recursive locks. The kernel log is the system log here (the kernel
// side runs in the console's process; VXO_LOG_STDERR copies it to standard
// error), one line per line of text. Any thread.
#pragma once

#include <cstdarg>
#include <functional>

#include "platform/kernel/IOTypes.h"

void IOLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void IOLogv(const char* format, va_list args);
// Sleeps on the platform clock (on the virtual clock a sleep moves it).
void IOSleep(unsigned milliseconds);
void IODelay(unsigned microseconds);

struct IORecursiveLock;
IORecursiveLock* IORecursiveLockAlloc();
void IORecursiveLockFree(IORecursiveLock* lock);
void IORecursiveLockLock(IORecursiveLock* lock);
void IORecursiveLockUnlock(IORecursiveLock* lock);
bool IORecursiveLockTryLock(IORecursiveLock* lock);

// The process the kernel side runs in (the HAL's side runs in it too): its
// ID, and its name into buf (cut to size, always terminated).
int proc_selfpid();
void proc_selfname(char* buf, int size);

namespace vxo::kernel {
// Also hands every kernel log line to tap (for tests); an empty function
// stops it. Returns the earlier tap.
std::function<void(const char* line)> SetKernelLogTap(std::function<void(const char* line)> tap);
}  // namespace vxo::kernel
