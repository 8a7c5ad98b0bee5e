// The widget host on the bench, driven by injected clicks, keys and wheel
// steps as a user drives it: dispatch order, focus and Tab, removal,
// drawing ranges, edge bindings, the background and the cursor.
#include "widgets/KDXWidgetHost.h"

#include <gtest/gtest.h>

#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/tests/TestWidgets.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// The bench is the host under test, 240 by 160. Widgets are made with new and handed to it as
// their host. Removing one deletes it, so the tests keep plain pointers and do not use one after
// its removal.
struct WidgetHostTest : ::testing::Test {
  WidgetBench bench{240, 160};
  // Bound to the bench's own journal, so it has to be declared after the bench: members are
  // initialised in the order they stand.
  Journal& log = bench.Log();
  // A widget's number is its place in the order of adding, starting at 0, and the tests compare it
  // with LastHit. Rectangles are given as top, left, right, bottom, but points as h, v.
  JournalWidget* Add(const KDXRect& r, const std::string& name, bool canFocus = false) {
    return new JournalWidget(r, name, &bench, log, canFocus);
  }
  // Takes the wheel when the step comes inside it.
  struct WheelWidget : KDXWidget {
    WheelWidget(const KDXRect& r, KDXWidgetHost* host) : KDXWidget(r, KDXString("wheel"), host) {}
    bool HitTestWheel(const KDXPoint& p, long, long axis, long delta, bool) override {
      // Refusing before anything is recorded lets the host ask the next widget and keeps seen to
      // the steps this widget took.
      if (!WouldHit(p)) return false;
      seen.push_back(p);
      // One number tells both the step and its axis: 3 on axis 1 stays 3, while -1 on another axis
      // becomes -10.
      last = delta * (axis == 1 ? 1 : 10);
      return true;
    }
    std::vector<KDXPoint> seen;
    long last = 0;
  };
};

}  // namespace

TEST_F(WidgetHostTest, AnEmptyHostTakesNothing) {
  bench.Click(KDXPoint(50, 50));
  EXPECT_EQ(bench.LastHit(), -1);
  bench.Run({Wheel(KDXPoint(50, 50), 1)});
  EXPECT_EQ(bench.LastHit(), -1);
  // The message holds the key code above the low byte and the character in it: Return is 36 << 8 |
  // 13, or 0x240D. With no focused widget to take it, the answer is false.
  EXPECT_FALSE(bench.HandleWidgetKeyDown(kKeyReturn << 8 | '\r', 0));
  KDXPoint p(50, 50);
  EXPECT_FALSE(bench.SetCursor(p));
  bench.Run({Key(kKeyTab, '\t')});
  EXPECT_EQ(bench.QueryKeyboardFocus(), nullptr);
  EXPECT_EQ(bench.FindWidgetFromLocation(p), nullptr);
  EXPECT_FALSE(bench.CanKeyboardFocus());
}

// The later widget lies on top, so the search runs from the highest number down. Hidden and
// disabled widgets are passed over, and a click that finds nobody sets the last hit to -1.
TEST_F(WidgetHostTest, ClicksGoFromTheLastWidgetToTheFirst) {
  Add(KDXRect(10, 10, 110, 60), "under");
  JournalWidget* over = Add(KDXRect(30, 60, 160, 90), "over");
  struct Case {
    KDXPoint p;
    short hit;
  } cases[] = {
      {{80, 40}, 1},   // in both: the later one
      {{20, 20}, 0},   // only in the first
      {{60, 50}, 0},   // on the later one's left edge: the first
      {{100, 60}, 1},  // on the first's bottom edge, inside the later one
      {{200, 20}, -1},
  };
  for (const Case& c : cases) {
    bench.Click(c.p);
    EXPECT_EQ(bench.LastHit(), c.hit) << c.p.h << "," << c.p.v;
  }
  KDXPoint both(80, 40);
  EXPECT_EQ(bench.FindWidgetFromLocation(both), over);
  over->ShowHide(0);
  bench.Click(both);
  EXPECT_EQ(bench.LastHit(), 0);
  over->ShowHide(1);
  // The widget is visible again by now, so it is the disabling alone that sends the second click
  // to widget 0.
  over->SetEnable(0);
  bench.Click(both);
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(bench.FindWidgetFromLocation(both), bench.GetNthWidget(0));
}

