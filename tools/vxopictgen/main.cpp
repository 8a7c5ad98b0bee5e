// vxopictgen: draws the console's digit strips and writes them as 'PICT'
// resources in resource text: the small strip 140-151 and the large strip
// 152-163, each the digits 0 to 9, a minus sign and a decimal point, as
// seven-segment glyphs in black on white. A picture is its size, its frame
// and a PNG image of the frame's size. With a second file, the fader cap
// (FaderCap.cpp) goes there.
//   vxopictgen DIGITS_FILE [CAP_FILE]
#include <cairo.h>

#include "FaderCap.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<unsigned char>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

std::string Text() {
  std::string out =
      "# The digit strips, written by tools/vxopictgen at build time: do not edit.\n"
      "# Each 'PICT': u16 size, the frame (top, left, bottom, right), a PNG image.\n";
  char line[128];
  for (const Strip& s : kStrips)
    for (int i = 0; i < 12; ++i) {
      std::vector<unsigned char> png = DrawGlyph(s, kGlyphs[i]);
      std::snprintf(line, sizeof line, "\nresource 'PICT' %d \"%s digit %s\"\n", s.firstId + i, s.name, kGlyphNames[i]);
      out += line;
      std::snprintf(line, sizeof line, "u16 %u\ni16 0 0 %d %d\n", unsigned((10 + png.size()) & 0xFFFF), s.height,
                    s.glyphWidth + 1);
      out += line;
      for (size_t at = 0; at < png.size(); at += 32) {
        out += "hex";
        for (size_t k = at; k < png.size() && k < at + 32; ++k) {
          std::snprintf(line, sizeof line, " %02x", png[k]);
          out += line;
        }
        out += "\n";
      }
      out += "end\n";
    }
  return out;
}

}  // namespace

// Writes the text unless the file already holds it; 0, or 1 after a report.
int WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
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

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: vxopictgen DIGITS_FILE [CAP_FILE]\n");
    return 2;
  }
  if (WriteIfChanged(argv[1], Text()) != 0) return 1;
  if (argc == 3 && WriteIfChanged(argv[2], FaderCapText()) != 0) return 1;
  return 0;
}
