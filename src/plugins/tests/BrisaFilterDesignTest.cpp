#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugins/BrisaFilterDesign.h"
#include "plugins/tests/ScipyCheck.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A band with its own list of n section records.
struct Band {
  Band(uint32_t type, int32_t n, float frequency, float gain = 0.0f, float Q = 2.0f) {
    target.type = type;
    target.sections = n;
    target.frequency = frequency;
    target.gain = gain;
    target.Q = Q;
    target.passBandRipple = 0.1f;
    target.stopBandRipple = 60.0f;
    target.enabled = 1;
    for (int32_t i = 0; i < n; i++) {
      sections[i] = coefficients{};
      sections[i].next = i + 1 < n ? &sections[i + 1] : nullptr;
      sections[i].index = i;
    }
    target.first = n > 0 ? &sections[0] : nullptr;
  }
  Band(const Band&) = delete;

  int32_t Design() { return gBrisaFilterTypeDescriptors[target.type].designer(&target); }
  int32_t Count() const { return target.sections; }

  // The cascade's response at f hertz from the direct forms.
  std::complex<double> Response(double hz, double rate) {
    BrisaFilterSet set{Count(), 0, sections.data()};
    for (int32_t i = 0; i < Count(); i++) sections[i].enable = 1;
    KDXComplex H{};
    KDXComputeBrisaFilterTransfer(hz / rate, &set, H);
    return {H.re, H.im};
  }
  double dB(double hz, double rate) { return 20.0 * std::log10(std::abs(Response(hz, rate))); }

  // The sections as a Python list of [A11, A12, B1, A21, B2, C1, C2, D, b0, b1, b2, a1, a2].
  std::string Python() const {
    std::string out = "[";
    for (int32_t i = 0; i < Count(); i++) {
      const coefficients& s = sections[i];
      out += test::ScipyCheck::List({s.A11, s.A12, s.B1, s.A21, s.B2, s.C1, s.C2, s.D, s.b0, s.b1, s.b2, s.a1, s.a2});
      out += ",";
    }
    return out + "]";
  }

  changeTarget target{};
  std::array<coefficients, kBrisaMaxSectionsPerBand> sections{};
};

// Every value of every section (not the links).
bool SameSections(const Band& a, const Band& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); i++) {
    const coefficients& x = a.sections[i];
    const coefficients& y = b.sections[i];
    const double xs[] = {x.A21, x.A11, x.A12, x.B1, x.B2, x.C1, x.C2, x.D, x.b0, x.b1, x.b2, x.a1, x.a2};
    const double ys[] = {y.A21, y.A11, y.A12, y.B1, y.B2, y.C1, y.C2, y.D, y.b0, y.b1, y.b2, y.a1, y.a2};
    if (std::memcmp(xs, ys, sizeof xs) != 0 || x.enable != y.enable || x.index != y.index) return false;
  }
  return true;
}

// The rate every case here sets and leaves behind.
class BrisaFilterDesign : public testing::Test {
 protected:
  void SetUp() override { set_filter_coeff_sampling_rate(48000.0); }
  void TearDown() override { set_filter_coeff_sampling_rate(44100.0); }
};

// Realisation checks: the largest difference between the state-space
// system's response and the section's biquad, relative to the biquad's peak.
const char* const kRealisationPrelude = R"(
def realisation_error(fs, sections, extra=()):
    f = np.concatenate([np.geomspace(1.0, fs / 2 - 1, 700), np.asarray(extra, dtype=float)])
    worst = 0.0
    for s in sections:
        A11, A12, B1, A21, B2, C1, C2, D, b0, b1, b2, a1, a2 = s
        num, den = signal.ss2tf(np.array([[A11, A12], [A21, A11]]), np.array([[B1], [B2]]),
                                np.array([[C1, C2]]), np.array([[D]]))
        _, hs = signal.freqz(num[0], den, worN=f, fs=fs)
        _, hb = signal.freqz([b0, b1, b2], [1.0, a1, a2], worN=f, fs=fs)
        worst = max(worst, np.max(np.abs(hs - hb)) / np.max(np.abs(hb)))
    return [worst]
