/*
 * Runs the limiter and the compressor, which share one DSP object, on simulated boxes and on the
 * card, and checks their packets and meters. Ten words in block 0 carry the dynamics settings and
 * block 1 the flags; block 2 asks for meters, and blocks 3 and 4 are connections. Tests count the
 * packets already sent and compare those that follow, mostly as exact bit patterns. One test
 * follows a change from a UI to the DSP, the bus trace and the listeners, and the last ones need
 * only the types and their groups.
 */
#include "plugins/VXOLimit.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInUI.h"
#include "plugins/VXOComp.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;

using test::Bits;

// The limiter's block 0 at 44.1 kHz with its defaults. Each float is the
// single-precision rounding of the double formula, as Python's
// struct.pack('<f', x) (the same rounding as numpy.float32) gives it:
// 1.0, 1/(0.4 x 44100), 1.0, 1.0, 1/100000 - 1, 1.0, 0.0, 1.0, 1.0.
const Words kLimitBlock = {0,          0x3F800000, 0x386DC5B8, 0x3F800000, 0x3F800000,
                           0xBF7FFF58, 0x3F800000, 0x00000000, 0x3F800000, 0x3F800000};

// Each entry keeps word 0, the block number. Starting at or past the end gives an empty list, so
// "nothing was sent" can be compared like any other result.
std::vector<Words> WordsOf(const std::vector<DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<Words> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].words);
  return out;
}

template <class Host>
class DynamicsOn : public test::PlugInHostFixture<Host> {
 protected:
  // The rate is fixed before a plug-in is placed because block 0 depends on it: the release word
  // in kLimitBlock is right at 44.1 kHz only.
  void StartBox(const char* boxes, int32_t dsp, const char* trace = nullptr) {
    this->StartHost(boxes, dsp, trace);
    this->host->SetSampleRate(44100.0);
  }
  VXOPlugInType* Limit(int32_t n) { return limits->QueryNthPlugInType(n); }
  VXOPlugInType* Comp(int32_t n) { return comps->QueryNthPlugInType(n); }

  // The groups take the base fixture's env, so they are built after it and destroyed before it.
  std::unique_ptr<VXOPlugInTypeGroup> limits{VXOLimitFactory(&this->env)};
  std::unique_ptr<VXOPlugInTypeGroup> comps{VXOCompFactory(&this->env)};
};

class Limit065 : public DynamicsOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    DynamicsOn::SetUp();
    StartBox("TRV-8:1", 1);
  }
  // The DSP number has to match the one given to StartBox, or the list would come from a DSP the
  // plug-in does not run on.
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) { return test::PacketsOf(box->MainDSP(1), p); }
};

TEST_F(Limit065, ANewLimiterSendsTheCompressorBlockThenTheFlags) {
  int32_t result = -1;
  VXOPlugIn* p = Place(Limit(0), &result);
  ASSERT_EQ(result, kVXONoError);
  EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{kLimitBlock, {1, 0}}));
  // A readable check of the release word: 0.4 s at 44100 Hz is 17640 samples, and 1/17640 is
  // 5.66893e-5.
  EXPECT_NEAR(Packets(p)[0].Float(2), 5.66893e-5, 1e-10);
}

TEST_F(Limit065, SwitchesBypassAndRateSendOnlyWhatTheyChange) {
  VXOPlugIn* p = Place(Limit(0));
  // The offsets below count on from here: "Enable" sends two packets, the source switch one,
  // bypass on and off one each, "Enable" off two, so the rate change begins at start + 7.
  const size_t start = Packets(p).size();
  p->SetParameter(0, 1.0);  // Enable
  EXPECT_EQ(WordsOf(Packets(p), start), (std::vector<Words>{kLimitBlock, {1, 16}}));
  // The flag word adds up its switches: 16 for "Enable" and 64 for the side-chain source make 80.
  // This switch does not touch block 0, so the flags go alone.
  p->SetParameter(9, 1.0);  // SC Source
  EXPECT_EQ(WordsOf(Packets(p), start + 2), (std::vector<Words>{{1, 80}}));
  // Bypass sends 0 for the whole word, source bit included, and the records keep their values: the
  // 80 returns once bypass ends.
  p->SetMasterBypass(true);
  EXPECT_EQ(WordsOf(Packets(p), start + 3), (std::vector<Words>{{1, 0}}));
  p->SetMasterBypass(false);
  EXPECT_EQ(WordsOf(Packets(p), start + 4), (std::vector<Words>{{1, 80}}));
  // "Enable" off still sends the block, then the flags without bit 4.
  p->SetParameter(0, 0.0);
  EXPECT_EQ(WordsOf(Packets(p), start + 5), (std::vector<Words>{kLimitBlock, {1, 64}}));

  // A new rate re-sends block 0 alone: the release word follows, the
  // attack of 0 s stays 1.0.
  host->SetSampleRate(48000.0);
  Words block = kLimitBlock;
  // Only word 2 is replaced, so the comparison also shows that the other nine words do not depend
  // on the rate.
  block[2] = 0x385A740E;  // 1/(0.4 x 48000)
  EXPECT_EQ(WordsOf(Packets(p), start + 7), (std::vector<Words>{block}));
}

