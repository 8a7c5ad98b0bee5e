/*
 * Places the six- and twelve-band equalisers on simulated hosts and compares the packets that
 * reach the DSP, word for word, with band designs from the test helpers. The usual path is to
 * place a plug-in, note how many packets have gone out, change parameters and examine the packets
 * past that mark. Band packets are block 0 and share a factor G taken over the whole cascade;
 * flags are block 1, overall gain block 2, the meter request block 3 and connections blocks 4 and
 * 5. The remaining tests use a recording host, a virtual host, the types alone or a bare equaliser
 * proxy.
 */
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "boxaccess/VXOSampleRate.h"
#include "framework/KDXHandleBasedArray.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"
#include "plugins/VXOEq.h"
#include "plugins/tests/EqHostFixture.h"
#include "plugins/tests/FilterCheck.h"

namespace {

using test::Bits;
using test::Words;

// Records of band k (1 to N).
int32_t Enable(int32_t k) { return 5 * k - 3; }
int32_t Gain(int32_t k) { return 5 * k - 2; }
int32_t Frequency(int32_t k) { return 5 * k - 1; }
int32_t Bandwidth(int32_t k) { return 5 * k; }
// Bands start after record 0, the equaliser's own "Enable", and record 1, its "Gain". Band 1 takes
// records 2 to 6 and band 6 takes 27 to 31, which leaves record 32 as the last of the six-band
// type's 33; band 12 ends at 61, and 62 is the last of 63.
int32_t Type(int32_t k) { return 5 * k + 1; }

// A disabled band's packet: -0.0 feedback, 0.0 feedforward, G 1.0.
Words Off(uint32_t n) { return {0, n, 0x80000000u, 0x80000000u, 0, 0, Bits(1.0f)}; }

// The cast is unchecked, so p must be one of the equalisers. The result is null while the plug-in
// has no proxy, as on a virtual host; the tests that dereference it place the plug-in on a box
// host first.
VXOEqEqualizerProxy* EqualizerOf(VXOPlugIn* p) {
  VXOEqImplementationProxy* proxy = static_cast<VXOEq*>(p)->QueryProxy();
  return proxy != nullptr ? proxy->QueryEqualizer() : nullptr;
}

// Both groups are built from the base fixture's env, so they belong in a derived class: they are
// made after env and destroyed before it. The base depends on Host, which is why its members need
// "this->" here but not in the concrete fixtures below.
template <class Host>
class EqOn : public test::EqHostFixture<Host> {
 protected:
  // Index 0 is the mono type and index 1 the stereo type, in both groups.
  VXOPlugInType* Eq6(int32_t n) { return eq6->QueryNthPlugInType(n); }
  VXOPlugInType* Eq12(int32_t n) { return eq12->QueryNthPlugInType(n); }

  std::unique_ptr<VXOPlugInTypeGroup> eq6{VXOEqFactory(&this->env)};
  std::unique_ptr<VXOPlugInTypeGroup> eq12{VXOEq12Factory(&this->env)};
};

class Eq065 : public EqOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    EqOn::SetUp();
    StartBoxes("TRV-8:1", 1, 1);
  }
};

TEST_F(Eq065, ANewEqualiserSendsItsBandsThenFlagsThenGain) {
  int32_t result = -1;
  VXOPlugIn* p = Place(Eq6(0), &result);
  ASSERT_EQ(result, kVXONoError);
  std::vector<Words> expected;
  for (uint32_t n = 0; n < 6; n++) expected.push_back(Off(n));
  expected.push_back({1, 0});
  expected.push_back({2, Bits(1.0f)});
  // The whole sequence is compared, so an extra packet or another order fails too. Words are
  // compared as integers, which keeps -0.0 (0x80000000) distinct from 0.0.
  EXPECT_EQ(Sent(p), expected);

  VXOPlugIn* twelve = Place(Eq12(1));
  const std::vector<Words> sent = Sent(twelve);
  // Twelve band packets, then the flags and the gain.
  ASSERT_EQ(sent.size(), 14u);
  for (uint32_t n = 0; n < 12; n++) EXPECT_EQ(sent[n], Off(n));
}

