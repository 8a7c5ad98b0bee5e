/*
 * Places a six-band equaliser on simulated processing boxes, and on a host without one, and
 * compares the packets it sends word for word with its pool of 24 filter sections. Parameters set
 * a band, the band takes pool sections and designs them, and the packets are read back from the
 * simulated DSP. A packet's first word is its kind: 0 a section, 1 the master bypass flag, 2 the
 * section count, 3 a meter request, 4 and 5 pin connections. Tests note the packet log's length
 * before acting and read on from there. The sample rate is a global set through the host, so
 * reference filters are designed after it.
 */
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"
#include "plugins/BrisaEq.h"
#include "plugins/tests/PlugInHostFixture.h"
#include "plugins/tests/ScipyCheck.h"

namespace {

using test::Bits;
using Words = std::vector<uint32_t>;

// Record of band b (1 to 6): offset 1 "Enable" to 8 "Ripple (SB)".
int32_t Record(int32_t b, int32_t offset) { return 8 * (b - 1) + offset; }
// Parameter 0 is the master bypass, so band b holds parameters 8(b - 1) + 1 to 8b: Enable(1) is 1,
// Order(3) is 16 + 6 = 22 and the last record of band 6 is 48. Bands count from 1 here but from 0
// in the equaliser's own calls and in SectionsOf.
int32_t Enable(int32_t b) { return Record(b, 1); }
int32_t Gain(int32_t b) { return Record(b, 2); }
int32_t Frequency(int32_t b) { return Record(b, 3); }
int32_t Q(int32_t b) { return Record(b, 4); }
int32_t Type(int32_t b) { return Record(b, 5); }
int32_t Order(int32_t b) { return Record(b, 6); }

// With every other coefficient zero, D = 1 alone is left and the section passes its input
// unchanged. The word after the leading 0 is the section's place in the pool.
Words Unity(uint32_t k) { return {0, k, 0, 0, 0, 0, 0, 0, 0, Bits(1.0f)}; }

// The packet of a pool section as it stands.
Words SectionWords(const coefficients& s) {
  // The order is the packet's: A21 stands between B1 and B2, and A11 goes once although it fills
  // both diagonal places of the state matrix. The coefficients are doubles in the pool and single
  // floats in the packet, so converting them here lets the tests compare bits exactly.
  return {0,
          uint32_t(s.index),
          VXOSingleWord(s.A11),
          VXOSingleWord(s.A12),
          VXOSingleWord(s.B1),
          VXOSingleWord(s.A21),
          VXOSingleWord(s.B2),
          VXOSingleWord(s.C1),
          VXOSingleWord(s.C2),
          VXOSingleWord(s.D)};
}

// A start at or past the end gives an empty list, which is how a test sees that nothing was sent.
std::vector<Words> WordsOf(const std::vector<vxo::sim::DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<Words> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].words);
  return out;
}

BrisaEqEqualizerProxy* EqualizerOf(VXOPlugIn* p) {
  // The cast is unchecked, so p must be a BrisaEq. Its proxy exists only while it has a host;
  // without one the result is null.
  BrisaEqImplementationProxy* proxy = static_cast<BrisaEq*>(p)->QueryProxy();
  return proxy != nullptr ? proxy->QueryEqualizer() : nullptr;
}

// The pool numbers a band holds, front first.
std::vector<int32_t> SectionsOf(VXOPlugIn* p, int32_t band) {
  std::vector<int32_t> out;
  // The walk follows the band's links and not the pool's order, so it shows which section was
  // taken last.
  for (const coefficients* s = EqualizerOf(p)->QueryNthFilterParameters(band)->first; s != nullptr; s = s->next)
    out.push_back(s->index);
  return out;
}

