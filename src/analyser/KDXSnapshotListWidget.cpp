/*
 * Keeps a scrolling, selectable and reorderable list of snapshots, with the parts that depend on
 * the record type supplied by two derived lists. Records, row widgets and selection bits are
 * parallel arrays under one index, so adding, removing and moving must change them together. The
 * rows are widgets of the list's host, not children of the list, and the list places them from
 * fFirstVisible and fListTop. A click passes through HitTest to selection, to a drag that reorders
 * the rows, or to the edit dialogs; removal first asks to save changed records. Afterwards the
 * overlay list has the traces redrawn, while the spectral list informs the zororida panels.
 */
#include "analyser/KDXSnapshotListWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analyser/KDXOverlayListWindow.h"
#include "analyser/KDXSnapshotController.h"
#include "analyser/KDXSpecSnapshotDialogs.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/KDXTFSnapshotDialogs.h"
#include "analyser/KDXTransferFunctionWindow.h"
#include "analyser/ResponseSnapshot.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDRegions.h"
#include "platform/carbon/TextState.h"
#include "widgets/KDXHiliteableWidget.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXPopupMenuWidget.h"
#include "widgets/KDXSCheckBoxWidget.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXWidgetHostWidget.h"

namespace {

constexpr UInt32 kAskKey = 'snap';
constexpr UInt32 kAskSubKey = 'ask ';
constexpr const char* kModified =
    "The snapshot '%s' has been modified. Do you want to save it before you remove it from memory?";
constexpr const char* kUnsaved =
    "The snapshot '%s' has not been saved to disk. Do you want to save it before you remove it from memory?";

// DrawText and TextWidth take a start offset and a 16-bit byte count, not a null-terminated
// string.
void DrawCString(const char* text) { DrawText(text, 0, SInt16(std::strlen(text))); }
SInt16 CStringWidth(const char* text) { return TextWidth(text, 0, SInt16(std::strlen(text))); }

}  // namespace

bool KDXClicksAreClose(const KDXPoint& a, const KDXPoint& b) {
  // Within 2 pixels counts as close: offsets (1, 1) give 2 and (2, 0) give 4, both accepted, while
  // (2, 1) gives 5 and is not. The coordinates are widened before subtracting so that the
  // difference cannot overflow 32 bits.
  const long long dh = (long long)a.h - b.h, dv = (long long)a.v - b.v;
  return dh * dh + dv * dv <= 4;
}

// ---- KDXSnapshotListWidget

KDXSnapshotListWidget::KDXSnapshotListWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXFrameWidget(bounds, name, host), fSelection(1, 0) {
  // The default of 1 means that the user is asked unless the preference says otherwise.
  QueryPreferenceDefault(kAskKey, fAskBeforeRemoving, SInt32(1), kAskSubKey);
  fTextLeft = float(fBounds.left + 3);
  fListTop = float(fBounds.top + KDXFont().GetBaselineskip() + 1);
}

// Deletes no records: DeleteRecord comes from the derived lists and can no longer be reached here,
// so their destructors call DeleteAll first.
KDXSnapshotListWidget::~KDXSnapshotListWidget() = default;

// Empties the list from the end without asking to save. Each row is removed before its record is
// deleted, because the row still points to it.
void KDXSnapshotListWidget::DeleteAll() {
  while (fNumberOfRecords > 0) {
    --fNumberOfRecords;
    KDXWidgetHostWidget* row = fControllers.back();
    fControllers.pop_back();
    void* record = fRecords.back();
    fRecords.pop_back();
    // A host that deletes its widgets itself may have taken the row first.
    if (fOwner != nullptr && HostHolds(row)) fOwner->RemoveWidget(row);  // deletes it
    DeleteRecord(record);
  }
}

// Compares addresses without following them, so a row that has already been deleted may be passed.
// The owner must not be null; DeleteAll checks it beforehand.
bool KDXSnapshotListWidget::HostHolds(const KDXWidget* widget) const {
  for (long i = 0; i < fOwner->QueryNumberOfWidgets(); ++i)
    if (fOwner->GetNthWidget(i) == widget) return true;
  return false;
}

void* KDXSnapshotListWidget::QueryNthRecord(long n) const {
  return n >= 0 && n < fNumberOfRecords ? fRecords[size_t(n)] : nullptr;
}

KDXWidgetHostWidget* KDXSnapshotListWidget::QueryNthRow(long n) const {
  return n >= 0 && n < fNumberOfRecords ? fControllers[size_t(n)] : nullptr;
}

// n counts selected rows from 0. It goes down just at selected rows, because the selection test
// comes first: with rows 1 and 3 selected, n = 1 passes row 1 and stops at row 3. A negative n or
// one past the last gives null.
void* KDXSnapshotListWidget::QueryNthSelectedRecord(long n) const {
  for (long i = 0; i < fNumberOfRecords; ++i)
    if (IsRowSelected(i) && n-- == 0) return fRecords[size_t(i)];
  return nullptr;
}

