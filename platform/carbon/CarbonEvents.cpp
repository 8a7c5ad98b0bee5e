/*
 * Takes an event from creation to its handlers, either sent at once or by way of the main queue.
 * PostEventToQueue parks it under the queue's lock and signals a run loop source, whose callback
 * has DispatchPostedEvents send it to the application target. SendEventToEventTarget first gathers
 * the matching handlers of the target and its parents into one chain, then CallNextEventHandler
 * walks that chain until a handler takes the event. Events and handlers are reference counted, so
 * either may be released or removed while a dispatch still uses it. Only the queue is locked;
 * targets and handlers rely on staying on the main thread.
 */
#include "platform/carbon/CarbonEvents.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QuickDrawTypes.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/core/Clock.h"

// The count starts at 1, which is the creator's reference. The count and the queued flag are
// atomic because posting threads and the main thread both touch them; the parameter list has no
// lock, so it must not change while another thread may read it.
struct OpaqueEventRef {
  struct Param {
    EventParamName name;
    EventParamType type;
    std::vector<UInt8> bytes;
  };
  std::atomic<ItemCount> retainCount{1};
  UInt32 eventClass = 0;
  UInt32 kind = 0;
  EventTime when = 0;
  EventAttributes attributes = 0;
  std::atomic<bool> queued{false};
  std::vector<Param> params;
  vxo::carbon::EventDisposeProc dispose = nullptr;
  void* disposeRefCon = nullptr;

  // The pointer leads into params and is good only until a parameter is added or removed.
  // SetEventParameter overwrites through it, which keeps each name unique in the list.
  Param* Find(EventParamName name) {
    for (auto& p : params)
      if (p.name == name) return &p;
    return nullptr;
  }
};

// Main thread only; counted so that a handler removed while a dispatch walks
// the chain stays valid until the walk is over.
struct OpaqueEventHandlerRef {
  EventHandlerUPP proc = nullptr;
  void* userData = nullptr;
  std::vector<EventTypeSpec> types;
  EventTargetRef target = nullptr;
  // Once set it stays set. A dispatch that had already put the handler in its chain checks this
  // and skips it.
  bool removed = false;
  // The first reference belongs to the target's list, and each dispatch chain holding the handler
  // adds one.
  int refs = 1;

  // Class and kind must match as a pair. A handler installed with no types matches nothing until
  // AddEventTypesToHandler gives it some.
  bool Wants(UInt32 eventClass, UInt32 kind) const {
    for (const auto& t : types)
      if (t.eventClass == eventClass && t.eventKind == kind) return true;
    return false;
  }
};

// A null parent ends the walk upwards, as on the application target, which is created without one.
struct OpaqueEventTargetRef {
  std::vector<EventHandlerRef> handlers;  // in installation order
  EventTargetRef parent = nullptr;
};

// One cursor serves the whole dispatch: a handler that calls CallNextEventHandler moves the same
// next forward, so no entry of the chain runs twice.
struct OpaqueEventHandlerCallRef {
  std::vector<EventHandlerRef> chain;  // in calling order, each counted
  size_t next = 0;
};

struct OpaqueEventQueueRef {
  // Guards the three waiting lists only; the queued flag lives in the event and is atomic.
  std::mutex lock;
  std::deque<EventRef> waiting[3];  // by priority
  CFRunLoopSourceRef source = nullptr;
};

namespace {

// May delete the handler, so the caller must not touch it afterwards unless it holds another
// reference.
void Unref(EventHandlerRef h) {
  if (--h->refs == 0) delete h;
}

// Targets live for the life of the process (handlers may be installed and
// removed during static initialisation and destruction).
EventTargetRef ApplicationTarget() {
  static auto* target = new OpaqueEventTargetRef;
  return target;
}

// Windows and controls share this map, keyed by address alone. DisposeEventTargetOf has to run
// when an owner goes, or a later object at the same address would inherit its handlers.
std::map<const void*, EventTargetRef>& OwnedTargets() {
  static auto* targets = new std::map<const void*, EventTargetRef>;
  return *targets;
}

// The target is made on the first request and found again later, so handlers installed through
// separate calls land on the same one.
EventTargetRef TargetOf(const void* owner) {
  if (owner == nullptr) return nullptr;
  auto& targets = OwnedTargets();
  auto it = targets.find(owner);
  if (it != targets.end()) return it->second;
  auto* target = new OpaqueEventTargetRef;
  target->parent = ApplicationTarget();
  targets[owner] = target;
  return target;
}

void PerformPosted(void*) { vxo::carbon::DispatchPostedEvents(1); }

}  // namespace

EventTime GetCurrentEventTime() { return double(vxo::clock::Now()) * 1e-9; }

