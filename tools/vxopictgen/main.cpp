// vxopictgen: draws the console's pictures and writes them as 'PICT'
// resources in resource text. A picture is its size, its frame and a PNG
// image of the frame's size.
//   vxopictgen OUTPUT_FILE             the digit strips: the small strip
//       140-151 and the large strip 152-163, each the digits 0 to 9, a
//       minus sign and a decimal point, as seven-segment glyphs in black
//       on white;
//   vxopictgen --widgets OUTPUT_FILE   the widgets' pictures: the scroll
//       bar arrows 164-167 and 169-172 (up, down, left, right, each plain
//       and pressed; only their sizes are used) and the disclosure
//       triangles 188-191 (closed, closed pressed, open, open pressed) on
//       white, which the triangles' buttons draw transparent; the
//       threshold arrow 4110 with its mask 4111 (black where the arrow
//       shows) and the indicator 'IndC' 4110 that names them; the small
//       check box 238-241 (off, pressed, on, pressed on), then the
//       switches, knob frames, magnifiers and logos of ButtonArt.cpp;
//   vxopictgen --fader-cap OUTPUT_FILE the fader cap: 'IndC' 4112 with its
//       picture, mask, mask without shadow and ghost mask, 4112-4115
//       (FaderCap.cpp);
//   vxopictgen --console OUTPUT_FILE   the console window's pictures:
//       the tab strips' popup arrow 4305 and the TRV-2 block diagram 4298
//       with its mask 4299 (ConsolePictures.cpp);
//   vxopictgen --popups OUTPUT_FILE    the type popups' pictures 4278-4284
//       and 4295-4297 and the progress bar's pieces 234-236
//       (PopupPictures.cpp);
//   vxopictgen --analyser OUTPUT_FILE  the analyser's graph tags 5500 and
//       5501 (AnalyserPictures.cpp).
#include <cairo.h>

#include "AnalyserPictures.h"
#include "ButtonArt.h"
#include "ConsolePictures.h"
#include "FaderCap.h"
#include "PopupPictures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "PictResource.h"

namespace {

struct Strip {
  int firstId;
  const char* name;
  int glyphWidth, height, thickness;  // the frame is one pixel wider than the glyph
};

const Strip kStrips[] = {{140, "Small", 6, 11, 1}, {152, "Large", 10, 17, 2}};

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle; bit 7 is the decimal point.
enum : unsigned { a = 1, b = 2, c = 4, d = 8, e = 16, f = 32, g = 64, dp = 128 };
const unsigned kGlyphs[12] = {
    a | b | c | d | e | f, b | c, a | b | g | e | d, a | b | g | c | d, f | g | b | c, a | f | g | c | d,
    a | f | g | e | d | c, a | b | c, a | b | c | d | e | f | g, a | b | c | d | f | g, g, dp};
const char* const kGlyphNames[12] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "minus", "point"};

void Fill(cairo_t* cr, int x0, int y0, int x1, int y1) {
  if (x1 > x0 && y1 > y0) cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
}

std::vector<unsigned char> DrawGlyph(const Strip& s, unsigned segments) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, s.glyphWidth + 1, s.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  int w = s.glyphWidth, h = s.height, t = s.thickness, mid = (h - t) / 2;
  if (segments & a) Fill(cr, t, 0, w - t, t);
  if (segments & b) Fill(cr, w - t, t, w, mid);
  if (segments & c) Fill(cr, w - t, mid + t, w, h - t);
  if (segments & d) Fill(cr, t, h - t, w - t, h);
  if (segments & e) Fill(cr, 0, mid + t, t, h - t);
  if (segments & f) Fill(cr, 0, t, t, mid);
  if (segments & g) Fill(cr, t, mid, w - t, mid + t);
  if (segments & dp) Fill(cr, (w - t) / 2, h - t, (w - t) / 2 + t, h);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

std::string DigitText() {
  std::string out =
      "# The digit strips, written by tools/vxopictgen at build time: do not edit.\n"
      "# Each 'PICT': u16 size, the frame (top, left, bottom, right), a PNG image.\n";
  for (const Strip& s : kStrips)
    for (int i = 0; i < 12; ++i)
      AppendPictResource(out, s.firstId + i, std::string(s.name) + " digit " + kGlyphNames[i], s.glyphWidth + 1, s.height,
                    DrawGlyph(s, kGlyphs[i]));
  return out;
}

// A polygon filled in one grey over a ground, without anti-aliasing, so
// that a transparent copy leaves every pixel but the shape's alone; with
// a frame, a one-pixel black edge around the picture.
std::vector<unsigned char> DrawShape(int width, int height, const std::vector<std::pair<double, double>>& points,
                                     double ground, double shape, bool frame) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, ground, ground, ground);
  cairo_paint(cr);
  if (frame) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
    cairo_stroke(cr);
  }
  cairo_set_source_rgb(cr, shape, shape, shape);
  cairo_move_to(cr, points[0].first, points[0].second);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].first, points[i].second);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

// The small check box: a 12-pixel box one pixel in from the picture's
// edges, crossed when on, inverted while pressed, on white.
constexpr int kCheckBoxSize = 14;