TEST_F(Limit065, SeveralChangesLeaveAsOneBlockAndOneFlagsPacket) {
  VXOPlugIn* p = Place(Limit(1));
  const size_t start = Packets(p).size();
  const int32_t indexes[2] = {1, 2};
  const double values[2] = {0.1, 2.0};  // -20 dB, ratio 2
  // As a batch, the two changes give one block 0 holding both. A flags packet closes the batch
  // although no switch changed; a threshold set by itself ends on block 0, which is why the later
  // checks can look at the last packet.
  p->SetParameters(2, indexes, values);
  const std::vector<DSPParameterPacket> sent = Packets(p);
  ASSERT_EQ(sent.size(), start + 2);
  EXPECT_EQ(sent[start].Block(), 0u);
  EXPECT_EQ(sent[start].Int(3), int32_t(Bits(0.1f)));
  EXPECT_EQ(sent[start].Int(4), int32_t(Bits(10.0f)));
  // Word 5 is 1/ratio - 1, so a ratio of 2 gives -0.5.
  EXPECT_EQ(sent[start].Int(5), int32_t(Bits(-0.5f)));
  EXPECT_EQ(sent[start].Int(6), int32_t(0x404A62C2));  // 1/0.1^0.5 = 3.162278, +10 dB
  EXPECT_EQ(sent[start + 1].words, (Words{1, 0}));

  // A threshold above 0 dB counts as 0 dB; a release that reaches one
  // sample sends 0.999999, an attack as short sends 1.0.
  p->SetParameter(1, 2.0);
  EXPECT_EQ(Packets(p).back().Int(3), int32_t(Bits(1.0f)));
  // Counted as 0 dB, the threshold leaves nothing to make up, so the gain is 1.0 even at ratio 2.
  EXPECT_EQ(Packets(p).back().Int(6), int32_t(Bits(1.0f)));
  // Half a sample at 44.1 kHz: 1/(time x rate) would be 2.0, past the largest coefficient, so the
  // word is held at its limit.
  p->SetParameter(4, 1.0 / 88200.0);
  EXPECT_EQ(Packets(p).back().Int(2), int32_t(Bits(0.999999f)));
  p->SetParameter(3, 1.0 / 88200.0);
  EXPECT_EQ(Packets(p).back().Int(1), int32_t(Bits(1.0f)));
}

TEST_F(Limit065, TheCompressorRunsTheLimitersObjectAndDiffersInWordFive) {
  VXOPlugIn* c = Place(Comp(1));
  ASSERT_NE(c->QueryInstanceData(), nullptr);
  const vxo::sim::BoxDSP dsp = box->MainDSP(1);
  ASSERT_EQ(dsp.Implementations().size(), 1u);
  // The signature is the limiter's, not the compressor's own 'cmpS': the two plug-ins differ in
  // their parameters, not in the code loaded on the DSP.
  EXPECT_EQ(dsp.Implementations()[0].signature, UInt32('mlmS'));  // "VXOLimitStereo065.vxoobj"
  Words block = kLimitBlock;
  // The compressor's default ratio is 2 where the limiter's is 100000. The make-up gain is still
  // 1.0 because the default threshold is 0 dB.
  block[5] = Bits(-0.5f);
  EXPECT_EQ(WordsOf(Packets(c)), (std::vector<Words>{block, {1, 0}}));
}