TEST_F(Eq065, ABandChangeSendsThatBandAloneWithTheOverallGain) {
  VXOPlugIn* p = Place(Eq6(0));
  // The packets of the placement are counted first, so that the offsets below reach only what each
  // change sends: one packet for band 1, two for band 3, then the switches from start + 3.
  const size_t start = Packets(p).size();
  // Band 1 on: peaking at 0 dB at 15 kHz, so b0 = 1, b2 = a2, b1 = a1.
  p->SetParameter(Enable(1), 1.0);
  const KDXFilterBand unity = test::DesignedAt(kKDXPeakingBand, 15000, 1.0, 1.0, 44100);
  // The packet carries b2 and b1 divided by b0, with b0 itself moved into G. An exact 1.0 here
  // lets the expected words below use a2 and a1 directly and a G of 1.0.
  ASSERT_EQ(unity.b0, 1.0);
  const std::vector<Words> one = Sent(p, start);
  ASSERT_EQ(one.size(), 1u);
  // Word order in a band packet: block, band counted from 0, -a2, -a1, b2/b0, b1/b0, G.
  EXPECT_EQ(one[0], (Words{0, 0, test::Negated(unity.a2), test::Negated(unity.a1), Bits(float(unity.a2)),
                           Bits(float(unity.a1)), Bits(1.0f)}));

  // Band 3 on and then louder: only band 3's packet, whose G is the
  // product of every band's b0.
  p->SetParameter(Enable(3), 1.0);
  p->SetParameter(Gain(3), 4.0);
  const KDXFilterBand loud = test::DesignedAt(kKDXPeakingBand, 1500, 4.0, 1.0, 44100);
  const std::vector<Words> three = Sent(p, start + 1);
  ASSERT_EQ(three.size(), 2u);
  // The first of the two packets comes from "Enable" and the second from "Gain". Band 1 is on but
  // has a b0 of 1.0, and so have the disabled bands, which leaves band 3's b0 as the whole
  // product.
  EXPECT_EQ(three[1], test::BandPacket(0, 2, loud, loud.b0));
  // Were this b0 equal to 1.0, the packet above could not tell a recomputed G from the initial
  // one.
  EXPECT_NE(loud.b0, 1.0);

  // The equaliser's switches: bypass {1, 0} whatever "Enable" is, and back
  // with "Enable" on {1, 128}; "Gain" alone in block 2.
  p->SetParameter(0, 1.0);
  // Bypass clears the flag word without changing the "Enable" record, so leaving bypass brings 128
  // back. Neither step resends a band.
  p->SetMasterBypass(true);
  p->SetMasterBypass(false);
  p->SetParameter(1, std::pow(10.0, -6.0 / 20.0));
  // -6 dB: numpy.float32(10 ** (-6 / 20)), 0.5011872.
  EXPECT_EQ(Sent(p, start + 3), (std::vector<Words>{{1, 128}, {1, 0}, {1, 128}, {2, 0x3F004DCE}}));
}

