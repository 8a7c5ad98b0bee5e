/*
 * Runs whole outline drags with no user at the mouse. KDXDragGrayRgn calls the test's callback on
 * idle steps, and there the callback supplies the next mouse position or the release, so the drag
 * feeds itself. A test posts the first button event, takes the desktop's pixels, and after the
 * drag compares them and the recorded phases.
 */
#include "framework/KDXDragGrayRgn.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"
#include "platform/display/Display.h"

namespace {

std::vector<UInt32> Desktop() {
  int w = 0, h = 0, stride = 0;
  const UInt32* px = vxo::display::ComposeDesktop(&w, &h, &stride);
  // The stride is in bytes and a pixel takes 4, so a row holds stride / 4 values, padding
  // included.
  return std::vector<UInt32>(px, px + size_t(h) * size_t(stride / 4));
}

// The window's own pixels: the drag draws there while the desktop holds its
// last composition (screen updates are off inside each step).
std::vector<UInt32> WindowPixels(WindowRef window) {
  int w = 0, h = 0, stride = 0;
  const UInt32* px = vxo::qd::PortPixels(GetWindowPort(window), &w, &h, &stride);
  return px ? std::vector<UInt32>(px, px + size_t(h) * size_t(stride / 4)) : std::vector<UInt32>();
}

// Takes window coordinates; SetUp has made the window's port the current one for the conversion.
// Moves set the position directly, while presses and releases go in as events.
void MouseAt(const KDXPoint& local, EventKind what) {
  KDXPoint global = local;
  KDXLocalToGlobal(global);
  EventRecord e{};
  e.what = what;
  e.where = Point(global);
  if (what == nullEvent) {
    vxo::events::SetMousePosition(e.where);
  } else {
    vxo::events::InjectEvent(e);
  }
}

// A window with a black square; the drag moves the mouse along a path,
// one step per reading, and releases after the last.
struct Drag : testing::Test {
  void SetUp() override {
    Rect bounds{60, 60, 200, 300};
    window = NewCWindow(nullptr, &bounds, nullptr, true, 0, kFirstWindowOfClass, false, 0);
    GetPort(&saved);
    SetPort(GetWindowPort(window));
    Rect square{20, 20, 60, 60};
    PaintRect(&square);
    region = NewRgn();
    // The region lies half over the black square and half over white, columns 30 to 60 and 60 to
    // 90, so the outline is tried on both.
    Rect r{30, 30, 50, 90};
    RectRgn(region, &r);
    vxo::events::Reset();
  }
  void TearDown() override {
    DisposeRgn(region);
    SetPort(saved);
    DisposeWindow(window);
    vxo::events::Reset();
  }
  static int Script(void* refcon, KDXDragPhase phase, const KDXPoint& current, const KDXPoint&) {
    auto* self = static_cast<Drag*>(refcon);
    self->phases.push_back(phase);
    // Compared before the mouse moves on, and remembered once seen; it says something only if the
    // test filled beforeWindow first.
    if (phase == kKDXDragIdle) self->outlineSeen = self->outlineSeen || WindowPixels(self->window) != self->beforeWindow;
    if (phase == kKDXDragIdle) {
      self->read.push_back(current);
      if (self->step < self->path.size()) {
        MouseAt(self->path[self->step++], nullEvent);
      } else {
        // The path is used up, so the button goes up where the mouse stands; without this the
        // script would give the drag no release to end on.
        MouseAt(current, mouseUp);
      }
    }
    if (phase == kKDXDragStart) return self->answer;
    return 1;
  }
  WindowRef window = nullptr;
  GrafPtr saved = nullptr;
  RgnHandle region = nullptr;
  std::vector<KDXPoint> path;
  size_t step = 0;
  std::vector<int> phases;
  std::vector<KDXPoint> read;
  std::vector<UInt32> before, beforeWindow;
  bool outlineSeen = false;
  int answer = 1;
};

TEST_F(Drag, OutlineFollowsTheMouseAndLeavesTheDesktopAsBefore) {
  path = {KDXPoint(45, 42), KDXPoint(45, 42), KDXPoint(70, 60), KDXPoint(100, 20)};
  MouseAt(KDXPoint(40, 40), mouseDown);
  before = Desktop();
  beforeWindow = WindowPixels(window);
  KDXPoint end = KDXDragGrayRgn(region, KDXPoint(40, 40), KDXRect(), KDXRect(), 0, Script, this);
  EXPECT_EQ(end, KDXPoint(100, 20));
  EXPECT_TRUE(outlineSeen);
  EXPECT_EQ(Desktop(), before);
  EXPECT_EQ(phases.front(), kKDXDragStart);
  EXPECT_EQ(phases.back(), kKDXDragEnd);
  // Moves only when the point changed: 40,40 to 45,42, (same), 70,60, 100,20.
  int moved = 0;
  for (int p : phases) moved += p == kKDXDragMoved ? 1 : 0;
  EXPECT_EQ(moved, 3);
  ASSERT_GE(read.size(), 2u);
  // The first idle step still sees the starting point, since the script moves the mouse only after
  // reading it.
  EXPECT_EQ(read.front(), KDXPoint(40, 40));
}

TEST_F(Drag, CallbackRefusingAtTheStartHidesTheOutline) {
  answer = 0;
  path = {KDXPoint(50, 50), KDXPoint(80, 70)};
  MouseAt(KDXPoint(40, 40), mouseDown);
  before = Desktop();
  KDXDragGrayRgn(region, KDXPoint(40, 40), KDXRect(), KDXRect(), 0, Script, this);
  EXPECT_EQ(Desktop(), before);
  std::vector<int> seen = phases;
  EXPECT_EQ(seen.front(), kKDXDragStart);
  EXPECT_EQ(seen.back(), kKDXDragEnd);
  // The two path points do move the mouse, yet after the refusal no move may be reported between
  // start and end.
  for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i], kKDXDragIdle);
  EXPECT_GE(seen.size(), 4u);
}

TEST_F(Drag, ReleasedButtonReturnsZero) {
  MouseAt(KDXPoint(40, 40), mouseUp);
  before = Desktop();
  KDXPoint end = KDXDragGrayRgn(region, KDXPoint(40, 40), KDXRect(), KDXRect(), 0, Script, this);
  EXPECT_EQ(end, KDXPoint(0, 0));
  // With the button already up there is no idle step, so the script never gets to move anything.
  EXPECT_EQ(phases, (std::vector<int>{kKDXDragStart, kKDXDragEnd}));
  EXPECT_EQ(Desktop(), before);
  // Without a callback the outline is shown and erased again.
  KDXDragGrayRgn(region, KDXPoint(40, 40), KDXRect(), KDXRect(), 0, nullptr, nullptr);
  EXPECT_EQ(Desktop(), before);
}

}  // namespace
