/*
 * Shows the commands of gCommandKeyServer in a floating window, one row for each with its name and
 * key, and changes keys through a dialog on a double click. The server holds the data: a row keeps
 * its entry number and reads name and key again when it draws, while Idle compares counts and adds
 * or removes rows. The rows are widgets of the window, beside the list, which keeps pointers to
 * them and places them. Size changes go through ResizeWidgets, which lays out list and scroll bar;
 * the bar calls back into ScrollTo. Position and visibility are kept in the preferences under
 * 'kcmd'.
 */
#include "shell/KDXCommandKeysWindow.h"

#include <cmath>
#include <cstring>

#include "framework/KDXCommandKeyDialog.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXKeyCodeDrawing.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/TextState.h"
#include "shell/VXOCommandKeys.h"
#include "platform/carbon/WindowPlacement.h"

namespace {

constexpr UInt32 kPrefKey = 'kcmd';
constexpr SInt32 kRow = KDXCommandKeyController::kRowHeight;
constexpr SInt32 kScrollWidth = 14;

// The bold standard GUI font the list and its rows use.
KDXFont BoldGUIFont() {
  KDXFont font(gStandardGUIFontName[0] != '\0' ? gStandardGUIFontName : nullptr, gStandardGUIFontSize, KDXFont::kBold);
  return font;
}

KDXString Localized(const char* text) {
  // KDXLocalizeString changes its argument in place, so it works on a copy of the literal.
  KDXString s(text);
  KDXLocalizeString(s);
  return s;
}

void DrawCString(const KDXString& s) {
  const char* text = s.GetStorage();
  if (text != nullptr) DrawText(text, 0, SInt16(std::strlen(text)));
}

SInt16 CStringWidth(const KDXString& s) {
  const char* text = s.GetStorage();
  return text != nullptr ? TextWidth(text, 0, SInt16(std::strlen(text))) : 0;
}

bool ModifierDown(UInt32 bit) { return (GetCurrentKeyModifiers() & bit) != 0; }

}  // namespace

// The size rules of the window, apart so that they can be checked alone:
// width at least 125; with h = baseline skip + 2, height at least h + 80,
// then h plus (height - h) rounded to the nearest multiple of 16 (halves up).
void KDXConstrainCommandKeysSize(long& width, long& height, SInt32 baselineSkip) {
  if (width < 125) width = 125;
  const long h = baselineSkip + 2;
  // The least height is five rows of 16 below h, so the rounding can't go under it. With a
  // baseline skip of 14, h is 16: a height of 100 becomes 16 + 92 / 16 * 16 = 96, and 104 becomes
  // 112.
  if (height < h + 80) height = h + 80;
  height = h + ((height - h + kRow / 2) / kRow) * kRow;
}

// ---- KDXKeyCommandWidget

KDXKeyCommandWidget::KDXKeyCommandWidget(const KDXRect& bounds, KDXWidgetHost* host, UInt8 key, long modifiers)
    : KDXWidget(bounds, KDXString(""), host), fKey(key), fModifiers(modifiers) {}

void KDXKeyCommandWidget::SetKey(UInt8 key, long modifiers) {
  StoreKey(key, modifiers);
  Draw();
  FlushParent();
}

void KDXKeyCommandWidget::Draw() {
  // The way out comes before FocusParent, so that a focus is always paired with UnfocusParent.
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  NeutralizeBackground(fBounds);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  TextSize(12);
  TextFace(normal);
  // Key 0 means no key: the field has been cleared above and stays blank.
  if (fKey != 0) {
    const unsigned char virtualKey = KDXVirtualKeyOfCode(fKey);
    const SInt16 width = MeasureKeyCode(virtualKey, fModifiers);
    // The text is measured first because it is set flush right.
    MoveTo(SInt16(fBounds.right - width), SInt16(fBounds.bottom - 3));
    DrawKeyCode(virtualKey, fModifiers);
  }
  UnfocusParent();
}

