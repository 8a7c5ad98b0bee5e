// The mixer windows on the system model as the console runs them on
// emulated boxes: a headless desktop, the program's factory lookup, the
// main mixer window made and its services installed as start-up makes
// them; scripted mouse and key input handed to the window manager one
// step a tick while the windows' own tracking loops run. Virtual clock.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "framework/TWindManager.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "mixer/KDXMixerWindowServices.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/core/Clock.h"

namespace mixertest {

// One step of a script: points are global.
struct Step {
  enum Kind { kPress, kMove, kRelease, kKey, kWait } kind;
  KDXPoint where = {};
  UInt16 modifiers = 0;
  UInt8 keyCode = 0, charCode = 0;
};

class MixerWindowTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::events::Reset();
    window = new KDXMixerPaneWindow(nullptr, false);
    KDXInstallMixerWindowServices();
  }
  void TearDown() override {
    KDXRemoveMixerWindowServices();
    delete QueryMixerWindow(1);
    delete window;
    gWindowServer.SetFocusedWindow(nullptr);
    vxo::events::Reset();
    SystemModelTest::TearDown();
  }

  KDXMixerWidgetPane* Row() const { return window->QueryMixerPane(); }
  KDXMixerStripPane* Pane(long n) const { return Row()->QueryNthStrip(n); }
  KDXRect Bounds(long n) const {
    KDXRect r;
    Pane(n)->QueryWidgetBounds(r);
    return r;
  }
  // A point of strip pane n (dh from its left, dv from its top) on the desktop.
  KDXPoint Global(long n, SInt32 dh, SInt32 dv) const {
    KDXRect content, row;
    window->QueryWindowPhysicalBounds(content);
    Row()->QueryWidgetBounds(row);
    const KDXRect b = Bounds(n);
    return KDXPoint(content.left + row.left - Row()->QueryHorizontalScrollOffset() + b.left + dh,
                    content.top + row.top + b.top + dv);
  }
  std::vector<long> Selection() const {
    std::vector<long> v;
    for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i)
      if (Pane(i)->QuerySelected()) v.push_back(i);
    return v;
  }

  // Runs the steps one a tick, handing the events to the window manager
  // as the event loop does.
  void Run(const std::vector<Step>& steps) {
    fSteps = steps;
    fNext = 0;
    CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 1e9, 1e9, 0, 0, StepTimer, &context);
    vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
    EventRecord e;
    while (fNext < fSteps.size())
      if (WaitNextEvent(everyEvent, &e, 1, nullptr)) gWindowServer.HandleEvent(e);
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    for (int i = 0; i < 1000 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
  }
  void Click(KDXPoint where, UInt16 modifiers = 0) {
    Run({{Step::kPress, where, modifiers}, {Step::kRelease, where, modifiers}});
  }

  KDXMixerPaneWindow* window = nullptr;
  modeltest::FactoryLookup lookup;

 private:
  static void StepTimer(CFRunLoopTimerRef timer, void* info) {
    auto* self = static_cast<MixerWindowTest*>(info);
    if (self->fNext < self->fSteps.size()) {
      const Step& s = self->fSteps[self->fNext++];
      const Point p{SInt16(s.where.v), SInt16(s.where.h)};
      switch (s.kind) {
        case Step::kPress:
          vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, p, s.modifiers});
          break;
        case Step::kMove:
          vxo::events::SetMousePosition(p);
          break;
        case Step::kRelease:
          vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, p, s.modifiers});
          break;
        case Step::kKey: {
          const unsigned long message = (unsigned long)(s.keyCode) << 8 | s.charCode;
          vxo::events::InjectEvent(EventRecord{keyDown, message, 0, p, s.modifiers});
          vxo::events::InjectEvent(EventRecord{keyUp, message, 0, p, s.modifiers});
          break;
        }
        case Step::kWait:
          break;
      }
    }
    vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
  }

  std::vector<Step> fSteps;
  size_t fNext = 0;
};

}  // namespace mixertest
