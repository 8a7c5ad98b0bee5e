// The parameter framework, the effect's description and its chunks, as the
// host's side sees them. The effect is initialised in a fresh home where no
// console is registered, so its console link finds none and launches none.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktether/DeskTetherCoreObject.h"
#include "desktether/VXODeskTether_EffectParameters.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Drives the effect as a host would: its description, audio processing, parameters, meters and
// chunks, then the text and record helpers by themselves. The fixture holds one effect and the
// controller it reports to, and Make joins them. Tests that need that effect initialised call Make
// first, because the stem format must be in the controller before Initialize. The meter test
// builds its own effects, one for each stem, and the step test describes parameters from its own
// table without initialising.
class EffectFixture : public ::testing::Test {
 protected:
  EffectFixture() : home_("desktether-params") {
    // The variable belongs to the whole process, so the destructor removes it again before another
    // test runs.
    setenv("XDG_RUNTIME_DIR", home_.RuntimeFolder().c_str(), 1);
  }
  ~EffectFixture() override { unsetenv("XDG_RUNTIME_DIR"); }

  // An initialised effect of the given input stem.
  VXODeskTether_EffectParameters& Make(AAX_EStemFormat stem) {
    controller_.fInputStem = controller_.fOutputStem = stem;
    effect_.DescribeParameters();
    EXPECT_EQ(effect_.Initialize(&controller_), AAX_SUCCESS);
    return effect_;
  }
  AAX_IParameter* Param(const char* id) { return effect_.ParameterManager().GetParameterByID(id); }
  // The id must name an existing parameter, as the pointer is used unchecked. A maxChars of -1
  // gives the whole text here, whereas the number display delegate tested below takes a room of -1
  // as no room at all.
  std::string Text(const char* id, double normalized, int maxChars = -1) {
    AAX_CString text;
    Param(id)->GetNormalizedValueString(normalized, maxChars, &text);
    return text.Get();
  }

  // The order matters at the end: the effect is destroyed first, while the controller it was
  // initialised with and the home folder still exist.
  vxo::test::FreshHome home_;
  AAX_CController controller_;
  VXODeskTether_EffectParameters effect_;
};

TEST(DeskTetherDescription, RegistersOneEffectWithMonoAndStereoComponents) {
  AAX_ICollection collection;
  ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
  ASSERT_EQ(collection.Effects().size(), 1u);
  EXPECT_EQ(collection.Effects()[0].id, "com.quorva.aax.VXODeskTether");
  EXPECT_EQ(collection.ManufacturerName(), "Quorvane");
  const AAX_IEffectDescriptor& effect = *collection.Effects()[0].descriptor;
  EXPECT_EQ(effect.Names(), std::vector<std::string>{"VXODeskTether"});
  EXPECT_EQ(effect.Category(), 4096u);
  AAX_CPropertyValue v = 0;
  // The lookup comes first in each condition, so a missing property fails the check instead of
  // comparing the value left from the one before.
  EXPECT_TRUE(effect.Properties().GetProperty(AAX_eProperty_ManufacturerID, &v) && v == 'KDXk');
  EXPECT_TRUE(effect.Properties().GetProperty(AAX_eProperty_ProductID, &v) && v == 'DTSK');
  ASSERT_EQ(effect.Components().size(), 2u);
  const struct {
    uint32_t stem;
    AAX_CPropertyValue native;
  } cases[] = {{AAX_eStemFormat_Mono, 'TTHR'}, {AAX_eStemFormat_Stereo, 'Nat2'}};
  for (const auto& c : cases) {
    const auto* proc = vxo::aax::FindProcessProc(effect, c.stem);
    ASSERT_NE(proc, nullptr) << c.stem;
    EXPECT_TRUE(proc->properties.GetProperty(AAX_eProperty_PlugInID_Native, &v) && v == c.native);
    EXPECT_TRUE(proc->properties.GetProperty(AAX_eProperty_OutputStemFormat, &v) && v == c.stem);
    EXPECT_TRUE(proc->properties.GetProperty(AAX_eProperty_CanBypass, &v) && v == 0);
    EXPECT_TRUE(proc->properties.GetProperty(AAX_eProperty_UsesClientGUI, &v) && v == 1);
  }
  EXPECT_EQ(vxo::aax::FindProcessProc(effect, 3), nullptr);
  // No collection, no descriptor: the host is told.
  EXPECT_EQ(GetEffectDescriptions(nullptr), AAX_ERROR_NULL_OBJECT);
  AAX_IComponentDescriptor other;
  // The low 16 bits of a stem format are its channel count, six here. An unsupported count is not
  // an error: the call succeeds and adds no process function.
  EXPECT_EQ(DescribeAlgComponent((2u << 16) | 6u, other), AAX_SUCCESS);
  EXPECT_TRUE(other.ProcessProcs().empty());
}

