/*
 * Implements handlers that the menu manager offers a command to: each answers 0 for a command that
 * is not its own, or 1 after taking it and clearing the menu title's highlight. Constructors
 * register the matching adjusters, which set the items' state. Handlers and adjusters keep no copy
 * of that state but ask the window server, the document window or the undo target each time.
 */
#include "shell/VXOMenuHandlers.h"

#include "framework/KDXPreferences.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/TWind.h"
#include "framework/KDXUndoManager.h"
#include "framework/TWindManager.h"
#include "model/VXOSystemModel.h"
#include "shell/VXOMenuSeams.h"
#include "shell/VxoConsoleMain.h"

int KDXAboutCommandHandler::HandleCommand(long command) {
  if (command != 'abou') return 0;
  // Cleared first, so the title does not stay lit while the modal dialog is up.
  HiliteMenu(0);
  if (TWind* about = gWindowServer.FindFrontWind('adlg')) {
    about->Show();  // already open: brought forward
  } else {
    // The dialog lives on the stack and is destroyed as soon as PoseModal returns.
    KDXZororidaAboutDialog dialog;
    dialog.PoseModal();
  }
  return 1;
}

KDXAllowBackgroundCommandHandler::KDXAllowBackgroundCommandHandler() {
  gMenuManager->InstallMenuAdjuster(new KDXAllowBackgroundAdjuster);
}

int KDXAllowBackgroundCommandHandler::HandleCommand(long command) {
  if (command != 'alwB') return 0;
  HiliteMenu(0);
  // The flag has the opposite sense of the command: 1 means background operation is not allowed.
  // From 0 the command stores 1, and the adjuster then removes the diamond.
  const int monopolize = gWindowServer.QueryMonopolizeMachine() ? 0 : 1;
  gWindowServer.SetMonopolizeMachine(monopolize);
  UpdatePreference('mnop', monopolize);
  // At once, not a second later: the choice must survive a crash.
  if (KDXPreferences* prefs = KDXQueryApplicationPrefs()) prefs->FlushPreferences();
  return 1;
}

void KDXAllowBackgroundAdjuster::AdjustMenus() {
  // Without a menu there is no item to mark.
  if (fMenu == nullptr) return;
  EnableMenuItem(fMenu, MenuItemIndex(fItem));
  SetItemMark(fMenu, MenuItemIndex(fItem), gWindowServer.QueryMonopolizeMachine() ? noMark : diamondMark);
}

KDXPrefsCommandHandler::KDXPrefsCommandHandler() { gMenuManager->InstallMenuAdjuster(new KDXPrefsAdjuster); }

int KDXPrefsCommandHandler::HandleCommand(long command) {
  if (command != 'shwP') return 0;
  HiliteMenu(0);
  return 1;
}

KDXEditCommandsCommandHandler::KDXEditCommandsCommandHandler() {
  gMenuManager->InstallMenuAdjuster(new KDXEditCommandsAdjuster);
}

int KDXEditCommandsCommandHandler::HandleCommand(long command) {
  if (command != 'edCK') return 0;
  HiliteMenu(0);
  gVXOMenuSeams.showCommandKeysWindow();
  return 1;
}

KDXSaveCommandsHandler::KDXSaveCommandsHandler() {
  gMenuManager->InstallMenuAdjuster(new KDXSaveItemAdjuster);
  gMenuManager->InstallMenuAdjuster(new KDXSaveAsItemAdjuster);
}

int KDXSaveCommandsHandler::HandleCommand(long command) {
  if (command != 'save' && command != 'savA') return 0;
  // Without a document window there is nothing to save; still handled.
  if (TWind* w = gWindowServer.DocumentLayer(); w != nullptr && w->CanSave()) {
    // Save falls back to Save As for a document that has no file yet: 'save' with a file reference
    // calls Save, all other cases call SaveAs.
    if (command == 'savA' || w->NeedsFileReference())
      w->SaveAs();
    else
      w->Save();
  }
  HiliteMenu(0);
  return 1;
}

// Stricter than the handler, which does not ask NeedsSave: an unchanged document turns the item
// off, but a 'save' command that still arrives is carried out.
bool KDXSaveItemAdjuster::GetItemState() {
  TWind* w = gWindowServer.DocumentLayer();
  return w != nullptr && w->CanSave() && w->NeedsSave();
}

// NeedsSave is left out on purpose of the rule: an unchanged document can still be saved under
// another name.
bool KDXSaveAsItemAdjuster::GetItemState() {
  TWind* w = gWindowServer.DocumentLayer();
  return w != nullptr && w->CanSave();
}

// The target is asked for anew each time and may be null, which turns the item off.
bool KDXUndoAdjuster::GetItemState() {
  KDXUndoManager* target = KDXUndoManager::QueryCurrentUndoTarget();
  return target != nullptr && target->CanUndo();
}

bool KDXRedoAdjuster::GetItemState() {
  KDXUndoManager* target = KDXUndoManager::QueryCurrentUndoTarget();
  return target != nullptr && target->CanRedo();
}
