/*
 * Tests four table-driven plug-in families (long delays, envelope detector, transient controller,
 * math blocks) by the words they send to a simulated DSP and by their type data. The shared
 * fixture starts a box at 48 kHz and builds one type group per family; a test places a block,
 * changes parameters and compares the latest packet, or the whole list, with expected words. Two
 * environment subclasses record package requests and parameter reports for tests that run without
 * a box. In the parameter packets word 0 is the command, and values follow as integers or as the
 * bits of 32-bit floats.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "plugins/VXOEnvelopeDetector.h"
#include "plugins/VXOMath.h"
#include "plugins/VXONewLongDelay.h"
#include "plugins/VXOTransientController.h"
#include "plugins/tests/PlugInHostFixture.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;
using test::Bits;

// Starting at from lets a test look only at packets sent after a count it took earlier; a from at
// or past the end gives an empty list.
std::vector<Words> WordsOf(const std::vector<DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<Words> out;
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].words);
  return out;
}

// Each value is narrowed to float before its bits are taken, so expectations written as doubles
// match the single precision words that are sent.
Words Floats(uint32_t command, std::initializer_list<double> values) {
  Words w = {command};
  for (double v : values) w.push_back(Bits(float(v)));
  return w;
}

// Counts the packages the environment is asked for, with their paths.
class CountingEnvironment : public VXOPlugInEnvironment {
 public:
  // The path is recorded before the call is passed on, so a request that fails is counted too. A
  // null path is stored as an empty string, since std::string cannot be built from null.
  VXORemoteImplementationPackage* VXORemoteImplementationPackageFactory(int32_t architecture,
                                                                        const char* path) override {
    paths.push_back(path != nullptr ? path : "");
    return VXOPlugInEnvironment::VXORemoteImplementationPackageFactory(architecture, path);
  }
  std::vector<std::string> paths;
};

// Parameter changes reported to the environment, in order.
class ReportingEnvironment : public VXOPlugInEnvironment {
 public:
  // Does not call the base class; it only stores the pair, so the order of the list is the order
  // of the reports.
  void ReportParameterChange(VXOPlugIn*, int32_t index, double value) override { reports.push_back({index, value}); }
  std::vector<std::pair<int32_t, double>> reports;
};

class TableFamilies : public test::PlugInHostFixture<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1:card=1", 1);
    host->SetSampleRate(48000.0);
  }
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) { return test::PacketsOf(box->MainDSP(1), p); }
  Words Last(VXOPlugIn* p) { return Packets(p).back().words; }

  // The groups take the fixture's env and, being members of the derived class, are destroyed
  // before the base's members.
  std::unique_ptr<VXOPlugInTypeGroup> delays{VXONewLongDelayFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> detectors{VXOEnvelopeDetectorFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> transients{VXOTransientControllerFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> maths{VXOMathFactory(&env)};
};

// --- The frame and the new long delay --------------------------------------

TEST(VXONewLongDelayTypes, RowsLimitsAndPackagesSharedPerRow) {
  CountingEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXONewLongDelayFactory(&env));
  auto* table = static_cast<VXOTableDrivenTypeGroup*>(group.get());
  ASSERT_EQ(group->QueryNumberOfPlugInTypes(), 20);
  EXPECT_EQ(group->QueryNthPlugInSignature(0), OSType('id02'));
  EXPECT_EQ(group->QueryNthPlugInSignature(19), OSType('ed15'));
  EXPECT_EQ(group->QueryNthPlugInSignature(20), 0u);
  EXPECT_EQ(group->QueryNthPlugInSignature(-1), 0u);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('id11'), -1);
  EXPECT_EQ(group->QueryNthPlugInType(20), nullptr);
  // A signature outside the table gives null without asking the environment for a package, which
  // is why the path count further down is still 1.
  EXPECT_EQ(table->Create065Package('id11'), nullptr);

  VXOPlugInType* id02 = group->QueryNthPlugInType(0);
  VXOPlugInType* id15 = group->QueryNthPlugInType(9);
  char text[64];
  EXPECT_STREQ(id02->QueryPlugInCompleteName(text, sizeof text), "VXO Delay (2k-IM) (m/m)");
  EXPECT_STREQ(id02->QueryPlugInNameForSlot(text, sizeof text), "VXO Delay (2k-IM)");
  EXPECT_STREQ(id02->QueryPlugInDescription(text, sizeof text), "2k Sample Internal Memory Delay");
  EXPECT_EQ(id02->QueryCategories(), (1u << 2) | (1u << 20));
  EXPECT_DOUBLE_EQ(id02->QueryNthParameterMaxValue(0), 2048.0);
  // The millisecond limit is one sample short of the sample limit, taken at 44.1 kHz: 2047 / 44.1
  // = 46.417 here, and 15359 / 44.1 = 348.277 for 'id15'.
  EXPECT_DOUBLE_EQ(id02->QueryNthParameterMaxValue(1), 46.4172335600907);
  EXPECT_DOUBLE_EQ(id15->QueryNthParameterMaxValue(0), 15360.0);
  EXPECT_DOUBLE_EQ(id15->QueryNthParameterMaxValue(1), 348.2766439909297);
  // One sample at 96 kHz: 1 / 96 ms.
  EXPECT_DOUBLE_EQ(id02->QueryNthParameterStep(1), 0.010416666666666666);
  EXPECT_EQ(id02->QueryNthParameterFromNickname('mbyp'), 2);

  // 'ed15' asked twice is located once; a failed package is asked again.
  EXPECT_NE(table->Create065Package('ed15'), nullptr);
  EXPECT_EQ(table->Create065Package('ed15'), table->Create065Package('ed15'));
  ASSERT_EQ(env.paths.size(), 1u);
  EXPECT_NE(env.paths[0].find("VXODelay15k.vxoobj"), std::string::npos);
}

TEST_F(TableFamilies, OneDelayPackageServesTheBoxDSPAndTheCard) {
  VXOPlugIn36xProcessingHost card(&env, UInt32(VXOGetUniqueID(connection, 0)), 0);
  card.BringOnline();
  VXOPlugInType* id02 = delays->QueryNthPlugInType(0);
  int32_t onBox = -1, onCard = -1;
  VXOPlugIn* a = Place(id02, &onBox);
  VXOPlugIn* b = id02->CreateUninstantiatedPlugIn();
  // Place() is not used for this block because it goes to the second host, so it is added to the
  // fixture's list by hand.
  made.push_back(b);
  onCard = id02->InstantiateOn(b, &card);
  ASSERT_EQ(onBox, kVXONoError);
  ASSERT_EQ(onCard, kVXONoError);
  // Both lookups must give the same pointer: the box and the card share one implementation rather
  // than loading two.
  EXPECT_EQ(id02->QueryImplementation(1), id02->QueryImplementation(9));
  EXPECT_EQ(WordsOf(Packets(a)), (std::vector<Words>{{0, 1}}));
  EXPECT_EQ(WordsOf(test::PacketsOf(box->CardDSP(), b)), (std::vector<Words>{{0, 1}}));
  // The card host is a local and ends with this test, while the block stays in the fixture's list,
  // so it must let go of the host first.
  b->SetPlugInHost(nullptr);
}

TEST(VXONewLongDelayLinking, ThePartnerIsSetAndReportedFirst) {
  ReportingEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXONewLongDelayFactory(&env));
  VXOPlugIn* d = group->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  // There is no host to supply a rate, and the link between samples and milliseconds needs one.
  d->SetPlugInSampleRate(48000.0);
  d->SetParameter(1, 10.0);  // "Delay(ms)"
  // 10 ms at 48 samples per ms is 480 samples. The computed partner is reported first and the
  // parameter that was set comes last; below, 96 samples give 2 ms in the same way.
  EXPECT_EQ(env.reports, (std::vector<std::pair<int32_t, double>>{{0, 480.0}, {1, 10.0}}));
  env.reports.clear();
  d->SetParameter(0, 96.0);
  EXPECT_EQ(env.reports, (std::vector<std::pair<int32_t, double>>{{1, 2.0}, {0, 96.0}}));
  // Several at once are not linked.
  env.reports.clear();
  const int32_t index[1] = {0};
  const double value[1] = {48.0};
  d->SetParameters(1, index, value);
  EXPECT_TRUE(env.reports.empty());
  // 48 samples would be 1 ms, so the old 2.0 shows that the plural call left the partner alone. A
  // caller using it has to pass both values itself.
  EXPECT_DOUBLE_EQ(d->QueryNthParameterValue(1), 2.0);
  d->Delete();
}

TEST_F(TableFamilies, TheDelayWordIsSamplesPlusOne) {
  VXOPlugInType* id02 = delays->QueryNthPlugInType(0);
  VXOPlugIn* p = Place(id02);
  VXOPlugIn* d = Place(id02);
  EXPECT_EQ(WordsOf(Packets(d)), (std::vector<Words>{{0, 1}}));
  d->SetParameter(1, 10.0);  // "Delay(ms)" at 48 kHz
  EXPECT_DOUBLE_EQ(d->QueryNthParameterValue(0), 480.0);
  // 480 samples plus one. No delay is therefore word 1, not 0, and the longest delay of 2048 is
  // sent as 2049.
  EXPECT_EQ(Last(d), (Words{0, 481}));

  // Bypass sends the word of no delay; off again, the delay returns.
  d->SetParameter(2, 1.0);
  EXPECT_EQ(Last(d), (Words{0, 1}));
  d->SetParameter(2, 0.0);
  EXPECT_EQ(Last(d), (Words{0, 481}));
  d->SetParameter(0, 2048.0);
  EXPECT_EQ(Last(d), (Words{0, 2049}));

  // A value reaching the proxy directly is truncated.
  auto* proxy = static_cast<VXONewLongDelayImplementationProxy*>(static_cast<VXONewLongDelay*>(d)->QueryProxy());
  // 2.9 becomes 2, then 3 with the added one; rounding would have sent 4.
  proxy->HandleDelayTimeInSamples(2.9);
  EXPECT_EQ(Last(d), (Words{0, 3}));

  // A batch sends the word once at its close, changed or not.
  const size_t before = Packets(p).size();
  // Batches nest. Two opens need two flushes: the first sends nothing, the second closes the batch
  // and sends the one packet, and the third finds no open batch and sends nothing.
  p->AccumulateParameterUpdates();
  p->AccumulateParameterUpdates();
  p->FlushParameterUpdates();
  EXPECT_EQ(Packets(p).size(), before);
  p->FlushParameterUpdates();
  EXPECT_EQ(WordsOf(Packets(p), before), (std::vector<Words>{{0, 1}}));
  p->FlushParameterUpdates();  // unpaired
  EXPECT_EQ(Packets(p).size(), before + 1);
}

TEST_F(TableFamilies, AtNinetySixKilohertzTheMillisecondMaximumIsHeldToTheLine) {
  host->SetSampleRate(96000.0);
  VXOPlugIn* p = Place(delays->QueryNthPlugInType(0));
  // The millisecond maximum was worked out for 44.1 kHz, so at 96 kHz it converts to more than
  // 4400 samples and the partner is held at 2048.
  p->SetParameter(1, 46.4172335600907);  // 4456.5 samples
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(0), 2048.0);
  EXPECT_EQ(Last(p), (Words{0, 2049}));

  // Values past every range, as a snapshot may carry, stay inside the line.
  p->AutomateParameter(0, 1e12);
  EXPECT_EQ(Last(p), (Words{0, 2049}));
  p->AutomateParameter(0, -5.0);
  EXPECT_EQ(Last(p), (Words{0, 1}));
  p->SetParameter(1, 1e300);
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(0), 2048.0);
}

TEST_F(TableFamilies, AtFortyFourOneSamplesSetMillisecondsFirst) {
  host->SetSampleRate(44100.0);
  VXOPlugIn* p = Place(delays->QueryNthPlugInType(10));
  p->SetParameter(0, 441.0);
  // 441 samples at 44.1 per ms is exactly 10 ms. Row 10 is the first 'ed' row, so the link is seen
  // working there as well as in the 'id' rows.
  EXPECT_DOUBLE_EQ(p->QueryNthParameterValue(1), 10.0);
  EXPECT_EQ(Last(p), (Words{0, 442}));
}

TEST_F(TableFamilies, EachDelayObjectHoldsOneSampleMoreThanItsLongestDelay) {
  VXOPlugIn* id02 = Place(delays->QueryNthPlugInType(0));
  VXOPlugIn* ed15 = Place(delays->QueryNthPlugInType(19));
  // Kept in a named local because the instances reference and both iterators point into it.
  const vxo::sim::BoxDSP dsp = box->MainDSP(1);
  const auto& instances = dsp.Instances();
  // Instances are keyed by the DM base address the block was given when it was placed.
  const auto a = instances.find(uint32_t(id02->QueryInstanceData()->fDMBaseAddress));
  const auto b = instances.find(uint32_t(ed15->QueryInstanceData()->fDMBaseAddress));
  ASSERT_NE(a, instances.end());
  ASSERT_NE(b, instances.end());
  EXPECT_GE(a->second.dmCount, 2049u);
  EXPECT_LT(a->second.dmCount, 2049u + 64u);  // the line and the object's own words
  // The 15k 'ed' line is counted in extCount and not in dmCount: 15360 samples plus the one extra.
  // The count is exact here, whereas the 'id' line shares its memory with the object's own words.
  EXPECT_EQ(b->second.extCount, 15361u);
}

TEST(VXOTableFamilies, ChannelFamiliesAcceptEachOthersSnapshotsBlocksOnlyTheirOwn) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> delays(VXONewLongDelayFactory(&env));
  std::unique_ptr<VXOPlugInTypeGroup> maths(VXOMathFactory(&env));
  VXOPlugIn* d = delays->QueryNthPlugInType(3)->CreateUninstantiatedPlugIn();
  VXOPlugIn* mmin = maths->QueryNthPlugInType(kVXOMathMin)->CreateUninstantiatedPlugIn();
  // The delay is row 3, yet it accepts signatures from both ends of its table; 'id11' is refused
  // because no row has it. A math block accepts just its own signature, though 'mmax' comes from
  // the same family.
  EXPECT_TRUE(d->ValidateSignature('ed15'));
  EXPECT_TRUE(d->ValidateSignature('id02'));
  EXPECT_FALSE(d->ValidateSignature('id11'));
  EXPECT_TRUE(mmin->ValidateSignature('mmin'));
  EXPECT_FALSE(mmin->ValidateSignature('mmax'));
  EXPECT_EQ(static_cast<VXOTableDrivenPlugIn*>(d)->QueryNumChannels(), 1);
  EXPECT_FALSE(static_cast<VXOTableDrivenPlugIn*>(d)->QueryIsStereoLinked());
  // The other instance operations reach no proxy without a host.
  d->SetParameter(0, 5.0);
  d->RefreshMeterData();
  EXPECT_DOUBLE_EQ(d->QueryNthMeter(0)->rms, 0.0);
  d->Delete();
  mmin->Delete();
}

// --- Envelope detector and transient controller ---------------------------

TEST(VXOARCoefficient, NinetyPercentOfAStepInTheTime) {
  // The coefficient is 1 - 0.1^(1/n) for n samples in the given time. For 0.01 s at 48 kHz n is
  // 480, which gives about 0.0047856.
  EXPECT_DOUBLE_EQ(ARCoefficient(0.01, 48000), 0.004785564797816555);
  EXPECT_DOUBLE_EQ(ARCoefficient(0.5, 48000), 9.593644334648932e-05);
  // A time of zero must give exactly 1, so that the full step is taken in one sample and no
  // division by zero reaches the DSP.
  EXPECT_EQ(ARCoefficient(0.0, 48000), 1.0);
  // The same rule run backwards: 0.02 s at 44.1 kHz is 882 samples, after which a tenth of the
  // step remains.
  EXPECT_NEAR(std::pow(1.0 - ARCoefficient(0.02, 44100), 0.02 * 44100), 0.1, 1e-12);
}

TEST_F(TableFamilies, TheDetectorSendsBothCoefficientsAndIgnoresItsBypass) {
  VXOPlugInType* type = detectors->QueryNthPlugInType(0);
  EXPECT_EQ(detectors->QueryNthPlugInSignature(1), 0u);
  EXPECT_EQ(type->GetNthOutputType(0), kVXOIOControl);
  EXPECT_STREQ(type->GetNthOutputLabel(0), "Cntl");
  VXOPlugIn* p = Place(type);
  // The defaults correspond to times of 0.01 s and 0.5 s at 48 kHz.
  const Words defaults = Floats(0, {0.004785564797816555, 9.593644334648932e-05});
  EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{defaults}));
  p->SetParameter(2, 1.0);
  EXPECT_EQ(Last(p), defaults);
  p->SetParameter(0, 0.0);
  // Bypass is still set from the step above, and the changed coefficient is sent all the same: a
  // zero time gives 1.0, and the second coefficient stays as it was.
  EXPECT_EQ(Last(p), Floats(0, {1.0, 9.593644334648932e-05}));
  EXPECT_EQ(p->QueryGenericParamColumns(), 5);
}

TEST_F(TableFamilies, TheTransientControllerSendsReleaseBeforeAttackAndItsGains) {
  VXOPlugIn* p = Place(transients->QueryNthPlugInType(0));
  const double fs = 48000.0;
  // Builds the expected packet: the command, two groups of three coefficients, then the two
  // amounts and the gain at words 7, 8 and 9. Bypass replaces those last three with 0, 0 and 1 and
  // leaves the coefficients alone.
  auto coefficients = [&](bool bypass, double trans, double sust, double gain) {
    return Floats(0, {ARCoefficient(0.001, fs), ARCoefficient(0.030, fs), ARCoefficient(0.060, fs),
                      ARCoefficient(0.010, fs), ARCoefficient(0.060, fs), ARCoefficient(0.200, fs),
                      bypass ? 0.0 : trans, bypass ? 0.0 : sust, bypass ? 1.0 : gain});
  };
  EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{coefficients(false, 0.0, 0.0, 1.0)}));
  p->SetParameter(0, 300.0);
  // Percent becomes a factor: 300 / 100 = 3, and -1000 gives -10 below.
  EXPECT_EQ(Packets(p).back().Float(7), 3.0f);
  p->SetParameter(1, -1000.0);
  EXPECT_EQ(Packets(p).back().Float(8), -10.0f);
  p->SetParameter(2, p->QueryNthParameterMaxValue(2));
  // The largest gain is 10^(24/20), or +24 dB as a linear factor. The minimum checked further down
  // is its inverse, 10^(-24/20) = 0.0631.
  EXPECT_EQ(Packets(p).back().Float(9), 15.848932f);
  p->SetParameter(9, 1.0);
  // With bypass true the lambda ignores the three amounts, so the zeros passed here have no effect
  // and the expected gain is 1.
  EXPECT_EQ(Last(p), coefficients(true, 0, 0, 0));

  EXPECT_NEAR(p->QueryNthParameterMinValue(2), 0.06309573444801933, 1e-15);
  EXPECT_EQ(p->QuerySnapshotVersionNumber(), 1);
  // Snapshots of the current version 1 and the earlier 0 are accepted; a later or negative version
  // is refused.
  EXPECT_TRUE(p->ValidateVersion(0));
  EXPECT_TRUE(p->ValidateVersion(1));
  EXPECT_FALSE(p->ValidateVersion(2));
  EXPECT_FALSE(p->ValidateVersion(-1));
  EXPECT_EQ(p->QueryGenericParamColumns(), 3);
  VXOPlugInType* type = p->QueryPlugInType();
  EXPECT_EQ(type->QueryNumberOfVendorSuppliedUIs(), 1);
  EXPECT_STREQ(type->QueryNthUIDescription(3), "VXOTransientController UI");
  char text[64];
  EXPECT_STREQ(type->QueryPlugInCompleteName(text, sizeof text), "TransientControl (m/m)");
  EXPECT_EQ(type->QueryCategories(), (1u << 1) | (1u << 20));
}

TEST_F(TableFamilies, TransientMetersAreSquaredAndAFailedReadKeepsThem) {
  VXOPlugIn* mono = Place(transients->QueryNthPlugInType(0));
  VXOPlugIn* stereo = Place(transients->QueryNthPlugInType(1));
  // Plants the same three meter words at each instance's own address, so the two blocks can be
  // compared on equal input.
  for (VXOPlugIn* p : {mono, stereo})
    ASSERT_TRUE(box->SetInstanceMeterWords(1, UInt32(p->QueryInstanceData()->fDMBaseAddress), 0,
                                           {Bits(0.5f), Bits(0.25f), Bits(0.75f)}));
  mono->RefreshMeterData();
  stereo->RefreshMeterData();
  EXPECT_EQ(Last(mono), (Words{3}));
  // The DSP's values are squared on reading: 0.5 becomes 0.25 in both peak and rms, and 0.25
  // becomes 0.0625. The mono block ignores the third word and has no meter 2, while the stereo
  // block shows it as 0.5625.
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(0)->peak, 0.25);
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(0)->rms, 0.25);
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(1)->rms, 0.0625);
  EXPECT_EQ(mono->QueryNthMeter(2), nullptr);
  EXPECT_DOUBLE_EQ(stereo->QueryNthMeter(2)->rms, double(0.75f * 0.75f));

  // New words of 1.0 are planted first, so a read that got through would show 1.0 and the 0.25
  // expected below can only be the kept value.
  box->SetInstanceMeterWords(1, UInt32(mono->QueryInstanceData()->fDMBaseAddress), 0, {Bits(1.0f), Bits(1.0f)});
  box->InjectError(vxo::sim::kBusResponseAddressError, 2, vxo::sim::InjectOn::kReads);
  mono->RefreshMeterData();
  EXPECT_DOUBLE_EQ(mono->QueryNthMeter(0)->rms, 0.25);
}

TEST(VXOTransientControllerPreferences, StoredDisplaySettingsAreTakenWhenSound) {
  // Declared ahead of the application, so it is in place before the preferences are opened and
  // outlives the explicit delete of app.
  vxo::test::FreshHome home("transient");
  auto* app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOTransientControllerFactory(&env));
  UpdatePreference<double>('TrCS', 2.0, 'grng');
  UpdatePreference<double>('TrnC', 7.0, 'grng');  // outside 1 to 5
  UpdatePreference<double>('TrnC', std::nan(""), 'mgin');
  // Created after the preferences are written, since the blocks pick up the stored values while
  // being constructed.
  VXOPlugIn* stereo = group->QueryNthPlugInType(1)->CreateUninstantiatedPlugIn();
  VXOPlugIn* mono = group->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  // Each width has its own key: the stereo block takes 2.0 from 'TrCS'. The mono block finds 7.0
  // and a NaN under 'TrnC', refuses both and keeps its defaults of 4.0 and 0.0.
  EXPECT_DOUBLE_EQ(stereo->QueryNthParameterValue(11), 2.0);
  EXPECT_DOUBLE_EQ(stereo->QueryNthParameterValue(12), 0.0);
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterValue(11), 4.0);
  EXPECT_DOUBLE_EQ(mono->QueryNthParameterValue(12), 0.0);
  stereo->Delete();
  mono->Delete();
  delete app;
}

// --- Math blocks ----------------------------------------------------------

TEST(VXOMathTypes, PinsLabelsAndSources) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOMathFactory(&env));
  ASSERT_EQ(group->QueryNumberOfPlugInTypes(), 9);
  VXOPlugInType* sel = group->QueryNthPlugInType(kVXOMathSelect);
  EXPECT_EQ(sel->GetNumberOfInputs(), 3);
  EXPECT_EQ(sel->GetNthInputType(2), kVXOIOControl);
  EXPECT_STREQ(sel->GetNthInputLabel(2), "Cntl");
  EXPECT_STREQ(group->QueryNthPlugInType(kVXOMathAbs)->GetNthOutputLabel(0), "|x|");
  // The escaped bytes are the UTF-8 form of the square root sign. The last escape ends before the
  // x because x is not a hexadecimal digit.
  EXPECT_STREQ(group->QueryNthPlugInType(kVXOMathRSqrt)->GetNthOutputLabel(0), "1/\xE2\x88\x9Ax");
  EXPECT_STREQ(group->QueryNthPlugInType(kVXOMathSqrt)->GetNthOutputLabel(0), "\xE2\x88\x9Ax");
  // Past the last input these blocks answer a null label, so callers have to check before using it
  // as a string.
  EXPECT_EQ(group->QueryNthPlugInType(kVXOMathAbs)->GetNthInputLabel(1), nullptr);
  VXOPlugInType* cnst = group->QueryNthPlugInType(kVXOMathConstant);
  EXPECT_TRUE(cnst->QueryIsSource());
  EXPECT_EQ(cnst->GetNumberOfInputs(), 0);
  EXPECT_STREQ(cnst->GetNthOutputLabel(0), "const");
  EXPECT_FALSE(sel->QueryIsSource());
  char text[64];
  EXPECT_STREQ(group->QueryNthPlugInType(kVXOMathMapRange)->QueryPlugInCompleteName(text, sizeof text), "Map Range");
  EXPECT_EQ(cnst->QueryCategories(), (1u << 21) | (1u << 31));
  EXPECT_EQ(group->QueryNthPlugInType(kVXOMathMapRange)->GetNumberOfParameters(), 5);
  EXPECT_EQ(group->QueryNthPlugInType(kVXOMathDivide)->GetNumberOfParameters(), 0);
}

TEST_F(TableFamilies, OnlyTheMapAndTheConstantSendWords) {
  VXOPlugIn* map = Place(maths->QueryNthPlugInType(kVXOMathMapRange));
  VXOPlugIn* cnst = Place(maths->QueryNthPlugInType(kVXOMathConstant));
  VXOPlugIn* div = Place(maths->QueryNthPlugInType(kVXOMathDivide));
  EXPECT_EQ(WordsOf(Packets(map)), (std::vector<Words>{{0, Bits(0.0f), Bits(1.0f), Bits(0.0f), Bits(1.0f), 0}}));
  EXPECT_EQ(WordsOf(Packets(cnst)), (std::vector<Words>{Floats(0, {0.0})}));
  EXPECT_TRUE(Packets(div).empty());
  div->ConnectNthInputTo(1, 7);
  // Routing uses command 1 for inputs and 2 for outputs in this family, as command 0 carries
  // parameters. The divide block has no parameters and still keeps to that numbering.
  EXPECT_EQ(WordsOf(Packets(div)), (std::vector<Words>{{1, 1, 7}}));
  div->ConnectNthOutputTo(0, 9);
  EXPECT_EQ(Last(div), (Words{2, 0, 9}));

  cnst->SetParameter(0, -100.0);
  EXPECT_EQ(Last(cnst), Floats(0, {-100.0}));

  const int32_t range[4] = {0, 1, 2, 3};
  const double widen[4] = {-1, 1, 0, 1};
  map->SetParameters(4, range, widen);
  // Word 2 is the slope, output span over input span: (1 - 0) / (1 - -1) = 0.5. The inverted range
  // below gives (-1 - 1) / (1 - 0) = -2.
  EXPECT_EQ(Packets(map).back().Float(2), 0.5f);
  const double inverted[4] = {0, 1, 1, -1};
  map->SetParameters(4, range, inverted);
  EXPECT_EQ(Packets(map).back().Float(2), -2.0f);
  // An empty input range sends no slope rather than an infinity.
  const double empty[4] = {0.5, 0.5, 0, 1};
  map->SetParameters(4, range, empty);
  // Compared as bits, which pins the word to positive zero; a float comparison would also accept
  // -0.0.
  EXPECT_EQ(Packets(map).back().words[2], Bits(0.0f));
  map->SetParameter(4, 1.0);
  EXPECT_EQ(Packets(map).back().words[5], 1u);
}

}  // namespace
