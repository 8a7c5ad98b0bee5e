// KDXRecentItemList: the Open Recent submenu. Its items are the console
// documents saved or opened, newest first in the menu, each kept as a
// KDXAlias in the preferences under 'rItm' with its position in the list
// as sub-key (0 for the oldest). Whenever the list changes the records
// are written again whole, sub-keys 0 to n - 1, so that positions and
// records always agree. The list answers the submenu's commands on the
// application target: 'SELr' (the item's refcon is its position) opens
// that document as the Finder would, 'CLRr' ("Clear Menu") empties the
// list; any other command is passed on (eventNotHandledErr). One list
// exists, made by main with the submenu; the console document reaches it
// through KDXQueryRecentItemList. Main thread only.
#pragma once

#include <vector>

#include "model/KDXAlias.h"
#include "platform/carbon/CarbonEvents.h"

class KDXMenu;

constexpr UInt32 kKDXRecentItemsPrefKey = 'rItm';

class KDXRecentItemList {
 public:
  // Becomes the one list, installs its command handler, loads the items
  // from the preferences and builds the menu (not owned; may be null).
  explicit KDXRecentItemList(KDXMenu* menu);
  ~KDXRecentItemList();
  KDXRecentItemList(const KDXRecentItemList&) = delete;
  KDXRecentItemList& operator=(const KDXRecentItemList&) = delete;

  // The records of sub-keys 0 to count - 1, in that order; then the menu.
  void PopulateRecentItemsFromPrefs();
  // Adds a copy of the alias as the newest item; an older item of the
  // same file leaves the list first. Then the records and the menu.
  void AddItem(const KDXAlias& alias);
  // Drops the items that no longer resolve, then fills the submenu: the
  // documents newest first, a separator when there is one, "Clear Menu".
  void UpdateMenu();
  // Opens the item at that position through the application's open hook:
  // noErr, paramErr outside the list, fnfErr when the file is gone.
  OSErr OpenItem(long position);
  // Deletes the records, empties the list and rebuilds the menu.
  void ClearRecentItems();

  long QueryNumberOfItems() const { return long(fItems.size()); }
  // Oldest first; null outside the list.
  const KDXAlias* QueryNthItem(long n) const;

 private:
  static OSStatus HandleMenuCommand(EventHandlerCallRef call, EventRef event, void* self);
  // The items as records 0 to n - 1, after deleting the first count ones.
  void StoreItems(long oldCount);

  KDXMenu* fMenu;
  std::vector<KDXAlias> fItems;  // oldest first
  EventHandlerRef fHandler = nullptr;
  bool fChanged = false;
};

// The one list, or null.
KDXRecentItemList* KDXQueryRecentItemList();
