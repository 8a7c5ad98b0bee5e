/*
 * Filters driver messages against one atomic level before they reach the kernel log, and thins a
 * repeated fault to a first line plus counts. A VXOLogEpisode becomes active with Occur and idle
 * again with End; both only report what is due, and the caller does the printing.
 */
#include "driver/VXODriverLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/kernel/IOLib.h"

std::atomic<SInt32> com_quorva_driver_VXOgLoggingLevelImpl{0};

void com_quorva_driver_VXOdlogImpl_10_6(SInt32 level, const char* format, ...) {
  if (level > com_quorva_driver_VXOgLoggingLevelImpl.load()) return;
  char buffer[1024];  // longer messages are cut
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  IOLog("%s", buffer);
}

void com_quorva_driver_VXOdprintfImpl_10_6(const char* format, ...) {
  if (com_quorva_driver_VXOgLoggingLevelImpl.load() < kVXODriverVerboseLevel) return;
  va_list args;
  va_start(args, format);
  IOLogv(format, args);
  va_end(args);
}

VXOLogEpisode::Say VXOLogEpisode::Occur(UInt64 now, UInt64 value, UInt32* count, UInt64* most) {
  constexpr UInt64 kLineNanos = 1000000000ull;
  std::lock_guard lock(fMutex);
  if (!fActive) {
    fActive = true;
    fLineTime = now;
    fCount = 0;
    fMost = 0;
    return Say::kFirst;
  }
  // The first occurrence was told by its own line, so counting starts with the second: three
  // occurrences within one second, then End, report a count of 2.
  fCount++;
  if (value > fMost) fMost = value;
  if (now < fLineTime + kLineNanos) return Say::kNothing;
  *count = fCount;
  *most = fMost;
  fLineTime = now;
  fCount = 0;
  fMost = 0;
  return Say::kCount;
}

bool VXOLogEpisode::End(UInt32* count, UInt64* most) {
  std::lock_guard lock(fMutex);
  if (!fActive) return false;
  fActive = false;
  *count = fCount;
  *most = fMost;
  return fCount > 0;
}

bool VXOLogEpisode::Active() const {
  std::lock_guard lock(fMutex);
  return fActive;
}
