// Small shell utilities: thread scheduling for the audio and disk threads
// and long tracking loops, a fast base-2 logarithm, memory-availability
// queries and the path of a file reference. The scheduling calls act on
// the thread given (or the caller) and keep no state: any thread.
#pragma once

#include "platform/carbon/Files.h"
#include "platform/core/CoreTypes.h"
#include "platform/kernel/MachThread.h"

// true: the standard (time-share) policy; false: real time with a period
// of 10 ms, a computation of 1.5 ms, a constraint of 10 ms, preemptible
// (SCHED_FIFO where the process may, else as it was), and from then on
// the thread's log lines never wait (KDXDebug.h).
void setCurrentThreadPreemption(bool preemptive);
// The extended policy with the time-share flag = !fixed.
void setThreadFixedPriority(thread_act_t thread, bool fixed);
// which 0: base priority, 1: current (time share) or depressed (RR, FIFO,
// when depressed); 0 for other policies.
int _getThreadPriority(thread_act_t thread, int which);
// 96: real time with period and constraint periodNs and 15 % of it as
// computation (SCHED_FIFO); otherwise time share (not fixed) and a
// precedence of priority - the caller's base priority (fixed: SCHED_RR).
// Without the right to real-time scheduling the thread keeps its policy.
void setThreadToPriority(thread_act_t thread, int priority, bool fixed, UInt32 periodNs);
void SetApplicationLongRunTimeMode(bool on);

// The base-2 logarithm from a cubic on the mantissa: error below 0.007.
// Zero, negative, infinite and NaN arguments are not special.
double flog2(double x);
float flog2f(float x);
extern const double lg2to10;  // 1 / flog2(10)
extern const float lg2to10f;

bool CanAllocateMoreMemory();               // true
bool KDXZoneBytesAvailable(long bytes);     // true
bool KDXSharedBytesAvailable(long bytes);   // the largest temporary block exceeds bytes

OSStatus KDXFSRefMakePath(const FSRef* ref, UInt8* buffer, UInt32 size);
