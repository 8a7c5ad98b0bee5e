/*
 * Draws one line of text either plain or inverted, in colours asked of its host. SetIsHilited runs
 * Draw only when the state flips, then flushes; Draw works between FocusParent and UnfocusParent.
 */
#include "widgets/KDXWidgetSeams.h"

#include <algorithm>
#include <cstring>

#include "framework/KDXFastOffscreen.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/TextState.h"

namespace {
// The null test comes before IsFrozen, so a widget without a host is left undrawn instead of being
// asked about one.
bool Drawable(const KDXWidget& w) {
  return w.fDrawingEnabled && w.fVisible && w.fOwner != nullptr && !w.fOwner->IsFrozen();
}
}  // namespace

// ---- KDXHiliteableWidget

void KDXHiliteableWidget::SetIsHilited(int hilited, int flush) {
  if ((hilited != 0) == fHilited) return;
  fHilited = hilited != 0;
  Draw();
  auto* hostWidget = dynamic_cast<KDXWidgetHostWidget*>(fOwner);
  if (flush || hostWidget == nullptr)
    FlushParent();
  else
    hostWidget->FlushParent();
}

void KDXHiliteableWidget::Draw() {
  if (!Drawable(*this)) return;
  FocusParent();
  // Unhilited it lies on the host's own background, as the widgets beside it do.
  RGBColor back, text;
  if (fHilited) {
    fOwner->QueryDarkColor(back);
    fOwner->QueryHiliteColor(text);
    RGBForeColor(&back);
    Rect r = fBounds;
    PaintRect(&r);
  } else {
    fOwner->QueryDarkColor(text);
    NeutralizeBackground(fBounds);
  }
  RGBForeColor(&text);
  if (fCustomFont != nullptr) fCustomFont->SetCurrent();
  FontInfo info;
  GetFontInfo(&info);
  // The baseline leaves room for descenders: a bottom of 20 with a descent of 3 puts it at 16.
  MoveTo(SInt16(fBounds.left + 2), SInt16(fBounds.bottom - info.descent - 1));
  const char* s = fName.GetStorage();
  if (s != nullptr) DrawText(s, 0, SInt16(std::strlen(s)));
  UnfocusParent();
}
