// Core Foundation run loops: one per thread, with version-0 sources and
// timers scheduled in modes. All timing is on platform/core/Clock.h, so a
// run loop on the virtual clock moves the clock to its next timer (or to
// the end of its run) when it has nothing else to do.
// Observers see one activity only: the loop about to wait. Not here:
// ports, version-1 sources. Threads: a run loop runs
// only on its own thread; CFRunLoopStop, CFRunLoopWakeUp, CFRunLoopSourceSignal
// and the timer setters may be called from any thread.
#pragma once

#include "platform/cf/CFBase.h"
#include "platform/core/Clock.h"

typedef struct __CFRunLoop* CFRunLoopRef;
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;
typedef struct __CFRunLoopTimer* CFRunLoopTimerRef;
typedef struct __CFRunLoopObserver* CFRunLoopObserverRef;

// A mode is named by a CF object and compared with CFEqual. It is a
// CFTypeRef so that a CFStringRef is accepted as a mode as well as the two
// constants below.
typedef CFTypeRef CFRunLoopMode;
extern const CFRunLoopMode kCFRunLoopDefaultMode;
// Schedules an item in every common mode (the default mode and any mode
// added with CFRunLoopAddCommonMode).
extern const CFRunLoopMode kCFRunLoopCommonModes;

typedef SInt32 CFRunLoopRunResult;
enum : CFRunLoopRunResult {
  kCFRunLoopRunFinished = 1,       // the mode has no sources and no timers
  kCFRunLoopRunStopped = 2,        // CFRunLoopStop
  kCFRunLoopRunTimedOut = 3,       // the time given ran out
  kCFRunLoopRunHandledSource = 4,  // a source was performed (returnAfterSourceHandled)
};

CFRunLoopRef CFRunLoopGetCurrent();
// The main thread's run loop (the process's first thread), from any thread.
CFRunLoopRef CFRunLoopGetMain();
CFTypeID CFRunLoopGetTypeID();

// Runs the current thread's loop in the default mode until stopped or until
// the mode has nothing left in it.
void CFRunLoopRun();
// Runs the current thread's loop in one mode for at most seconds. Nested
// runs (from a callback) are allowed.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled);
// Makes the innermost run of the loop return kCFRunLoopRunStopped; a stop
// that finds the loop not running is kept for its next run.
void CFRunLoopStop(CFRunLoopRef rl);
// Ends the loop's current wait so that it looks at its sources and timers.
void CFRunLoopWakeUp(CFRunLoopRef rl);
Boolean CFRunLoopIsWaiting(CFRunLoopRef rl);
void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode);

// Version-0 sources: performed on the loop's thread after they are signalled.
struct CFRunLoopSourceContext {
  CFIndex version;  // 0
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFTypeRef (*copyDescription)(const void* info);
  Boolean (*equal)(const void* info1, const void* info2);
  CFHashCode (*hash)(const void* info);
  void (*schedule)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
  void (*cancel)(void* info, CFRunLoopRef rl, CFRunLoopMode mode);
  void (*perform)(void* info);
};

// Returns null for a context of another version.
CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef allocator, CFIndex order,
                                         CFRunLoopSourceContext* context);
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
// Marks the source ready; it is performed at the loop's next look. Does not
// wake a waiting loop: follow it with CFRunLoopWakeUp from another thread.
void CFRunLoopSourceSignal(CFRunLoopSourceRef source);
// Removes the source from every loop and mode; it is never performed again.
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source);
CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source);

// Timers. A repeating timer (interval > 0) moves on by whole intervals and
// skips firings it missed; a one-shot timer is invalidated after it fires.
struct CFRunLoopTimerContext {
  CFIndex version;  // 0
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFTypeRef (*copyDescription)(const void* info);
};
typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                       CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                       CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context);
// A timer belongs to one run loop; adding it to a second loop does nothing.
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate);
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);
CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer);
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
// The next fire date of the loop's timers in the mode; 0 when there is none.
CFAbsoluteTime CFRunLoopGetNextTimerFireDate(CFRunLoopRef rl, CFRunLoopMode mode);

// Observers: called on the loop's thread when a run of a mode they are
// scheduled in reaches the given activity. A run that has just served a
// timer or source looks again before it waits, so an observer of
// kCFRunLoopBeforeWaiting sees the end of each pass that found nothing
// more to do. Observers do not keep a mode from being empty.
typedef CFOptionFlags CFRunLoopActivity;
enum : CFRunLoopActivity {
  kCFRunLoopBeforeWaiting = 1UL << 5,
};
struct CFRunLoopObserverContext {
  CFIndex version;  // 0
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFTypeRef (*copyDescription)(const void* info);
};
typedef void (*CFRunLoopObserverCallBack)(CFRunLoopObserverRef observer, CFRunLoopActivity activity, void* info);

// An observer that does not repeat is invalidated after its first call.
CFRunLoopObserverRef CFRunLoopObserverCreate(CFAllocatorRef allocator, CFOptionFlags activities, Boolean repeats,
                                             CFIndex order, CFRunLoopObserverCallBack callout,
                                             CFRunLoopObserverContext* context);
void CFRunLoopAddObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode);
void CFRunLoopRemoveObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode);
Boolean CFRunLoopContainsObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode);
// Removes the observer from every loop and mode; it is never called again.
void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer);
Boolean CFRunLoopObserverIsValid(CFRunLoopObserverRef observer);

namespace vxo::cf {
// Host time (Clock.h nanoseconds) of a CF absolute time and back; dates
// more than ~30 years ahead map to "never" (UINT64_MAX).
uint64_t HostTimeOfAbsoluteTime(CFAbsoluteTime t);
CFAbsoluteTime AbsoluteTimeOfHostTime(uint64_t host);
// Sets a timer's next firing as host time (UINT64_MAX: never); the event-loop
// timers use it to keep their dates exact in nanoseconds.
void TimerSetNextFireHostTime(CFRunLoopTimerRef timer, uint64_t host);
}  // namespace vxo::cf
