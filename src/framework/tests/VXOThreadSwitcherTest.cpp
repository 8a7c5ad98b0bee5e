// Thread switchers: the home thread's direct call with the caller's own
// buffer, the hand-off from other threads (a copy of the bytes, released
// after handling, order kept per thread), switchers of one class apart,
// foreign names declined, numbers never reused, and bytes of events that
// no switcher takes freed.
#include "framework/VXOThreadSwitcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/cf/CFData.h"

namespace {

struct Received {
  long message;
  long length;
  const void* bytes;
  std::vector<UInt8> copy;
};

struct Recorder : VXOThreadSwitcher {
  explicit Recorder(const char* name = "qvzgmc") : VXOThreadSwitcher(KDXString(name)) {}
  void HandleMessage(long message, long length, const void* bytes) override {
    const auto* b = static_cast<const UInt8*>(bytes);
    got.push_back({message, length, bytes, b ? std::vector<UInt8>(b, b + length) : std::vector<UInt8>{}});
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<Received> got;
  std::vector<std::thread::id> threads;
};

// Sends from a thread of its own and waits for it: the events are queued.
void FromOtherThread(const std::function<void()>& work) { std::thread(work).join(); }

int DispatchAll() { return vxo::carbon::DispatchPostedEvents(1 << 20); }

TEST(VXOThreadSwitcher, OnTheHomeThreadTheCallersBufferAndLengthArriveAtOnce) {
  Recorder s;
  const UInt8 bytes[3] = {1, 2, 3};
  EXPECT_EQ(s.SendMessage(7, 3, bytes), 0);
  EXPECT_EQ(s.SendMessage(8, 0, bytes), 0);  // length 0 with a buffer: passed as it is
  EXPECT_EQ(s.SendMessage(9, 5, nullptr), 0);
  ASSERT_EQ(s.got.size(), 3u);
  EXPECT_EQ(s.got[0].bytes, bytes);
  EXPECT_EQ(s.got[0].length, 3);
  EXPECT_EQ(s.got[1].bytes, bytes);
  EXPECT_EQ(s.got[1].length, 0);
  EXPECT_EQ(s.got[2].bytes, nullptr);
  EXPECT_EQ(s.got[2].length, 5);
  EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u);
}

TEST(VXOThreadSwitcher, FromAnotherThreadAnEqualCopyArrivesOnTheMainThreadInOrder) {
  Recorder s;
  std::vector<UInt8> buffer = {0xF0, 0x00, 0x66, 0xF7};
  const UInt8* original = buffer.data();
  FromOtherThread([&] {
    for (long m = 0; m < 50; ++m) {
      buffer[1] = UInt8(m);
      EXPECT_EQ(s.SendMessage(m, long(buffer.size()), buffer.data()), 0);  // the buffer is reused at once
    }
    // No bytes: zero length or no buffer.
    EXPECT_EQ(s.SendMessage(100, 0, buffer.data()), 0);
    EXPECT_EQ(s.SendMessage(101, 4, nullptr), 0);
  });
  EXPECT_TRUE(s.got.empty());  // nothing before the main thread serves the queue
  EXPECT_EQ(DispatchAll(), 52);
  ASSERT_EQ(s.got.size(), 52u);
  for (long m = 0; m < 50; ++m) {
    EXPECT_EQ(s.got[m].message, m);
    EXPECT_EQ(s.got[m].copy, (std::vector<UInt8>{0xF0, UInt8(m), 0x66, 0xF7}));
    EXPECT_NE(s.got[m].bytes, original);
    EXPECT_EQ(s.threads[m], std::this_thread::get_id());
  }
  EXPECT_EQ(s.got[50].length, 0);
  EXPECT_EQ(s.got[50].bytes, nullptr);
  EXPECT_EQ(s.got[51].length, 0);
  EXPECT_EQ(s.got[51].bytes, nullptr);
}

// The copy is released after HandleMessage: the handler keeps a retained
// reference to it by peeking at the event, and sees it freed to one.
TEST(VXOThreadSwitcher, TheCopyIsReleasedAfterHandling) {
  struct Peeker : VXOThreadSwitcher {
    Peeker() : VXOThreadSwitcher(KDXString("peek")) {}
    CFDataRef seen = nullptr;
    CFIndex countDuring = 0;
    void HandleMessage(long, long length, const void* bytes) override {
      EXPECT_EQ(length, 2);
      EXPECT_NE(bytes, nullptr);
    }
  } s;
  // Catch the event's data before dispatch through a handler installed after
  // the switcher's (it runs first) that passes the event on.
  struct Spy {
    static OSStatus Handle(EventHandlerCallRef call, EventRef event, void* refCon) {
      auto* p = static_cast<Peeker*>(refCon);
      GetEventParameter(event, kVXOThreadSwitcherDataParam, kVXOThreadSwitcherDataType, nullptr, sizeof p->seen,
                        nullptr, &p->seen);
      CFRetain(p->seen);
      const OSStatus r = CallNextEventHandler(call, event);
      p->countDuring = CFGetRetainCount(p->seen);
      return r;
    }
  };
  const EventTypeSpec type = {kVXOThreadSwitcherEventClass, UInt32(s.QueryInstanceNumber())};
  EventHandlerRef spy = nullptr;
  ASSERT_EQ(InstallEventHandler(GetApplicationEventTarget(), Spy::Handle, 1, &type, &s, &spy), noErr);
  const UInt8 two[2] = {4, 5};
  FromOtherThread([&] { s.SendMessage(1, 2, two); });
  DispatchAll();
  ASSERT_NE(s.seen, nullptr);
  EXPECT_EQ(s.countDuring, 1);  // only the spy's own reference is left
  CFRelease(s.seen);
  RemoveEventHandler(spy);
}

TEST(VXOThreadSwitcher, TwoOfOneClassGetOnlyTheirOwnAndAForeignNameIsDeclined) {
  Recorder a, b;
  EXPECT_NE(a.QueryInstanceNumber(), b.QueryInstanceNumber());
  FromOtherThread([&] {
    a.SendMessage(1, 0, nullptr);
    b.SendMessage(2, 0, nullptr);
    a.SendMessage(3, 0, nullptr);
  });
  DispatchAll();
  ASSERT_EQ(a.got.size(), 2u);
  EXPECT_EQ(a.got[0].message, 1);
  EXPECT_EQ(a.got[1].message, 3);
  ASSERT_EQ(b.got.size(), 1u);
  EXPECT_EQ(b.got[0].message, 2);

  // An event of a's kind naming another switcher's name passes a by.
  EventRef e = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, kVXOThreadSwitcherEventClass, UInt32(a.QueryInstanceNumber()), 0,
                        kEventAttributeUserEvent, &e),
            noErr);
  const KDXString foreign("qvztc");
  const KDXString* name = &foreign;
  const SInt32 message = 4;
  SetEventParameter(e, kVXOThreadSwitcherNameParam, kVXOThreadSwitcherNameType, sizeof name, &name);
  SetEventParameter(e, kVXOThreadSwitcherMessageParam, typeSInt32, sizeof message, &message);
  EXPECT_EQ(SendEventToEventTarget(e, GetApplicationEventTarget()), eventNotHandledErr);
  RemoveEventParameter(e, kVXOThreadSwitcherNameParam);  // no name at all: declined too
  EXPECT_EQ(SendEventToEventTarget(e, GetApplicationEventTarget()), eventNotHandledErr);
  ReleaseEvent(e);
  EXPECT_EQ(a.got.size(), 2u);
}

// Bytes posted to a switcher destroyed before the queue is served are freed
// with the event (the sanitizer's leak check sees any that is not).
TEST(VXOThreadSwitcher, AHandOffNobodyTakesStillFreesItsBytes) {
  auto* s = new Recorder;
  const UInt8 bytes[4] = {1, 2, 3, 4};
  FromOtherThread([&] { s->SendMessage(1, 4, bytes); });
  delete s;
  EXPECT_EQ(DispatchAll(), 1);
}

TEST(VXOThreadSwitcher, NumbersStartAtZeroAndAreNeverGivenOutAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no switcher made yet
  EXPECT_EXIT(
      {
        auto* first = new Recorder;
        const SInt32 n = first->QueryInstanceNumber();
        delete first;
        Recorder second;
        std::exit(n == 0 && second.QueryInstanceNumber() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
