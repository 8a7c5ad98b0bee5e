// The widget window on the headless desktop: its backing, sizing, the
// keyboard focus it remembers, wheel steps from its event handler, its
// flushes and the grow box the frame draws.
#include "widgets/KDXWidgetWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/KDXFastOffscreen.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/tests/WindowDesk.h"

namespace {

using vxo::test::RecordingWidget;
using vxo::test::SendWheel;
using vxo::test::WheelStep;
using vxo::test::WindowPixel;

constexpr UInt32 kRed = 0xFF0000, kWhite = 0xFFFFFF;

// gtest builds a new fixture for every test, so each one starts with its own desk and an empty
// log.
struct WidgetWindowTest : ::testing::Test {
  vxo::test::WindowDesk desk{"widgetwindow"};
  std::vector<std::string> log;

  // Runs after the test body has returned, so windows that were locals there are already
  // destroyed. The focused window is global state and is reset before the remaining windows are
  // disposed, so the next test starts with none focused.
  void TearDown() override {
    gWindowServer.SetFocusedWindow(nullptr);
    vxo::carbon::DisposeAllWindows();
  }

  // The widgets a test made: the window's host does not delete them.
  static void Clear(KDXWidgetHost& host) {
    while (host.QueryNumberOfWidgets() > 0) host.RemoveNthWidget(host.QueryNumberOfWidgets() - 1);
  }

  // Fills the backing with one colour.
  static void PaintBacking(KDXWidgetWindow& w, const RGBColor& c) {
    // The colour is set after FocusBacking because RGBForeColor acts on the current port. Only the
    // backing changes here: the window keeps its old pixels until a flush or an update copies
    // them, and the flush test relies on that.
    w.FocusBacking();
    RGBForeColor(&c);
    KDXRect all;
    w.QueryBacking()->QueryBounds(all);
    KDXPaintRect(all);
    w.UnfocusBacking();
  }
};

// A window that asks for another size while it lays its widgets out.
class NestingWindow : public KDXWidgetWindow {
 public:
  NestingWindow() : KDXWidgetWindow(KDXRect(100, 100, 300, 200), KDXString("Nesting"), documentProc, 0) {}
  // Calls back into SetBounds on each layout. If the nested call took effect it would lay out
  // again, and so on without end. fLaidOut is written after that call and so holds the outer
  // rectangle; a nested layout would show only in the count.
  void ResizeWidgets(const KDXRect& r) override {
    ++fLayouts;
    SetBounds(KDXRect(0, 0, 50, 50));  // inside SetBounds: ignored
    fLaidOut = r;
  }
  int fLayouts = 0;
  KDXRect fLaidOut;
};

}  // namespace

TEST_F(WidgetWindowTest, EmptyBoundsGiveAnEightByEightBacking) {
  // Made with new because Close deletes the window at the end; a local would be destroyed a second
  // time.
  auto* w = new KDXWidgetWindow(KDXRect(100, 100, 100, 100), KDXString("Empty"), documentProc, 0);
  KDXRect b;
  w->QueryBacking()->QueryBounds(b);
  EXPECT_EQ(b, KDXRect(0, 0, 8, 8));
  EXPECT_EQ(w->GetWindowType(), 'wdtw');
  EXPECT_TRUE(w->IsWindowType('wind'));
  EXPECT_FALSE(w->IsWindowType('mwhw'));
  w->Close();  // deletes it
}

TEST_F(WidgetWindowTest, SetBoundsSizesTheWindowOnceAndKeepsItsPlace) {
  NestingWindow w;
  KDXRect before;
  w.QueryWindowPhysicalBounds(before);
  // Drops any layouts counted so far, so that only those of the SetBounds below remain.
  w.fLayouts = 0;
  // KDXRect takes top, left, right, bottom, unlike Carbon's Rect, so this is 800 - 500 = 300 wide
  // and 650 - 500 = 150 tall. The corner at 500, 500 is ignored: the window stays put, and host
  // and backing start at 0, 0.
  w.SetBounds(KDXRect(500, 500, 800, 650));
  KDXRect after, host, backing;
  w.QueryWindowPhysicalBounds(after);
  w.QueryBounds(host);
  w.QueryBacking()->QueryBounds(backing);
  EXPECT_EQ(after, KDXRect(before.top, before.left, before.left + 300, before.top + 150));
  EXPECT_EQ(host, KDXRect(0, 0, 300, 150));
  EXPECT_EQ(backing, host);
  EXPECT_EQ(w.fLaidOut, host);
  EXPECT_EQ(w.fLayouts, 1);
}

