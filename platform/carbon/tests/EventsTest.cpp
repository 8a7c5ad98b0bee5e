#include "platform/carbon/Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/carbon/EventLoopTimerCoalescing.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/core/Clock.h"

using vxo::clock::kNanosPerSecond;
using vxo::clock::kNanosPerTick;

namespace {

struct VirtualClock : ::testing::Test {
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    vxo::events::Reset();
  }
  void TearDown() override {
    vxo::events::Reset();
    vxo::clock::UseVirtualClock(false);
  }
};

EventRecord Key(EventKind what, UInt8 ch, UInt8 code, EventModifiers mods = 0) {
  return EventRecord{what, (unsigned long)(ch | (code << kKeyCodeShift)), 0, {10, 20}, mods};
}

struct Ticks {
  std::vector<uint64_t> at;
  static void Fire(EventLoopTimerRef, void* data) { static_cast<Ticks*>(data)->at.push_back(vxo::clock::Now()); }
};

}  // namespace

TEST_F(VirtualClock, InjectedEventsComeInOrderAndTheMaskLeavesOthersQueued) {
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, {100, 200}, cmdKey});
  vxo::events::InjectEvent(Key(keyDown, 'a', 0x00, cmdKey));
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, {101, 201}, 0});
  EXPECT_TRUE(Button() == false);  // the last mouse event was an up

  EventRecord r;
  ASSERT_TRUE(WaitNextEvent(keyDownMask, &r, 0, nullptr));
  EXPECT_EQ(r.what, keyDown);
  EXPECT_EQ(r.message & charCodeMask, 'a');
  EXPECT_EQ(r.modifiers, cmdKey);
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  EXPECT_EQ(r.what, mouseDown);
  EXPECT_EQ(r.where.v, 100);
  EXPECT_EQ(r.where.h, 200);
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  EXPECT_EQ(r.what, mouseUp);

  // The wait ends with a null event after exactly its sleep.
  uint64_t start = vxo::clock::Now();
  EXPECT_FALSE(WaitNextEvent(everyEvent, &r, 10, nullptr));
  EXPECT_EQ(r.what, nullEvent);
  EXPECT_EQ(vxo::clock::Now() - start, 10 * kNanosPerTick);
  EXPECT_EQ(r.modifiers & btnState, btnState);  // button up
}

TEST_F(VirtualClock, FlushEventsStopsAtTheStopMaskAndStateFollowsInput) {
  PostEvent(keyDown, 'x');
  PostEvent(mouseDown, 0);
  PostEvent(keyDown, 'y');
  FlushEvents(keyDownMask, mDownMask);  // removes 'x' only
  EventRecord r;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  EXPECT_EQ(r.what, mouseDown);
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  EXPECT_EQ(r.message, 'y');

  vxo::events::InjectEvent(Key(keyDown, 'q', 12));
  KeyMap keys;
  GetKeys(keys);
  const auto* bytes = reinterpret_cast<const UInt8*>(keys);
  EXPECT_EQ(bytes[12 >> 3], 1 << (12 & 7));
  vxo::events::InjectEvent(Key(keyUp, 'q', 12));
  GetKeys(keys);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_GT(GetLastUserEventTime(), 0.0);
}

TEST_F(VirtualClock, AClickTakenBehindLaterInputReadsTheStateOfItsOwnEvents) {
  // A shift-click at (10, 20), Shift let go, then a plain press at (30, 40)
  // still held: all arrived before the first press is taken.
  vxo::events::InjectEvent(Key(keyDown, 0, 0x38, shiftKey));
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, {10, 20}, shiftKey});
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, {10, 20}, shiftKey});
  vxo::events::InjectEvent(Key(keyUp, 0, 0x38, 0));
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, {30, 40}, 0});
  EventRecord r;
  Point mouse;
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  ASSERT_EQ(r.what, mouseDown);
  // Shift is down for this click, which has ended where it was let go.
  EXPECT_EQ(GetCurrentKeyModifiers() & shiftKey, UInt32(shiftKey));
  EXPECT_FALSE(StillDown());
  GetMouse(&mouse);
  EXPECT_EQ(mouse.v, 10);
  EXPECT_EQ(mouse.h, 20);
  // The release ends a drag's tracking there, before the second press.
  Point at;
  UInt32 modifiers = 0;
  MouseTrackingResult result = 0;
  ASSERT_EQ(TrackMouseLocationWithOptions(nullptr, 0, 1, &at, &modifiers, &result), noErr);
  EXPECT_EQ(result, kMouseTrackingMouseUp);
  EXPECT_EQ(at.v, 10);
  EXPECT_EQ(modifiers & shiftKey, UInt32(shiftKey));
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  ASSERT_EQ(r.what, keyUp);
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 0, nullptr));
  ASSERT_EQ(r.what, mouseDown);
  // The second press: no Shift, held, at its own place.
  EXPECT_EQ(GetCurrentKeyModifiers() & shiftKey, 0u);
  EXPECT_TRUE(StillDown());
  GetMouse(&mouse);
  EXPECT_EQ(mouse.v, 30);
  EXPECT_EQ(mouse.h, 40);
}