// ---- KDXCommandKeyController

KDXCommandKeyController::KDXCommandKeyController(const KDXRect& bounds, KDXWidgetHost* host,
                                                 KDXCommandKeysWidget* list, UInt32 entry)
    : KDXWidgetHostWidget(bounds, KDXString(""), host), fEntry(entry) {
  KDXString name;
  UInt8 key = 0;
  SInt32 modifiers = 0;
  // Without a server the row is still built, with an empty name and no key.
  if (gCommandKeyServer != nullptr) {
    gCommandKeyServer->QueryNthEntryName(entry, name);
    gCommandKeyServer->QueryNthKey(entry, key, modifiers);
  }
  KDXLocalizeString(name);
  fName = new KDXHiliteableWidget(KDXRect(), name, this);
  fName->SetCustomFont(list->QueryFont());
  fKey = new KDXKeyCommandWidget(KDXRect(), this, key, modifiers);
  // Both widgets were made with empty bounds; this places them, in coordinates that start at the
  // row's own corner.
  ResizeWidgets(KDXRect(0, 0, bounds.Width(), bounds.Height()));
}

// Widgets go from the last to the first, so the numbers of those left don't shift.
KDXCommandKeyController::~KDXCommandKeyController() {
  while (QueryNumberOfWidgets() > 0) RemoveNthWidget(QueryNumberOfWidgets() - 1);
}

void KDXCommandKeyController::ResizeWidgets(const KDXRect& r) {
  const SInt32 width = r.Width();
  // KDXRect takes top, left, right, bottom, unlike the Carbon Rect. The key keeps 65 pixels and
  // the name gets the rest: in a row 200 wide the name runs from 2 to 135 and the key from 133 to
  // 198.
  KDXRect name(r.top, r.left + 2, r.left + width - 65, r.top + kRow);
  KDXRect key(r.top, r.left + width - 67, r.left + width - 2, r.top + kRow);
  if (fName != nullptr) fName->SetWidgetBounds(name);
  if (fKey != nullptr) fKey->SetWidgetBounds(key);
}

void KDXCommandKeyController::RefreshFromServer() {
  if (gCommandKeyServer == nullptr) return;
  KDXString name;
  gCommandKeyServer->QueryNthEntryName(fEntry, name);
  KDXLocalizeString(name);
  fName->SetName(name);
  UInt8 key = 0;
  SInt32 modifiers = 0;
  gCommandKeyServer->QueryNthKey(fEntry, key, modifiers);
  // SetKey would draw and flush here. This runs from the row's drawing hook, and HandleMultiClick
  // draws the row itself afterwards, so storing is enough.
  fKey->StoreKey(key, modifiers);
}

void KDXCommandKeyController::DrawBeforeWidgetsHook() {
  KDXWidgetHostWidget::DrawBeforeWidgetsHook();
  RefreshFromServer();
}

// ---- KDXCommandKeysWidget

KDXCommandKeysWidget::KDXCommandKeysWidget(const KDXRect& bounds, KDXWidgetHost* host, const KDXFont& font)
    : KDXFrameWidget(bounds, KDXString("Command Keys List"), host), fRows(0), fSelection(0, 0), fFont(font) {
  // AddRow places rows by fListTop, so the metrics come first.
  ComputeMetrics();
  const UInt32 count = gCommandKeyServer != nullptr ? gCommandKeyServer->QueryNumberCommandKeys() : 0;
  for (UInt32 i = 0; i < count; ++i) AddRow(i);
}

KDXCommandKeysWidget::~KDXCommandKeysWidget() {
  // The rows are widgets of the window's host: the window deletes them.
}

KDXCommandKeyController* KDXCommandKeysWidget::QueryNthRow(UInt32 n) const {
  // fRowCount is the limit, not the array: RemoveRow lowers the count but leaves the old pointer
  // in the slot behind it.
  if (n >= fRowCount) return nullptr;
  KDXCommandKeyController* row = nullptr;
  fRows.GetElement(n, row);
  return row;
}

