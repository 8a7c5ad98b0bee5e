// The monitor windows on emulated TRV-8s, as the console makes them: the
// full and the mini window on the headless desktop, driven by clicks,
// drags, wheel notches and keys injected one step a tick (virtual clock),
// popups and context menus chosen while they are open; the knob, the
// readout entry, calibration, the zoom box, position sync, floating, the
// configuration sheet and the command keys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "MonitorTestSupport.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "model/VXOMixerBus.h"
#include "monitor/KDXAluminumKnob.h"
#include "monitor/KDXMonitorConfigurationUI.h"
#include "monitor/KDXMonitorControllerUI.h"
#include "monitor/VXOMiniMonitorControllerUI.h"
#include "monitor/VXOMonitorController.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/cf/CFString.h"
#include "platform/display/Display.h"

namespace {

using Where = std::function<Point()>;
// One injected input. The kind decides which fields count: a press or release uses where and
// modifiers, a move or wheel just where, a key the two codes and modifiers, a call just the
// function. The fields are filled by position in braces throughout the tests, so their order must
// stay. where is a function, so the point is worked out when the step fires, not when the list is
// built.
struct Step {
  enum Kind { kPress, kMove, kRelease, kKey, kWheel, kCall } kind;
  Where where = nullptr;
  UInt8 keyCode = 0, charCode = 0;
  EventModifiers modifiers = 0;
  std::function<void()> call = nullptr;
};
// Wraps a point known beforehand; it is captured by value, so the step may outlive the caller's
// variable.
Where Fixed(Point p) {
  return [p] { return p; };
}

// Chooses an item of the next menu that opens (0: Escape).
class Chooser {
 public:
  // The timer polls sixty times a second and must be installed before the click that opens the
  // menu, because menu tracking does not return to the test until a choice is made. It holds a raw
  // pointer to this object, which the destructor's removal of the timer keeps valid.
  explicit Chooser(MenuItemIndex item) : fItem(item) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  ~Chooser() { RemoveEventLoopTimer(fTimer); }
  // True once a menu has been seen, even if the item had no bounds and Escape was sent instead. It
  // proves that a menu opened, not that the item was chosen; the tests check the choice by its
  // effect.
  bool Opened() const { return fDone; }

