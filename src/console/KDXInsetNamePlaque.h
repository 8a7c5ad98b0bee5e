// KDXInsetNamePlaque: the console's name plate, a small black plate sunk
// into the panel with the widget's name in green bold letters. A click
// opens a typed entry over the plate in which the user renames what the
// plate names; the new text goes to the string update handler the pane
// attached, which decides what the name means and whether the plate
// redraws. A plate cannot be disabled for clicks. Main thread only.
#pragma once

#include "widgets/KDXWidget.h"

// What a plate's rename does: the pane's handler of the named thing.
class KDXStringUpdateHandler {
 public:
  virtual ~KDXStringUpdateHandler() = default;
  // Fills text with the name to edit; false (the base) to edit the plate's name.
  virtual int GetInitialString(KDXString&) { return 0; }
  // Takes a new name; true when it was taken and the plate should redraw.
  virtual int HandleUpdate(const KDXString&) { return 0; }
};

class KDXInsetNamePlaque : public KDXWidget {
 public:
  KDXInsetNamePlaque(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host) : KDXWidget(bounds, name, host) {}
  // Deletes the handler.
  ~KDXInsetNamePlaque() override;
  bool CanPopup() override { return true; }
  // The rename; always true.
  bool DoPopup() override;
  // Only when shown, its drawing enabled and the host not frozen.
  void Draw() override;
  // Enables the plate, then a hit of a shown plate renames.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // Takes the handler over; one set before is not deleted.
  virtual void SetStringUpdateHandler(KDXStringUpdateHandler* handler) { fHandler = handler; }
  virtual void SetIndicatorOnly(int) {}

  KDXStringUpdateHandler* QueryStringUpdateHandler() const { return fHandler; }
  // The plate as last drawn (empty before the first drawing).
  const KDXRect& QueryPlateRect() const { return fPlate; }

 private:
  KDXStringUpdateHandler* fHandler = nullptr;
  KDXRect fPlate{0, 0, 0, 0};
};
