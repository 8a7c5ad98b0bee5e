/*
 * Checks how the notification center delivers messages to its registered notifiers, plain or with
 * arguments. Notifiers register through their base constructor and are visited in address order.
 * The tests publish from inside a delivery, delete notifiers during one, switch delivery off and
 * on, and destroy center and notifier in either order. The recorders write to one log per test,
 * from which the exact course of nested deliveries can be read.
 */
#include "framework/KDXNotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"

namespace {

// Records what it hears into a shared log; an optional hook runs inside
// each NotifyWithArgs / Notify call.
class Recorder : public KDXNotifier {
 public:
  // The center may be null, in which case the notifier is registered nowhere. The log is borrowed
  // and has to outlive the recorder.
  Recorder(KDXNotificationCenter* center, std::string name, std::vector<std::string>* log)
      : KDXNotifier(center), fName(std::move(name)), fLog(log) {}
  void NotifyWithArgs(int32_t id, va_list args) override {
    // Reads one int without being able to check it, so each NotifyWithArgs in these tests has to
    // pass an int after the id.
    int first = va_arg(args, int);
    fLog->push_back(fName + ":args " + std::to_string(id) + "," + std::to_string(first));
    if (fOnArgs) fOnArgs(id);
  }
  void Notify(int32_t id) override {
    // Logged before the hook runs, because a hook may delete this recorder. For the same reason
    // nothing of the object may be touched after the hook.
    fLog->push_back(fName + ":" + std::to_string(id));
    if (fOnNotify) fOnNotify(id);
  }
  void Invalidate(void* object) override { fInvalidated.push_back(object); }

  std::string fName;
  std::vector<std::string>* fLog;
  std::function<void(int32_t)> fOnArgs, fOnNotify;
  std::vector<void*> fInvalidated;
};

// Counts equal entries wherever they stand, for tests in which the order of the recorders depends
// on their addresses.
size_t Count(const std::vector<std::string>& log, const std::string& entry) {
  size_t n = 0;
  for (const auto& e : log) n += (e == entry);
  return n;
}

}  // namespace

TEST(NotificationCenter, DisableIsNestedAndDropsMessages) {
  KDXNotificationCenter center;
  std::vector<std::string> log;
  Recorder a(&center, "a", &log);
  center.DisableNotifications();
  center.DisableNotifications();
  // Two disables and one enable leave the count at 1, so delivery is still off for the two
  // messages that follow.
  center.EnableNotifications();
  center.Notify(1);
  center.NotifyWithArgs(2, 7);
  EXPECT_TRUE(log.empty());
  center.EnableNotifications();
  center.Notify(3);
  center.NotifyWithArgs(4, 9);
  EXPECT_EQ(log, (std::vector<std::string>{"a:3", "a:args 4,9"}));  // nothing queued
}

TEST(NotificationCenter, NestedSameIdWithArgsIsDroppedWholeOtherIdsGoThrough) {
  KDXNotificationCenter center;
  std::vector<std::string> log;
  Recorder a(&center, "a", &log), b(&center, "b", &log);
  // Delivery goes by address, and the compiler chooses where a and b lie, so the one visited first
  // is found by comparing them. Only its hook publishes while the other is still waiting for the
  // outer message.
  Recorder* first = &a < &b ? &a : &b;
  bool nested = false;
  first->fOnArgs = [&](int32_t id) {
    if (id == 5 && !nested) {
      // Set before publishing, so the hook does this once; the later message with id 5 reaches the
      // same hook and must not publish again.
      nested = true;
      center.NotifyWithArgs(5, 2);  // same id: nobody hears it
      center.NotifyWithArgs(6, 3);  // another id: everybody hears it
    }
  };
  center.NotifyWithArgs(5, 1);
  EXPECT_EQ(Count(log, "a:args 5,1"), 1u);
  EXPECT_EQ(Count(log, "b:args 5,1"), 1u);
  EXPECT_EQ(Count(log, "a:args 5,2") + Count(log, "b:args 5,2"), 0u);
  EXPECT_EQ(Count(log, "a:args 6,3"), 1u);
  EXPECT_EQ(Count(log, "b:args 6,3"), 1u);
  // Once the outer delivery is over the id may be published again.
  center.NotifyWithArgs(5, 4);
  EXPECT_EQ(Count(log, "a:args 5,4") + Count(log, "b:args 5,4"), 2u);
}

TEST(NotificationCenter, NestedNotifyIsDeliveredAtOnce) {
  KDXNotificationCenter center;
  std::vector<std::string> log;
  Recorder a(&center, "a", &log), b(&center, "b", &log);
  Recorder* first = &a < &b ? &a : &b;
  Recorder* second = first == &a ? &b : &a;
  bool nested = false;
  first->fOnNotify = [&](int32_t) {
    if (!nested) {
      nested = true;
      center.Notify(8);
    }
  };
  center.Notify(8);
  const std::string f = first->fName, s = second->fName;
  // Unlike messages with arguments, a plain one with the same id is not dropped. The first
  // notifier hears the outer 8, its hook sends the inner 8 to both, and then the outer walk goes
  // on to the second: first, first, second, second.
  EXPECT_EQ(log, (std::vector<std::string>{f + ":8", f + ":8", s + ":8", s + ":8"}));
}

