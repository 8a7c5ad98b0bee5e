/*
 * Keeps the control surface in step with one mixer window, the one gCurrentMixerTarget names;
 * changes reported for another window are dropped. A single change goes straight to the strip
 * processor at that position, while RefreshModel discards the strip processors and builds them
 * anew from the window's row. Positions in fStrips therefore have to match positions in the row.
 * The library is started only in the constructor and stopped only in the destructor, so switching
 * EuCon on or off means replacing the whole object, and a non-null fNode is the mark of an active
 * one.
 */
#include "control/KDXEuConController.h"

#include <algorithm>
#include <cmath>

#include "control/VXOEuConChannelStrip.h"
#include "control/VXOEuConMonitorController.h"
#include "control/VXOEuConTransport.h"
#include "framework/KDXPreferences.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "mixer/KDXMixerStripPane.h"
#include "mixer/KDXMixerWidgetPane.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOMixerBus.h"

KDXEuConController* gEuConController = nullptr;
bool gEnableEuConSupport = false;
long gCurrentMixerTarget = 0;

namespace {

constexpr UInt32 kEuConKey = 'ECON', kEnableSubKey = 'ena ';

// The followed window's strip row, or null.
KDXMixerWidgetPane* FollowedRow(long window) {
  KDXMixerPaneWindow* w = window == gCurrentMixerTarget ? QueryMixerWindow(window) : nullptr;
  return w != nullptr ? w->QueryMixerPane() : nullptr;
}

}  // namespace

void KDXEuConControllerMeterTimer::HandleTimerEvent() { fController->RefreshMeters(); }

KDXEuConController* KDXEuConController::SharedController() {
  // Read at every call, also when the controller exists, so the flag can differ from the
  // controller's state until UpdateSharedController runs.
  QueryPreferenceDefault(kEuConKey, gEnableEuConSupport, gEnableEuConSupport, kEnableSubKey);
  if (gEuConController == nullptr) {
    gEuConController = new KDXEuConController;
    SetMixerEuConLink(gEuConController);
  }
  return gEuConController;
}

void KDXEuConController::UpdateSharedController() {
  KDXEuConController* current = gEuConController;
  if (current == nullptr) {
    SharedController();
    if (gEnableEuConSupport) gEuConController->RefreshModel(gCurrentMixerTarget);
    return;
  }
  // An enabled controller whose library failed to start is inactive, so it gets past this test and
  // the start is tried again.
  if (gEnableEuConSupport == current->QueryIsActive()) return;
  // The old one goes first: the library takes one node at a time.
  SetMixerEuConLink(nullptr);
  // The link and the global are cleared before the delete, so nothing reaches the old controller
  // through them while it is torn down.
  gEuConController = nullptr;
  delete current;
  SharedController();
  if (gEnableEuConSupport) gEuConController->RefreshModel(gCurrentMixerTarget);
}

void VXOInstallEuConLink() { KDXEuConController::SharedController(); }

// Both early returns leave fNode null, which makes the object inactive. fStatus tells them apart:
// 0 when EuCon is off, the library's error when it did not start.
KDXEuConController::KDXEuConController() {
  if (!gEnableEuConSupport) return;
  fStatus = EuConManager::Initialize(2, 26);
  if (fStatus != 0) return;
  fNode = new KDXEuNode;
  // Done before any strip processor exists; those are first made in RefreshModel.
  VXOEuConChannelStrip::InitializeSharedTable();
  fNode->Freeze();
  fNode->SetPersistenceId(tEuString(L"com.quorva.VXOConsole"));
  fNode->SetAttribute(1, tEuString(L"VXO Console"), 0);
  fMonitor = new VXOEuConMonitorController;
  fNode->RegisterProcessor(fMonitor);
  fTransport = new VXOEuConTransport;
  fNode->RegisterProcessor(fTransport);
  fSystem = new VXOEuSystemProcessor;
  fNode->RegisterProcessor(fSystem);
  fNode->Thaw();
  fStatus = EuCon::GetInstance().RegisterNode(fNode, tEuString());
  fMeterTimer = new KDXEuConControllerMeterTimer(this);
}

