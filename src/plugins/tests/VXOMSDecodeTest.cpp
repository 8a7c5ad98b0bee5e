/*
 * Checks the mid/side and 2x2 matrix plug-ins by comparing, bit for bit, the coefficients a
 * simulated DSP receives with expected floats. In the processor a parameter change computes a
 * matrix, writes a trace of it to stderr and sends one packet; the tests capture stderr to count
 * those computations. A fixture template holds the helpers for a box host and a card host, which
 * read different DSPs. Other tests compare with matrices built by numpy, restore snapshots of
 * older layouts, and check the type tables without a host.
 */
#include "plugins/VXOMSDecode.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/tests/PlugInHostFixture.h"
#include "plugins/tests/PythonCheck.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;

using test::Bits;

// Processor records.
enum { kEnable = 0, kMidInvert, kSideInvert, kMode, kWidth, kRotation, kBypass };

// Builds the packet for parameter 0: the coefficients row by row, a row being an output and a
// column an input. They are raw float bits, so 0.0 and -0.0 count as different.
Words Matrix(float m00, float m01, float m10, float m11) { return {0, Bits(m00), Bits(m01), Bits(m10), Bits(m11)}; }

// The trace a computation writes for a matrix.
std::string Trace(double m00, double m01, double m10, double m11) {
  // The text has to match the plug-in's own format exactly, because some tests compare the whole
  // trace; %f prints six decimals.
  char text[128];
  std::snprintf(text, sizeof text, "***********\na1=%f a2=%f\nb1=%f b2=%f\n", m00, m01, m10, m11);
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches would count too. The
  // star line ends in a newline, which keeps it from matching itself twice.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The base depends on the template parameter, so its members need "this->" here; the two concrete
// fixtures below can name them directly.
template <class Host>
class MatrixOn : public test::PlugInHostFixture<Host> {
 protected:
  VXOPlugInType* Processor() { return blocks->QueryNthPlugInType(0); }
  VXOPlugInType* TwoByTwo() { return blocks->QueryNthPlugInType(1); }
  VXOPlugInType* Decoder() { return blocks->QueryNthPlugInType(2); }
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) {
    // The card and the box have separate DSPs, and reading the wrong one would find no packets for
    // the instance.
    return test::PacketsOf(onCard ? this->box->CardDSP() : this->box->MainDSP(1), p);
  }
  Words Last(VXOPlugIn* p) {
    const std::vector<DSPParameterPacket> sent = Packets(p);
    // An instance without packets gives an empty list, so the comparison fails cleanly instead of
    // reading the back of an empty vector.
    return sent.empty() ? Words{} : sent.back().words;
  }
  // Places a type, and what the computations wrote meanwhile.
  VXOPlugIn* PlaceTraced(VXOPlugInType* type, std::string* trace) {
    // GoogleTest allows one stderr capture at a time, so this must not be called while a test has
    // its own capture open.
    testing::internal::CaptureStderr();
    VXOPlugIn* p = this->Place(type);
    *trace = testing::internal::GetCapturedStderr();
    return p;
  }

  std::unique_ptr<VXOPlugInTypeGroup> blocks{VXOMSDecodeFactory(&this->env)};
  bool onCard = false;
};

class Matrix065 : public MatrixOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    MatrixOn::SetUp();
    StartHost("TRV-8:1", 1);
  }
};

class Matrix36x : public MatrixOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    MatrixOn::SetUp();
    // Set before any test body runs, so that Packets looks at the card's DSP from the first
    // placement on.
    onCard = true;
    StartHost("TRV-8:1:card=1", 0);
  }
};