TEST_F(Limit065, MetersFollowTheWordsOfTheInstancesMeterBlock) {
  VXOPlugIn* mono = Place(Limit(0));
  VXOPlugIn* stereo = Place(Limit(1));
  const Words placed = {Bits(0.5f), Bits(0.25f), Bits(0.75f), Bits(0.125f)};
  for (VXOPlugIn* p : {mono, stereo}) {
    // The meter words lie at the instance's own data memory address, which exists only once the
    // plug-in has been placed.
    ASSERT_TRUE(box->SetInstanceMeterWords(1, UInt32(p->QueryInstanceData()->fDMBaseAddress), 0, placed));
    p->SetParameter(0, 1.0);
    p->RefreshMeterData();
  }
  EXPECT_EQ(Packets(mono).back().words, (Words{2}));  // the request went first
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(0)->rms, 0.25);
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(1)->rms, 0.0);  // "Comp Output": nothing feeds it
  // The expected numbers follow from squares: word 0 is 0.5 and meter 0 shows 0.25, word 1 is 0.25
  // and meter 2 shows 0.0625. Word 2 reaches meter 3 as it is.
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(2)->peak, 0.0625);
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(3)->rms, 0.75);
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(4)->rms, 0.0);  // three words read
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(4)->rms, 0.125);

  // Bypassed: no input, no reduction; the output still follows the DSP.
  stereo->SetMasterBypass(true);
  // Only word 2, the output, gets a new value. Words 0 and 1 keep their old levels, so the 0.0 and
  // 1.0 expected below come from the bypass and not from the DSP.
  box->SetInstanceMeterWords(1, UInt32(stereo->QueryInstanceData()->fDMBaseAddress), 2, {Bits(0.5f)});
  stereo->RefreshMeterData();
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(0)->rms, 0.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(2)->peak, 1.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(3)->rms, 0.5);
}

TEST_F(Limit065, OnAHostOfNoInstructionSetNothingIsSentUntilItMoves) {
  // A host without an instruction set gives the plug-in no implementation and so no proxy, yet its
  // records can still be changed.
  VXOPlugInProcessingHost plain(&env);  // instruction set 0
  VXOPlugIn* p = Limit(0)->CreateUninstantiatedPlugIn();
  made.push_back(p);
  p->SetPlugInHost(&plain);
  EXPECT_EQ(static_cast<VXOLimit*>(p)->QueryProxy(), nullptr);
  p->SetParameter(0, 1.0);
  p->SetParameter(7, 2.0);
  p->ConnectNthInputTo(0, 5);
  p->RefreshMeterData();
  EXPECT_NE(p->QueryNthMeter(4), nullptr);  // the records are there, untouched
  // The plug-in leaves the plain host, a local of this test, before it is instantiated on the real
  // one.
  p->SetPlugInHost(nullptr);
  ASSERT_EQ(Limit(0)->InstantiateOn(p, host.get()), kVXONoError);
  const std::vector<DSPParameterPacket> sent = Packets(p);
  // The new instance gets the current state, not a replay of the earlier calls: one block 0 with
  // the gain of 2.0 and one flags packet with "Enable". The input connected on the plain host is
  // not among them.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Int(6), int32_t(Bits(2.0f)));
  EXPECT_EQ(sent[1].words, (Words{1, 16}));
}

TEST_F(Limit065, ConnectionsTravelAsBlocksThreeAndFour) {
  VXOPlugIn* p = Place(Limit(1));
  const size_t start = Packets(p).size();
  p->ConnectNthInputTo(2, 7);
  p->ConnectNthOutputTo(1, 9);
  // The bit bucket slot stands for "connected to nothing", so just the two calls before it give
  // packets.
  p->ConnectNthOutputTo(0, host->QueryBitBucketSlot());  // not a connection: not sent
  EXPECT_EQ(WordsOf(Packets(p), start), (std::vector<Words>{{3, 2, 7}, {4, 1, 9}}));
}

