/*
 * Turns complex spectra into power, phase, running averages and peaks for two traces, applies
 * coded parameters to the panel's fields, and packs the curves into snapshots. AccumulateSpectra
 * is the way in for data and resizes the arrays when the frame length changes; fN / 2 is the bin
 * count throughout. The zororida arrays hold a power and a phase per bin, the averages and peaks
 * one float. A snapshot is a separate set of curves: BuildSnapshot makes it, FillInstantaneous2
 * completes it, OfferSnapshot shows the dialog and FreeSnapshot drops what is left.
 */
#include "analyser/KDXSpectralPanelBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXSpecSnapshotDialogs.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStandardDialogs.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXKeyModifiers.h"

// The dialog is reached through this pointer, so it can be replaced; with null, OfferSnapshot does
// nothing.
KDXSpecSnapshotDialogProc gSpecSnapshotDialogProc = KDXPoseSpecSnapshotDialog;

namespace {

// Powers below this count as this in log averages (-300 dB), so that a
// silent bin gives a finite logarithm.
constexpr float kSmallestPower = 1e-30f;

// Null means either no elements or no memory, so callers have to test the result before using it.
float* NewZeroed(long n) {
  if (n <= 0) return nullptr;
  float* p = new (std::nothrow) float[size_t(n)];
  if (p != nullptr) std::fill(p, p + n, 0.0f);
  return p;
}

// Channels count from 1: channel 3 gives 4. Numbers outside 1 to 32, -1 among them, give no bit,
// which also keeps the shift within the word.
UInt32 ChannelBit(SInt32 channel) { return channel >= 1 && channel <= 32 ? UInt32(1) << (channel - 1) : 0; }

}  // namespace

KDXSpectralPanelBase::KDXSpectralPanelBase(KDXBasicDataClient* client, KDXRack* rack, long preferenceOffset)
    : KDXPanel(rack, preferenceOffset), fDataClient(client) {
  fColors[kShowPeak1] = RGBColor{0xFFFF, 0x2000, 0x2000};
  fColors[kShowNow1] = RGBColor{0x2000, 0xFFFF, 0x2000};
  fColors[kShowAverage1] = RGBColor{0xFFFF, 0xE000, 0x2000};
  fColors[kShowPeak2] = RGBColor{0xFFFF, 0x4000, 0xFFFF};
  fColors[kShowNow2] = RGBColor{0x2000, 0xE000, 0xFFFF};
  fColors[kShowAverage2] = RGBColor{0x6000, 0x8000, 0xFFFF};
  float reference = 1.0f;
  QueryPreferenceDefault<float>('dBuR', reference, 1.0f, 0);
  fPowerReferenceFactor = reference;
  // +10 dB to -110 dB of the reference.
  fMxNp = fPowerReference * fPowerReferenceFactor * 10;
  fMnNp = fMxNp * 1e-12;
}

KDXSpectralPanelBase::~KDXSpectralPanelBase() {
  FreeSnapshot();
  for (float* p : {fZororida1, fZororida2, fSumZororida, fAverage1, fAverage2, fPeak1, fPeak2}) delete[] p;
}

// Modes 1 to 6 select a band width, for example mode 4 gives 1/6, and mode 7 turns banding off.
// Another value is remembered but leaves width and banding as they were.
void KDXSpectralPanelBase::SetBinningMode(long mode) {
  if (mode == fBinningMode) return;
  fBinningMode = SInt32(mode);
  static const double kWidths[7] = {0, 1.0, 1.0 / 2, 1.0 / 3, 1.0 / 6, 1.0 / 12, 1.0 / 24};
  if (mode >= 1 && mode <= 6) {
    fBandWidth = kWidths[mode];
    fBanded = 1;
  } else if (mode == 7) {
    fBanded = 0;
  }
}