def magnitude_at(fs, sections, f):
    h = np.ones(len(f), dtype=complex)
    for s in sections:
        num, den = signal.ss2tf(np.array([[s[0], s[1]], [s[3], s[0]]]), np.array([[s[2]], [s[4]]]),
                                np.array([[s[5], s[6]]]), np.array([[s[7]]]))
        h *= signal.freqz(num[0], den, worN=np.asarray(f, dtype=float), fs=fs)[1]
    return np.abs(h)
)";

TEST_F(BrisaFilterDesign, TheEllipticFunctionsAgreeWithScipy) {
  test::ScipyCheck check;
  const double moduli[] = {0.0, 0.1, 0.5, 0.9, 0.99, 0.999999};
  std::vector<double> k, ks;
  for (double m : moduli) {
    k.push_back(m);
    ks.push_back(K(m));
  }
  check.Ask("K", "special.ellipk(np.array(" + check.List(k) + ") ** 2)");

  struct Point {
    double u, k;
  };
  const Point points[] = {{0.0, 0.5}, {0.3, 0.1}, {1.2, 0.7}, {2.5, 0.95}, {-0.8, 0.3}, {1.0, 0.999}, {0.7, 1e-5}};
  std::vector<double> us, ms, ours;
  for (const Point& p : points) {
    double sn, cn, dn;
    ASSERT_EQ(ellip(p.u, p.k, &sn, &cn, &dn), 0);
    us.push_back(p.u);
    ms.push_back(p.k * p.k);
    ours.insert(ours.end(), {sn, cn, dn});
  }
  check.Ask("ellipj",
            "np.array(special.ellipj(np.array(" + check.List(us) + "), np.array(" + check.List(ms) + "))[:3]).T");

  const Point angles[] = {{0.0, 0.4}, {0.5, 0.2}, {1.0, 0.9}, {1.5, 1.2}, {1.5707, 1.5}, {0.2, 1.55}};
  std::vector<double> phis, alphas, integrals;
  for (const Point& p : angles) {
    phis.push_back(p.u);
    alphas.push_back(p.k);
    integrals.push_back(ellipInteg(p.u, p.k));
  }
  check.Ask("ellipkinc",
            "special.ellipkinc(np.array(" + check.List(phis) + "), np.sin(np.array(" + check.List(alphas) + ")) ** 2)");
  ASSERT_TRUE(check.Run());

  const std::vector<double>& K_ = check.Answer("K");
  ASSERT_EQ(K_.size(), ks.size());
  for (size_t i = 0; i < ks.size(); i++) EXPECT_NEAR(ks[i], K_[i], 2e-8) << "k = " << k[i];
  const std::vector<double>& j = check.Answer("ellipj");
  ASSERT_EQ(j.size(), ours.size());
  for (size_t i = 0; i < ours.size(); i++) EXPECT_NEAR(ours[i], j[i], 1e-12) << "point " << i / 3 << " part " << i % 3;
  const std::vector<double>& F = check.Answer("ellipkinc");
  ASSERT_EQ(F.size(), integrals.size());
  for (size_t i = 0; i < F.size(); i++) EXPECT_NEAR(integrals[i], F[i], 1e-12) << "phi = " << phis[i];
  EXPECT_EQ(asc(0.5, -0.3), -asc(0.5, 0.3));
  EXPECT_NEAR(asc(0.5, 0.3), ellipInteg(std::atan(0.3), std::asin(0.5)), 1e-15);

  // The theta series gives back the modulus whose ratio it is given.
  double Kq = 0.0, kq = 0.0;
  ratio2K(K(std::sqrt(1.0 - 0.6 * 0.6)) / K(0.6), &Kq, &kq);
  EXPECT_NEAR(kq, 0.6, 1e-7);
  EXPECT_NEAR(Kq, K(0.6), 1e-7);
  // A ratio of 0 (a nome of 1) ends rather than summing for ever.
  ratio2K(0.0, &Kq, &kq);

  // The mean does not converge for a modulus of 1: the functions say so.
  EXPECT_EQ(agm(0.0, 1.0), 999);
  double sn = 0, cn = 0, dn = 0;
  EXPECT_EQ(ellip(0.5, 1.0, &sn, &cn, &dn), -1);
  EXPECT_TRUE(std::isnan(sn));
  EXPECT_TRUE(std::isnan(ellipInteg(0.5, std::nan(""))));
  EXPECT_EQ(powdi(2.0, 10), 1024.0);
  EXPECT_EQ(powdi(2.0, -2), 0.25);
  EXPECT_EQ(powdi(3.0, 0), 1.0);
  EXPECT_NEAR(db2lin(-6.0), std::pow(10.0, -0.3), 1e-15);
}

