#include "framework/KDXTimeout.h"

namespace {
// A dormant timeout's next date: a year ahead, re-armed by Prime.
constexpr double kDormantSeconds = 31536000.0;
KDXWidgetReleaseProc gWidgetRelease = nullptr;
}  // namespace

void KDXSetWidgetReleaseProc(KDXWidgetReleaseProc proc) { gWidgetRelease = proc; }

KDXTimeout::KDXTimeout(double delay) : fDelay(delay) {
  CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
  fTimer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + kDormantSeconds,
                                kDormantSeconds, 0, 0, TimerCallback, &context);
  CFRunLoopAddTimer(CFRunLoopGetCurrent(), fTimer, kCFRunLoopCommonModes);
  // The run loop keeps the timer; our reference goes with the object.
}

KDXTimeout::~KDXTimeout() {
  if (fTimer != nullptr) {
    CFRunLoopTimerInvalidate(fTimer);
    CFRelease(fTimer);
  }
}

void KDXTimeout::Prime() { CFRunLoopTimerSetNextFireDate(fTimer, CFAbsoluteTimeGetCurrent() + fDelay); }

void KDXTimeout::TimerCallback(CFRunLoopTimerRef, void* info) {
  // The repeating timer has already moved on by its year-long interval,
  // so it falls dormant again by itself. HandleTimeout may delete us.
  static_cast<KDXTimeout*>(info)->HandleTimeout();
}

KDXTouchTimeout::KDXTouchTimeout(KDXWidget* widget) : KDXTimeout(0.25), fWidget(widget) {}

void KDXTouchTimeout::HandleTimeout() {
  if (fWidget != nullptr && gWidgetRelease != nullptr) gWidgetRelease(fWidget);
}
