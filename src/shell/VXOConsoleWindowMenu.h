// The console's Window menu: the framework's list of windows after six
// fixed items, items 4 and 5 showing or hiding the floating windows and the
// monitor controller (texts and keys from the "ResourceStrings" table, ids
// 306/307 and 308/309), item 6 a separator. Main thread only.
#pragma once

#include "framework/TMenuManager.h"

class TWind;

// Start-up step 22: selects the first window of the floating layer when it
// is visible, else the next visible window after it, when there is one.
void VXOSelectFirstFloatingWindow();

constexpr short kConsoleWindowMenuFixedItems = 6;
// The Window menu's id: 2000 x the language setting (0 here) + 1000.
constexpr short kConsoleLanguage = 0;
constexpr short kConsoleWindowMenuId = 2000 * kConsoleLanguage + 1000;

class KDXZororidaAppWindowMenuCommandMapper : public TWindowMenuCommandMapper {
 public:
  KDXZororidaAppWindowMenuCommandMapper(short fixedItems, MenuRef menu) : TWindowMenuCommandMapper(fixedItems, menu) {}
  bool MapToCommand(short menuId, short item, long& command) override;
};

class KDXZororidaAppWindowMenuCommandHandler : public TWindowMenuCommandHandler {
 public:
  int HandleCommand(long command) override;
};

class KDXZororidaAppWindowMenuAdjuster : public TWindowMenuAdjuster {
 public:
  // The menu "Window" of the interface file "VXOConsoleMenus".
  explicit KDXZororidaAppWindowMenuAdjuster(short fixedItems);
  void AdjustMenus() override;
};

// The window items 4 and 5 refer to: the first visible floating window, or
// the first floating one; the front full ('MONC', while 'MONA'/'useO' is
// 1, its default) or else mini ('sMNC') monitor controller window.
TWind* KDXFloatingWindowsItemWindow();
TWind* KDXMonitorItemWindow();
