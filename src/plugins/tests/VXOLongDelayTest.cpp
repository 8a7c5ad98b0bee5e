/*
 * Places delay plug-ins in a simulated box and compares the parameter packets its DSP received
 * with expected words. A set parameter passes through the linking of samples and milliseconds to
 * the implementation proxy, and leaves as a packet whose second word is the delay plus one. The
 * two fixtures share their helpers but start the box with different firmware, because the long
 * lines can be placed under only one of them. The last test needs no host and checks tables,
 * names, pins and snapshots on unplaced plug-ins.
 */
#include "plugins/VXOLongDelay.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosting/VXOParameterHandler.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/VXOMultiDelay.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;
using Reports = std::vector<std::pair<int32_t, double>>;

// Parameter indices as the plug-ins number them; the tests pass them straight to SetParameter, so
// the order must match the parameter table.
enum { kSamples = 0, kMilliseconds, kBypass };
// Type indices in the factory's order. Mono types sit at even and stereo types at odd numbers, and
// the table test derives the channel count from that.
enum { kShortMono = 0, kShortStereo, kMediumMono, kMediumStereo, kLongMono, kLongStereo, kInternalMono,
       kInternalStereo };

// What the environment tells the handlers of one instance, in order.
class Recorder : public VXOParameterHandler {
 public:
  explicit Recorder(VXOPlugIn* target) : VXOParameterHandler(target) {}
  void UpdateParameter(int32_t index, double value) override { reports.push_back({index, value}); }
  Reports reports;
};

// Reduces packets to their words so that whole sequences compare in one expectation. A start at or
// past the end gives an empty list, so an expected packet that was not sent shows up as a
// mismatch.
std::vector<Words> WordsOf(const std::vector<DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<Words> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].words);
  return out;
}

// Firmware that takes instances in packets: the long lines' instance
// packages, external line included, are larger than the box's message queue
// that the current firmware has them written to whole.
class LongDelay065 : public test::PlugInHostFixture<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1:fw=4.0.0", 1);
  }
  // Returns the instance's whole history, beginning with the packet sent at placement. Tests pass
  // an offset to WordsOf to look only at what came later.
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) { return test::PacketsOf(box->MainDSP(1), p); }
  VXOPlugInType* Type(int32_t n) { return lines->QueryNthPlugInType(n); }
  // Built after the base fixture's env and destroyed before it, so the environment outlives the
  // group that points to it.
  std::unique_ptr<VXOPlugInTypeGroup> lines{VXOLongDelayFactory(&env)};
};

