// KDX3PaneButton: a three-state button whose face shows how much of a
// three-part layout is open: the top-left quarter of a square (state 0),
// its top half (1) or the whole square (2), painted in the host's shadow
// colour and framed in its dark colour. Clicks and the wheel step the
// state as the multistate button does. Main thread only.
#pragma once

#include "widgets/KDXTrackedMultistateButtonWidget.h"

class KDX3PaneButton : public KDXTrackedMultistateButtonWidget {
 public:
  KDX3PaneButton(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host);
  // Nothing while hidden, not enabled for drawing or the host frozen.
  void Draw() override;
};
