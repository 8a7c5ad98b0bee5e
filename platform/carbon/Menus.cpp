#include "platform/carbon/Menus.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "platform/display/Display.h"

struct OpaqueMenuRef {
  struct Item {
    std::string text;  // UTF-8
    MenuCommand command = 0;
    UInt16 mark = noMark;
    Style style = normal;
    bool enabled = true;
    UInt16 key = 0;  // character, or hMenuCmd for a classic submenu
    bool virtualKey = false;
    UInt8 modifiers = kMenuNoModifiers;
    URefCon refCon = 0;
    MenuRef submenu = nullptr;  // a reference of its own
    std::string help;
    MenuItemAttributes attributes = 0;
  };
  ItemCount refs = 1;
  MenuID id = 0;
  std::string title;
  MenuAttributes attributes = 0;
  bool enabled = true;
  SInt16 fontID = 0, fontSize = 0;  // 0: the system font and size
  std::vector<Item> items;
};

namespace {

constexpr SInt16 kBarHeight = vxo::display::kMenuBarHeight;
constexpr SInt16 kFirstTitleLeft = 10;
constexpr SInt16 kTitlePadding = 9;      // each side of a title's text
constexpr SInt16 kItemHeight = 18;
constexpr SInt16 kSeparatorHeight = 8;
constexpr SInt16 kMarkColumn = 18;
constexpr SInt16 kMinimumMenuWidth = 100;
constexpr UInt32 kTrackSleepTicks = 1;

struct Open {
  MenuRef menu;
  Rect frame;
  MenuItemIndex hot;
};

struct BarState {
  MenuRef root = nullptr;                 // its items hold the title menus
  std::vector<MenuRef> hierarchical;      // submenus listed by InsertMenu(-1), one reference each
  MenuRef help = nullptr;                 // the system Help menu, one reference
  MenuID hilite = 0;
  std::vector<Open> open;                 // shown now: the title menu or popup, then its submenus
  bool drawing = false;
};

BarState& B() {
  static BarState* b = new BarState;
  return *b;
}

using Item = OpaqueMenuRef::Item;

bool ValidItem(MenuRef m, MenuItemIndex i) { return m != nullptr && i >= 1 && i <= m->items.size(); }
Item* ItemOf(MenuRef m, MenuItemIndex i) { return ValidItem(m, i) ? &m->items[i - 1] : nullptr; }

std::string FromPascal(ConstStr255Param s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : ""; }

void ToPascal(const std::string& text, Str255 out) {
  size_t n = std::min<size_t>(text.size(), 255);
  out[0] = UInt8(n);
  std::copy(text.begin(), text.begin() + long(n), out + 1);
}

OSStatus NoItem(MenuRef menu) { return menu ? OSStatus(menuItemNotFoundErr) : OSStatus(paramErr); }

bool IsSeparator(const Item& item) { return (item.attributes & kMenuItemAttrSeparator) != 0; }

MenuRef SubmenuOf(const Item& item) {
  if (item.submenu != nullptr) return item.submenu;
  if (item.key == hMenuCmd) return GetMenuHandle(MenuID(item.mark));
  return nullptr;
}

void Changed() { vxo::display::Invalidate(); }

void InstallDrawing();

// ---- classic item text with meta characters

Item ParseClassicItem(const std::string& source, bool literal) {
  Item item;
  if (literal) {
    item.text = source;
    item.attributes |= kMenuItemAttrIgnoreMeta;
    return item;
  }
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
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
        if (hasNext) ++i;  // icons are not drawn
        break;
      case '<':
        if (hasNext) {
          switch (source[++i]) {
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
  if (!item.text.empty() && item.text[0] == '-') {
    item.attributes |= kMenuItemAttrSeparator;
    item.enabled = false;
  }
  return item;
}

std::vector<Item> ParseClassicItems(const std::string& data) {
  std::vector<Item> out;
  size_t start = 0;
  for (size_t i = 0; i <= data.size(); ++i)
    if (i == data.size() || data[i] == ';' || data[i] == '\r') {
      out.push_back(ParseClassicItem(data.substr(start, i - start), false));
      start = i + 1;
    }
  return out;
}

void InsertItems(MenuRef menu, std::vector<Item> items, MenuItemIndex afterItem) {
  if (menu == nullptr) return;
  size_t at = std::min<size_t>(afterItem, menu->items.size());
  menu->items.insert(menu->items.begin() + long(at), items.begin(), items.end());
  Changed();
}

void ReleaseItemReferences(Item& item) {
  if (item.submenu != nullptr) ReleaseMenu(item.submenu);
  item.submenu = nullptr;
}

// ---- the bar

std::vector<MenuRef> BarMenus(bool visibleOnly) {
  std::vector<MenuRef> out;
  BarState& b = B();
  if (b.root != nullptr)
    for (const Item& i : b.root->items)
      if (i.submenu != nullptr && (!visibleOnly || (i.submenu->attributes & kMenuAttrHidden) == 0))
        out.push_back(i.submenu);
  return out;
}

MenuRef FindIn(MenuRef menu, MenuID id, int depth) {
  if (menu == nullptr || depth > 16) return nullptr;
  for (const Item& i : menu->items) {
    MenuRef sub = i.submenu;
    if (sub == nullptr) continue;
    if (sub->id == id) return sub;
    if (MenuRef deeper = FindIn(sub, id, depth + 1)) return deeper;
  }
  return nullptr;
}

// The bar menu that holds the menu (itself or through submenus), or null.
bool Holds(MenuRef top, MenuRef menu, int depth) {
  if (top == menu) return true;
  if (top == nullptr || depth > 16) return false;
  for (const Item& i : top->items)
    if (MenuRef sub = SubmenuOf(i); sub != nullptr && sub != top && Holds(sub, menu, depth + 1)) return true;
  return false;
}

MenuRef TopMenuOf(MenuRef menu) {
  for (MenuRef m : BarMenus(false))
    if (Holds(m, menu, 0)) return m;
  return nullptr;
}

void EnsureRoot() {
  BarState& b = B();
  if (b.root == nullptr) CreateNewMenu(0, 0, &b.root);
}

// ---- geometry

vxo::carbon::TextState MenuFont(Style face = normal) {
  vxo::carbon::TextState ts;
  ts.font = systemFont;
  ts.size = 12;
  ts.face = face;
  return ts;
}

SInt16 TextWidthOf(const std::string& text, Style face = normal) {
  return SInt16(vxo::carbon::MeasureUTF8(MenuFont(face), text.data(), text.size()));
}

struct Title {
  MenuRef menu;
  Rect bounds;
};

std::vector<Title> Titles() {
  std::vector<Title> out;
  SInt16 left = kFirstTitleLeft;
  for (MenuRef m : BarMenus(true)) {
    const SInt16 w = SInt16(TextWidthOf(m->title) + 2 * kTitlePadding);
    out.push_back({m, Rect{0, left, SInt16(kBarHeight - 1), SInt16(left + w)}});
    left = SInt16(left + w);
  }
  return out;
}

std::string KeyText(const Item& item) {
  if (item.key == 0 || item.key == hMenuCmd) return "";
  std::string s;
  if (item.modifiers & kMenuControlModifier) s += "\xE2\x8C\x83";
  if (item.modifiers & kMenuOptionModifier) s += "\xE2\x8C\xA5";
  if (item.modifiers & kMenuShiftModifier) s += "\xE2\x87\xA7";
  if (!(item.modifiers & kMenuNoCommandModifier)) s += "\xE2\x8C\x98";
  s += char(std::toupper(item.key & 0x7F));
  return s;
}

bool Hidden(const Item& item) { return (item.attributes & kMenuItemAttrHidden) != 0; }

SInt16 HeightOf(const Item& item) {
  return Hidden(item) ? 0 : IsSeparator(item) ? kSeparatorHeight : kItemHeight;
}

Rect FrameFor(MenuRef menu, SInt16 top, SInt16 left, SInt16 minimumWidth) {
  SInt16 width = std::max(kMinimumMenuWidth, minimumWidth);
  SInt16 height = 0;
  for (const Item& i : menu->items) {
    height = SInt16(height + HeightOf(i));
    if (IsSeparator(i) || Hidden(i)) continue;
    std::string key = KeyText(i);
    SInt16 w = SInt16(kMarkColumn + TextWidthOf(i.text, i.style) + 24 + (key.empty() ? 0 : TextWidthOf(key) + 12) +
                      (SubmenuOf(i) ? 14 : 0));
    width = std::max(width, w);
  }
  const SInt16 screen = SInt16(vxo::display::QueryScreenSize().width);
  if (left + width > screen) left = SInt16(std::max(0, screen - width));
  return Rect{top, left, SInt16(top + height + 8), SInt16(left + width)};
}

Rect ItemRect(const Open& o, MenuItemIndex index) {
  SInt16 top = SInt16(o.frame.top + 4);
  for (MenuItemIndex i = 1; i < index && i <= o.menu->items.size(); ++i) top = SInt16(top + HeightOf(o.menu->items[i - 1]));
  const SInt16 h = ValidItem(o.menu, index) ? HeightOf(o.menu->items[index - 1]) : 0;
  return Rect{top, o.frame.left, SInt16(top + h), o.frame.right};
}

MenuItemIndex ItemAt(const Open& o, Point p) {
  if (!PtInRect(p, &o.frame)) return 0;
  for (MenuItemIndex i = 1; i <= o.menu->items.size(); ++i) {
    Rect r = ItemRect(o, i);
    if (r.bottom > r.top && PtInRect(p, &r)) return i;
  }
  return 0;
}

bool Chooseable(MenuRef menu, MenuItemIndex index) {
  const Item* i = ItemOf(menu, index);
  if (i == nullptr || !menu->enabled || !i->enabled || IsSeparator(*i) || Hidden(*i)) return false;
  MenuRef top = TopMenuOf(menu);
  return top == nullptr || top->enabled;
}

// ---- drawing

void SetRGB(cairo_t* cr, UInt32 rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void FillR(cairo_t* cr, const Rect& r, UInt32 rgb) {
  SetRGB(cr, rgb);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
}

void Text(cairo_t* cr, const std::string& s, double x, double baseline, UInt32 rgb, Style face = normal) {
  if (s.empty()) return;
  cairo_set_scaled_font(cr, vxo::carbon::detail::ScaledFontOf(MenuFont(face)));
  SetRGB(cr, rgb);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, s.c_str());
}

std::string MarkText(UInt16 mark) {
  switch (mark) {
    case noMark: return "";
    case checkMark: return "\xE2\x9C\x93";
    case diamondMark: return "\xE2\x97\x86";
    default: return mark < 0x80 ? std::string(1, char(mark)) : "\xE2\x80\xA2";
  }
}

void DrawOpen(cairo_t* cr, const Open& o) {
  FillR(cr, Rect{SInt16(o.frame.top + 2), SInt16(o.frame.left + 2), SInt16(o.frame.bottom + 2),
                 SInt16(o.frame.right + 2)},
        0x3A4450);  // a flat shadow
  FillR(cr, o.frame, 0x9A9A9A);
  FillR(cr, Rect{SInt16(o.frame.top + 1), SInt16(o.frame.left + 1), SInt16(o.frame.bottom - 1),
                 SInt16(o.frame.right - 1)},
        0xFAFAFA);
  MenuRef top = TopMenuOf(o.menu);
  const bool menuOn = o.menu->enabled && (top == nullptr || top->enabled);
  for (MenuItemIndex i = 1; i <= o.menu->items.size(); ++i) {
    const Item& item = o.menu->items[i - 1];
    Rect r = ItemRect(o, i);
    if (r.bottom <= r.top) continue;
    if (IsSeparator(item)) {
      FillR(cr, Rect{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 1), SInt16((r.top + r.bottom) / 2 + 1),
                     SInt16(r.right - 1)},
            0xD0D0D0);
      continue;
    }
    const bool on = menuOn && item.enabled;
    const bool hot = i == o.hot && on;
    if (hot) FillR(cr, Rect{r.top, SInt16(r.left + 1), r.bottom, SInt16(r.right - 1)}, 0x3B6FD6);
    const UInt32 ink = hot ? 0xFFFFFF : on ? 0x141414 : 0xA0A0A0;
    const double baseline = r.top + 13;
    Text(cr, MarkText(item.mark), r.left + 5, baseline, ink);
    Text(cr, item.text, r.left + kMarkColumn, baseline, ink, item.style);
    std::string key = KeyText(item);
    if (!key.empty()) Text(cr, key, r.right - 10 - TextWidthOf(key), baseline, ink);
    if (SubmenuOf(item) != nullptr) Text(cr, "\xE2\x96\xB8", r.right - 14, baseline, ink);
  }
}

void DrawBar(UInt32* pixels, int width, int height, int stride) {
  cairo_surface_t* desk = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                              CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(desk);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  BarState& b = B();
  for (const Title& t : Titles()) {
    const bool hilited = b.hilite != 0 && t.menu->id == b.hilite;
    if (hilited) FillR(cr, t.bounds, 0x3B6FD6);
    Text(cr, t.menu->title, t.bounds.left + kTitlePadding, 15,
         hilited ? 0xFFFFFF : t.menu->enabled ? 0x141414 : 0xA0A0A0);
  }
  for (const Open& o : b.open) DrawOpen(cr, o);
  cairo_destroy(cr);
  cairo_surface_flush(desk);
  cairo_surface_destroy(desk);
}

void InstallDrawing() {
  BarState& b = B();
  if (b.drawing) return;
  b.drawing = true;
  vxo::display::SetMenuBarProc(DrawBar);
}

// ---- 'cmds' events

OSStatus SendCommandEvent(UInt32 kind, MenuRef menu, MenuItemIndex index) {
  const Item* item = ItemOf(menu, index);
  if (item == nullptr) return eventNotHandledErr;
  HICommand c{};
  c.attributes = kHICommandFromMenu;
  c.commandID = item->command;
  c.menu.menuRef = menu;
  c.menu.menuItemIndex = index;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassCommand, kind, 0, kEventAttributeNone, &e) != noErr) return eventNotHandledErr;
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof c, &c);
  OSStatus status = SendEventToEventTarget(e, GetApplicationEventTarget());
  ReleaseEvent(e);
  return status;
}

