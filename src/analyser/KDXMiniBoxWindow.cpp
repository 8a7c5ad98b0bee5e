/*
 * Shows one panel of a rack live in a window of its own. The rack calls PanelChanged, RefreshPanel
 * and ForgetPanel, and the window passes each on to its single view widget, which holds the panel
 * pointer and has the panel paint itself. Window and rack point at each other without owning, so
 * whichever is destroyed first clears the other's pointer.
 */
#include "analyser/KDXMiniBoxWindow.h"

#include "analyser/KDXSpectralPanelBase.h"

KDXPanelViewWidget::KDXPanelViewWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXPanel* panel)
    : KDXWidget(bounds, KDXString("panel"), host), fPanel(panel) {}

void KDXPanelViewWidget::Draw() {
  if (!fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  fOwner->FocusBacking();
  // The ground is laid even without a panel, so the picture of a forgotten panel is wiped.
  NeutralizeBackground(fBounds);
  if (fPanel != nullptr) fPanel->DrawGraphicalView(fBounds, 1);
  fOwner->UnfocusBacking();
}

bool KDXPanelViewWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  return KDXPanelContextClick(fPanel, p);
}

namespace {

// Widget coordinates start at the window's own corner: a window 300 wide and 200 high gives 0, 0,
// 300, 200 wherever it stands.
KDXRect ViewArea(const KDXRect& bounds) { return KDXRect(0, 0, bounds.Width(), bounds.Height()); }

KDXString TitleOf(KDXPanel* panel) { return panel != nullptr ? panel->QueryPanelTitle() : KDXString("Mini Box"); }

}  // namespace

KDXMiniBoxWindow::KDXMiniBoxWindow(const KDXRect& bounds, KDXRack* rack, KDXPanel* panel)
    : KDXWidgetWindow(bounds, TitleOf(panel), documentProc, 0), fRack(rack) {
  fView = new KDXPanelViewWidget(ViewArea(bounds), this, panel);
  if (fRack != nullptr) {
    // A rack has one mini box window, so the earlier one is cut loose before this one takes its
    // place.
    if (KDXMiniBoxWindow* old = fRack->QueryMiniBoxWindow()) old->ForgetRack(fRack);
    fRack->SetMiniBoxWindow(this);
  }
}

KDXMiniBoxWindow::~KDXMiniBoxWindow() {
  if (fRack != nullptr && fRack->QueryMiniBoxWindow() == this) fRack->SetMiniBoxWindow(nullptr);
  RemoveWidget(fView);
  fView = nullptr;
}

void KDXMiniBoxWindow::PanelChanged(KDXPanel* panel) {
  if (panel == nullptr) return;
  SetWindowName(panel->QueryPanelTitle());
  fView->SetPanel(panel);
  fView->Refresh();
}

void KDXMiniBoxWindow::RefreshPanel() { fView->Refresh(); }

void KDXMiniBoxWindow::ForgetPanel(KDXPanel* panel) {
  if (fView->QueryPanel() != panel) return;
  fView->SetPanel(nullptr);
  fView->Refresh();
}

void KDXMiniBoxWindow::ForgetRack(KDXRack* rack) {
  if (fRack == rack) fRack = nullptr;
}

void KDXMiniBoxWindow::ResizeWidgets(const KDXRect& bounds) {
  if (fView != nullptr) fView->SetWidgetBounds(ViewArea(bounds));
}

int KDXMiniBoxWindow::HandleKeyDown(long key, short modifiers) {
  if (IsVisible() && KDXPanelSnapshotKey(QueryPanel(), key, modifiers)) return 1;
  return KDXWidgetWindow::HandleKeyDown(key, modifiers);
}