TEST_F(Eq065, ABatchSendsEachChangedBandOnceAndOnlyTheBlocksThatChanged) {
  VXOPlugIn* p = Place(Eq6(1));
  const size_t start = Packets(p).size();
  // Band 2's bandwidth comes last, after band 5's records, so that its changes are split across
  // the batch. The bands still leave once each and in band order.
  const int32_t indexes[] = {Enable(2), Type(2), Gain(2), Enable(5), Type(5), Frequency(5), Bandwidth(2)};
  const double values[] = {1.0, 1.0, 3.0, 1.0, 4.0, 80.0, 2.0};
  p->SetParameters(int32_t(std::size(indexes)), indexes, values);
  // The values not in the batch are defaults: 4500 Hz is band 2's frequency, and band 5 keeps a
  // gain and bandwidth of 1.0.
  const KDXFilterBand shelf = test::DesignedAt(kKDXLowShelfBand, 4500, 3.0, 2.0, 44100);
  const KDXFilterBand cut = test::DesignedAt(kKDXLowCutBand, 80, 1.0, 1.0, 44100);
  // Both designs are in the G of both packets: every design comes first.
  const double G = shelf.b0 * cut.b0;
  // With the other four bands at a b0 of 1.0, two factors make up G. Sending band 2 as soon as it
  // was designed would give it a G that lacks the cut's b0. No flags or gain packet follows, since
  // neither changed.
  EXPECT_EQ(Sent(p, start), (std::vector<Words>{test::BandPacket(0, 1, shelf, G), test::BandPacket(0, 4, cut, G)}));
}

TEST_F(Eq065, ARateChangeResendsEveryBandDesignedAtTheFirstBoxsRate) {
  VXOPlugIn* p = Place(Eq6(0));
  p->SetParameter(Enable(4), 1.0);
  p->SetParameter(Type(4), 3.0);  // high cut at 500 Hz
  const size_t start = Packets(p).size();
  host->SetSampleRate(96000.0);
  // The plug-in reports its host's 96 kHz, yet the design expected below is still the one for 44.1
  // kHz.
  EXPECT_EQ(p->QueryPlugInSampleRate(), 96000.0);
  const KDXFilterBand cut = test::DesignedAt(kKDXHiCutBand, 500, 1.0, 1.0, 44100);
  std::vector<Words> expected;
  for (uint32_t n = 0; n < 6; n++) {
    Words w = Off(n);
    // G belongs to the cascade, so the five disabled bands carry the cut's b0 as well; only their
    // coefficient words stay as in Off.
    w[6] = Bits(float(cut.b0));
    expected.push_back(n == 3 ? test::BandPacket(0, 3, cut, cut.b0) : w);
  }
  EXPECT_EQ(Sent(p, start), expected);
  EXPECT_EQ(EqualizerOf(p)->QueryNthFilterParameters(3)->sampleRate, 44100.0f);
}

TEST_F(Eq065, UncheckedTypeAndEnableValuesSaturate) {
  // Values from a snapshot or preset are not held to the records' ranges.
  VXOPlugIn* p = Place(Eq6(0));
  // This points at the live record, so later reads through it see each change. The copy named cut,
  // taken below, is what stays fixed.
  KDXFilterBand* band = EqualizerOf(p)->QueryNthFilterParameters(0);
  p->SetParameter(Enable(1), 1.0);
  p->SetParameter(Type(1), 4.0);
  const KDXFilterBand cut = *band;
  struct Case {
    double type;
    uint32_t stored;
  };
  // Out-of-range values go to the nearest end of uint32_t, fractions are cut off and NaN becomes
  // 0. 4294967296.5 lies just past 2^32, where a conversion that wraps would store 0 instead of
  // the maximum.
  const Case types[] = {{1e12, 4294967295u},
                        {4294967296.5, 4294967295u},
                        {-3.0, 0},
                        {-0.5, 0},
                        {6.9, 6},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {std::numeric_limits<double>::infinity(), 4294967295u}};
  for (const Case& c : types) {
    // Each case starts again from the low cut. The infinity case follows the NaN case, which
    // leaves the band redesigned as type 0, so without this step its b0 could not be compared with
    // that of cut.
    p->SetParameter(Type(1), 4.0);
    p->SetParameter(Type(1), c.type);
    EXPECT_EQ(uint32_t(band->type), c.stored) << c.type;
    // A type past 6 keeps the coefficients it had.
    if (c.stored > 6) {
      EXPECT_EQ(band->b0, cut.b0) << c.type;
    }
  }
  struct EnableCase {
    double value;
    int32_t stored;
  };
  // The signed field saturates at both ends and truncates towards zero: 0.5 is stored as 0, which
  // is "off", and -2.7 as -2.
  const EnableCase enables[] = {{1e30, std::numeric_limits<int32_t>::max()},
                                {-1e30, std::numeric_limits<int32_t>::min()},
                                {std::numeric_limits<double>::quiet_NaN(), 0},
                                {0.5, 0},
                                {-2.7, -2}};
  for (const EnableCase& c : enables) {
    p->SetParameter(Enable(1), c.value);
    EXPECT_EQ(band->enable, c.stored) << c.value;
  }
  char text[32];
  // The text follows the same conversion as the stored type: 2.7 names type 2, NaN names type 0,
  // and a value past type 6 has no name.
  EXPECT_STREQ(p->QueryNthParameterValueString(Type(1), 2.7, text, sizeof text), "Hi Shelf");
  EXPECT_STREQ(p->QueryNthParameterValueString(Type(1), 1e12, text, sizeof text), "");
  EXPECT_STREQ(p->QueryNthParameterValueString(Type(1), std::nan(""), text, sizeof text), "Peaking/Parametric");
}

