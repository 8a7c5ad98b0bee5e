// KDXEditTextWidget: a labelled, editable one-line text field. The label
// sits at the left, the text in a framed box from the label's width on
// (SetAlign). Enabled, a click takes the keyboard focus; typed characters
// go in at the end and Delete takes the last one out. KDXGreenLEDWidget:
// a small round lamp, lit or dark. KDXToggleItemPopupMeuWidget: a popup
// menu whose items carry check marks, its current item set through its
// value (1-based). Main thread only.
#pragma once

#include "widgets/KDXPopupMenuWidget.h"
#include "widgets/KDXWidget.h"

class KDXEditTextWidget : public KDXWidget {
 public:
  KDXEditTextWidget(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host);

  void QueryText(KDXString& text) const { text = fText; }
  // Drawn and flushed.
  void SetText(const KDXString& text);
  // The text box starts this many pixels from the left edge.
  void SetAlign(short offset);
  short QueryAlign() const { return fAlign; }

  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool CanFocus() override { return fEnabled != 0 && fVisible != 0; }
  bool HandleKeyDown(long message, short modifiers) override;
  void LosingKeyboardFocus() override;
  void GainingKeyboardFocus() override;

 private:
  KDXString fText;
  short fAlign = 0;
};

class KDXGreenLEDWidget : public KDXWidget {
 public:
  KDXGreenLEDWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void SetLit(int lit);
  int QueryLit() const { return fLit; }
  void Draw() override;

 private:
  int fLit = 0;
};

class KDXToggleItemPopupMeuWidget : public KDXPopupMenuWidget {
 public:
  // menu: borrowed.
  KDXToggleItemPopupMeuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, KDXMenu* menu);
  // Item 1-based: it becomes the current item, the only one checked.
  void SetGenericParameterValue(long index, double value, int notify) override;
  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  void SetItemChecked(short item, int checked);
  short QueryValue() const { return fValue; }

 private:
  short fValue = 0;
};