// A band designed on its own, to compare responses with.
struct LoneBand {
  // The designer is given nothing but the target, so it works at the global rate of that moment:
  // build this after the host's rate is set. There is room for four sections, so n may not exceed
  // 4.
  LoneBand(uint32_t type, int32_t n, float frequency, float gain, float q) {
    target.type = type;
    target.sections = n;
    target.frequency = frequency;
    target.gain = gain;
    target.Q = q;
    target.passBandRipple = 0.1f;
    target.stopBandRipple = 60.0f;
    target.enabled = 1;
    for (int32_t i = 0; i < n; i++) {
      // The links and target.first point into this object's own array, so a copied LoneBand would
      // still point at the sections of the one it was copied from.
      sections[i].next = i + 1 < n ? &sections[i + 1] : nullptr;
      sections[i].enable = 1;
    }
    target.first = &sections[0];
    result = gBrisaFilterTypeDescriptors[type].designer(&target);
  }
  double Magnitude(double f) {
    // The 0 leaves ownership of the sections with this object. The frequency is a fraction of the
    // sample rate: 1000 Hz at 48 kHz is passed as 1000 / 48000.
    BrisaFilterSet set{target.sections, 0, sections.data()};
    return KDXBrisaComputeFilterPowerResponse(f, &set);
  }
  changeTarget target{};
  std::array<coefficients, 4> sections{};
  int32_t result = 0;
};

// What the box tests share, whichever host type they run on. The base class depends on the
// template argument, so its members need "this->" to be found.
template <class Host>
class BrisaOn : public test::PlugInHostFixture<Host> {
 protected:
  void StartBox(const char* boxes, int32_t dsp) {
    this->StartHost(boxes, dsp);
    this->host->SetSampleRate(48000.0);
  }
  VXOPlugInType* Brisa() { return group->QueryNthPlugInType(0); }
  // A band's settings in one collection.
  void SetBand(VXOPlugIn* p, int32_t b, double type, double order, double frequency, double gain, double q) {
    // The two arrays run in parallel and both must hold the six entries announced to
    // SetParameters. Passing them together makes one change of them, after which the flags packet
    // is sent as well; a single SetParameter does not add it.
    const int32_t indexes[] = {Type(b), Order(b), Frequency(b), Gain(b), Q(b), Enable(b)};
    const double values[] = {type, order, frequency, gain, q, 1.0};
    p->SetParameters(6, indexes, values);
  }

  // Built from the fixture's environment, which as a base class member is constructed before this
  // group and destroyed after it.
  std::unique_ptr<VXOPlugInTypeGroup> group{BrisaEqFactory(&this->env)};
};

class Brisa065 : public BrisaOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    BrisaOn::SetUp();
    StartBox("TRV-8:1", 1);
  }
  // Reads DSP 1, the same number that SetUp passes to StartBox; the two must change together.
  std::vector<Words> Sent(VXOPlugIn* p, size_t from = 0) { return WordsOf(test::PacketsOf(box->MainDSP(1), p), from); }
};

TEST_F(Brisa065, ANewInstanceStartsTransparentThenSendsTheCountAndTheFlags) {
  int32_t result = -1;
  VXOPlugIn* p = Place(Brisa(), &result);
  ASSERT_EQ(result, kVXONoError);
  std::vector<Words> expected;
  // Start-up sends all 24 sections as unity, then a count of 1 although no band holds a section
  // yet, then the bypass flag off: 26 packets.
  for (uint32_t k = 0; k < 24; k++) expected.push_back(Unity(k));
  expected.push_back({2, 1});
  expected.push_back({1, 0});
  EXPECT_EQ(Sent(p), expected);
  BrisaEqEqualizerProxy* eq = EqualizerOf(p);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->QueryFreeSections(), 24);
  EXPECT_EQ(gcurrent_sample_rate, 48000.0);
  // The curve's set is the pool itself.
  BrisaFilterSet* set = static_cast<BrisaEq*>(p)->QueryFilterSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 24);
  // The set points at the pool and does not own it, so a response computed from it follows each
  // new design without being fetched again.
  EXPECT_EQ(set->sections, eq->QuerySections());
  EXPECT_EQ(set->ownsSections, 0);

  // The master bypass goes at once.
  const size_t start = Sent(p).size();
  p->SetMasterBypass(true);
  p->SetMasterBypass(false);
  EXPECT_EQ(Sent(p, start), (std::vector<Words>{{1, 1}, {1, 0}}));
}