 private:
  static void Fire(EventLoopTimerRef, void* self) {
    auto* c = static_cast<Chooser*>(self);
    MenuRef shown = vxo::menus::ShownMenu();
    if (shown == nullptr || c->fDone) return;
    // Set before anything is injected, so that later ticks of the repeating timer add no second
    // event while the menu is still closing.
    c->fDone = true;
    Rect r{};
    // An item without bounds takes the same way out as item 0. A menu left open would keep its
    // tracking loop, and so the test, waiting for ever.
    if (c->fItem == 0 || !vxo::menus::ItemBounds(shown, c->fItem, &r)) {
      Point mouse;
      GetGlobalMouse(&mouse);
      vxo::events::InjectEvent(EventRecord{keyDown, 0x1B, 0, mouse, 0});
      return;
    }
    // Halfway down the item and 10 pixels in from its left edge: an item from 100 to 118 gives v =
    // 109.
    const Point at{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 10)};
    // The pointer moves first, then the button goes up at the same place, so both the mouse
    // position and the event name the wanted item.
    vxo::events::SetMousePosition(at);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  MenuItemIndex fItem;
  EventLoopTimerRef fTimer = nullptr;
  bool fDone = false;
};

// Brings up the emulated boxes, a headless desktop and the two monitor windows, and turns lists of
// steps into input. Helpers such as Click, Drag and Type only build steps; Run plays them through
// a timer while it pumps the event loop. A test calls Open first, then usually Configure, and
// compares the controller with what the windows show.
class MonitorWindowsTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    // Set before the model and the desktop start, so that it already holds when the display is
    // chosen.
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    vxo::events::Reset();
    InitCommandKeyServer();
    // Set for each test, since it is a global that another test could have left off; the
    // double-click reset of the knob is tested with it on.
    gDoubleClickResets = 1;
  }
  void TearDown() override {
    // A test that stopped at a failed assertion may leave the sheet up. It is cancelled first, and
    // the pump below lets it close before its parent window is deleted.
    if (KDXMonitorControllerUI* w = FindKDXMonitorControllerUI())
      if (w->QuerySheetOpen()) vxo::carbon::SendWindowCommand(GetFrontWindowOfClass(kSheetWindowClass, true), 'not!');
    Pump(2);
    // Both pointers are still null if Open stopped early, and deleting null does nothing. The
    // windows go before the key server and before the base class takes down the model whose
    // controllers they show.
    delete full;
    delete mini;
    Pump(1);
    KDXDisposeCommandKeyServer();
    // Cleared before the model goes, so that the global does not carry a dead controller into the
    // next test.
    gCurrentTargetMC = nullptr;
    SystemModelTest::TearDown();
  }

  // Boxes first, then the two windows as start-up makes them.
  void Open(const char* boxes) {
    // A fatal assertion returns from the function it is in, not from the test. That is why this
    // call, and the tests' own calls of Open, are wrapped to stop the caller too.
    ASSERT_NO_FATAL_FAILURE(Arrive(boxes));
    mc = dynamic_cast<VXOMonitorController*>(model->GetUnit(0)->QueryMonitorController());
    ASSERT_NE(mc, nullptr);
    full = new KDXMonitorControllerUI(nullptr);
    mini = new VXOMiniMonitorControllerUI(nullptr);
    // Just the full window is shown here; the mini window exists but is not asked to appear.
    full->Show();
    Pump(1);
  }
  // Two sources and two speaker sets on the first box's outputs.
  void Configure(VXOMonitorController* c) {
    // Three stereo inputs, at indexes 0 to 2, so a selector built from them has three segments or
    // items.
    c->AddNewInputPath(KDXString("DAW"), kVXOPathStereo);
    c->AddNewInputPath(KDXString("Mix"), kVXOPathStereo);
    c->AddNewInputPath(KDXString("Phone"), kVXOPathStereo);
    c->AddNewOutputPath(KDXString("Big"), kVXOPathStereo, 1);
    // The arguments are path, channel and output: path 0 plays on outputs 2 and 3, and path 1
    // below on outputs 4 and 5.
    c->SetMonitorPathMapForIndex(0, 0, 2);
    c->SetMonitorPathMapForIndex(0, 1, 3);
    c->AddNewOutputPath(KDXString("Small"), kVXOPathStereo, 1);
    c->SetMonitorPathMapForIndex(1, 0, 4);
    c->SetMonitorPathMapForIndex(1, 1, 5);
    // Starts on path 0, so that a later switch to path 1 shows as a change.
    c->FocusNthOutputPath(0);
    Wait(0.1);
    // The paths were added on the controller directly, so the windows are refreshed here;
    // otherwise a test would click on selectors that still show the old lists.
    VXOUpdateMonitorControllerUI();
  }

  // Finds a control by its four-character signature. A missing one is reported with that signature
  // but does not stop the test, and null is returned, so the caller's next use of it may fail as
  // well.
  static ControlRef Control(TWind* w, OSType signature, SInt32 id = 0) {
    ControlID cid{signature, id};
    ControlRef c = nullptr;
    GetControlByID(w->GetWindowRef(), &cid, &c);
    EXPECT_NE(c, nullptr) << std::string(reinterpret_cast<const char*>(&signature), 4);
    return c;
  }
  // A desktop point inside a control, given as fractions of its width and height. Control bounds
  // are relative to the window's content, so the content's origin is added: content at 100,
  // control from 20 to 60 and a fraction of 0.5 give 100 + 20 + 20 = 140.
  static Point At(ControlRef c, double fh = 0.5, double fv = 0.5) {
    Rect r{}, content{};
    GetControlBounds(c, &r);
    GetWindowBounds(GetControlOwner(c), kWindowContentRgn, &content);
    return Point{SInt16(content.top + r.top + std::lround(fv * (r.bottom - r.top))),
                 SInt16(content.left + r.left + std::lround(fh * (r.right - r.left)))};
  }
  // Takes the horizontal distance first, while Point itself stores the vertical one first.
  static Point Offset(Point p, int dh, int dv) { return Point{SInt16(p.v + dv), SInt16(p.h + dh)}; }
  // A segment of a segmented view, from 1.
  static Point Segment(ControlRef c, int n) {
    // Aims at the middle of the n-th of equally wide segments: the second of three gives 1.5 / 3 =
    // 0.5 of the width, the second of two 1.5 / 2 = 0.75.
    const int count = int(HISegmentedViewGetSegmentCount(c));
    return At(c, (n - 0.5) / count);
  }
  static std::string Text(ControlRef c) {
    CFStringRef s = nullptr;
    // The string comes back with a reference that belongs to the caller, hence the release below.
    // No string reads as empty text.
    GetControlData(c, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s, nullptr);
    const std::string text = s ? vxo::cf::UTF8Of(s) : "";
    if (s) CFRelease(s);
    return text;
  }
  // Segments count from 1, as the view numbers them. The copied label is released here.
  static std::string SegmentTitle(ControlRef c, UInt32 n) {
    CFStringRef s = nullptr;
    HISegmentedViewCopySegmentLabel(c, n, &s);
    const std::string text = s ? vxo::cf::UTF8Of(s) : "";
    if (s) CFRelease(s);
    return text;
  }

  // Press and release are two steps and so fall on different ticks, which gives a tracking loop
  // time to start in between.
  static std::vector<Step> Click(Point p, EventModifiers modifiers = 0) {
    return {{Step::kPress, Fixed(p), 0, 0, modifiers}, {Step::kRelease, Fixed(p), 0, 0, modifiers}};
  }
  // A press, evenly spaced moves, and a release. The division comes last, so the final move lands
  // exactly on the end point: 18 pixels in 5 moves pass through 3, 7, 10, 14 and 18. The moves
  // carry no modifiers because those of the press stay down until the release.
  static std::vector<Step> Drag(Point from, Point to, EventModifiers modifiers = 0, int moves = 5) {
    std::vector<Step> s{{Step::kPress, Fixed(from), 0, 0, modifiers}};
    for (int i = 1; i <= moves; ++i)
      s.push_back({Step::kMove, Fixed(Point{SInt16(from.v + (to.v - from.v) * i / moves),
                                            SInt16(from.h + (to.h - from.h) * i / moves)})});
    s.push_back({Step::kRelease, Fixed(to), 0, 0, modifiers});
    return s;
  }
  // One key step for each character. The key code stays 0, so this suits text entry, where the
  // character counts; a command key needs Key with both codes.
  static std::vector<Step> Type(const std::string& text) {
    std::vector<Step> s;
    for (char ch : text) s.push_back({Step::kKey, nullptr, 0, UInt8(ch)});
    return s;
  }
  // A single key as a list of one step, so that it can stand beside Click and Drag in a call of
  // Run.
  static std::vector<Step> Key(UInt8 keyCode, UInt8 charCode, EventModifiers modifiers) {
    return {{Step::kKey, nullptr, keyCode, charCode, modifiers}};
  }

  // Runs the steps one a tick through the window manager, as the event
  // loop does; a modal loop of the steps takes them itself.
  void Run(const std::vector<std::vector<Step>>& parts) {
    fSteps.clear();
    // The groups are joined into one list; the next group follows one tick after the last step of
    // the one before, which is what makes two clicks a double click.
    for (auto& p : parts) fSteps.insert(fSteps.end(), p.begin(), p.end());
    fNext = 0;
    CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 1e9, 1e9, 0, 0, StepTimer, &context);
    // The timer was created with a date and an interval of 1e9 seconds, far out of reach, so it
    // fires by this virtual-clock time alone. StepTimer sets the next one at each firing.
    vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
    // In the common modes, so that the timer can also fire inside a nested loop that runs in one
    // of them, such as a menu or a drag.
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
    EventRecord e;
    // Ends when the last step has been taken from the list, not when its events have been handled;
    // the pump at the end sees to those.
    while (fNext < fSteps.size())
      if (WaitNextEvent(everyEvent, &e, 1, nullptr)) gWindowServer.HandleEvent(e);
    // The timer's context points at this fixture, so the timer is stopped before the reference is
    // given up.
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    Pump(3);
  }
  // Handles what is already queued without waiting, then waits up to one tick for each turn. The
  // limit of 1000 keeps events that cause new events from holding the test for ever.
  static void Pump(int turns) {
    EventRecord e;
    for (int i = 0; i < 1000 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
    for (int i = 0; i < turns; ++i)
      if (WaitNextEvent(everyEvent, &e, 1, nullptr)) gWindowServer.HandleEvent(e);
  }
  // A wheel notch over a point.
  void WheelAt(Point p, int delta) {
    // A step has no field for the wheel's distance, so it travels through the fixture. All wheel
    // steps of one Run therefore share the same delta.
    fWheelDelta = delta;
    Run({{{Step::kWheel, Fixed(p)}}});
  }

  // The share of the rectangle's pixels (desktop) that are close to the colour.
  static double Share(const Rect& r, UInt32 rgb, int tolerance = 40) {
    int width = 0, height = 0, stride = 0;
    const UInt32* pixels = vxo::display::ComposeDesktop(&width, &height, &stride);
    int n = 0, near = 0;
    for (int v = std::max<int>(r.top, 0); v < r.bottom && v < height; ++v)
      for (int h = std::max<int>(r.left, 0); h < r.right && h < width; ++h) {
        const UInt32 p = pixels[size_t(v) * size_t(stride / 4) + size_t(h)];
        ++n;
        near += std::abs(int((p >> 16) & 0xFF) - int((rgb >> 16) & 0xFF)) < tolerance &&
                std::abs(int((p >> 8) & 0xFF) - int((rgb >> 8) & 0xFF)) < tolerance &&
                std::abs(int(p & 0xFF) - int(rgb & 0xFF)) < tolerance;
      }
    return n == 0 ? 0 : double(near) / n;
  }

  // The controller belongs to the model and is never deleted here. The two windows belong to the
  // fixture, so a test that deletes one must store its replacement, as the zoom test does.
  VXOMonitorController* mc = nullptr;
  KDXMonitorControllerUI* full = nullptr;
  VXOMiniMonitorControllerUI* mini = nullptr;
  // Read when a wheel step fires; positive turns the knob up.
  int fWheelDelta = 1;

 private:
  // Plays one step for each tick, called by the timer that Run sets up.
  static void StepTimer(CFRunLoopTimerRef timer, void* info) {
    auto* self = static_cast<MonitorWindowsTest*>(info);
    // Set again before the step runs. A step may enter a modal loop and not return for a while, as
    // the one that sends 'ADDS' does, and the following steps have to fire inside that loop to end
    // it.
    vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
    if (self->fNext >= self->fSteps.size()) return;
    // The step is copied and the index moved on before it is carried out, so that a firing nested
    // within this step takes the next one and does not repeat it.
    const Step s = self->fSteps[self->fNext++];
    switch (s.kind) {
      case Step::kPress:
        // Held in the global state as well as in the event, for code that asks for the modifiers
        // during a drag; the release clears them again.
        vxo::events::SetModifiers(s.modifiers);
        vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, s.where(), s.modifiers});
        break;
      // Changes the position alone and injects no event of its own.
      case Step::kMove: vxo::events::SetMousePosition(s.where()); break;
      case Step::kRelease:
        vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, s.where(), s.modifiers});
        vxo::events::SetModifiers(0);
        break;
      case Step::kKey: {
        // The key code fills the second byte and the character the lowest: key 0x14 with '3'
        // (0x33) makes 0x1433.
        const unsigned long message = (unsigned long)(s.keyCode) << 8 | s.charCode;
        vxo::events::InjectEvent(EventRecord{keyDown, message, 0, Point{0, 0}, s.modifiers});
        vxo::events::InjectEvent(EventRecord{keyUp, message, 0, Point{0, 0}, s.modifiers});
        break;
      }
      case Step::kWheel: {
        // As the display's wheel arrives: to the control under the mouse.
        const Point where = s.where();
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, kEventAttributeUserEvent, &e);
        // Axis 1 is the vertical wheel.
        UInt16 axis = 1;
        SInt32 delta = self->fWheelDelta;
        UInt32 mods = 0;
        HIPoint at{float(where.h), float(where.v)};
        SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof at, &at);
        SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
        SetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta);
        SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
        WindowRef w = nullptr;
        FindWindow(where, &w);
        Rect content{};
        GetWindowBounds(w, kWindowContentRgn, &content);
        // The lookup wants a point relative to the window's content, so the content's origin is
        // subtracted from the desktop point.
        ControlRef c = FindControlUnderMouse(Point{SInt16(where.v - content.top), SInt16(where.h - content.left)}, w,
                                             nullptr);
        // Sent straight to the target and not queued, so the notch is handled within this tick.
        // Where no control lies under the mouse, the window gets it.
        SendEventToEventTarget(e, c ? GetControlEventTarget(c) : GetWindowEventTarget(w));
        ReleaseEvent(e);
        break;
      }
      case Step::kCall: s.call(); break;
    }
  }

  // Filled by Run and consumed by StepTimer. fNext is the index of the next step to play, and
  // reaching the size of the list ends Run's loop.
  std::vector<Step> fSteps;
  size_t fNext = 0;
};

