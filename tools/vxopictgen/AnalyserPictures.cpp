// The graph tags, 30 x 14: a label with a point on its left and a punched
// hole, in one grey, drawn without smoothing on white so that a
// transparent copy shows only the tag.
#include "AnalyserPictures.h"

#include <cairo.h>

#include <vector>

#include "PictResource.h"

namespace {

constexpr int kTagWidth = 30, kTagHeight = 14;

std::vector<unsigned char> Tag(double grey) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTagWidth, kTagHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_move_to(cr, 0, kTagHeight / 2.0);
  cairo_line_to(cr, 7, 0);
  cairo_line_to(cr, kTagWidth, 0);
  cairo_line_to(cr, kTagWidth, kTagHeight);
  cairo_line_to(cr, 7, kTagHeight);
  cairo_close_path(cr);
  // The hole: an even-odd cut-out near the point.
  cairo_rectangle(cr, 6, kTagHeight / 2.0 - 2, 4, 4);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  // Three lines of "writing" on the label.
  cairo_set_source_rgb(cr, 1 - grey, 1 - grey, 1 - grey);
  for (int row = 0; row < 3; ++row) cairo_rectangle(cr, 13, 3 + row * 3, 14 - row * 3, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace

std::string AnalyserPicturesText() {
  std::string out =
      "# The analyser's pictures, written by tools/vxopictgen at build time: do not edit.\n"
      "# Each 'PICT': u16 size, the frame (top, left, bottom, right), a PNG image.\n";
  AppendPictResource(out, 5500, "Graph tag, light", kTagWidth, kTagHeight, Tag(0.8));
  AppendPictResource(out, 5501, "Graph tag, dark", kTagWidth, kTagHeight, Tag(0.25));
  return out;
}
