/*
 * Turns the limiter's parameters into packets for the DSP and its meter words into meter records.
 * A parameter's static handler finds the instance's proxy; the proxy either passes the value to
 * the compressor sub-proxy, which derives coefficients and stores them in one block, or changes a
 * bit of the flags word. Block and flags are held back while a batch is open and leave when the
 * outermost one closes. The box-DSP proxy adds metering and pin connections, and the type and
 * group at the end describe pins, tables and object files to the host. The compressor's parameter
 * table is also built here, from the same macro.
 */
#include "plugins/VXOLimit.h"

#include "plugins/VXOComp.h"

#include <algorithm>
#include <cmath>

namespace {

// Compressor block words.
enum : size_t {
  kWordAttack = 1,
  kWordRelease = 2,
  kWordThreshold = 3,
  // The reciprocal of word 3; ComputeGains writes the two together, so they agree.
  kWordInverseThreshold = 4,
  // Holds 1/ratio - 1 and not the ratio itself; see SetRatio.
  kWordRatio = 5,
  kWordMakeup = 6,
  kWordKnee = 7,
  // Word 7 plus 1. Whoever writes the knee must write both.
  kWordKneePlusOne = 8,
  kWordCeiling = 9,
};

// Block numbers of the limiter's DSP object.
constexpr uint32_t kFlagsBlock = 1, kMeterRequestBlock = 2, kInputBlock = 3, kOutputBlock = 4;

// A release coefficient must stay below 1.0, or the detector would never fall.
constexpr double kLongestRelease = 0.999999;

// IsOwnSignature spells out the same two signatures, so a change here belongs there too.
const OSType kLimitSignatures[] = {'mlmM', 'mlmS'};

const char* const kNoSubgroupNames[] = {""};

}  // namespace

// The group and meter tables of both families.
const VXOParameterGroupDescriptor sVXOLimitGroups[] = {{"", 1, kNoSubgroupNames}};

// RefreshMeterData addresses these entries by position, so reordering them means changing its
// indices as well.
const VXOMeterDescriptor sVXOLimitMeters[kVXOLimitMeterCount] = {
    {"Comp Input", 'cin ', 0, 0, 0},    {"Comp Output", 'cout', 0, 0, 0},   {"Comp GR", 'cgr ', 0, 0, 1},
    {"Main Output 1", 'mot1', 0, 0, 0}, {"Main Output 2", 'mot2', 0, 0, 0},
};

// The limiter's table and the compressor's, which differs only in the
// "Ratio" default. The dB limits and defaults are computed here, when the
// program starts.
#define VXO_DYNAMICS_PARAMETERS(Class, ratioDefault)                                                              \
  {                                                                                                              \
    {"Enable", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, 'cena', 0, 0,                \
     &Class::HandleCompEnable, 0},                                                                               \
        {"Threshold", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, VXOdBToLinear(-100.0),            \
         VXOdBToLinear(0.0), VXOdBToLinear(0.0), 0, 0.1, 1, 'cthr', 0, 0, &Class::HandleCompThresh, 0},          \
        {"Ratio", "", VXOLinParamToString, VXOLinParamToDescription, 1, 100000, ratioDefault, 0, 0.1, 1, 'crto', \
         0, 0, &Class::HandleCompRatio, 0},                                                                      \
        {"Attack", "s", VXOLinParamToString, VXOLinParamToDescription, 0.000001, 1, 0, 0, 0.1, 1, 'catk', 0, 0,  \
         &Class::HandleCompAttack, 0},                                                                           \
        {"Release", "s", VXOLinParamToString, VXOLinParamToDescription, 0.000001, 5, 0.4, 0, 0.1, 1, 'crls', 0,  \
         0, &Class::HandleCompRelease, 0},                                                                       \
        {"Knee", "", VXOLinParamToString, VXOLinParamToDescription, 0, 1, 0, 0, 0.1, 1, 'ckne', 0, 0,            \
         &Class::HandleCompKnee, 0},                                                                             \
        {"Out Ceiling", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, VXOdBToLinear(-60.0),           \
         VXOdBToLinear(0.0), VXOdBToLinear(0.0), 0, 0.1, 1, 'outc', 0, 0, &Class::HandleCompOutCeiling, 0},      \
        {"Makeup Gain", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, VXOdBToLinear(-30.0),           \
         VXOdBToLinear(30.0), VXOdBToLinear(0.0), 0, 0.1, 1, 'cmgn', 0, 0, &Class::HandleCompMakeup, 0},         \
        {"Auto Gain", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 1, 2, 1, 1, 'cagn', 0, 0,        \
         &Class::HandleCompAutoGain, 0},                                                                         \
        {"SC Source", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, 'cssc', 0, 0,        \
         &Class::HandleSCSource, kVXOSideChainMarker},                                                           \
        {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,    \
         &Class::HandleMasterBypass, 0},                                                                         \
  }

