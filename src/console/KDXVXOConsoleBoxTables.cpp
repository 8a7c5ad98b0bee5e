// The console window's per-box-type tables: the path lists, default
// crosspoint vectors and patchbay of each box model, the factory control
// configuration, the path types' names and colours, and the decibel
// fields of the knob and fader blocks, set at start-up. Main thread only.
#include "console/KDXVXOConsoleBoxTables.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXBitVector.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXString.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOModelNeighbours.h"

namespace {

// One row of a path list. Its position in the list matters as much as its contents, because
// InitializeConfigMatrixData derives port numbers and matrix positions from it.
struct PathEntry {
  std::string name;
  SInt32 type;
  SInt32 extra;  // graph source of an input, monitor class of an output
};
using PathList = std::vector<PathEntry>;

// Appends a numbered run of paths. With stem ADAT, range 1 to 8, extra 26 and step 1 it adds "ADAT
// 1" with 26 through "ADAT 8" with 33; a step of 0 gives the whole run the same extra. The format
// must take a string and then an int.
void Add(PathList& list, const char* stem, int first, int last, SInt32 type, SInt32 extra, int extraStep,
         const char* format = "%s %d") {
  for (int i = first; i <= last; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, format, stem, i);
    list.push_back({name, type, extra});
    extra += extraStep;
  }
}
void AddNamed(PathList& list, const char* name, SInt32 type, SInt32 extra) { list.push_back({name, type, extra}); }

PathList MixBusses(int count) {
  PathList l;
  Add(l, "Mix", 1, count, 5, 0, 0);
  return l;
}

// In the lists built here the DAW paths take graph sources from 0 up and the hardware paths start
// at 18, although the DAW paths come last in the list.
PathList Inputs(long type, bool card) {
  PathList l;
  const bool trv2 = type == 2 || type == 3, is4774 = type == 0 || type == 1;
  if (trv2 && card) {
    AddNamed(l, "Analog 1", 11, 18);
    AddNamed(l, "Analog 2", 11, 19);
    AddNamed(l, "Digital L", 2, 20);
    AddNamed(l, "Digital R", 2, 21);
    for (int i = 0; i < 4; ++i) AddNamed(l, "nc", 12, 22 + i);
    Add(l, "ADAT", 1, 8, 1, 26, 1);
    AddNamed(l, "nc", 12, 34);
    AddNamed(l, "nc", 12, 35);
    Add(l, "DAW", 1, 18, 3, 0, 1);
  } else if (trv2) {
    AddNamed(l, "Analog 1", 11, 18);
    AddNamed(l, "Analog 2", 11, 19);
    AddNamed(l, "Digital L", 2, 20);
    AddNamed(l, "Digital R", 2, 21);
    Add(l, "DAW", 1, 6, 3, 0, 1);
  } else if (type == 4 || type == 5) {
    // The sources passed in this branch are placeholders, replaced by the loop below: positions 0
    // to 7 get 18 to 25, 8 and 9 get 34 and 35, 10 to 17 get 26 to 33, and 18 to 35 get 0 to 17.
    Add(l, "Digital", 1, 8, 2, 18, 1);
    AddNamed(l, "N/C", 13, 26);
    AddNamed(l, "N/C", 13, 27);
    Add(l, "Digital", 1, 8, 2, 28, 1, "%s %d Mult");
    Add(l, "DAW", 1, 18, 3, 0, 1);
    // Graph sources by position, as on a 4774: analog, digital, ADAT, DAW.
    for (size_t i = 0; i < l.size(); ++i)
      l[i].extra = i < 8 ? SInt32(18 + i) : i < 10 ? SInt32(34 + i - 8) : i < 18 ? SInt32(26 + i - 10) : SInt32(i - 18);
  } else if (type == 8) {
    Add(l, "Analog", 1, 8, 0, 18, 1);
    Add(l, "Digital", 1, 8, 2, 26, 1);
    AddNamed(l, "SMPTE", 12, 34);
    AddNamed(l, "Empty", 12, 35);
    Add(l, "DAW", 1, 18, 3, 0, 1);
  } else if (is4774 && card) {
    Add(l, "Analog", 1, 8, 0, 18, 1);
    Add(l, "ADAT", 1, 8, 1, 26, 1);
    AddNamed(l, "Digital L", 2, 34);
    AddNamed(l, "Digital R", 2, 35);
    Add(l, "DAW", 1, 18, 3, 0, 1);
  } else {
    // Serves types 0 and 1 without the card and every type not matched above. The digital pair
    // sits before ADAT here but keeps sources 34 and 35, so source numbers do not follow list
    // order.
    Add(l, "Analog", 1, 8, 0, 18, 1);
    AddNamed(l, "Digital L", 2, 34);
    AddNamed(l, "Digital R", 2, 35);
    Add(l, "ADAT", 1, 8, 1, 26, 1);
    Add(l, "DAW", 1, 18, 3, 0, 1);
  }
  return l;
}

