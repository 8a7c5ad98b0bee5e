/*
 * Runs a channel strip of gate, compressor and six-band equaliser on the DSP. A parameter handler
 * finds the instance's proxy, which passes the value to the sub-proxy that owns the block, changes
 * a bit in the shared flag word, or does both. The sub-proxies turn times, thresholds and gains
 * into the words of their own blocks, while the strip proxy sends the flags. Initialize has to
 * create the sub-proxies before values or batches arrive. Between a freeze and its flush, sending
 * waits for the outermost flush. Meter values travel the other way, requested and read back from
 * the DSP.
 */
#include "plugins/VXOStrip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Block numbers of the strip's DSP object; no packet carries block 5.
constexpr uint32_t kGateBlock = 3, kCompBlock = 4, kFlagsBlock = 6, kMeterRequestBlock = 7, kInputBlock = 8,
                   kOutputBlock = 9;

// Gate block words.
enum : size_t { kGateRelease = 1, kGateThreshold = 2, kGateInverseThreshold = 3, kGateAttack = 4 };
// Compressor block words the strip computes itself.
enum : size_t {
  // These are positions within the block, so they must match what the DSP object reads.
  kCompAttack = 1,
  kCompRelease = 2,
  kCompThreshold = 3,
  kCompInverseThreshold = 4,
  kCompMakeup = 6,
};

// A coefficient must stay below 1.0, or the detector would never move.
constexpr double kLongestCoefficient = 0.999999;

const OSType kStripSignatures[] = {'mstM', 'mstS'};

const char* const kFilterTypes[] = {"Peaking/Parametric", "Low Shelf", "Hi Shelf", "Hi Cut", "Low Cut",
                                    "Band Pass",          "RIAA"};

// The user data of the side-chain records.
constexpr int32_t kGateSideChain = -1, kCompSideChain = -2;

// One record: scaler 1 in every record of the table.
VXOParameterDescriptor Record(const char* name, const char* units, VXOParamFormatter toString,
                              VXOParamFormatter toDescription, double minimum, double maximum, double defaultValue,
                              int32_t type, double step, OSType nickname, int32_t group, int32_t subgroup,
                              VXOParameterHandlerProc handler, int32_t userData) {
  return {name, units, toString, toDescription, minimum,  maximum, defaultValue, type,
          step, 1,     nickname, group,         subgroup, handler, userData};
}

VXOParameterDescriptor Switch(const char* name, double defaultValue, OSType nickname, int32_t group, int32_t subgroup,
                              VXOParameterHandlerProc handler, int32_t userData = 0) {
  return Record(name, "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, defaultValue, 2, 1, nickname, group,
                subgroup, handler, userData);
}

// Limits and default are given in decibels but stored as linear gains, so 0 dB becomes 1.0 and the
// handlers receive linear values.
VXOParameterDescriptor Decibels(const char* name, double minimum, double maximum, double defaultValue, OSType nickname,
                                int32_t group, int32_t subgroup, VXOParameterHandlerProc handler,
                                int32_t userData = 0) {
  return Record(name, "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, VXOdBToLinear(minimum),
                VXOdBToLinear(maximum), VXOdBToLinear(defaultValue), 0, 0.1, nickname, group, subgroup, handler,
                userData);
}

VXOParameterDescriptor Linear(const char* name, const char* units, double minimum, double maximum, double defaultValue,
                              double step, OSType nickname, int32_t group, VXOParameterHandlerProc handler) {
  return Record(name, units, VXOLinParamToString, VXOLinParamToDescription, minimum, maximum, defaultValue, 0, step,
                nickname, group, 0, handler, 0);
}

// The five records of one band, with their nicknames.
void FillBand(VXOParameterDescriptor* b, const OSType (&nicknames)[5], double frequency, int32_t group,
              int32_t subgroup, int32_t userData) {
  // Fills five consecutive records, and the callers' offsets rely on that. The user data is the
  // same in all five and is how the band handlers find the equaliser and the band.
  b[0] = Switch("Enable", 0, nicknames[0], group, subgroup, &VXOStrip::HandleBandEnable, userData);
  b[1] = Decibels("Gain", -24, 24, 0, nicknames[1], group, subgroup, &VXOStrip::HandleBandGain, userData);
  b[2] = Record("Frequency", "Hz", VXOLinParamToString, VXOLinParamToDescription, 20, 22000, frequency, 0, 1,
                nicknames[2], group, subgroup, &VXOStrip::HandleBandFrequency, userData);
  b[3] = Record("Bandwidth", "Oct", VXOLinParamToString, VXOLinParamToDescription, 0.01, 2.5, 1, 0, 0.1, nicknames[3],
                group, subgroup, &VXOStrip::HandleBandBW, userData);
  b[4] = Record("Type", "", VXOStripFilterTypeToString, VXOStripFilterTypeToString, 0, 6, 0, 2, 1, nicknames[4], group,
                subgroup, &VXOStrip::HandleBandType, userData);
}

