// KDXZororidaEditorWidget: a level-versus-frequency curve given by one
// point per band, edited by dragging a point, sweeping a pencil across
// points (Command), typing one point's level (Control) or all of them
// (Option), over a live display of up to two spectra handed in as meters
// (0 a complex spectrum of 1024 re, im pairs, 2 a power spectrum of 1024
// values; each meter pointer addresses the spectrum's doubles). Generic
// parameters: 0 logarithmic axis, 1 and 2 the frequency range, 3 the
// threshold added to every level, 6 and 7 the low and high cut, 8 + i the
// level of point i. KDXRTDNZororidaEditorWidget has 33 points on
// critical-band frequencies joined by two natural cubic splines. Indices
// outside the points change nothing. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "widgets/KDXWidget.h"
#include "widgets/QVPlotter.h"

struct EditPoint {
  double frequency;  // Hz
  double level;      // dB
  SInt32 h, v;       // the point's pixel
  UInt8 selected;
};

class KDXZororidaEditorWidget;

struct EditPointSet {
  KDXZororidaEditorWidget* widget;
  long count;
  const EditPoint* points;
};

// The reference of the spectrum traces.
struct ZororidaParams {
  KDXZororidaEditorWidget* widget;
  long count;
  const double* data;
};

class KDXZororidaEditorWidget : public KDXWidget {
 public:
  typedef double (*InterpolationFunction)(double frequency, EditPointSet* points);
  static constexpr double kLevelMinimum = -120.0, kLevelMaximum = 6.0;
  // A click takes a point closer than this on both axes; the pencil one
  // within this horizontally.
  static constexpr SInt32 kPointReach = 7, kPencilReach = 3;

  KDXZororidaEditorWidget(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, long pointCount);
  ~KDXZororidaEditorWidget() override;

  long QueryNumberOfSupportedGenericParameters() override { return fPointCount; }
  void SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) override;
  void SetNthGenericParameterData(long n, void* data) override;
  void SetGenericParameterValue(long n, double value, int notify) override;
  void SetNthGenericMeter(long n, VXOMeterData* meter) override;
  void ResetWidgetCache() override;
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  void Idle() override;
  void SetSampleRate(float rate) override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}
  // Recomputes what the curve derives from the levels (nothing here).
  virtual void UpdateInternals() {}

  // Each does nothing when the value is the stored one.
  void SetLowCut(double hz);
  void SetHighCut(double hz);
  void SetFreqLog(bool on);
  void SetFreqMin(double hz);
  void SetFreqMax(double hz);
  void SetThreshold(double dB);
  // Outside 0 ... count - 1 nothing.
  void SetNthBandLevel(long n, double dB);
  void SetNthBandFrequency(long n, double hz);
  // Places point n; outside the points, or while locked, only marks an
  // update as pending.
  void UpdateNthBand(long n);
  void LockUpdates() { ++fLockCount; }
  void UnlockUpdates();
  bool UnselectAll();
  void SetIsTracking(int tracking);
  void SetInterpolationFunction(InterpolationFunction f) { fInterpolation = f; }

  // Typing: digits, ".", "+", "-", "k", "m", "K", "M"; every string.
  static int ValidateChar(unsigned char c, void* reference);
  static int ValidateString(char* text, void* reference);
  // The level of a spectrum trace at x Hz: count 2048 the complex, 1024
  // the power spectrum; indices below 0 read nothing.
  static double ZororidaTrace(double x, void* params);

  // ---- probes
  long QueryPointCount() const { return fPointCount; }
  EditPoint QueryNthPoint(long n) const;
  double QueryThreshold() const { return fThreshold; }
  bool QueryFreqLog() const { return fFreqLog; }
  float QuerySampleRate() const { return fSampleRate; }
  const KDXRect& QueryPlotRect() const { return fPlotRect; }
  QVPlotter& QueryPlotter() { return fPlotter; }
  SInt32 QueryLockCount() const { return fLockCount; }
  // The curve drawn through the points at f Hz (no function: not a number).
  double QueryCurveLevel(double f);

 protected:
  long fPointCount;
  std::vector<EditPoint> fPoints;  // fixed at construction
  InterpolationFunction fInterpolation = nullptr;
  SInt32 fLockCount = 0;

 private:
  void InitializePlotter();
  void SetUpFrequencyAxis();
  void LabelColor(RGBColor& c);
  bool Inside(SInt32 h, SInt32 v) const;
  void PlacePoint(long n);
  void UpdateNthBandFromFreqGainUI(long n);
  void SendLevel(long n);
  // Point n to the row v, its level sent with the screen held.
  void MoveAndSend(long n, SInt32 v);
  // The drag loop: the step for every new mouse point until the button goes up.
  template <class Step>
  void TrackMouse(Step step);
  void HandleFreqGainHit(long n);
  void PencilTrack();
  void DoPointPopup(const KDXPoint& where, long n);
  void DoAllPopup(const KDXPoint& where);
  // Runs the entry over the point; false when it was cancelled.
  bool RunEntry(const KDXPoint& where, char* text, size_t size, bool& didTab);
  void* ParameterData(long n) const;
  void RedrawDots();
  void DrawSpectra();
  static double CurveTrace(double x, void* self);

  KDXRect fPlotRect;
  double fFreqMin = 1.0, fFreqMax = 24000.0;
  bool fFreqLog = false;
  double fThreshold = 0.0;
  double fLowCut = 1.0, fHighCut = 24000.0;
  float fSampleRate = 44100.0f;
  float fSamplePeriod = 1 / 44100.0f;
  QVPlotter fPlotter;
  std::unique_ptr<KDXFastOffscreen> fBackground;
  std::unique_ptr<KDXFastOffscreen> fCurveBacking;
  std::unique_ptr<KDXAlphaFastOffscreen> fDot;  // shared by every point
  SInt32 fBackgroundValid = 0;
  SInt32 fDotsDirty = 1;
  SInt32 fNotTracking = 1;
  UInt8 fUpdatePending = 0;
  const double* fMeters[3] = {nullptr, nullptr, nullptr};
  std::vector<void*> fParameterData;  // 8 + point count references
};

