// The analyser's frequency graph: KDXLiveTraceWidget draws a trace of one
// value per frequency point (a power ratio, or a phase in radians) over a
// frequency axis, with calibrated scales, a graticule, a frequency cursor
// with its label and readout, optional fractional-octave bands, traces
// stacked into its cached background (underlays) and over it (overlays),
// and a trace that can be dragged up and down to set its calibration
// offset. KDXLiveTraceOverlayWidget and KDXLiveTraceUnderlayWidget are
// those stacked traces, drawn by their owner; KDXReadoutWidget shows the
// cursor values in the traces' colours.
//
// A trace reads only the points its data hold (SetDataSource's count):
// nothing is drawn for points beyond, and values that are not finite never
// become pixels (infinities go to the span's edges, a NaN draws nothing).
// Data, fade weights, overlays, underlays, the partner and the readout
// belong to the owner. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXFont.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXHandleBasedArray.h"
#include "widgets/KDXWidget.h"

class KDXFastOffscreen;
class KDXLiveTraceOverlayWidget;
class KDXReadoutWidget;
class LineState;
class TWind;

// 0 linear, 1 logarithmic.
typedef SInt32 KDXScaleType;
enum : KDXScaleType { kKDXLinearScale = 0, kKDXLogarithmicScale = 1 };

constexpr short kNumberOfDataTraces = 2;

// The width of the text's bytes in the current port's font (QuickDraw).
SInt32 KDXTextWidthQD(const KDXString& text);

class KDXLiveTraceWidget : public KDXWidget {
 public:
  // Named "Correlation"; the points' frequency step is the analysis
  // Fourier server's hertz per bin. Without the active transformation
  // processor (and its Fourier server) the program ends: "Transfer
  // Function requires data source!".
  KDXLiveTraceWidget(const KDXRect& bounds, KDXWidgetHost* host);
  ~KDXLiveTraceWidget() override;

  // ---- the widget's own virtual operations, in slot order
  // Texts answer their length.
  virtual long ValueToTextH(char* text, double hz);
  virtual long ValueToTextV(char* text, double value);
  virtual double MapPixelToValueH(float x);
  virtual double MapPixelToValueV(float y);
  virtual double MapValueToPixelH(double hz);
  virtual double MapValueToPixelV(double value);
  // Appends the value at a pixel column of the plotting span and the
  // chain's after it; index is this trace's readout colour entry.
  virtual void QueryCursorText(long column, short index, char* text);
  // Everything drawn again, the background too, in one flush.
  virtual void ReDraw();
  // New data: the background copied, then the cursor, the trace and the
  // overlays over it, flushed within the trace rectangle.
  virtual void RefreshTrace();

  // ---- KDXWidget
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void Draw() override;
  // The trace drag: a click on the drawn trace (within 2 pixels of its
  // extent around the column) of a draggable trace moves its offset while
  // the button is down. Whether it took the click.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  void Idle() override {}
  // The cursor follows the mouse while tracking is on (always, or with the
  // tracking chord held). Whether it took the mouse.
  bool SetCursor(KDXPoint& p) override;
  void HandleMultiClick(TWind*, const KDXPoint&, signed char) override {}

  // ---- setters
  void SetCanDragTrace(int on) { fCanDragTrace = on; }
  void SetOverlay(KDXLiveTraceOverlayWidget* overlay) { fOverlay = overlay; }
  void SetUnderlay(KDXLiveTraceOverlayWidget* underlay) { fUnderlay = underlay; }
  void SetTraceNumber(long n) { fTraceNumber = SInt32(n); }
  void SetSmoothBins(int on) { fSmoothBins = on; }
  void SetFunctionOffset(double offset) { fFunctionOffset = offset; }
  void SetInvertTrace(int on) { fInvertTrace = on; }
  void SetHToIndexMapScaler(double hz) { fHToIndexMapScaler = hz; }
  void SetDataSourceIsAngular(int on) { fDataSourceIsAngular = on; }
  void SetVTickStep(double step) { fVTickStep = step; }
  void SetVCalibrationReference(double value) { fVCalibrationReference = value; }
  void SetTraceColor(RGBColor& color, int use) {
    fTraceColor = color;
    fUseTraceColor = use;
  }
  // The trace's points: count values (none: nothing is plotted). buffer
  // must be 0 or 1 (a fatal assertion otherwise); only buffer 0 is drawn.
  void SetDataSource(short buffer, float* data, long count);
  // Fade weights 0 ... 1 of the points (none: no fading).
  void SetFadeSource(short buffer, float* weights, long count);
  // Resets the offset to the scale's neutral value (1.0 logarithmic, 0.0 linear).
  void SetVScaleType(KDXScaleType type);
  void SetHScaleType(KDXScaleType type) {
    fHScaleType = type;
    fHDirty = 1;
  }
  // Owner's links (nothing else sets them).
  void SetCursorPartner(KDXLiveTraceWidget* partner) { fCursorPartner = partner; }
  void SetReadout(KDXReadoutWidget* readout) { fReadout = readout; }
  void SetShowBandLabels(int on) { fShowBandLabels = on; }