TEST_F(WidgetWindowTest, AClickGivesTheRememberedWidgetItsFocusBackFirst) {
  KDXWidgetWindow a(KDXRect(100, 100, 300, 300), KDXString("A"), documentProc, 0);
  KDXWidgetWindow b(KDXRect(100, 400, 300, 600), KDXString("B"), documentProc, 0);
  auto* field = new RecordingWidget(KDXRect(10, 10, 110, 40), &a, &log, "field", true);
  a.Show();
  a.SetKeyboardFocus(field);
  EXPECT_EQ(gWindowServer.GetFocusedWindow(), &a);
  EXPECT_TRUE(field->fHasKeyboardFocus);

  b.TWind::Focus();  // A loses the keyboard focus and remembers the field
  EXPECT_EQ(a.QueryRememberedFocus(), field);
  EXPECT_EQ(a.QueryKeyboardFocus(), nullptr);
  EXPECT_FALSE(field->fHasKeyboardFocus);

  const KDXPoint origin = vxo::test::ContentOrigin(&a);
  log.clear();
  // Point takes v first, KDXPoint h first. The field starts at 10, 10 yet logs 30 20, so it is
  // handed window coordinates; "focus 1" in the same line shows that the focus was back before the
  // hit arrived.
  a.HitTest(Point{SInt16(origin.v + 20), SInt16(origin.h + 30)});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "field hit 30 20 focus 1");
  EXPECT_EQ(gWindowServer.GetFocusedWindow(), &a);
  EXPECT_EQ(a.QueryKeyboardFocus(), field);

  // A miss is -1; a widget that goes takes the remembered focus with it.
  EXPECT_EQ(a.HandleHitTest(KDXPoint(150, 150)), -1);
  b.TWind::Focus();
  a.RemoveWidget(field);
  EXPECT_EQ(a.QueryRememberedFocus(), nullptr);
  // Activating must not hand the focus to the field, which is no longer one of the window's
  // widgets.
  a.Activate(1);
  EXPECT_EQ(a.QueryKeyboardFocus(), nullptr);
}

TEST_F(WidgetWindowTest, AWheelStepReachesTheWidgetAtItsLocalPoint) {
  KDXWidgetWindow w(KDXRect(100, 100, 300, 300), KDXString("Wheel"), documentProc, 0);
  // Covers h 20 to 119 and v 20 to 59, so the second case below hits its last pixel and the third,
  // at h 150, misses.
  auto* knob = new RecordingWidget(KDXRect(20, 20, 120, 60), &w, &log, "knob");
  const KDXPoint origin = vxo::test::ContentOrigin(&w);
  struct Case {
    WheelStep step;
    const char* want;
  } cases[] = {
      {{KDXPoint(origin.h + 30, origin.v + 25), 3, 1, 0x0200, 1, false}, "knob wheel 30 25 modifiers 512 axis 1 delta 3 inverted 1"},
      {{KDXPoint(origin.h + 119, origin.v + 59), -2, 0, 0x0900, -1, true}, "knob wheel 119 59 modifiers 2304 axis 0 delta -2 inverted 0"},
      {{KDXPoint(origin.h + 150, origin.v + 25), 1, 1, 0, 0, false}, nullptr},  // beside the knob
  };
  for (const Case& c : cases) {
    log.clear();
    // The result is noErr for the miss as well, so only the log tells whether a widget was
    // reached.
    EXPECT_EQ(SendWheel(&w, c.step), noErr);
    if (c.want == nullptr) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], c.want);
    }
  }
  // Drawing the content is left to the standard handler.
  EXPECT_EQ(vxo::test::SendWindowEvent(&w, kEventClassWindow, kEventWindowDrawContent), eventNotHandledErr);
  w.RemoveWidget(knob);
}