PathList Outputs(long type, bool card) {
  PathList l;
  const bool trv2 = type == 2 || type == 3, is4774 = type == 0 || type == 1;
  if (trv2) {
    AddNamed(l, "Analog 1", 11, -1);
    AddNamed(l, "Analog 2", 11, -1);
    AddNamed(l, "Monitor L", 4, -1);
    AddNamed(l, "Monitor R", 4, -1);
    AddNamed(l, "Digital L", 2, -1);
    AddNamed(l, "Digital R", 2, -1);
    if (card) {
      for (int i = 0; i < 4; ++i) AddNamed(l, "nc", 13, -1);
      Add(l, "ADAT", 1, 8, 1, -1, 0);
    } else {
      // The two-digit format gives "FW Return 01", unlike the other numbered runs.
      Add(l, "FW Return", 1, 8, 3, -1, 0, "%s %02d");
    }
  } else if (type == 4 || type == 5) {
    Add(l, "Digital", 1, 8, 2, -1, 0);
    for (int i = 0; i < 10; ++i) AddNamed(l, "N/C", 2, -1);
  } else if (type == 8) {
    Add(l, "Analog", 1, 8, 0, 2, 0);
    AddNamed(l, "Cans L", 4, 3);
    AddNamed(l, "Cans R", 4, 3);
    Add(l, "Digital", 1, 8, 2, -1, 0);
  } else if (is4774 && card) {
    Add(l, "Analog", 1, 8, 0, -1, 0);
    AddNamed(l, "Cans L", 4, -1);
    AddNamed(l, "Cans R", 4, -1);
    Add(l, "ADAT", 1, 8, 1, -1, 0);
    AddNamed(l, "Digital L", 2, 3);
    AddNamed(l, "Digital R", 2, 3);
  } else {
    Add(l, "Analog", 1, 8, 0, -1, 0);
    Add(l, "ADAT", 1, 8, 1, -1, 0);
    AddNamed(l, "Digital L", 2, -1);
    AddNamed(l, "Digital R", 2, -1);
    AddNamed(l, "Cans L", 4, 3);
    AddNamed(l, "Cans R", 4, 3);
  }
  return l;
}

PathList Processing(long type) {
  PathList l;
  // Other types get an empty list, and the loops over it then add nothing.
  if (type == 1 || type == 3 || type == 5 || type == 8) Add(l, "Process", 1, 8, 8, 0, 0);
  return l;
}

const SInt32 kDefaultRouting[20] = {34, 35, 36, 37, 38, 39, 40, 41, 44, 45, 46, 47, 48, 49, 50, 51, 42, 43, 0, 1};
const SInt32 kTRVRouting[20] = {10, 11, 12, 13, 14, 15, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
// Only ten routes are listed; the language sets the remaining ten to 0.
const SInt32 kDKT560Routing[20] = {34, 35, 36, 37, 38, 39, 40, 41, 42, 43};

std::unique_ptr<KDXPortPathTuple> Tuple(SInt32 port, const PathEntry& e) {
  KDXString name(e.name.c_str());
  // The name is translated before the tuple is made, so the tuple carries the localized text,
  // whereas KDXBoxTablePathNames returns the names as written in the lists.
  KDXLocalizeString(name);
  return std::make_unique<KDXPortPathTuple>(0, port, name, 1, e.type);
}

// The row of InitBoxConfig's tables (0 to 8); every other row has no controls.
int ControlRow(long type) {
  const long row = KDXBoxTableRow(type);
  return row >= 0 && row <= 8 ? int(row) : 6;
}

}  // namespace

std::vector<std::string> KDXBoxTablePathNames(long boxType, bool card, bool inputs) {
  std::vector<std::string> names;
  for (const PathEntry& e : inputs ? Inputs(boxType, card) : Outputs(boxType, card)) names.push_back(e.name);
  return names;
}

