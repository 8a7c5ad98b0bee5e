/*
 * Routes undo and redo to the current undo target and keeps their menu items in step with it. Both
 * methods look the target up on each call, so no pointer to it is kept between commands.
 */
#include "framework/KDXApplicationUndoCommandHandler.h"

#include "framework/KDXLocalize.h"
#include "framework/KDXString.h"
#include "framework/KDXUndoManager.h"
#include "platform/carbon/Menus.h"

namespace {

constexpr UInt32 kUndo = 'undo', kRedo = 'redo';

KDXString Localized(const char* text) {
  KDXString s(text);
  KDXLocalizeString(s);
  return s;
}

void SetItem(const HICommand& command, const KDXString& text, bool enabled) {
  MenuRef menu = command.menu.menuRef;
  const MenuItemIndex item = command.menu.menuItemIndex;
  // Item 0 stands for the whole menu in the Menu Manager, so going on would enable or disable all
  // of it.
  if (menu == nullptr || item == 0) return;
  // The conversion hands over a reference that is released here. If it yields null the item keeps
  // its old text, but is still enabled or disabled.
  if (CFStringRef cf = static_cast<CFStringRef>(text)) {
    SetMenuItemTextWithCFString(menu, item, cf);
    CFRelease(cf);
  }
  if (enabled)
    EnableMenuItem(menu, item);
  else
    DisableMenuItem(menu, item);
}

}  // namespace

OSStatus KDXApplicationUndoCommandHandler::HandleCommand(HICommand& command) {
  if (command.commandID != kUndo && command.commandID != kRedo) return eventNotHandledErr;
  KDXUndoManager* target = KDXUndoManager::QueryCurrentUndoTarget();
  if (target == nullptr) return eventNotHandledErr;
  if (command.commandID == kUndo)
    target->Undo();
  else
    target->Redo();
  return noErr;
}

OSStatus KDXApplicationUndoCommandHandler::UpdateStatus(HICommand& command) {
  if (command.commandID != kUndo && command.commandID != kRedo) return eventNotHandledErr;
  const bool undo = command.commandID == kUndo;
  KDXUndoManager* target = KDXUndoManager::QueryCurrentUndoTarget();
  if (target != nullptr && (undo ? target->CanUndo() : target->CanRedo())) {
    KDXString description("");
    if (undo)
      target->QueryUndoDescription(description);
    else
      target->QueryRedoDescription(description);
    // Only the prefix, with its trailing space, is localised here; a description "Move" gives
    // "Undo Move".
    SetItem(command, Localized(undo ? "Undo " : "Redo ") + description, true);
  } else {
    SetItem(command, Localized(undo ? "Can't Undo" : "Can't Redo"), false);
  }
  return noErr;
}
