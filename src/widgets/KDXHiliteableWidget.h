// KDXHiliteableWidget: a text label that can show two more states: hilited
// (a chosen row of a list: the theme's highlight colour behind the text)
// and varied (the label stands for several values: the text in italics).
// The command keys window's list selects a row by hiliting its label.
// Main thread only.
#pragma once

#include "widgets/KDXWidget.h"

class KDXHiliteableWidget : public KDXWidget {
 public:
  // Neither hilited nor varied.
  KDXHiliteableWidget(const KDXRect& bounds, KDXString& label, KDXWidgetHost* host);
  ~KDXHiliteableWidget() override = default;

  // Nothing when unchanged. Otherwise stored and redrawn, then flushed:
  // itself with flushNow, else through a host that is itself a widget
  // (on through its parent to the screen); any other host shows it with
  // its next flush.
  void SetIsHilited(int hilited, int flushNow);
  // Stored; it shows at the next drawing.
  void SetIsVaried(int varied) { fVaried = varied; }
  bool QueryIsHilited() const { return fHilited != 0; }
  bool QueryIsVaried() const { return fVaried != 0; }

  // The label in its own font, italic while varied; the font that was
  // current before is current again afterwards.
  void Draw() override;
  // Hilited: r in the theme's primary highlight; else the host's background.
  void NeutralizeBackground(const KDXRect& r) override;

  // ---- fields, in order
  SInt32 fHilited = 0;
  SInt32 fVaried = 0;
};
