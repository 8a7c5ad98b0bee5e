/*
 * Tests the sample delay from its type descriptions down to the words the DSP receives. The box
 * and card fixtures place a plug-in on a simulated DSP and read back its packets, while the type
 * test needs no hardware and works on plug-ins that are never instantiated. The first word of a
 * packet tells what it carries: 0 the delay, 1 an input connection, 2 an output connection.
 */
#include "plugins/VXODelay.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;

// Gives just the words of the packets from index from on, so a test can compare what was sent
// since a count it took earlier. A from at or past the end gives an empty list.
std::vector<Words> WordsOf(const std::vector<DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<Words> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].words);
  return out;
}

// Runs the delay on DSP 1 of a box. The sample rate is left at the host's own value, since the
// delay is counted in samples.
class Delay065 : public test::PlugInHostFixture<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1", 1);
  }
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) { return test::PacketsOf(box->MainDSP(1), p); }
  VXOPlugInType* Type(int32_t n) { return delays->QueryNthPlugInType(n); }
  std::unique_ptr<VXOPlugInTypeGroup> delays{VXODelayFactory(&env)};
};

TEST_F(Delay065, TheWordIsTheDelayPlusOneAndOneWhileBypassed) {
  VXOPlugIn* p = Place(Type(0));
  // Placing the plug-in has already sent one packet, with the default delay of 0 as word 1.
  EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{{0, 1}}));
  struct Case {
    double samples;
    uint32_t word;
  };
  // The fraction is dropped before the one is added: 2.7 and 2.9 both become 2 and are sent as 3.
  for (const Case& c : {Case{0.0, 1}, Case{255.0, 256}, Case{2.7, 3}, Case{2.9, 3}}) {
    p->SetParameter(0, c.samples);
    EXPECT_EQ(Packets(p).back().words, (Words{0, c.word})) << c.samples;
  }
  // Three packets follow from here: bypassing sends 1, the change to 100 made under bypass still
  // sends 1, and lifting the bypass sends 101. The value set meanwhile is thus kept, not lost.
  const size_t before = Packets(p).size();
  p->SetMasterBypass(true);
  p->SetParameter(0, 100.0);
  p->SetMasterBypass(false);
  EXPECT_EQ(WordsOf(Packets(p), before), (std::vector<Words>{{0, 1}, {0, 1}, {0, 101}}));

  // A new rate sends nothing; every closed batch sends the word, changed or not.
  host->SetSampleRate(48000.0);
  EXPECT_EQ(Packets(p).size(), before + 3);
  // Opens a batch that the flush closes. No parameter changed in between, yet the word goes out
  // again.
  p->AccumulateParameterUpdates();
  p->FlushParameterUpdates();
  EXPECT_EQ(WordsOf(Packets(p), before + 3), (std::vector<Words>{{0, 101}}));
  p->FlushParameterUpdates();  // unpaired: nothing
  EXPECT_EQ(Packets(p).size(), before + 4);
  p->RefreshMeterData();
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.0);

  // A connection packet holds its kind, the pin and the channel it now goes to.
  p->ConnectNthInputTo(0, 4);
  p->ConnectNthOutputTo(0, 9);
  EXPECT_EQ(WordsOf(Packets(p), before + 4), (std::vector<Words>{{1, 0, 4}, {2, 0, 9}}));
}

// Limits the delay to the 32-bit range and keeps the added one from overflowing. 1e12 and the
// largest integer both give the largest integer; -1e12 is held to the smallest, and the one added
// makes it the smallest plus one; NaN counts as 0 and gives 1.
TEST_F(Delay065, DelaysFromSnapshotsSaturateInsteadOfWrapping) {
  VXOPlugIn* p = Place(Type(1));
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    double samples;
    int32_t word;
  };
  // Snapshots and presets are not held to the table's range.
  const Case cases[] = {{1e12, kMax}, {double(kMax), kMax}, {-1e12, std::numeric_limits<int32_t>::min() + 1},
                        {std::nan(""), 1}};
  for (const Case& c : cases) {
    // Each snapshot taken from the plug-in belongs to the test, which destroys it once the values
    // have been applied.
    VXOPlugInSnapshot* s = p->QueryParameterSnapshot();
    ASSERT_NE(s, nullptr);
    s->SetValue(0, c.samples);
    ASSERT_EQ(p->SetParametersFromSnapshot(s), kVXONoError);
    VXOPlugInSnapshot::Destroy(s);
    // Read as a signed word, since one of the cases expects a negative delay.
    EXPECT_EQ(Packets(p).back().Int(1), c.word) << c.samples;
  }
}

