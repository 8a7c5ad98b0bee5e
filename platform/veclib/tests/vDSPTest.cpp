/*
 * Checks the FFT, split and multiply routines against results worked out here. CheckPacked sends
 * random input through a forward real transform, in float and in double, and compares the packed
 * output with TwiceDFT, a direct sum that shares no code with the routine tested. The other tests
 * use inputs small enough to work out by hand.
 */
#include "platform/veclib/vDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

// Twice the DFT of x, bins 0 to N/2.
std::vector<std::complex<double>> TwiceDFT(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> X(n / 2 + 1);
  for (size_t k = 0; k <= n / 2; k++)
    for (size_t j = 0; j < n; j++) X[k] += 2.0 * x[j] * std::polar(1.0, -2.0 * M_PI * double(k * j) / double(n));
  return X;
}

template <class Real, class Split, class Setup>
void CheckPacked(size_t log2n, Setup (*create)(vDSP_Length, FFTRadix), void (*destroy)(Setup),
                 void (*zrip)(Setup, Split*, vDSP_Stride, vDSP_Length, FFTDirection), double tolerance) {
  const size_t n = size_t(1) << log2n;
  // Seeded with the size, so a failure comes back with the same input.
  std::mt19937 random{unsigned(log2n)};
  std::uniform_real_distribution<double> uniform(-1, 1);
  std::vector<double> x(n);
  for (double& v : x) v = uniform(random);
  // Split with a stride of 2, as the real FFT's caller may.
  std::vector<Real> re(n), im(n);
  // Even samples go to the real part, odd ones to the imaginary part. For n = 8, x[2] and x[3]
  // land in re[2] and im[2]; the odd slots stay zero.
  for (size_t j = 0; j < n / 2; j++) {
    re[2 * j] = Real(x[2 * j]);
    im[2 * j] = Real(x[2 * j + 1]);
  }
  Split split{re.data(), im.data()};
  Setup setup = create(log2n, kFFTRadix2);
  ASSERT_NE(setup, nullptr);
  zrip(setup, &split, 2, log2n, kFFTDirection_Forward);
  const auto X = TwiceDFT(x);
  double largest = 0;
  for (const auto& v : X) largest = std::max(largest, std::abs(v));
  // Rounding errors grow with the size of the values, so the tolerance is taken relative to the
  // largest bin.
  const double limit = tolerance * largest;
  EXPECT_NEAR(re[0], X[0].real(), limit);
  // Bins 0 and N/2 of a real signal have no imaginary part, so the packed form keeps the N/2 bin
  // in im[0].
  EXPECT_NEAR(im[0], X[n / 2].real(), limit);
  for (size_t k = 1; k < n / 2; k++) {
    EXPECT_NEAR(re[2 * k], X[k].real(), limit) << k;
    EXPECT_NEAR(im[2 * k], X[k].imag(), limit) << k;
  }
  // Only forward transforms: another direction leaves the data.
  const std::vector<Real> before = re;
  zrip(setup, &split, 2, log2n, kFFTDirection_Inverse);
  EXPECT_EQ(re, before);
  destroy(setup);
}

TEST(vDSPTest, RealForwardTransformsAreTwiceTheDFTPacked) {
  for (size_t log2n : {3u, 10u}) {
    CheckPacked<float, DSPSplitComplex, FFTSetup>(log2n, create_fftsetup, destroy_fftsetup, fft_zrip, 1e-5);
    CheckPacked<double, DSPDoubleSplitComplex, FFTSetupD>(log2n, create_fftsetupD, destroy_fftsetupD, fft_zripD,
                                                          1e-12);
  }
}

TEST(vDSPTest, SetUpsRefuseOtherRadicesAndSizes) {
  EXPECT_EQ(create_fftsetup(10, 5), nullptr);
  EXPECT_EQ(create_fftsetup(0, kFFTRadix2), nullptr);
  EXPECT_EQ(create_fftsetupD(21, kFFTRadix2), nullptr);
  // A set-up for a size serves smaller transforms too.
  FFTSetup big = create_fftsetup(12, kFFTRadix2);
  float re[2] = {1, 0}, im[2] = {0, 0};
  DSPSplitComplex s{re, im};
  // A single 1 has a DFT of 1 in every bin, doubled to 2: re[0] is bin 0, im[0] is bin 2, and
  // re[1] with im[1] is bin 1, 2 + 0i.
  fft_zrip(big, &s, 1, 2, kFFTDirection_Forward);  // x = 1, 0, 0, 0
  EXPECT_EQ(re[0], 2.0f);
  EXPECT_EQ(im[0], 2.0f);
  EXPECT_EQ(re[1], 2.0f);
  EXPECT_EQ(im[1], 0.0f);
  fft_zrip(big, &s, 1, 13, kFFTDirection_Forward);  // beyond the set-up: nothing
  EXPECT_EQ(re[0], 2.0f);
  destroy_fftsetup(big);
}

TEST(vDSPTest, SplitInterleaveAndMultiply) {
  DSPComplex c[3] = {{1, 2}, {3, 4}, {5, 6}};
  float re[3], im[3];
  DSPSplitComplex z{re, im};
  // The interleaved stride counts single floats, so 2 means neighbouring complex numbers, while
  // the split stride of 1 counts elements.
  ctoz(c, 2, &z, 1, 3);
  EXPECT_EQ(re[2], 5.0f);
  EXPECT_EQ(im[1], 4.0f);
  DSPComplex back[3] = {};
  ztoc(&z, 1, back, 2, 3);
  EXPECT_EQ(back[2].imag, 6.0f);
  const float a[4] = {1, 2, 3, 4}, b[4] = {2, 2, 0.5f, -1};
  float out[4];
  vmul(a, 1, b, 1, out, 1, 4);
  EXPECT_EQ(out[3], -4.0f);
  const float half = 0.5f;
  vsmul(a, 1, &half, out, 1, 4);
  EXPECT_EQ(out[2], 1.5f);
  DSPDoubleComplex cd[1] = {{7, 8}};
  double rd[1], id[1];
  DSPDoubleSplitComplex zd{rd, id};
  ctozD(cd, 2, &zd, 1, 1);
  EXPECT_EQ(id[0], 8.0);
  ztocD(&zd, 1, cd, 2, 1);
  EXPECT_EQ(cd[0].real, 7.0);
}

}  // namespace
