#include "platform/kernel/KernelThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <time.h>

#include "platform/core/Clock.h"
#include "platform/kernel/IOLib.h"

struct KernelThread {
  std::thread thread;
  thread_act_t act = 0;
  bool sleeping = false;
  bool ended = false;
  bool woken = false;  // its sleeps end at once from now on
  uint64_t deadline = 0;
  // The thread's own: lateness of its real-clock sleeps, by power of two of µs.
  uint64_t lateness[40] = {};
  uint64_t wakeups = 0, maxLate = 0;
  integer_t policy = POLICY_TIMESHARE;
};

namespace {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::condition_variable& CV() {
  static std::condition_variable cv;
  return cv;
}
std::map<KernelThread*, bool>& Threads() {
  static std::map<KernelThread*, bool> threads;
  return threads;
}
thread_local KernelThread* tSelf = nullptr;

std::vector<vxo::kernel::KernelThreadTiming>& Timings() {
  static std::vector<vxo::kernel::KernelThreadTiming> timings;
  return timings;
}

uint64_t Quantile(const KernelThread& t, double q) {
  const uint64_t want = uint64_t(double(t.wakeups) * q);
  uint64_t seen = 0;
  for (int b = 0; b < 40; b++) {
    seen += t.lateness[b];
    if (seen > want) return b == 0 ? 0 : (uint64_t(1) << b);
  }
  return t.maxLate;
}

constexpr std::chrono::microseconds kPoll{200};
constexpr uint64_t kRealSlice = 5000000;  // 5 ms
constexpr auto kStepBound = std::chrono::seconds(20);  // a stuck thread does not hang a test
constexpr auto kCatchUpBound = std::chrono::milliseconds(2);  // a thread held by the caller's lock

// Every kernel thread sleeps past `after`, or has ended (lock held).
bool AllAsleepPast(uint64_t after) {
  for (auto& [t, unused] : Threads()) {
    if (t->ended) continue;
    if (!t->sleeping || t->deadline <= after) return false;
  }
  return true;
}

}  // namespace

kern_return_t kernel_thread_start(thread_continue_t continuation, void* parameter, thread_t* newThread) {
  if (continuation == nullptr || newThread == nullptr) return KERN_INVALID_ARGUMENT;
  auto* t = new KernelThread;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Threads()[t] = true;
  }
  std::mutex started;
  std::condition_variable startedCV;
  bool ready = false;
  t->thread = std::thread([t, continuation, parameter, &started, &startedCV, &ready] {
    tSelf = t;
    {
      std::lock_guard<std::mutex> lock(started);
      t->act = mach_thread_self();
      ready = true;
    }
    startedCV.notify_all();
    continuation(parameter, THREAD_AWAKENED);
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::lock_guard<std::mutex> lock(Mutex());
    if (t->wakeups > 0) {
      vxo::kernel::KernelThreadTiming timing;
      timing.wakeups = t->wakeups;
      timing.medianMicros = Quantile(*t, 0.5);
      timing.p999Micros = Quantile(*t, 0.999);
      timing.maxMicros = t->maxLate;
      timing.cpuNanos = uint64_t(cpu.tv_sec) * 1000000000ull + uint64_t(cpu.tv_nsec);
      timing.policy = t->policy;
      Timings().push_back(timing);
    }
    t->ended = true;
    CV().notify_all();
  });
  std::unique_lock<std::mutex> lock(started);
  startedCV.wait(lock, [&] { return ready; });
  *newThread = t;
  return KERN_SUCCESS;
}

thread_act_t kernel_thread_act(thread_t thread) { return thread != nullptr ? thread->act : 0; }

namespace vxo::kernel {

void JoinKernelThread(thread_t thread) {
  if (thread == nullptr) return;
  if (thread->thread.joinable()) thread->thread.join();
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Threads().erase(thread);
  }
  CV().notify_all();
  delete thread;
}

bool OnKernelThread() { return tSelf != nullptr; }

void KernelSleepUntil(uint64_t deadline) {
  KernelThread* self = tSelf;
  if (self == nullptr && clock::IsVirtual()) {
    // Another thread (a HAL I/O thread waiting for input) on the virtual
    // clock: the kernel threads due by now run first, so that what they
    // bring in by now is not waited for by moving the clock. Else each
    // such wait would make more cycles due, and those more waits, and the
    // clock would run away from the test's steps.
    std::unique_lock<std::mutex> lock(Mutex());
    const uint64_t now = clock::Now();
    CV().wait_for(lock, kCatchUpBound, [&] { return AllAsleepPast(now); });
  }
  if (self == nullptr || !clock::IsVirtual()) {
    // On the real clock in short steps, so that a wake-up is not kept waiting.
    while (clock::Now() < deadline && !(self != nullptr && self->woken)) {
      clock::SleepUntil(std::min(deadline, clock::Now() + kRealSlice));
    }
    if (self != nullptr && !clock::IsVirtual()) {
      const uint64_t woke = clock::Now();
      const uint64_t late = (woke - std::min(woke, deadline)) / 1000;
      int bucket = 0;
      while (bucket < 39 && (uint64_t(1) << bucket) < late) bucket++;
      self->lateness[bucket]++;
      self->wakeups++;
      self->maxLate = std::max(self->maxLate, late);
    }
    return;
  }
  std::unique_lock<std::mutex> lock(Mutex());
  if (clock::Now() >= deadline || self->woken) return;
  self->sleeping = true;
  self->deadline = deadline;
  CV().notify_all();
  while (clock::Now() < deadline && !self->woken) CV().wait_for(lock, kPoll);
  self->sleeping = false;
}

void WakeKernelThread(thread_t thread) {
  if (thread == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    thread->woken = true;
  }
  CV().notify_all();
}

void StepKernelThreads(uint64_t nanos) {
  const uint64_t target = clock::Now() + nanos;
  std::unique_lock<std::mutex> lock(Mutex());
  for (;;) {
    const uint64_t now = clock::Now();
    CV().wait_for(lock, kStepBound, [&] { return AllAsleepPast(now); });
    if (now >= target) return;
    uint64_t next = target;
    for (auto& [t, unused] : Threads()) {
      if (!t->ended && t->sleeping && t->deadline < next) next = t->deadline;
    }
    clock::AdvanceTo(next);
    CV().notify_all();
    // The threads due run their period and sleep again.
    CV().wait_for(lock, kStepBound, [&] { return AllAsleepPast(next); });
  }
}

namespace detail {
void NoteKernelThreadPolicy(integer_t policy) {
  if (tSelf != nullptr) tSelf->policy = policy;
}
}  // namespace detail

std::vector<KernelThreadTiming> EndedKernelThreadTimings() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Timings();
}

void ClearKernelThreadTimings() {
  std::lock_guard<std::mutex> lock(Mutex());
  Timings().clear();
}

}  // namespace vxo::kernel