// A control released outside itself answers false: the click goes on to
// the widgets below at the point of the press.
TEST_F(WidgetHostTest, AClickReleasedOutsideGoesOnBelow) {
  Add(KDXRect(10, 10, 200, 100), "below");
  auto* control = new TrackingWidget(KDXRect(20, 20, 60, 60), &bench);
  // The control's right edge is at 60, so the drag to h 80 ends outside it. It refuses the click,
  // and the host offers the press point (30, 30) to widget 0, which contains it.
  bench.Run({Press(KDXPoint(30, 30)), MoveMouse(KDXPoint(40, 45)), MoveMouse(KDXPoint(80, 45)),
             ReleaseAt(KDXPoint(80, 45))});
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(control->fClick, KDXPoint(30, 30));
  // The release comes where the mouse already was, so it adds no third point to the track.
  EXPECT_EQ(control->fSeen, (std::vector<KDXPoint>{{40, 45}, {80, 45}}));
  // Leaving the control on the way does not matter: where the button is let go decides, and (50,
  // 50) is inside again.
  bench.Run({Press(KDXPoint(30, 30)), MoveMouse(KDXPoint(80, 45)), ReleaseAt(KDXPoint(50, 50))});
  EXPECT_EQ(bench.LastHit(), 1);
}

TEST_F(WidgetHostTest, WheelStepsGoToTheWidgetUnderThePoint) {
  auto* a = new WheelWidget(KDXRect(10, 10, 100, 50), &bench);
  auto* b = new WheelWidget(KDXRect(10, 60, 200, 50), &bench);
  // (80, 20) lies in both widgets and goes to b, the later one. (30, 20) is left of b's edge at
  // 60, so b refuses it and a takes it, which makes 0 the last hit.
  bench.Run({Wheel(KDXPoint(80, 20), 3), Wheel(KDXPoint(30, 20), -1, 0, 0)});
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(b->seen, (std::vector<KDXPoint>{{80, 20}}));
  EXPECT_EQ(b->last, 3);
  EXPECT_EQ(a->seen, (std::vector<KDXPoint>{{30, 20}}));
  EXPECT_EQ(a->last, -10);
}

// Tab starts at the first focusable widget when nothing has the focus, skips those that cannot
// take it and wraps at the end. The old widget loses the focus before the new one gains it, and
// the new one is then told to select.
TEST_F(WidgetHostTest, TabMovesTheFocusAroundCommandTabBack) {
  JournalWidget* a = Add(KDXRect(10, 10, 50, 30), "a", true);
  Add(KDXRect(10, 60, 100, 30), "label");
  JournalWidget* c = Add(KDXRect(40, 10, 50, 60), "c", true);
  bench.Run({Key(kKeyTab, '\t')});
  EXPECT_EQ(bench.QueryKeyboardFocus(), a);
  bench.Run({Key(kKeyTab, '\t'), Key(kKeyTab, '\t')});  // to c, then around to a
  EXPECT_EQ(bench.QueryKeyboardFocus(), a);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a gains", "a selects", "a loses", "c gains", "c selects",
                                                   "c loses", "a gains", "a selects"}));
  log.Clear();
  bench.Run({Key(kKeyTab, '\t', cmdKey)});  // from the first back to the last
  EXPECT_EQ(bench.QueryKeyboardFocus(), c);
  // Unlike Tab, which the host uses itself, these keys are passed to the focused widget; the
  // journal shows their key codes.
  bench.Run({Key(kKeyReturn, '\r'), Key(kKeyEnter, 3), Key(kKeyEscape, 0x1B)});
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a loses", "c gains", "c selects", "c key 36", "c key 76",
                                                   "c key 53"}));

  // Hiding any widget, not only the focused one, clears the focus.
  log.Clear();
  // Widget 1 is the label, which has no focus to lose, yet c loses its own.
  bench.GetNthWidget(1)->ShowHide(0);
  EXPECT_EQ(bench.QueryKeyboardFocus(), nullptr);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"c loses"}));
  EXPECT_FALSE(bench.HandleWidgetKeyDown(kKeyReturn << 8 | '\r', 0));
}