KDXWidgetHostWidget* KDXSnapshotListWidget::QueryNthSelectedRow(long n) const {
  for (long i = 0; i < fNumberOfRecords; ++i)
    if (IsRowSelected(i) && n-- == 0) return fControllers[size_t(i)];
  return nullptr;
}

long KDXSnapshotListWidget::QueryNumberSelected() const {
  long k = 0;
  for (long i = 0; i < fNumberOfRecords; ++i) k += IsRowSelected(i) ? 1 : 0;
  return k;
}

// The factor is 1/16, one over the row height. With fListTop 15 and a bottom of 200, 185 / 16 =
// 11.56 gives 11 rows.
long KDXSnapshotListWidget::QueryVisibleRows() const { return long((float(fBounds.bottom) - fListTop) * 0.0625f); }

KDXRect KDXSnapshotListWidget::QueryRowRect(long i) const {
  // The 2 pixels leave room for the two lines under the header: with the top at 0 and a line
  // height of 14, fListTop is 15, the lines lie at 15 and 16 and the first row starts at 17. Index
  // fNumberOfRecords is allowed and gives the place just below the last row.
  const SInt32 y = SInt32(fListTop + 2.0f + 16.0f * float(i - fFirstVisible));
  return KDXRect(y, fBounds.left + 2, fBounds.right - 2, y + kKDXSnapshotRowHeight);
}

// Gives -1 above the rows and may give an index past the last record, so callers check or limit
// it. With fListTop 15 and fFirstVisible 3, v = 50 gives 35 / 16 + 3 = 5.19, row 5.
long KDXSnapshotListWidget::QueryRowAt(SInt32 v) const {
  if (float(v) < fListTop) return -1;
  return long((float(v) - fListTop) * 0.0625f + float(fFirstVisible));
}

void KDXSnapshotListWidget::PlaceRow(long i) {
  KDXWidgetHostWidget* row = fControllers[size_t(i)];
  // Rows scrolled off the top are hidden; rows beyond the bottom edge are placed but not hidden.
  row->ShowHideHost(i >= fFirstVisible ? 1 : 0);
  const KDXRect r = QueryRowRect(i);
  row->MoveWidgetTo(KDXPoint(r.left, r.top));
}

void KDXSnapshotListWidget::FlushRow(long i) {
  if (KDXWidgetHostWidget* row = QueryNthRow(i)) row->FlushParent();
}

// The index is not checked here and must name an existing row.
void KDXSnapshotListWidget::Hilite(long i, int on) {
  if (KDXHiliteableWidget* label = NameLabelOf(fControllers[size_t(i)])) label->SetIsHilited(on, 0);
}

// Appends the record, which the list owns from now on, and makes its row. The selection gets its
// new length before the new bit is cleared, so the bit exists and the row starts unselected.
void KDXSnapshotListWidget::Add(void* record) {
  const long index = fNumberOfRecords;
  KDXWidgetHostWidget* row = MakeRow(QueryRowRect(index), record);
  row->ShowHideHost(index >= fFirstVisible ? 1 : 0);
  fControllers.push_back(row);
  fRecords.push_back(record);
  ++fNumberOfRecords;
  fSelection.SetLength(UInt32(fNumberOfRecords));
  fSelection.ResetBit(UInt32(index));
}

// Returns 1 if the removal may go on and 0 if it must stop, which is after a cancel or a failed
// save. Records without changes pass without a question, as does everything when the preference is
// off.
int KDXSnapshotListWidget::AskToSave(void* record, const char* modified, const char* unsaved) {
  if (!fAskBeforeRemoving || !IsRecordDirty(record)) return 1;
  KDXString name;
  QueryRecordName(record, name);
  const char* format = RecordHasFile(record) ? modified : unsaved;
  std::string text(format);
  const size_t at = text.find("%s");
  // The name is put in by plain replacement, not by a printf call, so percent signs in it do no
  // harm.
  if (at != std::string::npos) text.replace(at, 2, name.GetStorage() != nullptr ? name.GetStorage() : "");
  KDXSaveRequestDialog ask{KDXString(text.c_str())};
  if (ask.WasCancelled()) return 0;
  if (ask.QueryAnswer()) return SaveRecord(record) ? 1 : 0;
  return 1;
}

// The sense is the reverse of AskToSave: 1 means that the user cancelled or a save failed, 0 that
// the caller may go on. Records saved before the stop stay saved, and nothing is removed here.
int KDXSnapshotListWidget::CheckForSave(int all, const char* modified, const char* unsaved) {
  if (!fAskBeforeRemoving) return 0;
  for (long i = 0; i < fNumberOfRecords; ++i) {
    if (!all && !IsRowSelected(i)) continue;
    if (!AskToSave(fRecords[size_t(i)], modified, unsaved)) return 1;
  }
  return 0;
}