// Types -1 to 9 map to themselves and anything else to the unknown type, so callers must still
// expect a row of -1 before using it as an array index.
long KDXBoxTableRow(long boxType) { return boxType >= -1 && boxType <= 9 ? boxType : kKDXUnknownBoxType; }

// Indexed by path type, in the same order as gPathTypeColors; the two tables must grow together.
const char* const gPathTypeNames[kKDXPathTypes] = {
    "Analog", "Optical", "AES/SPDIF", "Firewire", "Analog Monitor", "Mix Bus", "Record Bus",
    "VXOStrip Process Bus", "Process Bus", "", "", "", "", ""};

const RGBColor gPathTypeColors[kKDXPathTypes] = {
    {0xFFFF, 0xE800, 0xA000},  // analog: warm yellow
    {0xA800, 0xD000, 0xFFFF},  // optical: light blue
    {0xB000, 0xF000, 0xB000},  // AES/SPDIF: light green
    {0xFFFF, 0xC800, 0x9000},  // FireWire: light orange
    {0xFFFF, 0xF400, 0xC800},  // analog monitor: pale yellow
    {0xD800, 0xC000, 0xFFFF},  // mix bus: light violet
    {0xD000, 0xD000, 0xD000},  // record bus: light grey
    {0xA000, 0xF000, 0xF000},  // strip process bus: light cyan
    {0xFFFF, 0xC000, 0xD800},  // process bus: pale pink
    {0xFF00, 0x0000, 0x0000},  // red
    {0xB000, 0xB000, 0xB000},
    {0xFFFF, 0xE800, 0xA000},  // the TRV-2's analog paths, as analog
    {0xC000, 0xC000, 0xC000},  // special inputs
    {0xA000, 0xA000, 0xA000},  // unconnected
};

// The decibel-valued fields of the knob and fader blocks: powers of ten,
// computed once before the first pane is built. The blocks are constant
// data until then; whichever start-up code first needs them runs this.
bool KDXConsoleBlocksStarted() {
  // The initializer of a local static runs on the first call only; later calls just return the
  // stored true.
  static const bool started = [] {
    // The exponential curvature of the gain knobs: (a + b - 2) / (a - 1)^2
    // with a = 10^-1.01 and b = 10^1.01, which is b.
    const double a = std::pow(10.0, -1.01), b = std::pow(10.0, 1.01);
    // Since b is 1/a, a + b - 2 equals (a - 1)^2 / a, and the quotient comes down to 1/a, about
    // 10.23.
    const double gainCurve = (a + b - 2.0) / ((a - 1.0) * (a - 1.0));
    gVxoInGain.minimum = std::pow(10.0, -0.1);     // -2 dB
    gVxoInGain.maximum = std::pow(10.0, 2.025);    // +40.5 dB
    gVxoInGain.scaleFactor = gainCurve;
    gHeadphoneFader.maximum = std::pow(10.0, 2.2);  // +44 dB
    gHeadphoneFader.scaleFactor = gainCurve;
    for (KDXParameterControlBlock* fader : {&gVxoFader, &gVxoStereoMasterFader}) {
      // The fields hold linear gains, so a decibel value is divided by 20 to get the exponent:
      // 10.02 / 20 is 0.501, a factor of about 3.17.
      fader->maximum = std::pow(10.0, 0.501);              // +10.02 dB
      fader->calibrationFiducial = std::pow(10.0, -3.5);   // -70 dB
      fader->calibrationStep = std::pow(10.0, 0.5);        // 10 dB
    }
    return true;
  }();
  return started;
}

namespace {
// Forces the blocks to be filled during static initialization even if nothing else calls the
// function.
[[maybe_unused]] const bool sBlocksStarted = KDXConsoleBlocksStarted();
}  // namespace

