// One equaliser band and what turns it into a second-order section: the
// band record shared by the equaliser curves and the built-in equaliser
// plug-ins, the seven designers, and the complex response of a cascade of
// bands, or of the partner equaliser's sections, at a frequency. Plain
// functions over plain records; nothing is kept between calls. Main thread
// (the designers read the box library's current rate).
#pragma once

#include <cstdint>

class KDXAbstractHandleBasedArray;

// Band types. Stored as an unsigned 32-bit word: a type outside 0 to 6
// can reach a band from an unchecked value and keeps its coefficients.
enum KDXBandType : uint32_t {
  kKDXPeakingBand = 0,
  kKDXLowShelfBand = 1,
  kKDXHiShelfBand = 2,
  kKDXHiCutBand = 3,
  kKDXLowCutBand = 4,
  kKDXBandPassBand = 5,
  kKDXRIAADecodeBand = 6,
};

// The first five fields are the band's parameters, the rest the design's.
// Response: B(z) / A(z), B = sum of b_k z^-k for k < nb, A = 1 + sum of
// a_k z^-k for 1 <= k <= na.
struct KDXFilterBand {
  KDXBandType type;
  double frequency;  // Hz
  double gain;       // linear amplitude, 1.0 = 0 dB
  double bandwidth;  // octaves
  int32_t enable;    // non-zero: designed by its type; 0: the identity
  float sampleRate;  // Hz, written by the design before it computes
  int32_t na;        // denominator count
  int32_t nb;        // numerator count
  double a1, a2, a3;
  double b0, b1, b2;
};

struct KDXComplex {
  double re;
  double im;
};

// The bands of a curve: count elements of the array, each beginning with
// a KDXFilterBand (an element may carry more after it).
struct KDXFilterSet {
  int32_t count;
  KDXAbstractHandleBasedArray* bands;
};

// One second-order section of the partner equaliser, as its designer
// (plugins/BrisaFilterDesign.h) fills it and the curve reads it:
// (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), and the two-state
// realisation the DSP runs, x1' = A11 x1 + A12 x2 + B1 u,
// x2' = A21 x1 + A11 x2 + B2 u, y = C1 x1 + C2 x2 + D u.
struct coefficients {
  coefficients* next;  // the next section of the same band; null at the end
  double A21, A11, A12, B1, B2, C1, C2, D;
  double b0, b1, b2;
  double a1, a2;
  int32_t enable;  // in use by a band: part of the response
  int32_t index;   // the section's number, its position in its set
};
using BrisaSOS = coefficients;

struct BrisaFilterSet {
  int32_t count;
  int32_t ownsSections;
  BrisaSOS* sections;
};

// The current rate the box library reports for the first box, 44100 when
// it reports 0 (no box).
float GetSystemSampleRate();

// Writes the system sample rate into the band, then its coefficients: a
// disabled band becomes the identity (na 0, nb 1, b0 1, the rest 0), an
// enabled band of type 0 to 6 is designed by its type, an enabled band of
// another type keeps what it has.
void KDXStandardComputeFilterCoefficents(KDXFilterBand& band);

// Each designs the band at its own sample rate: na, nb and the six
// coefficients. Inputs are not checked (a frequency at or past half the
// rate gives what the formulas give).
void KDXStandardComputePeaking(KDXFilterBand& band);
// Designed at no more than 1000 Hz; unity gain at half the rate.
void KDXStandardComputeLowShelf(KDXFilterBand& band);
// The square root of the gain is limited to 1.995262315 (about +12 dB of
// boost); unity gain at 0 Hz.
void KDXStandardComputeHiShelf(KDXFilterBand& band);
void KDXStandardComputeHiCut(KDXFilterBand& band);   // second-order Butterworth low-pass
void KDXStandardComputeLowCut(KDXFilterBand& band);  // second-order Butterworth high-pass
// The edges f·2^-bw and f·2^bw, the upper one at most half the rate.
void KDXStandardComputeBandPass(KDXFilterBand& band);
// 3180, 318 and 75 µs; a gain of 10 at 0 Hz. Frequency, gain and bandwidth unused.
void KDXStandardComputeRIAADecode(KDXFilterBand& band);

// H at the normalised frequency f (Hz / sample rate): the product over the
// set's enabled bands in order; 1 when none is enabled. Returns H.
KDXComplex& KDXStandardComputeFilterTransfer(double f, KDXFilterSet* set, KDXComplex& H);
// |H| (the magnitude, not its square).
double KDXStandardComputeFilterPowerResponse(double f, KDXFilterSet* set);
// The same over the enabled sections of a partner set.
KDXComplex& KDXComputeBrisaFilterTransfer(double f, BrisaFilterSet* set, KDXComplex& H);
double KDXBrisaComputeFilterPowerResponse(double f, BrisaFilterSet* set);

// A set of count sections. With sections given the set points at them and
// does not own them; with null it owns count new disabled identity
// sections (b0 = D = 1, the rest 0) numbered by position. Out of memory
// is a fatal assertion.
BrisaFilterSet* NewBrisaFilterSet(long count, BrisaSOS* sections);
// Null is accepted; frees the sections when the set owns them, then the set.
void DeleteBrisaFilterSet(BrisaFilterSet* set);
