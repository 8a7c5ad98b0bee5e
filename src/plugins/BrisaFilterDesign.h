// The filter design of the partner equaliser: sixteen band types, each a
// designer that fills a band's second-order section records with direct-form
// coefficients and turns each into the two-state realisation the DSP runs;
// the elliptic prototype and band transforms behind the elliptic types, the
// elliptic functions they need, and the second-order designs. Plain
// functions over plain records. Not the section pool or the packets
// (BrisaEq.h). Main thread only: the design rate and the work buffers of
// the arithmetic-geometric mean are process-wide and unguarded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/KDXFilterBand.h"

// --- Rate ---------------------------------------------------------------

// The one design rate of every equaliser, 44100 at start. Every designer
// turns hertz into fractions of it.
extern double gcurrent_sample_rate;
void set_filter_coeff_sampling_rate(double rate);

// --- Bands --------------------------------------------------------------

// One band as the designers read it. The section list (first, next, ...)
// is the band's: a designer fills every record of it.
struct changeTarget {
  uint32_t type;          // index into gBrisaFilterTypeDescriptors
  int32_t sections;       // the number of sections the band wants
  float frequency;        // Hz
  float gain;             // dB
  float Q;                // the bandwidth in hertz is frequency / Q
  float stopBandRipple;   // dB
  float passBandRipple;   // dB
  uint32_t equalizer[3];  // the equaliser's own words; designers leave them
  int32_t enabled;        // 0: every section is a unity section
  coefficients* first;    // the band's first section, or null
};

// Designer results.
constexpr int32_t kBrisaDesignDone = 0;
// The prototype gave no sections, an array was missing, the notch's
// discriminant was negative, or the elliptic functions did not converge.
constexpr int32_t kBrisaDesignFailed = -1;
// A bandpass or bandstop band with fewer than two sections, or a
// "Parametric 2-4" band with none.
constexpr int32_t kBrisaTooFewSections = -826;
constexpr int32_t kBrisaNoNumerator = -810;  // the notch's arrays
constexpr int32_t kBrisaNoDenominator = -811;

// Fills every section of the band; on failure no record is touched.
typedef int32_t (*BrisaFilterDesigner)(changeTarget* band);

// The band controls a type uses, in the order of its flags.
enum BrisaFilterControl {
  kBrisaOrderControl = 0,  // the number of sections
  kBrisaFrequencyControl,
  kBrisaGainControl,
  kBrisaQControl,
  kBrisaStopBandControl,
  kBrisaPassBandControl,
  kBrisaControlCount
};

struct BrisaFilterTypeDescriptor {
  const char* name;
  uint8_t flags[kBrisaControlCount];  // 1: the type uses that control
  uint8_t spare[6];
  BrisaFilterDesigner designer;
  int32_t minSections;
  int32_t maxSections;
};

enum BrisaFilterType : uint32_t {
  kBrisaParametric1 = 0,
  kBrisaParametric2to4,
  kBrisaHiShelf1,
  kBrisaHiShelf2to4,
  kBrisaLoShelf1,
  kBrisaLoShelf2to4,
  kBrisaHipass,
  kBrisaLowpass,
  kBrisaNotch,
  kBrisaBandpass,
  kBrisaBandstop,
  kBrisaDeemphasis,
  kBrisaDeemphasisNoDC,
  kBrisaDCRemoval,
  kBrisaRIAAEncode,
  kBrisaRIAA,
};

constexpr uint32_t kNumberOfFilterTypes = 16;
// The most sections any type takes.
constexpr int32_t kBrisaMaxSectionsPerBand = 4;
extern const BrisaFilterTypeDescriptor gBrisaFilterTypeDescriptors[kNumberOfFilterTypes];

// The sixteen designers, in table order.
int32_t presSetCoefficients(changeTarget* band);
int32_t EPresSetCoefficients(changeTarget* band);
int32_t hiShelveSetCoefficients(changeTarget* band);
int32_t EHiShelveSetCoefficients(changeTarget* band);
int32_t loShelveSetCoefficients(changeTarget* band);
int32_t ELoShelveSetCoefficients(changeTarget* band);
int32_t hiPassSetCoefficients(changeTarget* band);
int32_t loPassSetCoefficients(changeTarget* band);
int32_t notchSetCoefficients(changeTarget* band);
int32_t bandPassSetCoefficients(changeTarget* band);
int32_t bandStopSetCoefficients(changeTarget* band);
int32_t deEmphSetCoefficients(changeTarget* band);
int32_t noDCDeEmphSetCoefficients(changeTarget* band);
int32_t noDCSetCoefficients(changeTarget* band);
int32_t RIAASetCoefficients(changeTarget* band);
int32_t deRIAASetCoefficients(changeTarget* band);

