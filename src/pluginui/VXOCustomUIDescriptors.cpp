/*
 * Builds the widget rows of the hand-laid UIs once and hands them out by table number. AllTables
 * constructs one static Tables; each Table first fills its own blocks for its family through
 * FillBlocks, then a Build function appends rows that point into those blocks and into nickname
 * vectors the table also keeps. Since rows, blocks and nicknames are linked by raw pointers, a
 * table must stay where it was constructed and get no row after End. Row ids and parameter
 * nicknames are separate sets of names, even where they look alike.
 */
#include "pluginui/VXOCustomUIDescriptors.h"

#include <cmath>
#include <deque>
#include <initializer_list>
#include <vector>

#include "console/KDXConsoleValueFormatters.h"
#include "widgets/KDXColorSwitch.h"
#include "widgets/KDXKneeWidget.h"

namespace {

// Control blocks store the address of a colour, not a copy, so the colours need static lifetime.
const RGBColor kDynamicsColour{0, 65535, 0};
const RGBColor gSCColor{24247, 32767, 65535};
// Indexed by band from 0. FillBlocks copies the entries into each table's eqBandColors for the
// curve, while the knobs point straight at this array, so a change here recolours both. Entry 0
// also colours the transient controller's knobs.
const RGBColor kBandColours[12] = {
    {65535, 0, 0},         {65535, 0, 65535},     {0, 65535, 65535},     {12684, 25368, 65535},
    {65535, 65535, 0},     {65535, 45056, 45056}, {65535, 32767, 32767}, {65535, 32767, 65535},
    {32767, 65535, 65535}, {39109, 45451, 65535}, {65535, 65535, 32767}, {65535, 55295, 55295}};
// Starting frequencies in Hz. Each half of six falls on its own, 15000 to 40 and 8500 to 22, so
// the first half alone covers the range for six bands and the second half falls between and below
// its values.
const double kBandFrequencies[12] = {15000, 4500, 1500, 500, 125, 40, 8500, 2500, 900, 250, 70, 22};
// Band n's suffix in ids and nicknames: 1 ... 9, then A, B, C.
const char kBandSuffix[12] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C'};

// Packs three characters of the stem and one more into an id, first character highest, to equal
// the four-character literals used for the other rows: Tag("eqg", '1') gives 0x65716731, which is
// 'eqg1' where the compiler packs literals the same way. The stem needs at least three characters;
// further ones are ignored. The UInt8 casts keep a negative char from spreading its sign bits over
// the rest.
constexpr UInt32 Tag(const char* stem, char last) {
  return UInt32(UInt8(stem[0])) << 24 | UInt32(UInt8(stem[1])) << 16 | UInt32(UInt8(stem[2])) << 8 | UInt8(last);
}

// Which values the blocks shared by several tables take in this one.
enum class Family { kLimit, kComp, kEq, kEq12, kStrip, kBrisa, kTransient };

// Every configuration block a table's rows may point to.
struct Blocks {
  VXODecibelConstants db{};
  VXOParameterControlParams compThresh{}, compRelease{}, compKnee{}, compOutCeiling{}, compRatio{}, compAttack{},
      compMakeupGain{}, gateThresh{}, gateRelease{}, gateAttack{}, compSCGain{}, compSCFreq{}, compSCBW{}, fader{};
  VXOParameterControlParams eqGain[12]{}, eqFreq[12]{}, eqBW[12]{};
  VXOParameterControlParams passBandRipple[6]{}, stopBandRipple[6]{};  // partner equaliser
  VXOParameterControlParams transientKnob{}, sustainKnob{}, gainKnob{}, attackKnob{}, releaseKnob{};
  KDXSwitchColor compEnable = kKDXAmberSwitch, autoGain = kKDXAmberSwitch, gateEnable = kKDXAmberSwitch;
  KDXSwitchColor eqEnable[6] = {kKDXAmberSwitch, kKDXAmberSwitch, kKDXAmberSwitch,
                                kKDXAmberSwitch, kKDXAmberSwitch, kKDXAmberSwitch};
  KDXSwitchColor compSCEnable = kKDXGreenSwitch, compPreEQ = kKDXBlueSwitch;
  VXOMeterParams compInMeter{0, 1}, gateInMeter{0, 1}, compGRMeter{1, 0}, gateGRMeter{1, 0};
  // FillBlocks replaces the compressor's value for the limiter; the gate's stays as given here.
  KDXKneeType compressor = 2, gate = 1;
  // eqXfer points to this array inside the same object, so a copied Blocks would still look at the
  // source's colours.
  RGBColor eqBandColors[12]{};
  VXOTransferFunctionParams eqXfer{}, hiLowCutXfer{}, compSCXfer{};
};

// Sets the fields common to the controls and leaves others, such as labelHelper, style and
// drawCalibration, at their defaults for the caller to change afterwards.
VXOParameterControlParams Control(const VXODecibelConstants&, double minimum, double maximum, double initial,
                                  double step, KDXScaleType scaleType, double scaleFactor, KDXLabeler labeler,
                                  KDXTextValueConverter converter, const RGBColor* colour) {
  VXOParameterControlParams p{};
  p.colour = colour;
  p.minimum = minimum;
  p.maximum = maximum;
  p.initial = initial;
  p.step = step;
  p.scaleFactor = scaleFactor;
  p.scaleType = scaleType;
  // As amplitude ratios, 10^-3.5 is -70 dB and a step of 10^0.5 is 10 dB, so eight steps up from
  // the fiducial reach +10 dB.
  p.calibrationFiducial = std::pow(10.0, -3.5);
  p.calibrationScaler = 1.0;
  p.calibrationStep = std::pow(10.0, 0.5);
  p.ticksPerStep = 10.0;
  p.labeler = labeler;
  p.textConverter = converter;
  p.showValue = 1;
  return p;
}

// Fills nearly everything alike for each family, whether or not its rows use it; only a few blocks
// depend on f. The Brisa values and the knob adjustments overwrite earlier assignments, so the
// order of the sections matters. b must already be at its final address, because eqXfer is given a
// pointer into it.
void FillBlocks(Blocks& b, Family f) {
  b.db = VXOComputeDecibelConstants();
  const VXODecibelConstants& d = b.db;
  const auto E = kKDXExponentialScale;
  const auto L = kKDXLinearScale;
  const RGBColor* dyn = &kDynamicsColour;
  // Thresholds and gains are held as amplitude ratios: 0.001 to 1.0 is -60 to 0 dB, and this
  // control starts at 0 dB.
  b.compThresh = Control(d, 0.001, 1.0, 1.0, 1e-10, E, 512, _logValueHelper, _logTextConverter, dyn);
  b.compRelease = Control(d, 0.005, 5.0, 0.16, 0.001, E, 1, _msValueHelper, _msTextConverter, dyn);
  // The knob 'alph' controls 'ckne' in the limiter, compressor and strip tables, but the limiter's
  // range is 0 to 1 and that of the other two is -1 to 20.
  b.compKnee = f == Family::kLimit
                   ? Control(d, 0.0, 1.0, 0.0, 0.01, E, 10, _linValueHelper, _freqTextConverter, dyn)
                   : Control(d, -1.0, 20.0, 0.0, 0.01, E, 1000, _linValueHelper, _freqTextConverter, dyn);
  b.compOutCeiling = Control(d, 1e-6, 1.0, 1.0, 1e-10, E, d.center30, _logValueHelper, _logTextConverter, dyn);
  b.compRatio = f == Family::kStrip
                    ? Control(d, 1.01, 1000.0, 2.0, 0.01, E, 1000, _ratioValueHelper, _ratioTextConverter, dyn)
                    : Control(d, 0.5, 100000.0, 2.0, 0.01, E, 1000, _ratioValueHelper, _ratioTextConverter, dyn);
  b.compAttack = Control(d, 0.0, 0.5, 0.016, 0.00001, E, 1, _msValueHelper, _msTextConverter, dyn);
  b.compMakeupGain =
      Control(d, d.minus30, d.plus30, 1.0, 1e-10, E, d.center30, _logValueHelper, _logTextConverter, dyn);
  b.gateThresh = Control(d, 0.00001, 1.0, 0.001, 1e-10, E, 512, _logValueHelper, _logTextConverter, dyn);
  b.gateRelease = Control(d, 0.005, 5.0, 0.4, 0.001, E, 1024, _msValueHelper, _msTextConverter, dyn);
  // The minimum lies one step of 0.000001 below zero and is also the initial value, so the control
  // has one position under a true zero.
  b.gateAttack = Control(d, -0.000001, 0.1, -0.000001, 0.000001, E, 1024, _microsValueHelper, _msTextConverter, dyn);
  b.compSCGain =
      Control(d, d.minus24, d.plus24, 1.0, 1e-10, E, d.center24, _logValueHelper, _logTextConverter, &gSCColor);
  b.compSCFreq = Control(d, 20.0, 20100.0, 1000.0, 1.0, E, 1, _freqValueHelper, _freqTextConverter, &gSCColor);
  b.compSCBW = Control(d, 0.1, 2.5, 1.0, 0.01, L, 1, _bwValueHelper, nullptr, &gSCColor);
  // The top, 10^0.501, is about +10.02 dB, so the +10 dB that the calibration steps arrive at lies
  // just inside the range. The bottom, 1e-8, is -160 dB.
  b.fader = Control(d, 1e-8, std::pow(10.0, 0.501), 1.0, 1e-10, E, 1024, _logValueHelper, _logTextConverter, dyn);
  b.fader.labelHelper = _logLabelsHelper;
  b.fader.drawCalibration = 1;
  const double bwMinimum = f == Family::kStrip ? 0.1 : 0.01;
  for (int n = 0; n < 12; ++n) {
    const RGBColor* c = &kBandColours[n];
    // The bounds are reciprocal ratios, about 0.063 and 15.85, so the start of 1.0 is 0 dB, midway
    // between them in decibels.
    b.eqGain[n] = Control(d, d.minus24, d.plus24, 1.0, 1e-10, E, d.center24, _logValueHelper, _logTextConverter, c);
    b.eqFreq[n] =
        Control(d, 20.0, 20100.0, kBandFrequencies[n], 1.0, E, 1, _freqValueHelper, _freqTextConverter, c);
    b.eqBW[n] = Control(d, bwMinimum, 2.5, 1.0, 0.01, L, 1, _bwValueHelper, nullptr, c);
    b.eqBandColors[n] = kBandColours[n];
  }
  // Overwrites the first six bands set by the loop above and so has to follow it. The initial gain
  // changes from 1.0 to 0.0 along with the unit; both mean no change in level. The band colours
  // copied above stay in force.
  if (f == Family::kBrisa)
    for (int n = 0; n < 6; ++n) {
      // The partner equaliser takes gains in dB and Qs, not bandwidths.
      const RGBColor* c = &kBandColours[n];
      b.eqGain[n] = Control(d, -24.0, 24.0, 0.0, 1e-10, L, d.center24, _bwValueHelper, _freqTextConverter, c);
      b.eqFreq[n] = Control(d, 1.0, 20100.0, kBandFrequencies[n], 1.0, E, 1, _freqValueHelper, _freqTextConverter, c);
      b.eqBW[n] = Control(d, 0.5, 100.0, 2.0, 0.01, E, 100, _bwValueHelper, nullptr, c);
      b.passBandRipple[n] = Control(d, 0.1, 5.99, 0.1, 1e-10, L, 1, _bwValueHelper, _freqTextConverter, c);
      b.stopBandRipple[n] = Control(d, 10.0, 120.0, 60.0, 1e-10, L, 1, _bwValueHelper, _freqTextConverter, c);
    }
  // The transient controller's knobs: red, rendered, the readouts beside
  // them show the values.
  const RGBColor* red = &kBandColours[0];
  b.transientKnob = Control(d, -300.0, 300.0, 0.0, 0.01, L, 1, _bwValueHelper, nullptr, red);
  b.gainKnob = Control(d, d.minus24, d.plus24, 1.0, 1e-10, E, d.center24, _logValueHelper, _logTextConverter, red);
  b.attackKnob = Control(d, 0.1, 100.0, 1.0, 0.01, L, 1, _bwValueHelper, nullptr, red);
  b.releaseKnob = Control(d, 0.1, 1000.0, 1.0, 0.01, L, 1, _bwValueHelper, nullptr, red);
  // Control has set showValue to 1, so this has to come after the calls. The readout rows use
  // these same blocks and therefore carry the 0 and the style as well.
  for (VXOParameterControlParams* k : {&b.transientKnob, &b.gainKnob, &b.attackKnob, &b.releaseKnob}) k->showValue = 0;
  b.transientKnob.style = b.gainKnob.style = 1;
  b.attackKnob.style = b.releaseKnob.style = 2;
  // Copied last, to take over the range, the cleared showValue and the style; placed any earlier
  // it would miss the later changes.
  b.sustainKnob = b.transientKnob;
  b.compressor = f == Family::kLimit ? 3 : 2;
  // The band count has to agree with the nicknames EqCurve lists: 60 for twelve bands, 30 for six.
  // The last field is 1 just for the partner equaliser, whose curve gets 18 more.
  b.eqXfer = VXOTransferFunctionParams{f == Family::kEq12 ? 12 : 6, b.eqBandColors, UInt8(f == Family::kBrisa)};
  b.hiLowCutXfer = VXOTransferFunctionParams{1, &gSCColor, 0};
  b.compSCXfer = VXOTransferFunctionParams{1, &gSCColor, 0};
}

// Owns one UI's blocks, rows and nicknames. Use runs in one direction: the constructor fills the
// blocks, Add and the row helpers append, End closes the list, and only then are Rows and Count
// meaningful.
class Table {
 public:
  explicit Table(Family f) { FillBlocks(b, f); }
  // The blocks point into themselves: a table never moves.
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Copies both nickname lists, since the arrays behind initializer lists end with the calling
  // statement while the row keeps a pointer. Two vectors are stored per row even when empty, and
  // an empty list goes into the row as a null pointer with a count of 0. Label and block are kept
  // by address, so a label must be a literal or static, and a block must live as long as the
  // table.
  void Add(UInt32 id, SInt32 kind, const char* label, void* block = nullptr,
           std::initializer_list<UInt32> parameters = {}, std::initializer_list<UInt32> meters = {}) {
    fNicknames.emplace_back(parameters);
    const UInt32* p = fNicknames.back().empty() ? nullptr : fNicknames.back().data();
    fNicknames.emplace_back(meters);
    const UInt32* m = fNicknames.back().empty() ? nullptr : fNicknames.back().data();
    fRows.push_back(VXOWidgetDescriptor{id, kind, label, block, SInt32(parameters.size()), p, SInt32(meters.size()),
                                        m, 0});
  }
  // A row whose nicknames are made at run time (the EQ curve's).
  void Add(UInt32 id, SInt32 kind, const char* label, void* block, std::vector<UInt32> parameters) {
    // The vector is moved in, so the row's count and pointer are read from the stored one; the
    // argument is empty by then.
    fNicknames.push_back(std::move(parameters));
    fRows.push_back(VXOWidgetDescriptor{id, kind, label, block, SInt32(fNicknames.back().size()),
                                        fNicknames.back().data(), 0, nullptr, 0});
  }
  // A value-initialised row has id 0, which is what marks the end. Count subtracts one for it, so
  // it must be added exactly once and last.
  void End() { fRows.push_back(VXOWidgetDescriptor{}); }
  // The pointer holds only while no row is added, since growth may move the vector's storage. The
  // accessors below reach it after the tables are complete.
  VXOWidgetDescriptor* Rows() { return fRows.data(); }
  long Count() const { return long(fRows.size()) - 1; }