// The default ratio equals the parameter's maximum. It makes the ratio word 1/100000 - 1 =
// -0.99999, an almost flat curve above the threshold.
VXOParameterDescriptor VXOLimit::sVXOLimitParameters[kVXOLimitParameterCount] =
    VXO_DYNAMICS_PARAMETERS(VXOLimit, 100000);
// With the default ratio of 2 the ratio word becomes -0.5. Both tables have the same length and
// order, so an entry added to the macro needs kVXOLimitParameterCount raised for both.
VXOParameterDescriptor VXOComp::sVXOCompParameters[kVXOLimitParameterCount] = VXO_DYNAMICS_PARAMETERS(VXOComp, 2);
#undef VXO_DYNAMICS_PARAMETERS

// --- Compressor sub-proxy -----------------------------------------------

VXOLimitCompProxy::VXOLimitCompProxy(VXOPlugIn* plugin, int32_t blockNumber)
    : VXOLimitCompProxy(plugin, blockNumber, kVXOCompBlockWords) {}

// Only the knee pair gets its resting values here, a knee of 0 and therefore 1 in the word after
// it. The other words are written by the setters.
VXOLimitCompProxy::VXOLimitCompProxy(VXOPlugIn* plugin, int32_t blockNumber, int32_t words)
    : VXOImplementationProxyBase(plugin, blockNumber, words) {
  SetFloatWord(kWordKnee, 0.0);
  SetFloatWord(kWordKneePlusOne, 1.0);
}

void VXOLimitCompProxy::AssertState() { SendBlock(); }

// Attack and release are the settings held in seconds, so their coefficients are worked out again
// from the stored times. The freeze around the two setters holds their changes back until the
// flush, instead of letting the first one go out with the other still at the old rate.
void VXOLimitCompProxy::SetSampleRate(double rate) {
  FreezeUpdates();
  fDirty = true;
  // Has to come before the two setters, which multiply by fSampleRate.
  VXOImplementationProxyBase::SetSampleRate(rate);
  SetAttack(fAttack);
  SetRelease(fRelease);
  FlushUpdates();
}

// Rewrites the threshold, its reciprocal, the makeup and the ceiling from the stored settings.
// Every setter whose value enters the automatic makeup calls it: threshold, knee, makeup, ceiling,
// ratio and the auto gain switch. It divides by threshold and ratio, so neither may be 0; the
// table's minima are -100 dB and 1.
void VXOLimitCompProxy::ComputeGains() {
  // A threshold above full scale counts as 1.0 in the words, while fThreshold keeps the value as
  // it was set.
  const double threshold = std::min(1.0, fThreshold);
  double makeup = fMakeup;
  if (fAutoGain) {
    // p = T^(1 - 1/R): the gain of the static curve at full scale.
    const double p = std::pow(1.0 / threshold, 1.0 / fRatio - 1.0);
    // Divides by the curve's full-scale gain, so that a full-scale input comes out at the ceiling
    // times the user's makeup. With threshold 0.25, ratio 2, knee 0, and makeup and ceiling 1, p
    // is 4^-0.5 = 0.5 and the makeup 2. A knee of 1 makes the divisor (2 - 0.5) * 0.5 = 0.75 and
    // the makeup about 1.33. Without auto gain the ceiling does not enter the makeup word.
    makeup = fMakeup * fCeiling / ((1.0 + fKnee - fKnee * p) * p);
  }
  SetFloatWord(kWordThreshold, threshold);
  SetFloatWord(kWordInverseThreshold, 1.0 / threshold);
  SetFloatWord(kWordMakeup, makeup);
  SetFloatWord(kWordCeiling, fCeiling);
}

