// The type popups' pictures and the progress bar's pieces, drawn with Cairo:
//   4278-4284  the equaliser band types, 28 x 12: the shape of each band's
//              response (peaking, low shelf, hi shelf, hi cut, low cut, band
//              pass, RIAA decode) as a green curve on black, the look of the
//              popup readouts;
//   4295-4297  the compressor types, 28 x 12: the transfer curve of a
//              compressor, a limiter and an expander, green on black;
//   234, 235   the progress bar's left and right ends, 2 x 11;
//   236        its middle, 4 x 11, stretched between the ends: a blue bar
//              lit from above.
#include "PopupPictures.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "PictResource.h"

namespace {

constexpr int kTypeWidth = 28, kTypeHeight = 12;
constexpr int kBarHeight = 11;

std::vector<unsigned char> Png(int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

// A curve y(x) for x from 0 to 1 (y 0 at the bottom, 1 at the top), green
// on black across the picture with a pixel of margin.
std::vector<unsigned char> Curve(const std::function<double(double)>& y) {
  return Png(kTypeWidth, kTypeHeight, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_set_line_width(cr, 1.2);
    const double left = 2, right = kTypeWidth - 2, top = 2, bottom = kTypeHeight - 2;
    for (int i = 0; i <= 48; ++i) {
      const double x = i / 48.0;
      const double px = left + x * (right - left), py = bottom - y(x) * (bottom - top);
      if (i == 0)
        cairo_move_to(cr, px, py);
      else
        cairo_line_to(cr, px, py);
    }
    cairo_stroke(cr);
  });
}

double Step(double x, double at, double width) { return 1.0 / (1.0 + std::exp(-(x - at) / width)); }

}  // namespace

std::string PopupPicturesText() {
  std::string out =
      "# The type popups' pictures and the progress bar's pieces, written by\n"
      "# tools/vxopictgen at build time: do not edit.\n"
      "# Each 'PICT': u16 size, the frame (top, left, bottom, right), a PNG image.\n";
  struct Type {
    int id;
    const char* name;
    std::function<double(double)> y;
  };
  const Type types[] = {
      {4278, "Peaking", [](double x) { return 0.2 + 0.7 * std::exp(-std::pow((x - 0.5) / 0.12, 2)); }},
      {4279, "Low Shelf", [](double x) { return 0.2 + 0.6 * (1 - Step(x, 0.45, 0.06)); }},
      {4280, "Hi Shelf", [](double x) { return 0.2 + 0.6 * Step(x, 0.55, 0.06); }},
      {4281, "Hi Cut", [](double x) { return 0.75 * (1 - Step(x, 0.7, 0.05)); }},
      {4282, "Low Cut", [](double x) { return 0.75 * Step(x, 0.3, 0.05); }},
      {4283, "Band Pass", [](double x) { return 0.9 * std::exp(-std::pow((x - 0.5) / 0.2, 2)); }},
      {4284, "RIAA", [](double x) { return 0.9 - 0.8 * x; }},
      // Input level across, output level up; the knee at two thirds.
      {4295, "Compressor", [](double x) { return x < 0.6 ? x : 0.6 + (x - 0.6) * 0.35; }},
      {4296, "Limiter", [](double x) { return x < 0.6 ? x : 0.6; }},
      {4297, "Expander", [](double x) { return x < 0.4 ? x * 0.25 : 0.1 + (x - 0.4) * 1.5; }},
  };
  for (const Type& t : types) AppendPictResource(out, t.id, t.name, kTypeWidth, kTypeHeight, Curve(t.y));

  // The bar: blue, lighter at the top; the ends a shade darker at their
  // outer column so that the bar reads as one piece with rounded edges.
  auto bar = [](int width, int darkColumn) {
    return Png(width, kBarHeight, [=](cairo_t* cr) {
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      for (int y = 0; y < kBarHeight; ++y) {
        const double light = 1.0 - double(y) / (kBarHeight - 1);
        for (int x = 0; x < width; ++x) {
          const double f = x == darkColumn ? 0.75 : 1.0;
          cairo_set_source_rgb(cr, (0.25 + 0.35 * light) * f, (0.45 + 0.35 * light) * f, (0.75 + 0.25 * light) * f);
          cairo_rectangle(cr, x, y, 1, 1);
          cairo_fill(cr);
        }
      }
    });
  };
  AppendPictResource(out, 234, "Bar low", 2, kBarHeight, bar(2, 0));
  AppendPictResource(out, 235, "Bar high", 2, kBarHeight, bar(2, 1));
  AppendPictResource(out, 236, "Bar middle", 4, kBarHeight, bar(4, -1));
  return out;
}
