/*
 * Drives the environment as the place where plug-in types are numbered and found and where
 * parameter changes are passed on to handlers. Handlers write what they hear into a log, so
 * content and order are compared together. A change made on the main thread reaches them at once;
 * one made elsewhere stores its value, is posted, and waits until ServeParameterChanges or the
 * event loop takes it. On arrival the environment, the instance and its serial number decide
 * whether it is still delivered. Registered handlers are taken off the list before they are
 * destroyed, since the environment holds plain pointers to them.
 */
#include "hosting/VXOPlugInEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "TestPlugIns.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXScreenUpdates.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/WindowFrames.h"
#include "platform/display/Display.h"

namespace {

using Log = std::vector<std::string>;

// Joining before the return makes the tests deterministic: the change has been stored and posted
// when the next line runs, and the log can be read without a lock.
void OnAnotherThread(const std::function<void()>& work) {
  std::thread t(work);
  t.join();
}

}  // namespace

TEST(PlugInEnvironment, TypeNumbersRunWithoutGapsAcrossGroups) {
  VXOPlugInEnvironment env;
  // Numbers continue from one group to the next in order of registration: 20 types take 0 to 19,
  // the next 15 take 20 to 34, and the last two take 35 and 36, which makes 37.
  test::Group first(&env, 20, test::kManufacturer, 'a');
  test::Group second(&env, 15, test::kManufacturer, 'b');
  test::Group third(&env, 2, 'QVZ ', 'c');
  for (auto* g : {&first, &second, &third}) env.RegisterPlugInTypeGroup(g);
  EXPECT_EQ(env.QueryNumberOfPlugInTypes(), 37);
  EXPECT_EQ(third.QueryNthPlugInType(0)->QueryPluginTypeNumber(), 35);
  EXPECT_EQ(third.QueryNthPlugInType(1)->QueryPluginTypeNumber(), 36);
  // Looking up a number and asking the type for its own must agree. A gap or a repeat at a group's
  // edge, such as 19 to 20, would break this.
  for (int32_t n = 0; n < 37; n++) {
    ASSERT_NE(env.QueryNthPlugInType(n), nullptr);
    EXPECT_EQ(env.QueryNthPlugInType(n)->QueryPluginTypeNumber(), n);
  }
  EXPECT_EQ(env.QueryNthPlugInType(0), first.QueryNthPlugInType(0));
  EXPECT_EQ(env.QueryNthPlugInType(20), second.QueryNthPlugInType(0));
  // 37 is one past the last number; both ends of the range answer null instead of reaching into a
  // group.
  EXPECT_EQ(env.QueryNthPlugInType(37), nullptr);
  EXPECT_EQ(env.QueryNthPlugInType(-1), nullptr);
}

TEST(PlugInEnvironment, FindPlugInType) {
  VXOPlugInEnvironment env;
  test::Group mine(&env, 2, test::kManufacturer, 'p');
  test::Group theirs(&env, 2, 'QVZ ', 'p');  // the same signatures, another manufacturer
  env.RegisterPlugInTypeGroup(&mine);
  env.RegisterPlugInTypeGroup(&theirs);
  EXPECT_EQ(env.FindPlugInType('QVZ ', 'tp01'), theirs.QueryNthPlugInType(1));
  EXPECT_EQ(env.FindPlugInType(test::kManufacturer, 'tp01'), mine.QueryNthPlugInType(1));
  EXPECT_EQ(env.FindPlugInType(0x3F3F3F3F, 'tp01'), nullptr);
  EXPECT_EQ(env.FindPlugInType('QVZ ', 'zzzz'), nullptr);
  // The base group answers 0 for every signature: its manufacturer finds its first type.
  VXOPlugInTypeGroup base(&env);
  // A second environment keeps the two groups above out of this search. The base group answers
  // index 0, but it has no type there, so the search ends in null.
  VXOPlugInEnvironment other;
  other.RegisterPlugInTypeGroup(&base);
  EXPECT_EQ(other.FindPlugInType(0x3F3F3F3F, 'abcd'), nullptr);  // its "first type" is none
}

// Two instances of one type, so that a test can show that a change to one is not heard by handlers
// of the other. A test that deletes an instance itself must set its pointer to null, or TearDown
// would delete it again.
class FanOut : public ::testing::Test {
 protected:
  void SetUp() override {
    env.RegisterPlugInTypeGroup(&group);
    a = type->CreateUninstantiatedPlugIn();
    b = type->CreateUninstantiatedPlugIn();
  }
  void TearDown() override {
    if (a) a->Delete();
    if (b) b->Delete();
  }
  // The order of these members matters: the group is built from env and type is taken from the
  // group, and destruction runs the other way round.
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  VXOPlugInType* type = group.QueryNthPlugInType(0);
  VXOPlugIn* a = nullptr;
  VXOPlugIn* b = nullptr;
  Log log;
};

