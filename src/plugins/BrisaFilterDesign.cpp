#include "plugins/BrisaFilterDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

double gcurrent_sample_rate = 44100.0;

void set_filter_coeff_sampling_rate(double rate) { gcurrent_sample_rate = rate; }

namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this a coefficient difference counts as zero.
constexpr double kTiny = 1.65436e-24;
constexpr double kSqrt2 = 1.41421356237;

// --- Sections -----------------------------------------------------------

int32_t CountSections(const changeTarget* band) {
  int32_t n = 0;
  for (const coefficients* s = band->first; s != nullptr; s = s->next) n++;
  return n;
}

// Passes the signal unchanged: D = b0 = 1, no states.
void SetUnity(coefficients* s) {
  s->A21 = s->A11 = s->A12 = s->B1 = s->B2 = s->C1 = s->C2 = 0.0;
  s->D = 1.0;
  s->b0 = 1.0;
  s->b1 = s->b2 = s->a1 = s->a2 = 0.0;
}

int32_t UnityBand(changeTarget* band) {
  for (coefficients* s = band->first; s != nullptr; s = s->next) SetUnity(s);
  return kBrisaDesignDone;
}

// One designed section into the first record, the rest unity.
void SetFirstSection(changeTarget* band, double b0, double b1, double b2, double a1, double a2,
                     void (*form)(coefficients*)) {
  coefficients* s = band->first;
  if (s == nullptr) return;
  s->b0 = b0;
  s->b1 = b1;
  s->b2 = b2;
  s->a1 = a1;
  s->a2 = a2;
  form(s);
  for (s = s->next; s != nullptr; s = s->next) SetUnity(s);
}

double NormalisedFrequency(const changeTarget* band) { return double(band->frequency) / gcurrent_sample_rate; }
double NormalisedBandwidth(const changeTarget* band) {
  return (double(band->frequency) / double(band->Q)) / gcurrent_sample_rate;
}

// --- Matrices -----------------------------------------------------------

constexpr int32_t kMaxDimension = 1024;

// Stored just before the row table so that freeMatrix knows the rows.
struct MatrixHeader {
  int32_t rows;
  int32_t columns;
  int32_t elementSize;
  int32_t spare;
};

// --- Arithmetic-geometric mean ------------------------------------------

constexpr int32_t kMeanSteps = 1000;
constexpr int32_t kNoConvergence = 999;
constexpr int32_t kNoBuffers = -3700;
double* gMeanA = nullptr;
double* gMeanB = nullptr;
double* gMeanC = nullptr;

bool MeanBuffers() {
  if (gMeanA == nullptr) gMeanA = new (std::nothrow) double[kMeanSteps];
  if (gMeanB == nullptr) gMeanB = new (std::nothrow) double[kMeanSteps];
  if (gMeanC == nullptr) gMeanC = new (std::nothrow) double[kMeanSteps];
  return gMeanA != nullptr && gMeanB != nullptr && gMeanC != nullptr;
}

// A usable step count of agm: anything else leaves nothing to read.
bool Converged(int32_t steps) { return steps >= 1 && steps < kNoConvergence; }

// (c1, c2) of the row of the point p + jq mapped by z = (1 + s) / (1 - s).
void RowOfPoint(double p, double q, double* row) {
  const double D = (p - 1.0) * (p - 1.0) + q * q;
  const double re = -(p * p + q * q - 1.0) / D;
  const double im = 2.0 * q / D;
  row[0] = -2.0 * re;
  row[1] = re * re + im * im;
}

// |1 + c1 e^-jθ + c2 e^-2jθ|².
double RowPower(const double* row, double theta) {
  const double re = 1.0 + row[0] * std::cos(theta) + row[1] * std::cos(2.0 * theta);
  const double im = -row[0] * std::sin(theta) - row[1] * std::sin(2.0 * theta);
  return re * re + im * im;
}

// --- Elliptic designers -------------------------------------------------

struct EllipticSpec {
  double h0, hp, hs, h1;
  double edge;
  int32_t order;
  bool flip;           // c1 of every prototype row negated (z -> -z)
  bool bandTransform;  // then xfm2 and xfm1 with A
  double A;
};

int32_t DesignElliptic(changeTarget* band, const EllipticSpec& e, int32_t sections) {
  int32_t order = e.order;
  double ratio = 0.0, gain = 1.0;
  double** num = nullptr;
  double** den = nullptr;
  int32_t m = ellipFilt(e.h0, e.hp, e.hs, e.h1, e.edge, &order, &ratio, &gain, &num, &den);
  if (m <= 0 || num == nullptr || den == nullptr) {
    freeMatrix(num);
    freeMatrix(den);
    return kBrisaDesignFailed;
  }
  if (e.flip) {
    for (int32_t i = 0; i < m; i++) {
      num[i][0] = -num[i][0];
      den[i][0] = -den[i][0];
    }
  }
  if (e.bandTransform) {
    if (xfm2(&num, &den, &m) != 0) {
      freeMatrix(num);
      freeMatrix(den);
      return kBrisaDesignFailed;
    }
    xfm1(num, den, &gain, m, e.A);
  }
  // A design of more sections than the band holds would lose some.
  if (m <= 0 || m > sections) {
    freeMatrix(num);
    freeMatrix(den);
    return kBrisaDesignFailed;
  }
  const double share = std::pow(gain, 1.0 / m);
  int32_t i = 0;
  for (coefficients* s = band->first; s != nullptr; s = s->next, i++) {
    if (i >= m) {
      SetUnity(s);
      continue;
    }
    s->b0 = share;
    s->b1 = share * num[i][0];
    s->b2 = share * num[i][1];
    s->a1 = den[i][0];
    s->a2 = den[i][1];
    formNormal(s);
  }
  freeMatrix(num);
  freeMatrix(den);
  return kBrisaDesignDone;
}

