// The two-trace model of the analyser's spectral panels (the zororida panel
// and the spectral distribution panel): a first channel, a second trace
// that is a second channel or, by the sum mode, a combination of both,
// each as an instantaneous, an averaged and a peak-hold power curve of
// N/2 bins, optionally banded into fractional octaves; the channel
// selection that sets the data client's mask; the banding modes; the
// snapshot arrays handed to the zororida snapshot dialog. Each panel keeps
// its own copy of all of it and handles its parameters itself.
//
// Curves come from AccumulateSpectra, fed with the packed complex spectra
// of the panel's channels (DC, Nyquist, then real and imaginary parts of
// bins 1 to N/2 - 1, as the Fourier tracker gives them). Main thread only.
#pragma once

#include "analyser/KDXPanel.h"
#include "framework/KDXParameterInfoTuple.h"
#include "framework/KDXString.h"
#include "platform/carbon/QDPorts.h"

class KDXSpectralPanelBase;

// The zororida snapshot dialog, which the snapshot lists bring: offers the
// panel's curves as snapshots (taken through the panel's six accessors)
// with the two names and the six check boxes (instantaneous, average, peak
// of trace 1, then of trace 2). Null: nothing is offered.
typedef void (*KDXSpecSnapshotDialogProc)(KDXSpectralPanelBase* panel, const KDXString& name1,
                                          const KDXString& name2, int c10, int c11, int c12, int c13, int c14,
                                          int c15);
extern KDXSpecSnapshotDialogProc gSpecSnapshotDialogProc;

// The message dialog a panel shows when a snapshot finds no memory.
constexpr short kKDXOutOfMemoryDialog = 137;

class KDXSpectralPanelBase : public KDXPanel {
 public:
  // Curves of index 0 ... 5 in the snapshot arrays and the show flags.
  enum Snap { kInstantaneous1, kInstantaneous2, kAverage1, kAverage2, kPeak1, kPeak2 };
  enum Show { kShowPeak1, kShowNow1, kShowAverage1, kShowPeak2, kShowNow2, kShowAverage2 };

  // The client is not owned (may be null); channel 1 is analyser channel
  // 1, no second channel, no analysis length yet.
  KDXSpectralPanelBase(KDXBasicDataClient* client, KDXRack* rack, long preferenceOffset);
  ~KDXSpectralPanelBase() override;

  // Mode 1 ... 6: bands of 1, 1/2, 1/3, 1/6, 1/12, 1/24 octave; 7: one
  // value per bin (the band width kept); 0 and above 7 change nothing but
  // the stored mode. Nothing when the mode is the current one.
  void SetBinningMode(long mode);
  // Bit (channel 1 - 1), and bit (channel 2 - 1) while the second channel
  // is analysed, to the data client; a channel outside 1 ... 32 gives no
  // bit. Tells the rack; the panel must be redrawn.
  void UpdateChannelMask();
  // Makes ch channel 2 (nothing when it is already).
  void SetSumChannel(long ch);
  virtual void DoHandleParameterUpdate(const KDXParameterInfoTuple& t) = 0;
  // Builds the six curves of now and offers them (the zororida snapshot
  // dialog); every array not taken is freed again.
  virtual void TakeSnapshot() = 0;

  // Each returns a snapshot array and forgets it: the caller owns it (a
  // second call returns none).
  float* QueryInstantaneousSnap1() { return Hand(kInstantaneous1); }
  float* QueryInstantaneousSnap2() { return Hand(kInstantaneous2); }
  float* QueryAverageSnap1() { return Hand(kAverage1); }
  float* QueryAverageSnap2() { return Hand(kAverage2); }
  float* QueryPeakSnap1() { return Hand(kPeak1); }
  float* QueryPeakSnap2() { return Hand(kPeak2); }
  // N / 2, the curves' length.
  SInt32 QuerySnapSize() const { return fN / 2; }
  // The input sample rate of the audio I/O interface (0 without one).
  float QueryHertzPerBin() const;
  void UpdateUnderlays() { fUnderlaysChanged = 1; }

  // Sets the analysis length: every curve array made anew, zeroed, of N/2
  // bins (none for N below 2); the power reference follows N.
  void SetAnalysisLength(long n);
  // One tick's spectra of the panel's channels, in channel order (channel
  // 1, then channel 2 when it is analysed), each n floats: the current
  // zororidas, the sum, the running averages with coefficient alpha and
  // the peak holds. Another n than the panel's resets the curves first.
  void AccumulateSpectra(float* const* spectra, long count, long n);

