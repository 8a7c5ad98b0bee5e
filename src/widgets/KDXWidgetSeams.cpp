#include "widgets/KDXWidgetSeams.h"

#include <algorithm>
#include <cstring>

#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDRegions.h"
#include "platform/carbon/TextState.h"

// ---- KDXWidgetHost

KDXWidgetHost::~KDXWidgetHost() {
  // Each widget's destructor detaches it; take them from the back.
  while (!fWidgets.empty()) delete fWidgets.back();
}

void KDXWidgetHost::AddWidget(KDXWidget* widget) {
  if (widget != nullptr) fWidgets.push_back(widget);
}

void KDXWidgetHost::DetachWidget(KDXWidget* widget) {
  auto it = std::find(fWidgets.begin(), fWidgets.end(), widget);
  if (it != fWidgets.end()) fWidgets.erase(it);
}

void KDXWidgetHost::RemoveNthWidget(long number) {
  if (number < 0 || number >= long(fWidgets.size())) return;
  delete fWidgets[size_t(number)];  // detaches itself
}

KDXWidget* KDXWidgetHost::QueryNthWidget(long number) const {
  return number >= 0 && number < long(fWidgets.size()) ? fWidgets[size_t(number)] : nullptr;
}

long KDXWidgetHost::QueryNumberOf(const KDXWidget* widget) const {
  auto it = std::find(fWidgets.begin(), fWidgets.end(), widget);
  return it == fWidgets.end() ? -1 : long(it - fWidgets.begin());
}

void KDXWidgetHost::FlushGraphicUpdates() {
  if (fAccumulating > 0) --fAccumulating;
  if (fAccumulating == 0 && fPendingFlush) {
    fPendingFlush = false;
    KDXRect all;
    QueryBounds(all);
    FlushRect(all);
  }
}

void KDXWidgetHost::FlushRect(const KDXRect&) {
  if (fAccumulating > 0) {
    fPendingFlush = true;
    return;
  }
  ++fScreenFlushes;
  TWind* w = QueryWindow();
  if (w != nullptr && w->GetWindowRef() != nullptr) QDFlushPortBuffer(GetWindowPort(w->GetWindowRef()), nullptr);
}

void KDXWidgetHost::NeutralizeBackground(const KDXRect& r) {
  if (!FocusHost()) return;
  RGBColor neutral;
  QueryNeutralColor(neutral);
  RGBForeColor(&neutral);
  Rect q = r;
  PaintRect(&q);
  UnfocusHost();
}

bool KDXWidgetHost::FocusHost() {
  TWind* w = QueryWindow();
  if (w == nullptr || w->GetWindowRef() == nullptr) return false;
  if (!w->Setup()) {
    w->Restore();
    return false;
  }
  return true;
}

void KDXWidgetHost::UnfocusHost() {
  if (TWind* w = QueryWindow()) w->Restore();
}

void KDXWidgetHost::DrawWidgets() {
  if (IsFrozen()) return;
  // A copy: drawing never changes the list, but be safe against it.
  const std::vector<KDXWidget*> widgets = fWidgets;
  for (KDXWidget* widget : widgets)
    if (widget->IsVisible()) widget->Draw();
}

bool KDXWidgetHost::HitTestWidgets(TWind* window, const KDXPoint& local) {
  for (long i = long(fWidgets.size()) - 1; i >= 0; --i) {
    KDXWidget* widget = fWidgets[size_t(i)];
    KDXRect b;
    widget->QueryWidgetBounds(b);
    if (!widget->IsVisible() || local.h < b.left || local.h >= b.right || local.v < b.top || local.v >= b.bottom)
      continue;
    if (widget->HitTest(window, local)) return true;
  }
  return false;
}

// ---- KDXWidget

KDXWidget::KDXWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : fBounds(bounds), fName(name), fHost(host) {
  if (fHost != nullptr) fHost->AddWidget(this);
}

KDXWidget::~KDXWidget() {
  if (fHost != nullptr) fHost->DetachWidget(this);
}

void KDXWidget::FlushParent() {
  if (fHost != nullptr) fHost->FlushRect(fBounds);
}

void KDXWidget::FocusParent() {
  if (fHost != nullptr) fHost->FocusHost();
}

void KDXWidget::UnfocusParent() {
  if (fHost != nullptr) fHost->UnfocusHost();
}

void KDXWidget::NeutralizeBackground(const KDXRect& r) {
  if (fHost != nullptr) fHost->NeutralizeBackground(r);
}

void KDXWidget::SetCustomFont(const KDXFont& font) {
  fFont = font;
  fHasFont = true;
}

bool KDXWidget::HitTest(TWind*, const KDXPoint& p) {
  return fVisible && p.h >= fBounds.left && p.h < fBounds.right && p.v >= fBounds.top && p.v < fBounds.bottom;
}

// ---- KDXWidgetHostWidget