// The pass-band and stop-band limits of the lowpass, highpass, bandpass
// and bandstop types: outside their ranges the defaults.
double PassBandRipple(const changeTarget* band) {
  const double r = band->passBandRipple;
  return r >= 0.1 && r <= 6.0 ? r : 0.1;
}
double StopBandRipple(const changeTarget* band) {
  const double r = band->stopBandRipple;
  return r >= 10.0 && r <= 120.0 ? r : 60.0;
}

EllipticSpec CutSpec(const changeTarget* band, double edge, int32_t order) {
  EllipticSpec e{};
  e.h0 = 1.0;
  e.hp = db2lin(-PassBandRipple(band));
  e.hs = db2lin(-StopBandRipple(band));
  e.h1 = 0.0;
  e.edge = edge;
  e.order = order;
  return e;
}

// The shelves and the parametric: unity below the edge, the gain above it.
EllipticSpec ShelfSpec(const changeTarget* band, double edge, int32_t order) {
  const double g = band->gain;
  double r1 = 0.0, r2 = 0.0;
  setRipple(g, band->passBandRipple, &r1, 1);
  setRipple(g, band->stopBandRipple, &r2, 0);
  EllipticSpec e{};
  e.h0 = 1.0;
  e.hp = std::pow(10.0, r1 / 20.0);
  e.hs = std::pow(10.0, (g + r2) / 20.0);
  e.h1 = std::pow(10.0, g / 20.0);
  e.edge = edge;
  e.order = order;
  return e;
}

// A and the prototype edge W of the band types.
void BandParameters(const changeTarget* band, double* A, double* W) {
  *A = angle2A(0.25, NormalisedFrequency(band));
  *W = bw2Angle(*A, NormalisedBandwidth(band));
}

// The fixed filters: one section, the same at every rate.
int32_t FixedFilter(changeTarget* band, double b0, double b1, double b2, double a1, double a2) {
  if (band->enabled == 0) return UnityBand(band);
  SetFirstSection(band, b0, b1, b2, a1, a2, formReal);
  return kBrisaDesignDone;
}

}  // namespace

// --- Matrices -----------------------------------------------------------

double** getMatrix(int32_t elementSize, int32_t dimensions, ...) {
  if (dimensions != 2 || elementSize <= 0) return nullptr;
  va_list sizes;
  va_start(sizes, dimensions);
  const int32_t rows = va_arg(sizes, int32_t);
  const int32_t columns = va_arg(sizes, int32_t);
  va_end(sizes);
  if (rows < 0 || columns < 1 || rows > kMaxDimension || columns > kMaxDimension) return nullptr;
  void* block = std::calloc(1, sizeof(MatrixHeader) + sizeof(double*) * size_t(rows));
  if (block == nullptr) return nullptr;
  auto* header = static_cast<MatrixHeader*>(block);
  header->rows = rows;
  header->columns = columns;
  header->elementSize = elementSize;
  auto** table = reinterpret_cast<double**>(header + 1);
  for (int32_t i = 0; i < rows; i++) {
    table[i] = static_cast<double*>(getRow(size_t(elementSize) * size_t(columns)));
    if (table[i] == nullptr) {
      freeMatrix(table);
      return nullptr;
    }
  }
  return table;
}

void freeMatrix(double** matrix) {
  if (matrix == nullptr) return;
  MatrixHeader* header = reinterpret_cast<MatrixHeader*>(matrix) - 1;
  for (int32_t i = 0; i < header->rows; i++) freeRow(matrix[i]);
  std::free(header);
}

void* getRow(size_t bytes) { return std::calloc(1, bytes > 0 ? bytes : 1); }

void freeRow(void* row) { std::free(row); }

// --- Elliptic functions -------------------------------------------------

double K(double k) {
  const double m1 = 1.0 - k * k;
  const double a =
      1.38629436112 + m1 * (0.09666344259 + m1 * (0.03590092383 + m1 * (0.03742563713 + m1 * 0.01451196212)));
  const double b = 0.5 + m1 * (0.12498593597 + m1 * (0.06880248576 + m1 * (0.03328355346 + m1 * 0.00441787012)));
  return a + b * std::log(1.0 / m1);
}

int32_t agm(double b0, double c0) {
  if (!MeanBuffers()) return kNoBuffers;
  double* a = gMeanA;
  double* b = gMeanB;
  double* c = gMeanC;
  a[0] = 1.0;
  b[0] = b0;
  c[0] = c0;
  for (int32_t n = 0; n < kNoConvergence; n++) {
    a[n + 1] = (a[n] + b[n]) / 2.0;
    b[n + 1] = std::sqrt(a[n] * b[n]);
    c[n + 1] = (a[n] - b[n]) / 2.0;
    if (1e-15 * (std::fabs(a[n + 1]) + std::fabs(b[n + 1])) > c[n + 1]) return n + 1;
  }
  return kNoConvergence;
}

int32_t ellip(double u, double k, double* sn, double* cn, double* dn) {
  const int32_t N = agm(std::sqrt(1.0 - k * k), k);
  if (!Converged(N)) {
    *sn = *cn = *dn = std::nan("");
    return -1;
  }
  double phi = std::ldexp(gMeanA[N], N) * u;
  double phi1 = phi;
  for (int32_t n = N; n >= 1; n--) {
    phi1 = phi;
    phi = (std::asin(gMeanC[n] * std::sin(phi) / gMeanA[n]) + phi) / 2.0;
  }
  *sn = std::sin(phi);
  *cn = std::cos(phi);
  if (*cn * *cn < 1e-12)
    *dn = std::sqrt(1.0 - k * k * *sn * *sn);
  else
    *dn = *cn / std::cos(phi1 - phi);
  return 0;
}

