// KDXKneeWidget: the input-to-output transfer curve (knee diagram) of a
// gate, compressor or limiter on log-log axes from -80 dB to +0.8 dB, drawn
// from the threshold, ratio, knee softness, makeup gain and automatic gain
// compensation into an offscreen of its own and copied to the host. The
// dynamics UIs bracket changes of several parameters with LockUpdates and
// UnlockUpdates so that the diagram is drawn once. It reads its parameters
// and reports none; it takes no clicks. Main thread only.
#pragma once

#include <memory>

#include "framework/KDXFastOffscreen.h"
#include "widgets/KDXWidget.h"
#include "widgets/QVPlotter.h"

// 0 standard compressor knee, 1 gate (expander) knee, 2 and 3 strip
// compressor knee.
typedef SInt32 KDXKneeType;

struct KDXKneeData {
  KDXKneeType type = 0;
  double threshold = 1.0;     // the user's setting, types 0, 2 and 3
  double T = 1.0;             // effective threshold
  double K = 1.0;             // knee point, type 0
  double G = 1.0;             // output gain
  double R = 2.0;             // ratio
  double a = 0.0;             // knee alpha
  SInt32 autoGain = 0;
  double M = 1.0;             // makeup gain, linear
};

typedef double (*KDXKneeFunction)(double x, KDXKneeData* data);

double KDXStandardComputeKnee(double x, KDXKneeData* data);
double KDXStandardComputeCompKnee(double x, KDXKneeData* data);
double KDXStandardComputeVXOStripCompKnee(double x, KDXKneeData* data);
// G (and T, K) from the settings, for types 0, 2 and 3; others untouched.
void ComputeKneeData(KDXKneeData* data);

class KDXKneeWidget : public KDXWidget {
 public:
  KDXKneeWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXKneeWidget() override;

  long QueryNumberOfSupportedGenericParameters() override { return 5; }
  void SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) override;
  void SetNthGenericParameterData(long n, void* data) override;
  // 0 auto gain, 1 makeup gain, 2 threshold, 3 ratio, 4 knee alpha.
  void SetGenericParameterValue(long n, double value, int notify) override;
  void ResetWidgetCache() override { fImageValid = false; }
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void Draw() override;
  bool HitTest(TWind*, const KDXPoint&) override { return false; }
  void Idle() override {}
  void SetSampleRate(float rate) override;

  // A value that is not a finite number changes nothing.
  void SetType(KDXKneeType t);
  void SetThreshold(double x);
  void SetRatio(double r);
  void SetKneeAlpha(double a);
  void SetAutoCGF(int on);
  void SetMakeupGain(double m);
  void LockUpdates() { ++fLockCount; }
  void UnlockUpdates();

  const KDXKneeData& QueryKneeData() const { return fKneeData; }
  const KDXRect& QueryPlotRect() const { return fPlotRect; }
  QVPlotter& QueryPlotter() { return fPlotter; }
  KDXKneeFunction QueryKneeFunction() const { return fKneeFunction; }
  float QuerySampleRate() const { return fSampleRate; }
  bool QueryImageValid() const { return fImageValid; }
  void* QueryNthGenericParameterData(long n) const { return n >= 0 && n < 5 ? fParameterData[n] : nullptr; }

 private:
  // Image invalid; drawn and flushed unless locked.
  void Redraw();
  void InitializePlotter();
  void DrawFunctionWithPlotter();
  void LabelColor(RGBColor& c);
  bool Recomputes() const { return fKneeData.type == 0 || fKneeData.type == 2 || fKneeData.type == 3; }

  KDXRect fPlotRect;
  float fSampleRate = 44100;
  double fXMin = 0.0001, fXMax = 1.1, fYMin = 0.0001, fYMax = 1.1;
  QVPlotter fPlotter;
  KDXKneeFunction fKneeFunction = KDXStandardComputeKnee;
  SInt32 fLockCount = 0;
  KDXKneeData fKneeData;
  std::unique_ptr<KDXFastOffscreen> fBacking;
  bool fImageValid = false;
  void* fParameterData[5] = {};
};
