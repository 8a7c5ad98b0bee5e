// vxoimagegen: draws the console's small images at build time: the
// four-bit small icons ('ics4' with their one-bit 'ics#' icon and mask) of
// the adjuster and splitter glyphs, 1128-1135, as resource text; the split
// bar thumbs "VSplitThumb" and "HSplitThumb" as PNG files; the image sets
// of the image buttons and rendered knobs (ButtonSets.cpp); and the image
// sets the framework's tests load, the time-code displays' glossy window
// and the transient controller's backgrounds. Files whose bytes are unchanged are not
// rewritten. Usage: vxoimagegen BUNDLE_RESOURCES_DIR TEST_FIXTURES_DIR
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "ButtonSets.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Colour indices of the tinted four-bit table the icon renderers use.
constexpr int kWhite = 0, kBlack = 5, kTint = 7, kLight = 12, kMid = 13;

using Icon = std::vector<std::vector<int>>;  // 16 rows of 16 indices

Icon Blank() { return Icon(16, std::vector<int>(16, kWhite)); }

// An arrow pointing up (dir -1) or down (dir 1) with its tip at row tip,
// centred on column 8, three rows deep.
void VerticalArrow(Icon& icon, int tip, int dir, int ink) {
  for (int d = 0; d < 4; ++d)
    for (int x = 8 - d - 1; x <= 8 + d; ++x) icon[size_t(tip - dir * d)][size_t(x)] = ink;
}

void HorizontalArrow(Icon& icon, int tip, int dir, int ink) {
  for (int d = 0; d < 4; ++d)
    for (int y = 8 - d - 1; y <= 8 + d; ++y) icon[size_t(y)][size_t(tip - dir * d)] = ink;
}

Icon Transposed(const Icon& icon) {
  Icon t = Blank();
  for (size_t y = 0; y < 16; ++y)
    for (size_t x = 0; x < 16; ++x) t[x][y] = icon[y][x];
  return t;
}

Icon VerticalAdjuster(int ink) {
  Icon icon = Blank();
  VerticalArrow(icon, 2, -1, ink);
  VerticalArrow(icon, 13, 1, ink);
  for (int x = 4; x < 12; ++x) icon[7][size_t(x)] = kMid, icon[8][size_t(x)] = kLight;
  return icon;
}

Icon HorizontalAdjuster(int ink) {
  Icon icon = Blank();
  HorizontalArrow(icon, 2, -1, ink);
  HorizontalArrow(icon, 13, 1, ink);
  for (int y = 4; y < 12; ++y) icon[size_t(y)][7] = kMid, icon[size_t(y)][8] = kLight;
  return icon;
}

// Grip lines in the lower half (the part a vertical splitter shows).
Icon VerticalSplitter(int ink) {
  Icon icon = Blank();
  for (int y : {9, 11, 13})
    for (int x = 3; x < 13; ++x) icon[size_t(y)][size_t(x)] = ink, icon[size_t(y + 1)][size_t(x)] = kLight;
  return icon;
}

// Grip lines in the right half (the part a horizontal splitter shows).
Icon HorizontalSplitter(int ink) { return Transposed(VerticalSplitter(ink)); }

std::string Hex(const std::vector<unsigned char>& bytes) {
  std::ostringstream out;
  char buffer[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << (i ? "\n" : "") << "hex";
    std::snprintf(buffer, sizeof buffer, " %02X", bytes[i]);
    out << buffer;
  }
  out << "\n";
  return out.str();
}

std::string IconResources(int id, const char* name, const Icon& icon) {
  std::vector<unsigned char> four, bits, mask;
  for (size_t y = 0; y < 16; ++y) {
    for (size_t x = 0; x < 16; x += 2) four.push_back((unsigned char)((icon[y][x] << 4) | icon[y][x + 1]));
    for (size_t half = 0; half < 2; ++half) {
      unsigned char b = 0, m = 0;
      for (size_t x = 0; x < 8; ++x) {
        const int index = icon[y][half * 8 + x];
        // The one-bit icon keeps the dark inks; the mask every drawn pixel.
        if (index != kWhite && index != kLight) b |= (unsigned char)(0x80 >> x);
        if (index != kWhite) m |= (unsigned char)(0x80 >> x);
      }
      bits.push_back(b);
      mask.push_back(m);
    }
  }
  std::vector<unsigned char> icnList = bits;
  icnList.insert(icnList.end(), mask.begin(), mask.end());
  std::ostringstream out;
  out << "resource 'ics4' " << id << " \"" << name << "\"\n" << Hex(four) << "end\n";
  out << "resource 'ics#' " << id << " \"" << name << "\"\n" << Hex(icnList) << "end\n";
  return out.str();
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == bytes) return true;
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::fprintf(stderr, "vxoimagegen: cannot write %s\n", path.c_str());
  return bool(out);
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