double ellipInteg(double phi, double alpha) {
  const int32_t N = agm(std::cos(alpha), std::sin(alpha));
  if (!Converged(N)) return std::nan("");
  // m counts the quarter turns phi has made, so that each step's angle
  // lands in the right turn.
  int64_t m = 1;
  for (int32_t n = 0; n < N; n++) {
    const double t = std::atan(gMeanB[n] * std::sin(phi) / (gMeanA[n] * std::cos(phi)));
    m = t >= 0.0 ? 2 * m - 1 : 2 * m;
    phi = phi + double(m / 2) * kPi + t;
  }
  return phi / std::ldexp(gMeanA[N], N);
}

double asc(double m, double x) {
  const double F = ellipInteg(std::atan(std::fabs(x)), std::acos(std::sqrt(1.0 - m * m)));
  return x > 0.0 ? F : -F;
}

void ratio2K(double r, double* Kout, double* kout) {
  const double q = std::exp(-kPi * std::fabs(r));
  // A bound on the terms, so that a ratio near 0 (q near 1) ends.
  constexpr int32_t kMaxTerms = 10000;
  double S1 = 0.0, S2 = 0.0;
  double qn = q;
  for (int32_t n = 1; n <= kMaxTerms && qn > 1.28622e-12; n++, qn *= q) {
    const double term = powdi(q, n * n);
    if (term <= kTiny) break;
    S1 += term;
    S2 += term * qn;
  }
  const double theta3 = 1.0 + 2.0 * S1;
  const double theta2 = 2.0 * std::pow(q, 0.25) * (1.0 + S2);
  *Kout = (kPi / 2.0) * theta3 * theta3;
  *kout = (theta2 * theta2) / (theta3 * theta3);
}

int32_t ellipXfm(double u0, double u1, double w, double k, double kp, double* p, double* q) {
  double s0, c0, d0, s1, c1, d1;
  if (ellip(u0, kp, &s0, &c0, &d0) != 0 || ellip(u1, k, &s1, &c1, &d1) != 0) {
    *p = *q = std::nan("");
    return -1;
  }
  const double delta = c0 * c0 + k * k * s0 * s0 * s1 * s1;
  *p = w * s0 * c0 * c1 * d1 / delta;
  *q = w * s1 * d0 / delta;
  return 0;
}

// --- Elliptic prototype -------------------------------------------------

int32_t ellipFilt(double h0, double hp, double hs, double h1, double f, int32_t* order, double* ratio, double* gain,
                  double*** numerator, double*** denominator) {
  *numerator = nullptr;
  *denominator = nullptr;
  const double T = std::tan(kPi * f);
  const double h02 = h0 * h0, h12 = h1 * h1, hp2 = hp * hp, hs2 = hs * hs;

  const double product = (hp2 - h12) * (h02 - hp2);
  const double s = product < 0.0 ? 0.0 : 2.0 * std::sqrt(product);
  const double spread = h02 + h12 - 2.0 * hp2;
  double x = ((h02 - h12) + s) / spread;
  const double other = ((h02 - h12) - s) / spread;
  if (other >= -1.0 && other <= 1.0) x = other;
  const double y = (x * (h0 + h1) - (h0 - h1)) / ((h0 + h1) - (h0 - h1) * x);
  const double t = hp2 * (x * x + 1.0) / (y * y + 1.0);
  double z = ((x * x + 1.0) * hs2 - (y * y + 1.0) * t) / (2.0 * (hs2 * x - t * y));
  if (z < -1.0 || z > 1.0) z = z > 0.0 ? 0.999 : -0.999;

  const double k = 1.0 / std::tan(std::acos(z) / 2.0);
  if (k > 1.0) return 0;
  const double kp = std::sqrt(1.0 - k * k);
  const double Kk = K(k);
  const double Kp = K(kp);
  double uy = Kp;
  if (std::fabs(y + 1.0) > kTiny) uy = asc(kp, (y - 1.0) / (y + 1.0));
  double ux = Kp;
  if (std::fabs(x + 1.0) > kTiny) ux = asc(kp, (x - 1.0) / (x + 1.0));

  int32_t N = *order;
  if (N == 0) {
    double r = *ratio;
    if (r < 1.0) {
      r = 1.1;
      *ratio = r;
    }
    const double k1 = T / std::tan(r * kPi * f);
    const double n = std::ceil(K(k1) * Kp / (K(std::sqrt(1.0 - k1 * k1)) * Kk));
    N = n >= 1.0 && n <= 1024.0 ? int32_t(n) : 0;
    *order = N;
  }
  if (N <= 0 || N > 2 * kMaxDimension) return 0;
  const int32_t m = (N + 1) / 2;

  double K1 = 0.0, k1 = 0.0;
  ratio2K(Kp / (Kk * N), &K1, &k1);
  const double k1p = std::sqrt(1.0 - k1 * k1);
  const double K1p = K(k1p);
  *ratio = std::atan(T / k1) / (kPi * f);
  ux *= K1p / Kp;
  uy *= K1p / Kp;
  // The elliptic functions did not converge (or the requested response gave
  // nothing to converge on): no design.
  if (!std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(K1)) return 0;

  double** num = getMatrix(int32_t(sizeof(double)), 2, m, 2);
  double** den = getMatrix(int32_t(sizeof(double)), 2, m, 2);
  bool ok = num != nullptr && den != nullptr;
  for (int32_t j = 0; ok && j < m; j++) {
    double p, q;
    const bool firstOrder = (N % 2) != 0 && j == m - 1;
    const double tj = firstOrder ? 0.0 : (N % 2 == 0 ? (2.0 * j + 1.0) * K1 / N : 2.0 * (j + 1.0) * K1 / N);
    for (int32_t which = 0; ok && which < 2; which++) {
      double* row = which == 0 ? den[j] : num[j];
      ok = ellipXfm(which == 0 ? ux : uy, tj, T, k1, k1p, &p, &q) == 0;
      if (!ok) break;
      if (firstOrder) {
        row[0] = (p * p + q * q - 1.0) / ((p - 1.0) * (p - 1.0) + q * q);
        row[1] = 0.0;
      } else {
        RowOfPoint(p, q, row);
      }
    }
  }
  double p, q;
  ok = ok && ellipXfm(0.0, K1, T, k1, k1p, &p, &q) == 0;
  if (!ok) {
    freeMatrix(num);
    freeMatrix(den);
    return 0;
  }
  // The edge of the first band, where the design must have gain hp.
  const double D = (p - 1.0) * (p - 1.0) + q * q;
  const double theta = std::atan2(2.0 * q / D, -(p * p + q * q - 1.0) / D);
  double power = 1.0;
  for (int32_t j = 0; j < m; j++) power *= RowPower(den[j], theta) / RowPower(num[j], theta);
  *gain = hp * std::sqrt(power);
  *numerator = num;
  *denominator = den;
  return m;
}

