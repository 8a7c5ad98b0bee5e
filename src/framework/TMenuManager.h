// The menu manager: turns a menu selection (menu id << 16 | item, from a
// click in the bar or a menu key) into a four-character command through the
// per-menu 'MCmD' command maps and the dynamic command mappers, offers it to
// a chain of command handlers, and runs the menu adjusters before a menu
// shows. Also the framework's Close item adjuster and its Window menu (the
// open windows, Stack and Tile). One exists, gMenuManager, made by main as
// the console's subclass. Not the platform's menus (platform/carbon/Menus.h).
// Main thread only. Results: HandleMenu and HandleCommand answer non-zero
// when a handler took the command.
#pragma once

#include "framework/KDXList.h"
#include "platform/carbon/Menus.h"
#include "platform/core/CoreTypes.h"

class TMenuManager;
extern TMenuManager* gMenuManager;

// The commands of the framework's menus.
enum : long {
  kNoCommand = '    ',
  kDeskAccessoryCommand = 'da  ',
  kCloseCommand = 'clos',
  kStackWindowsCommand = 'stak',
  kTileWindowsCommand = 'tile',
  kSeparatorCommand = '-   ',
  kSelectWindowCommand = 'ws',  // in the high word; the window index in the low word
};

// The three list elements. Installed elements belong to the menu manager:
// its destructor deletes them.
class TMenuAdjuster : public KDXListable {
 public:
  virtual void AdjustMenus() {}
};

// Enables or disables the one item that carries a command.
class TItemAdjuster : public TMenuAdjuster {
 public:
  explicit TItemAdjuster(long command) { CommonInit(command); }
  // Finds the item through the menu manager's Command2Menu.
  void CommonInit(long command);
  void AdjustMenus() override;
  virtual bool GetItemState() { return true; }

  MenuRef QueryMenu() const { return fMenu; }
  short QueryItem() const { return fItem; }

 protected:
  long fCommand = kNoCommand;
  MenuRef fMenu = nullptr;  // none when no item carries the command
  short fItem = 0;
};

// The item is always disabled.
class KDXItemOffAdjuster : public TItemAdjuster {
 public:
  explicit KDXItemOffAdjuster(long command) : TItemAdjuster(command) {}
  bool GetItemState() override { return false; }
};

class TCommandHandler : public KDXListable {
 public:
  // Non-zero when the command was taken.
  virtual int HandleCommand(long /*command*/) { return 0; }
};

// Maps the items of a menu whose items change at run time. Holds a
// reference to its menu.
class TDynamicCommandMapper : public KDXListable {
 public:
  explicit TDynamicCommandMapper(MenuRef menu);
  ~TDynamicCommandMapper() override;
  short GetMenuId() const { return GetMenuID(fMenu); }
  MenuRef QueryMenu() const { return fMenu; }
  virtual bool MapToCommand(short /*menuId*/, short /*item*/, long& /*command*/) { return false; }

 protected:
  MenuRef fMenu;
};

class TMenuManager {
 public:
  // Builds the bar from the interface file's named menu bar.
  TMenuManager(const char* nibName, const char* menuBarName);
  virtual void Cleanup();
  virtual ~TMenuManager();
  // Asks the handlers in list order: 1 for the first that takes it, else 0.
  virtual int HandleCommand(long command);

  void InstallMenuBar(const char* nibName, const char* menuBarName);
  long Menu2Command(long selection);
  long GetDynamicCommand(short menuId, short item);
  // (menu id << 16) + item of the first item with the command, 0 when none.
  long Command2Menu(long command);
  int HandleMenu(long selection);
  void AdjustMenus();
  void EnableAllMenus();
  void DisableAllMenus();
  void GetLastItem(Str255 text);
  long GetLastMenuSelection() const { return long(fLastSelection); }

  void InstallMenuAdjuster(TMenuAdjuster* adjuster);
  void InstallCommandHandler(TCommandHandler* handler);
  void InstallDynamicCommandMapper(TDynamicCommandMapper* mapper);

  // The bar's menu ids in order, for tests and the console.
  short CountMenus() const;
  short QueryMenuId(short index) const;

 private:
  static void Install(KDXList& list, KDXListable* element);
  // The command map of bar menu index i, or none.
  Handle MapAt(short index) const;

  int fFromInterfaceFile = 1;
  MenuRef fRootMenu = nullptr;
  Handle fMenuIds = nullptr;
  Handle fCommandMaps = nullptr;
  KDXList fAdjusters;
  KDXList fCommandHandlers;
  KDXList fDynamicMappers;
  UInt32 fLastSelection = 0;
};

// The Close item: enabled when the front document window can close.
class TCloseItemAdjuster : public TItemAdjuster {
 public:
  TCloseItemAdjuster() : TItemAdjuster(kCloseCommand) {}
  bool GetItemState() override;
};

// The Window menu's items: 1 Stack, 2 Tile, 3 a separator, then the
// windows. Items from 4 up to the fixed count belong to a subclass.
class TWindowMenuCommandMapper : public TDynamicCommandMapper {
 public:
  static constexpr int kTableSize = 1025;
  TWindowMenuCommandMapper(short fixedItems, MenuRef menu);
  bool MapToCommand(short menuId, short item, long& command) override;

  short QueryFixedItems() const { return fFixedItems; }
  // The window index of an item (0 when none); false past the table.
  bool SetWindowIndex(short item, short index);

 protected:
  short fFixedItems;
  SInt16 fWindowIndexes[kTableSize] = {};
};

class TWindowMenuCommandHandler : public TCommandHandler {
 public:
  int HandleCommand(long command) override;
};

// Lists the windows in the Window menu each time menus are about to show.
class TWindowMenuAdjuster : public TMenuAdjuster {
 public:
  // The menu is the mapper's, or the 'MENU' 1000 resource without one.
  TWindowMenuAdjuster(short fixedItems, TWindowMenuCommandMapper* mapper = nullptr,
                      TWindowMenuCommandHandler* handler = nullptr);
  ~TWindowMenuAdjuster() override;
  void AdjustMenus() override;
  MenuRef QueryMenu() const { return fMenu; }

 protected:
  short fFixedItems;
  MenuRef fMenu = nullptr;
  TWindowMenuCommandMapper* fMapper = nullptr;
};

// The document windows, back-most first, from the top left below the menu
// bar, each 5 pixels right of and one title bar below the one behind it.
void KDXStackWindows();