TEST_F(BrisaFilterDesign, AnEllipticLowpassMeetsItsSpecificationAndMatchesScipy) {
  Band lp(kBrisaLowpass, 4, 1000.0f);
  ASSERT_EQ(lp.Design(), kBrisaDesignDone);
  // The prototype itself, for the ratio it reaches.
  int32_t order = 8;
  double ratio = 0.0, gain = 0.0;
  double** num = nullptr;
  double** den = nullptr;
  ASSERT_EQ(ellipFilt(1.0, db2lin(-0.1f), db2lin(-60.0), 0.0, 1000.0 / 48000.0, &order, &ratio, &gain, &num, &den), 4);
  freeMatrix(num);
  freeMatrix(den);
  ASSERT_GT(ratio, 1.0);
  ASSERT_LT(ratio, 1.5);

  std::string sos = "[";
  for (int32_t i = 0; i < 4; i++) {
    const coefficients& s = lp.sections[i];
    sos += test::ScipyCheck::List({s.b0, s.b1, s.b2, 1.0, s.a1, s.a2}) + ",";
  }
  sos += "]";
  test::ScipyCheck check(
      "sos = np.array(" + sos +
      ")\n"
      "def db(f):\n"
      "    return 20 * np.log10(np.abs(signal.sosfreqz(sos, worN=np.asarray(f, dtype=float), fs=48000)[1]))\n"
      "below = np.linspace(0, 3000, 3001)\n"
      "z, p, k = signal.ellip(8, 0.1, 60, 1000, fs=48000, output='zpk')\n"
      "theirs = 20 * np.log10(np.abs(signal.freqz_zpk(z, p, k, worN=below, fs=48000)[1]))\n");
  check.Ask("pass", "[db(np.linspace(0, 1000, 2001)).max(), db(np.linspace(0, 1000, 2001)).min(), db([0.0])[0]]");
  check.Ask("stop", "[db(np.linspace(" + test::ScipyCheck::Number(ratio * 1000.0) + ", 24000, 20000)).max()]");
  check.Ask("scipy", "[np.max(np.abs(db(below) - theirs))]");
  ASSERT_TRUE(check.Run());
  const std::vector<double>& pass = check.Answer("pass");
  ASSERT_EQ(pass.size(), 3u);
  EXPECT_LE(pass[0], 1e-6);
  EXPECT_GE(pass[1], -0.1 - 1e-6);
  EXPECT_NEAR(pass[2], -0.1, 1e-6);  // an even order: the bottom of the ripple at 0 Hz
  ASSERT_EQ(check.Answer("stop").size(), 1u);
  EXPECT_LT(check.Answer("stop")[0], -60.0);
  ASSERT_EQ(check.Answer("scipy").size(), 1u);
  EXPECT_LT(check.Answer("scipy")[0], 1e-3);
}