TEST_F(Eq065, TheSectionsOfItsPacketsAreItsBandsResponse) {
  // Twelve bands of every type; the cascade rebuilt from the packets (the
  // normalised sections times G) against the response of the bands.
  VXOPlugIn* p = Place(Eq12(0));
  // Row k - 1 sets band k. Band 12 may sit at 22 Hz because it is peaking at 0 dB: its feedforward
  // and feedback words round alike, so the section cancels to 1 whatever the rounding.
  struct Setting {
    int32_t type;
    double frequency, gain, bandwidth;
  };
  // Corners of a few hundred hertz and up: a section whose poles crowd 0 Hz
  // loses more than single precision to the rounding of its words alone.
  const Setting settings[12] = {{0, 400, 4.0, 1.0},   {1, 300, 0.25, 2.0},  {2, 6000, 3.0, 0.5}, {3, 16000, 1, 1},
                                {4, 250, 1, 1},       {5, 800, 1, 0.7},     {6, 0, 1, 1},        {0, 2500, 0.1, 0.2},
                                {0, 9000, 15.8, 2.5}, {2, 12000, 0.3, 1.5}, {1, 600, 6.0, 0.3},  {0, 22, 1.0, 1.0}};
  // Updates are held back from here to the flush, so the dozens of settings below leave as one
  // packet per band, each with the G of the finished cascade.
  p->AccumulateParameterUpdates();
  for (int32_t k = 1; k <= 12; k++) {
    const Setting& s = settings[k - 1];
    p->SetParameter(Enable(k), 1.0);
    p->SetParameter(Type(k), s.type);
    // For type 6 the row's other values are placeholders; band 7 keeps its default frequency, gain
    // and bandwidth.
    if (s.type != 6) {
      p->SetParameter(Frequency(k), s.frequency);
      p->SetParameter(Gain(k), s.gain);
      p->SetParameter(Bandwidth(k), s.bandwidth);
    }
  }
  const size_t start = Packets(p).size();
  p->FlushParameterUpdates();
  const std::vector<vxo::sim::DSPParameterPacket> sent = Packets(p);
  ASSERT_EQ(sent.size(), start + 12);  // the bands; flags and gain did not change
  std::string sos = "[";
  for (size_t i = start; i < sent.size(); i++) {
    const vxo::sim::DSPParameterPacket& s = sent[i];
    ASSERT_EQ(s.Int(1), int32_t(i - start));
    // One row is b0, b1, b2, a0, a1, a2. The leading 1.0 is the normalised b0, and the signs of
    // words 3 and 2 are turned back because the packet holds the feedback negated.
    sos += std::string(i > start ? ", " : "") +
           test::FilterCheck::List({1.0, s.Float(5), s.Float(4), 1.0, -s.Float(3), -s.Float(2)});
  }
  sos += "]";
  const std::vector<double> f = {0, 20, 40, 100, 300, 800, 1000, 2500, 6000, 9000, 12000, 16000, 20000};
  test::FilterCheck check;
  // The sections lack their b0 factors, so G has to go along as the gain. Taking it from the last
  // packet is enough, as the packets of one flush carry the same product.
  check.Ask("eq", "\"op\": \"sosfreqz\", \"sos\": " + sos +
                      ", \"gain\": " + test::FilterCheck::Number(sent.back().Float(6)) +
                      ", \"fs\": 44100, \"f\": " + test::FilterCheck::List(f));
  ASSERT_TRUE(check.Run());
  const std::vector<std::complex<double>> ref = check.Complex("eq");
  ASSERT_EQ(ref.size(), f.size());

  KDXHandleBasedArray<KDXFilterBand> bands;
  for (long n = 0; n < 12; n++) bands[UInt32(n)] = *EqualizerOf(p)->QueryNthFilterParameters(n);
  // The set holds a pointer to bands, which must therefore outlive it.
  KDXFilterSet set{12, &bands};
  for (size_t k = 0; k < f.size(); k++) {
    KDXComplex H{};
    // The frequency goes in as a fraction of the sample rate: 20000 Hz at 44100 is about 0.4535.
    KDXStandardComputeFilterTransfer(f[k] / 44100.0, &set, H);
    const std::complex<double> ours(H.re, H.im);
    // The words are single precision: a section's response near 0 Hz moves
    // far more than its words' rounding, so twelve of them agree to 2e-4
    // there and to 1e-5 from 1 kHz up.
    const double tolerance = f[k] >= 1000 ? 1e-5 : 2e-4;
    // The difference is complex, so phase counts as well as level. The bound is relative to the
    // response itself: where that is small, the permitted error shrinks with it.
    EXPECT_LE(std::abs(ours - ref[k]), tolerance * std::abs(ours)) << f[k] << " Hz";
  }
}