void InitializeConfigMatrixData(long boxType, bool fixed, KDXVXOBackingData& bd) {
  KDXVXOBackingDataState& s = bd.QueryState();
  const bool card = bd.QueryHas7kCard() != 0;
  const long type = KDXBoxTableRow(boxType);
  const bool trv2 = type == 2 || type == 3, is4774 = type == 0 || type == 1;
  // The type is stored as given, while the table row derived from it steers the choices below.
  bd.SetBoxType(SInt32(boxType));
  const PathList busses = MixBusses(trv2 ? 6 : 16);
  const PathList inputs = Inputs(type, card), outputs = Outputs(type, card), processing = Processing(type);
  const int hardwareInputs = trv2 ? 4 : (type == 4 || type == 5) ? 10 : type == 8 ? 16 : 18;
  const int analogChannels = trv2 ? 2 : (type == 4 || type == 5) ? 0 : 8;
  s.processingPathsAmongInputs = fixed;
  // Everything is rebuilt from nothing, so the function can run again after a change of type or
  // card; pointers to the old tuples must not be kept across the call.
  s.mixBusTuples.clear();
  s.inputTuples.clear();
  s.outputTuples.clear();
  s.processingTuples.clear();
  s.mixBitmaps.clear();
  s.factoryMixBitmaps.clear();
  for (size_t i = 0; i < busses.size(); ++i) {
    auto t = Tuple(SInt32(i), busses[i]);
    t->fLink = t->fFactoryLink = 1;
    t->fMatrixPosition = SInt32(i);
    s.mixBusTuples.push_back(std::move(t));
  }
  SInt32 offset = 0, analog = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // The offset leaves a gap in the port numbers. On types 2 and 3 input 4 gets port 6 and matrix
    // position 22; on type 5 input 10 gets port 18 and position 34.
    if (trv2 && i >= 4) offset = 2;
    if (type == 5 && i >= 10) offset = 8;
    auto t = Tuple(offset + SInt32(i), inputs[i]);
    // Positions 0 to 15 are left to the mix busses, so inputs start at 16 even when there are only
    // 6 busses.
    t->fMatrixPosition = offset + SInt32(i) + 16;
    t->fCardGraphSource = inputs[i].extra;
    // Analog inputs are numbered 0, 1, 2 and so on in list order. The counter advances only for
    // them; every other path gets -1.
    t->fControlIndex = trv2 || inputs[i].type != 0 ? -1 : analog++;
    // Digital and DAW paths start out linked, both now and in the factory state.
    if (inputs[i].type == 2 || inputs[i].type == 3) t->fLink = t->fFactoryLink = 1;
    s.inputTuples.push_back(std::move(t));
  }
  const SInt32 base = trv2 ? 0x22 : (is4774 || type == 4 || type == 5 || type == 8) ? 0x44 : 0;
  // The offset carries over from the input loop unless replaced here. The ports continue after the
  // inputs: type 1 has 36 inputs, so its eight process paths get ports 36 to 43 and positions 68
  // to 75, while type 5 starts at port 52.
  if (type == 5 && inputs.size() >= 10) offset = 16;
  if (fixed) {
    for (size_t j = 0; j < processing.size(); ++j) {
      auto t = Tuple(offset + SInt32(inputs.size() + j), processing[j]);
      t->fMatrixPosition = SInt32(j) + base;
      t->fControlIndex = -1;
      s.inputTuples.push_back(std::move(t));
    }
  }
  // Outputs number their controls afresh. On type 8 the eight analog outputs get 0 to 7 and the
  // two Cans outputs 8 and 9.
  analog = 0;
  for (size_t i = 0; i < outputs.size(); ++i) {
    auto t = Tuple(SInt32(i), outputs[i]);
    t->fMatrixPosition = SInt32(i);
    t->fMonitorPathType = outputs[i].extra;
    const SInt32 pt = outputs[i].type;
    t->fControlIndex = trv2 || is4774 || (pt != 0 && pt != 4) ? -1 : analog++;
    if (pt == 2 || pt == 3) t->fLink = t->fFactoryLink = 1;
    s.outputTuples.push_back(std::move(t));
  }
  // These are separate tuples with ports from 0, made whether or not the process paths were also
  // appended to the inputs.
  for (size_t j = 0; j < processing.size(); ++j) s.processingTuples.push_back(Tuple(SInt32(j), processing[j]));
  // Taken after the process paths were appended, so that the bit vectors cover them too.
  const UInt32 bits = UInt32(s.inputTuples.size());
  for (size_t m = 0; m < busses.size(); ++m) {
    auto now = std::make_unique<KDXBitVector>(bits, 0);
    auto factory = std::make_unique<KDXBitVector>(bits, 0);
    // Rounding down to even gives both busses of a pair the same inputs. With 18 hardware inputs,
    // busses 4 and 5 both set bits 22 and 23, which are DAW 5 and DAW 6, besides the analog
    // channels from bit 0.
    const UInt32 e = UInt32(m) & ~1u;
    for (UInt32 b = 0; b < UInt32(analogChannels) && b < bits; ++b) {
      now->SetBit(b);
      factory->SetBit(b);
    }
    for (UInt32 b : {UInt32(hardwareInputs) + e, UInt32(hardwareInputs) + e + 1})
      if (b < bits) {
        now->SetBit(b);
        factory->SetBit(b);
      }
    // Current and factory bitmaps are separate objects, so editing one leaves the other as it was.
    s.mixBitmaps.push_back(std::move(now));
    s.factoryMixBitmaps.push_back(std::move(factory));
  }
  const SInt32* routing = trv2 ? kTRVRouting : (type == 4 || type == 5) ? kDKT560Routing : kDefaultRouting;
  for (int i = 0; i < kKDXPatchbayRoutes; ++i) s.patchbay.routes[i] = s.factoryPatchbay.routes[i] = routing[i];
}

