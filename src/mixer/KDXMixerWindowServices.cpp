#include "mixer/KDXMixerWindowServices.h"

#include "mixer/KDXMixerPaneWindow.h"

namespace {

KDXMixerPaneWindow* Window(VXOStateWindow w) { return QueryMixerWindow(w == VXOStateWindow::kSend ? 1 : 0); }

KDXMixerModelWindowServices* gModelServices = nullptr;
KDXMixerStateWindows* gStateWindows = nullptr;
VXOStateWindowServices* gPreviousStateWindows = nullptr;

}  // namespace

// ---- the model's services

void KDXMixerModelWindowServices::SyncWithModel(long mode, bool scrollToEnd) {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->SyncWithModel(mode, scrollToEnd);
}

void KDXMixerModelWindowServices::ResizeWindowToRevealMixer() {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->ResizeWindowToRevealMixer();
}

void KDXMixerModelWindowServices::ShowWindow() {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(0)) w->Show();
}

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
  if (KDXMixerPaneWindow* window = Window(w)) window->QueryWindowPhysicalBounds(r);
  return r;
}

void KDXMixerStateWindows::SetBounds(VXOStateWindow w, const KDXRect& bounds) {
  if (!IsMixerWindow(w)) return fOthers->SetBounds(w, bounds);
  if (KDXMixerPaneWindow* window = Window(w)) {
    window->SetWindowBounds(bounds, 0);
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

VXOMixerBus* KDXMixerStateWindows::QuerySendTarget() {
  KDXMixerPaneWindow* w = QueryMixerWindow(1);
  return w != nullptr ? w->QuerySendTargetBus() : nullptr;
}

void KDXMixerStateWindows::TargetSendWindow(VXOMixerBus* bus) { KDXTargetSendWindow(bus); }

void KDXMixerStateWindows::DropSendTarget() {
  KDXMixerPaneWindow* w = QueryMixerWindow(1);
  if (w == nullptr) return;
  w->SetTargetSendBus(nullptr);
  w->SyncWithModel(0, false);
  w->Hide();
}

void KDXMixerStateWindows::SetSendWindowTitle(const KDXString& title) {
  if (KDXMixerPaneWindow* w = QueryMixerWindow(1)) w->SetWindowName(title);
}

void KDXInstallMixerWindowServices() {
  if (gModelServices != nullptr) return;
  gModelServices = new KDXMixerModelWindowServices;
  VXOSetMixerWindowServices(gModelServices);
  gPreviousStateWindows = VXOQueryStateWindowServices();
  gStateWindows = new KDXMixerStateWindows(gPreviousStateWindows);
  VXOSetStateWindowServices(gStateWindows);
}

void KDXRemoveMixerWindowServices() {
  if (gModelServices == nullptr) return;
  VXOSetMixerWindowServices(nullptr);
  // The keeper answers again when it was the one before.
  VXOSetStateWindowServices(nullptr);
  if (gPreviousStateWindows != VXOQueryStateWindowServices()) VXOSetStateWindowServices(gPreviousStateWindows);
  delete gStateWindows;
  delete gModelServices;
  gStateWindows = nullptr;
  gModelServices = nullptr;
  gPreviousStateWindows = nullptr;
}