TEST_F(Eq065, MetersFollowTheWordsWhileTheEqualiserIsOn) {
  VXOPlugIn* mono = Place(Eq6(0));
  VXOPlugIn* stereo = Place(Eq12(1));
  // The three words differ, so a meter fed from the wrong word shows. They are also powers of two,
  // which pass from float to double without rounding.
  const Words placed = {Bits(0.5f), Bits(0.25f), Bits(0.125f)};
  for (VXOPlugIn* p : {mono, stereo}) {
    ASSERT_TRUE(PlaceMeters(p, 0, placed));
    p->RefreshMeterData();
    EXPECT_EQ(Packets(p).back().words, (Words{3}));   // the request went first
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.0);  // "Enable" is off
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(1)->rms, 0.25);
    p->SetParameter(0, 1.0);
    p->RefreshMeterData();
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.5);
  }
  // Word 2 was placed for both plug-ins, but only the stereo one fetches it.
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(2)->rms, 0.0);  // two words read
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(2)->rms, 0.125);
  // Bypass silences meter 0 just as a cleared "Enable" does, while meter 1 goes on following its
  // word.
  stereo->SetMasterBypass(true);
  stereo->RefreshMeterData();
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(0)->rms, 0.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(1)->rms, 0.25);

  // Connections are blocks 4 and 5.
  const size_t start = Packets(mono).size();
  mono->ConnectNthInputTo(0, 7);
  mono->ConnectNthOutputTo(0, 9);
  EXPECT_EQ(Sent(mono, start), (std::vector<Words>{{4, 0, 7}, {5, 0, 9}}));
}