// The process event first; the selection when no handler took it.
long Deliver(MenuRef menu, MenuItemIndex index) {
  if (SendCommandEvent(kEventCommandProcess, menu, index) == noErr) {
    HiliteMenu(0);
    return 0;
  }
  return (long(UInt16(menu->id)) << 16) | index;
}

// ---- tracking

void OpenMenu(MenuRef menu, SInt16 top, SInt16 left, SInt16 minimumWidth) {
  vxo::menus::UpdateCommandStatus(menu);
  B().open.push_back(Open{menu, FrameFor(menu, top, left, minimumWidth), 0});
  Changed();
}

void OpenTitle(const Title& t) {
  B().open.clear();
  B().hilite = t.menu->id;
  OpenMenu(t.menu, kBarHeight, t.bounds.left, 0);
}

int TitleAt(const std::vector<Title>& titles, Point p) {
  for (size_t i = 0; i < titles.size(); ++i)
    if (PtInRect(p, &titles[i].bounds)) return int(i);
  return -1;
}

// Moves the highlight and the submenus after the mouse.
void Follow(Point p, bool withBar) {
  BarState& b = B();
  if (withBar && p.v >= 0 && p.v < kBarHeight) {
    std::vector<Title> titles = Titles();
    int t = TitleAt(titles, p);
    if (t >= 0 && (b.open.empty() || b.open.front().menu != titles[size_t(t)].menu)) OpenTitle(titles[size_t(t)]);
    if (!b.open.empty() && b.open.back().hot != 0) {
      b.open.back().hot = 0;
      Changed();
    }
    return;
  }
  for (size_t depth = b.open.size(); depth-- > 0;) {
    Open& o = b.open[depth];
    if (!PtInRect(p, &o.frame)) continue;
    MenuItemIndex hot = ItemAt(o, p);
    if (b.open.size() > depth + 1 && hot == o.hot) return;  // still on the submenu's parent
    b.open.resize(depth + 1);
    if (hot != o.hot) {
      o.hot = hot;
      Changed();
    }
    if (hot != 0 && Chooseable(o.menu, hot)) {
      if (MenuRef sub = SubmenuOf(o.menu->items[hot - 1]); sub != nullptr && sub != o.menu) {
        Rect r = ItemRect(o, hot);
        const Rect frame = o.frame;  // OpenMenu may move the vector
        OpenMenu(sub, SInt16(r.top - 4), SInt16(frame.right - 2), 0);
      }
    }
    return;
  }
  if (!b.open.empty() && b.open.back().hot != 0 && b.open.size() == 1) {
    b.open.back().hot = 0;
    Changed();
  }
}