  // ---- rows that recur in several tables, with identical contents
  void Disclosure() { Add('gdsc', kVXODisclosureButtonKind, "Graphs"); }
  void MetersCal() { Add('mtcb', kVXOMeterCalibrationKind, "Meters Cal"); }
  void PreFader() { Add('pmtr', kVXOMeterKind, "Pre-Fader", nullptr, {}, {'mot1'}); }
  void PostFader() { Add('omtr', kVXOMeterKind, "Post-Fader", nullptr, {}, {'mot2'}); }
  void GRCal() { Add('grcb', kVXOMeterCalibrationKind, "GR Cal"); }
  void QVZLogo() { Add('qvzL', kVXOQVZLogoButtonKind, "QVZ Logo"); }
  void CSLogo() { Add('logo', kVXOLogoButtonKind, "CS Logo"); }
  void Bevels() {
    Add('bevl', kVXOBevelKind, "Bevel");
    Add('bvl1', kVXOBevelKind, "FaderEdge");
    Add('bvl2', kVXOBevelKind, "GraphEdge");
  }
  void Dividers() {
    static const char* const kNames[4] = {"1", "2", "3", "4"};
    for (char k = 0; k < 4; ++k) Add(Tag("div", char('1' + k)), kVXODividerKind, kNames[int(k)]);
  }
  // Takes the first names up to the given count: 6 for the equalisers and the strip, 7 for the
  // limiter and compressor, which also have the detector source label 'lab7'. A count above 7
  // would read past the array.
  void Labels(int last) {
    static const char* const kNames[7] = {"L", "R", "•mono•", "Ena", "EQ Ena", "Mono Out", "Detector Source:"};
    for (int k = 0; k < last; ++k) Add(Tag("lab", char('1' + k)), kVXOLabelKind, kNames[k]);
  }
  void Fader() { Add('fade', kVXOFaderKind, "EQ Gain", &b.fader, {'emgn'}); }
  void EqMeter() { Add('emtr', kVXOMeterKind, "EQ", nullptr, {}, {'ein '}); }
  void CompMeter() { Add('cmtr', kVXOMeterKind, "Comp", &b.compInMeter, {}, {'cin '}); }
  void CompGRMeter() { Add('cgrm', kVXOMeterKind, "CompGR", &b.compGRMeter, {}, {'cgr '}); }
  void CompRoute() { Add('csrt', kVXOSCRoutingKind, "Comp Route", nullptr, {'cssc'}); }
  void CompThresh() { Add('ctid', kVXOThresholdKind, "CompThresh", nullptr, {'cthr'}); }
  // The master switch shares the first band's switch block, so a new colour in eqEnable[0] changes
  // both 'eqme' and 'eqe1'.
  void MasterEq() { Add('eqme', kVXOInOutButtonKind, "", &b.eqEnable[0], {'eqen'}); }