TEST(VXOEqMeters, MonoReadsTwoWordsAndLeavesMeterTwo) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOEqFactory(&env));
  // This host answers each word with 0.5 and notes every read as a pair of first word and count.
  test::MeterRecordingHost host(&env, [](int32_t) { return Bits(0.5f); });
  for (int32_t n : {0, 1}) {
    VXOPlugIn* p = group->QueryNthPlugInType(n)->CreateUninstantiatedPlugIn();
    p->SetPlugInHost(&host);
    // Only the read made by RefreshMeterData is to be counted, not one made on attaching to the
    // host.
    host.reads.clear();
    p->RefreshMeterData();
    EXPECT_EQ(host.reads, (std::vector<std::pair<int32_t, int32_t>>{{0, 2 + n}}));
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(2)->rms, n == 1 ? 0.5 : 0.0);
    p->SetPlugInHost(nullptr);
    p->Delete();
  }
}

class EqTwoBoxes : public EqOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    EqOn::SetUp();
    StartBoxes("TRV-8:1,TRV-8:2", 1, 1);
  }
};

TEST_F(EqTwoBoxes, AnEqualiserOnTheSecondBoxDesignsAtTheFirstBoxsRate) {
  // Different rates on the two boxes tell apart the rate of the plug-in's own box and the system
  // rate, which is the first box's.
  ASSERT_EQ(VXOSetBoxSampleRate(connection, 0, 44100), 0);
  ASSERT_EQ(VXOSetBoxSampleRate(connection, 1, 48000), 0);
  EXPECT_EQ(GetSystemSampleRate(), 44100.0f);
  VXOPlugIn065ProcessingHost second(&env, UInt32(VXOGetUniqueID(connection, 1)), 1);
  second.BringOnline();
  second.SetSampleRate(48000);
  VXOPlugIn* p = Eq6(0)->CreateUninstantiatedPlugIn();
  made.push_back(p);
  ASSERT_EQ(Eq6(0)->InstantiateOn(p, &second), kVXONoError);
  p->SetParameter(Enable(2), 1.0);
  p->SetParameter(Type(2), 3.0);
  const KDXFilterBand at441 = test::DesignedAt(kKDXHiCutBand, 4500, 1.0, 1.0, 44100);
  const KDXFilterBand at48 = test::DesignedAt(kKDXHiCutBand, 4500, 1.0, 1.0, 48000);
  // The fixture's own host is not the one used here, so the packets are fetched from the second
  // box.
  const std::vector<vxo::sim::DSPParameterPacket> sent = test::PacketsOf(machine.boxes[1]->MainDSP(1), p);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().words, test::BandPacket(0, 1, at441, at441.b0));
  // The two designs must give different words, or the match above would not show which rate was
  // used.
  EXPECT_NE(sent.back().words, test::BandPacket(0, 1, at48, at48.b0));
  // The host named second is local and ends with this test, while the plug-in stays in the
  // fixture's list; it has to let go of the host now.
  p->SetPlugInHost(nullptr);
}

class Eq36x : public EqOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    EqOn::SetUp();
    StartBoxes("TRV-8:1:card=1", 0, vxo::sim::Box::kCardDSP);
  }
};

TEST_F(Eq36x, OnTheCardTheSamePackets) {
  VXOPlugIn* p = Place(Eq6(1));
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  const std::vector<Words> sent = Sent(p);
  // Six bands at 0 to 5, the flags at 6 and the gain at 7, as on a main DSP.
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[5], Off(5));
  EXPECT_EQ(sent[7], (Words{2, Bits(1.0f)}));
  const vxo::sim::BoxDSP dsp = box->CardDSP();
  ASSERT_EQ(dsp.Implementations().size(), 1u);
  EXPECT_EQ(dsp.Implementations()[0].signature, UInt32('eq6S'));  // "VXOEqStereo065.vxoobj"
}

