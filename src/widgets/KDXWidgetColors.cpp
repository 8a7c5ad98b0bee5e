/*
 * Defines the shared colour constants, with 16 bits per component, and two lookups: a trace colour
 * by number, and a graph background that each object reads from the preferences once and then
 * keeps.
 */
#include "widgets/KDXWidgetColors.h"

#include "framework/KDXPreferences.h"

// Namespace-scope constants are local to their file by default; the extern declarations in the
// included header make these visible elsewhere.
const RGBColor gYellow{0xFFFF, 0xBFFF, 0};
const RGBColor gOrange{0xFFFF, 0x8000, 0};
const RGBColor gBlue{0, 0x6666, 0xFFFF};
const RGBColor gRed{0xFFFF, 0, 0};
const RGBColor gViolet{0x8000, 0, 0xFFFF};
// The selection forms: the same hues, paler, so that text on them stays legible.
const RGBColor gBlueSel{0x9999, 0xBBBB, 0xFFFF};
const RGBColor gYellowSel{0xFFFF, 0xE666, 0x9999};

// Order matters, as widgets refer to entries by index; index 0, a widget's initial value, is red.
const RGBColor gAutomationHiliteColors[kKDXNumberOfHiliteColors] = {
    {0xFFFF, 0, 0},       {0, 0xCFFF, 0x4000}, {0, 0x6666, 0xFFFF}, {0xFFFF, 0xBFFF, 0},
    {0xFFFF, 0x8000, 0},  {0x8000, 0, 0xFFFF}, {0, 0xCCCC, 0xCCCC}, {0xFFFF, 0, 0xFFFF},
};

const RGBColor gKDXShadowColor{0x8000, 0x8000, 0x8000};
const RGBColor gKDXSoftShadowColor{0xBB00, 0xBB00, 0xBB00};
const RGBColor gKDXDarkColor{0, 0, 0};
const RGBColor gKDXLiteColor{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor gKDXGridColor{0x6000, 0x6000, 0x6000};
const RGBColor gKDXWindowRegionColor{0x5555, 0x5555, 0x5555};
const RGBColor gKDXLoopRegionColor{0x5500, 0x4D00, 0x8B00};
const RGBColor gKDXCursorColor{0, 0xCCCC, 0x6666};
const RGBColor gKDXRMSPowerColor{0x8000, 0, 0xFFFF};
const RGBColor gKDXMaxPowerColor{0xE8E8, 0xE8E8, 0};
const RGBColor gKDXVUColor{0x8000, 0x8000, 0x8000};
const RGBColor gKDXClippingColor{0xFFFF, 0, 0};

void KDXQueryStandardTraceColor(RGBColor& c, long n) {
  switch (n) {
    case 0: c = RGBColor{0, 0xFFFF, 0}; break;
    case 1: c = RGBColor{0xFFFF, 0, 0}; break;
    case 3: c = RGBColor{0, 0, 0xFFFF}; break;
    // Number 2 also lands here, so the caller should set c beforehand.
    default: break;
  }
}

void KDXGraphBackgroundColor::Query(RGBColor& c) {
  // A preference changed after the first query is not seen by this object.
  if (!fRead) {
    fRead = true;
    QueryPreferenceDefault('bkgn', fBackground, RGBColor{0, 0, 0}, 'colr');
  }
  c = fBackground;
}
