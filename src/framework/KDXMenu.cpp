/*
 * Wraps a platform menu and draws the popup boxes that open one. The constructors create, load or
 * retain a menu in fMenu and the destructor releases it; the item methods check it for null before
 * calling the toolbox. Popup inserts the menu as a hierarchical one, tracks it and takes it out
 * again, and the popup classes reach it through HitTest. fLastSelectedItem links the parts: the
 * menu opens on it and the box of KDXPopupMenu shows its text.
 */
#include "framework/KDXMenu.h"

#include <algorithm>

#include "framework/KDXFont.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXResource.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/TextState.h"

namespace {

constexpr MenuID kDefaultMenuID = 12389;
constexpr int kTriangleHalfWidth = 6;

MenuRef NewEmptyMenu(short id) {
  // A Pascal string whose length byte is 0, so the menu starts with an empty title.
  const unsigned char empty[1] = {0};
  return NewMenu(id, empty);
}

}  // namespace

KDXMenu::KDXMenu(short menuId, int fromResource) {
  if (fromResource) {
    fMenu = GetMenu(menuId);
    fFromResource = fMenu != nullptr;
  }
  // Reached without fromResource and also when the resource did not load; fFromResource stays
  // false in both cases.
  if (fMenu == nullptr) fMenu = NewEmptyMenu(menuId);
  TakeTitleFromMenu();
}

KDXMenu::KDXMenu(const char* nibName, const char* menuName) : fMenu(GetNibMenu(nibName, menuName)) {
  TakeTitleFromMenu();
}

KDXMenu::KDXMenu(MenuRef menu) : fMenu(menu) {
  // Balances the release in the destructor, so the caller's own reference is left alone.
  if (fMenu != nullptr) RetainMenu(fMenu);
  TakeTitleFromMenu();
}

KDXMenu::KDXMenu() : fMenu(NewEmptyMenu(kDefaultMenuID)) { TakeTitleFromMenu(); }

KDXMenu::~KDXMenu() {
  // A menu from a resource is the wrapper's own copy, so both kinds are released.
  if (fMenu != nullptr) ReleaseMenu(fMenu);
}

void KDXMenu::TakeTitleFromMenu() {
  CFStringRef title = nullptr;
  if (fMenu != nullptr && CopyMenuTitleAsCFString(fMenu, &title) == noErr && title != nullptr) {
    fTitle = KDXString(title);
    CFRelease(title);
  }
  if (fTitle.GetStorage() == nullptr) fTitle = "";
}

void KDXMenu::AddItem(short item, const KDXString& text, bool useMetaCharacters) {
  if (fMenu == nullptr) return;
  // Localising changes its argument in place, so it works on a copy and the caller's text stays as
  // it was.
  KDXString localized(text);
  KDXLocalizeString(localized);
  CFStringRef cf = static_cast<CFStringRef>(localized);
  if (cf == nullptr) return;
  // The toolbox wants the item to insert after, not the new item's number. In a menu of 5 items,
  // item 3 goes in after 2, item 20 is clamped to 5 and appends, and item 0 goes to the front.
  const MenuItemIndex after = MenuItemIndex(std::clamp<int>(item - 1, 0, CountMenuItems(fMenu)));
  InsertMenuItemTextWithCFString(fMenu, cf, after, useMetaCharacters ? MenuItemAttributes(0) : MenuItemAttributes(kMenuItemAttrIgnoreMeta), 0);
  CFRelease(cf);
}

void KDXMenu::GetItem(short item, KDXString& text) const {
  text = "";
  if (fMenu == nullptr || item < 1 || item > short(CountMenuItems(fMenu))) return;
  CFStringRef cf = nullptr;
  if (CopyMenuItemTextAsCFString(fMenu, MenuItemIndex(item), &cf) == noErr && cf != nullptr) {
    text = cf;
    CFRelease(cf);
  }
}

void KDXMenu::DeleteItem(short item) {
  if (fMenu != nullptr && item >= 1) DeleteMenuItem(fMenu, MenuItemIndex(item));
}

short KDXMenu::GetNumberOfItems() const { return fMenu ? short(CountMenuItems(fMenu)) : 0; }

// A negative n counts as 0 and empties the menu.
void KDXMenu::TrimMenuTo(short n) {
  while (GetNumberOfItems() > std::max<short>(n, 0)) DeleteItem(GetNumberOfItems());
}

void KDXMenu::EnableItem(short item) {
  if (fMenu != nullptr) EnableMenuItem(fMenu, MenuItemIndex(item));
}

void KDXMenu::DisableItem(short item) {
  if (fMenu != nullptr) DisableMenuItem(fMenu, MenuItemIndex(item));
}

