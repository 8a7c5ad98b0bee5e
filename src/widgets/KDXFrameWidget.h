// KDXFrameWidget: the widget base of framed lists with an optional header
// band (the command keys window's list derives from it and draws both).
// It adds the header flag, on at construction, that tells a subclass
// whether to draw its header texts; everything else is KDXWidget's. Main
// thread only.
#pragma once

#include "widgets/KDXWidget.h"

class KDXFrameWidget : public KDXWidget {
 public:
  KDXFrameWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXFrameWidget() override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  bool QueryShowsHeader() const { return fShowsHeader != 0; }
  void SetShowsHeader(bool show) { fShowsHeader = show ? 1 : 0; }

  SInt32 fShowsHeader = 1;
};