// The table; the dB limits and defaults are computed here, when the
// program starts.
void FillParameters(VXOParameterDescriptor* t) {
  using S = VXOStrip;
  // Records 0 to 9 are the gate's, 10 to 24 the compressor's, 25 to 56 the equaliser's, and 57 is
  // the bypass. An inserted record shifts those after it, including the offsets given to FillBand.
  t[0] = Switch("Enable", 0, 'gena', 0, 0, &S::HandleGateEnable);
  t[1] = Decibels("Threshold", -100, 0, -60, 'gthr', 0, 0, &S::HandleGateThresh);
  // The gate's attack may be negative, its default too (unlike the compressor's).
  t[2] = Linear("Attack", "s", -0.000001, 1, -0.000001, 0.1, 'gatk', 0, &S::HandleGateAttack);
  t[3] = Linear("Release", "s", 0.000001, 5, 0.4, 0.1, 'grls', 0, &S::HandleGateRelease);
  t[4] = Switch("SC Source", 0, 'gscs', 0, 1, &S::HandleSCSource, kGateSideChain);
  FillBand(t + 5, {'gsen', 'gsgn', 'gsfr', 'gsbw', 'gsft'}, 1000, 0, 1, kGateSideChain);
  t[10] = Switch("Enable", 0, 'cena', 1, 0, &S::HandleCompEnable);
  t[11] = Decibels("Threshold", -100, 0, 0, 'cthr', 1, 0, &S::HandleCompThresh);
  t[12] = Linear("Ratio", "", 1, 1000, 2, 0.1, 'crto', 1, &S::HandleCompRatio);
  t[13] = Linear("Attack", "s", 0.000001, 1, 0.016, 0.1, 'catk', 1, &S::HandleCompAttack);
  t[14] = Linear("Release", "s", 0.000001, 5, 0.16, 0.1, 'crls', 1, &S::HandleCompRelease);
  t[15] = Linear("Knee", "", -1, 1, 0, 0.1, 'ckne', 1, &S::HandleCompKnee);
  t[16] = Decibels("Makeup Gain", -30, 30, 0, 'cmgn', 1, 0, &S::HandleCompMakeup);
  // The handler inverts this one: the default of 0 sets the flag bit for the compressor being
  // last.
  t[17] = Switch("Auto Gain", 1, 'cagn', 1, 0, &S::HandleCompAutoGain);
  t[18] = Switch("Comp First", 0, 'cfst', 1, 0, &S::HandleCompFirst);
  t[19] = Switch("SC Source", 0, 'cssc', 1, 1, &S::HandleSCSource, kCompSideChain);
  FillBand(t + 20, {'csen', 'csgn', 'csfr', 'csbw', 'csft'}, 1000, 1, 1, kCompSideChain);
  t[25] = Switch("Enable", 0, 'eqen', 2, 0, &S::HandleEQEnable);
  t[26] = Decibels("Gain", -80, 10, 0, 'emgn', 2, 0, &S::HandleEQGain);
  const double frequencies[kVXOStripBands] = {15000, 4500, 1500, 500, 125, 40};
  // Band k fills records 22 + 5k to 26 + 5k: band 1 takes 27 to 31 and band 6 takes 52 to 56, just
  // before the bypass.
  for (int32_t k = 1; k <= kVXOStripBands; k++) {
    const OSType c = OSType('0' + k);
    // Taking '0' from the nickname and adding the band's digit replaces its last character, so
    // band 3 gets 'eqe3', 'eqg3' and so on. The subgroup and the user data are the band number
    // too, counted from 1.
    FillBand(t + 22 + 5 * k, {'eqe0' - '0' + c, 'eqg0' - '0' + c, 'eqf0' - '0' + c, 'eqb0' - '0' + c, 'eqt0' - '0' + c},
             frequencies[k - 1], 2, k, k);
  }
  t[57] = Record("Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 'mbyp', 3, 0,
                 &S::HandleMasterBypass, 0);
}

const char* const kSideChainSubgroups[] = {"", "Sidechain EQ"};
const char* const kEQSubgroups[] = {"", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6"};
const char* const kNoSubgroups[] = {""};

}  // namespace

VXOParameterDescriptor VXOStrip::sVXOStripParameters[kVXOStripParameterCount];

