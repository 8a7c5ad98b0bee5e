/*
 * Translates between menu items and commands in both directions and passes commands to handlers.
 * The manager's constructor registers the byte swapper, fills the window manager's hooks, then
 * builds the bar with two parallel tables: menu ids and their 'MCmD' maps. A selection goes
 * through HandleMenu and Menu2Command, which reads the static map or asks the dynamic mappers,
 * then on to the handler chain. Item adjusters take the opposite path, Command2Menu, when they are
 * made. The Window menu joins the same three lists, and the window index its adjuster stores is
 * what its mapper and handler pass on.
 */
#include "framework/TMenuManager.h"

#include <cstring>
#include <vector>

#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/CoreEndian.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Nib.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"

TMenuManager* gMenuManager = nullptr;

namespace {

// 'MCmD': default command (32 bits), count n (16 bits, signed), n commands.
constexpr size_t kMapHeader = 6;
// Shared by all managers, so a later one does not register the flipper again. It stays false after
// a failed registration, and the next constructor then retries.
bool sMapFlipperInstalled = false;

UInt32 Swap32(UInt32 v) { return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24; }
UInt16 Swap16(UInt16 v) { return UInt16(v >> 8 | v << 8); }

// Swaps a map in place, in either direction. The fields go through memcpy because the entries
// start at offset 6 and so are not 4-byte aligned.
OSStatus FlipCommandMap(OSType, OSType, SInt16, void* data, ByteCount size, Boolean currentlyNative, void*) {
  if (size < kMapHeader) return noErr;  // too short to hold anything: read as empty
  UInt8* p = static_cast<UInt8*>(data);
  UInt32 word;
  std::memcpy(&word, p, 4);
  word = Swap32(word);
  std::memcpy(p, &word, 4);
  UInt16 count;
  std::memcpy(&count, p + 4, 2);
  const UInt16 before = count;
  count = Swap16(count);
  std::memcpy(p + 4, &count, 2);
  // The count is readable on just one side of the swap: before it when the data is native, after
  // it otherwise. On a little-endian machine the bytes 00 03 first read as 768 and after the swap
  // as 3.
  const SInt16 n = SInt16(currentlyNative ? before : count);
  // Only the entries the resource holds.
  const size_t room = (size - kMapHeader) / 4;
  const size_t entries = n < 0 ? 0 : std::min<size_t>(size_t(n), room);
  for (size_t i = 0; i < entries; ++i) {
    std::memcpy(&word, p + kMapHeader + 4 * i, 4);
    word = Swap32(word);
    std::memcpy(p + kMapHeader + 4 * i, &word, 4);
  }
  return noErr;
}

// A loaded map's fields, native order, the count bounded by the bytes.
struct CommandMap {
  long defaultCommand = kNoCommand;
  size_t count = 0;
  // Points into the resource's own block, so it holds only while that handle is neither moved nor
  // released.
  const UInt8* entries = nullptr;
  long Entry(size_t i) const {
    UInt32 v;
    std::memcpy(&v, entries + 4 * i, 4);
    return long(v);
  }
};

// On false the map keeps its defaults. A negative count gives no entries but still a usable
// default command; 20 bytes with a count of 5 give (20 - 6) / 4 = 3 entries.
bool ReadMap(Handle h, CommandMap& map) {
  if (h == nullptr || *h == nullptr) return false;
  const size_t size = size_t(GetHandleSize(h));
  if (size < kMapHeader) return false;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  UInt32 d;
  std::memcpy(&d, p, 4);
  SInt16 n;
  std::memcpy(&n, p + 4, 2);
  map.defaultCommand = long(d);
  map.count = n < 0 ? 0 : std::min<size_t>(size_t(n), (size - kMapHeader) / 4);
  map.entries = p + kMapHeader;
  return true;
}

// Walks a list in its order without its one cursor, which a nested walk
// (a handler that runs a menu command) would disturb.
template <class T>
std::vector<T*> Members(const KDXList& list) {
  std::vector<T*> out;
  KDXListable* first = list.First();
  if (first == nullptr) return out;
  KDXListable* m = first;
  do {
    out.push_back(static_cast<T*>(m));
    m = m->QueryNext();
  } while (m != nullptr && m != first);
  return out;
}

// The window manager's menu seams, served by gMenuManager.
void HookAdjustMenus() {
  if (gMenuManager) gMenuManager->AdjustMenus();
}
long HookMenuSelect(Point where) { return MenuSelect(where); }
long HookMenuEvent(const EventRecord& event) { return long(MenuEvent(&event)); }
int HookHandleMenu(long selection) { return gMenuManager ? gMenuManager->HandleMenu(selection) : 0; }
void HookHiliteMenu(SInt16 id) { HiliteMenu(id); }

}  // namespace

