// Colour helpers of the framework: blending two colours, blending into a
// pixel through a LineState, and the three-pixel recessed frame drawn
// around panels in a widget host's palette. Main thread for the drawing.
#pragma once

#include "framework/KDXGeometry.h"
#include "platform/carbon/QDPorts.h"

class LineState;

// The palette the inset frame is drawn in. The widget host answers its own;
// these defaults are the base host's (hilite grey 0xE000, shadow grey
// 0x8000, dark black), used also for a null host.
class KDXWidgetHostColors {
 public:
  virtual ~KDXWidgetHostColors() = default;
  virtual void QueryHiliteColor(RGBColor& c) const { c = RGBColor{0xE000, 0xE000, 0xE000}; }
  virtual void QueryShadowColor(RGBColor& c) const { c = RGBColor{0x8000, 0x8000, 0x8000}; }
  virtual void QueryDarkColor(RGBColor& c) const { c = RGBColor{0, 0, 0}; }
};

// w clamped to 0 ... 1; each component w x a + (1 - w) x b, truncated.
RGBColor KDXBlendColor(double w, const RGBColor& a, const RGBColor& b);
// Replaces the 32-bit pixel at (h, v) by KDXBlendColor(w, pixel, colour):
// w is the share of the pixel that stays. Nothing outside the bounds.
void KDXBlendAlpha(LineState& line, double w, const RGBColor& colour, SInt16 h, SInt16 v);
// Replaces the 32-bit pixel at (h, v) by KDXBlendColor(alpha, colour,
// pixel): alpha is the colour's coverage, so 1 writes the colour and 0
// leaves the pixel. Nothing outside the bounds or the writer's clip.
void KDXInverseBlendAlpha(LineState& line, double alpha, const RGBColor& colour, long h, long v);
// A recessed edge three pixels wide inside outer, clipped to clip and the
// current clip, and the inside painted with fill; leaves the foreground
// colour set to the dark colour.
void KDXDrawInsetFrame(const KDXRect& outer, const KDXRect& clip, const RGBColor& fill,
                       const KDXWidgetHostColors* host);