OSStatus CreateEvent(void*, UInt32 inClassID, UInt32 inKind, EventTime inWhen, EventAttributes inAttributes,
                     EventRef* outEvent) {
  if (outEvent == nullptr) return paramErr;
  auto* e = new OpaqueEventRef;
  e->eventClass = inClassID;
  e->kind = inKind;
  e->when = inWhen == 0 ? GetCurrentEventTime() : inWhen;
  e->attributes = inAttributes;
  *outEvent = e;
  return noErr;
}

// The copy starts with a count of 1 and is not queued, even if the original is. The dispose
// procedure is left behind, so what a parameter points at is not freed once for each copy.
EventRef CopyEvent(EventRef inOther) {
  if (inOther == nullptr) return nullptr;
  auto* e = new OpaqueEventRef;
  e->eventClass = inOther->eventClass;
  e->kind = inOther->kind;
  e->when = inOther->when;
  e->attributes = inOther->attributes;
  e->params = inOther->params;
  return e;
}

EventRef RetainEvent(EventRef inEvent) {
  if (inEvent != nullptr) inEvent->retainCount.fetch_add(1);
  return inEvent;
}

void ReleaseEvent(EventRef inEvent) {
  // fetch_sub gives the count before the decrement: from 2 it returns 2 and the event lives on,
  // from 1 it returns 1 and this caller destroys it.
  if (inEvent == nullptr || inEvent->retainCount.fetch_sub(1) != 1) return;
  if (inEvent->dispose != nullptr) inEvent->dispose(inEvent, inEvent->disposeRefCon);
  delete inEvent;
}

ItemCount GetEventRetainCount(EventRef inEvent) { return inEvent == nullptr ? 0 : inEvent->retainCount.load(); }
UInt32 GetEventClass(EventRef inEvent) { return inEvent == nullptr ? 0 : inEvent->eventClass; }
UInt32 GetEventKind(EventRef inEvent) { return inEvent == nullptr ? 0 : inEvent->kind; }
EventTime GetEventTime(EventRef inEvent) { return inEvent == nullptr ? 0 : inEvent->when; }
EventAttributes GetEventAttributes(EventRef inEvent) { return inEvent == nullptr ? 0 : inEvent->attributes; }

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inDataPtr) {
  if (inEvent == nullptr || (inSize > 0 && inDataPtr == nullptr)) return paramErr;
  const auto* bytes = static_cast<const UInt8*>(inDataPtr);
  // A size of 0 with a null pointer is allowed and stores an empty parameter, which is still found
  // by name.
  std::vector<UInt8> data(bytes, bytes + inSize);
  if (auto* p = inEvent->Find(inName)) {
    p->type = inType;
    p->bytes = std::move(data);
  } else {
    inEvent->params.push_back({inName, inType, std::move(data)});
  }
  return noErr;
}

namespace {
// The two point forms of mouse events, one read as the other: a Point's
// whole pixels, an HIPoint's coordinates truncated toward zero.
template <typename Param>
bool CoercePoint(const Param& p, EventParamType to, std::vector<UInt8>& out) {
  if (p.type == typeQDPoint && to == typeHIPoint && p.bytes.size() == sizeof(Point)) {
    Point q;
    std::memcpy(&q, p.bytes.data(), sizeof q);
    const HIPoint h{float(q.h), float(q.v)};
    out.assign(reinterpret_cast<const UInt8*>(&h), reinterpret_cast<const UInt8*>(&h) + sizeof h);
    return true;
  }
  if (p.type == typeHIPoint && to == typeQDPoint && p.bytes.size() == sizeof(HIPoint)) {
    HIPoint h;
    std::memcpy(&h, p.bytes.data(), sizeof h);
    // Point is filled vertical first, so y comes before x. An HIPoint of x 10.7, y -3.9 becomes v
    // -3, h 10.
    const Point q{SInt16(h.y), SInt16(h.x)};
    out.assign(reinterpret_cast<const UInt8*>(&q), reinterpret_cast<const UInt8*>(&q) + sizeof q);
    return true;
  }
  return false;
}
}  // namespace

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* outData) {
  if (inEvent == nullptr) return paramErr;
  const auto* p = inEvent->Find(inName);
  if (p == nullptr) return eventParameterNotFoundErr;
  const std::vector<UInt8>* data = &p->bytes;
  EventParamType type = p->type;
  std::vector<UInt8> coerced;
  // The point forms are tried before the general Apple event coercion. A point parameter whose
  // byte count does not fit its type is turned down here and goes on to CoerceData.
  if (inDesiredType != typeWildCard && inDesiredType != p->type && CoercePoint(*p, inDesiredType, coerced)) {
    data = &coerced;
    type = inDesiredType;
  } else if (inDesiredType != typeWildCard && inDesiredType != p->type) {
    if (!vxo::ae::CoerceData(p->type, p->bytes.data(), p->bytes.size(), inDesiredType, &coerced))
      return errAECoercionFail;
    data = &coerced;
    type = inDesiredType;
  }
  if (outActualType != nullptr) *outActualType = type;
  // This is the size after coercion: an HIPoint stored as 8 bytes and read as typeQDPoint reports
  // 4.
  if (outActualSize != nullptr) *outActualSize = data->size();
  if (outData != nullptr && !data->empty()) std::memcpy(outData, data->data(), std::min<size_t>(inBufferSize, data->size()));
  return noErr;
}