TEST_F(Brisa065, SectionsComeFromThePoolAndGoBackAsUnitySections) {
  VXOPlugIn* p = Place(Brisa());
  BrisaEqEqualizerProxy* eq = EqualizerOf(p);
  coefficients* pool = eq->QuerySections();
  size_t start = Sent(p).size();

  // Band 1 as "Lowpass" with order value 3: four sections, then the count;
  // the collection's change sends the flags too.
  SetBand(p, 1, kBrisaLowpass, 3, 1000, 0, 2);
  // Each section taken goes to the front of the band's list, so taking 0, 1, 2 and 3 leaves 3
  // first. The packets still go out in ascending pool order.
  EXPECT_EQ(SectionsOf(p, 0), (std::vector<int32_t>{3, 2, 1, 0}));
  EXPECT_EQ(eq->QueryFreeSections(), 20);
  std::vector<Words> expected;
  for (int32_t k = 0; k < 4; k++) expected.push_back(SectionWords(pool[k]));
  expected.push_back({2, 4});
  expected.push_back({1, 0});
  EXPECT_EQ(Sent(p, start), expected);
  LoneBand lowpass(kBrisaLowpass, 4, 1000, 0, 2);
  for (double hz : {0.0, 500.0, 1000.0, 1200.0, 5000.0})
    EXPECT_NEAR(KDXBrisaComputeFilterPowerResponse(hz / 48000, static_cast<BrisaEq*>(p)->QueryFilterSet()),
                lowpass.Magnitude(hz / 48000), 1e-12)
        << hz;

  // "Notch" holds one: three go back as unity sections, all four are sent.
  start = Sent(p).size();
  p->SetParameter(Type(1), kBrisaNotch);
  EXPECT_EQ(SectionsOf(p, 0), (std::vector<int32_t>{0}));
  EXPECT_EQ(eq->QueryFreeSections(), 23);
  // Sections are given back from the front, so 3, 2 and 1 go and 0 stays for the notch. The count
  // falls from 4 to 1 and is sent last.
  expected = {SectionWords(pool[0]), Unity(1), Unity(2), Unity(3), {2, 1}};
  EXPECT_EQ(Sent(p, start), expected);
  // Shows that the notch really was designed: were section 0 a unity section too, the packet
  // comparison above would prove little.
  EXPECT_NE(pool[0].B1, 0.0);

  // Disabled: its section goes back too.
  start = Sent(p).size();
  p->SetParameter(Enable(1), 0.0);
  // There is no count packet: the count was 1 with one section in use and stays 1 with none.
  EXPECT_EQ(Sent(p, start), (std::vector<Words>{Unity(0)}));
  EXPECT_EQ(eq->QueryFreeSections(), 24);
  EXPECT_TRUE(SectionsOf(p, 0).empty());

  // Order value 3 on "Parametric 1" is one section; a new type re-clamps.
  SetBand(p, 2, kBrisaParametric1, 3, 1000, 6, 2);
  EXPECT_EQ(SectionsOf(p, 1).size(), 1u);
  // The band keeps its clamped count, not the order value 3: one section under "Parametric 1"
  // rises to the bandpass minimum of two. Only setting the order again gives 3 + 1 = 4.
  p->SetParameter(Type(2), kBrisaBandpass);
  EXPECT_EQ(SectionsOf(p, 1).size(), 2u);
  p->SetParameter(Order(2), 3.0);
  EXPECT_EQ(SectionsOf(p, 1).size(), 4u);
  p->SetParameter(Order(2), 0.0);
  EXPECT_EQ(SectionsOf(p, 1).size(), 2u);  // a bandpass takes two at least
}