// Tells the data client which channels to deliver: channels 1 and 2 give the mask 3, or 1 while
// the second is not analysed. The client is refreshed only once curves exist.
void KDXSpectralPanelBase::UpdateChannelMask() {
  UInt32 mask = ChannelBit(fChannel1);
  if (fSecondChannelAnalysed) mask |= ChannelBit(fChannel2);
  if (fDataClient != nullptr) {
    fDataClient->SetMask(mask);
    if (fZororida1 != nullptr || fZororida2 != nullptr) fDataClient->RefreshClient();
  }
  if (fRack != nullptr) fRack->PanelChanged(this);
  fChanged = 1;
}

// Switches the second trace to another channel. One beyond the analyser's channel count, say 3 of
// 2, is still stored, but its analysis goes off and it drops out of the mask.
void KDXSpectralPanelBase::SetSumChannel(long ch) {
  if (ch == fChannel2) return;
  if (gAudioInterface != nullptr) {
    if (ch > gAudioInterface->QueryNumAnalyzerChannels()) {
      const bool was = fSecondChannelAnalysed != 0;
      fSecondChannelAnalysed = 0;
      if (was) UpdateChannelMask();
    } else {
      const bool was = fSecondChannelAnalysed != 0;
      fSecondChannelAnalysed = 1;
      if (!was) UpdateChannelMask();
    }
    fSecondChannelGain = 1.0f;
  }
  fChannel2 = SInt32(ch);
  // The calls above run while fChannel2 still holds the old channel; this one, after the
  // assignment, sends the final mask.
  UpdateChannelMask();
}

float KDXSpectralPanelBase::QueryHertzPerBin() const {
  return gAudioInterface != nullptr ? gAudioInterface->QueryInputSampleRate() : 0.0f;
}

// Passes ownership of a snapshot curve to the caller. Emptying the slot keeps FreeSnapshot from
// deleting it, and a second call for the same curve returns null.
float* KDXSpectralPanelBase::Hand(Snap which) {
  float* p = fSnapshot[which];
  fSnapshot[which] = nullptr;
  return p;
}

// Takes a value only if its size is exactly n; otherwise out is left alone. Copying bytes avoids
// assumptions about the alignment of t.value.
bool KDXSpectralPanelBase::ValueOf(const KDXParameterInfoTuple& t, void* out, size_t n) {
  if (t.size != n || t.value == nullptr) return false;
  std::memcpy(out, t.value, n);
  return true;
}

// ---- curves

void KDXSpectralPanelBase::SetAnalysisLength(long n) {
  // A new length discards all accumulated curves. With n = 1024 there are 512 bins: 1024 floats
  // for each zororida array, 512 for each average and peak. An n below 2 leaves every pointer
  // null.
  for (float** p : {&fZororida1, &fZororida2, &fSumZororida, &fAverage1, &fAverage2, &fPeak1, &fPeak2}) {
    delete[] *p;
    *p = nullptr;
  }
  fN = n >= 2 ? SInt32(n) : 0;
  const long bins = fN / 2;
  fZororida1 = NewZeroed(2 * bins);
  fZororida2 = NewZeroed(2 * bins);
  fSumZororida = NewZeroed(2 * bins);
  fAverage1 = NewZeroed(bins);
  fAverage2 = NewZeroed(bins);
  fPeak1 = NewZeroed(bins);
  fPeak2 = NewZeroed(bins);
  // The display range keeps its decibels against the new reference.
  const double old = fPowerReference;
  fPowerReference = fN > 0 ? double(KDXFullScaleSinePower(fN / 2)) : 1.0;
  // Scaling by the ratio of the references keeps the levels: if the reference goes from 1 to 4, a
  // maximum of 10 becomes 40, still 10 dB above it.
  fMxNp *= fPowerReference / old;
  fMnNp *= fPowerReference / old;
  fChanged = 1;
}

