/*
 * Turns key presses into actions on the two monitor windows. The dim, mute, source override and
 * selection keys share one HandleCommand, which looks up the target window at the moment of the
 * press and passes it with the key's index to a plain function. The zoom, volume and visibility
 * keys have a HandleCommand of their own: zoom runs the full window's handler, volume starts from
 * the controller's global volume, and visibility starts from the stored preferences. The window
 * pointers begin as null and are filled by FindWindows, so each command that uses them calls it
 * first.
 */
#include "monitor/KDXMonitorCommandKeys.h"

#include <cstdio>
#include <cstring>

#include "framework/KDXPreferences.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/TWindManager.h"
#include "monitor/KDXAluminumKnob.h"
#include "monitor/KDXMonitorControllerUI.h"
#include "monitor/VXOMiniMonitorControllerUI.h"
#include "monitor/VXOMonitorController.h"

namespace {

// These are Carbon's modifier bits: Command 0x0100, Option 0x0800 and Control 0x1000. Their sum is
// 0x1900, and 0x0900 is the same without Control.
constexpr SInt32 kAllThree = 0x1900;     // Control-Option-Command
constexpr SInt32 kOptionCommand = 0x0900;
constexpr UInt8 kUpArrowKeyCode = 126, kDownArrowKeyCode = 125;

// The select keys' names are made in one buffer, then copied into each key.
char sNameBuffer[256];
// The index n counts from 0 and the name from 1, so n = 2 gives "Select Input 3". The cast to int
// is there because the formats use %d and n is a long.
KDXString NumberedName(const char* format, long n) {
  std::snprintf(sNameBuffer, sizeof sNameBuffer, format, int(n + 1));
  return KDXString(sNameBuffer);
}

// These five give the window's methods the one signature Action asks for. The toggles ignore the
// index; the selections pass it on, still counted from 0.
void ToggleDim(VXOMonitorControllerWindow* w, long) { w->ToggleDim(); }
void ToggleMute(VXOMonitorControllerWindow* w, long) { w->ToggleMute(); }
void ToggleOverride(VXOMonitorControllerWindow* w, long) { w->ToggleSourceOverride(); }
void SelectInput(VXOMonitorControllerWindow* w, long n) { w->SelectNthInput(n); }
void SelectMonitor(VXOMonitorControllerWindow* w, long n) { w->SelectNthMonitorOutput(n); }

}  // namespace

KDXMonControllerCommandKey::KDXMonControllerCommandKey(UInt8 key, SInt32 modifiers, UInt32 command,
                                                       const KDXString& name, bool global)
    : KDXCommandKey(key, modifiers, command, name, global) {}

// Looks up just the pointers that are still null, so a window made after the key is found at a
// later press. A pointer once found is kept, so that window must live as long as the key can be
// pressed.
void KDXMonControllerCommandKey::FindWindows() {
  if (fMini == nullptr) fMini = FindKDXMiniMonitorControllerUI();
  if (fFull == nullptr) fFull = FindKDXMonitorControllerUI();
}

// Visibility is tested anew at each call, so after a switch between the windows the next press
// follows without the keys being told.
VXOMonitorControllerWindow* KDXMonControllerCommandKey::Target() {
  FindWindows();
  if (fFull != nullptr && fFull->IsVisible()) return fFull;
  return fMini;
}

KDXToggleZoomCommand::KDXToggleZoomCommand(KDXMonitorControllerUIZoomHandler* zoom)
    : KDXMonControllerCommandKey('F', kAllThree, 'ZOOM',
                                 KDXString("Monitor Control: Switch to/from Mini Monitor Control"), true),
      fZoom(zoom) {}

// Runs the handler directly, with no event behind it, so its HandleEvent must accept null for both
// arguments.
void KDXToggleZoomCommand::HandleCommand() { fZoom->HandleEvent(nullptr, nullptr); }

KDXVolumeStepCommand::KDXVolumeStepCommand(KDXMonitorControllerUI* window, bool up)
    : KDXMonControllerCommandKey(KDXGetCharForKey(up ? kUpArrowKeyCode : kDownArrowKeyCode), kAllThree,
                                 up ? 'mnUP' : 'mnDN',
                                 KDXString(up ? "Monitor Control: Volume Up" : "Monitor Control: Volume Down"), true),
      fWindow(window),
      fUp(up) {}

// Steps from the controller's volume, not from the knob's own value, and does nothing without a
// controller. With a volume of 10 and an fStep of 2, up asks for 12 and down for 8. The mini
// window's control gets the same value even while that window is hidden, so that the two agree
// after a switch.
void KDXVolumeStepCommand::HandleCommand() {
  FindWindows();
  VXOMonitorController* controller = fWindow->QueryController();
  if (controller == nullptr) return;
  KDXAluminumKnob* knob = fWindow->QueryKnob();
  const double v = controller->QueryGlobalVolume() + (fUp ? knob->fStep : -knob->fStep);
  knob->SetValue(v, 1);
  if (fMini != nullptr) fMini->SetLevelControlValue(v, 1);
  if (fUp) {
    fWindow->Flush(KDXRect(-32766, -32766, 32766, 32766));
    if (fMini != nullptr) fMini->Flush(KDXRect(-32766, -32766, 32766, 32766));
  }
}