// --- Band transforms ----------------------------------------------------

void xfm1(double** numerator, double** denominator, double* gain, int32_t n, double A) {
  if (n < 1) return;
  for (int32_t i = 0; i < n; i++) {
    double* rows[2] = {numerator[i], denominator[i]};
    const bool firstOrder = rows[0][1] == 0.0 && rows[1][1] == 0.0;
    for (int32_t which = 0; which < 2; which++) {
      double* r = rows[which];
      double v;
      if (firstOrder) {
        v = r[0] * A + 1.0;
        r[0] = (r[0] + A) / v;
      } else {
        const double c1 = r[0], c2 = r[1];
        v = A * A * c2 + 1.0 + c1 * A;
        r[0] = ((c2 + 1.0) * 2.0 * A + c1 * (1.0 + A * A)) / v;
        r[1] = (c2 + A * A + c1 * A) / v;
      }
      if (which == 0)
        *gain *= v;
      else
        *gain /= v;
    }
  }
}

int32_t xfm2(double*** numerator, double*** denominator, int32_t* n) {
  const int32_t rows = *n;
  if (rows < 0 || 2 * rows > kMaxDimension) return -1;
  double** from[2] = {*numerator, *denominator};
  double** to[2] = {getMatrix(int32_t(sizeof(double)), 2, 2 * rows, 2),
                    getMatrix(int32_t(sizeof(double)), 2, 2 * rows, 2)};
  if (to[0] == nullptr || to[1] == nullptr) {
    freeMatrix(to[0]);
    freeMatrix(to[1]);
    return -1;
  }
  int32_t kept[2] = {0, 0};
  for (int32_t which = 0; which < 2; which++) {
    for (int32_t i = 0; i < rows; i++) {
      const double c1 = from[which][i][0], c2 = from[which][i][1];
      double split[2][2];
      const double disc = c1 * c1 - 4.0 * c2;
      if (disc < 0.0) {
        // The two square roots of the complex root r give two rows each.
        const double re = -c1 / 2.0, im = std::sqrt(4.0 * c2 - c1 * c1) / 2.0;
        const double magnitude = std::sqrt(std::hypot(re, im));
        const double angle = std::atan2(im, re) / 2.0;
        const double sre = magnitude * std::cos(angle);
        split[0][0] = -2.0 * sre;
        split[0][1] = magnitude * magnitude;
        split[1][0] = 2.0 * sre;
        split[1][1] = magnitude * magnitude;
      } else {
        const double root = std::sqrt(disc);
        split[0][0] = 0.0;
        split[0][1] = -((-c1 + root) / 2.0);
        split[1][0] = 0.0;
        split[1][1] = -((-c1 - root) / 2.0);
      }
      for (auto& row : split) {
        if (row[0] == 0.0 && row[1] == 0.0) continue;
        to[which][kept[which]][0] = row[0];
        to[which][kept[which]][1] = row[1];
        kept[which]++;
      }
    }
  }
  // The array with more drops keeps (0, 0) rows, already zero, up to the
  // other's count.
  const int32_t count = kept[0] > kept[1] ? kept[0] : kept[1];
  freeMatrix(from[0]);
  freeMatrix(from[1]);
  *numerator = to[0];
  *denominator = to[1];
  *n = count;
  return 0;
}

double angle2A(double f0, double f1) {
  const double S0 = std::sin(2.0 * kPi * f0);
  const double Sm = std::sin(2.0 * kPi * (f0 - f1));
  const double Sp = std::sin(2.0 * kPi * (f0 + f1));
  const double root = std::sqrt(4.0 * S0 * S0 - 4.0 * Sp * Sm);
  const double r1 = (root - 2.0 * S0) / (2.0 * Sp);
  const double r2 = (-2.0 * S0 - root) / (2.0 * Sp);
  return std::fabs(r1) < 1.0 ? r1 : r2;
}

