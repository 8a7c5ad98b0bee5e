/*
 * Sends made-up Carbon events to window and control targets and checks what the handler classes
 * decode from them and what status comes back. A handler object installs itself on its target when
 * constructed and is removed when destroyed, so the scopes in the tests decide which handlers are
 * active. Small subclasses override the virtual methods and record their calls. The events go
 * through the real dispatch, so the order of installation matters where two handlers share a
 * target.
 */
#include "framework/KDXCarbonEventHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/TWind.h"
#include "framework/TWindManager.h"

namespace {

// Stand-ins for the window and control objects: their addresses are their
// platform references too. (Sheets and text controls are tested with the
// real objects in KDXNibControlTest.)
int gWindowObject, gControlObject;
WindowRef const kWindowRef = reinterpret_cast<WindowRef>(&gWindowObject);
ControlRef const kControlRef = reinterpret_cast<ControlRef>(&gControlObject);
std::vector<std::string> gCalls;

struct KDXCarbonEventHandlerTest : ::testing::Test {
  void SetUp() override { gCalls.clear(); }

  // The caller owns the returned event and must release it, either through Send or by hand.
  static EventRef Make(UInt32 eventClass, UInt32 kind) {
    EventRef e = nullptr;
    CreateEvent(nullptr, eventClass, kind, 0, kEventAttributeNone, &e);
    return e;
  }
  // Uses up the event: it is released after dispatch, so a test that wants to read parameters back
  // afterwards cannot use this helper.
  static OSStatus Send(EventRef e, EventTargetRef target) {
    OSStatus r = SendEventToEventTarget(e, target);
    ReleaseEvent(e);
    return r;
  }
  // Builds a command event with the whole HICommand as its direct object. The struct is zeroed
  // first, so only the command ID carries information.
  static EventRef Command(UInt32 kind, UInt32 id) {
    EventRef e = Make(kEventClassCommand, kind);
    HICommand c{};
    c.commandID = id;
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof c, &c);
    return e;
  }
};

// Records the decoded commands. The two methods return different statuses, noErr and 7, so a test
// can tell that the override's own result travels back to the sender.
struct Commands : KDXCommandEventHandler {
  explicit Commands(EventTargetRef t) : KDXCommandEventHandler(t) {}
  OSStatus HandleCommand(HICommand& c) override { seen.push_back("do " + std::to_string(c.commandID)); return noErr; }
  OSStatus UpdateStatus(HICommand& c) override { seen.push_back("status " + std::to_string(c.commandID)); return 7; }
  std::vector<std::string> seen;
};

TEST_F(KDXCarbonEventHandlerTest, CommandHandlerDecodesKindsAndRefusesOthers) {
  EventTargetRef target = GetWindowEventTarget(kWindowRef);
  {
    Commands h(target);
    ASSERT_TRUE(h.IsInstalled());
    EXPECT_EQ(Send(Command(kEventCommandProcess, 'abcd'), target), noErr);
    EXPECT_EQ(Send(Command(kEventCommandUpdateStatus, 'efgh'), target), 7);
    EXPECT_EQ(Send(Command(3, 'ijkl'), target), eventNotHandledErr);  // kind not installed
    EventRef other = Make(kEventClassWindow, kEventCommandProcess);
    // Calls the handler directly, past the dispatcher's filter. The event has the right kind
    // number but the window class, so the handler itself must check the class.
    EXPECT_EQ(h.HandleEvent(nullptr, other), eventNotHandledErr);
    ReleaseEvent(other);
    // Only the two accepted events reached the overrides; the refused kind and the refused class
    // left no entry.
    ASSERT_EQ(h.seen.size(), 2u);
    EXPECT_EQ(h.seen[0], "do " + std::to_string('abcd'));
    EXPECT_EQ(h.seen[1], "status " + std::to_string('efgh'));
  }
  // Removed with its object.
  EXPECT_EQ(Send(Command(kEventCommandProcess, 'abcd'), target), eventNotHandledErr);
}

// A real window whose Hide is recorded.
struct RecordingWind : TWind {
  // The title is a Pascal string: the first byte, 6, is the length of "events".
  RecordingWind() {
    const Rect bounds = {40, 40, 140, 240};
    const unsigned char title[] = {6, 'e', 'v', 'e', 'n', 't', 's'};
    NewWindow(bounds, 0, 0, 1, title, zoomDocProc, kKDXInFront);
  }
  void Hide() override { gCalls.push_back("Hide"); }
};

