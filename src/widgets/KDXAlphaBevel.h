// Two decorations of the DITL widget windows, drawn by blending into the
// pixels already in the host's backing (32-bit worlds): KDXAlphaBevel, a
// frame three pixels deep that lightens its top and left edges and darkens
// its bottom and right edges, and KDXAlphaDivider, a three-line groove at
// least 4 pixels thick that fades out towards both ends (darkest, 15 %,
// in the middle). Neither takes clicks. Main thread only.
#pragma once

#include "widgets/KDXWidget.h"

class KDXAlphaBevel : public KDXWidget {
 public:
  KDXAlphaBevel(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Shown and the host not frozen: the edges blended into the backing.
  void Draw() override;
  bool HitTest(TWind*, const KDXPoint&) override { return false; }
};

class KDXAlphaDivider : public KDXWidget {
 public:
  // Vertical when not wider than high; made at least 4 pixels thick.
  KDXAlphaDivider(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Shown and the host not frozen: pixel i of the length n keeps the weight
  // 1 - 0.15 sin(i pi / n) of its colour against dark grey, black and white.
  void Draw() override;
  bool HitTest(TWind*, const KDXPoint&) override { return false; }
};
