// Carbon events: reference-counted events of a class and kind with typed
// parameters, handler chains on event targets, and the main event queue,
// whose posted events are dispatched to the application target inside the
// main thread's waits (WaitNextEvent, the main run loop).
// Not here: input events made from the display (the Event Manager's
// records do that), event coercion handlers.
// Threads: PostEventToQueue, CreateEvent, Retain/ReleaseEvent and the
// parameter calls on an event not yet posted may be used on any thread;
// handlers, targets and dispatch are main-thread only.
#pragma once

#include "platform/carbon/DescTypes.h"
#include "platform/core/CoreTypes.h"

typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueEventQueueRef* EventQueueRef;
// Defined by the Window and Control Managers; only their addresses are used here.
typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueControlRef* ControlRef;

typedef OSType EventParamName;
typedef OSType EventParamType;
typedef UInt32 EventAttributes;
// Seconds; for timeouts and timer intervals negative means forever.
typedef double EventTime;
typedef EventTime EventTimeout;
typedef EventTime EventTimerInterval;

constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = kEventDurationSecond / 1000;
constexpr EventTime kEventDurationMicrosecond = kEventDurationSecond / 1000000;
constexpr EventTime kEventDurationNanosecond = kEventDurationSecond / 1000000000;
constexpr EventTime kEventDurationMinute = kEventDurationSecond * 60;
constexpr EventTime kEventDurationHour = kEventDurationMinute * 60;
constexpr EventTime kEventDurationDay = kEventDurationHour * 24;
constexpr EventTime kEventDurationNoWait = 0.0;
constexpr EventTime kEventDurationForever = -1.0;

enum : EventAttributes { kEventAttributeNone = 0, kEventAttributeUserEvent = 1 << 0 };

typedef SInt16 EventPriority;
enum : EventPriority { kEventPriorityLow = 0, kEventPriorityStandard = 1, kEventPriorityHigh = 2 };

struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
};

enum : OSStatus {
  eventAlreadyPostedErr = -9860,
  eventTargetBusyErr = -9861,
  eventClassInvalidErr = -9862,
  eventClassIncorrectErr = -9864,
  eventHandlerAlreadyInstalledErr = -9866,
  eventInternalErr = -9868,
  eventKindIncorrectErr = -9869,
  eventParameterNotFoundErr = -9870,
  eventNotHandledErr = -9874,
  eventLoopTimedOutErr = -9875,
  eventLoopQuitErr = -9876,
  eventNotInQueueErr = -9877,
};

// Event classes and kinds the system's handlers name.
enum : UInt32 {
  kEventClassMouse = 'mous',
  kEventClassKeyboard = 'keyb',
  kEventClassTextInput = 'text',
  kEventClassApplication = 'appl',
  kEventClassMenu = 'menu',
  kEventClassWindow = 'wind',
  kEventClassControl = 'cntl',
  kEventClassCommand = 'cmds',
};
enum : UInt32 {
  kEventCommandProcess = 1,
  kEventCommandUpdateStatus = 2,
  kEventControlHitTest = 3,
  kEventControlDraw = 4,
  kEventControlContextualMenuClick = 12,
  kEventControlTrack = 51,
  kEventMouseWheelMoved = 10,
  kEventWindowUpdate = 1,
  kEventWindowDrawContent = 2,
  kEventWindowBoundsChanged = 27,
  kEventWindowClose = 72,
  kEventWindowZoom = 75,  // a click in the zoom box; noErr from a handler: no standard zoom
  kEventWindowPaint = 1013,
  kEventTextInputUnicodeForKeyEvent = 2,
  kEventTextInputFilterText = 14,
  kEventHotKeyPressed = 5,
};
// Parameter names and types the system's handlers name.
enum : EventParamName {
  kEventParamDirectObject = '----',
  kEventParamCGContextRef = 'cntx',
  kEventParamMouseLocation = 'mloc',
  kEventParamWindowMouseLocation = 'wmou',
  kEventParamMouseWheelAxis = 'mwax',
  kEventParamMouseWheelDelta = 'mwdl',
  kEventParamKeyModifiers = 'kmod',
  kEventParamWindowRef = 'wind',
  kEventParamAttributes = 'attr',
  kEventParamTextInputSendKeyboardEvent = 'tske',
  kEventParamTextInputSendText = 'tstx',
  kEventParamTextInputReplyText = 'trtx',
};
enum : EventParamType {
  typeHICommand = 'hcmd',
  typeWindowRef = 'wind',
  typeControlRef = 'ctrl',
  typeCGContextRef = 'cntx',
  typeHIPoint = 'hipt',
  typeQDPoint = 'QDpt',
  typeMouseWheelAxis = 'mwax',
  typeUnicodeText = 'utxt',
};
// A point as control and mouse events carry it (typeHIPoint). A parameter
// stored as one form is read as the other too (typeQDPoint: a Point).
struct HIPoint {
  float x;
  float y;
};
// The 'attr' bits of a bounds-changed window event: how the bounds changed.
enum : UInt32 {
  kWindowBoundsChangeUserDrag = 1u << 0,
  kWindowBoundsChangeSizeChanged = 1u << 1,
  kWindowBoundsChangeOriginChanged = 1u << 3,
};

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent,
                                        void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;
inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}

// Seconds since system start, on the one clock.
EventTime GetCurrentEventTime();

// when 0 stamps the event with the current time. paramErr for a null outEvent.
OSStatus CreateEvent(void* allocator, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                     EventAttributes inAttributes, EventRef* outEvent);
EventRef CopyEvent(EventRef inOther);
EventRef RetainEvent(EventRef inEvent);
void ReleaseEvent(EventRef inEvent);
ItemCount GetEventRetainCount(EventRef inEvent);
UInt32 GetEventClass(EventRef inEvent);
UInt32 GetEventKind(EventRef inEvent);
EventTime GetEventTime(EventRef inEvent);
EventAttributes GetEventAttributes(EventRef inEvent);

// Parameters hold a copy of the bytes given. Setting a name again replaces it.
OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inDataPtr);
// eventParameterNotFoundErr when absent; errAECoercionFail when the stored
// type is neither the desired one (nor typeWildCard) nor coercible to it.
// outData null asks only for the size and type. At most inBufferSize bytes
// are copied; outActualSize always receives the parameter's whole size.
OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* outData);
OSStatus RemoveEventParameter(EventRef inEvent, EventParamName inName);

// Targets. Events sent to a window's or control's target travel on to its
// parent target (the application's unless the window layer sets another).
EventTargetRef GetApplicationEventTarget();
EventTargetRef GetWindowEventTarget(WindowRef inWindow);
EventTargetRef GetControlEventTarget(ControlRef inControl);
// The user focus target: events sent to it travel on to the user focus
// window's target (SetUserFocusWindow), or the application's without one.
EventTargetRef GetUserFocusEventTarget();

// Handlers run last-installed first; eventNotHandledErr passes the event to
// the next handler, then to the parent target. paramErr for a null target
// or procedure.
OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, ItemCount inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, ItemCount inNumTypes, const EventTypeSpec* inList);
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);
// The first result other than eventNotHandledErr, or eventNotHandledErr.
OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);

inline OSStatus InstallApplicationEventHandler(EventHandlerUPP h, ItemCount n, const EventTypeSpec* list,
                                               void* userData, EventHandlerRef* outRef) {
  return InstallEventHandler(GetApplicationEventTarget(), h, n, list, userData, outRef);
}
inline OSStatus InstallWindowEventHandler(WindowRef w, EventHandlerUPP h, ItemCount n, const EventTypeSpec* list,
                                          void* userData, EventHandlerRef* outRef) {
  return InstallEventHandler(GetWindowEventTarget(w), h, n, list, userData, outRef);
}
inline OSStatus InstallControlEventHandler(ControlRef c, EventHandlerUPP h, ItemCount n, const EventTypeSpec* list,
                                           void* userData, EventHandlerRef* outRef) {
  return InstallEventHandler(GetControlEventTarget(c), h, n, list, userData, outRef);
}

// The main queue: events posted to it from any thread are dispatched on the
// main thread, high priority before standard before low, in posting order
// within a priority. The queue holds its own reference until dispatch.
EventQueueRef GetMainEventQueue();
EventQueueRef GetCurrentEventQueue();
// eventAlreadyPostedErr when the event waits in a queue already; paramErr
// for a bad priority or null argument.
OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority);
// eventNotInQueueErr when the event is not waiting in the queue.
OSStatus RemoveEventFromQueue(EventQueueRef inQueue, EventRef inEvent);
ItemCount GetNumEventsInQueue(EventQueueRef inQueue);

namespace vxo::carbon {
// The window layer links a control's target to its window's target this way.
void SetEventTargetParent(EventTargetRef target, EventTargetRef parent);
// Forgets the target made for a window or control that is being disposed.
void DisposeEventTargetOf(const void* owner);
// Runs proc(event, refCon) once, when the event's last reference goes, with
// its parameters still readable: how a poster frees what a parameter points
// at when no handler took it. Set before the event is posted; a second call
// replaces the first.
typedef void (*EventDisposeProc)(EventRef event, void* refCon);
void SetEventDisposeProc(EventRef event, EventDisposeProc proc, void* refCon);
// Dispatches every event waiting in the main queue now (main thread);
// returns how many. The main run loop's source calls it one event at a time.
int DispatchPostedEvents(int maximum);
}  // namespace vxo::carbon
