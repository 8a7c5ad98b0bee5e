/*
 * Checks the bounds of rectangular regions and the drawing of pictures that carry a PNG. A small
 * cairo image is encoded behind a picture header, drawn at twice its size into an offscreen world
 * and compared pixel by pixel. Damaged picture data takes the same path and must leave the world
 * white.
 */
#include "platform/carbon/QuickDraw.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/carbon/QDOffscreen.h"
#include "platform/core/Memory.h"

TEST(QuickDrawRegions, RectangularRegionsKeepTheirBoundsAndEmptyOnesCollapse) {
  RgnHandle r = NewRgn();
  Rect b;
  GetRegionBounds(r, &b);
  EXPECT_EQ(b.right - b.left, 0);
  SetRectRgn(r, 10, 20, 11, 21);  // the one-pixel mouse region
  GetRegionBounds(r, &b);
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right, 11);
  EXPECT_EQ(b.bottom, 21);
  // No width, although it is 4 high: an empty rectangle loses its position and its bounds become
  // zero.
  SetRectRgn(r, 5, 5, 5, 9);
  GetRegionBounds(r, &b);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 0);
  DisposeRgn(r);
}

namespace {

// A 'PICT' of our kind: size, frame, then the PNG of a cairo surface.
Handle PictureOf(cairo_surface_t* image, size_t cut = 0) {
  // Cairo hands over the PNG in pieces, which the callback appends through the closure pointer.
  // Dropping cut bytes from the end then yields a truncated picture. The caller owns the returned
  // handle.
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(
      image,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<unsigned char>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  png.resize(png.size() - cut);
  int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  Handle picture = NewHandle(Size(10 + png.size()));
  // Two size bytes left at zero, then top, left, bottom and right as big-endian 16-bit values. A 3
  // by 2 image gives bottom 0, 2 and right 0, 3. Only the low bytes are filled in, so sides must
  // stay below 256.
  unsigned char header[10] = {0, 0, 0, 0, 0, 0, 0, UInt8(h), 0, UInt8(w)};
  std::memcpy(*picture, header, 10);
  std::memcpy(*picture + 10, png.data(), png.size());
  return picture;
}

}  // namespace

TEST(QuickDrawPictures, PNGPicturesDrawScaledByWholePixelsThroughTheClip) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
  auto* px = reinterpret_cast<UInt32*>(cairo_image_surface_get_data(image));
  int stride = cairo_image_surface_get_stride(image) / 4;
  const UInt32 colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x000000, 0x808080, 0xFFFF00}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) px[y * stride + x] = colours[y][x];
  // Cairo must be told that the pixels were changed behind its back before it uses the surface
  // again.
  cairo_surface_mark_dirty(image);
  Handle picture = PictureOf(image);
  Rect frame;
  QDGetPictureBounds(reinterpret_cast<PicHandle>(picture), &frame);
  EXPECT_EQ(frame.right, 3);
  EXPECT_EQ(frame.bottom, 2);

  GWorldPtr world = nullptr;
  Rect bounds{0, 0, 10, 10};
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetGWorld(world, nullptr);
  Rect clip{0, 0, 10, 5};  // the picture's last column falls outside
  ClipRect(&clip);
  // Six wide and four high, twice the image, so each source pixel covers a 2 by 2 block: (4, 3)
  // comes from column 1, row 1, which is 0x808080.
  Rect twice{1, 1, 5, 7};
  DrawPicture(reinterpret_cast<PicHandle>(picture), &twice);
  for (int v = 1; v < 5; ++v)
    for (int h = 1; h < 7; ++h)
      EXPECT_EQ(vxo::qd::PortPixel(world, SInt16(h), SInt16(v)), h < 5 ? colours[(v - 1) / 2][(h - 1) / 2] : 0xFFFFFFu)
          << h << "," << v;
  EXPECT_EQ(vxo::qd::PortPixel(world, 0, 0), 0xFFFFFFu);

  // Cut short, or not a PNG at all: nothing is drawn.
  ClipRect(&bounds);
  // A PNG ends with a 12-byte IEND chunk, so losing 20 bytes also damages the chunk before it.
  Handle cut = PictureOf(image, 20);
  // Forty zero bytes hold no PNG signature after the header.
  Handle opcodes = NewHandleClear(40);
  Rect all{0, 0, 10, 10};
  for (Handle bad : {cut, opcodes}) {
    DrawPicture(reinterpret_cast<PicHandle>(bad), &all);
    EXPECT_EQ(vxo::qd::PortPixel(world, 8, 8), 0xFFFFFFu);
    DisposeHandle(bad);
  }
  DisposeGWorld(world);
  DisposeHandle(picture);
  cairo_surface_destroy(image);
}
