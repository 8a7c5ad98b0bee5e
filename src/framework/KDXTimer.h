// The framework's timers: KDXTimer is the abstract interface, and
// KDXCarbonEventTimer a timer of the main event loop that calls its
// virtual HandleTimerEvent after a first delay and then every interval
// (0: once), until cancelled; Reschedule arms it again. Firings happen
// only inside the main event loop's waits. Main thread only.
#pragma once

#include "platform/carbon/EventLoopTimers.h"

class KDXTimer {
 public:
  virtual ~KDXTimer() {}
  // Stops firing; the timer stays installed.
  virtual void Cancel() = 0;
  // Next firing seconds from now; a repeating timer then goes on at its interval.
  virtual void Reschedule(double seconds) = 0;
  virtual void HandleTimerEvent() = 0;
};

class KDXCarbonEventTimer : public KDXTimer {
 public:
  // A negative first delay installs the timer without a firing until
  // Reschedule.
  KDXCarbonEventTimer(double firstDelay, double interval);
  ~KDXCarbonEventTimer() override;  // removes the timer when installed

  void Cancel() override;
  void Reschedule(double seconds) override;

 private:
  static void Dispatch(EventLoopTimerRef timer, void* userData);

  EventLoopTimerRef fTimer = nullptr;
};
