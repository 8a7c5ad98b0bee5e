#include "widgets/KDXWidgetSeams.h"

#include <algorithm>
#include <cstring>

#include "framework/KDXFastOffscreen.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/TextState.h"

namespace {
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
  MoveTo(SInt16(fBounds.left + 2), SInt16(fBounds.bottom - info.descent - 1));
  const char* s = fName.GetStorage();
  if (s != nullptr) DrawText(s, 0, SInt16(std::strlen(s)));
  UnfocusParent();
}

// ---- KDXWidgetWindowHost

KDXWidgetWindowHost::KDXWidgetWindowHost(TWind* window)
    : fOnscreen(new KDXFastOnscreen(GetWindowPort(window->GetWindowRef()))) {}

KDXWidgetWindowHost::~KDXWidgetWindowHost() { delete fOnscreen; }

KDXFastOffscreen* KDXWidgetWindowHost::QueryBacking() { return fOnscreen; }

void KDXWidgetWindowHost::FocusBacking() { fOnscreen->Focus(); }

void KDXWidgetWindowHost::UnfocusBacking() { fOnscreen->Unfocus(); }

void KDXWidgetWindowHost::BoundedFlush(const KDXRect& r) {
  if (!IsFrozen()) fOnscreen->FlushAt(r, r);
}

// ---- KDXWidgetWindow

KDXWidgetWindow::KDXWidgetWindow(const KDXRect& bounds, const KDXString& name, short windowDefinition, int visible) {
  Str255 title;
  const char* s = name.GetStorage() != nullptr ? name.GetStorage() : "";
  title[0] = UInt8(std::min<size_t>(std::strlen(s), 255));
  std::memcpy(title + 1, s, title[0]);
  Rect r = bounds;
  NewWindow(r, 1, visible, 1, title, windowDefinition, kKDXInFront);
  fHost = new KDXWidgetWindowHost(this);
  fHost->SetBounds(KDXRect(0, 0, bounds.Width(), bounds.Height()));
}

KDXWidgetWindow::~KDXWidgetWindow() { delete fHost; }

void KDXWidgetWindow::DrawContent() {
  if (fHost != nullptr) {
    fHost->FocusBacking();
    fHost->DrawWidgets();
    fHost->UnfocusBacking();
    fHost->Flush();
  }
  TWind::DrawContent();
}

short KDXWidgetWindow::HandleHitTest(const KDXPoint& local) {
  return fHost != nullptr && fHost->HitTestWidgets(this, local) >= 0 ? 1 : -1;
}
