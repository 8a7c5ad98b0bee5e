/*
 * Routes the two menu commands to the console window the handler was built with, as long as that
 * window is still the current one.
 */
#include "console/KDXBoxImportExportCommandsHandler.h"

#include "console/KDXVXOConsoleWindow.h"
#include "platform/carbon/Menus.h"

KDXBoxImportExportCommandsHandler::KDXBoxImportExportCommandsHandler(KDXVXOConsoleWindow* window)
    : fWindow(window) {
  if (gMenuManager == nullptr) return;
  gMenuManager->InstallMenuAdjuster(new KDXExportBox_ItemAdjuster);
  gMenuManager->InstallMenuAdjuster(new KDXImportBox_ItemAdjuster);
}

int KDXBoxImportExportCommandsHandler::HandleCommand(long command) {
  if (command != 'expB' && command != 'impB') return 0;
  // Compares the stored pointer before using it, since the window may already be gone.
  if (fWindow != nullptr && fWindow == QueryVXOConsoleWindow()) {
    if (command == 'expB')
      fWindow->ExportCurrentBox();
    else
      fWindow->ImportCurrentBox();
  }
  HiliteMenu(0);
  return 1;
}
