// Kernel threads: started with a continuation and a parameter, each a
// POSIX thread of this process. A kernel thread's IOSleep and IODelay
// follow the platform clock; on the virtual clock they wait for a test's
// step (StepKernelThreads), which moves the clock from wake-up to wake-up
// and returns once every kernel thread sleeps again, so that a test sees
// each period's work done. Real-time scheduling: RealTime.h. Any thread.
#pragma once

#include <cstdint>

#include "platform/kernel/KernelThreadTiming.h"
#include "platform/kernel/MachThread.h"
#include "platform/kernel/RealTime.h"

struct KernelThread;
typedef KernelThread* thread_t;
typedef int wait_result_t;
typedef void (*thread_continue_t)(void* parameter, wait_result_t waitResult);
constexpr wait_result_t THREAD_AWAKENED = 0;

kern_return_t kernel_thread_start(thread_continue_t continuation, void* parameter, thread_t* newThread);
// The Mach thread of a kernel thread (for thread_policy_set).
thread_act_t kernel_thread_act(thread_t thread);

namespace vxo::kernel {
// Waits until the thread's continuation has returned, then frees it.
void JoinKernelThread(thread_t thread);
// On a kernel thread under the virtual clock: waits until the clock has
// reached deadline (host nanoseconds); elsewhere the platform clock's sleep.
void KernelSleepUntil(uint64_t deadline);
bool OnKernelThread();
// Ends the thread's sleep now and makes its later ones return at once (a
// thread asked to stop).
void WakeKernelThread(thread_t thread);
// Moves the virtual clock on by nanos, stopping at each kernel thread's
// wake-up, and returns when every kernel thread sleeps past the new time
// or has ended (each wait at most a generous real-time bound).
void StepKernelThreads(uint64_t nanos);
namespace detail {
// On a kernel thread: the policy it got, for its timing record.
void NoteKernelThreadPolicy(integer_t policy);
}  // namespace detail

}  // namespace vxo::kernel
