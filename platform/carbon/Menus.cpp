/*
 * Builds and edits the reference-counted menu records: it makes menus from code or from 'MENU'
 * resources, parses classic item text, reads and writes item properties and finds items by
 * command. Callers number items from 1, and the item calls reach a record through ItemOf, which
 * turns a null menu or a bad number into null. New items, parsed or literal, go in through
 * InsertItems, except that GetMenu fills its own new menu directly. Edits to what a menu shows end
 * in Changed, which invalidates the display. BarState, reached through B(), holds the root menu
 * and the list of open menus, and deletions here must keep that list valid.
 */
#include "platform/carbon/Menus.h"

#include <algorithm>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MenusInternal.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "platform/display/Display.h"

// The menu records' helpers, and what the Menu Manager's files share
// (MenusInternal.h).
namespace vxo::carbon::menus {

// Made on first use and never deleted, so it is still there for calls made while static objects
// are destroyed at exit.
BarState& B() {
  static BarState* b = new BarState;
  return *b;
}

// Item numbers start at 1 while the vector starts at 0: in a menu of 3 items, 1 to 3 are valid and
// 0 and 4 are not.
bool ValidItem(MenuRef m, MenuItemIndex i) { return m != nullptr && i >= 1 && i <= m->items.size(); }
// The pointer goes into the items vector, so it holds only until items are inserted or erased.
Item* ItemOf(MenuRef m, MenuItemIndex i) { return ValidItem(m, i) ? &m->items[i - 1] : nullptr; }

// A Pascal string is a length byte and then that many bytes; null gives an empty text.
std::string FromPascal(ConstStr255Param s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : ""; }

void ToPascal(const std::string& text, Str255 out) {
  // The length byte can count no further than 255, so longer text is cut at that many bytes.
  size_t n = std::min<size_t>(text.size(), 255);
  out[0] = UInt8(n);
  std::copy(text.begin(), text.begin() + long(n), out + 1);
}

// The error for a failed item lookup: it separates a null menu from an item that was not found.
OSStatus NoItem(MenuRef menu) { return menu ? OSStatus(menuItemNotFoundErr) : OSStatus(paramErr); }

// A submenu attached directly wins over the classic form, where the key is hMenuCmd and the mark
// holds a menu id. The id is looked up on each call, so the result follows the current menu list.
// No reference is added for the caller.
MenuRef SubmenuOf(const Item& item) {
  if (item.submenu != nullptr) return item.submenu;
  if (item.key == hMenuCmd) return GetMenuHandle(MenuID(item.mark));
  return nullptr;
}

void Changed() { vxo::display::Invalidate(); }

// ---- classic item text with meta characters

Item ParseClassicItem(const std::string& source, bool literal) {
  // Walks the text once, taking the meta characters out and keeping the rest as the item's text.
  // "Save/S" gives the text "Save" and the key 'S'; "(Cut<B" gives a disabled, bold "Cut".
  Item item;
  if (literal) {
    item.text = source;
    item.attributes |= kMenuItemAttrIgnoreMeta;
    return item;
  }
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    // A meta character that needs an argument is dropped when it ends the text, so source[++i]
    // never reads past the end.
    const bool hasNext = i + 1 < source.size();
    switch (c) {
      case '(':
        item.enabled = false;
        break;
      case '!':
        if (hasNext) item.mark = UInt8(source[++i]);
        break;
      case '/':
        if (hasNext) item.key = UInt8(source[++i]);
        break;
      case '^':
        // The icon character must still be skipped, or it would end up in the item's text.
        if (hasNext) ++i;  // icons are not drawn
        break;
      case '<':
        if (hasNext) {
          switch (source[++i]) {
            // Styles add up, so "<B<I" gives bold italic; an unknown letter is swallowed with its
            // '<'.
            case 'B': item.style |= bold; break;
            case 'I': item.style |= italic; break;
            case 'U': item.style |= underline; break;
            case 'O': item.style |= outline; break;
            case 'S': item.style |= shadow; break;
            default: break;
          }
        }
        break;
      default:
        item.text += c;
    }
  }
  // Tested after the metas are gone, so "(-" is a separator too. Only the first character counts.
  if (!item.text.empty() && item.text[0] == '-') {
    item.attributes |= kMenuItemAttrSeparator;
    item.enabled = false;
  }
  return item;
}