// Without a node nothing was made and the library is not running, so there is nothing to undo,
// Destroy included.
KDXEuConController::~KDXEuConController() {
  if (fNode == nullptr) return;
  // The timer goes first because its ticks walk fStrips. After it each processor is unregistered
  // before it is deleted, then the node, and the library last.
  delete fMeterTimer;
  for (EuProcessor* p : {static_cast<EuProcessor*>(fMonitor), static_cast<EuProcessor*>(fTransport),
                         static_cast<EuProcessor*>(fSystem)}) {
    fNode->UnregisterProcessor(p);
    delete p;
  }
  for (VXOEuConChannelStrip* strip : fStrips) {
    fNode->UnregisterProcessor(strip);
    delete strip;
  }
  fStrips.clear();
  EuCon::GetInstance().UnregisterNode(fNode);
  delete fNode;
  EuConManager::Destroy();
}

VXOEuConChannelStrip* KDXEuConController::QueryNthStrip(long n) const {
  // Null for a negative position or one past the end.
  return n >= 0 && n < long(fStrips.size()) ? fStrips[size_t(n)] : nullptr;
}

// Also null while inactive, because fStrips is empty then; the setters below need no test of their
// own.
VXOEuConChannelStrip* KDXEuConController::Mirror(long window, long strip) const {
  return window == gCurrentMixerTarget ? QueryNthStrip(strip) : nullptr;
}

void KDXEuConController::SetFaderGain(long window, long strip, double gain) {
  if (VXOEuConChannelStrip* s = Mirror(window, strip)) s->DawSetFader(gain);
}
// The surface has only left-right pan, so the front-back value is dropped.
void KDXEuConController::SetPan(long window, long strip, double lr, double) {
  if (VXOEuConChannelStrip* s = Mirror(window, strip)) s->DawSetPan(lr);
}
void KDXEuConController::SetMute(long window, long strip, double value) {
  if (VXOEuConChannelStrip* s = Mirror(window, strip)) s->DawSetMute(value != 0);
}
void KDXEuConController::SetSolo(long window, long strip, double value) {
  if (VXOEuConChannelStrip* s = Mirror(window, strip)) s->DawSetSolo(value != 0);
}
void KDXEuConController::SetRecordEnable(long window, long strip, double value) {
  if (VXOEuConChannelStrip* s = Mirror(window, strip)) s->DawSetRecordEnable(value != 0);
}
void KDXEuConController::SetPhase(long window, long strip, double value) {
  if (VXOEuConChannelStrip* s = Mirror(window, strip)) s->DawSetPhase(value != 0);
}
void KDXEuConController::SetInputGain(long window, long strip, double gain) {
  if (VXOEuConChannelStrip* s = Mirror(window, strip)) s->DawSetGain(gain);
}

void KDXEuConController::RefreshInputKnobs(long window, long strip) {
  VXOEuConChannelStrip* s = Mirror(window, strip);
  KDXMixerWidgetPane* row = FollowedRow(window);
  if (s == nullptr || row == nullptr) return;
  double lo = 0, hi = 0, gain = 0;
  const bool has = row->QueryInputGainParameters(0, 0, strip, lo, hi, gain);
  s->SetTrimParameters(has, lo, hi, gain);
}

// Copies the complete state of one strip from the row to its processor. It does nothing unless
// both the processor and the pane exist at that position.
void KDXEuConController::CopyStrip(long position, bool withColour) {
  KDXMixerWidgetPane* row = FollowedRow(gCurrentMixerTarget);
  VXOEuConChannelStrip* s = QueryNthStrip(position);
  KDXMixerStripPane* pane = row != nullptr ? row->QueryNthStrip(position) : nullptr;
  if (s == nullptr || pane == nullptr) return;
  KDXString name("");
  pane->QueryStripName(name);
  s->SetStripName(tEuString::FromUTF8(name.GetStorage()));
  if (withColour) {
    RGBColor colour{};
    pane->QueryStripColor(colour);
    s->SetStripColor(colour.red, colour.green, colour.blue);
  }
  s->DawSetFader(row->QueryMixFader(0, 0, position));
  bool hasPan = false;
  const double pan = row->QueryMixPan(0, 0, position, hasPan);
  s->DawSetPan(pan);
  // The pan value is sent even for a strip without pan; this call then switches the control off.
  s->EnablePan(hasPan);
  s->DawSetMute(row->QueryMute(0, 0, position));
  s->DawSetRecordEnable(row->QueryRecordEnable(0, 0, position));
  s->DawSetSolo(row->QuerySolo(0, 0, position));
  s->DawSetPhase(row->QueryPhaseInvert(0, 0, position));
  double lo = 0, hi = 0, gain = 0;
  const bool has = row->QueryInputGainParameters(0, 0, position, lo, hi, gain);
  s->SetTrimParameters(has, lo, hi, gain);
  if (has) s->DawSetGain(gain);
  // Held to 1 to 8 channels, the number of primitives InitMeter loads: a width of 0 becomes 1 and
  // 12 becomes 8. Without a target strip the width stays as it was.
  if (VXOAbstractChannelStrip* strip = pane->QueryTargetStrip())
    s->SetChannelMeterWidth(int32_t(std::clamp<long>(strip->QueryStripWidth(), 1, 8)));
}