void KDXCommandKeysWidget::ComputeMetrics() {
  fTextX = fBounds.left + 3;
  // The rows start two pixels further down, just under the two lines that Draw puts at the
  // baseline skip plus 1 and plus 2.
  fListTop = fBounds.top + fFont.GetBaselineskip() + 1;
}

void KDXCommandKeysWidget::PlaceRows() {
  ComputeMetrics();
  for (UInt32 i = 0; i < fRowCount; ++i) {
    KDXCommandKeyController* row = QueryNthRow(i);
    // With first visible row 3, row 5 lies two rows down and row 1 two rows above the list's
    // start. Rows above are hidden, or they would cover the header; rows past the bottom stay
    // shown.
    const SInt32 top = fListTop + 2 + kRow * (SInt32(i) - fFirstVisible);
    row->SetWidgetBounds(KDXRect(top, fBounds.left + 2, fBounds.right - 2, top + kRow));
    row->ShowHideHost(SInt32(i) >= fFirstVisible ? 1 : 0);
  }
}

KDXRect KDXCommandKeysWidget::SetWidgetBounds(const KDXRect& r) {
  const KDXRect old = fBounds;
  fBounds = r;
  PlaceRows();
  return old;
}

void KDXCommandKeysWidget::ScrollTo(SInt32 first) {
  if (first == fFirstVisible) return;
  fFirstVisible = first;
  PlaceRows();
  // The list clears its whole area, so it must draw before the rows, which it doesn't own and has
  // to draw one by one.
  Draw();
  for (UInt32 i = 0; i < fRowCount; ++i)
    if (QueryNthRow(i)->fShowHost) QueryNthRow(i)->Draw();
  FlushParent();
}

// The entry must equal the current row count, as both callers ensure: the row is placed by its
// entry but stored at the end.
void KDXCommandKeysWidget::AddRow(UInt32 entry) {
  const SInt32 top = fListTop + 2 + kRow * (SInt32(entry) - fFirstVisible);
  auto* row = new KDXCommandKeyController(KDXRect(top, fBounds.left + 2, fBounds.right - 2, top + kRow), fOwner,
                                          this, entry);
  row->ShowHideHost(SInt32(entry) >= fFirstVisible ? 1 : 0);
  fRows[fRowCount] = row;  // grows to fit
  ++fRowCount;
  fSelection.SetLength(fRowCount);
  fSelection.ResetBit(fRowCount - 1);
}

void KDXCommandKeysWidget::RemoveRow(UInt32 n) {
  if (n >= fRowCount) return;
  KDXCommandKeyController* row = QueryNthRow(n);
  KDXRect last;
  // Taken before anything moves: once the rows below have closed up, this is the place left empty,
  // and it is erased at the end.
  QueryNthRow(fRowCount - 1)->QueryWidgetBounds(last);
  fOwner->RemoveNthWidget(row->QueryWidgetNumber());  // destroys it
  // Pointers and selection bits move up together: removing row 1 of 4 puts rows 2 and 3 at 1 and
  // 2. The removed row is already destroyed and must not be touched.
  for (UInt32 i = n; i + 1 < fRowCount; ++i) {
    KDXCommandKeyController* next = QueryNthRow(i + 1);
    fRows.SetElement(i, next);
    fSelection.SetBitState(i, fSelection.GetBit(i + 1));
  }
  --fRowCount;
  fSelection.SetLength(fRowCount);
  // A shift click must not extend from a row that is gone.
  if (fAnchor >= SInt32(fRowCount)) fAnchor = -1;
  PlaceRows();
  FocusParent();
  NeutralizeBackground(last);
  UnfocusParent();
}

