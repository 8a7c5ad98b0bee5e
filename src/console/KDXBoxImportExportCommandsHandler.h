// The File menu's box export ('expB') and import ('impB') commands of the
// console window, with the adjusters that keep both items enabled.
// Main thread only.
#pragma once

#include "framework/TMenuManager.h"

class KDXVXOConsoleWindow;

class KDXExportBox_ItemAdjuster : public TItemAdjuster {
 public:
  KDXExportBox_ItemAdjuster() : TItemAdjuster('expB') {}
  bool GetItemState() override { return true; }
};

class KDXImportBox_ItemAdjuster : public TItemAdjuster {
 public:
  KDXImportBox_ItemAdjuster() : TItemAdjuster('impB') {}
  bool GetItemState() override { return true; }
};

class KDXBoxImportExportCommandsHandler : public TCommandHandler {
 public:
  // Installs the two adjusters with the menu manager, when there is one.
  explicit KDXBoxImportExportCommandsHandler(KDXVXOConsoleWindow* window);
  // 'expB' exports and 'impB' imports the window's selected box (1);
  // anything else is not taken (0). Once the window is gone (it is no
  // longer the console window) both do nothing.
  int HandleCommand(long command) override;

 private:
  KDXVXOConsoleWindow* fWindow;
};