// Covers what a type tells without a host: names, pins, categories, ranges and nicknames. It then
// carries a snapshot from the mono plug-in to the stereo one, which must accept it although the
// channel counts differ.
TEST(VXODelayTypes, NamesPinsAndSnapshotsOfEitherCount) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXODelayFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 2);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('DlyS'), 1);
  VXOPlugInType* mono = group->QueryNthPlugInType(0);
  VXOPlugInType* stereo = group->QueryNthPlugInType(1);
  char text[64];
  EXPECT_STREQ(mono->QueryPlugInName(text, sizeof text), "VXODelay");
  EXPECT_STREQ(mono->QueryPlugInCompleteName(text, sizeof text), "VXODelay (m/m)");
  EXPECT_STREQ(stereo->QueryPlugInCompleteName(text, sizeof text), "VXODelay (s/s)");
  // The byte AA is the trademark sign in Mac Roman, so the preferences name differs from the plain
  // name by that one character.
  EXPECT_STREQ(mono->QueryPlugInPrefsName(text, sizeof text), "VXODelay\xAA");
  EXPECT_STREQ(mono->QueryPlugInNameForSlot(text, sizeof text), "VXODelay");
  EXPECT_STREQ(mono->QueryPlugInDescription(text, sizeof text), "Adjustable Sample Delay - 255 samples max");
  EXPECT_EQ(mono->QueryCategories(), (1u << 2) | (1u << 20));
  EXPECT_EQ(mono->GetNumberOfInputs(), 1);
  EXPECT_EQ(mono->GetNthOutputType(0), kVXOIOMono);
  EXPECT_EQ(stereo->GetNumberOfOutputs(), 2);
  EXPECT_EQ(stereo->GetNthInputType(1), kVXOIORight);
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterMaxValue(0), 255.0);
  EXPECT_EQ(mono->QueryNthParameterNickname(0), OSType('dely'));
  EXPECT_EQ(mono->QueryNthMeterNickname(0), OSType('in  '));

  VXOPlugIn* a = mono->CreateUninstantiatedPlugIn();
  VXOPlugIn* b = stereo->CreateUninstantiatedPlugIn();
  EXPECT_TRUE(static_cast<VXODelay*>(b)->QueryIsStereoLinked());
  EXPECT_FALSE(static_cast<VXODelay*>(a)->QueryIsStereoLinked());
  a->SetParameter(0, 17.0);
  // Taken after the parameter is set, so it holds 17. The stereo plug-in starts from its own
  // default and can only get that value from the snapshot.
  VXOPlugInSnapshot* s = a->QueryParameterSnapshot();
  EXPECT_EQ(b->SetParametersFromSnapshot(s), kVXONoError);
  EXPECT_DOUBLE_EQ(b->QueryNthParameterValue(0), 17.0);
  VXOPlugInSnapshot::Destroy(s);
  // Both plug-ins go before the group that made their types, which lives until the end of the
  // test.
  a->Delete();
  b->Delete();
}

class Delay36x : public test::PlugInHostFixture<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1:card=1", 0);
  }
  std::unique_ptr<VXOPlugInTypeGroup> delays{VXODelayFactory(&env)};
};

// The first packet comes from placing the plug-in, the second from the change: 12 samples are sent
// as 13, the same rule as on the box DSP.
TEST_F(Delay36x, TheCardTakesTheSameWords) {
  VXOPlugIn* p = Place(delays->QueryNthPlugInType(1));
  p->SetParameter(0, 12.0);
  EXPECT_EQ(WordsOf(test::PacketsOf(box->CardDSP(), p)), (std::vector<Words>{{0, 1}, {0, 13}}));
}

}  // namespace
