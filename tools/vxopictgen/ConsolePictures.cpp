// The console window's pictures, drawn with Cairo:
//   4305  the popup arrow of a tab strip's command popup, 7 x 4: a black
//         triangle pointing down on white (the picture is its own mask, so
//         only the triangle shows);
//   4298  the TRV-2's block diagram, 176 x 96: inputs, the mixer and the
//         outputs as framed blocks joined by lines, on a light ground
//         (shapes only, so that drawing it needs no font);
//   4299  its mask: black (shown) over the diagram, white (transparent)
//         at the rounded corners.
#include "ConsolePictures.h"

#include <cairo.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "PictResource.h"

namespace {

std::vector<unsigned char> Png(int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  draw(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -1.5708, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, 1.5708);
  cairo_arc(cr, x + r, y + h - r, r, 1.5708, 3.14159);
  cairo_arc(cr, x + r, y + r, r, 3.14159, 4.71239);
  cairo_close_path(cr);
}

constexpr int kDiagramWidth = 176, kDiagramHeight = 96, kCorner = 8;

// A framed block with a few short bars in it standing for its channels
// (no text: the picture needs no font).
void Block(cairo_t* cr, double x, double y, double w, double h, int channels) {
  cairo_rectangle(cr, x + 0.5, y + 0.5, w, h);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.35, 0.45, 0.6);
  for (int i = 0; i < channels; ++i) cairo_rectangle(cr, x + 5 + i * 7, y + 5, 4, h - 9);
  cairo_fill(cr);
}

void Wire(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, x0, y0 + 0.5);
  cairo_line_to(cr, x1, y1 + 0.5);
  cairo_stroke(cr);
}

void Diagram(cairo_t* cr) {
  RoundedRect(cr, 0.5, 0.5, kDiagramWidth - 1, kDiagramHeight - 1, kCorner);
  cairo_set_source_rgb(cr, 0.86, 0.88, 0.9);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Inputs (analog, digital, FireWire) left, outputs (monitor, digital,
  // FireWire) right, the mixer between them.
  for (int i = 0; i < 3; ++i) {
    const double y = 10 + i * 28;
    Block(cr, 8, y, 44, 18, 2);
    Block(cr, 124, y, 44, 18, 2);
    Wire(cr, 53, y + 9, 66, 48);
    Wire(cr, 110, 48, 123, y + 9);
  }
  Block(cr, 66, 30, 44, 36, 5);
}

}  // namespace

constexpr int kPaneTile = 64;

std::string ConsolePicturesText() {
  std::string out =
      "# The console window's pictures, written by tools/vxopictgen at build time: do not edit.\n"
      "# Each 'PICT': u16 size, the frame (top, left, bottom, right), a PNG image.\n";
  AppendPictResource(out, 4305, "Tab popup arrow", 7, 4, Png(7, 4, [](cairo_t* cr) {
           cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
           cairo_set_source_rgb(cr, 0, 0, 0);
           for (int row = 0; row < 4; ++row) cairo_rectangle(cr, row, row, 7 - 2 * row, 1);
           cairo_fill(cr);
         }));
  AppendPictResource(out, 4298, "TRV-2 block diagram", kDiagramWidth, kDiagramHeight,
         Png(kDiagramWidth, kDiagramHeight, Diagram));
  AppendPictResource(out, 4299, "TRV-2 block diagram mask", kDiagramWidth, kDiagramHeight,
         Png(kDiagramWidth, kDiagramHeight, [](cairo_t* cr) {
           RoundedRect(cr, 0, 0, kDiagramWidth, kDiagramHeight, kCorner);
           cairo_set_source_rgb(cr, 0, 0, 0);
           cairo_fill(cr);
         }));
  // The I/O pane's background tile: the neutral grey with a faint
  // brushed grain, tiled at 63 x 63 pixels.
  AppendPictResource(out, 4600, "I/O pane background", kPaneTile, kPaneTile, Png(kPaneTile, kPaneTile, [](cairo_t* cr) {
           cairo_set_source_rgb(cr, 0x90 / 255.0, 0x90 / 255.0, 0x90 / 255.0);
           cairo_paint(cr);
           cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
           for (int row = 0; row < kPaneTile; ++row) {
             // A fixed pattern of slightly lighter and darker rows.
             const double shade = ((row * 7) % 5 - 2) * 0.006;
             cairo_set_source_rgba(cr, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, shade > 0 ? 1 : 0, shade < 0 ? -shade : shade);
             cairo_rectangle(cr, 0, row, kPaneTile, 1);
             cairo_fill(cr);
           }
         }));
  return out;
}
