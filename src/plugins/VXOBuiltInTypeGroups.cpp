/*
 * Pairs the name of each built-in family's factory with the function itself in one constant table,
 * and hands that table out through a single accessor. Nothing is made here: a factory runs when
 * the caller invokes it through its entry with an environment. The position in the array is the
 * registration order, so moving a row changes the order the caller sees. A new family needs its
 * header, a row and a new count in the assertion.
 */
#include "plugins/VXOBuiltInTypeGroups.h"

#include "plugins/BrisaEq.h"
#include "plugins/VXOAllpass.h"
#include "plugins/VXOCavernix.h"
#include "plugins/VXOComp.h"
#include "plugins/VXODelay.h"
#include "plugins/VXODither.h"
#include "plugins/VXOEnvelopeDetector.h"
#include "plugins/VXOEq.h"
#include "plugins/VXOLimit.h"
#include "plugins/VXOLongDelay.h"
#include "plugins/VXOMSDecode.h"
#include "plugins/VXOMath.h"
#include "plugins/VXOMixer.h"
#include "plugins/VXOModDelay.h"
#include "plugins/VXOMultiDelay.h"
#include "plugins/VXONewLongDelay.h"
#include "plugins/VXONonlinear.h"
#include "plugins/VXOOscillators.h"
#include "plugins/VXOSVFControl.h"
#include "plugins/VXOSlew.h"
#include "plugins/VXOStaticMatrix.h"
#include "plugins/VXOSummer.h"
#include "plugins/VXOSynth.h"
#include "plugins/VXOTransientController.h"
#include "plugins/VXOStrip.h"

namespace {
// One entry a line, in registration order.
const VXOTypeGroupFactoryEntry kFactories[] = {
    {"VXOStripFactory", VXOStripFactory},
    {"VXOMSDecodeFactory", VXOMSDecodeFactory},
    {"VXOLimitFactory", VXOLimitFactory},
    {"VXOCompFactory", VXOCompFactory},
    {"VXOEqFactory", VXOEqFactory},
    {"VXOEq12Factory", VXOEq12Factory},
    {"VXOSummerFactory", VXOSummerFactory},
    {"VXODelayFactory", VXODelayFactory},
    {"VXOLongDelayFactory", VXOLongDelayFactory},
    {"VXONewLongDelayFactory", VXONewLongDelayFactory},
    {"VXOMultiDelayFactory", VXOMultiDelayFactory},
    {"VXOStaticMatrixFactory", VXOStaticMatrixFactory},
    {"VXOHardClipFactory", VXOHardClipFactory},
    {"VXOSlewFactory", VXOSlewFactory},
    {"VXONLFactory", VXONLFactory},
    {"VXOABSwitchFactory", VXOABSwitchFactory},
    {"VXOAllpassFactory", VXOAllpassFactory},
    {"VXOQuadOscFactory", VXOQuadOscFactory},
    {"VXONCOQuadOscFactory", VXONCOQuadOscFactory},
    {"VXONCOQuadOscGlideFactory", VXONCOQuadOscGlideFactory},
    {"VXODitherFactory", VXODitherFactory},
    {"VXONoiseFactory", VXONoiseFactory},
    {"VXOScaleOffsetFactory", VXOScaleOffsetFactory},
    {"VXOSVFControlFactory", VXOSVFControlFactory},
    {"VXOModDelayFactory", VXOModDelayFactory},
    {"VXOSPSFactory", VXOSPSFactory},
    {"VXOVolumeFactory", VXOVolumeFactory},
    {"VXONLdBFactory", VXONLdBFactory},
    {"BrisaEqFactory", BrisaEqFactory},
    {"VXOMixerFactory", VXOMixerFactory},
    {"VXOCavernixFactory", VXOCavernixFactory},
    {"VXOEnvelopeDetectorFactory", VXOEnvelopeDetectorFactory},
    {"VXOTransientControllerFactory", VXOTransientControllerFactory},
    {"VXONCOTransformFactory", VXONCOTransformFactory},
    {"VXOMathFactory", VXOMathFactory},
    {"VXOSynthFactory", VXOSynthFactory},
    {"VXOBandSplitFactory", VXOBandSplitFactory},
};
// Counts the rows at compile time, so one added or dropped by accident stops the build. A
// deliberate change must alter the 37 too. The order, or a row repeated in place of another, is
// not checked.
static_assert(sizeof kFactories / sizeof kFactories[0] == 37, "37 built-in type groups");
}  // namespace

// The table has no closing null row, so the count is the caller's only bound: valid indices run
// from 0 to 36. It is written without a test, so the pointer must not be null.
const VXOTypeGroupFactoryEntry* VXOBuiltInTypeGroupFactories(int* count) {
  *count = int(sizeof kFactories / sizeof kFactories[0]);
  // Static storage: the pointer stays valid while the program runs, and the caller must not free
  // it.
  return kFactories;
}