TEST(DeskTetherDescription, ProcessingCopiesEveryBitInTheDefaultEnvironment) {
  const uint32_t bits[] = {0x00000001, 0x807fffff, 0x80000000, 0x00000000, 0x7f800000,
                           0xff800000, 0x7fc01234, 0xffbfffff, 0x3f800000, 0x00400000};
  constexpr int n = sizeof bits / sizeof bits[0];
  float in[2][n], out[2][n];
  std::memcpy(in[0], bits, sizeof bits);
  std::memcpy(in[1], bits, sizeof bits);
  // Cleared first, so that a run that wrote nothing could not pass.
  std::memset(out, 0, sizeof out);
  const float* ins[2] = {in[0], in[1]};
  float* outs[2] = {out[0], out[1]};
  const int32_t length = n;
  SVXODeskTether_Algorithm_Context context{ins, outs, &length};
  // The function takes a range of context pointers, from the first to one past the last; here the
  // range has one entry.
  void* const contexts[1] = {&context};
  std::fenv_t before, after;
  // Rounding is moved off its default so that the comparison below can tell whether the caller's
  // floating-point environment, and not just the default one, is in place afterwards.
  std::fesetround(FE_UPWARD);
  std::fegetenv(&before);
  VXODeskTether_Algorithm_ProcessFunction<2>(contexts, contexts + 1);
  std::fegetenv(&after);
  // Put back before the checks, so that later code in this process rounds as usual.
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // Compared as bytes because a float comparison would treat -0 and 0 as equal and a NaN as
  // different from itself.
  EXPECT_EQ(std::memcmp(out[0], bits, sizeof bits), 0);
  EXPECT_EQ(std::memcmp(out[1], bits, sizeof bits), 0);
  // In place, as a host's buffers often are.
  VXODeskTether_Algorithm_ProcessFunction<1>(contexts, contexts + 1);
  EXPECT_EQ(std::memcmp(out[0], bits, sizeof bits), 0);
}