// ---- the knob

TEST_F(MonitorWindowsTest, TheKnobQuantisesDownClampsAndReportsOnlyChanges) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  KDXAluminumKnob* knob = full->QueryKnob();
  EXPECT_EQ(KDXAluminumKnob::QueryNumberOfImages(), 61);
  // Static because the callback is a lambda without captures and can still reach it. It would keep
  // its contents if the test ran twice in one process, hence the clear.
  static std::vector<double> reported;
  reported.clear();
  knob->fCallback = [](long, double v) { reported.push_back(v); };
  struct Case {
    double set, shown;
  } cases[] = {{0.74, 0.5}, {-0.74, -1.0}, {-200, -96}, {200, 30}, {-12.3, -12.5}};
  // The step is 0.5 dB and rounding goes towards minus infinity, not towards zero: -0.74 / 0.5 =
  // -1.48 goes down to -2 steps, so -1.0, and -12.3 goes to -12.5. The ends are -96 and 30.
  for (const Case& c : cases) {
    knob->SetValue(c.set, 1);
    EXPECT_DOUBLE_EQ(knob->QueryValue(), c.shown) << c.set;
    EXPECT_EQ(Text(Control(full, 'RPTR')), [&] {
      char t[32];
      std::snprintf(t, sizeof t, "%.1f", c.shown);
      return std::string(t);
    }());
  }
  // Each of the five cases changes the shown value, so there is one report for each.
  EXPECT_EQ(reported.size(), std::size(cases));
  knob->SetValue(-12.5, 1);  // the value shown: nothing
  EXPECT_EQ(reported.size(), std::size(cases));
  // A lower maximum lowers the value and reports it; the same maximum does nothing.
  knob->SetValue(10, 0);
  reported.clear();
  // The value was 10, so it drops to 6 and is reported once. The second call changes nothing and
  // must not add a report.
  knob->SetMax(6);
  EXPECT_EQ(knob->QueryValue(), 6);
  knob->SetMax(6);
  EXPECT_EQ(reported, (std::vector<double>{6}));
  // The value sits at the new maximum, so the last of the 61 pictures, numbered from 0, is shown.
  EXPECT_EQ(knob->QueryFrame(), 60);
  // A range calibrated down to nothing holds the minimum at position 0.
  knob->SetMax(-100);
  EXPECT_EQ(knob->QueryValue(), -96);
  EXPECT_EQ(knob->QueryPosition(), 0);
  // Asking for 0.5 moves nothing on an empty range: value, position and picture all stay at the
  // bottom.
  knob->SetControlValue(0.5, 1);
  EXPECT_EQ(knob->QueryValue(), -96);
  EXPECT_EQ(knob->QueryPosition(), 0);
  EXPECT_EQ(knob->QueryFrame(), 0);
}

