#include "plugins/VXOBuiltInTypeGroups.h"

#include "plugins/VXOComp.h"
#include "plugins/VXOLimit.h"
#include "plugins/VXOMixer.h"
// Arithmetic, delays and matrices.
#include "plugins/VXODelay.h"
#include "plugins/VXOLongDelay.h"
#include "plugins/VXOMSDecode.h"
#include "plugins/VXOMultiDelay.h"
#include "plugins/VXOStaticMatrix.h"
#include "plugins/VXOSummer.h"

namespace {
// Seam: the factory of a family not built yet answers null.
VXOPlugInTypeGroup* NotBuilt(VXOPlugInEnvironment*) { return nullptr; }

const VXOTypeGroupFactoryEntry kFactories[] = {
    {"VXOStripFactory", NotBuilt}, {"VXOMSDecodeFactory", VXOMSDecodeFactory}, {"VXOLimitFactory", VXOLimitFactory},
    {"VXOCompFactory", VXOCompFactory}, {"VXOEqFactory", NotBuilt}, {"VXOEq12Factory", NotBuilt},
    {"VXOSummerFactory", VXOSummerFactory}, {"VXODelayFactory", VXODelayFactory},
    {"VXOLongDelayFactory", VXOLongDelayFactory}, {"VXONewLongDelayFactory", NotBuilt},
    {"VXOMultiDelayFactory", VXOMultiDelayFactory}, {"VXOStaticMatrixFactory", VXOStaticMatrixFactory},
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
