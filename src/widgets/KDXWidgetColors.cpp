#include "widgets/KDXWidgetColors.h"

const RGBColor gYellow{0xFFFF, 0xBFFF, 0};
const RGBColor gOrange{0xFFFF, 0x8000, 0};
const RGBColor gBlue{0, 0x6666, 0xFFFF};
const RGBColor gRed{0xFFFF, 0, 0};
const RGBColor gViolet{0x8000, 0, 0xFFFF};
// The selection forms: the same hues, paler, so that text on them stays legible.
const RGBColor gBlueSel{0x9999, 0xBBBB, 0xFFFF};
const RGBColor gYellowSel{0xFFFF, 0xE666, 0x9999};

const RGBColor gAutomationHiliteColors[kKDXNumberOfHiliteColors] = {
    {0xFFFF, 0, 0},       {0, 0xCFFF, 0x4000}, {0, 0x6666, 0xFFFF}, {0xFFFF, 0xBFFF, 0},
    {0xFFFF, 0x8000, 0},  {0x8000, 0, 0xFFFF}, {0, 0xCCCC, 0xCCCC}, {0xFFFF, 0, 0xFFFF},
};