TEST_F(BrisaFilterDesign, RipplesOutsideTheirRangesDesignWithTheDefaults) {
  // The defaults themselves (0.1 dB is not a float: compare the responses).
  Band reference(kBrisaLowpass, 3, 2000.0f);
  ASSERT_EQ(reference.Design(), kBrisaDesignDone);
  struct Case {
    float passBand, stopBand;
  };
  const double probes[] = {0.0, 1000.0, 2000.0, 2100.0, 3000.0, 10000.0};
  for (const Case& c : {Case{8.0f, 60.0f}, Case{0.05f, 60.0f}, Case{0.1f, 5.0f}, Case{0.1f, 130.0f}}) {
    Band b(kBrisaLowpass, 3, 2000.0f);
    b.target.passBandRipple = c.passBand;
    b.target.stopBandRipple = c.stopBand;
    ASSERT_EQ(b.Design(), kBrisaDesignDone);
    for (double hz : probes)
      EXPECT_NEAR(b.dB(hz, 48000), reference.dB(hz, 48000), 1e-5) << c.passBand << " " << c.stopBand << " " << hz;
  }
  Band other(kBrisaLowpass, 3, 2000.0f);
  other.target.passBandRipple = 1.0f;
  other.target.stopBandRipple = 80.0f;
  ASSERT_EQ(other.Design(), kBrisaDesignDone);
  EXPECT_NEAR(other.dB(0, 48000), -1.0, 1e-6);
  EXPECT_LT(other.dB(10000, 48000), -80.0);

  struct RippleCase {
    double gain, ripple;
    int32_t flag;
    double expected;
  };
  const RippleCase ripples[] = {
      {6, 0.1, 1, 0.3}, {-6, 60, 0, 0.3},       {1, 3, 1, 3},       {0, 3, 1, 0},          {0.15, 0.1, 1, 0.05},
      {1, 0.1, 1, 0.1}, {-0.15, 0.1, 1, -0.05}, {-1, 0.1, 1, -0.1}, {0.15, 0.1, 0, -0.05}, {1, 60, 0, -0.1},
      {-1, 60, 0, 0.1}, {200, 0.1, 1, 6},       {-1, 4, 0, 4},
  };
  for (const RippleCase& c : ripples) {
    double out = -99;
    setRipple(c.gain, c.ripple, &out, c.flag);
    EXPECT_NEAR(out, c.expected, 1e-12) << c.gain << " " << c.ripple << " " << c.flag;
  }
}

TEST_F(BrisaFilterDesign, EveryRealisationReproducesItsSection) {
  struct Case {
    uint32_t type;
    int32_t n;
    float frequency, gain, Q;
    double rate;
  };
  // The single shelves at 0 dB are b0 alone; the wide bands of three
  // sections hold a section with real poles.
  const Case cases[] = {
      {kBrisaParametric1, 1, 1000, 6, 2, 48000},
      {kBrisaParametric1, 1, 80, -12, 0.7f, 48000},
      {kBrisaHiShelf1, 1, 4000, 9, 1, 48000},
      {kBrisaHiShelf1, 1, 4000, 0, 1, 48000},
      {kBrisaLoShelf1, 1, 200, -6, 1, 44100},
      {kBrisaLoShelf1, 1, 200, 0, 1, 44100},
      {kBrisaParametric2to4, 4, 1000, 6, 2, 48000},
      {kBrisaParametric2to4, 3, 10000, -12, 0.5f, 48000},
      {kBrisaHiShelf2to4, 4, 3000, 10, 1, 48000},
      {kBrisaLoShelf2to4, 2, 150, -8, 1, 96000},
      {kBrisaHipass, 4, 60, 0, 1, 48000},
      {kBrisaLowpass, 3, 12000, 0, 1, 48000},
      {kBrisaBandpass, 4, 1000, 0, 4, 48000},
      {kBrisaBandpass, 3, 6000, 0, 0.5f, 48000},
      {kBrisaBandstop, 2, 500, 0, 1, 48000},
      {kBrisaBandstop, 3, 6000, 0, 0.5f, 48000},
      {kBrisaNotch, 1, 1000, 0, 2, 48000},
      {kBrisaNotch, 1, 12000, 0, 2, 48000},
      {kBrisaDeemphasis, 1, 0, 0, 1, 48000},
      {kBrisaDeemphasisNoDC, 1, 0, 0, 1, 48000},
      {kBrisaDCRemoval, 1, 0, 0, 1, 48000},
      {kBrisaRIAAEncode, 1, 0, 0, 1, 48000},
      {kBrisaRIAA, 1, 0, 0, 1, 48000},
  };
  test::ScipyCheck check(kRealisationPrelude);
  int i = 0;
  for (const Case& c : cases) {
    set_filter_coeff_sampling_rate(c.rate);
    Band b(c.type, c.n, c.frequency, c.gain, c.Q);
    ASSERT_EQ(b.Design(), kBrisaDesignDone) << i;
    check.Ask("case" + std::to_string(i++), "realisation_error(" + test::ScipyCheck::Number(c.rate) + ", " +
                                                b.Python() + ", [" + test::ScipyCheck::Number(c.rate / 4) + "])");
  }
  // A notch at exactly a quarter of the rate still notches.
  Band quarter(kBrisaNotch, 1, 12000.0f);
  set_filter_coeff_sampling_rate(48000.0);
  ASSERT_EQ(quarter.Design(), kBrisaDesignDone);
  EXPECT_NE(quarter.sections[0].B1, 0.0);
  check.Ask("quarter", "magnitude_at(48000, " + quarter.Python() + ", [0.0, 12000.0, 24000.0])");
  ASSERT_TRUE(check.Run());
  for (int k = 0; k < i; k++) {
    const std::vector<double>& e = check.Answer("case" + std::to_string(k));
    ASSERT_EQ(e.size(), 1u) << k;
    EXPECT_LT(e[0], 1e-7) << "case " << k << " (type " << cases[k].type << ")";
  }
  const std::vector<double>& notch = check.Answer("quarter");
  ASSERT_EQ(notch.size(), 3u);
  EXPECT_NEAR(notch[0], 1.0, 1e-9);
  EXPECT_LT(notch[1], 1e-9);
  EXPECT_NEAR(notch[2], 1.0, 1e-9);
}

