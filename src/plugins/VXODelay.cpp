/*
 * Publishes the one- and two-channel sample delay and routes its two controls to the DSP side. The
 * factory makes the group, a type describes pins, parameters and object file and creates
 * instances, and an instance creates its proxy. A control change enters through the static handler
 * named in the parameter table, which looks up the plug-in's proxy and passes the value on. The
 * proxy then decides whether to send at once or wait for the end of a batch.
 */
#include "plugins/VXODelay.h"

namespace {

const OSType kDelaySignatures[] = {'DlyM', 'DlyS'};

const char* const kNoSubgroupNames[] = {""};

}  // namespace

// The defaults, 0 samples and bypass off, equal the values a new proxy starts with. Changing one
// here calls for the same change there.
VXOParameterDescriptor VXODelay::sVXODelayParameters[kVXODelayParameterCount] = {
    {"Delay(samp)", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 255, 0, 0, 1, 1, 'dely', 0, 0,
     &VXODelay::HandleDelayTimeInSamples, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXODelay::HandleMasterBypass, 0},
};

const VXOParameterGroupDescriptor sVXODelayGroups[] = {{"", 1, kNoSubgroupNames}};
const VXOMeterDescriptor sVXODelayMeters[] = {{"Input", 'in  ', 0, 0, 0}};

// --- Instance -----------------------------------------------------------

VXODelay::VXODelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                   int32_t channels)
    : VXOChannelForwardingPlugIn(type, host, environment, channels) {}

bool VXODelay::ValidateSignature(OSType signature) { return signature == 'DlyM' || signature == 'DlyS'; }


VXODelayImplementationProxy* VXODelay::CreateProxyForISA(int32_t architecture) {
  // Both accepted instruction sets share one proxy class. A null result is a normal answer for the
  // others, so the handlers test for it before they forward a value.
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  auto* proxy = new VXODelay065Proxy(this);
  proxy->Initialize();
  return proxy;
}

void VXODelay::HandleDelayTimeInSamples(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXODelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleDelayTimeInSamples(value);
}

void VXODelay::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXODelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(value);
}

// --- Type and group -----------------------------------------------------

VXODelayPlugInType::VXODelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                       int32_t channels, OSType signature)
    : VXOBuiltInPlugInType(group, environment, signature, channels) {
  std::vector<VXOPlugInIOType> pins;
  if (channels == 2)
    pins = {kVXOIOLeft, kVXOIORight};
  else
    pins.assign(size_t(channels > 0 ? channels : 0), kVXOIOMono);
  // Inputs and outputs get the same list: left and right for two channels, else one mono pin per
  // channel. A negative count is held at 0 because size_t would turn it into a huge length.
  SetPins(pins, pins);
  fNumberOfParameters = kVXODelayParameterCount;
  fParameters = VXODelay::sVXODelayParameters;
  fNumberOfGroups = 1;
  fGroups = sVXODelayGroups;
  fNumberOfMeters = 1;
  fMeters = sVXODelayMeters;
  fName = "VXODelay";
  fPrefsName = "VXODelay\xAA";  // the trade-mark sign
  fSlotName = nullptr;
  SetCompleteNameForChannels(fName);
  fDescription = "Adjustable Sample Delay - 255 samples max";
  fCategories = (1u << 2) | (1u << 20);  // "Delay", "Building Blocks"
}

VXOPlugIn* VXODelayPlugInType::CreateNewPlugIn() {
  return new VXODelay(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXORemoteImplementationPackage* VXODelayPlugInType::Create065Package() {
  const char* file = fChannels == 1 ? "VXODelayMono065.vxoobj" : fChannels == 2 ? "VXODelayStereo065.vxoobj" : nullptr;
  return CreatePackageFromFile(kVXO21065Architecture, file);
}

VXODelayPlugInTypeGroup::VXODelayPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, kDelaySignatures, 2) {}

VXOPlugInTypeGroup* VXODelayFactory(VXOPlugInEnvironment* environment) {
  return new VXODelayPlugInTypeGroup(environment);
}
