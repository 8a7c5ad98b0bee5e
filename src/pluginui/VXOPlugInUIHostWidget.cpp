/*
 * Bridges a hosted plug-in UI and the widget host around it, in both directions. Drawing, clicks,
 * wheel steps, keys, idle time and cursor updates enter through the widget, which passes them on
 * only while LiveUI finds an initialised UI. Requests from the UI arrive at the embedded host,
 * which forwards them to the widget, and the widget passes most of them to its owner. Both sides
 * use the owner's coordinates, so points and rectangles cross without an offset.
 */
#include "pluginui/VXOPlugInUIHostWidget.h"

#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXWidgetHost.h"

namespace {
KDXRect ToKDX(const VXORect& r) { return KDXRect(r.top, r.left, r.right, r.bottom); }
}  // namespace

// ---- the embedded host

void VXOPlugInUIHost_EmbeddedInWidget::RemoveHostedUI() {
  // The base class handles the removal first, so the widget's owner is told only after that has
  // run.
  VXOPlugInUIHost::RemoveHostedUI();
  fWidget->RemoveHostedUI();
}
void VXOPlugInUIHost_EmbeddedInWidget::FocusBacking() { fWidget->FocusBacking(); }
void VXOPlugInUIHost_EmbeddedInWidget::UnfocusBacking() { fWidget->UnfocusBacking(); }
void VXOPlugInUIHost_EmbeddedInWidget::BoundedFlush(const VXORect& area) { fWidget->BoundedFlush(ToKDX(area)); }
bool VXOPlugInUIHost_EmbeddedInWidget::SetUIBounds(const VXORect& bounds) { return fWidget->SetUIBounds(bounds); }
bool VXOPlugInUIHost_EmbeddedInWidget::QueryIsHostCached() { return fWidget->QueryIsHostCached(); }
void VXOPlugInUIHost_EmbeddedInWidget::QueryNeutralColor(RGBColor& colour) {
  // With no widget host the caller's colour stays as it was, so it should hold a usable value
  // beforehand.
  if (KDXWidgetHost* host = fWidget->QueryWidgetHost()) host->QueryNeutralColor(colour);
}
void VXOPlugInUIHost_EmbeddedInWidget::NeutralizeBackground(const VXORect& area) {
  fWidget->NeutralizeBackground(ToKDX(area));
}
void VXOPlugInUIHost_EmbeddedInWidget::AccumulateGraphicUpdates() { fWidget->AccumulateGraphicUpdates(); }
void VXOPlugInUIHost_EmbeddedInWidget::FlushGraphicUpdates() { fWidget->FlushGraphicUpdates(); }
void VXOPlugInUIHost_EmbeddedInWidget::ParameterUpdated(int32_t index, double value) {
  fWidget->ParameterUpdated(index, value);
}

// ---- the widget

VXOPlugInUIHostWidget::VXOPlugInUIHostWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host),
      fEmbeddedHost(new VXOPlugInUIHost_EmbeddedInWidget(this)) {
  // Only the top-left of the given bounds counts: a widget placed at left 10, top 40 spans to
  // right 510, bottom 640 until SetUIBounds resizes it.
  fBounds = KDXRect(bounds.top, bounds.left, bounds.left + 500, bounds.top + 600);
}

VXOPlugInUIHostWidget::~VXOPlugInUIHostWidget() {
  // The UI still hosted goes with the host; what it asks of the host on
  // the way must not reach a widget being destroyed.
  VXOPlugInUIHost_EmbeddedInWidget* host = fEmbeddedHost;
  // Cleared before the delete so that LiveUI answers null and SetUIBounds returns early if the UI
  // calls back while it is being torn down.
  fEmbeddedHost = nullptr;
  delete host;
}

VXOPlugInUI* VXOPlugInUIHostWidget::LiveUI() const {
  if (fEmbeddedHost == nullptr) return nullptr;
  VXOPlugInUI* ui = fEmbeddedHost->QueryHostedUI();
  return ui != nullptr && ui->QueryIsInitialized() ? ui : nullptr;
}

void VXOPlugInUIHostWidget::RemoveHostedUI() {
  // The cast gives null both for a missing owner and for one that doesn't implement the owner
  // interface, so such hosts simply hear nothing.
  if (auto* owner = dynamic_cast<VXOPlugInUIHostWidgetOwner*>(fOwner)) owner->RemoveHostedUI();
}

