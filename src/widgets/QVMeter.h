// QVMeter: draws one level-meter bar, vertical (narrower than high) or
// horizontal, from a QVMeteringData record: a zone-coloured RMS bar, a peak
// segment (or a full peak bar), hold marks for the held peak, the held RMS
// and the VU level, scale lines from a QVMeterScale, an over lamp that
// turns the background red when the peak passes full scale and fades, and
// optionally the consecutive full-scale and clip counts. It keeps the held
// values and clears them after the hold time. A drawing object, not a
// widget: meter widgets and faders own one per bar, set its members
// directly, call UpdateFromData at idle and after ForceDraw in their
// drawing, and ResetHolds on a click. It draws into its own offscreen
// (flushed to the target port) or into a borrowed one (the owner flushes).
// Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/LineState.h"
#include "widgets/QVMeteringData.h"
#include "widgets/QVMeterScale.h"

class KDXFastOffscreen;

// A peak above this (1 - 2^-14) is an over.
constexpr float kQVMeterFullScale = 0.99993896484375f;
// The full-scale line of an amplitude-mode meter (1 - 2^-15).
constexpr float kQVMeterAmplitudeFullScale = 0.999969482421875f;

class QVMeter {
 public:
  // Without an offscreen the meter makes one of the bounds (default depth,
  // no flush-through) and owns it; with one it borrows it. The scale is
  // "Digital PPM"; the hold time stamp starts now.
  QVMeter(Rect* bounds, GrafPtr port, int withCounts, KDXFastOffscreen* offscreen);
  ~QVMeter();
  QVMeter(const QVMeter&) = delete;
  QVMeter& operator=(const QVMeter&) = delete;

  // A new rectangle: orientation, count area, colour bar, and an owned
  // offscreen resized and retargeted.
  void SetBounds(Rect* bounds);
  void SetTargetPort(GrafPtr port);
  // The next UpdateFromData redraws.
  void ForceDraw() { fLastDrawn.fPeak = 1000.0f; }
  // Redraws what changed; clears the holds (here and in the record) once
  // they have not risen for the hold time, drawn or not.
  void UpdateFromData(QVMeteringData* data);
  // Whether UpdateFromData would now draw or clear the holds: an idle pass
  // may spare a meter that would do neither.
  bool WouldUpdate(const QVMeteringData& data) const;
  // Held peak, held RMS and the count maxima to 0.
  void ResetHolds();
  // Rebuilds the colour-bar image, after the zone colours or the range
  // factor changed.
  void ComputeColorBar();

  // Pixels from the base for a level (square-rooted in amplitude mode).
  SInt32 LevelToPixels(double level) const;
  // The bar's length in pixels (without the count area).
  SInt32 QueryBarLength() const;
  // The rectangle the bar is drawn in (the bounds without the count area).
  KDXRect QueryBarRect() const;

  // ---- members the owners set (defaults in the constructor)
  KDXFastOffscreen* fOffscreen;
  bool fOwnsOffscreen;
  GrafPtr fTargetPort;
  KDXRect fBounds;
  KDXRect fDrawRect;
  const QVMeterScale* fScale;
  SInt32 fScaleIndex;
  LineState fLine;
  bool fShowPeakHold = true;
  bool fShowRMSHold = true;
  bool fShowVU = true;
  bool fVertical = true;
  bool fThresholdIndicator = false;
  bool fPeakOnly = false;
  float fReferenceLevel = 1.0f;
  double fZoneThresholds[3];
  KDXFastOffscreen* fColorBar = nullptr;
  RGBColor fZoneColors[3] = {{0, 65535, 0}, {65535, 65535, 0}, {65535, 0, 0}};
  RGBColor fVUColor = {65535, 65535, 65535};
  RGBColor fPeakColor = {65535, 0, 0};
  RGBColor fRMSColor = {65535, 65535, 0};
  float fHeldPeak = 0, fHeldRMS = 0;
  double fRangeFactor = 10000.0;
  double fHoldTime = 2.0;       // seconds
  bool fAutoReset = true;
  double fPeakSlice = 4.0;      // pixels
  UInt32 fHoldTimeStamp;        // ticks
  float fOverLamp = 0;          // 0 ... 1
  float fLampDecay = 0.8f;
  SInt16 fCountAreaSize = 0;
  SInt16 fCountPositions[2] = {0, 0};  // "cfs" and "cnt": baselines (vertical) or centres (horizontal)
  bool fWithCounts;
  bool fGainReduction = false;
  float fTopLevel = 2.0f;
  bool fAmplitudeMode = false;
  SInt32 fCountMaxima[2] = {0, 0};     // consecutive full-scale, clips
  QVMeteringData fLastDrawn;

 private:
  SInt32 RawPixels(double level) const;  // p(L) without the square root
  bool Differs(const QVMeteringData& data) const;  // from what was drawn last
  bool HoldsExpired(UInt32 now) const;
  void ComputeVColorBar();
  void ComputeHColorBar();
  void ComputeColorBar(bool vertical);
  void DrawVMeterBar(float barLevel, float peak, float rmsMark, float peakMark, float vuMark, const RGBColor& lamp);
  void DrawHMeterBar(float barLevel, float peak, float rmsMark, float peakMark, float vuMark, const RGBColor& lamp);
  void DrawCounts(const RGBColor& lamp);
  // The colour-bar image's slice r (meter coordinates) onto the offscreen.
  void CopySegment(const KDXRect& r);
};

// Per component a x (1 - t) + b x t, truncated, at most 65535.
RGBColor BlendColors(float t, RGBColor a, RGBColor b);
// The mappings' shared form: the nearest integer to
// H x log10(L x R + 1) / log10(K x R + 1), at most H; 0 for levels at or
// below 0 (and a NaN).
SInt32 _levScaleHelper(double level, double topLevel, double rangeFactor, SInt32 length);
// A three-pixel bevelled mark across the bar r at v (y, or x when
// horizontal), in the colour between a light and a dark grey line.
void DrawVHoldBar(SInt32 v, int direction, const KDXRect& r, LineState& line, const RGBColor& colour);
void DrawHHoldBar(SInt32 v, int direction, const KDXRect& r, LineState& line, const RGBColor& colour);
// A wedge across the bar at v pointing at the near edge (direction 0) or
// the far one, in the colour x 0.7 and x 1.5.
void DrawVHoldArrow(SInt32 v, int direction, const KDXRect& r, LineState& line, const RGBColor& colour);
void DrawHoldArrow(SInt32 v, int direction, const KDXRect& r, LineState& line, const RGBColor& colour);