// ---- list elements

void TItemAdjuster::CommonInit(long command) {
  fCommand = command;
  fMenu = nullptr;
  fItem = 0;
  if (gMenuManager == nullptr) return;
  const long where = gMenuManager->Command2Menu(command);
  if (where == 0) return;
  fMenu = GetMenuHandle(MenuID(where >> 16));
  fItem = short(where & 0xFFFF);
  if (fMenu == nullptr) fItem = 0;
}

void TItemAdjuster::AdjustMenus() {
  if (fMenu == nullptr) return;
  if (GetItemState())
    EnableMenuItem(fMenu, MenuItemIndex(fItem));
  else
    DisableMenuItem(fMenu, MenuItemIndex(fItem));
}

TDynamicCommandMapper::TDynamicCommandMapper(MenuRef menu) : fMenu(menu) {
  if (fMenu) RetainMenu(fMenu);
}

TDynamicCommandMapper::~TDynamicCommandMapper() {
  if (fMenu) ReleaseMenu(fMenu);
}

// ---- the menu manager

TMenuManager::TMenuManager(const char* nibName, const char* menuBarName) {
  // The flipper has to be in place before InstallMenuBar loads the 'MCmD' resources, because it is
  // applied as they are read; ReadMap expects native order.
  if (!sMapFlipperInstalled)
    sMapFlipperInstalled =
        CoreEndianInstallFlipper(kCoreEndianResourceManagerDomain, 'MCmD', FlipCommandMap, nullptr) == noErr;
  gMenuHooks.adjustMenus = HookAdjustMenus;
  gMenuHooks.menuSelect = HookMenuSelect;
  gMenuHooks.menuEvent = HookMenuEvent;
  gMenuHooks.handleMenu = HookHandleMenu;
  gMenuHooks.hiliteMenu = HookHiliteMenu;
  InstallMenuBar(nibName, menuBarName);
}

TMenuManager::~TMenuManager() {
  // A virtual call from a destructor or constructor reaches this class's version, so a subclass's
  // override of Cleanup does not run here.
  Cleanup();
  // The lists go with the object, their members with them: adjusters
  // first, which may still name their mappers.
  for (TMenuAdjuster* a : Members<TMenuAdjuster>(fAdjusters)) delete a;
  for (TCommandHandler* h : Members<TCommandHandler>(fCommandHandlers)) delete h;
  for (TDynamicCommandMapper* m : Members<TDynamicCommandMapper>(fDynamicMappers)) delete m;
  // Cleared after the deletions because the Window menu adjuster's destructor reads gMenuManager
  // to decide whether its mapper is its own to delete.
  if (gMenuManager == this) gMenuManager = nullptr;
  gMenuHooks = TWindManagerMenuHooks{};
}

// The maps go first: CountMenus reads fMenuIds and MapAt reads both tables. Each field is set to
// null afterwards, so a repeated call, as from InstallMenuBar and then the destructor, finds
// nothing left to release.
void TMenuManager::Cleanup() {
  const short n = CountMenus();
  for (short i = 0; i < n; ++i)
    if (Handle map = MapAt(i)) ReleaseResource(map);
  if (fCommandMaps) DisposeHandle(fCommandMaps);
  fCommandMaps = nullptr;
  if (fMenuIds) DisposeHandle(fMenuIds);
  fMenuIds = nullptr;
  if (fRootMenu) ReleaseMenu(fRootMenu);
  fRootMenu = nullptr;
}

