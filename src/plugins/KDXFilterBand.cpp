/*
 * Turns a band's parameters into digital filter coefficients and evaluates the product of many
 * such filters at one frequency. KDXStandardComputeFilterCoefficents stores the current sample
 * rate in the band, then hands it to the designer for its type, which reads that stored rate and
 * overwrites the coefficients. The transfer functions design nothing: they use the coefficients as
 * they stand, so a band has to be designed before its curve is computed. Partner sections follow a
 * separate path with the same arithmetic.
 */
#include "plugins/KDXFilterBand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "boxaccess/VXOSampleRate.h"
#include "framework/KDXDebug.h"
#include "framework/KDXHandleBasedArray.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.4142135623730951;
// The high shelf's boost stops here: sqrt(gain) of +12 dB.
constexpr double kHiShelfLimit = 1.995262315;
// The low shelf is designed at no higher corner.
constexpr double kLowShelfCorner = 1000.0;
// RIAA time constants in seconds.
constexpr double kRIAABass = 0.00318, kRIAATreble = 0.000075, kRIAATurnover = 0.000318;

void SetSecondOrder(KDXFilterBand& band, double b0, double b1, double b2, double a1, double a2) {
  band.na = 2;
  band.nb = 3;
  band.b0 = b0;
  band.b1 = b1;
  band.b2 = b2;
  band.a1 = a1;
  band.a2 = a2;
  band.a3 = 0.0;
}

// The shelves' pole and zero pairs: u and v are the distances of the two
// first-order roots from 1, turned by the two angles, the wider one on the
// side of the change (the zeros for a boost, the poles for a cut).
struct ShelfPairs {
  double zr, Z;   // zero pair: real part, squared radius
  double pr, a2;  // pole pair: real part, squared radius
};

ShelfPairs PlaceShelf(double r1, double r2, double phi, bool cut) {
  const double u = std::fabs(r1 - 1.0), v = std::fabs(r2 - 1.0);
  const double zeroAngle = cut ? 0.1 * phi : phi;
  const double poleAngle = cut ? phi : 0.1 * phi;
  ShelfPairs p;
  p.zr = 1.0 - u * std::cos(zeroAngle);
  const double zi = -u * std::sin(zeroAngle);
  p.Z = p.zr * p.zr + zi * zi;
  p.pr = 1.0 - v * std::cos(poleAngle);
  const double pi = -v * std::sin(poleAngle);
  p.a2 = p.pr * p.pr + pi * pi;
  return p;
}

// A running product of complex factors.
struct Accumulator {
  double re = 1.0, im = 0.0;
  void Times(double r, double i) {
    const double nr = re * r - im * i;
    im = re * i + im * r;
    re = nr;
  }
};

// E_k for k = 0 to 3.
struct Powers {
  double c[4], s[4];
  explicit Powers(double f) {
    for (int k = 0; k < 4; k++) {
      // f is in cycles per sample: at f = 0.25, E_1 is (0, -1) and E_2 is (-1, 0), up to rounding.
      // One table serves all the bands of a response.
      c[k] = std::cos(-2.0 * kPi * k * f);
      s[k] = std::sin(-2.0 * kPi * k * f);
    }
  }
};

void Divide(const Accumulator& n, const Accumulator& d, KDXComplex& H) {
  const double m = d.re * d.re + d.im * d.im;
  H.re = (n.re * d.re + n.im * d.im) / m;
  H.im = (n.im * d.re - n.re * d.im) / m;
}

}  // namespace

float GetSystemSampleRate() {
  const double rate = VXOGetCurrentSampleRate();
  return rate == 0.0 ? 44100.0f : float(rate);
}

void KDXStandardComputeFilterCoefficents(KDXFilterBand& band) {
  // Must come before the switch, because the designers take the rate from the band. It is also
  // written for disabled bands and unknown types.
  band.sampleRate = GetSystemSampleRate();
  if (band.enable == 0) {
    band.na = 0;
    band.nb = 1;
    band.a1 = band.a2 = band.a3 = 0.0;
    band.b0 = 1.0;
    band.b1 = band.b2 = 0.0;
    return;
  }
  switch (band.type) {
    case kKDXPeakingBand: KDXStandardComputePeaking(band); break;
    case kKDXLowShelfBand: KDXStandardComputeLowShelf(band); break;
    case kKDXHiShelfBand: KDXStandardComputeHiShelf(band); break;
    case kKDXHiCutBand: KDXStandardComputeHiCut(band); break;
    case kKDXLowCutBand: KDXStandardComputeLowCut(band); break;
    case kKDXBandPassBand: KDXStandardComputeBandPass(band); break;
    case kKDXRIAADecodeBand: KDXStandardComputeRIAADecode(band); break;
    default: break;  // unknown: keeps its coefficients
  }
}

