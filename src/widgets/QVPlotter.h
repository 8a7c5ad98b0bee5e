// QVPlotter: a two-dimensional plot drawn through a QVDrawingTarget
// (QVDrawingTarget.h): a frame inside the plot area (inset by a tenth of
// each span unless told otherwise) filled with a background, major and
// minor ticks on linear or logarithmic axes with their labels, optional
// grid lines across, a horizontal fiducial line, and traces sampled from a
// function. The curve widgets own one each, configure it once, set its
// ranges when they resize, and for each redraw hand it a target, draw the
// frame and the traces; MapTo* place handles and read mouse positions.
// Logarithmic axes need positive ranges; a linear tick step must be above
// 0 and a logarithmic one above 1, or that axis draws no ticks. The
// target is borrowed. Main thread only.
#pragma once

#include "widgets/QVDrawingTarget.h"

// Writes the label of a value into text (at least kQVLabelSize bytes).
typedef void (*QVLabeler)(double value, char* text);
enum { kQVLabelSize = 64 };

class QVPlotter {
 public:
  QVPlotter();
  ~QVPlotter();

  void SetXRange(double min, double max);
  void SetYRange(double min, double max);
  // The plot area's pixel spans: H left to right, V top to bottom.
  void SetHRange(double min, double max);
  void SetVRange(double min, double max);
  // Added on a linear axis, multiplied on a logarithmic one; 0: no ticks
  // (and no labels).
  void SetTickStepX(double step) { fTickStepX = step; }
  void SetTickStepY(double step) { fTickStepY = step; }
  void SetMinorTickStepX(double step) { fMinorTickStepX = step; }
  void SetMinorTickStepY(double step) { fMinorTickStepY = step; }
  // Switches the fiducial line on.
  void SetFiducialY(double y);
  // 0 linear, 2 logarithmic with ticks at 2x, 3x, ... within each decade,
  // any other value logarithmic.
  void SetXIsLog(long mode) { fXIsLog = SInt32(mode); }
  void SetYIsLog(long mode) { fYIsLog = SInt32(mode); }
  void SetXTicksAcross(long on) { fXTicksAcross = on != 0; }
  void SetYTicksAcross(long on) { fYTicksAcross = on != 0; }
  // Tick values are multiplied by it before they are labelled.
  void SetValueToReadoutMappingX(double factor) { fValueToReadoutX = factor; }
  void SetTraceColor(const QVColor& c) { fTraceColor = c; }
  void SetGridColor(const QVColor& c) { fGridColor = c; }
  void SetFrameColor(const QVColor& c) { fFrameColor = c; }
  void SetTextColor(const QVColor& c) { fTextColor = c; }
  void SetBackgroundColor(const QVColor& c) { fBackgroundColor = c; }
  void SetGridLineWidth(double w) { fGridLineWidth = w; }
  void SetTraceLineWidth(double w) { fTraceLineWidth = w; }
  void SetDoInset(long on) { fDoInset = on != 0; }
  void SetDoFrame(long on) { fDoFrame = on != 0; }
  void SetDrawingTarget(QVDrawingTarget* target) { fTarget = target; }
  // Without one a label is "%g" of the value.
  void SetLabelerX(QVLabeler labeler) { fLabelerX = labeler; }
  void SetLabelerY(QVLabeler labeler) { fLabelerY = labeler; }

  // The frame rectangle from the spans, without drawing, so that the
  // mappings work before the first DrawFrame.
  void InitFrame();
  const QVRect& QueryFrame() const { return fFrame; }

  // Value to pixel and back, in the frame.
  double MapToH(double x) const;
  double MapToV(double y) const;
  double MapToX(double h) const;
  double MapToY(double v) const;

  // Background, frame, ticks, labels and the fiducial; nothing without a
  // target. Leaves the pen at the grid line width.
  void DrawFrame();
  // The curve y = f(x) over the frame, one point per pixel when points is
  // 0, clipped inside the frame; a value beyond the Y range (or not a
  // number) goes one pixel beyond the V range. Nothing without a target
  // or with less than one pixel of frame.
  void PlotTraceFromFunction(double (*f)(double x, void* context), long points, void* context);

 private:
  bool LinearStepOK(double step, bool log) const { return log ? step > 1 : step > 0; }
  void Label(QVLabeler labeler, double value, char* text) const;
  void DrawYTick(double v, double length);
  void DrawXTick(double h, double length);

  double fXMin = 0, fXMax = 100;
  double fYMin = 0, fYMax = 1;
  double fHMin = 0, fHMax = 1000;
  double fVMin = 0, fVMax = 2000.0 / 3;
  double fTickStepX = 0, fTickStepY = 0;
  double fMinorTickStepX = 0, fMinorTickStepY = 0;
  double fFiducialY = 0;
  bool fHasFiducial = false;
  SInt32 fXIsLog = 0, fYIsLog = 0;
  bool fXTicksAcross = false, fYTicksAcross = false;
  double fValueToReadoutX = 1.0, fValueToReadoutY = 1.0;
  QVColor fGridColor, fTraceColor, fFrameColor, fTextColor;
  QVColor fBackgroundColor{1, 1, 1};
  bool fDoInset = true, fDoFrame = true;
  QVDrawingTarget* fTarget = nullptr;  // not owned
  QVRect fFrame;
  QVLabeler fLabelerX = nullptr, fLabelerY = nullptr;
  double fGridLineWidth = 1.0, fTraceLineWidth = 1.0;
};

// Below 1000 the value rounded to a whole number ("%g"); from 1000 "%gk" of
// the value / 1000: 1000 gives "1k", 2500 "2.5k".
void qvXferFrequencyLabeler(double value, char* text);
// 20 log10(value) rounded to a whole number: "0" for zero (and -0), else
// "%g".
void qvXferdBLabeler(double value, char* text);