void KDXEuConController::RefreshStrip(long window, long strip) {
  if (!QueryIsActive() || window != gCurrentMixerTarget || FollowedRow(window) == nullptr) return;
  CopyStrip(strip, true);
}

// Deletes the strip processors, so a pointer from QueryNthStrip must not be kept across this call.
void KDXEuConController::RefreshModel(long window) {
  if (!QueryIsActive() || window != gCurrentMixerTarget || QueryMixerWindow(window) == nullptr) return;
  fNode->Freeze();
  if (KDXMixerWidgetPane* row = FollowedRow(window)) {
    const long m = row->QueryNumberOfStrips();
    // Counts down with an unsigned index: the test comes before the decrement, so three strips
    // give 2, 1, 0 and an empty list gives no pass.
    for (size_t i = fStrips.size(); i-- > 0;) {
      fNode->UnregisterProcessor(fStrips[i]);
      delete fStrips[i];
    }
    fStrips.clear();
    for (long p = 0; p < m; ++p) {
      auto* strip = new VXOEuConChannelStrip(tEuString(), int32_t(p));
      fStrips.push_back(strip);
      fNode->RegisterProcessor(strip);
    }
    // A second pass, because CopyStrip looks the processor up in fStrips and needs it there.
    // Colours are left out here; RefreshStrip copies them.
    for (long p = 0; p < m; ++p) CopyStrip(p, false);
  }
  fNode->Thaw();
  fNode->SyncNode();
}

void KDXEuConController::SetCurrentTarget(long target) {
  KDXMixerPaneWindow* sends = QueryMixerWindow(1);
  if (target == gCurrentMixerTarget) {
    if (target != 1 || sends == nullptr) return;
    VXOMixerBus* before = sends->QuerySendTargetBus();
    sends->SetNextSendBus();
    // The next send bus can be the same one again, and then no rebuild is needed.
    if (sends->QuerySendTargetBus() != before) RefreshModel(1);
    return;
  }
  if (target != 1) {
    // Set before the refresh, since RefreshModel ignores a window that is not the current target.
    gCurrentMixerTarget = target;
    RefreshModel(target);
    return;
  }
  if (sends == nullptr) return;
  VXOMixerBus* bus = sends->QuerySendTargetBus();
  if (bus != nullptr && bus->QueryNumberOfAssignedSendStrips() > 0) {
    sends->Show();
    gCurrentMixerTarget = 1;
    RefreshModel(1);
    return;
  }
  // The present send bus feeds no strips, so one step to the next is tried. If that has none
  // either, the surface stays with the window it follows.
  sends->SetNextSendBus();
  bus = sends->QuerySendTargetBus();
  if (bus != nullptr && bus->QueryNumberOfAssignedSendStrips() > 0) {
    gCurrentMixerTarget = 1;
    RefreshModel(1);
  }
}

void KDXEuConController::RefreshMeters() {
  KDXMixerPaneWindow* w = QueryMixerWindow(gCurrentMixerTarget);
  if (w == nullptr || !QueryIsActive() || w->QueryMixerPane() == nullptr) return;
  for (size_t n = 0; n < fStrips.size(); ++n) {
    VXOEuConChannelStrip* s = fStrips[n];
    for (int32_t c = 0; c < s->QueryMeterWidth(); ++c) {
      // Ten times the logarithm, so the level is taken as a power: 1.0 gives 0 dB and 0.001 gives
      // -30. A level of 1e-13 would give -130 and is raised to the floor of -120 below.
      const double level = w->QueryMeter(0, 0, long(n), c);
      // Silence (or no meter) shows as the meter's floor, never minus infinity.
      const float dB = level > 0 ? float(10.0 * std::log10(level)) : kMeterFloorDB;
      s->DawSetMeter(c, std::max(dB, kMeterFloorDB));
    }
  }
}
