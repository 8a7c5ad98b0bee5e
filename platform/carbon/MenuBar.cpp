// The Menu Manager's menu bar: its titles and open menus laid out, drawn
// over the desktop and tracked with the mouse, the commands they send, the
// bar's calls and the hooks the tests drive it by.
#include "platform/carbon/Menus.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacHelp.h"
#include "platform/carbon/MenusInternal.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Clock.h"
#include "platform/core/Memory.h"
#include "platform/display/Display.h"

namespace vxo::carbon::menus {

// The height comes from the display layer, so title bounds, menu frames and mouse tests here agree
// with the bar the display reserves.
constexpr SInt16 kBarHeight = vxo::display::kMenuBarHeight;
constexpr SInt16 kFirstTitleLeft = 10;
constexpr SInt16 kTitlePadding = 9;      // each side of a title's text
constexpr SInt16 kItemHeight = 18;
constexpr SInt16 kSeparatorHeight = 8;
// Item text starts this far from the frame's left edge; the mark is drawn inside the column, 5
// pixels in.
constexpr SInt16 kMarkColumn = 18;
constexpr SInt16 kMinimumMenuWidth = 100;
// Waiting at most a tick or so per turn lets Track go on scrolling and timing the help tag while
// the mouse rests and no events arrive.
constexpr UInt32 kTrackSleepTicks = 1;
// The rows at the screen's edges that scroll a tall menu, and its step.
constexpr SInt16 kScrollZone = 6, kScrollStep = 6;

bool IsSeparator(const Item& item) { return (item.attributes & kMenuItemAttrSeparator) != 0; }

// ---- the bar

std::vector<MenuRef> BarMenus(bool visibleOnly) {
  // The bar is itself a menu: its root's items carry the pulled-down menus as submenus. Layout and
  // command keys ask for the visible ones, while lookups pass false so that a hidden menu is still
  // found. Without a root the list is empty.
  std::vector<MenuRef> out;
  BarState& b = B();
  if (b.root != nullptr)
    for (const Item& i : b.root->items)
      if (i.submenu != nullptr && (!visibleOnly || (i.submenu->attributes & kMenuAttrHidden) == 0))
        out.push_back(i.submenu);
  return out;
}

// Searches depth first, testing each submenu's own id before going into it. The depth limit ends
// the walk when menus contain each other in a loop.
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
  // A menu counts as holding itself. The walk below skips a menu that names itself as its submenu,
  // and the depth limit ends longer loops.
  if (top == menu) return true;
  if (top == nullptr || depth > 16) return false;
  for (const Item& i : top->items)
    if (MenuRef sub = SubmenuOf(i); sub != nullptr && sub != top && Holds(sub, menu, depth + 1)) return true;
  return false;
}

// Hidden bar menus count too. Null means that no bar menu holds this one, as with a popup that was
// not put in the bar; callers then have no title to consult.
MenuRef TopMenuOf(MenuRef menu) {
  for (MenuRef m : BarMenus(false))
    if (Holds(m, menu, 0)) return m;
  return nullptr;
}

// The root is made on first need, so a program can insert menus without calling SetRootMenu. The
// reference stays in the bar state until SetRootMenu replaces it or Reset releases it.
void EnsureRoot() {
  BarState& b = B();
  if (b.root == nullptr) CreateNewMenu(0, 0, &b.root);
}

// ---- geometry