TEST_F(KDXCarbonEventHandlerTest, WindowCloseHidesResizeAndGenericHandlers) {
  setenv("VXO_DISPLAY", "headless", 1);
  // Declared before the handlers, so it is destroyed after them and its platform window still
  // exists while they are removed.
  RecordingWind window;
  TWind* const kWindow = &window;
  const WindowRef windowRef = window.GetWindowRef();
  ASSERT_NE(windowRef, nullptr);
  EventTargetRef target = GetWindowEventTarget(windowRef);
  // Keeps the window it is given, which shows that the handler takes it from the event's direct
  // object.
  struct Resize : KDXWindowResizeEventHandler {
    using KDXWindowResizeEventHandler::KDXWindowResizeEventHandler;
    OSStatus HandleResize(WindowRef w, EventHandlerCallRef, EventRef) override { got = w; return noErr; }
    WindowRef got = nullptr;
  } resize(kWindow);
  KDXWindowCloseEventHandler close(kWindow);
  KDXWindowGenericEventHandler generic(kWindow, kEventWindowPaint);

  EventRef bounds = Make(kEventClassWindow, kEventWindowBoundsChanged);
  SetEventParameter(bounds, kEventParamDirectObject, typeWindowRef, sizeof windowRef, &windowRef);
  EXPECT_EQ(Send(bounds, target), noErr);
  EXPECT_EQ(resize.got, windowRef);
  // The close handler answers the event by calling the window's virtual Hide and reports it as
  // handled.
  EXPECT_EQ(Send(Make(kEventClassWindow, kEventWindowClose), target), noErr);
  EXPECT_EQ(gCalls, std::vector<std::string>{"Hide"});
  // The generic handler is used without an override here; its default answer leaves the event to
  // others.
  EXPECT_EQ(Send(Make(kEventClassWindow, kEventWindowPaint), target), eventNotHandledErr);
  // A window object without a platform window installs nothing.
  KDXWindowCloseEventHandler none(nullptr);
  EXPECT_FALSE(none.IsInstalled());
}

TEST_F(KDXCarbonEventHandlerTest, ControlTrackCallsPostTrackOnlyAfterSuccess) {
  EventTargetRef target = GetControlEventTarget(kControlRef);
  struct Track : KDXControlTrackEventHandler {
    using KDXControlTrackEventHandler::KDXControlTrackEventHandler;
    void PreTrack() override { calls.push_back("pre"); }
    void PostTrack() override { calls.push_back("post"); }
    std::vector<std::string> calls;
  };
  OSStatus standard = noErr;
  EventHandlerRef standardRef = nullptr;
  // The standard tracking: installed first, so it runs after ours.
  EventTypeSpec spec{kEventClassControl, kEventControlTrack};
  // The handler returns whatever the variable behind its user data holds at that moment, so the
  // test can change the outcome of the standard tracking without installing it again.
  InstallEventHandler(target, [](EventHandlerCallRef, EventRef, void* r) { return *static_cast<OSStatus*>(r); },
                      1, &spec, &standard, &standardRef);
  {
    Track t(kControlRef);
    EXPECT_EQ(Send(Make(kEventClassControl, kEventControlTrack), target), noErr);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"pre", "post"}));
    // With a failing standard handler the sequence stops after PreTrack, and the sender gets the
    // -128 unchanged.
    standard = -128;
    t.calls.clear();
    EXPECT_EQ(Send(Make(kEventClassControl, kEventControlTrack), target), -128);
    EXPECT_EQ(t.calls, std::vector<std::string>{"pre"});
  }
  RemoveEventHandler(standardRef);
}