// Cuts at ';' or a return before any metas are read. "Open/O;-;Quit/Q" gives three items, the
// second a separator; an empty text still gives one item, with no text.
std::vector<Item> ParseClassicItems(const std::string& data) {
  std::vector<Item> out;
  size_t start = 0;
  // Runs one step past the last byte, so that the final piece, which has no separator after it, is
  // stored as well.
  for (size_t i = 0; i <= data.size(); ++i)
    if (i == data.size() || data[i] == ';' || data[i] == '\r') {
      out.push_back(ParseClassicItem(data.substr(start, i - start), false));
      start = i + 1;
    }
  return out;
}

// The new items go behind item afterItem, in their own order: 0 puts them first, and a number past
// the end appends. With afterItem 2 the first new item becomes item 3.
void InsertItems(MenuRef menu, std::vector<Item> items, MenuItemIndex afterItem) {
  if (menu == nullptr) return;
  size_t at = std::min<size_t>(afterItem, menu->items.size());
  menu->items.insert(menu->items.begin() + long(at), items.begin(), items.end());
  Changed();
}

void ReleaseItemReferences(Item& item) {
  if (item.submenu != nullptr) ReleaseMenu(item.submenu);
  // Cleared so that a second call on the same item cannot drop the reference twice.
  item.submenu = nullptr;
}

}  // namespace vxo::carbon::menus

using namespace vxo::carbon::menus;


// ---- menus

MenuRef NewMenu(MenuID menuID, ConstStr255Param title) {
  MenuRef m = new OpaqueMenuRef;
  m->id = menuID;
  m->title = FromPascal(title);
  return m;
}

OSStatus CreateNewMenu(MenuID menuID, MenuAttributes attributes, MenuRef* outMenu) {
  if (outMenu == nullptr) return paramErr;
  *outMenu = new OpaqueMenuRef;
  (*outMenu)->id = menuID;
  (*outMenu)->attributes = attributes;
  return noErr;
}

// Each successful call builds a separate menu, whose one reference belongs to the caller. A
// resource too short for its header or title gives null, but one that breaks off among the items
// gives a menu with the items read so far.
MenuRef GetMenu(SInt16 resourceID) {
  Handle h = GetResource('MENU', resourceID);
  if (h == nullptr || *h == nullptr) return nullptr;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  const size_t size = size_t(GetHandleSize(h));
  // id, width, height, procedure, filler (16 bits each), enable flags (32), title.
  constexpr size_t kHeader = 14;
  // The one byte beyond the header is the title's length byte.
  if (size < kHeader + 1) return nullptr;
  // Resource numbers are big-endian, so they are put together byte by byte: 0x01 0x02 gives 258.
  auto be16 = [&](size_t at) { return SInt16(UInt16(p[at] << 8 | p[at + 1])); };
  const UInt32 enableFlags = UInt32(p[10]) << 24 | UInt32(p[11]) << 16 | UInt32(p[12]) << 8 | p[13];
  size_t at = kHeader;
  // Reads a Pascal string at the cursor and moves past it; false when the data ends first. The
  // length is compared with the bytes that remain, and since the cursor never passes size, that
  // subtraction cannot wrap.
  auto pstring = [&](std::string& out) {
    if (at >= size) return false;
    const size_t n = p[at++];
    if (n > size - at) return false;
    out.assign(reinterpret_cast<const char*>(p + at), n);
    at += n;
    return true;
  };
  std::string title;
  if (!pstring(title)) return nullptr;
  MenuRef menu = nullptr;
  CreateNewMenu(be16(0), 0, &menu);
  menu->title = title;
  // Bit 0 of the flags is the menu itself, and bit n is item n.
  menu->enabled = (enableFlags & 1) != 0;
  for (;;) {
    std::string text;
    if (!pstring(text)) break;  // the end marker is missing: keep what was read
    // An empty item text is the end marker of the list.
    if (text.empty()) break;
    // Four bytes follow each item text; an item without all of them is left out.
    if (size - at < 4) break;
    // The text is parsed first, then its key, mark and style are replaced by the bytes that follow
    // it. What the parser leaves behind is the stripped text, the separator attribute and the
    // disabled state.
    Item item = ParseClassicItem(text, false);
    item.key = p[at + 1];
    item.mark = p[at + 2];
    item.style = p[at + 3];
    at += 4;
    // The number this item will have, counted from 1. Flags of 0xFFFFFFFB have bit 2 clear and so
    // disable item 2. A set bit does not enable an item that its text disabled. The limit of 31
    // also keeps the shift within 32 bits.
    const size_t n = menu->items.size() + 1;
    // Items past 31 have no flag of their own: they follow the menu.
    if (n <= 31 && (enableFlags & (1u << n)) == 0) item.enabled = false;
    menu->items.push_back(std::move(item));
  }
  return menu;
}