vxo::carbon::TextState MenuFont(Style face = normal) {
  // Measuring and drawing both take their font from here, which keeps text inside the widths the
  // layout computed.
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

// Laid out afresh on each call, so a changed title or screen size needs no cache update. A 30
// pixel text takes 30 + 2 * 9 = 48 pixels: as first title it spans 10 to 58, and the next starts
// at 58.
std::vector<Title> Titles() {
  std::vector<Title> out;
  SInt16 left = kFirstTitleLeft;
  for (MenuRef m : BarMenus(true)) {
    const SInt16 w = SInt16(TextWidthOf(m->title) + 2 * kTitlePadding);
    out.push_back({m, Rect{0, left, SInt16(kBarHeight - 1), SInt16(left + w)}});
    left = SInt16(left + w);
  }
  // Status menus run leftwards from the right edge, so the first one added is the rightmost. On a
  // 1024 wide screen a 48 pixel title spans 966 to 1014.
  SInt16 right = SInt16(vxo::display::QueryScreenSize().width - kFirstTitleLeft);
  for (MenuRef m : B().status) {
    const SInt16 w = SInt16(TextWidthOf(m->title) + 2 * kTitlePadding);
    out.push_back({m, Rect{0, SInt16(right - w), SInt16(kBarHeight - 1), right}});
    right = SInt16(right - w);
  }
  return out;
}

// The command sign is the default and a modifier bit removes it, unlike the other three, which are
// added by theirs. Key 'n' with the shift bit gives the shift sign, the command sign and N. An
// item whose key is hMenuCmd has a submenu instead of a shortcut.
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

// A hidden item keeps its index but takes no height, so its rectangle is empty and both ItemAt and
// DrawOpen pass over it.
SInt16 HeightOf(const Item& item) {
  return Hidden(item) ? 0 : IsSeparator(item) ? kSeparatorHeight : kItemHeight;
}

// Computes the outer frame from the items as they are now, so command status must be updated
// before the call. Three plain items and a separator give 3 * 18 + 8 = 62, plus 8 for the padding:
// 70 pixels high.
Rect FrameFor(MenuRef menu, SInt16 top, SInt16 left, SInt16 minimumWidth) {
  SInt16 width = std::max(kMinimumMenuWidth, minimumWidth);
  SInt16 height = 0;
  for (const Item& i : menu->items) {
    height = SInt16(height + HeightOf(i));
    if (IsSeparator(i) || Hidden(i)) continue;
    std::string key = KeyText(i);
    // Text 60 wide with a 20 wide shortcut needs 18 + 60 + 24 + 20 + 12 = 134 pixels. An item with
    // a submenu gets 14 more for its arrow.
    SInt16 w = SInt16(kMarkColumn + TextWidthOf(i.text, i.style) + 24 + (key.empty() ? 0 : TextWidthOf(key) + 12) +
                      (SubmenuOf(i) ? 14 : 0));
    width = std::max(width, w);
  }
  const vxo::display::ScreenSize screen = vxo::display::QueryScreenSize();
  // A menu that would cross the right edge moves left until it fits; one wider than the screen
  // starts at 0.
  if (left + width > screen.width) left = SInt16(std::max(0, screen.width - width));
  // A long menu opened low (a popup's last items, a bottom row's submenu)
  // moves up so that its last items can still be reached, not below the bar.
  if (top + height + 8 > screen.height) top = SInt16(std::max<int>(kBarHeight, screen.height - height - 8));
  // The extra 8 are 4 blank rows above the first item and 4 below the last; ItemRect counts on the
  // upper 4. A menu too tall for the screen keeps its full height here, and Scroll brings the rest
  // into view.
  return Rect{top, left, SInt16(top + height + 8), SInt16(left + width)};
}

// Item numbers start at 1. With the frame's top at 22 and a plain item and a separator first, item
// 3 starts at 22 + 4 + 18 + 8 = 52. An index that is not valid gives a rectangle of no height.
Rect ItemRect(const Open& o, MenuItemIndex index) {
  SInt16 top = SInt16(o.frame.top + 4);
  for (MenuItemIndex i = 1; i < index && i <= o.menu->items.size(); ++i) top = SInt16(top + HeightOf(o.menu->items[i - 1]));
  const SInt16 h = ValidItem(o.menu, index) ? HeightOf(o.menu->items[index - 1]) : 0;
  return Rect{top, o.frame.left, SInt16(top + h), o.frame.right};
}

// 0 means no item, as over the padding rows. Separators and disabled items are still reported, so
// callers must ask Chooseable before acting.
MenuItemIndex ItemAt(const Open& o, Point p) {
  if (!PtInRect(p, &o.frame)) return 0;
  for (MenuItemIndex i = 1; i <= o.menu->items.size(); ++i) {
    Rect r = ItemRect(o, i);
    if (r.bottom > r.top && PtInRect(p, &r)) return i;
  }
  return 0;
}

// A disabled bar menu also disables everything in its submenus, which is why the top menu is
// looked up. A menu outside the bar depends on its own state alone.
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

// The y given is the text's baseline, not its top.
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
    // Cairo takes UTF-8, where a lone byte of 0x80 or above is not valid text, so such marks are
    // all shown by one substitute sign.
    default: return mark < 0x80 ? std::string(1, char(mark)) : "\xE2\x80\xA2";
  }
}

