// The console window with legacy-unit support: the legacy I/O pane (DITL
// 4203) and the routing pane (DITL 4300) it makes as panes 1 and 2, the
// services the routing pane takes from the window, and the window's
// control-surface entries of the hardware mixer, which reach the legacy
// pane's mixer section. Without that support no legacy pane exists and
// every mixer entry does nothing.
#include "console/KDXVXOConsoleWindow.h"

#include <algorithm>

#include "console/KDXMatrixWidgetDWH.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOMixerSection.h"
#include "console/KDXVXORoutingWidgetHost.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/VXOGlobalController.h"
#include "framework/GiveApplicationTime.h"
#include "model/KDXVXOBackingData.h"

namespace {

// The routing pane's view of the console window. It asks the window of
// the moment, so a pane outliving the window answers as a pane alone.
class ConsoleRoutingServices : public KDXVXORoutingPaneServices {
 public:
  // With no console window the pane is told box 0 is current, so it still has a valid number to
  // work with.
  long QueryCurrentBox() override {
    KDXVXOConsoleWindow* w = QueryVXOConsoleWindow();
    return w != nullptr ? w->QueryCurrentBox() : 0;
  }
  // The tab selector is moved before the window's current box is set, so the tab and the box agree
  // afterwards. A window without a selector still changes its box. With no window the request is
  // dropped.
  void SelectBox(long n) override {
    KDXVXOConsoleWindow* w = QueryVXOConsoleWindow();
    if (w == nullptr) return;
    if (KDXRadioButtonBarSelectorProxy* tabs = w->QueryBoxTabSelector()) tabs->ActivateNthHost(n);
    w->SetCurrentBox(n);
  }
  // This goes through a static function of the window class, so unlike its neighbours it needs no
  // window to answer.
  KDXVXOBackingData* QueryBoxBackingData(long n) override { return KDXVXOConsoleWindow::QueryBoxBackingData(n); }
  // Two links can be absent: the window, and its legacy pane. Either one gives null, which a
  // caller must expect.
  KDXVXOMixerSection* QueryLegacyMixerSection() override {
    KDXVXOConsoleWindow* w = QueryVXOConsoleWindow();
    KDXVXOWidgetHost* pane = w != nullptr ? w->QueryLegacyIOPane() : nullptr;
    return pane != nullptr ? pane->QueryMixerSection() : nullptr;
  }
  // With no window the answer is true for whatever pane asks, since a pane alone has no other pane
  // that could be active in its place.
  bool IsActivePane(KDXWidgetHost* pane) override {
    KDXVXOConsoleWindow* w = QueryVXOConsoleWindow();
    return w == nullptr || w->QueryActivePane() == pane;
  }
  void DocumentIsDirty() override {
    if (KDXVXOConsoleWindow* w = QueryVXOConsoleWindow()) w->DocumentIsDirty();
  }
  void RefreshChannelNames() override {
    if (KDXVXOConsoleWindow* w = QueryVXOConsoleWindow()) w->RefreshChannelNames();
  }
};

// One object serves every caller. It is built on the first call and lives until the program ends,
// so a pane may keep the pointer for its whole life. Sharing it is harmless because the class has
// no fields.
ConsoleRoutingServices* RoutingServices() {
  static ConsoleRoutingServices services;
  return &services;
}

}  // namespace

// The order of the two AddNthPane calls decides the pane numbers, so the legacy pane must stay
// ahead of the routing pane. The mixer section is attached after its pane has been added to the
// window. GiveApplicationTime runs after each pane because building one takes a while.
void KDXVXOConsoleWindow::MakeLegacyPanes() {
  fLegacyIOPane = new KDXVXOWidgetHost(this, 4203, KDXLegacyDescriptors());
  AddNthPane(fLegacyIOPane);
  fLegacyIOPane->AttachMixerSection();
  GiveApplicationTime();
  fRoutingPane = new KDXVXORoutingWidgetHost(this, 4300, gVXORoutingDescriptor, RoutingServices());
  AddNthPane(fRoutingPane);
  GiveApplicationTime();
}

// Call this after MakeLegacyPanes. The cast gives null both for a missing routing pane and for a
// pane of another class, and then neither I/O pane is touched. Otherwise both get the same matrix,
// which stays the routing pane's.
void KDXVXOConsoleWindow::HandMatrixToIOPanes() {
  auto* routing = dynamic_cast<KDXVXORoutingWidgetHost*>(fRoutingPane);
  if (routing == nullptr) return;
  if (fIOPane != nullptr) fIOPane->SetMatrix(routing->QueryMatrix());
  if (fLegacyIOPane != nullptr) fLegacyIOPane->SetMatrix(routing->QueryMatrix());
}

// Each mixer entry below starts here. Null means no legacy pane, or a pane without a section: the
// setters then do nothing and the queries return their neutral value.
KDXVXOMixerSection* KDXVXOConsoleWindow::QueryLegacyMixerSection() const {
  return fLegacyIOPane != nullptr ? fLegacyIOPane->QueryMixerSection() : nullptr;
}