std::vector<unsigned char> DrawCheckBox(bool on, bool pressed) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCheckBoxSize, kCheckBoxSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  const int box = 1, side = 12;
  const double ink = pressed ? 1 : 0, ground = pressed ? 0 : 1;
  cairo_set_source_rgb(cr, ink, ink, ink);
  cairo_rectangle(cr, box, box, side, side);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, ground, ground, ground);
  cairo_rectangle(cr, box + 1, box + 1, side - 2, side - 2);
  cairo_fill(cr);
  if (on) {
    cairo_set_source_rgb(cr, ink, ink, ink);
    for (int i = 2; i <= side - 3; ++i) {
      cairo_rectangle(cr, box + i, box + i, 1, 1);
      cairo_rectangle(cr, box + side - 1 - i, box + i, 1, 1);
    }
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  std::vector<unsigned char> png = PNGOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

std::string WidgetText() {
  std::string out =
      "# The widgets' pictures, written by tools/vxopictgen at build time: do not edit.\n"
      "# Each 'PICT': u16 size, the frame (top, left, bottom, right), a PNG image.\n";
  // Scroll bar arrows, 16 x 16: the theme's arrow length across the bar's width.
  const int a = 16;
  struct Arrow {
    int id;
    const char* name;
    std::vector<std::pair<double, double>> points;
  };
  const Arrow arrows[] = {
      {164, "up", {{4, 10}, {12, 10}, {8, 5}}},
      {166, "down", {{4, 6}, {12, 6}, {8, 11}}},
      {169, "left", {{10, 4}, {10, 12}, {5, 8}}},
      {171, "right", {{6, 4}, {6, 12}, {11, 8}}},
  };
  for (const Arrow& arrow : arrows) {
    AppendPictResource(out, arrow.id, std::string("Scroll bar ") + arrow.name + " arrow", a, a,
                  DrawShape(a, a, arrow.points, 1, 0, true));
    AppendPictResource(out, arrow.id + 1, std::string("Scroll bar ") + arrow.name + " arrow pressed", a, a,
                  DrawShape(a, a, arrow.points, 0.27, 1, true));
  }
  // Disclosure triangles, 12 x 12: closed points right, open points down;
  // the pressed forms are black, the others dark grey.
  const int d = 12;
  const std::vector<std::pair<double, double>> closed = {{3, 1}, {9, 6}, {3, 11}};
  const std::vector<std::pair<double, double>> open = {{1, 3}, {11, 3}, {6, 9}};
  AppendPictResource(out, 188, "Disclosure closed", d, d, DrawShape(d, d, closed, 1, 0.35, false));
  AppendPictResource(out, 189, "Disclosure closed pressed", d, d, DrawShape(d, d, closed, 1, 0, false));
  AppendPictResource(out, 190, "Disclosure open", d, d, DrawShape(d, d, open, 1, 0.35, false));
  AppendPictResource(out, 191, "Disclosure open pressed", d, d, DrawShape(d, d, open, 1, 0, false));
  // The threshold arrow, 11 x 10, pointing up at the groove; its hot spot
  // (5, 2) is where the groove crosses it, two rows below the tip.
  const int tw = 11, th = 10;
  const std::vector<std::pair<double, double>> arrow = {{5.5, 0}, {11, 10}, {0, 10}};
  AppendPictResource(out, 4110, "Threshold arrow", tw, th, DrawShape(tw, th, arrow, 1, 0.7, false));
  AppendPictResource(out, 4111, "Threshold arrow mask", tw, th, DrawShape(tw, th, arrow, 1, 0, false));
  // 'IndC': hot spot h, v, picture, mask, alternative mask, ghost mask (none).
  out += "\nresource 'IndC' 4110 \"Threshold arrow\"\nu32 5\nu32 2\nu32 4110\nu32 4111\nu32 4111\nu32 65535\nend\n";
  // The small check box, 14 x 14, in the check box control's plain look:
  // off, pressed, on, pressed on (only their size is used).
  AppendPictResource(out, 238, "Check box", kCheckBoxSize, kCheckBoxSize, DrawCheckBox(false, false));
  AppendPictResource(out, 239, "Check box pressed", kCheckBoxSize, kCheckBoxSize, DrawCheckBox(false, true));
  AppendPictResource(out, 240, "Check box on", kCheckBoxSize, kCheckBoxSize, DrawCheckBox(true, false));
  AppendPictResource(out, 241, "Check box on pressed", kCheckBoxSize, kCheckBoxSize, DrawCheckBox(true, true));
  out += ButtonArtText();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool widgets = argc == 3 && std::string(argv[1]) == "--widgets";
  const bool cap = argc == 3 && std::string(argv[1]) == "--fader-cap";
  const bool console = argc == 3 && std::string(argv[1]) == "--console";
  const bool popups = argc == 3 && std::string(argv[1]) == "--popups";
  const bool analyser = argc == 3 && std::string(argv[1]) == "--analyser";
  if (argc != 2 && !widgets && !cap && !console && !popups && !analyser) {
    std::fprintf(stderr, "usage: vxopictgen [--widgets | --fader-cap | --console | --popups | --analyser] OUTPUT_FILE\n");
    return 2;
  }
  std::filesystem::path path = argv[argc - 1];
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::string text = widgets   ? WidgetText()
                     : cap     ? FaderCapText()
                     : console ? ConsolePicturesText()
                     : popups  ? PopupPicturesText()
                     : analyser ? AnalyserPicturesText()
                               : DigitText();
  {
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return 0;
  }
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      std::fprintf(stderr, "vxopictgen: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::fprintf(stderr, "vxopictgen: cannot rename %s: %s\n", temporary.c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
