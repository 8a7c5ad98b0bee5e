/*
 * Exercises the wrapper objects around the controls of a nib window: sliders, split bars, popups,
 * text and search fields, segments, images, sheets and data browsers. Each test starts with a
 * fresh "Panel" window, wraps its controls by signature and id, then drives them through setters
 * or through injected clicks, keys and wheel events. Callbacks write strings into one shared log,
 * so a test can check both how often and in what order they ran. Sheets and their deletion depend
 * on turns of the event loop, which the tests run by hand with Pump.
 */
#include "framework/KDXNibControl.h"
#include "framework/KDXMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FrameworkFixtures.h"
#include "framework/KDXDataBrowser.h"
#include "framework/KDXSheet.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Nib.h"

namespace {

using fixtures::NibWindow;
using fixtures::Pump;

// Shared by the free callbacks and by the overriding methods of the test types below. SetUp
// empties it, so a test sees entries of its own making.
std::vector<std::string> gCalls;

class KDXNibControlTest : public fixtures::WindowTest {
 protected:
  // The base fixture is set up before the window is made. The fatal assertion ends SetUp early if
  // the nib gives no window, because the tests wrap its controls straight away.
  void SetUp() override {
    fixtures::WindowTest::SetUp();
    gCalls.clear();
    panel = std::make_unique<NibWindow>("Panel");
    ASSERT_NE(panel->GetWindowRef(), nullptr);
  }
  // Reverse order of SetUp: the window has to go while the base fixture is still in force. A test
  // may have reset panel already; resetting an empty pointer does nothing.
  void TearDown() override {
    panel.reset();
    fixtures::WindowTest::TearDown();
  }
  // A press at a control's local point, released at another (global) one.
  static ControlPartCode Drag(ControlRef c, Point localStart, Point globalEnd, EventModifiers mods = 0) {
    // The release is queued before the press is handled, since tracking runs inside
    // HandleControlClick and has to find the mouse-up there. An action procedure of -1 is the
    // Carbon convention for using the control's own one.
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, globalEnd, mods});
    return HandleControlClick(c, localStart, mods, reinterpret_cast<ControlActionUPP>(-1));
  }
  // Builds a wheel event by hand and sends it straight to the control, so no mouse position is
  // involved. Axis 1 is the vertical and 0 the horizontal one. The status is passed back so that a
  // test can tell a handled event from an ignored one.
  static OSStatus Wheel(ControlRef c, UInt16 axis, SInt32 delta, bool inverted = false) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, kEventAttributeNone, &e);
    SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
    SetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta);
    // Copied into a Boolean because the parameter is stored by size, and the size has to fit
    // typeBoolean.
    Boolean inv = inverted;
    SetEventParameter(e, kEventParamDirectionInverted, typeBoolean, sizeof inv, &inv);
    OSStatus r = SendEventToEventTarget(e, GetControlEventTarget(c));
    ReleaseEvent(e);
    return r;
  }
  static Rect Bounds(KDXNibControl& c) {
    Rect r{0, 0, 0, 0};
    GetControlBounds(c.QueryControlRef(), &r);
    return r;
  }
  std::unique_ptr<NibWindow> panel;
};

// std::to_string writes six decimals and the cut keeps six characters in all, so 4 with reference
// 0 is logged as "0=4.0000".
void Helper(long reference, double value) {
  gCalls.push_back(std::to_string(reference) + "=" + std::to_string(value).substr(0, 6));
}

TEST_F(KDXNibControlTest, AMissingControlIdHoldsNoControlAndDoesNothing) {
  // Ids 96 to 99 are expected to be absent from the panel. Each wrapper type is tried, as their
  // empty answers differ: 0 for the plain control, -1 for the popup, and for the slider the value
  // last set.
  KDXNibControl none(panel.get(), 'test', 99);
  EXPECT_EQ(none.QueryControlRef(), nullptr);
  none.SetValue(3);
  none.Show();
  EXPECT_EQ(none.GetValue(), 0);
  EXPECT_FALSE(none.QueryEnable());
  // The rectangle and the string below start out filled, so the checks prove that the getters
  // clear their output instead of leaving it alone.
  KDXRect r(1, 2, 3, 4);
  none.QueryBounds(r);
  EXPECT_TRUE(r == KDXRect());
  KDXString title("x");
  none.GetTitle(title);
  EXPECT_EQ(title.GetLength(), 0u);
  KDXNibSlider slider(panel.get(), 'test', 98);
  slider.SetValue(0.5, 1);
  // The slider keeps its value in the wrapper, so 0.5 survives although there is no control to
  // show it.
  EXPECT_EQ(slider.QueryValue(), 0.5);
  KDXNibPopupControl popup(panel.get(), 'test', 97);
  EXPECT_EQ(popup.GetValue(), -1);
  KDXNibTextControl text(panel.get(), 'test', 96);
  text.SetText("ignored");
  EXPECT_EQ(text.GetParameterValue(), 0);
}