void KDXMenu::SetItemEnable(short item, bool enable) {
  if (enable)
    EnableItem(item);
  else
    DisableItem(item);
}

void KDXMenu::SetItemMark(short item, char mark) {
  // The cast through unsigned char keeps a mark above 0x7F from being sign-extended: 0xC3 is
  // passed as 195, not as -61.
  if (fMenu != nullptr) ::SetItemMark(fMenu, MenuItemIndex(item), CharParameter(static_cast<unsigned char>(mark)));
}

void KDXMenu::GetItemMark(short item, char& mark) const {
  CharParameter m = 0;
  if (fMenu != nullptr) ::GetItemMark(fMenu, MenuItemIndex(item), &m);
  mark = char(m);
}

void KDXMenu::SetItemStyle(short item, Style style) {
  if (fMenu != nullptr) ::SetItemStyle(fMenu, MenuItemIndex(item), style);
}

void KDXMenu::SetItemRefCon(short item, UInt32 refCon) {
  if (fMenu != nullptr) SetMenuItemRefCon(fMenu, MenuItemIndex(item), refCon);
}

UInt32 KDXMenu::GetItemRefCon(short item) const {
  URefCon refCon = 0;
  if (fMenu != nullptr) GetMenuItemRefCon(fMenu, MenuItemIndex(item), &refCon);
  return UInt32(refCon);
}

void KDXMenu::SetItemCommand(short item, UInt32 command) {
  if (fMenu != nullptr) SetMenuItemCommandID(fMenu, MenuItemIndex(item), command);
}

void KDXMenu::SetItemHelpText(short item, const KDXString& text) {
  if (fMenu == nullptr) return;
  CFStringRef cf = static_cast<CFStringRef>(text);
  if (cf == nullptr) return;
  HMHelpContentRec help{};
  help.content[0] = HMHelpContent{kHMCFStringContent, cf};
  help.content[1] = HMHelpContent{kHMCFStringContent, cf};  // the same text as minimum and maximum
  HMSetMenuItemHelpContent(fMenu, MenuItemIndex(item), &help);
  CFRelease(cf);
}

void KDXMenu::SetSubMenu(short item, KDXMenu& submenu) {
  if (fMenu == nullptr || submenu.fMenu == nullptr) return;
  // The submenu's current id is copied into the item's mark, so the submenu needs its final id
  // before this call; a later SetMenuID on it does not update the mark.
  SetItemCmd(fMenu, MenuItemIndex(item), hMenuCmd);
  ::SetItemMark(fMenu, MenuItemIndex(item), CharParameter(GetMenuID(submenu.fMenu)));
}

void KDXMenu::SetMenuID(short menuId) {
  if (fMenu != nullptr) ::SetMenuID(fMenu, menuId);
}

void KDXMenu::SetMenuFont(KDXFont& font) {
  if (fMenu != nullptr) ::SetMenuFont(fMenu, font.GetID(), UInt16(font.GetSize()));
}

void KDXMenu::SetLastSelectedItem(short item) {
  fLastSelectedItem = item;
  Draw();
}

void KDXMenu::InsertMenuAsPopup() {
  if (fMenu != nullptr) InsertMenu(fMenu, kInsertHierarchicalMenu);
}

void KDXMenu::RemoveMenuAsPopup() {
  // The menu is looked up by its current id, so the id must not change between insertion and
  // removal.
  if (fMenu != nullptr) DeleteMenu(GetMenuID(fMenu));
}

void KDXMenu::CycleInsertMenu() {
  InsertMenuAsPopup();
  RemoveMenuAsPopup();
}

KDXMenuChoice KDXMenu::Popup(const KDXPoint& point, int isLocal) {
  if (fMenu == nullptr) return 0;
  KDXPoint where = point;
  if (isLocal) KDXLocalToGlobal(where);
  // A Point holds 16-bit coordinates. Clamping turns 40000 into 32767, where a plain cast would
  // wrap it to -25536.
  auto narrow = [](SInt32 c) { return SInt16(std::clamp<SInt32>(c, -32768, 32767)); };
  const Point at = {narrow(where.v), narrow(where.h)};
  InsertMenuAsPopup();
  const long choice = PopUpMenuSelect(fMenu, at.v, at.h, fLastSelectedItem);
  RemoveMenuAsPopup();
  // The platform answers (menu id << 16) | item; a KDXMenuChoice has them
  // the other way round. The id is the submenu's for an item of a submenu.
  const short item = short(UInt32(choice) & 0xFFFF);
  // With nothing chosen the result still carries this menu's own id, with item 0.
  const UInt16 id = item != 0 ? UInt16(UInt32(choice) >> 16) : UInt16(GetMenuID(fMenu));
  // Only a choice from this menu itself is remembered here; a submenu's item number would name a
  // different item in this one.
  if (item != 0 && id == UInt16(GetMenuID(fMenu))) fLastSelectedItem = item;
  // Item 3 of menu 12389 (0x3065) arrives as 0x30650003 and leaves as 0x00033065.
  return KDXMenuChoice(id) | KDXMenuChoice(UInt16(item)) << 16;
}