// Removes one record after asking to save it and moves the rows below up by one place. Returns 0
// if the question stopped it, otherwise 1, also for an index out of range. AfterRemoval is left to
// DeleteSelected, which calls it once for the whole batch.
int KDXSnapshotListWidget::DeleteNth(long n) {
  if (n < 0 || n >= fNumberOfRecords) {
    fSelection.SetLength(UInt32(std::max<SInt32>(fNumberOfRecords, 1)));
    return 1;
  }
  if (!AskToSave(fRecords[size_t(n)], kModified, kUnsaved)) {
    fSelection.SetLength(UInt32(std::max<SInt32>(fNumberOfRecords, 1)));
    return 0;
  }
  // The places are noted before anything moves. Deleting row 1 of 4 notes the places of rows 1, 2
  // and 3; old row 2 then takes the first, old row 3 the second, and the third is the strip left
  // empty.
  std::vector<KDXRect> places(size_t(fNumberOfRecords - n));
  for (long i = n; i < fNumberOfRecords; ++i) fControllers[size_t(i)]->QueryWidgetBounds(places[size_t(i - n)]);
  DeleteRecord(fRecords[size_t(n)]);
  fOwner->RemoveWidget(fControllers[size_t(n)]);
  fRecords.erase(fRecords.begin() + n);
  fControllers.erase(fControllers.begin() + n);
  --fNumberOfRecords;
  for (long i = n; i < fNumberOfRecords; ++i) {
    const KDXRect& above = places[size_t(i - n)];
    fControllers[size_t(i)]->MoveWidgetTo(KDXPoint(above.left, above.top));
    // Reads the bit of the next row up to the old last one, so the bit array may be shortened only
    // after this loop.
    fSelection.SetBitState(UInt32(i), fSelection.GetBit(UInt32(i + 1)));
  }
  fSelection.ResetBit(UInt32(fNumberOfRecords));
  if (fAnchor >= fNumberOfRecords) fAnchor = -1;
  // The last place noted is no longer covered by a row and has to be painted with the background
  // here.
  const KDXRect& left = places.back();
  FocusParent();
  NeutralizeBackground(left);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  UnfocusParent();
  FlushParentBounds(left);
  // The bit array keeps at least one bit, also for an empty list, as in the constructor.
  fSelection.SetLength(UInt32(std::max<SInt32>(fNumberOfRecords, 1)));
  return 1;
}

bool KDXSnapshotListWidget::DeleteSelected() {
  if (QueryNumberSelected() == 0) return false;
  bool any = false;
  // Going from the end keeps the indices of the rows still to be visited unchanged. A cancel ends
  // the loop, but rows already removed stay removed and AfterRemoval still runs for them.
  for (long i = fNumberOfRecords - 1; i >= 0; --i) {
    if (!IsRowSelected(i)) continue;
    if (!DeleteNth(i)) break;
    any = true;
  }
  if (any) AfterRemoval();
  return any;
}

// Takes one entry out and shifts those between by one: A B C D with from 0 and to 2 becomes B C A
// D. The selection bit travels with its record. The row widgets stay where they are on screen
// until ScrollWidgets places them.
void KDXSnapshotListWidget::MoveNthItemToPosition(long from, long to) {
  if (from < 0 || to < 0 || from >= fNumberOfRecords || to >= fNumberOfRecords || from == to) return;
  void* record = fRecords[size_t(from)];
  KDXWidgetHostWidget* row = fControllers[size_t(from)];
  const int bit = fSelection.GetBit(UInt32(from));
  const long step = from < to ? 1 : -1;
  for (long i = from; i != to; i += step) {
    fRecords[size_t(i)] = fRecords[size_t(i + step)];
    fControllers[size_t(i)] = fControllers[size_t(i + step)];
    fSelection.SetBitState(UInt32(i), fSelection.GetBit(UInt32(i + step)));
  }
  fRecords[size_t(to)] = record;
  fControllers[size_t(to)] = row;
  fSelection.SetBitState(UInt32(to), bit);
}

void KDXSnapshotListWidget::MoveNthSelectedToPosition(long n, long to) {
  for (long i = 0; i < fNumberOfRecords; ++i)
    if (IsRowSelected(i) && n-- == 0) {
      MoveNthItemToPosition(i, to);
      // The move has changed the order being searched, so the search must end here.
      return;
    }
}

void KDXSnapshotListWidget::ResetSelection() {
  for (long i = 0; i < fNumberOfRecords; ++i) {
    fSelection.ResetBit(UInt32(i));
    // Changes the labels without flushing, so callers flush afterwards.
    Hilite(i, 0);
  }
}