TEST_F(KDXCarbonEventHandlerTest, TrackingDecoderReportsLocationsAndWheel) {
  // Writes one line of text per decoded event, so a single comparison at the end covers the kinds,
  // the values and their order.
  struct Tracking : KDXControlTrackingEventHandlers {
    explicit Tracking(ControlRef c) : KDXControlTrackingEventHandlers(c) {}
    OSStatus HandleHitTest(ControlRef, CGContextRef, CGPoint p, EventHandlerCallRef, EventRef) override {
      log.push_back("hit " + Pt(p)); return noErr;
    }
    OSStatus HandleTrack(ControlRef c, CGContextRef, CGPoint p, EventHandlerCallRef, EventRef) override {
      log.push_back(std::string("track ") + (c == kControlRef ? "ctl " : "? ") + Pt(p)); return noErr;
    }
    OSStatus HandleContextClick(ControlRef, CGContextRef, CGPoint p, EventHandlerCallRef, EventRef) override {
      log.push_back("context " + Pt(p)); return noErr;
    }
    OSStatus HandleScrollWheel(CGPoint p, UInt32 mods, UInt16 axis, SInt32 delta, EventHandlerCallRef,
                               EventRef) override {
      log.push_back("wheel " + Pt(p) + " " + std::to_string(mods) + " " + std::to_string(axis) + " " +
                    std::to_string(delta));
      return noErr;
    }
    static std::string Pt(CGPoint p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
    std::vector<std::string> log;
  } h(kControlRef);
  EventTargetRef target = GetControlEventTarget(kControlRef);
  // The two locations differ on purpose. The log shows 10,20, so the decoder reports
  // kEventParamMouseLocation and not the location in the window.
  const HIPoint mouse{10, 20}, inWindow{110, 220};
  auto control = [&](UInt32 kind) {
    EventRef e = Make(kEventClassControl, kind);
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof kControlRef, &kControlRef);
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof mouse, &mouse);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof inWindow, &inWindow);
    return Send(e, target);
  };
  EXPECT_EQ(control(kEventControlHitTest), noErr);
  EXPECT_EQ(control(kEventControlTrack), noErr);
  EXPECT_EQ(control(kEventControlContextualMenuClick), noErr);
  EventRef wheel = Make(kEventClassMouse, kEventMouseWheelMoved);
  UInt16 axis = 1;
  SInt32 delta = -3;
  // Appears in the log in decimal, as 512.
  UInt32 mods = 0x0200;
  SetEventParameter(wheel, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
  SetEventParameter(wheel, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta);
  SetEventParameter(wheel, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
  SetEventParameter(wheel, kEventParamMouseLocation, typeHIPoint, sizeof mouse, &mouse);
  EXPECT_EQ(Send(wheel, target), noErr);
  // An event without parameters decodes as zeros.
  EXPECT_EQ(Send(Make(kEventClassControl, kEventControlHitTest), target), noErr);
  EXPECT_EQ(h.log, (std::vector<std::string>{"hit 10,20", "track ctl 10,20", "context 110,220",
                                             "wheel 10,20 512 1 -3", "hit 0,0"}));
}

TEST_F(KDXCarbonEventHandlerTest, TextFilterRepliesOnlyWhenItSetsAReply) {
  // Turns the text into capitals, except for "keep", where it returns noErr and leaves both reply
  // arguments alone. That separates success with a reply from success without one.
  struct Upper : KDXEventTextInputFilterTextHandler {
    using KDXEventTextInputFilterTextHandler::KDXEventTextInputFilterTextHandler;
    OSStatus FilterText(ByteCount n, const char* text, ByteCount& replyLength, char*& reply) override {
      // The text comes with a byte count, so the copy uses the count and does not look for a
      // terminator.
      seen.assign(text, n);
      if (seen == "keep") return noErr;
      // The buffer comes from malloc and is handed over through the reference; the filter keeps no
      // pointer to it.
      reply = static_cast<char*>(std::malloc(n));
      for (ByteCount i = 0; i < n; ++i) reply[i] = char(std::toupper(text[i]));
      replyLength = n;
      return noErr;
    }
    std::string seen;
  } filter(GetWindowEventTarget(kWindowRef));
  auto run = [&](const char* text, std::string* reply) {
    EventRef e = Make(kEventClassTextInput, kEventTextInputFilterText);
    SetEventParameter(e, kEventParamTextInputSendText, typeUTF8Text, std::strlen(text), text);
    // Does not use Send, because the event must outlive the dispatch for its reply parameter to be
    // read.
    OSStatus r = SendEventToEventTarget(e, GetWindowEventTarget(kWindowRef));
    char buf[64];
    ByteCount n = 0;
    // When the handler set no reply this call fails and the caller's string keeps its earlier
    // value, which is how "none" survives the second run.
    if (GetEventParameter(e, kEventParamTextInputReplyText, typeUTF8Text, nullptr, sizeof buf, &n, buf) == noErr)
      reply->assign(buf, n);
    ReleaseEvent(e);
    return r;
  };
  std::string reply = "none";
  EXPECT_EQ(run("abc", &reply), noErr);
  EXPECT_EQ(reply, "ABC");
  reply = "none";
  EXPECT_EQ(run("keep", &reply), noErr);
  EXPECT_EQ(reply, "none");
  EXPECT_EQ(filter.seen, "keep");
}

}  // namespace
