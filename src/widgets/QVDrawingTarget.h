// QVDrawingTarget: what a plot (QVPlotter.h) draws through: text, lines and
// rectangles in pixel coordinates given as doubles, a current colour, a pen
// size and a clip. The base draws nothing and keeps only the colour.
// QVQDDrawingTarget draws into the port that was current when it was made:
// each operation makes that port current and puts the previous one back;
// a line exactly one pixel column wide (a trace sampled per pixel) is an
// anti-aliased vertical span written straight into the port's 32-bit
// pixels, any other line a QuickDraw line. A target lives for one redraw
// and goes before its port. Main thread only.
#pragma once

#include "framework/LineState.h"
#include "platform/carbon/QDPorts.h"

// Red, green and blue, 0 ... 1; QuickDraw gets each times 65535, truncated.
struct QVColor {
  double red = 0, green = 0, blue = 0;
  QVColor() = default;
  QVColor(double r, double g, double b) : red(r), green(g), blue(b) {}
  RGBColor ToRGB() const;
};

// In pixels: top, left, bottom, right.
struct QVRect {
  double top = 0, left = 0, bottom = 0, right = 0;
  QVRect() = default;
  QVRect(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
};

class QVDrawingTarget {
 public:
  enum HAlign { kLeft = 0, kCentre = 1, kRight = 2 };
  enum VAlign { kTop = 0, kMiddle = 1, kBaseline = 2 };

  virtual ~QVDrawingTarget() = default;
  virtual void DrawCString(char* /*text*/, double /*h*/, double /*v*/, HAlign, VAlign) {}
  virtual double MeasureCString(char* /*text*/) { return 0; }
  virtual void DrawLine(double /*hStart*/, double /*vStart*/, double /*hEnd*/, double /*vEnd*/) {}
  virtual void DrawRect(const QVRect&) {}
  virtual void FillRect(const QVRect&) {}
  virtual void SetCurColor(const QVColor& c) { fCurColor = c; }
  virtual void SetPenSize(double /*size*/) {}
  virtual void SetClip(const QVRect&) {}
  virtual void UnsetClip() {}
  // Around a run of connected DrawLine calls.
  virtual void StartLine() {}
  virtual void FinishLine() {}
  // The whole plot area, told before a frame is drawn.
  virtual void TellBoundingBox(const QVRect&) {}

  const QVColor& QueryCurColor() const { return fCurColor; }

 protected:
  QVColor fCurColor;
};

// Saves the current port and makes the given one current; the saved one
// is current again when the guard goes.
class QVGrafPortResource {
 public:
  explicit QVGrafPortResource(GrafPtr port);
  ~QVGrafPortResource();
  QVGrafPortResource(const QVGrafPortResource&) = delete;
  QVGrafPortResource& operator=(const QVGrafPortResource&) = delete;

 private:
  GrafPtr fSaved = nullptr;
};

class QVQDDrawingTarget : public QVDrawingTarget {
 public:
  // The current port, a pen of 1 and no clip (-32767 ... 32767).
  QVQDDrawingTarget();

  // h by ha: h (left), h - width / 2 (centre), h - width (right); the
  // baseline by va: v + ascent (top), v + ascent / 2 - 1 (middle), v.
  void DrawCString(char* text, double h, double v, HAlign ha, VAlign va) override;
  // The QuickDraw width in the port's font.
  double MeasureCString(char* text) override;
  void DrawLine(double hStart, double vStart, double hEnd, double vEnd) override;
  void DrawRect(const QVRect& r) override;
  void FillRect(const QVRect& r) override;
  // Stores the size; the current port's pen becomes n x n, n = trunc(max(1,
  // size)) for a positive size, trunc(size) otherwise. No port switch.
  void SetPenSize(double size) override;
  // The truncated rectangle becomes the port's clip and the pixel writer's.
  void SetClip(const QVRect& r) override;
  void UnsetClip() override;

  GrafPtr QueryPort() const { return fPort; }
  double QueryPenSize() const { return fPenSize; }

 private:
  GrafPtr fPort = nullptr;
  double fPenSize = 1.0;
  Rect fClip{-32767, -32767, 32767, 32767};
  LineState fLine;
};
