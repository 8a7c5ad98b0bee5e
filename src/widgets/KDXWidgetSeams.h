// Seam of the widget toolkit: the hiliteable class the framework's windows
// embed, with only the operations those windows use (the command keys
// window's name widgets). It stands on the widget core (KDXWidget,
// KDXWidgetHost); its own class replaces it under the same name. Main
// thread only.
#pragma once

#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/KDXWidgetHostWidget.h"


// A widget showing a text, drawn hilited or not.
class KDXHiliteableWidget : public KDXWidget {
 public:
  KDXHiliteableWidget(const KDXRect& bounds, KDXString& text, KDXWidgetHost* host) : KDXWidget(bounds, text, host) {}
  // Nothing when unchanged; else stores, redraws and flushes itself (flush
  // non-zero) or its host widget.
  void SetIsHilited(int hilited, int flush);
  bool QueryIsHilited() const { return fHilited; }
  void Draw() override;

 private:
  bool fHilited = false;
};