TEST_F(Brisa065, SixBandsOfFourFillThePoolAndARateChangeRedesignsThemAll) {
  VXOPlugIn* p = Place(Brisa());
  BrisaEqEqualizerProxy* eq = EqualizerOf(p);
  // All six types can hold four sections, and 6 x 4 uses up the pool. The gain of 6 dB matters,
  // since shelves and parametrics of several sections become unity sections at 0 dB and would then
  // be the same at both rates.
  const uint32_t types[6] = {kBrisaLowpass,     kBrisaBandpass,    kBrisaParametric2to4,
                             kBrisaHiShelf2to4, kBrisaLoShelf2to4, kBrisaHipass};
  // Sections are held back until the flush, so the log's length is taken after the bands are set
  // and the flush's packets start exactly there.
  p->AccumulateParameterUpdates();
  for (int32_t b = 1; b <= 6; b++) SetBand(p, b, types[b - 1], 3, 200.0 * b, 6, 2);
  const size_t start = Sent(p).size();
  p->FlushParameterUpdates();
  EXPECT_EQ(eq->QueryFreeSections(), 0);
  for (int32_t k = 0; k < 24; k++) EXPECT_NE(eq->QuerySections()[k].enable, 0) << k;
  // Band by band: its four sections, then the count it reaches; then the flags.
  std::vector<Words> sent = Sent(p, start);
  ASSERT_EQ(sent.size(), 6u * 5u + 1u);
  std::vector<Words> designed;
  for (uint32_t b = 0; b < 6; b++) {
    for (uint32_t k = 0; k < 4; k++) {
      // Band b, from 0, takes sections 4b to 4b + 3 and then reports 4b + 4. For b = 2 these are
      // sections 8 to 11 and a count of 12, in packets 10 to 14 of the flush.
      EXPECT_EQ(sent[5 * b + k][1], 4 * b + k);
      designed.push_back(sent[5 * b + k]);
    }
    EXPECT_EQ(sent[5 * b + 4], (Words{2, 4 * b + 4}));
  }
  EXPECT_EQ(sent.back(), (Words{1, 0}));

  // A new rate: every section designed again and sent, at the new rate;
  // the count stays.
  host->SetSampleRate(96000.0);
  EXPECT_EQ(gcurrent_sample_rate, 96000.0);
  // The flush made 6 x 5 + 1 = 31 packets, so this skips exactly those and leaves what the rate
  // change sent.
  sent = Sent(p, start + 31);
  ASSERT_EQ(sent.size(), 24u);
  for (size_t i = 0; i < 24; i++) {
    EXPECT_EQ(sent[i][1], designed[i][1]);
    EXPECT_NE(sent[i], designed[i]) << i;
  }
  EXPECT_EQ(eq->QueryActiveCount(), 24);
}

TEST_F(Brisa065, AFailedDesignSendsItsSectionsAgainUnchanged) {
  VXOPlugIn* p = Place(Brisa());
  BrisaEqEqualizerProxy* eq = EqualizerOf(p);
  SetBand(p, 3, kBrisaLowpass, 0, 2000, 0, 2);
  ASSERT_EQ(SectionsOf(p, 2), (std::vector<int32_t>{0}));
  const Words lowpass = SectionWords(eq->QuerySections()[0]);
  // A bandpass of one section (as a user interface may leave the count).
  changeTarget* band = eq->QueryNthFilterParameters(2);
  // Writing the type straight into the band bypasses the parameter handler, which would have
  // raised the count to two. The designer therefore meets one section, refuses it and leaves the
  // earlier lowpass words in place.
  band->type = kBrisaBandpass;
  EXPECT_EQ(bandPassSetCoefficients(band), kBrisaTooFewSections);
  const size_t start = Sent(p).size();
  // Band index 2 is band 3. The update sends the section even though its design failed, so the DSP
  // receives the same lowpass again.
  eq->UpdateNthBandFilterParameters(2, 1);
  EXPECT_EQ(Sent(p, start), (std::vector<Words>{lowpass}));
}

