// The Event Manager: classic event records fetched with WaitNextEvent. Each
// wait also serves the main run loop (event-loop timers, run-loop timers,
// posted Carbon events) and hands incoming Apple events out as high-level
// event records for AEProcessAppleEvent; it returns a null event when its
// sleep ends. On the virtual clock an idle wait moves the clock to the end
// of its sleep or to the next timer, whichever is first.
// Not here: windows and regions (update and activate events come from the
// window layer through the hooks below). Threads: WaitNextEvent on the main
// thread; PostEvent, FlushEvents and the vxo::events injection from any.
#pragma once

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/QuickDrawTypes.h"
#include "platform/core/CoreTypes.h"

typedef UInt16 EventKind;
typedef UInt16 EventMask;
typedef UInt16 EventModifiers;

enum : EventKind {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  diskEvt = 7,
  activateEvt = 8,
  osEvt = 15,
  kHighLevelEvent = 23,
};

enum : EventMask {
  mDownMask = 1 << mouseDown,
  mUpMask = 1 << mouseUp,
  keyDownMask = 1 << keyDown,
  keyUpMask = 1 << keyUp,
  autoKeyMask = 1 << autoKey,
  updateMask = 1 << updateEvt,
  diskMask = 1 << diskEvt,
  activMask = 1 << activateEvt,
  highLevelEventMask = 0x0400,
  osMask = 1 << osEvt,
  everyEvent = 0xFFFF,
};

// Key messages: character code in the low byte, virtual key code above it.
enum : UInt32 {
  charCodeMask = 0x000000FF,
  keyCodeMask = 0x0000FF00,
  adbAddrMask = 0x00FF0000,
  osEvtMessageMask = 0xFF000000,
};
constexpr int kKeyCodeShift = 8;
constexpr int kOSEvtMessageShift = 24;
// osEvt messages: the high byte says which; resumeFlag in bit 0 of a
// suspend/resume message.
enum : UInt32 { mouseMovedMessage = 0xFA, suspendResumeMessage = 0x01 };
enum : UInt32 { resumeFlag = 1 };

enum : EventModifiers {
  activeFlag = 1 << 0,  // activate event: becoming active
  btnState = 1 << 7,
  cmdKey = 1 << 8,
  shiftKey = 1 << 9,
  alphaLock = 1 << 10,
  optionKey = 1 << 11,
  controlKey = 1 << 12,
  rightShiftKey = 1 << 13,
  rightOptionKey = 1 << 14,
  rightControlKey = 1 << 15,
};

// what; message (key: char and key code; update/activate: the WindowRef,
// hence pointer-wide; osEvt: see above; high-level: the event class); when
// in ticks; where in global coordinates (high-level: the event id, high
// word in v, low word in h).
struct EventRecord {
  EventKind what;
  unsigned long message;
  UInt32 when;
  Point where;
  EventModifiers modifiers;
};

// Key states as bits: key code k is bit (k & 7) of byte (k >> 3).
typedef UInt8 KeyMapByteArray[16];
typedef UInt32 KeyMap[4];  // the same 16 bytes

// True with an event, false with a null event after the sleep (ticks).
// mouseRgn non-null asks for a mouse-moved osEvt once the mouse has moved
// away from where it was at the previous such wait.
Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);
// Queues an event stamped with the current time, mouse and modifiers.
OSErr PostEvent(EventKind eventNum, unsigned long eventMsg);
// Removes queued events of whichMask up to the first one of stopMask.
void FlushEvents(EventMask whichMask, EventMask stopMask);
// The mouse in global coordinates (there are no ports at this layer).
void GetMouse(Point* mouseLoc);
void GetGlobalMouse(Point* globalMouse);
Boolean Button();
Boolean StillDown();
void GetKeys(KeyMap theKeys);
UInt32 GetCurrentKeyModifiers();
// The buttons down: 1 the primary, 2 the secondary; 0 with none.
UInt32 GetCurrentEventButtonState();
// Time of the last mouse or keyboard event, in seconds like GetCurrentEventTime.
EventTime GetLastUserEventTime();
// The keyboard's repeat: ticks a key is held before it first repeats, and
// ticks between repeats. Buttons that repeat while held keep the same pace.
UInt16 LMGetKeyThresh();
UInt16 LMGetKeyRepThresh();

// Mouse tracking: waits up to timeout (seconds on the one clock, serving
// the run loop's timers) for the mouse to move or its button to change.
// The point is global (the port is not used at this layer); the release
// that ends a drag is taken from the queue. Options are not used.
typedef UInt16 MouseTrackingResult;
enum : MouseTrackingResult {
  kMouseTrackingMouseDown = 1,
  kMouseTrackingMouseUp = 2,
  kMouseTrackingMouseDragged = 5,
  kMouseTrackingTimedOut = 8,
  kMouseTrackingMouseMoved = 9,
};
typedef UInt32 MouseTrackingOptions;
OSStatus TrackMouseLocationWithOptions(struct OpaqueGrafPtr* port, MouseTrackingOptions options, EventTimeout timeout,
                                       Point* outPt, UInt32* outModifiers, MouseTrackingResult* outResult);

namespace vxo::events {

// Hands an input event to the Event Manager as the display would (any
// thread): mouse and key events also move the mouse, the button and the
// key map. when 0 is stamped with the current ticks. Wakes the main wait.
void InjectEvent(const EventRecord& event);
// Whether the mouse-downs injected from now on are of the secondary button.
void SetSecondaryButton(bool secondary);
// Moves the mouse without a click.
void SetMousePosition(Point where);
// Whether the press being handled is still under way: the button is down,
// or its release waits in the queue (a quick click a busy program takes in
// at once). A menu opened by that press tracks it as a press.
bool PressUnderWay();
// The modifier keys held now (as a mouse move reports them).
void SetModifiers(EventModifiers modifiers);
// The window layer answers update (and, if it wants, activate) events from
// its own state: asked, with the mask, when nothing else is pending.
typedef Boolean (*PendingEventSource)(EventMask mask, EventRecord* out);
void SetPendingEventSource(PendingEventSource source);
// Forgets queued events and input state (tests).
void Reset();

namespace detail {
// Called when something arrives that a wait should look at (Apple events).
void NotifyArrival();
}  // namespace detail

}  // namespace vxo::events