// Wrappers whose window went first (with its controls) answer empty values
// and change nothing: the same controls of another window stay as they
// were through the old wrappers' setters and their going.
TEST_F(KDXNibControlTest, WrappersOutlivingTheirWindowTouchNothing) {
  auto text = std::make_unique<KDXNibTextControl>(panel.get(), 'test', 2);
  auto slider = std::make_unique<KDXNibSlider>(panel.get(), 'test', 1);
  auto bar = std::make_unique<KDXNibSplitBar>(panel.get(), 'test', 3);
  auto popup = std::make_unique<KDXNibPopupControl>(panel.get(), 'test', 6);
  text->SetText("old");
  // A second window from the same nib carries the same signatures and ids. A stale wrapper that
  // looked its control up again by id could land here, and the values noted below would show it.
  NibWindow other("Panel");
  KDXNibTextControl otherText(&other, 'test', 2);
  KDXNibControl otherSlider(&other, 'test', 1), otherBar(&other, 'test', 3);
  KDXNibPopupControl otherPopup(&other, 'test', 6);
  otherText.SetText("kept");
  const long sliderValue = otherSlider.GetValue(), popupValue = otherPopup.GetValue();
  KDXRect barBounds;
  otherBar.QueryBounds(barBounds);

  panel.reset();  // the window and its controls go first
  EXPECT_FALSE(text->QueryEnable());
  // The base version is named explicitly because it asks the control, whereas the slider's own
  // value is held in the wrapper.
  EXPECT_EQ(slider->KDXNibControl::GetValue(), 0);
  EXPECT_EQ(popup->GetValue(), -1);
  KDXString got;
  text->GetText(got);
  EXPECT_EQ(got.GetLength(), 0u);
  KDXRect bounds(1, 2, 3, 4);
  bar->QueryBounds(bounds);
  EXPECT_TRUE(bounds == KDXRect());
  text->SetText("lost");
  slider->SetValue(0.75, 1);
  popup->SetValue(0);
  bar->SetRelativeBounds(KDXRect(5, 5, 5, 5));
  bar->Hide();
  // The wrappers are destroyed before the other window is checked, so the comparison below covers
  // their destructors as well as their setters.
  text.reset();
  slider.reset();
  bar.reset();
  popup.reset();

  KDXString now;
  otherText.GetText(now);
  EXPECT_STREQ(now.GetStorage(), "kept");
  EXPECT_EQ(otherSlider.GetValue(), sliderValue);
  EXPECT_EQ(otherPopup.GetValue(), popupValue);
  KDXRect nowBounds;
  otherBar.QueryBounds(nowBounds);
  EXPECT_TRUE(nowBounds == barBounds);
  EXPECT_TRUE(IsControlVisible(otherBar.QueryControlRef()));
}

TEST_F(KDXNibControlTest, BaseOperationsForwardToTheControl) {
  KDXNibControl c(panel.get(), 'test', 6);
  ASSERT_NE(c.QueryControlRef(), nullptr);
  // The four fives are offsets added to the edges, not new edges: the control ends up 20 high,
  // from 315 to 335, and keeps its extent instead of shrinking to nothing at 5.
  c.SetRelativeBounds(KDXRect(5, 5, 5, 5));
  KDXRect b;
  c.QueryBounds(b);
  EXPECT_TRUE(b == KDXRect(315, 15, 155, 335));
  KDXRect w;
  c.QueryWindowRelativeBounds(w);
  EXPECT_EQ(w.top, 315);
  EXPECT_EQ(w.bottom, 335);
  c.SetTitle(KDXString("Choice"));
  KDXString t;
  c.GetTitle(t);
  EXPECT_STREQ(t.GetStorage(), "Choice");
  c.SetEnable(false);
  EXPECT_FALSE(c.QueryEnable());
  c.SetEnable(true);
  EXPECT_TRUE(c.QueryEnable());
  c.Hide();
  EXPECT_FALSE(IsControlVisible(c.QueryControlRef()));
  c.Show();
  KDXNibControl other(panel.get(), 'test', 2);
  // Focus is given to the text field and then asked of both wrappers, so the answer must come from
  // the window's focus and not from a flag that each wrapper keeps.
  other.KeyboardFocus();
  EXPECT_TRUE(other.QueryIsKeyboardFocus());
  EXPECT_FALSE(c.QueryIsKeyboardFocus());
}

TEST_F(KDXNibControlTest, SliderDetentsClampAndAnEmptyRangeSitsAtZero) {
  KDXNibSlider s(panel.get(), 'test', 1);
  ASSERT_NE(s.QueryControlRef(), nullptr);
  s.SetHelper(Helper);
  s.SetReference(7);
  s.SetMax(10);
  s.SetDetent(3);
  struct Case {
    // With a maximum of 10 and a detent of 3: 8 is 2.67 steps, so 3 steps or 9; 7 is 2.33 steps,
    // so 6; 1.5 is half a step and goes up to 3. The value is clamped before it is rounded: 42
    // becomes 10, then 3 steps, 9. Rounding first would have left 42 to be clamped to 10.
    double in, out;
  } cases[] = {{8, 9}, {7, 6}, {-4, 0}, {42, 9}, {1.5, 3}};
  for (const Case& c : cases) {
    s.SetValue(c.in, 1);
    EXPECT_EQ(s.QueryValue(), c.out) << c.in;
  }
  // Rounding to the detent never passes the maximum: 10 / 4 = 2.5 rounds
  // to 3 steps, 12, which is clamped back to 10.
  s.SetDetent(4);
  s.SetValue(10, 1);
  EXPECT_EQ(s.QueryValue(), 10);
  // The control runs on its own scale from 0 to 10000 whatever the slider's range is, so the
  // maximum of 10 appears as 10000.
  EXPECT_EQ(GetControl32BitValue(s.QueryControlRef()), 10000);
  // Minimum equals maximum: the control sits at 0, nothing divides by zero.
  s.SetDetent(0);
  s.SetMin(5);
  // The value was 10 until here. Lowering the maximum pulls it down to 5, where both limits now
  // meet.
  s.SetMax(5);
  EXPECT_EQ(s.QueryValue(), 5);
  EXPECT_EQ(GetControl32BitValue(s.QueryControlRef()), 0);
}