TEST_F(LongDelay065, SamplesAndMillisecondsFollowEachOtherPartnerFirst) {
  // One set parameter with the values both partners must hold afterwards and the word the DSP must
  // get.
  struct Case {
    int32_t type;
    double rate;
    int32_t index;
    double value;
    double samples, milliseconds;
    uint32_t word;
  };
  // Milliseconds become samples by multiplying with the rate, adding a half and truncating: 0.0104
  // ms at 48 kHz is 0.4992 samples, 0.9992 with the half, so 0. The way back is a plain division:
  // 441 samples at 44.1 kHz are 10 ms.
  const Case cases[] = {
      // 96000.5 truncated, then held at the table's 95999; the set value stays.
      {kLongMono, 48000.0, kMilliseconds, 2000.0, 95999.0, 2000.0, 96000},
      // 2227.4 samples at 96 kHz, held at 1023.
      {kShortStereo, 96000.0, kMilliseconds, 23.197278911564627, 1023.0, 23.197278911564627, 1024},
      {kMediumMono, 44100.0, kSamples, 441.0, 441.0, 10.0, 442},
      {kMediumStereo, 48000.0, kMilliseconds, 0.0104, 0.0, 0.0104, 1},  // under half a sample
      {kInternalMono, 44100.0, kSamples, 0.0, 0.0, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.rate);
    // The rate is set before placement, so the conversion under test already uses it and no rate
    // change falls between the packets being counted.
    host->SetSampleRate(c.rate);
    VXOPlugIn* p = Place(Type(c.type));
    ASSERT_NE(p->QueryInstanceData(), nullptr);
    ASSERT_EQ(Packets(p).size(), 1u);
    Recorder recorder(p);
    // Registered only after placement, so that the list holds just the reports this one
    // SetParameter causes.
    env.AddParameterHandler(&recorder);
    p->SetParameter(c.index, c.value);
    // The recorder is a local of the loop body, so it has to be unregistered before it is
    // destroyed or the environment would keep a dangling pointer.
    env.RemoveParameterHandler(&recorder);
    EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(kSamples), c.samples);
    EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(kMilliseconds), c.milliseconds);
    const int32_t partner = c.index == kSamples ? kMilliseconds : kSamples;
    const double partnerValue = c.index == kSamples ? c.milliseconds : c.samples;
    // The partner is reported first and the set parameter last, with the value as it was given:
    // 2000 ms stays 2000 although the samples were held at 95999.
    EXPECT_EQ(recorder.reports, (Reports{{partner, partnerValue}, {c.index, c.value}}));
    // Skipping the placement packet leaves exactly one: the linked partner must not cause a second
    // send.
    EXPECT_EQ(WordsOf(Packets(p), 1), (std::vector<Words>{{0, c.word}}));
  }
}

TEST_F(LongDelay065, TheWordIsTheDelayPlusOneAndEveryBatchSendsIt) {
  VXOPlugIn* p = Place(Type(kMediumStereo));
  EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{{0, 1}}));
  p->SetParameter(kSamples, 4800.0);
  p->SetMasterBypass(true);
  p->SetParameter(kSamples, 96.0);
  p->SetMasterBypass(false);
  // Bypass sends 1, the word for a delay of zero. Setting 96 samples while bypassed therefore
  // repeats the 1, and the new delay only appears as 97 once bypass goes off.
  EXPECT_EQ(WordsOf(Packets(p), 1), (std::vector<Words>{{0, 4801}, {0, 1}, {0, 1}, {0, 97}}));

  // A value reaching the proxy directly is truncated.
  VXOLongDelayImplementationProxy* proxy = static_cast<VXOLongDelay*>(p)->QueryProxy();
  ASSERT_NE(proxy, nullptr);
  proxy->HandleDelayTimeInSamples(2.9);
  EXPECT_EQ(proxy->QueryDelay(), 2);
  EXPECT_EQ(Packets(p).back().words, (Words{0, 3}));

  // A new rate sends nothing and leaves both parameters; a closed batch
  // sends the word changed or not; milliseconds only mark it in a batch.
  const size_t before = Packets(p).size();
  host->SetSampleRate(96000.0);
  EXPECT_EQ(Packets(p).size(), before);
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(kSamples), 96.0);
  // Opens a batch: from here the proxy only collects change flags, and nothing reaches the DSP
  // until the flush.
  p->AccumulateParameterUpdates();
  proxy->HandleDelayTimeInSeconds(5.0);
  EXPECT_EQ(proxy->QueryChanged(), kVXOLongDelayChangedDelay);
  proxy->HandleMasterBypass(std::nan(""));  // a NaN counts as on
  EXPECT_EQ(proxy->QueryChanged(), kVXOLongDelayChangedDelay | kVXOLongDelayChangedBypass);
  EXPECT_EQ(Packets(p).size(), before);
  p->FlushParameterUpdates();
  EXPECT_EQ(proxy->QueryChanged(), 0u);
  // Both changes leave as a single packet. Its word is 1 because the NaN switched the bypass on,
  // which hides the delay of 2 still held by the proxy.
  EXPECT_EQ(WordsOf(Packets(p), before), (std::vector<Words>{{0, 1}}));
  proxy->HandleDelayTimeInSeconds(5.0);  // outside a batch: nothing
  EXPECT_EQ(Packets(p).size(), before + 1);
  // The next milliseconds convert at the new rate.
  p->SetMasterBypass(false);
  // 1 ms is 96 samples at the new 96 kHz but would be 48 at the old rate, so the result shows
  // which rate was used.
  p->SetParameter(kMilliseconds, 1.0);
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(kSamples), 96.0);
  EXPECT_EQ(Packets(p).back().words, (Words{0, 97}));

  p->ConnectNthInputTo(1, 6);
  p->ConnectNthOutputTo(0, 8);
  p->RefreshMeterData();
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.0);
  // Routing packets carry 1 for an input or 2 for an output, then the pin, then the channel
  // connected to it. They are still the last two, so refreshing the meters sent nothing.
  EXPECT_EQ(WordsOf(Packets(p), Packets(p).size() - 2), (std::vector<Words>{{1, 1, 6}, {2, 0, 8}}));
}