// Takes one frame: count spectra of n floats, the first for trace 1, the second for trace 2. A
// frame without a first spectrum is ignored.
void KDXSpectralPanelBase::AccumulateSpectra(float* const* spectra, long count, long n) {
  if (spectra == nullptr || count < 1 || spectra[0] == nullptr || n < 2) return;
  if (n != fN || fZororida1 == nullptr) SetAnalysisLength(n);
  if (fZororida1 == nullptr || fAverage1 == nullptr || fPeak1 == nullptr) return;
  const long bins = fN / 2;
  // A bin's complex value in the packed layout (the Nyquist term aside).
  auto re = [](const float* s, long i) { return i == 0 ? s[0] : s[2 * i]; };
  auto im = [](const float* s, long i) { return i == 0 ? 0.0f : s[2 * i + 1]; };
  const float* one = spectra[0];
  // Without a second spectrum, or while that channel is not analysed, the second trace's curves
  // keep their last values.
  const float* two = count > 1 && fSecondChannelAnalysed ? spectra[1] : nullptr;
  for (long i = 0; i < bins; ++i) {
    const float r1 = re(one, i), i1 = im(one, i);
    fZororida1[2 * i] = r1 * r1 + i1 * i1;
    fZororida1[2 * i + 1] = std::atan2(i1, r1);
    if (two == nullptr) continue;
    const float r2 = re(two, i), i2 = im(two, i);
    fZororida2[2 * i] = (r2 * r2 + i2 * i2) * fSecondChannelGain;
    fZororida2[2 * i + 1] = std::atan2(i2, r2);
    const float sr = r1 + r2, si = i1 + i2;
    float sum;
    // For two equal bins of 1 + 0i and gain 1, mode 2 gives 4, mode 3 gives 2, and modes 4 and 5
    // give 1; other modes repeat the second channel's power.
    switch (fSumMode) {
      case 2: sum = sr * sr + si * si; break;
      case 3: sum = (sr * sr + si * si) * 0.5f; break;         // -3 dB
      case 4: sum = std::fabs(r1 * r2 + i1 * i2); break;        // cross power
      case 5: sum = std::sqrt(fZororida1[2 * i] * fZororida2[2 * i]); break;
      default: sum = fZororida2[2 * i]; break;
    }
    fSumZororida[2 * i] = sum;
    fSumZororida[2 * i + 1] = std::atan2(si, sr);
  }
  const float alpha = float(fAlpha);
  auto accumulate = [&](const float* zororida, float* average, float* peak) {
    for (long i = 0; i < bins; ++i) {
      const float p = zororida[2 * i];
      // The sum is not weighted by 1 - alpha here; CurvePower does that on reading. With alpha 0.9
      // a steady power of 2 climbs towards 20, which is read as 0.1 * 20 = 2. In logarithmic mode
      // the decades are summed instead.
      average[i] = alpha * average[i] + (fLinearAveraging ? p : std::log10(std::max(p, kSmallestPower)));
      // Peaks only rise; they return to 0 when SetAnalysisLength builds new arrays.
      peak[i] = std::max(peak[i], p);
    }
  };
  accumulate(fZororida1, fAverage1, fPeak1);
  if (two != nullptr) accumulate(SecondTraceSource(), fAverage2, fPeak2);
  fChanged = 1;
}

// Modes 0 and 1 show the second channel itself, higher modes the combination. Averages, peaks and
// the instantaneous curve of trace 2 all take their source from here.
const float* KDXSpectralPanelBase::SecondTraceSource() const { return fSumMode > 1 ? fSumZororida : fZororida2; }

// ---- snapshots