void VXOPlugInUIHostWidget::ParameterUpdated(long index, double value) {
  if (auto* owner = dynamic_cast<VXOPlugInUIHostWidgetOwner*>(fOwner)) owner->ParameterUpdated(index, value);
}

void VXOPlugInUIHostWidget::SetVXOPlugInUI(VXOPlugInUI* ui) {
  // The origin is set before hosting, so the UI already knows its place when the host takes it.
  if (ui != nullptr) ui->SetUIOrigin(fBounds.left, fBounds.top);
  fEmbeddedHost->SetHostedUI(ui);
}

bool VXOPlugInUIHostWidget::SetUIBounds(const VXORect& r) {
  if (fEmbeddedHost == nullptr) return true;
  // Only the size of the request is used; the widget keeps its top-left. With the widget at left
  // 10, top 40, a 300 by 200 request makes the owner 310 wide and 240 high, and the widget ends at
  // that same corner.
  const SInt32 w = r.right - r.left, h = r.bottom - r.top;
  const SInt32 t = fBounds.top, l = fBounds.left;
  // Screen updates and graphic updates are held until both owner and widget have their new sizes.
  // Each hold is paired with its release below, so an early return in between would leave drawing
  // suspended.
  DisableScreenUpdates();
  AccumulateGraphicUpdates();
  if (fOwner != nullptr) fOwner->SetBounds(KDXRect(0, 0, l + w, t + h));
  FocusParent();
  KDXFont(gStandardGUIFontName, gStandardGUIFontSize).SetCurrent();
  SetWidgetBounds(KDXRect(t, l, l + w, t + h));
  UnfocusParent();
  FlushGraphicUpdates();
  EnableScreenUpdates();
  return true;
}

bool VXOPlugInUIHostWidget::QueryIsHostCached() { return fOwner != nullptr && fOwner->QueryIsHostCached(); }

void VXOPlugInUIHostWidget::BoundedFlush(const KDXRect& r) {
  if (fOwner != nullptr) fOwner->BoundedFlush(r, r);
}

void VXOPlugInUIHostWidget::AccumulateGraphicUpdates() {
  if (fOwner != nullptr) fOwner->AccumulateGraphicUpdates();
}

void VXOPlugInUIHostWidget::FlushGraphicUpdates() {
  if (fOwner != nullptr) fOwner->FlushGraphicUpdates();
}

void VXOPlugInUIHostWidget::Draw() {
  VXOPlugInUI* ui = LiveUI();
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0 || ui == nullptr) return;
  ui->Draw(VXORect{fBounds.top, fBounds.left, fBounds.right, fBounds.bottom});
}

bool VXOPlugInUIHostWidget::HitTest(TWind*, const KDXPoint& p) {
  VXOPlugInUI* ui = LiveUI();
  // The point goes over untranslated because the UI's origin was set to the widget's corner. False
  // means no live UI or a click it declined.
  return ui != nullptr && ui->HandleMouseDown(VXOPoint{p.h, p.v});
}

bool VXOPlugInUIHostWidget::HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) {
  VXOPlugInUI* ui = LiveUI();
  return ui != nullptr &&
         ui->HandleMouseWheel(VXOPoint{p.h, p.v}, int32_t(modifiers), int32_t(axis), int32_t(delta), inverted);
}

bool VXOPlugInUIHostWidget::HandleKeyDown(long key, short modifiers) {
  VXOPlugInUI* ui = LiveUI();
  return ui != nullptr && ui->HandleKeyDown(int32_t(key), modifiers);
}

void VXOPlugInUIHostWidget::Idle() {
  VXOPlugInUI* ui = LiveUI();
  if (ui == nullptr) return;
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  // Whatever the UI draws during its idle call is gathered in the backing and flushed once
  // afterwards; without a backing it idles directly.
  if (backing != nullptr) backing->Accumulate();
  ui->Idle();
  if (backing != nullptr) backing->AccumulateFlush();
}

bool VXOPlugInUIHostWidget::SetCursor(KDXPoint& p) {
  VXOPlugInUI* ui = LiveUI();
  return ui != nullptr && ui->UpdateMouseCursor(VXOPoint{p.h, p.v});
}

KDXWidget* VXOPlugInUIHostCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  auto* w = new (std::nothrow) VXOPlugInUIHostWidget(bounds, name, host);
  // The non-throwing new yields null when the widget's memory can't be had, which this assertion
  // reports.
  KDXAssertText(w != nullptr, "w != NULL", "The plug-in UI host widget could not be made");
  return w;
}
