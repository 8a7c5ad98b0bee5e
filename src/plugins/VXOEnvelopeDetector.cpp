/*
 * Turns an attack and a release time, set in milliseconds, into one packet of two smoothing
 * coefficients for the DSP object. The table names static handlers that hand the value in seconds
 * to the proxy, which stores it and calls Changed. FlushParameters builds the packet from the
 * stored times and the sample rate. The type and group classes describe the plug-in's pins and
 * parameters and create its instances.
 */
#include "plugins/VXOEnvelopeDetector.h"

#include <cmath>

namespace {

// MakeNthPlugInType indexes these rows, and the count given to ChannelRows must follow their
// number.
const VXOPluginDescription sPluginDescriptions[] = {
    {'EnvD', 1, "EnvelopeDetector.vxoobj", "EnvelopeDetector", "EnvelopeDetector"},
};

// Times are in milliseconds here; the factor 0.001 of the handlers below makes the defaults 10 and
// 500 the 0.01 and 0.5 seconds the proxy starts with.
const VXOParameterDescriptor sVXOEnvelopeDetectorParametersTemplateMono[] = {
    {"Attack", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 100, 10, 0, 0.01, 1, 'attk', 0, 0,
     &VXOEnvelopeDetector::HandleAttack, 0},
    {"Release", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 1000, 500, 0, 0.01, 1, 'rlse', 0, 0,
     &VXOEnvelopeDetector::HandleRelease, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXOEnvelopeDetector::HandleMasterBypass, 0},
};


}  // namespace

// At 10 ms and 48,000 Hz the time spans 480 samples, so the result is 1 - 0.1^(1/480), about
// 0.0048. A time of 0 makes the exponent infinite and the power 0.
double ARCoefficient(double time, double sampleRate) { return 1.0 - std::pow(0.1, 1.0 / (time * sampleRate)); }

void VXOEnvelopeDetectorImplementationProxy::HandleAttack(double seconds) {
  fAttack = seconds;
  Changed();
}

void VXOEnvelopeDetectorImplementationProxy::HandleRelease(double seconds) {
  fRelease = seconds;
  Changed();
}

// The coefficients are calculated afresh from the times, so a new sample rate needs only another
// flush.
void VXOEnvelopeDetector065Proxy::FlushParameters() {
  const uint32_t words[3] = {0, VXOSingleWord(ARCoefficient(fAttack, fSampleRate)),
                             VXOSingleWord(ARCoefficient(fRelease, fSampleRate))};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

VXOEnvelopeDetector::VXOEnvelopeDetector(VXOPlugInType* type, VXOPlugInProcessingHost* host,
                                         VXOPlugInEnvironment* environment, int32_t channels)
    : VXOTableDrivenPlugIn(type, host, environment, channels, -1, 5) {}

VXO_TABLE_HANDLER(VXOEnvelopeDetector, VXOEnvelopeDetectorImplementationProxy, HandleAttack, 0.001)
VXO_TABLE_HANDLER(VXOEnvelopeDetector, VXOEnvelopeDetectorImplementationProxy, HandleRelease, 0.001)
VXO_TABLE_HANDLER(VXOEnvelopeDetector, VXOEnvelopeDetectorImplementationProxy, HandleMasterBypass, 1.0)

VXOTableImplementationProxy* VXOEnvelopeDetector::MakeBoxDSPProxy() { return new VXOEnvelopeDetector065Proxy(this); }

VXOEnvelopeDetectorPlugInType::VXOEnvelopeDetectorPlugInType(VXOPlugInTypeGroup* group,
                                                             VXOPlugInEnvironment* environment, int32_t channels,
                                                             int32_t index)
    : VXOTableDrivenPlugInType(group, environment, channels, index, sPluginDescriptions[index].name,
                               sPluginDescriptions[index].description, sVXOEnvelopeDetectorParametersTemplateMono,
                               3) {
  // The envelope leaves as a control signal.
  SetPins({kVXOIOMono}, {kVXOIOControl});
  SetPlainGroupAndInputMeter();
  fCategories = kVXOCategoryBuildingBlocks;
}

VXOPlugIn* VXOEnvelopeDetectorPlugInType::CreateNewPlugIn() {
  return new VXOEnvelopeDetector(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXOEnvelopeDetectorPlugInTypeGroup::VXOEnvelopeDetectorPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOTableDrivenTypeGroup(environment, ChannelRows(sPluginDescriptions, 1)) {}

VXOPlugInType* VXOEnvelopeDetectorPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  return new VXOEnvelopeDetectorPlugInType(this, fEnvironment, sPluginDescriptions[n].channels, n);
}

VXOPlugInTypeGroup* VXOEnvelopeDetectorFactory(VXOPlugInEnvironment* environment) {
  return new VXOEnvelopeDetectorPlugInTypeGroup(environment);
}
