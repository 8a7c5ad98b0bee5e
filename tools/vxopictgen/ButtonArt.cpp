// The pictures of the image buttons, knobs and logos, drawn pixel by pixel
// as plain shapes: the colour switches ('Swtc' 4105-4109 with their state
// pictures 4120-4139 and masks 4140-4143), the drawn knob ('IndF' 4104
// listing the 'IndC' frames 4150-4179, pictures 4150-4179 and the masks
// 4180 and 4181), the magnifiers 180-183 and the logos 4286/4287,
// 4290/4291 and 4500-4502. Masks weigh the picture against what lies under
// it: black shows the picture, white the background.
#include "ButtonArt.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PictResource.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Times(const Colour& a, double f) {
  return Colour{std::min(1.0, a.r * f), std::min(1.0, a.g * f), std::min(1.0, a.b * f)};
}

// An RGB picture of doubles 0 ... 1, painted with coverage.
class Canvas {
 public:
  Canvas(int width, int height, const Colour& ground) : fWidth(width), fHeight(height), fPixels(size_t(width * height), ground) {}
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  // Paints every pixel by how much of it the shape covers (4 x 4 samples),
  // in the colour the function gives at the pixel's centre.
  void Paint(const std::function<bool(double x, double y)>& inside, const std::function<Colour(double, double)>& ink) {
    for (int y = 0; y < fHeight; ++y)
      for (int x = 0; x < fWidth; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++hits;
        if (hits == 0) continue;
        Colour& p = fPixels[size_t(y * fWidth + x)];
        p = Mix(p, ink(x + 0.5, y + 0.5), hits / 16.0);
      }
  }
  void Paint(const std::function<bool(double, double)>& inside, const Colour& ink) {
    Paint(inside, [ink](double, double) { return ink; });
  }
  std::vector<unsigned char> PNG() const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, fWidth, fHeight);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto byte = [](double v) { return unsigned(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (int y = 0; y < fHeight; ++y)
      for (int x = 0; x < fWidth; ++x) {
        const Colour& c = fPixels[size_t(y * fWidth + x)];
        reinterpret_cast<unsigned*>(data + y * stride)[x] = 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
      }
    cairo_surface_mark_dirty(surface);
    std::vector<unsigned char> png = PNGOf(surface);
    cairo_surface_destroy(surface);
    return png;
  }

 private:
  int fWidth, fHeight;
  std::vector<Colour> fPixels;
};

const Colour kWhite{1, 1, 1}, kBlack{0, 0, 0};

