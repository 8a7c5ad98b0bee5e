// The per-box-type tables as the system model applies them to the boxes
// it finds: emulated boxes of every type, with and without the 7k card,
// on the simulated bus; and the rows a box type outside the tables and the
// stand-by data take.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXVXOConsoleBoxTables.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXBitVector.h"
#include "model/KDXVXOBackingData.h"
#include "sim/box/BoxMemory.h"

namespace {

using List = std::vector<std::unique_ptr<KDXPortPathTuple>>;

// One path as the tables make it; -99 skips a field.
struct PathCheck {
  char list;  // 'b' mix bus, 'i' input, 'o' output, 'p' processing
  size_t index;
  const char* name;
  // type, port, channel and analog are compared with fAudioPathType, fNumber, fMatrixPosition and
  // fControlIndex, and link with both fLink and fFactoryLink. A -1 here is an expected value like
  // any other: analog -1 requires fControlIndex to be -1, while -99 leaves the field unchecked.
  SInt32 type, port, channel, analog, link, extra;  // extra: graph source or monitor class
};

// One emulated box and what the tables must give it. The rows are brace-initialised by position,
// so a field added or moved here shifts the columns of every row in Rows().
struct BoxRow {
  const char* label;
  const char* spec;  // one box of the machine
  SInt32 type;
  size_t busses, inputs, outputs, processing;
  // Both describe the bits of a mix's bitmap: bits 0 up to analogChannels - 1 are set in every
  // mix, and the mix's own pair is counted from bit hardwareInputs. That number need not be the
  // index of "DAW 1": the TRV-8 row has 16 here and "DAW 1" at input 18.
  SInt32 analogChannels, hardwareInputs;
  SInt32 controls, headphoneChannel, patchbayWidth, mixes;
  bool headphone;
  std::vector<SInt32> routing;  // the first patchbay routes
  std::vector<PathCheck> paths;
};

// Returns a reference into the state, so nothing is copied and the result lives only as long as
// the state's own list. Any letter other than b, i and o ends in processingTuples, so a mistyped
// letter in a row is not reported as such.
const List& ListOf(const KDXVXOBackingDataState& s, char which) {
  switch (which) {
    case 'b':
      return s.mixBusTuples;
    case 'i':
      return s.inputTuples;
    case 'o':
      return s.outputTuples;
    default:
      return s.processingTuples;
  }
}

// A null string and one without storage both read as empty, so a path that was given no name fails
// the comparison with a message instead of crashing the test.
std::string Name(const KDXString* s) { return s && s->GetStorage() ? s->GetStorage() : ""; }

// Compares one path with its expected fields. A fresh box has not been renamed, so the user name
// must equal the hardware name, and the identifier and path setting are the same for each path
// checked.
void CheckPath(const KDXVXOBackingDataState& s, const PathCheck& c, const char* label) {
  SCOPED_TRACE(std::string(label) + " " + c.list + std::to_string(c.index));
  const List& list = ListOf(s, c.list);
  // Guards the indexing below. The assertion leaves CheckPath only, so the caller goes on with its
  // next path.
  ASSERT_LT(c.index, list.size());
  const KDXPortPathTuple& t = *list[c.index];
  EXPECT_EQ(Name(t.fHardwareName), c.name);
  EXPECT_EQ(Name(t.fUserName), c.name);
  EXPECT_EQ(t.fIdentifier, 0);
  EXPECT_EQ(t.fPathSetting, 1);
  if (c.type != -99) {
    EXPECT_EQ(t.fAudioPathType, c.type);
  }
  if (c.port != -99) {
    EXPECT_EQ(t.fNumber, c.port);
  }
  if (c.channel != -99) {
    EXPECT_EQ(t.fMatrixPosition, c.channel);
  }
  if (c.analog != -99) {
    EXPECT_EQ(t.fControlIndex, c.analog);
  }
  if (c.link != -99) {
    EXPECT_EQ(t.fLink, c.link);
    // The factory link is held to the same value as the current one, because nothing has changed
    // the links since the tables were applied.
    EXPECT_EQ(t.fFactoryLink, c.link);
  }
  if (c.extra != -99) {
    // The last column has two meanings. For an output such as "Cans L" the 3 is the monitor class;
    // for an input such as "Analog 1" the 18 is the card graph source.
    EXPECT_EQ(c.list == 'o' ? t.fMonitorPathType : t.fCardGraphSource, c.extra);
  }
}

// Must stay equal to the -99 tested in CheckPath, and must be a number that no checked field can
// properly hold.
constexpr SInt32 X = -99;

// Each list gives routes 0 to 19. CheckRow compares as many routes as the list has entries, so the
// zeros that end kDKTRouting are expected values and not padding.
const std::vector<SInt32> kDefaultRouting = {34, 35, 36, 37, 38, 39, 40, 41, 44, 45, 46, 47, 48, 49, 50, 51, 42, 43, 0, 1};
const std::vector<SInt32> kTRVRouting = {10, 11, 12, 13, 14, 15, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const std::vector<SInt32> kDKTRouting = {34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Built once and shared by reference. The order matters: the test joins the specs in this order
// and then pairs row i with box i of the machine. Each spec carries its own serial number, 1 to
// 11, so that every box can be found by its unique ID.
const std::vector<BoxRow>& Rows() {
  static const std::vector<BoxRow> rows = {
      {"4774", "4774:1", 0, 16, 36, 20, 0, 8, 18, 8, 8, 20, 8, true, kDefaultRouting,
       {{'b', 0, "Mix 1", 5, 0, 0, X, 1, X},
        {'b', 15, "Mix 16", 5, 15, 15, X, 1, X},
        {'i', 0, "Analog 1", 0, 0, 16, 0, 0, 18},
        {'i', 7, "Analog 8", 0, 7, 23, 7, 0, 25},
        {'i', 8, "Digital L", 2, 8, 24, -1, 1, 34},
        {'i', 9, "Digital R", 2, 9, 25, -1, 1, 35},
        {'i', 10, "ADAT 1", 1, 10, 26, -1, 0, 26},
        {'i', 18, "DAW 1", 3, 18, 34, -1, 1, 0},
        {'i', 35, "DAW 18", 3, 35, 51, -1, 1, 17},
        {'o', 0, "Analog 1", 0, 0, 0, -1, 0, -1},
        {'o', 8, "ADAT 1", 1, 8, 8, -1, 0, -1},
        {'o', 16, "Digital L", 2, 16, 16, -1, 1, -1},
        {'o', 18, "Cans L", 4, 18, 18, -1, 0, 3},
        {'o', 19, "Cans R", 4, 19, 19, -1, 0, 3}}},
      {"4774 with card", "4774:2:card=1", 0, 16, 36, 20, 0, 8, 18, 8, 8, 20, 8, true, kDefaultRouting,
       {{'i', 8, "ADAT 1", 1, 8, 24, -1, 0, 26},
        {'i', 15, "ADAT 8", 1, 15, 31, -1, 0, 33},
        {'i', 16, "Digital L", 2, 16, 32, -1, 1, 34},
        {'i', 18, "DAW 1", 3, 18, 34, -1, 1, 0},
        {'o', 7, "Analog 8", 0, 7, 7, -1, 0, -1},
        {'o', 8, "Cans L", 4, 8, 8, -1, 0, -1},
        {'o', 10, "ADAT 1", 1, 10, 10, -1, 0, -1},
        {'o', 18, "Digital L", 2, 18, 18, -1, 1, 3}}},
      {"4774+Kerno", "4774+Kerno:3", 1, 16, 36, 20, 8, 8, 18, 8, 8, 20, 8, true, kDefaultRouting,
       {{'p', 0, "Process 1", 8, 0, X, X, X, X}, {'p', 7, "Process 8", 8, 7, X, X, X, X}}},
      {"TRV2", "TRV2:4", 2, 6, 10, 14, 0, 2, 4, 0, 0, 14, 6, false, kTRVRouting,
       {{'b', 5, "Mix 6", 5, 5, 5, X, 1, X},
        {'i', 0, "Analog 1", 11, 0, 16, -1, 0, 18},
        {'i', 1, "Analog 2", 11, 1, 17, -1, 0, 19},
        {'i', 2, "Digital L", 2, 2, 18, -1, 1, 20},
        {'i', 3, "Digital R", 2, 3, 19, -1, 1, 21},
        {'i', 4, "DAW 1", 3, 6, 22, -1, 1, 0},
        {'i', 9, "DAW 6", 3, 11, 27, -1, 1, 5},
        {'o', 0, "Analog 1", 11, 0, 0, -1, 0, -1},
        {'o', 2, "Monitor L", 4, 2, 2, -1, 0, -1},
        {'o', 4, "Digital L", 2, 4, 4, -1, 1, -1},
        {'o', 6, "FW Return 01", 3, 6, 6, -1, 1, -1},
        {'o', 13, "FW Return 08", 3, 13, 13, -1, 1, -1}}},
      {"TRV2 with card", "TRV2:5:card=1", 2, 6, 36, 18, 0, 2, 4, 0, 0, 14, 6, false, kTRVRouting,
       {{'i', 4, "nc", 12, 6, 22, -1, 0, 22},
        {'i', 8, "ADAT 1", 1, 10, 26, -1, 0, 26},
        {'i', 16, "nc", 12, 18, 34, -1, 0, 34},
        {'i', 18, "DAW 1", 3, 20, 36, -1, 1, 0},
        {'i', 35, "DAW 18", 3, 37, 53, -1, 1, 17},
        {'o', 6, "nc", 13, 6, 6, -1, 0, -1},
        {'o', 10, "ADAT 1", 1, 10, 10, -1, 0, -1},
        {'o', 17, "ADAT 8", 1, 17, 17, -1, 0, -1}}},
      {"TRV2+Kerno", "TRV2+Kerno:6", 3, 6, 10, 14, 8, 2, 4, 0, 0, 14, 6, false, kTRVRouting,
       {{'p', 0, "Process 1", 8, 0, X, X, X, X}}},
      {"DKT560", "DKT560:7", 4, 16, 36, 18, 0, 0, 10, 0, 0, 10, 8, false, kDKTRouting,
       {{'i', 0, "Digital 1", 2, 0, 16, -1, 1, 18},
        {'i', 8, "N/C", 13, 8, 24, -1, 0, 34},
        {'i', 10, "Digital 1 Mult", 2, 10, 26, -1, 1, 26},
        {'i', 18, "DAW 1", 3, 18, 34, -1, 1, 0},
        {'o', 0, "Digital 1", 2, 0, 0, -1, 1, -1},
        {'o', 8, "N/C", 2, 8, 8, -1, 1, -1},
        {'o', 17, "N/C", 2, 17, 17, -1, 1, -1}}},
      {"Kestrel 613", "Kestrel 613:8", 5, 16, 36, 18, 8, 0, 10, 0, 0, 10, 8, false, kDKTRouting,
       {{'i', 9, "N/C", 13, 9, 25, -1, 0, 35},
        {'i', 10, "Digital 1 Mult", 2, 18, 34, -1, 1, 26},
        {'i', 35, "DAW 18", 3, 43, 59, -1, 1, 17}}},
      {"TRV-8", "TRV-8:9", 8, 16, 36, 18, 8, 8, 16, 8, 8, 20, 8, true, kDefaultRouting,
       {{'i', 8, "Digital 1", 2, 8, 24, -1, 1, 26},
        {'i', 16, "SMPTE", 12, 16, 32, -1, 0, 34},
        {'i', 17, "Empty", 12, 17, 33, -1, 0, 35},
        {'i', 18, "DAW 1", 3, 18, 34, -1, 1, 0},
        {'o', 0, "Analog 1", 0, 0, 0, 0, 0, 2},
        {'o', 7, "Analog 8", 0, 7, 7, 7, 0, 2},
        {'o', 8, "Cans L", 4, 8, 8, 8, 0, 3},
        {'o', 9, "Cans R", 4, 9, 9, 9, 0, 3},
        {'o', 10, "Digital 1", 2, 10, 10, -1, 1, -1}}},
      // The card changes nothing on a TRV-8.
      {"TRV-8 with card", "TRV-8:10:card=1", 8, 16, 36, 18, 8, 8, 16, 8, 8, 20, 8, true, kDefaultRouting,
       {{'i', 16, "SMPTE", 12, 16, 32, -1, 0, 34}, {'o', 8, "Cans L", 4, 8, 8, 8, 0, 3}}},
      {"Unknown1", "Unknown1:11", 6, 16, 36, 20, 0, 8, 18, 0, 0, 0, 0, false, kDefaultRouting,
       // Outside the 4774 class, analog outputs and cans are counted.
       {{'i', 8, "Digital L", 2, 8, 24, -1, 1, 34},
        {'o', 7, "Analog 8", 0, 7, 7, 7, 0, -1},
        {'o', 18, "Cans L", 4, 18, 18, 8, 0, 3}}},
  };
  return rows;
}

// Compares a configured box with its row: list sizes, chosen paths, mix bitmaps, patchbay routes
// and control settings. Most checks are expectations, so one run shows all the differences of a
// box.
void CheckRow(const BoxRow& r, KDXVXOBackingData& unit) {
  SCOPED_TRACE(r.label);
  const KDXVXOBackingDataState& s = unit.QueryState();
  EXPECT_EQ(unit.QueryBoxType(), r.type);
  EXPECT_EQ(s.mixBusTuples.size(), r.busses);
  EXPECT_EQ(s.inputTuples.size(), r.inputs);
  EXPECT_EQ(s.outputTuples.size(), r.outputs);
  EXPECT_EQ(s.processingTuples.size(), r.processing);
  for (const PathCheck& c : r.paths) CheckPath(s, c, r.label);
  // Every mix is fed by the analog inputs and its own pair of DAW returns.
  ASSERT_EQ(s.mixBitmaps.size(), r.busses);
  // Fatal, like the check before it, because the loop indexes both bitmap lists by mix number.
  ASSERT_EQ(s.factoryMixBitmaps.size(), r.busses);
  for (size_t m = 0; m < r.busses; ++m) {
    // Clearing the lowest bit of the mix number gives both mixes of a pair the same two bits. For
    // the 4774, mix 5 expects bits 0 to 7 and then 18 + 4 = 22 and 23, exactly as mix 4 does.
    std::set<UInt32> expected;
    for (SInt32 b = 0; b < r.analogChannels; ++b) expected.insert(UInt32(b));
    expected.insert(UInt32(r.hardwareInputs) + (UInt32(m) & ~1u));
    expected.insert(UInt32(r.hardwareInputs) + (UInt32(m) & ~1u) + 1);
    for (const auto* v : {s.mixBitmaps[m].get(), s.factoryMixBitmaps[m].get()}) {
      // A bitmap is made of 32-bit quanta, rounded up: 36 inputs need (36 + 31) / 32 = 2, and 10
      // inputs need 1.
      ASSERT_EQ(v->GetLengthInQuanta(), (r.inputs + 31) / 32);
      // Runs to the end of the last quantum rather than the last input, so with 36 inputs bits 36
      // to 63 must be clear too.
      for (UInt32 b = 0; b < 32 * v->GetLengthInQuanta(); ++b)
        EXPECT_EQ(v->GetBit(b), int(expected.count(b))) << "mix " << m << " bit " << b;
    }
  }
  for (size_t i = 0; i < r.routing.size(); ++i) {
    EXPECT_EQ(s.patchbay.routes[i], r.routing[i]) << i;
    EXPECT_EQ(s.factoryPatchbay.routes[i], r.routing[i]) << i;
  }
  // The factory control configuration.
  EXPECT_TRUE(unit.QueryConfigurationInitialised());
  EXPECT_EQ(s.numberOfInputControls, r.controls);
  EXPECT_EQ(s.numberOfOutputControls, r.controls);
  EXPECT_EQ(s.digitalHeadphoneControl, r.headphone);
  EXPECT_EQ(s.headphoneChannel, r.headphoneChannel);
  EXPECT_EQ(s.patchbayWidth, r.patchbayWidth);
  EXPECT_EQ(s.numberOfMixes, r.mixes);
  for (int i = 0; i < kKDXControlBlocks; ++i) {
    // Only box type 8 starts with path 2, and only on its first two output blocks. The path is
    // held twice, in outputPath and in the block itself, and the two must agree.
    EXPECT_EQ(s.outputPath[i], r.type == 8 && i < 2 ? 2 : 0) << i;
    EXPECT_EQ(s.outputBlocks[i].path, s.outputPath[i]);
    EXPECT_EQ(s.inputPath[i], 0);
  }
}

// Adds to the model fixture a way to start from a machine that the test has already altered;
// Arrive builds its machine from a spec string.
class BoxTablesTest : public modeltest::SystemModelTest {
 protected:
  // The boxes of the machine arrive as the box-added handlers announce them.
  void ArriveOn(vxo::sim::SimMachine m) {
    // The parameter is moved from here, so the lines below read the fixture's own machine. The
    // boxes must be served on the bus before they are announced to the model.
    Start(std::move(m));
    ASSERT_TRUE(ServeUntil(machine.boxes.size()));
    for (auto& b : machine.boxes) model->UnitAdded(connection, b->UniqueID());
    Wait(0.2);
  }
};

TEST_F(BoxTablesTest, EveryBoxTypeGetsItsPathsRoutingAndControlsWithAndWithoutCard) {
  std::string list;
  for (const BoxRow& r : Rows()) list += (list.empty() ? "" : ",") + std::string(r.spec);
  // A fatal failure inside a helper returns from that helper only. This wrapper stops the test as
  // well, so the rows are not compared with boxes that never arrived.
  ASSERT_NO_FATAL_FAILURE(Arrive(list.c_str()));
  ASSERT_EQ(machine.boxes.size(), Rows().size());
  for (size_t i = 0; i < Rows().size(); ++i) {
    KDXVXOBackingData* unit = model->FindUnit(machine.boxes[i]->UniqueID());
    ASSERT_NE(unit, nullptr) << Rows()[i].label;
    CheckRow(Rows()[i], *unit);
  }
}

TEST_F(BoxTablesTest, FixedProcessBussesFollowTheInputsOnHardwareChannels68To75) {
  vxo::sim::SimMachine m = vxo::sim::BuildSimMachine("4774+Kerno:3", nullptr);
  // Set before the machine starts, so the value is already in the box when the model first meets
  // it.
  m.boxes[0]->SetQuad(vxo::sim::quad::kProcessBusses, 1);
  ASSERT_NO_FATAL_FAILURE(ArriveOn(std::move(m)));
  KDXVXOBackingData* unit = model->FindUnit(machine.boxes[0]->UniqueID());
  ASSERT_NE(unit, nullptr);
  const KDXVXOBackingDataState& s = unit->QueryState();
  // The 36 ordinary inputs of this box plus its 8 processing paths.
  ASSERT_EQ(s.inputTuples.size(), 44u);
  EXPECT_TRUE(s.processingPathsAmongInputs);
  // The processing paths keep their own list of eight although they also appear among the inputs.
  EXPECT_EQ(s.processingTuples.size(), 8u);
  // The last ordinary input keeps channel 51. The processing paths do not continue from there but
  // jump to 68, so input 36 is on 68 and input 43 on 75.
  CheckPath(s, {'i', 35, "DAW 18", 3, 35, 51, -1, 1, 17}, "fixed");
  CheckPath(s, {'i', 36, "Process 1", 8, 36, 68, -1, 0, X}, "fixed");
  CheckPath(s, {'i', 43, "Process 8", 8, 43, 75, -1, 0, X}, "fixed");
  // 44 inputs still fit in two quanta: (44 + 31) / 32 = 2.
  EXPECT_EQ(s.mixBitmaps[0]->GetLengthInQuanta(), 2u);
}

// Rows straight from the tables: processing ports and channels of the
// other fixed layouts, the Unknown row of a type outside the tables, and
// the stand-by data (type -1).
TEST(BoxTablesRows, TypesOutsideTheTablesTakeTheUnknownRow) {
  struct Case {
    long type;
    bool fixed, card;
    size_t inputs, outputs, processing;
    PathCheck path;
    SInt32 controls, patchbayWidth, mixes;
  };
  // With fixed busses the processing paths follow the ordinary inputs: type 5 gives 36 + 8 = 44,
  // and type 3 without a card gives 10 + 8 = 18. Their ports and channels differ by layout, 52 and
  // 68 for the first path of type 5 but 12 and 34 for type 3.
  const Case cases[] = {
      {5, true, true, 44, 18, 8, {'i', 36, "Process 1", 8, 52, 68, -1, 0, X}, 0, 10, 8},
      {3, true, false, 18, 14, 8, {'i', 10, "Process 1", 8, 12, 34, -1, 0, X}, 0, 14, 6},
      {-1, false, true, 36, 20, 0, {'i', 0, "Analog 1", 0, 0, 16, 0, 0, 18}, 0, 0, 0},
      {9, true, true, 36, 20, 0, {'i', 0, "Analog 1", 0, 0, 16, 0, 0, 18}, 0, 0, 0},
      {200, true, true, 36, 20, 0, {'i', 8, "Digital L", 2, 8, 24, -1, 1, 34}, 0, 0, 0},
      {-7, false, false, 36, 20, 0, {'o', 18, "Cans L", 4, 18, 18, 8, 0, 3}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Types -1 to 9 have rows of their own; 200 and -7 fall to the unknown row.
    EXPECT_EQ(KDXBoxTableRow(c.type), c.type >= -1 && c.type <= 9 ? c.type : kKDXUnknownBoxType);
    // A new unit for each case, because InitBoxConfig configures a unit only once and would ignore
    // the next type.
    KDXVXOBackingData unit(true);
    if (c.card) unit.SetCardType(2);  // a card changes nothing outside the 4774 and TRV2 rows
    InitBoxConfig(c.type, unit);
    InitializeConfigMatrixData(c.type, c.fixed, unit);
    const KDXVXOBackingDataState& s = unit.QueryState();
    // The unit keeps the type it was given, not the row used for it: 200 stays 200.
    EXPECT_EQ(unit.QueryBoxType(), SInt32(c.type));
    EXPECT_EQ(s.inputTuples.size(), c.inputs);
    EXPECT_EQ(s.outputTuples.size(), c.outputs);
    EXPECT_EQ(s.processingTuples.size(), c.processing);
    CheckPath(s, c.path, "row");
    EXPECT_EQ(s.numberOfInputControls, c.controls);
    EXPECT_EQ(s.numberOfMixes, c.mixes);
    EXPECT_EQ(s.patchbayWidth, c.patchbayWidth);
    EXPECT_FALSE(s.digitalHeadphoneControl);
    // Only the cases 200 and -7 come here.
    if (c.type > 9 || c.type < -1) {
      // The 4774's mixes and routing.
      EXPECT_EQ(s.mixBusTuples.size(), 16u);
      EXPECT_EQ(s.patchbay.routes[0], 34);
      // Mix 2 has its own pair at 18 + 2 = 20 and 21.
      EXPECT_EQ(s.mixBitmaps[2]->GetBit(20), 1);
    }
  }
}

TEST(BoxTablesRows, FactoryMutesGiveEachBusPairItsOwnInputPairAndASecondCallChangesNothing) {
  KDXVXOBackingData unit(true);
  InitBoxConfig(0, unit);
  KDXVXOBackingDataState& s = unit.QueryState();
  for (int m = 0; m < kKDXMixes; ++m) {
    EXPECT_EQ(s.mixMasterGain[m], 1.0);
    EXPECT_EQ(s.mixBusMute[m], 0);
    for (int j = 0; j < kKDXMixerInputs; ++j) {
      // Inputs 0 to 17 are muted on every bus. From 18 on, a pair is open only on the bus pair of
      // the same number: on bus 5, inputs 22 and 23 give (22 - 18) / 2 = 2 = 5 / 2 and so 0, while
      // input 24 gives 3 and stays muted.
      EXPECT_EQ(s.mixMute[m][j], j < 18 ? 1 : int((j - 18) / 2 != m / 2)) << m << "," << j;
      EXPECT_EQ(s.mixGain[m][j], 1.0);
      EXPECT_EQ(s.mixPan[m][j], 0.5);
      EXPECT_EQ(s.mixSolo[m][j], 0);
    }
  }
  for (int i = 0; i < kKDXControlBlocks; ++i) {
    const KDXInputConfigBlock& b = s.inputBlocks[i];
    EXPECT_EQ(b.header.size, 44u);
    EXPECT_EQ(b.header.magic, UInt32('inpp'));
    EXPECT_EQ(b.gain, 1.0);
    EXPECT_EQ(b.windowValue, 40.0);
    EXPECT_EQ(s.outputBlocks[i].header.magic, UInt32('outp'));
  }
  // Configured once: later calls, of any type, leave the unit as it is.
  s.mixMute[3][30] = 7;
  // Neither this 5 nor the mute of 7 is a factory value, since mutes are 0 or 1 and these two
  // types have 8 or 0 controls. A second configuration would therefore show at once.
  s.numberOfInputControls = 5;
  // First another type, then the unit's own, so that neither a changed nor a repeated type sets
  // the unit up again.
  InitBoxConfig(2, unit);
  InitBoxConfig(0, unit);
  EXPECT_EQ(s.mixMute[3][30], 7);
  EXPECT_EQ(s.numberOfInputControls, 5);
}

TEST(BoxTablesRows, PathTypeNamesColoursAndTheStartUpDecibelFields) {
  const char* names[] = {"Analog", "Optical", "AES/SPDIF", "Firewire", "Analog Monitor", "Mix Bus",
                         "Record Bus", "VXOStrip Process Bus", "Process Bus"};
  // Entries from 9 on must be empty strings and not null, since EXPECT_STREQ tells the two apart.
  for (int t = 0; t < kKDXPathTypes; ++t) EXPECT_STREQ(gPathTypeNames[t], t < 9 ? names[t] : "") << t;
  EXPECT_EQ(gPathTypeColors[6].red, 0xD000);
  EXPECT_EQ(gPathTypeColors[6].green, 0xD000);
  EXPECT_EQ(gPathTypeColors[6].blue, 0xD000);
  EXPECT_EQ(gPathTypeColors[9].red, 0xFF00);
  EXPECT_EQ(gPathTypeColors[9].green, 0);
  EXPECT_EQ(gPathTypeColors[9].blue, 0);

  EXPECT_DOUBLE_EQ(gVxoInGain.minimum, std::pow(10.0, -0.1));
  EXPECT_DOUBLE_EQ(gVxoInGain.maximum, std::pow(10.0, 2.025));
  // About 10.23. The tolerance of 1e-12 is wider than the four units in the last place that
  // EXPECT_DOUBLE_EQ allows, so a factor reached by a slightly different calculation still passes.
  EXPECT_NEAR(gVxoInGain.scaleFactor, std::pow(10.0, 1.01), 1e-12);
  EXPECT_NEAR(gHeadphoneFader.scaleFactor, std::pow(10.0, 1.01), 1e-12);
  EXPECT_DOUBLE_EQ(gHeadphoneFader.minimum, 1.0);
  EXPECT_DOUBLE_EQ(gHeadphoneFader.maximum, std::pow(10.0, 2.2));
  // The channel fader and the stereo master fader must agree in all these fields, so a change to
  // one has to be made to the other.
  for (const KDXParameterControlBlock* f : {&gVxoFader, &gVxoStereoMasterFader}) {
    EXPECT_DOUBLE_EQ(f->minimum, 0.0);
    EXPECT_DOUBLE_EQ(f->maximum, std::pow(10.0, 0.501));
    EXPECT_DOUBLE_EQ(f->calibrationFiducial, std::pow(10.0, -3.5));
    EXPECT_DOUBLE_EQ(f->calibrationStep, std::pow(10.0, 0.5));
    EXPECT_EQ(f->scaleFactor, 1024.0);
    EXPECT_EQ(f->meterCount, 2);
    EXPECT_EQ(f->indicatorId, 4112);
  }
  // These blocks are globals shared by the whole process. The null checks hold only while no
  // earlier test in the same run has left a value or a callback attached.
  for (const KDXParameterControlBlock* b : {&gVxoInGain, &gVxoPan, &gHeadphoneFader, &gVxoFader}) {
    EXPECT_EQ(b->color->red, 0);
    EXPECT_EQ(b->color->green, 0xFFFF);
    EXPECT_EQ(b->color->blue, 0);
    EXPECT_EQ(b->value, nullptr);
    EXPECT_EQ(b->valueCallback, nullptr);
  }
}

}  // namespace