void KDXStandardComputePeaking(KDXFilterBand& band) {
  const double g = band.gain, fs = band.sampleRate;
  // Chosen so that (s + 1/6) / (7/6 - s) equals g, which makes the gain at the centre frequency g.
  // A gain of 1 gives s = 0.5, and 1/g gives 1 - s, so a cut is the inverse of the equal boost.
  const double s = (7.0 * g - 1.0) / (6.0 * (g + 1.0));
  const double w = 2.0 * kPi * band.frequency / fs;
  const double P = std::pow(2.0, band.bandwidth);
  // The bracket is 1/Q for a width in octaves: one octave gives 1.414 - 0.707 = 0.707, so alpha is
  // about 0.354 sin(w).
  const double alpha = std::sin(w) * (std::sqrt(P) - 1.0 / std::sqrt(P)) / 2.0;
  const double beta = ((1.0 - alpha) / 2.0) / (1.0 + alpha);
  const double x1 = (1.0 - s) * (0.5 - beta);
  const double x2 = s * (0.5 - beta);
  // Scales the denominator so that its leading coefficient is 1, which the stored form takes for
  // granted.
  const double gamma = 0.5 / (x1 + 1.0 / 6.0);
  const double a1 = -std::cos(w) * (beta + 0.5) * gamma * 4.0 / 6.0;
  const double a2 = (4.0 * beta / 6.0 - 2.0 * x1) * gamma;
  // 2 (x2 + 1/6) gamma, written as a ratio so that a unity band (x1 = x2)
  // gets b0 = 1 exactly and so passes everything unchanged.
  const double b0 = (x2 + 1.0 / 6.0) / (x1 + 1.0 / 6.0);
  const double b2 = (4.0 * beta / 6.0 - 2.0 * x2) * gamma;
  SetSecondOrder(band, b0, a1, b2, a1, a2);
}

void KDXStandardComputeHiShelf(KDXFilterBand& band) {
  const double g = band.gain, fs = band.sampleRate;
  // Two roots share the shelf's decibels equally, so each is placed for the square root of the
  // gain.
  const double A = std::min(std::sqrt(g), kHiShelfLimit);
  const double s = (7.0 * A - 1.0) / (6.0 * (A + 1.0));
  const double theta = kPi * band.frequency / (2.0 * fs);
  const double p = (theta + 0.5) / 6.0;
  const double m = (theta - 0.5) / 6.0;
  const double q = (1.0 - s) / 2.0 + p;
  const double r1 = -(m - s / 2.0) / (p + s / 2.0);
  const double r2 = -(m - (1.0 - s) / 2.0) / q;
  // The angle follows the unlimited gain.
  const double phi = (2.5 - band.bandwidth) * (kPi * std::sqrt(std::fabs(std::log10(g) / 0.8)) / 3.0) / 2.4;
  // phi shrinks as the bandwidth grows: a gain of 6.31 (16 dB) gives 60 degrees at a bandwidth of
  // 0.1, 30 at 1.3 and none at 2.5. At unity gain phi is 0 and r1 equals r2, so zeros and poles
  // coincide and the shelf is flat.
  const ShelfPairs x = PlaceShelf(r1, r2, phi, A < 1.0);
  // Unity gain at 0 Hz.
  const double k = (1.0 - 2.0 * x.pr + x.a2) / (1.0 - 2.0 * x.zr + x.Z);
  SetSecondOrder(band, k, -2.0 * x.zr * k, x.Z * k, -2.0 * x.pr, x.a2);
}