TEST_F(FanOut, OnlyTheInstancesHandlersHearInInsertionOrder) {
  // The third handler targets b, so its silence in the logs below shows that the target is
  // compared.
  test::Handler first(a, &log, "a1"), second(a, &log, "a2"), third(b, &log, "b1");
  for (auto* h : {&first, &second, &third}) env.AddParameterHandler(h);
  a->SetParameter(2, 1.5);
  EXPECT_EQ(log, (Log{"a1 update 2 1.5", "a2 update 2 1.5"}));
  log.clear();
  env.SetPlugInSampleRate(b, 96000);  // informs only; the instance is not changed
  a->Touch(3);
  EXPECT_EQ(log, (Log{"a1 touch 3", "a2 touch 3"}));
  EXPECT_EQ(b->QueryPlugInSampleRate(), 44100.0);
  env.RemoveParameterHandler(&first);
  // The second removal must not take out a neighbour by mistake; a2 still hearing the next change
  // shows that it does not.
  env.RemoveParameterHandler(&first);  // not listed any more: nothing
  log.clear();
  a->SetParameter(2, 2.5);
  EXPECT_EQ(log, (Log{"a2 update 2 2.5"}));
  env.RemoveParameterHandler(&second);
  env.RemoveParameterHandler(&third);
}

// Both handlers leave the list while it is being walked. With a plain index, a2 would move into
// slot 0 when a1 leaves while the walk goes on to slot 1, and a2 would never hear. Both lines in
// the log show that this does not happen.
TEST_F(FanOut, HandlerRemovingItselfOnGoingAwayDoesNotStopTheNext) {
  auto* first = new test::Handler(a, &log, "a1");
  auto* second = new test::Handler(a, &log, "a2");
  first->fRemoveFromOnGoingAway = &env;
  second->fRemoveFromOnGoingAway = &env;
  env.AddParameterHandler(first);
  env.AddParameterHandler(second);
  a->Delete();
  // Keeps TearDown from deleting the instance a second time.
  a = nullptr;
  EXPECT_EQ(log, (Log{"a1 gone", "a2 gone"}));
  delete first;
  delete second;
  b->SetParameter(0, 0.1);  // nothing left listed for the old instance
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(FanOut, ChangeOnAnotherThreadWaitsForTheMainThread) {
  test::Handler h(a, &log);
  env.AddParameterHandler(&h);
  a->SetParameter(4, 0.25);  // on the main thread: at once
  EXPECT_EQ(log, (Log{"h update 4 0.25"}));
  log.clear();

  OnAnotherThread([&] { a->SetParameter(5, 0.75); });
  EXPECT_EQ(a->QueryNthParameterValue(5), 0.75);  // stored on the calling thread
  EXPECT_TRUE(log.empty());                       // but nobody has heard yet
  // The result counts the changes taken from the queue, hence 1 here and 0 when asked again.
  EXPECT_EQ(env.ServeParameterChanges(), 1);
  EXPECT_EQ(log, (Log{"h update 5 0.75"}));       // same instance, index and value
  EXPECT_EQ(env.ServeParameterChanges(), 0);

  // Several at once off the main thread arrive as single changes.
  log.clear();
  // SetParameters with two indexes posts one change for each, and they are served in the order
  // given.
  OnAnotherThread([&] {
    const int32_t indexes[] = {2, 3};
    const double values[] = {6.0, 7.0};
    a->SetParameters(2, indexes, values);
  });
  EXPECT_TRUE(log.empty());
  env.ServeParameterChanges();
  EXPECT_EQ(log, (Log{"h update 2 6", "h update 3 7"}));
  env.RemoveParameterHandler(&h);
}

TEST_F(FanOut, ChangeOnAnotherThreadArrivesAsAppEventInTheMainLoop) {
  test::Handler h(a, &log);
  env.AddParameterHandler(&h);
  OnAnotherThread([&] { a->SetParameter(7, 0.5); });
  EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 1u);  // a 'ppEC' event waits
  EXPECT_TRUE(log.empty());
  EventRecord event;
  // A sleep of 0 keeps the call from waiting. The returned record is not examined; what counts is
  // that the handler was called before WaitNextEvent came back.
  WaitNextEvent(everyEvent, &event, 0, nullptr);  // the main loop serves it
  EXPECT_EQ(log, (Log{"h update 7 0.5"}));
  env.RemoveParameterHandler(&h);
}