// The item under the mouse at release: (menu, item) when it can be chosen.
bool ChoiceAt(Point p, MenuRef* menu, MenuItemIndex* index) {
  BarState& b = B();
  for (size_t depth = b.open.size(); depth-- > 0;) {
    const Open& o = b.open[depth];
    if (!PtInRect(p, &o.frame)) continue;
    MenuItemIndex i = ItemAt(o, p);
    if (i == 0 || !Chooseable(o.menu, i) || SubmenuOf(o.menu->items[i - 1]) != nullptr) return false;
    *menu = o.menu;
    *index = i;
    return true;
  }
  return false;
}

bool OverOpen(Point p, bool withBar) {
  if (withBar && p.v >= 0 && p.v < kBarHeight && TitleAt(Titles(), p) >= 0) return true;
  for (const Open& o : B().open)
    if (PtInRect(p, &o.frame)) return true;
  return false;
}

// Tracks until the button is released over a choice, or, when the first
// release was over the title or the item it opened on (a click rather than
// a drag), until a later click chooses or dismisses. Escape dismisses.
bool Track(Point start, bool withBar, MenuRef* menu, MenuItemIndex* index) {
  const bool pressed = Button();
  bool sticky = false;
  Point p = start;
  Follow(p, withBar);
  for (;;) {
    EventRecord e;
    bool released = false;
    if (WaitNextEvent(EventMask(mUpMask | mDownMask | keyDownMask), &e, kTrackSleepTicks, nullptr)) {
      p = e.where;
      if (e.what == keyDown) {
        if ((e.message & charCodeMask) == 0x1B) return false;
        continue;
      }
      if (e.what == mouseDown) {
        if (!OverOpen(p, withBar)) return false;
        sticky = false;
        Follow(p, withBar);
        continue;
      }
      released = true;
    } else {
      GetGlobalMouse(&p);
      released = !sticky && !Button();
    }
    Follow(p, withBar);
    if (!released) continue;
    if (ChoiceAt(p, menu, index)) return true;
    const bool nearStart = std::abs(p.h - start.h) <= 3 && std::abs(p.v - start.v) <= 3;
    if (pressed && !sticky && (nearStart || (withBar && p.v >= 0 && p.v < kBarHeight))) {
      sticky = true;  // a click: the menu stays open for the next one
      continue;
    }
    return false;
  }
}