bool KDXSpectralPanelBase::BuildSnapshot(KDXString& first, KDXString& label) {
  // Names the traces and fills a fresh set of curves. It succeeds completely or leaves no curves
  // at all, so callers go on only after true.
  first = GetChannelName(fChannel1);
  const KDXString second(GetChannelName(fChannel2));
  label = "    ";
  switch (fSumMode) {
    case 0: label = "n/c"; break;
    case 1: label = second; break;
    case 2: label = first + "+" + second; break;
    case 3: label = first + "+" + second + "-3dB"; break;
    case 4: label = first + "*" + second; break;
    case 5: label = KDXString("sqrt(") + first + "*" + second + ")"; break;
    default: break;
  }
  FreeSnapshot();
  const long bins = fN / 2;
  for (float*& p : fSnapshot) {
    // At least one float is allocated, so that a panel without bins still gets curves that are not
    // null.
    p = new (std::nothrow) float[size_t(bins > 0 ? bins : 1)];
    if (p == nullptr) {
      KDXMessageDialog message(kKDXOutOfMemoryDialog, 1, 0);
      FreeSnapshot();
      return false;
    }
    std::fill(p, p + bins, 0.0f);
  }
  // The second instantaneous curve stays at zero here, because the panel picks its source and
  // passes it to FillInstantaneous2.
  for (Snap which : {kAverage1, kAverage2, kPeak1, kPeak2, kInstantaneous1})
    for (long i = 0; i < bins; ++i) fSnapshot[which][i] = CurvePower(which, i);
  return true;
}

// Gives a curve's power at a bin, or 0 for a bin out of range or a missing array. A logarithmic
// average is turned back into power: with fAlpha 0.9 a steady 0.01 accumulates to -20, and 10 to
// the power 0.1 * -20 is 0.01 again.
float KDXSpectralPanelBase::CurvePower(Snap which, long bin) const {
  if (bin < 0 || bin >= fN / 2) return 0.0f;
  const float g = float(1.0 - fAlpha);
  auto average = [&](const float* a) {
    if (a == nullptr) return 0.0f;
    return fLinearAveraging ? g * a[bin] : std::pow(10.0f, g * a[bin]);
  };
  // Stride 2 picks the powers out of the power and phase pairs; stride 1 reads the peaks.
  auto at = [&](const float* a, long stride) { return a != nullptr ? a[stride * bin] : 0.0f; };
  switch (which) {
    case kInstantaneous1: return at(fZororida1, 2);
    case kInstantaneous2: return at(SecondTraceSource(), 2);
    case kAverage1: return average(fAverage1);
    case kAverage2: return average(fAverage2);
    case kPeak1: return at(fPeak1, 1);
    case kPeak2: return at(fPeak2, 1);
  }
  return 0.0f;
}

// Returns whether the code is known, not whether the value was taken: a known code with a wrong
// size gives true and changes nothing. markChanged affects only the display range and scale
// fields.
bool KDXSpectralPanelBase::ApplyCommonParameter(const KDXParameterInfoTuple& t, bool markChanged,
                                                double referenceFactor) {
  SInt32 word = 0;
  SInt16 half = 0;
  double value = 0;
  RGBColor color;
  auto colour = [&](Show which) {
    if (ValueOf(t, &color, 6)) fColors[which] = color;
  };
  auto display = [&](double& field) {
    if (!ValueOf(t, &value, 8)) return;
    field = value;
    if (markChanged) fChanged = 1;
  };
  auto show = [&](Show which) {
    if (ValueOf(t, &word, 4)) fShow[which] = word;
  };
  switch (t.code) {
    case 'aPPM': if (ValueOf(t, &word, 4)) fLinearAveraging = word; break;
    case 'agc1': colour(kShowAverage1); break;
    case 'agc2': colour(kShowAverage2); break;
    case 'mxc1': colour(kShowPeak1); break;
    case 'mxc2': colour(kShowPeak2); break;
    case 'nwc1': colour(kShowNow1); break;
    case 'nwc2': colour(kShowNow2); break;
    case 'avgR': if (ValueOf(t, &value, 8)) fAlpha = value; break;
    case 'fscf': display(fFscf); break;
    case 'mxNf': display(fMxNf); break;
    case 'mnNf': display(fMnNf); break;
    case 'mnNp': display(fMnNp); break;
    case 'pscf': display(fPscf); break;
    case 'mxNp': {
      if (!ValueOf(t, &value, 8)) break;
      // Snapped to a whole decibel of the reference. A value with no
      // decibels (0, below, not a number) is not taken.
      const double reference = referenceFactor * fPowerReference;
      const double ratio = value / reference;
      if (!(ratio > 0) || !std::isfinite(ratio)) break;
      // d is in tenths of the rounded decibels: with a reference of 1, a value of 3 is 4.77 dB,
      // rounds to 5, and d = 0.5 gives about 3.16.
      const double d = std::round(10.0 * std::log10(ratio)) / 10.0;
      fMxNp = referenceFactor * fPowerReference * std::pow(10.0, d);
      if (markChanged) fChanged = 1;
      break;
    }
    case 'octM': if (ValueOf(t, &word, 4)) SetBinningMode(word); break;
    case 'pink':
      if (ValueOf(t, &word, 4)) {
        fPink = word;
        // This flags the underlays, not fChanged, whatever markChanged says.
        fUnderlaysChanged = 1;
      }
      break;
    case 'sa2M': if (ValueOf(t, &half, 2)) fSumMode = half; break;
    case 'shM1': show(kShowPeak1); break;
    case 'shN1': show(kShowNow1); break;
    case 'shA1': show(kShowAverage1); break;
    case 'shM2': show(kShowPeak2); break;
    case 'shN2': show(kShowNow2); break;
    case 'shA2': show(kShowAverage2); break;
    case 'uphU': if (ValueOf(t, &word, 4)) fUphU = word; break;
    default: return false;
  }
  return true;
}

