// Box events reach the model in posting order through the WaitNextEvent
// loop; the idle tick hides and shows windows in plug-in mode, never
// remembering more than the list holds.
#include <gtest/gtest.h>

#include <vector>

#include "shell/VXOBoxEvents.h"
#include "platform/carbon/Events.h"

// Empty but complete, so that a vector can hold such windows and the difference of two pointers
// gives a window's index.
class TWind {};

namespace {

// Notes each call as a pair of event kind and unit: 0 for added, 1 for removed, 2 for a changed
// sample rate. One list for all three keeps the order between kinds visible.
struct Model : VXOSystemModelBoxEvents {
  void UnitAdded(VXOConnection*, uint32_t uid) override { seen.push_back({0, uid}); }
  void UnitRemoved(VXOConnection*, uint32_t uid) override { seen.push_back({1, uid}); }
  void UnitSRChanged(VXOConnection*, uint32_t uid) override { seen.push_back({2, uid}); }
  std::vector<std::pair<int, uint32_t>> seen;
};

// Queues one box event with its connection, unit and model. The model travels as a plain integer,
// so it must live until the event has been handled. The connection is null, as Model does not look
// at it. The queue holds its own reference, so the event can be released here.
void Post(UInt32 kind, uint32_t uid, VXOSystemModelBoxEvents* model) {
  EventRef e = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, 'VXOh', kind, GetCurrentEventTime(), 0, &e), noErr);
  VXOConnection* c = nullptr;
  uintptr_t ref = reinterpret_cast<uintptr_t>(model);
  SetEventParameter(e, 'vxoC', 'vxoC', sizeof c, &c);
  SetEventParameter(e, 'vxoU', 'vxoU', sizeof uid, &uid);
  SetEventParameter(e, 'vxoR', 'vxoR', sizeof ref, &ref);
  PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
  ReleaseEvent(e);
}

TEST(VXOBoxEvents, HandlersCallTheModelInPostingOrder) {
  Model model;
  // The position in this array is the event kind that the loop below installs the handler for, so
  // the order matters.
  const EventHandlerProcPtr procs[3] = {VXOAddedEventProc, VXORemovedEventProc, VXOSRChangedEventProc};
  EventHandlerRef handlers[3];
  for (UInt32 k = 0; k < 3; k++) {
    EventTypeSpec spec = {'VXOh', k};
    InstallEventHandler(GetApplicationEventTarget(), procs[k], 1, &spec, nullptr, &handlers[k]);
  }
  Post(0, 0x08000001, &model);
  Post(0, 0x00000002, &model);
  Post(2, 0x08000001, &model);
  Post(1, 0x00000002, &model);
  EventRecord e;
  // One pass for each posted event. The sleep of 0 keeps a pass from waiting when the queue is
  // empty.
  for (int i = 0; i < 4; i++) WaitNextEvent(everyEvent, &e, 0, nullptr);
  const std::vector<std::pair<int, uint32_t>> expected = {
      {0, 0x08000001}, {0, 0x00000002}, {2, 0x08000001}, {1, 0x00000002}};
  EXPECT_EQ(model.seen, expected);
  // Called directly, the callback reaches the model at once, with no pass through the event loop.
  // The cast makes the integer hold the address of the interface, as in Post.
  VXOAddedCallback(nullptr, reinterpret_cast<uintptr_t>(static_cast<VXOSystemModelBoxEvents*>(&model)), 7);
  EXPECT_EQ(model.seen.back(), (std::pair<int, uint32_t>{0, 7}));
  for (EventHandlerRef h : handlers) RemoveEventHandler(h);
}

// Windows in one list: the floating layer first, then the documents.
struct Windows : VXOIdleServices {
  // Every window starts visible. Both vectors keep their size from here on, so pointers to windows
  // stay valid.
  explicit Windows(int n) : windows(size_t(n)), visible(size_t(n), true) {}
  bool IsFloatingApplicationMode() override { return true; }
  bool HostOrConsoleIsFront() override { return front; }
  void IdleWindows() override { idles++; }
  TWind* FirstFloatingWindow() override { return windows.empty() ? nullptr : &windows[0]; }
  // Searches strictly after w and skips hidden windows, while FirstFloatingWindow gives window 0
  // even when it is hidden. A caller therefore has to check the first one itself.
  TWind* NextVisibleWindow(TWind* w) override {
    for (size_t i = size_t(w - windows.data()) + 1; i < windows.size(); i++) {
      if (visible[i]) return &windows[i];
    }
    return nullptr;
  }
  bool IsVisible(TWind* w) override { return visible[size_t(w - windows.data())]; }
  void Hide(TWind* w) override { visible[size_t(w - windows.data())] = false; }
  void Show(TWind* w) override {
    visible[size_t(w - windows.data())] = true;
    shown.push_back(int(w - windows.data()));
  }
  std::vector<TWind> windows;
  std::vector<bool> visible;
  std::vector<int> shown;
  bool front = true;
  int idles = 0;
};

TEST(VXOBoxEvents, AutoHideHidesVisibleWindowsAndShowsThemBackInReverse) {
  Windows w(4);
  w.visible[2] = false;  // hidden before: stays hidden
  VXOSetIdleServices(&w);
  gDoAutoHideWindows = true;
  w.front = false;
  ApplicationIdleTimerHandler(nullptr, nullptr);
  EXPECT_TRUE(gIsAutoHidden);
  EXPECT_EQ(w.visible, std::vector<bool>(4, false));
  EXPECT_EQ(w.idles, 1);
  w.front = true;
  ApplicationIdleTimerHandler(nullptr, nullptr);
  EXPECT_FALSE(gIsAutoHidden);
  // Windows 0, 1 and 3 were hidden in that order and come back last first. Window 2 never entered
  // the list, so it is not shown.
  EXPECT_EQ(w.shown, (std::vector<int>{3, 1, 0}));
  EXPECT_FALSE(w.visible[2]);
  // The services are a local object, so the global pointer must be cleared before it goes.
  VXOSetIdleServices(nullptr);
  gDoAutoHideWindows = false;
}

TEST(VXOBoxEvents, HiddenListDoesNotOverflow) {
  // The number has to be greater than kMaxHiddenWindows, or the limit is not reached.
  Windows w(300);
  VXOSetIdleServices(&w);
  AutoHideShowAllWindows(false);
  EXPECT_EQ(gNumberOfHiddenWindows, kMaxHiddenWindows);
  int stillVisible = 0;
  for (bool v : w.visible) stillVisible += v;
  EXPECT_EQ(stillVisible, 300 - kMaxHiddenWindows);  // not hidden: they could not be shown again
  AutoHideShowAllWindows(true);
  EXPECT_EQ(gNumberOfHiddenWindows, 0);
  EXPECT_EQ(w.visible, std::vector<bool>(300, true));
  VXOSetIdleServices(nullptr);
}

TEST(VXOBoxEvents, DeskTetherNotificationBeforeTheWindowOnlyRemembers) {
  // Cleared first, so that a true value afterwards can only come from the callback.
  gRecievedNotification = false;
  DeskTetherNotificationCallback(nullptr);
  EXPECT_TRUE(gRecievedNotification);
}

}  // namespace