void TMenuManager::InstallMenuBar(const char* nibName, const char* menuBarName) {
  Cleanup();
  fFromInterfaceFile = 1;
  IBNibRef nib = nullptr;
  // An early return leaves the tables null, so CountMenus answers 0 and the loops over the bar do
  // nothing.
  if (CreateNibReference(nibName, &nib) != noErr) return;
  const OSStatus err = SetMenuBarFromNib(nib, menuBarName);
  DisposeNibReference(nib);
  if (err != noErr) return;
  fRootMenu = AcquireRootMenu();
  const UInt16 n = CountMenuItems(fRootMenu);
  // Slot 0 holds the count and slot i + 1 the id of bar menu i; three menus take 2 + 2 * 3 = 8
  // bytes.
  fMenuIds = NewHandle(Size(2 + 2 * size_t(n)));
  if (fMenuIds == nullptr) return;
  SInt16* ids = reinterpret_cast<SInt16*>(*fMenuIds);
  ids[0] = SInt16(n);
  for (UInt16 i = 1; i <= n; ++i) {
    MenuRef sub = nullptr;
    GetMenuItemHierarchicalMenu(fRootMenu, i, &sub);
    // A title without a submenu still gets a slot, with id 0, so the indexes stay in step with the
    // root menu.
    ids[i] = sub ? GetMenuID(sub) : 0;
  }
  fCommandMaps = NewHandleClear(Size(sizeof(Handle) * (n ? n : 1)));
  // The two tables exist together or not at all, so a non-zero CountMenus means there is a map
  // table too.
  if (fCommandMaps == nullptr) {
    DisposeHandle(fMenuIds);
    fMenuIds = nullptr;
    return;
  }
  Handle* maps = reinterpret_cast<Handle*>(*fCommandMaps);
  // A menu without a map leaves a null here, which ReadMap reports as unreadable.
  for (UInt16 i = 0; i < n; ++i) maps[i] = GetResource('MCmD', ids[i + 1]);
}

short TMenuManager::CountMenus() const {
  return fMenuIds ? reinterpret_cast<const SInt16*>(*fMenuIds)[0] : 0;
}

short TMenuManager::QueryMenuId(short index) const {
  return index >= 0 && index < CountMenus() ? reinterpret_cast<const SInt16*>(*fMenuIds)[index + 1] : 0;
}

Handle TMenuManager::MapAt(short index) const {
  if (fCommandMaps == nullptr || index < 0 || index >= CountMenus()) return nullptr;
  return reinterpret_cast<Handle*>(*fCommandMaps)[index];
}

// Splits the selection and looks in the first bar menu with that id: 0x00810002 is menu 129, item
// 2, and takes map entry 1. An item past the map's end gets the map's default, so the dynamic
// mappers are asked just when the menu is not in the table or has no readable map.
long TMenuManager::Menu2Command(long selection) {
  const short menuId = short(UInt32(selection) >> 16);
  const short item = short(selection & 0xFFFF);
  const short n = CountMenus();
  for (short i = 0; i < n; ++i) {
    if (QueryMenuId(i) != menuId) continue;
    CommandMap map;
    if (!ReadMap(MapAt(i), map)) break;
    // Item 0 has no entry of its own: it takes the default too.
    if (item < 1 || size_t(item - 1) >= map.count) return map.defaultCommand;
    return map.Entry(size_t(item - 1));
  }
  return GetDynamicCommand(menuId, item);
}

long TMenuManager::GetDynamicCommand(short menuId, short item) {
  for (TDynamicCommandMapper* m : Members<TDynamicCommandMapper>(fDynamicMappers)) {
    // Reset for each mapper, so a value written by one that then declines is not carried over.
    long command = kNoCommand;
    if (m->MapToCommand(menuId, item, command)) return command;
  }
  return kNoCommand;
}

