// The sub-panes of a mixer strip: small widget panes of fixed height that
// a strip pane stacks from its bottom up. KDXMixerStripSubPane is their
// base (the owning strip pane, the bevelled background, clicks on empty
// space left to the strip's selection). The others: the drag handle, the
// output and input routing, the pan control (a knob on busses of two or
// three channels, the surround panner above), the ten insert slots, the
// fixed character insert, the input control (path type, trim, phantom
// power) and the two direct-out selectors. The fader sub-pane has its own
// file. Widgets are created by the sub-pane and owned through it; the
// popups' mappers are owned by their popups. Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"
#include "widgets/KDXWidgetPane.h"

class KDXCSLabelWidget;
class KDXKnobWidget;
class KDXMixerStripPane;
class KDXSurroundPanWidget;
class VXOBevelButton;
class VXOHeaderBarPopupMenu;

class KDXMixerStripSubPane : public KDXWidgetPane {
 public:
  KDXMixerStripSubPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip);
  KDXMixerStripPane* QueryStripPane() const { return fStripPane; }
  // The bounds less 2 right and 1 bottom, neutralised, with a light left
  // and a dark right edge (the highlight colour on a selected strip).
  void DrawBeforeWidgetsHook() override;
  // The strip's outline where it crosses this sub-pane, so that a
  // sub-pane drawn alone keeps it.
  void DrawAfterWidgetsHook() override;
  // A widget's answer when one was hit; an empty place is not consumed.
  int PostHitTestWidgetsHook(TWind* window, const KDXPoint& p, short index, int hit) override;

 protected:
  // The content rectangle (the sub-pane's own coordinates).
  KDXRect Content() const { return KDXWidgetHost::fBounds; }
  // Removes a widget of this pane and clears the field.
  template <class W>
  void Drop(W*& widget) {
    if (widget != nullptr) RemoveWidget(widget);
    widget = nullptr;
  }
  bool StripSelected() const;

  KDXMixerStripPane* fStripPane;  // not owned
};

// The strip's drag handle: "↔" centred; a click selects, then the row
// drags the selected strips.
class KDXMixerStripDragPane : public KDXMixerStripSubPane {
 public:
  KDXMixerStripDragPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip);
  void DrawBeforeWidgetsHook() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;

 private:
  KDXString fGlyph;
  long fGlyphWidth = 0;
};

// Output side: the route popup; input side: the container label and, but
// for a master strip, the source popup.
class KDXMixerStripRoutingPane : public KDXMixerStripSubPane {
 public:
  KDXMixerStripRoutingPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip, bool inputSide);
  ~KDXMixerStripRoutingPane() override;
  void QueryControlBounds(KDXRect& r) const;
  void QueryLabelBounds(KDXRect& r) const;
  void UpdateSourceName(const KDXString& name);
  KDXCSLabelWidget* QueryLabel() const { return fLabel; }
  VXOHeaderBarPopupMenu* QueryPopup() const { return fPopup; }
  bool QueryInputSide() const { return fInputSide; }

 private:
  bool fInputSide;
  KDXCSLabelWidget* fLabel = nullptr;
  VXOHeaderBarPopupMenu* fPopup = nullptr;
};

class KDXMixerStripPanPane : public KDXMixerStripSubPane {
 public:
  KDXMixerStripPanPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip);
  ~KDXMixerStripPanPane() override;
  void QueryControlBounds(KDXRect& r) const;
  void UpdatePanType();
  void UpdatePan(double lr, double fb);
  KDXKnobWidget* QueryKnob() const { return fKnob; }
  KDXSurroundPanWidget* QueryPanner() const { return fPanner; }

 private:
  void MakeKnob();
  void MakePanner();
  KDXKnobWidget* fKnob = nullptr;
  KDXSurroundPanWidget* fPanner = nullptr;
};

class KDXMixerStripInsertPane : public KDXMixerStripSubPane {
 public:
  KDXMixerStripInsertPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip);
  ~KDXMixerStripInsertPane() override;
  void QueryControlBounds(KDXRect& r, long n) const;
  // Each slot's text from the model (plug-in name, reference description
  // or empty), then a refresh.
  void UpdateFromModel();
  VXOHeaderBarPopupMenu* QueryNthPopup(long n) const;
  long QueryCount() const { return fCount; }

 private:
  KDXCSLabelWidget* fLabel = nullptr;
  VXOHeaderBarPopupMenu* fPopups[10] = {};
  long fCount = 0;
};

class KDXMixerStripFixedInsertPane : public KDXMixerStripSubPane {
 public:
  KDXMixerStripFixedInsertPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip, bool master);
  ~KDXMixerStripFixedInsertPane() override;
  void QueryCharacterLabelBounds(KDXRect& r) const;
  void UpdateCharacter(long type);
  VXOHeaderBarPopupMenu* QueryPopup() const { return fPopup; }

 private:
  KDXCSLabelWidget* fLabel = nullptr;
  VXOHeaderBarPopupMenu* fPopup = nullptr;
  KDXWidget* fUnused = nullptr;
};

typedef SInt32 KDXAudioPathType;  // as the model names it

class KDXMixerStripInputControlPane : public KDXMixerStripSubPane {
 public:
  static constexpr KDXAudioPathType kAnalogPathType = 0;
  static constexpr KDXAudioPathType kTrimOnlyPathType = 10;  // trim without phantom power
  static constexpr KDXAudioPathType kNoPathType = 13;

  KDXMixerStripInputControlPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip);
  ~KDXMixerStripInputControlPane() override;
  void QueryIOTypeControlBounds(KDXRect& r) const;
  void QueryTrimKnobBounds(KDXRect& r) const;
  void SetPathType(KDXAudioPathType type);
  KDXAudioPathType QueryPathType() const { return fPathType; }
  void BuildWidgets();
  void TearDownWidgets();
  void UpdateTrimKnob(double minimum, double maximum, double value);
  void SetP48Enable(bool on);
  VXOHeaderBarPopupMenu* QueryIOTypePopup() const { return fIOType; }
  KDXKnobWidget* QueryTrimKnob() const { return fTrim; }
  VXOBevelButton* QueryP48Button() const { return fP48; }

 private:
  KDXAudioPathType fPathType = kNoPathType;
  VXOHeaderBarPopupMenu* fIOType = nullptr;
  KDXKnobWidget* fTrim = nullptr;
  VXOBevelButton* fP48 = nullptr;
};

class KDXMixerStripReturnAssignPane : public KDXMixerStripSubPane {
 public:
  KDXMixerStripReturnAssignPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip,
                                bool preInsert);
  ~KDXMixerStripReturnAssignPane() override;
  void QueryControlBounds(KDXRect& r) const;
  void UpdateTargetName();
  VXOHeaderBarPopupMenu* QueryPopup() const { return fPopup; }
  bool QueryPreInsert() const { return fPreInsert; }

 private:
  bool fPreInsert;
  VXOHeaderBarPopupMenu* fPopup = nullptr;
  KDXCSLabelWidget* fLabel = nullptr;
};
