/*
 * Shows a command popup at a point and reports whether a choice was made. An installed opener
 * takes over completely; otherwise a menu is built from the two names and the chosen item's
 * command goes to the window.
 */
#include "console/KDXCommandPopupSeam.h"

#include "framework/KDXMenu.h"
#include "framework/TWind.h"
#include "platform/carbon/Controls.h"

namespace {
KDXCommandPopupOpener gOpener = nullptr;
void* gOpenerData = nullptr;
}  // namespace

void KDXSetCommandPopupOpener(KDXCommandPopupOpener opener, void* data) {
  gOpener = opener;
  gOpenerData = data;
}

bool KDXCommandPopupSeam::DelegatedHitTest(TWind* window, const KDXPoint& where) {
  // Asked before the window is checked, so an opener also works with a null window.
  if (gOpener != nullptr) return gOpener(*this, where, gOpenerData);
  if (window == nullptr || window->GetWindowRef() == nullptr) return false;
  KDXMenu menu(fInterfaceFile.c_str(), fMenu.c_str());
  if (menu.QueryMenuRef() == nullptr) return false;
  const MenuItemIndex item = MenuItemIndex(UInt32(menu.Popup(where, 1)) >> 16);
  MenuCommand command = 0;
  if (item == 0 || GetMenuItemCommandID(menu.QueryMenuRef(), item, &command) != noErr || command == 0) return false;
  // Its window's command handlers and then the application's take it, as
  // from the menu bar.
  vxo::carbon::SendWindowCommand(window->GetWindowRef(), command);
  return true;
}
