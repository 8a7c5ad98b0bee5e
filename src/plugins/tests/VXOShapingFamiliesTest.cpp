/*
 * Checks the value packets of slew limiters, clippers, polynomial maps, A/B switches, volumes and
 * allpasses on a simulated box at a fixed sample rate. The fixture tests place a plug-in from its
 * group, set parameters and compare the last packet sent; the soft clip arithmetic is also tested
 * directly, without a host. A bypass is sent as replacement values in the ordinary packet, so the
 * stored settings must survive it. The decibel maps also accept snapshots of the linear maps and
 * convert them.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/VXOAllpass.h"
#include "plugins/VXONonlinear.h"
#include "plugins/VXOSlew.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;
using test::Bits;

Words Floats(std::initializer_list<float> values) {
  Words w = {0};
  for (float v : values) w.push_back(Bits(v));
  return w;
}

class ShapingFamilies : public test::PlugInHostFixture<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1", 1);
    host->SetSampleRate(48000.0);
  }
  // Gives an empty list when nothing was sent, so callers that index the result rely on at least
  // one packet having gone out.
  Words Last(VXOPlugIn* p) {
    const auto sent = test::PacketsOf(box->MainDSP(1), p);
    return sent.empty() ? Words{} : sent.back().words;
  }
  VXOPlugIn* PlaceOf(VXOPlugInTypeGroup* group, int32_t n) { return Place(group->QueryNthPlugInType(n)); }

  std::unique_ptr<VXOPlugInTypeGroup> slew{VXOSlewFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> clip{VXOHardClipFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> nl{VXONLFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> nldb{VXONLdBFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> ab{VXOABSwitchFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> volume{VXOVolumeFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> allpass{VXOAllpassFactory(&env)};
};

TEST_F(ShapingFamilies, SlewAndHardClipValueWords) {
  VXOPlugIn* s = PlaceOf(slew.get(), 0);
  EXPECT_EQ(Last(s), Floats({1.0f}));
  // The setting is a percentage, so 25 is sent as 0.25. Parameter 1 replaces it with 2.0, the size
  // of a step from -1 to +1.
  s->SetParameter(0, 25.0);
  EXPECT_EQ(Last(s), Floats({0.25f}));
  s->SetParameter(1, 1.0);
  EXPECT_EQ(Last(s), Floats({2.0f}));
  VXOPlugIn* h = PlaceOf(clip.get(), 0);
  h->SetParameter(0, 0.5);
  EXPECT_EQ(Last(h), Floats({0.5f}));
  // While parameter 1 is on, 100.0 takes the threshold's place; the stored 0.5 has to come back
  // when it goes off.
  h->SetParameter(1, 1.0);
  EXPECT_EQ(Last(h), Floats({100.0f}));
  h->SetParameter(1, 0.0);
  EXPECT_EQ(Last(h), Floats({0.5f}));
  EXPECT_TRUE(s->ValidateSignature('islM'));
  EXPECT_FALSE(h->ValidateSignature('scp1'));
}

TEST(VXOSoftClip, KneePacketsInSinglePrecision) {
  // The coefficients are those of u - P(u), from u squared upwards, with P as given below. For
  // order 1 at threshold 0.5, a = 0.5 and k = 2, so P(u) = u - 2u^2 + 1.3333u^3 and the words are
  // 2 and -1.3333. The gain is 1 / (0.5 + 0.5 / 3) = 1.5.
  struct Case {
    long order;
    double threshold;
    std::vector<float> words;  // threshold, gain, coefficients
  } cases[] = {
      {0, 0.5, {0.5f, 1.3333334f, 1.0f}},
      {1, 0.5, {0.5f, 1.5f, 2.0f, -1.3333334f}},
      {2, 0.5, {0.5f, 1.6f, 3.0f, -4.0f, 2.0f}},
      {2, 0.9, {0.9f, 1.0810812f, 15.0f, -99.99999f, 249.99998f}},
  };
  for (const Case& c : cases) {
    VXOSoftClipThresholdPacket packet;
    VXOSoftClipImplementationProxy::ComputeSoftClipPacket(c.order, c.threshold, packet);
    for (size_t i = 0; i < c.words.size(); ++i)
      EXPECT_NEAR(VXOWordSingle(packet.words[i + 1]), c.words[i], std::fabs(c.words[i]) * 1e-6)
          << c.order << " " << c.threshold << " word " << i + 1;
    // P(u) = (a/(k+1))(1 - (1 - u/a)^(k+1)): its end lifts the threshold to 1/g.
    const double a = 1.0 - c.threshold, k = double(c.order + 1);
    EXPECT_NEAR(1.0 / VXOWordSingle(packet.words[2]), c.threshold + a / (k + 1.0), 1e-5);
  }
  // At threshold 1 the knee has no width: a is 0 and the coefficient 1 / (2a) is infinite. The
  // threshold word is then 100.0, the same as in a bypass, and the gain is 1.
  VXOSoftClipThresholdPacket at1;
  VXOSoftClipImplementationProxy::ComputeSoftClipPacket(0, 1.0, at1);
  EXPECT_EQ(at1.words[1], Bits(100.0f));
  EXPECT_EQ(at1.words[2], Bits(1.0f));
  EXPECT_EQ(at1.words[3], Bits(std::numeric_limits<float>::infinity()));
}

TEST_F(ShapingFamilies, SoftClippersSendOrderPlusFourWords) {
  VXOPlugIn* s = PlaceOf(clip.get(), 3);  // 'scp3', order 2
  s->SetParameter(0, 0.5);
  // The zero word, threshold, gain and order + 1 coefficients: 1 + 1 + 1 + 3 = 6.
  EXPECT_EQ(Last(s).size(), 6u);
  s->SetParameter(1, 1.0);
  EXPECT_EQ(Last(s)[1], Bits(100.0f));
  VXOPlugInType* sdt2 = clip->QueryNthPlugInType(5);
  char text[64];
  EXPECT_STREQ(sdt2->QueryPlugInCompleteName(text, sizeof text), "VXOSoftDistortion Type 2");
  EXPECT_EQ(sdt2->QueryCategories(), (1u << 14) | (1u << 20) | (1u << 31));
  EXPECT_STREQ(clip->QueryNthPlugInType(1)->QueryPlugInDescription(text, sizeof text),
               "Type 1 Soft Saturation Clipper ");
  EXPECT_TRUE(s->ValidateSignature('sdt1'));
  EXPECT_FALSE(s->ValidateSignature('hcpM'));
}

TEST_F(ShapingFamilies, PolynomialMapsAndABSwitches) {
  VXOPlugIn* m = PlaceOf(nl.get(), 0);
  EXPECT_EQ(Last(m), Floats({1.0f, 0.0f, 0.0f, 0.0f}));
  m->SetParameter(2, 0.5);
  m->SetParameter(4, 2.0);
  // The master gain is multiplied into the coefficients and has no word of its own: 2 * 1 = 2 and
  // 2 * 0.5 = 1. The bypass below sends plain x, without the master gain.
  EXPECT_EQ(Last(m), Floats({2.0f, 0.0f, 1.0f, 0.0f}));
  m->SetParameter(5, 1.0);
  EXPECT_EQ(Last(m), Floats({1.0f, 0.0f, 0.0f, 0.0f}));
  m->SetParameter(5, 0.0);
  EXPECT_EQ(Last(m), Floats({2.0f, 0.0f, 1.0f, 0.0f}));
  char text[64];
  EXPECT_STREQ(nl->QueryNthPlugInType(0)->QueryPlugInName(text, sizeof text), "VXO NL(4) Map");
  EXPECT_EQ(nl->QueryNthPlugInType(2), nullptr);
  EXPECT_FALSE(m->ValidateSignature('snl4'));

  VXOPlugIn* s = PlaceOf(ab.get(), 2);  // 'abi3'
  EXPECT_EQ(Last(s), Floats({0.0f, 0.001f}));
  s->SetParameter(3, 1.0);
  EXPECT_EQ(Last(s), Floats({1.0f, 0.001f}));
  s->SetParameter(0, 0.25);
  s->SetParameter(4, 1.0);
  EXPECT_EQ(Last(s), Floats({1.0f, 0.001f}));
  VXOPlugInType* abi3 = ab->QueryNthPlugInType(2);
  EXPECT_EQ(abi3->GetNumberOfInputs(), 6);
  EXPECT_STREQ(abi3->GetNthInputLabel(0), "A-1");
  EXPECT_STREQ(abi3->GetNthInputLabel(5), "B-3");
  // Has to be fetched before the other type's label, because a buffer shared between types would
  // be overwritten by that call.
  const char* o3 = abi3->GetNthOutputLabel(2);
  EXPECT_STREQ(ab->QueryNthPlugInType(0)->GetNthOutputLabel(0), "O-1");
  EXPECT_STREQ(o3, "O-3");  // still valid after another type's label
  EXPECT_STREQ(abi3->GetNthOutputLabel(3), "n/a");
  EXPECT_EQ(ab->QueryPluginTypeIndexFromSignature('abf8'), 15);
  EXPECT_EQ(ab->QueryNthPlugInType(16), nullptr);
  EXPECT_STREQ(ab->QueryNthPlugInType(1)->QueryPlugInCompleteName(text, sizeof text), "VXO 4->2 A/B Switch (Linear)");
  EXPECT_NE(ab->QueryNthPlugInType(1)->QueryImplementation(1), nullptr);  // "VXOABLinear2.vxoobj"
  EXPECT_FALSE(s->ValidateSignature('abi2'));
}

TEST_F(ShapingFamilies, AllpassCoefficientAndDelayWords) {
  VXOPlugIn* simple = PlaceOf(allpass.get(), 0);
  simple->SetParameter(0, 0.5);
  EXPECT_EQ(Last(simple), (Words{0, Bits(0.5f), 1}));
  EXPECT_EQ(allpass->QueryNthPlugInType(0)->GetNumberOfParameters(), 1);
  VXOPlugIn* vd = PlaceOf(allpass.get(), 1);
  // The delay word is the truncated setting plus 1: 2.7 gives 2 + 1 = 3, and 0 to 255 becomes 1 to
  // 256.
  for (auto [value, word] : {std::pair<double, uint32_t>{0, 1}, {255, 256}, {2.7, 3}}) {
    vd->SetParameter(1, value);
    EXPECT_EQ(Last(vd)[2], word) << value;
  }
  EXPECT_FALSE(vd->ValidateSignature('aPs1'));
  EXPECT_FALSE(simple->ValidateSignature('aPd1'));
}

TEST_F(ShapingFamilies, VolumeGainsAndTheMonitorsGainNode) {
  VXOPlugIn* v = PlaceOf(volume.get(), 1);  // 'VLi2'
  EXPECT_EQ(Last(v), Floats({1.0f, 0.001f}));
  for (auto [dB, gain] : {std::pair<double, float>{-6, 0.50118726f}, {-120, 1.0e-6f}, {-180, 1.0e-9f}}) {
    v->SetParameter(0, dB);
    // The exact comparison fixes the rounding, double precision first and then one conversion to
    // float; the literals below check the formula independently.
    EXPECT_EQ(Last(v)[1], Bits(float(std::pow(10.0, dB / 20.0)))) << dB;
    EXPECT_NEAR(VXOWordSingle(Last(v)[1]), gain, gain * 1e-6);
  }
  v->SetParameter(2, 1.0);
  EXPECT_EQ(Last(v), Floats({1.0f, 0.001f}));
  // The monitor controller finds its gain node by manufacturer and signature.
  env.RegisterPlugInTypeGroup(volume.get());
  VXOPlugInType* gainNode = env.FindPlugInType('QVZ ', 'VLi1');
  ASSERT_NE(gainNode, nullptr);
  VXOPlugIn* g = Place(gainNode);
  g->SetParameter(1, 0.1);
  EXPECT_EQ(Last(g), Floats({1.0f, 0.0001f}));
  VXOPlugInType* vlf3 = volume->QueryNthPlugInType(10);
  EXPECT_STREQ(vlf3->GetNthInputLabel(2), "I-3");
  EXPECT_STREQ(vlf3->GetNthInputLabel(3), "n/a");
  EXPECT_STREQ(vlf3->GetNthOutputLabel(-1), "n/a");
  EXPECT_EQ(volume->QueryPluginTypeIndexFromSignature('VLf1'), 8);
  EXPECT_FALSE(g->ValidateSignature('VLi2'));
}

TEST_F(ShapingFamilies, DecibelMapsAndTheTakeoverOfLinearSnapshots) {
  VXOPlugIn* d = PlaceOf(nldb.get(), 0);
  // The higher powers start at 1.0e-15, which is -300 dB, and not at a true zero.
  EXPECT_EQ(Last(d), Floats({1.0f, 1.0e-15f, 1.0e-15f, 1.0e-15f}));
  d->SetParameter(4, 1.0);  // "Inv" of x^1
  EXPECT_EQ(Last(d)[1], Bits(-1.0f));
  d->SetParameter(4, 0.0);
  d->SetParameter(1, -20.0);
  EXPECT_EQ(Last(d)[2], Bits(0.1f));
  EXPECT_EQ(d->QueryGenericParamColumns(), 4);
  EXPECT_STREQ(d->GetNthInputLabel(0), "Mono");

  // Builds a snapshot of the linear type 'nl04' from the given values, applies it to d and
  // destroys it before returning the result.
  auto takeover = [&](std::vector<double> values) {
    VXOPlugInSnapshot* s = VXOPlugInSnapshot::Create(int32_t(values.size()));
    s->SetByteOrder(VXOQueryLocalEndianness());
    s->SetVersion(0);
    s->SetManufacturerSignature('QVZ ');
    s->SetTypeSignature('nl04');
    s->SetValueCount(uint32_t(values.size()));
    for (uint32_t i = 0; i < values.size(); ++i) s->SetValue(i, values[i]);
    const int32_t result = d->SetParametersFromSnapshot(s);
    VXOPlugInSnapshot::Destroy(s);
    return result;
  };
  // Gains become levels: 0.5 is 20 log10(0.5) = -6.0206 dB and 0 is minus infinity. A level has no
  // sign, so -0.5 also sets the Inv of x^3, parameter 6. With the master of 2 the words come out
  // as 2, 0, -1 and 0.
  ASSERT_EQ(takeover({1.0, 0.0, -0.5, 0.0, 2.0, 0.0}), kVXONoError);
  EXPECT_DOUBLE_EQ(d->QueryNthParameterValue(0), 0.0);
  EXPECT_EQ(d->QueryNthParameterValue(1), -std::numeric_limits<double>::infinity());
  EXPECT_NEAR(d->QueryNthParameterValue(2), -6.0206, 1e-4);
  EXPECT_DOUBLE_EQ(d->QueryNthParameterValue(6), 1.0);
  EXPECT_NEAR(d->QueryNthParameterValue(8), 6.0206, 1e-4);
  EXPECT_EQ(Last(d), Floats({2.0f, 0.0f, -1.0f, 0.0f}));
  // A negative master gain keeps its polarity; a short snapshot takes defaults.
  ASSERT_EQ(takeover({0.5, 0.0, 0.0, 0.0, -2.0, 0.0}), kVXONoError);
  // The master's sign reaches each coefficient: 0.5 * -2 = -1, and the zeros turn into -0.
  EXPECT_EQ(Last(d), Floats({-1.0f, -0.0f, -0.0f, -0.0f}));
  ASSERT_EQ(takeover({0.5}), kVXONoError);
  // The missing powers become true zeros, the linear map's defaults, and not the 1.0e-15 this type
  // starts with.
  EXPECT_EQ(Last(d), Floats({0.5f, 0.0f, 0.0f, 0.0f}));

  VXOPlugIn* s = PlaceOf(nldb.get(), 1);
  EXPECT_TRUE(s->ValidateSignature('nld4'));
  EXPECT_TRUE(s->ValidateSignature('snl4'));
}

}  // namespace