TEST_F(LongDelay065, OutsideValuesSaturateAndTheLinkingCannotOverflow) {
  VXOPlugIn* p = Place(Type(kMediumMono));
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  // Presets set milliseconds far past the table.
  p->SetParameter(kMilliseconds, 1e300);
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(kSamples), 23999.0);
  EXPECT_EQ(Packets(p).back().Int(1), 24000);
  p->SetParameter(kMilliseconds, -1e300);
  // The table's upper limit is applied but a huge negative value goes down to the smallest int32.
  // Adding one to it is still in range, giving -2147483647.
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(kSamples), double(kMin));
  EXPECT_EQ(Packets(p).back().Int(1), kMin + 1);
  p->SetParameter(kMilliseconds, std::nan(""));
  // A NaN has no defined conversion to an integer in C++, so the linking has to turn it into a
  // fixed value, here 0.
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(kSamples), 0.0);
  // Snapshots set samples unlinked.
  VXOPlugInSnapshot* s = p->QueryParameterSnapshot();
  s->SetValue(kSamples, 1e12);
  ASSERT_EQ(p->SetParametersFromSnapshot(s), kVXONoError);
  VXOPlugInSnapshot::Destroy(s);
  // A delay at the top of int32 would overflow when one is added, so the word has to stop at
  // 2147483647 instead of wrapping to a negative number.
  EXPECT_EQ(Packets(p).back().Int(1), kMax);
}

// The current firmware, which takes each instance package whole.
class ShortLines065 : public LongDelay065 {
 protected:
  // Calls the base fixture's SetUp directly and skips LongDelay065's, which would start the host
  // with the older firmware.
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1", 1);
  }
};

