/*
 * Wraps a Carbon event loop timer in an object: the object's address travels as the timer's user
 * data, and Dispatch turns each firing back into a virtual call.
 */
#include "framework/KDXTimer.h"

KDXCarbonEventTimer::KDXCarbonEventTimer(double firstDelay, double interval) {
  // Made once, on first use, and shared by all timers of this class.
  static const EventLoopTimerUPP sDispatch = NewEventLoopTimerUPP(Dispatch);
  InstallEventLoopTimer(GetMainEventLoop(), firstDelay < 0 ? kEventDurationForever : firstDelay, interval,
                        sDispatch, this, &fTimer);
}

KDXCarbonEventTimer::~KDXCarbonEventTimer() {
  if (fTimer != nullptr) RemoveEventLoopTimer(fTimer);
  fTimer = nullptr;
}

void KDXCarbonEventTimer::Cancel() {
  if (fTimer != nullptr) SetEventLoopTimerNextFireTime(fTimer, kEventDurationForever);
}

void KDXCarbonEventTimer::Reschedule(double seconds) {
  if (fTimer != nullptr) SetEventLoopTimerNextFireTime(fTimer, seconds);
}

void KDXCarbonEventTimer::Dispatch(EventLoopTimerRef, void* userData) {
  static_cast<KDXCarbonEventTimer*>(userData)->HandleTimerEvent();
}
