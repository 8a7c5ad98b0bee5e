/*
 * Draws a plotter's text, lines and rectangles with QuickDraw into the port that was current when
 * the target was built. The drawing calls switch to that port through a scoped guard, set the
 * foreground from the current colour, and narrow double coordinates to 16 bits. Lines exactly one
 * pixel wide bypass QuickDraw's pen and are blended pixel by pixel for smooth traces. Pen size and
 * clip are state that later calls depend on.
 */
#include "widgets/QVDrawingTarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/KDXColor.h"
#include "platform/carbon/TextState.h"

namespace {

// A coordinate as QuickDraw takes it: truncated, within 16 bits.
SInt16 Short(double v) {
  // NaN passes through clamp unchanged and has no defined integer conversion, so it becomes 0
  // first; 40000 gives 32767 and -3.7 gives -3.
  if (std::isnan(v)) return 0;
  return SInt16(std::trunc(std::clamp(v, -32767.0, 32767.0)));
}

UInt16 Component(double c) { return UInt16(std::clamp(c, 0.0, 1.0) * 65535); }

Rect ToRect(const QVRect& r) { return Rect{Short(r.top), Short(r.left), Short(r.bottom), Short(r.right)}; }

SInt16 Length(const char* text) { return SInt16(std::min<size_t>(std::strlen(text), 32767)); }

}  // namespace

RGBColor QVColor::ToRGB() const { return RGBColor{Component(red), Component(green), Component(blue)}; }

QVGrafPortResource::QVGrafPortResource(GrafPtr port) {
  GetPort(&fSaved);
  // A null port leaves the current one in place; the destructor restores the saved port either
  // way.
  if (port != nullptr) SetPort(port);
}

QVGrafPortResource::~QVGrafPortResource() {
  if (fSaved != nullptr) SetPort(fSaved);
}

namespace {
GrafPtr CurrentPort() {
  GrafPtr port = nullptr;
  GetPort(&port);
  return port;
}
}  // namespace

QVQDDrawingTarget::QVQDDrawingTarget() : fPort(CurrentPort()), fLine(CurrentPort(), 0, 0) {}

void QVQDDrawingTarget::DrawCString(char* text, double h, double v, HAlign ha, VAlign va) {
  if (text == nullptr) return;
  QVGrafPortResource port(fPort);
  const RGBColor c = fCurColor.ToRGB();
  RGBForeColor(&c);
  const SInt32 width = TextWidth(text, 0, Length(text));
  FontInfo info;
  GetFontInfo(&info);
  double x = h, y = v;
  if (ha == kCentre)
    x = h - width / 2;
  else if (ha == kRight)
    x = h - width;
  // v is the baseline unless aligned. The halving is integer division: an ascent of 9 puts the
  // middle baseline at v + 3.
  if (va == kTop)
    y = v + info.ascent;
  else if (va == kMiddle)
    y = v + info.ascent / 2 - 1;
  MoveTo(Short(x), Short(y));
  DrawText(text, 0, Length(text));
}

double QVQDDrawingTarget::MeasureCString(char* text) {
  if (text == nullptr) return 0;
  QVGrafPortResource port(fPort);
  return TextWidth(text, 0, Length(text));
}

void QVQDDrawingTarget::DrawLine(double hStart, double vStart, double hEnd, double vEnd) {
  QVGrafPortResource port(fPort);
  const RGBColor c = fCurColor.ToRGB();
  RGBForeColor(&c);
  if (hEnd - hStart == 1.0) {
    // One pixel column: the span's two end pixels take the colour by how
    // much of them it covers, the rows between are the colour.
    const double lo = std::min(vStart, vEnd) - fPenSize / 2, hi = std::max(vStart, vEnd) + fPenSize / 2;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hStart)) return;
    const long column = long(std::trunc(hStart));
    const double loRow = std::trunc(lo), hiRow = std::trunc(hi);
    // With pen size 1, a span from 10 to 12.25 widens to 9.5 ... 12.75: row 9 gets 0.5, row 12
    // gets 0.75, rows 10 and 11 are solid.
    KDXInverseBlendAlpha(fLine, 1 - (lo - loRow), c, column, long(loRow));
    KDXInverseBlendAlpha(fLine, hi - hiRow, c, column, long(hiRow));
    // Narrowing a column beyond 16 bits would wrap it onto an unrelated one.
    if (column < -32768 || column > 32767) return;
    // Every row between the two end rows: up to the one above hi's row (a
    // limit of hi - 1 would leave that row empty when hi is a whole number).
    // Rows outside 16 bits hold no pixel.
    const double first = std::max(std::trunc(lo + 1), -32768.0), last = std::min(hiRow, 32768.0);
    for (double row = first; row < last; ++row) fLine.SetRGBPixel(SInt16(column), SInt16(row), c);
    return;
  }
  // QuickDraw's pen hangs below its position, so half its size is subtracted to centre the stroke
  // vertically.
  MoveTo(Short(hStart), Short(vStart - fPenSize / 2));
  LineTo(Short(hEnd), Short(vEnd - fPenSize / 2));
}

void QVQDDrawingTarget::DrawRect(const QVRect& r) {
  QVGrafPortResource port(fPort);
  const RGBColor c = fCurColor.ToRGB();
  RGBForeColor(&c);
  const Rect q = ToRect(r);
  FrameRect(&q);
}

void QVQDDrawingTarget::FillRect(const QVRect& r) {
  QVGrafPortResource port(fPort);
  const RGBColor c = fCurColor.ToRGB();
  RGBForeColor(&c);
  const Rect q = ToRect(r);
  PaintRect(&q);
}

void QVQDDrawingTarget::SetPenSize(double size) {
  fPenSize = size;
  // Fractions below 1 still need a one-pixel pen, while fPenSize keeps the fraction for the
  // blended columns.
  const SInt16 n = size > 0 ? Short(std::max(1.0, size)) : Short(size);
  PenSize(n, n);
}

void QVQDDrawingTarget::SetClip(const QVRect& r) {
  QVGrafPortResource port(fPort);
  fClip = ToRect(r);
  ClipRect(&fClip);
  // fLine holds its own clip, so both must change together.
  fLine.SetClip(KDXRect(fClip));
}

void QVQDDrawingTarget::UnsetClip() {
  QVGrafPortResource port(fPort);
  fClip = Rect{-32767, -32767, 32767, 32767};
  ClipRect(&fClip);
  fLine.UnsetClip();
}