  // The power of a curve at a bin of now (0 outside the curves): the
  // instantaneous, average and peak curves of trace 1 and trace 2, the
  // averages as (1 - alpha) x accumulator (linear) or 10^((1 - alpha) x
  // accumulator) (logarithmic).
  float CurvePower(Snap which, long bin) const;

  // The current values, for the panel's drawing and its owner.
  SInt32 QueryChannel1() const { return fChannel1; }
  SInt32 QueryChannel2() const { return fChannel2; }
  SInt32 QuerySumMode() const { return fSumMode; }
  SInt32 QueryBinningMode() const { return fBinningMode; }
  double QueryBandWidth() const { return fBandWidth; }
  SInt32 QueryIsBanded() const { return fBanded; }
  SInt32 QueryChanged() const { return fChanged; }
  SInt32 QueryUnderlaysChanged() const { return fUnderlaysChanged; }

 protected:
  // The graphical view both panels draw (the zororida panel's, described
  // there), and its frequency span.
  void DrawSpectralView(const KDXRect& area, int live);
  void QuerySpectralFrequencyRange(double& minHz, double& maxHz) const;
  // Steps shared by both panels' snapshots: the channel 1 name and the
  // second trace's label; the six arrays made (the out-of-memory message
  // and false when one cannot be); averages, peaks and instantaneous 1.
  bool BuildSnapshot(KDXString& first, KDXString& label);
  // Instantaneous 2 from every other value of source (none: zeros).
  void FillInstantaneous2(const float* source);
  // The parameters both panels handle alike (all but 'chn1' and 'chn2'):
  // false for a code they do not know. A value of the wrong size stores
  // nothing; markChanged sets the changed flag where a display value was
  // stored.
  bool ApplyCommonParameter(const KDXParameterInfoTuple& t, bool markChanged, double referenceFactor);
  // Offers the arrays to the dialog (when there is one).
  void OfferSnapshot(const KDXString& first, const KDXString& label);
  void FreeSnapshot();
  float* Hand(Snap which);
  // The trace-2 curve of this tick: the sum when the sum mode is above 1.
  const float* SecondTraceSource() const;

  // Parameter values, each read from the tuple when its size is n (and a
  // value is given); false otherwise.
  static bool ValueOf(const KDXParameterInfoTuple& t, void* out, size_t n);

  KDXBasicDataClient* fDataClient;  // not owned
  SInt32 fChanged = 1;
  float* fSnapshot[6] = {};
  SInt32 fUnderlaysChanged = 0;
  float* fZororida1 = nullptr;  // 2 values a bin: power, phase
  float* fZororida2 = nullptr;
  float* fSumZororida = nullptr;
  SInt32 fUphU = 0;
  SInt32 fPink = 0;
  float fSecondChannelGain = 1.0f;
  float* fAverage1 = nullptr;  // linear power, or log10 of power
  float* fAverage2 = nullptr;
  float* fPeak1 = nullptr;
  float* fPeak2 = nullptr;
  SInt32 fN = 0;
  SInt32 fChannel1 = 1;
  SInt32 fChannel2 = -1;
  SInt32 fSecondChannelAnalysed = 0;
  double fAlpha = 0.9;
  double fFscf = 0, fMxNf = 22050, fMnNf = 20, fMxNp = 10, fMnNp = 1e-11, fPscf = 0;
  // The two factors 'mxNp' is snapped to: the power of a full-scale sine
  // for N and the reference level (a power ratio to full scale).
  double fPowerReference = 1.0;
  double fPowerReferenceFactor = 1.0;
  double fBandWidth = 1.0 / 3.0;
  SInt32 fBanded = 0;
  SInt32 fBinningMode = 7;
  SInt32 fSumMode = 0;
  SInt32 fShow[6] = {1, 1, 1, 1, 1, 1};
  RGBColor fColors[6];  // by Show
  SInt32 fLinearAveraging = 0;
};

// A user takes a snapshot of a spectral panel's curves from the window
// that shows it: the S key (no Command), or "Take Snapshot…" of the
// panel's contextual menu (a control-click or a secondary click at local,
// in the current port); both run the panel's TakeSnapshot and its dialog.
// True when the event was taken; a panel that is no spectral panel takes
// none.
bool KDXPanelSnapshotKey(KDXPanel* panel, long key, short modifiers);
bool KDXPanelContextClick(KDXPanel* panel, const KDXPoint& local);
