/*
 * Builds delay plug-ins that differ only in their table row: a type takes its strings and limits
 * from the row, and an instance holds the delay as two linked parameters, samples and
 * milliseconds. SetParameter updates the partner through the base class, the parameter handlers
 * pass values to the proxy, and the proxy sends one delay word. The milliseconds handler merely
 * marks a change, so it is the link to the samples that brings a milliseconds edit to the DSP.
 * Outside a batch a change is sent at once; inside one it waits for FlushParameters.
 */
#include "plugins/VXONewLongDelay.h"

#include <algorithm>

namespace {

// A row's position is its type's index, used by the group and by the type's constructor. The array
// size is fixed: a surplus row does not compile, and a missing one would leave a zeroed row with
// null strings.
const VXODelayPluginDescription sPluginDescriptions[kVXONewLongDelayRows] = {
    {'id02', 1, "VXOIntDelay2k.vxoobj", "VXO Delay (2k-IM)", "2k Sample Internal Memory Delay", 2048},
    {'id03', 1, "VXOIntDelay3k.vxoobj", "VXO Delay (3k-IM)", "3k Sample Internal Memory Delay", 3072},
    {'id04', 1, "VXOIntDelay4k.vxoobj", "VXO Delay (4k-IM)", "4k Sample Internal Memory Delay", 4096},
    {'id05', 1, "VXOIntDelay5k.vxoobj", "VXO Delay (5k-IM)", "5k Sample Internal Memory Delay", 5120},
    {'id06', 1, "VXOIntDelay6k.vxoobj", "VXO Delay (6k-IM)", "6k Sample Internal Memory Delay", 6144},
    {'id07', 1, "VXOIntDelay7k.vxoobj", "VXO Delay (7k-IM)", "7k Sample Internal Memory Delay", 7168},
    {'id08', 1, "VXOIntDelay8k.vxoobj", "VXO Delay (8k-IM)", "8k Sample Internal Memory Delay", 8192},
    {'id09', 1, "VXOIntDelay9k.vxoobj", "VXO Delay (9k-IM)", "9k Sample Internal Memory Delay", 9216},
    {'id10', 1, "VXOIntDelay10k.vxoobj", "VXO Delay (10k-IM)", "10k Sample Internal Memory Delay", 10240},
    {'id15', 1, "VXOIntDelay15k.vxoobj", "VXO Delay (15k-IM)", "15k Sample Internal Memory Delay", 15360},
    {'ed02', 1, "VXODelay2k.vxoobj", "VXO Delay (2k)", "2k Sample External Memory Delay", 2048},
    {'ed03', 1, "VXODelay3k.vxoobj", "VXO Delay (3k)", "3k Sample External Memory Delay", 3072},
    {'ed04', 1, "VXODelay4k.vxoobj", "VXO Delay (4k)", "4k Sample External Memory Delay", 4096},
    {'ed05', 1, "VXODelay5k.vxoobj", "VXO Delay (5k)", "5k Sample External Memory Delay", 5120},
    {'ed06', 1, "VXODelay6k.vxoobj", "VXO Delay (6k)", "6k Sample External Memory Delay", 6144},
    {'ed07', 1, "VXODelay7k.vxoobj", "VXO Delay (7k)", "7k Sample External Memory Delay", 7168},
    {'ed08', 1, "VXODelay8k.vxoobj", "VXO Delay (8k)", "8k Sample External Memory Delay", 8192},
    {'ed09', 1, "VXODelay9k.vxoobj", "VXO Delay (9k)", "9k Sample External Memory Delay", 9216},
    {'ed10', 1, "VXODelay10k.vxoobj", "VXO Delay (10k)", "10k Sample External Memory Delay", 10240},
    {'ed15', 1, "VXODelay15k.vxoobj", "VXO Delay (15k)", "15k Sample External Memory Delay", 15360},
};

// These values index the template below, so both must change together. HandleDelay also reads the
// samples maximum, as plain parameter 0.
enum : int32_t { kDelaySamples = 0, kDelayMilliseconds = 1, kBypass = 2, kParameterCount = 3 };

// The maxima of both delays are set per type from its row.
const VXOParameterDescriptor sVXONewLongDelayParametersTemplate[kParameterCount] = {
    {"Delay(samp)", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 0, 0, 0, 1, 1, 'dely', 0, 0,
     &VXONewLongDelay::HandleDelayTimeInSamples, 0},
    {"Delay(ms)", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 0, 0, 0, 1000.0 / 96000.0, 1, 'sdly', 0,
     0, &VXONewLongDelay::HandleDelayTimeInSeconds, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXONewLongDelay::HandleMasterBypass, 0},
};


}  // namespace

// --- Proxies --------------------------------------------------------------

void VXONewLongDelayImplementationProxy::SetSampleRate(double rate) { fSampleRate = rate; }

// Sends the delay whether or not a bit is set, then clears the bits, so several changes gathered
// in a batch go out as a single delay word.
void VXONewLongDelayImplementationProxy::FlushParameters() {
  FlushDelay();
  FlushFlags();
  fChanged = 0;
}

// The bit is recorded only inside a batch. Outside one the word goes out directly and fChanged
// stays as it was.
void VXONewLongDelayImplementationProxy::Mark(uint32_t bit) {
  if (QueryIsBatching())
    fChanged |= bit;
  else
    FlushDelay();
}