TEST_F(KDXNibControlTest, SliderMaximumReclampsAndReportsTheMinimumDoesNeither) {
  KDXNibSlider s(panel.get(), 'test', 1);
  KDXNibTextControl reporter(panel.get(), 'test', 2);
  s.SetReporter(&reporter);
  s.SetHelper(Helper);
  s.SetMax(10);
  s.SetValue(8, 1);
  // Drops what the setup calls logged, so that the count below starts with SetMax(4).
  gCalls.clear();
  // 8 lies above the new maximum, so it becomes 4, and both the helper and the reporter hear of
  // it.
  s.SetMax(4);
  EXPECT_EQ(s.QueryValue(), 4);
  s.SetMin(2);
  EXPECT_EQ(s.QueryValue(), 4);
  // One entry covers both limit changes, so SetMin(2) added nothing. The leading 0 is the
  // reference, which this test does not set.
  EXPECT_EQ(gCalls, std::vector<std::string>{"0=4.0000"});
  KDXString shown;
  reporter.GetText(shown);
  EXPECT_STREQ(shown.GetStorage(), "4.0");
  // A value that does not change is not reported again.
  s.SetValue(4, 1);
  EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(KDXNibControlTest, SliderWheelStepsByOneFourHundredthOrTheDetent) {
  KDXNibSlider s(panel.get(), 'test', 1);
  EXPECT_EQ(Wheel(s.QueryControlRef(), 1, 1), noErr);
  // Without a detent one wheel unit moves the value by 1/400 of the range, which is 0 to 1 here:
  // 0.0025.
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.0025);
  s.SetDetent(0.5);
  // Back to 0, so that the next step starts on a detent and its full size of 0.5 can be read off
  // directly.
  s.SetValue(0, 1);
  EXPECT_EQ(Wheel(s.QueryControlRef(), 1, 1), noErr);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.5);
  // The horizontal axis and an inverted direction each turn the step round.
  EXPECT_EQ(Wheel(s.QueryControlRef(), 0, 1), noErr);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.0);
  // The two reversals cancel out: the horizontal axis alone took 0.5 down to 0, and with the
  // inverted direction the same delta goes up again.
  EXPECT_EQ(Wheel(s.QueryControlRef(), 0, 1, true), noErr);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.5);
}

TEST_F(KDXNibControlTest, SliderOptionClickAndDoubleClickResetToTheDefault) {
  KDXNibSlider s(panel.get(), 'test', 1);
  ControlRef c = s.QueryControlRef();
  s.SetDefaultValue(0.25);
  // A Point is given as vertical, then horizontal, so these two lie at the same height near the
  // two ends of the slider.
  const Point left{20, 15}, right{20, 205};
  const Point rightGlobal = fixtures::GlobalOf(panel->GetWindowRef(), right);
  // A plain drag follows the thumb.
  Drag(c, left, rightGlobal);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 1.0);
  // Option-click: the default, and no tracking (the mouse-up is left alone).
  vxo::clock::Advance(vxo::clock::kNanosPerSecond);
  Drag(c, left, rightGlobal, optionKey);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.25);
  EventRecord e;
  // Finding the mouse-up proves that no tracking took place. It also removes it from the queue,
  // where the next drag would otherwise pick it up in place of its own.
  EXPECT_TRUE(WaitNextEvent(mUpMask, &e, 0, nullptr));
  // A double click resets only with 'dobL' on.
  vxo::clock::Advance(vxo::clock::kNanosPerSecond);
  Drag(c, right, rightGlobal);
  // Second press with no time passed, so this is a double click. With the setting off it is
  // tracked like a single one and the value stays at 1.
  Drag(c, right, rightGlobal);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 1.0);
  gDoubleClickResets = 1;
  vxo::clock::Advance(vxo::clock::kNanosPerSecond);
  // After the pause this press counts as the first, so it still tracks to 1. The reset comes with
  // the second press below.
  Drag(c, right, rightGlobal);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 1.0);
  Drag(c, right, rightGlobal);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.25);
}