TEST_F(EffectFixture, MakesTheFourHostParametersWithTheirStepsAndTexts) {
  Make(AAX_eStemFormat_Stereo);
  ASSERT_EQ(effect_.ParameterManager().NumParameters(), 4);
  const struct {
    const char* id;
    const char* name;
    uint32_t steps;
    AAX_EParameterType type;
  } cases[] = {{"MasterBypassID", "Master Bypass", 2, AAX_eParameterType_Discrete},
               {"ctyp", "Character Type", 23, AAX_eParameterType_Discrete},
               {"driv", "Drive", 192, AAX_eParameterType_Continuous},
               {"gain", "Output Gain", 192, AAX_eParameterType_Continuous}};
  for (const auto& c : cases) {
    AAX_IParameter* p = Param(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_STREQ(p->Name().Get(), c.name);
    EXPECT_EQ(p->GetNumberOfSteps(), c.steps) << c.id;
    EXPECT_EQ(p->GetType(), c.type) << c.id;
  }
  // The bypass reads "on" while the effect runs.
  EXPECT_EQ(Text("MasterBypassID", 0), "on");
  EXPECT_EQ(Text("MasterBypassID", 1), "bypass");
  EXPECT_EQ(Text("ctyp", 0), "None");
  EXPECT_EQ(Text("ctyp", 1), "British Mic Pre Clone");
  // The 23 states lie 1/22 apart, so 5/22 is state 5 and 1 is state 22.
  EXPECT_EQ(Text("ctyp", 5.0 / 22), "Boutique Tube");
  EXPECT_EQ(Text("driv", 0.5), "0.00dB");
  EXPECT_EQ(Text("gain", 0), "-24.00dB");
  EXPECT_TRUE(effect_.QueryIsMasterBypassParam("MasterBypassID"));
  EXPECT_FALSE(effect_.QueryIsMasterBypassParam("driv"));
}

TEST_F(EffectFixture, StepsFollowTheTaperKindAndUnits) {
  // Static, so the table is still there when the fixture destroys the effect after the test body.
  static const VXOPlugInParameterTuple table[] = {
      {"Bypass", 1, 2, kBypassNames, "", nullptr, nullptr, nullptr, 0, 1, 0, kVXOTaperIndexed, 1, 1, 'mbyp', 0},
      {"Whole", 1, 13, nullptr, "dB", nullptr, nullptr, nullptr, -24, 24, 0, kVXOTaperLinear, 1, 1, 'stp1', 0},
      {"Units4", 1, 4, nullptr, "", nullptr, nullptr, nullptr, -24, 24, 0, kVXOTaperLinear, 0.01, 1, 'unt4', 0},
      {"Other", 1, 1, nullptr, "", nullptr, nullptr, nullptr, 0, 10, 0, kVXOTaperLinear, 0.01, 1, 'othr', 0},
      {"Freq", 1, 8, nullptr, "", nullptr, nullptr, nullptr, 20, 20000, 1000, kVXOTaperLog, 1, 1, 'freq', 0},
      {"Curve", 1, 1, nullptr, "", nullptr, nullptr, nullptr, 0, 10, 1, kVXOTaperTapered, 0.01, 1000, 'kind', 2},
      {"Count", 1, 1, nullptr, "", nullptr, nullptr, nullptr, 2, 9, 2, kVXOTaperIndexed, 1, 1, 'cnt ', 0},
  };
  // The table has to be in place before DescribeParameters, which makes the parameters from it.
  // The second argument is its number of rows.
  effect_.SetParameterTemplate(table, 7);
  effect_.DescribeParameters();
  // Whole steps over -24 to 24 give 48 + 1 = 49, and the indexed 2 to 9 gives 8. The others get a
  // fixed count from their taper or units: 'unt4' has 401, though steps of 0.01 over its range
  // would make 4801.
  const struct {
    const char* id;
    uint32_t steps;
  } cases[] = {{"stp1", 49}, {"unt4", 401}, {"othr", 201}, {"freq", 201}, {"kind", 801}, {"cnt ", 8}};
  for (const auto& c : cases) {
    // The id is all four characters, so the space at the end of "cnt " belongs to it.
    ASSERT_NE(Param(c.id), nullptr) << c.id;
    EXPECT_EQ(Param(c.id)->GetNumberOfSteps(), c.steps) << c.id;
  }
  EXPECT_EQ(Text("freq", 1), "20000.00Hz");
  EXPECT_EQ(Text("cnt ", 0), "2");
  // The tapered kind: ((v - min) / (max - min)) ^ exponent.
  double n = 0;
  ASSERT_TRUE(Param("kind")->GetNormalizedValueFromString(AAX_CString("5000"), &n));  // 5 at scaler 1000
  // "5000" divided by the scaler 1000 is 5, and (5 / 10) squared is 0.25. The text below goes the
  // other way: the root of 0.25 is 0.5, times 10 is 5, shown as 5000.00m.
  EXPECT_NEAR(n, 0.25, 1e-6);
  EXPECT_EQ(Text("kind", 0.25), "5000.00m");
}

TEST_F(EffectFixture, AnswersByNicknameWithDefaultsForUnknownOnes) {
  Make(AAX_eStemFormat_Stereo);
  // The bypass is the one host parameter here whose id is not spelt like its nickname, so it needs
  // its own mapping.
  EXPECT_EQ(ParameterNameStringToNickname("MasterBypassID"), unsigned('mbyp'));
  EXPECT_EQ(ParameterNameStringToNickname("driv"), unsigned('driv'));
  // Four letters and the closing zero.
  char id[5];
  EXPECT_STREQ(NicknameToParameterNameString('gain', id), "gain");
  // An unknown nickname gets the plain range 0 to 1 with scaler and step 1, so callers can
  // calculate with the answers without checking first.
  EXPECT_EQ(effect_.QueryParameterMinValue('none'), 0);
  EXPECT_EQ(effect_.QueryParameterMaxValue('none'), 1);
  EXPECT_EQ(effect_.QueryParameterScaler('none'), 1);
  EXPECT_EQ(effect_.QueryParameterStep('none'), 1);
  EXPECT_EQ(effect_.QueryParameterTupleForId('none'), nullptr);
  EXPECT_STREQ(effect_.QueryParameterName('none'), "");
  EXPECT_EQ(effect_.QueryParameterMinValue('driv'), -24);
  EXPECT_EQ(effect_.QueryStateNames('ctyp')[22], std::string("British Mic Pre Clone"));
  EXPECT_EQ(effect_.GetParameterIdForParameterIndex(3), unsigned('gain'));
  EXPECT_EQ(effect_.QVGetNumberOfParameters(), 4);

  // Not rounded to the nearest state: 0.4 already turns the bypass on and reads back as 1.
  effect_.SetParameterValue('mbyp', 0.4);
  EXPECT_TRUE(effect_.GetMasterBypass());
  EXPECT_EQ(effect_.QueryParameterValue('mbyp'), 1);
  // The fraction is cut off, not rounded: 7.9 selects state 7.
  effect_.SetParameterValue('ctyp', 7.9);
  EXPECT_EQ(effect_.QueryParameterValue('ctyp'), 7);
  effect_.SetParameterValue('driv', -6.5);
  EXPECT_FLOAT_EQ(float(effect_.QueryParameterValue('driv')), -6.5f);
  // Indexes follow the order of the parameter table, with the bypass at 0, so 'driv' is 2 and
  // 'gain' 3.
  EXPECT_FLOAT_EQ(float(effect_.QueryIndexedParameterValue(2)), -6.5f);
  effect_.SetParameterValue('none', 3);  // nothing
  EXPECT_EQ(effect_.QueryParameterValue('none'), 0);

  // The host's route reports an unknown id as an error, where SetParameterValue above ignores it
  // silently.
  EXPECT_EQ(effect_.UpdateParameterNormalizedValue("none", 0.5, 0), AAX_ERROR_INVALID_PARAMETER_ID);
  // The calls above may have counted already, so only the difference is checked.
  const int32_t changes = effect_.NumPlugInChanges();
  EXPECT_EQ(effect_.UpdateParameterNormalizedValue("gain", 1.0, 0), AAX_SUCCESS);
  EXPECT_EQ(effect_.NumPlugInChanges(), changes + 1);
  EXPECT_TRUE(effect_.IsDirty());
  EXPECT_FLOAT_EQ(float(effect_.QueryParameterValue('gain')), 24.0f);

  EXPECT_EQ(effect_.GetSampleRate(), 44100);  // the controller reports 0
  controller_.fSampleRate = 96000;
  // The new rate shows without another Initialize, so it must not be remembered from the first
  // call.
  EXPECT_EQ(effect_.GetSampleRate(), 96000);
  EXPECT_EQ(effect_.GetNumInputChannels(), 2);
  const uint8_t packet[3] = {1, 2, 3};
  EXPECT_EQ(effect_.PostCoefficientPacket(packet, 3), AAX_SUCCESS);
  ASSERT_EQ(controller_.fPackets.size(), 1u);
  EXPECT_EQ(controller_.fPackets[0].field, 3u);
}

TEST_F(EffectFixture, TouchAndReleaseReachTheHost) {
  Make(AAX_eStemFormat_Stereo);
  std::string gestures;
  // No normalised value is negative, so -1 means that the host was not told.
  double told = -1;
  Param("driv")->fGesture = [&](bool touch) { gestures += touch ? "T" : "R"; };
  Param("driv")->fOnChange = [&](double v) { told = v; };
  effect_.Touch('driv');
  effect_.SetParameterValue('driv', 24);
  effect_.Release('driv');
  EXPECT_EQ(gestures, "TR");
  // The host hears the normalised value: 24 is the top of the range, hence 1.
  EXPECT_DOUBLE_EQ(told, 1.0);
  // A value from the host is not echoed back to it.
  told = -1;
  effect_.SetParameterNormalizedValue("driv", 0.5);
  EXPECT_EQ(told, -1);
}

TEST_F(EffectFixture, MeterEntriesFollowTheChannels) {
  // Each output channel has a meter after the one at index 0: 'out ' at 1 and, in stereo only,
  // 'out2' at 2. In mono the second nickname gives -1.
  const struct {
    AAX_EStemFormat stem;
    int meters;
  } cases[] = {{AAX_eStemFormat_Stereo, 3}, {AAX_eStemFormat_Mono, 2}};
  for (const auto& c : cases) {
    AAX_CController controller;
    controller.fInputStem = controller.fOutputStem = c.stem;
    VXODeskTether_EffectParameters effect;
    ASSERT_EQ(effect.Initialize(&controller), AAX_SUCCESS);
    EXPECT_EQ(effect.QueryNumMeters(), c.meters);
    EXPECT_EQ(effect.QueryNthMeterFromNickname('out '), 1);
    EXPECT_EQ(effect.QueryNthMeterFromNickname('out2'), c.meters == 3 ? 2 : -1);
    for (int i = 0; i < c.meters; ++i) {
      int32_t index = -1;
      // A meter's entry begins with its index as four bytes; copying them out avoids relying on
      // the pointer's type or alignment.
      std::memcpy(&index, effect.QueryNthMeter(i), sizeof index);
      EXPECT_EQ(index, i);
    }
    EXPECT_EQ(effect.QueryNthMeter(c.meters), nullptr);
    // DescribeParameters was not called for this effect, yet the four parameters must be there,
    // and only once.
    EXPECT_EQ(effect.ParameterManager().NumParameters(), 4);
    effect.Uninitialize();
  }
}

TEST_F(EffectFixture, ChunksAndTheirComparison) {
  Make(AAX_eStemFormat_Stereo);
  int32_t count = 0;
  EXPECT_EQ(effect_.GetNumberOfChunks(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 1);
  // Starts at 1 so that the 0 after the failing call shows that the call cleared it.
  AAX_CTypeID id = 1;
  EXPECT_EQ(effect_.GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, AAX_CTypeID('SDAT'));
  EXPECT_EQ(effect_.GetChunkIDFromIndex(1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
  EXPECT_EQ(id, 0u);

  // No console: the state chunk is empty, and an empty one sends nothing.
  uint32_t size = 99;
  EXPECT_EQ(effect_.GetChunkSize('SDAT', &size), AAX_SUCCESS);
  EXPECT_EQ(size, 0u);
  AAX_SPlugInChunk sdat;
  sdat.fSize = 0;
  EXPECT_EQ(effect_.GetChunk('SDAT', &sdat), AAX_SUCCESS);
  EXPECT_EQ(sdat.fSize, 0);
  EXPECT_EQ(effect_.SetChunk('SDAT', &sdat), AAX_SUCCESS);
  EXPECT_EQ(effect_.ConsoleLink()->CachedLength(), 0);
  bool active = false;
  EXPECT_EQ(effect_.CompareActiveChunk(&sdat, &active), AAX_SUCCESS);
  EXPECT_TRUE(active);

  // The parameter chunk: the same values match, another 'driv' does not.
  effect_.SetParameterValue('driv', 3);
  // The effect itself reports one chunk, but two records are collected: the host's parameter chunk
  // comes first, then the effect's own.
  std::vector<vxo::aax::ChunkRecord> records = vxo::aax::CollectChunks(effect_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, AAX_CONTROLS_CHUNK_ID);
  AAX_SPlugInChunk elck;
  elck.fChunkID = AAX_CONTROLS_CHUNK_ID;
  elck.fSize = int32_t(records[0].bytes.size());
  // Points into the record without copying, so the records must outlive the comparisons and stay
  // unchanged.
  elck.fData = records[0].bytes.data();
  EXPECT_EQ(effect_.CompareActiveChunk(&elck, &active), AAX_SUCCESS);
  EXPECT_TRUE(active);
  // Values that differ by 0.004 still count as equal and those that differ by 0.006 do not, so the
  // tiny errors of a round trip do not mark a session as changed.
  effect_.SetParameterValue('driv', 3.004);
  EXPECT_EQ(effect_.CompareActiveChunk(&elck, &active), AAX_SUCCESS);
  EXPECT_TRUE(active);
  effect_.SetParameterValue('driv', 4);
  EXPECT_EQ(effect_.CompareActiveChunk(&elck, &active), AAX_SUCCESS);
  EXPECT_FALSE(active);
  // Restoring the records brings the value back.
  EXPECT_EQ(vxo::aax::RestoreChunks(effect_, records), AAX_SUCCESS);
  EXPECT_FLOAT_EQ(float(effect_.QueryParameterValue('driv')), 3.0f);

  EXPECT_TRUE(VXOAdapter_AAX_CEffectParameters::DoubleParamIsEqual(1.000, 1.004));
  EXPECT_FALSE(VXOAdapter_AAX_CEffectParameters::DoubleParamIsEqual(1.000, 1.006));
}

TEST(ChunkRecords, RoundTripAndMalformedBytes) {
  // One record is empty and two share an id: the reader must keep each of them, in order.
  const std::vector<vxo::aax::ChunkRecord> records = {{'elck', {0, 0, 0, 0}}, {'SDAT', {}}, {'SDAT', {1, 2, 3}}};
  const std::vector<uint8_t> bytes = vxo::aax::WriteChunkRecords(records);
  std::vector<vxo::aax::ChunkRecord> back;
  ASSERT_TRUE(vxo::aax::ReadChunkRecords(bytes.data(), bytes.size(), &back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].bytes, (std::vector<uint8_t>{1, 2, 3}));
  // A cut of the whole last record would leave a well-formed shorter list, so the cuts stay below
  // its length: four bytes of id and three of data, plus its size.
  for (size_t cut = 1; cut < 8; ++cut)
    EXPECT_FALSE(vxo::aax::ReadChunkRecords(bytes.data(), bytes.size() - cut, &back)) << cut;
  // No bytes at all is a valid empty list, and the records read before must be gone from the
  // result.
  EXPECT_TRUE(vxo::aax::ReadChunkRecords(nullptr, 0, &back));
  EXPECT_TRUE(back.empty());

  AAX_CChunkDataParser parser;
  parser.AddValue("driv", AAX_CChunkDataParser::kFloat, -1.5);
  parser.AddValue("ctyp", AAX_CChunkDataParser::kInt32, 7);
  const std::vector<uint8_t> chunk = parser.GetChunkData();
  AAX_CChunkDataParser read;
  ASSERT_TRUE(read.LoadChunk(chunk.data(), chunk.size()));
  double d = 0;
  int32_t i = 0;
  EXPECT_TRUE(read.FindDouble("driv", &d) && d == -1.5);
  EXPECT_TRUE(read.FindInt32("ctyp", &i) && i == 7);
  // Types are not converted: a value stored as an integer is not found as a double.
  EXPECT_FALSE(read.FindDouble("ctyp", &d));
  std::vector<uint8_t> longer = chunk;
  longer.push_back(0);
  // The length must match exactly, so even one spare byte at the end makes the load fail.
  EXPECT_FALSE(read.LoadChunk(longer.data(), longer.size()));
  std::vector<uint8_t> huge = {0xff, 0xff, 0xff, 0xff, 4, 'd', 'r', 'i', 'v'};
  EXPECT_FALSE(read.LoadChunk(huge.data(), huge.size()));
  // A failed load also empties the parser: the two values it read earlier are gone.
  EXPECT_EQ(read.Count(), 0u);
}

TEST(ScaledNumberDisplay, CutsToTheRoomGiven) {
  KDX_AAX_ScaledNumberDisplayDelegate milli(1000), plain(1);
  AAX_CString text;
  // Digits are cut, never rounded, and the unit is added only if it still fits. 1234.00 fills a
  // room of 7, so the m is dropped; a room of 5 leaves "1234.", loses the bare point and has space
  // for the m again. In the same way -0.50 in 3 becomes "-0".
  const struct {
    const KDX_AAX_ScaledNumberDisplayDelegate* d;
    float v;
    int room;
    const char* want;
  } cases[] = {{&milli, 1.234f, 8, "1234.00m"}, {&milli, 1.234f, 7, "1234.00"}, {&milli, 1.234f, 5, "1234m"},
               {&milli, 1.234f, -1, ""},      {&plain, 2.5f, 10, "2.50"},       {&plain, -0.5f, 3, "-0"}};
  for (const auto& c : cases) {
    c.d->ValueToString(c.v, c.room, &text);
    EXPECT_STREQ(text.Get(), c.want) << c.room;
  }
  milli.ValueToString(1.234f, &text);
  EXPECT_STREQ(text.Get(), "1234.00m");
  // Starts at 9 to show what the calls write: 500 / 1000 = 0.5 first, then 0 for text that is not
  // a number, along with the false result.
  float v = 9;
  EXPECT_TRUE(milli.StringToValue(AAX_CString("500"), &v));
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_FALSE(milli.StringToValue(AAX_CString("loud"), &v));
  EXPECT_EQ(v, 0);

  KDX_AAX_ExpTaperDelegate taper(0, 10, 2);
  EXPECT_DOUBLE_EQ(taper.RealToNormalized(5), 0.25);
  EXPECT_FLOAT_EQ(taper.NormalizedToReal(0.25), 5);
  // Values outside the range are brought to its nearest end, so 11 becomes 10.
  EXPECT_FLOAT_EQ(taper.ConstrainRealValue(11), 10);
}

TEST(ConsoleFormatting, BypassAndLinearTexts) {
  double v = -1;
  // The value says whether the bypass is on, so "On" and "Engaged" give 0. Unknown text returns -1
  // and leaves the value as it was, which is why it is reset before each case.
  const struct {
    const char* text;
    int status;
    double value;
  } bypass[] = {{"On", 0, 0}, {"Off", 0, 1}, {"Engaged", 0, 0}, {"Bypass", 0, 1}, {"maybe", -1, -1}};
  for (const auto& c : bypass) {
    v = -1;
    EXPECT_EQ(VXOStringToBypassParam(nullptr, nullptr, 0, c.text, &v), c.status) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  char buf[32];
  VXOBypassParamToString(nullptr, nullptr, 0, buf, sizeof buf, 1);
  EXPECT_STREQ(buf, "Bypass");
  // The size includes the closing zero, so 4 leaves room for three letters.
  VXOBypassParamToString(nullptr, nullptr, 0, buf, 4, 0);
  EXPECT_STREQ(buf, "Eng");
  // A value that is neither state gives an empty text, not the nearest one.
  VXOBypassParamToString(nullptr, nullptr, 0, buf, sizeof buf, 7);
  EXPECT_STREQ(buf, "");

  // The number is scaled to a prefix with three decimals: 1500 becomes 1.500k, and 0.0005 is
  // 0.500m, not 500u. Zero takes no prefix. The long form puts a space after the number even when
  // no prefix follows, and writes micro as an HTML entity.
  const struct {
    double x;
    const char* shortText;
    const char* longText;
  } lin[] = {{1500, "1.500k", "1.500 k"},   {-2.5, "-2.500", "-2.500 "},    {0.0005, "0.500m", "0.500 m"},
             {0.0000005, "0.500u", "0.500 &mu;"}, {0, "0.000", "0.000 "}, {0.001, "1.000m", "1.000 m"}};
  for (const auto& c : lin) {
    VXOLinParamToString(nullptr, nullptr, 0, buf, sizeof buf, c.x);
    EXPECT_STREQ(buf, c.shortText) << c.x;
    VXOLinParamToDescription(nullptr, nullptr, 0, buf, sizeof buf, c.x);
    EXPECT_STREQ(buf, c.longText) << c.x;
  }
  // Case matters for m, milli, and M, mega, but not for k.
  const struct {
    const char* text;
    double value;
  } parse[] = {{"2k", 2000}, {"2K", 2000}, {"3m", 0.003}, {"4u", 0.000004}, {"5M", 5000000}, {"-1.5", -1.5}};
  for (const auto& c : parse) {
    EXPECT_EQ(VXOStringToLinParam(nullptr, nullptr, 0, c.text, &v), 0) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  EXPECT_NE(VXOStringToLinParam(nullptr, nullptr, 0, "dB", &v), 0);

  // The size includes the closing zero, so 4 keeps three letters. Mode 1 keeps the end of a text
  // that is too long, "def", while modes 0 and 2 keep its start, "abc". With a size of 1 only the
  // zero fits.
  const struct {
    int mode;
    int size;
    const char* want;
  } copies[] = {{0, 4, "abc"}, {2, 4, "abc"}, {3, 10, "abcdef"}, {1, 4, "def"}, {1, 10, "abcdef"}, {1, 1, ""}};
  for (const auto& c : copies) {
    VXOSmartSafe_strcpy(buf, "abcdef", c.size, c.mode);
    EXPECT_STREQ(buf, c.want) << c.mode << " " << c.size;
  }
}

}  // namespace