TEST_F(Brisa065, UncheckedTypesAndOrdersSaturateAndTypesPastTheTableAreIgnored) {
  VXOPlugIn* p = Place(Brisa());
  BrisaEqEqualizerProxy* eq = EqualizerOf(p);
  SetBand(p, 1, kBrisaHipass, 2, 100, 0, 2);
  changeTarget* band = eq->QueryNthFilterParameters(0);
  ASSERT_EQ(band->sections, 3);
  const size_t start = Sent(p).size();
  const double inf = std::numeric_limits<double>::infinity();
  // 16 is the first number past the table. 4294967296 is 2 to the power 32, which would wrap to
  // type 0 if it were cut to 32 bits, so the range has to be checked on the double.
  for (double type : {16.0, 1e12, inf, 4294967296.0}) {
    p->SetParameter(Type(1), type);
    EXPECT_EQ(band->type, uint32_t(kBrisaHipass)) << type;
    EXPECT_EQ(SectionsOf(p, 0).size(), 3u) << type;
  }
  EXPECT_EQ(Sent(p, start).size(), 0u);  // nothing changed, nothing sent

  struct Case {
    double type, order;
    uint32_t storedType;
    int32_t sections;
  };
  // A type below zero or NaN becomes the first type, and fractions are cut off: 15.9 is type 15
  // and order 1.9 is 1, hence two sections. Orders beyond either end stop at the type's limits, so
  // minus infinity on a bandstop still gives two.
  const Case cases[] = {{std::nan(""), 3, kBrisaParametric1, 1},
                        {-5, 3, kBrisaParametric1, 1},
                        {15.9, 0, kBrisaRIAA, 1},
                        {kBrisaLowpass, 1e30, kBrisaLowpass, 4},
                        {kBrisaLowpass, -1e30, kBrisaLowpass, 1},
                        {kBrisaLowpass, std::nan(""), kBrisaLowpass, 1},
                        {kBrisaLowpass, 1.9, kBrisaLowpass, 2},
                        {kBrisaBandstop, -inf, kBrisaBandstop, 2}};
  for (const Case& c : cases) {
    // The type goes first because the order is clamped to the limits of the type in force. Each
    // case starts from the state the previous one left.
    p->SetParameter(Type(1), c.type);
    p->SetParameter(Order(1), c.order);
    EXPECT_EQ(band->type, c.storedType) << c.type << " " << c.order;
    EXPECT_EQ(band->sections, c.sections) << c.type << " " << c.order;
    EXPECT_EQ(int32_t(SectionsOf(p, 0).size()), c.sections) << c.type << " " << c.order;
  }
  // Values past a float's range are held at its end, not undefined.
  p->SetParameter(Frequency(1), 1e300);
  EXPECT_EQ(band->frequency, std::numeric_limits<float>::infinity());
  p->SetParameter(Frequency(1), 1000.0);

  char text[32];
  struct Name {
    double value;
    const char* text;
  };
  // The texts follow the same rules as the stored type: 5.5 reads as type 5 and -1 as type 0,
  // while 16 gives an empty string. An order value reads as one more than itself, the number of
  // sections.
  const Name names[] = {{0, "Peaking/Parametric"}, {5.5, "Band Pass"}, {6, "Hipass"},
                        {9, "Bandpass"},           {15, "RIAA"},       {16, ""},
                        {-1, "Peaking/Parametric"}};
  for (const Name& n : names)
    EXPECT_STREQ(p->QueryNthParameterValueString(Type(1), n.value, text, sizeof text), n.text) << n.value;
  EXPECT_STREQ(p->QueryNthParameterValueString(Order(1), 0, text, sizeof text), "1");
  EXPECT_STREQ(p->QueryNthParameterValueString(Order(1), 3, text, sizeof text), "4");
  EXPECT_STREQ(p->QueryNthParameterValueString(Order(1), 4, text, sizeof text), "");
}

