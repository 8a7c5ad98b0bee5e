/*
 * Places the reverb types on simulated hardware and checks the parameter words that arrive there.
 * One fixture runs them on a box DSP, the other on the card; both take their types from the same
 * factory. A test sets a parameter, then reads the newest packet the DSP received for that
 * plug-in, so the checks cover the path from parameter value to DSP word.
 */
#include "plugins/VXOCavernix.h"

#include <cmath>
#include <memory>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

using Words = std::vector<uint32_t>;
using test::Bits;

class Cavernix : public test::PlugInHostFixture<VXOPlugIn065ProcessingHost> {
 protected:
  // The base must be set up before the host starts. The rate is fixed before a plug-in is placed
  // because the pre-delay word depends on it.
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1", 1);
    host->SetSampleRate(48000.0);
  }
  // The words of the newest packet sent to p, or an empty list if none was sent. F indexes this
  // list unchecked, so it needs a plug-in that has already sent a packet longer than i.
  Words Last(VXOPlugIn* p) {
    const auto sent = test::PacketsOf(box->MainDSP(1), p);
    return sent.empty() ? Words{} : sent.back().words;
  }
  float F(VXOPlugIn* p, size_t i) { return VXOWordSingle(Last(p)[i]); }
  std::unique_ptr<VXOPlugInTypeGroup> group{VXOCavernixFactory(&env)};
};

// The words are compared as bits, so -0.0f (only the sign bit set) differs from 0.0f. Words 11 and
// 12 carry negated filter coefficients, which is why a flat filter shows negative zeros there.
TEST_F(Cavernix, StereoDefaultsBypassAndDecay) {
  VXOPlugIn* r = Place(group->QueryNthPlugInType(0));
  const Words expected = {0,          Bits(0.03f),  Bits(1.0f),  Bits(0.0f),  Bits(1.0f),  Bits(0.92f),
                          Bits(0.2f), Bits(0.8f),   Bits(0.45f), Bits(0.45f), 1,           Bits(-0.0f),
                          Bits(-0.0f), Bits(0.0f),  Bits(0.0f),  Bits(1.0f)};
  EXPECT_EQ(Last(r), expected);
  r->SetParameter(9, 1.0);
  Words bypassed = expected;
  bypassed[2] = Bits(0.0f);
  bypassed[3] = Bits(0.0f);
  bypassed[4] = Bits(1.0f);
  EXPECT_EQ(Last(r), bypassed);

  // The bypass is lifted first, so that the decay is read from a normal packet. Words 6 and 7 move
  // from 0.2 and 0.8 to 0.4 and 0.6, and their sum stays 1.
  r->SetParameter(9, 0.0);
  r->SetParameter(1, 100.0);  // "Decay"
  EXPECT_EQ(F(r, 6), 0.4f);
  EXPECT_EQ(F(r, 7), 0.6f);
  char text[64];
  EXPECT_STREQ(group->QueryNthPlugInType(2)->QueryPlugInCompleteName(text, sizeof text),
               "Cavernix for +Kerno (s/s)");
  EXPECT_EQ(r->QueryGenericParamColumns(), 5);
}

// The two words follow (1 + width) / 2 and (1 - width) / 2: a width of 0.5 gives 0.75 and 0.25,
// where the stereo default of 1 gives 1 and 0.
TEST_F(Cavernix, TheMonoTypeKeepsHalfWidth) {
  int32_t result = -1;
  VXOPlugIn* mono = Place(group->QueryNthPlugInType(1), &result);
  ASSERT_EQ(result, kVXONoError);
  EXPECT_EQ(mono->GetNumberOfParameters(), 9);
  EXPECT_EQ(F(mono, 2), 0.75f);
  EXPECT_EQ(F(mono, 3), 0.25f);
}

// The word is the delay in samples plus one, held to 1 through 2048. At 48000 Hz, 45 ms is 2160
// samples and is cut to 2048; at 44100 Hz, 10 ms is 441 samples and gives 442.
TEST_F(Cavernix, PreDelayInSamplesWithinItsLine) {
  VXOPlugIn* r = Place(group->QueryNthPlugInType(0));
  r->SetParameter(6, 45.0);
  EXPECT_EQ(Last(r)[10], 2048u);
  r->SetParameter(6, 0.0);
  EXPECT_EQ(Last(r)[10], 1u);
  r->AutomateParameter(6, 1e300);  // past every range, as a snapshot may hold
  EXPECT_EQ(Last(r)[10], 2048u);
  r->AutomateParameter(6, -5.0);
  EXPECT_EQ(Last(r)[10], 1u);
  host->SetSampleRate(44100.0);
  r->SetParameter(6, 10.0);
  EXPECT_EQ(Last(r)[10], 442u);
}

TEST_F(Cavernix, HiDampSendsAHighShelfOfUnityAtDC) {
  VXOPlugIn* r = Place(group->QueryNthPlugInType(0));
  r->SetParameter(8, -40.0);
  const Words w = Last(r);
  // Undoes the packing of the filter: word 15 is b0, words 14 and 13 are b1 and b2 divided by b0,
  // and words 12 and 11 are a1 and a2 with their signs turned.
  const double b0 = VXOWordSingle(w[15]), b1 = VXOWordSingle(w[14]) * b0, b2 = VXOWordSingle(w[13]) * b0;
  const double a1 = -VXOWordSingle(w[12]), a2 = -VXOWordSingle(w[11]);
  // At DC z is 1, so the gain is the sum of the b terms over the sum of the a terms. At half the
  // rate z is -1, which turns the sign of b1 and a1.
  EXPECT_NEAR((b0 + b1 + b2) / (1.0 + a1 + a2), 1.0, 1e-4);
  // At half the rate the shelf has cut the highs.
  EXPECT_LT(std::fabs((b0 - b1 + b2) / (1.0 - a1 + a2)), 0.05);
}

// Each card reverb fits the card's empty external memory: offered, placed
// and running there, their packet sent; the two for the box DSP are not
// offered on the card.
class Cavernix36x : public test::PlugInHostFixture<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1:card=1", 0);
    host->SetSampleRate(48000.0);
  }
  std::unique_ptr<VXOPlugInTypeGroup> group{VXOCavernixFactory(&env)};
};

TEST_F(Cavernix36x, TheCardReverbsRunOnTheCard) {
  for (int32_t n : {2, 3}) EXPECT_FALSE(host->QuerySupportsPlugInType(group->QueryNthPlugInType(n))) << n;
  for (int32_t n : {0, 1}) {
    VXOPlugInType* type = group->QueryNthPlugInType(n);
    ASSERT_TRUE(host->QuerySupportsPlugInType(type)) << n;
    int32_t result = -1;
    VXOPlugIn* r = Place(type, &result);
    ASSERT_EQ(result, 0) << n;
    ASSERT_NE(r->QueryInstanceData(), nullptr);
    size_t running = 0;
    const auto card = box->CardDSP();
    // Counts by signature what the card itself says it is running, so a plug-in that was created
    // but never loaded there would be noticed.
    for (const auto& [address, instance] : card.Instances())
      running += instance.signature == uint32_t(type->QueryPlugInTypeSignature()) ? 1 : 0;
    EXPECT_EQ(running, 1u) << n;
    const auto sent = test::PacketsOf(box->CardDSP(), r);
    ASSERT_FALSE(sent.empty()) << n;
    EXPECT_EQ(sent.back().words.size(), 16u);
    // Each takes most of the memory: the next one gets it back.
    made.pop_back();
    // Taken off the fixture's list before it is deleted, so that the list keeps no pointer to a
    // plug-in that is gone.
    r->Delete();
  }
}

}  // namespace