// The largest difference, relative to the biquad's peak over the same
// points, between a section's realisation D + C(zI - A)^-1 B and its
// direct form at sixteen frequencies from 0 to half the rate.
// How near the section's poles come to z = 1 or z = -1, the unit circle
// or each other.
double PoleDistance(const coefficients& s) {
  const std::complex<double> root = std::sqrt(std::complex<double>(s.a1 * s.a1 / 4 - s.a2));
  double d = s.a2 == 0.0 && s.b2 == 0.0 ? 2.0 : 2.0 * std::abs(root);
  for (const std::complex<double> p : {-s.a1 / 2 + root, -s.a1 / 2 - root})
    d = std::min({d, std::abs(p - 1.0), std::abs(p + 1.0), 1.0 - std::abs(p)});
  return d;
}

double RealisationError(const coefficients& s) {
  // In long double, so that the check's own rounding near a pole stays
  // well below what it checks.
  using L = long double;
  using C = std::complex<L>;
  L worst = 0.0, peak = 0.0;
  std::array<std::pair<C, C>, 16> at;
  for (int k = 0; k < 16; k++) {
    const C z = std::polar(L(1), L(kPi) * k / 15), zi = L(1) / z;
    const C direct = (L(s.b0) + L(s.b1) * zi + L(s.b2) * zi * zi) / (L(1) + L(s.a1) * zi + L(s.a2) * zi * zi);
    // (zI - A)^-1 of A = [[A11, A12], [A21, A11]].
    const C p = z - L(s.A11), det = p * p - L(s.A12) * L(s.A21);
    const C x1 = (p * L(s.B1) + L(s.A12) * L(s.B2)) / det, x2 = (L(s.A21) * L(s.B1) + p * L(s.B2)) / det;
    at[size_t(k)] = {L(s.D) + L(s.C1) * x1 + L(s.C2) * x2, direct};
    peak = std::max(peak, std::abs(direct));
  }
  for (const auto& [realised, direct] : at) worst = std::max(worst, std::abs(realised - direct) / peak);
  return double(worst);
}