KDXWidgetHostWidget::KDXWidgetHostWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

void KDXWidgetHostWidget::QueryNeutralColor(RGBColor& c) {
  if (fHost != nullptr) fHost->QueryNeutralColor(c); else KDXWidgetHost::QueryNeutralColor(c);
}

void KDXWidgetHostWidget::NeutralizeBackground(const KDXRect& r) {
  if (fHost != nullptr) fHost->NeutralizeBackground(r);
}

void KDXWidgetHostWidget::SetWidgetBounds(const KDXRect& r) {
  KDXWidget::fBounds = r;
  ResizeWidgets(r);
}

void KDXWidgetHostWidget::MoveWidgetTo(const KDXPoint& topLeft) {
  KDXRect r = KDXWidget::fBounds;
  r.Offset(topLeft.h - r.left, topLeft.v - r.top);
  SetWidgetBounds(r);
}

void KDXWidgetHostWidget::ShowHideHost(int show) {
  SetVisible(show != 0);
  for (KDXWidget* widget : fWidgets) widget->SetVisible(show != 0);
}

void KDXWidgetHostWidget::Draw() {
  if (!CanDraw()) return;
  DrawBeforeWidgetsHook();
  DrawWidgets();
  DrawAfterWidgetsHook();
}

bool KDXWidgetHostWidget::HitTest(TWind* window, const KDXPoint& local) {
  if (!KDXWidget::HitTest(window, local)) return false;
  int result = HitTestWidgets(window, local) ? 1 : 0;
  PostHitTestWidgetsHook(0, result);
  return true;
}

// ---- KDXHiliteableWidget

void KDXHiliteableWidget::SetIsHilited(int hilited, int flush) {
  if ((hilited != 0) == fHilited) return;
  fHilited = hilited != 0;
  Draw();
  if (flush) FlushParent();
  else if (fHost != nullptr) fHost->FlushRect(fBounds);
}

void KDXHiliteableWidget::Draw() {
  if (!CanDraw() || !fHost->FocusHost()) return;
  RGBColor back, text;
  if (fHilited) {
    fHost->QueryDarkColor(back);
    fHost->QueryHiliteColor(text);
  } else {
    fHost->QueryNeutralColor(back);
    fHost->QueryDarkColor(text);
  }
  RGBForeColor(&back);
  Rect r = fBounds;
  PaintRect(&r);
  RGBForeColor(&text);
  if (fHasFont) fFont.SetCurrent();
  FontInfo info;
  GetFontInfo(&info);
  MoveTo(SInt16(fBounds.left + 2), SInt16(fBounds.bottom - info.descent - 1));
  const char* s = fName.GetStorage();
  if (s != nullptr) DrawText(s, 0, SInt16(std::strlen(s)));
  fHost->UnfocusHost();
}

// ---- KDXScrollBarWidget

void KDXScrollBarWidget::SetMaximum(double maximum) {
  fMaximum = maximum;
  Draw();
}

void KDXScrollBarWidget::SetSpan(double span) {
  const double range = fMaximum - fMinimum;
  fSpanFraction = range > 0 ? std::clamp(span / range, 0.0, 1.0) : 1.0;
  Draw();
}

void KDXScrollBarWidget::SetValue(double value, int report) {
  const double top = fMaximum - QuerySpan();
  if (value > top) value = top;
  if (value < fMinimum) value = fMinimum;
  if (value == fValue) return;
  fValue = value;
  Draw();
  if (report && fHelper != nullptr) fHelper(fReference, fValue + 1e-7);
}

void KDXScrollBarWidget::Draw() {
  if (!CanDraw() || !fHost->FocusHost()) return;
  RGBColor track, thumb;
  fHost->QueryHiliteColor(track);
  fHost->QueryShadowColor(thumb);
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
  fHost->UnfocusHost();
}

// ---- KDXWidgetWindow

KDXWidgetWindow::KDXWidgetWindow(const KDXRect& bounds, const KDXString& name, short windowDefinition, int visible) {
  Str255 title;
  const char* s = name.GetStorage() != nullptr ? name.GetStorage() : "";
  title[0] = UInt8(std::min<size_t>(std::strlen(s), 255));
  std::memcpy(title + 1, s, title[0]);
  Rect r = bounds;
  NewWindow(r, 1, visible, 1, title, windowDefinition, kKDXInFront);
  KDXRect content(0, 0, bounds.Width(), bounds.Height());
  fHost = new KDXWidgetHost(this, content);
}

KDXWidgetWindow::~KDXWidgetWindow() { delete fHost; }

void KDXWidgetWindow::DrawContent() {
  if (fHost != nullptr) fHost->DrawWidgets();
  TWind::DrawContent();
}

short KDXWidgetWindow::HandleHitTest(const KDXPoint& local) {
  return fHost != nullptr && fHost->HitTestWidgets(this, local) ? 1 : -1;
}