// Searches the static maps first, then the command ids set on the menu items themselves. Entry 2
// of menu 129 gives (129 << 16) + 3, since items count from 1. Default commands and dynamic
// mappers are not searched. The UInt16 cast stops a negative menu id from spreading its sign into
// the high bits.
long TMenuManager::Command2Menu(long command) {
  const short n = CountMenus();
  for (short i = 0; i < n; ++i) {
    CommandMap map;
    if (!ReadMap(MapAt(i), map)) continue;
    for (size_t j = 0; j < map.count; ++j)
      if (map.Entry(j) == command) return (long(UInt16(QueryMenuId(i))) << 16) + long(j) + 1;
  }
  MenuRef menu = nullptr;
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(fRootMenu, MenuCommand(command), 1, &menu, &item) == noErr)
    return (long(UInt16(GetMenuID(menu))) << 16) + item;
  return 0;
}

int TMenuManager::HandleMenu(long selection) {
  // Recorded before dispatch so that a handler can ask GetLastItem which item was chosen; it is
  // cleared once the command is taken.
  fLastSelection = UInt32(selection);
  const long command = Menu2Command(selection);
  if (selection == 0) HiliteMenu(0);
  int result = 1;
  // A desk accessory item counts as handled without asking the handlers.
  if (command != kDeskAccessoryCommand) {
    result = HandleCommand(command);
    if (result == 0) return 0;  // the title stays highlighted, the selection recorded
  }
  HiliteMenu(0);
  fLastSelection = 0;
  return result;
}

int TMenuManager::HandleCommand(long command) {
  for (TCommandHandler* h : Members<TCommandHandler>(fCommandHandlers))
    if (h->HandleCommand(command) != 0) return 1;
  return 0;
}

void TMenuManager::AdjustMenus() {
  for (TMenuAdjuster* a : Members<TMenuAdjuster>(fAdjusters)) a->AdjustMenus();
}

void TMenuManager::EnableAllMenus() {
  // Item 0 stands for the menu as a whole. The titles on screen change with the DrawMenuBar below.
  for (short i = 0; i < CountMenus(); ++i) EnableMenuItem(GetMenuHandle(QueryMenuId(i)), 0);
  for (TDynamicCommandMapper* m : Members<TDynamicCommandMapper>(fDynamicMappers)) EnableMenuItem(m->QueryMenu(), 0);
  DrawMenuBar();
}

void TMenuManager::DisableAllMenus() {
  for (short i = 0; i < CountMenus(); ++i) DisableMenuItem(GetMenuHandle(QueryMenuId(i)), 0);
  for (TDynamicCommandMapper* m : Members<TDynamicCommandMapper>(fDynamicMappers)) DisableMenuItem(m->QueryMenu(), 0);
  DrawMenuBar();
}

void TMenuManager::GetLastItem(Str255 text) {
  text[0] = 0;
  MenuRef menu = GetMenuHandle(MenuID(fLastSelection >> 16));
  if (menu) GetMenuItemText(menu, MenuItemIndex(fLastSelection & 0xFFFF), text);
}

// Later elements are anchored to the first one, not to the tail, so a chain does not simply follow
// the order of installing. That matters for handlers and mappers, where the first to accept wins.
void TMenuManager::Install(KDXList& list, KDXListable* element) {
  if (element == nullptr) return;
  if (list.First() == nullptr)
    list.MakeFirst(element);
  else
    element->InsertAfter(list.First());
}

void TMenuManager::InstallMenuAdjuster(TMenuAdjuster* adjuster) { Install(fAdjusters, adjuster); }
void TMenuManager::InstallCommandHandler(TCommandHandler* handler) { Install(fCommandHandlers, handler); }
void TMenuManager::InstallDynamicCommandMapper(TDynamicCommandMapper* mapper) { Install(fDynamicMappers, mapper); }

// ---- Close and the Window menu

bool TCloseItemAdjuster::GetItemState() {
  TWind* front = gWindowServer.DocumentLayer();
  return front != nullptr && front->CanClose();
}

