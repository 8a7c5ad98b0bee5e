#include "widgets/KDXHiliteableWidget.h"

#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXGeometry.h"
#include "platform/carbon/Appearance.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/KDXWidgetHostWidget.h"

KDXHiliteableWidget::KDXHiliteableWidget(const KDXRect& bounds, KDXString& label, KDXWidgetHost* host)
    : KDXWidget(bounds, label, host) {}

void KDXHiliteableWidget::SetIsHilited(int hilited, int flushNow) {
  if (hilited == fHilited) return;
  fHilited = hilited;
  Draw();
  if (flushNow) {
    FlushParent();
  } else if (auto* hostWidget = dynamic_cast<KDXWidgetHostWidget*>(fOwner)) {
    // Through the host widget's buffer and its parent on to the screen: a
    // copy that stopped in the parent's buffer would show only with
    // whatever flushed it next.
    hostWidget->BoundedFlush(fBounds);
  }
}

void KDXHiliteableWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  // The font of the backing's port, which the drawing changes.
  FocusParent();
  const KDXFont remembered;
  UnfocusParent();
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont(remembered);
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  // Toggled only when it differs: the same font object serves both looks.
  if ((fVaried != 0) != fCustomFont->IsItalic()) fCustomFont->Italic();
  KDXWidget::Draw();
  FocusParent();
  remembered.SetCurrent();
  UnfocusParent();
}

void KDXHiliteableWidget::NeutralizeBackground(const KDXRect& r) {
  if (!fHilited) {
    KDXWidget::NeutralizeBackground(r);
    return;
  }
  ThemeDrawingState saved = nullptr;
  GetThemeDrawingState(&saved);
  SetThemeBackground(kThemeBrushPrimaryHighlightColor, 32, true);
  KDXEraseRect(r);
  SetThemeDrawingState(saved, true);
}
