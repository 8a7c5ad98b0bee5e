// The header-bar widgets: the small controls of the plug-in windows'
// header bars, the graph and macro windows, the Record Panel page, the
// mixer's strip panes and the console window's label popups. They share
// one look: a bar segment shaded from the top down (DrawBarItem) or a
// glossy face (DrawMixableShinyButtonBarItem), a thin frame, text centred
// or flush to one side, and a popup arrow ('PICT' 4305) where a menu
// opens. The preset popup's header-bar form is here too. Widgets draw only
// while shown, drawing-enabled and with their host thawed, between the
// host's FocusBacking and UnfocusBacking. Main thread only.
#pragma once

#include "console/KDXHierarchicalParamPopup.h"
#include "widgets/KDXPopupReadout.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXTrackedButtonWidget.h"

class KDXAlphaBackingPixmap;

// ---- drawing, with the current pen into the current port

// A bar segment: unpressed, rows from the full colour at the top to half
// of it at the bottom with a white left edge; pressed, from black to half
// the colour. Framed in grey 0x8000. A rectangle of 2 rows or less gets
// no shaded row.
void DrawBarItem(const KDXRect& r, const RGBColor& colour, bool pressed);
// The glossy face of the bevel button (and the flat popup menu), its
// colour the on colour when on, else the off colour; mixed faces split
// along a diagonal into both; framed in the frame colour.
void DrawMixableShinyButtonBarItem(const KDXRect& r, bool on, const RGBColor& onColour, const RGBColor& offColour,
                                   bool inverse, bool dimmed, const RGBColor& frameColour, bool mixed);
// The foreground colour a x t + b x (1 - t), t clamped to 0 ... 1, each
// channel truncated.
void KDXSetBlendColor(double t, const RGBColor& a, const RGBColor& b);
// The foreground colour c x (1 - t), t clamped to 0 ... 1, each channel
// truncated and at most 0xFFFF. (c x t is KDXForeTint.)
void KDXInverseForeTint(double t, const RGBColor& c);

// A toggle drawn as a bar segment, pressed while on (inverted while the
// mouse is held down in it).
class VXOHeaderBarButton : public KDXTrackedToggleButtonWidget {
 public:
  VXOHeaderBarButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Draw() override;
};

// A toggle with a glossy face lit in its master colour while on and
// enabled; the strip panes' mute, solo, record and phantom buttons.
class VXOBevelButton : public KDXGlossyTrackedButton {
 public:
  VXOBevelButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Draw() override;
};

// A popup readout on a bar segment (or, flat, a glossy face) with the
// popup arrow at its right. With a separate popup rectangle a click on the
// text part is the mapper's ControlClicked and only the arrow opens the
// menu (anywhere while the text is empty).
class VXOHeaderBarPopupMenu : public KDXPopupReadout {
 public:
  // Over the menu resource (no arrow is loaded for it).
  VXOHeaderBarPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuId);
  // An empty menu that its mapper fills; loads the class's arrow.
  VXOHeaderBarPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  void SetFlat(bool flat) { fFlat = flat; }
  void SetUseSeperatePopupRect(bool separate) { fUseSeparatePopupRect = separate; }
  void SetDoScaleFont(int scale) { fScaleFont = scale; }
  // The mixer's strips leave the wheel to the pane (their "no wheel" popups).
  void SetIgnoresWheel(bool ignore) { fIgnoresWheel = ignore; }
  bool QueryIgnoresWheel() const { return fIgnoresWheel; }
  // Where the arrow was drawn last (zero before the first draw).
  const KDXRect& QuerySeparatePopupRect() const { return fSeparatePopupRect; }
  // The text as the readout shows it now.
  void QueryShownText(KDXString& text) { QueryCurrentStateDescription(text); }

  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;

 private:
  bool fFlat = false;
  bool fUseSeparatePopupRect = false;
  KDXRect fSeparatePopupRect;
  SInt32 fScaleFont = 0;
  SInt32 fAppliedScaleFont = 0;
  float fBaseFontSize = 0;
  bool fIgnoresWheel = false;
};

// A popup drawn as a label on the host's background, widening itself to
// its text (justification 1 both ways, -2 to the right, -1 to the left),
// the arrow after the text while enabled.
class VXOLabelPopupMenu : public KDXPopupReadout {
 public:
  VXOLabelPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuId);
  // Loads the class's arrow.
  VXOLabelPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  void SetDoScaleFont(int scale) { fScaleFont = scale; }
  void SetBold(int bold) { fBold = bold; }
  void SetEmboss(int emboss) { fEmboss = emboss; }

  // Stores the name, neutralises the background, redraws and flushes.
  void SetName(const KDXString& name) override;
  void Draw() override;

 private:
  SInt32 fScaleFont = 0;
  SInt32 fAppliedScaleFont = 0;
  SInt32 fBold = 0;
  SInt32 fAppliedBold = 0;
  SInt32 fEmboss = 0;
  float fBaseFontSize = 0;
};

// The preset popup on a bar segment: the preset's name, italic while the
// settings differ from it, with the arrow at the right.
class VXOHeaderBarHierarchicalParamPopup : public KDXHierarchicalParamPopup {
 public:
  // The server is not owned; null until the owner attaches one.
  VXOHeaderBarHierarchicalParamPopup(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                     KDXHierarchicalParamServer* server);
  void Draw() override;
};

// A bare bar segment; the label draws its name in bold on it.
class VXOHeaderBarSpacer : public KDXWidget {
 public:
  VXOHeaderBarSpacer(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Draw() override;

 protected:
  bool fDrawsLabel = false;
};

class VXOHeaderBarLabel : public VXOHeaderBarSpacer {
 public:
  VXOHeaderBarLabel(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
};

// A level bar 0 ... 1 on a bar segment with its name and, optionally, the
// value (or the held peak) as a percentage. A click without peak hold sets
// the value from the click's place; with peak hold it resets the peak.
class VXOHeaderBarMeter : public KDXWidget {
 public:
  VXOHeaderBarMeter(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // Nothing when equal; the peak follows a larger value; redrawn, flushed.
  virtual void SetValue(double value);

  double QueryValue() const { return fValue; }
  double QueryPeak() const { return fPeak; }
  void SetDrawAsTick(bool tick);
  void SetDoPeakHold(bool hold);
  void SetShowsPercentage(bool shows) { fShowsPercentage = shows; }
  // How often the meter has drawn itself (a redraw costs the screen).
  long QueryDrawCount() const { return fDrawCount; }

 private:
  bool fShowsPercentage = true;
  bool fDrawAsTick = false;
  bool fPeakHold = false;
  double fValue = 0;
  double fPeak = 0;
  SInt16 fBarLeft = 0;
  SInt16 fBarRight = 0;
  long fDrawCount = 0;
};

// ---- creators for descriptor tables (rect, name, host, block)
KDXWidget* VXOHeaderBarButtonCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* block);
// The block, when given, starts with the menu id (16 bits); then scale font
// and bold are set.
KDXWidget* VXOLabelPopupMenuCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* block);
// The block, when given, starts with the menu id (16 bits).
KDXWidget* VXOHeaderBarPopupMenuCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                        void* block);
KDXWidget* VXOHeaderBarLabelCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* block);
KDXWidget* VXOHeaderBarMeterCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* block);
// Without server and handler: its owner attaches them.
KDXWidget* VXOHeaderBarHierarchicalParamPopupCreator(const KDXRect& bounds, const KDXString& name,
                                                     KDXWidgetHost* host, void* block);
KDXWidget* VXOHeaderBarSpacerCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* block);