void KDXStandardComputeLowShelf(KDXFilterBand& band) {
  const double g = band.gain, fs = band.sampleRate;
  const double A = std::sqrt(g);
  const double fc = std::min(band.frequency, kLowShelfCorner);
  const double s = (7.0 * A - 1.0) / (6.0 * (A + 1.0));
  const double theta = kPi * fc / (2.0 * fs);
  // c / h equals A, so a boost puts the zeros farther from 1 than the poles and a cut does the
  // reverse.
  const double h = (7.0 / 6.0 - s) * theta;
  const double c = (s + 1.0 / 6.0) * theta;
  const double q = h + 1.0 / 12.0;
  const double r1 = -(c - 1.0 / 12.0) / (c + 1.0 / 12.0);
  const double r2 = -(h - 1.0 / 12.0) / q;
  // The extra factor narrows the angle as the corner rises, down to 0.5 at 1000 Hz; the limit on
  // fc keeps it from falling further.
  const double phi = (2.5 - band.bandwidth) *
                     (kPi * ((1000.0 - fc / 2.0) / 1000.0) * std::sqrt(std::fabs(std::log10(g) / 0.8)) / 3.0) / 2.4;
  const ShelfPairs x = PlaceShelf(r1, r2, phi, A < 1.0);
  // Unity gain at half the rate.
  const double k = (1.0 + 2.0 * x.pr + x.a2) / (1.0 + 2.0 * x.zr + x.Z);
  SetSecondOrder(band, k, -2.0 * x.zr * k, x.Z * k, -2.0 * x.pr, x.a2);
}

void KDXStandardComputeHiCut(KDXFilterBand& band) {
  // Prewarps the corner for the bilinear transform, so it lands on the requested frequency. At a
  // quarter of the rate c is 1, k 0.293, a1 0 and a2 0.172; the numerator sum 1.172 then equals 1
  // + a1 + a2, which is unity gain at 0 Hz.
  const double c = 1.0 / std::tan(kPi * band.frequency / band.sampleRate);
  const double d = c * kSqrt2;
  const double k = 1.0 / (1.0 + d + c * c);
  SetSecondOrder(band, k, 2.0 * k, k, (2.0 - 2.0 * c * c) * k, (1.0 - d + c * c) * k);
}

void KDXStandardComputeLowCut(KDXFilterBand& band) {
  const double c = 1.0 / std::tan(kPi * band.frequency / band.sampleRate);
  const double d = c * kSqrt2;
  const double k = 1.0 / (1.0 + d + c * c);
  // The poles are those of the high cut at the same frequency. The numerator is c2k times 1, -2,
  // 1, which sums to zero and so blocks 0 Hz.
  const double c2k = c * c * k;
  SetSecondOrder(band, c2k, -2.0 * c2k, c2k, (2.0 - 2.0 * c * c) * k, (1.0 - d + c * c) * k);
}

void KDXStandardComputeBandPass(KDXFilterBand& band) {
  const double fs = band.sampleRate;
  const double x = band.frequency / fs;
  const double lo = std::max(0.0, x * std::pow(2.0, -band.bandwidth));
  const double hi = std::min(0.5, x * std::pow(2.0, band.bandwidth));
  // With hi held at 0.5 the tangent is huge but still finite, because kPi is slightly below the
  // true value, and the ratios over D stay finite.
  const double wh = std::tan(kPi * hi) * fs;
  const double wl = std::tan(kPi * lo) * fs;
  const double W = (wh - wl) * fs;
  const double D = fs * fs + W + wh * wl;
  SetSecondOrder(band, W / D, 0.0, -W / D, 2.0 * (wh * wl - fs * fs) / D, (D - 2.0 * W) / D);
}

void KDXStandardComputeRIAADecode(KDXFilterBand& band) {
  const double fs = band.sampleRate;
  const double p1 = std::exp(-1.0 / (fs * kRIAABass));
  const double p2 = std::exp(-1.0 / (fs * kRIAATreble));
  const double z = std::exp(-1.0 / (fs * kRIAATurnover));
  // At z = 1 the filter without G gives (1 - z) / ((1 - p1)(1 - p2)), so G is the inverse of that
  // times 10. At 44100 Hz p1 is about 0.993, p2 0.739 and z 0.931.
  const double G = 10.0 * (1.0 - p1) * (1.0 - p2) / (1.0 - z);
  band.na = 2;
  band.nb = 2;
  band.b0 = G;
  band.b1 = -G * z;
  band.b2 = 0.0;
  band.a1 = -(p1 + p2);
  band.a2 = p1 * p2;
  band.a3 = 0.0;
}

