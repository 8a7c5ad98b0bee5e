// The fader cap of the sliders and metered faders: 'IndC' 4112 and its
// four 'PICT' resources, drawn pixel by pixel. The cap is 20 x 30: a grey
// body of 18 x 27 with bevelled edges, two ridges and a black grip line at
// row 13, and a shadow 2 right and 3 down. Masks weigh the picture against
// what lies under it (black shows the picture, white the background): the
// mask with the shadow, the mask without it, and the faint ghost mask.
#include "FaderCap.h"

#include <cairo.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PictResource.h"

namespace {

constexpr int kWidth = 20, kHeight = 30;
constexpr int kBodyRight = 18, kBodyBottom = 27;  // the body is columns 0-17, rows 0-26
constexpr int kShadowH = 2, kShadowV = 3;
constexpr int kGripRow = 13;                     // the hot spot v is one row below
constexpr int kHotSpotH = 9, kHotSpotV = kGripRow + 1;

constexpr int kPictureId = 4112, kMaskId = 4113, kPlainMaskId = 4114, kGhostMaskId = 4115;

bool InBody(int x, int y) { return x < kBodyRight && y < kBodyBottom; }
bool InShadow(int x, int y) {
  return !InBody(x, y) && x >= kShadowH && x < kBodyRight + kShadowH && y >= kShadowV && y < kBodyBottom + kShadowV;
}

// The body's grey at (x, y): a gradient from light at the top to darker at
// the bottom, lit edges at the top and left, dark ones at the right and
// bottom, ridges near both ends and the grip line in the middle.
unsigned BodyGrey(int x, int y) {
  if (y == kGripRow) return 0x10;
  if (y == kGripRow - 1 || y == kGripRow + 1) return 0xF0;
  if (x == 0 || y == 0) return 0xF8;
  if (x == kBodyRight - 1 || y == kBodyBottom - 1) return 0x50;
  if (y == 5 || y == 21) return 0x70;
  if (y == 6 || y == 22) return 0xE0;
  return unsigned(0xD8 - (0xD8 - 0x98) * y / (kBodyBottom - 1));
}

using Shade = std::function<unsigned(int x, int y)>;

std::vector<unsigned char> Png(const Shade& grey) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const unsigned g = grey(x, y) & 0xFF;
      auto* px = reinterpret_cast<unsigned*>(data + y * stride) + x;
      *px = 0xFF000000u | g << 16 | g << 8 | g;
    }
  cairo_surface_mark_dirty(surface);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

void AppendPicture(std::string& out, int id, const char* name, const Shade& grey) {
  AppendPictResource(out, id, name, kWidth, kHeight, Png(grey));
}

}  // namespace

std::string FaderCapText() {
  std::string out =
      "# The fader cap, written by tools/vxopictgen at build time: do not edit.\n"
      "# 'IndC': hot spot h and v, picture, mask, mask without shadow, ghost mask.\n";
  char line[160];
  std::snprintf(line, sizeof line, "\nresource 'IndC' %d \"Fader cap\"\nu32 %d %d %d %d %d %d\nend\n", kPictureId,
                kHotSpotH, kHotSpotV, kPictureId, kMaskId, kPlainMaskId, kGhostMaskId);
  out += line;
  AppendPicture(out, kPictureId, "Fader cap", [](int x, int y) {
    if (InBody(x, y)) return BodyGrey(x, y);
    return InShadow(x, y) ? 0x00u : 0xFFu;
  });
  AppendPicture(out, kMaskId, "Fader cap mask", [](int x, int y) {
    if (InBody(x, y)) return 0x00u;
    return InShadow(x, y) ? 0xA0u : 0xFFu;
  });
  AppendPicture(out, kPlainMaskId, "Fader cap mask without shadow",
                [](int x, int y) { return InBody(x, y) ? 0x00u : 0xFFu; });
  AppendPicture(out, kGhostMaskId, "Fader cap ghost mask",
                [](int x, int y) { return InBody(x, y) ? 0xB8u : 0xFFu; });
  return out;
}