TEST(NotificationCenter, NotifierDeletingItselfInDelivery) {
  KDXNotificationCenter center;
  std::vector<std::string> log;
  // Several, so that the self-deleting one is not always last in address order.
  std::vector<Recorder*> all;
  for (int i = 0; i < 4; i++) all.push_back(new Recorder(&center, "n" + std::to_string(i), &log));
  Recorder* doomed = all[1];
  doomed->fOnNotify = [doomed](int32_t) { delete doomed; };
  center.Notify(1);
  // All four entries are there: the doomed one logged before it was deleted, and the walk still
  // reached those after it.
  EXPECT_EQ(log.size(), 4u);
  // The object is gone by now, so the pointer serves as a mere address and must not be followed.
  EXPECT_FALSE(center.IsRegistered(doomed));
  log.clear();
  center.Notify(2);
  EXPECT_EQ(log.size(), 3u);
  // Index 1 is left out, having deleted itself.
  for (int i : {0, 2, 3}) delete all[i];
}

TEST(NotificationCenter, NotifierDeletedInsideNestedDeliveryIsSkippedByOuter) {
  KDXNotificationCenter center;
  std::vector<std::string> log;
  auto* x = new Recorder(&center, "x", &log);
  auto* y = new Recorder(&center, "y", &log);
  Recorder* first = x < y ? x : y;
  Recorder* second = first == x ? y : x;
  bool nested = false;
  first->fOnNotify = [&](int32_t) {
    if (!nested) {
      nested = true;
      center.Notify(2);
    }
  };
  second->fOnNotify = [second](int32_t) { delete second; };
  center.Notify(1);  // the nested delivery deletes `second`; the outer walk must skip it
  // The first hears 1 and then the nested 2, the second hears 2 and deletes itself. A fourth entry
  // would mean that the outer walk had called a deleted object.
  EXPECT_EQ(log.size(), 3u);
  delete first;
}

TEST(NotificationCenter, CentreDeletedBeforeNotifierAndNotifierWithoutCentre) {
  std::vector<std::string> log;
  auto* center = new KDXNotificationCenter;
  Recorder a(center, "a", &log);
  // The center goes while a still exists, so it has to clear a's pointer to it; otherwise a's
  // destructor would sign off from a deleted center.
  delete center;
  EXPECT_EQ(a.QueryNotificationCenter(), nullptr);  // its destructor touches nothing

  Recorder loner(nullptr, "loner", &log);
  KDXNotificationCenter other;
  other.Notify(1);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(other.IsRegistered(&loner));
}

TEST(NotificationCenter, InvalidateReachesNotifiersWhileDisabled) {
  KDXNotificationCenter center;
  std::vector<std::string> log;
  Recorder a(&center, "a", &log);
  int object = 0;
  center.DisableNotifications();
  // Invalidation ignores the disable count, as it tells notifiers about an object they may still
  // refer to and is not a message that can be dropped.
  center.InvalidateNotifiers(&object);
  EXPECT_EQ(a.fInvalidated, (std::vector<void*>{&object}));
}

// An observer that draws leaves the port it drew in; the centre puts back
// the one that was current before the delivery, for both kinds of message.
TEST(NotificationCenter, DeliveryRestoresThePortThatWasCurrent) {
  const Rect bounds = {50, 50, 150, 250};
  WindowRef publisherWindow = nullptr, observerWindow = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &publisherWindow), noErr);
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &observerWindow), noErr);
  KDXNotificationCenter center;
  std::vector<std::string> log;
  Recorder drawer(&center, "drawer", &log);
  // One hook for both kinds of message. It makes the observer's port current and does not put the
  // old one back, so the center has to do it.
  drawer.fOnNotify = drawer.fOnArgs = [&](int32_t) { SetPort(GetWindowPort(observerWindow)); };
  SetPort(GetWindowPort(publisherWindow));
  center.Notify(1);
  GrafPtr now = nullptr;
  GetPort(&now);
  EXPECT_EQ(now, GetWindowPort(publisherWindow));
  center.NotifyWithArgs(2, 7);
  GetPort(&now);
  EXPECT_EQ(now, GetWindowPort(publisherWindow));
  // Both messages did reach the observer, so the port really was changed and restored twice;
  // without this the port checks would also pass if nothing had been delivered.
  EXPECT_EQ(log.size(), 2u);
  DisposeWindow(observerWindow);
  DisposeWindow(publisherWindow);
}