TEST_F(KDXNibControlTest, ADisabledSliderIgnoresTheControlButNotSetValueOrTheWheel) {
  KDXNibSlider s(panel.get(), 'test', 1);
  KDXNibTextControl reporter(panel.get(), 'test', 2);
  s.SetReporter(&reporter);
  s.Disable();
  EXPECT_FALSE(s.QueryEnabled());
  EXPECT_FALSE(reporter.QueryEnable());
  // This is the path by which the control reports a new position, on its 0 to 10000 scale.
  // Disabled, the slider ignores it; enabled further down, the same 5000 gives 0.5.
  s.UpdateFromNibControl(5000);
  EXPECT_EQ(s.QueryValue(), 0);
  s.SetValue(0.7, 1);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.7);
  // Four units of 0.0025 make 0.01, taking 0.7 to 0.71 although the slider is disabled.
  Wheel(s.QueryControlRef(), 1, 4);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.71);
  s.Enable();
  s.UpdateFromNibControl(5000);
  EXPECT_DOUBLE_EQ(s.QueryValue(), 0.5);
}

TEST_F(KDXNibControlTest, SplitBarDragsMoveTheBarAndResizeTheViewsBeside) {
  KDXNibControl above(panel.get(), 'test', 4), below(panel.get(), 'test', 5);
  KDXNibSplitBar bar(panel.get(), 'test', 3);
  bar.SetControls(&above, &below);
  bar.SetHorizontalSplit();
  const Rect bar0 = Bounds(bar), above0 = Bounds(above), below0 = Bounds(below);
  const Point start{142, 150};
  // Dragged 30 pixels down, from 142 to 172. The bar moves as a whole, while of the two views only
  // the edges next to it move; their outer edges stay, so the total height does not change.
  Drag(bar.QueryControlRef(), start, fixtures::GlobalOf(panel->GetWindowRef(), Point{172, 150}));
  const Rect bar1 = Bounds(bar), above1 = Bounds(above), below1 = Bounds(below);
  EXPECT_EQ(bar1.top, bar0.top + 30);
  EXPECT_EQ(bar1.bottom, bar0.bottom + 30);
  EXPECT_EQ(above1.top, above0.top);
  EXPECT_EQ(above1.bottom, above0.bottom + 30);
  EXPECT_EQ(below1.top, below0.top + 30);
  EXPECT_EQ(below1.bottom, below0.bottom);
  // With 'dobL' on, a double click moves nothing.
  gDoubleClickResets = 1;
  // The press has to hit the bar where the first drag left it, at 142 + 30. The clock has not been
  // moved on since that drag, which is what makes this press the second of a double click.
  const Point at{172, 150};
  Drag(bar.QueryControlRef(), at, fixtures::GlobalOf(panel->GetWindowRef(), Point{192, 150}));
  EXPECT_EQ(Bounds(bar).top, bar1.top);
  EXPECT_EQ(Bounds(above).bottom, above1.bottom);
}

TEST_F(KDXNibControlTest, SplitBarHitTestIsPartTenInsideAndZeroOutside) {
  KDXNibSplitBar bar(panel.get(), 'test', 3);
  auto hit = [&](float x, float y) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlHitTest, 0, kEventAttributeNone, &e);
    ControlRef c = bar.QueryControlRef();
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof c, &c);
    // The point is in the control's own coordinates: x may not be negative, and y = 3 is within
    // the bar's height while y = 7 is below it.
    const float where[2] = {x, y};
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof where, where);
    SendEventToEventTarget(e, GetControlEventTarget(c));
    // Starts at a value that is neither answer, so an event that sets no part cannot be mistaken
    // for a miss.
    ControlPartCode part = -1;
    GetEventParameter(e, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
    ReleaseEvent(e);
    return part;
  };
  EXPECT_EQ(hit(10, 3), 10);
  EXPECT_EQ(hit(10, 7), 0);
  EXPECT_EQ(hit(-1, 3), 0);
  // The split bar leaves wheel events unhandled, so they can travel on to another target.
  EXPECT_EQ(Wheel(bar.QueryControlRef(), 1, 1), eventNotHandledErr);
}

// Grows by the reference and not by one, so a total shows both how often the helper ran and that
// it was given the right reference: with 5, two builds make 10.
long gBuilds = 0;
long Build(KDXMenu* menu, long reference) {
  gBuilds += reference;
  return menu != nullptr ? long(menu->GetNumberOfItems()) : 0;
}

