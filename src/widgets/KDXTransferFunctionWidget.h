// KDXTransferFunctionWidget: the magnitude response of an equaliser on
// log-frequency, log-gain axes, with a large dot at each band's frequency
// and gain and, for a selected band with a bandwidth, two small dots at its
// edges. Dragging the dots reports frequency, gain and bandwidth through
// the generic-parameter helpers (five parameters a band: enable, gain,
// frequency, bandwidth, type); the bands change only through the setters
// and parameter values the framework hands back. In partner-firm mode the
// curve is that of a BrisaFilterSet, gains are exchanged in dB and
// bandwidths as reciprocals. The face (background, box, name) and the curve
// are cached apart. Main thread only.
#pragma once

#include <memory>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXHandleBasedArray.h"
#include "plugins/KDXFilterBand.h"
#include "widgets/KDXWidget.h"
#include "widgets/QVPlotter.h"

struct KDXFilterBandUIData {
  KDXFilterBand band;
  KDXPoint handle;  // frequency and gain
  KDXPoint upper;   // upper bandwidth edge
  KDXPoint lower;   // lower bandwidth edge
  RGBColor color;
  SInt32 selected;
};

// A round dot of the given radius about (h, v) in an alpha offscreen,
// shaded as lit from one side (from the top left when raised).
KDXAlphaFastOffscreen* CreateDot(const RGBColor& color, double radius, double h, double v, bool raised);

class KDXTransferFunctionWidget : public KDXWidget {
 public:
  KDXTransferFunctionWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, long bands);
  ~KDXTransferFunctionWidget() override;

  long QueryNumberOfSupportedGenericParameters() override { return 5 * fBandCount; }
  void SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) override;
  void SetNthGenericParameterData(long p, void* data) override;
  void SetGenericParameterValue(long p, double value, int notify) override;
  void ResetWidgetCache() override;
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  void SetSampleRate(float fs) override;

  // n < 0 is refused; n >= the band count only marks an update as due.
  void SetNthBandType(long n, KDXBandType type);
  void SetNthBandFrequency(long n, double hz);
  void SetNthBandGain(long n, double linear);
  void SetNthBandBandwidth(long n, double octaves);
  void SetNthBandEnable(long n, int enable);
  void SetNthBandColor(long n, const RGBColor& color);
  KDXFilterBand QueryNthFilterBand(long n);

  void LockUpdates() { ++fLockCount; }
  void UnlockUpdates();
  // Updates only band n when it is one of the bands, else all of them.
  void UnlockUpdates(long n);

  void SetBrisaMode(bool on) { fBrisaMode = on; }
  void SetBrisaFilterSet(BrisaFilterSet* set);
  // Answers non-zero when any band was selected.
  int UnselectAll();
  void SetIsTracking(int tracking);

  // ---- probes
  long QueryBandCount() const { return fBandCount; }
  KDXFilterBandUIData QueryNthBandData(long n);
  const KDXRect& QueryPlotRect() const { return fPlotRect; }
  QVPlotter& QueryPlotter() { return fPlotter; }
  float QuerySampleRate() const { return fSampleRate; }
  bool QueryFaceValid() const { return fFaceValid; }
  bool QueryCurveDirty() const { return fCurveDirty; }
  bool QueryBrisaMode() const { return fBrisaMode; }
  SInt32 QueryLockCount() const { return fLockCount; }
  void* QueryNthGenericParameterData(long p) const;
  // Band n's big (or small) dot, once drawn; null before.
  KDXAlphaFastOffscreen* QueryNthDot(long n, bool big);

 private:
  KDXFilterBandUIData& Band(long n) { return fBands[UInt32(n)]; }
  void UpdateBand(long n);
  void UpdateAllBands();
  void InitializePlotter();
  void LabelColor(RGBColor& c);
  bool InsidePlot(const KDXPoint& p) const;
  // A pixel position from the plotter, limited to just beyond the plot.
  SInt32 LimitH(double h) const;
  SInt32 LimitV(double v) const;
  bool DrawsDot(const KDXFilterBand& band) const;
  bool HasBandwidth(const KDXFilterBand& band) const;
  bool HasCrosshair(const KDXFilterBand& band) const;
  bool HasGain(const KDXFilterBand& band) const;
  double LimitBandwidth(double b) const;
  void Report(long p, double value);
  void FrequencyGainDrag(long n, const KDXPoint& click);
  void EdgeDrag(long n, const KDXPoint& click, int which);  // 1 upper, -1 lower, 0 delta
  static double StandardResponse(double f, void* context);
  static double BrisaResponse(double f, void* context);

  SInt32 fBandCount = 0;
  KDXHandleBasedArray<KDXFilterBandUIData> fBands;
  KDXHandleBasedArray<KDXAlphaFastOffscreen*> fBigDots;
  KDXHandleBasedArray<KDXAlphaFastOffscreen*> fSmallDots;
  KDXRect fPlotRect;
  double fFMin = 10, fFMax = 22050;
  float fSampleRate = 44100;
  double fGMin, fGMax;
  QVPlotter fPlotter;
  void (*fCoefficientFunction)(KDXFilterBand&) = KDXStandardComputeFilterCoefficents;
  double (*fMagnitudeFunction)(double, KDXFilterSet*) = KDXStandardComputeFilterPowerResponse;
  SInt32 fLockCount = 0;
  std::unique_ptr<KDXFastOffscreen> fBacking;
  bool fFaceValid = false;
  bool fCurveDirty = true;
  bool fNotTracking = true;
  UInt8 fDeferredUpdate = 0;
  bool fBrisaMode = false;
  BrisaFilterSet* fBrisaSet = nullptr;  // not owned
  KDXHandleBasedArray<void*> fParameterData;
};