void KDXPopup::DrawBox(bool fillWhite, SInt16 triangleH) {
  Rect box = fPopupRect;
  // One pixel is given up at the right and the bottom so that the shadow stays inside fPopupRect:
  // for a box from 0 to 100 the frame ends in column 98 and the shadow takes column 99.
  box.right -= 1;
  box.bottom -= 1;
  PenNormal();
  if (fillWhite) {
    Rect inside = {SInt16(box.top + 1), SInt16(box.left + 1), SInt16(box.bottom - 1), SInt16(box.right - 1)};
    ForeColor(whiteColor);
    PaintRect(&inside);
  }
  // The port keeps its colour, so black must be set again after the white fill.
  ForeColor(blackColor);
  FrameRect(&box);
  // The drop shadow along the bottom and the right, from 2 pixels in.
  MoveTo(SInt16(box.left + 2), box.bottom);
  LineTo(box.right, box.bottom);
  LineTo(box.right, SInt16(box.top + 2));
  const SInt16 v = SInt16((fPopupRect.top + fPopupRect.bottom) / 2);
  PolyHandle triangle = OpenPoly();
  // The triangle points down: 12 pixels wide at v - 2, with its tip 7 pixels lower. The last line
  // returns to the start and closes it.
  MoveTo(SInt16(triangleH - kTriangleHalfWidth), SInt16(v - 2));
  LineTo(SInt16(triangleH + kTriangleHalfWidth), SInt16(v - 2));
  LineTo(triangleH, SInt16(v + 5));
  LineTo(SInt16(triangleH - kTriangleHalfWidth), SInt16(v - 2));
  ClosePoly();
  PaintPoly(triangle);
  KillPoly(triangle);
}

void KDXPopup::Draw() {
  if (!fDrawingEnabled) return;
  DrawBox(false, SInt16((fPopupRect.left + fPopupRect.right) / 2));
}

void KDXPopup::HitTest(const KDXPoint&) {
  const KDXMenuChoice choice = Popup(KDXPoint(fPopupRect.left, fPopupRect.top), 1);
  const short item = short(choice >> 16);
  if (item != 0) {
    fLastSelectedItem = item;
    ProcessItem(item);
  }
}

void KDXPopupMenu::Draw() {
  if (!fDrawingEnabled) return;
  const SInt16 triangleH = SInt16(fPopupRect.right - 12);
  DrawBox(true, triangleH);
  FontInfo info{};
  GetFontInfo(&info);
  const SInt32 lineHeight = info.ascent + info.descent + info.leading;
  // A third of the line height below the middle roughly centres the text: a line height of 16 puts
  // the baseline 5 pixels under the middle.
  const SInt16 baseline = SInt16((fPopupRect.top + fPopupRect.bottom) / 2 + lineHeight / 3);
  KDXString text;
  GetItem(fLastSelectedItem, text);
  // Trimmed to end 13 pixels short of the triangle.
  const long room = long(triangleH - kTriangleHalfWidth - 13) - (fPopupRect.left + 6);
  // A box from 100 to 250 has its triangle at 238, which leaves 238 - 6 - 13 - 106 = 113 pixels. A
  // box too narrow for any text shows none.
  if (room > 0) {
    text.TrimTo(room, true);
    MoveTo(SInt16(fPopupRect.left + 6), baseline);
    text.Draw();
  }
  if (fTitle.GetStorage() == nullptr || fTitle.GetLength() == 0) return;
  // Four times -1 means not placed yet. The rectangle ends at the box's left edge and is 10 pixels
  // wider than the title, 5 on each side. It is not worked out again, so the title and the popup
  // rectangle should be set before the first drawing.
  if (fTitleRect.left == -1 && fTitleRect.top == -1 && fTitleRect.right == -1 && fTitleRect.bottom == -1) {
    const SInt16 width = SInt16(fTitle.Measure() + 10);
    fTitleRect = {fPopupRect.top, SInt16(fPopupRect.left - width), SInt16(fPopupRect.top + 16), fPopupRect.left};
  }
  EraseRect(&fTitleRect);
  MoveTo(SInt16(fTitleRect.left + 5), baseline);
  fTitle.Draw();
}

void KDXPopupMenu::HitTest(const KDXPoint& point) {
  KDXPopup::HitTest(point);
  Draw();
}