TEST_F(ShortLines065, TheGroupKeepsOnePackagePerSignatureAndTheBoxPlacesTheLines) {
  auto* group = static_cast<VXOLongDelayPlugInTypeGroup*>(lines.get());
  VXORemoteImplementationPackage* external = group->Create065Package('sDlM');
  VXORemoteImplementationPackage* internal = group->Create065Package('sDiM');
  ASSERT_NE(external, nullptr);
  ASSERT_NE(internal, nullptr);
  EXPECT_NE(external, internal);
  // The same pointer must come back for a repeated signature; the group creates a package once and
  // hands it out again. An unknown signature gives null.
  EXPECT_EQ(group->Create065Package('sDlM'), external);
  EXPECT_EQ(group->Create065Package('sDiM'), internal);
  EXPECT_EQ(group->Create065Package('mlmM'), nullptr);
  // The types and both instruction sets take the group's.
  EXPECT_EQ(Type(kShortMono)->QueryImplementation(1), external);
  EXPECT_EQ(Type(kShortMono)->QueryImplementation(9), external);

  VXOPlugIn* inDM = Place(Type(kInternalMono));
  VXOPlugIn* inExt = Place(Type(kShortMono));
  VXOPlugIn* stereo = Place(Type(kShortStereo));
  const vxo::sim::BoxDSP dsp = box->MainDSP(1);
  // The simulator keys instances by their DM base address, which is how a plug-in's instance data
  // leads to its record on the DSP.
  const vxo::sim::DSPInstance& a = dsp.Instances().at(uint32_t(inDM->QueryInstanceData()->fDMBaseAddress));
  const vxo::sim::DSPInstance& b = dsp.Instances().at(uint32_t(inExt->QueryInstanceData()->fDMBaseAddress));
  const vxo::sim::DSPInstance& c = dsp.Instances().at(uint32_t(stereo->QueryInstanceData()->fDMBaseAddress));
  EXPECT_EQ(a.signature, UInt32('sDiM'));
  // The internal type keeps its 1024-sample line in DM and takes no external memory. The external
  // type is the reverse, with 1024 external words per channel, hence 2048 for stereo.
  EXPECT_GE(a.dmCount, 1024u);
  EXPECT_EQ(a.extCount, 0u);
  EXPECT_EQ(b.signature, UInt32('sDlM'));
  EXPECT_LT(b.dmCount, 1024u);
  EXPECT_EQ(b.extCount, 1024u);
  EXPECT_EQ(c.extCount, 2048u);
}

// The long lines' instance packages are larger than the message queue the
// current firmware takes them through whole: the host does not offer them,
// and one placed anyway (a stored node) fails as too large, with nothing
// left on the DSP. Every other line is offered and placed.
TEST_F(ShortLines065, TheLongLinesAreNotOfferedAndAStoredOneIsTooLarge) {
  std::unique_ptr<VXOPlugInTypeGroup> taps(VXOMultiDelayFactory(&env));
  const struct {
    VXOPlugInType* type;
    bool offered;
  } cases[] = {
      {Type(kShortMono), true},           {Type(kMediumStereo), true},   {Type(kInternalStereo), true},
      {Type(kLongMono), false},           {Type(kLongStereo), false},    {taps->QueryNthPlugInType(0), true},
      {taps->QueryNthPlugInType(2), false},
  };
  for (const auto& c : cases) {
    const OSType signature = c.type->QueryPlugInTypeSignature();
    // A signature is four characters without a terminator, so the length is given. On a
    // little-endian machine the characters appear in reverse in the trace.
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&signature), 4));
    EXPECT_EQ(host->QuerySupportsPlugInType(c.type), c.offered);
    // Counted anew for each case, since the instances placed by earlier cases stay on the DSP.
    const size_t before = box->MainDSP(1).Instances().size();
    int32_t result = 0;
    Place(c.type, &result);
    EXPECT_EQ(result, c.offered ? 0 : -2006);
    EXPECT_EQ(box->MainDSP(1).Instances().size(), before + (c.offered ? 1 : 0));
  }
  // The multi-tap group goes before the fixture's own clean-up.
  for (VXOPlugIn* p : made) p->Delete();
  // Emptied so that no pointer to a deleted plug-in stays in the fixture's list.
  made.clear();
}

