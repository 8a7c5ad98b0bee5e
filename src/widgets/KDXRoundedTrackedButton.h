// Two tracked buttons that draw themselves instead of showing pictures,
// and the small colour and shape routines they share with other drawing:
//   KDXRoundedTrackedButton: a theme push button with an optional image and
//     a name in a colour that contrasts with its fill colour; it fits its
//     width to its content.
//   KDXGlossyTrackedButton: a toggle drawn as a rounded lamp with a
//     bevelled rim and a white highlight, lit in its lamp colour (red
//     unless a master colour is given) and unlit in the host's dark colour;
//     "indicator only" keeps its text colours when it is disabled.
//   KDXFrameRoundRect, KDXForeTint: a rounded outline in the current pen
//   and a scaled fore colour. The per-pixel blend is KDXInverseBlendAlpha
//   (framework/KDXColor.h).
// Clicks, tracking and state changes are the tracked button's. Main thread
// only.
#pragma once

#include "widgets/KDXTrackedButtonWidget.h"

class KDXFastOffscreen;
class LineState;

// FrameRoundRect of r with that oval, in the current pen.
void KDXFrameRoundRect(const KDXRect& r, long ovalWidth, long ovalHeight);
// The fore colour becomes the colour times the factor, the factor limited
// to 0 ... 1 (so 2 gives the colour itself and -1 black).
void KDXForeTint(double factor, const RGBColor& colour);

class KDXRoundedTrackedButton : public KDXTrackedButtonWidget {
 public:
  // Shows its name and sizes itself to it.
  KDXRoundedTrackedButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Draw() override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  // Derive the disabled text colour from the fill colour; redrawn on change.
  void SetAutoTint(int autoTint);
  // The fill colour; stored and redrawn every time.
  void SetMasterColor(const RGBColor& colour);

  SInt32 fAutoTint = 0;
  RGBColor fMasterColor{0, 0, 0};
  SInt32 fHasMasterColor = 0;
};

class KDXGlossyTrackedButton : public KDXTrackedButtonWidget {
 public:
  // A toggle that shows its name; the pixels under it are captured at the
  // first draw.
  KDXGlossyTrackedButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Shown: drawn; hidden: the captured background put back.
  void DoShowHide() override;
  ~KDXGlossyTrackedButton() override;
  // Nothing when the visibility is already the one asked for.
  void ShowHide(int visible) override;
  void Draw() override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  // Stored and redrawn on change; the drawing does not depend on it.
  void SetAutoTint(int autoTint);
  // The lamp colour; stored and redrawn every time.
  void SetMasterColor(const RGBColor& colour);
  // Text keeps the lit and unlit colours while disabled; redrawn on change.
  void SetIndicatorOnly(int indicatorOnly);

  // The white highlight of a button of these bounds, blended into the
  // pixels of the line state's world.
  static void DrawSpecular(LineState& line, const KDXRect& bounds);

  SInt32 fAutoTint = 0;
  SInt32 fIndicatorOnly = 0;
  RGBColor fMasterColor{0, 0, 0};
  SInt32 fHasMasterColor = 0;
  KDXFastOffscreen* fHiddenBacking = nullptr;  // owned: what lay under the button
  SInt32 fCaptureBackground = 1;
};
