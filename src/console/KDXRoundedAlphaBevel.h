// KDXRoundedAlphaBevel: a plain group box drawn behind a group of controls
// of a console pane. It takes no clicks; hiding it erases its edges and
// corners, where it drew. Main thread only.
#pragma once

#include "widgets/KDXWidget.h"

class KDXRoundedAlphaBevel : public KDXWidget {
 public:
  using KDXWidget::KDXWidget;
  ~KDXRoundedAlphaBevel() override = default;
  // Shown: as a widget does. Hidden: the host's background over the four
  // 4-pixel edges and the four 10 x 10 corners, then a flush.
  void DoShowHide() override;
  // Only when shown and the host is not frozen: neutralized, and the
  // group box inset by 3.
  void Draw() override;
  bool HitTest(TWind*, const KDXPoint&) override { return false; }
};
