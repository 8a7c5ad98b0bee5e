// The application's Undo and Redo: a command handler on the application
// target that performs 'undo' and 'redo' on the current undo target
// (KDXUndoManager::QueryCurrentUndoTarget) and names and enables the two
// Edit-menu items before the menu shows. Without a target neither command
// is handled. Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"

class KDXApplicationUndoCommandHandler : public KDXApplicationCommandEventHandler {
 public:
  OSStatus HandleCommand(HICommand& command) override;
  // "Undo " and the description when the target can undo, else the
  // disabled "Can't Undo"; the same for Redo. Both texts are localised.
  OSStatus UpdateStatus(HICommand& command) override;
};
