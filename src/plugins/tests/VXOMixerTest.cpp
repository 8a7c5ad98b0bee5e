/*
 * Checks the bus mixer on two simulated targets, a box's main DSP and a card's DSP, by comparing
 * the exact words of the packets sent. A parameter change passes the mixer's cache and reaches its
 * proxy, which turns crosspoint numbers into DSP word indices and packs them as index and value
 * pairs; meters come back the other way, out of instance memory. Two tests need no box and attach
 * simple hosts instead. Parameters 0 to 391 are eight rows of 49: 48 input gains and the output's
 * master.
 */
#include "plugins/VXOMixer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

// Log lines are copied to standard error only when this is set before the
// first line is written; the tests read them there.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;

using test::Bits;

std::vector<size_t> Sizes(const std::vector<DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<size_t> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].Size());
  return out;
}

// The DSP words of a state packet's pairs, in order.
std::vector<uint32_t> StateWords(const DSPParameterPacket& p) {
  std::vector<uint32_t> out;
  for (size_t i = 2; i + 1 < p.Size(); i += 2) out.push_back(p.words[i]);
  return out;
}

template <class Host>
class MixerOn : public test::PlugInHostFixture<Host> {
 protected:
  using test::PlugInHostFixture<Host>::box;
  // Takes two DSP numbers because the host and the simulator count differently: the card is DSP 0
  // to its host but kCardDSP in the model. Packets and PlaceLevels both use modelIndex to find the
  // simulated DSP, so it has to match the host's choice.
  void StartBox(const char* boxes, int32_t dsp, uint32_t modelDSP) {
    modelIndex = modelDSP;
    this->StartHost(boxes, dsp);
    mixer = this->Place(group->QueryNthPlugInType(0));
  }
  std::vector<DSPParameterPacket> Packets() {
    return test::PacketsOf(modelIndex == vxo::sim::Box::kCardDSP ? box->CardDSP() : box->MainDSP(modelIndex), mixer);
  }
  // Places output levels at meter word 0 and input levels at word 8.
  void PlaceLevels(const Words& outputs, const Words& inputs) {
    // The levels go straight into the instance's data memory, so no packet is involved. A failed
    // ASSERT here ends only this helper; the calling test carries on.
    const UInt32 at = UInt32(mixer->QueryInstanceData()->fDMBaseAddress);
    ASSERT_TRUE(box->SetInstanceMeterWords(modelIndex, at, 0, outputs));
    ASSERT_TRUE(box->SetInstanceMeterWords(modelIndex, at, 8, inputs));
  }

  std::unique_ptr<VXOPlugInTypeGroup> group{VXOMixerFactory(&this->env)};
  uint32_t modelIndex = 1;
  VXOPlugIn* mixer = nullptr;
};

class Mixer065 : public MixerOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    MixerOn::SetUp();
    StartBox("TRV-8:1", 1, 1);
  }
};

class Mixer36x : public MixerOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    MixerOn::SetUp();
    StartBox("TRV-8:1:card=1", 0, vxo::sim::Box::kCardDSP);
  }
};