double bw2Angle(double A, double bw) {
  const double x = bw > 0.49999 ? 3.141529821736721 : 2.0 * kPi * bw;
  const double A2 = A * A, A4 = A2 * A2;
  const double X = (1.0 - A4) * std::cos(x);
  const double Y = (A4 + 1.0) * std::sin(x);
  const double a = std::asin(2.0 * A2 * std::sin(x) / std::sqrt(X * X + Y * Y));
  const double t = std::atan2(Y, X);
  const double h1 = (a - t) / 2.0;
  const double h2 = (kPi - a - t) / 2.0;
  return (h2 > h1 && h1 > 0.0 ? h1 : h2) / (2.0 * kPi);
}

// --- Second-order designs -----------------------------------------------

namespace {

// The reference gain between 1 and G at which the bandwidth is measured.
double ReferenceGain(double g, double G) {
  if (g > -6.0 && g < 6.0) return std::sqrt(G);
  return G > 1.0 ? G / kSqrt2 : kSqrt2 * G;
}

}  // namespace

void presence(double f, double bw, double g, double* b0, double* b1, double* b2, double* a1, double* a2) {
  const double T = std::tan(kPi * (f - 0.25));
  const double G = std::pow(10.0, g / 20.0);
  const double Gm = ReferenceGain(g, G);
  const double W = bw2Angle(T, bw);
  double c = 1.0 / std::tan(2.0 * kPi * W);
  if (std::fabs(G * G - Gm * Gm) > kTiny) c = std::sqrt(c * c * (Gm * Gm - 1.0) / (G * G - Gm * Gm));
  const double P = 1.0 + T * T, M = 1.0 - T * T;
  const double N = P + c * M;
  *b0 = (P + G * c * M) / N;
  *b1 = 4.0 * T / N;
  *b2 = (P - G * c * M) / N;
  *a1 = *b1;
  *a2 = (P - c * M) / N;
}

void shelve(double f, double g, double* b0, double* b1, double* b2, double* a1, double* a2) {
  const double T = std::tan(kPi * (f - 0.25));
  const double G = std::pow(10.0, g / 20.0);
  const double Gm = ReferenceGain(g, G);
  const double r = std::fabs(G * G - Gm * Gm) <= kTiny ? 1.0 : std::pow((Gm * Gm - 1.0) / (G * G - Gm * Gm), 0.25);
  const double z = std::sqrt(G) * r;
  const double np = z * z + 1.0 + kSqrt2 * z, nm = z * z + 1.0 - kSqrt2 * z, n0 = -2.0 * (1.0 - z * z);
  const double dp = r * r + 1.0 + kSqrt2 * r, dm = r * r + 1.0 - kSqrt2 * r, d0 = -2.0 * (1.0 - r * r);
  const double a0 = T * d0 + dp + T * T * dm;
  *b0 = (np + T * n0 + T * T * nm) / a0;
  *b1 = (n0 * (T * T + 1.0) + 2.0 * T * (np + nm)) / a0;
  *b2 = (T * n0 + T * T * np + nm) / a0;
  *a1 = (d0 * (T * T + 1.0) + 2.0 * T * (dp + dm)) / a0;
  *a2 = (T * T * dp + T * d0 + dm) / a0;
}

void setRipple(double g, double ripple, double* out, int32_t flag) {
  if (g == 0.0) {
    *out = 0.0;
    return;
  }
  double magnitude;
  if (flag != 0) {
    if (g > 0.0)
      magnitude = g <= 0.3 ? g / 3.0 : g <= 2.0 ? 0.1 : g / 20.0;
    else
      magnitude = g > -0.3 ? -g / 3.0 : 0.1;
  } else {
    if (g > 0.0)
      magnitude = g < 0.3 ? g / 3.0 : 0.1;
    else
      magnitude = g >= -0.3 ? -g / 3.0 : g >= -2.0 ? 0.1 : -g / 20.0;
  }
  if (ripple > 0.1000000001 && ripple < 6.0) magnitude = ripple;
  if (magnitude > 6.0) magnitude = 6.0;
  const bool positive = flag != 0 ? g > 0.0 : g < 0.0;
  *out = positive ? magnitude : -magnitude;
}

double db2lin(double dB) { return std::exp(dB * 0.05 * std::log(10.0)); }

double powdi(double x, int32_t n) {
  if (n < 0) return 1.0 / powdi(x, -(n + 1)) / x;  // -(n + 1) so that INT32_MIN has a positive partner
  double result = 1.0;
  for (double base = x; n != 0; n >>= 1, base *= base)
    if (n & 1) result *= base;
  return result;
}

// --- Realisations -------------------------------------------------------

void adjustScaling(double* B1, double* B2, double* C1, double* C2) {
  for (int32_t i = 0; i < 4 && std::fabs(*C1) < 8.0 && std::fabs(*C2) < 8.0; i++) {
    *C1 *= 2.0;
    *C2 *= 2.0;
    *B1 /= 2.0;
    *B2 /= 2.0;
  }
}