// A UI's change on the box DSP, and back to every UI and handler of the
// instance once, from the UI contract's base UI.
class NotedUI : public VXOPlugInUI {
 public:
  // The log is held by reference and shared by the listeners, so that it records the order between
  // them; it must be declared before them and outlive them.
  NotedUI(VXOPlugIn* p, std::vector<std::string>& log, const char* name)
      : VXOPlugInUI(p, p->QueryPlugInEnvironment()), fLog(log), fName(name) {}
  void UpdateParameterUI(int32_t i, double v) override {
    fLog.push_back(fName + " " + std::to_string(i) + " " + std::to_string(v));
  }
  std::vector<std::string>& fLog;
  std::string fName;
};

class NotedHandler : public VXOParameterHandler {
 public:
  // The handler enters itself in the environment's list, and its destructor takes it out again;
  // otherwise the environment would go on calling an object that is gone.
  NotedHandler(VXOPlugIn* p, std::vector<std::string>& log) : VXOParameterHandler(p), fLog(log) {
    p->QueryPlugInEnvironment()->AddParameterHandler(this);
  }
  ~NotedHandler() override { QueryTarget()->QueryPlugInEnvironment()->RemoveParameterHandler(this); }
  void UpdateParameter(int32_t i, double v) override {
    fLog.push_back("handler " + std::to_string(i) + " " + std::to_string(v));
  }
  std::vector<std::string>& fLog;
};

class CompUIRoad : public DynamicsOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    DynamicsOn::SetUp();
    StartBox("TRV-8:1", 1, trace.c_str());
  }
  vxo::test::TempFolder folder{"comp-ui-road"};
  // Members are initialised in the order they are declared, so folder has to stay above trace,
  // whose path is built from it. Both are ready by the time SetUp passes the path on.
  std::string trace = folder / "bus.trace";
};

TEST_F(CompUIRoad, AThresholdSetInAUIReachesTheDSPAndEveryListenerOnce) {
  int32_t placed = -1;
  VXOPlugIn* c = Place(Comp(0), &placed);
  ASSERT_EQ(placed, kVXONoError);
  ASSERT_EQ(c->QueryPlugInType()->QueryPlugInTypeSignature(), OSType('cmpM'));
  std::vector<std::string> log;
  NotedUI first(c, log, "first"), second(c, log, "second");
  NotedHandler handler(c, log);
  // The index is looked up by nickname, and the assertion stops the test before a -1 could be used
  // as a parameter index.
  const int32_t threshold = c->QueryNthParameterFromNickname('cthr');
  ASSERT_GE(threshold, 0);
  const size_t start = test::PacketsOf(box->MainDSP(1), c).size();
  // The length of the trace so far: cutting the file there later leaves only what this one change
  // put on the bus, not the traffic of the placement.
  const size_t traced = vxo::test::ReadFile(trace).size();
  // The change enters through one UI, and that UI is also told of it, along with the second UI and
  // the handler.
  first.SetParameter(threshold, 0.1);
  // Block 0 with the threshold, its inverse and the make-up gain at ratio
  // 2 as numpy.float32 rounds them: 0.1, 10, 10^0.5.
  const std::vector<DSPParameterPacket> sent = test::PacketsOf(box->MainDSP(1), c);
  ASSERT_GT(sent.size(), start);
  EXPECT_EQ(sent[start].Block(), 0u);
  EXPECT_EQ(UInt32(sent[start].Int(3)), 0x3DCCCCCDu);
  EXPECT_EQ(UInt32(sent[start].Int(4)), 0x41200000u);
  EXPECT_EQ(UInt32(sent[start].Int(6)), 0x404A62C2u);
  // On the bus: the packet written into the box's message memory, then the
  // DSP's parameter-packet message (FCP code 35) that hands it over.
  const std::string bus = vxo::test::ReadFile(trace).substr(traced);
  // Words 3 to 6 of block 0 in a row: threshold, its inverse, 1/ratio - 1 as bf000000 (-0.5) and
  // the make-up gain. The spaces at both ends make the search match whole words.
  EXPECT_NE(bus.find(" 3dcccccd 41200000 bf000000 404a62c2 "), std::string::npos) << bus;
  // 00000023 is the code 35 in hexadecimal.
  EXPECT_NE(bus.find(" e00ac4a2 00000023 "), std::string::npos) << bus;
  // The expected text goes through std::to_string like the log entries, so 0.1 reads 0.100000 on
  // both sides.
  const std::string t = std::to_string(threshold) + " " + std::to_string(0.1);
  // Comparing the complete list catches a listener that is told twice as well as one that is
  // missed.
  EXPECT_EQ(log, (std::vector<std::string>{"first " + t, "second " + t, "handler " + t}));
}