TEST(VXOLongDelayTypes, TablesNamesPinsAndSnapshotsAcrossTheFamily) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOLongDelayFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 8);
  EXPECT_EQ(group->QueryNthPlugInSignature(8), 0u);
  EXPECT_EQ(group->QueryNthPlugInSignature(-1), 0u);
  EXPECT_EQ(group->QueryNthPlugInType(8), nullptr);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('sDiS'), 7);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('id02'), -1);

  struct Row {
    const char* complete;
    const char* description;
    double samples, milliseconds;
  };
  // The millisecond limits are the sample limits converted at 44.1 kHz: 23999 / 44.1 is 544.195.
  // At higher rates the same time is more samples than the line has, so the linking must hold the
  // result at the sample limit.
  const Row rows[] = {
      {"VXO Delay (1k) (m/m)", "Short (1024 sample) Delay", 1023, 23.197278911564627},
      {"VXO Delay (1k) (s/s)", "Short (1024 sample) Delay", 1023, 23.197278911564627},
      {"VXO Delay (24k) (m/m)", "Medium (500ms) Delay", 23999, 544.1950113378684},
      {"VXO Delay (24k) (s/s)", "Medium (500ms) Delay", 23999, 544.1950113378684},
      {"VXO Delay (96k) (m/m)", "Long (2 sec) Delay", 95999, 2176.848072562358},
      {"VXO Delay (96k) (s/s)", "Long (2 sec) Delay", 95999, 2176.848072562358},
      {"VXO Delay (1k IM) (m/m)", "Short (1024 sample/Internal Memory) Delay", 1023, 23.197278911564627},
      {"VXO Delay (1k IM) (s/s)", "Short (1024 sample/Internal Memory) Delay", 1023, 23.197278911564627},
  };
  char text[64];
  for (int32_t n = 0; n < 8; ++n) {
    const Row& row = rows[n];
    SCOPED_TRACE(row.complete);
    VXOPlugInType* type = group->QueryNthPlugInType(n);
    EXPECT_STREQ(type->QueryPlugInCompleteName(text, sizeof text), row.complete);
    EXPECT_STREQ(type->QueryPlugInDescription(text, sizeof text), row.description);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterMaxValue(kSamples), row.samples);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterMaxValue(kMilliseconds), row.milliseconds);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterStep(kMilliseconds), 0.010416666666666666);
    EXPECT_EQ(type->QueryNthParameterNickname(kMilliseconds), OSType('sdly'));
    EXPECT_EQ(type->QueryNthParameterFromNickname('mbyp'), kBypass);
    EXPECT_EQ(type->QueryCategories(), (1u << 2) | (1u << 20));
    const int32_t channels = n % 2 + 1;
    EXPECT_EQ(type->GetNumberOfInputs(), channels);
    EXPECT_EQ(type->GetNumberOfOutputs(), channels);
    EXPECT_EQ(type->GetNthOutputType(channels - 1), channels == 2 ? kVXOIORight : kVXOIOMono);
    EXPECT_EQ(type->QueryNthMeterNickname(0), OSType('in  '));
  }
  char name[64];
  EXPECT_STREQ(group->QueryNthPlugInType(kInternalStereo)->QueryPlugInNameForSlot(name, sizeof name),
               "VXO Delay (1k IM)");

  // Neither plug-in is placed, so parameters, linking and snapshots have to work without a DSP
  // instance.
  VXOPlugIn* from = group->QueryNthPlugInType(kInternalMono)->CreateUninstantiatedPlugIn();
  VXOPlugIn* to = group->QueryNthPlugInType(kLongStereo)->CreateUninstantiatedPlugIn();
  EXPECT_TRUE(static_cast<VXOLongDelay*>(to)->QueryIsStereoLinked());
  EXPECT_FALSE(static_cast<VXOLongDelay*>(from)->QueryIsStereoLinked());
  EXPECT_EQ(static_cast<VXOLongDelay*>(to)->QueryNumChannels(), 2);
  from->SetParameter(kSamples, 441.0);
  VXOPlugInSnapshot* s = from->QueryParameterSnapshot();
  EXPECT_EQ(to->SetParametersFromSnapshot(s), kVXONoError);
  VXOPlugInSnapshot::Destroy(s);
  EXPECT_DOUBLE_EQ(to->QueryNthParameterValue(kSamples), 441.0);
  // The source linked 441 samples to 10 ms at 44.1 kHz, and the snapshot carries both values from
  // a mono internal type to a long stereo one.
  EXPECT_DOUBLE_EQ(to->QueryNthParameterValue(kMilliseconds), 10.0);
  // Deleted by hand before the group that owns their types goes out of scope.
  from->Delete();
  to->Delete();
}

}  // namespace