void InitBoxConfig(long type, KDXVXOBackingData& bd) {
  // A configuration already marked as initialised is left alone, which protects settings made
  // since; the mark is set at the very end.
  if (bd.QueryConfigurationInitialised()) return;
  // The tables are indexed by ControlRow. Types outside 0 to 8 land on row 6, whose entries are
  // all 0.
  static const SInt32 kInputs[9] = {8, 8, 0, 0, 0, 0, 0, 0, 8};
  static const bool kHeadphone[9] = {1, 1, 0, 0, 0, 0, 0, 0, 1};
  static const SInt32 kHeadphoneChannel[9] = {8, 8, 0, 0, 0, 0, 0, 0, 8};
  static const SInt32 kPatchbay[9] = {20, 20, 14, 14, 10, 10, 0, 0, 20};
  static const SInt32 kMixes[9] = {8, 8, 6, 6, 8, 8, 0, 0, 8};
  const int t = ControlRow(type);
  KDXVXOBackingDataState& s = bd.QueryState();
  s.numberOfInputControls = s.numberOfOutputControls = kInputs[t];
  s.digitalHeadphoneControl = kHeadphone[t];
  s.headphoneChannel = kHeadphoneChannel[t];
  s.patchbayWidth = kPatchbay[t];
  s.numberOfMixes = kMixes[t];
  for (int p = 0; p < 4; ++p) s.inputPairLinks[p] = s.outputPairLinks[p] = 0;
  for (int i = 0; i < kKDXControlBlocks; ++i) {
    s.inputBlocks[i] = KDXInputConfigBlock();
    s.outputBlocks[i] = KDXOutputConfigBlock();
    s.inputPath[i] = 0;
    // On type 8 the first two outputs start on path 2 and the rest on 0. The value is kept in
    // three places, which must agree; the last list may be shorter, hence the size check.
    const SInt32 out = type == 8 && i < 2 ? 2 : 0;
    s.outputPath[i] = out;
    s.outputBlocks[i].path = out;
    if (size_t(i) < s.currentOutputPath.size()) s.currentOutputPath[size_t(i)] = out;
  }
  for (int m = 0; m < kKDXMixes; ++m) {
    s.mixMasterGain[m] = 1.0;
    s.mixBusMute[m] = 0;
    for (int j = 0; j < kKDXMixerInputs; ++j) {
      s.mixGain[m][j] = 1.0;
      s.mixSolo[m][j] = 0;
      s.mixPan[m][j] = 0.5;
      // Inputs below 18 start muted in every mix. From 18 on, a mix hears only the pair matching
      // its own: for mixes 2 and 3 inputs 20 and 21 stay open, since (20 - 18) / 2 and 2 / 2 are
      // both 1.
      s.mixMute[m][j] = j < 18 ? 1 : ((j - 18) / 2 != m / 2);
    }
  }
  bd.SetConfigurationInitialised(true);
}

namespace {
// Lets the model reach the console's functions through an interface. The leading :: is needed,
// because the plain name would find the member itself and recurse.
class ConsoleWindowServices : public VXOConsoleWindowServices {
 public:
  void InitBoxConfig(long type, KDXVXOBackingData& unit) override { ::InitBoxConfig(type, unit); }
  void InitializeConfigMatrixData(long type, bool fixed, KDXVXOBackingData& unit) override {
    ::InitializeConfigMatrixData(type, fixed, unit);
  }
  void RefreshCurrentUI() override {
    // Does nothing while no console window is open.
    if (KDXVXOConsoleWindow* window = QueryVXOConsoleWindow()) window->RefreshCurrentUI();
  }
};
}  // namespace

VXOConsoleWindowServices* KDXVXOConsoleWindowServices() {
  // Made on the first call and kept until the program ends; the caller must not delete it.
  static ConsoleWindowServices services;
  return &services;
}