// Only the counts are compared; a changed name or key is picked up when its row draws. Rows come
// and go at the end, so row n stays entry n. True tells Idle to adjust the scroll bar.
bool KDXCommandKeysWidget::FollowServer() {
  const UInt32 count = gCommandKeyServer != nullptr ? gCommandKeyServer->QueryNumberCommandKeys() : 0;
  if (count == fRowCount) return false;
  while (fRowCount < count) AddRow(fRowCount);
  while (fRowCount > count) RemoveRow(fRowCount - 1);
  return true;
}

// The anchor is kept, so a later shift click still extends from it.
void KDXCommandKeysWidget::ClearSelection() {
  for (UInt32 i = 0; i < fRowCount; ++i) {
    fSelection.ResetBit(i);
    QueryNthRow(i)->QueryNameWidget()->SetIsHilited(0, 0);
  }
}

void KDXCommandKeysWidget::SelectNthItem(SInt32 row, bool command, bool shift) {
  if (row < 0 || row >= SInt32(fRowCount)) return;
  // A plain click on a selected row keeps the whole selection, which lets a double click edit
  // several rows. A shift click starts afresh unless command is down too.
  if (!command && (!IsRowSelected(UInt32(row)) || shift)) ClearSelection();
  auto mark = [&](SInt32 i) {
    if (command) fSelection.SetBitState(UInt32(i), fSelection.GetBit(UInt32(i)) ? 0 : 1);
    else fSelection.SetBit(UInt32(i));
  };
  // With the anchor at 2, a shift click on row 5 marks 2 to 5 and makes 5 the anchor; another on
  // row 3 then leaves 3 to 5. With command the whole range is toggled, the anchor's row included.
  if (shift && fAnchor >= 0) {
    const SInt32 from = fAnchor < row ? fAnchor : row, to = fAnchor < row ? row : fAnchor;
    for (SInt32 i = from; i <= to; ++i) mark(i);
  } else {
    mark(row);
  }
  for (UInt32 i = 0; i < fRowCount; ++i) QueryNthRow(i)->QueryNameWidget()->SetIsHilited(fSelection.GetBit(i), 0);
  fAnchor = row;
}

SInt32 KDXCommandKeysWidget::RowAt(const KDXPoint& local) const {
  const SInt32 offset = local.v - fListTop;
  // Points above must go before the division: -5 / 16 is 0 and would hit the first visible row.
  // With 16-pixel rows and first row 3, an offset of 40 gives 2 + 3 = 5.
  if (offset < 0) return -1;
  const SInt32 row = offset / kRow + fFirstVisible;
  return row < SInt32(fRowCount) ? row : -1;
}

bool KDXCommandKeysWidget::HitTest(TWind* window, const KDXPoint& local) {
  if (!KDXWidget::HitTest(window, local)) return false;
  const UInt32 now = TickCount();
  // The time counts from the latest click, so a third quick click is a multiple click again. Only
  // the first of a series changes the selection here.
  if (fClickCount == 0 || now - fLastClick > GetDblTime()) {
    fClickCount = 1;
    fLastClick = now;
    const SInt32 row = RowAt(local);
    if (row < 0) ClearSelection();
    else SelectNthItem(row, ModifierDown(cmdKey), ModifierDown(shiftKey));
    return true;
  }
  fLastClick = now;
  ++fClickCount;
  // The count is passed as a signed char, hence the limit of 127.
  HandleMultiClick(window, local, static_cast<signed char>(fClickCount > 127 ? 127 : fClickCount));
  return true;
}