// A plain click selects the row alone, but on a row already selected it keeps the whole selection,
// so that several rows can be dragged. With extend the range from the anchor to the row is marked,
// after clearing the rest unless the list is additive. With toggle the bits are flipped instead of
// set.
void KDXSnapshotListWidget::Select(long row, int toggle, int extend) {
  if (row < 0 || row >= fNumberOfRecords) return;
  bool kept = false;
  if (!toggle) {
    const bool keep = IsRowSelected(row) && !extend;
    if (keep) kept = true;
    else if (!IsAdditive() || !extend) ResetSelection();
  }
  auto mark = [&](long i) {
    fSelection.SetBitState(UInt32(i), toggle ? !fSelection.GetBit(UInt32(i)) : 1);
    Hilite(i, fSelection.GetBit(UInt32(i)));
  };
  if (kept) {
    fSelection.SetBit(UInt32(row));
    Hilite(row, 1);
  } else if (extend) {
    // With the anchor at 2 and the row at 5, rows 2 to 5 are marked. An anchor that names no row
    // is replaced by the row itself.
    const long anchor = fAnchor >= 0 && fAnchor < fNumberOfRecords ? fAnchor : row;
    for (long i = std::min(anchor, row); i <= std::max(anchor, row); ++i) mark(i);
  } else {
    mark(row);
  }
  FlushRow(row);
  // The anchor moves on with each call; HitTest puts the old one back while the mouse is dragged.
  fAnchor = SInt32(row);
}

void KDXSnapshotListWidget::RefreshRow(long n) {
  if (KDXWidgetHostWidget* row = QueryNthRow(n)) row->Refresh();
}

void KDXSnapshotListWidget::ScrollTo(long first) {
  // The furthest position still fills the list: 20 records with 11 visible rows stop at 9, so a
  // request for 12 becomes 9. When the rows all fit, it is 0.
  const SInt16 greatest = SInt16(std::max<long>(fNumberOfRecords - QueryVisibleRows(), 0));
  const long to = std::min<long>(std::max<long>(first, 0), greatest);
  // This also ends a call that comes back from the scroll bar, since fFirstVisible is already set
  // when its value changes below. Screen updates are disabled after this return, so each disable
  // meets its enable.
  if (to == fFirstVisible) return;
  fFirstVisible = SInt32(to);
  KDXDisableScreenUpdates();
  ScrollWidgets();
  Draw();
  FlushParent();
  if (fScrollBar != nullptr) fScrollBar->SetValue(double(to), 0);
  KDXEnableScreenUpdates();
}

void KDXSnapshotListWidget::ScrollWidgets() {
  for (long i = 0; i < fNumberOfRecords; ++i) PlaceRow(i);
}

KDXRect KDXSnapshotListWidget::SetWidgetBounds(const KDXRect& r) {
  const KDXRect old = KDXFrameWidget::SetWidgetBounds(r);
  const KDXFont font = fCustomFont != nullptr ? *fCustomFont : KDXFont();
  fTextLeft = float(fBounds.left + 3);
  // Must be set before the loop, because QueryRowRect builds on it. The rows get full bounds here,
  // not just a new position, since the width may have changed too.
  fListTop = float(fBounds.top + font.GetBaselineskip() + 1);
  for (long i = 0; i < fNumberOfRecords; ++i) {
    fControllers[size_t(i)]->ShowHideHost(i >= fFirstVisible ? 1 : 0);
    fControllers[size_t(i)]->SetWidgetBounds(QueryRowRect(i));
  }
  return old;
}

bool KDXSnapshotListWidget::HitTestWheel(const KDXPoint& p, long, long axis, long delta, bool) {
  const bool hit = WouldHit(p);
  if (!hit || axis != 1) return hit;
  // One row per wheel event, however large the delta; a negative delta moves down the list. The
  // result tells whether the mouse was over the list, also for the other axis.
  if (fScrollBar != nullptr) fScrollBar->SetValue(std::trunc(fScrollBar->QueryValue()) + (delta < 0 ? 1 : -1), 1);
  else ScrollTo(fFirstVisible + (delta < 0 ? 1 : -1));
  return hit;
}

void KDXSnapshotListWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  // DrawHeader uses the custom font without checking it, so one has to be set by now. The measures
  // below are taken again because the font may have changed since the last layout.
  if (fCustomFont == nullptr) SetCustomFont(KDXFont());
  fTextLeft = float(fBounds.left + 3);
  fListTop = float(fBounds.top + fCustomFont->GetBaselineskip() + 1);
  DrawHeader();
  // The rows paint themselves; below the last one the list shows its background.
  const KDXRect end = QueryRowRect(fNumberOfRecords);
  // The maximum keeps the background off the header when the list is scrolled so far that the end
  // of the rows lies above it.
  if (end.top < fBounds.bottom)
    NeutralizeBackground(KDXRect(std::max<SInt32>(end.top, SInt32(fListTop) + 2), fBounds.left, fBounds.right,
                                 fBounds.bottom));
  fCustomFont->SetCurrent();
  UnfocusParent();
}

