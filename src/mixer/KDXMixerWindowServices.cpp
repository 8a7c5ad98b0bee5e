/*
 * Serves the console state's requests for the mixer and send windows from the live
 * KDXMixerPaneWindow objects and forwards other window ids to fOthers. A window is looked up
 * afresh through QueryMixerWindow on each call and no pointer to it is kept, so a call made while
 * the window is absent does nothing or returns a neutral value. The view archive, sync and reveal
 * entries work on window 0, while reading, dropping and titling the send target work on window 1.
 */
#include "mixer/KDXMixerWindowServices.h"

#include "mixer/KDXMixerPaneWindow.h"
#include "platform/carbon/WindowPlacement.h"

namespace {

// Any value other than kSend maps to index 0, so check IsMixerWindow first; a console window id
// would otherwise come back as the mixer.
KDXMixerPaneWindow* Window(VXOStateWindow w) { return QueryMixerWindow(w == VXOStateWindow::kSend ? 1 : 0); }

KDXMixerStateWindows* gStateWindows = nullptr;
VXOStateWindowServices* gPreviousStateWindows = nullptr;

}  // namespace

// ---- the console state's entries

bool KDXMixerStateWindows::WindowExists(VXOStateWindow w) {
  return IsMixerWindow(w) ? Window(w) != nullptr : fOthers->WindowExists(w);
}

bool KDXMixerStateWindows::QueryVisible(VXOStateWindow w) {
  if (!IsMixerWindow(w)) return fOthers->QueryVisible(w);
  KDXMixerPaneWindow* window = Window(w);
  return window != nullptr && window->IsVisible();
}

void KDXMixerStateWindows::SetVisible(VXOStateWindow w, bool visible) {
  if (!IsMixerWindow(w)) return fOthers->SetVisible(w, visible);
  if (KDXMixerPaneWindow* window = Window(w)) visible ? window->Show() : window->Hide();
}

KDXRect KDXMixerStateWindows::QueryBounds(VXOStateWindow w) {
  if (!IsMixerWindow(w)) return fOthers->QueryBounds(w);
  KDXRect r;
  // Without a window the rectangle goes back just as its default constructor left it; WindowExists
  // tells the two cases apart.
  if (KDXMixerPaneWindow* window = Window(w)) window->QueryWindowPhysicalBounds(r);
  return r;
}

void KDXMixerStateWindows::SetBounds(VXOStateWindow w, const KDXRect& bounds) {
  if (!IsMixerWindow(w)) return fOthers->SetBounds(w, bounds);
  if (KDXMixerPaneWindow* window = Window(w)) {
    Rect fit = bounds;  // stored on a larger screen: no larger than this one
    vxo::carbon::ConstrainContentToScreen(window->GetWindowRef(), &fit);
    window->SetWindowBounds(KDXRect(fit), 0);
    window->RedrawContent();
  }
}

bool KDXMixerStateWindows::HasViewConfig() { return QueryMixerWindow(0) != nullptr; }

void KDXMixerStateWindows::SaveViewConfig(QVArchiver& archiver) {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->SaveViewConfig(archiver);
}

void KDXMixerStateWindows::LoadViewConfig(QVArchiver& archiver) {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->LoadViewConfig(archiver);
}

void KDXMixerStateWindows::ClearView() {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->ClearView();
}

void KDXMixerStateWindows::SyncWithModel(int how, bool scrollToEnd) {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->SyncWithModel(how, scrollToEnd);
}

void KDXMixerStateWindows::ResizeWindowToRevealMixer() {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->ResizeWindowToRevealMixer();
}

VXOMixerBus* KDXMixerStateWindows::QuerySendTarget() {
  KDXMixerPaneWindow* w = QueryMixerWindow(1);
  return w != nullptr ? w->QuerySendTargetBus() : nullptr;
}

void KDXMixerStateWindows::TargetSendWindow(VXOMixerBus* bus) { KDXTargetSendWindow(bus); }

void KDXMixerStateWindows::DropSendTarget() {
  KDXMixerPaneWindow* w = QueryMixerWindow(1);
  if (w == nullptr) return;
  // The target is cleared first so that the sync runs without the old bus; the window is hidden
  // last.
  w->SetTargetSendBus(nullptr);
  w->SyncWithModel(0, false);
  w->Hide();
}

void KDXMixerStateWindows::SetSendWindowTitle(const KDXString& title) {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(1)) w->SetWindowName(title);
}

void KDXInstallMixerWindowServices() {
  // A second install would wrap the first object in another and lose the pointer to the original
  // services, which Remove needs.
  if (gStateWindows != nullptr) return;
  gPreviousStateWindows = VXOQueryStateWindowServices();
  gStateWindows = new KDXMixerStateWindows(gPreviousStateWindows);
  VXOSetStateWindowServices(gStateWindows);
}

void KDXRemoveMixerWindowServices() {
  if (gStateWindows == nullptr) return;
  // The keeper answers again when it was the one before.
  VXOSetStateWindowServices(nullptr);
  // With null set, the query shows who answers by default. The earlier object is set explicitly
  // only when it is not that one.
  if (gPreviousStateWindows != VXOQueryStateWindowServices()) VXOSetStateWindowServices(gPreviousStateWindows);
  // Deleted only once it is no longer installed, so that no call can reach a freed object.
  delete gStateWindows;
  gStateWindows = nullptr;
  gPreviousStateWindows = nullptr;
}
