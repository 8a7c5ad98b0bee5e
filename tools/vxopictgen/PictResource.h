// What every picture writer of the tool shares: a cairo surface as PNG
// bytes, and one 'PICT' resource (header line, size, frame, the PNG in hex
// lines) appended to a resource text.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

std::vector<unsigned char> PNGOf(cairo_surface_t* surface);

void AppendPictResource(std::string& out, int id, const std::string& name, int width, int height,
                        const std::vector<unsigned char>& png);
