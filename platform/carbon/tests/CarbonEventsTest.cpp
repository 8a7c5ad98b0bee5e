/*
 * Exercises event dispatch from creation to handler: events are posted to the main queue or sent
 * straight to a target, and the handlers append what they saw to a log that is then compared in
 * order. Posted events reach a handler when the queue is drained, while a sent event has run
 * through its handlers before the send returns. Handlers find their log through the user data
 * pointer, which names a local of the test, so they are removed before the test ends. The last
 * test stores typed parameters in an event and reads them back as other types.
 */
#include "platform/carbon/CarbonEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/carbon/Events.h"

namespace {

constexpr UInt32 kTestClass = 'tEST';

struct Log {
  std::vector<std::string> calls;
};

// The caller owns the event and must release it. A function that returns a value cannot use
// ASSERT_EQ, so after a failed creation the caller goes on with a null event.
EventRef Make(UInt32 kind) {
  EventRef e = nullptr;
  EXPECT_EQ(CreateEvent(nullptr, kTestClass, kind, 0, kEventAttributeUserEvent, &e), noErr);
  return e;
}

// Runs waits until the main queue is empty (bounded).
void DrainMainQueue() {
  EventRecord r;
  for (int i = 0; i < 100 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
    WaitNextEvent(everyEvent, &r, 0, nullptr);
}

OSStatus Record(EventHandlerCallRef, EventRef event, void* userData) {
  SInt32 tag = 0;
  GetEventParameter(event, 'tag ', typeSInt32, nullptr, sizeof tag, nullptr, &tag);
  static_cast<Log*>(userData)->calls.push_back(std::to_string(tag));
  return noErr;
}

}  // namespace

TEST(CarbonEvents, PostedEventsAreDispatchedHighPriorityFirstAndInOrderWithinAPriority) {
  Log log;
  EventTypeSpec spec{kTestClass, 1};
  EventHandlerRef handler;
  ASSERT_EQ(InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(Record), 1, &spec, &log, &handler),
            noErr);
  const struct {
    SInt32 tag;
    EventPriority priority;
  } posts[] = {{1, kEventPriorityStandard}, {2, kEventPriorityLow}, {3, kEventPriorityStandard},
               {4, kEventPriorityHigh},     {5, kEventPriorityHigh}, {6, kEventPriorityStandard}};
  for (const auto& p : posts) {
    EventRef e = Make(1);
    SetEventParameter(e, 'tag ', typeSInt32, sizeof p.tag, &p.tag);
    ASSERT_EQ(PostEventToQueue(GetMainEventQueue(), e, p.priority), noErr);
    EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), e, p.priority), eventAlreadyPostedErr);
    ReleaseEvent(e);  // the queue keeps its own reference
  }
  DrainMainQueue();
  // The high events 4 and 5 come first in posting order, then the standard 1, 3 and 6, then the
  // low 2. No tag stands twice, although a second post of each was tried.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"4", "5", "1", "3", "6", "2"}));
  RemoveEventHandler(handler);
}

namespace {
struct Chain {
  std::vector<std::string> calls;
  std::vector<OSStatus> answers;  // per handler name index
};
struct Named {
  Chain* chain;
  std::string name;
  OSStatus answer;
  bool callNext = false;
};
// The nested call runs between the two log entries, so the names of handlers further down the
// chain stand between them.
OSStatus ChainHandler(EventHandlerCallRef call, EventRef event, void* userData) {
  auto* n = static_cast<Named*>(userData);
  n->chain->calls.push_back(n->name);
  if (n->callNext) {
    OSStatus next = CallNextEventHandler(call, event);
    n->chain->calls.push_back(n->name + " got " + std::to_string(next));
  }
  return n->answer;
}
}  // namespace