namespace {
// Exists for its side effect of filling the table during static initialisation. It has to stay
// below the table's definition, and code in another source file that runs during its own static
// initialisation may find the table still empty.
const bool kTableFilled = [] {
  FillParameters(VXOStrip::sVXOStripParameters);
  return true;
}();
}  // namespace

const VXOParameterGroupDescriptor sVXOStripGroups[kVXOStripGroupCount] = {
    {"Gate", 2, kSideChainSubgroups}, {"Comp", 2, kSideChainSubgroups}, {"EQ", 7, kEQSubgroups}, {"", 1, kNoSubgroups}};

const VXOMeterDescriptor sVXOStripMeters[kVXOStripMeterCount] = {
    {"Gate Input", 'gin ', 0, 0, 0},    {"Gate Output", 'gout', 0, 0, 0}, {"Gate GR", 'ggr ', 0, 0, 1},
    {"Comp Input", 'cin ', 1, 0, 0},    {"Comp Output", 'cout', 1, 0, 0}, {"Comp GR", 'cgr ', 1, 0, 1},
    {"EQ Input", 'ein ', 2, 0, 0},      {"EQ Output", 'eout', 2, 0, 0},   {"Main Output 1", 'mot1', 2, 0, 0},
    {"Main Output 2", 'mot2', 2, 0, 0},
};

void VXOStripFilterTypeToString(VXOPlugInType*, VXOPlugIn*, int32_t, double value, char* buffer, int32_t length) {
  const KDXBandType type = VXOBandTypeFromValue(value);
  // A type beyond the seven names is shown as an empty string instead of reading past the array.
  VXOSmartSafe_strcpy(buffer, type < std::size(kFilterTypes) ? kFilterTypes[type] : "", length, kVXOShortenSafe);
}

// --- Sub-proxies --------------------------------------------------------

VXOStripEqualizerProxy::VXOStripEqualizerProxy(long bands, int32_t blockNumber, VXOPlugIn* plugin)
    : VXOEqEqualizerProxy(bands, blockNumber, plugin) {
  // Gives the bands a rate to design with until SetSampleRate brings the host's.
  for (long n = 0; n < fBandCount; n++) fBands[n].sampleRate = 44100.0f;
}

// Bypass and enable do nothing here because the strip carries both in its flag word.
void VXOStripEqualizerProxy::SetBypass(int) {}
void VXOStripEqualizerProxy::SetEnable(int) {}

void VXOStripEqualizerProxy::SetNthBandFilterParameters(long n, KDXFilterBand& band, int design) {
  if (fPlugIn == nullptr) return;
  VXOEqEqualizerProxy::SetNthBandFilterParameters(n, band, design);
}

void VXOStripEqualizerProxy::SetSampleRate(const double& rate) {
  // The bracket lets the bands take the new rate and be marked before the flush, so that none is
  // handled while others still hold the old rate.
  DeferUpdates();
  for (long n = 0; n < fBandCount; n++) fBands[n].sampleRate = float(rate);
  MarkAllBands();
  FlushUpdates();
}

VXOStripGateProxy::VXOStripGateProxy(VXOPlugIn* plugin, int32_t blockNumber)
    : VXOImplementationProxyBase(plugin, blockNumber, kVXOStripGateWords) {}

void VXOStripGateProxy::AssertState() { SendBlock(); }

void VXOStripGateProxy::SetSampleRate(double rate) {
  // The times are kept in seconds, so their coefficients have to be worked out again for a new
  // rate. The base class gets the rate first because the setters read fSampleRate, and the freeze
  // holds back their sends until the final flush.
  FreezeUpdates();
  fDirty = true;
  VXOImplementationProxyBase::SetSampleRate(rate);
  SetAttack(fAttack);
  SetRelease(fRelease);
  SetThreshold(fThreshold);
  FlushUpdates();
}

void VXOStripGateProxy::SetEnable(bool on) {
  fEnable = on;
  Changed();
}

namespace {
// 1/(t·fs) below 1.0, else 0.999999; a time of 0 is as long a coefficient
// as there is.
double GateCoefficient(double seconds, double rate) {
  // A release of 0.4 s at 44100 Hz is 17640 samples and gives about 0.0000567. A time of 0.000001
  // s is 0.0441 samples, whose reciprocal of about 22.7 is replaced by the limit. A negative time
  // passes the test below: the attack's default of -0.000001 s comes out as about -22.7.
  const double samples = seconds * rate;
  if (samples == 0.0) return kLongestCoefficient;
  const double c = 1.0 / samples;
  return c < 1.0 ? c : kLongestCoefficient;
}
}  // namespace

