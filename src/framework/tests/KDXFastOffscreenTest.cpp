/*
 * Checks offscreen buffers, from the size of their pixel worlds to what arrives on the desktop. A
 * buffer is aimed at a target, painted between Focus and Unfocus, and copied by a flush; between
 * Accumulate and the matching AccumulateFlush, flushes are gathered instead. The first tests flush
 * into a plain world and read its pixels. The window tests also cover presenting through GL, where
 * counted GL calls and desktop pixels show which path was taken.
 */
#include "framework/KDXFastOffscreen.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/WindowFrames.h"
#include "platform/display/Display.h"
#include "platform/gl/AGL.h"

namespace {

// Set during static initialisation, so it holds before the first test runs; the 1 replaces a value
// already in the environment.
const bool kHeadless = [] { return setenv("VXO_DISPLAY", "headless", 1) == 0; }();

constexpr UInt32 kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlue = 0x0000FF;

UInt32 Pixel(CGrafPtr port, int h, int v) { return vxo::qd::PortPixel(port, SInt16(h), SInt16(v)); }

UInt32 DesktopPixel(int h, int v) {
  int w = 0, ht = 0, stride = 0;
  const UInt32* px = vxo::display::ComposeDesktop(&w, &ht, &stride);
  // The stride counts bytes, hence the division by 4, and the mask drops the top byte so that
  // colours compare as plain RGB.
  return px[v * (stride / 4) + h] & 0xFFFFFF;
}

std::vector<UInt32> DesktopArea(const Rect& r) {
  std::vector<UInt32> out;
  for (int v = r.top; v < r.bottom; ++v)
    for (int h = r.left; h < r.right; ++h) out.push_back(DesktopPixel(h, v));
  return out;
}

// Focus makes the buffer's port current, so the colour is set there and not in the caller's port;
// Unfocus must follow, as it brings the former port back.
void Paint(KDXFastOffscreen& buffer, const KDXRect& r, const RGBColor& c) {
  buffer.Focus();
  RGBForeColor(&c);
  Rect q(r);
  PaintRect(&q);
  buffer.Unfocus();
}

// A 32-bit world as a flush target, white.
struct Target {
  // Rect is top, left, bottom, right while KDXRect is left, top, right, bottom, so this matches
  // KDXRect(0, 0, 60, 40).
  explicit Target(Rect r = Rect{0, 0, 40, 60}) { NewGWorld(&world, 32, &r, nullptr, nullptr, 0); }
  ~Target() { DisposeGWorld(world); }
  GWorldPtr world = nullptr;
};

TEST(KDXFastOffscreen, WorldsAreRoundedAndEmptyBoundsAreEightByEight) {
  // Each expected world width is the right edge rounded down to a multiple of 16, plus 15: 100
  // gives 96 + 15 = 111, 19 gives 16 + 15 = 31, 8 gives 15. The last two bounds have no area and
  // become 8 by 8 at the origin.
  struct Case {
    KDXRect bounds;
    KDXRect expected;
    int worldWidth;
  } cases[] = {{KDXRect(0, 0, 100, 20), KDXRect(0, 0, 100, 20), 111},
               {KDXRect(5, 3, 19, 25), KDXRect(5, 3, 19, 25), 31},
               {KDXRect(0, 0, 10, 4), KDXRect(0, 0, 10, 4), 15},
               {KDXRect(10, 10, 10, 30), KDXRect(0, 0, 8, 8), 15},
               {KDXRect(10, 10, 40, 5), KDXRect(0, 0, 8, 8), 15}};
  for (const Case& c : cases) {
    KDXFastOffscreen buffer(c.bounds, c.bounds);
    KDXRect b;
    buffer.QueryBounds(b);
    EXPECT_EQ(b, c.expected);
    Rect world;
    GetPortBounds(buffer.GetTheGWorld(), &world);
    EXPECT_EQ(world.right - world.left, c.worldWidth);
    EXPECT_EQ(world.left, c.expected.left);
    EXPECT_EQ(world.top, c.expected.top);
    EXPECT_EQ(buffer.QueryOffscreenDepth(), 32);
    EXPECT_EQ(buffer.QueryOffscreenComponentSize(), 8);
  }
}

TEST(KDXFastOffscreen, BatchedFlushesCopyTheirBoundingRectangleOnce) {
  Target target;
  KDXFastOffscreen buffer(KDXRect(0, 0, 60, 40), KDXRect(0, 0, 60, 40));
  buffer.Target(target.world);
  Paint(buffer, KDXRect(0, 0, 60, 40), RGBColor{0xFFFF, 0, 0});
  buffer.Accumulate();
  buffer.FlushAt(KDXRect(2, 2, 6, 6), KDXRect(2, 2, 6, 6));
  // The bounding rectangle takes the smallest left and top and the largest right and bottom, edge
  // by edge: 2, 2, 30, 14. Row 11 is therefore copied and row 15 is not.
  buffer.FlushAt(KDXRect(10, 20, 30, 14), KDXRect(10, 20, 30, 14));
  EXPECT_EQ(Pixel(target.world, 3, 3), kWhite);
  buffer.AccumulateFlush();
  EXPECT_EQ(Pixel(target.world, 3, 3), kRed);
  EXPECT_EQ(Pixel(target.world, 25, 11), kRed);
  EXPECT_EQ(Pixel(target.world, 15, 8), kRed);  // between the two: the bounding rectangle
  EXPECT_EQ(Pixel(target.world, 1, 1), kWhite);
  EXPECT_EQ(Pixel(target.world, 31, 3), kWhite);
  EXPECT_EQ(Pixel(target.world, 3, 15), kWhite);
}

TEST(KDXFastOffscreen, NestedBatchesCopyOnlyAtTheOutermostEnd) {
  Target target;
  KDXFastOffscreen buffer(KDXRect(0, 0, 60, 40), KDXRect(0, 0, 60, 40));
  buffer.Target(target.world);
  Paint(buffer, KDXRect(0, 0, 60, 40), RGBColor{0xFFFF, 0, 0});
  buffer.Accumulate();
  buffer.Accumulate();
  buffer.FlushAt(KDXRect(4, 4, 8, 8), KDXRect(4, 4, 8, 8));
  // The count goes from 2 to 1, so the batch is still open and nothing is copied.
  buffer.AccumulateFlush();
  EXPECT_EQ(Pixel(target.world, 5, 5), kWhite);
  buffer.AccumulateFlush();
  EXPECT_EQ(Pixel(target.world, 5, 5), kRed);
  // A further end finds the count at 0 and copies nothing.
  Paint(buffer, KDXRect(0, 0, 60, 40), RGBColor{0, 0, 0xFFFF});
  buffer.AccumulateFlush();
  EXPECT_EQ(Pixel(target.world, 5, 5), kRed);
  // A plain flush copies at once again, so the extra end left no batch open.
  buffer.Flush();
  EXPECT_EQ(Pixel(target.world, 5, 5), kBlue);
}

TEST(KDXFastOffscreen, TransparentFlushesKeepTheTargetUnderTheBackground) {
  for (int dither : {0, 1}) {
    Target target;
    SetGWorld(target.world, nullptr);
    RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    Rect all{0, 0, 40, 60};
    PaintRect(&all);
    KDXFastOffscreen buffer(KDXRect(0, 0, 60, 40), KDXRect(0, 0, 60, 40));
    buffer.Target(target.world);
    Paint(buffer, KDXRect(0, 0, 10, 10), RGBColor{0xFFFF, 0, 0});
    // The setters return the former value: 0 for a new buffer, and 1 when transparency is turned
    // off below.
    EXPECT_EQ(buffer.SetTransparent(1), 0);
    EXPECT_EQ(buffer.SetDither(dither), 0);
    buffer.Flush();
    EXPECT_EQ(Pixel(target.world, 5, 5), kRed);
    EXPECT_EQ(Pixel(target.world, 20, 20), kBlue);
    EXPECT_EQ(buffer.SetTransparent(0), 1);
    buffer.Flush();
    EXPECT_EQ(Pixel(target.world, 20, 20), kWhite);
  }
}

TEST(KDXFastOffscreenDeathTest, TheHundredAndFirstFocusOverflowsThePortStack) {
  // This style runs the binary again for the child instead of only forking, which suits a process
  // that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The focusing happens in the child process, so the port stack in this one stays as it was for
  // the hundred levels tried below.
  EXPECT_EXIT(
      {
        KDXFastOffscreen buffer(KDXRect(0, 0, 8, 8), KDXRect(0, 0, 8, 8));
        for (int i = 0; i < 101; ++i) buffer.Focus();
      },
      testing::ExitedWithCode(1), "Port Stack Overflowed!");
  EXPECT_EXIT(
      {
        KDXFastOffscreen buffer(KDXRect(0, 0, 8, 8), KDXRect(0, 0, 8, 8));
        buffer.Unfocus();
      },
      testing::ExitedWithCode(1), "Port Stack Underflowed!");
  // A hundred nest and unwind.
  KDXFastOffscreen buffer(KDXRect(0, 0, 8, 8), KDXRect(0, 0, 8, 8));
  CGrafPtr before = nullptr;
  GetPort(&before);
  for (int i = 0; i < 100; ++i) buffer.Focus();
  for (int i = 0; i < 100; ++i) buffer.Unfocus();
  CGrafPtr after = nullptr;
  GetPort(&after);
  EXPECT_EQ(before, after);
}

TEST(KDXFastOffscreen, RowsTooWideKeepThePreviousWorld) {
  KDXFastOffscreen buffer(KDXRect(0, 0, 100, 10), KDXRect(0, 0, 100, 10));
  GWorldPtr world = buffer.GetTheGWorld();
  // The width would be 4096 + 15 = 4111 pixels, or 16444 bytes a row; the resize is refused and
  // both world and bounds stay. The later 4095 pixels make 16380 bytes.
  buffer.ResizeBounds(KDXRect(0, 0, 4100, 10), KDXRect(0, 0, 4100, 10));
  EXPECT_EQ(buffer.GetTheGWorld(), world);
  KDXRect b;
  buffer.QueryBounds(b);
  EXPECT_EQ(b, KDXRect(0, 0, 100, 10));
  // The widest that fits: 4080 + 15 pixels of 4 bytes.
  buffer.ResizeBounds(KDXRect(0, 0, 4090, 10), KDXRect(0, 0, 4090, 10));
  buffer.QueryBounds(b);
  EXPECT_EQ(b, KDXRect(0, 0, 4090, 10));
}

TEST(KDXFastOffscreen, AlphaBuffersFlushThroughTheirMask) {
  Target target;
  KDXAlphaFastOffscreen buffer(KDXRect(0, 0, 20, 10), KDXRect(0, 0, 20, 10));
  buffer.Target(target.world);
  Paint(buffer, KDXRect(0, 0, 20, 10), RGBColor{0xFFFF, 0, 0});
  // The mask is drawn through its own focus pair. Black in it lets columns 0 to 9 through; column
  // 15 stays unpainted and is held back.
  buffer.FocusMask();
  RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  Rect left{0, 0, 10, 10};
  PaintRect(&left);
  buffer.UnfocusMask();
  buffer.Flush();
  EXPECT_EQ(Pixel(target.world, 5, 5), kRed);
  EXPECT_EQ(Pixel(target.world, 15, 5), kWhite);
}

class KDXFastOffscreenWindow : public ::testing::Test {
 protected:
  // Tests change these globals, so they are reset here and again in TearDown.
  void SetUp() override {
    gUseGL = true;
    vxo::gl::SetContextCreationFails(false);
    // Top 200, left 100: 60 by 40 pixels like the buffers, so buffer point 6, 6 shows at desktop
    // 106, 206.
    Rect bounds{200, 100, 240, 160};
    window = NewCWindow(nullptr, &bounds, reinterpret_cast<ConstStr255Param>("\x03GL1"), true, 0, nullptr, false, 0);
    ASSERT_NE(window, nullptr);
    content = bounds;
  }
  void TearDown() override {
    DisposeWindow(window);
    gUseGL = true;
    vxo::gl::SetContextCreationFails(false);
  }
  // A buffer over the window's content, a red square on white.
  KDXFastOffscreen* MakeBuffer(bool allowGL) {
    // The caller owns the buffer and must delete it before TearDown disposes the window it is
    // aimed at. Permission is set ahead of Target, so it already holds when the target is chosen.
    auto* b = new KDXFastOffscreen(KDXRect(0, 0, 60, 40), KDXRect(0, 0, 60, 40));
    b->SetAllowGL(allowGL);
    b->Target(GetWindowPort(window));
    Paint(*b, KDXRect(5, 5, 15, 15), RGBColor{0xFFFF, 0, 0});
    return b;
  }
  WindowRef window = nullptr;
  Rect content{};
};

TEST_F(KDXFastOffscreenWindow, WindowBuffersPresentThroughGLWithoutCopyingTheFirstFrame) {
  std::unique_ptr<KDXFastOffscreen> buffer(MakeBuffer(true));
  ASSERT_TRUE(buffer->QueryUsingGL());
  vxo::gl::ResetCalls();
  buffer->Flush();
  EXPECT_EQ(vxo::gl::CountCalls("glTexSubImage2D"), 0);
  EXPECT_EQ(vxo::gl::CountCalls("aglSwapBuffers"), 1);
  EXPECT_EQ(DesktopPixel(content.left + 6, content.top + 6), kRed);
  for (int i = 1; i <= 3; ++i) {
    buffer->Flush();
    EXPECT_EQ(vxo::gl::CountCalls("glTexSubImage2D"), i);
  }
  // An empty source presents nothing.
  buffer->FlushAt(KDXRect(0, 0, 0, 0), KDXRect(0, 0, 0, 0));
  EXPECT_EQ(vxo::gl::CountCalls("aglSwapBuffers"), 4);
  // Batched: nothing meanwhile, the whole buffer once at the end.
  buffer->Accumulate();
  buffer->FlushAt(KDXRect(1, 1, 2, 2), KDXRect(1, 1, 2, 2));
  EXPECT_EQ(vxo::gl::CountCalls("aglSwapBuffers"), 4);
  buffer->AccumulateFlush();
  EXPECT_EQ(vxo::gl::CountCalls("aglSwapBuffers"), 5);
  // Drawing waits for the card to read the last frame, once.
  int waits = vxo::gl::CountCalls("glFinishObjectAPPLE");
  buffer->Focus();
  EXPECT_EQ(vxo::gl::CountCalls("glFinishObjectAPPLE"), waits + 1);
  buffer->Unfocus();
  // No flush came between, so there is no new frame to wait for.
  buffer->Focus();
  EXPECT_EQ(vxo::gl::CountCalls("glFinishObjectAPPLE"), waits + 1);
  buffer->Unfocus();
  // After a resize the first flush again makes no glTexSubImage2D.
  buffer->ResizeBounds(KDXRect(0, 0, 60, 40), KDXRect(0, 0, 60, 40));
  vxo::gl::ResetCalls();
  buffer->Flush();
  EXPECT_EQ(vxo::gl::CountCalls("glTexSubImage2D"), 0);
  buffer->ForceDetarget();
  EXPECT_FALSE(buffer->QueryUsingGL());
  EXPECT_FALSE(vxo::carbon::HasWindowFrame(window));
}

TEST_F(KDXFastOffscreenWindow, OtherTargetsNoPermissionOrNoContextCopy) {
  {
    // Targeted at another buffer: never GL.
    std::unique_ptr<KDXFastOffscreen> buffer(MakeBuffer(true));
    KDXFastOffscreen other(KDXRect(0, 0, 60, 40), KDXRect(0, 0, 60, 40));
    buffer->Target(&other);
    EXPECT_FALSE(buffer->QueryUsingGL());
    vxo::gl::ResetCalls();
    buffer->Flush();
    EXPECT_TRUE(vxo::gl::Calls().empty());
    EXPECT_EQ(Pixel(other.GetTheGWorld(), 6, 6), kRed);
  }
  {
    gUseGL = false;
    std::unique_ptr<KDXFastOffscreen> buffer(MakeBuffer(true));
    EXPECT_FALSE(buffer->QueryUsingGL());
    // Choosing the path again must not turn GL on while the global forbids it.
    buffer->ForceRetarget();
    EXPECT_FALSE(buffer->QueryUsingGL());
    buffer->Flush();
    EXPECT_EQ(DesktopPixel(content.left + 6, content.top + 6), kRed);
    // The next block needs GL allowed, so that the failing context is the one reason for copying.
    gUseGL = true;
  }
  {
    vxo::gl::SetContextCreationFails(true);
    std::unique_ptr<KDXFastOffscreen> buffer(MakeBuffer(true));
    EXPECT_FALSE(buffer->QueryUsingGL());
    Paint(*buffer, KDXRect(20, 20, 30, 30), RGBColor{0, 0, 0xFFFF});
    buffer->Flush();
    EXPECT_EQ(DesktopPixel(content.left + 25, content.top + 25), kBlue);
  }
}

TEST_F(KDXFastOffscreenWindow, BothPathsPutTheSamePixelsOnTheDesktop) {
  std::vector<UInt32> copied, presented;
  for (bool gl : {false, true}) {
    std::unique_ptr<KDXFastOffscreen> buffer(MakeBuffer(gl));
    EXPECT_EQ(buffer->QueryUsingGL(), gl);
    // Three different channel values, whose low bytes do not repeat the high ones, would reveal
    // swapped channels or a different reduction to 8 bits.
    Paint(*buffer, KDXRect(30, 2, 58, 38), RGBColor{0x1234, 0xABCD, 0x5678});
    buffer->Flush();
    (gl ? presented : copied) = DesktopArea(content);
  }
  EXPECT_EQ(copied, presented);
  // And as a snapshot file.
  std::string dir = std::getenv("VXO_TEST_TMP") ? std::getenv("VXO_TEST_TMP") : "/tmp";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/offscreen-snapshot.png";
  ASSERT_TRUE(vxo::display::WriteSnapshot(path.c_str()));
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  // cairo returns a surface object even when loading fails, so the status is tested and not the
  // pointer.
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  auto* px = reinterpret_cast<const UInt32*>(cairo_image_surface_get_data(png));
  int stride = cairo_image_surface_get_stride(png) / 4;
  std::vector<UInt32> shot;
  for (int v = content.top; v < content.bottom; ++v)
    for (int h = content.left; h < content.right; ++h) shot.push_back(px[v * stride + h] & 0xFFFFFF);
  // px points into the surface, so this must wait until the pixels are copied into shot.
  cairo_surface_destroy(png);
  std::remove(path.c_str());
  EXPECT_EQ(shot, presented);
}

TEST_F(KDXFastOffscreenWindow, FrozenScreenComposesOnceAtTheLastRelease) {
  for (bool gl : {false, true}) {
    std::unique_ptr<KDXFastOffscreen> buffer(MakeBuffer(gl));
    buffer->Flush();
    EXPECT_EQ(DesktopPixel(content.left + 6, content.top + 6), kRed);
    DisableScreenUpdates();
    DisableScreenUpdates();
    // Taken while the screen is frozen; the two flushes must end up as a single compose when the
    // second release brings the nesting back to 0.
    int composes = vxo::carbon::ComposeCount();
    Paint(*buffer, KDXRect(5, 5, 15, 15), RGBColor{0, 0, 0xFFFF});
    buffer->Flush();
    buffer->Flush();
    EXPECT_EQ(DesktopPixel(content.left + 6, content.top + 6), kRed);
    EnableScreenUpdates();
    EXPECT_EQ(DesktopPixel(content.left + 6, content.top + 6), kRed);
    EXPECT_EQ(vxo::carbon::ComposeCount(), composes);
    EnableScreenUpdates();
    EXPECT_EQ(DesktopPixel(content.left + 6, content.top + 6), kBlue);
    EXPECT_EQ(DesktopPixel(content.left + 20, content.top + 20), kWhite);
    EXPECT_EQ(vxo::carbon::ComposeCount(), composes + 1);
  }
}

TEST_F(KDXFastOffscreenWindow, OnscreenBuffersDirtyTheWindowAtTheBatchEnd) {
  KDXFastOnscreen onscreen(GetWindowPort(window));
  EXPECT_EQ(onscreen.GetTheGWorld(), GetWindowPort(window));
  onscreen.Accumulate();
  onscreen.FlushAt(KDXRect(1, 1, 4, 4), KDXRect(1, 1, 4, 4));
  onscreen.FlushAt(KDXRect(10, 10, 12, 12), KDXRect(10, 10, 12, 12));
  EXPECT_FALSE(QDIsPortBufferDirty(GetWindowPort(window)));
  onscreen.AccumulateFlush();
  RgnHandle dirty = NewRgn();
  QDGetDirtyRegion(GetWindowPort(window), dirty);
  // Point 7, 7 lies in the bounding rectangle of the two flushes but in neither of them: here the
  // batch keeps them as separate areas, unlike the offscreen copy.
  Point inside{2, 2}, between{7, 7};
  EXPECT_TRUE(PtInRgn(inside, dirty));
  EXPECT_FALSE(PtInRgn(between, dirty));
  DisposeRgn(dirty);
  onscreen.Focus();
  CGrafPtr port = nullptr;
  GetPort(&port);
  EXPECT_EQ(port, GetWindowPort(window));
  onscreen.Unfocus();
}

}  // namespace