TEST_F(MonitorWindowsTest, TheKnobFollowsDragsWheelAndResetClicks) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  Configure(mc);
  KDXAluminumKnob* knob = full->QueryKnob();
  // Replaces whatever maximum the current path gave the knob, so that the distances below can be
  // calculated: 126 / 400 = 0.315 dB a pixel.
  knob->SetMax(30);  // the full range: 126 dB over 400 pixels
  ControlRef k = Control(full, 'KNOB');
  const Point centre = At(k);
  struct Case {
    EventModifiers modifiers;
    // From -96, 100 pixels add 31.5 dB and give -64.5. With Command held the same drag moves about
    // a fifth as far, and rounding down gives -90.
    double expected;
  } drags[] = {{0, -64.5}, {cmdKey, -90.0}};
  for (const Case& c : drags) {
    knob->SetValue(-96, 1);
    // Without the pause this press could pair with that of the previous case and reset the knob
    // instead of dragging it.
    Pump(40);  // past the double-click time
    Run({Drag(centre, Offset(centre, 100, 0), c.modifiers)});
    EXPECT_DOUBLE_EQ(knob->QueryValue(), c.expected);
    // The knob's range was widened by hand, but the controller still stops at the maximum gain of
    // its current path, so the two may differ.
    EXPECT_DOUBLE_EQ(mc->QueryGlobalVolume(), std::min(c.expected, mc->QueryCurrentOutputPathMaxGain()));
  }
  // Option: back to the default, no tracking.
  Pump(40);
  // A tracked drag of 60 pixels would have added 18.9 dB; 0 shows that the press alone decided.
  Run({Drag(centre, Offset(centre, 60, 0), optionKey)});
  EXPECT_DOUBLE_EQ(knob->QueryValue(), 0);
  // A second click 5 pixels away is an ordinary click, so a drag.
  knob->SetValue(-20, 1);
  Pump(40);
  // The presses are close enough in time for a double click but not in place. 40 pixels are 12.6
  // dB, so the knob ends near -7.4, and the tolerance of 0.5 allows for the rounding down.
  Run({Click(centre), Drag(Offset(centre, 5, 0), Offset(centre, 45, 0))});
  EXPECT_NEAR(knob->QueryValue(), -20 + 40 * 0.315, 0.5);
  // A double click resets.
  Pump(40);
  Run({Click(centre), Click(centre)});
  EXPECT_DOUBLE_EQ(knob->QueryValue(), 0);
  // A wheel notch is one step; with 'scWl' on, the wheel is left alone.
  WheelAt(centre, 1);
  EXPECT_DOUBLE_EQ(knob->QueryValue(), 0.5);
  WheelAt(centre, -1);
  EXPECT_DOUBLE_EQ(knob->QueryValue(), 0);
  // No refresh follows, so the preference has to take effect at the very next notch.
  UpdatePreference('scWl', SInt32(1), 'ena ');
  WheelAt(centre, 1);
  EXPECT_DOUBLE_EQ(knob->QueryValue(), 0);
}

// ---- the full window

TEST_F(MonitorWindowsTest, TheFullWindowShowsAndDrivesItsController) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  // Before the controller has paths, and with none.
  EXPECT_EQ(SegmentTitle(Control(full, 'MSRS'), 1), "No Input Paths Defined");
  EXPECT_FALSE(IsControlEnabled(Control(full, 'MSRS')));
  EXPECT_EQ(SegmentTitle(Control(full, 'MPSL'), 1), "No Monitor Outputs Defined");
  // Opening the full window is enough to make its controller the target of the remotes.
  EXPECT_EQ(gCurrentTargetMC, mc);
  Configure(mc);
  ControlRef sources = Control(full, 'MSRS'), paths = Control(full, 'MPSL');
  ASSERT_EQ(HISegmentedViewGetSegmentCount(sources), 3u);
  EXPECT_EQ(SegmentTitle(sources, 2), "Mix");
  ASSERT_EQ(HISegmentedViewGetSegmentCount(paths), 2u);
  // Segments count from 1 and paths from 0, so the second segment of each selector picks index 1.
  Run({Click(Segment(sources, 2)), Click(Segment(paths, 2))});
  EXPECT_EQ(mc->QueryCurrentInputPath(), 1);
  EXPECT_EQ(mc->QueryCurrentOutputPath(), 1);

  // Lock disables the knob, not dim; source override the source selector.
  Run({Click(At(Control(full, 'LOCK')))});
  EXPECT_TRUE(mc->QueryMonitorLock());
  EXPECT_FALSE(IsControlEnabled(Control(full, 'KNOB')));
  EXPECT_TRUE(IsControlEnabled(Control(full, 'DIM ')));
  // The disabled knob is drawn half transparent.
  EXPECT_DOUBLE_EQ(HIImageViewGetAlpha(Control(full, 'KNOB')), 0.5);
  // The second click on 'LOCK' releases it. Override and mute are then both on, which shows that
  // the override disables the source selector while the knob stays usable.
  Run({Click(At(Control(full, 'LOCK'))), Click(At(Control(full, 'SRCO'))), Click(At(Control(full, 'MUTE')))});
  EXPECT_TRUE(IsControlEnabled(Control(full, 'KNOB')));
  EXPECT_TRUE(mc->QuerySourceOverride());
  EXPECT_FALSE(IsControlEnabled(sources));
  EXPECT_TRUE(mc->QueryMonitorMute());
  Run({Click(At(Control(full, 'SRCO')))});
  EXPECT_TRUE(IsControlEnabled(sources));

  // The readout takes typed values: the step rounds down, letters are
  // ignored, the path's maximum bounds them.
  struct Entry {
    const char* typed;
    double dB;
  } entries[] = {{"-12.3", -12.5}, {"-6k", -6}, {"99", mc->QueryCurrentOutputPathMaxGain()}};
  for (const Entry& e : entries) {
    // Eight backspaces are more than the longest readout needs, since "-96.0" has five characters.
    // Return then commits the typed text.
    std::vector<Step> clear(8, Step{Step::kKey, nullptr, 0x33, 0x08});
    Run({Click(At(Control(full, 'RPTR'))), clear, Type(e.typed), Key(0x24, '\r', 0)});
    EXPECT_DOUBLE_EQ(mc->QueryGlobalVolume(), e.dB) << e.typed;
  }

  // Calibration from the knob's context menu keeps the speakers' level.
  full->QueryKnob()->SetValue(-20, 1);
  VXOMonitorPath* path = mc->QueryNthMonitorPathObject(mc->QueryCurrentOutputPath());
  {
    // In scope before the click, so that its timer is already running when the menu opens.
    Chooser choose(1);
    // Makes the injected press a context click. It is global, so it must be turned off again or
    // the next clicks would open the menu too.
    vxo::events::SetSecondaryButton(true);
    Run({Click(At(Control(full, 'KNOB')))});
    vxo::events::SetSecondaryButton(false);
    ASSERT_TRUE(choose.Opened());
  }
  // What the speakers play is path gain plus volume. The first item moves the -20 dB into the
  // path: -20 + 0 is the same level as 0 + -20 before.
  EXPECT_DOUBLE_EQ(path->QueryPathGain(), -20);
  EXPECT_DOUBLE_EQ(full->QueryKnob()->QueryValue(), 0);
  EXPECT_DOUBLE_EQ(mc->QueryGlobalVolume(), 0);
  {
    Chooser choose(2);
    vxo::events::SetSecondaryButton(true);
    Run({Click(At(Control(full, 'KNOB')))});
    vxo::events::SetSecondaryButton(false);
    ASSERT_TRUE(choose.Opened());
  }
  // The second item undoes it: the path returns to 0 and the volume takes the -20 dB back, so the
  // sum stays the same.
  EXPECT_DOUBLE_EQ(path->QueryPathGain(), 0);
  EXPECT_DOUBLE_EQ(mc->QueryGlobalVolume(), -20);

  // A front-panel change shows without being sent back.
  static int sent = 0;
  sent = 0;
  // Takes the place of the knob's own callback, so that what the refresh causes is counted here
  // and nowhere else.
  full->QueryKnob()->fCallback = [](long, double) { ++sent; };
  mc->ReportExternalGlobalVolume(-30);
  VXOUpdateMonitorControllerUI();
  EXPECT_DOUBLE_EQ(full->QueryKnob()->QueryValue(), -30);
  EXPECT_EQ(Text(Control(full, 'RPTR')), "-30.0");
  EXPECT_EQ(sent, 0);
}

