// The image sets of the image buttons and the rendered knobs: for each set
// a property list NAME.plist in the bundle's resources whose "states" name
// PNG images in the subdirectory NAME. The buttons have four states (up
// off, down off, up on, down on), the knobs thirty frames from the minimum
// (pointer at -150 degrees) to the maximum (+150 degrees). Plain glossy
// shapes drawn with Cairo; the logos are our own marks.
#include "ButtonSets.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct RGB {
  double r, g, b;
};

bool WriteIfChanged(const std::filesystem::path& path, const std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes) return true;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::fprintf(stderr, "vxoimagegen: cannot write %s\n", path.c_str());
  return bool(out);
}

bool WritePNG(const std::filesystem::path& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  draw(cr);
  cairo_destroy(cr);
  std::string bytes;
  const bool ok = cairo_surface_write_to_png_stream(
                      s,
                      [](void* closure, const unsigned char* data, unsigned int length) {
                        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
                        return CAIRO_STATUS_SUCCESS;
                      },
                      &bytes) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok && WriteIfChanged(path, bytes);
}

std::string Plist(const std::string& subdir, const std::vector<std::string>& states) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n\t<key>states</key>\n\t<array>\n";
  for (const std::string& s : states) out += "\t\t<string>" + s + "</string>\n";
  out += "\t</array>\n\t<key>subdir</key>\n\t<string>" + subdir + "</string>\n</dict>\n</plist>\n";
  return out;
}

// One state of a button: pressed (down) and lit (on).
struct Look {
  bool down, on;
};

