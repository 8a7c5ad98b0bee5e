#include "plugins/VXOBuiltInTypeGroups.h"

#include "plugins/VXOComp.h"
#include "plugins/VXOLimit.h"
#include "plugins/VXOMixer.h"
// The equalisers and the channel strip.
#include "plugins/VXOEq.h"
#include "plugins/VXOStrip.h"

namespace {
// Seam: the factory of a family not built yet answers null.
VXOPlugInTypeGroup* NotBuilt(VXOPlugInEnvironment*) { return nullptr; }

const VXOTypeGroupFactoryEntry kFactories[] = {
    {"VXOStripFactory", VXOStripFactory}, {"VXOMSDecodeFactory", NotBuilt}, {"VXOLimitFactory", VXOLimitFactory},
    {"VXOCompFactory", VXOCompFactory}, {"VXOEqFactory", VXOEqFactory}, {"VXOEq12Factory", VXOEq12Factory},
    {"VXOSummerFactory", NotBuilt}, {"VXODelayFactory", NotBuilt}, {"VXOLongDelayFactory", NotBuilt},
    {"VXONewLongDelayFactory", NotBuilt}, {"VXOMultiDelayFactory", NotBuilt}, {"VXOStaticMatrixFactory", NotBuilt},
    {"VXOHardClipFactory", NotBuilt}, {"VXOSlewFactory", NotBuilt}, {"VXONLFactory", NotBuilt},
    {"VXOABSwitchFactory", NotBuilt}, {"VXOAllpassFactory", NotBuilt}, {"VXOQuadOscFactory", NotBuilt},
    {"VXONCOQuadOscFactory", NotBuilt}, {"VXONCOQuadOscGlideFactory", NotBuilt}, {"VXODitherFactory", NotBuilt},
    {"VXONoiseFactory", NotBuilt}, {"VXOScaleOffsetFactory", NotBuilt}, {"VXOSVFControlFactory", NotBuilt},
    {"VXOModDelayFactory", NotBuilt}, {"VXOSPSFactory", NotBuilt}, {"VXOVolumeFactory", NotBuilt},
    {"VXONLdBFactory", NotBuilt}, {"BrisaEqFactory", NotBuilt}, {"VXOMixerFactory", VXOMixerFactory},
    {"VXOCavernixFactory", NotBuilt}, {"VXOEnvelopeDetectorFactory", NotBuilt},
    {"VXOTransientControllerFactory", NotBuilt}, {"VXONCOTransformFactory", NotBuilt},
    {"VXOMathFactory", NotBuilt}, {"VXOSynthFactory", NotBuilt}, {"VXOBandSplitFactory", NotBuilt},
};
static_assert(sizeof kFactories / sizeof kFactories[0] == 37, "37 built-in type groups");
}  // namespace

const VXOTypeGroupFactoryEntry* VXOBuiltInTypeGroupFactories(int* count) {
  *count = int(sizeof kFactories / sizeof kFactories[0]);
  return kFactories;
}