void DisposeMenu(MenuRef menu) { ReleaseMenu(menu); }

OSStatus RetainMenu(MenuRef menu) {
  if (menu == nullptr) return paramErr;
  ++menu->refs;
  return noErr;
}

// Drops one reference, and with the last one takes the menu apart. The submenus are released
// first, which may delete them in turn.
OSStatus ReleaseMenu(MenuRef menu) {
  if (menu == nullptr) return paramErr;
  if (--menu->refs > 0) return noErr;
  for (Item& i : menu->items) ReleaseItemReferences(i);
  BarState& b = B();
  // An entry left in the open list would point at a deleted menu, so it goes before the delete.
  b.open.erase(std::remove_if(b.open.begin(), b.open.end(), [&](const Open& o) { return o.menu == menu; }),
               b.open.end());
  delete menu;
  return noErr;
}

ItemCount GetMenuRetainCount(MenuRef menu) { return menu ? menu->refs : 0; }

MenuID GetMenuID(MenuRef menu) { return menu ? menu->id : 0; }
void SetMenuID(MenuRef menu, MenuID menuID) {
  if (menu) menu->id = menuID;
}

OSStatus SetMenuTitleWithCFString(MenuRef menu, CFStringRef title) {
  if (menu == nullptr) return paramErr;
  menu->title = vxo::cf::UTF8Of(title);
  Changed();
  return noErr;
}

OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef* outTitle) {
  if (menu == nullptr || outTitle == nullptr) return paramErr;
  *outTitle = CFStringCreateWithCString(nullptr, menu->title.c_str(), kCFStringEncodingUTF8);
  return noErr;
}

OSStatus ChangeMenuAttributes(MenuRef menu, MenuAttributes setThese, MenuAttributes clearThese) {
  if (menu == nullptr) return paramErr;
  // Clearing comes last, so a bit given in both sets ends up clear.
  menu->attributes = (menu->attributes | setThese) & ~clearThese;
  Changed();
  return noErr;
}

OSStatus GetMenuAttributes(MenuRef menu, MenuAttributes* outAttributes) {
  if (menu == nullptr || outAttributes == nullptr) return paramErr;
  *outAttributes = menu->attributes;
  return noErr;
}

UInt16 CountMenuItems(MenuRef menu) { return menu ? UInt16(menu->items.size()) : 0; }

void AppendMenu(MenuRef menu, ConstStr255Param data) {
  // The null test is needed here, because the item count is read before InsertItems can make its
  // own test.
  if (menu) InsertItems(menu, ParseClassicItems(FromPascal(data)), MenuItemIndex(menu->items.size()));
}

// One string may hold several items; they go in together after afterItem and keep their order.
void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem) {
  InsertItems(menu, ParseClassicItems(FromPascal(itemString)), afterItem);
}