TEST_F(Brisa065, EachSectionPacketIsItsSectionsBiquadInSinglePrecision) {
  VXOPlugIn* p = Place(Brisa());
  BrisaEqEqualizerProxy* eq = EqualizerOf(p);
  struct Setting {
    uint32_t type;
    double order, frequency, gain, q;
  };
  // Two rounds of six bands: the second-order types, the elliptic ones,
  // the notch (also at a quarter of the rate) and the fixed filters.
  const Setting rounds[2][6] = {
      {{kBrisaParametric1, 0, 1000, 6, 2},
       {kBrisaHiShelf1, 0, 5000, -8, 2},
       {kBrisaLoShelf1, 0, 150, 9, 2},
       {kBrisaLowpass, 3, 3000, 0, 2},
       {kBrisaBandpass, 2, 6000, 0, 0.5},
       {kBrisaNotch, 0, 12000, 0, 4}},
      {{kBrisaParametric2to4, 3, 2000, -10, 3},
       {kBrisaHiShelf2to4, 1, 8000, 5, 2},
       {kBrisaHipass, 1, 300, 0, 2},
       {kBrisaBandstop, 1, 700, 0, 2},
       {kBrisaNotch, 0, 2500, 0, 8},
       {kBrisaRIAA, 0, 1000, 0, 2}},
  };
  const uint32_t fixed[] = {kBrisaDeemphasis, kBrisaDeemphasisNoDC, kBrisaDCRemoval, kBrisaRIAAEncode};
  // Rounds the eight packet words to single precision, rebuilds the state-space system with A11 on
  // both diagonal places, and returns its largest deviation from the section's direct form
  // relative to that form's peak. 12000 Hz is added to the frequency grid because one notch lies
  // exactly there.
  test::ScipyCheck check(R"(
def packet_error(words, direct):
    A11, A12, B1, A21, B2, C1, C2, D = np.asarray(words, dtype=np.float32).astype(float)
    num, den = signal.ss2tf(np.array([[A11, A12], [A21, A11]]), np.array([[B1], [B2]]),
                            np.array([[C1, C2]]), np.array([[D]]))
    f = np.concatenate([np.geomspace(20.0, 23990.0, 500), [12000.0]])
    hs = signal.freqz(num[0], den, worN=f, fs=48000)[1]
    hb = signal.freqz(direct[:3], [1.0] + list(direct[3:]), worN=f, fs=48000)[1]
    return [np.max(np.abs(hs - hb)) / np.max(np.abs(hb))]
)");
  int asked = 0;
  auto ask = [&](const coefficients& s) {
    // The words and the direct form are written into the question as text at once, so the next
    // round may redesign the same pool sections. The first two words, kind and index, are no
    // coefficients and are skipped.
    const Words w = SectionWords(s);
    std::vector<double> floats;
    for (size_t i = 2; i < w.size(); i++) floats.push_back(VXOWordSingle(w[i]));
    check.Ask("s" + std::to_string(asked++), "packet_error(" + test::ScipyCheck::List(floats) + ", " +
                                                 test::ScipyCheck::List({s.b0, s.b1, s.b2, s.a1, s.a2}) + ")");
  };
  for (const auto& round : rounds) {
    p->AccumulateParameterUpdates();
    for (int32_t b = 1; b <= 6; b++) {
      const Setting& s = round[b - 1];
      SetBand(p, b, s.type, s.order, s.frequency, s.gain, s.q);
    }
    p->FlushParameterUpdates();
    for (int32_t k = 0; k < 24; k++)
      if (eq->QuerySections()[k].enable != 0) ask(eq->QuerySections()[k]);
  }
  for (uint32_t type : fixed) {
    // Band 6 ended the second round as a one-section type, and these fixed filters take one
    // section too, so the first entry of its list is the whole filter.
    p->SetParameter(Type(6), type);
    ask(eq->QuerySections()[SectionsOf(p, 5)[0]]);
  }
  // All questions run as one script, so no answer can be read before this succeeds.
  ASSERT_TRUE(check.Run());
  for (int i = 0; i < asked; i++) {
    const std::vector<double>& e = check.Answer("s" + std::to_string(i));
    ASSERT_EQ(e.size(), 1u) << i;
    EXPECT_LT(e[0], 2e-5) << "section " << i;
  }
}

TEST_F(Brisa065, TheTraceNamesEverySectionSent) {
  VXOPlugIn* p = Place(Brisa());
  // The capture begins after Place, which keeps start-up output out of the comparison. The whole
  // text must match, so the count and flags packets may add nothing to it.
  testing::internal::CaptureStderr();
  SetBand(p, 1, kBrisaParametric1, 0, 1000, 6, 2);
  const std::string trace = testing::internal::GetCapturedStderr();
  const coefficients& s = EqualizerOf(p)->QuerySections()[0];
  char expected[512];
  std::snprintf(expected, sizeof expected, "Updating SEQ(0, 0):\n\t%g\n\t%g\n\t%g\n\t%g\n\t%g\n\t%g\n\t%g\n\t%g\n",
                s.A11, s.A12, s.B1, s.A21, s.B2, s.C1, s.C2, s.D);
  EXPECT_EQ(trace, expected);
}