// Every designer over the ranges of its band's records (sections, 1 Hz to
// 20100 Hz with the quarter rate, gain -24 to +24 dB, Q 0.5 to 100, both
// ripples) at the four rates: every word the DSP gets is a finite single
// float and every section's realisation is its biquad. Designs that fail
// are not counted; they keep their records.
TEST_F(BrisaFilterDesign, EveryDesignInRangeGivesFiniteWordsThatRealiseItsSections) {
  const double frequencies[] = {1, 1.5, 2, 3, 5, 10, 20, 40, 100, 250, 1000, 3000, 8000, 15000, 20100};
  const double gains[] = {-24, -6, -0.2, -0.1, 0, 0.1, 0.2, 6, 24};
  const double Qs[] = {0.5, 0.7, 2, 10, 100};
  const double passBands[] = {0.1, 1, 6}, stopBands[] = {10, 60, 120};
  int designs = 0;
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    set_filter_coeff_sampling_rate(rate);
    std::vector<double> fs(std::begin(frequencies), std::end(frequencies));
    if (rate / 4 <= 20100) fs.push_back(rate / 4);
    for (uint32_t type = 0; type < kNumberOfFilterTypes; type++) {
      const BrisaFilterTypeDescriptor& d = gBrisaFilterTypeDescriptors[type];
      auto values = [](bool used, const auto& range, double fixed) {
        return used ? std::vector<double>(std::begin(range), std::end(range)) : std::vector<double>{fixed};
      };
      for (int32_t n = d.minSections; n <= d.maxSections; n++)
        for (double f : d.flags[kBrisaFrequencyControl] ? fs : std::vector<double>{1000})
          for (double g : values(d.flags[kBrisaGainControl], gains, 0))
            for (double q : values(d.flags[kBrisaQControl], Qs, 2))
              for (double pb : values(d.flags[kBrisaPassBandControl], passBands, 0.1))
                for (double sb : values(d.flags[kBrisaStopBandControl], stopBands, 60)) {
                  Band b(type, n, float(f), float(g), float(q));
                  b.target.passBandRipple = float(pb);
                  b.target.stopBandRipple = float(sb);
                  if (b.Design() != kBrisaDesignDone) continue;
                  designs++;
                  for (int32_t i = 0; i < n; i++) {
                    const coefficients& s = b.sections[i];
                    const std::string what = std::string(d.name) + " n " + std::to_string(n) + " " +
                                             std::to_string(f) + " Hz " + std::to_string(g) + " dB Q " +
                                             std::to_string(q) + " at " + std::to_string(rate) + ", section " +
                                             std::to_string(i);
                    for (double word : {s.A21, s.A11, s.A12, s.B1, s.B2, s.C1, s.C2, s.D})
                      ASSERT_TRUE(std::isfinite(float(word))) << what;
                    // Every form keeps its digits up to 1e-4 from z = +-1, the
                    // circle or a double pole; closer, the double words
                    // themselves limit what a realisation can reproduce.
                    EXPECT_LT(RealisationError(s), PoleDistance(s) > 1e-4 ? 1e-9 : 1e-4) << what;
                  }
                }
    }
  }
  EXPECT_GT(designs, 0);
}

