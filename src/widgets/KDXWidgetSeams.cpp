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

// ---- KDXScrollBarWidget

void KDXScrollBarWidget::Redisplay() {
  Draw();
  FlushParent();
}

void KDXScrollBarWidget::SetMaximum(double maximum) {
  fMaximum = maximum;
  Redisplay();
}

void KDXScrollBarWidget::SetSpan(double span) {
  const double range = fMaximum - fMinimum;
  fSpanFraction = range > 0 ? std::clamp(span / range, 0.0, 1.0) : 1.0;
  Redisplay();
}

void KDXScrollBarWidget::SetValue(double value, int report) {
  const double top = fMaximum - QuerySpan();
  if (value > top) value = top;
  if (value < fMinimum) value = fMinimum;
  if (value == fValue) return;
  fValue = value;
  Redisplay();
  if (report && fHelper != nullptr) fHelper(fReference, fValue + 1e-7);
}

void KDXScrollBarWidget::Draw() {
  if (!Drawable(*this)) return;
  FocusParent();
  RGBColor track, thumb;
  fOwner->QueryHiliteColor(track);
  fOwner->QueryShadowColor(thumb);
  Rect r = fBounds;
  RGBForeColor(&track);
  PaintRect(&r);
  const double range = fMaximum - fMinimum;
  if (range > 0) {
    const SInt32 height = fBounds.Height();
    const SInt32 size = std::max<SInt32>(8, SInt32(height * fSpanFraction));
    const SInt32 top = fBounds.top + SInt32((height - size) * (fValue - fMinimum) / std::max(range - QuerySpan(), 1e-9));
    Rect t{SInt16(top), SInt16(fBounds.left + 2), SInt16(top + size), SInt16(fBounds.right - 2)};
    RGBForeColor(&thumb);
    PaintRect(&t);
  }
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
