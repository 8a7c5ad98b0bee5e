// The text search of the console's snapshots, compiled optimised.
#include "ConsoleProbes.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>

namespace vxo::test {

// Looks for a piece of text in a snapshot by drawing it again with cairo and comparing pixels as
// ink or paper. The constructor paints black on white and keeps one flag per pixel, row by row, in
// a box 16 high with the baseline at row 12. Find slides that box over a region and reports its
// top left corner in snapshot coordinates. KeepsDescenders takes such a corner, with the same
// text, face and size, and looks again only at the rows from the baseline down.
Glyphs::Glyphs(const std::string& text, Style face, int size) {
  vxo::carbon::TextState state;
  state.face = face;
  state.size = SInt16(size);
  cairo_scaled_font_t* font = vxo::carbon::detail::ScaledFontOf(state);
  cairo_text_extents_t e;
  cairo_scaled_font_text_extents(font, text.c_str(), &e);
  width = int(e.x_advance) + 2;
  height = 16;
  baseline = 12;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_scaled_font(cr, font);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 1, baseline);
  cairo_show_text(cr, text.c_str());
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t v;
      // The stride may exceed width * 4, so rows are reached through it; the mask drops the top
      // byte, which RGB24 leaves undefined.
      std::memcpy(&v, data + y * stride + x * 4, 4);
      ink.push_back(Ink(v & 0xFFFFFF));
    }
  cairo_surface_destroy(s);
}

// The ink first, so that most placements are left at their first pixel.
bool Find(const Image& shot, int left, int top, int right, int bottom, const std::string& text, int* atX, int* atY,
          bool runsOn, Style face, int size) {
  const Glyphs g(text, face, size);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, shot.width);
  bottom = std::min(bottom, shot.height);
  // A region smaller than the text's box fails here, before any size or offset is computed from
  // it; on every failure atX and atY stay untouched.
  if (right - left < g.width || bottom - top < g.height) return false;
  // The region's ink once, as bytes; the text's ink and paper as offsets
  // into it.
  const int width = right - left, height = bottom - top;
  std::vector<unsigned char> mask(size_t(width) * size_t(height));
  for (int v = 0; v < height; ++v) {
    const uint32_t* row = shot.pixels.data() + size_t(top + v) * size_t(shot.width) + size_t(left);
    unsigned char* out = mask.data() + size_t(v) * size_t(width);
    for (int h = 0; h < width; ++h) {
      const uint32_t rgb = row[h];
      out[h] = ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 128;  // Ink()
    }
  }
  std::vector<long> ink, paper;
  for (int v = 0; v < g.height; ++v)
    for (int h = 0; h < g.width - (runsOn ? 2 : 0); ++h)
      (g.ink[size_t(v * g.width + h)] ? ink : paper).push_back(long(v) * width + h);
  // One wrong pixel in twenty is tolerated, rounded down: 119 ink pixels allow 5, fewer than 20
  // allow none.
  const int allowed = int(ink.size()) / 20;
  // Ink counts of the region as a summed table: a place whose box holds a
  // count of ink further than `allowed` from the text's cannot match, so
  // most places are passed over without a look at their pixels.
  const int boxWidth = g.width - (runsOn ? 2 : 0), cols = width + 1;
  // The extra row and column of zeros let the box sums below do without edge cases.
  std::vector<int> sums(size_t(cols) * size_t(height + 1), 0);
  int* const sum = sums.data();
  const unsigned char* const m = mask.data();
  for (int v = 1; v <= height; ++v)
    for (int h = 1; h < cols; ++h)
      sum[v * cols + h] = sum[(v - 1) * cols + h] + sum[v * cols + h - 1] - sum[(v - 1) * cols + h - 1] +
                          m[long(v - 1) * width + h - 1];
  const long* const inks = ink.data();
  const long* const papers = paper.data();
  const size_t inkCount = ink.size(), paperCount = paper.size();
  for (int y = 0; y + g.height <= height; ++y)
    for (int x = 0; x + g.width <= width; ++x) {
      const int h1 = x + boxWidth, v1 = y + g.height;
      const int inside = sum[v1 * cols + h1] - sum[y * cols + h1] - sum[v1 * cols + x] + sum[y * cols + x];
      // The counts differ by at most the number of wrong pixels, so this never drops a place the
      // full comparison would accept.
      if (std::abs(inside - int(inkCount)) > allowed) continue;
      const unsigned char* const at = m + long(y) * width + x;
      int wrong = 0;
      for (size_t i = 0; i < inkCount && wrong <= allowed; ++i) wrong += at[inks[i]] == 0;
      for (size_t i = 0; i < paperCount && wrong <= allowed; ++i) wrong += at[papers[i]] != 0;
      if (wrong > allowed) continue;
      if (atX != nullptr) *atX = left + x;
      if (atY != nullptr) *atY = top + y;
      // Rows are scanned from the top and each from the left, so the first acceptable place wins,
      // not the best.
      return true;
    }
  return false;
}

bool KeepsDescenders(const Image& shot, int atX, int atY, const std::string& text, Style face, int size) {
  const Glyphs g(text, face, size);
  int below = 0, kept = 0;
  for (int v = g.baseline; v < g.height; ++v)
    for (int h = 0; h < g.width; ++h) {
      if (!g.ink[size_t(v * g.width + h)]) continue;
      ++below;
      const int x = atX + h, y = atY + v;
      kept += x >= 0 && y >= 0 && x < shot.width && y < shot.height && Ink(shot.At(x, y));
    }
  // Nine tenths must remain: of 20 pixels, 18 pass and 17 fail. Text without ink below the
  // baseline gives false.
  return below > 0 && kept * 10 >= below * 9;
}

}  // namespace vxo::test