TEST_F(Matrix065, TheProcessorsMatrixFollowsItsParametersAndTracesEveryComputation) {
  std::string trace;
  VXOPlugIn* p = PlaceTraced(Processor(), &trace);
  // "Enable" is off: no inversion leaves the identity.
  ASSERT_EQ(Packets(p).size(), 1u);
  EXPECT_EQ(Last(p), Matrix(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(trace, Trace(1, 0, 0, 1));

  struct Step {
    int32_t record;
    double value;
    Words matrix;
  };
  // The steps build on each other, so their order matters. Inverting mid negates the first column.
  // A rotation of 90 degrees multiplies the decode matrix from the right by [0 -1; 1 0], giving
  // 0.5, -0.5, -0.5, -0.5. Mode 4 applies the decode matrix twice, and its square is 0.5 on the
  // diagonal.
  const Step steps[] = {
      {kEnable, 1.0, Matrix(0.5f, 0.5f, 0.5f, -0.5f)},
      {kMidInvert, 1.0, Matrix(-0.5f, 0.5f, -0.5f, -0.5f)},
      {kMidInvert, 0.0, Matrix(0.5f, 0.5f, 0.5f, -0.5f)},
      {kRotation, 90.0, Matrix(0.5f, -0.5f, -0.5f, -0.5f)},
      {kRotation, 0.0, Matrix(0.5f, 0.5f, 0.5f, -0.5f)},
      {kMode, 4.0, Matrix(0.5f, 0.0f, 0.0f, 0.5f)},
      {kMode, 0.0, Matrix(0.5f, 0.5f, 0.5f, -0.5f)},
      {kWidth, 0.0, Matrix(1.0f, 0.0f, 1.0f, -0.0f)},  // Left = Right = Mid
      {kBypass, 1.0, Matrix(1.0f, 0.0f, 0.0f, 1.0f)},
      {kBypass, 0.0, Matrix(1.0f, 0.0f, 1.0f, -0.0f)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "record " << s.record << " = " << s.value);
    const size_t before = Packets(p).size();
    testing::internal::CaptureStderr();
    p->SetParameter(s.record, s.value);
    trace = testing::internal::GetCapturedStderr();
    // An assertion rather than an expectation: if a step sent no packet, Last would return the
    // previous step's matrix.
    ASSERT_EQ(Packets(p).size(), before + 1);
    EXPECT_EQ(Last(p), s.matrix);
    // A single star line means the matrix was computed once for the change, not once per stage on
    // the way to the DSP.
    EXPECT_EQ(Count(trace, "***********\n"), 1u);
    EXPECT_NE(trace.find("\na1="), std::string::npos);
  }
  // Bypassed, the computation itself gives the identity.
  testing::internal::CaptureStderr();
  p->SetMasterBypass(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Trace(1, 0, 0, 1));

  // One batch, one packet; a new rate sends the matrix again.
  const int32_t records[2] = {kWidth, kMode};
  const double values[2] = {1.0, 1.0};
  // Bypass goes off before the count is taken, so its own packet is left out and the batch below
  // does not just send the identity.
  p->SetMasterBypass(false);
  const size_t before = Packets(p).size();
  p->SetParameters(2, records, values);
  host->SetSampleRate(48000.0);
  // One packet is for the batch of two parameters and one for the rate. Width 1 gives a gain of
  // 0.5, and mode 1 scales it by the square root of 2 to 0.7071.
  ASSERT_EQ(Packets(p).size(), before + 2);
  EXPECT_EQ(Last(p), Matrix(0.70710677f, 0.70710677f, 0.70710677f, -0.70710677f));

  p->ConnectNthInputTo(1, 3);
  p->ConnectNthOutputTo(0, 4);
  const std::vector<DSPParameterPacket> sent = Packets(p);
  // Routing packets start with 1 for an input or 2 for an output, followed by the pin and the
  // channel.
  EXPECT_EQ(sent[sent.size() - 2].words, (Words{1, 1, 3}));
  EXPECT_EQ(sent.back().words, (Words{2, 0, 4}));
}

TEST_F(Matrix065, TheDecoderDecodesAndTheTwoByTwoTakesItsCrosspointsByRecord) {
  std::string trace;
  VXOPlugIn* decoder = PlaceTraced(Decoder(), &trace);
  // The decoder has no "Enable" record, so it decodes from placement on, where the processor
  // starts with the identity.
  EXPECT_EQ(Last(decoder), Matrix(0.5f, 0.5f, 0.5f, -0.5f));  // its mid/side stays on
  EXPECT_EQ(trace, Trace(0.5, 0.5, 0.5, -0.5));
  decoder->SetMasterBypass(true);
  EXPECT_EQ(Last(decoder), Matrix(1.0f, 0.0f, 0.0f, 1.0f));

  VXOPlugIn* matrix = PlaceTraced(TwoByTwo(), &trace);
  ASSERT_EQ(Packets(matrix).size(), 1u);
  // The crosspoints start at 1, so both inputs reach both outputs until a record is changed.
  EXPECT_EQ(Last(matrix), Matrix(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(trace, "");  // set, never computed
  matrix->SetParameter(1, -1.0);  // "2->1"
  // Records follow the packet's order: record 1 is the first row's second column, input 2 into
  // output 1.
  EXPECT_EQ(Last(matrix), Matrix(1.0f, -1.0f, 1.0f, 1.0f));
  matrix->SetParameter(2, 0.25);  // "1->2"
  EXPECT_EQ(Last(matrix), Matrix(1.0f, -1.0f, 0.25f, 1.0f));
  matrix->SetMasterBypass(true);
  EXPECT_EQ(Last(matrix), Matrix(1.0f, 0.0f, 0.0f, 1.0f));
  matrix->SetMasterBypass(false);
  // Bypass only replaces what is sent; the crosspoints keep their values and come back unchanged.
  EXPECT_EQ(Last(matrix), Matrix(1.0f, -1.0f, 0.25f, 1.0f));
}

TEST_F(Matrix36x, OnTheCardTheSameMatrixAndRouting) {
  VXOPlugIn* matrix = Place(TwoByTwo());
  matrix->SetParameter(3, 0.5);
  matrix->ConnectNthInputTo(0, 2);
  const std::vector<DSPParameterPacket> sent = Packets(matrix);
  // One packet each for the placement, the crosspoint and the connection.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].words, Matrix(1.0f, 1.0f, 1.0f, 0.5f));
  EXPECT_EQ(sent[2].words, (Words{1, 0, 2}));
}

// The Part's matrices built with numpy: D.R to decode, R.E to encode,
// D.R.D for LR->MS->LR, rounded to single precision.
TEST_F(Matrix065, ModesWidthsAndRotationsEqualTheMatricesNumpyBuilds) {
  // The inputs of one comparison. The same row feeds the Python program and the plug-in, so the
  // two cannot drift apart.
  struct Case {
    int mode;
    double width, rotation;
    int enable, midInvert, sideInvert;
  };
  // Covers all five modes, both signs of rotation, and rows with "Enable" off, where the width
  // must have no effect because only the inversion signs remain.
  const Case cases[] = {
      {0, 1.0, 0.0, 1, 0, 0},    {0, 0.35, 30.0, 1, 0, 1},  {1, 0.8, -45.0, 1, 1, 0},  {1, 1.0, 180.0, 1, 0, 0},
      {2, 0.6, 12.5, 1, 0, 0},   {2, 1.0, -90.0, 1, 1, 1},  {3, 0.25, 60.0, 1, 0, 0},  {3, 1.0, 0.0, 0, 1, 0},
      {4, 1.0, 0.0, 1, 0, 0},    {4, 0.5, 33.3, 1, 0, 1},   {4, 0.9, -120.0, 0, 0, 1}, {0, 0.0, 170.0, 0, 1, 1},
  };
  // Width w gives side a gain h = w/2 and mid 1 - h: 0.35 becomes 0.175 and 0.825. The constant
  // power modes scale by the square root of 2, and an encoder's mid row uses a fixed 0.5 or 0.7071
  // whatever the width.
  std::string program =
      "import numpy as np\n"
      "def m(mode, w, rot, en, mi, si):\n"
      "    h = w / 2; a = 1 - h; sM = -1.0 if mi else 1.0; sS = -1.0 if si else 1.0\n"
      "    r = rot * np.arccos(-1.0) / 180\n"
      "    R = np.array([[np.cos(r), -np.sin(r)], [np.sin(r), np.cos(r)]])\n"
      "    p = mode in (1, 3)\n"
      "    k = 0.7071067811865476 if p else 0.5\n"
      "    s = h * 1.4142135623730951 if p else h\n"
      "    a2 = a * 1.4142135623730951 if p else a\n"
      "    if en:\n"
      "        D = np.array([[a2 * sM, s * sS], [a2 * sM, -s * sS]])\n"
      "        E = np.array([[k * sM, k * sS], [s * sM, -s * sS]])\n"
      "    else:\n"
      "        D = E = np.array([[sM, 0.0], [0.0, sS]])\n"
      "    return D @ R if mode < 2 else R @ E if mode < 4 else D @ R @ D\n"
      "for c in [";
  for (const Case& c : cases) {
    char row[128];
    // 17 significant digits carry a double through text without loss, so Python starts from the
    // same values as the plug-in.
    std::snprintf(row, sizeof row, "(%d, %.17g, %.17g, %d, %d, %d), ", c.mode, c.width, c.rotation, c.enable,
                  c.midInvert, c.sideInvert);
    program += row;
  }
  // The products are formed in double precision and rounded to single only here. Each case prints
  // one line of four hexadecimal words, so the result is compared by its bits.
  program +=
      "]:\n"
      "    print(' '.join('%08x' % v for v in np.float32(m(*c).flatten()).view(np.uint32)))\n";
  int status = 0;
  const std::vector<Words> expected = test::HexLines(test::RunPython(program, &status));
  // A failed run stops the test here, and the size check below guards the indexing of the expected
  // rows in the loop.
  ASSERT_EQ(status, 0) << "numpy is needed (scripts/deps.sh)";
  ASSERT_EQ(expected.size(), std::size(cases));

  VXOPlugIn* p = Place(Processor());
  // Started after the placement, whose own computation would otherwise add one to the count
  // checked at the end.
  testing::internal::CaptureStderr();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // All six records are set for each case, so nothing carries over from the case before. The
    // values must stay in the same order as the records.
    const int32_t records[6] = {kMode, kWidth, kRotation, kEnable, kMidInvert, kSideInvert};
    const double values[6] = {double(c.mode), c.width, c.rotation, double(c.enable), double(c.midInvert),
                              double(c.sideInvert)};
    p->SetParameters(6, records, values);
    // The packet's leading parameter number is not part of Python's output and is put in front of
    // the four coefficients.
    Words want = {0};
    want.insert(want.end(), expected[i].begin(), expected[i].end());
    EXPECT_EQ(Last(p), want) << "case " << i;
  }
  // One computation per case shows that a batch of six parameters is computed once, at its end.
  EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), "***********\n"), std::size(cases));
}

