/*
 * Mixes 16-bit colour components by a floating-point weight, applies such mixes to single pixels
 * held by a LineState, and draws a recessed frame with QuickDraw lines. The two pixel functions
 * share one path: read the pixel, pass it through KDXBlendColor, write it back; they differ in
 * which side the weight belongs to. The frame drawing does not use them and works on the current
 * port.
 */
#include "framework/KDXColor.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "framework/LineState.h"

namespace {
// With w in 0 ... 1 the sum stays between a and b, so it fits 16 bits; w 0.25, a 65535 and b 0
// give 16383.75, stored as 16383.
UInt16 Mix(double w, UInt16 a, UInt16 b) { return UInt16(w * a + (1 - w) * b); }

// A polyline of QuickDraw lines through the points.
void Path(std::initializer_list<std::pair<SInt32, SInt32>> points) {
  auto it = points.begin();
  MoveTo(SInt16(it->first), SInt16(it->second));
  for (++it; it != points.end(); ++it) LineTo(SInt16(it->first), SInt16(it->second));
}
}  // namespace

RGBColor KDXBlendColor(double w, const RGBColor& a, const RGBColor& b) {
  w = std::clamp(w, 0.0, 1.0);
  return RGBColor{Mix(w, a.red, b.red), Mix(w, a.green, b.green), Mix(w, a.blue, b.blue)};
}

void KDXBlendAlpha(LineState& line, double w, const RGBColor& colour, SInt16 h, SInt16 v) {
  RGBColor pixel{0, 0, 0};
  line.QueryRGBPixel(h, v, pixel);
  line.SetRGBPixel(h, v, KDXBlendColor(w, pixel, colour));
}

void KDXInverseBlendAlpha(LineState& line, double alpha, const RGBColor& colour, long h, long v) {
  // Beyond 16 bits there is no pixel of any world.
  if (h < -32768 || h > 32767 || v < -32768 || v > 32767) return;
  RGBColor pixel{0, 0, 0};
  line.QueryRGBPixel(SInt16(h), SInt16(v), pixel);
  line.SetRGBPixel(SInt16(h), SInt16(v), KDXBlendColor(alpha, colour, pixel));
}

void KDXDrawInsetFrame(const KDXRect& outer, const KDXRect& clip, const RGBColor& fill,
                       const KDXWidgetHostColors* host) {
  static const KDXWidgetHostColors kBase;
  if (host == nullptr) host = &kBase;
  RGBColor hilite, shadow, dark;
  host->QueryHiliteColor(hilite);
  host->QueryShadowColor(shadow);
  host->QueryDarkColor(dark);
  const SInt32 t = outer.top, l = outer.left, r = outer.right, b = outer.bottom;
  SaveClip saved(Rect(clip), 1);
  RGBForeColor(&shadow);
  Path({{l, b}, {l, t}, {r, t}});
  Path({{l + 2, b - 2}, {r - 2, b - 2}, {r - 2, t + 2}});
  RGBForeColor(&hilite);
  Path({{l + 1, b}, {r, b}, {r, t + 1}});
  Path({{r - 3, t + 2}, {l + 2, t + 2}, {l + 2, b - 3}});
  RGBForeColor(&dark);
  Path({{l + 1, b - 1}, {r - 1, b - 1}, {r - 1, t + 1}});
  Path({{r - 2, t + 1}, {l + 1, t + 1}, {l + 1, b - 2}});
  RGBForeColor(&fill);
  // With l 10 and r 30 the lines take columns 10 to 12 and 28 to 30, so the fill starts at 13 and
  // has its right edge at 28.
  KDXPaintRect(KDXRect(t + 3, l + 3, r - 2, b - 2));
  RGBForeColor(&dark);
}