void KDXCommandKeysWidget::HandleMultiClick(TWind*, const KDXPoint& local, signed char) {
  const SInt32 row = RowAt(local);
  if (row < 0) {
    ClearSelection();
    return;
  }
  // A first click with command may have just deselected the row; this selects it again.
  if (!IsRowSelected(UInt32(row))) SelectNthItem(row, ModifierDown(cmdKey), ModifierDown(shiftKey));
  // Each selected row gets its own dialog in turn; cancelling one leaves its key alone and goes on
  // to the next.
  for (UInt32 i = 0; i < fRowCount && gCommandKeyServer != nullptr; ++i) {
    if (!IsRowSelected(i)) continue;
    KDXCommandKeyController* r = QueryNthRow(i);
    KDXString name;
    UInt8 key = 0;
    SInt32 modifiers = 0;
    gCommandKeyServer->QueryNthEntryName(r->QueryEntry(), name);
    gCommandKeyServer->QueryNthKey(r->QueryEntry(), key, modifiers);
    auto* dialog = new KDXCommandKeyDialog(name, key, modifiers);
    if (!dialog->WasCancelled()) {
      UInt8 newKey = 0;
      long newModifiers = 0;
      dialog->QueryKey(newKey, newModifiers);
      gCommandKeyServer->SetNthKey(r->QueryEntry(), newKey, SInt32(newModifiers));
    }
    delete dialog;
    // The row takes what the server now holds, not what the dialog returned.
    r->RefreshFromServer();
    r->Draw();
    r->FlushParent();
  }
}

void KDXCommandKeysWidget::Draw() {
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  ComputeMetrics();
  FocusParent();
  NeutralizeBackground(fBounds);
  const SInt32 band = fBounds.top + fFont.GetBaselineskip();
  if (QueryShowsHeader()) {
    RGBColor dark;
    fOwner->QueryDarkColor(dark);
    RGBForeColor(&dark);
    fFont.SetCurrent();
    const SInt16 baseline = SInt16(fBounds.top + fFont.GetBaseline());
    MoveTo(SInt16(fTextX), baseline);
    DrawCString(Localized("Command"));
    const KDXString keys = Localized("Key Command");
    // The heading ends 4 pixels inside the edge, where the keys end too: the rows are inset by 2
    // and their keys by 2 more.
    MoveTo(SInt16(fBounds.right - 4 - CStringWidth(keys)), baseline);
    DrawCString(keys);
  }
  RGBColor hilite, shadow;
  fOwner->QueryHiliteColor(hilite);
  fOwner->QueryShadowColor(shadow);
  RGBForeColor(&hilite);
  MoveTo(SInt16(fBounds.left), SInt16(band + 1));
  LineTo(SInt16(fBounds.right - 1), SInt16(band + 1));
  RGBForeColor(&shadow);
  MoveTo(SInt16(fBounds.left), SInt16(band + 2));
  LineTo(SInt16(fBounds.right - 1), SInt16(band + 2));
  UnfocusParent();
}

// ---- KDXCommandKeysWindow

KDXCommandKeysWindow::KDXCommandKeysWindow()
    : KDXWidgetWindow(KDXRect(35, 0, 300, 335), Localized("Command Keys"), floatZoomGrowProc, 1) {
  KDXRect largest;
  QueryMaximumWindowBounds(largest);
  KDXRect defaults(35, largest.right - 300, largest.right, 335);
  KDXRect stored;
  QueryPreferenceDefault('rect', stored, KDXRect(), kPrefKey);
  // No stored preference gives the empty default, which leads to the first-time placement below.
  const bool haveStored = !stored.IsEmpty();

  KDXRect content(0, 0, defaults.Width(), defaults.Height());
  KDXWidgetHost::SetBounds(content);
  fList = new KDXCommandKeysWidget(content, this, BoldGUIFont());
  fScrollBar = new KDXScrollBarWidget(KDXRect(), KDXString("List Scroller"), this);
  fScrollBar->SetStepSize(1);
  fScrollBar->SetReference(this);
  fScrollBar->SetHelper(ScrollHelper);
  ResizeWidgets(content);

  if (haveStored) {
    // 'rect' holds the structure bounds: the content lies inside the frame.
    Rect widths{0, 0, 0, 0};
    // SetWindowBounds takes content bounds, so without this the content would become as large as
    // the old frame. With a title bar of 22 and borders of 1, a stored top of 35 and bottom of 335
    // give 57 and 334.
    GetWindowStructureWidths(fWindPtr, &widths);
    Rect fit = KDXRect(stored.top + widths.top, stored.left + widths.left, stored.right - widths.right,
                       stored.bottom - widths.bottom);
    vxo::carbon::ConstrainContentToScreen(fWindPtr, &fit);  // stored on a larger screen
    SetWindowBounds(KDXRect(fit), 0);
  } else {
    // The order matters: GetZoomOutBounds keeps the top and right edge of the present bounds, so
    // the window must first stand in the upper right corner.
    SetWindowBoundsNoForce(defaults, 0);
    KDXRect zoom;
    GetZoomOutBounds(zoom);
    SetWindowBounds(zoom, 0);
  }
  Show();
}

