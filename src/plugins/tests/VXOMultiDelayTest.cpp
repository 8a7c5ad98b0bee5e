/*
 * Checks the eight-tap delay by the packets it sends, on a box DSP, on a card with small packets
 * and on hosts cut down to a few words. The proxy merges a tap's enable, gain and invert settings
 * and the bypass into one gain word, and sends it with the tap's index and delay. A send covers
 * all eight taps, split over as many packets as the host's limit requires, and closes with a
 * packet giving the number of taps.
 */
#include "plugins/VXOMultiDelay.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/tests/PlugInHostFixture.h"
#include "plugins/tests/PythonCheck.h"

namespace {

// Log lines are copied to standard error only when this is set before the
// first line is written; the tests read them there.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;

using test::Bits;

enum { kShort = 0, kMedium, kLong };

// Records of tap k (1 to 8).
int32_t Enable(int32_t k) { return 4 * (k - 1); }
// Each tap has four records: tap 3 has enable 8, delay 9, gain 10 and invert 11. These helpers
// count taps from 1, while the packets and the proxy's handlers count from 0.
int32_t Delay(int32_t k) { return 4 * (k - 1) + 1; }
int32_t Gain(int32_t k) { return 4 * (k - 1) + 2; }
int32_t Invert(int32_t k) { return 4 * (k - 1) + 3; }

std::vector<size_t> Sizes(const std::vector<DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<size_t> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].Size());
  return out;
}

// The words of one tap packet holding taps first.. with the given delays
// and gain words.
Words TapPacket(int32_t first, const std::vector<float>& delays, const std::vector<uint32_t>& gains) {
  // The loop runs over delays and indexes gains alongside, so gains must be at least as long. Two
  // taps make 2 + 3 * 2 = 8 words.
  Words w = {0, uint32_t(delays.size())};
  for (size_t i = 0; i < delays.size(); ++i) {
    w.push_back(uint32_t(first + int32_t(i)));
    w.push_back(Bits(delays[i]));
    w.push_back(gains[i]);
  }
  return w;
}

// Firmware that takes instances in packets: the long line's instance
// package, external line included, is larger than the box's message queue
// that the current firmware has it written to whole.
class MultiDelay065 : public test::PlugInHostFixture<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1:fw=4.0.0", 1);
  }
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) { return test::PacketsOf(box->MainDSP(1), p); }
  VXOPlugInType* Type(int32_t n) { return delays->QueryNthPlugInType(n); }
  std::unique_ptr<VXOPlugInTypeGroup> delays{VXOMultiDelayFactory(&env)};
};

TEST_F(MultiDelay065, AllEightTapsGoInOnePacketThenTheActiveCount) {
  VXOPlugIn* p = Place(Type(kLong));
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  const std::vector<DSPParameterPacket> sent = Packets(p);
  ASSERT_EQ(sent.size(), 2u);
  // No tap is on: every gain word is 0.
  EXPECT_EQ(sent[0].words, TapPacket(0, std::vector<float>(8, 0.0f), Words(8, Bits(0.0f))));
  EXPECT_EQ(sent[1].words, (Words{1, 8}));
  EXPECT_EQ(static_cast<VXOMultiDelay*>(p)->QueryProxy()->QueryMaxTapsPerPacket(), 84);
}

