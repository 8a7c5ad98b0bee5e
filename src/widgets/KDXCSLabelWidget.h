// KDXCSLabelWidget: a one-line text label in a colour that contrasts with
// its host's neutral colour, centred by default, optionally bold, scaled
// to its height, embossed, or drawn on an erased ground. It copies the
// current font at its first draw and keeps the copy; options apply at the
// next draw. A label wider than its bounds widens them to the text. Main
// thread only.
#pragma once

#include "widgets/KDXWidget.h"

// The text colour on a neutral colour n: white when the brightness
// (r + g + b) / 196605 is at most 0.5, else n x 0.2 per channel.
RGBColor KDXContrastColor(const RGBColor& neutral);

class KDXCSLabelWidget : public KDXWidget {
 public:
  // Centred, no option on.
  KDXCSLabelWidget(const KDXRect& bounds, const KDXString& text, KDXWidgetHost* host);
  ~KDXCSLabelWidget() override;

  // When the text differs: stored and redrawn.
  void SetName(const KDXString& text) override;
  // Visible, drawing enabled, host not frozen: the options applied, the
  // text at its place by justification in the contrast colour.
  void Draw() override;

  void SetDoScaleFont(int scale) { fScaleFont = scale; }
  void SetBoldFont(int bold) { fBold = bold; }
  void SetInset(int inset) { fInset = inset; }
  void SetShouldNeutralize(int neutralize) { fNeutralize = neutralize; }

  // ---- fields, in order
  SInt32 fScaleFont = 0;
  SInt32 fAppliedScale = 0;
  SInt32 fBold = 0;
  SInt32 fAppliedBold = 0;
  SInt32 fInset = 0;
  SInt32 fNeutralize = 0;
  float fBaseFontSize = 0;
};