void DrawOpen(cairo_t* cr, const Open& o) {
  // Painted back to front: the shadow offset by 2 pixels, the frame in the border colour, then the
  // inside one pixel smaller, which leaves the border showing.
  FillR(cr, Rect{SInt16(o.frame.top + 2), SInt16(o.frame.left + 2), SInt16(o.frame.bottom + 2),
                 SInt16(o.frame.right + 2)},
        0x3A4450);  // a flat shadow
  FillR(cr, o.frame, 0x9A9A9A);
  FillR(cr, Rect{SInt16(o.frame.top + 1), SInt16(o.frame.left + 1), SInt16(o.frame.bottom - 1),
                 SInt16(o.frame.right - 1)},
        0xFAFAFA);
  MenuRef top = TopMenuOf(o.menu);
  // The same rule as in Chooseable, worked out once for the whole menu, so that what looks grey is
  // also what cannot be chosen.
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
    // The mouse may rest on a disabled item and set it hot; it is still drawn without the
    // highlight.
    const bool hot = i == o.hot && on;
    if (hot) FillR(cr, Rect{r.top, SInt16(r.left + 1), r.bottom, SInt16(r.right - 1)}, 0x3B6FD6);
    const UInt32 ink = hot ? 0xFFFFFF : on ? 0x141414 : 0xA0A0A0;
    const double baseline = r.top + 13;
    // A classic submenu item's mark is its submenu's id, not a mark to show.
    if (item.key != hMenuCmd) Text(cr, MarkText(item.mark), r.left + 5, baseline, ink);
    Text(cr, item.text, r.left + kMarkColumn, baseline, ink, item.style);
    std::string key = KeyText(item);
    // Right-aligned: the shortcut's measured width is taken off so that it ends 10 pixels before
    // the item's right edge.
    if (!key.empty()) Text(cr, key, r.right - 10 - TextWidthOf(key), baseline, ink);
    if (SubmenuOf(item) != nullptr) Text(cr, "\xE2\x96\xB8", r.right - 14, baseline, ink);
  }
}