TEST_F(MultiDelay065, ATapsGainWordFollowsEnableInvertAndBypassInSinglePrecision) {
  int status = 0;
  // Python computes the -6 dB gain in double precision and rounds it once to a float, and the
  // packet has to match that bit for bit. The second word differs in the sign bit only.
  const std::vector<Words> numpy = test::HexLines(test::RunPython(
      "import numpy as np\n"
      "g = np.float32(10 ** (-6 / 20))\n"
      "print('%08x %08x' % (g.view(np.uint32), (-g).view(np.uint32)))\n",
      &status));
  ASSERT_EQ(status, 0) << "numpy is needed (scripts/deps.sh)";
  ASSERT_EQ(numpy.size(), 1u);
  const uint32_t gain = numpy[0][0], inverted = numpy[0][1];

  VXOPlugIn* p = Place(Type(kShort));
  const size_t start = Packets(p).size();
  const int32_t records[3] = {Enable(3), Delay(3), Gain(3)};
  const double values[3] = {1.0, 4800.0, -6.0};
  p->SetParameters(3, records, values);
  std::vector<DSPParameterPacket> sent = Packets(p);
  // SetParameters acts as one batch: three changes give a single send, 2 + 3 * 8 = 26 words and
  // then the count packet.
  ASSERT_EQ(Sizes(sent, start), (std::vector<size_t>{26, 2}));
  // Tap index t has its record at word 2 + 3t: index, delay, gain. This reference points into
  // sent, so it must not be used after sent is assigned again further down.
  const Words& taps = sent[start].words;
  EXPECT_EQ(taps[2 + 3 * 2], 2u);  // the third tap is index 2
  EXPECT_EQ(taps[3 + 3 * 2], Bits(4800.0f));
  EXPECT_EQ(taps[4 + 3 * 2], gain);
  EXPECT_EQ(taps[4 + 3 * 1], Bits(0.0f));

  p->SetParameter(Invert(3), 1.0);
  EXPECT_EQ(Packets(p)[start + 2].words[4 + 3 * 2], inverted);
  p->SetParameter(Invert(5), 1.0);  // a disabled inverted tap

  // Bypassed: every gain word 0 (-0 for inverted taps), the delays kept.
  p->SetMasterBypass(true);
  sent = Packets(p);
  // The tap packet is next to last because the count packet closes the send. The checks compare
  // bits and not floats, since -0.0 == 0.0 would hide an inverted tap that had lost its sign.
  const Words& bypassed = sent[sent.size() - 2].words;
  EXPECT_EQ(bypassed[4 + 3 * 2], Bits(-0.0f));
  EXPECT_EQ(bypassed[4 + 3 * 4], Bits(-0.0f));
  EXPECT_EQ(bypassed[4 + 3 * 0], Bits(0.0f));
  EXPECT_EQ(bypassed[3 + 3 * 2], Bits(4800.0f));
  EXPECT_EQ(sent.back().words, (Words{1, 8}));
  p->SetMasterBypass(false);
  sent = Packets(p);
  EXPECT_EQ(sent[sent.size() - 2].words[4 + 3 * 2], inverted);
  EXPECT_EQ(sent[sent.size() - 2].words[4 + 3 * 4], Bits(-0.0f));

  // A delay reaching the proxy directly is truncated and sent as a float.
  VXOMultiDelayImplementationProxy* proxy = static_cast<VXOMultiDelay*>(p)->QueryProxy();
  // 2.9 has to become 2 and not 3. Index 0 is the first tap, whose delay is word 3 of the packet.
  proxy->HandleTapDelayInSamples(0, 2.9);
  EXPECT_EQ(proxy->QueryTapDelay(0), 2);
  sent = Packets(p);
  EXPECT_EQ(sent[sent.size() - 2].words[3], Bits(2.0f));
  proxy->HandleTapEnable(8, 1.0);  // no such tap: nothing
  EXPECT_EQ(Packets(p).size(), sent.size());

  // Every single change and every closed batch sends all taps again; a
  // new rate sends nothing.
  host->SetSampleRate(96000.0);
  EXPECT_EQ(Packets(p).size(), sent.size());
  // The batch is empty, yet closing it sends all taps: unlike the mixer, this plug-in does not
  // hold back unchanged values.
  p->AccumulateParameterUpdates();
  p->FlushParameterUpdates();
  EXPECT_EQ(Sizes(Packets(p), sent.size()), (std::vector<size_t>{26, 2}));

  const size_t n = Packets(p).size();
  p->ConnectNthInputTo(0, 3);
  p->ConnectNthOutputTo(8, 4);
  sent = Packets(p);
  EXPECT_EQ(sent[n].words, (Words{2, 0, 3}));
  EXPECT_EQ(sent[n + 1].words, (Words{3, 8, 4}));
}

class MultiDelay36x : public test::PlugInHostFixture<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1:card=1", 0);
  }
  std::unique_ptr<VXOPlugInTypeGroup> delays{VXOMultiDelayFactory(&env)};
};

// The card's external memory is too small for the longer lines; the short
// one keeps its line in the card's data memory.
TEST_F(MultiDelay36x, TheCardsPacketsHoldFiveTaps) {
  VXOPlugIn* p = Place(delays->QueryNthPlugInType(kShort));
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  p->SetParameter(Delay(7), 100.0);
  const std::vector<DSPParameterPacket> sent = test::PacketsOf(box->CardDSP(), p);
  // Five taps fit in the card's 18 words, as 2 + 3 * 5 = 17, and the other three take 11. The run
  // of 17, 11 and 2 appears twice, once for placing the plug-in and once for the changed delay.
  EXPECT_EQ(Sizes(sent), (std::vector<size_t>{17, 11, 2, 17, 11, 2}));
  ASSERT_EQ(sent.size(), 6u);
  // The second packet starts at tap index 5, so tap 7, index 6, is its middle record.
  EXPECT_EQ(sent[4].words, TapPacket(5, {0.0f, 100.0f, 0.0f}, Words(3, Bits(0.0f))));
  EXPECT_EQ(sent[5].words, (Words{1, 8}));
}

