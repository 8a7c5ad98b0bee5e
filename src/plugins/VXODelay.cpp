#include "plugins/VXODelay.h"

namespace {

constexpr uint32_t kDelayBlock = 0, kInputBlock = 1, kOutputBlock = 2;

const OSType kDelaySignatures[] = {'DlyM', 'DlyS'};

const char* const kNoSubgroupNames[] = {""};

}  // namespace

VXOParameterDescriptor VXODelay::sVXODelayParameters[kVXODelayParameterCount] = {
    {"Delay(samp)", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 255, 0, 0, 1, 1, 'dely', 0, 0,
     &VXODelay::HandleDelayTimeInSamples, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXODelay::HandleMasterBypass, 0},
};

const VXOParameterGroupDescriptor sVXODelayGroups[] = {{"", 1, kNoSubgroupNames}};
const VXOMeterDescriptor sVXODelayMeters[] = {{"Input", 'in  ', 0, 0, 0}};

// --- Implementation proxies ---------------------------------------------

VXODelayImplementationProxy::VXODelayImplementationProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}
VXODelayImplementationProxy::~VXODelayImplementationProxy() = default;

void VXODelayImplementationProxy::SetSampleRate(const double& rate) { fSampleRate = rate; }
void VXODelayImplementationProxy::Initialize() {}
void VXODelayImplementationProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void VXODelayImplementationProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXODelayImplementationProxy::ConnectNthInputTo(int32_t, int32_t) {}
void VXODelayImplementationProxy::SetDelay(double) {}
void VXODelayImplementationProxy::FlushFlags() {}

// In double, so that the largest delay a snapshot can bring still
// saturates instead of wrapping.
void VXODelayImplementationProxy::FlushDelay() { SetDelay(fBypass ? 1.0 : double(fDelay) + 1.0); }

void VXODelayImplementationProxy::HandleMasterBypass(double value) {
  fBypass = VXOIsOn(value);
  if (fDepth == 0) FlushDelay();
}

void VXODelayImplementationProxy::HandleDelay(double samples) { HandleDelayTimeInSamples(samples); }

void VXODelayImplementationProxy::HandleDelayTimeInSeconds(double) {}

void VXODelayImplementationProxy::HandleDelayTimeInSamples(double samples) {
  fDelay = VXOTruncate(samples);
  if (fDepth == 0) FlushDelay();
}

void VXODelayImplementationProxy::FlushUpdates() {
  if (fDepth == 0) return;
  if (--fDepth == 0) {
    FlushDelay();
    FlushFlags();
  }
}

VXODelay065Proxy::VXODelay065Proxy(VXOPlugIn* plugin) : VXODelayImplementationProxy(plugin) {}
VXODelay065Proxy::~VXODelay065Proxy() = default;

void VXODelay065Proxy::RefreshMeterData(int32_t, VXOMeterData*) {}

void VXODelay065Proxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXODelay065Proxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXODelay065Proxy::SetDelay(double words) {
  const uint32_t packet[2] = {kDelayBlock, uint32_t(VXOTruncate(words))};
  VXOSendPlugInPacket(fPlugIn, packet, 2);
}

// --- Instance -----------------------------------------------------------

VXODelay::VXODelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                   int32_t channels)
    : VXOForwardingPlugIn(type, host, environment), fChannels(channels), fStereoLinked(channels == 2) {}

bool VXODelay::ValidateSignature(OSType signature) { return signature == 'DlyM' || signature == 'DlyS'; }

void VXODelay::RefreshMeterData() {
  if (!fMeterData) AllocateMeters();
  if (QueryProxy() != nullptr) QueryProxy()->RefreshMeterData(fNumberOfMeters, fMeterData.get());
}

int32_t VXODelay::QueryNumChannels() { return fChannels; }
bool VXODelay::QueryIsStereoLinked() { return fStereoLinked; }

VXODelayImplementationProxy* VXODelay::CreateProxyForISA(int32_t architecture) {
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
