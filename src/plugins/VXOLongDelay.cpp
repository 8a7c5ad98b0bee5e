/*
 * Eight delay-line plug-in types are built here from one table: each row gives a type its
 * signature, channel count, texts and parameter table, and a parallel file table names its DSP
 * object. The factory makes the group, the group makes type n from row n, and the type makes
 * instances and asks the group for its package. An instance keeps the sample and millisecond
 * parameters in step in SetParameter, while the static handlers pass single values on to the
 * proxy, if one exists. The order of the signature list and of the rows has to stay the same.
 */
#include "plugins/VXOLongDelay.h"

#include <algorithm>

#include "hosting/VXOPlugInEnvironment.h"

namespace {

// Indexes into the parameter tables below. They have to follow the record order in
// VXO_DELAY_LINE_PARAMETERS, because SetParameter picks the partner parameter by them.
constexpr int32_t kDelaySamples = 0, kDelayMilliseconds = 1;

const char* const sVXOLongDelayMainSubgroups[] = {""};

// What distinguishes one type from the others; everything else is set alike in the type's
// constructor.
struct Row {
  OSType signature;
  int32_t channels;
  const char* name;
  const char* description;
  const VXOParameterDescriptor* parameters;
};

// Row n has to carry the same signature as kSignatures[n]: the group is built on that list, but
// MakeNthPlugInType reads row n. Index 2, for example, is 'mDlM' in both. The 'sDi' rows share the
// short line's parameters and differ in name, description and DSP object.
const Row kRows[kVXOLongDelayTypes] = {
    {'sDlM', 1, "VXO Delay (1k)", "Short (1024 sample) Delay", VXOLongDelay::sVXOShortDelayParameters},
    {'sDlS', 2, "VXO Delay (1k)", "Short (1024 sample) Delay", VXOLongDelay::sVXOShortDelayParameters},
    {'mDlM', 1, "VXO Delay (24k)", "Medium (500ms) Delay", VXOLongDelay::sVXOMedDelayParameters},
    {'mDlS', 2, "VXO Delay (24k)", "Medium (500ms) Delay", VXOLongDelay::sVXOMedDelayParameters},
    {'lDlM', 1, "VXO Delay (96k)", "Long (2 sec) Delay", VXOLongDelay::sVXOLongDelayParameters},
    {'lDlS', 2, "VXO Delay (96k)", "Long (2 sec) Delay", VXOLongDelay::sVXOLongDelayParameters},
    {'sDiM', 1, "VXO Delay (1k IM)", "Short (1024 sample/Internal Memory) Delay",
     VXOLongDelay::sVXOShortDelayParameters},
    {'sDiS', 2, "VXO Delay (1k IM)", "Short (1024 sample/Internal Memory) Delay",
     VXOLongDelay::sVXOShortDelayParameters},
};

// Serves both as the group's list of types and as the set of signatures that ValidateSignature
// accepts, so a new type needs an entry here, in kRows and in kFiles, with kVXOLongDelayTypes
// raised.
const OSType kSignatures[kVXOLongDelayTypes] = {'sDlM', 'sDlS', 'mDlM', 'mDlS', 'lDlM', 'lDlS', 'sDiM', 'sDiS'};

const VXOSignaturePackages::File kFiles[kVXOLongDelayTypes] = {
    {'sDlM', "VXOShortDelayMono065.vxoobj"},    {'sDlS', "VXOShortDelayStereo065.vxoobj"},
    {'mDlM', "VXOMedDelayMono065.vxoobj"},      {'mDlS', "VXOMedDelayStereo065.vxoobj"},
    {'lDlM', "VXOLongDelayMono065.vxoobj"},     {'lDlS', "VXOLongDelayStereo065.vxoobj"},
    {'sDiM', "VXOShortDelayIntMono065.vxoobj"}, {'sDiS', "VXOShortDelayIntStereo065.vxoobj"},
};

}  // namespace

