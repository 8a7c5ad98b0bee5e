/*
 * Opens windows on a headless display, feeds them mouse and key events, and checks layer order,
 * activation, placement and drawing. TestWind counts or notes what reaches it, while gWindowServer
 * takes each event that Pump fetches from the queue. Making or moving windows can leave events
 * waiting, so tests that depend on activation or drawing call Pump before they look. The clock is
 * virtual and the queue is reset around each test. The last test needs no window and checks the
 * arithmetic of the rectangle and point types.
 */
#include "framework/TWindManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/KDXStartupGlobals.h"
#include "framework/TWind.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"
#include "platform/carbon/WindowPlacement.h"

namespace {

// Names in the order in which Close was called; SetUp empties it.
std::vector<std::string> gClosed;

// A window that can act as modal and that counts the clicks and draw calls it receives. It opens
// visible and in front of the other windows of its layer.
class TestWind : public TWind {
 public:
  TestWind(const char* name, Rect bounds, int floating = 0, short procID = zoomDocProc) : fName(name) {
    Str255 title;
    title[0] = UInt8(std::strlen(name));
    std::memcpy(title + 1, name, title[0]);
    NewWindow(bounds, floating, 1, 1, title, procID, kKDXInFront);
  }
  // The name is noted before the base class closes the window, so the list shows the order in
  // which closing began.
  void Close() override {
    gClosed.push_back(fName);
    TWind::Close();
  }
  bool IsModal() override { return fModal; }
  short HandleHitTest(const KDXPoint&) override {
    ++fHits;
    return 0;
  }
  // Fills the whole port with pure blue, a colour the desktop test can look for in the composed
  // pixels. A full 16-bit channel, 0xFFFF, ends up there as 0xFF.
  void DrawContent() override {
    ++fDraws;
    Rect r;
    GetPortBounds(GetWindowPort(GetWindowRef()), &r);
    RGBColor c{0, 0, 0xFFFF};
    RGBForeColor(&c);
    PaintRect(&r);
  }
  std::string fName;
  bool fModal = false;
  int fHits = 0;
  int fDraws = 0;
};

class TWindManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("VXO_DISPLAY", "headless", 1); }
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    vxo::events::Reset();
    vxo::carbon::ResetBeeps();
    gClosed.clear();
  }
  // The windows of the test body are already destroyed here. Events still waiting are handed out
  // first, then what is left of windows and queue is cleared, so that nothing reaches the next
  // test.
  void TearDown() override {
    Pump();
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    vxo::events::Reset();
    vxo::clock::UseVirtualClock(false);
  }
  // Hands every waiting event to the dispatcher, as the main loop does.
  static void Pump() {
    EventRecord e;
    // With a wait of 0 the loop ends as soon as no event is waiting. The limit of 100 keeps a test
    // from hanging if handling an event keeps causing new ones.
    for (int i = 0; i < 100 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
  }
  // Both events are queued before the press is handled, so code that tracks the mouse during the
  // press finds the release waiting. The point of the release decides where a drag or a click in a
  // box ends.
  static void Click(Point down, Point up, EventModifiers mods = 0) {
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, down, mods});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, up, mods});
    Pump();
  }
  // A Point takes the vertical coordinate first. For the Rect 100, 100, 300, 400 the result is v
  // 200, h 250.
  static Point Mid(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
  static Rect Bounds(TWind& w, WindowRegionCode code) {
    Rect r{0, 0, 0, 0};
    GetWindowBounds(w.GetWindowRef(), code, &r);
    return r;
  }
};