TEST_F(WidgetHostTest, ALoneFocusableWidgetIsSelectedAgain) {
  Add(KDXRect(10, 10, 50, 30), "label");
  JournalWidget* only = Add(KDXRect(40, 10, 50, 60), "only", true);
  // Both directions wrap round to the same widget. It gains the focus once and is not made to lose
  // it in between, but its contents are selected at each of the three presses.
  bench.Run({Key(kKeyTab, '\t'), Key(kKeyTab, '\t'), Key(kKeyTab, '\t', cmdKey)});
  EXPECT_EQ(bench.QueryKeyboardFocus(), only);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"only gains", "only selects", "only selects", "only selects"}));
}

TEST_F(WidgetHostTest, FocusingAWidgetThatCannotFocusClearsTheFocus) {
  JournalWidget* a = Add(KDXRect(10, 10, 50, 30), "a", true);
  JournalWidget* label = Add(KDXRect(40, 10, 50, 60), "label");
  // Focusing directly gives the focus without selecting, so the journal has no "a selects" as it
  // would after a Tab.
  a->FocusKeyboard();
  EXPECT_TRUE(a->fHasKeyboardFocus);
  bench.SetKeyboardFocus(label);
  EXPECT_EQ(bench.QueryKeyboardFocus(), nullptr);
  EXPECT_FALSE(a->fHasKeyboardFocus);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a gains", "a loses"}));
}

TEST_F(WidgetHostTest, RemovingAWidgetDeletesItAndRenumbersTheRest) {
  JournalWidget* first = Add(KDXRect(10, 10, 50, 30), "first", true);
  JournalWidget* second = Add(KDXRect(40, 10, 50, 60), "second");
  JournalWidget* third = Add(KDXRect(70, 10, 50, 90), "third");
  first->FocusKeyboard();
  log.Clear();
  // From here on the pointer first is dangling; the checks below use the journal and the two
  // widgets that are left.
  bench.RemoveNthWidget(0);
  // The focus goes before its widget does.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"first loses", "first deleted"}));
  EXPECT_EQ(bench.QueryKeyboardFocus(), nullptr);
  EXPECT_EQ(bench.QueryNumberOfWidgets(), 2);
  EXPECT_EQ(bench.GetNthWidget(0), second);
  EXPECT_EQ(bench.GetNthWidget(1), third);
  EXPECT_EQ(second->QueryWidgetNumber(), 0);
  EXPECT_EQ(third->QueryWidgetNumber(), 1);
  EXPECT_EQ(bench.GetNthWidget(2), nullptr);

  log.Clear();
  // Two widgets remain, so the valid numbers are 0 and 1: 2 is just past the end, and all three
  // calls must leave the list as it is.
  for (long n : {2L, 5L, -1L}) bench.RemoveNthWidget(n);
  EXPECT_EQ(bench.GetNthWidget(-1), nullptr);
  // This widget lives on the stack and has no host. RemoveWidget has to look for it in the list
  // before deleting, or it would delete an object that new did not make.
  KDXWidget stranger(KDXRect(), KDXString("stranger"), nullptr);
  bench.RemoveWidget(&stranger);
  bench.RemoveWidget(nullptr);
  EXPECT_EQ(bench.QueryNumberOfWidgets(), 2);
  EXPECT_TRUE(log.Lines().empty());
  bench.RemoveWidget(third);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"third deleted"}));
  EXPECT_EQ(bench.QueryNumberOfWidgets(), 1);
}