KDXCommandKeysWindow::~KDXCommandKeysWindow() {
  // The list, the scroll bar and the rows: every widget of the host is ours.
  while (QueryNumberOfWidgets() > 0) RemoveNthWidget(QueryNumberOfWidgets() - 1);
  // The widgets are destroyed by now; methods that test these pointers then do nothing.
  fList = nullptr;
  fScrollBar = nullptr;
}

void KDXCommandKeysWindow::DrawContent() {
  // After a relayout the old places of the widgets go first.
  if (fEraseFirst) {
    // Cleared at once, so one relayout costs one erase; otherwise the list clears its own area.
    fEraseFirst = false;
    KDXRect all;
    QueryBounds(all);
    FocusBacking();
    NeutralizeBackground(all);
    UnfocusBacking();
  }
  KDXWidgetWindow::DrawContent();
}

void KDXCommandKeysWindow::ScrollHelper(void* reference, double value) {
  auto* window = static_cast<KDXCommandKeysWindow*>(reference);
  // The value may lie between rows: 4.9 still shows row 4 first.
  if (window->fList != nullptr) window->fList->ScrollTo(SInt32(std::trunc(value)));
}

void KDXCommandKeysWindow::UpdateScrollBar() {
  if (fList == nullptr || fScrollBar == nullptr) return;
  const SInt32 rows = SInt32(fList->QueryNumberOfRows());
  KDXRect list;
  fList->QueryWidgetBounds(list);
  // With 20 rows the maximum is 18, which brings the last two rows to the top.
  fScrollBar->SetMaximum(rows <= 1 ? 1 : rows - 2);
  // The bar keeps its step as a fraction of the range it had when the step
  // was set: set anew, an arrow still moves one row in the new range.
  fScrollBar->SetStepSize(1);
  // Whole rows under the header, less 2: a list from 0 to 320 with its top at 15 gives 305 / 16 =
  // 19, so 17.
  fScrollBar->SetSpan((list.bottom - fList->QueryListTop()) / kRow - 2);
}

void KDXCommandKeysWindow::ResizeWidgets(const KDXRect& r) {
  // Once there is a list the scroll bar is used unchecked, so the constructor makes both before
  // the first call.
  if (fList == nullptr) return;
  AccumulateGraphicUpdates();
  KDXWidgetHost::SetBounds(r);
  fList->SetWidgetBounds(KDXRect(r.top, r.left, r.right - kScrollWidth, r.bottom));
  fScrollBar->SetWidgetBounds(KDXRect(r.top + 14, r.right - kScrollWidth, r.right + 2, r.bottom - 13));
  // The span is worked out from the list's bounds, so this follows their change.
  UpdateScrollBar();
  // Set before Draw, which uses it; for a hidden window it waits until the content is next drawn.
  fEraseFirst = true;
  if (IsVisible()) Draw();
  FlushGraphicUpdates();
}

void KDXCommandKeysWindow::Constrain(long& width, long& height, int) {
  // The font is the one the list is given, so the height snaps to the rows as the list places
  // them.
  KDXConstrainCommandKeysSize(width, height, BoldGUIFont().GetBaselineskip());
}