TEST_F(TWindManagerTest, ClickOutsideAModalWindowBeepsAndChangesNothing) {
  TestWind other("Other", Rect{100, 100, 300, 400});
  TestWind modal("Modal", Rect{150, 500, 300, 800});
  modal.fModal = true;
  Pump();
  ASSERT_EQ(gWindowServer.DocumentLayer(), &modal);
  // The two windows do not overlap, as Other ends at 400 and Modal begins at 500, so the middle of
  // Other is a click outside the modal window.
  const Rect before = Bounds(other, kWindowContentRgn);
  Click(Mid(before), Mid(before));
  EXPECT_EQ(vxo::carbon::BeepCount(), 1);
  EXPECT_EQ(other.fHits, 0);
  EXPECT_EQ(gWindowServer.DocumentLayer(), &modal);
  EXPECT_TRUE(IsWindowActive(modal.GetWindowRef()));
  EXPECT_FALSE(other.IsHilited());
  EXPECT_EQ(FrontNonFloatingWindow(), modal.GetWindowRef());
  // The modal window's own clicks go through.
  Click(Mid(Bounds(modal, kWindowContentRgn)), Mid(Bounds(modal, kWindowContentRgn)));
  EXPECT_EQ(modal.fHits, 1);
  EXPECT_EQ(vxo::carbon::BeepCount(), 1);
}