namespace {

// The quantities of a section's denominator that its realisations need,
// each computed without the cancellation that poles near z = 1 or -1 bring:
// there a1 is near -2 or 2 and a2 near 1, so a2 - a1^2 / 4, 1 + a1 + a2
// and 1 - a1 + a2 are tiny differences of numbers near 1. With the fused
// product and the differences of neighbours (exact for numbers within a
// factor of two) each keeps its relative accuracy, and the realised poles
// stay on the section's poles.
struct Denominator {
  explicit Denominator(const coefficients* s)
      : a1(s->a1),
        a2(s->a2),
        sigma(-s->a1 / 2.0),
        delta(std::fma(sigma, sigma, -s->a2)),
        square(((1.0 + s->a1) + s->a2) * ((1.0 - s->a1) + s->a2)),
        oneMinusSigma2((1.0 - sigma) * (1.0 + sigma)),
        oneMinusA2(1.0 - s->a2) {}
  double a1, a2;
  double sigma;           // -a1 / 2: the poles' real part
  double delta;           // sigma^2 - a2: negative for complex poles
  double square;          // (1 + a2)^2 - a1^2 = A(1) A(-1)
  double oneMinusSigma2;  // 1 - sigma^2
  double oneMinusA2;
};

// w + sigma v, the numerator's second term about the poles' real part.
double Shifted(double v, double w, double sigma) { return std::fma(sigma, v, w); }

// The rotation of complex poles with B balanced by rho. rho lies in
// [-1, 1] for every stable section; the smaller of 1 + rho and 1 - rho is
// taken from the exact identity 1 - rho^2 = t^2 / ((1 + a2)^2 - a1^2) with
// t = 1 + a2 - a1^2 / 2, so neither turns negative or loses its digits.
// Any B with B1^2 + B2^2 = 2(1 - a2) realises the section; C then solves
// C1 B1 + C2 B2 = v and C1 B2 - C2 B1 = (w + sigma v) / omega exactly.
void NormalRotation(coefficients* s, double v, double w) {
  const Denominator d(s);
  const double omega = std::sqrt(-d.delta);
  double onePlus = d.a1 < 0.0 ? 0.0 : 2.0, oneMinus = 2.0 - onePlus;
  if (d.square > 0.0) {
    const double rho = std::clamp(omega * d.a1 / std::sqrt(d.square), -1.0, 1.0);
    const double t = d.oneMinusSigma2 - d.delta;
    const double rest = t * t / d.square;  // 1 - rho^2
    if (rho >= 0.0) {
      onePlus = 1.0 + rho;
      oneMinus = rest / onePlus;
    } else {
      oneMinus = 1.0 - rho;
      onePlus = rest / oneMinus;
    }
  }
  double B1 = std::sqrt(onePlus * d.oneMinusA2);
  double B2 = std::sqrt(oneMinus * d.oneMinusA2);
  const double g = Shifted(v, w, d.sigma) / omega;
  const double norm = B1 * B1 + B2 * B2;
  double C1 = (v * B1 + g * B2) / norm;
  double C2 = (v * B2 - g * B1) / norm;
  adjustScaling(&B1, &B2, &C1, &C2);
  s->A11 = d.sigma;
  s->A12 = omega;
  s->A21 = -omega;
  s->B1 = B1;
  s->B2 = B2;
  s->C1 = C1;
  s->C2 = C2;
}

// The numerator's two terms after b0: v z + w over the denominator.
double FirstDifference(const coefficients* s) { return std::fma(-s->b0, s->a1, s->b1); }
double SecondDifference(const coefficients* s) { return std::fma(-s->b0, s->a2, s->b2); }

}  // namespace

void formNormal(coefficients* s) {
  const double v = FirstDifference(s);
  const double w = SecondDifference(s);
  s->D = s->b0;
  // Only a section whose numerator is b0 times its denominator has no
  // states; one with a zero first difference alone (a notch at a quarter
  // of the rate) is realised in full.
  if (std::fabs(v) < kTiny && std::fabs(w) < kTiny) {
    s->A21 = s->A11 = s->A12 = s->B1 = s->B2 = s->C1 = s->C2 = 0.0;
    return;
  }
  // Real poles have no rotation to realise: the square root below would be
  // of a negative number (a wide bandpass of three sections has such a
  // section), so they take the real-pole form.
  if (Denominator(s).delta >= 0.0) {
    formReal(s);
    return;
  }
  NormalRotation(s, v, w);
}

// A = [[sigma, -p], [-q, sigma]] with p q = sigma^2 - a2, B = (0, B2):
// p^2 = N / (1 + a2) and B2^2 = ((1 + a2)^2 - a1^2)(1 - a2) / N with
// N = (1 - sigma^2)^2 - (sigma^2 - a2)(1 + sigma^2), each factor taken
// from the accurate quantities above.
void formReal(coefficients* s) {
  const Denominator d(s);
  const double v = FirstDifference(s);
  const double w = SecondDifference(s);
  s->D = s->b0;
  if (s->b2 == 0.0 && d.a2 == 0.0) {
    double B1 = 0.0, B2 = std::sqrt((1.0 - d.a1) * (1.0 + d.a1)), C1 = 0.0, C2 = v / B2;
    adjustScaling(&B1, &B2, &C1, &C2);
    s->A11 = -d.a1;
    s->A12 = s->A21 = 0.0;
    s->B1 = B1;
    s->B2 = B2;
    s->C1 = C1;
    s->C2 = C2;
    return;
  }
  const double n = std::fma(d.oneMinusSigma2, d.oneMinusSigma2, -d.delta * (1.0 + d.sigma * d.sigma));
  const double d1 = n / (1.0 + d.a2);
  if (d1 < 0.0) std::printf("formReal: disc for a12 < 0, = %g, b1 = %g, b2 = %g\n", d1, d.a1, d.a2);
  const double p = std::sqrt(d1);
  const double q = d.delta / p;
  const double d2 = d.square * d.oneMinusA2 / n;
  if (d2 < 0.0)
    std::printf("formReal: disc for b2 < 0, = %g, b1 = %g, b2 = %g, a12 = %g, a21 = %g\n", d2, d.a1, d.a2, p, q);
  double B1 = 0.0, B2 = std::sqrt(d2);
  double C2 = v / B2;
  double C1 = Shifted(v, w, d.sigma) / (B2 * p);
  adjustScaling(&B1, &B2, &C1, &C2);
  s->A11 = d.sigma;
  s->A12 = -p;
  s->A21 = -q;
  s->B1 = B1;
  s->B2 = B2;
  s->C1 = -C1;
  s->C2 = C2;
}