namespace {
// A text of one dash is a separator line unless the caller asked for the
// text as it stands.
Item LiteralItem(CFStringRef text, MenuItemAttributes attributes, MenuCommand commandID) {
  Item item;
  item.text = vxo::cf::UTF8Of(text);
  // Must look at the caller's attributes before the next line sets kMenuItemAttrIgnoreMeta, or no
  // dash would ever become a separator.
  if ((attributes & kMenuItemAttrIgnoreMeta) == 0 && item.text == "-") attributes |= kMenuItemAttrSeparator;
  item.attributes = attributes | kMenuItemAttrIgnoreMeta;
  item.command = commandID;
  // A separator is disabled even when the caller did not ask for it, so it cannot be chosen.
  item.enabled = (attributes & kMenuItemAttrDisabled) == 0 && (attributes & kMenuItemAttrSeparator) == 0;
  return item;
}
}  // namespace

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem) {
  if (menu == nullptr) return paramErr;
  InsertItems(menu, {LiteralItem(text, attributes, commandID)}, MenuItemIndex(menu->items.size()));
  // The item was appended, so its number is the new item count.
  if (outNewItem) *outNewItem = MenuItemIndex(menu->items.size());
  return noErr;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID) {
  if (menu == nullptr) return paramErr;
  InsertItems(menu, {LiteralItem(text, attributes, commandID)}, afterItem);
  return noErr;
}

void DeleteMenuItem(MenuRef menu, MenuItemIndex item) { DeleteMenuItems(menu, item, 1); }

// Deletes a run of items, cut off at the menu's end: from item 4 of 6, a count of 10 removes items
// 4 to 6. The first number must be valid, even for a count of 0.
OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount numItems) {
  if (menu == nullptr) return paramErr;
  if (!ValidItem(menu, firstItem)) return menuItemNotFoundErr;
  const size_t first = firstItem - 1;
  const size_t end = std::min(menu->items.size(), first + numItems);
  // The submenu references must be dropped while the records still exist, before the erase.
  for (size_t i = first; i < end; ++i) ReleaseItemReferences(menu->items[i]);
  menu->items.erase(menu->items.begin() + long(first), menu->items.begin() + long(end));
  // Later items move down to new numbers, so an open view of this menu forgets its hot item
  // instead of pointing at another one.
  for (Open& o : B().open)
    if (o.menu == menu) o.hot = 0;
  Changed();
  return noErr;
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text) {
  if (Item* i = ItemOf(menu, item)) {
    // The text is stored as it stands: metas are not parsed, and "-" does not turn the item into a
    // separator.
    i->text = FromPascal(text);
    Changed();
  }
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text) {
  const Item* i = ItemOf(menu, item);
  // A bad item gives an empty string, so the buffer is always written and must not be null.
  ToPascal(i ? i->text : std::string(), text);
}

OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  i->text = vxo::cf::UTF8Of(text);
  Changed();
  return noErr;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText) {
  const Item* i = ItemOf(menu, item);
  if (i == nullptr || outText == nullptr) return NoItem(menu);
  *outText = CFStringCreateWithCString(nullptr, i->text.c_str(), kCFStringEncodingUTF8);
  return noErr;
}

OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setThese,
                                  MenuItemAttributes clearThese) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  i->attributes = (i->attributes | setThese) & ~clearThese;
  // The enabled field is what the other calls read, so the disabled attribute is carried over to
  // it. Clearing is handled second, to agree with the line above when both sets name the bit.
  if (setThese & kMenuItemAttrDisabled) i->enabled = false;
  if (clearThese & kMenuItemAttrDisabled) i->enabled = true;
  Changed();
  return noErr;
}

OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes) {
  const Item* i = ItemOf(menu, item);
  if (i == nullptr || outAttributes == nullptr) return NoItem(menu);
  *outAttributes = (i->attributes & ~MenuItemAttributes(kMenuItemAttrDisabled)) | (i->enabled ? 0u : UInt32(kMenuItemAttrDisabled));
  return noErr;
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar) {
  if (Item* i = ItemOf(menu, item)) {
    // On an item whose key is hMenuCmd the mark is a submenu id, so a new mark there points
    // SubmenuOf at another menu.
    i->mark = UInt16(markChar);
    Changed();
  }
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar) {
  const Item* i = ItemOf(menu, item);
  if (markChar) *markChar = i ? CharParameter(i->mark) : 0;
}

