#include "platform/carbon/Events.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/carbon/AppleEvents.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"

namespace {

struct State {
  std::mutex lock;
  std::deque<EventRecord> queue;
  Point mouse{0, 0};
  bool button = false;
  bool secondary = false;  // the button down is the secondary one
  KeyMapByteArray keys{};
  EventModifiers modifiers = 0;
  EventTime lastUserEvent = 0;
  vxo::events::PendingEventSource pending = nullptr;
};

State& S() {
  static auto* state = new State;
  return *state;
}

// A source on the main run loop whose only work is to end the run loop's
// wait, so that WaitNextEvent looks at its queues again.
CFRunLoopSourceRef ArrivalSource() {
  static CFRunLoopSourceRef source = [] {
    CFRunLoopSourceContext context{};
    context.perform = [](void*) {};
    CFRunLoopSourceRef s = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetMain(), s, kCFRunLoopCommonModes);
    return s;
  }();
  return source;
}

bool InMask(EventKind what, EventMask mask) {
  if (what == kHighLevelEvent) return (mask & highLevelEventMask) != 0;
  return what < 16 && (mask & (1u << what)) != 0;
}

bool SamePoint(Point a, Point b) { return a.h == b.h && a.v == b.v; }

bool IsButton(EventKind what) { return what == mouseDown || what == mouseUp; }

// The release of the press being handled, when it waits in the queue: the
// first press or release queued, if it is a release.
const EventRecord* PendingReleaseLocked(const State& s) {
  for (const EventRecord& r : s.queue)
    if (IsButton(r.what)) return r.what == mouseUp ? &r : nullptr;
  return nullptr;
}

// What the program reads while it handles a press is the state as of that
// press, not as of input that arrived behind it (a busy program takes a
// whole gesture in at once): while the press's release waits in the queue,
// the button is up, and the mouse and the modifiers are those of the
// release.
EventModifiers ModifiersLocked(const State& s) {
  const EventRecord* up = PendingReleaseLocked(s);
  return up != nullptr ? EventModifiers(up->modifiers & ~(btnState | activeFlag)) : s.modifiers;
}
bool ButtonLocked(const State& s) { return PendingReleaseLocked(s) == nullptr && s.button; }
Point MouseLocked(const State& s) {
  const EventRecord* up = PendingReleaseLocked(s);
  return up != nullptr ? up->where : s.mouse;
}

EventModifiers CurrentModifiersLocked(const State& s) {
  // The classic button bit is set while the button is up.
  return EventModifiers(ModifiersLocked(s) | (ButtonLocked(s) ? 0 : btnState));
}

void SetKeyLocked(State& s, UInt32 keyCode, bool down) {
  if (keyCode >= 128) return;
  UInt8 bit = UInt8(1u << (keyCode & 7));
  if (down)
    s.keys[keyCode >> 3] |= bit;
  else
    s.keys[keyCode >> 3] &= UInt8(~bit);
}

// The next event the mask allows, in this order: queued records (posted and
// injected), incoming Apple events, the window layer's pending events, then
// a mouse-moved event when the mouse has left regionMouse.
bool TakeEvent(EventMask mask, EventRecord* out, const Point* regionMouse) {
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
      if (InMask(it->what, mask)) {
        *out = *it;
        s.queue.erase(it);
        return true;
      }
    }
  }
  auto stamp = [&](EventRecord* r) {
    std::lock_guard<std::mutex> guard(s.lock);
    r->when = TickCount();
    r->modifiers = CurrentModifiersLocked(s);
  };
  if ((mask & highLevelEventMask) != 0 && vxo::ae::detail::TakeIncomingEvent(out)) {
    stamp(out);
    return true;
  }
  vxo::events::PendingEventSource pending;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    pending = s.pending;
  }
  if (pending != nullptr && pending(mask, out)) return true;
  if (regionMouse != nullptr && (mask & osMask) != 0) {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!SamePoint(s.mouse, *regionMouse)) {
      *out = EventRecord{osEvt, (unsigned long)mouseMovedMessage << kOSEvtMessageShift, TickCount(), s.mouse,
                         CurrentModifiersLocked(s)};
      return true;
    }
  }
  return false;
}

void Push(const EventRecord& record) {
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queue.push_back(record);
  }
  vxo::events::detail::NotifyArrival();
}

}  // namespace

Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn) {
  if (theEvent == nullptr) return false;
  ArrivalSource();
  GetMainEventQueue();  // its source must be on the loop before the first wait
  Point regionMouse;
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    regionMouse = s.mouse;  // compared with the mouse as it arrives
  }
  const Point* region = mouseRgn != nullptr ? &regionMouse : nullptr;
  const uint64_t deadline = vxo::clock::Now() + uint64_t(sleep) * vxo::clock::kNanosPerTick;

  // Serve what is due even when events are waiting, so that a stream of
  // input cannot starve the timers.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
  for (;;) {
    if (TakeEvent(eventMask, theEvent, region)) return true;
    const uint64_t now = vxo::clock::Now();
    if (now >= deadline) break;
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, double(deadline - now) * 1e-9, true);
  }
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  *theEvent = EventRecord{nullEvent, 0, TickCount(), s.mouse, CurrentModifiersLocked(s)};
  return false;
}

OSErr PostEvent(EventKind eventNum, unsigned long eventMsg) {
  EventRecord record{eventNum, eventMsg, TickCount(), {0, 0}, 0};
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    record.where = s.mouse;
    record.modifiers = CurrentModifiersLocked(s);
  }
  Push(record);
  return noErr;
}