// A snapshot block of the processor's family in this computer's order.
VXOPlugInSnapshot* Snapshot(OSType signature, int16_t version, const std::vector<double>& values) {
  // The caller owns the block and has to hand it to Destroy after use.
  VXOPlugInSnapshot* s = VXOPlugInSnapshot::Create(int32_t(values.size()));
  s->SetByteOrder(VXOQueryLocalEndianness());
  s->SetVersion(version);
  s->SetTypeSignature(signature);
  s->SetManufacturerSignature('QVZ ');
  s->SetValueCount(uint32_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) s->SetValue(uint32_t(i), values[i]);
  return s;
}

TEST_F(Matrix065, OldSnapshotsAreConvertedAndShortOnesReadNothingPastTheirValues) {
  VXOPlugIn* p = Place(Processor());
  // Builds, applies and destroys a snapshot, and returns the result so that each call can check
  // it.
  auto restore = [&](OSType signature, int16_t version, const std::vector<double>& values) {
    VXOPlugInSnapshot* s = Snapshot(signature, version, values);
    const int32_t result = p->SetParametersFromSnapshot(s);
    VXOPlugInSnapshot::Destroy(s);
    return result;
  };
  auto value = [&](int32_t record) { return p->QueryNthParameterValue(record); };
  // Keeps the traces of this test out of the log until the capture is closed further down, where
  // the text is discarded.
  testing::internal::CaptureStderr();

  // Version 0, nine values: "Enable" from 3, the inversions from 6 and 7,
  // "Width" from 4, "Rotation" from 5, the bypass from 8, "Mode" none.
  p->SetParameter(kMode, 3.0);
  size_t before = Packets(p).size();
  ASSERT_EQ(restore('mMSd', 0, {9, 9, 9, 1, 0.5, 45, 1, 0, 1}), kVXONoError);
  EXPECT_EQ(Packets(p).size(), before + 1);  // one batch
  EXPECT_DOUBLE_EQ(value(kEnable), 1.0);
  EXPECT_DOUBLE_EQ(value(kBypass), 1.0);
  EXPECT_DOUBLE_EQ(value(kMode), 0.0);
  EXPECT_DOUBLE_EQ(value(kMidInvert), 1.0);
  EXPECT_DOUBLE_EQ(value(kSideInvert), 0.0);
  EXPECT_DOUBLE_EQ(value(kWidth), 0.5);
  EXPECT_DOUBLE_EQ(value(kRotation), 45.0);
  EXPECT_EQ(Last(p), Matrix(1.0f, 0.0f, 0.0f, 1.0f));

  // Version 0 with four values: positions 4 to 8 are missing and count as none.
  ASSERT_EQ(restore('mMSd', 0, {9, 9, 9, 1}), kVXONoError);
  EXPECT_DOUBLE_EQ(value(kEnable), 1.0);
  EXPECT_DOUBLE_EQ(value(kWidth), 0.0);
  EXPECT_DOUBLE_EQ(value(kRotation), 0.0);
  EXPECT_DOUBLE_EQ(value(kBypass), 0.0);

  // Version 1 with five values leaves "Rotation" and the bypass alone.
  p->SetParameter(kRotation, 30.0);
  p->SetMasterBypass(true);
  // Version 1 uses the record order as it is, and a missing value keeps the current setting,
  // unlike version 0, where it counts as 0.
  ASSERT_EQ(restore('mMSd', 1, {0, 1, 1, 2, 0.25}), kVXONoError);
  EXPECT_DOUBLE_EQ(value(kEnable), 0.0);
  EXPECT_DOUBLE_EQ(value(kSideInvert), 1.0);
  EXPECT_DOUBLE_EQ(value(kMode), 2.0);
  EXPECT_DOUBLE_EQ(value(kWidth), 0.25);
  EXPECT_DOUBLE_EQ(value(kRotation), 30.0);
  EXPECT_DOUBLE_EQ(value(kBypass), 1.0);

  // Another version, type or order sets nothing.
  before = Packets(p).size();
  EXPECT_EQ(restore('mMSd', 2, {1, 1, 1, 1, 1, 1, 1}), kVXOSnapshotNotApplicable);
  EXPECT_EQ(restore('m22m', 0, {1, 1, 1, 1, 1}), kVXOSnapshotNotApplicable);
  // A refused snapshot must not send a packet either, not even one that repeats the current
  // matrix.
  EXPECT_EQ(Packets(p).size(), before);
  EXPECT_DOUBLE_EQ(value(kMode), 2.0);

  // The decoder maps its four the same way: 3, 6, 7, none.
  VXOPlugIn* decoder = Place(Decoder());
  decoder->SetMasterBypass(true);
  // Positions 4 and 7 hold different numbers, so the 0.3 read back from record 2 identifies its
  // source. Bypass was switched on before and position 8 holds 1, yet record 3 ends at 0 because
  // no position feeds it.
  VXOPlugInSnapshot* s = Snapshot('MSdc', 0, {0, 0, 0, 1, 0.7, 0, 1, 0.3, 1});
  ASSERT_EQ(decoder->SetParametersFromSnapshot(s), kVXONoError);
  VXOPlugInSnapshot::Destroy(s);
  testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(decoder->QueryNthParameterValue(0), 1.0);
  EXPECT_DOUBLE_EQ(decoder->QueryNthParameterValue(1), 1.0);
  EXPECT_DOUBLE_EQ(decoder->QueryNthParameterValue(2), 0.3);
  EXPECT_DOUBLE_EQ(decoder->QueryNthParameterValue(3), 0.0);

  // The 2x2 matrix restores version 0 the standard way.
  VXOPlugIn* matrix = Place(TwoByTwo());
  EXPECT_EQ(matrix->QuerySnapshotVersionNumber(), 0);
  // Five values in record order: the four crosspoints as the packet lists them, then the bypass.
  s = Snapshot('m22m', 0, {0.5, -0.5, 0.25, -0.25, 0});
  ASSERT_EQ(matrix->SetParametersFromSnapshot(s), kVXONoError);
  VXOPlugInSnapshot::Destroy(s);
  EXPECT_EQ(Last(matrix), Matrix(0.5f, -0.5f, 0.25f, -0.25f));
}