// 33 points on critical-band frequencies; the curve is the natural spline
// from frequency to band index followed by the one from index to level.
class KDXRTDNZororidaEditorWidget : public KDXZororidaEditorWidget {
 public:
  static constexpr int kBands = 33;
  KDXRTDNZororidaEditorWidget(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host);
  // The level spline again from the points (only while unlocked).
  void UpdateInternals() override;

 private:
  static double QVZororidaInterpolationFunction(double frequency, EditPointSet* points);

  double fLevelB[kBands], fLevelC[kBands], fLevelD[kBands];
  double fIndexB[kBands], fIndexC[kBands], fIndexD[kBands];
  double fLevels[kBands];
};

// The band frequencies (Hz), the initial levels (dB) and the band indices.
extern const double cbTab[KDXRTDNZororidaEditorWidget::kBands];
extern const double default_estimate[KDXRTDNZororidaEditorWidget::kBands];
extern const double ints[KDXRTDNZororidaEditorWidget::kBands];

// Natural cubic splines over n intervals (n + 1 points, x increasing):
// y = y_j + b_j t + c_j t^2 + d_j t^3 with t = x - x_j on interval j.
void cubicNaturalSpline(int n, const double* x, const double* y, double* b, double* c, double* d);
// The interval j with x_j <= x < x_(j+1); -1 below x_0, n from x_n on.
int cubicNaturalSplineFindX(double x, const double* xs, int n);
// y_0 below the first interval, y_n from the last point on.
double cubicNaturalSplineEvaluate(int n, const double* x, const double* y, const double* b, const double* c,
                                  const double* d, double x0);

// The plotter's labels: below 1000 Hz the whole number, else "%gk".
void qvSEFrequencyLabeler(double value, char* text);
void qvSEdBLinLabeler(double value, char* text);
