// Menu Manager stand-in: menus with items (text, command id, mark, style,
// enable state, key equivalent with modifiers, reference value, submenu,
// help tag), 'MENU' resources, the menu bar as a root menu whose items hold
// the title menus, the system Help menu, and the bar drawn on the desktop's
// menu-bar strip (platform/display). MenuSelect tracks a click in the bar
// until release; MenuEvent finds a key equivalent; PopUpMenuSelect tracks a
// menu opened at a point. Before a menu shows, every item with a command id
// gets a 'cmds' kind-2 (update status) event; a chosen item goes first as a
// 'cmds' kind-1 (process) event to the application target, and only when no
// handler takes it does the call return the selection.
// Not here: the framework's menu objects (src/framework).
// Main thread only. Results: noErr, paramErr (null or unknown menu),
// menuItemNotFoundErr (item out of range), menuPropertyNotFoundErr.
#pragma once

#include <string>

#include "platform/carbon/DescTypes.h"
#include "platform/carbon/QuickDrawTypes.h"
#include "platform/carbon/TextState.h"
#include "platform/cf/CFString.h"
#include "platform/core/CoreTypes.h"

struct EventRecord;

typedef struct OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;
typedef SInt16 MenuID;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuCommand;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef uintptr_t URefCon;

enum : OSStatus {
  menuPropertyNotFoundErr = -5603,
  menuNotFoundErr = -5620,
  menuItemNotFoundErr = -5621,
};

enum : MenuAttributes {
  kMenuAttrExcludesMarkColumn = 1 << 0,
  kMenuAttrAutoDisable = 1 << 2,
  kMenuAttrHidden = 1 << 4,
};

enum : MenuItemAttributes {
  kMenuItemAttrDisabled = 1 << 0,
  kMenuItemAttrHidden = 1 << 5,
  kMenuItemAttrSeparator = 1 << 6,
  kMenuItemAttrIgnoreMeta = 1 << 8,  // the text is literal: no meta characters
};

// Modifiers of a key equivalent (Command is implied unless kMenuNoCommandModifier).
enum : UInt8 {
  kMenuNoModifiers = 0,
  kMenuShiftModifier = 1 << 0,
  kMenuOptionModifier = 1 << 1,
  kMenuControlModifier = 1 << 2,
  kMenuNoCommandModifier = 1 << 3,
};

// Mark characters, and the key equivalent that makes a classic submenu
// (its mark then holds the submenu's id).
enum : UInt16 { noMark = 0, checkMark = 18, diamondMark = 19 };
enum : UInt8 { hMenuCmd = 0x1B };

// InsertMenu's beforeID: append to the bar, or list as a submenu only.
enum : MenuID { kInsertHierarchicalMenu = -1 };
// The id of the system Help menu.
enum : MenuID { kHMHelpMenuID = -16490 };

// A command from a menu (or a control): attributes, command id, and the
// menu item it came from.
enum : UInt32 { kHICommandFromMenu = 1 << 0 };
struct HICommand {
  UInt32 attributes;
  UInt32 commandID;
  struct {
    MenuRef menuRef;
    MenuItemIndex menuItemIndex;
  } menu;
};
// Sends the command as a 'cmds' process event to the application (as a
// menu would, without the menu when it names none); the handler's status,
// eventNotHandledErr when nobody took it.
OSStatus ProcessHICommand(const HICommand* inCommand);

// Help tags: only a CFString tag is kept.
enum : UInt32 { kHMNoContent = 'none', kHMCFStringContent = 'cfst' };
struct HMHelpContent {
  UInt32 contentType;
  CFStringRef tagCFString;
};
struct HMHelpContentRec {
  SInt32 version;
  Rect absHotRect;
  UInt16 tagSide;
  HMHelpContent content[2];  // minimum and maximum; the minimum is shown
};

// Menus are reference counted: a new menu has one reference; DisposeMenu
// and ReleaseMenu drop one; the bar and submenu items hold their own.
MenuRef NewMenu(MenuID menuID, ConstStr255Param title);
OSStatus CreateNewMenu(MenuID menuID, MenuAttributes attributes, MenuRef* outMenu);
// A menu from the 'MENU' resource of that id, none when it is missing or malformed.
MenuRef GetMenu(SInt16 resourceID);
void DisposeMenu(MenuRef menu);
OSStatus RetainMenu(MenuRef menu);
OSStatus ReleaseMenu(MenuRef menu);
ItemCount GetMenuRetainCount(MenuRef menu);

MenuID GetMenuID(MenuRef menu);
void SetMenuID(MenuRef menu, MenuID menuID);
OSStatus SetMenuTitleWithCFString(MenuRef menu, CFStringRef title);
OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef* outTitle);
OSStatus ChangeMenuAttributes(MenuRef menu, MenuAttributes setThese, MenuAttributes clearThese);
// The font the menu's items are shown in (0, 0: the system's); kept for the
// menu's owner, the items are drawn in the bar's font.
OSStatus SetMenuFont(MenuRef menu, SInt16 fontID, UInt16 fontSize);
OSStatus GetMenuFont(MenuRef menu, SInt16* fontID, UInt16* fontSize);
OSStatus GetMenuAttributes(MenuRef menu, MenuAttributes* outAttributes);