void VXOStripGateProxy::SetAttack(double seconds) {
  // The seconds are kept beside the coefficient so that SetSampleRate can call this again.
  fAttack = seconds;
  SetFloatWord(kGateAttack, GateCoefficient(seconds, fSampleRate));
  Changed();
}

void VXOStripGateProxy::SetRelease(double seconds) {
  fRelease = seconds;
  SetFloatWord(kGateRelease, GateCoefficient(seconds, fSampleRate));
  Changed();
}

void VXOStripGateProxy::SetThreshold(double linear) {
  fThreshold = linear;
  SetFloatWord(kGateThreshold, linear);
  // The reciprocal goes out as a word of its own. The threshold must not be 0, and the parameter's
  // lower limit of -100 dB keeps it above that.
  SetFloatWord(kGateInverseThreshold, 1.0 / linear);
  Changed();
}

VXOStripCompProxy::VXOStripCompProxy(VXOPlugIn* plugin, int32_t blockNumber)
    : VXOLimitCompProxy(plugin, blockNumber, kVXOStripCompWords) {}

void VXOStripCompProxy::ComputeGains() {
  // Thresholds above full scale count as 1.0 here; fThreshold itself keeps the value it was given.
  const double threshold = std::min(1.0, fThreshold);
  double makeup = fMakeup;
  if (fAutoGain) {
    // p = T^(1 - 1/R): the gain of the static curve at full scale.
    const double p = std::pow(1.0 / threshold, 1.0 / fRatio - 1.0);
    // Divides the makeup by the curve's gain at full scale, knee included. With p = 0.707, a knee
    // of 0 multiplies the makeup by about 1.414, a knee of 1 by about 1.094 and a knee of -1 by 2.
    // Over the knee's range of -1 to 1 the divisor stays positive.
    makeup = fMakeup / ((1.0 + fKnee - fKnee * p) * p);
  }
  // These lines only write the words; sending is left to the caller.
  SetFloatWord(kCompThreshold, threshold);
  SetFloatWord(kCompInverseThreshold, 1.0 / threshold);
  SetFloatWord(kCompMakeup, makeup);
}

void VXOStripCompProxy::SetAttack(double seconds) {
  fAttack = seconds;
  const double samples = seconds * fSampleRate;
  // The compressor uses 2 / samples where the gate uses 1 / samples: 0.016 s at 44100 Hz is 705.6
  // samples and gives about 0.00283. Times of two samples or less, zero and negative ones
  // included, give 1.0.
  SetFloatWord(kCompAttack, samples > 0.0 ? std::min(1.0, 2.0 / samples) : 1.0);
  Changed();
}

void VXOStripCompProxy::SetRelease(double seconds) {
  fRelease = seconds;
  const double samples = seconds * fSampleRate;
  // The default of 0.16 s at 44100 Hz is 7056 samples and gives about 0.000283. Unlike the attack,
  // the release is held below 1.0, so times of two samples or less end at 0.999999.
  const double c = samples > 0.0 ? 2.0 / samples : 1.0;
  SetFloatWord(kCompRelease, c < 1.0 ? c : kLongestCoefficient);
  Changed();
}

// --- Implementation proxy -----------------------------------------------

VXOStripImplementationProxy::VXOStripImplementationProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}

// The strip proxy owns its sub-proxies. Deleting null is harmless, so this also holds when
// Initialize was not called.
VXOStripImplementationProxy::~VXOStripImplementationProxy() {
  for (VXOStripEqualizerProxy* eq : fEqualizers) delete eq;
  delete fGate;
  delete fComp;
}

// The rate is passed on but not kept here, so it reaches only sub-proxies that already exist.
void VXOStripImplementationProxy::SetSampleRate(const double& rate) {
  for (VXOStripEqualizerProxy* eq : fEqualizers)
    if (eq != nullptr) eq->SetSampleRate(rate);
  if (fGate != nullptr) fGate->SetSampleRate(rate);
  if (fComp != nullptr) fComp->SetSampleRate(rate);
}

void VXOStripImplementationProxy::Initialize() {
  // The gate stands for the whole set, so a second call creates nothing and leaks nothing.
  if (fGate != nullptr) return;
  // The same constant is both the index in fEqualizers and the block number on the DSP, so
  // renumbering one changes the other. The side-chain equalisers have a single band each.
  fEqualizers[kVXOStripGateSCEQ] = new VXOStripEqualizerProxy(1, kVXOStripGateSCEQ, fPlugIn);
  fEqualizers[kVXOStripCompSCEQ] = new VXOStripEqualizerProxy(1, kVXOStripCompSCEQ, fPlugIn);
  fEqualizers[kVXOStripMainEQ] = new VXOStripEqualizerProxy(kVXOStripBands, kVXOStripMainEQ, fPlugIn);
  fGate = new VXOStripGateProxy(fPlugIn, kGateBlock);
  fComp = new VXOStripCompProxy(fPlugIn, kCompBlock);
}

void VXOStripImplementationProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void VXOStripImplementationProxy::ConnectNthOutputTo(long, long) {}
void VXOStripImplementationProxy::ConnectNthInputTo(long, long) {}

// This helper and the four after it close the batch of one sub-proxy and do nothing while it does
// not exist.
void VXOStripImplementationProxy::FlushGateSC() {
  if (fEqualizers[kVXOStripGateSCEQ] != nullptr) fEqualizers[kVXOStripGateSCEQ]->FlushUpdates();
}
void VXOStripImplementationProxy::FlushCompSC() {
  if (fEqualizers[kVXOStripCompSCEQ] != nullptr) fEqualizers[kVXOStripCompSCEQ]->FlushUpdates();
}
void VXOStripImplementationProxy::FlushEQ() {
  if (fEqualizers[kVXOStripMainEQ] != nullptr) fEqualizers[kVXOStripMainEQ]->FlushUpdates();
}
void VXOStripImplementationProxy::FlushGate() {
  if (fGate != nullptr) fGate->FlushUpdates();
}
void VXOStripImplementationProxy::FlushComp() {
  if (fComp != nullptr) fComp->FlushUpdates();
}

void VXOStripImplementationProxy::FlushFlags() {
  // Bypass sends a word of 0 and leaves fFlags alone. Flags changed during bypass are still
  // recorded and take effect when it ends.
  const uint32_t words[2] = {kFlagsBlock, fBypass ? 0 : fFlags};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

void VXOStripImplementationProxy::FlagsChanged() {
  // Inside a batch nothing needs to be marked, because the outermost flush sends the flags whether
  // they changed or not.
  if (fNesting == 0) FlushFlags();
}

void VXOStripImplementationProxy::HandleMasterBypass(double value) {
  fBypass = VXOIsOn(value);
  FlagsChanged();
}

void VXOStripImplementationProxy::HandleGateEnable(double value) {
  const bool on = VXOIsOn(value);
  // The enable goes to two places, the gate's own block and the strip's flag word. The meters look
  // only at the flag.
  if (fGate != nullptr) fGate->SetEnable(on);
  SetFlagBitTo(kVXOStripGateBit, on);
  FlagsChanged();
}

void VXOStripImplementationProxy::HandleGateThresh(double value) {
  if (fGate != nullptr) fGate->SetThreshold(value);
}
void VXOStripImplementationProxy::HandleGateAttack(double value) {
  if (fGate != nullptr) fGate->SetAttack(value);
}
void VXOStripImplementationProxy::HandleGateRelease(double value) {
  if (fGate != nullptr) fGate->SetRelease(value);
}

void VXOStripImplementationProxy::HandleCompEnable(double value) {
  const bool on = VXOIsOn(value);
  // As with the gate, both the compressor proxy and the flag word are told.
  if (fComp != nullptr) fComp->SetEnable(on);
  SetFlagBitTo(kVXOStripCompBit, on);
  FlagsChanged();
}

void VXOStripImplementationProxy::HandleCompThresh(double value) {
  if (fComp != nullptr) fComp->SetThreshold(value);
}
void VXOStripImplementationProxy::HandleCompRatio(double value) {
  if (fComp != nullptr) fComp->SetRatio(value);
}
void VXOStripImplementationProxy::HandleCompAttack(double value) {
  if (fComp != nullptr) fComp->SetAttack(value);
}
void VXOStripImplementationProxy::HandleCompRelease(double value) {
  if (fComp != nullptr) fComp->SetRelease(value);
}
void VXOStripImplementationProxy::HandleCompKnee(double value) {
  if (fComp != nullptr) fComp->SetKnee(value);
}
void VXOStripImplementationProxy::HandleCompMakeup(double value) {
  if (fComp != nullptr) fComp->SetMakeupGain(value);
}
void VXOStripImplementationProxy::HandleCompAutoGain(double value) {
  if (fComp != nullptr) fComp->SetAutoGain(VXOIsOn(value));
}

void VXOStripImplementationProxy::HandleCompFirst(double value) {
  // The bit says that the compressor comes last, the reverse of the parameter. Only an exact 0
  // sets it; other values put the compressor first.
  SetFlagBitTo(kVXOStripCompLastBit, value == 0.0);
  FlagsChanged();
}

void VXOStripImplementationProxy::HandleGateSCSource(double value) {
  SetFlagBitTo(kVXOStripGateSCSourceBit, VXOIsOn(value));
  FlagsChanged();
}

void VXOStripImplementationProxy::HandleCompSCSource(double value) {
  SetFlagBitTo(kVXOStripCompSCSourceBit, VXOIsOn(value));
  FlagsChanged();
}

void VXOStripImplementationProxy::HandleEQEnable(double value) {
  // The flag is the only carrier of this switch, since the equaliser proxy ignores SetEnable.
  SetFlagBitTo(kVXOStripEQBit, VXOIsOn(value));
  FlagsChanged();
}

void VXOStripImplementationProxy::HandleEQGain(double value) {
  if (fEqualizers[kVXOStripMainEQ] != nullptr) fEqualizers[kVXOStripMainEQ]->SetMasterGain(value);
}

// Returns null when the equaliser or the band does not exist. A non-null result also tells the
// handlers below that fEqualizers[equalizer] can be used without a test of its own.
KDXFilterBand* VXOStripImplementationProxy::Band(long equalizer, long band) {
  VXOStripEqualizerProxy* eq = QueryEqualizer(equalizer);
  return eq != nullptr ? eq->QueryNthFilterParameters(band) : nullptr;
}

void VXOStripImplementationProxy::HandleBandFrequency(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    // Changes one field of the band's record and hands the whole record back, so the other
    // settings of the band stay as they were. The gain, bandwidth and type handlers work the same
    // way.
    b->frequency = value;
    fEqualizers[equalizer]->SetNthBandFilterParameters(band, *b, 1);
  }
}