// A host of the box DSP's instruction set whose largest packet is set by
// the test; it keeps what it is sent.
class SmallPacketHost : public VXOPlugInProcessingHost {
 public:
  SmallPacketHost(VXOPlugInEnvironment* env, int32_t maxWords) : VXOPlugInProcessingHost(env) {
    mMaxPacketSize = maxWords;
  }
  int32_t QueryRuntimeArchitecture() override { return 1; }
  int32_t SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData*, int32_t words, const void* packet) override {
    const auto* w = static_cast<const uint32_t*>(packet);
    sent.emplace_back(w, w + words);
    return 0;
  }
  std::vector<Words> sent;
};

TEST(VXOMultiDelayHosts, AHostTooSmallForATapGetsNoProxyAndOneTapAPacketStillWorks) {
  ASSERT_TRUE(kStderrOn);
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOMultiDelayFactory(&env));
  VXOPlugIn* p = group->QueryNthPlugInType(kShort)->CreateUninstantiatedPlugIn();

  // One tap needs 2 + 3 = 5 words, so 4 is the largest limit that leaves no room and 5, used
  // below, the smallest that works.
  SmallPacketHost tiny(&env, 4);
  testing::internal::CaptureStderr();
  p->SetPlugInHost(&tiny);
  EXPECT_EQ(static_cast<VXOMultiDelay*>(p)->QueryProxy(), nullptr);
  p->SetParameter(Enable(1), 1.0);  // stored, nothing sent, no loop
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too few for a tap"), std::string::npos);
  EXPECT_TRUE(tiny.sent.empty());
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(Enable(1)), 1.0);
  p->SetPlugInHost(nullptr);

  SmallPacketHost five(&env, 5);
  p->SetPlugInHost(&five);
  ASSERT_NE(static_cast<VXOMultiDelay*>(p)->QueryProxy(), nullptr);
  // Attaching sends the complete state, eight packets of one tap and then the count. Tap 1 was
  // enabled while there was no proxy, and the stored setting now appears as a gain of 1.0, which
  // is 0 dB.
  ASSERT_EQ(five.sent.size(), 9u);
  for (int32_t t = 0; t < 8; ++t)
    EXPECT_EQ(five.sent[size_t(t)], (Words{0, 1, uint32_t(t), Bits(0.0f), Bits(t == 0 ? 1.0f : 0.0f)}));
  EXPECT_EQ(five.sent[8], (Words{1, 8}));
  // Detach and delete must come before the end of the scope, where the hosts are destroyed ahead
  // of the group and env.
  p->SetPlugInHost(nullptr);
  p->Delete();

  // The result is (words - 2) / 3 rounded down: 254 / 3 gives 84 and 16 / 3 gives 5. A single word
  // cannot even hold the header, and the answer has to be 0.
  EXPECT_EQ(VXOMultiDelayImplementationProxy::TapsPerPacketFor(256), 84);
  EXPECT_EQ(VXOMultiDelayImplementationProxy::TapsPerPacketFor(18), 5);
  EXPECT_EQ(VXOMultiDelayImplementationProxy::TapsPerPacketFor(1), 0);
  EXPECT_EQ(VXOMultiDelayImplementationProxy::AllocateMultiTapCommandPacket(8).size(), 26u);
}