TWindowMenuCommandMapper::TWindowMenuCommandMapper(short fixedItems, MenuRef menu)
    : TDynamicCommandMapper(menu), fFixedItems(fixedItems) {}

// The table is indexed directly by item number, so the slots of the fixed items go unused.
bool TWindowMenuCommandMapper::SetWindowIndex(short item, short index) {
  if (item < 0 || item >= kTableSize) return false;
  fWindowIndexes[item] = index;
  return true;
}

bool TWindowMenuCommandMapper::MapToCommand(short menuId, short item, long& command) {
  if (fMenu == nullptr || menuId != GetMenuId()) return false;
  switch (item) {
    case 1: command = kStackWindowsCommand; return true;
    case 2: command = kTileWindowsCommand; return true;
    case 3: command = kSeparatorCommand; return true;
    default: break;
  }
  // Fixed items from 4 up are declined here, which leaves them to a subclass or to the next
  // mapper.
  if (item <= fFixedItems || item >= kTableSize) return false;
  // Packs the window index under the 'ws' prefix: index 2 gives 0x77730002, which
  // TWindowMenuCommandHandler splits again.
  command = (kSelectWindowCommand << 16) | UInt16(fWindowIndexes[item]);
  return true;
}

int TWindowMenuCommandHandler::HandleCommand(long command) {
  if ((UInt32(command) >> 16) == UInt32(kSelectWindowCommand)) {
    gWindowServer.SelectIthAnyWindow(int(command & 0xFFFF));
    return 1;
  }
  if (command == kStackWindowsCommand) {
    KDXStackWindows();
    return 1;
  }
  // Tile is reported as taken although nothing is done, so HandleMenu still removes the title's
  // highlight.
  return command == kTileWindowsCommand ? 1 : 0;
}

// Takes ownership of the mapper and handler passed in. With a menu manager they pass to its lists;
// without one the handler is deleted at once and the mapper is kept for the destructor.
TWindowMenuAdjuster::TWindowMenuAdjuster(short fixedItems, TWindowMenuCommandMapper* mapper,
                                         TWindowMenuCommandHandler* handler)
    : fFixedItems(fixedItems), fMapper(mapper) {
  fMenu = mapper ? mapper->QueryMenu() : GetMenu(1000);
  if (fMenu == nullptr) {
    delete mapper;  // nothing to map: the Window menu is left out
    delete handler;
    fMapper = nullptr;
    return;
  }
  if (mapper) RetainMenu(fMenu);  // GetMenu gave us our own reference
  if (fMapper == nullptr) fMapper = new TWindowMenuCommandMapper(fixedItems, fMenu);
  if (handler == nullptr) handler = new TWindowMenuCommandHandler;
  if (gMenuManager) {
    gMenuManager->InstallDynamicCommandMapper(fMapper);
    gMenuManager->InstallCommandHandler(handler);
  } else {
    delete handler;  // no chain to join; the mapper is ours to free
  }
  // Before-id 0 puts the menu at the end of the bar. The id table was filled by InstallMenuBar, so
  // a menu added here is not in it and its selections reach the mapper.
  InsertMenu(fMenu, 0);
  DrawMenuBar();
}

TWindowMenuAdjuster::~TWindowMenuAdjuster() {
  if (fMenu == nullptr) return;
  DeleteMenu(GetMenuID(fMenu));
  ReleaseMenu(fMenu);
  // A mapper on a list is left to the menu manager, whose destructor deletes mappers after
  // adjusters; deleting it here as well would free it twice.
  if (gMenuManager == nullptr || fMapper->QueryList() == nullptr) delete fMapper;
}