UInt16 CountMenuItems(MenuRef menu);
// Classic item text with meta characters (unless kMenuItemAttrIgnoreMeta
// is set on the item later): ';' separates items, "(" disables, "!c" marks,
// "<B" styles, "/K" gives the key equivalent, "^n" an icon; "-" alone is a
// separator line. Pascal texts are UTF-8 bytes.
void AppendMenu(MenuRef menu, ConstStr255Param data);
void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem);
// Literal texts, but for "-", which is a separator line unless
// kMenuItemAttrIgnoreMeta is given. outNewItem may be null.
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem);
OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount numItems);

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text);
void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text);
OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText);
OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setThese,
                                  MenuItemAttributes clearThese);
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes);

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar);
void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
void SetItemStyle(MenuRef menu, MenuItemIndex item, StyleParameter style);
void GetItemStyle(MenuRef menu, MenuItemIndex item, Style* style);

// Item 0 is the whole menu.
void EnableMenuItem(MenuRef menu, MenuItemIndex item);
void DisableMenuItem(MenuRef menu, MenuItemIndex item);
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
// Every item with the command in the menu (null: the bar), submenus too.
void EnableMenuCommand(MenuRef menu, MenuCommand commandID);
void DisableMenuCommand(MenuRef menu, MenuCommand commandID);
Boolean IsMenuCommandEnabled(MenuRef menu, MenuCommand commandID);

// Classic key equivalents: a character (Command implied); hMenuCmd makes
// the item a submenu whose id is the mark.
void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar);
void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar);
OSStatus SetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, UInt16 key);
OSStatus GetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, UInt16* outKey);
OSStatus SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8 modifiers);
OSStatus GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8* outModifiers);

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID);
OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* outCommandID);
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon);
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* outRefCon);
// The item holds a reference to its submenu.
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu);
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu);
OSStatus HMSetMenuItemHelpContent(MenuRef menu, MenuItemIndex item, const HMHelpContentRec* content);
// The item's tag as a new CFString in both contents (the caller releases it;
// kHMNoContent without a tag).
OSStatus HMGetMenuItemContent(MenuRef menu, MenuItemIndex item, HMHelpContentRec* content);

// The index-th item (from 1) with the command in the menu (null: the
// root menu) and its submenus, depth first; menuItemNotFoundErr when none.
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex);

// The menu bar.
OSStatus SetRootMenu(MenuRef menu);
// The root menu with a reference for the caller; null without a bar.
MenuRef AcquireRootMenu();
// beforeID 0 (or an id not in the bar) appends; kInsertHierarchicalMenu
// lists the menu as a submenu only. A menu already inserted stays put.
void InsertMenu(MenuRef menu, MenuID beforeID);
void DeleteMenu(MenuID menuID);
void ClearMenuBar();
// A menu of the bar or the submenu list by id, searched through submenus.
MenuRef GetMenuHandle(MenuID menuID);
inline MenuRef GetMenuRef(MenuID menuID) { return GetMenuHandle(menuID); }
void DrawMenuBar();
void InvalMenuBar();
// Highlights the title of the menu (0: none).
void HiliteMenu(MenuID menuID);
// The system Help menu and its first free item number: the bar's menu
// titled "Help", else one of id kHMHelpMenuID appended to the bar.
OSStatus HMGetHelpMenu(MenuRef* outHelpMenu, MenuItemIndex* outFirstCustomItemIndex);

// (menu id << 16) | item of the choice, 0 when nothing was chosen or a
// 'cmds' handler took it. The title stays highlighted until HiliteMenu(0).
long MenuSelect(Point startPt);
UInt32 MenuEvent(const EventRecord* event);
// Opens the menu with popUpItem at (top, left), global; no 'cmds' events.
long PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);

namespace vxo::menus {
// Where the title of a bar menu is, global; false when it is not shown.
bool TitleBounds(MenuID menuID, Rect* bounds);
// Where an item would show when its bar menu opens now, global.
bool ItemBounds(MenuRef menu, MenuItemIndex item, Rect* bounds);
// The highlighted title (0: none) and the menu shown now (null: none).
MenuID HilitedMenu();
MenuRef ShownMenu();
// What opening the menu does to it: an update-status event for each item
// with a command id.
void UpdateCommandStatus(MenuRef menu);
// What choosing an enabled item does: update status, the process event,
// and the selection when no handler took it (0 then, and 0 for an item
// that is disabled or a separator).
long ChooseItem(MenuID menuID, MenuItemIndex item);
long ChooseCommand(MenuCommand commandID);
// The item's help tag, "" when none.
std::string HelpTagOf(MenuRef menu, MenuItemIndex item);
// Forgets the bar, the submenu list and the Help menu (tests).
void Reset();
// Status items: titles at the right end of the bar, the first rightmost,
// each opening its menu (one reference kept while it is shown).
void AddStatusMenu(MenuRef menu);
void RemoveStatusMenu(MenuRef menu);
}  // namespace vxo::menus