TEST_F(BrisaFilterDesign, EachTypeShapesItsBandAsNamed) {
  // The gain in dB at one frequency at 48 kHz lies in [low, high]. The
  // elliptic shelves and parametrics ripple by their default 0.1 dB in the
  // flat band and by g / 20 in the band of their gain.
  struct Case {
    uint32_t type;
    int32_t n;
    float frequency, gain, Q;
    double hz, low, high;
  };
  const Case cases[] = {
      {kBrisaParametric1, 1, 1000, 6, 2, 1000, 6 - 1e-9, 6 + 1e-9},
      {kBrisaParametric1, 1, 1000, 6, 2, 10, -1e-3, 1e-3},
      {kBrisaParametric2to4, 4, 2000, -10, 2, 2000, -10, -9.5},
      {kBrisaParametric2to4, 4, 2000, -10, 2, 20, -0.1, 0.0},
      {kBrisaHiShelf1, 1, 3000, 9, 1, 23999, 9 - 1e-3, 9 + 1e-3},
      {kBrisaHiShelf1, 1, 3000, 9, 1, 0, -1e-9, 1e-9},
      {kBrisaLoShelf1, 1, 300, -6, 1, 0, -6 - 1e-9, -6 + 1e-9},
      {kBrisaLoShelf1, 1, 300, -6, 1, 23999, -1e-3, 1e-3},
      {kBrisaHiShelf2to4, 3, 3000, 9, 1, 12000, 8.55, 9},
      {kBrisaHiShelf2to4, 3, 3000, 9, 1, 0, 0, 0.1},
      {kBrisaLoShelf2to4, 3, 300, -9, 1, 0, -9, -8.55},
      {kBrisaLoShelf2to4, 3, 300, -9, 1, 12000, -0.1, 0},
      {kBrisaHipass, 2, 500, 0, 1, 100, -400, -60},
      {kBrisaHipass, 2, 500, 0, 1, 10000, -0.1, 0},
      {kBrisaLowpass, 1, 500, 0, 1, 0, -0.1 - 1e-6, -0.1 + 1e-6},
      {kBrisaLowpass, 2, 5000, 0, 1, 20000, -400, -60},
      {kBrisaBandpass, 2, 1000, 0, 2, 1000, -0.1, 0},
      {kBrisaBandpass, 2, 1000, 0, 2, 50, -400, -50},
      {kBrisaBandstop, 2, 1000, 0, 2, 1000, -400, -60},
      {kBrisaBandstop, 2, 1000, 0, 2, 50, -0.1, 0},
      {kBrisaNotch, 1, 3000, 0, 4, 2990, -400, -20},
      {kBrisaNotch, 1, 3000, 0, 4, 0, -1e-9, 1e-9},
      {kBrisaDeemphasis, 1, 0, 0, 1, 0, -1e-9, 1e-9},
      {kBrisaDCRemoval, 1, 0, 0, 1, 24000, -1e-9, 1e-9},
  };
  for (const Case& c : cases) {
    Band b(c.type, c.n, c.frequency, c.gain, c.Q);
    ASSERT_EQ(b.Design(), kBrisaDesignDone);
    const double dB = b.dB(c.hz, 48000);
    EXPECT_GE(dB, c.low - 1e-7) << gBrisaFilterTypeDescriptors[c.type].name << " at " << c.hz << " Hz";
    EXPECT_LE(dB, c.high + 1e-7) << gBrisaFilterTypeDescriptors[c.type].name << " at " << c.hz << " Hz";
  }
  // The notch's own frequency: no signal at all.
  Band notch(kBrisaNotch, 1, 3000.0f, 0.0f, 4.0f);
  ASSERT_EQ(notch.Design(), kBrisaDesignDone);
  EXPECT_LT(std::abs(notch.Response(3000, 48000)), 1e-9);
  // The design follows the rate: the same lowpass at 96 kHz is another filter.
  Band at48(kBrisaLowpass, 2, 3000.0f);
  ASSERT_EQ(at48.Design(), kBrisaDesignDone);
  set_filter_coeff_sampling_rate(96000.0);
  Band at96(kBrisaLowpass, 2, 3000.0f);
  ASSERT_EQ(at96.Design(), kBrisaDesignDone);
  EXPECT_FALSE(SameSections(at48, at96));
  EXPECT_NEAR(at96.dB(3000, 96000), -0.1, 1e-6);
}

TEST_F(BrisaFilterDesign, FixedFiltersUnityAndDisabledBands) {
  struct Fixed {
    uint32_t type;
    double hz, expected;
  };
  const Fixed fixed[] = {{kBrisaDeemphasis, 0, 1.0},    {kBrisaDeemphasisNoDC, 0, 0.0}, {kBrisaDCRemoval, 0, 0.0},
                         {kBrisaDCRemoval, 24000, 1.0}, {kBrisaRIAAEncode, 0, 0.1},     {kBrisaRIAA, 0, 10.0}};
  test::ScipyCheck check;
  int i = 0;
  for (const Fixed& c : fixed) {
    Band b(c.type, 1, 0.0f);
    ASSERT_EQ(b.Design(), kBrisaDesignDone);
    const coefficients& s = b.sections[0];
    check.Ask("fixed" + std::to_string(i++), "np.abs(signal.freqz(" + test::ScipyCheck::List({s.b0, s.b1, s.b2}) +
                                                 ", " + test::ScipyCheck::List({1.0, s.a1, s.a2}) + ", worN=[" +
                                                 test::ScipyCheck::Number(c.hz) + "], fs=48000)[1])");
  }
  ASSERT_TRUE(check.Run());
  for (int k = 0; k < i; k++) {
    const std::vector<double>& h = check.Answer("fixed" + std::to_string(k));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0], fixed[k].expected, 1e-9) << gBrisaFilterTypeDescriptors[fixed[k].type].name;
  }

  auto isUnity = [](const coefficients& s) {
    return s.D == 1.0 && s.b0 == 1.0 && s.A21 == 0.0 && s.A11 == 0.0 && s.A12 == 0.0 && s.B1 == 0.0 && s.B2 == 0.0 &&
           s.C1 == 0.0 && s.C2 == 0.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
  };
  // Gain exactly 0 dB: the shelves and parametrics of several sections
  // and "Parametric 1" are unity sections.
  for (uint32_t type : {kBrisaParametric1, kBrisaParametric2to4, kBrisaHiShelf2to4, kBrisaLoShelf2to4}) {
    const int32_t n = gBrisaFilterTypeDescriptors[type].maxSections;
    Band b(type, n, 1000.0f, 0.0f);
    b.sections[0].b0 = 5.0;  // stale words are replaced
    ASSERT_EQ(b.Design(), kBrisaDesignDone);
    for (int32_t k = 0; k < n; k++) EXPECT_TRUE(isUnity(b.sections[k])) << gBrisaFilterTypeDescriptors[type].name;
  }
  // The single shelves at 0 dB are designed as usual and pass the signal.
  for (uint32_t type : {kBrisaHiShelf1, kBrisaLoShelf1}) {
    Band b(type, 1, 1000.0f, 0.0f);
    ASSERT_EQ(b.Design(), kBrisaDesignDone);
    for (double hz : {0.0, 1000.0, 20000.0}) EXPECT_NEAR(std::abs(b.Response(hz, 48000)), 1.0, 1e-12);
  }
  // A disabled band of any type: D = 1 and nothing else.
  for (uint32_t type = 0; type < kNumberOfFilterTypes; type++) {
    const int32_t n = gBrisaFilterTypeDescriptors[type].maxSections;
    Band b(type, n, 1000.0f, 6.0f);
    ASSERT_EQ(b.Design(), kBrisaDesignDone);
    b.target.enabled = 0;
    ASSERT_EQ(b.Design(), kBrisaDesignDone);
    for (int32_t k = 0; k < n; k++) EXPECT_TRUE(isUnity(b.sections[k])) << gBrisaFilterTypeDescriptors[type].name;
    EXPECT_EQ(b.sections[0].index, 0);  // the equaliser's words stay
  }
}

