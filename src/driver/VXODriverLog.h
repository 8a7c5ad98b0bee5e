// The driver's logging: two levelled prints over the kernel log, governed by
// one global level that user space sets through the device's
// "DriverLoggingLevel" property (0 at load). VXOdlog prints a message of a
// level at most the current one, cut to 1023 characters; VXOdprintf is the
// verbose print, shown from level 5 on. Messages that must always appear
// use IOLog. Any thread.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/kernel/IOTypes.h"

extern std::atomic<SInt32> com_quorva_driver_VXOgLoggingLevelImpl;

void com_quorva_driver_VXOdlogImpl_10_6(SInt32 level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void com_quorva_driver_VXOdprintfImpl_10_6(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define VXOdlog com_quorva_driver_VXOdlogImpl_10_6
#define VXOdprintf com_quorva_driver_VXOdprintfImpl_10_6

// The level from which the verbose print shows.
constexpr SInt32 kVXODriverVerboseLevel = 5;

// Keeps a line that a real-time path would write every cycle of a fault
// (a late watchdog, a client that misses its turn) to one line an episode:
// its first occurrence is written in full, then at most one count a
// second while it lasts and one when it ends. Any thread.
class VXOLogEpisode {
 public:
  enum class Say { kNothing, kFirst, kCount };
  // An occurrence at host time now of size value (nanoseconds late, say).
  // kFirst: the caller writes its line; kCount: the caller writes the
  // count and the largest size since the last line (at most once a second).
  Say Occur(UInt64 now, UInt64 value, UInt32* count, UInt64* most);
  // The path runs well again: true when an episode ends with occurrences
  // not yet told (their count and largest size, for the caller's line).
  bool End(UInt32* count, UInt64* most);
  bool Active() const;

 private:
  mutable std::mutex fMutex;
  bool fActive = false;
  UInt64 fLineTime = 0;  // the episode's last line
  UInt32 fCount = 0;     // occurrences since it
  UInt64 fMost = 0;
};
