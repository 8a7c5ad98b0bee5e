// One-shot timeouts on the main run loop: a KDXTimeout is a dormant
// run-loop timer that Prime arms delay seconds ahead; priming again moves
// the firing, so a burst of primes fires once, after the last. It fires in
// the common modes (also inside modal and tracking loops). KDXTouchTimeout
// releases a widget's touch 0.25 s after its last scroll-wheel step.
// Not a repeating timer (see KDXCarbonEventTimer). Main thread only.
#pragma once

#include "platform/cf/CFRunLoop.h"

class KDXTimeout {
 public:
  explicit KDXTimeout(double delay);
  virtual ~KDXTimeout();  // invalidates the timer: an armed timeout never fires
  virtual void HandleTimeout() {}

  // Next firing = now + delay.
  void Prime();
  double QueryDelay() const { return fDelay; }

 private:
  static void TimerCallback(CFRunLoopTimerRef timer, void* info);

  CFRunLoopTimerRef fTimer = nullptr;
  double fDelay;
};

class KDXWidget;  // the widget toolkit's; Release() ends its touch

// The widget toolkit installs how a touch ends (widget->Release()) at
// start-up; until it does, a touch timeout ends nothing.
using KDXWidgetReleaseProc = void (*)(KDXWidget* widget);
void KDXSetWidgetReleaseProc(KDXWidgetReleaseProc proc);

class KDXTouchTimeout : public KDXTimeout {
 public:
  explicit KDXTouchTimeout(KDXWidget* widget);
  void HandleTimeout() override;

 private:
  KDXWidget* fWidget;  // not owned
};
