// Colours the widgets and panes share: the named button and selection
// colours and the table an automation hilite frame takes its colour from
// (indexed by a widget's fHiliteColorIndex). Constant for the process.
#pragma once

#include "platform/carbon/QDPorts.h"

extern const RGBColor gYellow;
extern const RGBColor gOrange;
extern const RGBColor gBlue;
extern const RGBColor gRed;
extern const RGBColor gViolet;
extern const RGBColor gBlueSel;
extern const RGBColor gYellowSel;

constexpr int kKDXNumberOfHiliteColors = 8;
extern const RGBColor gAutomationHiliteColors[kKDXNumberOfHiliteColors];