// --- Section lists ------------------------------------------------------

// A rows x columns array of elements: every row its own zero-filled block.
// Row k of a section list holds (c1, c2) of 1 + c1 z^-1 + c2 z^-2; a
// first-order section has c2 = 0. Two dimensions of at most 1024 each;
// null for anything else or when memory runs out. freeMatrix frees the rows
// and the table (null is accepted).
double** getMatrix(int32_t elementSize, int32_t dimensions, ...);
void freeMatrix(double** matrix);
void* getRow(size_t bytes);  // zero-filled, or null
void freeRow(void* row);

// --- Elliptic functions -------------------------------------------------

// The complete integral of the first kind for modulus k, by the polynomial
// of Abramowitz and Stegun 17.3.34 (within 2e-8).
double K(double k);
// The arithmetic-geometric mean from (1, b0, c0) into the work buffers: the
// number of steps N to convergence, 999 when 999 steps did not converge,
// -3700 when the buffers cannot be had.
int32_t agm(double b0, double c0);
// sn, cn, dn of u for modulus k by the descending method; 0, or -1 (the
// three NaN) when the mean fails.
int32_t ellip(double u, double k, double* sn, double* cn, double* dn);
// F(phi, sin alpha), the incomplete integral; NaN when the mean fails.
double ellipInteg(double phi, double alpha);
// +-F(atan |x|, m): positive for x > 0.
double asc(double m, double x);
// The complete integral K and the modulus k whose ratio K'/K is r, from
// the nome's theta series.
void ratio2K(double r, double* Kout, double* kout);
// The point w * sn(u1 + j u0) (p + jq) of the elliptic mapping; 0, or -1
// when the elliptic functions fail.
int32_t ellipXfm(double u0, double u1, double w, double k, double kp, double* p, double* q);

// --- Elliptic prototype and band transforms -----------------------------

// Gain h0 below the edge f (a fraction of the rate) and h1 above it; hp at
// the edge of the first band, hs at the edge of the second. order: the
// order, or 0 to have it chosen from ratio (the second edge over the first)
// and written back; ratio: written back as the second edge over f that the
// order reaches. gain: the overall gain. numerator, denominator: arrays of
// ceil(order / 2) rows, the caller's to free. Returns the number of rows,
// 0 when the requested response cannot be met or the design failed (no arrays).
int32_t ellipFilt(double h0, double hp, double hs, double h1, double f, int32_t* order, double* ratio, double* gain,
                  double*** numerator, double*** denominator);
// z^-1 -> (z^-1 + A) / (1 + A z^-1) on n row pairs, the rows kept monic and
// gain adjusted.
void xfm1(double** numerator, double** denominator, double* gain, int32_t n, double A);
// z^-1 -> z^-2: every row factored into two; rows (0, 0) dropped, the
// array with more drops padded with them. The new arrays replace the old
// ones (freed) and n becomes their row count. -1 (nothing changed) when
// memory runs out, else 0.
int32_t xfm2(double*** numerator, double*** denominator, int32_t* n);
// The A of xfm1 that moves f0 to f1.
double angle2A(double f0, double f1);
// The prototype's band edge that becomes a bandwidth bw (a fraction of the
// rate) after xfm1 with A.
double bw2Angle(double A, double bw);

// --- Second-order designs and realisations ------------------------------

// Peaking section at f with bandwidth bw (fractions of the rate), g in dB.
void presence(double f, double bw, double g, double* b0, double* b1, double* b2, double* a1, double* a2);
// Low shelf at f, g in dB (the high shelf is it at 0.5 - f with b1, a1 negated).
void shelve(double f, double g, double* b0, double* b1, double* b2, double* a1, double* a2);
// The ripple in dB of an elliptic shelf or parametric of gain g dB: flag 1
// for the pass band (signed as g), 0 for the stop band (signed against g).
void setRipple(double g, double ripple, double* out, int32_t flag);
double db2lin(double dB);
double powdi(double x, int32_t n);

// The direct form of the section into its realisation: complex poles,
// real poles, and the realisation of least noise (which hands real poles
// to formReal).
void formNormal(coefficients* section);
void formReal(coefficients* section);
void formMinimum(coefficients* section);
// Up to four times, while both |C| < 8: C doubled, B halved.
void adjustScaling(double* B1, double* B2, double* C1, double* C2);