TEST_F(MonitorWindowsTest, TheBoxPopupPicksTheControllerAndTheRemotesFollow) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1,TRV-8:2"));
  auto* second = dynamic_cast<VXOMonitorController*>(model->GetUnit(1)->QueryMonitorController());
  second->AddNewInputPath(KDXString("Other"), kVXOPathStereo);
  second->SetGlobalVolume(-40);
  // Made after the second box was set up, so that it counts just what the choice in the popup
  // sends.
  monitortest::Remotes remotes;
  // The popup's menu opens over its item: one item's height down is the next.
  const Point boxes = At(Control(full, 'BOXS'));
  Run({Drag(boxes, Offset(boxes, 0, 18))});
  EXPECT_EQ(full->QueryController(), second);
  EXPECT_EQ(gCurrentTargetMC, second);
  // Exactly one message of each kind: the remotes are brought up to date on the switch, without
  // repeats.
  EXPECT_EQ(remotes.Count("volume"), 1u);
  EXPECT_EQ(remotes.Count("room mute"), 1u);
  EXPECT_EQ(SegmentTitle(Control(full, 'MSRS'), 1), "Other");
  // A controller going away is dropped, and the remotes' target with it.
  VXONotifyMonitorControllerUI_MCDeleted(second);
  EXPECT_EQ(full->QueryController(), nullptr);
  EXPECT_EQ(gCurrentTargetMC, nullptr);
}

TEST_F(MonitorWindowsTest, OnlySpeakerSetsAreOfferedInListOrder) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  // The last argument is the kind of output path, and just kind 1 is offered. "Big" and "Small"
  // are paths 1 and 3 of the controller but segments 1 and 2 of the selector.
  mc->AddNewOutputPath(KDXString("Cue"), kVXOPathStereo, 0);
  mc->AddNewOutputPath(KDXString("Big"), kVXOPathStereo, 1);
  mc->AddNewOutputPath(KDXString("Phones"), kVXOPathStereo, 2);
  mc->AddNewOutputPath(KDXString("Small"), kVXOPathStereo, 1);
  VXOUpdateMonitorControllerUI();
  ControlRef paths = Control(full, 'MPSL');
  ASSERT_EQ(HISegmentedViewGetSegmentCount(paths), 2u);
  EXPECT_EQ(SegmentTitle(paths, 1), "Big");
  EXPECT_EQ(SegmentTitle(paths, 2), "Small");
  Run({Click(Segment(paths, 2))});
  // Segment 2 must be mapped back to path 3; using its own position would choose "Big" or the
  // headphones.
  EXPECT_EQ(mc->QueryCurrentOutputPath(), 3);
  // The mini window's popup and the keys map alike.
  mini->SelectNthMonitorOutput(0);
  EXPECT_EQ(mc->QueryCurrentOutputPath(), 1);
}

// ---- zoom, position, floating, persistence

