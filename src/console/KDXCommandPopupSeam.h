// Seam of the transparent popup menu of the widget toolkit, as a tab strip
// uses it for its command popup: a menu named in an interface file, opened
// at a point by its owner. The tab strips do not open it through the
// toolkit's invisible popup (KDXTransparentPopupMenuWidget): opening it
// hands the menu's names and the point to the installed opener (a test's
// plays the user's choice); with none installed it opens nothing. Main
// thread only.
#pragma once

#include <string>

#include "framework/KDXGeometry.h"

class TWind;

class KDXCommandPopupSeam {
 public:
  KDXCommandPopupSeam(const char* interfaceFile, const char* menu)
      : fInterfaceFile(interfaceFile ? interfaceFile : ""), fMenu(menu ? menu : "") {}
  // Opens the menu at the point (the host's coordinates); whether an item
  // was chosen.
  bool DelegatedHitTest(TWind* window, const KDXPoint& where);
  const std::string& QueryInterfaceFile() const { return fInterfaceFile; }
  const std::string& QueryMenuName() const { return fMenu; }

 private:
  std::string fInterfaceFile, fMenu;
};

using KDXCommandPopupOpener = bool (*)(KDXCommandPopupSeam& popup, const KDXPoint& where, void* data);
void KDXSetCommandPopupOpener(KDXCommandPopupOpener opener, void* data);