OSStatus RemoveEventParameter(EventRef inEvent, EventParamName inName) {
  if (inEvent == nullptr) return paramErr;
  auto& ps = inEvent->params;
  auto it = std::find_if(ps.begin(), ps.end(), [&](const auto& p) { return p.name == inName; });
  if (it == ps.end()) return eventParameterNotFoundErr;
  ps.erase(it);
  return noErr;
}

EventTargetRef GetApplicationEventTarget() { return ApplicationTarget(); }
EventTargetRef GetWindowEventTarget(WindowRef inWindow) { return TargetOf(inWindow); }
EventTargetRef GetControlEventTarget(ControlRef inControl) { return TargetOf(inControl); }

EventTargetRef GetUserFocusEventTarget() {
  static auto* target = new OpaqueEventTargetRef;
  // The focus window may have changed since the last call.
  WindowRef focus = GetUserFocusWindow();
  // There is one focus target for all callers, and its parent is set anew here. A reference kept
  // from an earlier call follows the focus as of the latest call, so ask again before each send.
  target->parent = focus != nullptr ? TargetOf(focus) : ApplicationTarget();
  return target;
}

namespace vxo::carbon {

void SetEventDisposeProc(EventRef event, EventDisposeProc proc, void* refCon) {
  if (event == nullptr) return;
  event->dispose = proc;
  event->disposeRefCon = refCon;
}

void SetEventTargetParent(EventTargetRef target, EventTargetRef parent) {
  // A target that is its own parent would send the walk in SendEventToEventTarget round in a
  // circle, so that link is ignored.
  if (target != nullptr && target != parent) target->parent = parent;
}

void DisposeEventTargetOf(const void* owner) {
  auto& targets = OwnedTargets();
  auto it = targets.find(owner);
  if (it == targets.end()) return;
  EventTargetRef target = it->second;
  targets.erase(it);
  // Marking each handler removed before dropping the list's reference makes a dispatch in progress
  // skip it. Clearing target keeps the handler from pointing at the target deleted below.
  for (EventHandlerRef h : target->handlers) {
    h->removed = true;
    h->target = nullptr;
    Unref(h);
  }
  // Targets that passed events on to this one, such as controls in a closing window, now pass them
  // straight to the application instead of following a dead pointer.
  for (auto& [other, t] : targets)
    if (t->parent == target) t->parent = ApplicationTarget();
  delete target;
}

}  // namespace vxo::carbon

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, ItemCount inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef) {
  if (inTarget == nullptr || inHandler == nullptr || (inNumTypes > 0 && inList == nullptr)) return paramErr;
  auto* h = new OpaqueEventHandlerRef;
  h->proc = inHandler;
  h->userData = inUserData;
  h->types.assign(inList, inList + inNumTypes);
  h->target = inTarget;
  inTarget->handlers.push_back(h);
  if (outRef != nullptr) *outRef = h;
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
  // A handler removed during a dispatch lives on until the chain lets go, so a second removal in
  // that time gets paramErr and does not drop a reference twice.
  if (inHandlerRef == nullptr || inHandlerRef->removed) return paramErr;
  inHandlerRef->removed = true;
  if (EventTargetRef target = inHandlerRef->target) {
    auto& hs = target->handlers;
    hs.erase(std::remove(hs.begin(), hs.end(), inHandlerRef), hs.end());
    inHandlerRef->target = nullptr;
  }
  Unref(inHandlerRef);
  return noErr;
}

