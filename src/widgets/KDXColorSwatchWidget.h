// KDXColorSwatchWidget: a small square filled with a colour inside a dark
// frame. A click pops up a menu of the trace colours (with the current one
// checked) and the chosen one becomes the swatch's colour; a list row reads
// it back after the click. Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"
#include "widgets/KDXWidget.h"

class KDXColorSwatchWidget : public KDXWidget {
 public:
  static constexpr short kColorCount = 8;

  KDXColorSwatchWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  // Stored and, where drawing is possible, drawn and flushed.
  void SetColor(const RGBColor& color);
  const RGBColor& QueryColor() const { return fColor; }
  // The colour of menu item n (1 ... kColorCount) of the click's menu.
  static RGBColor QueryMenuColor(short item);

  void Draw() override;
  // Strictly inside and enabled: the colour menu; a choice is taken.
  // True whenever the point was inside.
  bool HitTest(TWind* window, const KDXPoint& p) override;

 private:
  RGBColor fColor{0, 0, 0};
};
