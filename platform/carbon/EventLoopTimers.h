// Event loops and event-loop timers: a thread's event loop is its CF run
// loop; an event-loop timer is a run-loop timer in the common modes that
// fires after a first delay and then at an interval (0: once), and that
// stays installed, re-armable, until removed.
// Threads: a timer fires on its loop's thread, inside that loop's waits
// (WaitNextEvent on the main thread); install and remove on that thread.
// SetEventLoopTimerNextFireTime may be called from any thread.
#pragma once

#include "platform/carbon/CarbonEvents.h"
#include "platform/cf/CFRunLoop.h"

typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;

typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();
CFRunLoopRef GetCFRunLoopFromEventLoop(EventLoopRef inEventLoop);

// inFireDelay kEventDurationForever (any negative value): installed but not
// firing until SetEventLoopTimerNextFireTime. inInterval 0: fires once per
// arming. paramErr for a null loop, procedure or outTimer.
OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc, void* inTimerData,
                               EventLoopTimerRef* outTimer);
// The next firing inNextFire seconds from now (negative: never); a repeating
// timer then goes on at its interval.
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);