TEST_F(Brisa065, MetersComeFromTwoWordsAndPinsConnect) {
  VXOPlugIn* p = Place(Brisa());
  // The words have to be in the instance's memory before the refresh reads them. The third, 0.125,
  // is a decoy: meter 2 must stay at 0, which shows that just two words are used.
  ASSERT_TRUE(box->SetInstanceMeterWords(1, UInt32(p->QueryInstanceData()->fDMBaseAddress), 0,
                                         {Bits(0.5f), Bits(0.25f), Bits(0.125f)}));
  p->RefreshMeterData();
  EXPECT_EQ(Sent(p).back(), (Words{3}));
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.5);
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(1)->rms, 0.25);
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(2)->rms, 0.0);
  const size_t start = Sent(p).size();
  p->ConnectNthInputTo(0, 7);
  p->ConnectNthOutputTo(0, 9);
  EXPECT_EQ(Sent(p, start), (std::vector<Words>{{4, 0, 7}, {5, 0, 9}}));
}

class Brisa36x : public BrisaOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    BrisaOn::SetUp();
    // Puts the equaliser on a card in the box; its packets are therefore read from CardDSP and not
    // from MainDSP.
    StartBox("TRV-8:1:card=1", 0);
  }
};

TEST_F(Brisa36x, TheCardRunsTheBoxObjectWithTheSamePackets) {
  VXOPlugIn* p = Place(Brisa());
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  const vxo::sim::BoxDSP dsp = box->CardDSP();
  ASSERT_EQ(dsp.Implementations().size(), 1u);
  EXPECT_EQ(dsp.Implementations()[0].signature, UInt32('bq6M'));
  const std::vector<Words> sent = WordsOf(test::PacketsOf(dsp, p));
  ASSERT_EQ(sent.size(), 26u);
  EXPECT_EQ(sent[23], Unity(23));
  EXPECT_EQ(sent[25], (Words{1, 0}));
  // Band 1 on, a "Parametric 1" of 6 dB: section 0; the count stays 1.
  const size_t start = sent.size();
  // The band is still disabled, so the gain is stored without a packet. Enabling it then sends the
  // one designed section; neither a count nor a flags packet follows.
  p->SetParameter(Gain(1), 6.0);
  p->SetParameter(Enable(1), 1.0);
  const std::vector<Words> band = WordsOf(test::PacketsOf(box->CardDSP(), p), start);
  ASSERT_EQ(band.size(), 1u);
  EXPECT_EQ(band[0], SectionWords(EqualizerOf(p)->QuerySections()[0]));
  EXPECT_NE(band[0], Unity(0));
}

TEST(BrisaEqVirtualHost, ItDesignsAndNothingReachesABox) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(BrisaEqFactory(&env));
  VXOPlugInVirtualProcessingHost host(&env);
  host.SetSampleRate(44100.0);
  VXOPlugIn* p = group->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  p->SetPlugInHost(&host);
  auto* brisa = static_cast<BrisaEq*>(p);
  ASSERT_NE(brisa->QueryProxy(), nullptr);
  BrisaFilterSet* set = brisa->QueryFilterSet();
  ASSERT_NE(set, nullptr);
  // An exact comparison is possible because untouched sections have D = 1 and zeros elsewhere, so
  // no rounding enters.
  EXPECT_EQ(KDXBrisaComputeFilterPowerResponse(0.1, set), 1.0);
  const int32_t indexes[] = {Type(4), Order(4), Frequency(4), Gain(4), Q(4), Enable(4)};
  const double values[] = {kBrisaParametric2to4, 3, 3000, -12, 2, 1};
  p->SetParameters(6, indexes, values);
  LoneBand cut(kBrisaParametric2to4, 4, 3000, -12, 2);
  for (double hz : {100.0, 3000.0, 10000.0})
    EXPECT_NEAR(KDXBrisaComputeFilterPowerResponse(hz / 44100, set), cut.Magnitude(hz / 44100), 1e-12) << hz;
  // Several sections ripple by a twentieth of the gain, here 0.6 dB, so the cut may be as shallow
  // as -11.4 dB, an amplitude of about 0.27.
  EXPECT_LT(KDXBrisaComputeFilterPowerResponse(3000.0 / 44100, set), 0.3);
  p->RefreshMeterData();  // no meters on this host
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.0);
  // Leaving the host drops the proxy and the set.
  p->SetPlugInHost(nullptr);
  EXPECT_EQ(brisa->QueryProxy(), nullptr);
  EXPECT_EQ(brisa->QueryFilterSet(), nullptr);
  p->Delete();
}