TEST_F(VirtualClock, MouseLeavingTheRegionGivesAMouseMovedEvent) {
  vxo::events::SetMousePosition(Point{5, 5});
  EventRecord r;
  RgnHandle region = reinterpret_cast<RgnHandle>(uintptr_t(1));  // only passed along
  EXPECT_FALSE(WaitNextEvent(everyEvent, &r, 1, region));
  // The mouse moves during the next wait (from a timer inside it).
  EventLoopTimerRef timer;
  InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0,
                        [](EventLoopTimerRef, void*) { vxo::events::SetMousePosition(Point{6, 5}); }, nullptr,
                        &timer);
  uint64_t start = vxo::clock::Now();
  ASSERT_TRUE(WaitNextEvent(everyEvent, &r, 60, region));
  EXPECT_EQ(r.what, osEvt);
  EXPECT_EQ(r.message >> kOSEvtMessageShift, mouseMovedMessage);
  EXPECT_EQ(r.where.v, 6);
  EXPECT_EQ(vxo::clock::Now() - start, kNanosPerSecond / 10);
  // Without a region, or with one at the new position, nothing moves.
  EXPECT_FALSE(WaitNextEvent(everyEvent, &r, 1, region));
  RemoveEventLoopTimer(timer);
}

TEST_F(VirtualClock, RepeatingEventLoopTimerFiresOncePerIntervalOverVirtualSeconds) {
  Ticks ticks;
  EventLoopTimerRef timer;
  ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 30, kEventDurationSecond / 30,
                                  NewEventLoopTimerUPP(Ticks::Fire), &ticks, &timer),
            noErr);
  const uint64_t start = vxo::clock::Now();
  EventRecord r;
  while (vxo::clock::Now() - start < 3 * kNanosPerSecond) WaitNextEvent(everyEvent, &r, 10, nullptr);
  // Every wait ends on a tick; the timer fires on whole intervals of
  // 33333333 ns from the start, none missed and none twice.
  const uint64_t elapsed = vxo::clock::Now() - start;
  EXPECT_LT(elapsed, 3 * kNanosPerSecond + 10 * kNanosPerTick);
  EXPECT_EQ(ticks.at.size(), elapsed / 33333333);
  EXPECT_GE(ticks.at.size(), 90u);
  for (size_t i = 0; i < ticks.at.size(); ++i) EXPECT_EQ(ticks.at[i] - start, (i + 1) * 33333333);
  RemoveEventLoopTimer(timer);
}

// Under the main loop's rule, a slower repeating timer out of phase with a
// faster one fires in the wake-ups of others, at its own rate; one
// installed before the rule is covered too, and faster timers are not.
TEST_F(VirtualClock, SlowerTimersFireInTheWakeUpsOfAFasterOne) {
  Ticks tick, slow, later, fast;
  EventLoopTimerRef t1, t2, t3, t4;
  EventLoopRef main = GetMainEventLoop();
  ASSERT_EQ(InstallEventLoopTimer(main, 1.0 / 30, 1.0 / 30, Ticks::Fire, &tick, &t1), noErr);
  ASSERT_EQ(InstallEventLoopTimer(main, 0.012, 0.1, Ticks::Fire, &slow, &t2), noErr);
  ASSERT_EQ(vxo::carbon::SetMainEventLoopTimerCoalescing(main, 2.0 / 30, 1.0 / 30), noErr);
  ASSERT_EQ(InstallEventLoopTimer(main, 0.05, 0.25, Ticks::Fire, &later, &t3), noErr);
  ASSERT_EQ(InstallEventLoopTimer(main, 0.005, 0.05, Ticks::Fire, &fast, &t4), noErr);
  const uint64_t start = vxo::clock::Now();
  // The loop alone, so that no null event's wake-up serves them.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 3.0, false);
  // Never a wake-up of their own: each firing is one of a timer without
  // a tolerance.
  std::vector<uint64_t> exact = tick.at;
  exact.insert(exact.end(), fast.at.begin(), fast.at.end());
  for (const Ticks* t : {&slow, &later}) {
    for (uint64_t at : t->at)
      EXPECT_NE(std::find(exact.begin(), exact.end(), at), exact.end()) << "a firing at " << (at - start);
  }
  EXPECT_GE(slow.at.size(), 29u);
  EXPECT_GE(later.at.size(), 11u);
  // The faster timer keeps its own times.
  ASSERT_FALSE(fast.at.empty());
  EXPECT_EQ(fast.at[0] - start, kNanosPerSecond / 200);
  EXPECT_EQ(vxo::carbon::SetMainEventLoopTimerCoalescing(main, 0, 0), noErr);
  EXPECT_EQ(vxo::carbon::SetMainEventLoopTimerCoalescing(nullptr, 0, 0), paramErr);
  for (EventLoopTimerRef t : {t1, t2, t3, t4}) RemoveEventLoopTimer(t);
}

