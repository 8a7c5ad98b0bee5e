/*
 * Keeps a list of panels, draws them into one window and passes clicks and keys on to them. The
 * list holds pointers it does not own and sets the order for drawing, hit tests and snapshot keys,
 * so a panel has to leave it through PanelGone before it is destroyed. Draw renders the whole rack
 * into the window's backing and then has KDXWidgetWindow draw; a change in one panel goes through
 * DrawPanel, which redraws and flushes just that panel's frame.
 */
#include "analyser/KDXRack.h"

#include <algorithm>

#include "analyser/KDXSpectralPanelBase.h"
#include "framework/KDXGeometry.h"
#include "platform/carbon/MacWindows.h"

KDXPictureResource* KDXPanelRack::fRackRail = nullptr;
KDXPictureResource* KDXPanelRack::fShadowedRackRail = nullptr;
KDXPictureResource* KDXPanelRack::fSupportPanel = nullptr;

void KDXPanelRack::LoadPictures() {
  if (fRackRail != nullptr) return;
  fRackRail = new KDXPictureResource(1999);
  fShadowedRackRail = new KDXPictureResource(1998);
  fSupportPanel = new KDXPictureResource(1997);
}

void KDXRackBox::AddPanel(KDXPanel* panel) {
  // Null and repeated panels are dropped, so a panel added twice is still drawn once per pass.
  if (panel != nullptr && std::find(fPanels.begin(), fPanels.end(), panel) == fPanels.end()) fPanels.push_back(panel);
}

void KDXRackBox::RemovePanel(KDXPanel* panel) { std::erase(fPanels, panel); }

bool KDXRackBox::Holds(KDXPanel* panel) const {
  return std::find(fPanels.begin(), fPanels.end(), panel) != fPanels.end();
}

KDXPanel* KDXRackBox::PanelAt(const KDXPoint& where) const {
  for (KDXPanel* p : fPanels) {
    const KDXRect f = p->QueryPanelFrame();
    // Right and bottom are outside the frame: with left 10 and right 20, h from 10 to 19 hits, so
    // two panels that share an edge do not both claim a point.
    if (where.h >= f.left && where.h < f.right && where.v >= f.top && where.v < f.bottom) return p;
  }
  return nullptr;
}

void KDXRackBox::DrawGraphicalView(TWind* window) {
  for (KDXPanel* p : fPanels) p->DrawGraphicalView(window, fLive);
}

KDXRackBoxWindow::KDXRackBoxWindow(const KDXRect& bounds, const KDXString& title)
    : KDXWidgetWindow(bounds, title, documentProc, 0) {}

void KDXRackBoxWindow::DrawContent() {
  Rect bounds;
  GetWindowPortBounds(fWindPtr, &bounds);
  if (IsWindowHilited(fWindPtr) && CanGrow()) {
    // The grow box's corner is the window's own.
    const Rect corner = {short(bounds.bottom - 15), short(bounds.right - 15), bounds.bottom, bounds.right};
    {
      // The rack is clipped out of the 15 by 15 corner, and the block ends this clip before the
      // one for the corner is made.
      KDXRegion rack(bounds);
      rack -= KDXRegion(corner);
      SaveClip clip(rack, 0);
      fRackBox.DrawGraphicalView(this);
    }
    SaveClip clip(corner, 0);
    KDXWidgetWindow::DrawContent();
  } else {
    fRackBox.DrawGraphicalView(this);
  }
}

void KDXRackBoxWindow::DrawEmptyContent() {
  const int live = fRackBox.QueryLive();
  fRackBox.SetLive(0);
  DrawContent();
  fRackBox.SetLive(live);
}

void KDXRackBoxWindow::Draw() {
  FocusBacking();
  DrawContent();
  UnfocusBacking();
  KDXWidgetWindow::Draw();
}

void KDXRackBoxWindow::DrawPanel(KDXPanel* panel) {
  // A panel that is not in this rack, or a hidden window, leaves the backing untouched.
  if (!fRackBox.Holds(panel) || fWindPtr == nullptr || !IsWindowVisible(fWindPtr)) return;
  FocusBacking();
  {
    SaveClip clip(Rect(panel->QueryPanelFrame()), 1);
    panel->DrawGraphicalView(this, fRackBox.QueryLive());
  }
  UnfocusBacking();
  BoundedFlush(panel->QueryPanelFrame());
}

void KDXRackBoxWindow::PanelChanged(KDXPanel* panel) {
  KDXRack::PanelChanged(panel);
  DrawPanel(panel);
}

void KDXRackBoxWindow::DrawPanelLive(KDXPanel* panel) {
  DrawPanel(panel);
  KDXRack::DrawPanelLive(panel);
}

void KDXRackBoxWindow::PanelGone(KDXPanel* panel) {
  // Taken out first, so a redraw during the base class's handling does not reach this panel.
  fRackBox.RemovePanel(panel);
  KDXRack::PanelGone(panel);
}

short KDXRackBoxWindow::HandleHitTest(const KDXPoint& where) {
  if (KDXPanel* panel = fRackBox.PanelAt(where)) {
    bool taken = false;
    // When Setup fails, taken stays false and the click goes on to the widget window.
    if (Setup()) taken = KDXPanelContextClick(panel, where);
    Restore();
    if (taken) return 1;
  }
  return KDXWidgetWindow::HandleHitTest(where);
}

int KDXRackBoxWindow::HandleKeyDown(long key, short modifiers) {
  if (IsVisible())
    for (KDXPanel* panel : fRackBox.QueryPanels())
      if (KDXPanelSnapshotKey(panel, key, modifiers)) return 1;
  return KDXWidgetWindow::HandleKeyDown(key, modifiers);
}