// Rebuilds the window items from scratch: whatever follows the fixed items is removed, then the
// windows are added in enumeration order.
void TWindowMenuAdjuster::AdjustMenus() {
  if (fMenu == nullptr) return;
  while (CountMenuItems(fMenu) > fFixedItems) DeleteMenuItem(fMenu, CountMenuItems(fMenu));
  DisableMenuItem(fMenu, 2);  // Tile does nothing
  TWind* front = gWindowServer.DocumentLayer();
  if (front == nullptr) {
    DisableMenuItem(fMenu, 1);
    return;
  }
  gWindowServer.EnumerateTypedWind('wind', nullptr);
  // Counts skipped windows as well, because the number is later handed to SelectIthAnyWindow. With
  // the second of three windows hidden, the listed items carry 1 and 3.
  short index = 1;
  bool first = true, layerFloating = false, listed = false;
  while (TWind* w = gWindowServer.NextTypedWind()) {
    // Starting from the first window's own layer avoids a separator ahead of it.
    if (first) layerFloating = w->IsFloating(), first = false;
    const bool visible = w->IsVisible();
    if (!visible && !w->AlwaysShowInWindowMenu()) {
      layerFloating = w->IsFloating();
      ++index;
      continue;
    }
    // The table has one entry per item number: a window past it is not listed.
    const bool separator = w->IsFloating() != layerFloating && listed;
    // The highest item used is 1024: with 1023 items a window still fits, but not if it also needs
    // a separator, since 1023 + 2 reaches 1025.
    if (CountMenuItems(fMenu) + (separator ? 2 : 1) >= TWindowMenuCommandMapper::kTableSize) {
      ++index;
      continue;
    }
    if (separator) AppendMenu(fMenu, reinterpret_cast<const UInt8*>("\x01-"));
    // A one-space placeholder goes in first and the title is set afterwards as plain text, because
    // InsertMenuItem gives characters such as ; and ( a special meaning.
    InsertMenuItem(fMenu, reinterpret_cast<const UInt8*>("\x01 "), CountMenuItems(fMenu));
    const MenuItemIndex item = CountMenuItems(fMenu);
    KDXString title;
    w->QueryWindowName(title);
    CFStringRef text = CFStringCreateWithCString(nullptr, title.GetStorage() ? title.GetStorage() : "",
                                                 kCFStringEncodingUTF8);
    // The conversion gives null when the title is not valid UTF-8; the item is then blank, and
    // CFRelease must be skipped because it does not accept null.
    SetMenuItemTextWithCFString(fMenu, item, text ? text : CFSTR(""));
    if (text) CFRelease(text);
    fMapper->SetWindowIndex(short(item), index);
    // Marks the front window of each layer, so two items can be checked. A hidden window can be
    // listed through AlwaysShowInWindowMenu but gets no mark.
    if ((w == gWindowServer.DocumentLayer() || w == gWindowServer.FloatingLayer()) && visible)
      SetItemMark(fMenu, item, checkMark);
    layerFloating = w->IsFloating();
    listed = true;
    ++index;
  }
  // Undoes the disabling done by an earlier call that found no document window.
  EnableMenuItem(fMenu, 1);
}

void KDXStackWindows() {
  DisableScreenUpdates();
  const SInt16 menuBar = GetMBarHeight();
  // Collected before anything moves, since selecting windows while enumerating them could change
  // the order being walked.
  std::vector<TWind*> windows;  // front to back
  if (TWind* head = gWindowServer.DocumentLayer()) {
    gWindowServer.EnumerateTypedWind('wind', head);
    while (TWind* w = gWindowServer.NextTypedWind()) windows.push_back(w);
  }
  SInt16 v = menuBar, h = 0;
  // Going from back to front and selecting each window in turn leaves the original front window in
  // front again.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    WindowRef w = (*it)->GetWindowRef();
    if (w == nullptr) continue;
    Rect widths{0, 0, 0, 0};
    GetWindowStructureWidths(w, &widths);
    // The offset grows before the move, so even the first window's title bar clears the menu bar.
    // With a menu bar and title bars of 22, the windows go to (0, 44), (5, 66), (10, 88). A window
    // without a WindowRef uses up no step.
    v = SInt16(v + widths.top);
    gWindowServer.MoveWindow(w, h, v, false);
    h = SInt16(h + 5);
    gWindowServer.SelectWindow(w);
  }
  // Must balance the DisableScreenUpdates above on each path, so a return added in between would
  // leave the screen frozen.
  EnableScreenUpdates();
}