TEST(VXOMultiDelayTypes, TablesLabelsPackagesAndSnapshotsAcrossSizes) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOMultiDelayFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 3);
  EXPECT_EQ(group->QueryNthPlugInSignature(3), 0u);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('lMDM'), 2);
  EXPECT_EQ(group->QueryNthPlugInType(3), nullptr);

  const char* const complete[] = {"VXO MultiTap Delay (Short) (m/m)", "VXO MultiTap Delay (Medium) (m/m)",
                                  "VXO MultiTap Delay (Long) (m/m)"};
  const char* const descriptions[] = {"Short (1024 sample) MultiTap Delay", "Medium (500ms) MultiTap Delay",
                                      "Long (2 sec) MultiTap Delay"};
  // The longest delay is one sample less than the line: 1024 - 1, then at 48 kHz 24000 - 1 for 500
  // ms and 96000 - 1 for 2 seconds.
  const double maxima[] = {1023, 23999, 95999};
  char text[64];
  for (int32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(complete[n]);
    VXOPlugInType* type = group->QueryNthPlugInType(n);
    EXPECT_STREQ(type->QueryPlugInCompleteName(text, sizeof text), complete[n]);
    EXPECT_STREQ(type->QueryPlugInDescription(text, sizeof text), descriptions[n]);
    EXPECT_EQ(type->GetNumberOfParameters(), 33);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterMaxValue(Delay(8)), maxima[n]);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterMinValue(Gain(4)), -160.0);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterMaxValue(Gain(4)), 10.0);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterDefaultValue(Gain(4)), 0.0);
    EXPECT_EQ(type->GetNumberOfInputs(), 1);
    EXPECT_EQ(type->GetNumberOfOutputs(), 9);
    EXPECT_EQ(type->QueryCategories(), (1u << 2) | (1u << 20));
    // The group's package, the same for both instruction sets.
    auto* g = static_cast<VXOMultiDelayPlugInTypeGroup*>(group.get());
    EXPECT_NE(type->QueryImplementation(1), nullptr);
    EXPECT_EQ(type->QueryImplementation(9), g->Create065Package(type->QueryPlugInTypeSignature()));
  }
  VXOPlugInType* type = group->QueryNthPlugInType(kLong);
  EXPECT_STREQ(type->GetNthOutputLabel(0), "Tap 1");
  EXPECT_STREQ(type->GetNthOutputLabel(3), "Tap 4");
  // The ninth label is the single byte 0xB7, which is not valid UTF-8 by itself, so it has to stay
  // an escape.
  EXPECT_STREQ(type->GetNthOutputLabel(8), "\xB7");
  EXPECT_STREQ(type->GetNthOutputLabel(9), "n/a");
  EXPECT_STREQ(type->GetNthOutputLabel(-1), "n/a");
  EXPECT_STREQ(type->GetNthInputLabel(0), "Mono");
  EXPECT_EQ(type->QueryNthParameterNickname(Enable(1)), OSType('enaA'));
  EXPECT_EQ(type->QueryNthParameterNickname(Gain(2)), OSType('tgnB'));
  EXPECT_EQ(type->QueryNthParameterNickname(Invert(8)), OSType('invH'));
  EXPECT_EQ(type->QueryNthParameterFromNickname('mbyp'), 32);
  EXPECT_EQ(type->QueryNthParameterSubGroup(Delay(6)), 6);
  EXPECT_EQ(type->QueryNthParameterSubGroup(32), 0);
  EXPECT_STREQ(type->QueryNthSubGroupName(0, 16, text, sizeof text), "Tap 16");
  EXPECT_STREQ(type->QueryNthParameterName(Gain(1), text, sizeof text), "Gain");
  EXPECT_STREQ(type->QueryNthParameterUnits(Gain(1), text, sizeof text), "dB");

  VXOPlugIn* from = group->QueryNthPlugInType(kShort)->CreateUninstantiatedPlugIn();
  VXOPlugIn* to = type->CreateUninstantiatedPlugIn();
  // Each record gets a different value, so a shifted or swapped one would show. The values are
  // stored as given, even 32.5 for the bypass, and they can move from the short type to the long
  // one because both have the same 33 records.
  for (int32_t i = 0; i < 33; ++i) from->SetParameter(i, 0.5 + i);
  VXOPlugInSnapshot* s = from->QueryParameterSnapshot();
  EXPECT_EQ(to->SetParametersFromSnapshot(s), kVXONoError);
  // Destroyed before the values are compared, so the receiving plug-in must hold its own copies by
  // then.
  VXOPlugInSnapshot::Destroy(s);
  for (int32_t i = 0; i < 33; ++i) EXPECT_DOUBLE_EQ(to->QueryNthParameterValue(i), 0.5 + i);
  EXPECT_EQ(static_cast<VXOMultiDelay*>(to)->QueryNumChannels(), 1);
  EXPECT_FALSE(static_cast<VXOMultiDelay*>(to)->QueryIsStereoLinked());
  from->Delete();
  to->Delete();
}

}  // namespace
