// Real-time scheduling for the calling thread, as the time-constraint
// policy asks it for the streaming threads and the HAL's I/O threads:
// SCHED_FIFO when the process may (RLIMIT_RTPRIO or the right to it), else
// through rtkit on the system bus (D-Bus; RLIMIT_RTTIME is then lowered to
// what rtkit allows), else the thread stays at normal priority and one line
// is logged for the process. Shorter periods run at higher priorities. On
// the virtual clock (tests) nothing is asked. Any thread.
#pragma once

#include <cstdint>

#include "platform/kernel/MachThread.h"

namespace vxo::kernel {

// The policy the calling thread runs under afterwards: POLICY_FIFO or
// POLICY_TIMESHARE.
integer_t RequestRealTime(uint32_t periodNanos, uint32_t computationNanos, uint32_t constraintNanos);

// The priority a period is asked at (SCHED_FIFO's 1 to 99).
int RealTimePriorityFor(uint32_t periodNanos);

// Test hooks. Skipped, the scheduler is not asked directly (as for a
// process without the right), so that the rtkit path runs.
void SkipDirectRealTime(bool skip);
// Forgets an earlier refusal: rtkit is asked again and a refusal is logged
// once more.
void ForgetRealTimeRefusal();

}  // namespace vxo::kernel