TEST_F(BrisaFilterDesign, AFailedDesignKeepsItsSections) {
  struct Case {
    uint32_t type;
    int32_t n;
    float gain;
    int32_t result;
  };
  const Case cases[] = {{kBrisaBandpass, 1, 0, kBrisaTooFewSections},
                        {kBrisaBandstop, 1, 0, kBrisaTooFewSections},
                        {kBrisaBandpass, 0, 0, kBrisaTooFewSections},
                        {kBrisaParametric2to4, 0, 6, kBrisaTooFewSections},
                        // An unclamped gain that leaves the elliptic functions
                        // nothing to converge on.
                        {kBrisaHiShelf2to4, 2, -1000, kBrisaDesignFailed},
                        {kBrisaParametric2to4, 2, -1000, kBrisaDesignFailed}};
  for (const Case& c : cases) {
    Band b(c.type, c.n, 1000.0f, c.gain);
    for (int32_t k = 0; k < c.n; k++) b.sections[k].b1 = 0.25 + k;  // earlier words
    Band before(c.type, c.n, 1000.0f, c.gain);
    for (int32_t k = 0; k < c.n; k++) before.sections[k].b1 = 0.25 + k;
    EXPECT_EQ(b.Design(), c.result) << gBrisaFilterTypeDescriptors[c.type].name << " " << c.n;
    EXPECT_TRUE(SameSections(b, before)) << gBrisaFilterTypeDescriptors[c.type].name;
  }
  // "Parametric 2-4" with one section is "Parametric 1".
  Band one(kBrisaParametric2to4, 1, 700.0f, 4.0f, 3.0f);
  Band single(kBrisaParametric1, 1, 700.0f, 4.0f, 3.0f);
  ASSERT_EQ(one.Design(), kBrisaDesignDone);
  ASSERT_EQ(single.Design(), kBrisaDesignDone);
  EXPECT_TRUE(SameSections(one, single));
}

TEST_F(BrisaFilterDesign, TheRealFormSaysWhenItsDiscriminantIsNegative) {
  // Poles at 1.5 and -0.5: no real realisation of this kind exists.
  coefficients s{};
  s.b0 = 1.0;
  s.b1 = 0.5;
  s.a1 = -1.0;
  s.a2 = -0.75;
  testing::internal::CaptureStdout();
  formReal(&s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "formReal: disc for a12 < 0, = -2.75, b1 = -1, b2 = -0.75\n");
  EXPECT_EQ(s.D, 1.0);
}

}  // namespace