  // Bands first to last (0-based) of one range of band rows.
  void BandGains(int first, int last) {
    // Only the first row of a range carries the unit label, so the twelve-band table, which asks
    // for bands 0 to 5 and then 6 to 11, has it on bands 1 and 7. Id and nickname differ: the row
    // 'egn1' controls 'eqg1'.
    for (int n = first; n <= last; ++n)
      Add(Tag("egn", kBandSuffix[n]), kVXOKnobKind, n == first ? "dB" : "", &b.eqGain[n], {Tag("eqg", kBandSuffix[n])});
  }
  void BandFrequencies(int first, int last) {
    for (int n = first; n <= last; ++n)
      Add(Tag("efr", kBandSuffix[n]), kVXOKnobKind, n == first ? "Hz" : "", &b.eqFreq[n], {Tag("eqf", kBandSuffix[n])});
  }
  void BandWidths(int first, int last, const char* label = "BW") {
    for (int n = first; n <= last; ++n)
      Add(Tag("ebw", kBandSuffix[n]), kVXOKnobKind, n == first ? label : "", &b.eqBW[n], {Tag("eqb", kBandSuffix[n])});
  }
  // Rows of the partner equaliser's bands whose id is their nickname.
  void BandKnobs(const char* stem, const char* label, VXOParameterControlParams* blocks) {
    for (int n = 0; n < 6; ++n)
      Add(Tag(stem, kBandSuffix[n]), kVXOKnobKind, n == 0 ? label : "", &blocks[n], {Tag(stem, kBandSuffix[n])});
  }
  // Id and nickname stems are passed apart because they may differ: 'flt1' selects 'eqt1', while
  // 'ord1' selects 'ord1'.
  void BandPopups(const char* id, const char* nickname) {
    static const char* const kNames[6] = {"1", "2", "3", "4", "5", "6"};
    for (int n = 0; n < 6; ++n)
      Add(Tag(id, kBandSuffix[n]), kVXOPopupSelectorKind, kNames[n], nullptr, {Tag(nickname, kBandSuffix[n])});
  }
  void BandEnables(int first, int last) {
    // The twelve-band table's upper bands reuse the six switch blocks.
    for (int n = first; n <= last; ++n)
      Add(Tag("eqe", kBandSuffix[n]), kVXOInOutButtonKind, "", &b.eqEnable[n % 6], {Tag("eqe", kBandSuffix[n])});
  }
  // The name wraps after six but the id and nickname do not: band 10 has n = 9, so its row 'fltA'
  // is named "4" and controls 'eqtA'.
  void BandTypes(int first, int last) {
    static const char* const kNames[6] = {"1", "2", "3", "4", "5", "6"};
    for (int n = first; n <= last; ++n)
      Add(Tag("flt", kBandSuffix[n]), kVXOFilterTypeKind, kNames[n % 6], nullptr, {Tag("eqt", kBandSuffix[n])});
  }
  void Bands(int first, int last) {
    BandGains(first, last);
    BandFrequencies(first, last);
    BandWidths(first, last);
  }
  // Enable, gain, frequency, bandwidth and type of every band, in band order.
  // The partner equaliser's curve also takes each band's ripples and order.
  void EqCurve(int bands, bool partner = false) {
    // Goes band by band, so band n counted from 0 takes places 5n to 5n + 4: 'eqe3' is at 10 and
    // 'eqg3' at 11.
    std::vector<UInt32> p;
    for (int n = 0; n < bands; ++n)
      for (const char* stem : {"eqe", "eqg", "eqf", "eqb", "eqt"}) p.push_back(Tag(stem, kBandSuffix[n]));
    // Here the stem is the outer loop, so the extra values are grouped by kind and not by band:
    // with six bands 'pbr1' is at 30, 'sbr1' at 36 and 'ord1' at 42, 48 in all. Without partner
    // the inner loop never runs.
    for (const char* stem : {"pbr", "sbr", "ord"})
      for (int n = 0; partner && n < bands; ++n) p.push_back(Tag(stem, kBandSuffix[n]));
    Add('etrf', kVXOTransferFunctionKind, "EQ Transfer Function", &b.eqXfer, std::move(p));
  }