// Overwrites whatever mark the item had; unchecking does not bring an earlier one back.
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked) {
  SetItemMark(menu, item, checked ? checkMark : noMark);
}

void SetItemStyle(MenuRef menu, MenuItemIndex item, StyleParameter style) {
  if (Item* i = ItemOf(menu, item)) {
    i->style = Style(style);
    Changed();
  }
}

void GetItemStyle(MenuRef menu, MenuItemIndex item, Style* style) {
  const Item* i = ItemOf(menu, item);
  if (style) *style = i ? i->style : Style(normal);
}

// The menu and its items keep separate states: enabling item 0 leaves each item as it was. A
// number past the end changes nothing.
void EnableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (menu == nullptr) return;
  if (item == 0)
    menu->enabled = true;
  else if (Item* i = ItemOf(menu, item))
    i->enabled = true;
  Changed();
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (menu == nullptr) return;
  if (item == 0)
    menu->enabled = false;
  else if (Item* i = ItemOf(menu, item))
    i->enabled = false;
  Changed();
}

// An item reports its own state only, so it can be enabled inside a disabled menu.
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
  if (menu == nullptr) return false;
  if (item == 0) return menu->enabled;
  const Item* i = ItemOf(menu, item);
  return i != nullptr && i->enabled;
}

namespace {
// Asks for the first match, then the second, and so on until none is left, starting a new search
// each time. The function passed in must therefore not change command ids or add and remove items,
// or matches would be skipped or met twice.
template <class F>
void ForEachCommandItem(MenuRef menu, MenuCommand command, F f) {
  for (UInt32 n = 1;; ++n) {
    MenuRef m = nullptr;
    MenuItemIndex i = 0;
    if (GetIndMenuItemWithCommandID(menu, command, n, &m, &i) != noErr) return;
    f(m, i);
  }
}
}  // namespace

void EnableMenuCommand(MenuRef menu, MenuCommand commandID) {
  ForEachCommandItem(menu, commandID, [](MenuRef m, MenuItemIndex i) { EnableMenuItem(m, i); });
}

void DisableMenuCommand(MenuRef menu, MenuCommand commandID) {
  ForEachCommandItem(menu, commandID, [](MenuRef m, MenuItemIndex i) { DisableMenuItem(m, i); });
}

// Only the first match is asked; a command found nowhere counts as disabled.
Boolean IsMenuCommandEnabled(MenuRef menu, MenuCommand commandID) {
  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  return GetIndMenuItemWithCommandID(menu, commandID, 1, &m, &i) == noErr && IsMenuItemEnabled(m, i);
}

void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar) {
  if (Item* i = ItemOf(menu, item)) {
    // Only the low 8 bits are kept, as a character. The flag is cleared next, or the character
    // would be taken for a virtual key code.
    i->key = UInt16(UInt8(cmdChar));
    i->virtualKey = false;
    Changed();
  }
}

void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar) {
  const Item* i = ItemOf(menu, item);
  // A virtual key is not a character, so it is reported as 0, like no key at all.
  if (cmdChar) *cmdChar = i && !i->virtualKey ? CharParameter(i->key) : 0;
}

OSStatus SetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, UInt16 key) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  i->key = key;
  i->virtualKey = virtualKey;
  Changed();
  return noErr;
}

OSStatus GetMenuItemCommandKey(MenuRef menu, MenuItemIndex item, Boolean virtualKey, UInt16* outKey) {
  const Item* i = ItemOf(menu, item);
  if (i == nullptr || outKey == nullptr) return NoItem(menu);
  *outKey = i->virtualKey == bool(virtualKey) ? i->key : 0;
  return noErr;
}

OSStatus SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8 modifiers) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  i->modifiers = modifiers;
  Changed();
  return noErr;
}

OSStatus GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8* outModifiers) {
  const Item* i = ItemOf(menu, item);
  if (i == nullptr || outModifiers == nullptr) return NoItem(menu);
  *outModifiers = i->modifiers;
  return noErr;
}

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  i->command = commandID;
  return noErr;
}

OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* outCommandID) {
  const Item* i = ItemOf(menu, item);
  if (i == nullptr || outCommandID == nullptr) return NoItem(menu);
  *outCommandID = i->command;
  return noErr;
}

OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  i->refCon = refCon;
  return noErr;
}

OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* outRefCon) {
  const Item* i = ItemOf(menu, item);
  if (i == nullptr || outRefCon == nullptr) return NoItem(menu);
  *outRefCon = i->refCon;
  return noErr;
}

OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  // Catches a menu placed directly in itself; longer loops are cut short by the depth limit in
  // FindCommand.
  if (submenu == menu) return paramErr;
  // Retained before the old one is released: if it is the same menu and the item holds its last
  // reference, the other order would delete it.
  if (submenu) RetainMenu(submenu);
  ReleaseItemReferences(*i);
  i->submenu = submenu;
  // Ends the classic form; otherwise, after a null submenu, SubmenuOf would fall back to the id in
  // the mark.
  if (i->key == hMenuCmd) i->key = 0;
  Changed();
  return noErr;
}

OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu) {
  const Item* i = ItemOf(menu, item);
  if (i == nullptr || outSubmenu == nullptr) return NoItem(menu);
  *outSubmenu = SubmenuOf(*i);
  return noErr;
}

OSStatus HMSetMenuItemHelpContent(MenuRef menu, MenuItemIndex item, const HMHelpContentRec* content) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  // Cleared first, so null content or another content type removes the old tag.
  i->help.clear();
  if (content && content->content[0].contentType == kHMCFStringContent)
    i->help = vxo::cf::UTF8Of(content->content[0].tagCFString);
  return noErr;
}

OSStatus HMGetMenuItemContent(MenuRef menu, MenuItemIndex item, HMHelpContentRec* content) {
  Item* i = ItemOf(menu, item);
  if (i == nullptr) return NoItem(menu);
  if (content == nullptr) return paramErr;
  *content = HMHelpContentRec{};
  if (i->help.empty()) return noErr;
  CFStringRef tag = CFStringCreateWithCString(nullptr, i->help.c_str(), kCFStringEncodingUTF8);
  // Both contents hold the same string with a single reference between them, so it must be
  // released once, not once for each.
  content->content[0] = HMHelpContent{kHMCFStringContent, tag};
  content->content[1] = HMHelpContent{kHMCFStringContent, tag};
  return noErr;
}

namespace {
// Depth-first search in which remaining is shared by all levels and drops by one at each match;
// the match that brings it to 0 is the answer. An item is tested before its submenu. With matches
// at item 1 and in the submenu of item 2, index 2 finds the one in the submenu.
bool FindCommand(MenuRef menu, MenuCommand command, UInt32& remaining, MenuRef* outMenu, MenuItemIndex* outIndex,
                 int depth) {
  // Submenus can lead back to a menu higher up, so the depth limit is what ends such a loop.
  if (menu == nullptr || depth > 16) return false;
  for (MenuItemIndex i = 1; i <= menu->items.size(); ++i) {
    const Item& item = menu->items[i - 1];
    // The count goes down only when the command matches, because && stops before it otherwise.
    if (item.command == command && --remaining == 0) {
      if (outMenu) *outMenu = menu;
      if (outIndex) *outIndex = i;
      return true;
    }
    MenuRef sub = SubmenuOf(item);
    if (sub != nullptr && sub != menu && FindCommand(sub, command, remaining, outMenu, outIndex, depth + 1))
      return true;
  }
  return false;
}
}  // namespace

OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex) {
  if (menu == nullptr) menu = B().root;
  // Index 0 has to be refused, since counting down from it would wrap to a huge number.
  if (menu == nullptr || index == 0) return menuItemNotFoundErr;
  UInt32 remaining = index;
  // The out values are written only on success, and either pointer may be null.
  return FindCommand(menu, commandID, remaining, outMenu, outIndex, 0) ? OSStatus(noErr) : OSStatus(menuItemNotFoundErr);
}
