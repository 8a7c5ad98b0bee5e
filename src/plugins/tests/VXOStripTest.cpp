/*
 * Checks a channel strip made of a gate, a compressor, two side-chain equalisers and a six-band
 * main equaliser, in mono and stereo. Tests change parameter records and compare the packets sent:
 * blocks 0 to 2 carry equaliser bands, 3 the gate, 4 the compressor, 6 the stage flags, 7 a meter
 * request, and 8 and 9 connections. Tests that need an exact sequence note the packet count first
 * and compare what comes after it. Other tests cover meters, snapshots, the parameter table and a
 * strip on a host it has no code for.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/VXOStrip.h"
#include "plugins/tests/EqHostFixture.h"

namespace {

using test::Bits;
using test::Words;

// Records outside the bands.
enum : int32_t {
  kGateEnable = 0,
  kGateThreshold = 1,
  kGateAttack = 2,
  kGateSCSource = 4,
  kGateSCEnable = 5,
  kCompEnable = 10,
  kCompThreshold = 11,
  kCompRatio = 12,
  kCompKnee = 15,
  kCompMakeup = 16,
  kCompFirst = 18,
  kCompSCSource = 19,
  kCompSCEnable = 20,
  kCompSCFrequency = 22,
  kEQEnable = 25,
  kEQGain = 26,
};
// Records of main band k (1 to 6).
int32_t Enable(int32_t k) { return 22 + 5 * k; }
// Five records a band, starting at 27: band 3 has its enable at 37, gain at 38, frequency at 39
// and type at 41. Bands count from 1 here but from 0 in the packets and in the proxy.
int32_t Gain(int32_t k) { return 23 + 5 * k; }
int32_t Frequency(int32_t k) { return 24 + 5 * k; }
int32_t Type(int32_t k) { return 26 + 5 * k; }

// The packet of a disabled band. 0x80000000 is the float -0.0, which differs from 0.0 when words
// are compared as bits. The last word is a gain for the whole equaliser, 1.0 when nothing changes
// it.
Words Off(uint32_t block, uint32_t n) { return {block, n, 0x80000000u, 0x80000000u, 0, 0, Bits(1.0f)}; }

// The default gate and compressor blocks at 44.1 kHz: numpy.float32 of
// 1/(0.4 x 44100), 10^-3, 10^3, 1/(-0.000001 x 44100); and of 2/(0.016 x
// 44100), 2/(0.16 x 44100), 1, 1, 1/2 - 1, 1, 0, 1.
const Words kGateBlock = {3, 0x386DC5B8, 0x3A83126F, 0x447A0000, 0xC1B567E9};
// Words 3 and 4 are the threshold and its reciprocal, 5 is 1/ratio - 1, 6 the makeup gain, 7 the
// knee and 8 one plus the knee.
const Words kCompBlock = {4, 0x3B39C278, 0x39949B93, 0x3F800000, 0x3F800000, 0xBF000000, 0x3F800000, 0, 0x3F800000};

// The eleven packets of a new strip.
std::vector<Words> DefaultPackets() {
  std::vector<Words> out = {Off(0, 0), Off(1, 0)};
  for (uint32_t n = 0; n < 6; n++) out.push_back(Off(2, n));
  out.push_back(kGateBlock);
  out.push_back(kCompBlock);
  // Bit 3 alone is set in a new strip; it is the one that kCompFirst clears.
  out.push_back({6, 0x08});
  return out;
}

// The cast relies on the plug-in coming from the strip factory. The result is null when the host's
// instruction set has no strip code.
VXOStripImplementationProxy* ProxyOf(VXOPlugIn* p) { return static_cast<VXOStrip*>(p)->QueryProxy(); }

// Adds the strip types to the equaliser fixture, for whichever host type a test class names. The
// group takes the address of the base's environment, which is constructed first.
template <class Host>
class StripOn : public test::EqHostFixture<Host> {
 protected:
  VXOPlugInType* Strip(int32_t n) { return strips->QueryNthPlugInType(n); }
  std::unique_ptr<VXOPlugInTypeGroup> strips{VXOStripFactory(&this->env)};
};

class Strip065 : public StripOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    StripOn::SetUp();
    StartBoxes("TRV-8:1", 1, 1);
  }
};

TEST_F(Strip065, ANewStripSendsItsElevenPackets) {
  for (int32_t n : {0, 1}) {
    int32_t result = -1;
    VXOPlugIn* p = Place(Strip(n), &result);
    ASSERT_EQ(result, kVXONoError);
    EXPECT_EQ(Sent(p), DefaultPackets()) << "channels " << n + 1;
  }
  const vxo::sim::BoxDSP dsp = Model();
  // One implementation for each of the two types. The stereo one is second because it was placed
  // second.
  ASSERT_EQ(dsp.Implementations().size(), 2u);
  EXPECT_EQ(dsp.Implementations()[1].signature, UInt32('mstS'));  // "VXOStripStereo065.vxoobj"
}

TEST_F(Strip065, StageSwitchesMoveTheirFlagBits) {
  VXOPlugIn* p = Place(Strip(1));
  const size_t start = Packets(p).size();
  p->SetParameter(kGateEnable, 1.0);    // the gate block again, bit 0
  p->SetParameter(kGateSCSource, 1.0);  // bit 2
  p->SetParameter(kCompEnable, 1.0);    // the compressor block again, bit 4
  p->SetParameter(kCompSCSource, 1.0);  // bit 6
  p->SetParameter(kEQEnable, 1.0);      // bit 7
  p->SetParameter(kCompFirst, 1.0);     // bit 3 off
  p->SetMasterBypass(true);
  p->SetMasterBypass(false);
  // The flag word builds up from 0x08: 0x01 makes 0x09, 0x04 makes 0x0D, 0x10 makes 0x1D, 0x40
  // makes 0x5D and 0x80 makes 0xDD; clearing 0x08 leaves 0xD5. Bypass sends 0 without forgetting
  // the switches, so 0xD5 comes back afterwards. Enabling the gate or compressor sends its block
  // before its bit, so the stage has its settings when it starts.
  EXPECT_EQ(Sent(p, start), (std::vector<Words>{kGateBlock,
                                                {6, 0x09},
                                                {6, 0x0D},
                                                kCompBlock,
                                                {6, 0x1D},
                                                {6, 0x5D},
                                                {6, 0xDD},
                                                {6, 0xD5},
                                                {6, 0},
                                                {6, 0xD5}}));

  // A side-chain band's enable: its band, then its flag bit. 0.5 disables
  // the band (truncated) and still sets the bit (not 0.0).
  const size_t next = Packets(p).size();
  p->SetParameter(kCompSCEnable, 1.0);
  // The expected band uses the side chain's defaults, 1000 Hz and a gain of 1. Its enable adds bit
  // 5, 0xD5 to 0xF5, and the gate's side chain then adds bit 1 to make 0xF7.
  const KDXFilterBand band = test::DesignedAt(kKDXPeakingBand, 1000, 1.0, 1.0, 44100);
  p->SetParameter(kGateSCEnable, 0.5);
  EXPECT_EQ(Sent(p, next),
            (std::vector<Words>{test::BandPacket(1, 0, band, band.b0), {6, 0xF5}, Off(0, 0), {6, 0xF7}}));
}

TEST_F(Strip065, TheMainEqualisersGainAndBandsGoOutAsBlockTwo) {
  VXOPlugIn* p = Place(Strip(0));
  const size_t start = Packets(p).size();
  // "EQ Gain" -6 dB: band 0 again with G = numpy.float32(10 ** (-6 / 20)).
  p->SetParameter(kEQGain, VXOdBToLinear(-6.0));
  Words gain = Off(2, 0);
  // Only the gain in word 6 changes, so one band's packet is enough to bring it to the equaliser.
  gain[6] = 0x3F004DCE;
  EXPECT_EQ(Sent(p, start), (std::vector<Words>{gain}));

  // Record 39 is band 3's frequency: band 2 of the main equaliser; record
  // 22 the compressor's side-chain frequency: band 0 of equaliser 1.
  p->SetParameter(Enable(3), 1.0);
  p->SetParameter(Type(3), 2.0);
  p->SetParameter(Gain(3), 2.0);
  p->SetParameter(39, 3000.0);
  p->SetParameter(kCompSCFrequency, 250.0);
  VXOStripImplementationProxy* proxy = ProxyOf(p);
  // Looking in the proxy's equalisers shows that a record landed in the right band of the right
  // equaliser, which the stored parameter value alone would not show.
  EXPECT_EQ(proxy->QueryEqualizer(kVXOStripMainEQ)->QueryNthFilterParameters(2)->frequency, 3000.0);
  EXPECT_EQ(proxy->QueryEqualizer(kVXOStripCompSCEQ)->QueryNthFilterParameters(0)->frequency, 250.0);
  const KDXFilterBand shelf = test::DesignedAt(kKDXHiShelfBand, 3000, 2.0, 1.0, 44100);
  const std::vector<Words> sent = Sent(p, start + 1);
  // One packet for each of the five changes; the fourth is the main band after its frequency was
  // set, the last the side-chain band.
  ASSERT_EQ(sent.size(), 5u);
  // The equaliser's gain word is G times the b0 of the enabled band, so the -6 dB set earlier is
  // still in it.
  EXPECT_EQ(sent[3], test::BandPacket(2, 2, shelf, VXOdBToLinear(-6.0) * shelf.b0));
  EXPECT_EQ(sent[4], Off(1, 0));  // still disabled there
  char text[32];
  // The type is cut to a whole number before its name is looked up, so 2.7 reads as 2.
  EXPECT_STREQ(p->QueryNthParameterValueString(Type(3), 2.7, text, sizeof text), "Hi Shelf");
}

TEST_F(Strip065, ARateChangeResendsEveryBandThenGateAndCompressor) {
  VXOPlugIn* p = Place(Strip(1));
  p->SetParameter(Enable(6), 1.0);
  p->SetParameter(Type(6), 4.0);  // low cut at 40 Hz
  const size_t start = Packets(p).size();
  host->SetSampleRate(48000.0);
  // The bands keep the first box's rate; gate and compressor take the new one.
  const KDXFilterBand cut = test::DesignedAt(kKDXLowCutBand, 40, 1.0, 1.0, 44100);
  std::vector<Words> expected = {Off(0, 0), Off(1, 0)};
  for (uint32_t n = 0; n < 6; n++) {
    Words w = n == 5 ? test::BandPacket(2, 5, cut, cut.b0) : Off(2, n);
    // The gain word belongs to the whole equaliser, so the five disabled bands carry the low cut's
    // b0 as well, not 1.0.
    w[6] = Bits(float(cut.b0));
    expected.push_back(w);
  }
  // The times shrink with the new rate: 1/(0.4 x 48000) = 0.0000520833 and 1/(-0.000001 x 48000) =
  // -20.8333. The threshold and its reciprocal do not depend on the rate.
  expected.push_back({3, 0x385A740E, 0x3A83126F, 0x447A0000, 0xC1A6AAAB});
  Words comp = kCompBlock;
  // 2/(0.016 x 48000) = 0.00260417 and 2/(0.16 x 48000) = 0.000260417; the other words stay.
  comp[1] = 0x3B2AAAAB;
  comp[2] = 0x39888889;
  expected.push_back(comp);
  // No flag packet closes this list: a new rate leaves the stage switches as they were.
  EXPECT_EQ(Sent(p, start), expected);
}

TEST_F(Strip065, GateAndCompressorWords) {
  VXOPlugIn* p = Place(Strip(0));
  // Threshold -20 dB, ratio 2, auto gain: the makeup is 1/0.1^0.5 (+10 dB),
  // with no ceiling; a knee of 0.5 is in words 7 and 8 and in the makeup.
  const int32_t indexes[] = {kCompThreshold, kCompRatio};
  const double values[] = {0.1, 2.0};
  p->SetParameters(2, indexes, values);
  const std::vector<vxo::sim::DSPParameterPacket> sent = Packets(p);
  // Eleven packets from placement, then the compressor block and the flags for the whole batch.
  // The single changes below end with the block itself, which is why back() can be used there.
  ASSERT_EQ(sent.size(), 13u);
  EXPECT_EQ(sent[11].Size(), 9u);
  EXPECT_EQ(sent[11].Int(3), int32_t(Bits(0.1f)));
  EXPECT_EQ(sent[11].Int(4), int32_t(Bits(10.0f)));
  EXPECT_EQ(sent[11].Int(6), int32_t(0x404A62C2));
  EXPECT_EQ(sent[12].words, (Words{6, 0x08}));
  p->SetParameter(kCompKnee, 0.5);
  const double pc = std::pow(1.0 / 0.1, 1.0 / 2.0 - 1.0);  // 0.316228
  // With a knee of 0.5 this is 1 / (1.341886 x 0.316228) = 2.3566, less than the 3.1623 without a
  // knee.
  const double makeup = 1.0 / ((1.0 + 0.5 - 0.5 * pc) * pc);
  EXPECT_FLOAT_EQ(Packets(p).back().Float(6), float(makeup));
  EXPECT_EQ(Packets(p).back().Int(7), int32_t(Bits(0.5f)));
  EXPECT_EQ(Packets(p).back().Int(8), int32_t(Bits(1.5f)));
  p->SetParameter(kCompMakeup, 2.0);
  // The makeup parameter multiplies the automatic gain instead of replacing it, so 2.0 gives about
  // 4.713.
  EXPECT_FLOAT_EQ(Packets(p).back().Float(6), float(2.0 * makeup));

  // The gate: 1/x of any threshold; a time of one sample or less 0.999999;
  // a negative attack stays negative.
  p->SetParameter(kGateThreshold, 0.00001);
  EXPECT_EQ(Packets(p).back().Int(3), int32_t(Bits(float(1.0 / 0.00001))));
  // One sample long, so 1/(time x rate) would be 1; the word stops just below that. A time of zero
  // ends at the same value and so avoids a division by zero.
  p->SetParameter(kGateAttack, 1.0 / 44100.0);
  EXPECT_EQ(Packets(p).back().Int(4), int32_t(Bits(0.999999f)));
  p->SetParameter(kGateAttack, 0.0);
  EXPECT_EQ(Packets(p).back().Int(4), int32_t(Bits(0.999999f)));
  // Negative times skip that limit: 1/(-0.001 x 44100) = -0.022676.
  p->SetParameter(kGateAttack, -0.001);
  EXPECT_EQ(Packets(p).back().Int(4), int32_t(Bits(float(1.0 / (-0.001 * 44100)))));
}

TEST_F(Strip065, MetersAreSquaredForTheDynamicsAndFollowTheStages) {
  VXOPlugIn* mono = Place(Strip(0));
  VXOPlugIn* stereo = Place(Strip(1));
  // Seven different values, so a meter fed from the wrong word shows. In order they feed gate
  // input and reduction, compressor input and reduction, equaliser input, then outputs 1 and 2.
  const Words placed = {Bits(0.5f), Bits(0.25f), Bits(0.75f), Bits(0.125f), Bits(0.375f), Bits(0.625f), Bits(0.875f)};
  for (VXOPlugIn* p : {mono, stereo}) {
    ASSERT_TRUE(PlaceMeters(p, 0, placed));
    p->RefreshMeterData();
    EXPECT_EQ(Packets(p).back().words, (Words{7}));  // the request went first
    // Every stage off: nothing in, no reduction; the outputs follow.
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.0);
    // A reduction reads 1.0 when its stage is off, since that is a gain that changes nothing,
    // while a level reads 0.
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(2)->peak, 1.0);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(3)->rms, 0.0);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(5)->peak, 1.0);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(6)->rms, 0.0);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(8)->rms, 0.625);
    for (int32_t record : {kGateEnable, kCompEnable, kEQEnable}) p->SetParameter(record, 1.0);
    p->RefreshMeterData();
    // Gate and compressor words are squared: 0.5 gives 0.25, 0.25 gives 0.0625, 0.75 gives 0.5625
    // and 0.125 gives 0.015625. The equaliser's 0.375 and the outputs are taken as they are.
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.25);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(2)->peak, 0.0625);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(3)->rms, 0.5625);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(5)->peak, 0.015625);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(6)->rms, 0.375);
    // No word feeds the stage outputs.
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(1)->rms, 0.0);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(4)->rms, 0.0);
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(7)->rms, 0.0);
  }
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(9)->rms, 0.625);  // six words: output 2 is output 1
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(9)->rms, 0.875);

  // Bypassed ({6, 0}): the stages read nothing, the outputs still follow.
  stereo->SetMasterBypass(true);
  EXPECT_EQ(Packets(stereo).back().words, (Words{6, 0}));
  stereo->RefreshMeterData();
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(0)->rms, 0.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(2)->peak, 1.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(3)->rms, 0.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(5)->peak, 1.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(6)->rms, 0.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(8)->rms, 0.625);

  // Connections are blocks 8 and 9.
  const size_t start = Packets(mono).size();
  mono->ConnectNthInputTo(1, 7);
  mono->ConnectNthOutputTo(0, 9);
  EXPECT_EQ(Sent(mono, start), (std::vector<Words>{{8, 1, 7}, {9, 0, 9}}));
}

TEST_F(Strip065, MonoAndStereoStripsTakeEachOthersSnapshots) {
  VXOPlugIn* mono = Place(Strip(0));
  VXOPlugIn* stereo = Place(Strip(1));
  stereo->SetParameter(kCompThreshold, 0.25);
  // Record 34, which is band 1 of the main equaliser when counted from zero.
  stereo->SetParameter(Frequency(2), 3300.0);
  VXOPlugInSnapshot* fromStereo = stereo->QueryParameterSnapshot();
  ASSERT_NE(fromStereo, nullptr);
  EXPECT_EQ(mono->SetParametersFromSnapshot(fromStereo), 0);
  EXPECT_EQ(mono->QueryNthParameterValue(kCompThreshold), 0.25);
  // The snapshot has to reach the proxy's filters too, not just the stored values; otherwise the
  // DSP would go on using the old band.
  EXPECT_EQ(ProxyOf(mono)->QueryEqualizer(kVXOStripMainEQ)->QueryNthFilterParameters(1)->frequency, 3300.0);
  mono->SetParameter(kGateEnable, 1.0);
  VXOPlugInSnapshot* fromMono = mono->QueryParameterSnapshot();
  EXPECT_EQ(stereo->SetParametersFromSnapshot(fromMono), 0);
  EXPECT_EQ(stereo->QueryNthParameterValue(kGateEnable), 1.0);
  EXPECT_FALSE(mono->ValidateSignature('eq6M'));
  // Both snapshots belong to the test, which has to destroy them.
  VXOPlugInSnapshot::Destroy(fromStereo);
  VXOPlugInSnapshot::Destroy(fromMono);
}

class Strip36x : public StripOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    StripOn::SetUp();
    // Places strips on the card's DSP, so the test below reads the packets recorded there and not
    // those of the box's main DSP.
    StartBoxes("TRV-8:1:card=1", 0, vxo::sim::Box::kCardDSP);
  }
};

TEST_F(Strip36x, OnTheCardTheSameElevenPackets) {
  VXOPlugIn* p = Place(Strip(1));
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  EXPECT_EQ(test::WordsOf(test::PacketsOf(box->CardDSP(), p)), DefaultPackets());
}

TEST(VXOStripMeters, MonoReadsSixWordsAndStereoSeven) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOStripFactory(&env));
  // Word i reads as 0.125 x (i + 1), so a meter's value tells which word it came from.
  test::MeterRecordingHost host(&env, [](int32_t i) { return Bits(0.125f * float(i + 1)); });
  for (int32_t n : {0, 1}) {
    VXOPlugIn* p = group->QueryNthPlugInType(n)->CreateUninstantiatedPlugIn();
    p->SetPlugInHost(&host);
    // Drops any reads made while attaching, leaving the refresh's own.
    host.reads.clear();
    p->RefreshMeterData();
    EXPECT_EQ(host.reads, (std::vector<std::pair<int32_t, int32_t>>{{0, 6 + n}}));
    // Stereo takes output 2 from word 6, 0.125 x 7 = 0.875. Mono reads six words and repeats word
    // 5, 0.75.
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(9)->rms, n == 1 ? 0.875 : 0.75);
    // The host is a local shared by both passes, so the plug-in is detached before it is deleted.
    p->SetPlugInHost(nullptr);
    p->Delete();
  }
}

TEST(VXOStripTypes, GroupTypesTablesAndNames) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOStripFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 2);
  EXPECT_EQ(group->QueryNthPlugInSignature(0), OSType('mstM'));
  // Past the last type the signature is 0, and a signature the group does not have gives index -1.
  EXPECT_EQ(group->QueryNthPlugInSignature(2), 0u);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('mstS'), 1);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('mlmS'), -1);
  VXOPlugInType* mono = group->QueryNthPlugInType(0);
  VXOPlugInType* stereo = group->QueryNthPlugInType(1);
  char text[64];
  EXPECT_STREQ(mono->QueryPlugInCompleteName(text, sizeof text), "VXOStrip (m/m)");
  EXPECT_STREQ(stereo->QueryPlugInCompleteName(text, sizeof text), "VXOStrip (s/s)");
  EXPECT_STREQ(mono->QueryPlugInPrefsName(text, sizeof text), "VXOStrip");
  EXPECT_STREQ(mono->QueryPlugInDescription(text, sizeof text), "Vandorix Channel Processor");
  EXPECT_EQ(mono->QueryCategories(), 0x23u);
  EXPECT_EQ(mono->GetNumberOfInputs(), 2);
  EXPECT_EQ(stereo->GetNumberOfInputs(), 3);
  EXPECT_EQ(stereo->GetNthInputType(2), kVXOIOSideChain);
  EXPECT_EQ(stereo->GetNumberOfOutputs(), 2);
  EXPECT_STREQ(mono->QueryNthUIDescription(0), "VXOStrip Tall UI");

  // 27 records before the bands, six bands of five, and the master bypass last at 57.
  EXPECT_EQ(mono->GetNumberOfParameters(), 58);
  EXPECT_EQ(mono->QueryNumberOfMeters(), 10);
  EXPECT_EQ(mono->QueryNthMeterFromNickname('cgr '), 5);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('mbyp'), 57);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('gsft'), 9);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('csfr'), 22);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('eqf3'), 39);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('eqt6'), 56);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('cfst'), 18);
  const double frequencies[6] = {15000, 4500, 1500, 500, 125, 40};
  for (int32_t k = 1; k <= 6; k++) {
    EXPECT_DOUBLE_EQ(mono->QueryNthParameterDefaultValue(Frequency(k)), frequencies[k - 1]);
    EXPECT_EQ(mono->QueryNthParameterGroup(Frequency(k)), 2);
    EXPECT_EQ(mono->QueryNthParameterSubGroup(Frequency(k)), k);
  }
  EXPECT_EQ(mono->QueryNthParameterSubGroup(kCompSCFrequency), 1);
  EXPECT_EQ(mono->QueryNthParameterGroup(57), 3);
  // The default attack is also the lowest value allowed, and it is negative; the gate block passes
  // that sign on to the DSP.
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterDefaultValue(kGateAttack), -0.000001);
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterMinValue(kGateAttack), -0.000001);
  EXPECT_NEAR(mono->QueryNthParameterDefaultValue(kGateThreshold), 0.001, 1e-15);
  // Gains are stored as linear factors: 0.0001 is -80 dB, 3.16227766 is +10 dB and the bands'
  // lower limit of 0.0630957 is -24 dB.
  EXPECT_NEAR(mono->QueryNthParameterMinValue(kEQGain), 0.0001, 1e-15);
  EXPECT_NEAR(mono->QueryNthParameterMaxValue(kEQGain), 3.16227766, 1e-8);
  EXPECT_NEAR(mono->QueryNthParameterMinValue(Gain(1)), 0.0630957344, 1e-10);
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterMinValue(kCompKnee), -1.0);
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterMaxValue(kCompRatio), 1000.0);
  EXPECT_STREQ(mono->QueryNthParameterValueString(Type(1), 6.0, text, sizeof text), "RIAA");
  EXPECT_STREQ(mono->QueryNthParameterValueString(9, 0.0, text, sizeof text), "Peaking/Parametric");
  // A value below zero shows the first name, while one past the last name gives an empty string.
  EXPECT_STREQ(mono->QueryNthParameterValueString(9, -1.0, text, sizeof text), "Peaking/Parametric");
  EXPECT_STREQ(mono->QueryNthParameterValueString(9, 7.0, text, sizeof text), "");
  char name[32];
  EXPECT_STREQ(mono->QueryNthGroupName(1, name, sizeof name), "Comp");
  EXPECT_STREQ(mono->QueryNthSubGroupName(0, 1, name, sizeof name), "Sidechain EQ");
  EXPECT_STREQ(mono->QueryNthSubGroupName(2, 6, name, sizeof name), "Band 6");
}

TEST(VXOStripTypes, WithoutABoxHostHandlersDoNothing) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOStripFactory(&env));
  VXOPlugInProcessingHost plain(&env);  // instruction set 0
  VXOPlugIn* p = group->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  // With no code for this instruction set the strip gets no proxy, so each handler called below
  // has to cope with a null one. Parameter values are still stored and meters can still be
  // queried.
  p->SetPlugInHost(&plain);
  EXPECT_EQ(ProxyOf(p), nullptr);
  p->SetParameter(kGateEnable, 1.0);
  p->SetParameter(Enable(1), 1.0);
  p->RefreshMeterData();
  EXPECT_NE(p->QueryNthMeter(9), nullptr);
  EXPECT_EQ(p->QueryNthParameterValue(kGateEnable), 1.0);
  p->SetPlugInHost(nullptr);
  p->Delete();
}

}  // namespace
