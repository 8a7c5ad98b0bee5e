/*
 * Keeps the recent documents in one vector and makes the preference records and the submenu follow
 * it. Adding and clearing change the vector, store it, then rebuild the menu; loading goes
 * straight to UpdateMenu, which drops dead items and stores again if it dropped any. A chosen item
 * comes back through HandleMenuCommand with its vector index as refcon, so the menu has to be
 * rebuilt after every change to the vector.
 */
#include "model/KDXRecentItemList.h"

#include "framework/KDXApplication.h"
#include "framework/KDXDebug.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/Menus.h"
#include "platform/cf/CFString.h"

namespace {

KDXRecentItemList* gRecentItemList = nullptr;

constexpr UInt32 kSelectRecentCommand = 'SELr';
constexpr UInt32 kClearRecentCommand = 'CLRr';

}  // namespace

KDXRecentItemList* KDXQueryRecentItemList() { return gRecentItemList; }

KDXRecentItemList::KDXRecentItemList(KDXMenu* menu) : fMenu(menu) {
  gRecentItemList = this;
  const EventTypeSpec process{kEventClassCommand, kEventCommandProcess};
  InstallApplicationEventHandler(NewEventHandlerUPP(HandleMenuCommand), 1, &process, this, &fHandler);
  PopulateRecentItemsFromPrefs();
}

KDXRecentItemList::~KDXRecentItemList() {
  // Cleared only by the list that still holds it, so a list made later stays reachable.
  if (gRecentItemList == this) gRecentItemList = nullptr;
  // Every change is written when it happens, so this finds nothing to do
  // unless a change met no preferences store.
  if (fChanged) {
    KDXPreferences* prefs = KDXQueryApplicationPrefs();
    // After a missed store the records can outnumber the items, so the count to delete comes from
    // the preferences, not the vector.
    StoreItems(prefs != nullptr ? prefs->CountPreference(kKDXRecentItemsPrefKey) : 0);
  }
  // The handler was given this object as its user data, and a menu command arriving later would
  // reach freed memory.
  if (fHandler != nullptr) RemoveEventHandler(fHandler);
}

void KDXRecentItemList::PopulateRecentItemsFromPrefs() {
  fItems.clear();
  if (KDXPreferences* prefs = KDXQueryApplicationPrefs()) {
    const SInt32 count = prefs->CountPreference(kKDXRecentItemsPrefKey);
    for (SInt32 i = 0; i < count; ++i) {
      const SInt32 length = prefs->QueryPreferenceLength(kKDXRecentItemsPrefKey, UInt32(i));
      std::string bytes(size_t(length > 0 ? length : 0), '\0');
      if (length > 0) prefs->QueryPreference(kKDXRecentItemsPrefKey, bytes.data(), UInt32(i));
      // A missing sub-key stays in the list as an item that does not
      // resolve, so the menu drops it and the records close the gap.
      fItems.emplace_back(std::move(bytes));
    }
  }
  UpdateMenu();
}

const KDXAlias* KDXRecentItemList::QueryNthItem(long n) const {
  return n >= 0 && n < long(fItems.size()) ? &fItems[size_t(n)] : nullptr;
}

void KDXRecentItemList::StoreItems(long oldCount) {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  // Leaving before fChanged is cleared keeps a drop made by UpdateMenu marked, so that the
  // destructor can try again.
  if (prefs == nullptr) return;
  fChanged = false;
  // Deleting first leaves no stale record behind a shorter list: going from 5 items to 4 would
  // otherwise keep sub-key 4, which the next load would count.
  for (long i = 0; i < oldCount; ++i) prefs->DeletePreference(kKDXRecentItemsPrefKey, UInt32(i));
  for (size_t i = 0; i < fItems.size(); ++i)
    prefs->UpdatePreference(kKDXRecentItemsPrefKey, SInt32(fItems[i].QueryAliasDataLen()),
                            fItems[i].QueryAliasDataPtr(), UInt32(i));
}