TEST_F(KDXNibControlTest, PopupWithoutACurrentItemAnswersMinusOneAndRebuildsBeforeSelecting) {
  KDXNibPopupControl popup(panel.get(), 'test', 6);
  ASSERT_NE(popup.QueryMenu(), nullptr);
  EXPECT_EQ(popup.QueryMenu()->QueryMenuRef(), vxo::carbon::PopupMenuOf(popup.QueryControlRef()));
  // Popup values count from 0, which leaves -1 free to mean that no item is current.
  EXPECT_EQ(popup.GetValue(), -1);
  popup.RefreshControlLimits();
  EXPECT_EQ(popup.GetValue(), -1);
  KDXString text("x");
  popup.GetCurrentItem(text);
  EXPECT_EQ(text.GetLength(), 0u);
  gBuilds = 0;
  popup.SetBuildHelper(Build, 5);
  // The helper runs first, so the selection is made in the rebuilt menu. Index 1 is the second
  // item, "Two".
  popup.SetValue(1);
  EXPECT_EQ(gBuilds, 5);
  EXPECT_EQ(popup.GetValue(), 1);
  popup.GetCurrentItem(text);
  EXPECT_STREQ(text.GetStorage(), "Two");
  EXPECT_EQ(GetControl32BitMaximum(popup.QueryControlRef()), 3);
  popup.SetCheckCurrentItem(true);
  Boolean check = false;
  GetControlData(popup.QueryControlRef(), 0, kControlPopupButtonCheckCurrentTag, 1, &check, nullptr);
  EXPECT_TRUE(check);
  // Tracking rebuilds the menu too (the track handler's PreTrack).
  const Point mid{320, 80};
  // Released 18 pixels below the press, which moves the choice from index 1 to the next item,
  // index 2.
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, fixtures::GlobalOf(panel->GetWindowRef(), Point{338, 80}), 0});
  HandleControlClick(popup.QueryControlRef(), mid, 0, nullptr);
  EXPECT_EQ(gBuilds, 10);
  EXPECT_EQ(popup.GetValue(), 2);
}

TEST_F(KDXNibControlTest, PopupAdoptsAGivenMenuWithoutOwningItAndTheControlKeepsItsOwnReference) {
  auto menu = std::make_unique<KDXMenu>();
  menu->AddItem(1, "Low", false);
  menu->AddItem(2, "High", false);
  // Item numbers in the menu count from 1 and the popup's values from 0, so this item 2 is read
  // back as 1 below.
  menu->SetLastSelectedItem(2);
  {
    KDXNibPopupControl popup(panel.get(), 'test', 6);
    popup.SetMenu(nullptr);  // nothing
    // Still the three items of the nib's own menu, so a null menu did not replace it.
    EXPECT_EQ(popup.QueryMenu()->GetNumberOfItems(), 3);
    popup.SetMenu(menu.get());
    EXPECT_EQ(popup.QueryMenu(), menu.get());
    EXPECT_EQ(vxo::carbon::PopupMenuOf(popup.QueryControlRef()), menu->QueryMenuRef());
    EXPECT_EQ(popup.GetValue(), 1);  // the last selected item
    KDXString text;
    popup.GetCurrentItem(text);
    EXPECT_STREQ(text.GetStorage(), "High");
    EXPECT_EQ(GetControl32BitMaximum(popup.QueryControlRef()), 2);
  }  // the popup leaves the menu to its owner
  EXPECT_EQ(menu->GetNumberOfItems(), 2);
  // The control keeps its own reference after the owner lets the menu go.
  ControlRef control = KDXNibControl(panel.get(), 'test', 6).QueryControlRef();
  menu.reset();
  panel->Show();
  // Drawing makes the control use its menu after the owner has dropped it. Had it kept a bare
  // pointer without a reference, it would be reading a released menu.
  Draw1Control(control);
  ASSERT_NE(vxo::carbon::PopupMenuOf(control), nullptr);
  EXPECT_EQ(CountMenuItems(vxo::carbon::PopupMenuOf(control)), 2);
}

// Counts the virtual hooks apart from the callback procedures, so a test can check that a single
// event reaches both.
struct CountingText : KDXNibTextControl {
  using KDXNibTextControl::KDXNibTextControl;
  void ValueUpdated() override { ++updates; }
  void CancelClicked() override { ++cancels; }
  int updates = 0;
  int cancels = 0;
};

void Updated(long reference) { gCalls.push_back("update " + std::to_string(reference)); }
void Cancelled(long reference) { gCalls.push_back("cancel " + std::to_string(reference)); }

TEST_F(KDXNibControlTest, TextControlsFormatParseAndReportKeys) {
  CountingText t(panel.get(), 'test', 2);
  t.SetValue(0.1);
  KDXString s;
  t.GetText(s);
  EXPECT_STREQ(s.GetStorage(), "0.1");
  EXPECT_DOUBLE_EQ(t.GetParameterValue(), 0.1);
  t.SetText("abc");
  EXPECT_EQ(t.GetParameterValue(), 0);
  t.SetValueUpdateProc(Updated, 3);
  // Selects all of "abc", so the typed 7 replaces the text instead of being added to it.
  t.SetSelection(0, 3);
  EXPECT_EQ(HandleControlKey(t.QueryControlRef(), 0, '7', 0), kControlEditTextPart);
  t.GetText(s);
  EXPECT_STREQ(s.GetStorage(), "7");
  // The value-changed event and the key handler both report it.
  EXPECT_EQ(t.updates, 2);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"update 3", "update 3"}));
  // Command keys are seen by the control and still travel on.
  EXPECT_EQ(HandleControlKey(t.QueryControlRef(), 8, 'c', cmdKey), kControlNoPart);
  // A key filter may block a key.
  t.SetKeyFilter([](ControlRef, SInt16*, SInt16* ch, EventModifiers*, long) -> ControlKeyFilterResult {
    return *ch == 'x' ? kControlKeyFilterBlockKey : kControlKeyFilterPassKey;
  }, 0);
  HandleControlKey(t.QueryControlRef(), 0, 'x', 0);
  HandleControlKey(t.QueryControlRef(), 0, 'y', 0);
  t.GetText(s);
  EXPECT_STREQ(s.GetStorage(), "7y");
}