// Expects the parent to be focused and the custom font to be set, as Draw has done.
void KDXSnapshotListWidget::DrawHeader() {
  RGBColor hilite, shadow, neutral, dark;
  fOwner->QueryHiliteColor(hilite);
  fOwner->QueryShadowColor(shadow);
  fOwner->QueryNeutralColor(neutral);
  fOwner->QueryDarkColor(dark);
  fCustomFont->SetCurrent();
  const SInt32 skip = fCustomFont->GetBaselineskip();
  const Rect band = KDXRect(fBounds.top, fBounds.left, fBounds.right, fBounds.top + skip);
  RGBForeColor(&neutral);
  PaintRect(&band);
  RGBForeColor(&dark);
  if (fShowName) {
    const SInt16 baseline = SInt16(fBounds.top + fCustomFont->GetBaseline());
    MoveTo(SInt16(fTextLeft), baseline);
    DrawCString("Snapshot Name");
    if (DrawsSwitchColumns()) {
      const char* titles[3] = {"V", "S", "I"};
      for (int c = 0; c < 3; ++c) {
        MoveTo(SInt16(SInt32(fTextLeft) + fColumnCentres[c] - CStringWidth(titles[c]) / 2), baseline);
        DrawCString(titles[c]);
      }
    }
    // The last title is centred between fTextLeft + 199 and the right edge: with 3 and 303 the
    // centre is 252.5, cut to 252.
    const float centre = (fTextLeft + 191.0f + 8.0f + float(fBounds.right)) * 0.5f;
    const char* last = LastColumnTitle();
    MoveTo(SInt16(SInt32(centre) - CStringWidth(last) / 2), baseline);
    DrawCString(last);
  }
  RGBForeColor(&hilite);
  MoveTo(SInt16(fBounds.left), SInt16(fBounds.top + skip + 1));
  LineTo(SInt16(fBounds.right - 1), SInt16(fBounds.top + skip + 1));
  RGBForeColor(&shadow);
  MoveTo(SInt16(fBounds.left), SInt16(fBounds.top + skip + 2));
  LineTo(SInt16(fBounds.right - 1), SInt16(fBounds.top + skip + 2));
  RGBForeColor(&dark);
}

bool KDXSnapshotListWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXFrameWidget::HitTest(window, p)) return false;
  const UInt32 when = gWindowServer.GetClickTime();
  // The unsigned difference stays right when the click time wraps round. The interval runs from
  // the previous click, so a row of quick clicks keeps counting up.
  if (fClickCount > 0 && when - fLastClickTime < GetDblTime() && KDXClicksAreClose(p, fLastClickPoint)) {
    fLastClickTime = when;
    fLastClickPoint = p;
    // The count is passed on as a signed char, so it stops at 127.
    if (fClickCount < 127) ++fClickCount;
    HandleMultiClick(window, p, fClickCount);
    return true;
  }
  fLastClickTime = when;
  fLastClickPoint = p;
  fClickCount = 1;
  const long row = QueryRowAt(p.v);
  if (row < 0 || row >= fNumberOfRecords) {
    ResetSelection();
    FlushParent();
    return true;
  }
  const bool wasSelected = IsRowSelected(row);
  // A press on a selected row may start a drag. DoDragSelection waits for a movement or the
  // release, and gives false if the button came up first.
  if (wasSelected && DoDragSelection(window, row, p)) return true;
  Select(row, KDXIsCommandKeyDown(), KDXIsShiftKeyDown());
  FlushParent();
  long previous = row;
  KDXPoint last = p;
  while (StillDown()) {
    KDXPoint mouse;
    KDXGetMouse(mouse);
    GiveApplicationTime();
    if (mouse == last) continue;
    last = mouse;
    // The row was checked above, so the list has at least one record and the limits are in order.
    // A mouse above or below the rows counts as on the first or last one.
    const long under = std::clamp<long>(QueryRowAt(mouse.v), 0, fNumberOfRecords - 1);
    if (under == previous) continue;
    // Select moves the anchor to the row under the mouse; putting it back lets the whole drag
    // extend from the same row. After a press on row 2, a move to 5 and back to 3 ends with rows 2
    // to 3 in a list that is not additive, and rows 3 to 5 are refreshed.
    const SInt32 anchor = fAnchor;
    Select(under, 0, 1);
    for (long i = std::min(previous, under); i <= std::max(previous, under); ++i) RefreshRow(i);
    fAnchor = anchor;
    previous = under;
  }
  // A plain press on a selected row kept the whole selection in case a drag followed. As the mouse
  // did not move, the selection is now reduced to the clicked row.
  if (wasSelected && last == p && !IsAdditive()) {
    ResetSelection();
    Select(row, KDXIsCommandKeyDown(), KDXIsShiftKeyDown());
    FlushParent();
  }
  return true;
}

