/*
 * Paints the theme's group box on its host and, when hidden, puts the host's background back only
 * where the box's frame had been. Erasing happens in the host's backing and reaches the window
 * with one flush at the end.
 */
#include "console/KDXRoundedAlphaBevel.h"

#include "platform/carbon/Appearance.h"
#include "widgets/KDXWidgetHost.h"

void KDXRoundedAlphaBevel::DoShowHide() {
  if (fVisible != 0 || fOwner == nullptr) {
    KDXWidget::DoShowHide();
    return;
  }
  const KDXRect& b = fBounds;
  fOwner->FocusBacking();
  // Draw insets the box by 3, so its straight sides fall within the 4-pixel strips; the corner
  // squares take the rounding beyond them.
  const KDXRect edges[] = {
      KDXRect(b.top, b.left, b.right, b.top + 4),       KDXRect(b.bottom - 4, b.left, b.right, b.bottom),
      KDXRect(b.top, b.left, b.left + 4, b.bottom),     KDXRect(b.top, b.right - 4, b.right, b.bottom),
      KDXRect(b.top, b.left, b.left + 10, b.top + 10),  KDXRect(b.top, b.right - 10, b.right, b.top + 10),
      KDXRect(b.bottom - 10, b.left, b.left + 10, b.bottom), KDXRect(b.bottom - 10, b.right - 10, b.right, b.bottom),
  };
  for (const KDXRect& r : edges) fOwner->NeutralizeBackground(r);
  fOwner->UnfocusBacking();
  FlushParent();
}

void KDXRoundedAlphaBevel::Draw() {
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  FocusParent();
  NeutralizeBackground(fBounds);
  const Rect box = KDXRect(fBounds.top + 3, fBounds.left + 3, fBounds.right - 3, fBounds.bottom - 3);
  DrawThemePrimaryGroup(&box, kThemeStateActive);
  UnfocusParent();
}
