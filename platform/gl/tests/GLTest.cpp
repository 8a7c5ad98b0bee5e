/*
 * Exercises the GL and AGL layer end to end: a context is attached to a window, a quad is drawn
 * from client memory, and the result is read back from the composed desktop. Present does the
 * drawing, fence and swap, and DesktopPixel composes and samples. The fixture gives each test a
 * new window and clears the state that vxo::gl keeps between tests. The tests check when swapped
 * memory is read, which areas a swap of a GWorld presents, and how attaching and creating contexts
 * fail. The window's content starts at (100, 100), so expected screen positions are memory
 * positions plus 100.
 */
#include "platform/gl/AGL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDOffscreen.h"
#include "platform/carbon/WindowFrames.h"
#include "platform/display/Display.h"

namespace {

// Set by a static initialiser, so the variable is in place before the fixture makes its first
// window.
const bool kHeadless = [] { return setenv("VXO_DISPLAY", "headless", 1) == 0; }();

// More than a look: the composition it asks for is what reads swapped memory and lets a pending
// fence complete. The stride is in bytes, hence the division by 4, and the mask drops the top
// byte, so 0xFFFF0000 compares as 0xFF0000.
UInt32 DesktopPixel(int h, int v) {
  int w = 0, ht = 0, stride = 0;
  const UInt32* px = vxo::display::ComposeDesktop(&w, &ht, &stride);
  return px[v * (stride / 4) + h] & 0xFFFFFF;
}

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Top, left, bottom, right: 60 wide and 40 high, so the last visible pixel is (159, 139).
    Rect bounds{100, 100, 140, 160};
    window = NewCWindow(nullptr, &bounds, reinterpret_cast<ConstStr255Param>("\x02GL"), true, 0, nullptr, false, 0);
    ASSERT_NE(window, nullptr);
    vxo::gl::ResetCalls();
    vxo::gl::SetContextCreationFails(false);
  }
  void TearDown() override { DisposeWindow(window); }
  AGLContext MakeContext() {
    // AGL_DEPTH_SIZE takes the 16 after it as its value; the other attributes stand alone, and
    // AGL_NONE must end the list.
    const GLint attributes[] = {AGL_RGBA, AGL_DOUBLEBUFFER, AGL_DEPTH_SIZE, 16, AGL_NO_RECOVERY,
                                AGL_ALLOW_OFFLINE_RENDERERS, AGL_NONE};
    format = aglChoosePixelFormat(nullptr, 0, attributes);
    return aglCreateContext(format, nullptr);
  }
  // One quad of the memory's top-left w x h over a w x h viewport, then a fence and a swap.
  void Present(AGLContext c, const UInt32* memory, int rowPixels, int w, int h, GLuint name) {
    aglSetCurrentContext(c);
    glViewport(0, 0, w, h);
    glBindTexture(GL_TEXTURE_RECTANGLE_EXT, name);
    // Must be set before glTexImage2D: it lets GL use the caller's memory instead of a copy, so
    // that memory has to stay alive until the fence completes.
    glPixelStorei(GL_UNPACK_CLIENT_STORAGE_APPLE, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
    glTexImage2D(GL_TEXTURE_RECTANGLE_EXT, 0, GL_RGBA, rowPixels, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, memory);
    glBegin(GL_QUADS);
    // Rectangle textures take coordinates in texels, not 0 to 1. Texel (0, 0) goes to (-1, 1),
    // which puts the first row of memory at the top.
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glTexCoord2f(0, GLfloat(h));
    glVertex2f(-1, -1);
    glTexCoord2f(GLfloat(w), GLfloat(h));
    glVertex2f(1, -1);
    glTexCoord2f(GLfloat(w), 0);
    glVertex2f(1, 1);
    glEnd();
    // The fence has the same number as the texture, so one name serves both glTestFenceAPPLE and
    // glFinishObjectAPPLE.
    glSetFenceAPPLE(name);
    aglSwapBuffers(c);
  }
  WindowRef window = nullptr;
  AGLPixelFormat format = nullptr;
};

TEST_F(GLTest, SwapShowsTheMemoryOnTheNextCompositionAndThenCompletesTheFence) {
  AGLContext c = MakeContext();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(aglSetDrawable(c, GetWindowPort(window)));
  std::vector<UInt32> memory(64 * 40, 0xFFFFFFFFu);
  memory[0] = 0xFFFF0000u;             // top-left red
  memory[39 * 64 + 59] = 0xFF0000FFu;  // bottom-right blue
  memory[60] = 0xFF00FF00u;            // beyond the quad's width: not shown
  Present(c, memory.data(), 64, 60, 40, 7);
  EXPECT_FALSE(glTestFenceAPPLE(7));
  EXPECT_EQ(DesktopPixel(100, 100), 0xFF0000u);
  EXPECT_EQ(DesktopPixel(159, 139), 0x0000FFu);
  EXPECT_TRUE(glTestFenceAPPLE(7));
  // Read in place: a change after the read shows only after the next swap.
  memory[0] = 0xFF00FF00u;
  // Forces a new composition without a swap, to show that composing alone does not read the memory
  // again.
  vxo::display::Invalidate();
  EXPECT_EQ(DesktopPixel(100, 100), 0xFF0000u);
  Present(c, memory.data(), 64, 60, 40, 7);
  // Completes the read without a composition, so the fence is already done before DesktopPixel is
  // called.
  glFinishObjectAPPLE(GL_TEXTURE_RECTANGLE_EXT, 7);
  EXPECT_TRUE(glTestFenceAPPLE(7));
  EXPECT_EQ(DesktopPixel(100, 100), 0x00FF00u);
  aglDestroyContext(c);
  aglDestroyPixelFormat(format);
  EXPECT_FALSE(vxo::carbon::HasWindowFrame(window));
}