  // Range setters: nothing when the value is the stored one; else stored,
  // the scale marked for drawing, Draw and FlushParent.
  void SetHMin(double v);
  void SetHMax(double v);
  void SetHScaler(double v);
  void SetVMin(double v);
  void SetVMax(double v);
  void SetVScaler(double v);
  void SetVRange(double min, double max);
  // The curvature that puts 1.0 at the vertical centre on a logarithmic scale.
  void AutoVScale();
  // Octaves per band; 0 switches the bands off. The cursor snaps to a band.
  void SetBinWidth(double octaves);
  // The centre of the band that holds hz (hz itself without bands).
  double SnapToBin(double hz);
  void SetCursorState(int state, double hz);
  void ReallocateVPixelValuesArray();
  // The mean of the data over a frequency span; 0 without data, NaN
  // where the span lies beyond the points.
  float GetSummedFunction(float f1, float f2);
  // The extremes (or, smoothing, the mean) over a span; false, and
  // nothing written, without data or points there.
  bool GetFunctionRange(float f1, float f2, float& lo, float& hi);

  // The labels the calibrations draw, in drawing order: the pixel row (a
  // vertical label's baseline is half the font's ascent below it) or
  // column (its centre), and the text.
  struct CalibrationLabel {
    double at;
    char text[32];
  };
  void QueryCalibrationLabels(bool horizontal, std::vector<CalibrationLabel>& labels);

  // ---- state, for the owner and the tests
  double QueryFunctionOffset() const { return fFunctionOffset; }
  double QueryCursorValue() const { return fCursorValue; }
  SInt32 QueryCursorState() const { return fCursorState; }
  const KDXRect& QueryTraceRect() const { return fTraceRect; }
  const KDXRect& QueryHCalibrationArea() const { return fHCalibrationArea; }
  const KDXRect& QueryVCalibrationArea() const { return fVCalibrationArea; }
  const KDXRect& QueryReadoutStrip() const { return fReadoutStrip; }
  // The vertical pixel drawn at each column of the span (none before the
  // first SetWidgetBounds); count of them.
  const float* QueryVPixelValues() const { return fVPixelValues; }
  long QueryVPixelValueCount() const { return fVPixelCount; }
  SInt32 QueryIsDragging() const { return fDragging; }
  KDXFastOffscreen* QueryTraceOffscreen() const { return fTraceOffscreen; }

 protected:
  // ---- drawing (KDXLiveTraceDrawing.cpp)
  void DrawTraceFrame(const KDXRect& outer, const KDXRect& inner);
  void DrawVerticalGraticule();
  void DrawHorizontalGraticule();
  void DrawVerticalCalibration();
  void DrawHorizontalCalibration();
  void DrawCursor();
  void PlotTrace();
  void PlotSmoothedContinuousTrace();
  void PlotBinnedTrace();
  // The readout's text for a value at the cursor (offset taken out by the caller).
  void UpdateCursorReadout(double value);
  // Appends "| value " of the trace at a column, the offset taken out, and
  // colours the readout's entry index (advanced); nothing where no value was drawn.
  void AppendCursorText(long column, short& index, char* text, double offset, KDXReadoutWidget* readout);

  // ---- helpers
  // The ticks of each scale: f(value, major) for each tick to draw.
  template <class F>
  void ForEachVTick(F f);
  template <class F>
  void ForEachHTick(F f);
  // The point's value times the gain (wrapped for angular data); false
  // beyond the points or without data.
  bool Point(long k, double& value) const;
  // The fade weight of the point at an index (its whole part), at least
  // 0.4; 1 without fading or beyond the weights.
  double FadeWeight(double point) const;
  double Wrap(double v) const;
  // The trace colour: fTraceColor, or the host's for the trace number.
  const RGBColor& TraceColor();
  // The offset taken out of a value read at a pixel.
  double WithoutOffset(double value, double offset) const;
  void SetSource(float** sources, long* counts, short buffer, float* values, long count);
  void MakeFonts();