void CloseAll() {
  B().open.clear();
  Changed();
}

}  // namespace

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

MenuRef GetMenu(SInt16 resourceID) {
  Handle h = GetResource('MENU', resourceID);
  if (h == nullptr || *h == nullptr) return nullptr;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  const size_t size = size_t(GetHandleSize(h));
  // id, width, height, procedure, filler (16 bits each), enable flags (32), title.
  constexpr size_t kHeader = 14;
  if (size < kHeader + 1) return nullptr;
  auto be16 = [&](size_t at) { return SInt16(UInt16(p[at] << 8 | p[at + 1])); };
  const UInt32 enableFlags = UInt32(p[10]) << 24 | UInt32(p[11]) << 16 | UInt32(p[12]) << 8 | p[13];
  size_t at = kHeader;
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
  menu->enabled = (enableFlags & 1) != 0;
  for (;;) {
    std::string text;
    if (!pstring(text)) break;  // the end marker is missing: keep what was read
    if (text.empty()) break;
    if (size - at < 4) break;
    Item item = ParseClassicItem(text, false);
    item.key = p[at + 1];
    item.mark = p[at + 2];
    item.style = p[at + 3];
    at += 4;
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

OSStatus ReleaseMenu(MenuRef menu) {
  if (menu == nullptr) return paramErr;
  if (--menu->refs > 0) return noErr;
  for (Item& i : menu->items) ReleaseItemReferences(i);
  BarState& b = B();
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
  if (menu) InsertItems(menu, ParseClassicItems(FromPascal(data)), MenuItemIndex(menu->items.size()));
}

void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem) {
  InsertItems(menu, ParseClassicItems(FromPascal(itemString)), afterItem);
}

namespace {
Item LiteralItem(CFStringRef text, MenuItemAttributes attributes, MenuCommand commandID) {
  Item item;
  item.text = vxo::cf::UTF8Of(text);
  item.attributes = attributes | kMenuItemAttrIgnoreMeta;
  item.command = commandID;
  item.enabled = (attributes & kMenuItemAttrDisabled) == 0 && (attributes & kMenuItemAttrSeparator) == 0;
  return item;
}
}  // namespace

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem) {
  if (menu == nullptr) return paramErr;
  InsertItems(menu, {LiteralItem(text, attributes, commandID)}, MenuItemIndex(menu->items.size()));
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

OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount numItems) {
  if (menu == nullptr) return paramErr;
  if (!ValidItem(menu, firstItem)) return menuItemNotFoundErr;
  const size_t first = firstItem - 1;
  const size_t end = std::min(menu->items.size(), first + numItems);
  for (size_t i = first; i < end; ++i) ReleaseItemReferences(menu->items[i]);
  menu->items.erase(menu->items.begin() + long(first), menu->items.begin() + long(end));
  for (Open& o : B().open)
    if (o.menu == menu) o.hot = 0;
  Changed();
  return noErr;
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text) {
  if (Item* i = ItemOf(menu, item)) {
    i->text = FromPascal(text);
    Changed();
  }
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text) {
  const Item* i = ItemOf(menu, item);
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
    i->mark = UInt16(markChar);
    Changed();
  }
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar) {
  const Item* i = ItemOf(menu, item);
  if (markChar) *markChar = i ? CharParameter(i->mark) : 0;
}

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

Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
  if (menu == nullptr) return false;
  if (item == 0) return menu->enabled;
  const Item* i = ItemOf(menu, item);
  return i != nullptr && i->enabled;
}

