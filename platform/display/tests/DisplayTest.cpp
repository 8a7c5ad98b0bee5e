/*
 * Tests two parts of the display layer: the mapping of SDL scancodes and modifiers to Mac key
 * codes, characters and modifier bits, and the desktop snapshot taken on SIGUSR1. The snapshot
 * test installs its own painter, starts the display headless, raises the signal and turns the run
 * loop until the file appears. It then compares the file pixel by pixel with the same desktop
 * written by cairo.
 */
#include "platform/display/Display.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cf/CFRunLoop.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using vxo::display::MapKey;

TEST(DisplayKeys, CommandIsCtrlOptionIsAltControlIsSuper) {
  struct Case {
    int scancode;
    UInt16 sdlMods;
    UInt8 keyCode, charCode;
    // The bits expected are 8 for command, 9 shift, 10 caps lock, 11 option and 12 control, so
    // left Ctrl with Q has to come out as 1 << 8.
    UInt16 mods;
  } cases[] = {
      {SDL_SCANCODE_A, 0, 0, 'a', 0},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0, 'A', 1 << 9},
      {SDL_SCANCODE_Q, KMOD_LCTRL, 12, 'q', 1 << 8},        // command-Q
      {SDL_SCANCODE_W, KMOD_RALT, 13, 'w', 1 << 11},        // option
      {SDL_SCANCODE_C, KMOD_LGUI, 8, 3, 1 << 12},           // control-C is ETX
      {SDL_SCANCODE_1, KMOD_LSHIFT, 18, '!', 1 << 9},
      {SDL_SCANCODE_LEFT, 0, 123, 28, 0},
      {SDL_SCANCODE_RETURN, 0, 36, 13, 0},
      {SDL_SCANCODE_B, KMOD_CAPS, 11, 'B', 1 << 10},
  };
  for (const Case& c : cases) {
    // The outputs start at all ones, which no row expects, so a value MapKey left unwritten fails
    // the comparison.
    UInt8 code = 0xFF, ch = 0xFF;
    UInt16 mods = 0xFFFF;
    ASSERT_TRUE(MapKey(0, c.scancode, c.sdlMods, &code, &ch, &mods)) << c.scancode;
    EXPECT_EQ(code, c.keyCode) << c.scancode;
    EXPECT_EQ(ch, c.charCode) << c.scancode;
    EXPECT_EQ(mods, c.mods) << c.scancode;
  }
  EXPECT_FALSE(MapKey(0, SDL_SCANCODE_LCTRL, KMOD_LCTRL, nullptr, nullptr, nullptr));
}

// Two halves, and along the first row translucent and clear pixels.
void PaintQuarters(UInt32* px, int w, int h, int stride) {
  // The stride counts bytes, hence the division by 4 to step through 32-bit pixels.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * (stride / 4) + x] = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  // No colour channel exceeds its alpha, as premultiplied pixels require. The very low and very
  // high alphas are where rounding would show when a writer divides the alpha out.
  const UInt32 odd[] = {0x80402010u, 0x00000000u, 0x01010101u, 0x7F7F007Fu, 0xFE123456u};
  for (int x = 0; x < 5 && x < w; ++x) px[x] = odd[x];
}

// The file as cairo reads it: its size and premultiplied pixels.
std::vector<UInt32> ReadBack(const std::string& path, int* width, int* height) {
  // Stays empty when the file cannot be read, and then the width and height are left as the caller
  // set them.
  std::vector<UInt32> pixels;
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    *width = cairo_image_surface_get_width(png);
    *height = cairo_image_surface_get_height(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < *height; ++y) {
      const UInt32* row = reinterpret_cast<const UInt32*>(cairo_image_surface_get_data(png) + y * stride);
      // Copies just the visible pixels of the row, so images with different strides still compare
      // equal.
      pixels.insert(pixels.end(), row, row + *width);
    }
  }
  cairo_surface_destroy(png);
  return pixels;
}

TEST(DisplaySnapshot, SigusrWritesTheComposedDesktopFromTheMainLoop) {
  std::string path = vxo::test::TestTempRoot() + "/display-snapshot.png";
  // A file left by an earlier run would end the wait below before the new snapshot exists.
  std::remove(path.c_str());
  setenv("VXO_DISPLAY", "headless", 1);
  setenv("VXO_SNAPSHOT", path.c_str(), 1);
  vxo::display::SetComposeProc(PaintQuarters);
  vxo::display::Start();
  EXPECT_TRUE(vxo::display::IsHeadless());
  std::raise(SIGUSR1);
  // Nothing is written inside the signal handler; the main loop's wait does it.
  for (int i = 0; i < 50; ++i) {
    // At most 50 turns of 0.02 seconds, so a snapshot that never comes fails the test after about
    // a second.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      break;
    }
  }
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  auto size = vxo::display::QueryScreenSize();
  EXPECT_EQ(cairo_image_surface_get_width(png), size.width);
  EXPECT_EQ(cairo_image_surface_get_height(png), size.height);
  const UInt32* px = reinterpret_cast<const UInt32*>(cairo_image_surface_get_data(png));
  int stride = cairo_image_surface_get_stride(png) / 4;
  // Row 10 lies clear of the odd pixels in row 0; the mask drops alpha and compares colour alone.
  EXPECT_EQ(px[10 * stride + 10] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(px[10 * stride + size.width - 10] & 0xFFFFFF, 0x0000FFu);
  cairo_surface_destroy(png);

  // The same pixels, translucent ones too, as cairo's own writer stores the
  // desktop.
  int w = 0, h = 0, cw = 0, ch = 0;
  const std::vector<UInt32> ours = ReadBack(path, &w, &h);
  int dw = 0, dh = 0, ds = 0;
  const UInt32* desk = vxo::display::ComposeDesktop(&dw, &dh, &ds);
  // The surface borrows the desktop's pixels without copying them, and writing the PNG just reads
  // them, so casting away const changes nothing.
  cairo_surface_t* same = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<UInt32*>(desk)), CAIRO_FORMAT_ARGB32, dw, dh, ds);
  const std::string theirs = vxo::test::TestTempRoot() + "/display-snapshot-cairo.png";
  ASSERT_EQ(cairo_surface_write_to_png(same, theirs.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(same);
  const std::vector<UInt32> cairos = ReadBack(theirs, &cw, &ch);
  EXPECT_EQ(w, cw);
  EXPECT_EQ(h, ch);
  ASSERT_EQ(ours.size(), cairos.size());
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], cairos[i]) << "pixel " << i;

  // A snapshot that cannot be written leaves nothing behind and says so.
  const std::string nowhere = vxo::test::TestTempRoot() + "/no-such-folder/shot.png";
  EXPECT_FALSE(vxo::display::WriteSnapshot(nowhere.c_str()));
  EXPECT_FALSE(std::fopen((nowhere + ".part").c_str(), "rb"));
}

}  // namespace