class Limit36x : public DynamicsOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    DynamicsOn::SetUp();
    StartBox("TRV-8:1:card=1", 0);
  }
};

TEST_F(Limit36x, OnTheCardTheSamePacketsAndAFailedReadKeepsTheLastWords) {
  VXOPlugIn* p = Place(Limit(0));
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  // The same block and flags as on a main DSP, read here from the card's DSP.
  EXPECT_EQ(WordsOf(test::PacketsOf(box->CardDSP(), p)), (std::vector<Words>{kLimitBlock, {1, 0}}));
  p->SetParameter(0, 1.0);
  ASSERT_TRUE(box->SetInstanceMeterWords(vxo::sim::Box::kCardDSP, UInt32(p->QueryInstanceData()->fDMBaseAddress), 0,
                                         {Bits(0.5f), Bits(0.5f), Bits(0.25f)}));
  p->RefreshMeterData();
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(3)->rms, 0.25);
  // The card host clears the buffer of a read that fails; the meters keep
  // the last words that came.
  box->SetInstanceMeterWords(vxo::sim::Box::kCardDSP, UInt32(p->QueryInstanceData()->fDMBaseAddress), 0,
                             {Bits(1.0f), Bits(1.0f), Bits(1.0f)});
  // A single read is made to fail. The words placed just before are all 1.0, so three outcomes can
  // be told apart: 1.0 if the read had worked, 0.0 if the cleared buffer were used, and 0.25 if
  // the earlier words were kept.
  box->InjectError(vxo::sim::kBusResponseAddressError, 1, vxo::sim::InjectOn::kReads);
  p->RefreshMeterData();
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(0)->rms, 0.25);
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(3)->rms, 0.25);
}

TEST(VXOLimitMeters, MonoReadsThreeWordsAndStereoFour) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOLimitFactory(&env));
  test::MeterRecordingHost host(&env, [](int32_t) { return Bits(0.5f); });
  for (int32_t n : {0, 1}) {
    VXOPlugIn* p = group->QueryNthPlugInType(n)->CreateUninstantiatedPlugIn();
    p->SetPlugInHost(&host);
    // Reads made while attaching to the host are dropped, so the list holds the refresh alone.
    host.reads.clear();
    p->RefreshMeterData();
    // One read starting at word 0, of three words for mono and four for stereo. The fourth word is
    // the one that feeds meter 4, which stays at 0.0 on mono.
    EXPECT_EQ(host.reads, (std::vector<std::pair<int32_t, int32_t>>{{0, 3 + n}}));
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(4)->rms, n == 1 ? 0.5 : 0.0);
    p->SetPlugInHost(nullptr);
    p->Delete();
  }
}

