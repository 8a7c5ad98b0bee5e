/*
 * Turns global key presses and box menu commands into actions on the console's windows and on the
 * selected unit. The two single-window keys share HideShowOrFront, while the hide-all key keeps a
 * list of what it hid from one press to the next. The menu handler asks the console window for the
 * current unit on each call, then acts on that unit, on the system model or through the installed
 * sheet opener.
 */
#include "console/KDXVXOConsoleCommands.h"

#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Menus.h"
#include "widgets/KDXKeyModifiers.h"

namespace {
KDXFrontPanelPrefsSheetOpener gFrontPanelOpener = nullptr;

// Shows a hidden window; fronts one that is behind another document
// window; hides the front one.
void HideShowOrFront(TWind* window) {
  if (window == nullptr) return;
  // Must be tested before plain visibility, or a visible window behind another would be hidden
  // instead of brought forward.
  if (window->IsVisible() && window->GetWindowRef() != FrontNonFloatingWindow())
    window->SelectWindow();
  else if (window->IsVisible())
    window->Hide();
  else
    window->Show();
}
}  // namespace

KDXHideShowConsoleWindowCommand::KDXHideShowConsoleWindowCommand(KDXVXOConsoleWindow* window)
    : KDXCommandKey('C', kKDXGlobalKeyModifiers, 'shCW', KDXString("DeskTether: Hide/Show Console Window"), true),
      fWindow(window) {
  // Called in the body, so the base and fWindow are already set when registration completes.
  CompleteRegistration();
}

void KDXHideShowConsoleWindowCommand::HandleCommand() { HideShowOrFront(fWindow); }

KDXHideShowMixerWindowCommand::KDXHideShowMixerWindowCommand()
    : KDXCommandKey('X', kKDXGlobalKeyModifiers, 'shMW', KDXString("DeskTether: Hide/Show Mixer Window"), true) {
  CompleteRegistration();
}

// Looks the window up at each press, so no pointer to a mixer window is kept; a null result ends
// in HideShowOrFront.
void KDXHideShowMixerWindowCommand::HandleCommand() { HideShowOrFront(gWindowServer.FindFrontWind('mxPw')); }

KDXHideShowAllCommand::KDXHideShowAllCommand()
    : KDXCommandKey('H', kKDXGlobalKeyModifiers, 'shAl', KDXString("DeskTether: Hide/Show All VXO Console Windows"),
                    true) {
  CompleteRegistration();
}

void KDXHideShowAllCommand::HandleCommand() {
  // Paired with the enable at the end; a return added in between would leave screen updates off.
  KDXDisableScreenUpdates();
  if (fShown) {
    fShown = false;
    fRecorded.clear();
    // The first floating window counts only when it is visible; from it
    // the frame's walk passes into the document layer.
    TWind* w = gWindowServer.FloatingLayer();
    if (w == nullptr || !w->IsVisible()) w = w != nullptr ? w->NextWindow(1) : nullptr;
    // Reached with no floating window, or a hidden one with nothing after it; the document layer
    // then gets the same first-window test.
    if (w == nullptr) {
      w = gWindowServer.DocumentLayer();
      if (w != nullptr && !w->IsVisible()) w = w->NextWindow(1);
    }
    while (w != nullptr) {
      fRecorded.push_back(w);
      w = w->NextWindow(1);
    }
    // Hides only after the walk is complete, so hiding cannot disturb the steps from window to
    // window.
    for (TWind* r : fRecorded) r->Hide();
  } else {
    fShown = true;
    // With A, B, C recorded front to back, shows C, B, then A, so the former front window is shown
    // last.
    for (auto it = fRecorded.rbegin(); it != fRecorded.rend(); ++it) (*it)->Show();
    fRecorded.clear();
  }
  KDXEnableScreenUpdates();
}

OSStatus VXOBoxPopupCommandsHandler::HandleCommand(HICommand& command) {
  KDXVXOBackingData* unit = fWindow->QueryCurrentBoxConfig();
  const UInt32 index = UInt32(fWindow->QueryCurrentBox());
  switch (command.commandID) {
    case 'IDBX': unit->IdentifyBox(); return noErr;
    case 'FRGO':
      // Holding Option passes the same true that 'FRDO' always passes. Without a system model the
      // command still counts as handled.
      if (gVXOSystemModel) gVXOSystemModel->ForgetOfflineBox(index, KDXIsOptionKeyDown());
      return noErr;
    case 'FRDO':
      if (gVXOSystemModel) gVXOSystemModel->ForgetOfflineBox(index, true);
      return noErr;
    case 'FRGA':
      if (gVXOSystemModel) gVXOSystemModel->ForgetAllOfflineBoxes(KDXIsOptionKeyDown());
      return noErr;
    case 'FRDA':
      if (gVXOSystemModel) gVXOSystemModel->ForgetAllOfflineBoxes(true);
      return noErr;
    case 'FPPR': KDXOpenFrontPanelPrefsSheet(fWindow); return noErr;
    case 'ROCN': unit->ResetOutputNames(); return noErr;
    case 'RICN': unit->ResetInputNames(); return noErr;
    case 'RACN':
      unit->ResetOutputNames();
      unit->ResetInputNames();
      return noErr;
    case 'StBC':
    case 'StBN': return noErr;
    // Lets Carbon offer the command to other handlers.
    default: return eventNotHandledErr;
  }
}

OSStatus VXOBoxPopupCommandsHandler::UpdateStatus(HICommand& command) {
  MenuRef menu = command.menu.menuRef;
  const MenuItemIndex item = command.menu.menuItemIndex;
  switch (command.commandID) {
    case 'FRGO':
    case 'FRDO': {
      const bool offline = !fWindow->QueryCurrentBoxConfig()->QueryIsOnline();
      if (menu != nullptr) {
        if (offline)
          EnableMenuItem(menu, item);
        else
          DisableMenuItem(menu, item);
      }
      return noErr;
    }
    case 'FPPR': {
      const bool shown = fWindow->QueryCurrentBoxConfig()->QueryHasNewFrontPanel();
      if (menu != nullptr) {
        // The item and the separator above it.
        const MenuItemAttributes hidden = kMenuItemAttrHidden;
        ChangeMenuItemAttributes(menu, item, shown ? 0 : hidden, shown ? hidden : 0);
        // Menu items count from 1, so item 5 also changes item 4, while item 1 has nothing above
        // it.
        if (item > 1) ChangeMenuItemAttributes(menu, MenuItemIndex(item - 1), shown ? 0 : hidden, shown ? hidden : 0);
        if (shown)
          EnableMenuItem(menu, item);
        else
          DisableMenuItem(menu, item);
      }
      return noErr;
    }
    default: return eventNotHandledErr;
  }
}

void KDXRefresVXOConsoleWindow::HandleTimerEvent() {
  fWindow->ToggleCurrentUI();
  // Needs an object made with new, and no member may be touched after this line.
  delete this;
}

void KDXOpenFrontPanelPrefsSheet(KDXVXOConsoleWindow* window) {
  if (gFrontPanelOpener != nullptr) gFrontPanelOpener(window);
}

void KDXSetFrontPanelPrefsSheetOpener(KDXFrontPanelPrefsSheetOpener opener) { gFrontPanelOpener = opener; }
