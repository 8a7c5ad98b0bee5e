/*
 * Encodes a drawn surface as PNG bytes in memory, then appends them to the caller's text as one
 * resource.
 */
#include "PictResource.h"

#include <cstdio>

std::vector<unsigned char> PNGOf(cairo_surface_t* surface) {
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<unsigned char>*>(closure);
        // Cairo delivers the PNG in pieces, so each goes at the end.
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  return png;
}

void AppendPictResource(std::string& out, int id, const std::string& name, int width, int height,
                        const std::vector<unsigned char>& png) {
  char line[160];
  std::snprintf(line, sizeof line, "\nresource 'PICT' %d \"%s\"\n", id, name.c_str());
  out += line;
  // The 10 is this field's 2 bytes plus the frame's four 2-byte numbers: a 300-byte PNG gives 310.
  std::snprintf(line, sizeof line, "u16 %u\ni16 0 0 %d %d\n", unsigned((10 + png.size()) & 0xFFFF), height, width);
  out += line;
  // 70 bytes make lines of 32, 32 and 6.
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
