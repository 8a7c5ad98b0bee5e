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

// The palette the widget hosts and the pane windows share (each picks its
// own neutral and hilite grey).
extern const RGBColor gKDXShadowColor;
extern const RGBColor gKDXSoftShadowColor;
extern const RGBColor gKDXDarkColor;
extern const RGBColor gKDXLiteColor;
extern const RGBColor gKDXGridColor;
extern const RGBColor gKDXWindowRegionColor;
extern const RGBColor gKDXLoopRegionColor;
extern const RGBColor gKDXCursorColor;
extern const RGBColor gKDXRMSPowerColor;
extern const RGBColor gKDXMaxPowerColor;
extern const RGBColor gKDXVUColor;
extern const RGBColor gKDXClippingColor;
// Trace 0 green, 1 red, 3 blue; any other leaves c as it was.
void KDXQueryStandardTraceColor(RGBColor& c, long n);
// The graphs' background: the 'bkgn' preference (black when unset), read
// on the first query; each host family keeps one of its own.
class KDXGraphBackgroundColor {
 public:
  void Query(RGBColor& c);

 private:
  RGBColor fBackground{0, 0, 0};
  bool fRead = false;
};

constexpr int kKDXNumberOfHiliteColors = 8;
extern const RGBColor gAutomationHiliteColors[kKDXNumberOfHiliteColors];