TEST_F(Mixer065, AtItsDefaultsNothingIsSentAndChangesLeaveInTheFewestPackets) {
  ASSERT_NE(mixer->QueryInstanceData(), nullptr);
  EXPECT_TRUE(Packets().empty());
  // 128 crosspoints in one collection, changed in descending order.
  mixer->AccumulateParameterUpdates();
  for (int32_t x = 127; x >= 0; --x) mixer->SetParameter(x, 0.5);
  EXPECT_TRUE(Packets().empty());
  mixer->FlushParameterUpdates();
  const std::vector<DSPParameterPacket> sent = Packets();
  // A 256-word packet has two header words and room for (256 - 2) / 2 = 127 pairs, so the 128th
  // crosspoint needs a second packet of 2 + 2 = 4 words.
  ASSERT_EQ(Sizes(sent), (std::vector<size_t>{256, 4}));
  EXPECT_EQ(sent[0].Int(1), 127);
  std::vector<uint32_t> expected;
  // In the box layout crosspoint x is at DSP word 2x + 1, giving 1, 3, 5 up to 255. The pairs must
  // come out ascending although the changes ran from 127 down, so arrival order must not show in
  // the packets.
  for (int32_t x = 0; x < 128; ++x) expected.push_back(uint32_t(2 * x + 1));
  std::vector<uint32_t> got = StateWords(sent[0]);
  const std::vector<uint32_t> tail = StateWords(sent[1]);
  got.insert(got.end(), tail.begin(), tail.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(sent[0].words[3], Bits(0.5f));
}

TEST_F(Mixer065, TheCacheTheCollectionWidthsAndBypass) {
  mixer->SetParameter(49, 0.25);  // input 0 of output 1
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0].words, (Words{0, 1, 99, Bits(0.25f)}));
  mixer->SetParameter(146, -1.0);  // the master of output 2
  EXPECT_EQ(Packets().back().words, (Words{0, 1, 293, Bits(-1.0f)}));
  size_t n = Packets().size();
  mixer->SetParameter(49, 0.25);  // the cached value: nothing
  EXPECT_EQ(Packets().size(), n);

  // Twice in one collection: once, with the last value.
  mixer->AccumulateParameterUpdates();
  mixer->SetParameter(3, 0.1);
  mixer->SetParameter(3, 0.2);
  mixer->FlushParameterUpdates();
  EXPECT_EQ(Packets().back().words, (Words{0, 1, 7, Bits(0.2f)}));

  n = Packets().size();
  mixer->SetMasterBypass(true);
  mixer->SetParameter(kVXOMixerBusWidthParameter, 1.0);  // its current value
  EXPECT_EQ(Packets().size(), n);

  // A width of 0 travels as 1; widths past the level arrays are held at them.
  mixer->SetParameter(kVXOMixerWidthParameter, 0.0);
  // Opcode 3 carries the mix width and then the bus width, even when just one of them changed.
  EXPECT_EQ(Packets().back().words, (Words{3, 1, 1}));
  mixer->SetParameter(kVXOMixerWidthParameter, 40.0);  // above the table's 32, as the mixer model may
  EXPECT_EQ(Packets().back().words, (Words{3, 40, 1}));
  mixer->SetParameter(kVXOMixerWidthParameter, 1000.0);
  mixer->SetParameter(kVXOMixerBusWidthParameter, 99.0);
  // 1000 is held at the 48 input levels and 99 at the 8 bus levels, so the last meter a refresh
  // can fill is 8 + 47 = 55, which is read below.
  EXPECT_EQ(Packets().back().words, (Words{3, 48, 8}));
  auto* proxy = static_cast<VXOMixerPlugIn*>(mixer)->QueryProxy();
  EXPECT_EQ(proxy->QueryMixerWidth(), 48);
  EXPECT_EQ(proxy->QueryBusWidth(), 8);
  mixer->RefreshMeterData();  // reads and fills within the arrays
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(55)->rms, 0.0);

  // Connections.
  n = Packets().size();
  mixer->ConnectNthInputTo(47, 12);
  mixer->ConnectNthOutputTo(7, 13);
  EXPECT_EQ(Packets()[n].words, (Words{1, 47, 12}));
  EXPECT_EQ(Packets()[n + 1].words, (Words{2, 7, 13}));
}

TEST_F(Mixer065, AttachingReplaysTheWholeState) {
  // Made by hand because Place would attach the plug-in before the values could be set. Values set
  // without a host are only stored; instantiating is what sends them.
  VXOPlugIn* other = group->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  made.push_back(other);
  other->SetParameter(5, 1.0);
  other->SetParameter(200, -0.5);
  other->SetParameter(kVXOMixerBusWidthParameter, 2.0);
  ASSERT_EQ(group->QueryNthPlugInType(0)->InstantiateOn(other, host.get()), kVXONoError);
  const std::vector<DSPParameterPacket> sent = test::PacketsOf(box->MainDSP(1), other);
  ASSERT_EQ(sent.size(), 2u);
  // The widths go first, then one packet with just the two crosspoints that were changed, at words
  // 2 * 5 + 1 = 11 and 2 * 200 + 1 = 401.
  EXPECT_EQ(sent[0].words, (Words{3, 1, 2}));
  EXPECT_EQ(sent[1].words, (Words{0, 2, 11, Bits(1.0f), 401, Bits(-0.5f)}));
}