TEST(VXOEqTypes, GroupsTypesTablesAndNames) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> six(VXOEqFactory(&env));
  std::unique_ptr<VXOPlugInTypeGroup> twelve(VXOEq12Factory(&env));
  EXPECT_EQ(six->QueryNthPlugInSignature(1), OSType('eq6S'));
  EXPECT_EQ(twelve->QueryPluginTypeIndexFromSignature('eqcM'), 0);
  EXPECT_EQ(twelve->QueryPluginTypeIndexFromSignature('eq6M'), -1);
  VXOPlugInType* mono = six->QueryNthPlugInType(0);
  VXOPlugInType* wide = twelve->QueryNthPlugInType(1);
  char text[64];
  EXPECT_STREQ(mono->QueryPlugInCompleteName(text, sizeof text), "VXOEq 6 Band (m/m)");
  EXPECT_STREQ(wide->QueryPlugInCompleteName(text, sizeof text), "VXOEq 12 Band (s/s)");
  EXPECT_STREQ(mono->QueryPlugInNameForSlot(text, sizeof text), "EQ6");
  EXPECT_STREQ(wide->QueryPlugInNameForSlot(text, sizeof text), "EQ12");
  // The space after \xAA also ends the escape, which would otherwise take in any hexadecimal
  // digits that follow.
  EXPECT_STREQ(mono->QueryPlugInPrefsName(text, sizeof text), "VXOEq\xAA 6 Band");
  EXPECT_STREQ(wide->QueryPlugInPrefsName(text, sizeof text), "VXOEq\xAA 12 Band");
  EXPECT_STREQ(wide->QueryPlugInDescription(text, sizeof text), "12 band Fully Parameteric EQ");
  EXPECT_EQ(mono->QueryCategories(), 0x41u);
  EXPECT_EQ(mono->GetNumberOfInputs(), 1);
  EXPECT_EQ(wide->GetNumberOfOutputs(), 2);
  EXPECT_EQ(wide->GetNthInputType(1), kVXOIORight);
  EXPECT_STREQ(mono->QueryNthUIDescription(0), "VXOEq Wide UI");
  EXPECT_STREQ(wide->QueryNthUIDescription(0), "VXOEq_12 Wide UI");

  EXPECT_EQ(mono->GetNumberOfParameters(), 33);
  EXPECT_EQ(wide->GetNumberOfParameters(), 63);
  // The last character of a nickname is the band in one digit, with A for 10 and C for 12: 'eqfA'
  // is Frequency(10), record 49. The six-band type answers -1 for band 12.
  EXPECT_EQ(wide->QueryNthParameterFromNickname('eqbC'), 60);
  EXPECT_EQ(wide->QueryNthParameterFromNickname('mbyp'), 62);
  EXPECT_EQ(wide->QueryNthParameterFromNickname('eqe9'), Enable(9));
  EXPECT_EQ(wide->QueryNthParameterFromNickname('eqfA'), Frequency(10));
  EXPECT_EQ(mono->QueryNthParameterFromNickname('eqeC'), -1);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('eqt6'), 31);
  // The packet tests above lean on the first four of these, as they design bands 1 to 4 without
  // setting a frequency.
  const double frequencies[12] = {15000, 4500, 1500, 500, 125, 40, 8500, 2500, 900, 250, 70, 22};
  for (int32_t k = 1; k <= 12; k++) {
    EXPECT_DOUBLE_EQ(wide->QueryNthParameterDefaultValue(Frequency(k)), frequencies[k - 1]) << k;
    EXPECT_EQ(wide->QueryNthParameterSubGroup(Gain(k)), k);
  }
  // Limits are stored as linear ratios: -80 dB and +10 dB for the overall gain, -24 dB and +24 dB
  // for a band.
  EXPECT_NEAR(mono->QueryNthParameterMinValue(1), 0.0001, 1e-15);
  EXPECT_NEAR(mono->QueryNthParameterMaxValue(1), 3.16227766, 1e-8);
  EXPECT_NEAR(mono->QueryNthParameterMinValue(Gain(1)), 0.0630957344, 1e-10);
  EXPECT_NEAR(mono->QueryNthParameterMaxValue(Gain(6)), 15.8489319, 1e-7);
  EXPECT_STREQ(mono->QueryNthParameterValueString(Type(1), 5.0, text, sizeof text), "Band Pass");
  EXPECT_STREQ(wide->QueryNthParameterValueString(Type(12), 6.0, text, sizeof text), "RIAA");
  char group[16];
  EXPECT_STREQ(wide->QueryNthSubGroupName(0, 12, group, sizeof group), "Band 12");

  // Snapshots move within a family only.
  VXOPlugIn* a = mono->CreateUninstantiatedPlugIn();
  VXOPlugIn* b = wide->CreateUninstantiatedPlugIn();
  // A mono instance accepts the stereo signature of its own family and the reverse; the number of
  // bands is what has to agree.
  EXPECT_TRUE(a->ValidateSignature('eq6S'));
  EXPECT_FALSE(a->ValidateSignature('eqcM'));
  EXPECT_TRUE(b->ValidateSignature('eqcM'));
  EXPECT_FALSE(b->ValidateSignature('eq6S'));
  a->Delete();
  b->Delete();
}