void FlushEvents(EventMask whichMask, EventMask stopMask) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.queue.begin(); it != s.queue.end();) {
    if (InMask(it->what, stopMask)) break;
    if (InMask(it->what, whichMask))
      it = s.queue.erase(it);
    else
      ++it;
  }
}

void GetMouse(Point* mouseLoc) { GetGlobalMouse(mouseLoc); }

void GetGlobalMouse(Point* globalMouse) {
  if (globalMouse == nullptr) return;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  *globalMouse = MouseLocked(s);
}

UInt32 GetCurrentEventButtonState() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!ButtonLocked(s)) return 0;
  return s.secondary ? 2u : 1u;
}

Boolean Button() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return ButtonLocked(s);
}

Boolean StillDown() {
  // A tracking loop asks here without waiting for events: take in what the
  // display has for us first, so that a release can end the loop.
  vxo::display::Pump();
  return Button();
}

void GetKeys(KeyMap theKeys) {
  if (theKeys == nullptr) return;
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  std::memcpy(theKeys, s.keys, sizeof(KeyMapByteArray));
}

UInt32 GetCurrentKeyModifiers() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return ModifiersLocked(s);
}

UInt16 LMGetKeyThresh() { return 30; }    // half a second
UInt16 LMGetKeyRepThresh() { return 6; }  // ten a second
EventTime GetLastUserEventTime() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.lastUserEvent;
}

OSStatus TrackMouseLocationWithOptions(struct OpaqueGrafPtr*, MouseTrackingOptions, EventTimeout timeout, Point* outPt,
                                       UInt32* outModifiers, MouseTrackingResult* outResult) {
  ArrivalSource();
  GetMainEventQueue();
  State& s = S();
  Point start;
  bool down;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    start = MouseLocked(s);
    down = ButtonLocked(s);
  }
  const double seconds = timeout > 0 ? timeout : 0;
  const uint64_t deadline = vxo::clock::Now() + uint64_t(seconds * 1e9);
  MouseTrackingResult result = kMouseTrackingTimedOut;
  bool first = true;
  bool queued = false;  // the result is a queued release, taken
  EventRecord release{};
  for (;;) {
    vxo::display::Pump();
    const uint64_t now = vxo::clock::Now();
    if (!first && now >= deadline) break;
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, first ? 0 : double(deadline - now) * 1e-9, true);
    first = false;
    std::lock_guard<std::mutex> guard(s.lock);
    // The press's release waiting in the queue ends the tracking there.
    if (const EventRecord* up = PendingReleaseLocked(s)) {
      release = *up;
      for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
        if (&*it == up) {
          s.queue.erase(it);
          break;
        }
      result = kMouseTrackingMouseUp;
      queued = true;
      break;
    }
    if (s.button != down) {
      result = s.button ? kMouseTrackingMouseDown : kMouseTrackingMouseUp;
      // The press or release is this call's: take it from the queue.
      const EventKind kind = s.button ? mouseDown : mouseUp;
      for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
        if (it->what == kind) {
          s.queue.erase(it);
          break;
        }
      break;
    }
    if (s.mouse.h != start.h || s.mouse.v != start.v) {
      result = down ? kMouseTrackingMouseDragged : kMouseTrackingMouseMoved;
      break;
    }
  }
  std::lock_guard<std::mutex> guard(s.lock);
  if (outPt != nullptr) *outPt = queued ? release.where : MouseLocked(s);
  if (outModifiers != nullptr)
    *outModifiers = queued ? UInt32(release.modifiers | btnState) : UInt32(CurrentModifiersLocked(s));
  if (outResult != nullptr) *outResult = result;
  return noErr;
}

namespace vxo::events {

void InjectEvent(const EventRecord& event) {
  EventRecord record = event;
  if (record.when == 0) record.when = TickCount();
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    const UInt32 keyCode = UInt32((record.message & keyCodeMask) >> kKeyCodeShift);
    switch (record.what) {
      case mouseDown:
      case mouseUp:
        s.mouse = record.where;
        s.button = record.what == mouseDown;
        s.lastUserEvent = GetCurrentEventTime();
        break;
      case keyDown:
      case autoKey:
      case keyUp:
        SetKeyLocked(s, keyCode, record.what != keyUp);
        s.lastUserEvent = GetCurrentEventTime();
        break;
      default:
        break;
    }
    if (record.what >= mouseDown && record.what <= autoKey)
      s.modifiers = EventModifiers(record.modifiers & ~(btnState | activeFlag));
  }
  Push(record);
}

void SetMousePosition(Point where) {
  {
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.mouse = where;
    s.lastUserEvent = GetCurrentEventTime();
  }
  detail::NotifyArrival();
}

bool PressUnderWay() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return ButtonLocked(s) || PendingReleaseLocked(s) != nullptr;
}
void SetModifiers(EventModifiers modifiers) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.modifiers = EventModifiers(modifiers & ~(btnState | activeFlag));
}

void SetPendingEventSource(PendingEventSource source) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.pending = source;
}

void SetSecondaryButton(bool secondary) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.secondary = secondary;
}

void Reset() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.queue.clear();
  s.mouse = Point{0, 0};
  s.button = false;
  s.secondary = false;
  std::memset(s.keys, 0, sizeof s.keys);
  s.modifiers = 0;
  s.lastUserEvent = 0;
}

namespace {
// Apple events from other processes wake the loop as posted events do.
[[maybe_unused]] const bool gAppleEventsWake = (vxo::ae::detail::gArrivalNotifier.store(&detail::NotifyArrival), true);
}  // namespace

void detail::NotifyArrival() {
  CFRunLoopSourceSignal(ArrivalSource());
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

}  // namespace vxo::events