const Look kLooks[4] = {{false, false}, {true, false}, {false, true}, {true, true}};
const char* const kLookNames[4] = {"UpOff", "DownOff", "UpOn", "DownOn"};

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A glossy body in the current path: a vertical gradient from the lit or
// grey colour, a darker rim and a white sheen over the upper half.
void Body(cairo_t* cr, const Look& look, const RGB& lit, double top, double bottom) {
  const RGB base = look.on ? lit : RGB{0.62, 0.62, 0.64};
  const double k = look.down ? 0.8 : 1.0;
  cairo_pattern_t* g = cairo_pattern_create_linear(0, top, 0, bottom);
  cairo_pattern_add_color_stop_rgb(g, 0, std::min(1.0, base.r * 1.25 * k), std::min(1.0, base.g * 1.25 * k),
                                   std::min(1.0, base.b * 1.25 * k));
  cairo_pattern_add_color_stop_rgb(g, 1, base.r * 0.7 * k, base.g * 0.7 * k, base.b * 0.7 * k);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void Sheen(cairo_t* cr, double cx, double top, double w, double h) {
  cairo_save(cr);
  cairo_translate(cr, cx, top + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
  cairo_fill(cr);
}

// A round transport button, 28 x 28, with its symbol drawn by mark.
void RoundButton(cairo_t* cr, const Look& look, const RGB& lit, const std::function<void(cairo_t*)>& mark) {
  const double shift = look.down ? 1 : 0;
  cairo_arc(cr, 14 + shift * 0.5, 14 + shift * 0.5, 12.5, 0, 2 * kPi);
  Body(cr, look, lit, 1.5, 26.5);
  Sheen(cr, 14, 3 + shift, 16, 9);
  cairo_save(cr);
  cairo_translate(cr, shift, shift);
  cairo_set_source_rgb(cr, look.on ? 1.0 : 0.15, look.on ? 1.0 : 0.15, look.on ? 1.0 : 0.17);
  mark(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

struct Set {
  const char* name;
  int width, height;
  std::function<void(cairo_t*, const Look&)> draw;
};

// A knob frame of a rendered set: a dark ring, a graded face lit from the
// upper left and a white pointer at the frame's angle.
void RenderedKnob(cairo_t* cr, int size, int frame, int frames) {
  const double c = size / 2.0, r = size / 2.0 - 2;
  cairo_arc(cr, c + 1, c + 1.5, r, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  cairo_fill(cr);
  cairo_arc(cr, c, c, r, 0, 2 * kPi);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.13);
  cairo_fill(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(c - r * 0.35, c - r * 0.35, r * 0.1, c, c, r * 0.85);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.78, 0.78, 0.8);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.3, 0.3, 0.33);
  cairo_arc(cr, c, c, r * 0.82, 0, 2 * kPi);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  const double a = (1 - 2.0 * frame / (frames - 1)) * 5 * kPi / 6;
  const double sx = -std::sin(a), sy = -std::cos(a);
  cairo_set_line_width(cr, size / 16.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, c + sx * r * 0.35, c + sy * r * 0.35);
  cairo_line_to(cr, c + sx * r * 0.75, c + sy * r * 0.75);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_stroke(cr);
}

// A frame of the monitor window's volume knob: a brushed-metal disc with a
// bevelled rim and a dark line from the centre towards the frame's angle
// (-150 degrees at frame 0, +150 at the last), on a transparent square.
void AluminumKnob(cairo_t* cr, int size, int frame, int frames) {
  const double c = size / 2.0, r = size / 2.0 - 6;
  cairo_arc(cr, c, c, r, 0, 2 * kPi);
  cairo_set_source_rgb(cr, 0.35, 0.36, 0.38);
  cairo_fill(cr);
  cairo_pattern_t* rim = cairo_pattern_create_linear(0, c - r, 0, c + r);
  cairo_pattern_add_color_stop_rgb(rim, 0, 0.95, 0.95, 0.96);
  cairo_pattern_add_color_stop_rgb(rim, 1, 0.45, 0.46, 0.48);
  cairo_arc(cr, c, c, r - 1.5, 0, 2 * kPi);
  cairo_set_source(cr, rim);
  cairo_fill(cr);
  cairo_pattern_destroy(rim);
  // The face: a conical sheen of light and dark sectors.
  for (int i = 0; i < 72; ++i) {
    const double a0 = 2 * kPi * i / 72, a1 = 2 * kPi * (i + 1) / 72;
    const double shade = 0.72 + 0.14 * std::cos(2 * (a0 + kPi / 4)) + ((i % 2) ? 0.015 : -0.015);
    cairo_move_to(cr, c, c);
    cairo_arc(cr, c, c, r - 5, a0, a1);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, shade, shade, shade + 0.02);
    cairo_fill(cr);
  }
  const double a = (2.0 * frame / (frames - 1) - 1) * 5 * kPi / 6;
  const double sx = std::sin(a), sy = -std::cos(a);
  cairo_set_line_width(cr, size / 24.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, c + sx * r * 0.25, c + sy * r * 0.25);
  cairo_line_to(cr, c + sx * (r - 9), c + sy * (r - 9));
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
  cairo_stroke(cr);
}

// The full monitor window's background: a brushed-grey panel, lighter at
// the top, light enough for the plain controls' dark ink.
void MonitorBackground(cairo_t* cr, int width, int height) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.80, 0.81, 0.83);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.64, 0.65, 0.67);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

}  // namespace