void KDXRecentItemList::AddItem(const KDXAlias& alias) {
  // Taken before the erase below, since it must cover the records already stored.
  const long oldCount = long(fItems.size());
  FSRef probe;
  // An alias that gives no FSRef skips the search for an older item of the same file.
  if (alias.QueryFSRef(probe)) {
    for (size_t i = 0; i < fItems.size(); ++i) {
      if (fItems[i].QueryIsSameFile(alias)) {
        fItems.erase(fItems.begin() + long(i));
        break;
      }
    }
  }
  fItems.push_back(alias);
  StoreItems(oldCount);
  UpdateMenu();
}

void KDXRecentItemList::UpdateMenu() {
  // With three items of which the middle one is dead, this is 3: records 0 to 2 are deleted and
  // the two survivors stored as 0 and 1.
  const long oldCount = long(fItems.size());
  // Runs backwards, so an erase shifts only items already tested.
  for (size_t i = fItems.size(); i-- > 0;) {
    FSSpec file;
    if (!fItems[i].QueryRef(file)) {
      fItems.erase(fItems.begin() + long(i));
      fChanged = true;
    }
  }
  if (fChanged) StoreItems(oldCount);
  // The records are settled by now even without a menu; only the display needs one.
  if (fMenu == nullptr || fMenu->QueryMenuRef() == nullptr) return;
  MenuRef menu = fMenu->QueryMenuRef();
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  // The newest item is at the back, so three items give rows 1, 2, 3 the refcons 2, 1, 0.
  for (size_t i = fItems.size(); i-- > 0;) {
    const std::string name = fItems[i].QueryDisplayName();
    CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    // A name that is not valid UTF-8 yields no string; the item keeps its row and still opens by
    // refcon.
    if (text == nullptr) text = CFStringCreateWithCString(nullptr, "?", kCFStringEncodingUTF8);
    // File names show as they are: no metacharacters, no "UI" lookup.
    AppendMenuItemTextWithCFString(menu, text, kMenuItemAttrIgnoreMeta, kSelectRecentCommand, nullptr);
    CFRelease(text);
    SetMenuItemRefCon(menu, CountMenuItems(menu), URefCon(i));
  }
  if (!fItems.empty()) AppendMenuItemTextWithCFString(menu, CFSTR("-"), kMenuItemAttrSeparator, 0, nullptr);
  fMenu->AddItem(short(CountMenuItems(menu) + 1), KDXString("Clear Menu"), false);
  SetMenuItemCommandID(menu, CountMenuItems(menu), kClearRecentCommand);
}

OSErr KDXRecentItemList::OpenItem(long position) {
  const KDXAlias* item = QueryNthItem(position);
  if (item == nullptr) return paramErr;
  FSSpec file;
  // Resolved again, as the file may have gone since the menu was built.
  if (!item->QueryRef(file)) return fnfErr;
  if (gApplication != nullptr) gApplication->OpenHook(file, false);
  return noErr;
}

void KDXRecentItemList::ClearRecentItems() {
  const long oldCount = long(fItems.size());
  fItems.clear();
  // The vector is empty by now, so this only deletes.
  StoreItems(oldCount);
  UpdateMenu();
}

OSStatus KDXRecentItemList::HandleMenuCommand(EventHandlerCallRef, EventRef event, void* self) {
  auto* list = static_cast<KDXRecentItemList*>(self);
  HICommand command{};
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
      noErr)
    return eventNotHandledErr;
  switch (command.commandID) {
    case kClearRecentCommand:
      list->ClearRecentItems();
      return noErr;
    case kSelectRecentCommand: {
      URefCon position = 0;
      if (GetMenuItemRefCon(command.menu.menuRef, command.menu.menuItemIndex, &position) != noErr) return noErr;
      const OSErr err = list->OpenItem(long(position));
      // A failed open is logged but still counts as handled, so the command is not passed on.
      if (err != noErr) dprintf_level(1, "KDXRecentItemList: item %ld did not open (%d)\n", long(position), int(err));
      return noErr;
    }
    default:
      return eventNotHandledErr;
  }
}
