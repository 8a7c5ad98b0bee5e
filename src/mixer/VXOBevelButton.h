// VXOBevelButton: the glossy bevel button with a lamp that the strip
// panes use for mute, solo, record, phase and phantom power. Until the
// plug-in UI library brings its own, it is the toolkit's glossy lamp
// toggle: lit in its lamp colour, its label on the lamp, the mixed state
// drawn as lit at half strength. Main thread only.
#pragma once

#include "widgets/KDXRoundedTrackedButton.h"

class VXOBevelButton : public KDXGlossyTrackedButton {
 public:
  VXOBevelButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // The lamp colour of the lit state.
  void SetLampColor(const RGBColor& colour) { SetMasterColor(colour); }
  // The lamp tint follows the master colour (kept for the callers' sake;
  // the drawing always tints).
  void SetAutomaticTinting(bool on) { SetAutoTint(on ? 1 : 0); }
  bool QueryMixed() const { return fMixedState != 0; }
};

// The popup that the mixer's selector mappers drive: a flat popup readout
// whose text takes the mapper's style (bold, italic), colour and enabled
// state, and that may ignore the scroll wheel. Until the plug-in UI
// library brings the header-bar popup, this is it.
#include "widgets/KDXPopupReadout.h"

class VXOHeaderBarPopupMenu : public KDXPopupReadout {
 public:
  VXOHeaderBarPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void SetFlat(bool flat) { fFlat = flat; }
  void SetUseSeperatePopupRect(bool separate) { fSeparatePopupRect = separate; }
  void SetIgnoresWheel(bool ignore) { fIgnoresWheel = ignore; }
  bool QueryIgnoresWheel() const { return fIgnoresWheel; }
  // The text as the readout shows it now.
  void QueryShownText(KDXString& text) { QueryCurrentStateDescription(text); }

  void Draw() override;
  // A click hands itself to the mapper's ControlClicked first when Option
  // or Shift is held (the mapper acts instead of the menu), else the menu.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;

 private:
  bool fFlat = false;
  bool fSeparatePopupRect = false;
  bool fIgnoresWheel = false;
};

// The creator the mixer's sub-panes use.
VXOHeaderBarPopupMenu* VXOHeaderBarPopupMenuCreator(const KDXRect& bounds, const KDXString& name,
                                                    KDXWidgetHost* host, void* block);