// The minimum form's B and A: beta^2 = Q / f(x) for the two roots x of
// u +- root, where f(x) = 2 a1 x - (x^2 + 1)(1 + a2) is written as
// -((P x - a1)^2 + (P^2 - a1^2)) / P so that it keeps its digits near the
// unit circle's ends. C then solves C1 B1 + C2 B2 = v and
// C1 A12 B2 + C2 A21 B1 = w + sigma v exactly.
void formMinimum(coefficients* s) {
  const Denominator d(s);
  const double v = FirstDifference(s);
  const double w = SecondDifference(s);
  // A numerator that is b0 times the denominator (a shelf at 0 dB) is b0
  // alone.
  if (std::fabs(v) < kTiny && std::fabs(w) < kTiny) {
    s->D = s->b0;
    s->A21 = s->A11 = s->A12 = s->B1 = s->B2 = s->C1 = s->C2 = 0.0;
    return;
  }
  const double delta = d.delta;
  if (delta >= 0.0) {
    formReal(s);
    return;
  }
  // The minimum form divides by v; a small v (a parametric at a quarter of
  // the rate, where v is 0) takes the rotation, which realises it exactly.
  if (std::fabs(v) < 1e-6) {
    s->D = s->b0;
    NormalRotation(s, v, w);
    return;
  }
  const double u = w / v;
  const double shifted = u + d.sigma;  // u - a1 / 2
  const double root = std::sqrt(std::fma(shifted, shifted, -delta));
  const double up = u + root, um = u - root;
  const double P = 1.0 + d.a2;
  const double Q = d.square * -d.oneMinusA2;
  auto f = [&](double x) {
    const double r = std::fma(P, x, -d.a1);
    return -std::fma(r, r, d.square) / P;
  };
  const double beta1 = std::sqrt(Q / f(um));
  const double beta2 = std::sqrt(Q / f(up));
  const double alpha = std::sqrt((beta2 * beta2 - d.oneMinusA2) * delta / (beta1 * beta1 - d.oneMinusA2));
  double B1, B2, A12, A21;
  s->D = s->b0;
  s->A11 = d.sigma;
  if (v > 0.0) {
    B1 = beta1;
    B2 = beta2;
    A21 = alpha;
    A12 = delta / alpha;
  } else {
    B1 = -beta2;
    B2 = beta1;
    A21 = -delta / alpha;
    A12 = -alpha;
  }
  const double g = Shifted(v, w, d.sigma);
  const double det = A21 * B1 * B1 - A12 * B2 * B2;
  double C1 = (v * A21 * B1 - g * B2) / det;
  double C2 = (g * B1 - v * A12 * B2) / det;
  adjustScaling(&B1, &B2, &C1, &C2);
  s->A21 = A21;
  s->A12 = A12;
  s->B1 = B1;
  s->B2 = B2;
  s->C1 = C1;
  s->C2 = C2;
}

// --- Designers ----------------------------------------------------------

int32_t presSetCoefficients(changeTarget* band) {
  if (band->enabled == 0 || band->gain == 0.0f) return UnityBand(band);
  double b0, b1, b2, a1, a2;
  presence(NormalisedFrequency(band), NormalisedBandwidth(band), band->gain, &b0, &b1, &b2, &a1, &a2);
  SetFirstSection(band, b0, b1, b2, a1, a2, formMinimum);
  return kBrisaDesignDone;
}

int32_t hiShelveSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  double b0, b1, b2, a1, a2;
  shelve(0.5 - NormalisedFrequency(band), band->gain, &b0, &b1, &b2, &a1, &a2);
  SetFirstSection(band, b0, -b1, b2, -a1, a2, formMinimum);
  return kBrisaDesignDone;
}

int32_t loShelveSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  double b0, b1, b2, a1, a2;
  shelve(NormalisedFrequency(band), band->gain, &b0, &b1, &b2, &a1, &a2);
  SetFirstSection(band, b0, b1, b2, a1, a2, formMinimum);
  return kBrisaDesignDone;
}

int32_t EPresSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  const int32_t n = CountSections(band);
  if (n == 0) return kBrisaTooFewSections;
  if (band->gain == 0.0f) return UnityBand(band);
  if (n == 1) return presSetCoefficients(band);
  double A, W;
  BandParameters(band, &A, &W);
  EllipticSpec e = ShelfSpec(band, 2.0 * W, n);
  e.bandTransform = true;
  e.A = A;
  return DesignElliptic(band, e, n);
}

int32_t EHiShelveSetCoefficients(changeTarget* band) {
  if (band->enabled == 0 || band->gain == 0.0f) return UnityBand(band);
  const int32_t n = CountSections(band);
  return DesignElliptic(band, ShelfSpec(band, NormalisedFrequency(band), 2 * n), n);
}

int32_t ELoShelveSetCoefficients(changeTarget* band) {
  if (band->enabled == 0 || band->gain == 0.0f) return UnityBand(band);
  const int32_t n = CountSections(band);
  EllipticSpec e = ShelfSpec(band, 0.5 - NormalisedFrequency(band), 2 * n);
  e.flip = true;
  return DesignElliptic(band, e, n);
}

int32_t hiPassSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  const int32_t n = CountSections(band);
  EllipticSpec e = CutSpec(band, 0.5 - NormalisedFrequency(band), 2 * n);
  e.flip = true;
  return DesignElliptic(band, e, n);
}

int32_t loPassSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  const int32_t n = CountSections(band);
  return DesignElliptic(band, CutSpec(band, NormalisedFrequency(band), 2 * n), n);
}