TEST_F(FanOut, StaleHandOffIsDropped) {
  // Deleted before the main thread serves it.
  test::Handler h(b, &log);
  env.AddParameterHandler(&h);
  OnAnotherThread([&] { b->SetParameter(1, 2.0); });
  // Removed before the deletion, so that no going-away line lands in the log and the check for an
  // empty log speaks about the stale change alone.
  env.RemoveParameterHandler(&h);
  b->Delete();
  b = nullptr;
  // A dropped change still counts as served, so the count alone does not tell whether a handler
  // was reached.
  EXPECT_EQ(env.ServeParameterChanges(), 1);
  EXPECT_TRUE(log.empty());

  // Deleted and another instance made at the same address, with a handler
  // of its own: the old change must not reach it.
  alignas(test::PlugIn) unsigned char storage[sizeof(test::PlugIn)];
  // Placement new in the same storage forces both instances to one address. The pointer in the
  // waiting change then matches the new instance, and just the serial number tells them apart.
  auto* old = new (storage) test::PlugIn(type, nullptr, &env);
  OnAnotherThread([&] { old->SetParameter(1, 3.0); });
  old->~PlugIn();
  auto* fresh = new (storage) test::PlugIn(type, nullptr, &env);
  // Without equal addresses the rest of this test would prove nothing, so it stops here.
  ASSERT_EQ(static_cast<void*>(fresh), static_cast<void*>(old));
  test::Handler freshHandler(fresh, &log, "fresh");
  env.AddParameterHandler(&freshHandler);
  EXPECT_EQ(env.ServeParameterChanges(), 1);
  EXPECT_TRUE(log.empty());
  // Shows that the new handler does work, so its silence about the old value 3 was not for lack of
  // registration.
  fresh->SetParameter(1, 4.0);
  EXPECT_EQ(log, (Log{"fresh update 1 4"}));
  env.RemoveParameterHandler(&freshHandler);
  fresh->~PlugIn();
}

TEST_F(FanOut, ChangeForAnotherEnvironmentIsConsumedWithoutEffect) {
  test::Handler h(a, &log);
  env.AddParameterHandler(&h);
  VXOPlugInEnvironment other;
  // The fields are environment, instance, serial number, index and value. The result is 0 here and
  // also for the delivered change below, so the log is what tells the two apart.
  EXPECT_EQ(env.HandleParameterChangeEvent({&other, a, a->QuerySerialNumber(), 1, 9.0}), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(env.HandleParameterChangeEvent({&env, a, a->QuerySerialNumber(), 1, 9.0}), 0);
  EXPECT_EQ(log, (Log{"h update 1 9"}));
  env.RemoveParameterHandler(&h);
}

TEST_F(FanOut, InstalledPosterReceivesTheHandOff) {
  // Collects changes through a pointer to a vector outside itself, because the environment owns
  // the poster once it is installed. The vector must stay alive until the poster is replaced.
  struct Capture : VXOParameterChangePoster {
    std::vector<VXOParameterChange>* changes;
    void Post(const VXOParameterChange& c) override { changes->push_back(c); }
  };
  std::vector<VXOParameterChange> changes;
  auto poster = std::make_unique<Capture>();
  poster->changes = &changes;
  env.SetParameterChangePoster(std::move(poster));
  OnAnotherThread([&] { a->SetParameter(6, 1.25); });
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].environment, &env);
  EXPECT_EQ(changes[0].plugin, a);
  EXPECT_EQ(changes[0].serialNumber, a->QuerySerialNumber());
  EXPECT_EQ(changes[0].index, 6);
  EXPECT_EQ(changes[0].value, 1.25);
  // The installed poster took the change in place of the usual queue, so nothing is left to serve.
  EXPECT_EQ(env.ServeParameterChanges(), 0);
  env.SetParameterChangePoster(nullptr);  // back to the 'ppEC' events
}

TEST(ParameterHandlerBase, IgnoresEverythingButItsTarget) {
  // The address is made up and must not be dereferenced. The basic handler stores and returns it,
  // and its callbacks must work without touching the target.
  VXOParameterHandler* h = CreateBasicParameterHandler(reinterpret_cast<VXOPlugIn*>(0x1000));
  EXPECT_EQ(h->QueryTarget(), reinterpret_cast<VXOPlugIn*>(0x1000));
  auto* table = static_cast<const VXOParameterHandlerServerTable*>(h->QueryServerTable());
  table->UpdateParameter(h, 1, 2.0);
  table->PlugInGoingAway(h);
  EXPECT_EQ(table->QueryTarget(h), reinterpret_cast<VXOPlugIn*>(0x1000));
  DestroyBasicParameterHandler(h);
  DestroyBasicParameterHandler(nullptr);
}