TEST_F(VirtualClock, OneShotTimerWaitsForArmingAndRearmingMovesItLater) {
  Ticks ticks;
  EventLoopTimerRef timer;
  ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), kEventDurationForever, 0, Ticks::Fire, &ticks, &timer), noErr);
  EventRecord r;
  uint64_t start = vxo::clock::Now();
  for (int i = 0; i < 10; ++i) WaitNextEvent(everyEvent, &r, 60, nullptr);
  EXPECT_TRUE(ticks.at.empty());

  start = vxo::clock::Now();
  SetEventLoopTimerNextFireTime(timer, 1.0);
  WaitNextEvent(everyEvent, &r, 30, nullptr);  // half a second
  SetEventLoopTimerNextFireTime(timer, 1.0);   // re-armed before it fired
  for (int i = 0; i < 5; ++i) WaitNextEvent(everyEvent, &r, 60, nullptr);
  ASSERT_EQ(ticks.at.size(), 1u);
  EXPECT_EQ(ticks.at[0] - start, 30 * kNanosPerTick + kNanosPerSecond);

  // A one-shot stays installed and fires again when armed again.
  SetEventLoopTimerNextFireTime(timer, 0.5);
  WaitNextEvent(everyEvent, &r, 60, nullptr);
  EXPECT_EQ(ticks.at.size(), 2u);
  RemoveEventLoopTimer(timer);
}

TEST(EventsRealTime, EventsPostedFromAnotherThreadWakeTheWaitAtOnce) {
  vxo::events::Reset();
  std::atomic<bool> handled{false};
  EventTypeSpec spec{'tEST', 9};
  EventHandlerRef handler;
  InstallEventHandler(
      GetApplicationEventTarget(),
      [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
        static_cast<std::atomic<bool>*>(data)->store(true);
        PostEvent(keyDown, 'z');  // ends the wait below
        return noErr;
      },
      1, &spec, &handled, &handler);
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EventRef e;
    CreateEvent(nullptr, 'tEST', 9, 0, kEventAttributeUserEvent, &e);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityHigh);
    ReleaseEvent(e);
  });
  EventRecord r;
  const bool got = WaitNextEvent(everyEvent, &r, 60 * 20, nullptr);  // up to 20 s
  poster.join();
  EXPECT_TRUE(got);
  EXPECT_TRUE(handled.load());
  EXPECT_EQ(r.what, keyDown);  // the posted key, not the end of the 20 s wait
  RemoveEventHandler(handler);
}

TEST_F(VirtualClock, TimersKeepFiringInAWaitNestedInATimer) {
  // A timer that runs a modal loop of its own, as a dialog opened from a
  // timer would; the other timer must go on firing inside it.
  Ticks meter;
  EventLoopTimerRef every, modal;
  InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0.1, Ticks::Fire, &meter, &every);
  static int nestedNulls;
  nestedNulls = 0;
  InstallEventLoopTimer(
      GetMainEventLoop(), 0.25, 0,
      [](EventLoopTimerRef, void*) {
        EventRecord r;
        for (int i = 0; i < 5; ++i)
          if (!WaitNextEvent(everyEvent, &r, 6, nullptr)) nestedNulls++;
      },
      nullptr, &modal);
  const uint64_t start = vxo::clock::Now();
  EventRecord r;
  for (int i = 0; i < 6; ++i) WaitNextEvent(everyEvent, &r, 10, nullptr);
  const uint64_t elapsed = vxo::clock::Now() - start;
  EXPECT_EQ(nestedNulls, 5);
  EXPECT_EQ(meter.at.size(), elapsed / 100000000);
  EXPECT_GE(meter.at.size(), 12u);  // 60 ticks outside plus 30 inside
  RemoveEventLoopTimer(every);
  RemoveEventLoopTimer(modal);
}
