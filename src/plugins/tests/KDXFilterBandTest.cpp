/*
 * Holds the band designs, the cascade response, the equaliser proxy and the section sets to
 * outside figures, closed forms and each other. Reference coefficients and responses come from
 * scipy through FilterCheck: a test first gathers its requests, then runs the script once, and
 * only then reads answers by the names it asked under. Bands are mostly designed straight at a
 * chosen rate; the tests of the system rate go through KDXStandardComputeFilterCoefficents or the
 * proxy instead. Responses are taken from sets built afresh for each frequency, so no state passes
 * between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "framework/KDXHandleBasedArray.h"
#include "plugins/KDXFilterBand.h"
#include "plugins/KDXNBandEqualizerProxy.h"
#include "plugins/tests/FilterCheck.h"

namespace {

// Parameters only, no design: everything not named here stays zero. Later tests lean on sampleRate
// being 0 to tell whether a design has run on the record.
KDXFilterBand Band(KDXBandType type, double frequency, double gain, double bandwidth, int32_t enable = 1) {
  KDXFilterBand band{};
  band.type = type;
  band.frequency = frequency;
  band.gain = gain;
  band.bandwidth = bandwidth;
  band.enable = enable;
  return band;
}

// Calls the type's designer directly, so the given rate holds; KDXStandardComputeFilterCoefficents
// would replace it with the system's. A type not listed falls to the RIAA design, so this helper
// can't stand in for the unknown type case below.
KDXFilterBand Designed(KDXBandType type, double frequency, double gain, double bandwidth, float rate) {
  KDXFilterBand band = Band(type, frequency, gain, bandwidth);
  band.sampleRate = rate;
  switch (type) {
    case kKDXPeakingBand: KDXStandardComputePeaking(band); break;
    case kKDXLowShelfBand: KDXStandardComputeLowShelf(band); break;
    case kKDXHiShelfBand: KDXStandardComputeHiShelf(band); break;
    case kKDXHiCutBand: KDXStandardComputeHiCut(band); break;
    case kKDXLowCutBand: KDXStandardComputeLowCut(band); break;
    case kKDXBandPassBand: KDXStandardComputeBandPass(band); break;
    default: KDXStandardComputeRIAADecode(band); break;
  }
  return band;
}

// nb counts b0 as well, while na below counts only the feedback terms after the leading 1. A
// second order band with nb 3 and na 2 thus gives three numbers from each, and a disabled one with
// nb 1 and na 0 gives {1} from both.
std::vector<double> B(const KDXFilterBand& band) {
  const double b[3] = {band.b0, band.b1, band.b2};
  return std::vector<double>(b, b + band.nb);
}
std::vector<double> A(const KDXFilterBand& band) {
  const double a[4] = {1.0, band.a1, band.a2, band.a3};
  return std::vector<double>(a, a + band.na + 1);
}

// H of a cascade of bands at f Hz, through a set as the curve widget makes it.
std::complex<double> Transfer(const std::vector<KDXFilterBand>& bands, double f, double rate) {
  KDXHandleBasedArray<KDXFilterBand> array;
  for (UInt32 i = 0; i < bands.size(); i++) array[i] = bands[i];
  // The set only points at the array, so both must live until the transfer is computed. Frequency
  // goes in as a fraction of the rate: 22050 Hz at 44100 is 0.5.
  KDXFilterSet set{int32_t(bands.size()), &array};
  KDXComplex H{};
  KDXStandardComputeFilterTransfer(f / rate, &set, H);
  return {H.re, H.im};
}

// H is an amplitude ratio, hence 20 and not 10: a magnitude of 10 is +20 dB.
double dB(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

TEST(KDXFilterBand, TheCutsAndTheBandPassAreButterworthDesigns) {
  struct Case {
    KDXBandType type;
    double frequency, bandwidth;
    float rate;
  };
  // Every corner, band edges included, stays below half its rate, as the digital Butterworth
  // design needs. The tightest band pass edge is 5000 Hz raised 2.5 octaves, about 28284 Hz
  // against 48000.
  const Case cases[] = {
      {kKDXHiCutBand, 20, 1, 44100},       {kKDXHiCutBand, 1000, 1, 48000},      {kKDXHiCutBand, 15000, 1, 44100},
      {kKDXHiCutBand, 40000, 1, 96000},    {kKDXLowCutBand, 20, 1, 44100},       {kKDXLowCutBand, 1000, 1, 48000},
      {kKDXLowCutBand, 15000, 1, 44100},   {kKDXLowCutBand, 80, 1, 192000},      {kKDXBandPassBand, 1000, 1, 44100},
      {kKDXBandPassBand, 200, 0.5, 48000}, {kKDXBandPassBand, 5000, 2.5, 96000}, {kKDXBandPassBand, 40, 0.01, 44100},
  };
  test::FilterCheck check;
  std::vector<KDXFilterBand> designed;
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    designed.push_back(Designed(c.type, c.frequency, 1.0, c.bandwidth, c.rate));
    std::string request;
    if (c.type == kKDXBandPassBand) {
      // The bandwidth counts octaves to each side of the centre: 1000 Hz with 1 gives edges at 500
      // and 2000. The order asked is 1 because the band pass transform doubles it, which yields
      // the same three and three coefficients as the second order cuts.
      const double lo = c.frequency * std::pow(2.0, -c.bandwidth), hi = c.frequency * std::pow(2.0, c.bandwidth);
      request = "\"order\": 1, \"wn\": " + check.List({lo, hi}) + ", \"btype\": \"bandpass\"";
    } else {
      request = "\"order\": 2, \"wn\": " + check.List({c.frequency}) + ", \"btype\": \"" +
                (c.type == kKDXHiCutBand ? "lowpass" : "highpass") + "\"";
    }
    check.Ask("case" + std::to_string(i), "\"op\": \"butter\", " + request + ", \"fs\": " + check.Number(c.rate));
  }
  ASSERT_TRUE(check.Run());
  for (size_t i = 0; i < std::size(cases); i++) {
    const std::vector<double>& ref = check.Answer("case" + std::to_string(i));
    // Three b then three a. Stops here on a short answer, since the loop below reads six values
    // unchecked.
    ASSERT_EQ(ref.size(), 6u) << i;
    const KDXFilterBand& d = designed[i];
    EXPECT_EQ(d.na, 2);
    EXPECT_EQ(d.nb, 3);
    // The band doesn't store its leading denominator term, so 1.0 is put in where scipy reports
    // it.
    const double ours[6] = {d.b0, d.b1, d.b2, 1.0, d.a1, d.a2};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(ours[k], ref[size_t(k)], 1e-12) << "case " << i << " coefficient " << k;
  }
}

TEST(KDXFilterBand, TheResponseIsTheCascadeOfTheEnabledBands) {
  // Every type, alone and all together, against freqz of the same
  // coefficients; a disabled band takes no part.
  const float rate = 44100;
  // One rate for all, since the cascade is evaluated at a single fraction of the rate.
  const std::vector<KDXFilterBand> bands = {
      Designed(kKDXPeakingBand, 1000, 4.0, 1.0, rate), Designed(kKDXLowShelfBand, 200, 0.3, 2.0, rate),
      Designed(kKDXHiShelfBand, 8000, 2.5, 0.5, rate), Designed(kKDXHiCutBand, 12000, 1, 1, rate),
      Designed(kKDXLowCutBand, 30, 1, 1, rate),        Designed(kKDXBandPassBand, 700, 1, 1.5, rate),
      Designed(kKDXRIAADecodeBand, 0, 0, 0, rate),
  };
  const std::vector<double> f = {0, 20, 100, 440, 1000, 3000, 10000, 20000, 22050};
  test::FilterCheck check;
  for (size_t i = 0; i < bands.size(); i++)
    check.AskFreqz("band" + std::to_string(i), B(bands[i]), A(bands[i]), rate, f);
  ASSERT_TRUE(check.Run());
  for (size_t i = 0; i < bands.size(); i++) {
    const std::vector<std::complex<double>> ref = check.Complex("band" + std::to_string(i));
    ASSERT_EQ(ref.size(), f.size());
    // The tolerance is relative above a magnitude of 1 and absolute below it. The RIAA band's 10
    // at 0 Hz may miss by 1e-11, while a response near zero, such as the low cut at 0 Hz, still
    // has a usable margin of 1e-12.
    for (size_t k = 0; k < f.size(); k++)
      EXPECT_LT(std::abs(Transfer({bands[i]}, f[k], rate) - ref[k]), 1e-12 * std::max(1.0, std::abs(ref[k])))
          << "band " << i << " at " << f[k] << " Hz";
  }
  std::vector<KDXFilterBand> cascade = bands;
  // The low shelf keeps its designed coefficients, so only the flag can take it out of the
  // cascade.
  cascade[1].enable = 0;
  for (double hz : f) {
    std::complex<double> product = 1.0;
    for (size_t i = 0; i < bands.size(); i++)
      if (i != 1) product *= Transfer({bands[i]}, hz, rate);
    EXPECT_LT(std::abs(Transfer(cascade, hz, rate) - product), 1e-12 * std::max(1.0, std::abs(product))) << hz;
  }
  EXPECT_EQ(Transfer({}, 1000, rate), std::complex<double>(1.0, 0.0));
}

TEST(KDXFilterBand, ShelvesRiaaAndUnityBandsHaveTheirKnownGains) {
  const float rate = 44100;
  test::FilterCheck check;
  // +25 dB low shelf at 200 Hz, one octave.
  const KDXFilterBand low = Designed(kKDXLowShelfBand, 200, std::pow(10.0, 25.0 / 20.0), 1.0, rate);
  // 20 Hz lies a decade below the corner, where the shelf has nearly reached its full 25 dB.
  check.AskFreqz("low", B(low), A(low), rate, {20, 22050});
  // The high shelf's boost stops near +12 dB: +20 dB and +40 dB end alike.
  const KDXFilterBand high20 = Designed(kKDXHiShelfBand, 2000, 10.0, 1.0, rate);
  // Gains are amplitude ratios: +12 dB is about 3.98, and the 10.0 above is +20 dB. At 20 kHz the
  // two must end within half a decibel of each other.
  const KDXFilterBand high12 = Designed(kKDXHiShelfBand, 2000, std::pow(10.0, 12.0 / 20.0), 1.0, rate);
  check.AskFreqz("high20", B(high20), A(high20), rate, {0, 20000});
  check.AskFreqz("high12", B(high12), A(high12), rate, {20000});
  ASSERT_TRUE(check.Run());
  const std::vector<std::complex<double>> l = check.Complex("low"), h = check.Complex("high20");
  ASSERT_EQ(l.size(), 2u);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_NEAR(dB(l[0]), 24.5, 0.3);
  EXPECT_NEAR(dB(l[1]), 0.0, 1e-9);  // unity at half the rate
  EXPECT_NEAR(dB(h[0]), 0.0, 1e-9);  // unity at 0 Hz
  EXPECT_NEAR(dB(h[1]), 12.0, 0.5);
  EXPECT_NEAR(dB(h[1]), dB(check.Complex("high12").at(0)), 0.5);
  // A cut follows its gain as well: -25 dB low shelf.
  EXPECT_NEAR(dB(Transfer({Designed(kKDXLowShelfBand, 200, std::pow(10.0, -25.0 / 20.0), 1.0, rate)}, 20, rate)), -24.5,
              0.3);

  // RIAA decode: +20 dB at 0 Hz at every rate.
  for (float fs : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    EXPECT_NEAR(std::abs(Transfer({Designed(kKDXRIAADecodeBand, 0, 0, 0, fs)}, 0, fs)), 10.0, 1e-10) << fs;

  // A disabled band of any type and a peaking band at 0 dB pass everything.
  for (double hz : {0.0, 20.0, 997.0, 1000.0, 5000.0, 15000.0, 22050.0}) {
    for (double bw : {0.01, 0.5, 1.0, 2.5}) {
      // Designed with a real boost before it is switched off, so a response that used the
      // coefficients would show it. Both checks here compare exactly, without a tolerance.
      KDXFilterBand off = Designed(kKDXHiShelfBand, 1000, 8.0, bw, rate);
      off.enable = 0;
      EXPECT_EQ(Transfer({off}, hz, rate), std::complex<double>(1.0, 0.0));
      for (double f0 : {20.0, 1000.0, 5000.0, 15000.0})
        EXPECT_EQ(Transfer({Designed(kKDXPeakingBand, f0, 1.0, bw, rate)}, hz, rate), std::complex<double>(1.0, 0.0))
            << f0 << " Hz, " << bw << " octaves, at " << hz;
    }
  }
}

TEST(KDXFilterBand, TheDesignTakesTheSystemRateAndFollowsEnableAndType) {
  // No box library: the system rate is 44100.
  EXPECT_EQ(GetSystemSampleRate(), 44100.0f);
  KDXFilterBand band = Band(kKDXLowShelfBand, 3000, 2.0, 1.0);
  // A rate other than the system's, to show that the design overwrites it.
  band.sampleRate = 96000;
  KDXStandardComputeFilterCoefficents(band);
  EXPECT_EQ(band.sampleRate, 44100.0f);
  // A low shelf above 1 kHz is designed as at 1 kHz.
  const KDXFilterBand at1k = Designed(kKDXLowShelfBand, 1000, 2.0, 1.0, 44100);
  EXPECT_EQ(B(band), B(at1k));
  EXPECT_EQ(A(band), A(at1k));
  // 999 Hz must still differ, so the limit starts at 1 kHz and not lower.
  EXPECT_NE(B(Designed(kKDXLowShelfBand, 999, 2.0, 1.0, 44100)), B(at1k));

  // Disabled: the identity, whatever the type.
  band.enable = 0;
  // A leftover value that the identity has to clear along with the rest.
  band.a3 = 5.0;
  KDXStandardComputeFilterCoefficents(band);
  EXPECT_EQ(band.na, 0);
  EXPECT_EQ(band.nb, 1);
  EXPECT_EQ(B(band), std::vector<double>{1.0});
  EXPECT_EQ(std::vector<double>({band.a1, band.a2, band.a3, band.b1, band.b2}), std::vector<double>(5, 0.0));

  // An enabled band of an unknown type keeps what it had, rate aside.
  KDXFilterBand odd = at1k;
  odd.type = KDXBandType(7);
  odd.sampleRate = 8000;
  KDXStandardComputeFilterCoefficents(odd);
  EXPECT_EQ(odd.sampleRate, 44100.0f);
  EXPECT_EQ(B(odd), B(at1k));
  EXPECT_EQ(A(odd), A(at1k));
}

TEST(KDXNBandEqualizerProxy, BandsStartAsIdentitiesAndTakeOnlyParameters) {
  KDXNBandEqualizerProxy eq(3);
  EXPECT_EQ(eq.QueryNumberOfBands(), 3);
  EXPECT_EQ(eq.QueryMasterGain(), 1.0);
  EXPECT_EQ(eq.QueryBypass(), 0);
  EXPECT_EQ(eq.QueryEnable(), 1);
  EXPECT_EQ(eq.QueryNthFilterParameters(-1), nullptr);
  EXPECT_EQ(eq.QueryNthFilterParameters(3), nullptr);
  for (long n = 0; n < 3; n++) {
    const KDXFilterBand* b = eq.QueryNthFilterParameters(n);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, kKDXPeakingBand);
    EXPECT_EQ(b->enable, 0);
    // A fresh band counts one feedback term, which is zero. It passes the signal unchanged like a
    // disabled design, but that one has na 0.
    EXPECT_EQ(b->na, 1);
    EXPECT_EQ(b->nb, 1);
    EXPECT_EQ(b->b0, 1.0);
    EXPECT_EQ(b->a1, 0.0);
    EXPECT_EQ(b->frequency, 0.0);
  }

  // Designed: the caller's record changes, band 1 takes the parameters only.
  KDXFilterBand mine = Band(kKDXHiCutBand, 5000, 1.0, 0.5);
  // A marker that can't be mistaken for the system rate; it has to be gone after the call.
  mine.sampleRate = 1;
  eq.SetNthBandFilterParameters(1, mine, 1);
  EXPECT_EQ(mine.sampleRate, 44100.0f);
  EXPECT_EQ(B(mine), B(Designed(kKDXHiCutBand, 5000, 1.0, 0.5, 44100)));
  const KDXFilterBand* one = eq.QueryNthFilterParameters(1);
  EXPECT_EQ(one->type, kKDXHiCutBand);
  EXPECT_EQ(one->frequency, 5000.0);
  EXPECT_EQ(one->bandwidth, 0.5);
  EXPECT_EQ(one->enable, 1);
  // The coefficients and the rate went into the caller's record alone; the stored band still holds
  // its identity.
  EXPECT_EQ(one->b0, 1.0);
  EXPECT_EQ(one->nb, 1);
  EXPECT_EQ(one->sampleRate, 0.0f);

  // Not designed: the record is left as it was.
  KDXFilterBand plain = Band(kKDXPeakingBand, 300, 2.0, 1.0);
  eq.SetNthBandFilterParameters(0, plain, 0);
  EXPECT_EQ(plain.sampleRate, 0.0f);
  EXPECT_EQ(eq.QueryNthFilterParameters(0)->gain, 2.0);

  // Out of range: nothing, not even the design.
  KDXFilterBand outside = Band(kKDXPeakingBand, 300, 2.0, 1.0);
  // The index is checked before the design, even though the last argument asks for one; the rate
  // left at 0 shows it.
  eq.SetNthBandFilterParameters(3, outside, 1);
  eq.SetNthBandFilterParameters(-1, outside, 1);
  EXPECT_EQ(outside.sampleRate, 0.0f);

  eq.SetMasterGain(0.5);
  eq.SetBypass(1);
  eq.SetEnable(0);
  EXPECT_EQ(eq.QueryMasterGain(), 0.5);
  EXPECT_EQ(eq.QueryBypass(), 1);
  EXPECT_EQ(eq.QueryEnable(), 0);
  // A negative count gives an equaliser without bands.
  EXPECT_EQ(KDXNBandEqualizerProxy(-2).QueryNumberOfBands(), 0);
}

TEST(BrisaFilterSet, OwnedSectionsAreIdentitiesAndLentOnesStayTheCallers) {
  // With no sections passed in, the set makes its own, numbered in order and disabled, so its
  // response is exactly 1.
  BrisaFilterSet* owned = NewBrisaFilterSet(4, nullptr);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->count, 4);
  EXPECT_NE(owned->ownsSections, 0);
  for (int32_t i = 0; i < 4; i++) {
    EXPECT_EQ(owned->sections[i].index, i);
    EXPECT_EQ(owned->sections[i].enable, 0);
    EXPECT_EQ(owned->sections[i].b0, 1.0);
    EXPECT_EQ(owned->sections[i].a2, 0.0);
  }
  KDXComplex H{};
  KDXComputeBrisaFilterTransfer(0.1, owned, H);
  EXPECT_EQ(H.re, 1.0);
  EXPECT_EQ(H.im, 0.0);

  // Sections of the caller's: the set reads them; deleting it leaves them.
  std::vector<BrisaSOS> mine(2);
  const KDXFilterBand peak = Designed(kKDXPeakingBand, 1000, 4.0, 1.0, 48000);
  const KDXFilterBand cut = Designed(kKDXLowCutBand, 50, 1.0, 1.0, 48000);
  for (size_t i = 0; i < 2; i++) {
    const KDXFilterBand& b = i == 0 ? peak : cut;
    mine[i] = BrisaSOS{};
    mine[i].b0 = b.b0;
    mine[i].b1 = b.b1;
    mine[i].b2 = b.b2;
    // Feedback terms are copied with their signs as they are; sections and bands share one
    // convention.
    mine[i].a1 = b.a1;
    mine[i].a2 = b.a2;
    mine[i].enable = 1;
  }
  BrisaFilterSet* lent = NewBrisaFilterSet(2, mine.data());
  ASSERT_NE(lent, nullptr);
  EXPECT_EQ(lent->sections, mine.data());
  EXPECT_EQ(lent->ownsSections, 0);
  for (double hz : {0.0, 50.0, 1000.0, 9000.0}) {
    // Despite the name, the result is compared with the magnitude of H, not its square: where H is
    // 2, the answer must be 2 and not 4.
    const double ours = KDXBrisaComputeFilterPowerResponse(hz / 48000, lent);
    EXPECT_NEAR(ours, std::abs(Transfer({peak, cut}, hz, 48000)), 1e-12) << hz;
  }
  // Changed after the set was made: it reads the caller's memory at each call and holds no copy.
  mine[1].enable = 0;  // a disabled section takes no part
  EXPECT_NEAR(KDXBrisaComputeFilterPowerResponse(50.0 / 48000, lent), std::abs(Transfer({peak}, 50, 48000)), 1e-12);
  // The vector frees these sections itself, so the set must not; they also have to outlive its
  // last use.
  DeleteBrisaFilterSet(lent);
  EXPECT_EQ(mine[0].b0, peak.b0);  // still the caller's
  DeleteBrisaFilterSet(owned);
  // Null is accepted and does nothing.
  DeleteBrisaFilterSet(nullptr);
}

}  // namespace