TEST_F(Mixer36x, TheCardsPacketsHoldEightCrosspointsInItsLayout) {
  auto* proxy = static_cast<VXOMixerPlugIn*>(mixer)->QueryProxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_TRUE(proxy->QueryIsInterleaved());
  // The card's packets end at 18 words: (18 - 2) / 2 = 8 pairs. Twenty crosspoints therefore leave
  // as 8, 8 and 4.
  EXPECT_EQ(proxy->QueryCapacity(), 8);
  mixer->AccumulateParameterUpdates();
  for (int32_t x = 0; x < 20; ++x) mixer->SetParameter(49 + x, 0.5);
  mixer->FlushParameterUpdates();
  const std::vector<DSPParameterPacket> sent = Packets();
  EXPECT_EQ(Sizes(sent), (std::vector<size_t>{18, 18, 10}));
  ASSERT_FALSE(sent.empty());
  // The card stores inputs in twos: input i of output o is at 98o + 4(i / 2) + 2 + (i mod 2), with
  // whole-number division. Output 1 starts at 98, so its inputs 0, 1 and 2 land on 100, 101 and
  // 104.
  EXPECT_EQ(sent[0].words[2], 100u);  // input 0 of output 1
  EXPECT_EQ(sent[0].words[4], 101u);
  EXPECT_EQ(sent[0].words[6], 104u);
  // The master takes no part in that pairing and keeps 2 * 146 + 1 = 293, as in the box layout.
  mixer->SetParameter(146, 0.5);
  EXPECT_EQ(Packets().back().words, (Words{0, 1, 293, Bits(0.5f)}));
}

TEST_F(Mixer36x, MetersReadOutputsFromWordZeroAndInputsFromWordEight) {
  mixer->SetParameter(kVXOMixerBusWidthParameter, 2.0);
  mixer->SetParameter(kVXOMixerWidthParameter, 3.0);
  // The 9.0 in each list lies one word past the width set above, so it would show up in meter 2 or
  // meter 11 if a refresh went too far.
  PlaceLevels({Bits(0.5f), Bits(0.25f), Bits(9.0f)}, {Bits(0.125f), Bits(0.75f), Bits(1.5f), Bits(9.0f)});
  mixer->RefreshMeterData();
  EXPECT_EQ(Packets().back().words, (Words{4}));
  const VXOMeterData* bus1 = mixer->QueryNthMeter(1);
  EXPECT_DOUBLE_EQ(bus1->peak, 0.25);
  EXPECT_DOUBLE_EQ(bus1->peakHold, 0.25);
  EXPECT_DOUBLE_EQ(bus1->rms, 0.25);
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(2)->rms, 0.0);  // past the bus width
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(8)->rms, 0.125);
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(10)->peak, 1.5);
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(11)->peak, 0.0);  // past the mix width

  // A failed read shows silence.
  box->InjectError(vxo::sim::kBusResponseAddressError, 1, vxo::sim::InjectOn::kReads);
  // Meters 1 and 8 held 0.25 and 0.125 until now, so the zeros show that old levels are cleared
  // and not left standing.
  mixer->RefreshMeterData();
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(1)->rms, 0.0);
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(8)->rms, 0.0);
  host->BringOffline();  // the query cannot go
  // Fresh levels are put in memory directly, so a zero in meter 0 shows that they are not
  // displayed once the query has failed.
  PlaceLevels({Bits(0.5f)}, {Bits(0.5f)});
  mixer->RefreshMeterData();
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(0)->rms, 0.0);
}

TEST(VXOMixerMeters, OutputsFromWordZeroForTheBusWidthInputsFromWordEightForTheMixWidth) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOMixerFactory(&env));
  // Each meter word is its own index.
  test::MeterRecordingHost host(&env, [](int32_t i) { return Bits(float(i)); });
  VXOPlugIn* mixer = group->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  mixer->SetPlugInHost(&host);
  mixer->SetParameter(kVXOMixerBusWidthParameter, 6.0);
  mixer->SetParameter(kVXOMixerWidthParameter, 48.0);
  mixer->RefreshMeterData();
  // Each pair is a first word and a count. Words 6 and 7 are not read, which is why meter 6 is 0.0
  // although the host would have answered 6.0.
  EXPECT_EQ(host.reads, (std::vector<std::pair<int32_t, int32_t>>{{0, 6}, {8, 48}}));
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(5)->peak, 5.0);
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(6)->peak, 0.0);
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(8)->rms, 8.0);
  EXPECT_DOUBLE_EQ(mixer->QueryNthMeter(55)->rms, 55.0);
  // The plug-in lets go of the host and is deleted first, because the locals are destroyed in
  // reverse order: host, group, env.
  mixer->SetPlugInHost(nullptr);
  mixer->Delete();
}

// A host whose largest packet is too small for one crosspoint.
class TinyHost : public VXOPlugInProcessingHost {
 public:
  // A packet with one crosspoint takes 2 header words and 2 pair words, one more than the 3
  // allowed here.
  explicit TinyHost(VXOPlugInEnvironment* env) : VXOPlugInProcessingHost(env) { mMaxPacketSize = 3; }
  int32_t QueryRuntimeArchitecture() override { return 1; }
};