// Copies the powers of a power and phase array and skips the phases. It needs the curves from
// BuildSnapshot and does nothing without them or without a source.
void KDXSpectralPanelBase::FillInstantaneous2(const float* source) {
  if (source == nullptr || fSnapshot[kInstantaneous2] == nullptr) return;
  for (long i = 0; i < fN / 2; ++i) fSnapshot[kInstantaneous2][i] = source[2 * i];
}

void KDXSpectralPanelBase::OfferSnapshot(const KDXString& first, const KDXString& label) {
  if (gSpecSnapshotDialogProc == nullptr) return;
  const bool second = fSumMode != 0;
  // Must run between BuildSnapshot and FreeSnapshot, since the dialog asks this panel for its
  // curves. The boxes start as the visible curves do, in the order now, average, peak; mode 0
  // starts the second trace's boxes off.
  gSpecSnapshotDialogProc(this, first, label, fShow[kShowNow1], fShow[kShowAverage1], fShow[kShowPeak1],
                          second ? fShow[kShowNow2] : 0, second ? fShow[kShowAverage2] : 0,
                          second ? fShow[kShowPeak2] : 0);
}

// Clearing the slots allows repeated calls, and BuildSnapshot relies on this to drop an earlier
// set before allocating.
void KDXSpectralPanelBase::FreeSnapshot() {
  for (float*& p : fSnapshot) {
    delete[] p;
    p = nullptr;
  }
}

// Returns whether the key was used. Either case of the letter works, but with Command held, or for
// a panel of another kind, the key is left to the caller.
bool KDXPanelSnapshotKey(KDXPanel* panel, long key, short modifiers) {
  auto* spectral = dynamic_cast<KDXSpectralPanelBase*>(panel);
  const char c = char(key & charCodeMask);
  if (spectral == nullptr || (modifiers & cmdKey) != 0 || (c != 's' && c != 'S')) return false;
  spectral->TakeSnapshot();
  return true;
}

bool KDXPanelContextClick(KDXPanel* panel, const KDXPoint& local) {
  auto* spectral = dynamic_cast<KDXSpectralPanelBase*>(panel);
  if (spectral == nullptr || !KDXIsContextClick()) return false;
  KDXMenu menu;
  menu.AddItem(1, KDXString("Take Snapshot\xE2\x80\xA6"), false);
  // The chosen item is in the upper 16 bits of the result: 0x00010000 means item 1.
  const short item = short(menu.Popup(local, 1) >> 16);
  if (item == 1) spectral->TakeSnapshot();
  // The click counts as handled even when nothing was chosen from the menu.
  return true;
}