namespace {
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

Boolean IsMenuCommandEnabled(MenuRef menu, MenuCommand commandID) {
  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  return GetIndMenuItemWithCommandID(menu, commandID, 1, &m, &i) == noErr && IsMenuItemEnabled(m, i);
}

void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar) {
  if (Item* i = ItemOf(menu, item)) {
    i->key = UInt16(UInt8(cmdChar));
    i->virtualKey = false;
    Changed();
  }
}

void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar) {
  const Item* i = ItemOf(menu, item);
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
  if (submenu == menu) return paramErr;
  if (submenu) RetainMenu(submenu);
  ReleaseItemReferences(*i);
  i->submenu = submenu;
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
  i->help.clear();
  if (content && content->content[0].contentType == kHMCFStringContent)
    i->help = vxo::cf::UTF8Of(content->content[0].tagCFString);
  return noErr;
}

namespace {
bool FindCommand(MenuRef menu, MenuCommand command, UInt32& remaining, MenuRef* outMenu, MenuItemIndex* outIndex,
                 int depth) {
  if (menu == nullptr || depth > 16) return false;
  for (MenuItemIndex i = 1; i <= menu->items.size(); ++i) {
    const Item& item = menu->items[i - 1];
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
  if (menu == nullptr || index == 0) return menuItemNotFoundErr;
  UInt32 remaining = index;
  return FindCommand(menu, commandID, remaining, outMenu, outIndex, 0) ? OSStatus(noErr) : OSStatus(menuItemNotFoundErr);
}

// ---- the bar

OSStatus SetRootMenu(MenuRef menu) {
  if (menu == nullptr) return paramErr;
  BarState& b = B();
  RetainMenu(menu);
  if (b.root != nullptr) ReleaseMenu(b.root);
  b.root = menu;
  b.open.clear();
  InstallDrawing();
  Changed();
  return noErr;
}

MenuRef AcquireRootMenu() {
  MenuRef root = B().root;
  if (root) RetainMenu(root);
  return root;
}

void InsertMenu(MenuRef menu, MenuID beforeID) {
  if (menu == nullptr) return;
  BarState& b = B();
  if (beforeID == kInsertHierarchicalMenu) {
    if (std::find(b.hierarchical.begin(), b.hierarchical.end(), menu) != b.hierarchical.end()) return;
    RetainMenu(menu);
    b.hierarchical.push_back(menu);
    return;
  }
  EnsureRoot();
  for (const Item& i : b.root->items)
    if (i.submenu == menu) return;
  size_t at = b.root->items.size();
  for (size_t i = 0; i < b.root->items.size(); ++i)
    if (beforeID != 0 && b.root->items[i].submenu && b.root->items[i].submenu->id == beforeID) at = i;
  // The Help menu stays last.
  if (at == b.root->items.size() && at > 0 && b.help != nullptr && b.root->items.back().submenu == b.help) --at;
  Item title;
  title.text = menu->title;
  title.attributes = kMenuItemAttrIgnoreMeta;
  RetainMenu(menu);
  title.submenu = menu;
  b.root->items.insert(b.root->items.begin() + long(at), std::move(title));
  InstallDrawing();
  Changed();
}

void DeleteMenu(MenuID menuID) {
  BarState& b = B();
  if (b.root != nullptr)
    for (size_t i = 0; i < b.root->items.size(); ++i)
      if (b.root->items[i].submenu && b.root->items[i].submenu->id == menuID) {
        MenuRef m = b.root->items[i].submenu;
        b.root->items.erase(b.root->items.begin() + long(i));
        if (b.hilite == menuID) b.hilite = 0;
        b.open.clear();
        ReleaseMenu(m);
        Changed();
        return;
      }
  for (size_t i = 0; i < b.hierarchical.size(); ++i)
    if (b.hierarchical[i]->id == menuID) {
      MenuRef m = b.hierarchical[i];
      b.hierarchical.erase(b.hierarchical.begin() + long(i));
      ReleaseMenu(m);
      return;
    }
}

void ClearMenuBar() {
  BarState& b = B();
  b.open.clear();
  b.hilite = 0;
  if (b.root != nullptr) {
    for (Item& i : b.root->items) ReleaseItemReferences(i);
    b.root->items.clear();
  }
  Changed();
}

MenuRef GetMenuHandle(MenuID menuID) {
  BarState& b = B();
  for (MenuRef m : BarMenus(false))
    if (m->id == menuID) return m;
  for (MenuRef m : b.hierarchical)
    if (m->id == menuID) return m;
  if (MenuRef m = FindIn(b.root, menuID, 0)) return m;
  for (MenuRef m : b.hierarchical)
    if (MenuRef deeper = FindIn(m, menuID, 0)) return deeper;
  return nullptr;
}

void DrawMenuBar() {
  InstallDrawing();
  Changed();
}

void InvalMenuBar() { Changed(); }

void HiliteMenu(MenuID menuID) {
  if (B().hilite == menuID) return;
  B().hilite = menuID;
  Changed();
}

OSStatus HMGetHelpMenu(MenuRef* outHelpMenu, MenuItemIndex* outFirstCustomItemIndex) {
  BarState& b = B();
  if (b.help == nullptr)
    for (MenuRef m : BarMenus(false))
      if (m->title == "Help") {  // the bar's own Help menu serves as the system's
        RetainMenu(m);
        b.help = m;
        break;
      }
  if (b.help == nullptr) {
    CreateNewMenu(kHMHelpMenuID, 0, &b.help);
    b.help->title = "Help";
  }
  EnsureRoot();
  bool inBar = false;
  for (const Item& i : b.root->items) inBar = inBar || i.submenu == b.help;
  if (!inBar) InsertMenu(b.help, 0);
  if (outHelpMenu) *outHelpMenu = b.help;
  if (outFirstCustomItemIndex) *outFirstCustomItemIndex = MenuItemIndex(b.help->items.size() + 1);
  return noErr;
}

long MenuSelect(Point startPt) {
  std::vector<Title> titles = Titles();
  const int t = TitleAt(titles, startPt);
  if (t < 0) return 0;
  OpenTitle(titles[size_t(t)]);
  MenuRef menu = nullptr;
  MenuItemIndex index = 0;
  const bool chosen = Track(startPt, true, &menu, &index);
  CloseAll();
  if (!chosen) {
    HiliteMenu(0);
    return 0;
  }
  MenuRef top = TopMenuOf(menu);
  HiliteMenu(top ? top->id : menu->id);
  return Deliver(menu, index);
}

namespace {
bool FindKey(MenuRef menu, UInt8 key, UInt8 modifiers, MenuRef* outMenu, MenuItemIndex* outIndex, int depth) {
  if (menu == nullptr || depth > 16) return false;
  for (MenuItemIndex i = 1; i <= menu->items.size(); ++i) {
    const Item& item = menu->items[i - 1];
    if (!item.virtualKey && item.key != 0 && item.key != hMenuCmd &&
        std::toupper(item.key & 0xFF) == std::toupper(key) && item.modifiers == modifiers) {
      *outMenu = menu;
      *outIndex = i;
      return true;
    }
    MenuRef sub = SubmenuOf(item);
    if (sub != nullptr && sub != menu && FindKey(sub, key, modifiers, outMenu, outIndex, depth + 1)) return true;
  }
  return false;
}
}  // namespace

UInt32 MenuEvent(const EventRecord* event) {
  if (event == nullptr) return 0;
  const EventModifiers m = event->modifiers;
  if ((m & (cmdKey | controlKey)) == 0) return 0;
  UInt8 modifiers = kMenuNoModifiers;
  if (m & shiftKey) modifiers |= kMenuShiftModifier;
  if (m & optionKey) modifiers |= kMenuOptionModifier;
  if (m & controlKey) modifiers |= kMenuControlModifier;
  if (!(m & cmdKey)) modifiers |= kMenuNoCommandModifier;
  const UInt8 key = UInt8(event->message & charCodeMask);
  if (key == 0) return 0;
  for (MenuRef top : BarMenus(true)) {
    MenuRef menu = nullptr;
    MenuItemIndex index = 0;
    if (!FindKey(top, key, modifiers, &menu, &index, 0)) continue;
    if (menu->items[index - 1].command != 0) SendCommandEvent(kEventCommandUpdateStatus, menu, index);
    if (!Chooseable(menu, index)) return 0;
    HiliteMenu(top->id);
    return UInt32(Deliver(menu, index));
  }
  return 0;
}

OSStatus SetMenuFont(MenuRef menu, SInt16 fontID, UInt16 fontSize) {
  if (menu == nullptr) return paramErr;
  menu->fontID = fontID;
  menu->fontSize = SInt16(fontSize);
  return noErr;
}

OSStatus GetMenuFont(MenuRef menu, SInt16* fontID, UInt16* fontSize) {
  if (menu == nullptr) return paramErr;
  if (fontID) *fontID = menu->fontID;
  if (fontSize) *fontSize = UInt16(menu->fontSize);
  return noErr;
}

long PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem) {
  if (menu == nullptr) return 0;
  B().open.clear();
  Rect frame = FrameFor(menu, 0, left, 0);
  Open probe{menu, frame, 0};
  const SInt16 offset = SInt16(ItemRect(probe, MenuItemIndex(std::max<short>(1, popUpItem))).top - frame.top);
  SInt16 frameTop = SInt16(std::max<int>(kBarHeight, top - offset));
  vxo::menus::UpdateCommandStatus(menu);
  B().open.push_back(Open{menu, FrameFor(menu, frameTop, left, 0), 0});
  Changed();
  Point start;
  GetGlobalMouse(&start);
  MenuRef chosenMenu = nullptr;
  MenuItemIndex index = 0;
  const bool chosen = Track(start, false, &chosenMenu, &index);
  CloseAll();
  return chosen ? (long(UInt16(chosenMenu->id)) << 16) | index : 0;
}

namespace vxo::menus {

bool TitleBounds(MenuID menuID, Rect* bounds) {
  for (const Title& t : Titles())
    if (t.menu->id == menuID) {
      if (bounds) *bounds = t.bounds;
      return true;
    }
  return false;
}

bool ItemBounds(MenuRef menu, MenuItemIndex item, Rect* bounds) {
  if (!ValidItem(menu, item)) return false;
  for (const Open& o : B().open)
    if (o.menu == menu) {
      if (bounds) *bounds = ItemRect(o, item);
      return true;
    }
  for (const Title& t : Titles())
    if (t.menu == menu) {
      Open o{menu, FrameFor(menu, kBarHeight, t.bounds.left, 0), 0};
      if (bounds) *bounds = ItemRect(o, item);
      return true;
    }
  return false;
}

MenuID HilitedMenu() { return B().hilite; }

MenuRef ShownMenu() { return B().open.empty() ? nullptr : B().open.back().menu; }

void UpdateCommandStatus(MenuRef menu) {
  if (menu == nullptr) return;
  // By index: a handler may change the menu while it runs.
  for (MenuItemIndex i = 1; i <= menu->items.size(); ++i)
    if (menu->items[i - 1].command != 0) SendCommandEvent(kEventCommandUpdateStatus, menu, i);
}

long ChooseItem(MenuID menuID, MenuItemIndex item) {
  MenuRef menu = GetMenuHandle(menuID);
  if (menu == nullptr) return 0;
  UpdateCommandStatus(menu);
  if (!Chooseable(menu, item)) return 0;
  MenuRef top = TopMenuOf(menu);
  HiliteMenu(top ? top->id : menuID);
  return Deliver(menu, item);
}

long ChooseCommand(MenuCommand commandID) {
  MenuRef menu = nullptr;
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(nullptr, commandID, 1, &menu, &item) != noErr) return 0;
  return ChooseItem(menu->id, item);
}

std::string HelpTagOf(MenuRef menu, MenuItemIndex item) {
  const Item* i = ItemOf(menu, item);
  return i ? i->help : std::string();
}

void Reset() {
  BarState& b = B();
  b.open.clear();
  b.hilite = 0;
  if (b.root) ReleaseMenu(b.root);
  b.root = nullptr;
  for (MenuRef m : b.hierarchical) ReleaseMenu(m);
  b.hierarchical.clear();
  if (b.help) ReleaseMenu(b.help);
  b.help = nullptr;
  Changed();
}

}  // namespace vxo::menus