int32_t bandPassSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  const int32_t n = CountSections(band);
  if (n < 2) return kBrisaTooFewSections;
  double A, W;
  BandParameters(band, &A, &W);
  EllipticSpec e = CutSpec(band, 0.5 - 2.0 * W, n);
  e.flip = true;
  e.bandTransform = true;
  e.A = A;
  return DesignElliptic(band, e, n);
}

int32_t bandStopSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  const int32_t n = CountSections(band);
  if (n < 2) return kBrisaTooFewSections;
  double A, W;
  BandParameters(band, &A, &W);
  EllipticSpec e = CutSpec(band, 2.0 * W, n);
  e.bandTransform = true;
  e.A = A;
  return DesignElliptic(band, e, n);
}

int32_t notchSetCoefficients(changeTarget* band) {
  if (band->enabled == 0) return UnityBand(band);
  double A, W;
  BandParameters(band, &A, &W);
  const double c = std::cos(4.0 * kPi * W);
  if (1.0 - c * c < 0.0) {
    std::fprintf(stderr, "Notch: discriminant < 0??\n");
    return kBrisaDesignFailed;
  }
  const double s = std::sqrt(1.0 - c * c);
  const double r1 = (s - 1.0) / c, r2 = (-1.0 - s) / c;
  double r = r1 >= 0.0 && r1 < 1.0 ? r1 : r2;
  if (r <= 0.0 || r >= 1.0) r = W > 0.375 ? 0.99999 : 1e-5;
  double** num = getMatrix(int32_t(sizeof(double)), 2, 1, 2);
  if (num == nullptr) return kBrisaNoNumerator;
  double** den = getMatrix(int32_t(sizeof(double)), 2, 1, 2);
  if (den == nullptr) {
    freeMatrix(num);
    return kBrisaNoDenominator;
  }
  // A notch at a quarter of the rate with unity gain at 0 Hz, moved to the
  // band's frequency.
  num[0][0] = 0.0;
  num[0][1] = 1.0;
  den[0][0] = 0.0;
  den[0][1] = r;
  double gain = (r + 1.0) / 2.0;
  xfm1(num, den, &gain, 1, A);
  SetFirstSection(band, gain, gain * num[0][0], gain * num[0][1], den[0][0], den[0][1], formNormal);
  freeMatrix(num);
  freeMatrix(den);
  return kBrisaDesignDone;
}

int32_t deEmphSetCoefficients(changeTarget* band) {
  return FixedFilter(band, 0.4613840719332049, -0.09357607193320489, 0.0, -0.632192, 0.0);
}

int32_t noDCDeEmphSetCoefficients(changeTarget* band) {
  return FixedFilter(band, 0.4608073418432884, -0.5542664436865767, 0.09345910184328839, -1.629692, 0.63061152);
}

int32_t noDCSetCoefficients(changeTarget* band) { return FixedFilter(band, 0.999925, -0.999925, 0.0, -0.99985, 0.0); }

int32_t RIAASetCoefficients(changeTarget* band) {
  return FixedFilter(band, 3.9287522138540716, -6.896570923721575, 2.9744125098675043, -0.934062, 0.0);
}

int32_t deRIAASetCoefficients(changeTarget* band) {
  return FixedFilter(band, 0.25453374139343055, -0.2377502955534305, 0.0, -1.75541, 0.757088344584);
}

// --- Type table ---------------------------------------------------------

const BrisaFilterTypeDescriptor gBrisaFilterTypeDescriptors[kNumberOfFilterTypes] = {
    // name, flags (order, frequency, gain, Q, stop band, pass band), spare, designer, sections
    {"Parametric 1", {0, 1, 1, 1, 0, 0}, {}, presSetCoefficients, 1, 1},
    {"Parametric 2-4", {1, 1, 1, 1, 0, 1}, {}, EPresSetCoefficients, 2, 4},
    {"HiShelf 1", {0, 1, 1, 0, 0, 0}, {}, hiShelveSetCoefficients, 1, 1},
    {"HiShelf 2-4", {1, 1, 1, 0, 0, 1}, {}, EHiShelveSetCoefficients, 2, 4},
    {"LoShelf 1", {0, 1, 1, 0, 0, 0}, {}, loShelveSetCoefficients, 1, 1},
    {"LoShelf 2-4", {1, 1, 1, 0, 0, 1}, {}, ELoShelveSetCoefficients, 2, 4},
    {"Hipass", {1, 1, 0, 0, 1, 1}, {}, hiPassSetCoefficients, 1, 4},
    {"Lowpass", {1, 1, 0, 0, 1, 1}, {}, loPassSetCoefficients, 1, 4},
    {"Notch", {0, 1, 0, 1, 0, 0}, {}, notchSetCoefficients, 1, 1},
    {"Bandpass", {1, 1, 0, 1, 1, 1}, {}, bandPassSetCoefficients, 2, 4},
    {"Bandstop", {1, 1, 0, 1, 1, 1}, {}, bandStopSetCoefficients, 2, 4},
    {"Deemphasis", {0, 0, 0, 0, 0, 0}, {}, deEmphSetCoefficients, 1, 1},
    {"Deemphasis/NoDC", {0, 0, 0, 0, 0, 0}, {}, noDCDeEmphSetCoefficients, 1, 1},
    {"DC Removal", {0, 0, 0, 0, 0, 0}, {}, noDCSetCoefficients, 1, 1},
    {"RIAA(Encode)", {0, 0, 0, 0, 0, 0}, {}, RIAASetCoefficients, 1, 1},
    {"RIAA", {0, 0, 0, 0, 0, 0}, {}, deRIAASetCoefficients, 1, 1},
};