// The click count is not used, so a triple click opens the dialogs again. A row that is not
// selected is selected first, because EditSelected works on the selection.
void KDXSnapshotListWidget::HandleMultiClick(TWind*, const KDXPoint& p, signed char) {
  const long row = QueryRowAt(p.v);
  if (row < 0 || row >= fNumberOfRecords) {
    ResetSelection();
    FlushParent();
    return;
  }
  if (!IsRowSelected(row)) {
    Select(row, KDXIsCommandKeyDown(), KDXIsShiftKeyDown());
    FlushParent();
  }
  EditSelected();
}

bool KDXSnapshotListWidget::DoDragSelection(TWind* window, long row, const KDXPoint& click) {
  bool moved = false;
  while (StillDown()) {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    if (!(mouse == click)) {
      moved = true;
      break;
    }
  }
  if (!moved) return false;
  // The dragged outline is the union of the selected rows' rectangles, so rows that are apart move
  // as separate boxes.
  RgnHandle region = NewRgn(), one = NewRgn();
  for (long i = 0; i < fNumberOfRecords; ++i) {
    if (!IsRowSelected(i)) continue;
    KDXRect r;
    fControllers[size_t(i)]->QueryWidgetBounds(r);
    const Rect rr = r;
    RectRgn(one, &rr);
    UnionRgn(region, one, region);
  }
  const KDXRect everywhere(-32767, -32767, 32767, 32767);
  // The outline is drawn, and the mouse read, in the window's own port.
  GrafPtr saved = nullptr;
  GetPort(&saved);
  if (window != nullptr && window->GetWindowRef() != nullptr) SetPortWindowPort(window->GetWindowRef());
  KDXDragGrayRgn(region, click, everywhere, everywhere, 0, DragAction, this);
  SetPort(saved);
  DisposeRgn(one);
  DisposeRgn(region);
  const long k = QueryNumberSelected();
  // The drop index names the row before which the selection goes. Selected rows are first moved to
  // the end in order, the index dropping by one for each taken from above it, then brought back
  // one after another. With B and D of A B C D E dropped at 4, the index falls to 2, the order
  // becomes A C E B D, and then A C B D E.
  if (fDropIndex != row) {
    long s = 0;
    for (long j = 0; j < k; ++j) {
      while (s < fNumberOfRecords && !IsRowSelected(s)) ++s;
      if (s >= fNumberOfRecords) break;
      if (s < fDropIndex) --fDropIndex;
      MoveNthItemToPosition(s, fNumberOfRecords - 1);
    }
    fDropIndex = std::clamp<SInt32>(fDropIndex, 0, fNumberOfRecords - 1);
    for (long i = 0; i < k; ++i) MoveNthSelectedToPosition(i, fDropIndex++);
  }
  // The moves changed just the arrays, so the row widgets are placed at their new indices before
  // drawing.
  ScrollWidgets();
  Draw();
  for (long i = 0; i < fNumberOfRecords; ++i) FlushRow(i);
  AfterDrag();
  return true;
}