TEST_F(KDXNibControlTest, SearchFieldCancelEmptiesTheTextAndCallsBack) {
  struct Search : KDXNibSearchControl {
    using KDXNibSearchControl::KDXNibSearchControl;
    void CancelClicked() override { ++cancels; }
    int cancels = 0;
  } search(panel.get(), 'test', 10);
  search.SetText("find me");
  search.SetCancelClickedProc(Cancelled, 9);
  // The Escape key, by key code and character, acts as a click on the cancel button: the text is
  // emptied, and the virtual hook and the procedure are each called once.
  HandleControlKey(search.QueryControlRef(), 0x35, 0x1B, 0);
  KDXString s("x");
  search.GetText(s);
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_EQ(search.cancels, 1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"cancel 9"});
}

TEST_F(KDXNibControlTest, SegmentsAreRadioAndImagesComeFromTheBundle) {
  KDXNibSegmentedControl seg(panel.get(), 'test', 8);
  ControlRef c = seg.QueryControlRef();
  // The wrapper has already set this in its constructor. HISegmentedView numbers its segments from
  // 1, while SetNthTitle below counts from 0, so title 0 is segment 1.
  EXPECT_EQ(HISegmentedViewGetSegmentBehavior(c, 1), kHISegmentBehaviorRadio);
  seg.SetNumberOfSegments(4);
  EXPECT_EQ(HISegmentedViewGetSegmentCount(c), 4u);
  // Segment 4 is checked because raising the count has to give added segments the radio behavior
  // too.
  EXPECT_EQ(HISegmentedViewGetSegmentBehavior(c, 4), kHISegmentBehaviorRadio);
  seg.SetNthTitle(0, KDXString("First"));
  CFStringRef label = nullptr;
  HISegmentedViewCopySegmentLabel(c, 1, &label);
  EXPECT_EQ(vxo::cf::UTF8Of(label), "First");
  // The label came from a Copy function, so by the Core Foundation rule the caller releases it.
  CFRelease(label);
  KDXNibImageViewControl image(panel.get(), 'test', 9);
  image.SetImage("NoSuchImage", "png", nullptr);
  EXPECT_EQ(HIImageViewCopyImage(image.QueryControlRef()), nullptr);
}

// ---- sheets

struct FixtureSheet : KDXSheet {
  FixtureSheet(TWind* parent, bool* deleted) : KDXSheet(parent, "Fixture", "Sheet", false, kKDXInFront), fDeleted(deleted) {}
  ~FixtureSheet() override {
    if (fDeleted) *fDeleted = true;
  }
  void HandleOK() override {
    ControlID id{'name', 1};
    ControlRef field = nullptr;
    GetControlByID(GetWindowRef(), &id, &field);
    const std::string text = vxo::carbon::ControlText(field);
    gCalls.push_back(text.empty() ? "OK" : "OK " + text);
    KDXSheet::HandleOK();
  }
  void HandleCancel() override {
    gCalls.push_back("Cancel");
    KDXSheet::HandleCancel();
  }
  bool* fDeleted;
};

TEST_F(KDXNibControlTest, ADismissedSheetLivesUntilTheNextLoopTurn) {
  bool deleted = false;
  // Held by a plain pointer since the sheet deletes itself once dismissed; a smart pointer would
  // delete it a second time.
  auto* sheet = new FixtureSheet(panel.get(), &deleted);
  sheet->ShowSheet(panel.get());
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'ok  '), noErr);
  EXPECT_EQ(gCalls, std::vector<std::string>{"OK"});
  // Deletion has to wait, because the command is still being handled by the sheet's own methods
  // when it is dismissed.
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(sheet->IsDismissed());
  Pump(1);
  EXPECT_TRUE(deleted);
}

TEST_F(KDXNibControlTest, DeletingADismissedSheetCancelsItsDeleter) {
  bool deleted = false;
  auto* sheet = new FixtureSheet(panel.get(), &deleted);
  // Dismissing schedules the deletion for the next loop turn. Deleting by hand before that has to
  // withdraw it, or the turns pumped below would delete the sheet again.
  sheet->DismissSheet();
  delete sheet;
  EXPECT_TRUE(deleted);
  Pump(2);  // nothing fires afterwards
}

