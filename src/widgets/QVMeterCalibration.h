// QVMeterCalibration: writes the labels of a meter scale beside a row of
// meter bars, each labelled mark at the place along the bar where QVMeter
// draws that mark's line (the same mapping with the same range factor and
// top level), and, for meters that show their count figures, the captions
// "cfs" and "cnt" beside them. Labels that would touch the one before are
// left out; the walk stops at the first that would pass the far edge. A
// drawing object owned by the meter-scale widget, which sets its scale,
// points it at a port and calls Draw. Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "widgets/QVMeterScale.h"

class QVMeterCalibration {
 public:
  // The defaults of a new QVMeter ("Digital PPM", R 10000, K 2.0,
  // reference level 1), black text; then SetBounds.
  QVMeterCalibration(Rect* bounds, Rect* meterBounds, GrafPtr port, int withCounts);
  ~QVMeterCalibration() = default;
  QVMeterCalibration(const QVMeterCalibration&) = delete;
  QVMeterCalibration& operator=(const QVMeterCalibration&) = delete;

  // Stores both rectangles; vertical when taller than wide; the count
  // area and caption places as a QVMeter of those bounds has them.
  void SetBounds(Rect* bounds, Rect* meterBounds);
  void SetTargetPort(GrafPtr port) { fPort = port; }
  // In the port (the current one is put back), in the standard interface
  // font; the foreground is black afterwards.
  void Draw();

  // ---- members the owner sets
  double fRangeFactor = 10000.0;
  GrafPtr fPort;
  KDXRect fBounds;
  KDXRect fMeterBounds;  // kept, not used for drawing
  bool fVertical = true;
  float fReferenceLevel = 1.0f;  // multiplies the mark levels of kind 0 scales
  bool fWithCounts;
  RGBColor fTextColor{0, 0, 0};
  SInt16 fCountAreaSize = 0;
  SInt16 fCountPositions[2] = {0, 0};  // "cfs" and "cnt", as QVMeter keeps them
  const QVMeterScale* fScale;
  SInt32 fScaleIndex;  // not read
  float fTopLevel = 2.0f;

 private:
  void DrawVCalibration();
  void DrawHCalibration();
  // The mark's level, times the reference level on a kind 0 scale.
  double MarkLevel(SInt32 i) const;
};