TEST_F(WidgetHostTest, FocusOnAForeignWidgetAndAThawTooManyAreFatal) {
  WidgetBench other(40, 40);
  KDXWidget* foreign = new KDXWidget(KDXRect(0, 0, 10, 10), KDXString("foreign"), &other);
  // The child runs the test anew and logs to standard error; the
  // assertion's alert takes its OK from a scripted answer.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VXO_LOG_STDERR", "1", 1);
  // The statement runs in the child process, so the answer is queued there, before the call that
  // raises the alert, and leaves none behind in the parent.
  EXPECT_DEATH(
      {
        KDXPushScriptedAnswer("item 1");
        bench.SetKeyboardFocus(foreign);
      },
      "The widget must be owned by the host and must have a vailid widget number!");
  // Nothing has frozen this bench, so a single Unfreeze already takes the count below zero.
  EXPECT_DEATH(
      {
        KDXPushScriptedAnswer("item 1");
        bench.Unfreeze();
      },
      "Freeze stack underflowed!");
  // The environment belongs to the whole process and would stay set for later tests; googletest
  // restores its own flags after each test, but not this.
  unsetenv("VXO_LOG_STDERR");
}

TEST_F(WidgetHostTest, DrawingRanges) {
  std::vector<JournalWidget*> w;
  for (int i = 0; i < 5; ++i) w.push_back(Add(KDXRect(10, 10 + 40 * i, 40 + 40 * i, 30), std::to_string(i)));
  // Gives one character per widget, its number if it was drawn and a dot if not, and resets the
  // counters so that the next case starts from zero.
  auto drawn = [&] {
    std::string s;
    for (JournalWidget* x : w) {
      s += x->fDraws != 0 ? x->fLabel : ".";
      x->fDraws = 0;
    }
    return s;
  };
  bench.FocusBacking();
  struct Case {
    long first, last;
    // The range runs from first up to but not including last. A negative first counts as 0. A last
    // of -1 or beyond the end becomes 4, the highest number, so {0, -1} draws 0 to 3 and {3, 9}
    // draws just 3. Calling without arguments draws all five.
    const char* want;
  } cases[] = {{0, -1, "0123."}, {1, 3, ".12.."}, {-4, 2, "01..."}, {3, 9, "...3."}, {2, 2, "....."}};
  for (const Case& c : cases) {
    bench.DrawWidgets(c.first, c.last);
    EXPECT_EQ(drawn(), c.want) << c.first << " " << c.last;
  }
  bench.DrawWidgets();
  EXPECT_EQ(drawn(), "01234");
  bench.Redraw(KDXRect(5, 85, 125, 40));  // meets widget 2 (90 ... 120) only
  EXPECT_EQ(drawn(), "..2..");
  bench.UnfocusBacking();
}

