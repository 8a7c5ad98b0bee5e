// Seam of the widget toolkit: the frame and hiliteable classes the
// framework's windows embed, with only the operations those windows use
// (the command keys window: a frame widget with its rows, hiliteable name
// widgets). They
// stand on the widget core (KDXWidget, KDXWidgetHost); their own classes
// replace them under the same names. Main thread only.
#pragma once

#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/KDXWidgetHostWidget.h"

// A widget with a frame and an optional header.
class KDXFrameWidget : public KDXWidget {
 public:
  KDXFrameWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host) : KDXWidget(bounds, name, host) {}
  bool QueryShowsHeader() const { return fShowsHeader; }
  void SetShowsHeader(bool show) { fShowsHeader = show; }

 private:
  bool fShowsHeader = true;
};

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