void VXOStripImplementationProxy::HandleBandGain(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->gain = value;
    fEqualizers[equalizer]->SetNthBandFilterParameters(band, *b, 1);
  }
}

void VXOStripImplementationProxy::HandleBandBW(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->bandwidth = value;
    fEqualizers[equalizer]->SetNthBandFilterParameters(band, *b, 1);
  }
}

void VXOStripImplementationProxy::HandleBandType(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->type = VXOBandTypeFromValue(value);
    fEqualizers[equalizer]->SetNthBandFilterParameters(band, *b, 1);
  }
}

void VXOStripImplementationProxy::HandleBandEnable(long equalizer, long band, double value) {
  KDXFilterBand* b = Band(equalizer, band);
  if (b == nullptr) return;
  // The record truncates, the flag bit takes any non-zero value: 0.5
  // disables the band and sets the bit.
  b->enable = VXOBandEnableFromValue(value);
  fEqualizers[equalizer]->SetNthBandFilterParameters(band, *b, 1);
  // The bands of the main equaliser have no bit in the flag word, so the band record alone enables
  // them. The single band of a side-chain equaliser has one, chosen below.
  if (equalizer == kVXOStripMainEQ) return;
  SetFlagBitTo(equalizer == kVXOStripGateSCEQ ? kVXOStripGateSCEQBit : kVXOStripCompSCEQBit, VXOIsOn(value));
  FlagsChanged();
}

void VXOStripImplementationProxy::FreezeUpdates() {
  // Only the outermost freeze opens the sub-proxies' batches, to match the single flush each gets
  // at the end. Testing the gate is enough because Initialize creates the sub-proxies together, so
  // it must have run before a batch opens.
  if (fNesting == 0 && fGate != nullptr) {
    for (VXOStripEqualizerProxy* eq : fEqualizers) eq->DeferUpdates();
    fGate->FreezeUpdates();
    fComp->FreezeUpdates();
  }
  fNesting++;
}

void VXOStripImplementationProxy::FlushUpdates() {
  // A flush without a freeze is ignored, so the count cannot go negative.
  if (fNesting == 0) return;
  if (--fNesting != 0) return;
  // The blocks are flushed before the flags, so a stage switched on in this batch is sent its
  // settings before the bit that turns it on.
  FlushGateSC();
  FlushCompSC();
  FlushEQ();
  FlushGate();
  FlushComp();
  FlushFlags();
}

void VXOStripImplementationProxy::SetFlagBitTo(long bit, bool on) {
  // The bit argument is a position, not a mask: bit 3 gives the mask 8.
  const uint32_t mask = uint32_t(1) << bit;
  fFlags = on ? fFlags | mask : fFlags & ~mask;
}

// --- Box-DSP proxy ------------------------------------------------------

VXOStrip065Proxy::VXOStrip065Proxy(VXOPlugIn* plugin) : VXOStripImplementationProxy(plugin) {}

VXOStrip065Proxy::~VXOStrip065Proxy() = default;