TEST_F(MonitorWindowsTest, ZoomSwapsTheWindowsAndPositionsFollowOnce) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  Rect zoom{};
  GetWindowBounds(full->GetWindowRef(), kWindowZoomBoxRgn, &zoom);
  const Point zoomAt{SInt16((zoom.top + zoom.bottom) / 2), SInt16((zoom.left + zoom.right) / 2)};
  KDXRect before;
  full->QueryWindowPhysicalBounds(before);
  Run({Click(zoomAt)});
  EXPECT_FALSE(full->IsVisible());
  EXPECT_TRUE(mini->IsVisible());
  // Starting from -1, with -1 as the default, tells a stored 0 from a preference that was never
  // written.
  SInt32 useFull = -1;
  QueryPreferenceDefault('MONA', useFull, -1, 'useO');
  EXPECT_EQ(useFull, 0);
  KDXRect after;
  full->QueryWindowPhysicalBounds(after);
  EXPECT_EQ(after.right - after.left, before.right - before.left) << "no standard zoom";
  // Moving the mini window moves the full one to its corner; its own size stays.
  KDXRect m;
  mini->QueryWindowPhysicalBounds(m);
  const long miniWidth = m.right - m.left;
  // KDXRect takes top, left, right, bottom: the top left corner goes to 300 down and 200 across,
  // and the size is kept.
  mini->SetWindowBounds(KDXRect(300, 200, 200 + miniWidth, 300 + (m.bottom - m.top)), 0);
  // Called by hand, since the bounds were set by code here and not by dragging the window.
  mini->PositionChanged();
  full->QueryWindowPhysicalBounds(after);
  EXPECT_EQ(after.top, 300);
  EXPECT_EQ(after.left, 200);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  // Float on: the utility class; off: the floating class, still shown.
  Run({Click(At(Control(mini, 'FLOT')))});
  WindowClass cls = 0;
  GetWindowClass(mini->GetWindowRef(), &cls);
  EXPECT_EQ(cls, kUtilityWindowClass);
  HIWindowAvailability availability = 0;
  HIWindowGetAvailability(mini->GetWindowRef(), &availability);
  EXPECT_EQ(availability, kHIWindowVisibleInAllSpaces);
  Run({Click(At(Control(mini, 'FLOT')))});
  GetWindowClass(mini->GetWindowRef(), &cls);
  EXPECT_EQ(cls, kFloatingWindowClass);
  EXPECT_TRUE(mini->IsVisible());
  // Back to the full window; the close box hides it and remembers.
  GetWindowBounds(mini->GetWindowRef(), kWindowZoomBoxRgn, &zoom);
  Run({Click(Point{SInt16((zoom.top + zoom.bottom) / 2), SInt16((zoom.left + zoom.right) / 2)})});
  EXPECT_TRUE(full->IsVisible());
  Rect close{};
  GetWindowBounds(full->GetWindowRef(), kWindowCloseBoxRgn, &close);
  Run({Click(Point{SInt16((close.top + close.bottom) / 2), SInt16((close.left + close.right) / 2)})});
  EXPECT_FALSE(full->IsVisible());
  SInt32 visible = -1;
  QueryPreferenceDefault('MONC', visible, -1, 'visa');
  EXPECT_EQ(visible, 0);
  // A new full window takes the stored place and visibility.
  full->Show();
  full->SetWindowBounds(KDXRect(120, 140, 140 + (before.right - before.left), 120 + (before.bottom - before.top)), 0);
  full->PositionChanged();
  delete full;
  // The new window replaces the deleted one in the fixture, so TearDown deletes this one.
  full = new KDXMonitorControllerUI(nullptr);
  KDXRect again;
  full->QueryWindowPhysicalBounds(again);
  EXPECT_EQ(again.top, 120);
  EXPECT_EQ(again.left, 140);
  EXPECT_TRUE(full->IsVisible());
}

TEST_F(MonitorWindowsTest, TheMiniWindowWithoutAUnitOffersNothing) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  Configure(mc);
  EXPECT_EQ(mini->QueryController(), mc);
  // A box index past the units: no controller.
  ControlRef boxes = Control(mini, 'BOXS');
  // The maximum is raised first, since a control holds its value within its range and 3 would
  // otherwise be cut back.
  SetControl32BitMaximum(boxes, 3);
  SetControl32BitValue(boxes, 3);
  // Setting the value by code is not a choice by the user, so the window is told to read the popup
  // again.
  mini->UpdateBoxSelection();
  EXPECT_EQ(mini->QueryController(), nullptr);
  for (OSType popup : {'MSRS', 'MPSL'}) EXPECT_FALSE(IsControlEnabled(Control(mini, popup)));
  KDXString item;
  // A second wrapper around the popup already in the window, used here just to read its current
  // text.
  KDXNibPopupControl sourcesPopup(mini, 'MSRS', 0);
  sourcesPopup.GetCurrentItem(item);
  EXPECT_STREQ(item.GetStorage(), "No Sources");
}

// ---- the sheet

TEST_F(MonitorWindowsTest, TheSheetEditsACopyThatOKAssigns) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  // Four stereo paths and then one 7.1 path, which therefore has index 4 and row 5.
  for (const char* n : {"P1", "P2", "P3", "P4"}) mc->AddNewOutputPath(KDXString(n), kVXOPathStereo, 1);
  mc->AddNewOutputPath(KDXString("Room"), kVXOPath71, 1);
  VXOUpdateMonitorControllerUI();
  vxo::carbon::SendWindowCommand(full->GetWindowRef(), 'CONF');
  Pump(2);
  ASSERT_TRUE(full->QuerySheetOpen());
  auto* sheet = dynamic_cast<KDXMonitorConfigurationUI*>(
      gWindowServer.FindWindowFromWindowRef(GetFrontWindowOfClass(kSheetWindowClass, true)));
  ASSERT_NE(sheet, nullptr);
  ControlRef list = Control(sheet, 'MONP');
  // The 7.1 path's channels, by their names.
  sheet->QueryMonitorModel()->OpenContainer(4);
  std::vector<std::string> names;
  for (DataBrowserItemID ch = 1; ch <= 8; ++ch)
    names.push_back(vxo::carbon::AskDataBrowserItemData(list, 5 * 65536 + ch, 'WIDT').text);
  EXPECT_EQ(names, (std::vector<std::string>{" Left", " Lc", " Center", " Rc", " Right", " Ls", " Rs", " LFE"}));
  // Channels below 20 have no output-type popup.
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(list, 5 * 65536 + 1, 'OUTT').status,
            errDataBrowserPropertyNotSupported);
  // Closed again, so that the moves and deletions below deal with path rows alone.
  sheet->QueryMonitorModel()->CloseContainer(4);
  // Rows 2 and 3 up: 2, 3, 1, 4 with rows 1 and 2 selected.
  const DataBrowserItemID moving[] = {2, 3};
  // Items 2 and 3 are "P2" and "P3". They move as a block above "P1" and keep their own order, and
  // the selection has to follow them to rows 1 and 2.
  SetDataBrowserSelectedItems(list, 2, moving, kDataBrowserItemsAssign);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'MMUP');
  VXOMonitorController* copy = sheet->QueryWorkingCopy();
  std::vector<std::string> order;
  for (long i = 0; i < 4; ++i) order.push_back(copy->QueryNthMonitorPathObject(i)->QueryName().GetStorage());
  EXPECT_EQ(order, (std::vector<std::string>{"P2", "P3", "P1", "P4"}));
  EXPECT_TRUE(IsDataBrowserItemSelected(list, 1));
  EXPECT_TRUE(IsDataBrowserItemSelected(list, 2));
  EXPECT_FALSE(IsDataBrowserItemSelected(list, 3));
  // Rows 2 and 4 deleted: the first and third remain.
  const DataBrowserItemID deleting[] = {2, 4};
  // After the move, rows 2 and 4 are "P3" and "P4". Removing row 2 shifts the rows behind it, so
  // row 4 must still mean "P4" and not "Room", which has to survive as the third path.
  SetDataBrowserSelectedItems(list, 2, deleting, kDataBrowserItemsAssign);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'DELP');
  ASSERT_EQ(copy->QueryNumberOfOutputPaths(), 3);
  EXPECT_STREQ(copy->QueryNthMonitorPathObject(0)->QueryName().GetStorage(), "P2");
  EXPECT_STREQ(copy->QueryNthMonitorPathObject(1)->QueryName().GetStorage(), "P1");
  EXPECT_EQ(mc->QueryNumberOfOutputPaths(), 5) << "the controller waits for OK";
  // Switch-sends off disables its companion; OK stores the options.
  Run({Click(At(Control(sheet, 'SWSD'), 0.05))});
  EXPECT_FALSE(IsControlEnabled(Control(sheet, 'OPSW')));
  Run({Click(At(Control(sheet, 'ENAT'), 0.05))});
  EXPECT_TRUE(IsControlEnabled(Control(sheet, 'TALK')));
  // Commands are four characters long, so this one is padded with two blanks.
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'ok  ');
  Pump(3);
  EXPECT_FALSE(full->QuerySheetOpen());
  EXPECT_EQ(mc->QueryNumberOfOutputPaths(), 3);
  SInt32 switches = -1;
  QueryPreferenceDefault('MONC', switches, -1, 'SWSD');
  EXPECT_EQ(switches, 0);
  EXPECT_FALSE(gMonitorControllerSwitchesSends);
  // "P2", "P1" and "Room" are left. No refresh is called here; OK must have brought the full
  // window up to date.
  EXPECT_EQ(HISegmentedViewGetSegmentCount(Control(full, 'MPSL')), 3u);
}

