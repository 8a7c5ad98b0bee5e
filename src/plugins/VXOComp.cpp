/*
 * Builds the compressor family from the limiter's classes. The factory makes a group over two
 * signatures, its types hand the family's names and tables to the limiter's constructor, and a
 * type creates its instances without a host.
 */
#include "plugins/VXOComp.h"

namespace {

// The group's constructor is given the count 2, which must follow this array's length.
const OSType kCompSignatures[] = {'cmpM', 'cmpS'};

const VXODynamicsFamily kCompFamily = {
    "VXOComp", "Flexible Signal Dynamics Compressor", "VXOCompUI", "VXOComp UI",
    VXOComp::sVXOCompParameters, sVXOCompGroups, sVXOCompMeters,
};

}  // namespace

bool VXOComp::IsOwnSignature(OSType signature) { return signature == 'cmpM' || signature == 'cmpS'; }

VXOCompPlugInType::VXOCompPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                     OSType signature)
    : VXOLimitPlugInType(group, environment, channels, signature, kCompFamily) {}

VXOPlugIn* VXOCompPlugInType::CreateNewPlugIn() {
  return new VXOComp(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXOCompPlugInTypeGroup::VXOCompPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, kCompSignatures, 2) {}

VXOPlugInTypeGroup* VXOCompFactory(VXOPlugInEnvironment* environment) {
  return new VXOCompPlugInTypeGroup(environment);
}