// ---- echoes to the surface

void KDXVXOConsoleWindow::UpdateControlSurfaceMixFader(long box, long mix, long position, double gain) {
  // An echo carries a value out to the surface and stores nothing, so whoever calls it must have
  // updated the box's state itself. Without a global controller the echo is dropped.
  if (VXOGlobalController* c = QueryGlobalController()) c->UpdateControlSurfaceMixFader(box, mix, position, gain);
}

void KDXVXOConsoleWindow::UpdateControlSurfaceMixPan(long box, long mix, long position, double pan) {
  if (VXOGlobalController* c = QueryGlobalController()) c->UpdateControlSurfaceMixPan(box, mix, position, pan);
}

void KDXVXOConsoleWindow::UpdateControlSurfaceMixMasterFader(long box, long mix, double gain) {
  if (VXOGlobalController* c = QueryGlobalController()) c->UpdateControlSurfaceMixMasterFader(box, mix, gain);
}

void KDXVXOConsoleWindow::UpdateControlSurfaceMixChannelMute(long box, long mix, long position, bool on) {
  if (VXOGlobalController* c = QueryGlobalController()) c->UpdateControlSurfaceMixChannelMute(box, mix, position, on);
}

void KDXVXOConsoleWindow::UpdateControlSurfaceMixChannelSolo(long box, long mix, long position, bool on) {
  if (VXOGlobalController* c = QueryGlobalController()) c->UpdateControlSurfaceMixChannelSolo(box, mix, position, on);
}

// ---- the surface's mixer setters and queries

void KDXVXOConsoleWindow::SetMixFader(long box, long mix, long position, double gain) {
  // The position is a strip slot of the pane, not an input number; the section turns it into an
  // input through its current layout. The box number travels beside the backing data because the
  // section uses it for the echo to the surface.
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->SetMixFader(box, *QueryBoxBackingData(box), mix, position, gain);
}

void KDXVXOConsoleWindow::SetMixPan(long box, long mix, long position, double pan) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->SetMixPan(box, *QueryBoxBackingData(box), mix, position, pan);
}

// The step is added to the stored pan and the sum held between 0 and 1 by the section, so a large
// step stops at the end of the range.
void KDXVXOConsoleWindow::BumpMixPan(long box, long mix, long position, double step) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection())
    s->BumpMixPan(box, *QueryBoxBackingData(box), mix, position, step);
}

void KDXVXOConsoleWindow::SetMixMasterFader(long box, long mix, double gain) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->SetMixMasterFader(box, *QueryBoxBackingData(box), mix, gain);
}

// No box number is passed here: the section takes it from the backing data, both for the library
// call and for the light on the surface.
void KDXVXOConsoleWindow::SetMixChannelMute(long box, long mix, long position, bool on) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->SetMixChannelMute(*QueryBoxBackingData(box), mix, position, on);
}

// The section flips the stored flag, not the button on the screen, so this also works for a mix
// that is not on show.
void KDXVXOConsoleWindow::ToggleMixChannelMute(long box, long mix, long position) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->ToggleMixChannelMute(*QueryBoxBackingData(box), mix, position);
}

void KDXVXOConsoleWindow::SetMixChannelSolo(long box, long mix, long position, bool on) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->SetMixChannelSolo(*QueryBoxBackingData(box), mix, position, on);
}

void KDXVXOConsoleWindow::ToggleMixChannelSolo(long box, long mix, long position) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->ToggleMixChannelSolo(*QueryBoxBackingData(box), mix, position);
}

// A result of 0.0 can also mean that there is no section or that the slot holds no input, so it
// does not prove that a fader is down.
double KDXVXOConsoleWindow::QueryMixFader(long box, long mix, long position) {
  KDXVXOMixerSection* s = QueryLegacyMixerSection();
  return s != nullptr ? s->QueryMixFader(*QueryBoxBackingData(box), mix, position) : 0.0;
}

bool KDXVXOConsoleWindow::QuerySolo(long box, long mix, long position) {
  KDXVXOMixerSection* s = QueryLegacyMixerSection();
  return s != nullptr && s->QuerySolo(*QueryBoxBackingData(box), mix, position);
}

bool KDXVXOConsoleWindow::QueryMute(long box, long mix, long position) {
  KDXVXOMixerSection* s = QueryLegacyMixerSection();
  return s != nullptr && s->QueryMute(*QueryBoxBackingData(box), mix, position);
}

// The name is left as the caller passed it when there is no section or the slot is empty, so the
// caller should set it to something sensible first.
void KDXVXOConsoleWindow::QueryChannelName(long box, long mix, long position, KDXString& name) {
  if (KDXVXOMixerSection* s = QueryLegacyMixerSection()) s->QueryChannelName(*QueryBoxBackingData(box), mix, position, name);
}
