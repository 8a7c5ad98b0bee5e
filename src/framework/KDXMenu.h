// KDXMenu wraps one platform menu for the framework and the console: its
// items (texts localised through the "UI" table), marks, reference values,
// command ids, styles, help texts and classic submenus, and popping it up at
// a point opened on the last chosen item. KDXPopup and KDXPopupMenu are
// menus that also draw themselves as popup boxes. Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/Menus.h"

class KDXFont;

// A choice: the menu id in the low 16 bits, the item (from 1; 0 for none)
// in the high 16 bits.
typedef UInt32 KDXMenuChoice;

class KDXMenu {
 public:
  // The 'MENU' resource of that id with fromResource (the wrapper owns it);
  // without one, or without fromResource, a new empty menu of that id.
  KDXMenu(short menuId, int fromResource);
  // The named menu of an interface file; no menu when the file cannot be opened.
  KDXMenu(const char* nibName, const char* menuName);
  // Wraps an existing menu, which it retains.
  explicit KDXMenu(MenuRef menu);
  // A new empty menu with the id 12389.
  KDXMenu();
  KDXMenu(const KDXMenu&) = delete;
  KDXMenu& operator=(const KDXMenu&) = delete;
  virtual ~KDXMenu();
  virtual void BuildMenu() {}
  virtual void Draw() {}
  virtual void ProcessItem(short) {}

  // Items, numbered from 1. The text's "UI" entry replaces it when there is
  // one; without useMetaCharacters the text shows literally. Text that
  // cannot become a platform string adds nothing.
  void AddItem(short item, const KDXString& text, bool useMetaCharacters);
  // The empty string outside 1 ... the item count.
  void GetItem(short item, KDXString& text) const;
  void DeleteItem(short item);
  short GetNumberOfItems() const;
  // Deletes items from the end until at most n remain.
  void TrimMenuTo(short n);
  void EnableItem(short item);
  void DisableItem(short item);
  void SetItemEnable(short item, bool enable);
  void SetItemMark(short item, char mark);
  void GetItemMark(short item, char& mark) const;
  void SetItemStyle(short item, Style style);
  void SetItemRefCon(short item, UInt32 refCon);
  UInt32 GetItemRefCon(short item) const;
  void SetItemCommand(short item, UInt32 command);
  void SetItemHelpText(short item, const KDXString& text);
  // A classic submenu: key 0x1B, the mark the submenu's id. The submenu
  // must be inserted (InsertMenuAsPopup) for the platform to find it.
  void SetSubMenu(short item, KDXMenu& submenu);

  MenuRef QueryMenuRef() const { return fMenu; }
  void SetMenuID(short menuId);
  void SetMenuFont(KDXFont& font);
  void SetTitle(const KDXString& title) { fTitle = title; }
  const KDXString& QueryTitle() const { return fTitle; }
  void EnableDrawing() { fDrawingEnabled = 1; }
  void DisableDrawing() { fDrawingEnabled = 0; }
  short GetLastSelectedItem() const { return fLastSelectedItem; }
  // Stores the item, then draws.
  void SetLastSelectedItem(short item);
  void InsertMenuAsPopup();
  void RemoveMenuAsPopup();
  void CycleInsertMenu();
  // Pops the menu up at the point (local to the current port when isLocal),
  // opened on the last chosen item; a chosen item becomes the last one.
  KDXMenuChoice Popup(const KDXPoint& point, int isLocal);

 protected:
  MenuRef fMenu = nullptr;
  bool fFromResource = false;
  short fLastSelectedItem = 0;
  KDXString fTitle;
  UInt32 fDrawingEnabled = 1;

 private:
  void TakeTitleFromMenu();
};

// A menu drawn as a popup box in its rectangle.
class KDXPopup : public KDXMenu {
 public:
  KDXPopup() = default;
  void Draw() override;
  void ProcessItem(short) override {}
  // Pops the menu up at the rectangle's top-left corner (local coordinates);
  // a chosen item becomes the last one and goes to ProcessItem.
  virtual void HitTest(const KDXPoint& point);
  void SetPopupRect(const Rect& r) { fPopupRect = r; }
  const Rect& QueryPopupRect() const { return fPopupRect; }

 protected:
  // The frame with its shadow and the triangle centred on h.
  void DrawBox(bool fillWhite, SInt16 triangleH);
  Rect fPopupRect = {0, 0, 0, 0};
};

// A popup box showing its last chosen item, with its title at its left.
class KDXPopupMenu : public KDXPopup {
 public:
  KDXPopupMenu() = default;
  void Draw() override;
  void HitTest(const KDXPoint& point) override;
  const Rect& QueryTitleRect() const { return fTitleRect; }

 private:
  Rect fTitleRect = {-1, -1, -1, -1};  // fixed at the first drawing
};