void VXOStrip065Proxy::RefreshMeterData(int32_t count, VXOMeterData* records) {
  uint32_t request = kMeterRequestBlock;
  // The request has to go out before the read below, which fetches the words.
  VXOSendPlugInQuery(fPlugIn, &request, 1);
  // The cast holds because VXOStrip::CreateProxyForISA makes this proxy and passes itself as the
  // plug-in.
  const bool stereo = static_cast<VXOStrip*>(fPlugIn)->QueryIsStereoLinked();
  const int32_t words = stereo ? 7 : 6;
  // Read aside: a host may clear the buffer of a failed read.
  uint32_t read[7] = {};
  // After a failed read the words of the last good one stay in place, so the meters hold their
  // values instead of dropping.
  if (VXOReadPlugInMeters(fPlugIn, 0, words, read) == kVXONoError) std::copy(read, read + words, fMeterWords);
  // The words are refreshed even when the caller has no room for the full set of records; then no
  // record is touched.
  if (records == nullptr || count < kVXOStripMeterCount) return;
  double w[7];
  for (int i = 0; i < 7; i++) w[i] = VXOWordSingle(fMeterWords[i]);
  // A stage counts as running only when its flag is set and the strip is not bypassed. A stopped
  // stage shows a level of 0 and a gain of 1.0, which means no reduction.
  const auto on = [this](int32_t bit) { return !fBypass && (fFlags & (uint32_t(1) << bit)) != 0; };
  const bool gate = on(kVXOStripGateBit), comp = on(kVXOStripCompBit), eq = on(kVXOStripEQBit);
  // The gate and compressor words are squared, so 0.5 is passed on as 0.25; the equaliser and
  // output words are passed on as read. Records 1, 4 and 7, the three stage outputs, are not
  // written and keep what the caller put there.
  VXOSetMeterLevel(records[0], gate ? w[0] * w[0] : 0.0);
  VXOSetMeterGainReduction(records[2], gate ? w[1] * w[1] : 1.0);
  VXOSetMeterLevel(records[3], comp ? w[2] * w[2] : 0.0);
  VXOSetMeterGainReduction(records[5], comp ? w[3] * w[3] : 1.0);
  VXOSetMeterLevel(records[6], eq ? w[4] : 0.0);
  VXOSetMeterLevel(records[8], w[5]);
  // A mono strip reads six words and has no second output level, so both main output meters show
  // the first.
  VXOSetMeterLevel(records[9], stereo ? w[6] : w[5]);
}