// Writes no block word itself; the proxy's HandleCompEnable also puts the switch into the flags
// word.
void VXOLimitCompProxy::SetEnable(bool on) {
  fEnable = on;
  Changed();
}

void VXOLimitCompProxy::SetAttack(double seconds) {
  fAttack = seconds;
  const double samples = seconds * fSampleRate;
  // One over the attack time in samples: 0.01 s at 48000 Hz is 480 samples, giving about 0.00208.
  // Times of one sample or less, zero and negative ones included, give 1.0.
  SetFloatWord(kWordAttack, samples > 0.0 ? std::min(1.0, 1.0 / samples) : 1.0);
  Changed();
}

void VXOLimitCompProxy::SetRelease(double seconds) {
  fRelease = seconds;
  const double samples = seconds * fSampleRate;
  const double c = samples > 0.0 ? 1.0 / samples : 1.0;
  // Unlike the attack, which may reach 1.0, anything from 1.0 up is replaced by the constant. The
  // default 0.4 s at 48000 Hz is 19200 samples, about 0.000052.
  SetFloatWord(kWordRelease, c < 1.0 ? c : kLongestRelease);
  Changed();
}

void VXOLimitCompProxy::SetThreshold(double linear) {
  fThreshold = linear;
  ComputeGains();
  Changed();
}

void VXOLimitCompProxy::SetKnee(double k) {
  fKnee = k;
  SetFloatWord(kWordKnee, k);
  SetFloatWord(kWordKneePlusOne, k + 1.0);
  ComputeGains();
  Changed();
}

void VXOLimitCompProxy::SetMakeupGain(double linear) {
  fMakeup = linear;
  ComputeGains();
  Changed();
}

void VXOLimitCompProxy::SetOutCeiling(double linear) {
  fCeiling = linear;
  ComputeGains();
  Changed();
}

void VXOLimitCompProxy::SetRatio(double ratio) {
  fRatio = ratio;
  // The exponent that ComputeGains also applies to 1/threshold: 0 for ratio 1, which changes
  // nothing, -0.5 for ratio 2, and close to -1 for very large ratios.
  SetFloatWord(kWordRatio, 1.0 / ratio - 1.0);
  ComputeGains();
  Changed();
}

void VXOLimitCompProxy::SetAutoGain(bool on) {
  fAutoGain = on;
  ComputeGains();
  Changed();
}

// --- Implementation proxy -----------------------------------------------

VXOLimitImplementationProxy::VXOLimitImplementationProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}

// The proxy owns the compressor sub-proxy that Initialize made; if Initialize never ran, the
// pointer is null and nothing is deleted.
VXOLimitImplementationProxy::~VXOLimitImplementationProxy() { delete fComp; }

// A rate that arrives before Initialize is dropped, because this class keeps no copy of it.
void VXOLimitImplementationProxy::SetSampleRate(double rate) {
  if (fComp != nullptr) fComp->SetSampleRate(rate);
}

void VXOLimitImplementationProxy::Initialize() {
  // Block 0 belongs to the compressor; 1 to 4 are taken by the flags, meter request and pin
  // packets. A second call keeps the existing sub-proxy and its settings.
  if (fComp == nullptr) fComp = new VXOLimitCompProxy(fPlugIn, 0);
}

// Metering and pin connections do nothing at this level; VXOLimit065Proxy overrides all three.
void VXOLimitImplementationProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void VXOLimitImplementationProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXOLimitImplementationProxy::ConnectNthInputTo(int32_t, int32_t) {}