 public:
  // ---- fields (the subclasses, the drawing and the owner use them)
  KDXFastOffscreen* fTraceOffscreen = nullptr;
  SInt32 fIsUnderlay = 0, fIsOverlay = 0;
  SInt32 fForceRedraw = 0;
  SInt32 fInvertTrace = 0;
  float* fVPixelValues = nullptr;
  long fVPixelCount = 0;
  SInt32 fCanDragTrace = 0;
  KDXLiveTraceWidget* fCursorPartner = nullptr;
  SInt32 fTraceNumber = 0;
  SInt32 fSmoothBins = 0;
  KDXLiveTraceOverlayWidget* fOverlay = nullptr;
  KDXLiveTraceOverlayWidget* fUnderlay = nullptr;
  KDXReadoutWidget* fReadout = nullptr;
  KDXRect fTraceRect, fTraceBounds, fReadoutStrip, fVCalibrationArea, fHCalibrationArea;
  KDXScaleType fHScaleType = kKDXLogarithmicScale, fVScaleType = kKDXLogarithmicScale;
  double fHToIndexMapScaler = 1.0;
  double fFunctionOffset = 1.0;
  double fCursorValue = 1000.0;
  double fLastCursorValue = -1.0;
  SInt32 fCursorState = 0;
  double fHMin = 0.0, fHMax = 22050.0;
  double fHCalibrationReference = 7.8125;
  double fHTickStep;  // 2^(1/6)
  double fHScaler = 0.01;
  SInt32 fHLabelEvery = 6, fVLabelEvery = 3;
  double fBinWidth = 1.0 / 3.0;
  SInt32 fBinned = 0;
  SInt32 fShowBandLabels = 0;
  KDXFont* fDetailsFont = nullptr;
  KDXFont* fDragFont = nullptr;
  SInt32 fHDirty = 1, fVDirty = 1;
  double fVMin = 0.0001, fVMax = 10000.0;
  double fVCalibrationReference;  // 10^-3.9
  double fVTickStep;              // 10^0.1
  double fVScaler = 1.0 / 0.0001;
  SInt32 fDataSourceIsAngular = 0;
  SInt32 fDrawGraticule = 1;
  float fFunctionGain = 1.0f;
  float fAngularRange = 3.14159265358979323846f;  // pi
  float* fDataSource[kNumberOfDataTraces] = {};
  long fDataCount[kNumberOfDataTraces] = {};
  float* fFadeSource[kNumberOfDataTraces] = {};
  long fFadeCount[kNumberOfDataTraces] = {};
  RGBColor fTraceColor{0, 0xFFFF, 0};
  SInt32 fUseTraceColor = 0;
  SInt32 fDragging = 0;
  KDXPoint fDragLabelPoint;
  KDXLiveTraceWidget* fOwner = nullptr;
};

// A trace drawn over its owner's: it draws nothing itself, its owner draws
// it (DrawOverlay) after its own trace; the chain runs on through fOverlay.
class KDXLiveTraceOverlayWidget : public KDXLiveTraceWidget {
 public:
  KDXLiveTraceOverlayWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXLiveTraceWidget* owner);
  ~KDXLiveTraceOverlayWidget() override;
  void Draw() override {}
  void RefreshTrace() override {}
  void QueryCursorText(long column, short index, char* text) override;
  // Plots this trace, then the next member's.
  virtual void DrawOverlay();
};

// A trace drawn into its owner's cached background; its geometry is local
// to that offscreen. A full redraw goes to the owner.
class KDXLiveTraceUnderlayWidget : public KDXLiveTraceOverlayWidget {
 public:
  KDXLiveTraceUnderlayWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXLiveTraceWidget* owner);
  ~KDXLiveTraceUnderlayWidget() override;
  void ReDraw() override;
  void DrawOverlay() override;
};

// Text on a dark field in the neutral colour; after each ':' or '|' the
// next colour of the array (entry 0 after the first separator, ...).
class KDXReadoutWidget : public KDXWidget {
 public:
  using KDXWidget::KDXWidget;
  void Draw() override;
  // Entry i, grown (zeroed) to fit.
  RGBColor& Color(long i) { return fColors[UInt32(i)]; }

 private:
  KDXHandleBasedArray<RGBColor> fColors;
};
