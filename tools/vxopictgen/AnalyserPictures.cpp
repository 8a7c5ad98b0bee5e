// The analyser's pictures. The graph tags, 30 x 14: a label with a point
// on its left and a punched hole, in one grey, drawn without smoothing on
// white so that a transparent copy shows only the tag. The rack rails and
// the support panel of the panel racks.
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

// A rack's rail, 19 x 240: brushed grey with mounting holes every 16
// pixels; shadowed, darker with a shadow along its inner edge.
constexpr int kRailWidth = 19, kRailHeight = 240;

std::vector<unsigned char> Rail(bool shadowed) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kRailWidth, kRailHeight);
  cairo_t* cr = cairo_create(surface);
  const double grey = shadowed ? 0.45 : 0.7;
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, grey + 0.15, grey + 0.15, grey + 0.15);
  cairo_rectangle(cr, 0, 0, 2, kRailHeight);
  cairo_fill(cr);
  if (shadowed) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, kRailWidth - 3, 0, 3, kRailHeight);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  for (int y = 8; y < kRailHeight; y += 16) cairo_rectangle(cr, 7, y - 2, 5, 4);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

// The blank panel that fills an empty rack slot, 400 x 80: dark with two
// screws.
constexpr int kSupportWidth = 400, kSupportHeight = 80;

std::vector<unsigned char> SupportPanel() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSupportWidth, kSupportHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.22, 0.22, 0.24);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.37);
  cairo_rectangle(cr, 0.5, 0.5, kSupportWidth - 1, kSupportHeight - 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  for (double x : {12.0, kSupportWidth - 12.0}) {
    cairo_arc(cr, x, kSupportHeight / 2.0, 4, 0, 6.2832);
    cairo_fill(cr);
  }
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
  AppendPictResource(out, 1999, "Rack rail", kRailWidth, kRailHeight, Rail(false));
  AppendPictResource(out, 1998, "Rack rail, shadowed", kRailWidth, kRailHeight, Rail(true));
  AppendPictResource(out, 1997, "Support panel", kSupportWidth, kSupportHeight, SupportPanel());
  return out;
}