// A dispatch under way built its chain from the old types, so the new ones count from the next
// send.
OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, ItemCount inNumTypes, const EventTypeSpec* inList) {
  if (inHandlerRef == nullptr || inHandlerRef->removed || (inNumTypes > 0 && inList == nullptr)) return paramErr;
  inHandlerRef->types.insert(inHandlerRef->types.end(), inList, inList + inNumTypes);
  return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
  if (inCallRef == nullptr || inEvent == nullptr) return paramErr;
  while (inCallRef->next < inCallRef->chain.size()) {
    // The cursor moves before the procedure runs, so a nested call from inside it starts at the
    // following handler.
    EventHandlerRef h = inCallRef->chain[inCallRef->next++];
    if (h->removed) continue;
    OSStatus result = h->proc(inCallRef, inEvent, h->userData);
    if (result != eventNotHandledErr) return result;
  }
  return eventNotHandledErr;
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
  if (inEvent == nullptr || inTarget == nullptr) return paramErr;
  OpaqueEventHandlerCallRef call;
  int depth = 0;
  // The depth bound stops a parent cycle made by mistake.
  for (EventTargetRef t = inTarget; t != nullptr && depth < 64; t = t->parent, ++depth) {
    // With handlers A then B on a window and C on the application, the chain is B, A, C. It is
    // fixed before any procedure runs, so a handler installed during the dispatch does not see
    // this event.
    for (auto it = t->handlers.rbegin(); it != t->handlers.rend(); ++it) {
      if ((*it)->Wants(inEvent->eventClass, inEvent->kind)) {
        (*it)->refs++;
        call.chain.push_back(*it);
      }
    }
  }
  // Keeps the event alive for the whole walk even if a handler releases the last other reference.
  RetainEvent(inEvent);
  OSStatus result = CallNextEventHandler(&call, inEvent);
  ReleaseEvent(inEvent);
  for (EventHandlerRef h : call.chain) Unref(h);
  return result;
}

EventQueueRef GetMainEventQueue() {
  // The static initialiser runs once even when several threads post first, so a single source is
  // added to the main run loop.
  static EventQueueRef queue = [] {
    auto* q = new OpaqueEventQueueRef;
    CFRunLoopSourceContext context{};
    context.perform = PerformPosted;
    q->source = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    CFRunLoopAddSource(CFRunLoopGetMain(), q->source, kCFRunLoopCommonModes);
    return q;
  }();
  return queue;
}

EventQueueRef GetCurrentEventQueue() {
  // Only the main thread has an event queue of its own here.
  return GetMainEventQueue();
}

OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority) {
  if (inQueue == nullptr || inEvent == nullptr || inPriority < kEventPriorityLow || inPriority > kEventPriorityHigh)
    return paramErr;
  // The exchange tests and sets in one step: of two threads posting the same event at once, one
  // goes on and the other gets the error.
  if (inEvent->queued.exchange(true)) return eventAlreadyPostedErr;
  // The queue's reference is taken before the event becomes visible, since the main thread may
  // dispatch and release it as soon as the lock is free.
  RetainEvent(inEvent);
  {
    std::lock_guard<std::mutex> guard(inQueue->lock);
    inQueue->waiting[inPriority].push_back(inEvent);
  }
  CFRunLoopSourceSignal(inQueue->source);
  CFRunLoopWakeUp(CFRunLoopGetMain());
  return noErr;
}

OSStatus RemoveEventFromQueue(EventQueueRef inQueue, EventRef inEvent) {
  if (inQueue == nullptr || inEvent == nullptr) return paramErr;
  {
    std::lock_guard<std::mutex> guard(inQueue->lock);
    bool found = false;
    // The priority it was posted with is not recorded in the event, so each list is searched.
    for (auto& q : inQueue->waiting) {
      auto it = std::find(q.begin(), q.end(), inEvent);
      if (it != q.end()) {
        q.erase(it);
        found = true;
        break;
      }
    }
    if (!found) return eventNotInQueueErr;
  }
  inEvent->queued = false;
  ReleaseEvent(inEvent);
  return noErr;
}

ItemCount GetNumEventsInQueue(EventQueueRef inQueue) {
  if (inQueue == nullptr) return 0;
  std::lock_guard<std::mutex> guard(inQueue->lock);
  return inQueue->waiting[0].size() + inQueue->waiting[1].size() + inQueue->waiting[2].size();
}

// With three events waiting and a maximum of 1, one is sent, the source is signalled again for the
// other two, and 1 is returned.
int vxo::carbon::DispatchPostedEvents(int maximum) {
  EventQueueRef queue = GetMainEventQueue();
  int dispatched = 0;
  while (dispatched < maximum) {
    EventRef event = nullptr;
    bool more = false;
    {
      // The lock covers only the taking of the event. Handlers run without it, so they can post or
      // remove events without deadlock.
      std::lock_guard<std::mutex> guard(queue->lock);
      for (int p = kEventPriorityHigh; p >= kEventPriorityLow && event == nullptr; --p) {
        if (!queue->waiting[p].empty()) {
          event = queue->waiting[p].front();
          queue->waiting[p].pop_front();
        }
      }
      more = !queue->waiting[0].empty() || !queue->waiting[1].empty() || !queue->waiting[2].empty();
    }
    if (event == nullptr) break;
    // Cleared before the send so that a handler may post the same event again.
    event->queued = false;
    SendEventToEventTarget(event, GetApplicationEventTarget());
    ReleaseEvent(event);
    ++dispatched;
    // The rest wait for the loop's next look, so that timers and input
    // are served between posted events.
    if (more) CFRunLoopSourceSignal(queue->source);
  }
  return dispatched;
}