// One table: each binding kind on each edge; kind 2 on both sides keeps
// the width and the distance from the right; unbound widgets stay.
TEST_F(WidgetHostTest, EdgeBindingsFollowAResize) {
  // The bounds must be set before the bindings, because each binding value is worked out from the
  // host's size at that moment.
  bench.SetBounds(KDXRect(0, 0, 200, 100));
  struct Case {
    KDXRect kinds;  // top, left, right, bottom
    KDXRect want;   // after the host grows to {0, 0, 300, 150}
  } cases[] = {
      {{0, 0, 0, 0}, {20, 40, 80, 60}},
      {{1, 1, 1, 1}, {20, 40, 80, 60}},
      {{2, 0, 0, 0}, {70, 40, 80, 60}},
      {{0, 0, 0, 2}, {20, 40, 80, 110}},
      {{0, 2, 2, 0}, {20, 140, 180, 60}},
      {{0, 0, 2, 0}, {20, 40, 180, 60}},
      {{3, 3, 3, 3}, {30, 60, 120, 90}},
      {{0, 3, 0, 0}, {20, 60, 80, 60}},
      {{2, 1, 3, 2}, {70, 40, 120, 110}},
      {{7, 0, 0, 0}, {20, 40, 80, 60}},  // an unknown kind keeps its edge
  };
  std::vector<KDXWidget*> widgets;
  for (const Case& c : cases) {
    auto* w = new KDXWidget(KDXRect(20, 40, 80, 60), KDXString(""), &bench);
    // Kind 1 stores the distance from the host's top or left, kind 2 the distance from its bottom
    // or right, kind 3 a fraction of its size. For a top of 20 in a height of 100 these are 20,
    // -80 and 0.2; at height 150 they give 20, 70 and 30.
    w->SetBindings(c.kinds);
    widgets.push_back(w);
  }
  KDXFloatRect values;
  widgets[6]->QueryBindingValues(values);
  EXPECT_EQ(values, KDXFloatRect(0.2f, 0.2f, 0.4f, 0.6f));
  // Kind 2 values are negative inside the host: left is 40 - 200 = -160 and right 80 - 200 = -120.
  // At width 300 they become 140 and 180.
  widgets[4]->QueryBindingValues(values);
  EXPECT_EQ(values.left, -160.0f);
  EXPECT_EQ(values.right, -120.0f);

  bench.ResizeWidgets(KDXRect(0, 0, 300, 150));
  for (size_t i = 0; i < widgets.size(); ++i) {
    KDXRect b;
    widgets[i]->QueryWidgetBounds(b);
    EXPECT_EQ(b, cases[i].want) << i;
  }
  KDXRect host;
  bench.QueryBounds(host);
  EXPECT_EQ(host, KDXRect(0, 0, 300, 150));
  // The freeze count must be back at zero, or the widgets would stay unpainted after the resize.
  EXPECT_EQ(bench.IsFrozen(), 0);

  // The same bounds again change nothing, even after the bounds moved.
  widgets[1]->SetWidgetBounds(KDXRect(1, 2, 3, 4));
  bench.ResizeWidgets(KDXRect(0, 0, 300, 150));
  KDXRect b;
  widgets[1]->QueryWidgetBounds(b);
  EXPECT_EQ(b, KDXRect(1, 2, 3, 4));
}

// A resize repaints nothing while it lays the widgets out; the host
// repaints afterwards.
TEST_F(WidgetHostTest, AResizeDrawsNothing) {
  auto* w = Add(KDXRect(20, 20, 80, 50), "Bound");
  w->SetBindings(KDXRect(2, 2, 2, 2));
  bench.DrawAll();
  const std::string before = bench.Snapshot("before");
  const int draws = w->fDraws;
  // The host shrinks by 40 in width and 20 in height. Bound to the far sides, the widget moves by
  // the same amounts, so its left edge goes from 20 to -20, outside the host.
  bench.ResizeWidgets(KDXRect(0, 0, 200, 140));
  KDXRect b;
  w->QueryWidgetBounds(b);
  EXPECT_EQ(b, KDXRect(0, -20, 40, 30));
  bench.Snapshot("after");
  std::string out;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/pixels.py", {"same", before, bench.Folder() / "after.png"}, &out), 0)
      << out;
  // Equal pixels could hide a draw that never reached the screen or changed nothing there, so the
  // calls are counted as well.
  EXPECT_EQ(w->fDraws, draws);
}