// A floating full window leaves the floating layer for its sheet and stays
// out of it, behind its sheet, through refreshes while the sheet is up; the
// sheet's end gives the float back.
TEST_F(MonitorWindowsTest, AFloatingFullWindowStaysBehindItsSheetUntilTheSheetEnds) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  Configure(mc);
  auto windowClass = [&] {
    WindowClass cls = 0;
    GetWindowClass(full->GetWindowRef(), &cls);
    return cls;
  };
  Run({Click(At(Control(full, 'FLOT')))});
  ASSERT_EQ(windowClass(), kUtilityWindowClass);
  vxo::carbon::SendWindowCommand(full->GetWindowRef(), 'CONF');
  Pump(2);
  ASSERT_TRUE(full->QuerySheetOpen());
  // Which class the window takes is left open. What counts is that it is not the floating one and
  // that the refresh below does not change it.
  const WindowClass withSheet = windowClass();
  EXPECT_NE(withSheet, kUtilityWindowClass);
  VXOUpdateMonitorControllerUI();
  Pump(2);
  EXPECT_TRUE(full->QuerySheetOpen()) << "a refresh closed the sheet's flag";
  EXPECT_EQ(windowClass(), withSheet) << "a refresh floated the window over its sheet";
  // While the sheet is up the button shows the float as off, but the stored preference below stays
  // on; the two must not be mixed up.
  EXPECT_EQ(GetControl32BitValue(Control(full, 'FLOT')), 0);
  SInt32 stored = 0;
  QueryPreferenceDefault(kMonitorPrefsKey, stored, 0, kMonitorFloatSubKey);
  EXPECT_EQ(stored, 1) << "the sheet's hold stored the float off (a quit now would lose it)";
  // Brought forward (as a modal dialog's end does), the window keeps its
  // sheet in front of it.
  WindowRef sheet = GetFrontWindowOfClass(kSheetWindowClass, true);
  SelectWindow(full->GetWindowRef());
  WindowRef first = FrontWindow();
  while (first != nullptr && first != sheet && first != full->GetWindowRef()) first = GetNextWindow(first);
  EXPECT_EQ(first, sheet) << "the window covers its sheet";
  vxo::carbon::SendWindowCommand(sheet, 'not!');
  // The float comes back after the sheet has closed, so the loop gets a few turns before the class
  // is checked.
  Pump(3);
  EXPECT_FALSE(full->QuerySheetOpen());
  EXPECT_EQ(windowClass(), kUtilityWindowClass);
  EXPECT_EQ(GetControl32BitValue(Control(full, 'FLOT')), 1);
}

// The browser asks the sheet's rows what may be selected and edited, by
// clicks as by calls: a source's channel rows are not selectable, a
// monitor path's are; only 'NAME' and 'OFFS' are edited.
TEST_F(MonitorWindowsTest, TheSheetsRowsTellTheBrowserWhatMayBeSelectedAndEdited) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  Configure(mc);
  vxo::carbon::SendWindowCommand(full->GetWindowRef(), 'CONF');
  Pump(2);
  auto* sheet = dynamic_cast<KDXMonitorConfigurationUI*>(
      gWindowServer.FindWindowFromWindowRef(GetFrontWindowOfClass(kSheetWindowClass, true)));
  ASSERT_NE(sheet, nullptr);
  ControlRef sources = Control(sheet, 'MONS'), outputs = Control(sheet, 'MONP');
  // Channel rows can be clicked or edited only while their path is open, so the first path is
  // opened in both lists.
  sheet->QuerySourceModel()->OpenContainer(0);
  sheet->QueryMonitorModel()->OpenContainer(0);
  // Row 1 is the first path; 65536 + 1 is the first channel below it.
  constexpr DataBrowserItemID kPath = 1, kChannel = 65536 + 1;

  // A click on a row selects it only where the row allows it.
  const struct {
    ControlRef list;
    DataBrowserItemID row;
    bool selected;
  } clicks[] = {{sources, kPath, true}, {sources, kChannel, false}, {outputs, kChannel, true}, {outputs, kPath, true}};
  for (const auto& c : clicks) {
    // Cleared before each click, so that a row selected earlier cannot pass for the result of this
    // one.
    SetDataBrowserSelectedItems(c.list, 0, nullptr, kDataBrowserItemsAssign);
    Rect cell{};
    ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(c.list, c.row, 'WIDT', &cell)) << c.row;
    KDXRect content;
    sheet->QueryWindowPhysicalBounds(content);
    // Cell bounds are relative to the window's content. 4 pixels in from the left keeps the click
    // inside the cell.
    Run({Click(Point{SInt16(content.top + (cell.top + cell.bottom) / 2), SInt16(content.left + cell.left + 4)})});
    EXPECT_EQ(bool(IsDataBrowserItemSelected(c.list, c.row)), c.selected) << (c.list == sources) << " " << c.row;
    // Asked by a call, the same answer.
    SetDataBrowserSelectedItems(c.list, 0, nullptr, kDataBrowserItemsAssign);
    // Selecting by call has to obey the same rule as the click; a forbidden row is left out and
    // not forced in.
    SetDataBrowserSelectedItems(c.list, 1, &c.row, kDataBrowserItemsAdd);
    EXPECT_EQ(bool(IsDataBrowserItemSelected(c.list, c.row)), c.selected) << (c.list == sources) << " " << c.row;
  }

  // Editing starts only in the editable columns.
  const struct {
    ControlRef list;
    DataBrowserItemID row;
    DataBrowserPropertyID column;
    bool edits;
  } edits[] = {{sources, kPath, 'NAME', true},    {sources, kPath, 'WIDT', false}, {outputs, kChannel, 'OFFS', true},
               {outputs, kChannel, 'CHAN', false}, {outputs, kChannel, 'OUTT', false}};
  for (const auto& e : edits) {
    // Ends any edit still open from the previous case, so that the item read back below belongs to
    // this one.
    SetDataBrowserEditItem(e.list, kDataBrowserNoItem, 0);
    EXPECT_EQ(SetDataBrowserEditItem(e.list, e.row, e.column), e.edits ? OSStatus(noErr) : OSStatus(errDataBrowserPropertyNotSupported));
    DataBrowserItemID item = 0;
    DataBrowserPropertyID column = 0;
    GetDataBrowserEditItem(e.list, &item, &column);
    // A refused edit must leave no item open, besides returning the error.
    EXPECT_EQ(item, e.edits ? e.row : kDataBrowserNoItem) << e.row;
  }
  // The sheet is closed in TearDown, so no edit is left open for it.
  SetDataBrowserEditItem(outputs, kDataBrowserNoItem, 0);
}