void DrawBar(UInt32* pixels, int width, int height, int stride) {
  // Cairo draws straight into the caller's pixels without a copy, and the clip keeps it within the
  // area being composed.
  cairo_surface_t* desk = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                              CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(desk);
  vxo::display::ClipToComposeArea(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  BarState& b = B();
  for (const Title& t : Titles()) {
    // A highlight of 0 means none, so a menu whose id is 0 is not shown highlighted.
    const bool hilited = b.hilite != 0 && t.menu->id == b.hilite;
    if (hilited) FillR(cr, t.bounds, 0x3B6FD6);
    Text(cr, t.menu->title, t.bounds.left + kTitlePadding, 15,
         hilited ? 0xFFFFFF : t.menu->enabled ? 0x141414 : 0xA0A0A0);
  }
  // Menus are kept in the order they opened, so a submenu covers its parent. The help tag comes
  // last, over them all.
  for (const Open& o : b.open) DrawOpen(cr, o);
  vxo::carbon::help::DrawTag(cr);
  cairo_destroy(cr);
  // The flush makes sure that cairo's pending drawing has reached the pixels before the caller
  // goes on to use them.
  cairo_surface_flush(desk);
  cairo_surface_destroy(desk);
}

void InstallDrawing() {
  BarState& b = B();
  // Every call that puts something in the bar may come here; the flag makes the registration
  // happen once.
  if (b.drawing) return;
  b.drawing = true;
  vxo::display::SetMenuBarProc(DrawBar);
}

// ---- 'cmds' events

OSStatus SendCommandEvent(UInt32 kind, MenuRef menu, MenuItemIndex index) {
  // An invalid item or a failed event creation is reported as not handled, so callers go on as if
  // no handler had taken it. The command is copied into the event before sending, and the item is
  // not touched afterwards, since a handler may change the menu.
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
  // Menu 129, item 3 gives 129 * 65536 + 3 = 8454147. The cast to 16 bits keeps a negative id from
  // spreading its sign over the upper bits. The title stays highlighted here; the program clears
  // it with HiliteMenu(0).
  return (long(UInt16(menu->id)) << 16) | index;
}

// ---- tracking

void OpenMenu(MenuRef menu, SInt16 top, SInt16 left, SInt16 minimumWidth) {
  // Status handlers run first because they can change the items' text or visibility, and FrameFor
  // has to measure the result. Adding to the vector may move it, so references into the open menus
  // do not outlive this call.
  vxo::menus::UpdateCommandStatus(menu);
  B().open.push_back(Open{menu, FrameFor(menu, top, left, minimumWidth), 0});
  Changed();
}

// Leaves exactly one menu open, hanging from its title, whatever was open before.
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

// A menu taller than the screen scrolls while the mouse rests on its
// first or last rows on the screen, a few pixels a step, until its end
// shows; its submenus close. True when one moved.
bool Scroll(Point p) {
  BarState& b = B();
  const SInt16 foot = SInt16(vxo::display::QueryScreenSize().height);
  // The deepest menu comes first; one that needs no scrolling lets its parent have a turn.
  for (size_t depth = b.open.size(); depth-- > 0;) {
    Open& o = b.open[depth];
    if (p.h < o.frame.left || p.h >= o.frame.right) continue;
    SInt16 by = 0;
    // On a 768 high screen the lower zone is rows 762 to 767. With the frame's bottom at 772 the
    // step is min(6, 4), so the menu moves up 4 and ends exactly at the screen's edge.
    if (p.v >= foot - kScrollZone && p.v < foot && o.frame.bottom > foot)
      by = SInt16(-std::min<int>(kScrollStep, o.frame.bottom - foot));
    else if (p.v >= kBarHeight && p.v < kBarHeight + kScrollZone && o.frame.top < kBarHeight)
      by = SInt16(std::min<int>(kScrollStep, kBarHeight - o.frame.top));
    if (by == 0) continue;
    OffsetRect(&o.frame, 0, by);
    o.hot = 0;
    // Submenus were placed beside rows that have now moved, so they close. Shrinking the vector
    // does not move it, and the reference stays good.
    b.open.resize(depth + 1);
    Changed();
    return true;
  }
  return false;
}

// Moves the highlight and the submenus after the mouse.
void Follow(Point p, bool withBar) {
  BarState& b = B();
  if (withBar && p.v >= 0 && p.v < kBarHeight) {
    std::vector<Title> titles = Titles();
    int t = TitleAt(titles, p);
    // Compared with the first open menu, so that resting on the open title does not reopen it and
    // lose its submenus.
    if (t >= 0 && (b.open.empty() || b.open.front().menu != titles[size_t(t)].menu)) OpenTitle(titles[size_t(t)]);
    if (!b.open.empty() && b.open.back().hot != 0) {
      b.open.back().hot = 0;
      Changed();
    }
    return;
  }
  // A step of scrolling ends this round; the item now under the mouse is picked on a later one.
  if (Scroll(p)) return;
  // From the deepest menu back, because a submenu overlaps its parent and the front one must win.
  for (size_t depth = b.open.size(); depth-- > 0;) {
    Open& o = b.open[depth];
    if (!PtInRect(p, &o.frame)) continue;
    MenuItemIndex hot = ItemAt(o, p);
    if (b.open.size() > depth + 1 && hot == o.hot) return;  // still on the submenu's parent
    // The mouse went to another item of this menu, or this was the deepest already; anything
    // opened beyond it closes.
    b.open.resize(depth + 1);
    if (hot != o.hot) {
      o.hot = hot;
      Changed();
    }
    // A disabled item opens nothing, and neither does a menu that names itself as its submenu.
    if (hot != 0 && Chooseable(o.menu, hot)) {
      if (MenuRef sub = SubmenuOf(o.menu->items[hot - 1]); sub != nullptr && sub != o.menu) {
        Rect r = ItemRect(o, hot);
        const Rect frame = o.frame;  // OpenMenu may move the vector
        // Taking off the 4 padding rows lines the submenu's first item up with its parent: a row
        // at 52 gives a frame at 48, whose first item is again at 52. The frames overlap by 2
        // pixels, leaving no gap for the mouse to cross.
        OpenMenu(sub, SInt16(r.top - 4), SInt16(frame.right - 2), 0);
      }
    }
    return;
  }
  // Off every menu, a single open one loses its highlight. With submenus open the highlights stay,
  // so the path to them remains visible.
  if (!b.open.empty() && b.open.back().hot != 0 && b.open.size() == 1) {
    b.open.back().hot = 0;
    Changed();
  }
}

// The item under the mouse at release: (menu, item) when it can be chosen.
bool ChoiceAt(Point p, MenuRef* menu, MenuItemIndex* index) {
  BarState& b = B();
  // The front menu under the point decides alone. An item with a submenu is not a choice, and the
  // outputs are written only when the answer is true.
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

// Tells a press that goes on with the menus from one that dismisses them. Titles count only when
// the bar takes part in the tracking.
bool OverOpen(Point p, bool withBar) {
  if (withBar && p.v >= 0 && p.v < kBarHeight && TitleAt(Titles(), p) >= 0) return true;
  for (const Open& o : B().open)
    if (PtInRect(p, &o.frame)) return true;
  return false;
}

// The help tag of the item under the mouse, once the mouse has rested
// on it for the tag delay; any move takes it down.
struct TagWatch {
  // A place the mouse is not normally at, so the first Follow counts as a move and starts the
  // clock.
  Point at{-1, -1};
  UInt32 since = 0;  // ticks
  bool shown = false;
  void Follow(Point p) {
    if (p.h == at.h && p.v == at.v) {
      if (shown) return;
      Duration delay = 0;
      HMGetTagDelay(&delay);
      // Ticks are sixtieths of a second and the delay is in milliseconds; multiplying across
      // avoids rounding. A 500 ms delay is reached at 30 ticks: 30 * 1000 = 500 * 60. The 64-bit
      // products cannot overflow.
      if (UInt64(TickCount() - since) * 1000 < UInt64(delay) * 60) return;
      // Means that the delay has run out, even when the item has no help, so the menus are
      // searched once per rest.
      shown = true;
      BarState& b = B();
      for (size_t depth = b.open.size(); depth-- > 0;) {
        const Open& o = b.open[depth];
        if (!PtInRect(p, &o.frame)) continue;
        const Item* item = ItemOf(o.menu, ItemAt(o, p));
        if (item != nullptr && !item->help.empty()) vxo::carbon::help::ShowTag(item->help, p);
        return;
      }
      return;
    }
    at = p;
    since = TickCount();
    if (shown) vxo::carbon::help::HideTag();
    shown = false;
  }
  // Track returns from several places; the destructor takes the tag down on each of them.
  ~TagWatch() {
    if (shown) vxo::carbon::help::HideTag();
  }
};

// Tracks until the button is released over a choice, or, when the first
// release was over the title or the item it opened on (a click rather than
// a drag), until a later click chooses or dismisses. Escape dismisses, and
// so does a quit that the program accepts while the menu is open (Apple
// events are served meanwhile: a peer's quit must not wait for a person).
bool Track(Point start, bool withBar, MenuRef* menu, MenuItemIndex* index) {
  // Read before any event is taken. Without a press under way there is no opening click to excuse,
  // and the first release found is final.
  const bool pressed = vxo::events::PressUnderWay();
  bool sticky = false, clicked = false;
  Point p = start;
  TagWatch tag;
  Follow(p, withBar);
  for (;;) {
    if (vxo::carbon::ModalQuitAccepted()) return false;
    EventRecord e;
    bool released = false;
    if (WaitNextEvent(EventMask(mUpMask | mDownMask | keyDownMask | highLevelEventMask), &e, kTrackSleepTicks,
                      nullptr)) {
      if (e.what == kHighLevelEvent) {
        AEProcessAppleEvent(&e);
        continue;
      }
      p = e.where;
      if (e.what == keyDown) {
        if ((e.message & charCodeMask) == 0x1B) return false;
        continue;
      }
      if (e.what == mouseDown) {
        if (!OverOpen(p, withBar)) return false;
        // A new press inside the menus ends the stay-open state, so its release chooses or
        // dismisses.
        sticky = false;
        Follow(p, withBar);
        continue;
      }
      released = true;
    } else {
      GetGlobalMouse(&p);
      // With no event, the button's state is polled, which also notices a release that brought no
      // event. While the menu stays open after a click the button is up anyway, so that must not
      // count.
      released = !sticky && !Button();
    }
    Follow(p, withBar);
    tag.Follow(p);
    if (!released) continue;
    // A click (the press's release where it began, or on the bar): the
    // menu stays open for the next one, also over the item it opened on.
    const bool nearStart = std::abs(p.h - start.h) <= 3 && std::abs(p.v - start.v) <= 3;
    // One release at most is excused, as clicked stays set for the rest of the tracking. For a
    // start at h 100, a release at 103 is still near and one at 104 is not.
    const bool firstRelease = pressed && !sticky && !clicked;
    if (firstRelease && (nearStart || (withBar && p.v >= 0 && p.v < kBarHeight))) {
      sticky = clicked = true;
      continue;
    }
    // Any later release ends the tracking: over a choosable item with a choice, elsewhere without
    // one.
    if (ChoiceAt(p, menu, index)) return true;
    return false;
  }
}

// The title's highlight is left as it is; the caller settles it once it knows whether something
// was chosen.
void CloseAll() {
  B().open.clear();
  Changed();
}

}  // namespace vxo::carbon::menus

using namespace vxo::carbon::menus;

// ---- the bar

OSStatus SetRootMenu(MenuRef menu) {
  if (menu == nullptr) return paramErr;
  BarState& b = B();
  // Retained before the old root is released, so that setting the same menu again cannot destroy
  // it in between.
  RetainMenu(menu);
  if (b.root != nullptr) ReleaseMenu(b.root);
  b.root = menu;
  b.open.clear();
  InstallDrawing();
  Changed();
  return noErr;
}

// The caller gets a reference of its own and must release it. Null when no root has been set or
// made yet.
MenuRef AcquireRootMenu() {
  MenuRef root = B().root;
  if (root) RetainMenu(root);
  return root;
}

void InsertMenu(MenuRef menu, MenuID beforeID) {
  if (menu == nullptr) return;
  BarState& b = B();
  // These menus do not appear in the bar. They wait in a list of their own, where GetMenuHandle
  // finds them by id. Inserting one twice does nothing.
  if (beforeID == kInsertHierarchicalMenu) {
    if (std::find(b.hierarchical.begin(), b.hierarchical.end(), menu) != b.hierarchical.end()) return;
    RetainMenu(menu);
    b.hierarchical.push_back(menu);
    return;
  }
  EnsureRoot();
  for (const Item& i : b.root->items)
    if (i.submenu == menu) return;
  // The end is the default, used when beforeID is 0 or matches nothing. With File, Edit and the
  // registered Help menu in the bar, the place goes from 3 to 2, and the new menu lands between
  // Edit and Help.
  size_t at = b.root->items.size();
  for (size_t i = 0; i < b.root->items.size(); ++i)
    if (beforeID != 0 && b.root->items[i].submenu && b.root->items[i].submenu->id == beforeID) at = i;
  // The Help menu stays last.
  if (at == b.root->items.size() && at > 0 && b.help != nullptr && b.root->items.back().submenu == b.help) --at;
  Item title;
  title.text = menu->title;
  title.attributes = kMenuItemAttrIgnoreMeta;
  // This reference belongs to the root's item; DeleteMenu releases it when the item goes.
  RetainMenu(menu);
  title.submenu = menu;
  b.root->items.insert(b.root->items.begin() + long(at), std::move(title));
  InstallDrawing();
  Changed();
}

// The bar is searched first and the hierarchical list after it; one menu at most is removed per
// call.
void DeleteMenu(MenuID menuID) {
  BarState& b = B();
  if (b.root != nullptr)
    for (size_t i = 0; i < b.root->items.size(); ++i)
      if (b.root->items[i].submenu && b.root->items[i].submenu->id == menuID) {
        MenuRef m = b.root->items[i].submenu;
        b.root->items.erase(b.root->items.begin() + long(i));
        if (b.hilite == menuID) b.hilite = 0;
        // The open menus go before the release, because opening one retains nothing and the
        // release may destroy it.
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
    // The items' references are given back before the items vanish. The root itself stays, as do
    // the hierarchical and status lists.
    for (Item& i : b.root->items) ReleaseItemReferences(i);
    b.root->items.clear();
  }
  Changed();
}

// The order settles duplicate ids: bar menus, then the hierarchical list, then submenus inside the
// bar, then those inside the list. Status menus are not searched.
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

// Draws nothing at once: it makes sure DrawBar is registered and reports the change.
void DrawMenuBar() {
  InstallDrawing();
  Changed();
}

void InvalMenuBar() { Changed(); }

// 0 takes the highlight away. Asking for the present state reports no change.
void HiliteMenu(MenuID menuID) {
  if (B().hilite == menuID) return;
  B().hilite = menuID;
  Changed();
}

OSStatus HMGetHelpMenu(MenuRef* outHelpMenu, MenuItemIndex* outFirstCustomItemIndex) {
  BarState& b = B();
  // The Help menu is settled once and kept with a reference separate from the bar's, so it
  // survives ClearMenuBar.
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
  // Checked on every call, because the bar may have been cleared or given a new root since the
  // menu was found or made.
  bool inBar = false;
  for (const Item& i : b.root->items) inBar = inBar || i.submenu == b.help;
  if (!inBar) InsertMenu(b.help, 0);
  if (outHelpMenu) *outHelpMenu = b.help;
  // The position after the present items: with 2 items in the menu it is 3. It moves on as the
  // program adds its own.
  if (outFirstCustomItemIndex) *outFirstCustomItemIndex = MenuItemIndex(b.help->items.size() + 1);
  return noErr;
}

// Runs the whole interaction and returns when it is over. 0 means that the press missed the
// titles, nothing was chosen, or a handler took the command.
long MenuSelect(Point startPt) {
  std::vector<Title> titles = Titles();
  const int t = TitleAt(titles, startPt);
  if (t < 0) return 0;
  OpenTitle(titles[size_t(t)]);
  MenuRef menu = nullptr;
  MenuItemIndex index = 0;
  const bool chosen = Track(startPt, true, &menu, &index);
  // Closed before the command is delivered, so that its handler runs with no menu on the screen.
  CloseAll();
  if (!chosen) {
    HiliteMenu(0);
    return 0;
  }
  // The highlight goes to the bar title even when the choice was made in a submenu, while the
  // result carries the submenu's own id. A menu not held by the bar uses its own id.
  MenuRef top = TopMenuOf(menu);
  HiliteMenu(top ? top->id : menu->id);
  return Deliver(menu, index);
}

namespace {
bool FindKey(MenuRef menu, UInt8 key, UInt8 modifiers, MenuRef* outMenu, MenuItemIndex* outIndex, int depth) {
  if (menu == nullptr || depth > 16) return false;
  for (MenuItemIndex i = 1; i <= menu->items.size(); ++i) {
    const Item& item = menu->items[i - 1];
    // Letter case is ignored but the modifiers must match exactly: a shortcut with shift is not
    // found without it. The first match wins, an item before its submenu's items.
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
  // Without command or control the key is ordinary typing and no menu is searched.
  if ((m & (cmdKey | controlKey)) == 0) return 0;
  UInt8 modifiers = kMenuNoModifiers;
  if (m & shiftKey) modifiers |= kMenuShiftModifier;
  if (m & optionKey) modifiers |= kMenuOptionModifier;
  if (m & controlKey) modifiers |= kMenuControlModifier;
  // Command is recorded by its absence, as in the items. Shift-command-N gives the shift bit
  // alone; control-N gives the control and no-command bits.
  if (!(m & cmdKey)) modifiers |= kMenuNoCommandModifier;
  const UInt8 key = UInt8(event->message & charCodeMask);
  if (key == 0) return 0;
  // Hidden bar menus and status menus are left out, so their shortcuts do nothing here.
  for (MenuRef top : BarMenus(true)) {
    MenuRef menu = nullptr;
    MenuItemIndex index = 0;
    if (!FindKey(top, key, modifiers, &menu, &index, 0)) continue;
    // The menu is not open, so its state may be stale; the handler can enable or disable the item
    // before Chooseable looks.
    if (menu->items[index - 1].command != 0) SendCommandEvent(kEventCommandUpdateStatus, menu, index);
    // A match that cannot be chosen ends the search, and the same key in a later menu is not
    // tried.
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

namespace vxo::carbon::menus {

bool PopUp(MenuRef menu, SInt16 top, SInt16 left, MenuItemIndex popUpItem, SInt16 minimumWidth, Point start,
           MenuRef* chosenMenu, MenuItemIndex* chosenItem) {
  if (menu == nullptr) return false;
  B().open.clear();
  Rect frame = FrameFor(menu, 0, left, minimumWidth);
  Open probe{menu, frame, 0};
  // How far the wanted item lies below the frame's top, so that it can be put at the given
  // position. Item 3 after two plain ones is 4 + 36 = 40 down: asked for at 300, the frame starts
  // at 260. Item 0 counts as 1.
  const SInt16 offset = SInt16(ItemRect(probe, std::max<MenuItemIndex>(1, popUpItem)).top - frame.top);
  SInt16 frameTop = SInt16(std::max<int>(kBarHeight, top - offset));
  vxo::menus::UpdateCommandStatus(menu);
  // Measured again, since the status handlers may have changed the items, and to keep the menu on
  // the screen at its real position.
  B().open.push_back(Open{menu, FrameFor(menu, frameTop, left, minimumWidth), 0});
  Changed();
  // The bar takes no part: passing over a title does not switch menus, and a press there dismisses
  // unless an open menu lies under it.
  const bool chosen = Track(start, false, chosenMenu, chosenItem);
  CloseAll();
  return chosen;
}

}  // namespace vxo::carbon::menus

// The mouse's position at the call serves as the start of a possible click. The choice is packed
// as in Deliver but returned without sending a process event. A negative item is treated as 0.
long PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem) {
  MenuRef chosenMenu = nullptr;
  MenuItemIndex index = 0;
  Point start;
  GetGlobalMouse(&start);
  if (!PopUp(menu, top, left, MenuItemIndex(std::max<short>(0, popUpItem)), 0, start, &chosenMenu, &index)) return 0;
  return (long(UInt16(chosenMenu->id)) << 16) | index;
}

namespace vxo::menus {

// Covers visible bar menus and status menus; a hidden one has no bounds and gives false.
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
  // An open menu answers with its real frame, scrolling included. A closed one is placed where its
  // title would open it; a closed submenu gives false.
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

// The deepest open menu, so a submenu rather than its parent.
MenuRef ShownMenu() { return B().open.empty() ? nullptr : B().open.back().menu; }

// Covers this menu's own items; a submenu gets its turn when OpenMenu opens it. Items without a
// command are skipped.
void UpdateCommandStatus(MenuRef menu) {
  if (menu == nullptr) return;
  // By index: a handler may change the menu while it runs.
  for (MenuItemIndex i = 1; i <= menu->items.size(); ++i)
    if (menu->items[i - 1].command != 0) SendCommandEvent(kEventCommandUpdateStatus, menu, i);
}

// Follows MenuSelect from the choice onwards, with the status update that opening the menu would
// have made. 0 means refused or taken by a handler.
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
  // Takes the first item found with the command; ChooseItem then looks its menu up again by id.
  if (GetIndMenuItemWithCommandID(nullptr, commandID, 1, &menu, &item) != noErr) return 0;
  return ChooseItem(menu->id, item);
}

std::string HelpTagOf(MenuRef menu, MenuItemIndex item) {
  const Item* i = ItemOf(menu, item);
  return i ? i->help : std::string();
}

void Reset() {
  BarState& b = B();
  // The open menus go first, since the releases below may destroy them. Each holder gives back its
  // own reference; the Help menu can have one from the bar and one from here. DrawBar stays
  // registered.
  b.open.clear();
  b.hilite = 0;
  if (b.root) ReleaseMenu(b.root);
  b.root = nullptr;
  for (MenuRef m : b.hierarchical) ReleaseMenu(m);
  b.hierarchical.clear();
  if (b.help) ReleaseMenu(b.help);
  b.help = nullptr;
  for (MenuRef m : b.status) ReleaseMenu(m);
  b.status.clear();
  Changed();
}

void AddStatusMenu(MenuRef menu) {
  BarState& b = B();
  // Null and a menu already present are ignored, so each entry in the list stands for one
  // reference.
  if (menu == nullptr || std::find(b.status.begin(), b.status.end(), menu) != b.status.end()) return;
  RetainMenu(menu);
  b.status.push_back(menu);
  InstallDrawing();
  Changed();
}

void RemoveStatusMenu(MenuRef menu) {
  BarState& b = B();
  // The list is searched by address alone, so a menu that was not added is left untouched.
  auto it = std::find(b.status.begin(), b.status.end(), menu);
  if (it == b.status.end()) return;
  b.status.erase(it);
  // If it is open at any depth, everything closes before the release, because the open records
  // hold no reference to it.
  for (size_t i = 0; i < b.open.size(); ++i)
    if (b.open[i].menu == menu) {
      b.open.clear();
      b.hilite = 0;
      break;
    }
  ReleaseMenu(menu);
  Changed();
}

}  // namespace vxo::menus