TEST(CarbonEvents, HandlersRunLastInstalledFirstAndUnhandledFallsThroughToParent) {
  Chain chain;
  // No window lives at this address: the ref serves as an identity for an event target and must
  // not be dereferenced.
  auto* window = reinterpret_cast<WindowRef>(uintptr_t(0x1000));
  EventTypeSpec specs[] = {{kTestClass, 7}, {kTestClass, 8}};
  Named app{&chain, "app", noErr}, first{&chain, "first", eventNotHandledErr},
      second{&chain, "second", eventNotHandledErr}, third{&chain, "third", 42, true};
  EventHandlerRef hApp, h1, h2, h3;
  InstallEventHandler(GetApplicationEventTarget(), ChainHandler, 1, specs, &app, &hApp);
  InstallWindowEventHandler(window, ChainHandler, 2, specs, &first, &h1);
  InstallWindowEventHandler(window, ChainHandler, 1, specs, &second, &h2);
  InstallWindowEventHandler(window, ChainHandler, 1, &specs[1], &third, &h3);  // kind 8 only

  EventRef e7 = Make(7);
  // Both window handlers decline, so the application's noErr becomes the result.
  EXPECT_EQ(SendEventToEventTarget(e7, GetWindowEventTarget(window)), noErr);
  EXPECT_EQ(chain.calls, (std::vector<std::string>{"second", "first", "app"}));

  // Kind 8: third calls on through first; the application has no kind 8 handler.
  chain.calls.clear();
  EventRef e8 = Make(8);
  // The result is third's own 42, not the eventNotHandledErr (-9874) that the rest of the chain
  // gave it.
  EXPECT_EQ(SendEventToEventTarget(e8, GetWindowEventTarget(window)), 42);
  EXPECT_EQ(chain.calls, (std::vector<std::string>{"third", "first", "third got -9874"}));

  // A removed handler is skipped; nothing left handles kind 8.
  RemoveEventHandler(h3);
  chain.calls.clear();
  EXPECT_EQ(SendEventToEventTarget(e8, GetWindowEventTarget(window)), eventNotHandledErr);
  EXPECT_EQ(chain.calls, (std::vector<std::string>{"first"}));

  ReleaseEvent(e7);
  ReleaseEvent(e8);
  RemoveEventHandler(h1);
  RemoveEventHandler(h2);
  RemoveEventHandler(hApp);
  // No DisposeWindow comes for this made-up ref, so its target is dropped by hand once its
  // handlers are gone.
  vxo::carbon::DisposeEventTargetOf(window);
}

TEST(CarbonEvents, ParameterTypesAreChecked) {
  EventRef e = Make(1);
  SInt32 minusOne = -1, seven = 7;
  const char text[] = "hello";
  SetEventParameter(e, 'neg ', typeSInt32, 4, &minusOne);
  SetEventParameter(e, 'svn ', typeSInt32, 4, &seven);
  SetEventParameter(e, 'text', typeUTF8Text, 5, text);

  // Coercion depends on the value as well as the types: 7 fits a UInt32 and an SInt16, while -1
  // does not fit a UInt32.
  const struct {
    EventParamName name;
    EventParamType desired;
    OSStatus result;
    EventParamType actualType;
    ByteCount actualSize;
  } cases[] = {
      {'none', typeSInt32, eventParameterNotFoundErr, 0, 0},
      {'svn ', typeSInt32, noErr, typeSInt32, 4},
      {'svn ', typeWildCard, noErr, typeSInt32, 4},
      {'svn ', typeUInt32, noErr, typeUInt32, 4},     // coerced: the value fits
      {'svn ', typeSInt16, noErr, typeSInt16, 2},
      {'neg ', typeUInt32, errAECoercionFail, 0, 0},  // does not fit
      {'text', typeSInt32, errAECoercionFail, 0, 0},
      {'text', typeChar, noErr, typeChar, 5},
  };
  for (const auto& c : cases) {
    EventParamType actualType = 0;
    ByteCount actualSize = 0;
    UInt8 buffer[16] = {};
    // Shows the name's bytes in memory order: on a little-endian machine 'svn ' appears as " nvs".
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.name), 4));
    EXPECT_EQ(GetEventParameter(e, c.name, c.desired, &actualType, sizeof buffer, &actualSize, buffer), c.result);
    if (c.result == noErr) {
      EXPECT_EQ(actualType, c.actualType);
      EXPECT_EQ(actualSize, c.actualSize);
    }
  }

  // Size query without a buffer, then a short buffer: the size is the whole.
  ByteCount size = 0;
  EXPECT_EQ(GetEventParameter(e, 'text', typeUTF8Text, nullptr, 0, &size, nullptr), noErr);
  EXPECT_EQ(size, 5u);
  char two[2] = {0, 0};
  // A short buffer is no error; the caller must compare size with its buffer to notice the cut.
  EXPECT_EQ(GetEventParameter(e, 'text', typeUTF8Text, nullptr, 2, &size, two), noErr);
  EXPECT_EQ(std::string(two, 2), "he");
  EXPECT_EQ(size, 5u);

  // Replacing a parameter changes its type.
  double d = 1.5;
  SetEventParameter(e, 'svn ', typeIEEE64BitFloatingPoint, 8, &d);
  SInt32 out = 0;
  // The old 7 would have been readable here, so the failure shows that the double took its place.
  EXPECT_EQ(GetEventParameter(e, 'svn ', typeSInt32, nullptr, 4, nullptr, &out), errAECoercionFail);
  EXPECT_EQ(RemoveEventParameter(e, 'svn '), noErr);
  EXPECT_EQ(GetEventParameter(e, 'svn ', typeWildCard, nullptr, 0, nullptr, nullptr), eventParameterNotFoundErr);
  EXPECT_EQ(GetEventClass(e), kTestClass);
  EXPECT_EQ(GetEventKind(e), 1u);
  ReleaseEvent(e);
}