std::function<bool(double, double)> Disc(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
std::function<bool(double, double)> Box(double left, double top, double right, double bottom) {
  return [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; };
}
std::function<bool(double, double)> Ring(double cx, double cy, double inner, double outer) {
  return [=](double x, double y) {
    const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d <= outer * outer && d >= inner * inner;
  };
}
// A stroke of the given width from (x0, y0) to (x1, y1), with round ends.
std::function<bool(double, double)> Stroke(double x0, double y0, double x1, double y1, double width) {
  return [=](double x, double y) {
    const double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= width * width / 4;
  };
}

void AppendPicture(std::string& out, int id, const std::string& name, const Canvas& canvas) {
  AppendPictResource(out, id, name, canvas.Width(), canvas.Height(), canvas.PNG());
}

// ---- the colour switches: a round lamp 15 pixels across on a 20 x 20
// picture; pressed it sits one pixel lower and further right. The shadow
// falls two pixels down and right.

constexpr int kSwitchSize = 20, kSwitchHotSpot = 9;
constexpr double kLampRadius = 7.5;
constexpr int kFirstSwitchPicture = 4120, kFirstSwitchMask = 4140;

struct SwitchColour {
  int id;
  const char* name;
  Colour lit;
};
const SwitchColour kSwitches[] = {
    {4105, "Yellow", {1.0, 0.9, 0.1}}, {4106, "Red", {0.95, 0.1, 0.08}}, {4107, "Amber", {1.0, 0.6, 0.05}},
    {4108, "Green", {0.15, 0.85, 0.2}}, {4109, "Blue", {0.2, 0.45, 1.0}},
};

double LampCentre(bool down) { return kSwitchHotSpot + (down ? 1.0 : 0.0) - 0.5; }

Canvas SwitchPicture(const Colour& lit, bool on, bool down) {
  Canvas c(kSwitchSize, kSwitchSize, kWhite);
  const double at = LampCentre(down);
  // The shadow's own pixels are black; the mask gives them their weight.
  c.Paint(Disc(at + 2, at + 2, kLampRadius), kBlack);
  const Colour body = on ? lit : Times(lit, 0.35);
  c.Paint(Disc(at, at, kLampRadius), Times(body, 0.55));
  // The face, lighter towards the upper left; pressed, a little darker.
  c.Paint(Disc(at, at, kLampRadius - 1.2), [&](double x, double y) {
    const double t = std::clamp(((x - at) + (y - at)) / (2 * kLampRadius) + 0.5, 0.0, 1.0);
    return Times(Mix(Mix(body, kWhite, on ? 0.35 : 0.15), body, t), down ? 0.85 : 1.0);
  });
  // A highlight that only a lit lamp shows.
  if (on) c.Paint(Disc(at - 2.5, at - 2.5, 1.8), Mix(lit, kWhite, 0.8));
  return c;
}

Canvas SwitchMask(bool down, bool shadow) {
  Canvas c(kSwitchSize, kSwitchSize, kWhite);
  const double at = LampCentre(down);
  if (shadow) c.Paint(Disc(at + 2, at + 2, kLampRadius), Colour{0.6, 0.6, 0.6});
  c.Paint(Disc(at, at, kLampRadius), kBlack);
  return c;
}

std::string Switches() {
  std::string out;
  const char* masks[] = {"up, with shadow", "down, with shadow", "up", "down"};
  for (int m = 0; m < 4; ++m)
    AppendPicture(out, kFirstSwitchMask + m, std::string("Switch mask ") + masks[m], SwitchMask(m % 2 == 1, m < 2));
  const char* looks[] = {"up off", "down off", "up on", "down on"};
  for (int k = 0; k < 5; ++k) {
    const SwitchColour& s = kSwitches[k];
    for (int i = 0; i < 4; ++i)
      AppendPicture(out, kFirstSwitchPicture + 4 * k + i, std::string(s.name) + " switch " + looks[i],
                    SwitchPicture(s.lit, i >= 2, i % 2 == 1));
    // Entries in look order, each the picture's 16-bit id (padded to a
    // word) and its mask index: 0 for the up looks, 1 for the down ones.
    char line[256];
    std::snprintf(line, sizeof line, "\nresource 'Swtc' %d \"%s switch\"\nu32 %d %d\nu32 4\n", s.id, s.name,
                  kSwitchHotSpot, kSwitchHotSpot);
    out += line;
    for (int i = 0; i < 4; ++i) {
      std::snprintf(line, sizeof line, "u16 %d 0\nu32 %d\n", kFirstSwitchPicture + 4 * k + i, i % 2);
      out += line;
    }
    std::snprintf(line, sizeof line, "u32 2 %d %d\nu32 2 %d %d\nend\n", kFirstSwitchMask, kFirstSwitchMask + 1,
                  kFirstSwitchMask + 2, kFirstSwitchMask + 3);
    out += line;
  }
  return out;
}

// ---- the drawn knob: 30 frames of a grey knob 13 pixels across with its
// pointer turned from -150 degrees (frame 0) to +150 degrees (frame 29),
// on a 20 x 20 picture with its shadow a pixel down and right. The knob
// is small enough to sit below its value readout in the console's knob
// items (a 30-row pan knob, a 38- or 46-row trim knob: the readout leaves
// 14 rows); the picture hangs two rows below the item, which it leaves
// empty, as nothing erases them.

constexpr int kKnobFrames = 30, kKnobSize = 20, kKnobHotSpot = 9;
constexpr int kFirstKnobFrame = 4150, kKnobMask = 4180, kKnobPlainMask = 4181;
constexpr double kKnobRadius = 6.5, kKnobShadow = 1;

Canvas KnobFrame(int frame) {
  Canvas c(kKnobSize, kKnobSize, kWhite);
  const double at = kKnobHotSpot + 0.5;
  c.Paint(Disc(at + kKnobShadow, at + kKnobShadow, kKnobRadius), kBlack);
  c.Paint(Disc(at, at, kKnobRadius), Colour{0.25, 0.25, 0.27});
  c.Paint(Disc(at, at, kKnobRadius - 1), [&](double x, double y) {
    const double t = std::clamp(((x - at) + (y - at)) / (2 * kKnobRadius) + 0.5, 0.0, 1.0);
    return Mix(Colour{0.82, 0.82, 0.84}, Colour{0.42, 0.42, 0.45}, t);
  });
  // The pointer from the rim inwards, at the angle of the frame's position.
  const double a = (1 - 2.0 * frame / (kKnobFrames - 1)) * 5 * kPi / 6;
  const double sx = -std::sin(a), sy = -std::cos(a);
  c.Paint(Stroke(at + sx * (kKnobRadius - 1.5), at + sy * (kKnobRadius - 1.5), at + sx * (kKnobRadius - 4.5),
                 at + sy * (kKnobRadius - 4.5), 1.6),
          Colour{0.1, 0.1, 0.1});
  return c;
}

Canvas KnobMask(bool shadow) {
  Canvas c(kKnobSize, kKnobSize, kWhite);
  const double at = kKnobHotSpot + 0.5;
  if (shadow) c.Paint(Disc(at + kKnobShadow, at + kKnobShadow, kKnobRadius), Colour{0.55, 0.55, 0.55});
  c.Paint(Disc(at, at, kKnobRadius), kBlack);
  return c;
}

std::string Knob() {
  std::string out;
  AppendPicture(out, kKnobMask, "Knob mask", KnobMask(true));
  AppendPicture(out, kKnobPlainMask, "Knob mask without shadow", KnobMask(false));
  char line[160];
  for (int i = 0; i < kKnobFrames; ++i) {
    AppendPicture(out, kFirstKnobFrame + i, "Knob frame " + std::to_string(i), KnobFrame(i));
    // Hot spot, picture, mask, mask without shadow, and no ghost mask.
    std::snprintf(line, sizeof line, "\nresource 'IndC' %d \"Knob frame %d\"\nu32 %d %d %d %d %d 0xFFFF\nend\n",
                  kFirstKnobFrame + i, i, kKnobHotSpot, kKnobHotSpot, kFirstKnobFrame + i, kKnobMask, kKnobPlainMask);
    out += line;
  }
  std::snprintf(line, sizeof line, "\nresource 'IndF' 4104 \"Knob frames\"\nu32 %d\n", kKnobFrames);
  out += line;
  for (int i = 0; i < kKnobFrames; ++i) {
    std::snprintf(line, sizeof line, "u32 %d\n", kFirstKnobFrame + i);
    out += line;
  }
  out += "end\n";
  return out;
}

// ---- the magnifiers, 16 x 16 on white: a lens with a handle and a plus
// or a minus; pressed, the lens is filled dark and its sign white.

Canvas Magnifier(bool plus, bool pressed) {
  Canvas c(16, 16, kWhite);
  const Colour ink{0.15, 0.15, 0.15};
  if (pressed) c.Paint(Disc(6.5, 6.5, 5.5), Colour{0.3, 0.3, 0.3});
  c.Paint(Ring(6.5, 6.5, 4.3, 5.7), ink);
  c.Paint(Stroke(10.5, 10.5, 14.5, 14.5, 2.6), ink);
  const Colour sign = pressed ? kWhite : ink;
  c.Paint(Box(4, 6, 9, 7), sign);
  if (plus) c.Paint(Box(6, 4, 7, 9), sign);
  return c;
}

// ---- the logos: our own marks, each with its mask.

// The plug-in UIs' logo, 48 x 20: three rising bars in a rounded frame.
Canvas PlugInLogo(bool mask) {
  Canvas c(48, 20, kWhite);
  auto frame = [](double x, double y) {
    const double rx = std::max(0.0, std::max(4.0 - x, x - 44.0)), ry = std::max(0.0, std::max(4.0 - y, y - 16.0));
    return x >= 0 && x < 48 && y >= 0 && y < 20 && rx * rx + ry * ry <= 16;
  };
  if (mask) {
    c.Paint(frame, kBlack);
    return c;
  }
  c.Paint(frame, Colour{0.22, 0.24, 0.3});
  for (int i = 0; i < 3; ++i) c.Paint(Box(8 + 11 * i, 13 - 3 * i, 15 + 11 * i, 16), Colour{0.55 + 0.15 * i, 0.8, 0.9});
  return c;
}

// The initials logo of the plug-in UIs, 24 x 24: a ring around a diamond.
Canvas InitialsLogo(bool mask) {
  Canvas c(24, 24, kWhite);
  if (mask) {
    c.Paint(Disc(12, 12, 11.5), kBlack);
    return c;
  }
  c.Paint(Disc(12, 12, 11.5), Colour{0.3, 0.3, 0.34});
  c.Paint(Ring(12, 12, 8, 9.5), Colour{0.85, 0.85, 0.88});
  c.Paint([](double x, double y) { return std::abs(x - 12) + std::abs(y - 12) <= 5; }, Colour{0.95, 0.7, 0.2});
  return c;
}

// The console's logo, 60 x 22: the letters V, X and O in strokes.
Canvas ConsoleLogo(bool mask, bool clicked) {
  Canvas c(60, 22, kWhite);
  auto letters = [](double x, double y) {
    return Stroke(4, 4, 11, 18, 3.2)(x, y) || Stroke(11, 18, 18, 4, 3.2)(x, y) || Stroke(23, 4, 35, 18, 3.2)(x, y) ||
           Stroke(35, 4, 23, 18, 3.2)(x, y) || Ring(48, 11, 5.4, 8.6)(x, y);
  };
  if (mask) {
    c.Paint(letters, kBlack);
    return c;
  }
  c.Paint(letters, clicked ? Colour{0.05, 0.25, 0.45} : Colour{0.1, 0.45, 0.8});
  return c;
}

}  // namespace

std::string ButtonArtText() {
  std::string out =
      "\n# The switches, the drawn knob, the magnifiers and the logos, drawn by\n"
      "# tools/vxopictgen (ButtonArt.cpp).\n";
  out += Switches();
  out += Knob();
  AppendPicture(out, 180, "Magnify plus", Magnifier(true, false));
  AppendPicture(out, 181, "Magnify plus pressed", Magnifier(true, true));
  AppendPicture(out, 182, "Magnify minus", Magnifier(false, false));
  AppendPicture(out, 183, "Magnify minus pressed", Magnifier(false, true));
  AppendPicture(out, 4286, "Plug-in logo", PlugInLogo(false));
  AppendPicture(out, 4287, "Plug-in logo mask", PlugInLogo(true));
  AppendPicture(out, 4290, "Initials logo", InitialsLogo(false));
  AppendPicture(out, 4291, "Initials logo mask", InitialsLogo(true));
  AppendPicture(out, 4500, "Console logo", ConsoleLogo(false, false));
  AppendPicture(out, 4501, "Console logo mask", ConsoleLogo(true, false));
  AppendPicture(out, 4502, "Console logo pressed", ConsoleLogo(false, true));
  return out;
}