bool WritePNG(const std::filesystem::path& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  draw(cr);
  cairo_destroy(cr);
  std::string bytes;
  const bool ok = cairo_surface_write_to_png_stream(s, Append, &bytes) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok && WriteIfChanged(path, bytes);
}

// A plain rounded thumb with three grip marks across its long side.
void Thumb(cairo_t* cr, int width, int height, bool horizontal) {
  cairo_set_source_rgb(cr, 0.82, 0.82, 0.84);
  cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.48);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  for (int k = -1; k <= 1; ++k) {
    const double at = (horizontal ? width : height) / 2.0 + 3 * k;
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.38);
    if (horizontal)
      cairo_rectangle(cr, at - 0.5, 1.5, 1, height - 3);
    else
      cairo_rectangle(cr, 1.5, at - 0.5, width - 3, 1);
    cairo_fill(cr);
  }
}

void Solid(cairo_t* cr, double r, double g, double b, double a) {
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_paint(cr);
}

const char kPlistHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string Plist(const std::string& body) { return std::string(kPlistHead) + body + "</plist>\n"; }

}  // namespace

// The host plug-in's two pictures: its window's logo and the view
// framework's default background. Sizes differ so a view shows which it took.
bool WritePluginImages(const std::filesystem::path& dir) {
  bool ok = WritePNG(dir / "DeskTetherLogo.png", 480, 180, [](cairo_t* cr) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, 180);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.20, 0.24, 0.30);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.70, 0.74, 0.80);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    // Two linked rings: the desk and the session, tethered.
    cairo_set_line_width(cr, 10);
    cairo_set_source_rgb(cr, 0.95, 0.62, 0.12);
    cairo_arc(cr, 120, 80, 40, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.95);
    cairo_arc(cr, 175, 80, 40, 0, 2 * M_PI);
    cairo_stroke(cr);
    // A cable running off to the right (drawn, not lettered: no fonts at build time).
    cairo_set_line_width(cr, 6);
    cairo_move_to(cr, 215, 80);
    cairo_curve_to(cr, 300, 20, 360, 140, 440, 80);
    cairo_stroke(cr);
  });
  const std::filesystem::path background = dir / "QVDefaultBackground.png";
  ok &= WritePNG(background, 320, 120, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.36, 0.38, 0.42);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.28, 0.30, 0.34);
    for (int x = 0; x < 320; x += 16) {
      cairo_rectangle(cr, x, 0, 8, 120);
    }
    cairo_fill(cr);
  });
  // The default background built into the code, as the toolkit's binary
  // data shapes it.
  std::ifstream in(background, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string source = "// Written by tools/vxoimagegen.\n#include \"VXODeskTetherBinaryData.h\"\n"
                       "namespace VXODeskTetherBinaryData {\nstatic const unsigned char data[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) source += "\n";
    source += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
  }
  source += "\n};\nconst char* QVDefaultBackground_png = reinterpret_cast<const char*>(data);\n"
            "const int QVDefaultBackground_pngSize = " + std::to_string(bytes.size()) + ";\n}\n";
  ok &= !bytes.empty() && WriteIfChanged(dir / "VXODeskTetherBinaryData.cpp", source);
  ok &= WriteIfChanged(dir / "VXODeskTetherBinaryData.h",
                       "// Written by tools/vxoimagegen.\n#pragma once\nnamespace VXODeskTetherBinaryData {\n"
                       "extern const char* QVDefaultBackground_png;\nextern const int QVDefaultBackground_pngSize;\n}\n");
  return ok;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--plugin") return WritePluginImages(argv[2]) ? 0 : 1;
  if (argc != 3) {
    std::fprintf(stderr, "usage: vxoimagegen BUNDLE_RESOURCES_DIR TEST_FIXTURES_DIR\n");
    return 2;
  }
  const std::filesystem::path bundle = argv[1], fixtures = argv[2];
  bool ok = true;

  std::string icons = "# The adjuster and splitter glyphs, written by tools/vxoimagegen.\n";
  icons += IconResources(1128, "Vertical adjuster", VerticalAdjuster(kBlack));
  icons += IconResources(1129, "Vertical adjuster hilited", VerticalAdjuster(kTint));
  icons += IconResources(1130, "Vertical splitter", VerticalSplitter(kMid));
  icons += IconResources(1131, "Vertical splitter hilited", VerticalSplitter(kTint));
  icons += IconResources(1132, "Horizontal adjuster", HorizontalAdjuster(kBlack));
  icons += IconResources(1133, "Horizontal adjuster hilited", HorizontalAdjuster(kTint));
  icons += IconResources(1134, "Horizontal splitter", HorizontalSplitter(kMid));
  icons += IconResources(1135, "Horizontal splitter hilited", HorizontalSplitter(kTint));
  ok &= WriteIfChanged(bundle / "Icons.rsrc.txt", icons);

  // The thumb of a bar that moves vertically is wide; of one moving horizontally, tall.
  ok &= WritePNG(bundle / "VSplitThumb.png", 16, 6, [](cairo_t* cr) { Thumb(cr, 16, 6, true); });
  ok &= WritePNG(bundle / "HSplitThumb.png", 6, 16, [](cairo_t* cr) { Thumb(cr, 6, 16, false); });

  // The glossy window behind the time-code displays: dark glass with a
  // lighter upper half, rounded caps, stretched across each display.
  const auto glass = [](cairo_t* cr, int width, int height, int side) {
    const double r = 6;
    cairo_new_path(cr);
    const double x0 = side < 0 ? 0.5 : -r, x1 = side > 0 ? width - 0.5 : width + r;
    cairo_arc(cr, x0 + r, 0.5 + r, r, M_PI, 1.5 * M_PI);
    cairo_arc(cr, x1 - r, 0.5 + r, r, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, x1 - r, height - 0.5 - r, r, 0, 0.5 * M_PI);
    cairo_arc(cr, x0 + r, height - 0.5 - r, r, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.32, 0.34, 0.38);
    cairo_pattern_add_color_stop_rgb(fill, 0.5, 0.12, 0.13, 0.15);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.02, 0.02, 0.03);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.06);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  };
  ok &= WritePNG(bundle / "GlossyWindowLeft.png", 8, 32, [&](cairo_t* cr) { glass(cr, 8, 32, -1); });
  ok &= WritePNG(bundle / "GlossyWindowMiddle.png", 1, 32, [&](cairo_t* cr) { glass(cr, 1, 32, 0); });
  ok &= WritePNG(bundle / "GlossyWindowRight.png", 8, 32, [&](cairo_t* cr) { glass(cr, 8, 32, 1); });
  ok &= WriteIfChanged(bundle / "GlossyWindow.plist",
                       Plist("<dict>\n\t<key>left</key>\n\t<string>GlossyWindowLeft</string>\n\t<key>right</key>\n"
                             "\t<string>GlossyWindowRight</string>\n\t<key>middle</key>\n"
                             "\t<string>GlossyWindowMiddle</string>\n</dict>\n"));

  // The transient controller's three layouts, each as large as the area
  // it shows: the gain knobs ("min"), with the meter history ("win"), and
  // with the detectors' times below ("all"). Brushed dark panels, the
  // knob row and the detector row framed.
  const auto panel = [](cairo_t* cr, int width, int height) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.26, 0.27, 0.29);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.14, 0.15, 0.16);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    cairo_set_line_width(cr, 1);
    const auto frame = [cr](double x, double y, double w, double h) {
      cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
      cairo_set_source_rgb(cr, 0.08, 0.08, 0.09);
      cairo_stroke(cr);
    };
    frame(0, 0, width, height);
    frame(20, 20, 320, 150);  // readouts and knobs
    frame(20, 186, 328, 18);  // output meters
    if (width > 350) frame(358, 38, 297, 137);  // meter history
    if (height > 215) frame(70, 250, 520, 80);  // detector times
    // The captions of the knobs (their rows have no labels of their own),
    // each centred on its column.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.78, 0.80, 0.82);
    const auto caption = [cr](const char* text, double centre, double baseline, double size) {
      cairo_set_font_size(cr, size);
      cairo_text_extents_t e;
      cairo_text_extents(cr, text, &e);
      cairo_move_to(cr, centre - e.x_advance / 2, baseline);
      cairo_show_text(cr, text);
    };
    caption("Transient", 71, 155, 11);
    caption("Sustain", 185, 155, 11);
    caption("Output Gain", 297, 155, 11);
    if (width > 350) caption("Gain", 506, 33, 10);
    if (height > 215) {
      const char* const detectors[6] = {"Fast Attack", "Slow Attack", "Release", "Attack", "Fast Release", "Slow Release"};
      const double centres[6] = {112, 196, 280, 390, 474, 558};
      for (int i = 0; i < 6; ++i) caption(detectors[i], centres[i], 246, 10);
    }
  };
  ok &= WritePNG(bundle / "TransientControlUI_min.png", 350, 215, [&](cairo_t* cr) { panel(cr, 350, 215); });
  ok &= WritePNG(bundle / "TransientControlUI_win.png", 670, 215, [&](cairo_t* cr) { panel(cr, 670, 215); });
  ok &= WritePNG(bundle / "TransientControlUI_all.png", 670, 360, [&](cairo_t* cr) { panel(cr, 670, 360); });

  // The image buttons' and rendered knobs' sets (ButtonSets.cpp).
  ok &= WriteButtonSets(bundle);

  // Test image sets: three states of 21 x 15 in a subdirectory, no hot spot.
  const double shades[][3] = {{0.9, 0.1, 0.1}, {0.1, 0.7, 0.1}, {0.1, 0.1, 0.9}};
  const char* states[] = {"TestSwitchUpOff", "TestSwitchDownOff", "TestSwitchUpOn"};
  for (int i = 0; i < 3; ++i)
    ok &= WritePNG(fixtures / "TestSwitch" / (std::string(states[i]) + ".png"), 21, 15,
                   [&](cairo_t* cr) { Solid(cr, shades[i][0], shades[i][1], shades[i][2], 1); });
  ok &= WriteIfChanged(fixtures / "TestSwitch.plist",
                       Plist("<dict>\n\t<key>states</key>\n\t<array>\n\t\t<string>TestSwitchUpOff</string>\n"
                             "\t\t<string>TestSwitchDownOff</string>\n\t\t<string>TestSwitchUpOn</string>\n"
                             "\t</array>\n\t<key>subdir</key>\n\t<string>TestSwitch</string>\n</dict>\n"));
  // One state in the root, a missing one, a decoration and a hot spot.
  ok &= WritePNG(fixtures / "TestSwitchRoot.png", 9, 5, [](cairo_t* cr) { Solid(cr, 0.5, 0.5, 0.5, 1); });
  ok &= WritePNG(fixtures / "TestDecoration.png", 9, 5, [](cairo_t* cr) { Solid(cr, 1, 1, 1, 0.5); });
  ok &= WriteIfChanged(fixtures / "TestSwitchHot.plist",
                       Plist("<dict>\n\t<key>states</key>\n\t<array>\n\t\t<string>TestSwitchRoot</string>\n"
                             "\t\t<string>NoSuchImage</string>\n\t</array>\n\t<key>decoration</key>\n"
                             "\t<string>TestDecoration</string>\n\t<key>hotspot</key>\n\t<array>\n"
                             "\t\t<integer>3</integer>\n\t\t<integer>-2</integer>\n\t</array>\n</dict>\n"));
  ok &= WriteIfChanged(fixtures / "TestNotADictionary.plist",
                       Plist("<array>\n\t<string>TestSwitchRoot</string>\n</array>\n"));
  // A stretchable image: caps 6 and 7 wide, a middle 1 wide, 11 high.
  ok &= WritePNG(fixtures / "TestCapLeft.png", 6, 11, [](cairo_t* cr) { Solid(cr, 0.2, 0.2, 0.2, 1); });
  ok &= WritePNG(fixtures / "TestCapRight.png", 7, 11, [](cairo_t* cr) { Solid(cr, 0.3, 0.3, 0.3, 1); });
  ok &= WritePNG(fixtures / "TestCapMiddle.png", 1, 11, [](cairo_t* cr) { Solid(cr, 0.8, 0.8, 0.8, 1); });
  ok &= WriteIfChanged(fixtures / "TestCaps.plist",
                       Plist("<dict>\n\t<key>left</key>\n\t<string>TestCapLeft</string>\n\t<key>right</key>\n"
                             "\t<string>TestCapRight</string>\n\t<key>middle</key>\n"
                             "\t<string>TestCapMiddle</string>\n</dict>\n"));
  ok &= WriteIfChanged(fixtures / "TestBroken.plist", "<plist><dict><key>left</key>\n");
  // The captions loaded fonts: their caches go before the leak check.
  cairo_debug_reset_static_data();
  FcFini();
  return ok ? 0 : 1;
}