TEST_F(MonitorWindowsTest, CancelAndCancelledAddsChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  mc->AddNewInputPath(KDXString("DAW"), kVXOPathStereo);
  VXOUpdateMonitorControllerUI();
  vxo::carbon::SendWindowCommand(full->GetWindowRef(), 'CONF');
  Pump(2);
  auto* sheet = dynamic_cast<KDXMonitorConfigurationUI*>(
      gWindowServer.FindWindowFromWindowRef(GetFrontWindowOfClass(kSheetWindowClass, true)));
  ASSERT_NE(sheet, nullptr);
  // The zoom box does nothing while the sheet is up.
  Rect zoom{};
  GetWindowBounds(full->GetWindowRef(), kWindowZoomBoxRgn, &zoom);
  Run({Click(Point{SInt16((zoom.top + zoom.bottom) / 2), SInt16((zoom.left + zoom.right) / 2)})});
  EXPECT_TRUE(full->IsVisible());
  EXPECT_FALSE(mini->IsVisible());
  // The add dialog runs its own loop; Escape cancels it.
  WindowRef sheetWindow = sheet->GetWindowRef();
  // The command does not return until the dialog is closed. It is therefore sent from within a
  // step, and the later steps type "Extra" and press Escape from inside the dialog's own loop.
  Run({{{Step::kCall, nullptr, 0, 0, 0, [sheetWindow] { vxo::carbon::SendWindowCommand(sheetWindow, 'ADDS'); }}},
       Type("Extra"), Key(0x35, 0x1B, 0)});
  EXPECT_EQ(sheet->QueryWorkingCopy()->QueryNumberOfInputPaths(), 1);
  // Whatever this removes is removed from the sheet's working copy, which the cancel after it
  // throws away; the controller keeps its one input.
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'DELS');
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'not!');
  Pump(3);
  EXPECT_EQ(mc->QueryNumberOfInputPaths(), 1);
  EXPECT_FALSE(full->QuerySheetOpen());
}

// ---- the keys

TEST_F(MonitorWindowsTest, CommandKeysActOnTheWindowInView) {
  ASSERT_NO_FATAL_FAILURE(Open("TRV-8:1"));
  Configure(mc);
  const EventModifiers all = cmdKey | optionKey | controlKey;
  // Key 3 picks the third source, index 2, while the selector's own value counts from 1 and shows
  // 3.
  Run({Key(0x14, '3', all)});  // Control-Option-Command-3
  EXPECT_EQ(mc->QueryCurrentInputPath(), 2);
  EXPECT_EQ(GetControl32BitValue(Control(full, 'MSRS')), 3);
  full->Hide();
  Run({Key(0x13, '2', all)});
  EXPECT_EQ(mc->QueryCurrentInputPath(), 1);
  EXPECT_EQ(GetControl32BitValue(Control(mini, 'MSRS')), 2);  // popup items from 1
  // The two paths have indexes 0 and 1. A key beyond them must leave the choice at 0 and not stop
  // at the last path.
  Run({Key(0x19, '9', cmdKey | optionKey)});  // no ninth monitor key
  EXPECT_EQ(mc->QueryCurrentOutputPath(), 0);
  Run({Key(0x13, '2', cmdKey | optionKey)});
  EXPECT_EQ(mc->QueryCurrentOutputPath(), 1);
  // Volume Up at the path's maximum sends nothing.
  const double top = mc->QueryCurrentOutputPathMaxGain();
  // Set while the knob's own callback is still in place, so that the controller has the maximum
  // too; the counter replaces it afterwards.
  full->QueryKnob()->SetValue(top, 1);
  static int sent = 0;
  sent = 0;
  full->QueryKnob()->fCallback = [](long, double) { ++sent; };
  gCommandKeyServer->RunCommandKey('mnUP');
  EXPECT_EQ(sent, 0);
  EXPECT_DOUBLE_EQ(mc->QueryGlobalVolume(), top);
  // One step down does change the value, so it is reported once. This also shows that the counter
  // works and the 0 above means something.
  gCommandKeyServer->RunCommandKey('mnDN');
  EXPECT_EQ(sent, 1);
  // Toggle Window Visibility twice gives both windows back.
  full->Show();
  // Noted before the first toggle, since the second has to bring back this state, whatever it was,
  // and not simply show both windows.
  const bool fullShown = full->IsVisible(), miniShown = mini->IsVisible();
  UpdatePreference('MONA', SInt32(1), 'visa');
  Run({Key(0x09, 'V', all)});
  EXPECT_FALSE(full->IsVisible());
  Run({Key(0x09, 'V', all)});
  EXPECT_EQ(full->IsVisible(), fullShown);
  EXPECT_EQ(mini->IsVisible(), miniShown);
}

}  // namespace