int KDXSnapshotListWidget::DragAction(void* refcon, KDXDragPhase phase, const KDXPoint& point,
                                      const KDXPoint& previous) {
  auto* list = static_cast<KDXSnapshotListWidget*>(refcon);
  if (phase == kKDXDragStart) {
    list->fDropIndex = -1;
    return 1;
  }
  // Idle calls also reach the scrolling below, so the list keeps scrolling while the mouse is held
  // still beyond an edge.
  if (phase == kKDXDragIdle) GiveApplicationTime();
  const SInt32 first = list->fFirstVisible;
  if (point.v > list->fBounds.bottom) list->ScrollTo(first + 1);
  else if (float(point.v) < list->fListTop) list->ScrollTo(first - 1);
  const bool scrolled = first != list->fFirstVisible;
  // The indicator is drawn over the rows; the rows' own pictures erase it.
  auto erase = [list] {
    for (long i = 0; i < list->fNumberOfRecords; ++i) list->FlushRow(i);
  };
  if (phase == kKDXDragMoved) {
    // After a scroll the same point lies over another row, so the target is worked out again even
    // without movement.
    if (point == previous && !scrolled) return 0;
    long target = float(point.v) < list->fListTop ? 0 : list->QueryRowAt(point.v);
    // The number of records itself is a valid target and means after the last row.
    target = std::min<long>(target, list->fNumberOfRecords);
    if (list->fDropIndex != -1 && target != list->fDropIndex) erase();
    const KDXRect row = list->QueryRowRect(target);
    // The bar is two pixels high and lies across the upper edge of the target row, showing that
    // the drop goes before it.
    const KDXRect bar(row.top - 1, list->fBounds.left + 2, list->fBounds.right - 2, row.top + 1);
    list->FocusParent();
    PenState saved;
    GetPenState(&saved);
    const Pattern black{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    PenMode(patCopy);
    PenPat(&black);
    const RGBColor ink{0, 0, 0};
    RGBForeColor(&ink);
    const Rect r = bar;
    PaintRect(&r);
    // Without this, later drawing in the port would inherit the solid pattern and the copy mode.
    SetPenState(&saved);
    list->UnfocusParent();
    list->FlushParentBounds(bar);
    list->fDropIndex = SInt32(target);
  } else if (phase == kKDXDragEnd && list->fDropIndex != -1) {
    // Just the bar is erased; fDropIndex stays for DoDragSelection to read once the drag has
    // returned.
    erase();
  }
  return 0;
}

// ---- KDXOverlayListWidget

KDXOverlayListWidget::KDXOverlayListWidget(const KDXRect& bounds, KDXWidgetHost* host)
    : KDXSnapshotListWidget(bounds, KDXString("Overlay List"), host) {}

// The records go with the list (their underlays have let go of their data
// before: the transfer-function window deletes this list's window last).
KDXOverlayListWidget::~KDXOverlayListWidget() { DeleteAll(); }

KDXSnapshotController* KDXOverlayListWidget::QueryNthController(long n) const {
  // The cast holds because the rows of this list come from its own MakeRow; null stays null.
  return static_cast<KDXSnapshotController*>(QueryNthRow(n));
}

KDXSnapshotController* KDXOverlayListWidget::QueryNthSelectedSnapshotController(long n) const {
  return static_cast<KDXSnapshotController*>(QueryNthSelectedRow(n));
}

void KDXOverlayListWidget::AddOverlay(ResponseSnapshot* record) {
  // Set before Add, since the row made there reaches the list through the record's owner. The
  // index is the count before adding, so it starts from 0.
  record->fOwnerList = this;
  record->fListIndex = fNumberOfRecords;
  Add(record);
}

// Draws nothing: it reports the row's bounds, leaves r unchanged for an index out of range, and
// returns 0.
long KDXOverlayListWidget::DrawNthOverlay(long n, KDXRect& r, int) {
  if (KDXWidgetHostWidget* row = QueryNthRow(n)) row->QueryWidgetBounds(r);
  return 0;
}

void KDXOverlayListWidget::RefreshTraces() {
  // In a host of another kind, or without a transfer-function window, there are no traces to
  // redraw and nothing happens.
  auto* window = dynamic_cast<KDXOverlayListWindow*>(fOwner);
  if (window != nullptr && window->QueryTransferFunctionWindow() != nullptr)
    window->QueryTransferFunctionWindow()->RefreshTraces();
}

// Runs over the whole list, selected or not. The record and its box are set together, since
// changing one does not change the other, and the traces are redrawn once after the loop.
void KDXOverlayListWidget::SetAllVisible(int on) {
  for (long i = 0; i < fNumberOfRecords; ++i) {
    QueryNthOverlay(i)->fVisible = on;
    QueryNthController(i)->fVisibleBox->SetState(on, 1);
  }
  RefreshTraces();
}

void KDXOverlayListWidget::SetAllSmooth(int on) {
  for (long i = 0; i < fNumberOfRecords; ++i) {
    QueryNthOverlay(i)->fSmooth = on;
    QueryNthController(i)->fSmoothBox->SetState(on, 1);
  }
  RefreshTraces();
}

void KDXOverlayListWidget::SetAllInverted(int on) {
  for (long i = 0; i < fNumberOfRecords; ++i) {
    QueryNthOverlay(i)->fInvert = on;
    QueryNthController(i)->fInvertBox->SetState(on, 1);
  }
  RefreshTraces();
}

void KDXOverlayListWidget::SetAllFades(KDXFadeMode mode) {
  for (long i = 0; i < fNumberOfRecords; ++i) {
    QueryNthOverlay(i)->fFadeMode = mode;
    QueryNthController(i)->fFadePopup->SelectNthItem(short(mode));
  }
  RefreshTraces();
}

KDXWidgetHostWidget* KDXOverlayListWidget::MakeRow(const KDXRect& r, void* record) {
  return new KDXSnapshotController(r, fOwner, static_cast<ResponseSnapshot*>(record), this);
}

KDXHiliteableWidget* KDXOverlayListWidget::NameLabelOf(KDXWidgetHostWidget* row) const {
  return static_cast<KDXSnapshotController*>(row)->fNameLabel;
}

// Deleting needs the real type, as a void pointer would not run the record's destructor.
void KDXOverlayListWidget::DeleteRecord(void* record) { delete static_cast<ResponseSnapshot*>(record); }

bool KDXOverlayListWidget::IsRecordDirty(void* record) const {
  return static_cast<ResponseSnapshot*>(record)->QueryIsDirty() != 0;
}

bool KDXOverlayListWidget::RecordHasFile(void* record) const {
  return static_cast<ResponseSnapshot*>(record)->QueryHasDiskImage() != 0;
}

void KDXOverlayListWidget::QueryRecordName(void* record, KDXString& name) const {
  name = static_cast<ResponseSnapshot*>(record)->fName;
}

bool KDXOverlayListWidget::SaveRecord(void* record) { return static_cast<ResponseSnapshot*>(record)->SaveSnapshot(0); }

// Opens one dialog after another for the selected records. Each row is refreshed whatever the
// outcome, and the traces are redrawn once after the last dialog.
void KDXOverlayListWidget::EditSelected() {
  bool ran = false;
  for (long i = 0; i < fNumberOfRecords; ++i) {
    if (!IsRowSelected(i)) continue;
    KDXTFSnapshotDialog dialog(*QueryNthOverlay(i), 1);
    RefreshRow(i);
    ran = true;
  }
  if (ran) RefreshTraces();
}

// ---- KDXSpectralSnapshotsWidget

KDXSpectralSnapshotsWidget::KDXSpectralSnapshotsWidget(const KDXRect& bounds, KDXWidgetHost* host)
    : KDXSnapshotListWidget(bounds, KDXString("Snapshot List"), host) {}

KDXSpectralSnapshotsWidget::~KDXSpectralSnapshotsWidget() { DeleteAll(); }

KDXSpectralSnapshotController* KDXSpectralSnapshotsWidget::QueryNthController(long n) const {
  return static_cast<KDXSpectralSnapshotController*>(QueryNthRow(n));
}

KDXWidgetHostWidget* KDXSpectralSnapshotsWidget::MakeRow(const KDXRect& r, void* record) {
  return new KDXSpectralSnapshotController(r, fOwner, static_cast<KDXSpectralSnapshot*>(record), this);
}

KDXHiliteableWidget* KDXSpectralSnapshotsWidget::NameLabelOf(KDXWidgetHostWidget* row) const {
  return static_cast<KDXSpectralSnapshotController*>(row)->fNameLabel;
}

void KDXSpectralSnapshotsWidget::DeleteRecord(void* record) { delete static_cast<KDXSpectralSnapshot*>(record); }

bool KDXSpectralSnapshotsWidget::IsRecordDirty(void* record) const {
  return static_cast<KDXSpectralSnapshot*>(record)->QueryIsDirty() != 0;
}

bool KDXSpectralSnapshotsWidget::RecordHasFile(void* record) const {
  return static_cast<KDXSpectralSnapshot*>(record)->QueryHasDiskImage() != 0;
}

void KDXSpectralSnapshotsWidget::QueryRecordName(void* record, KDXString& name) const {
  static_cast<KDXSpectralSnapshot*>(record)->QueryName(name);
}

bool KDXSpectralSnapshotsWidget::SaveRecord(void* record) {
  return static_cast<KDXSpectralSnapshot*>(record)->SaveSnapshot(0);
}

void KDXSpectralSnapshotsWidget::EditSelected() {
  for (long i = 0; i < fNumberOfRecords; ++i) {
    if (!IsRowSelected(i)) continue;
    KDXSpecSnapshotDetailsDialog dialog(QueryNthSnapshot(i), 1, -1);
    // The dialog has finished when its constructor returns, so its result can be read at once; a
    // cancelled one leaves the row as it is.
    if (!dialog.QueryWasCancelled()) RefreshRow(i);
  }
}

// The order and the set of snapshots have changed, so the panels are told to update their
// underlays.
void KDXSpectralSnapshotsWidget::AfterDrag() { InformAllZororidaPanels(); }
void KDXSpectralSnapshotsWidget::AfterRemoval() { InformAllZororidaPanels(); }

// The list arrives as a void pointer and must be of exactly this type. The value is cut to a whole
// row, and ScrollTo limits it to the range.
void _OverlayListScrollHelper(void* list, double value) {
  static_cast<KDXOverlayListWidget*>(list)->ScrollTo(long(std::trunc(value)));
}

void _SpectralSnapshotsScrollHelper(void* list, double value) {
  static_cast<KDXSpectralSnapshotsWidget*>(list)->ScrollTo(long(std::trunc(value)));
}