  Blocks b;

 private:
  std::vector<VXOWidgetDescriptor> fRows;
  std::deque<std::vector<UInt32>> fNicknames;  // a deque keeps the rows' pointers valid as it grows
};

// The rows the limiter and the compressor share, between their knobs and their knee.
void DynamicsFrame(Table& t) {
  // The helpers take their meter blocks from t, so the same calls give the limiter and the
  // compressor pointers into their own tables.
  t.CompRoute();
  t.Disclosure();
  t.MetersCal();
  t.CompMeter();
  t.PreFader();
  t.PostFader();
  t.CompGRMeter();
  t.GRCal();
  t.CSLogo();
  t.QVZLogo();
  t.Bevels();
}

// An id and a nickname may be spelt alike and mean different things: 'ckne' is the id of the knee
// diagram, but as a nickname it is the parameter that the knob 'alph' controls.
void BuildLimit(Table& t) {
  Blocks& b = t.b;
  t.Add('cpio', kVXOInOutButtonKind, "Limiter\nEnable", &b.compEnable, {'cena'});
  t.Add('thrs', kVXOKnobKind, "Thresh", &b.compThresh, {'cthr'});
  t.CompThresh();
  t.Add('rels', kVXOKnobKind, "Release", &b.compRelease, {'crls'});
  t.Add('alph', kVXOKnobKind, "Knee", &b.compKnee, {'ckne'});
  t.Add('outc', kVXOKnobKind, "Ceiling", &b.compOutCeiling, {'outc'});
  DynamicsFrame(t);
  // The nicknames count by position. The second is 'outc' where the compressor gives 'cmgn', and
  // 'crto' is listed although this table has no ratio knob, so threshold and knee stand third and
  // fifth in both.
  t.Add('ckne', kVXOKneeDiagramKind, "Limiter Knee", &b.compressor, {'cagn', 'outc', 'cthr', 'crto', 'ckne'});
  t.Labels(7);
  t.End();
}

void BuildComp(Table& t) {
  Blocks& b = t.b;
  t.Add('cpio', kVXOInOutButtonKind, "Comp\nEnable", &b.compEnable, {'cena'});
  t.Add('atom', kVXOInOutButtonKind, "Auto Gn", &b.autoGain, {'cagn'});
  t.Add('thrs', kVXOKnobKind, "Thresh", &b.compThresh, {'cthr'});
  t.Add('rtio', kVXOKnobKind, "Ratio", &b.compRatio, {'crto'});
  t.CompThresh();
  t.Add('attk', kVXOKnobKind, "Attack", &b.compAttack, {'catk'});
  t.Add('rels', kVXOKnobKind, "Release", &b.compRelease, {'crls'});
  t.Add('alph', kVXOKnobKind, "Knee", &b.compKnee, {'ckne'});
  t.Add('mkup', kVXOKnobKind, "O Gain", &b.compMakeupGain, {'cmgn'});
  t.Add('outc', kVXOKnobKind, "Ceiling", &b.compOutCeiling, {'outc'});
  DynamicsFrame(t);
  t.Add('ckne', kVXOKneeDiagramKind, "Compressor Knee", &b.compressor, {'cagn', 'cmgn', 'cthr', 'crto', 'ckne'});
  t.Labels(7);
  t.End();
}

// The rows after the bands, common to both equalisers.
void EqTail(Table& t, int bands) {
  t.Disclosure();
  t.Labels(6);
  t.Fader();
  t.MetersCal();
  t.EqMeter();
  t.PreFader();
  t.PostFader();
  t.GRCal();
  t.QVZLogo();
  t.Dividers();
  // The right edges of 'bvl1' and 'bvl2' are what VXOGraphsDisclosureUI uses as the UI's closed
  // and open widths; without these rows its edges stay 0.
  t.Bevels();
  t.EqCurve(bands);
}

// Both equaliser tables open with these 31 rows: the master switch, 18 knobs, 6 enables and 6
// types.
void EqHead(Table& t) {
  t.MasterEq();
  t.Bands(0, 5);
  t.BandEnables(0, 5);
  t.BandTypes(0, 5);
}

// The head's 31 rows and the tail's 22 make 53 before the end row.
void BuildEq(Table& t) {
  EqHead(t);
  EqTail(t, 6);
  t.End();
}

// The upper bands put 30 rows between head and tail, 83 in all before the end row. The rows thus
// run in two groups of six bands, while the curve's nicknames run straight through all twelve.
void BuildEq12(Table& t) {
  EqHead(t);
  t.Bands(6, 11);
  t.BandEnables(6, 11);
  t.BandTypes(6, 11);
  EqTail(t, 12);
  t.End();
}

// FillBlocks gives the strip limits of its own: a ratio of 1.01 to 1000 and a bandwidth from 0.1,
// where the compressor allows 0.5 to 100000 and the equalisers start at 0.01.
void BuildStrip(Table& t) {
  Blocks& b = t.b;
  t.Add('thrs', kVXOKnobKind, "Thresh", &b.compThresh, {'cthr'});
  t.Add('rtio', kVXOKnobKind, "Ratio", &b.compRatio, {'crto'});
  t.Add('mkup', kVXOKnobKind, "O Gain", &b.compMakeupGain, {'cmgn'});
  t.Add('alph', kVXOKnobKind, "Knee", &b.compKnee, {'ckne'});
  t.Add('attk', kVXOKnobKind, "Attack", &b.compAttack, {'catk'});
  t.Add('rels', kVXOKnobKind, "Release", &b.compRelease, {'crls'});
  t.Add('seqf', kVXOKnobKind, "Hz", &b.compSCFreq, {'csfr'});
  t.Add('seqb', kVXOKnobKind, "BW", &b.compSCBW, {'csbw'});
  t.Add('seqg', kVXOKnobKind, "dB", &b.compSCGain, {'csgn'});
  // The gate's sidechain knobs reuse the compressor's sidechain blocks: 'seqf' and 'geqf' share
  // range, start and colour, and differ in the parameter, 'csfr' or 'gsfr'. A changed block
  // therefore changes both.
  t.Add('geqf', kVXOKnobKind, "Hz", &b.compSCFreq, {'gsfr'});
  t.Add('geqb', kVXOKnobKind, "BW", &b.compSCBW, {'gsbw'});
  t.Add('geqg', kVXOKnobKind, "dB", &b.compSCGain, {'gsgn'});
  t.Bands(0, 5);
  t.Add('ngth', kVXOKnobKind, "Thresh", &b.gateThresh, {'gthr'});
  t.Add('ngrl', kVXOKnobKind, "Release", &b.gateRelease, {'grls'});
  t.Add('ngat', kVXOKnobKind, "Attack", &b.gateAttack, {'gatk'});
  t.Add('ngio', kVXOInOutButtonKind, "Gate\nEnable", &b.gateEnable, {'gena'});
  t.Add('cpre', kVXOInOutButtonKind, "Post EQ", &b.compPreEQ, {'cfst'});
  t.Add('cpio', kVXOInOutButtonKind, "Comp\nEnable", &b.compEnable, {'cena'});
  t.Add('csio', kVXOInOutButtonKind, "", &b.compSCEnable, {'csen'});
  t.MasterEq();
  t.BandEnables(0, 5);
  t.Add('gsio', kVXOInOutButtonKind, "", &b.compSCEnable, {'gsen'});
  // Drawn and tracked; they start no action.
  t.Add('save', kVXOActionButtonKind, "Save…");
  t.Add('load', kVXOActionButtonKind, "Load…");
  t.Disclosure();
  static const char* const kMemories[5] = {" 1  ", " 2  ", " 3  ", " 4  ", " 5  "};
  for (int k = 0; k < 5; ++k) t.Add(Tag("mem", char('1' + k)), kVXOActionButtonKind, kMemories[k]);
  t.Labels(6);
  t.Add('atom', kVXOInOutButtonKind, "Auto Gn", &b.autoGain, {'cagn'});
  t.BandTypes(0, 5);
  t.Add('csft', kVXOFilterTypeKind, "cs", nullptr, {'csft'});
  t.Add('gsft', kVXOFilterTypeKind, "gs", nullptr, {'gsft'});
  t.Fader();
  t.MetersCal();
  t.Add('gmtr', kVXOMeterKind, "Gate", &b.gateInMeter, {}, {'gin '});
  t.CompMeter();
  t.EqMeter();
  t.PreFader();
  t.PostFader();
  t.Add('ggrm', kVXOMeterKind, "GateGR", &b.gateGRMeter, {}, {'ggr '});
  t.CompGRMeter();
  t.GRCal();
  t.Add('gtid', kVXOThresholdKind, "GateThresh", nullptr, {'gthr'});
  t.CompThresh();
  t.CSLogo();
  t.QVZLogo();
  t.Dividers();
  t.Bevels();
  // A one-band curve takes its nicknames in the order EqCurve uses within a band: enable, gain,
  // frequency, bandwidth, type.
  t.Add('hltr', kVXOTransferFunctionKind, "Gate Sidechain", &b.hiLowCutXfer, {'gsen', 'gsgn', 'gsfr', 'gsbw', 'gsft'});
  t.Add('ctrf', kVXOTransferFunctionKind, "Comp Sidechain", &b.compSCXfer, {'csen', 'csgn', 'csfr', 'csbw', 'csft'});
  t.EqCurve(6);
  // The gate's diagram uses a threshold alone. The fillers hold 'gthr' in third place, where the
  // compressor's row has 'cthr'; without them it would move to the first.
  t.Add('gkne', kVXOKneeDiagramKind, "Gate", &b.gate,
        {kVXOUnusedNickname, kVXOUnusedNickname, 'gthr', kVXOUnusedNickname, kVXOUnusedNickname});
  t.Add('ckne', kVXOKneeDiagramKind, "Compressor", &b.compressor, {'cagn', 'cmgn', 'cthr', 'crto', 'ckne'});
  t.Add('gsrt', kVXOSCRoutingKind, "Gate Route", nullptr, {'gscs'});
  t.CompRoute();
  t.Add('impt', kVXOActionButtonKind, "Load");
  t.Add('expt', kVXOActionButtonKind, "Save");
  t.End();
}

// The gain, frequency and width helpers are the common ones; the different units come from the
// blocks FillBlocks overwrote for this family.
void BuildBrisaEq(Table& t) {
  t.MasterEq();
  t.BandGains(0, 5);
  t.BandFrequencies(0, 5);
  t.BandWidths(0, 5, "Q");
  t.BandKnobs("pbr", "Ripple(PB)", t.b.passBandRipple);
  t.BandKnobs("sbr", "Atten(SB)", t.b.stopBandRipple);
  t.BandEnables(0, 5);
  t.BandPopups("flt", "eqt");
  t.BandPopups("ord", "ord");
  t.Disclosure();
  t.Labels(6);
  t.Fader();
  t.MetersCal();
  t.EqMeter();
  t.PreFader();
  t.PostFader();
  t.GRCal();
  // Keeps the id the other tables give their logo, but with another kind of button.
  t.Add('qvzL', kVXOBrisaLogoButtonKind, "Brisa Logo");
  t.Dividers();
  t.Bevels();
  t.EqCurve(6, true);
  t.End();
}

// Readouts and knobs come in pairs on one parameter and one block: 'twin' and 'tknb' both take
// transientKnob and 'tran'. Several pairs share a block too, so attackKnob's range holds for
// 'fatk', 'satk' and 'attk' together.
void BuildTransient(Table& t) {
  Blocks& b = t.b;
  t.Add('twin', kVXOParameterReadoutKind, "", &b.transientKnob, {'tran'});
  t.Add('swin', kVXOParameterReadoutKind, "", &b.sustainKnob, {'sust'});
  t.Add('gwin', kVXOParameterReadoutKind, "", &b.gainKnob, {'gain'});
  t.Add('tknb', kVXOKnobKind, "", &b.transientKnob, {'tran'});
  t.Add('sknb', kVXOKnobKind, "", &b.sustainKnob, {'sust'});
  t.Add('gknb', kVXOKnobKind, "", &b.gainKnob, {'gain'});
  t.Add('tfaw', kVXOParameterReadoutKind, "", &b.attackKnob, {'fatk'});
  t.Add('tsaw', kVXOParameterReadoutKind, "", &b.attackKnob, {'satk'});
  t.Add('trlw', kVXOParameterReadoutKind, "", &b.releaseKnob, {'rlse'});
  t.Add('satw', kVXOParameterReadoutKind, "", &b.attackKnob, {'attk'});
  t.Add('sfrw', kVXOParameterReadoutKind, "", &b.releaseKnob, {'frls'});
  t.Add('ssrw', kVXOParameterReadoutKind, "", &b.releaseKnob, {'srls'});
  t.Add('tfak', kVXOKnobKind, "", &b.attackKnob, {'fatk'});
  t.Add('tsak', kVXOKnobKind, "", &b.attackKnob, {'satk'});
  t.Add('trlk', kVXOKnobKind, "", &b.releaseKnob, {'rlse'});
  // The names cross here: the row 'satk' controls 'attk', while the parameter 'satk' belongs to
  // the rows 'tsaw' and 'tsak'.
  t.Add('satk', kVXOKnobKind, "", &b.attackKnob, {'attk'});
  t.Add('sfrk', kVXOKnobKind, "", &b.releaseKnob, {'frls'});
  t.Add('ssrk', kVXOKnobKind, "", &b.releaseKnob, {'srls'});
  t.Add('npan', kVXO3PaneButtonKind, "", nullptr, {'npan'});
  t.Add('metr', kVXOMeterKind, "Output", nullptr, {}, {'out '});
  t.Add('mtr2', kVXOMeterKind, "Output2", nullptr, {}, {'out2'});
  // No block: the creator's span of 3 s.
  t.Add('disp', kVXOMeterHistoryKind, "Meter History", nullptr, {'gain', 'mbyp', 'grng', 'mgin'}, {'gain'});
  t.Add('bkgd', kVXOBevelKind, "Bevel");
  t.End();
}

// Array position, family and VXOCustomUITable value must agree, since blocks are filled by
// position and rows are added by enumerator. A swapped pair would put one family's rows over
// another's ranges.
struct Tables {
  // Each element is constructed in place, which the deleted copy constructor demands and C++17
  // guarantees. A new enumerator without an entry here does not compile, as Table has no default
  // constructor.
  Table t[kVXOCustomUITableCount] = {Table(Family::kLimit), Table(Family::kComp), Table(Family::kEq),
                                     Table(Family::kEq12), Table(Family::kStrip), Table(Family::kBrisa),
                                     Table(Family::kTransient)};
  Tables() {
    BuildLimit(t[kVXOLimitTable]);
    BuildComp(t[kVXOCompTable]);
    BuildEq(t[kVXOEqTable]);
    BuildEq12(t[kVXOEq12Table]);
    BuildStrip(t[kVXOStripTable]);
    BuildBrisaEq(t[kVXOBrisaEqTable]);
    BuildTransient(t[kVXOTransientTable]);
  }
};

// The local static is constructed on the first call, so an accessor called during another file's
// static initialisation still gets finished tables.
Tables& AllTables() {
  static Tables tables;
  return tables;
}

// Built before main, as the program starts.
const bool kTablesBuilt = (AllTables(), true);

}  // namespace

