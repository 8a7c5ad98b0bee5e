/*
 * Gives threads numbers of their own, records the policies requested for them, and answers
 * thread_info() from values planted by SetThreadSchedInfo(). The recorded policies do not feed the
 * answers: thread_policy_set() appends to one list, while thread_info() reads a separate map of
 * Sched. One mutex guards these tables and the counter, and the helpers that return or search them
 * rely on the caller holding it.
 */
#include "platform/kernel/MachThread.h"

#include <map>
#include <mutex>

namespace {

// The defaults are what thread_info() reports for a thread that nothing was set for.
struct Sched {
  integer_t policy = POLICY_TIMESHARE, base = 31, current = 31;
  bool depressed = false;
  integer_t depressPriority = 0;
};

std::mutex& Lock() {
  // Never destroyed, so a ThreadExit that runs late in process exit can still lock it.
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<vxo::kernel::ThreadPolicyCall>& Calls() {
  static auto* v = new std::vector<vxo::kernel::ThreadPolicyCall>;
  return *v;
}
std::map<thread_act_t, Sched>& Threads() {
  static auto* m = new std::map<thread_act_t, Sched>;
  return *m;
}

mach_msg_type_number_t PolicyWords(thread_policy_flavor_t flavor) {
  switch (flavor) {
    case THREAD_EXTENDED_POLICY: return 0;  // the standard policy takes no words, the extended one 1
    case THREAD_TIME_CONSTRAINT_POLICY: return THREAD_TIME_CONSTRAINT_POLICY_COUNT;
    case THREAD_PRECEDENCE_POLICY: return THREAD_PRECEDENCE_POLICY_COUNT;
    default: return ~0u;
  }
}

// The live threads of the process by Mach thread.
struct LiveThread {
  pthread_t pthread;
};
std::map<thread_act_t, LiveThread>& Live() {
  static auto* m = new std::map<thread_act_t, LiveThread>;
  return *m;
}
// Counts up from here, 0x1000 and then 0x1001; 0 is left to mean no number yet in ThreadExit.
thread_act_t gNextAct = 0x1000;

thread_act_t ActOf(pthread_t thread) {
  for (auto& [act, t] : Live()) {
    if (pthread_equal(t.pthread, thread)) return act;
  }
  const thread_act_t act = gNextAct++;
  Live()[act] = {thread};
  return act;
}

// Forgets the thread when it ends, so that a later thread that reuses its
// pthread_t starts afresh.
struct ThreadExit {
  thread_act_t act = 0;
  ~ThreadExit() {
    if (act == 0) return;
    std::lock_guard<std::mutex> hold(Lock());
    Live().erase(act);
  }
};

}  // namespace

thread_act_t mach_thread_self() {
  thread_local ThreadExit self;
  if (self.act == 0) {
    std::lock_guard<std::mutex> hold(Lock());
    self.act = ActOf(pthread_self());
  }
  return self.act;
}

thread_act_t pthread_mach_thread_np(pthread_t thread) {
  // The caller's own thread goes through mach_thread_self(), which sets up its ThreadExit; this
  // comes before the lock because that call takes the same non-recursive mutex.
  if (pthread_equal(thread, pthread_self())) return mach_thread_self();
  std::lock_guard<std::mutex> hold(Lock());
  return ActOf(thread);
}

kern_return_t thread_policy_set(thread_act_t thread, thread_policy_flavor_t flavor, thread_policy_t info,
                                mach_msg_type_number_t count) {
  const mach_msg_type_number_t need = PolicyWords(flavor);
  // A null info passes with a count of 0, so THREAD_EXTENDED_POLICY with no words is recorded
  // empty; a count of 1 needs info.
  if (need == ~0u || count < need || (count > 0 && !info) || count > 8) return KERN_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Lock());
  // Recorded only: the streaming threads ask the scheduler themselves
  // (vxo::kernel::RequestRealTime).
  Calls().push_back({thread, flavor, std::vector<integer_t>(info, info + count)});
  return KERN_SUCCESS;
}

kern_return_t thread_info(thread_act_t thread, thread_flavor_t flavor, thread_info_t info,
                          mach_msg_type_number_t* count) {
  if (!info || !count) return KERN_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> hold(Lock());
  const Sched s = Threads()[thread];
  if (flavor == THREAD_BASIC_INFO) {
    if (*count < THREAD_BASIC_INFO_COUNT) return KERN_INVALID_ARGUMENT;
    info[0] = s.policy;
    *count = THREAD_BASIC_INFO_COUNT;
    return KERN_SUCCESS;
  }
  // A scheduling flavor is answered while it matches the thread's policy: a POLICY_FIFO thread
  // asked for THREAD_SCHED_TIMESHARE_INFO gives KERN_INVALID_ARGUMENT.
  const bool asked = (flavor == THREAD_SCHED_TIMESHARE_INFO && s.policy == POLICY_TIMESHARE) ||
                     (flavor == THREAD_SCHED_RR_INFO && s.policy == POLICY_RR) ||
                     (flavor == THREAD_SCHED_FIFO_INFO && s.policy == POLICY_FIFO);
  if (!asked || *count < 5) return KERN_INVALID_ARGUMENT;
  if (flavor == THREAD_SCHED_TIMESHARE_INFO) {
    info[0] = 63, info[1] = s.base, info[2] = s.current;
  } else {
    info[0] = 63, info[1] = s.base, info[2] = 10;  // quantum, ms
  }
  info[3] = s.depressed, info[4] = s.depressPriority;
  *count = 5;
  return KERN_SUCCESS;
}

namespace vxo::kernel {
std::vector<ThreadPolicyCall> RecordedThreadPolicies() {
  std::lock_guard<std::mutex> hold(Lock());
  return Calls();
}
void ClearRecordedThreadPolicies() {
  std::lock_guard<std::mutex> hold(Lock());
  Calls().clear();
}
void SetThreadSchedInfo(thread_act_t thread, integer_t policy, integer_t base, integer_t current, bool depressed,
                        integer_t depressPriority) {
  std::lock_guard<std::mutex> hold(Lock());
  // Replaces the whole entry, and the thread need not be live.
  Threads()[thread] = {policy, base, current, depressed, depressPriority};
}
}  // namespace vxo::kernel
