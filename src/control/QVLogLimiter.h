// Keeps lines that outside peers can cause from flooding the log: at most
// a few a second, counted on the one clock; the rest are left out. Main
// thread only.
#pragma once

#include <cstdint>

class QVLogLimiter {
 public:
  explicit QVLogLimiter(unsigned perSecond = 5) : fPerSecond(perSecond) {}
  // True when a line may be written now (and counts it).
  bool Allow();

 private:
  unsigned fPerSecond;
  unsigned fCount = 0;
  uint64_t fWindowStart = 0;
  bool fStarted = false;
};