TEST_F(TWindManagerTest, OptionClickInACloseBoxClosesTheDocumentsBackToFront) {
  TestWind back("Back", Rect{100, 100, 300, 400});
  TestWind middle("Middle", Rect{120, 140, 320, 440});
  TestWind front("Front", Rect{140, 180, 340, 480});
  Pump();
  Point box = Mid(Bounds(front, kWindowCloseBoxRgn));
  WindowRef hit = nullptr;
  // Makes sure the point really lies in the close box, so that a failure below concerns the
  // closing and not the aim.
  ASSERT_EQ(FindWindow(box, &hit), inGoAway);
  Click(box, box, optionKey);
  // The window that was clicked is the last to close.
  EXPECT_EQ(gClosed, (std::vector<std::string>{"Back", "Middle", "Front"}));
  EXPECT_EQ(gWindowServer.DocumentLayer(), nullptr);
  EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(TWindManagerTest, ReleaseOutsideTheCloseBoxClosesNothing) {
  TestWind w("W", Rect{100, 100, 300, 400});
  Pump();
  Point box = Mid(Bounds(w, kWindowCloseBoxRgn));
  // The press hits the box but the release comes 40 below it, and the release decides.
  Click(box, Point{SInt16(box.v + 40), box.h});
  EXPECT_TRUE(gClosed.empty());
}

TEST_F(TWindManagerTest, CommandDragMovesABackgroundWindowWithoutActivatingIt) {
  TestWind back("Back", Rect{100, 100, 300, 400});
  TestWind front("Front", Rect{400, 600, 600, 900});
  Pump();
  ASSERT_TRUE(IsWindowActive(front.GetWindowRef()));
  const Rect content = Bounds(back, kWindowContentRgn);
  const Point grab = Mid(Bounds(back, kWindowTitleBarRgn));
  // The grab point is 30 off the middle of the title bar on purpose: the window has to move by the
  // distance between press and release, 20 down and 30 across, and not jump to the pointer.
  Click(Point{SInt16(grab.v), SInt16(grab.h + 30)}, Point{SInt16(grab.v + 20), SInt16(grab.h + 60)}, cmdKey);
  const Rect moved = Bounds(back, kWindowContentRgn);
  EXPECT_EQ(moved.left, content.left + 30);
  EXPECT_EQ(moved.top, content.top + 20);
  EXPECT_TRUE(IsWindowActive(front.GetWindowRef()));
  EXPECT_FALSE(back.IsHilited());
  EXPECT_EQ(gWindowServer.DocumentLayer(), &back);  // first in the layer list, not activated

  // A plain drag activates.
  const Point title = Mid(Bounds(back, kWindowTitleBarRgn));
  // Press and release at the same point: without the command key the press alone activates the
  // window.
  Click(title, title);
  EXPECT_TRUE(IsWindowActive(back.GetWindowRef()));
  EXPECT_FALSE(front.IsHilited());
}

TEST_F(TWindManagerTest, WindowRectanglesAreForcedOntoTheScreen) {
  TestWind w("W", Rect{100, 100, 300, 400});
  const auto screen = vxo::display::QueryScreenSize();
  struct Case {
    KDXRect asked;  // top, left, right, bottom
    KDXRect expected;
  } cases[] = {
      {KDXRect(100, -600, -300, 200), KDXRect(100, 0, 300, 200)},                    // left of the screen
      {KDXRect(100, screen.width + 50, screen.width + 250, 200),
       KDXRect(100, screen.width - 200, screen.width, 200)},                          // right of it
      {KDXRect(5, 100, 300, 100), KDXRect(22 + 22, 100, 300, 139)},                  // under the menu bar
      {KDXRect(screen.height + 10, 100, 300, screen.height + 60),
       KDXRect(screen.height - 50, 100, 300, screen.height)},                         // below the screen
      {KDXRect(200, 50, 250, 300), KDXRect(200, 50, 250, 300)},                       // on screen: unchanged
  };
  // A window is shifted and keeps its size. In the first case 600 is added to both sides, so the
  // width stays 300; in the third the height of 95 is kept, from 44 to 139.
  for (const Case& c : cases) {
    w.SetWindowBounds(c.asked, 0);
    KDXRect got;
    w.QueryWindowPhysicalBounds(got);
    // The asked top and left are printed because they tell the cases apart.
    EXPECT_EQ(got, c.expected) << c.asked.top << "," << c.asked.left;
  }
  // Bounds stored earlier, perhaps on a larger screen: a window the user
  // can size shrinks to the screen, title bar included; a window that fits
  // comes wholly onto it; one of a fixed size larger than the screen keeps
  // its size, its top-left corner on the screen.
  TestWind fixed("F", Rect{100, 100, 300, 400}, 0, noGrowDocProc);
  const struct {
    TestWind* window;
    KDXRect stored, placed;
  } restored[] = {
      {&w, KDXRect(100, 50, 50 + screen.width + 1700, 400), KDXRect(100, 0, screen.width, 400)},  // wider
      {&w, KDXRect(100, 100, 300, 100 + screen.height + 500), KDXRect(44, 100, 300, screen.height)},  // taller
      {&w, KDXRect(100, screen.width - 100, screen.width + 200, 200),
       KDXRect(100, screen.width - 300, screen.width, 200)},  // partly right of it
      {&w, KDXRect(screen.height - 50, 100, 300, screen.height + 50),
       KDXRect(screen.height - 100, 100, 300, screen.height)},  // partly below it
      {&w, KDXRect(200, 50, 250, 300), KDXRect(200, 50, 250, 300)},  // on screen: unchanged
      {&fixed, KDXRect(100, 50, 50 + screen.width + 1700, 400), KDXRect(100, 0, screen.width + 1700, 400)},
  };
  for (const auto& c : restored) {
    Rect fit = c.stored;
    // Changes fit in place and has to come before SetWindowBounds. The taller case starts at 44,
    // below the menu bar and title bar, and loses whatever would reach past the bottom of the
    // screen.
    vxo::carbon::ConstrainContentToScreen(c.window->GetWindowRef(), &fit);
    c.window->SetWindowBounds(KDXRect(fit), 0);
    KDXRect got;
    c.window->QueryWindowPhysicalBounds(got);
    EXPECT_EQ(got, c.placed) << c.stored.top << "," << c.stored.left;
  }
}

TEST_F(TWindManagerTest, FloatingWindowsStayAboveDocumentWindows) {
  TestWind doc("Doc", Rect{100, 100, 300, 400});
  TestWind floater("Palette", Rect{150, 150, 250, 300}, 1, floatProc);
  Pump();
  // A floater made in front leaves the front document active.
  EXPECT_TRUE(IsWindowActive(doc.GetWindowRef()));
  EXPECT_TRUE(floater.IsHilited());
  TestWind later("Later", Rect{120, 120, 320, 420});
  later.SelectWindow();
  // Selected last, doc has to be in front of later, while the floater stays above both.
  doc.SelectWindow();
  Pump();
  EXPECT_EQ(FrontWindow(), floater.GetWindowRef());
  WindowRef hit = nullptr;
  // The point 200, 200 lies inside all three windows, so the hit tells which one is on top.
  EXPECT_EQ(FindWindow(Point{200, 200}, &hit), inContent);
  EXPECT_EQ(hit, floater.GetWindowRef());
  EXPECT_EQ(gWindowServer.FrontFloatWindow(), floater.GetWindowRef());
  EXPECT_EQ(FrontNonFloatingWindow(), doc.GetWindowRef());
  // The search by type covers the floating layer too and begins there.
  EXPECT_EQ(gWindowServer.FindFrontWind('wind'), &floater);
}

TEST_F(TWindManagerTest, UpdatesDrawTheContentOntoTheDesktop) {
  TestWind w("W", Rect{100, 100, 300, 400});
  Pump();
  EXPECT_GE(w.fDraws, 1);
  const int draws = w.fDraws;
  Pump();
  EXPECT_EQ(w.fDraws, draws);  // nothing left to update
  int width = 0, height = 0, stride = 0;
  vxo::display::Invalidate();
  const UInt32* px = vxo::display::ComposeDesktop(&width, &height, &stride);
  // The stride is in bytes and a pixel takes four, hence the division. Row 150, column 200 lies
  // inside the content, and the mask drops the top byte, which holds no colour.
  EXPECT_EQ(px[150 * (stride / 4) + 200] & 0xFFFFFF, 0x0000FFu);  // content, global coordinates
  EXPECT_NE(px[90 * (stride / 4) + 200] & 0xFFFFFF, 0x0000FFu);  // the title bar above it
  KDXRect r(0, 0, 10, 10);
  w.TWindInvalRect(r);
  Pump();
  // A small invalid rectangle causes exactly one more draw call.
  EXPECT_EQ(w.fDraws, draws + 1);
}

TEST_F(TWindManagerTest, EnumerationAndKeyHooks) {
  TestWind a("A", Rect{100, 100, 300, 400});
  TestWind f("F", Rect{150, 150, 250, 300}, 1, floatProc);
  TestWind b("B", Rect{120, 120, 320, 420});
  gWindowServer.EnumerateTypedWind('wind', nullptr);
  std::vector<TWind*> seen;
  while (TWind* w = gWindowServer.NextTypedWind()) seen.push_back(w);
  // Floating windows come first, then the documents from front to back. B was made after F but
  // still follows it.
  EXPECT_EQ(seen, (std::vector<TWind*>{&f, &b, &a}));
  EXPECT_EQ(gWindowServer.NextTypedWind(), &f);  // starts again after the end

  // Static because a lambda without captures, which can serve as a plain function pointer, can
  // still reach it. It is cleared for the case that the test runs more than once in a process.
  static std::vector<UInt32> calls;
  calls.clear();
  // The comma expression notes the call and then gives the result. The 0 passes the key on to the
  // next hook and the 1 of the second hook ends the search, which is also what HandleEvent
  // returns.
  gWindowServer.AddKeyHook([](UInt32 ref, long, short) { return calls.push_back(ref), 0; }, 7);
  gWindowServer.AddKeyHook([](UInt32 ref, long, short) { return calls.push_back(ref), 1; }, 8);
  EventRecord key{keyDown, 'x', 0, {0, 0}, cmdKey};
  EXPECT_EQ(gWindowServer.HandleEvent(key), 1);  // no menu manager: on to the hooks
  EXPECT_EQ(calls, (std::vector<UInt32>{7, 8}));
}

TEST_F(TWindManagerTest, HidingTheFrontDocumentSelectsTheNextVisibleOne) {
  TestWind a("A", Rect{100, 100, 300, 400});
  TestWind b("B", Rect{120, 120, 320, 420});
  TestWind c("C", Rect{140, 140, 340, 440});
  b.Hide();  // a background window: nothing is selected
  EXPECT_TRUE(IsWindowActive(c.GetWindowRef()));
  c.Hide();
  // B is next in order but hidden, so the choice falls on A.
  EXPECT_TRUE(IsWindowActive(a.GetWindowRef()));
  // The call with 0 hides and remembers the state before it, and the call with 1 brings that state
  // back. It does not simply show the window.
  c.PushShowHide(0);
  c.PushShowHide(1);  // was hidden already: stays hidden
  EXPECT_FALSE(c.IsVisible());
}

TEST_F(TWindManagerTest, SizeWindowKeepsTheTopLeftCorner) {
  TestWind w("W", Rect{100, 100, 300, 400});
  w.SizeWindow(150, 80, 0);
  KDXRect r;
  w.QueryWindowPhysicalBounds(r);
  // The order is top, left, right, bottom: 100 + 150 gives the right edge 250 and 100 + 80 the
  // bottom 180.
  EXPECT_EQ(r, KDXRect(100, 100, 250, 180));
  KDXRect local;
  w.QueryWindowBounds(local);
  EXPECT_EQ(local.Width(), 150);
}

// The utility window's level follows 'dtFL' (gPluginModeDoesFloat) in
// plug-in mode: 0 the normal level, 1 the floating one; outside plug-in
// mode it always floats.
TEST_F(TWindManagerTest, UtilityWindowLevelFollowsThePlugInFloatFlag) {
  struct Case {
    bool pluginMode;
    int doesFloat;
    CGWindowLevelKey level;
  } cases[] = {{true, 0, kCGNormalWindowLevelKey},
               {true, 1, kCGFloatingWindowLevelKey},
               {false, 0, kCGFloatingWindowLevelKey}};
  // The flag is global, so its value is kept and put back for the tests that follow.
  const int saved = gPluginModeDoesFloat;
  for (const Case& c : cases) {
    gWindowServer.SetFloatingAppMode(c.pluginMode);
    gPluginModeDoesFloat = c.doesFloat;
    // A new window for each case, made and given its class after the mode and the flag are set.
    TestWind w("Utility", Rect{100, 100, 200, 300});
    w.SetWindowClass(kUtilityWindowClass);
    CGWindowLevel level = 0;
    ASSERT_EQ(GetWindowGroupLevel(GetWindowGroup(w.GetWindowRef()), &level), noErr);
    EXPECT_EQ(level, CGWindowLevelForKey(c.level)) << c.pluginMode << " " << c.doesFloat;
  }
  gPluginModeDoesFloat = saved;
  gWindowServer.SetFloatingAppMode(false);
}

TEST(KDXGeometry, ConversionsIntersectionsAndCentres) {
  // Values are limited to the range from -32767 to 32767. The bottom of -32768 would fit 16 bits
  // but is raised to -32767 as well, which keeps the range symmetric.
  Rect q = KDXRect(-40000, 40000, 5, -32768);
  EXPECT_EQ(q.top, -32767);
  EXPECT_EQ(q.left, 32767);
  EXPECT_EQ(q.bottom, -32767);
  // The rectangles meet at the edge 10, so the result has no width but keeps its coordinates. The
  // separate pair below gives an empty default rectangle instead.
  EXPECT_EQ(KDXRect(0, 0, 10, 10) & KDXRect(5, 10, 20, 20), KDXRect(5, 10, 10, 10));
  EXPECT_EQ(KDXRect(0, 0, 10, 10) & KDXRect(20, 20, 30, 30), KDXRect());
  // Half of -3 is -1.5, which goes down to -2; plain integer division would give -1.
  EXPECT_EQ(KDXRect(-3, -3, 0, 0).GeometricCenter(), KDXPoint(-2, -2));  // rounded down
  KDXRect r(0, 0, 4, 4);
  // The size of 4 by 4 is kept, with 2 on either side of 10.
  r.Center(KDXPoint(10, 10));
  EXPECT_EQ(r, KDXRect(8, 8, 12, 12));
}

}  // namespace