// A host whose height or width is 0 has no fraction to keep: the edge keeps
// what it had.
TEST_F(WidgetHostTest, AProportionalBindingOnAnEmptyHostKeepsTheOldValue) {
  auto* w = new KDXWidget(KDXRect(20, 40, 80, 60), KDXString(""), &bench);
  // Known values are put in first, so that an edge which keeps its old value can be told from one
  // that was worked out anew.
  w->SetBindingValues(KDXFloatRect(0.25f, 0.5f, 0.75f, 1.0f));
  bench.SetBounds(KDXRect(10, 10, 200, 10));  // no height
  w->SetBindings(KDXRect(3, 3, 3, 3));
  KDXFloatRect values;
  w->QueryBindingValues(values);
  EXPECT_EQ(values.top, 0.25f);
  EXPECT_EQ(values.bottom, 1.0f);
  // The fraction is measured from the host's left edge: (40 - 10) / (200 - 10). The width is not 0
  // here, so the left value is replaced while top and bottom keep theirs.
  EXPECT_EQ(values.left, 30.0f / 190.0f);
  bench.SetBounds(KDXRect(0, 50, 50, 100));  // no width
  w->SetLeftBinding(3);
  // Kind 1 divides by nothing and works without a width: 80 - 50 = 30.
  w->SetRightBinding(1);
  w->QueryBindingValues(values);
  EXPECT_EQ(values.left, 30.0f / 190.0f);
  EXPECT_EQ(values.right, 30.0f);
  KDXRect kinds;
  w->QueryBindings(kinds);
  // The kind is stored even where no value could be worked out, as for top and bottom on the host
  // without height.
  EXPECT_EQ(kinds, KDXRect(3, 3, 1, 3));
}

TEST_F(WidgetHostTest, TheBackgroundIsTheThemeBrushAndThePortStateIsKept) {
  const UInt32 theme = WidgetBench::ThemeBackground();
  bench.FocusBacking();
  // Colours and a pen size unlike a port's defaults, so that a reset to the defaults would not
  // pass for a restored state.
  const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  RGBForeColor(&red);
  RGBBackColor(&blue);
  PenSize(3, 2);
  bench.NeutralizeBackground(KDXRect(10, 10, 30, 20));
  // The state is read while the backing is still the current port; after UnfocusBacking these
  // calls would ask another one.
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  PenState pen;
  GetPenState(&pen);
  bench.UnfocusBacking();
  EXPECT_EQ(WidgetBench::RGB(fore), 0xFF0000u);
  EXPECT_EQ(WidgetBench::RGB(back), 0x0000FFu);
  EXPECT_EQ(pen.pnSize.h, 3);
  EXPECT_EQ(bench.BackingPixel(15, 15), theme);
  EXPECT_EQ(bench.BackingPixel(9, 15), 0xD0D0D0u);
  // The right edge at 30 is not part of the filled rectangle, so this pixel keeps the neutral
  // grey.
  EXPECT_EQ(bench.BackingPixel(30, 15), 0xD0D0D0u);
}

// Cursor requests run from the first widget to the last, the opposite of clicks, and stop at the
// first that answers true.
TEST_F(WidgetHostTest, TheCursorGoesToTheFirstWidgetThatSetsIt) {
  JournalWidget* a = Add(KDXRect(10, 10, 100, 50), "a");
  JournalWidget* b = Add(KDXRect(10, 10, 100, 50), "b");
  a->fSetsCursor = false;
  a->fVisible = 0;  // neither visibility nor enabling is asked
  KDXPoint p(50, 30);
  EXPECT_TRUE(bench.SetCursor(p));
  // A point on the left edge counts as outside, so neither widget is asked and the journal gets no
  // further lines.
  KDXPoint edge(10, 30);
  EXPECT_FALSE(bench.SetCursor(edge));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a cursor 50,30", "b cursor 50,30"}));
  b->fSetsCursor = false;
  EXPECT_FALSE(bench.SetCursor(p));
}