// Leaves fDelay alone, so switching the bypass off again sends the delay last set.
void VXONewLongDelayImplementationProxy::HandleMasterBypass(double value) {
  fBypass = VXOIsOn(value);
  Mark(kBypassChanged);
}

void VXONewLongDelayImplementationProxy::SetDelay(double) {}

// A delay of 480 sends 481 and a delay of 0 sends 1, so bypass and zero delay look the same to the
// DSP.
void VXONewLongDelayImplementationProxy::FlushDelay() { SetDelay(fBypass ? 1.0 : double(fDelay) + 1.0); }

void VXONewLongDelayImplementationProxy::FlushFlags() {}

void VXONewLongDelayImplementationProxy::HandleDelay(double value) {
  // A stored or automated value is not held to the parameter's range; one
  // outside the line would make the DSP read past it.
  const int32_t longest = VXOTruncate(fPlugIn->QueryNthParameterMaxValue(0));
  // std::clamp needs its lower bound not to exceed the upper one, which the inner max ensures even
  // for a negative maximum. In a 2048-sample type 5000 becomes 2048 and -3 becomes 0.
  fDelay = std::clamp(VXOTruncate(value), 0, std::max(longest, 0));
  Mark(kDelayChanged);
}

void VXONewLongDelayImplementationProxy::HandleDelayTimeInSeconds(double) {
  if (QueryIsBatching()) fChanged |= kDelayChanged;
}

void VXONewLongDelayImplementationProxy::HandleDelayTimeInSamples(double value) { HandleDelay(value); }

void VXONewLongDelay065Proxy::SetDelay(double delay) {
  const uint32_t words[2] = {0, uint32_t(VXOTruncate(delay))};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

// --- Instance -------------------------------------------------------------

VXONewLongDelay::VXONewLongDelay(VXOPlugInType* type, VXOPlugInProcessingHost* host,
                                 VXOPlugInEnvironment* environment, int32_t channels)
    : VXOTableDrivenPlugIn(type, host, environment, channels, -1, 0) {}

// The partner is set through VXOPlugIn::SetParameter by name: calling this override for it would
// bounce between the two parameters without end.
void VXONewLongDelay::SetParameter(int32_t index, double value) {
  const double fs = QueryPlugInSampleRate();
  if (index == kDelaySamples) {
    // At 48 kHz, 480 samples set the milliseconds to 10.
    VXOPlugIn::SetParameter(kDelayMilliseconds, value * 1000.0 / fs);
  } else if (index == kDelayMilliseconds) {
    // Saturated first: a stored value out of every range must not wrap.
    const double samples = double(VXOTruncate(value * fs / 1000.0 + 0.5));
    // The 0.5 added above rounds to the nearest sample: 10.02 ms at 48 kHz is 480.96 and gives
    // 481. The cap matters at high rates: the longest setting of the 15k types, about 348.3 ms, is
    // some 33435 samples at 96 kHz and is cut to 15360, while the milliseconds value is still
    // passed on as given.
    VXOPlugIn::SetParameter(kDelaySamples, std::min(QueryNthParameterMaxValue(kDelaySamples), samples));
  }
  VXOPlugIn::SetParameter(index, value);
}

VXO_TABLE_HANDLER(VXONewLongDelay, VXONewLongDelayImplementationProxy, HandleDelayTimeInSamples, 1.0)
VXO_TABLE_HANDLER(VXONewLongDelay, VXONewLongDelayImplementationProxy, HandleDelayTimeInSeconds, 1.0)
VXO_TABLE_HANDLER(VXONewLongDelay, VXONewLongDelayImplementationProxy, HandleMasterBypass, 1.0)

VXOTableImplementationProxy* VXONewLongDelay::MakeBoxDSPProxy() { return new VXONewLongDelay065Proxy(this); }

// --- Type and group -------------------------------------------------------

VXONewLongDelayPlugInType::VXONewLongDelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                                     int32_t channels, int32_t index)
    : VXOTableDrivenPlugInType(group, environment, channels, index, sPluginDescriptions[index].name,
                               sPluginDescriptions[index].description, sVXONewLongDelayParametersTemplate,
                               kParameterCount) {
  const double n = sPluginDescriptions[index].maxDelaySamples;
  // HandleDelay reads this maximum back as its clamp limit. The 2048 row gets 2048 samples and
  // about 46.4 ms.
  Parameter(kDelaySamples).maximum = n;
  // Milliseconds at a fixed 44.1 kHz, whatever the rate: one sample less
  // than the samples maximum stands for.
  Parameter(kDelayMilliseconds).maximum = (n - 1.0) * 1000.0 / 44100.0;
  SetPlainGroupAndInputMeter();
  fCategories = kVXOCategoryDelay | kVXOCategoryBuildingBlocks;
}

VXOPlugIn* VXONewLongDelayPlugInType::CreateNewPlugIn() {
  return new VXONewLongDelay(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

// The rows handed to the base come from the same table, so the number n of a type is also its row
// index.
VXONewLongDelayPlugInTypeGroup::VXONewLongDelayPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOTableDrivenTypeGroup(environment, ChannelRows(sPluginDescriptions, kVXONewLongDelayRows)) {}

// n indexes the table without a check and must be 0 to 19.
VXOPlugInType* VXONewLongDelayPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  return new VXONewLongDelayPlugInType(this, fEnvironment, sPluginDescriptions[n].channels, n);
}

VXOPlugInTypeGroup* VXONewLongDelayFactory(VXOPlugInEnvironment* environment) {
  return new VXONewLongDelayPlugInTypeGroup(environment);
}