// A sheet still open when its parent goes is deleted first, while its window
// and the handlers it installed there still exist.
TEST_F(KDXNibControlTest, ASheetOpenWhenItsParentGoesIsDeletedFirst) {
  struct HandlerSheet : FixtureSheet {
    HandlerSheet(TWind* parent, bool* deleted) : FixtureSheet(parent, deleted) {
      static const EventTypeSpec kCommands[] = {{kEventClassCommand, kEventCommandProcess}};
      fProc = NewEventHandlerUPP([](EventHandlerCallRef, EventRef, void*) -> OSStatus { return eventNotHandledErr; });
      InstallEventHandler(GetWindowEventTarget(GetWindowRef()), fProc, 1, kCommands, this, &fHandler);
    }
    ~HandlerSheet() override {
      // Removing the handler succeeds only while its target still exists, so noErr here is the
      // proof that the window was not disposed of first.
      EXPECT_EQ(RemoveEventHandler(fHandler), noErr);
      DisposeEventHandlerUPP(fProc);
    }
    EventHandlerUPP fProc = nullptr;
    EventHandlerRef fHandler = nullptr;
  };
  bool deleted = false, other = false;
  auto* sheet = new HandlerSheet(panel.get(), &deleted);
  sheet->ShowSheet(panel.get());
  NibWindow second("Panel");
  auto* elsewhere = new FixtureSheet(&second, &other);
  elsewhere->ShowSheet(&second);
  panel.reset();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(other);  // a sheet on another window stays
  // Never dismissed, so nothing else deletes it. It has to go before second, its parent, leaves
  // scope.
  delete elsewhere;
}

TEST_F(KDXNibControlTest, SheetCommandsOtherThanOkAndCancelTravelOn) {
  // Constructing the handler is enough to register it; the test makes no other call for that. It
  // records the commands that get past the sheet.
  struct AppCommands : KDXApplicationCommandEventHandler {
    OSStatus HandleCommand(HICommand& c) override {
      seen.push_back(c.commandID);
      return noErr;
    }
    std::vector<UInt32> seen;
  } app;
  bool deleted = false;
  auto* sheet = new FixtureSheet(panel.get(), &deleted);
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'othr'), noErr);
  EXPECT_EQ(app.seen, std::vector<UInt32>{'othr'});
  // This command is taken as Cancel by the sheet itself, so the application handler's list stays
  // at one entry.
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'not!'), noErr);
  EXPECT_EQ(gCalls, std::vector<std::string>{"Cancel"});
  EXPECT_TRUE(app.seen.size() == 1);
  Pump(1);
  EXPECT_TRUE(deleted);
}

TEST_F(KDXNibControlTest, SheetsReachTheirControlsByKeysAndClicks) {
  panel->Show();
  bool deleted = false;
  auto* sheet = new FixtureSheet(panel.get(), &deleted);
  sheet->ShowSheet(panel.get());
  Pump();
  // Typed without first clicking the field, so the sheet must have given it the keyboard focus on
  // opening.
  fixtures::Key(0, 'B');
  fixtures::Key(0, 'u');
  fixtures::Key(0, 's');
  fixtures::Key(0x24, '\r');  // Return: the default button
  Pump();
  EXPECT_EQ(gCalls, std::vector<std::string>{"OK Bus"});
  // One more turn for the delayed deletion. Only then may the flag and the pointer be used again
  // for the second sheet.
  Pump(1);
  ASSERT_TRUE(deleted);
  deleted = false;
  sheet = new FixtureSheet(panel.get(), &deleted);
  sheet->ShowSheet(panel.get());
  Pump();
  ControlID id{'name', 3};
  ControlRef cancel = nullptr;
  GetControlByID(sheet->GetWindowRef(), &id, &cancel);
  Rect r;
  GetControlBounds(cancel, &r);
  fixtures::Click(fixtures::GlobalOf(sheet->GetWindowRef(), fixtures::Mid(r)));
  Pump();
  EXPECT_EQ(gCalls.back(), "Cancel");
  Pump(1);
  EXPECT_TRUE(deleted);
}

TEST_F(KDXNibControlTest, SheetsTakeScriptedAnswers) {
  vxo::answers::Answer a;
  std::string error;
  ASSERT_TRUE(vxo::answers::Parse("text Bus 3", a, error));
  // The answer is queued before the sheet opens, and the sheet picks it up when shown. "Bus 3" is
  // the text for the field, and OK follows.
  vxo::answers::Push(a);
  bool deleted = false;
  auto* sheet = new FixtureSheet(panel.get(), &deleted);
  sheet->ShowSheet(panel.get());
  EXPECT_EQ(vxo::answers::Openings(), std::vector<std::string>{"Sheet opened: Name"});
  // Showing the sheet does not apply the answer at once, so the caller of ShowSheet gets control
  // back before any handler runs.
  EXPECT_TRUE(gCalls.empty());
  Pump(2);  // the answer is applied at the next loop turn, the sheet goes at the one after
  EXPECT_EQ(gCalls, std::vector<std::string>{"OK Bus 3"});
  EXPECT_TRUE(deleted);
}

// ---- the data browser

struct Model : KDXDataBrowserDataModel {
  using KDXDataBrowserDataModel::KDXDataBrowserDataModel;
  void DoConfigureBrowser() override { ++configured; }
  void HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item, DataBrowserItemNotification message,
                                                 DataBrowserItemDataRef) override {
    if (message == kDataBrowserItemDoubleClicked) gCalls.push_back("7:" + std::to_string(item));
  }
  bool HandleSpace() override {
    gCalls.push_back("space");
    return true;
  }
  int configured = 0;
};