KDXRect& KDXCommandKeysWindow::ConstrainBounds(KDXRect& r) {
  long width = r.right - r.left, height = r.bottom - r.top;
  Constrain(width, height, 0);
  // The constrained size itself: a size one pixel short would shrink the
  // window at every restore.
  r.right = r.left + SInt32(width);
  r.bottom = r.top + SInt32(height);
  KDXRect largest;
  QueryMaximumWindowBounds(largest);
  // Cutting to the screen comes last, so a window that meets its edge may end between two rows.
  r = r & largest;
  return r;
}

void KDXCommandKeysWindow::GetZoomOutBounds(KDXRect& r) {
  // From the content bounds, the bounds SetWindowBounds takes.
  QueryWindowPhysicalBounds(r);
  r.left = r.right - 269;
  const UInt32 rows = fList != nullptr ? fList->QueryNumberOfRows() : 0;
  // With a baseline skip of 14, 40 rows give 654; Constrain makes that 656, 16 plus 40 whole rows.
  r.bottom = r.top + BoldGUIFont().GetBaselineskip() + kRow * SInt32(rows);
}

void KDXCommandKeysWindow::QueryStructureBounds(KDXRect& r) {
  Rect s{0, 0, 0, 0};
  if (fWindPtr != nullptr) GetWindowBounds(fWindPtr, kWindowStructureRgn, &s);
  r = KDXRect(s);
}

void KDXCommandKeysWindow::PositionChanged() {
  KDXRect r;
  // The frame is stored with the content; the constructor takes it off again.
  QueryStructureBounds(r);
  UpdatePreference('rect', r, kPrefKey);
}

void KDXCommandKeysWindow::Close() {
  // Closing only hides: the window and its rows live on, and the preference records it as hidden.
  Hide();
  UpdatePreference('visa', SInt32(0), kPrefKey);
}

void KDXCommandKeysWindow::Idle() {
  if (fList == nullptr || !fList->FollowServer()) return;
  // The new range must stand before the value is set, which asks for the end of the list.
  UpdateScrollBar();
  fScrollBar->SetValue(double(fList->QueryNumberOfRows()), 1);
  // The update path copies only what is invalid: all of it.
  RefreshWindow();
}

void KDXCommandKeysWindow::SizeWindow(short width, short height, int redrawGrowBox) {
  TWind::SizeWindow(width, height, redrawGrowBox);
  ResizeWidgets(KDXRect(0, 0, width, height));
}

void KDXCommandKeysWindow::SetWindowBoundsNoForce(const KDXRect& r, int flag) {
  TWind::SetWindowBoundsNoForce(r, flag);
  KDXRect content;
  // The bounds are read back after the call, so the layout fits the size the window really has,
  // not the one asked for.
  QueryWindowPhysicalBounds(content);
  ResizeWidgets(KDXRect(0, 0, content.Width(), content.Height()));
}

bool KDXCommandKeysWindow::HandleMouseWheel(UInt16 axis, SInt32 delta) {
  // From the row the list shows (the value truncated, as the list takes it).
  if (fScrollBar != nullptr)
    fScrollBar->SetValue(std::trunc(fScrollBar->QueryValue()) + (axis == 1 && delta > 0 ? -1 : 1), 1);
  return true;
}

// ---- showing and hiding

void ShowHideCommandKeysWindow(int show) {
  TWind* window = gWindowServer.FindFrontWind('ckwL');
  if (window == nullptr) {
    // No pointer is kept, since later calls find the window through gWindowServer by 'ckwL'.
    // Hiding a window that was never made creates none but still stores 0.
    if (show) new KDXCommandKeysWindow;  // shows itself
  } else if (show) {
    window->Show();
  } else {
    window->Hide();
  }
  UpdatePreference('visa', SInt32(show ? 1 : 0), kPrefKey);
}

void ToggleCommandKeysWindowVisibility() {
  TWind* window = gWindowServer.FindFrontWind('ckwL');
  // A missing window counts as hidden, so the first toggle creates it.
  ShowHideCommandKeysWindow(window == nullptr || !window->IsVisible() ? 1 : 0);
}
