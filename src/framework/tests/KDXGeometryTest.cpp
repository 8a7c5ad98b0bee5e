/*
 * Checks blending, regions, screen update holds, frame drawing and mouse coordinates against
 * values worked out by hand or a reference picture. Pixel tests draw into a small offscreen port
 * and read it back, while the window tests use a real window on the composed desktop. The current
 * port, the tracking offset, the hold count and the clock are shared by the process, so a test
 * that changes one puts it back before it ends.
 */
#include "framework/KDXGeometry.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXColor.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/LineState.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"

namespace {

// Without VXO_SOURCE_ROOT the path is relative to the current directory, so the tests must then be
// run from the source root.
std::string Fixture(const char* name) {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  return std::string(root ? root : ".") + "/src/framework/tests/fixtures/" + name;
}

TEST(KDXGeometryTest, BlendsClampTheWeight) {
  EXPECT_EQ(KDXPoint(3, 4) + KDXPoint(1, -1), KDXPoint(4, 3));
  EXPECT_EQ(KDXPoint(3, 4) - KDXPoint(1, -1), KDXPoint(2, 5));
  const RGBColor a{0xFFFF, 0x8000, 0}, b{0, 0x4000, 0xFFFF};
  // The weight is the share of the first colour, held within 0 to 1. At 0.5 red is 65535 / 2 =
  // 32767.5, cut down to 0x7FFF, and green is 0x4000 + 0x2000 = 0x6000.
  struct Case {
    double w;
    RGBColor out;
  } cases[] = {{1.5, a}, {1, a}, {-1, b}, {0, b}, {0.5, RGBColor{0x7FFF, 0x6000, 0x7FFF}}};
  for (const Case& c : cases) {
    RGBColor r = KDXBlendColor(c.w, a, b);
    EXPECT_EQ(r.red, c.out.red) << c.w;
    EXPECT_EQ(r.green, c.out.green) << c.w;
    EXPECT_EQ(r.blue, c.out.blue) << c.w;
  }

  Rect bounds{0, 0, 4, 4};
  CGrafPtr port = vxo::qd::NewOffscreenPort(bounds);
  LineState line(port, 0, 0);
  // The port keeps 8 bits per component, so 0xC800 is stored as 0xC8.
  line.SetRGBPixel(1, 1, RGBColor{0xC800, 0xC800, 0xC800});
  // 60 % of the pixel stays: 0.6 x 0xC8 + 0.4 x 0 = 0x78.
  KDXBlendAlpha(line, 0.6, RGBColor{0, 0, 0}, 1, 1);
  EXPECT_EQ(vxo::qd::PortPixel(port, 1, 1), 0x787878u);
  // The port is 4 pixels wide, so 3 is its last column; the neighbour there must stay white.
  KDXBlendAlpha(line, 0.6, RGBColor{0, 0, 0}, 4, 1);  // outside: nothing
  EXPECT_EQ(vxo::qd::PortPixel(port, 3, 1), 0xFFFFFFu);
  // The inverse blend: alpha is the colour's share; 1 writes it, 0 leaves the pixel.
  KDXInverseBlendAlpha(line, 1, RGBColor{0, 0, 0}, 2, 2);
  EXPECT_EQ(vxo::qd::PortPixel(port, 2, 2), 0u);
  KDXInverseBlendAlpha(line, 0, RGBColor{0, 0, 0}, 3, 3);
  EXPECT_EQ(vxo::qd::PortPixel(port, 3, 3), 0xFFFFFFu);
  KDXInverseBlendAlpha(line, 0.25, RGBColor{0, 0, 0}, 1, 1);  // 0.75 x 0x7800 = 0x5A00
  EXPECT_EQ(vxo::qd::PortPixel(port, 1, 1), 0x5A5A5Au);
  // 70000 does not fit in a 16-bit coordinate. No pixel is checked afterwards; the call only has
  // to return.
  KDXInverseBlendAlpha(line, 1, RGBColor{0, 0, 0}, 70000, 1);  // beyond any world: nothing
  vxo::qd::DisposeOffscreenPort(port);
}

TEST(KDXGeometryTest, ARegionOfARectangleIsOwned) {
  struct Case {
    // The order is top, left, bottom, right, so the second case has its bottom (5) above its top
    // (10) and must count as empty, too.
    Rect r;
    bool empty;
  } cases[] = {{{5, 5, 5, 5}, true}, {{10, 20, 5, 30}, true}, {{2, 3, 12, 8}, false}};
  for (const Case& c : cases) {
    // Owned: the destructor disposes of it (the leak checker would see one left).
    KDXRegion region(c.r);
    EXPECT_TRUE(region.IsOwned());
    EXPECT_EQ(EmptyRgn(region) != 0, c.empty);
    if (!c.empty) {
      Rect bounds;
      GetRegionBounds(region, &bounds);
      EXPECT_TRUE(EqualRect(&bounds, &c.r));
    }
  }
}

TEST(KDXGeometryTest, ScreenUpdateHoldsNestAndReportSurplusReleases) {
  Rect bounds{40, 40, 80, 120};
  WindowRef window = NewCWindow(nullptr, &bounds, nullptr, true, 0, kFirstWindowOfClass, false, 0);
  // Composes once with the window at its old place, so the frozen desktop has a known picture to
  // hold on to.
  vxo::display::ComposeDesktop(nullptr, nullptr, nullptr);
  KDXDisableScreenUpdates();
  KDXDisableScreenUpdates();
  KDXEnableScreenUpdates();
  EXPECT_EQ(KDXQueryScreenUpdateHolds(), 1);
  // Still frozen: a window change waits for the last release.
  MoveWindow(window, 300, 300, false);
  int w = 0, h = 0, stride = 0;
  const UInt32* px = vxo::display::ComposeDesktop(&w, &h, &stride);
  // The moved window covers x 300 to 379 and y 300 to 339, so (310, 310) lies inside it. The
  // stride is in bytes and a pixel has 4, hence the division. The value is copied because the
  // desktop is composed again below.
  const UInt32 atNew = px[310 * (stride / 4) + 310];
  KDXEnableScreenUpdates();
  px = vxo::display::ComposeDesktop(&w, &h, &stride);
  EXPECT_NE(px[310 * (stride / 4) + 310], atNew);
  EXPECT_EQ(KDXQueryScreenUpdateHolds(), 0);

  testing::internal::CaptureStderr();
  // The surplus release takes the count from 0 to -1 and stays counted, so one more hold is needed
  // to reach 0 again.
  KDXEnableScreenUpdates();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unbalanced KDXEnableScreenUpdates call (-1)\n");
  KDXDisableScreenUpdates();  // balanced again
  EXPECT_EQ(KDXQueryScreenUpdateHolds(), 0);
  DisposeWindow(window);
}

TEST(KDXGeometryTest, InsetFrameMatchesItsReference) {
  cairo_surface_t* reference = cairo_image_surface_create_from_png(Fixture("InsetFrame.png").c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(reference), height = cairo_image_surface_get_height(reference);
  // A Rect takes the bottom before the right edge, so height comes before width.
  Rect bounds{0, 0, SInt16(height), SInt16(width)};
  CGrafPtr port = vxo::qd::NewOffscreenPort(bounds);
  GrafPtr saved;
  GetPort(&saved);
  SetPort(port);
  KDXDrawInsetFrame(KDXRect(0, 0, 9, 9), KDXRect(0, 0, 100, 100), RGBColor{0, 0, 0xFFFF}, nullptr);
  RGBColor fore;
  GetForeColor(&fore);
  // The components are unsigned, so a sum of 0 means that all three are 0.
  EXPECT_EQ(fore.red + fore.green + fore.blue, 0);  // left on the dark colour
  cairo_surface_flush(reference);
  const UInt8* data = cairo_image_surface_get_data(reference);
  const int rstride = cairo_image_surface_get_stride(reference);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The mask drops the top byte, since PortPixel values have only the 24 colour bits.
      const UInt32 want = reinterpret_cast<const UInt32*>(data + y * rstride)[x] & 0xFFFFFF;
      ASSERT_EQ(vxo::qd::PortPixel(port, SInt16(x), SInt16(y)), want) << x << "," << y;
    }

  // The clip limits it: nothing right of column 4.
  KDXRect all(0, 0, SInt16(width), SInt16(height));
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  // The first frame has to be painted over, or its pixels right of column 4 would look like a
  // failure of the clip.
  RGBForeColor(&white);
  KDXPaintRect(all);
  KDXDrawInsetFrame(KDXRect(0, 0, 9, 9), KDXRect(0, 0, 5, 100), RGBColor{0, 0, 0xFFFF}, nullptr);
  for (int y = 0; y < height; ++y)
    for (int x = 5; x < width; ++x) ASSERT_EQ(vxo::qd::PortPixel(port, SInt16(x), SInt16(y)), 0xFFFFFFu);
  SetPort(saved);
  vxo::qd::DisposeOffscreenPort(port);
  cairo_surface_destroy(reference);
}

TEST(KDXGeometryTest, LocalToGlobalAndGetMouseUndoEachOther) {
  Rect bounds{60, 70, 160, 270};
  WindowRef window = NewCWindow(nullptr, &bounds, nullptr, true, 0, kFirstWindowOfClass, false, 0);
  GrafPtr saved;
  GetPort(&saved);
  SetPort(GetWindowPort(window));
  gTrackingOriginOffset = KDXPoint(7, -3);
  KDXPoint p(5, 9);
  KDXLocalToGlobal(p);
  // The window's top left is at x 70, y 60, so (5, 9) becomes (82, 66) with the tracking offset.
  // KDXGetMouse has to take both off again: 82 - 70 - 7 = 5 and 66 - 60 + 3 = 9.
  EXPECT_EQ(p, KDXPoint(5 + 70 + 7, 9 + 60 - 3));
  vxo::events::SetMousePosition(Point(p));
  KDXPoint mouse;
  KDXGetMouse(mouse);
  EXPECT_EQ(mouse, KDXPoint(5, 9));
  KDXGetGlobalMouse(mouse);
  EXPECT_EQ(mouse, p);
  gTrackingOriginOffset = KDXPoint();
  SetPort(saved);
  DisposeWindow(window);
}

}  // namespace

namespace {

TEST(GiveApplicationTimeTest, WaitsOneTickWithTheMouseRegion) {
  vxo::clock::UseVirtualClock(true);
  // Pending events are removed first, as one of them could end the wait before the tick is over.
  // The virtual clock makes an exact comparison possible.
  vxo::events::Reset();
  vxo::events::SetMousePosition(Point{50, 50});
  uint64_t start = vxo::clock::Now();
  GiveApplicationTime();  // nothing arrives: the whole tick passes
  EXPECT_EQ(vxo::clock::Now() - start, vxo::clock::kNanosPerTick);
  vxo::events::Reset();
  vxo::clock::UseVirtualClock(false);
}

}  // namespace