// These are amplitude ratios, so 30 dB is 10^(30/20). As minus30 is the reciprocal of plus30, the
// centre formula reduces to plus30, about 31.62, and center24 likewise to plus24, about 15.85,
// apart from rounding.
VXODecibelConstants VXOComputeDecibelConstants() {
  VXODecibelConstants c{};
  c.plus30 = std::pow(10.0, 1.5);
  c.minus30 = std::pow(10.0, -1.5);
  c.center30 = (c.minus30 + c.plus30 - 2) / ((c.minus30 - 1) * (c.minus30 - 1));
  c.plus24 = std::pow(10.0, 1.2);
  c.minus24 = std::pow(10.0, -1.2);
  c.center24 = (c.minus24 + c.plus24 - 2) / ((c.minus24 - 1) * (c.minus24 - 1));
  return c;
}

// Returns the table's own rows and not a copy, so a caller that writes to them changes them for
// every later user.
VXOWidgetDescriptor* VXOCustomUIDescriptors(int table) {
  if (table < 0 || table >= kVXOCustomUITableCount) return nullptr;
  return AllTables().t[table].Rows();
}

long VXOCustomUIRowCount(int table) {
  if (table < 0 || table >= kVXOCustomUITableCount) return 0;
  return AllTables().t[table].Count();
}

// A reference cannot be null, so an unknown number gets the limiter's constants. They equal those
// of the other tables, since their computation takes no input.
const VXODecibelConstants& VXOCustomUIDecibelConstants(int table) {
  if (table < 0 || table >= kVXOCustomUITableCount) table = 0;
  return AllTables().t[table].b.db;
}