TEST(VXOLimitTypes, GroupTypesAndNames) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOLimitFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 2);
  EXPECT_EQ(group->QueryNthPlugInSignature(1), OSType('mlmS'));
  // Past the last type the signature is 0, and below, an unknown signature gives the index -1.
  EXPECT_EQ(group->QueryNthPlugInSignature(2), 0u);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('mlmS'), 1);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('cmpM'), -1);
  VXOPlugInType* mono = group->QueryNthPlugInType(0);
  ASSERT_NE(mono, nullptr);
  // Asking again returns the same object, so the group keeps one instance of each type and the
  // caller must not delete it.
  EXPECT_EQ(group->QueryNthPlugInType(0), mono);
  EXPECT_EQ(group->QueryNthPlugInType(2), nullptr);
  EXPECT_EQ(group->QueryNthPlugInType(-1), nullptr);
  EXPECT_EQ(group->QueryManufacturerSignature(), OSType('QVZ '));
  // The buffer is filled beforehand so that a missing terminator would show as trailing x
  // characters. The size passed includes the terminator: 1 leaves room for no character and 4 for
  // three.
  char name[16] = "xxxxxxxxxxxxxxx";
  EXPECT_STREQ(group->QueryManufacturerName(name, 1), "");
  EXPECT_STREQ(group->QueryManufacturerName(name, 4), "Quo");
  EXPECT_STREQ(group->QueryManufacturerName(name, sizeof name), "Quorvane");

  char text[64];
  EXPECT_STREQ(mono->QueryPlugInCompleteName(text, sizeof text), "VXOLimit (m/m)");
  EXPECT_STREQ(group->QueryNthPlugInType(1)->QueryPlugInCompleteName(text, sizeof text), "VXOLimit (s/s)");
  EXPECT_STREQ(mono->QueryPlugInNameForSlot(text, sizeof text), "VXOLimit");
  EXPECT_STREQ(mono->QueryPlugInPrefsName(text, sizeof text), "VXOLimit");
  EXPECT_STREQ(mono->QueryPlugInDescription(text, sizeof text), "Flexible Signal Dynamics Limiter");
  EXPECT_EQ(mono->QueryCategories(), 0x42u);
  EXPECT_EQ(mono->GetNumberOfInputs(), 2);
  EXPECT_EQ(mono->GetNthInputType(1), kVXOIOSideChain);
  EXPECT_EQ(group->QueryNthPlugInType(1)->GetNumberOfOutputs(), 2);
  EXPECT_EQ(mono->QueryNumberOfVendorSuppliedUIs(), 1);
  EXPECT_STREQ(mono->QueryNthUIDescription(0), "VXOLimit UI");
  // Ten instruction-set slots: 9 (the card) is one, 10 is past them.
  EXPECT_NE(mono->QueryImplementation(9), nullptr);
  EXPECT_EQ(mono->QueryImplementation(10), nullptr);

  // The dB limits and defaults, as linear ratios.
  EXPECT_NEAR(mono->QueryNthParameterMinValue(1), 0.00001, 1e-12);
  // +30 dB is 10^(30/20) = 31.6227766, and the threshold's lower limit above, 0.00001, is -100 dB.
  EXPECT_NEAR(mono->QueryNthParameterMaxValue(7), 31.6227766, 1e-6);
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterDefaultValue(2), 100000.0);
  EXPECT_EQ(mono->QueryNthParameterFromNickname('mbyp'), 10);
  EXPECT_STREQ(mono->QueryNthParameterValueString(10, 1.0, text, sizeof text), "Off");

  // A count without a stored suffix has no complete name of its own.
  VXOLimitPlugInType three(group.get(), &env, 3, 'mlm3');
  EXPECT_STREQ(three.QueryPlugInCompleteName(text, sizeof text), "VXOLimit");

  std::unique_ptr<VXOPlugInTypeGroup> comps(VXOCompFactory(&env));
  VXOPlugInType* comp = comps->QueryNthPlugInType(1);
  EXPECT_STREQ(comp->QueryPlugInCompleteName(text, sizeof text), "VXOComp (s/s)");
  EXPECT_STREQ(comp->QueryNthUIDescription(0), "VXOComp UI");
  // This default is what makes word 5 of the compressor's block -0.5.
  EXPECT_DOUBLE_EQ(comp->QueryNthParameterDefaultValue(2), 2.0);
}

TEST(VXOLimitTypes, SnapshotsOfEitherChannelCountAreAccepted) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> limits(VXOLimitFactory(&env));
  std::unique_ptr<VXOPlugInTypeGroup> comps(VXOCompFactory(&env));
  VXOPlugIn* stereo = limits->QueryNthPlugInType(1)->CreateUninstantiatedPlugIn();
  VXOPlugIn* comp = comps->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  // The channel count may differ but the family may not. Although the compressor runs the
  // limiter's DSP object, neither accepts the other's snapshots.
  EXPECT_TRUE(stereo->ValidateSignature('mlmM'));
  EXPECT_TRUE(stereo->ValidateSignature('mlmS'));
  EXPECT_FALSE(stereo->ValidateSignature('cmpS'));
  EXPECT_TRUE(comp->ValidateSignature('cmpS'));
  EXPECT_FALSE(comp->ValidateSignature('mlmM'));
  stereo->Delete();
  comp->Delete();
}

}  // namespace