bool WriteButtonSets(const std::filesystem::path& bundle) {
  const std::vector<Set> sets = {
      {"PlayButton", 28, 28,
       [](cairo_t* cr, const Look& look) {
         RoundButton(cr, look, RGB{0.2, 0.75, 0.25}, [](cairo_t* c) {
           cairo_move_to(c, 11, 8.5);
           cairo_line_to(c, 20, 14);
           cairo_line_to(c, 11, 19.5);
           cairo_close_path(c);
         });
       }},
      {"StopButton", 28, 28,
       [](cairo_t* cr, const Look& look) {
         RoundButton(cr, look, RGB{0.35, 0.45, 0.7}, [](cairo_t* c) { cairo_rectangle(c, 9.5, 9.5, 9, 9); });
       }},
      {"RecordButton", 28, 28,
       [](cairo_t* cr, const Look& look) {
         RoundButton(cr, look, RGB{0.85, 0.12, 0.1}, [](cairo_t* c) { cairo_arc(c, 14, 14, 5, 0, 2 * kPi); });
       }},
      {"GlossyAction", 72, 22,
       [](cairo_t* cr, const Look& look) {
         RoundedRect(cr, 0.5, 0.5, 71, 21, 10.5);
         Body(cr, look, RGB{0.3, 0.55, 0.85}, 0.5, 21.5);
         Sheen(cr, 36, 2, 60, 8);
       }},
      // A plus sign and two chevrons in a rounded frame.
      {"PlusKernoLogo", 56, 22,
       [](cairo_t* cr, const Look& look) {
         RoundedRect(cr, 0.5, 0.5, 55, 21, 5);
         Body(cr, look, RGB{0.9, 0.6, 0.15}, 0.5, 21.5);
         const double s = look.down ? 1 : 0;
         cairo_set_source_rgb(cr, 1, 1, 1);
         cairo_rectangle(cr, 10 + s, 9.5 + s, 12, 3);
         cairo_rectangle(cr, 14.5 + s, 5 + s, 3, 12);
         cairo_fill(cr);
         cairo_set_line_width(cr, 2.5);
         for (double x : {30.0, 39.0}) {
           cairo_move_to(cr, x + s, 5 + s);
           cairo_line_to(cr, x + 6 + s, 11 + s);
           cairo_line_to(cr, x + s, 17 + s);
         }
         cairo_stroke(cr);
       }},
      // Three waves in a disc.
      {"BrisaButton", 32, 32,
       [](cairo_t* cr, const Look& look) {
         const double s = look.down ? 1 : 0;
         cairo_arc(cr, 16 + s * 0.5, 16 + s * 0.5, 14.5, 0, 2 * kPi);
         Body(cr, look, RGB{0.15, 0.65, 0.7}, 1.5, 30.5);
         cairo_set_source_rgb(cr, 1, 1, 1);
         cairo_set_line_width(cr, 2);
         for (int i = 0; i < 3; ++i) {
           const double y = 10 + 6 * i + s;
           cairo_move_to(cr, 7 + s, y);
           cairo_curve_to(cr, 12 + s, y - 4, 16 + s, y + 4, 25 + s, y);
         }
         cairo_stroke(cr);
       }},
  };
  bool ok = true;
  for (const Set& set : sets) {
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
      names.push_back(std::string(set.name) + kLookNames[i]);
      const Look look = kLooks[i];
      ok &= WritePNG(bundle / set.name / (names.back() + ".png"), set.width, set.height,
                     [&](cairo_t* cr) { set.draw(cr, look); });
    }
    ok &= WriteIfChanged(bundle / (std::string(set.name) + ".plist"), Plist(set.name, names));
  }
  const struct {
    const char* name;
    int size;
  } knobs[] = {{"LargeRenderedKnob", 48}, {"SmallRenderedKnob", 32}};
  constexpr int kFrames = 30;
  for (const auto& knob : knobs) {
    std::vector<std::string> names;
    for (int i = 0; i < kFrames; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s%02d", knob.name, i);
      names.push_back(name);
      ok &= WritePNG(bundle / knob.name / (names.back() + ".png"), knob.size, knob.size,
                     [&](cairo_t* cr) { RenderedKnob(cr, knob.size, i, kFrames); });
    }
    ok &= WriteIfChanged(bundle / (std::string(knob.name) + ".plist"), Plist(knob.name, names));
  }
  // The monitor window's knob strip, "med_knob_line/01.png" on, and its background.
  constexpr int kMonitorKnobFrames = 61, kMonitorKnobSize = 96;
  for (int i = 0; i < kMonitorKnobFrames; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.png", i + 1);
    ok &= WritePNG(bundle / "med_knob_line" / name, kMonitorKnobSize, kMonitorKnobSize,
                   [&](cairo_t* cr) { AluminumKnob(cr, kMonitorKnobSize, i, kMonitorKnobFrames); });
  }
  ok &= WritePNG(bundle / "UIBackground.png", 400, 340, [](cairo_t* cr) { MonitorBackground(cr, 400, 340); });
  return ok;
}