void VXOStrip065Proxy::ConnectNthOutputTo(long n, long slot) {
  // Connections are sent at once, even while a batch is open.
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOStrip065Proxy::ConnectNthInputTo(long n, long slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -----------------------------------------------------------

VXOStrip::VXOStrip(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                   int32_t channels)
    : VXOChannelForwardingPlugIn(type, host, environment, channels) {}

bool VXOStrip::ValidateSignature(OSType signature) { return signature == 'mstM' || signature == 'mstS'; }


VXOStripImplementationProxy* VXOStrip::CreateProxyForISA(int32_t architecture) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  auto* proxy = new VXOStrip065Proxy(this);
  // Done before the proxy is handed out, because the handlers skip sub-proxies that do not exist
  // and their values would be lost.
  proxy->Initialize();
  return proxy;
}

// Defines a static handler that forwards to the proxy method of the same name, so the two names
// have to match. The value is dropped while the plug-in has no proxy.
#define VXO_STRIP_HANDLER(Name)                                                   \
  void VXOStrip::Name(VXOPlugIn* plugin, int32_t, int32_t, double value) {        \
    if (VXOStripImplementationProxy* proxy = ProxyOf(plugin)) proxy->Name(value); \
  }
VXO_STRIP_HANDLER(HandleGateEnable)
VXO_STRIP_HANDLER(HandleGateThresh)
VXO_STRIP_HANDLER(HandleGateAttack)
VXO_STRIP_HANDLER(HandleGateRelease)
VXO_STRIP_HANDLER(HandleCompEnable)
VXO_STRIP_HANDLER(HandleCompThresh)
VXO_STRIP_HANDLER(HandleCompRatio)
VXO_STRIP_HANDLER(HandleCompAttack)
VXO_STRIP_HANDLER(HandleCompRelease)
VXO_STRIP_HANDLER(HandleCompKnee)
VXO_STRIP_HANDLER(HandleCompMakeup)
VXO_STRIP_HANDLER(HandleCompAutoGain)
VXO_STRIP_HANDLER(HandleCompFirst)
VXO_STRIP_HANDLER(HandleEQEnable)
VXO_STRIP_HANDLER(HandleEQGain)
VXO_STRIP_HANDLER(HandleMasterBypass)
#undef VXO_STRIP_HANDLER

void VXOStrip::HandleSCSource(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {
  VXOStripImplementationProxy* proxy = ProxyOf(plugin);
  if (proxy == nullptr) return;
  // Both side-chain source records share this handler and are told apart by their user data; other
  // user data is ignored.
  if (userData == kGateSideChain)
    proxy->HandleGateSCSource(value);
  else if (userData == kCompSideChain)
    proxy->HandleCompSCSource(value);
}

namespace {
// The equaliser and band of a band record's user data; false for a user
// data the table does not give.
bool BandOf(int32_t userData, long& equalizer, long& band) {
  // Main equaliser records carry the band counted from 1, while the proxy counts from 0: user data
  // 3 means band 2. The side chains use negative codes, which cannot clash with these.
  if (userData >= 1 && userData <= kVXOStripBands) {
    equalizer = kVXOStripMainEQ;
    band = userData - 1;
    return true;
  }
  if (userData == kGateSideChain || userData == kCompSideChain) {
    equalizer = userData == kGateSideChain ? kVXOStripGateSCEQ : kVXOStripCompSCEQ;
    band = 0;
    return true;
  }
  return false;
}
}  // namespace

// Like the macro above, but the user data is first resolved to an equaliser and a band; a record
// it cannot resolve has no effect.
#define VXO_STRIP_BAND_HANDLER(Name)                                                                \
  void VXOStrip::Name(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {                 \
    long equalizer = 0, band = 0;                                                                   \
    VXOStripImplementationProxy* proxy = ProxyOf(plugin);                                           \
    if (proxy != nullptr && BandOf(userData, equalizer, band)) proxy->Name(equalizer, band, value); \
  }
VXO_STRIP_BAND_HANDLER(HandleBandEnable)
VXO_STRIP_BAND_HANDLER(HandleBandGain)
VXO_STRIP_BAND_HANDLER(HandleBandFrequency)
VXO_STRIP_BAND_HANDLER(HandleBandBW)
VXO_STRIP_BAND_HANDLER(HandleBandType)
#undef VXO_STRIP_BAND_HANDLER

// --- Type and group -----------------------------------------------------

VXOStripPlugInType::VXOStripPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                       OSType signature)
    : VXOBuiltInPlugInType(group, environment, signature, channels) {
  // The last input is the side chain.
  std::vector<VXOPlugInIOType> inputs, outputs;
  if (channels == 2) {
    outputs = {kVXOIOLeft, kVXOIORight};
  } else {
    outputs.assign(size_t(channels > 0 ? channels : 0), kVXOIOMono);
  }
  // The inputs are copied from the outputs before the side chain is added, so mono has two inputs
  // and one output, and stereo three inputs and two outputs.
  inputs = outputs;
  inputs.push_back(kVXOIOSideChain);
  SetPins(inputs, outputs);
  fNumberOfParameters = kVXOStripParameterCount;
  // Both channel layouts point at the one static table, so a change to a record shows in mono and
  // stereo alike.
  fParameters = VXOStrip::sVXOStripParameters;
  fNumberOfGroups = kVXOStripGroupCount;
  fGroups = sVXOStripGroups;
  fNumberOfMeters = kVXOStripMeterCount;
  fMeters = sVXOStripMeters;
  fName = "VXOStrip";
  fPrefsName = "VXOStrip";
  fSlotName = nullptr;
  SetCompleteNameForChannels("VXOStrip");
  fDescription = "Vandorix Channel Processor";
  fCategories = (1u << 0) | (1u << 1) | (1u << 5);  // "EQ", "Dynamics", "Channel Strip"
  fUIClass = "VXOStripUI";
  fUIDescription = "VXOStrip Tall UI";
}

VXOPlugIn* VXOStripPlugInType::CreateNewPlugIn() {
  return new VXOStrip(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXORemoteImplementationPackage* VXOStripPlugInType::Create065Package() {
  // Object files are named for one and two channels only; another count passes a null name.
  const char* file = fChannels == 1 ? "VXOStripMono065.vxoobj" : fChannels == 2 ? "VXOStripStereo065.vxoobj" : nullptr;
  return CreatePackageFromFile(kVXO21065Architecture, file);
}

VXOStripPlugInTypeGroup::VXOStripPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, kStripSignatures, 2) {}

VXOPlugInTypeGroup* VXOStripFactory(VXOPlugInEnvironment* environment) {
  return new VXOStripPlugInTypeGroup(environment);
}