// The three tables differ in S alone; the milliseconds reach S samples at
// a fixed 44.1 kHz, and their step is one sample at 96 kHz.
#define VXO_DELAY_LINE_PARAMETERS(S)                                                                          \
  {                                                                                                           \
    {"Delay(samp)", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, S, 0, 0, 1, 1, 'dely', 0, 0, \
     &VXOLongDelay::HandleDelayTimeInSamples, 0},                                                             \
        {"Delay(ms)", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, S * 1000.0 / 44100.0, 0, 0,    \
         1000.0 / 96000.0, 1, 'sdly', 0, 0, &VXOLongDelay::HandleDelayTimeInSeconds, 0},                     \
        {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0,   \
         0, &VXOLongDelay::HandleMasterBypass, 0},                                                            \
  }
// The largest delay is one sample below the line's 1024, since the DSP is sent the delay plus one.
// In milliseconds the range ends at 1023 * 1000 / 44100, about 23.2.
const VXOParameterDescriptor VXOLongDelay::sVXOShortDelayParameters[kVXOLongDelayParameterCount] =
    VXO_DELAY_LINE_PARAMETERS(1023);
// The millisecond range ends at about 544.2. At 48 kHz that would be 26121 samples, more than the
// line holds, which is why SetParameter limits the converted value.
const VXOParameterDescriptor VXOLongDelay::sVXOMedDelayParameters[kVXOLongDelayParameterCount] =
    VXO_DELAY_LINE_PARAMETERS(23999);
// The millisecond range ends at 95999 * 1000 / 44100, about 2176.8.
const VXOParameterDescriptor VXOLongDelay::sVXOLongDelayParameters[kVXOLongDelayParameterCount] =
    VXO_DELAY_LINE_PARAMETERS(95999);
#undef VXO_DELAY_LINE_PARAMETERS

const VXOParameterGroupDescriptor sVXOLongDelayGroups[] = {{"", 1, sVXOLongDelayMainSubgroups}};
const VXOMeterDescriptor sVXOLongDelayMeters[] = {{"Input", 'in  ', 0, 0, 0}};

// --- Instance -----------------------------------------------------------

VXOLongDelay::VXOLongDelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                           int32_t channels)
    : VXOForwardingPlugIn(type, host, environment), fChannels(channels), fStereoLinked(channels == 2) {}

// The instance's own type is not considered, so a snapshot from a longer line is also accepted by
// a short one.
bool VXOLongDelay::ValidateSignature(OSType signature) {
  return std::find(std::begin(kSignatures), std::end(kSignatures), signature) != std::end(kSignatures);
}

// The meter records are allocated on the first call. Without a proxy they are left as they are.
void VXOLongDelay::RefreshMeterData() {
  if (!fMeterData) AllocateMeters();
  if (QueryProxy() != nullptr) QueryProxy()->RefreshMeterData(fNumberOfMeters, fMeterData.get());
}

void VXOLongDelay::SetParameter(int32_t index, double value) {
  const double fs = fSampleRate;
  if (index == kDelaySamples) {
    // At 48 kHz, 480 samples give 480 * 1000 / 48000 = 10 ms.
    const double ms = value * 1000.0 / fs;
    UpdateParameter(kDelayMilliseconds, ms);
    // The caller knows only of the parameter it set, so the change of its partner is reported
    // here.
    if (fEnvironment != nullptr) fEnvironment->ReportParameterChange(this, kDelayMilliseconds, ms);
  } else if (index == kDelayMilliseconds) {
    // Rounded to whole samples; saturated, so that no millisecond value
    // makes the conversion overflow.
    double samples = double(VXOTruncate(value * fs / 1000.0 + 0.5));
    // Above 44.1 kHz the top of the millisecond range converts to more samples than the line
    // holds; the parameter's own maximum caps it, 23999 for the medium line. The millisecond value
    // is not lowered to match.
    samples = std::min(QueryNthParameterMaxValue(kDelaySamples), samples);
    UpdateParameter(kDelaySamples, samples);
    if (fEnvironment != nullptr) fEnvironment->ReportParameterChange(this, kDelaySamples, samples);
  }
  // Runs for each index, Master Bypass included, and with the caller's value, not one converted
  // back from the partner.
  VXOPlugIn::SetParameter(index, value);
}