TEST_F(KDXNibControlTest, ReturnSendsTheDoubleClickOnlyWithASelection) {
  KDXNibDataBrowserControl browser(panel.get(), 'test', 7);
  ControlRef c = browser.QueryControlRef();
  Model model(&browser);
  // Constructed, the model is the base class still: the subclass's
  // configuration runs when the browser is given the model again.
  EXPECT_EQ(browser.QueryDataModel(), &model);
  EXPECT_EQ(model.configured, 0);
  browser.SetDataModel(&model);
  EXPECT_EQ(model.configured, 1);
  const DataBrowserItemID items[] = {1, 2, 3};
  AddDataBrowserItems(c, kDataBrowserNoItem, 3, items, 0);
  EXPECT_TRUE(browser.HandleReturn());  // nothing selected: taken, nothing sent
  EXPECT_TRUE(gCalls.empty());
  model.SelectItem(2);
  EXPECT_TRUE(browser.HandleReturn());
  EXPECT_EQ(gCalls, std::vector<std::string>{"7:2"});
  // During an edit Return and Space are the edit field's; Tab moves the edit.
  SetDataBrowserEditItem(c, 2, 'NAME');
  EXPECT_FALSE(browser.HandleReturn());
  EXPECT_FALSE(browser.HandleSpace());
  // HandleTab takes no arguments, so the Shift state has to come from the event last fetched;
  // hence the key is queued and read before the call. The message holds the key code in its second
  // byte and the character in the lowest. Shift-Tab goes backwards, from item 2 to item 1.
  vxo::events::InjectEvent(EventRecord{keyDown, 0x30 << 8 | '\t', 0, Point{0, 0}, shiftKey});
  EventRecord e;
  WaitNextEvent(keyDownMask, &e, 0, nullptr);
  EXPECT_TRUE(browser.HandleTab());
  DataBrowserItemID editing = 0;
  GetDataBrowserEditItem(c, &editing, nullptr);
  EXPECT_EQ(editing, 1u);
  browser.EndEditSession();
  EXPECT_FALSE(browser.HandleTab());
  EXPECT_TRUE(browser.HandleSpace());
  EXPECT_EQ(gCalls.back(), "space");
  model.ClearAllItems();
  // Starts at a wrong count, so the 0 below must have been written by the call.
  ItemCount n = 9;
  GetDataBrowserItemCount(c, kDataBrowserNoItem, true, kDataBrowserItemAnyState, &n);
  EXPECT_EQ(n, 0u);
}

TEST_F(KDXNibControlTest, UpdateAllItemsUpdatesEachItemInItsContainer) {
  KDXNibDataBrowserControl browser(panel.get(), 'test', 7);
  ControlRef c = browser.QueryControlRef();
  Model model(&browser);
  const DataBrowserItemID root[] = {3};
  // An item of container 3, with the container's id in the upper 16 bits: 3 * 65536 + 5 = 196613.
  const DataBrowserItemID inside[] = {3 * 65536 + 5};
  AddDataBrowserItems(c, kDataBrowserNoItem, 1, root, 0);
  AddDataBrowserItems(c, 3, 1, inside, 0);
  // Taking the updates also clears them, so whatever the two additions caused does not count
  // towards the check below.
  vxo::carbon::TakeDataBrowserUpdates(c);
  model.UpdateAllItems();
  const auto updates = vxo::carbon::TakeDataBrowserUpdates(c);
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0], std::make_pair(DataBrowserItemID(0), DataBrowserItemID(3)));
  EXPECT_EQ(updates[1], std::make_pair(DataBrowserItemID(3), DataBrowserItemID(3 * 65536 + 5)));
}

TEST_F(KDXNibControlTest, TheBrowserAnswersItselfWithoutAModelAndEitherMayGoFirst) {
  auto browser = std::make_unique<KDXNibDataBrowserControl>(panel.get(), 'test', 7);
  ControlRef c = browser->QueryControlRef();
  // With no model attached the wrapper supplies sample data of its own; a property such as 12 that
  // it does not know is refused.
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(c, 1, 'NAME').text, "Kick");
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(c, 1, 'TYPE').text, "Analog");
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(c, 'tst2', 'ENAB').buttonValue, kThemeButtonOn);
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(c, 1, 12).status, errDataBrowserPropertyNotSupported);
  EXPECT_TRUE(vxo::carbon::AskDataBrowserItemData(c, 1, kDataBrowserItemIsEditableProperty).boolean);
  EXPECT_TRUE(vxo::carbon::CompareDataBrowserItems(c, 5, 2, 0));
  EXPECT_FALSE(vxo::carbon::CompareDataBrowserItems(c, 2, 5, 0));
  {
    Model model(browser.get());
    // Once a model is attached the question goes to it. This one supplies no item data, so the
    // name that was answered before is now refused.
    EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(c, 1, 'NAME').status, errDataBrowserPropertyNotSupported);
  }
  EXPECT_EQ(browser->QueryDataModel(), nullptr);
  auto model = std::make_unique<Model>(browser.get());
  browser.reset();
  // Whichever goes first clears the other's pointer: the model did so when its scope ended above,
  // and here the browser does.
  EXPECT_EQ(model->QueryDataBrowser(), nullptr);
  // Without its wrapper the control's callbacks answer quietly.
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(c, 1, 'NAME').status, noErr);
}

}  // namespace