// The search starts beside the given widget and passes silently over those that are hidden or
// cannot pop up. One that is asked but does not open is journalled, and the search goes on, past
// the end only if wrapping is allowed.
TEST_F(WidgetHostTest, ValueEntriesTabOnToTheNextWidgetThatPopsUp) {
  std::vector<JournalWidget*> w;
  for (int i = 0; i < 5; ++i) {
    w.push_back(Add(KDXRect(10, 10 + 40 * i, 40 + 40 * i, 30), std::to_string(i)));
    w.back()->fCanPopup = i != 2;
  }
  w[3]->fVisible = 0;
  w[4]->fPopupOpens = false;
  struct Case {
    long from;
    bool wrap, shift, reversed;
    bool opened;
    std::vector<std::string> asked;
  } cases[] = {
      {1, false, false, false, false, {"4 popup"}},      // 2 cannot, 3 is hidden, 4 does not open
      {1, true, false, false, true, {"4 popup", "0 popup"}},
      {4, false, true, false, true, {"1 popup"}},
      {4, false, false, true, true, {"1 popup"}},        // the reversed host goes back without Shift
      {4, false, true, true, false, {}},                 // and forward with it
      {0, true, true, false, true, {"4 popup", "1 popup"}},
  };
  for (const Case& c : cases) {
    log.Clear();
    bench.fReverseTabDirection = c.reversed;
    // Sent in the cases without Shift too, with modifiers 0, which clears what an earlier case
    // left. Direction depends on Shift and the host's flag together: either one alone goes back,
    // both or neither go forward.
    bench.Run({Key(0x38, 0, c.shift ? shiftKey : 0)});  // the Shift key alone sets the modifiers
    EXPECT_EQ(KDXIsShiftKeyDown(), c.shift);
    EXPECT_EQ(bench.TabPopupableControl(c.from, c.wrap), c.opened) << c.from;
    EXPECT_EQ(log.Lines(), c.asked) << c.from;
  }
}

TEST_F(WidgetHostTest, SetOriginMovesTheWidgetsWithTheHost) {
  JournalWidget* w = Add(KDXRect(10, 20, 60, 40), "w");
  bench.SetBounds(KDXRect(0, 0, 240, 160));
  // The point is h, v: 5 to the right and 3 up, so top 10 becomes 7 and left 20 becomes 25. It is
  // a position and not a step, which is why repeating the call below moves nothing.
  bench.SetOrigin(KDXPoint(5, -3));
  KDXRect b, host;
  w->QueryWidgetBounds(b);
  bench.QueryBounds(host);
  EXPECT_EQ(b, KDXRect(7, 25, 65, 37));
  EXPECT_EQ(host, KDXRect(-3, 5, 245, 157));
  bench.SetOrigin(KDXPoint(5, -3));
  w->QueryWidgetBounds(b);
  EXPECT_EQ(b, KDXRect(7, 25, 65, 37));
}

TEST(WidgetHostColours, TheBaseSchemeAndATraceItHasNoColourFor) {
  KDXWidgetHost host;
  // Three unlikely values show whether the query wrote to the colour: trace 2 has none in this
  // scheme, so they must survive.
  RGBColor c{1, 2, 3};
  host.QueryTraceColor(c, 2);
  EXPECT_TRUE(c.red == 1 && c.green == 2 && c.blue == 3);
  host.QueryTraceColor(c, 3);
  EXPECT_EQ(WidgetBench::RGB(c), 0x0000FFu);
  host.QueryNeutralColor(c);
  // Colour components have 16 bits, so the grey seen as D0 in a pixel is 0xD000 here.
  EXPECT_EQ(c.red, 0xD000);
  host.QueryGraphBackgroundColor(c);  // no preference: black
  EXPECT_EQ(WidgetBench::RGB(c), 0u);
  EXPECT_EQ(host.QueryLibraryType(), UInt32(0x3F3F3F3F));
  EXPECT_EQ(host.QueryActiveSnapshotNumber(), -2);
  EXPECT_EQ(host.QueryBacking(), nullptr);
  EXPECT_FALSE(host.QueryIsHostCached());
}
