/*
 * Carries volume, mute, dim, source and destination changes across threads as small byte messages.
 * Each setter packs one value and hands it to SendMessage; HandleMessage later checks the length,
 * copies the value out and applies it. Sender and handler must agree on the type behind each
 * message number, since only the length is checked. The window pointers are looked up when a
 * message needs them and then kept for later ones.
 */
#include "monitor/VXOMonitorControllerThreadSwitcher.h"

#include <cstring>

#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "monitor/VXOMonitorController.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "platform/carbon/MacWindows.h"

namespace {

// Copies instead of casting because the bytes need not be aligned for T. A longer payload passes
// and its tail is ignored; a shorter one, say 3 bytes for an SInt32, leaves value untouched.
template <class T>
bool Payload(long length, const void* bytes, T& value) {
  if (bytes == nullptr || length < long(sizeof(T))) return false;
  std::memcpy(&value, bytes, sizeof(T));
  return true;
}

// Gives null both when no such window exists and when the one found does not implement the
// interface.
VXOMonitorControllerWindow* FrontWindowOfKind(UInt32 kind) {
  return dynamic_cast<VXOMonitorControllerWindow*>(gWindowServer.FindFrontWind(kind));
}

}  // namespace

VXOMonitorControllerThreadSwitcher::VXOMonitorControllerThreadSwitcher()
    : VXOThreadSwitcher(KDXString("MonitorControllerTS")) {}

void VXOMonitorControllerThreadSwitcher::SetControlRoomKnob(double x) { SendMessage(kControlRoomKnob, sizeof x, &x); }
void VXOMonitorControllerThreadSwitcher::SetMute(bool on) {
  const UInt8 b = on ? 1 : 0;
  SendMessage(kMute, 1, &b);
}
void VXOMonitorControllerThreadSwitcher::SetDim(bool on) {
  const UInt8 b = on ? 1 : 0;
  SendMessage(kDim, 1, &b);
}
void VXOMonitorControllerThreadSwitcher::SetSource(long n) {
  // A long can be 8 bytes wide, while the handler reads 4, so the index is narrowed before it is
  // sent.
  const SInt32 index = SInt32(n);
  SendMessage(kSource, sizeof index, &index);
}
void VXOMonitorControllerThreadSwitcher::SetControlRoomKnob_dB(double dB) {
  SendMessage(kControlRoomKnob_dB, sizeof dB, &dB);
}
void VXOMonitorControllerThreadSwitcher::SetDest(long n) {
  const SInt32 index = SInt32(n);
  SendMessage(kDest, sizeof index, &index);
}

// A window once found is not looked up again, so it must outlive the messages that use it.
void VXOMonitorControllerThreadSwitcher::FindWindows() {
  if (fMini == nullptr) fMini = FrontWindowOfKind(kVXOMiniMonitorControllerWindowKind);
  if (fFull == nullptr) fFull = FrontWindowOfKind(kVXOMonitorControllerWindowKind);
}

void VXOMonitorControllerThreadSwitcher::ShowLevel(double dB) {
  FindWindows();
  for (VXOMonitorControllerWindow* window : {fFull, fMini}) {
    if (window == nullptr) continue;
    window->SetLevelControlValue(dB, 1);
    // The interface has no TWind base, so the cast crosses to the other side of the same object
    // and gives null if there is none.
    if (auto* wind = dynamic_cast<TWind*>(window)) HIWindowFlush(wind->GetWindowRef());
  }
}

void VXOMonitorControllerThreadSwitcher::HandleMessage(long message, long length, const void* bytes) {
  double value = 0.0;
  UInt8 flag = 0;
  SInt32 index = 0;
  switch (message) {
    case kControlRoomKnob:
    case kControlRoomKnob_dB:
      if (!Payload(length, bytes, value) || gCurrentTargetMC == nullptr) return;
      if (message == kControlRoomKnob)
        gCurrentTargetMC->SetGlobalVolumeCV(value);
      else
        gCurrentTargetMC->SetGlobalVolume(value);
      // What the controller took: a value it refused or clamped shows as it stands.
      ShowLevel(gCurrentTargetMC->QueryGlobalVolume());
      return;
    case kMute:
      if (!Payload(length, bytes, flag) || gCurrentTargetMC == nullptr) return;
      // The controller changes first, so that both windows read the new state when they refresh.
      gCurrentTargetMC->SetMonitorMute(flag != 0);
      FindWindows();
      if (fFull) fFull->ConfigurationUpdated();
      if (fMini) fMini->ConfigurationUpdated();
      return;
    case kDim:
      if (!Payload(length, bytes, flag) || gCurrentTargetMC == nullptr) return;
      FindWindows();
      // The full window applies dim by its own rules, so it runs before the mini shows the
      // outcome.
      if (fFull) fFull->SetDim(flag != 0);
      if (fMini) fMini->ConfigurationUpdated();
      return;
    case kSource:
    case kDest:
      // The index is passed on without a range check; no target controller is needed, as the
      // windows act on their own.
      if (!Payload(length, bytes, index)) return;
      FindWindows();
      for (VXOMonitorControllerWindow* window : {fFull, fMini}) {
        if (window == nullptr) continue;
        if (message == kSource)
          window->SelectNthInput(index);
        else
          window->SelectNthMonitorOutput(index);
      }
      return;
    default:
      return;
  }
}

VXOMonitorControllerThreadSwitcher* GetMonitorControllerThreadSwitcher() {
  static auto* switcher = new VXOMonitorControllerThreadSwitcher();
  return switcher;
}