TEST_F(WidgetWindowTest, GlobalToLocalTakesOffTheTrackingOffset) {
  KDXWidgetWindow w(KDXRect(100, 100, 300, 300), KDXString("Local"), documentProc, 0);
  const KDXPoint origin = vxo::test::ContentOrigin(&w);
  // KDXGlobalToLocal is given just the point, so the window has to come from the current port.
  SetPortWindowPort(w.GetWindowRef());
  // Returns the offset in force before, which is put back below because it is global. The offset
  // is subtracted: 40 - 5 = 35 and 10 - (-7) = 17.
  const KDXPoint saved = KDXShiftTrackingOffset(KDXPoint(5, -7));
  KDXPoint p(origin.h + 40, origin.v + 10);
  KDXGlobalToLocal(p);
  gTrackingOriginOffset = saved;
  EXPECT_EQ(p, KDXPoint(35, 17));
}

TEST_F(WidgetWindowTest, ABoundedFlushOfAnEmptyRectangleCopiesOnePixel) {
  KDXWidgetWindow w(KDXRect(100, 100, 200, 200), KDXString("Flush"), documentProc, 0);
  PaintBacking(w, RGBColor{0xFFFF, 0, 0});
  // The one-rectangle form includes the right and bottom edges, so 10 to 10 is still one pixel.
  // Its four neighbours must stay white.
  w.BoundedFlush(KDXRect(10, 10, 10, 10));
  EXPECT_EQ(WindowPixel(&w, 10, 10), kRed);
  for (KDXPoint p : {KDXPoint(11, 10), KDXPoint(10, 11), KDXPoint(9, 10), KDXPoint(10, 9)})
    EXPECT_EQ(WindowPixel(&w, p.h, p.v), kWhite) << p.h << " " << p.v;
  // Frozen, nothing reaches the window.
  w.Freeze();
  // Both forms are tried because each must honour the freeze. The backing is already red, so a
  // copy would show at 25, 25.
  w.BoundedFlush(KDXRect(20, 20, 30, 30));
  w.BoundedFlush(KDXRect(20, 20, 30, 30), KDXRect(20, 20, 30, 30));
  EXPECT_EQ(WindowPixel(&w, 25, 25), kWhite);
  w.Unfreeze();
  w.BoundedFlush(KDXRect(20, 20, 30, 30), KDXRect(20, 20, 30, 30));
  EXPECT_EQ(WindowPixel(&w, 25, 25), kRed);
  EXPECT_EQ(WindowPixel(&w, 30, 25), kWhite);  // the two-rectangle form is exclusive
}

TEST_F(WidgetWindowTest, TheUpdateCopiesTheBackingAndTheCarbonPathLeavesTheGrowBoxToTheFrame) {
  // A document window (15-pixel box) and a floating one (14) side by side.
  KDXWidgetWindow document(KDXRect(100, 100, 260, 220), KDXString("Document"), zoomDocProc, 0);
  KDXWidgetWindow floating(KDXRect(100, 400, 260, 520), KDXString("Floating"), floatZoomGrowProc, 1);
  EXPECT_FALSE(document.GetFrontClicks());
  EXPECT_TRUE(floating.GetFrontClicks());
  for (KDXWidgetWindow* w : {&document, &floating}) {
    w->Show();
    PaintBacking(*w, RGBColor{0xFFFF, 0, 0});
  }
  // Selecting the document leaves the floating window hilited too, so both frames are checked in
  // the same state.
  document.SelectWindow();
  ASSERT_TRUE(document.IsHilited());
  ASSERT_TRUE(floating.IsHilited());
  for (KDXWidgetWindow* w : {&document, &floating}) w->CarbonDraw();
  const std::string shot = desk.Snapshot("growbox");
  ASSERT_FALSE(shot.empty());
  for (auto [w, k] : {std::pair<KDXWidgetWindow*, int>{&document, 15}, {&floating, 14}}) {
    KDXRect c;
    w->QueryWindowPhysicalBounds(c);
    std::string out;
    EXPECT_EQ(desk.RunCheck({"growbox", shot, std::to_string(k), std::to_string(c.top), std::to_string(c.left),
                             std::to_string(c.bottom), std::to_string(c.right)},
                            &out),
              0)
        << out;
  }

  // The update path copies the whole backing, grow box included.
  document.RefreshWindow();
  KDXRect b;
  document.QueryWindowBounds(b);
  // Two pixels in from the corner lies inside the 15-pixel box, so red here means the backing was
  // copied over what the frame drew.
  EXPECT_EQ(WindowPixel(&document, b.right - 2, b.bottom - 2), kRed);
}
