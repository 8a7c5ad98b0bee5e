/*
 * Sets thread scheduling through Mach policy calls, computes an approximate logarithm from the
 * bits of a floating-point number, and answers a few memory and path queries. Both ways into real
 * time go through SetTimeConstraint. The logarithm has to work during static initialization,
 * because lg2to10 and lg2to10f are computed from it.
 */
#include "framework/KDXUtilities.h"

#include "framework/KDXDebug.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

// Highest power first, for nested multiplication. They sum to about 0.0061, which is the error at
// exact powers of two: flog2(8) gives about 3.0061.
constexpr double logCoefficients[4] = {0.14248839910014452, -0.9617966939259754, 2.8853900817779268,
                                       -2.0599784075752767};
constexpr float logCoefficientsf[4] = {0.14248839910014452f, -0.9617966939259754f, 2.8853900817779268f,
                                       -2.0599784075752767f};

// Host time is counted in nanoseconds here.
uint32_t NanosToHostTime(uint64_t nanos) { return uint32_t(nanos); }

// Times are in nanoseconds and are cut to 32 bits, so each must stay below about 4.29 seconds.
void SetTimeConstraint(thread_act_t thread, uint64_t period, uint64_t computation, uint64_t constraint) {
  thread_time_constraint_policy p{NanosToHostTime(period), NanosToHostTime(computation),
                                  NanosToHostTime(constraint), 1};
  integer_t words[4];
  std::memcpy(words, &p, sizeof words);
  thread_policy_set(thread, THREAD_TIME_CONSTRAINT_POLICY, words, THREAD_TIME_CONSTRAINT_POLICY_COUNT);
}

}  // namespace

const double lg2to10 = 1.0 / flog2(10.0);
const float lg2to10f = 1.0f / flog2f(10.0f);

void setCurrentThreadPreemption(bool preemptive) {
  // A real-time thread never waits for the log.
  KDXLogWithoutWaiting(!preemptive);
  if (preemptive) {
    thread_policy_set(mach_thread_self(), THREAD_STANDARD_POLICY, nullptr, THREAD_STANDARD_POLICY_COUNT);
  } else {
    SetTimeConstraint(mach_thread_self(), 10000000, 1500000, 10000000);
  }
}

void setThreadFixedPriority(thread_act_t thread, bool fixed) {
  integer_t timeshare = fixed ? 0 : 1;
  thread_policy_set(thread, THREAD_EXTENDED_POLICY, &timeshare, THREAD_EXTENDED_POLICY_COUNT);
}

int _getThreadPriority(thread_act_t thread, int which) {
  integer_t basic[THREAD_BASIC_INFO_COUNT];
  mach_msg_type_number_t count = THREAD_BASIC_INFO_COUNT;
  if (thread_info(thread, THREAD_BASIC_INFO, basic, &count) != KERN_SUCCESS) return 0;
  integer_t info[5];
  // The count goes in as the room in the array and comes back as the words filled, so it is set
  // anew for the second query.
  count = 5;
  switch (basic[0]) {
    case POLICY_TIMESHARE:
      if (thread_info(thread, THREAD_SCHED_TIMESHARE_INFO, info, &count) != KERN_SUCCESS) return 0;
      return which == 1 ? info[2] : info[1];
    case POLICY_RR:
    case POLICY_FIFO:
      if (thread_info(thread, basic[0] == POLICY_RR ? THREAD_SCHED_RR_INFO : THREAD_SCHED_FIFO_INFO, info, &count) !=
          KERN_SUCCESS)
        return 0;
      return (which == 1 && info[3]) ? info[4] : info[1];
    default:
      return 0;
  }
}

void setThreadToPriority(thread_act_t thread, int priority, bool fixed, UInt32 periodNs) {
  if (priority == 96) {
    // Widened before multiplying, since 15 times a period above about 286 ms overflows 32 bits. A
    // period of 10000000 gives a computation of 1500000.
    SetTimeConstraint(thread, periodNs, uint64_t(periodNs) * 15 / 100, periodNs);
    return;
  }
  setThreadFixedPriority(thread, fixed);
  // A priority of 40 asked for by a caller at base 31 gives 9; a failed query counts as base 0.
  integer_t importance = priority - _getThreadPriority(mach_thread_self(), 0);
  thread_policy_set(thread, THREAD_PRECEDENCE_POLICY, &importance, THREAD_PRECEDENCE_POLICY_COUNT);
}

void SetApplicationLongRunTimeMode(bool on) { setThreadFixedPriority(mach_thread_self(), on); }

// Splits x into 2^e times m and adds e to a cubic that approximates the logarithm of m. For 10, e
// is 3 and m is 1.25, giving about 3.3222.
double flog2(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  const int e = int((bits >> 52) & 0x7FF) - 1023;
  bits = (bits & ~(uint64_t(0x7FF) << 52)) | (uint64_t(1023) << 52);  // mantissa in [1, 2)
  double m;
  std::memcpy(&m, &bits, 8);
  const double* c = logCoefficients;
  return e + ((c[0] * m + c[1]) * m + c[2]) * m + c[3];
}

float flog2f(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  const int e = int((bits >> 23) & 0xFF) - 127;
  bits = (bits & ~(uint32_t(0xFF) << 23)) | (uint32_t(127) << 23);
  float m;
  std::memcpy(&m, &bits, 4);
  const float* c = logCoefficientsf;
  return float(e) + ((c[0] * m + c[1]) * m + c[2]) * m + c[3];
}

bool CanAllocateMoreMemory() { return true; }
bool KDXZoneBytesAvailable(long) { return true; }

bool KDXSharedBytesAvailable(long bytes) {
  // The largest temporary block is what the system could still hand out.
  const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 when it cannot tell, which counts as no memory.
  if (pages <= 0 || pageSize <= 0) return false;
  return double(pages) * double(pageSize) > double(bytes);
}

OSStatus KDXFSRefMakePath(const FSRef* ref, UInt8* buffer, UInt32 size) { return FSRefMakePath(ref, buffer, size); }
