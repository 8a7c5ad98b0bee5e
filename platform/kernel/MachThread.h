// The Mach thread calls the system's scheduling code makes: thread policies
// (standard, extended, time constraint, precedence) and the scheduling
// information of a thread. Every policy call is recorded, so callers and
// tests see what was asked, and a call on a live thread of this process is
// also applied to it: the time-constraint policy as SCHED_FIFO, a fixed
// (not time-share) precedence as SCHED_RR at the priority asked, the
// standard and time-share policies as SCHED_OTHER. Without the right to
// real-time scheduling the thread silently keeps its policy. The policy and
// priorities thread_info reports are kept apart (SetThreadSchedInfo).
// Any thread.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <vector>

typedef int kern_return_t;
typedef int integer_t;
typedef unsigned int natural_t;
typedef int boolean_t;
typedef natural_t mach_msg_type_number_t;
typedef natural_t thread_policy_flavor_t;
typedef natural_t thread_flavor_t;
typedef uintptr_t thread_act_t;  // one per thread, stable while it lives
typedef integer_t* thread_policy_t;
typedef integer_t* thread_info_t;

constexpr kern_return_t KERN_SUCCESS = 0;
constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;

constexpr thread_policy_flavor_t THREAD_STANDARD_POLICY = 1;
constexpr thread_policy_flavor_t THREAD_EXTENDED_POLICY = 1;  // same flavor, with a time-share flag
constexpr thread_policy_flavor_t THREAD_TIME_CONSTRAINT_POLICY = 2;
constexpr thread_policy_flavor_t THREAD_PRECEDENCE_POLICY = 3;

struct thread_extended_policy { boolean_t timeshare; };
struct thread_time_constraint_policy {
  uint32_t period, computation, constraint;
  boolean_t preemptible;
};
struct thread_precedence_policy { integer_t importance; };
constexpr mach_msg_type_number_t THREAD_STANDARD_POLICY_COUNT = 0;
constexpr mach_msg_type_number_t THREAD_EXTENDED_POLICY_COUNT = 1;
constexpr mach_msg_type_number_t THREAD_TIME_CONSTRAINT_POLICY_COUNT = 4;
constexpr mach_msg_type_number_t THREAD_PRECEDENCE_POLICY_COUNT = 1;

// Scheduling policies, as thread_info reports them.
constexpr integer_t POLICY_TIMESHARE = 1, POLICY_RR = 2, POLICY_FIFO = 4;

constexpr thread_flavor_t THREAD_BASIC_INFO = 3;
constexpr thread_flavor_t THREAD_SCHED_TIMESHARE_INFO = 10;
constexpr thread_flavor_t THREAD_SCHED_RR_INFO = 11;
constexpr thread_flavor_t THREAD_SCHED_FIFO_INFO = 12;

// Only the policy of the basic information is kept.
struct thread_basic_info { integer_t policy; };
struct policy_timeshare_info {
  integer_t max_priority, base_priority, cur_priority;
  boolean_t depressed;
  integer_t depress_priority;
};
struct policy_rr_info {
  integer_t max_priority, base_priority, quantum;
  boolean_t depressed;
  integer_t depress_priority;
};
typedef policy_rr_info policy_fifo_info;
constexpr mach_msg_type_number_t THREAD_BASIC_INFO_COUNT = 1;
constexpr mach_msg_type_number_t POLICY_TIMESHARE_INFO_COUNT = 5;
constexpr mach_msg_type_number_t POLICY_RR_INFO_COUNT = 5;
constexpr mach_msg_type_number_t POLICY_FIFO_INFO_COUNT = 5;

thread_act_t mach_thread_self();
// The Mach thread of a POSIX thread of this process (the same one its own
// mach_thread_self gives).
thread_act_t pthread_mach_thread_np(pthread_t thread);
// Records the call (RecordedThreadPolicies) and changes no scheduling.
// KERN_INVALID_ARGUMENT for a null info with a non-zero count or a count too
// small for the flavor.
kern_return_t thread_policy_set(thread_act_t thread, thread_policy_flavor_t flavor, thread_policy_t info,
                                mach_msg_type_number_t count);
// *count in: room in words; out: words written.
kern_return_t thread_info(thread_act_t thread, thread_flavor_t flavor, thread_info_t info,
                          mach_msg_type_number_t* count);

namespace vxo::kernel {
struct ThreadPolicyCall {
  thread_act_t thread;
  thread_policy_flavor_t flavor;
  std::vector<integer_t> words;
};
// Every accepted thread_policy_set, oldest first.
std::vector<ThreadPolicyCall> RecordedThreadPolicies();
void ClearRecordedThreadPolicies();
// Sets what thread_info reports for a thread (its policy and priorities).
void SetThreadSchedInfo(thread_act_t thread, integer_t policy, integer_t base, integer_t current, bool depressed,
                        integer_t depressPriority);
}  // namespace vxo::kernel
