// The console's menu manager and how start-up builds the menus: the bar
// "MainMenu" of "VXOConsoleMBar", the Help menu's web items, the Window
// menu, every adjuster and command handler in their order, the 'cmds'
// handlers on the application target; the recent-items list; and the
// close-all command keys. Main thread only.
#pragma once

#include "framework/TMenuManager.h"

class ZororidaAppMenus : public TMenuManager {
 public:
  // Also registers the close-all command keys.
  ZororidaAppMenus(const char* nibName, const char* menuBarName);
  // The chain first; then 'open', 'clos', 'opnT' and 'quit' (1), else 0.
  int HandleCommand(long command) override;
};

// The close-all command keys, all on 'W': what each runs.
struct KDXCloseAllCommandKey {
  OSType command;
  UInt16 modifiers;
  const char* name;
  void (*action)();
};
extern const KDXCloseAllCommandKey kCloseAllCommandKeys[3];

// Start-up step 17: gMenuManager and everything on it; whether it exists.
bool KDXBuildMenuBar();
// Quit step 7.
void KDXDeleteMenuManager();
// Step 18: the Open Recent list (KDXRecentItemList) on the menu holding
// 'SELr'; whether there is one. Deleted after the second event loop,
// before the preferences are flushed.
bool KDXBuildRecentItemsList();
void KDXDeleteRecentItemsList();