TEST(BrisaEqTypes, TheGroupTheTypeAndItsTables) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(BrisaEqFactory(&env));
  EXPECT_EQ(group->QueryManufacturerSignature(), OSType('BrSt'));
  char text[64];
  EXPECT_STREQ(group->QueryManufacturerName(text, sizeof text), "Brisa Studio LLC.");
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 1);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('bq6M'), 0);
  // The lookup by signature knows the mono type alone, although an instance's ValidateSignature
  // further down accepts 'bq6S' as well.
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('bq6S'), -1);
  EXPECT_EQ(group->QueryNthPlugInType(1), nullptr);
  VXOPlugInType* type = group->QueryNthPlugInType(0);
  EXPECT_STREQ(type->QueryPlugInCompleteName(text, sizeof text), "BrisaEQ 6 Band (m/m)");
  EXPECT_STREQ(type->QueryPlugInDescription(text, sizeof text), "24 Section Brisa EQ");
  EXPECT_EQ(type->QueryCategories(), 0x41u);
  EXPECT_EQ(type->GetNumberOfInputs(), 1);
  EXPECT_EQ(type->GetNthOutputType(0), kVXOIOMono);
  EXPECT_EQ(type->QueryNumberOfVendorSuppliedUIs(), 1);
  EXPECT_STREQ(type->QueryNthUIDescription(0), "BrisaEq Wide UI");
  // The type has one interface, and an index past it still gives that interface's description.
  EXPECT_STREQ(type->QueryNthUIDescription(3), "BrisaEq Wide UI");
  // One master bypass and six bands of eight records: 1 + 6 x 8 = 49.
  EXPECT_EQ(type->GetNumberOfParameters(), 49);
  EXPECT_EQ(type->QueryNumberOfMeters(), 3);
  EXPECT_EQ(type->QueryNthParameterFromNickname('mbyp'), 0);
  EXPECT_EQ(type->QueryNthParameterFromNickname('ord3'), Order(3));
  EXPECT_EQ(type->QueryNthParameterFromNickname('sbr6'), 48);
  EXPECT_EQ(type->QueryNthParameterFromNickname('pbr1'), 7);
  const double frequencies[6] = {15000, 4500, 1500, 500, 125, 40};
  for (int32_t b = 1; b <= 6; b++) {
    EXPECT_EQ(type->QueryNthParameterDefaultValue(Frequency(b)), frequencies[b - 1]);
    EXPECT_EQ(type->QueryNthParameterSubGroup(Record(b, 8)), b);
  }
  EXPECT_EQ(type->QueryNthParameterMinValue(Gain(2)), -24.0);
  EXPECT_EQ(type->QueryNthParameterDefaultValue(Record(2, 7)), 0.1);
  EXPECT_EQ(type->QueryNthParameterDefaultValue(Record(2, 8)), 60.0);
  // This is the declared maximum, not a limit on SetParameter, which takes types up to 15.
  EXPECT_EQ(type->QueryNthParameterMaxValue(Type(2)), 5.0);
  char sub[16];
  EXPECT_STREQ(type->QueryNthSubGroupName(0, 6, sub, sizeof sub), "Band 6");

  VXOPlugIn* p = type->CreateUninstantiatedPlugIn();
  EXPECT_TRUE(p->ValidateSignature('bq6M'));
  EXPECT_TRUE(p->ValidateSignature('bq6S'));
  EXPECT_FALSE(p->ValidateSignature('eq6M'));
  EXPECT_EQ(static_cast<BrisaEq*>(p)->QueryNumChannels(), 1);
  EXPECT_FALSE(static_cast<BrisaEq*>(p)->QueryIsStereoLinked());
  // The filter set comes with a host, so a fresh instance has none and callers must check for
  // null.
  EXPECT_EQ(static_cast<BrisaEq*>(p)->QueryFilterSet(), nullptr);
  // Without a host the handlers do nothing; the values wait for one.
  p->SetParameter(Enable(1), 1.0);
  EXPECT_EQ(p->QueryNthParameterValue(Enable(1)), 1.0);
  p->Delete();
}

}  // namespace