int32_t VXOLongDelay::QueryNumChannels() { return fChannels; }
bool VXOLongDelay::QueryIsStereoLinked() { return fStereoLinked; }

// For another instruction set there is no proxy, and the handlers below then do nothing.
VXOLongDelayImplementationProxy* VXOLongDelay::CreateProxyForISA(int32_t architecture) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  auto* proxy = new VXOLongDelay065Proxy(this);
  proxy->Initialize();
  return proxy;
}

void VXOLongDelay::HandleDelayTimeInSamples(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOLongDelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleDelayTimeInSamples(value);
}

// The value arrives in milliseconds, as the "Delay(ms)" record defines it, and is passed on
// without conversion.
void VXOLongDelay::HandleDelayTimeInSeconds(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOLongDelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleDelayTimeInSeconds(value);
}

void VXOLongDelay::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOLongDelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(value);
}

// --- Type and group -----------------------------------------------------

VXOLongDelayPlugInType::VXOLongDelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                               int32_t channels, OSType signature)
    : VXOBuiltInPlugInType(group, environment, signature, channels) {
  // An unknown signature falls back to the first row, the mono 1k delay.
  const Row* row = &kRows[0];
  for (const Row& r : kRows)
    if (r.signature == signature) row = &r;
  std::vector<VXOPlugInIOType> pins;
  // The pins follow the channels argument, not the row. Two channels get a left and right pair,
  // other counts that many mono pins, and zero or less none; inputs and outputs are alike.
  if (channels == 2)
    pins = {kVXOIOLeft, kVXOIORight};
  else
    pins.assign(size_t(channels > 0 ? channels : 0), kVXOIOMono);
  SetPins(pins, pins);
  fNumberOfParameters = kVXOLongDelayParameterCount;
  fParameters = row->parameters;
  fNumberOfGroups = 1;
  fGroups = sVXOLongDelayGroups;
  fNumberOfMeters = 1;
  fMeters = sVXOLongDelayMeters;
  fName = row->name;
  fSlotName = nullptr;
  fPrefsName = nullptr;
  SetCompleteNameForChannels(row->name);
  fDescription = row->description;
  fCategories = (1u << 2) | (1u << 20);  // "Delay", "Building Blocks"
}

VXOPlugIn* VXOLongDelayPlugInType::CreateNewPlugIn() {
  return new VXOLongDelay(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

// The packages live in the group, so a group of another class yields null.
VXORemoteImplementationPackage* VXOLongDelayPlugInType::Create065Package() {
  auto* group = dynamic_cast<VXOLongDelayPlugInTypeGroup*>(QueryPlugInTypeGroup());
  return group != nullptr ? group->Create065Package(QueryPlugInTypeSignature()) : nullptr;
}

VXOLongDelayPlugInTypeGroup::VXOLongDelayPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOBuiltInPlugInTypeGroup(environment, kSignatures, kVXOLongDelayTypes), fPackages(kFiles, kVXOLongDelayTypes) {}

VXORemoteImplementationPackage* VXOLongDelayPlugInTypeGroup::Create065Package(OSType signature) {
  return fPackages.Package(fEnvironment, signature);
}

// There is no range check: n has to lie between 0 and kVXOLongDelayTypes - 1.
VXOPlugInType* VXOLongDelayPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  return new VXOLongDelayPlugInType(this, fEnvironment, kRows[n].channels, kRows[n].signature);
}

VXOPlugInTypeGroup* VXOLongDelayFactory(VXOPlugInEnvironment* environment) {
  return new VXOLongDelayPlugInTypeGroup(environment);
}
