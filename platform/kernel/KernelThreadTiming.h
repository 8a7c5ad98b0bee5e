// How late the sleeps of kernel threads ended on the real clock, for the
// benchmarks: per thread that has ended since the last clear, its
// wake-ups, lateness median, 99.9 % and maximum (µs; median and 99.9 % to
// a power of two), its CPU time and the policy it ran under (4 FIFO, 1
// time-share). Plain values: user-space programs may include this file.
// Any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace vxo::kernel {
struct KernelThreadTiming {
  uint64_t wakeups = 0;
  uint64_t medianMicros = 0, p999Micros = 0, maxMicros = 0;
  uint64_t cpuNanos = 0;
  int policy = 0;
};
std::vector<KernelThreadTiming> EndedKernelThreadTimings();
void ClearKernelThreadTimings();
}  // namespace vxo::kernel