namespace {

// Composes the desktop and reads one pixel at h across and v down. The stride is in bytes, so it
// is divided by 4 to count 32-bit pixels, and the mask drops the top byte so that colours compare
// as 0xRRGGBB. Since reading composes, a call can raise the compose count.
UInt32 DesktopPixel(int h, int v) {
  int w = 0, ht = 0, stride = 0;
  const UInt32* px = vxo::display::ComposeDesktop(&w, &ht, &stride);
  return px[v * (stride / 4) + h] & 0xFFFFFF;
}

// Redraws its control, a column of the window, in a buffer and flushes it
// to the window as a control does, then lets the presenter look at the
// desktop right away.
class DrawingHandler : public VXOParameterHandler {
 public:
  // With index 2 the column covers 20 to 30 across and 0 to 20 down in the window. fColumn is
  // declared before fBuffer because the buffer is built from it.
  DrawingHandler(VXOPlugIn* target, WindowRef window, int index)
      : VXOParameterHandler(target), fColumn(0, 10 * index, 10 * index + 10, 20), fBuffer(fColumn, fColumn, 32) {
    fBuffer.Target(GrafPtr(GetWindowPort(window)));
  }
  void UpdateParameter(int32_t, double) override {
    fBuffer.Focus();
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect r(fColumn);
    PaintRect(&r);
    fBuffer.Unfocus();
    // Drawing has to be finished and the focus given back before the buffer is copied to the
    // window.
    fBuffer.Flush();
    vxo::display::ComposeDesktop(nullptr, nullptr, nullptr);
  }
  KDXRect fColumn;
  KDXFastOffscreen fBuffer;
};

}  // namespace

TEST_F(FanOut, ChangeDrawnByThreeHandlersComposesTheDesktopOnce) {
  Rect bounds{60, 60, 120, 160};
  WindowRef window = NewCWindow(nullptr, &bounds, nullptr, true, 0, kFirstWindowOfClass, false, 0);
  DrawingHandler h1(a, window, 1), h2(a, window, 2), h3(a, window, 3);
  for (auto* h : {&h1, &h2, &h3}) env.AddParameterHandler(h);
  // Besides checking for white, this read composes the freshly made window, so the count taken
  // next starts with nothing pending.
  EXPECT_EQ(DesktopPixel(60 + 15, 60 + 5), 0xFFFFFFu);
  const int composes = vxo::carbon::ComposeCount();
  a->SetParameter(1, 0.5);
  EXPECT_EQ(vxo::carbon::ComposeCount(), composes);  // held while the handlers draw
  // The first of these reads composes the three flushed columns together; the later ones find
  // nothing new. That is why the count below rises by exactly one.
  for (int column : {1, 2, 3}) EXPECT_EQ(DesktopPixel(60 + 10 * column + 5, 60 + 5), 0xFF0000u) << column;
  // 45 across would belong to a fourth column, which no handler draws, so it must still be white.
  EXPECT_EQ(DesktopPixel(60 + 45, 60 + 5), 0xFFFFFFu);
  EXPECT_EQ(vxo::carbon::ComposeCount(), composes + 1);
  for (auto* h : {&h1, &h2, &h3}) env.RemoveParameterHandler(h);
  DisposeWindow(window);
}

namespace {
// Notes the screen-update holds in force while it hears a change.
class HoldWatcher : public VXOParameterHandler {
 public:
  using VXOParameterHandler::VXOParameterHandler;
  // Both callbacks record the same thing, so single and multiple changes end up in one list.
  void UpdateParameter(int32_t, double) override { fSeen.push_back(KDXQueryScreenUpdateHolds()); }
  void UpdateParameters(int32_t, const int32_t*, const double*) override { fSeen.push_back(KDXQueryScreenUpdateHolds()); }
  std::vector<SInt32> fSeen;
};
}  // namespace

TEST_F(FanOut, BothFanOutsHoldScreenUpdatesAroundTheHandlers) {
  HoldWatcher watcher(a);
  env.AddParameterHandler(&watcher);
  // Later checks are relative to this value, so the test does not depend on the count being 0 at
  // the start.
  const SInt32 before = KDXQueryScreenUpdateHolds();
  env.ReportParameterChange(a, 1, 0.5);
  EXPECT_EQ(KDXQueryScreenUpdateHolds(), before);
  const int32_t indexes[2] = {1, 2};
  const double values[2] = {0.5, 0.25};
  env.ReportMultipleParameterChanges(a, 2, indexes, values);
  EXPECT_EQ(KDXQueryScreenUpdateHolds(), before);  // released once, not twice
  // One entry for the single change and one for the pair, both exactly one hold deeper than
  // outside.
  EXPECT_EQ(watcher.fSeen, (std::vector<SInt32>{before + 1, before + 1}));
  env.RemoveParameterHandler(&watcher);
}