KDXMonitorTargetCommand::KDXMonitorTargetCommand(KDXMonitorControllerUI* window, UInt8 key, SInt32 modifiers,
                                                 UInt32 command, const KDXString& name, Action action, long n)
    : KDXMonControllerCommandKey(key, modifiers, command, name, true), fWindow(window), fAction(action), fN(n) {}

// With neither window to act on, Target gives null and the press has no effect.
void KDXMonitorTargetCommand::HandleCommand() {
  if (VXOMonitorControllerWindow* target = Target()) fAction(target, fN);
}

KDXToggleDimCommand::KDXToggleDimCommand(KDXMonitorControllerUI* window)
    : KDXMonitorTargetCommand(window, 'D', kAllThree, 'DIM ', KDXString("Monitor Control: Toggle Dim"), ToggleDim, 0) {}

KDXToggleMuteCommand::KDXToggleMuteCommand(KDXMonitorControllerUI* window)
    : KDXMonitorTargetCommand(window, 'M', kAllThree, 'MUTE', KDXString("Monitor Control: Toggle Mute"), ToggleMute,
                              0) {}

KDXSourceOverrideCommand::KDXSourceOverrideCommand(KDXMonitorControllerUI* window)
    : KDXMonitorTargetCommand(window, 'S', kAllThree, 'SOVR', KDXString("Monitor Control: Toggle Source Override"),
                              ToggleOverride, 0) {}

// Key and command code are both counted up from n: n = 3 gives the key '4' and the command 'sIn3',
// as adding to the constant changes its last character.
KDXSelectInputCommand::KDXSelectInputCommand(KDXMonitorControllerUI* window, long n)
    : KDXMonitorTargetCommand(window, UInt8('1' + n), kAllThree, UInt32('sIn0' + n),
                              NumberedName("Monitor Control: Select Input %d", n), SelectInput, n) {}

// Uses the same digits as the inputs, so the missing Control key is all that tells the two sets
// apart: n = 0 is Option-Command-1 here.
KDXSelectMonitorCommand::KDXSelectMonitorCommand(KDXMonitorControllerUI* window, long n)
    : KDXMonitorTargetCommand(window, UInt8('1' + n), kOptionCommand, UInt32('sMn0' + n),
                              NumberedName("Monitor Control: Select Monitor Output %d", n), SelectMonitor, n) {}

KDXToggleMonitorUIVisibilityCommand::KDXToggleMonitorUIVisibilityCommand(KDXMonitorControllerUI*)
    : KDXMonControllerCommandKey('V', kAllThree, 'MTSH', KDXString("Monitor Control: Toggle Window Visibility"), true) {
}

// The stored preferences decide, not what is on screen. With nothing stored, visible counts as 0
// and useFull as 1, so the first press stores 1 and shows the full window; the next stores 0 and
// hides both.
void KDXToggleMonitorUIVisibilityCommand::HandleCommand() {
  FindWindows();
  SInt32 useFull = 1, visible = 0;
  QueryPreferenceDefault(kMonitorPrefsKey, useFull, 1, kMonitorUseFullSubKey);
  QueryPreferenceDefault(kMonitorPrefsKey, visible, 0, kMonitorVisibleSubKey);
  visible = visible != 0 ? 0 : 1;
  UpdatePreference(kMonitorPrefsKey, visible, kMonitorVisibleSubKey);
  // Stays in scope to the end of the method, so the hold spans the changes to both windows.
  KDXScreenUpdateHold hold;
  if (fFull != nullptr) {
    if (useFull == 1 && visible == 1)
      fFull->Show();
    else
      fFull->Hide();
  }
  if (fMini != nullptr) {
    if (useFull == 0 && visible == 1)
      fMini->Show();
    else
      fMini->Hide();
  }
}

void VXOMakeMonitorCommandKeys(KDXMonitorControllerUI* window, KDXMonitorControllerUIZoomHandler* zoom,
                               std::vector<KDXCommandKey*>& keys) {
  keys.push_back(KDXNewCommandKey<KDXToggleZoomCommand>(zoom));
  keys.push_back(KDXNewCommandKey<KDXVolumeUpCommand>(window));
  keys.push_back(KDXNewCommandKey<KDXVolumeDownCommand>(window));
  keys.push_back(KDXNewCommandKey<KDXToggleDimCommand>(window));
  keys.push_back(KDXNewCommandKey<KDXToggleMuteCommand>(window));
  keys.push_back(KDXNewCommandKey<KDXSourceOverrideCommand>(window));
  keys.push_back(KDXNewCommandKey<KDXToggleMonitorUIVisibilityCommand>(window));
  // The bound of 8 keeps the keys at '1' to '8'. The digits would run out at n = 9, where '1' + n
  // is no longer a digit.
  for (long n = 0; n < 8; ++n) keys.push_back(KDXNewCommandKey<KDXSelectInputCommand>(window, n));
  for (long n = 0; n < 8; ++n) keys.push_back(KDXNewCommandKey<KDXSelectMonitorCommand>(window, n));
}