TEST(VXOEqTypes, WithoutABoxHostNothingIsMadeOrSent) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> six(VXOEqFactory(&env));
  VXOPlugInVirtualProcessingHost host(&env);
  VXOPlugIn* p = six->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  p->SetPlugInHost(&host);
  EXPECT_EQ(static_cast<VXOEq*>(p)->QueryProxy(), nullptr);
  // With no proxy, a parameter change and a meter refresh must both pass without sending anything.
  p->SetParameter(Enable(1), 1.0);
  p->RefreshMeterData();
  EXPECT_TRUE(host.QueryPackets().empty());
  p->SetPlugInHost(nullptr);
  p->Delete();
}

TEST(VXOEqEqualizerProxy, WithoutAPlugInItDesignsAndKeepsItsBands) {
  // One band and no plug-in: nothing can be sent, so the test sees the design and deferral steps
  // by themselves.
  VXOEqEqualizerProxy eq(1, 0, nullptr);
  KDXFilterBand* band = eq.QueryNthFilterParameters(0);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->frequency, 1000.0);
  EXPECT_EQ(band->gain, 1.0);
  EXPECT_EQ(band->bandwidth, 1.0);
  EXPECT_EQ(band->enable, 0);
  KDXFilterBand shelf{};
  shelf.type = kKDXHiShelfBand;
  shelf.frequency = 6000;
  shelf.gain = 0.5;
  shelf.bandwidth = 1.0;
  shelf.enable = 1;
  eq.SetNthBandFilterParameters(0, shelf, 1);
  const KDXFilterBand expected = test::DesignedAt(kKDXHiShelfBand, 6000, 0.5, 1.0, 44100);
  EXPECT_EQ(band->b0, expected.b0);
  EXPECT_EQ(band->a2, expected.a2);
  EXPECT_EQ(band->type, kKDXHiShelfBand);
  // Deferred, a band is only marked until the deferral closes.
  eq.DeferUpdates();
  band->enable = 0;
  // The band is passed to its own setter: enable was already changed in the live record, and the
  // call marks the band as due for a new design.
  eq.SetNthBandFilterParameters(0, *band, 1);
  EXPECT_EQ(band->b0, expected.b0);
  EXPECT_EQ(eq.QueryMarkedBands(), 1u);
  eq.FlushUpdates();
  EXPECT_EQ(eq.QueryMarkedBands(), 0u);
  // Closing the deferral designs the band from its current values, and a disabled band has a b0 of
  // 1.0.
  EXPECT_EQ(band->b0, 1.0);
  eq.FlushUpdates();  // unpaired: nothing
  // Index 1 is past the single band: the set is ignored and the query gives null.
  eq.SetNthBandFilterParameters(1, *band, 1);
  EXPECT_EQ(eq.QueryNthFilterParameters(1), nullptr);
}

}  // namespace