TEST(VXOMixerTypes, TableMetersAndAHostTooSmallForACrosspoint) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOMixerFactory(&env));
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('mMix'), 0);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('mlmM'), -1);
  EXPECT_EQ(group->QueryNthPlugInType(1), nullptr);
  VXOPlugInType* type = group->QueryNthPlugInType(0);
  ASSERT_EQ(type->GetNumberOfParameters(), 395);
  char text[64];
  EXPECT_STREQ(type->QueryNthParameterName(0, text, sizeof text), "1->1");
  EXPECT_STREQ(type->QueryNthParameterName(49 * 7 + 47, text, sizeof text), "48->8");
  EXPECT_STREQ(type->QueryNthParameterName(49 * 2 + 48, text, sizeof text), "Master 3");
  EXPECT_STREQ(type->QueryNthParameterName(394, text, sizeof text), "Master Bypass");
  // The last two bytes of a crosspoint's nickname are the zero-based input and output as raw
  // numbers, not as digits.
  EXPECT_EQ(type->QueryNthParameterNickname(49 * 7 + 47), OSType('c') << 24 | OSType('p') << 16 | 47 << 8 | 7);
  EXPECT_EQ(type->QueryNthParameterNickname(49 * 2 + 48), OSType('m') << 24 | OSType('s') << 16 | OSType('t') << 8 | 2);
  EXPECT_EQ(type->QueryNthParameterSubGroup(49 * 5 + 3), 5);
  // The limit is the square root of 10, a gain of +10 dB; the equal negative limit lets a
  // crosspoint invert its signal.
  EXPECT_DOUBLE_EQ(type->QueryNthParameterMaxValue(0), 3.1622776601683795);
  EXPECT_DOUBLE_EQ(type->QueryNthParameterMinValue(0), -3.1622776601683795);
  EXPECT_EQ(type->QueryNthParameterFromNickname('wdth'), 392);
  EXPECT_EQ(type->QueryNthParameterFromNickname('mbyp'), 394);
  EXPECT_EQ(type->QueryNumberOfMeters(), 56);
  EXPECT_STREQ(type->QueryNthMeterName(7, text, sizeof text), "Buss 8");
  EXPECT_STREQ(type->QueryNthMeterName(55, text, sizeof text), "Input 48");
  EXPECT_EQ(type->QueryNthMeterNickname(55), OSType('in47'));
  EXPECT_EQ(type->QueryNthMeterNickname(0), OSType('bus0'));
  EXPECT_TRUE(type->QueryIsSink());
  EXPECT_FALSE(type->QueryIsSource());
  EXPECT_EQ(type->QueryCategories(), (1u << 12) | (1u << 20));
  EXPECT_EQ(type->GetNumberOfInputs(), 48);
  EXPECT_EQ(type->GetNumberOfOutputs(), 8);
  EXPECT_STREQ(type->QueryPlugInCompleteName(text, sizeof text), "VXO Multibus Mixer");
  EXPECT_EQ(type->QueryNumberOfVendorSuppliedUIs(), 0);

  VXOPlugIn* mixer = type->CreateUninstantiatedPlugIn();
  EXPECT_EQ(mixer->QueryGenericParamColumns(), 49);
  ASSERT_TRUE(kStderrOn);
  TinyHost tiny(&env);
  testing::internal::CaptureStderr();
  mixer->SetPlugInHost(&tiny);
  EXPECT_EQ(static_cast<VXOMixerPlugIn*>(mixer)->QueryProxy(), nullptr);
  mixer->SetParameter(0, 1.0);  // stored, nothing sent, no loop
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too few for a crosspoint"), std::string::npos);
  EXPECT_DOUBLE_EQ(mixer->QueryNthParameterValue(0), 1.0);
  mixer->SetPlugInHost(nullptr);
  mixer->Delete();

  EXPECT_EQ(VXOMixerImplementationProxy::WordIndex(49, false), 99);
  EXPECT_EQ(VXOMixerImplementationProxy::WordIndex(49, true), 100);
  EXPECT_EQ(VXOMixerImplementationProxy::WordIndex(146, true), 293);
  EXPECT_EQ(VXOMixerImplementationProxy::WordIndex(47, true), 95);
  EXPECT_EQ(VXOMixerImplementationProxy::WordIndex(2, true), 6);
}

}  // namespace