TEST(VXOMSDecodeTypes, NamesPinsTablesAndColumns) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOMSDecodeFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 3);
  EXPECT_EQ(group->QueryNthPlugInSignature(1), OSType('m22m'));
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('MSdc'), 2);
  EXPECT_EQ(group->QueryNthPlugInType(3), nullptr);

  // What one type must report; the first input and the second output stand for the pins.
  struct Row {
    const char* name;
    const char* complete;
    const char* description;
    int32_t parameters;
    VXOPlugInIOType in0, out1;
    UInt32 categories;
    int32_t columns;
  };
  const Row rows[] = {
      {"VXO M/S", "VXO M/S Processor", "Mid/Side Processor", 7, 13, kVXOIORight, (1u << 19) | (1u << 20), 0},
      {"VXO 2x2", "VXO 2x2 Static Matrix", "2x2 Static Matrix Mixer", 5, kVXOIOMono, kVXOIOMono,
       (1u << 12) | (1u << 20), 2},
      {"M/S Decoder", "VXO M/S Decoder", "Mid/Side Decoder", 4, 13, kVXOIORight, (1u << 19) | (1u << 20), 2},
  };
  char text[64];
  for (int32_t n = 0; n < 3; ++n) {
    const Row& row = rows[n];
    SCOPED_TRACE(row.name);
    VXOPlugInType* type = group->QueryNthPlugInType(n);
    EXPECT_STREQ(type->QueryPlugInName(text, sizeof text), row.name);
    EXPECT_STREQ(type->QueryPlugInNameForSlot(text, sizeof text), row.name);
    EXPECT_STREQ(type->QueryPlugInPrefsName(text, sizeof text), row.name);
    EXPECT_STREQ(type->QueryPlugInCompleteName(text, sizeof text), row.complete);
    EXPECT_STREQ(type->QueryPlugInDescription(text, sizeof text), row.description);
    EXPECT_EQ(type->GetNumberOfParameters(), row.parameters);
    EXPECT_EQ(type->GetNumberOfInputs(), 2);
    EXPECT_EQ(type->GetNumberOfOutputs(), 2);
    EXPECT_EQ(type->GetNthInputType(0), row.in0);
    EXPECT_EQ(type->GetNthOutputType(1), row.out1);
    EXPECT_EQ(type->QueryCategories(), row.categories);
    EXPECT_EQ(type->QueryNumberOfMeters(), 4);
    EXPECT_EQ(type->QueryNthMeterNickname(3), OSType('rout'));
    // The bypass is the last record of each type, so its index is one less than the parameter
    // count.
    EXPECT_EQ(type->QueryNthParameterFromNickname('mbyp'), row.parameters - 1);
    // The column count belongs to a plug-in and not to its type, so an unplaced one is made and
    // deleted at once.
    VXOPlugIn* p = type->CreateUninstantiatedPlugIn();
    EXPECT_EQ(p->QueryGenericParamColumns(), row.columns);
    p->Delete();
  }
  VXOPlugInType* processor = group->QueryNthPlugInType(0);
  EXPECT_STREQ(processor->GetNthInputLabel(1), "Side");
  EXPECT_STREQ(processor->QueryNthParameterUnits(5, text, sizeof text), "\xA1");
  const char* const modes[] = {"Decode (Constant Amplitude)", "Decode (Constant Power)",
                               "Encode (Constant Amplitude)", "Encode (Constant Power)", "LR->MS->LR", "", ""};
  // The value is truncated to pick a name: 1.9 gives mode 1 and 3.5 gives mode 3. Values outside 0
  // to 4 give an empty string.
  const double values[] = {0.0, 1.9, 2.0, 3.5, 4.0, 5.0, -1.0};
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_STREQ(processor->QueryNthParameterValueString(3, values[i], text, sizeof text), modes[i]) << values[i];
  // A buffer of 7 has room for six characters and the terminator, so the name is cut after
  // "Decode".
  VXOMSModeParamToString(processor, nullptr, 3, 0.0, text, 7);
  EXPECT_STREQ(text, "Decode");

  VXOPlugInType* decoder = group->QueryNthPlugInType(2);
  EXPECT_EQ(decoder->QueryNthParameterNickname(0), OSType('minv'));
  EXPECT_EQ(decoder->QueryNthParameterNickname(2), OSType('wdth'));
  VXOPlugInType* matrix = group->QueryNthPlugInType(1);
  // Names count inputs and outputs from 1 and read input to output, so "2->1" is the coefficient
  // in the first row, second column.
  EXPECT_STREQ(matrix->QueryNthParameterName(1, text, sizeof text), "2->1");
  EXPECT_EQ(matrix->QueryNthParameterNickname(2), OSType('cp01'));
  EXPECT_DOUBLE_EQ(matrix->QueryNthParameterMinValue(3), -1.0);
}

}  // namespace