// A world's memory is compared where it was written since the last swap:
// QuickDraw's drawing by its box, direct writes where their writer says.
TEST_F(GLTest, ASwapOfAWorldPresentsOnlyWhatWasWrittenSinceTheLast) {
  AGLContext c = MakeContext();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(aglSetDrawable(c, GetWindowPort(window)));
  GWorldPtr world = nullptr;
  Rect bounds{0, 0, 40, 60};
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  ASSERT_TRUE(LockPixels(pm));
  const int rowPixels = int(GetPixRowBytes(pm) / 4);
  auto* memory = reinterpret_cast<UInt32*>(GetPixBaseAddr(pm));
  Present(c, memory, rowPixels, 60, 40, 7);
  // Discards the areas of the first, full presentation, so that later frames hold just what
  // changed after it.
  vxo::display::TakeFrame();
  auto swapped = [&] {
    Present(c, memory, rowPixels, 60, 40, 7);
    return vxo::display::TakeFrame();
  };
  EXPECT_TRUE(swapped().empty()) << "nothing written, nothing presented";

  CGrafPtr saved = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&saved, &device);
  SetGWorld(world, nullptr);
  // Covers columns 30-33 and rows 20-23. With 16-pixel tiles it touches columns 16-31 and 32-47
  // but a single tile row, 16-31; plus 100, that gives the limits 116 to 148 and 116 to 132 below.
  Rect spot{20, 30, 24, 34};  // in the tiles of columns 16-47, rows 16-31
  PaintRect(&spot);
  SetGWorld(saved, device);
  std::vector<vxo::display::DisplayRect> frame = swapped();
  ASSERT_FALSE(frame.empty());
  for (const vxo::display::DisplayRect& r : frame) {
    EXPECT_GE(r.left, 116);
    EXPECT_LE(r.right, 148);
    EXPECT_GE(r.top, 116);
    EXPECT_LE(r.bottom, 132);
  }
  EXPECT_EQ(DesktopPixel(131, 121), 0x000000u);
  EXPECT_TRUE(swapped().empty());

  // Written through the address: seen where the writer says it wrote.
  auto* direct = reinterpret_cast<UInt32*>(GetPixBaseAddr(pm));
  direct[38 * rowPixels + 2] = 0xFFFF0000u;
  // The single pixel at row 38, column 2. Its tile spans columns 0-15 and starts at row 32, hence
  // 100 to 116 across and 132 at the top.
  const Rect written{38, 2, 39, 3};
  ASSERT_EQ(QDAddRectToDirtyRegion(world, &written), noErr);
  frame = swapped();
  ASSERT_FALSE(frame.empty());
  for (const vxo::display::DisplayRect& r : frame) {
    EXPECT_GE(r.left, 100);
    EXPECT_LE(r.right, 116);
    EXPECT_GE(r.top, 132);
  }
  EXPECT_EQ(DesktopPixel(102, 138), 0xFF0000u);
  EXPECT_EQ(DesktopPixel(131, 121), 0x000000u);

  // The context goes first, as it reads the world's pixels in place.
  aglDestroyContext(c);
  UnlockPixels(pm);
  DisposeGWorld(world);
  aglDestroyPixelFormat(format);
}

TEST_F(GLTest, ContextsNeedAWindowAndCanBeMadeToFail) {
  AGLContext c = MakeContext();
  ASSERT_NE(c, nullptr);
  GWorldPtr world = nullptr;
  Rect r{0, 0, 8, 8};
  ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
  EXPECT_FALSE(aglSetDrawable(c, world));
  EXPECT_EQ(aglGetError(), GLenum(AGL_BAD_DRAWABLE));
  // Reading the error clears it, so a second call reports none.
  EXPECT_EQ(aglGetError(), GLenum(AGL_NO_ERROR));
  DisposeGWorld(world);
  aglDestroyContext(c);
  vxo::gl::SetContextCreationFails(true);
  EXPECT_EQ(aglCreateContext(format, nullptr), nullptr);
  GLenum e = aglGetError();
  EXPECT_NE(e, GLenum(AGL_NO_ERROR));
  EXPECT_STRNE(reinterpret_cast<const char*>(aglErrorString(e)), "no error");
  vxo::gl::SetContextCreationFails(false);
  aglDestroyPixelFormat(format);
  // One call from MakeContext and one that was made to fail: failed calls count too.
  EXPECT_EQ(vxo::gl::CountCalls("aglCreateContext"), 2);
}

}  // namespace