void VXOLimitImplementationProxy::FlushComp() {
  if (fComp != nullptr) fComp->FlushUpdates();
}

void VXOLimitImplementationProxy::FlushFlags() {
  // Bypass sends 0 but leaves fFlags alone, so changes made while bypassed are remembered and the
  // packet sent on leaving bypass carries them.
  const uint32_t words[2] = {kFlagsBlock, fBypass ? 0 : fFlags};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

void VXOLimitImplementationProxy::FlagsChanged() {
  // Inside a batch nothing needs to be noted, since FlushUpdates sends the flags whether or not
  // they changed.
  if (fNesting == 0) FlushFlags();
}

void VXOLimitImplementationProxy::HandleMasterBypass(double value) {
  fBypass = VXOIsOn(value);
  FlagsChanged();
}

// The switch goes to two places, the sub-proxy and the flags word. The flag is set even when there
// is no sub-proxy, and RefreshMeterData reads it to decide whether the compressor meters are live.
void VXOLimitImplementationProxy::HandleCompEnable(double value) {
  const bool on = VXOIsOn(value);
  if (fComp != nullptr) fComp->SetEnable(on);
  SetFlagBitTo(kVXOLimitEnableBit, on);
  FlagsChanged();
}

void VXOLimitImplementationProxy::HandleCompThresh(double value) {
  if (fComp != nullptr) fComp->SetThreshold(value);
}
void VXOLimitImplementationProxy::HandleCompRatio(double value) {
  if (fComp != nullptr) fComp->SetRatio(value);
}
void VXOLimitImplementationProxy::HandleCompAttack(double value) {
  if (fComp != nullptr) fComp->SetAttack(value);
}
void VXOLimitImplementationProxy::HandleCompRelease(double value) {
  if (fComp != nullptr) fComp->SetRelease(value);
}
void VXOLimitImplementationProxy::HandleCompKnee(double value) {
  if (fComp != nullptr) fComp->SetKnee(value);
}
void VXOLimitImplementationProxy::HandleCompMakeup(double value) {
  if (fComp != nullptr) fComp->SetMakeupGain(value);
}
void VXOLimitImplementationProxy::HandleCompOutCeiling(double value) {
  if (fComp != nullptr) fComp->SetOutCeiling(value);
}
void VXOLimitImplementationProxy::HandleCompAutoGain(double value) {
  if (fComp != nullptr) fComp->SetAutoGain(VXOIsOn(value));
}

void VXOLimitImplementationProxy::HandleCompSCSource(double value) {
  SetFlagBitTo(kVXOLimitSCSourceBit, VXOIsOn(value));
  FlagsChanged();
}

void VXOLimitImplementationProxy::AccumulateUpdates() {
  // Only the outermost open freezes the sub-proxy, which matches the single flush when the last
  // level closes.
  if (fNesting == 0 && fComp != nullptr) fComp->FreezeUpdates();
  fNesting++;
}

void VXOLimitImplementationProxy::FlushUpdates() {
  // An unpaired close is ignored; otherwise the count would go negative and later changes of the
  // flags would stay unsent.
  if (fNesting == 0) return;
  if (--fNesting == 0) {
    // The compressor block goes ahead of the flags, so a batch that both changes settings and
    // enables the limiter delivers the new settings first.
    FlushComp();
    FlushFlags();
  }
}

void VXOLimitImplementationProxy::SetFlagBitTo(int32_t bit, bool on) {
  // The bit number must lie in 0 to 31, or the shift is undefined.
  const uint32_t mask = uint32_t(1) << bit;
  fFlags = on ? fFlags | mask : fFlags & ~mask;
}

// --- Box-DSP proxy ------------------------------------------------------

VXOLimit065Proxy::VXOLimit065Proxy(VXOPlugIn* plugin) : VXOLimitImplementationProxy(plugin) {}

VXOLimit065Proxy::~VXOLimit065Proxy() = default;

// Requests the meter words, reads three (mono) or four (stereo), and converts them to meter
// records. Word 0 is the compressor input, word 1 its gain, and words 2 and 3 the main outputs.
// Each record is written only if count covers it, so a short array is allowed.
void VXOLimit065Proxy::RefreshMeterData(int32_t count, VXOMeterData* records) {
  uint32_t request = kMeterRequestBlock;
  VXOSendPlugInQuery(fPlugIn, &request, 1);
  // The cast relies on the proxy having been made for a VXOLimit, as CreateProxyForISA does by
  // passing this.
  auto* limit = static_cast<VXOLimit*>(fPlugIn);
  const bool stereo = limit->QueryIsStereoLinked();
  const int32_t words = stereo ? 4 : 3;
  // Read aside: a host may clear the buffer of a failed read, and the
  // meters then keep showing the last words that came.
  uint32_t read[4] = {};
  if (VXOReadPlugInMeters(fPlugIn, 0, words, read) == kVXONoError) std::copy(read, read + words, fMeterWords);
  const double w[4] = {VXOWordSingle(fMeterWords[0]), VXOWordSingle(fMeterWords[1]), VXOWordSingle(fMeterWords[2]),
                       VXOWordSingle(fMeterWords[3])};
  // Checked only after the read, so a call without records still refreshes the stored words.
  if (records == nullptr) return;
  const bool compressing = !fBypass && (fFlags & (uint32_t(1) << kVXOLimitEnableBit)) != 0;
  // Words 0 and 1 are squared before use, so 0.5 is passed on as 0.25, while the output words go
  // through unchanged. With the compressor off or bypassed, the input shows 0.0 and the reduction
  // a gain of 1.0, meaning none.
  if (count > 0) VXOSetMeterLevel(records[0], compressing ? w[0] * w[0] : 0.0);
  if (count > 2) VXOSetMeterGainReduction(records[2], compressing ? w[1] * w[1] : 1.0);
  if (count > 3) VXOSetMeterLevel(records[3], w[2]);
  if (stereo && count > 4) VXOSetMeterLevel(records[4], w[3]);
}

void VXOLimit065Proxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  // Output 1 on slot 7 is sent as {4, 1, 7}. The equalisers number their pin packets differently,
  // 4 for inputs and 5 for outputs, so these constants cannot be shared with them.
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOLimit065Proxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -----------------------------------------------------------

VXOLimit::VXOLimit(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                   int32_t channels)
    : VXOChannelForwardingPlugIn(type, host, environment, channels) {}

// The mono and the stereo signature both pass, whichever of the two this instance has.
bool VXOLimit::ValidateSignature(OSType signature) { return IsOwnSignature(signature); }
bool VXOLimit::IsOwnSignature(OSType signature) { return signature == 'mlmM' || signature == 'mlmS'; }


VXOLimitImplementationProxy* VXOLimit::CreateProxyForISA(int32_t architecture) {
  // Other architectures get no proxy, and the static handlers then do nothing.
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  auto* proxy = new VXOLimit065Proxy(this);
  // Must run before parameters arrive: until the sub-proxy exists, the compressor handlers discard
  // their values.
  proxy->Initialize();
  return proxy;
}

// Name has to exist both as a static handler here and as a method of the proxy. HandleSCSource is
// written out below because its proxy method is named differently and it checks the user data.
#define VXO_LIMIT_HANDLER(Name)                                                  \
  void VXOLimit::Name(VXOPlugIn* plugin, int32_t, int32_t, double value) {       \
    if (VXOLimitImplementationProxy* proxy = ProxyOf(plugin)) proxy->Name(value); \
  }
VXO_LIMIT_HANDLER(HandleCompEnable)
VXO_LIMIT_HANDLER(HandleCompThresh)
VXO_LIMIT_HANDLER(HandleCompRatio)
VXO_LIMIT_HANDLER(HandleCompAttack)
VXO_LIMIT_HANDLER(HandleCompRelease)
VXO_LIMIT_HANDLER(HandleCompKnee)
VXO_LIMIT_HANDLER(HandleCompOutCeiling)
VXO_LIMIT_HANDLER(HandleCompMakeup)
VXO_LIMIT_HANDLER(HandleCompAutoGain)
VXO_LIMIT_HANDLER(HandleMasterBypass)
#undef VXO_LIMIT_HANDLER

void VXOLimit::HandleSCSource(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {
  // Of the table's entries only "SC Source" carries this marker; a call with other user data is
  // ignored.
  if (userData != kVXOSideChainMarker) return;
  if (VXOLimitImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleCompSCSource(value);
}

// --- Type and group -----------------------------------------------------

namespace {

// Holds the addresses of the tables, not their contents, so it does not depend on the parameter
// values having been computed yet.
const VXODynamicsFamily kLimitFamily = {
    "VXOLimit", "Flexible Signal Dynamics Limiter", "VXOLimitUI", "VXOLimit UI",
    VXOLimit::sVXOLimitParameters, sVXOLimitGroups, sVXOLimitMeters,
};

}  // namespace

VXOLimitPlugInType::VXOLimitPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                       int32_t channels, OSType signature)
    : VXOLimitPlugInType(group, environment, channels, signature, kLimitFamily) {}

// Takes names and tables from the family but fixes the counts itself, so a family must bring
// kVXOLimitParameterCount parameters, kVXOLimitMeterCount meters and one group.
VXOLimitPlugInType::VXOLimitPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                       int32_t channels, OSType signature, const VXODynamicsFamily& family)
    : VXOBuiltInPlugInType(group, environment, signature, channels) {
  // The last input is the side chain.
  std::vector<VXOPlugInIOType> inputs, outputs;
  if (channels == 1) {
    inputs = {kVXOIOMono, kVXOIOSideChain};
    outputs = {kVXOIOMono};
  } else if (channels == 2) {
    inputs = {kVXOIOLeft, kVXOIORight, kVXOIOSideChain};
    outputs = {kVXOIOLeft, kVXOIORight};
  } else {
    // Four channels give five inputs and four outputs. A count of zero or less leaves the side
    // chain as the only input and no outputs; the test also keeps a negative count from becoming a
    // huge size.
    inputs.assign(size_t(channels > 0 ? channels : 0), kVXOIOMono);
    // Copied before the side chain is added, as that pin has no output.
    outputs = inputs;
    inputs.push_back(kVXOIOSideChain);
  }
  SetPins(inputs, outputs);
  fNumberOfParameters = kVXOLimitParameterCount;
  fParameters = family.parameters;
  fNumberOfGroups = 1;
  fGroups = family.groups;
  fNumberOfMeters = kVXOLimitMeterCount;
  fMeters = family.meters;
  fName = family.name;
  fPrefsName = family.name;
  fSlotName = nullptr;
  SetCompleteNameForChannels(family.name);
  fDescription = family.description;
  fCategories = (1u << 1) | (1u << 6);  // "Dynamics", "Mastering"
  fUIClass = family.uiClass;
  fUIDescription = family.uiDescription;
}

VXOPlugIn* VXOLimitPlugInType::CreateNewPlugIn() {
  return new VXOLimit(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXORemoteImplementationPackage* VXOLimitPlugInType::Create065Package() {
  // Only one and two channels have an object file; any other count passes a null name.
  const char* file = fChannels == 1 ? "VXOLimitMono065.vxoobj" : fChannels == 2 ? "VXOLimitStereo065.vxoobj" : nullptr;
  return CreatePackageFromFile(kVXO21065Architecture, file);
}

// The 2 is the number of entries in kLimitSignatures and has to follow it.
VXOLimitPlugInTypeGroup::VXOLimitPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, kLimitSignatures, 2) {}

VXOPlugInTypeGroup* VXOLimitFactory(VXOPlugInEnvironment* environment) {
  return new VXOLimitPlugInTypeGroup(environment);
}