KDXComplex& KDXStandardComputeFilterTransfer(double f, KDXFilterSet* set, KDXComplex& H) {
  const Powers E(f);
  Accumulator N, D;
  // When one of these tests fails, both products are still 1 and H comes out as 1.
  if (set != nullptr && set->bands != nullptr && set->count > 0) {
    KDXAbstractHandleBasedArray& array = *set->bands;
    const UInt32 size = array.QueryElementSize();
    if (size >= sizeof(KDXFilterBand)) {
      // An element may be larger than the band that begins it.
      std::vector<unsigned char> element(size);
      // The smaller count wins, so a set that claims more bands than the array holds stops at the
      // array's end.
      const UInt32 count = std::min(UInt32(set->count), array.QueryElementCount());
      for (UInt32 i = 0; i < count; i++) {
        array._GetElement(i, element.data());
        KDXFilterBand band;
        std::copy_n(element.data(), sizeof band, reinterpret_cast<unsigned char*>(&band));
        if (band.enable == 0) continue;
        const double b[3] = {band.b0, band.b1, band.b2};
        const double a[3] = {band.a1, band.a2, band.a3};
        // Counts past the three stored coefficients of each side read no further.
        const int nb = std::clamp(band.nb, 0, 3), na = std::clamp(band.na, 0, 3);
        // The denominator starts at 1 for its unstored leading term, which is why its loop begins
        // at k = 1 and reads a[k - 1].
        double nr = 0.0, ni = 0.0, dr = 1.0, di = 0.0;
        for (int k = 0; k < nb; k++) {
          nr += b[k] * E.c[k];
          ni += b[k] * E.s[k];
        }
        for (int k = 1; k <= na; k++) {
          dr += a[k - 1] * E.c[k];
          di += a[k - 1] * E.s[k];
        }
        N.Times(nr, ni);
        D.Times(dr, di);
      }
    }
  }
  Divide(N, D, H);
  return H;
}

double KDXStandardComputeFilterPowerResponse(double f, KDXFilterSet* set) {
  KDXComplex H;
  KDXStandardComputeFilterTransfer(f, set, H);
  return std::hypot(H.re, H.im);
}

KDXComplex& KDXComputeBrisaFilterTransfer(double f, BrisaFilterSet* set, KDXComplex& H) {
  const Powers E(f);
  Accumulator N, D;
  if (set != nullptr && set->sections != nullptr) {
    for (int32_t i = 0; i < set->count; i++) {
      const BrisaSOS& s = set->sections[i];
      if (s.enable == 0) continue;
      N.Times(s.b0 + s.b1 * E.c[1] + s.b2 * E.c[2], s.b1 * E.s[1] + s.b2 * E.s[2]);
      D.Times(1.0 + s.a1 * E.c[1] + s.a2 * E.c[2], s.a1 * E.s[1] + s.a2 * E.s[2]);
    }
  }
  Divide(N, D, H);
  return H;
}

double KDXBrisaComputeFilterPowerResponse(double f, BrisaFilterSet* set) {
  KDXComplex H;
  KDXComputeBrisaFilterTransfer(f, set, H);
  return std::hypot(H.re, H.im);
}

BrisaFilterSet* NewBrisaFilterSet(long count, BrisaSOS* sections) {
  // The count is stored in 32 bits: negative values become 0 and larger ones the maximum.
  const long n = std::clamp(count, 0L, long(std::numeric_limits<int32_t>::max()));
  BrisaFilterSet* fs = new (std::nothrow) BrisaFilterSet{int32_t(n), 0, sections};
  if (fs != nullptr && sections == nullptr) {
    fs->sections = new (std::nothrow) BrisaSOS[size_t(n)]();
    if (fs->sections == nullptr) {
      // Freed and set to null so that the one assertion below covers both allocations.
      delete fs;
      fs = nullptr;
    } else {
      fs->ownsSections = 1;
      for (long i = 0; i < n; i++) {
        fs->sections[i].b0 = 1.0;  // a disabled identity section
        fs->sections[i].D = 1.0;
        fs->sections[i].index = int32_t(i);
      }
    }
  }
  KDXAssertText(fs != nullptr, "fs != NULL", "Out of memory for a filter set");
  return fs;
}

void DeleteBrisaFilterSet(BrisaFilterSet* set) {
  if (set == nullptr) return;
  if (set->ownsSections != 0) delete[] set->sections;
  delete set;
}
