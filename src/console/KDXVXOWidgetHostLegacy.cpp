// The legacy I/O pane's side of KDXVXOWidgetHost: the hardware-mixer
// section it owns (the layout with mix tabs, DITL 4203), the section's
// owner interface over the pane and the console window, and the mix
// preset of the pane's mix tabs. The consolidated layout has no mix tabs
// and so no section; everything here then does nothing.
#include "console/KDXMatrixWidgetDWH.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "widgets/KDXCSLabelWidget.h"

void KDXVXOMixerSectionDeleter::operator()(KDXVXOMixerSection* section) const {
  // The section takes the notice out of the pane, whose item list did
  // not make it, so that it goes with them.
  delete section;
}

void KDXVXOWidgetHost::AttachMixerSection() {
  if (fMixTabs == nullptr || fMixerSection != nullptr) return;
  fMixerSection.reset(new KDXVXOMixerSection(this));
  // One notice over the mix tabs: the pane made it with its tabs; the
  // section shows, hides and at last removes it.
  fMixerSection->m7kBoxLabel = m7kBoxLabel;
  fMixerSection->Attach(this);
  fMixerScrollBar = fMixerSection->fMixerScrollBar;
}

void KDXVXOWidgetHost::UpdateMixerPane(int storePrevious) {
  if (fMixerSection != nullptr) fMixerSection->UpdateMixerPane(storePrevious);
}

long KDXVXOWidgetHost::QueryCurrentMixBus() {
  return fMixerSection != nullptr ? fMixerSection->QueryCurrentMixBus() : -1;
}

void KDXVXOWidgetHost::RefreshMixerSection() {
  if (fMatrix != nullptr && fMixerSection != nullptr) {
    // The matrix names the tabs after its outputs and lays the section out.
    fMatrix->RefreshMixerTabs();
    return;
  }
  UpdateMixerPane(1);
  if (KDXVXOConsoleWindow* window = QueryVXOConsoleWindow()) window->RefreshChannelNames();
}

QVMeteringData* KDXVXOWidgetHost::QueryInputMeteringRecord(long n) {
  return n >= 0 && n < long(sizeof fInputMeteringData / sizeof fInputMeteringData[0]) ? &fInputMeteringData[n]
                                                                                      : nullptr;
}

QVMeteringData* KDXVXOWidgetHost::QueryBusMeteringRecord(long n) {
  return n >= 0 && n < long(sizeof fBusMeteringData / sizeof fBusMeteringData[0]) ? &fBusMeteringData[n] : nullptr;
}

void KDXVXOWidgetHost::UpdateControlSurfaceMixFader(long box, long mix, long position, double gain) {
  KDXVXOConsoleWindow::UpdateControlSurfaceMixFader(box, mix, position, gain);
}

void KDXVXOWidgetHost::UpdateControlSurfaceMixPan(long box, long mix, long position, double pan) {
  KDXVXOConsoleWindow::UpdateControlSurfaceMixPan(box, mix, position, pan);
}

void KDXVXOWidgetHost::UpdateControlSurfaceMixMasterFader(long box, long mix, double gain) {
  KDXVXOConsoleWindow::UpdateControlSurfaceMixMasterFader(box, mix, gain);
}

void KDXVXOWidgetHost::UpdateControlSurfaceMixChannelMute(long box, long mix, long position, bool on) {
  KDXVXOConsoleWindow::UpdateControlSurfaceMixChannelMute(box, mix, position, on);
}

void KDXVXOWidgetHost::UpdateControlSurfaceMixChannelSolo(long box, long mix, long position, bool on) {
  KDXVXOConsoleWindow::UpdateControlSurfaceMixChannelSolo(box, mix, position, on);
}

bool KDXVXOWidgetHost::IsPaneActive() {
  auto* window = dynamic_cast<KDXMultiWidgetHostWindow*>(fHostingWindow);
  // A pane of no multi-pane window is on screen whenever it is drawn.
  return window == nullptr || window->QueryActivePane() == this;
}

// ---- the mix preset of the mix tabs

KDXMixConfigBlock KDXVXOWidgetHost::GetMixConfigBlock(long mix) {
  return fMixerSection != nullptr ? fMixerSection->GetMixConfigBlock(mix) : KDXDefaultMixConfigBlock();
}

void KDXVXOWidgetHost::SetMixConfigBlock(long mix, const KDXMixConfigBlock& block) {
  if (fMixerSection != nullptr) fMixerSection->SetMixConfigBlock(mix, block);
}
