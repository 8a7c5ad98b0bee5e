/*
 * Fills the rows of the two snapshot lists with child widgets, turns clicks on them into changes
 * of the record, and looks up the zororida panels that spectral snapshots are shown in. A row
 * copies its record into its children on construction and in Refresh; clicks come back through
 * PostHitTestWidgetsHook, which writes the record and then has the traces or the panels brought up
 * to date. Panels are found by walking the link server, and their position there, counted from 1,
 * is the item number in the Show-In popup. That popup edits two bit masks of the record, one by
 * position and one by the panel's preference offset.
 */
#include "analyser/KDXSnapshotController.h"

#include <cstdio>

#include "analyser/KDXSnapshotListWidget.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/KDXZororidaPanel.h"
#include "analyser/ResponseSnapshot.h"
#include "framework/KDXLinkServer.h"
#include "framework/KDXStartupGlobals.h"
#include "widgets/KDXColorSwatchWidget.h"
#include "widgets/KDXHiliteableWidget.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXPopupMenuWidget.h"
#include "widgets/KDXSCheckBoxWidget.h"

namespace {

// An empty global font name is handed to KDXFont as null, not as an empty string.
KDXFont BoldGUIFont() {
  return KDXFont(gStandardGUIFontName[0] != '\0' ? gStandardGUIFontName : nullptr, gStandardGUIFontSize,
                 KDXFont::kBold);
}

// The count is read again after each removal and the last child goes first, so the numbers of the
// remaining children do not shift under the loop.
void DeleteChildren(KDXWidgetHost* host) {
  while (host->QueryNumberOfWidgets() > 0) host->RemoveNthWidget(host->QueryNumberOfWidgets() - 1);
}

// The row's own frame, grown by one pixel right and down, in the neutral
// colour; the dark colour current afterwards.
void NeutralizeRow(KDXWidgetHostWidget* row) {
  RGBColor neutral, dark;
  row->QueryNeutralColor(neutral);
  row->QueryDarkColor(dark);
  KDXRect all;
  row->QueryBounds(all);
  // KDXRect takes top, left, right, bottom, while a QuickDraw Rect holds bottom before right; the
  // conversion puts the edges in their places.
  const Rect r = KDXRect(all.top, all.left, all.right + 1, all.bottom + 1);
  RGBForeColor(&neutral);
  PaintRect(&r);
  RGBForeColor(&dark);
}

void MovePopupRight(KDXWidget* popup, SInt32 newRight) {
  if (popup == nullptr) return;
  KDXRect r;
  popup->QueryWidgetBounds(r);
  r.right = KDXRowPopupRight(r.left, newRight);
  popup->SetWidgetBounds(r);
}

}  // namespace

SInt32 KDXRowPopupRight(SInt32 popupLeft, SInt32 newRight) {
  // With a popup at 204, a row 300 wide gives 300 - 204 - 2 = 94 and a right edge of 298. A row
  // 250 wide gives 44, which is below the minimum, so the edge becomes 204 + 65 = 269 and lies
  // beyond the row.
  const SInt16 width = SInt16(newRight - popupLeft - 2);
  return popupLeft + (width > kKDXRowPopupMinimumWidth - 1 ? width : kKDXRowPopupMinimumWidth);
}

// ---- KDXSnapshotController

KDXSnapshotController::KDXSnapshotController(const KDXRect& rowRect, KDXWidgetHost* host, ResponseSnapshot* record,
                                             KDXOverlayListWidget* list)
    : KDXWidgetHostWidget(rowRect, KDXString("Overlay Row"), host), fSnapshot(record), fList(list) {
  // The children are placed in the row's own coordinates, so the row's width, not its right edge
  // in the window, sets where the popup ends.
  const SInt32 right = rowRect.right - rowRect.left;
  fColorSwatch = new KDXColorSwatchWidget(KDXRect(1, 1, 15, 15), KDXString("Color"), this);
  fColorSwatch->SetColor(record->fColor);
  KDXString name(record->fName);
  fNameLabel = new KDXHiliteableWidget(KDXRect(0, 18, 148, 16), name, this);
  fVisibleBox = new KDXSCheckBoxWidget(KDXRect(2, 150, 166, 13), KDXString("V"), this);
  fSmoothBox = new KDXSCheckBoxWidget(KDXRect(2, 168, 184, 13), KDXString("S"), this);
  fInvertBox = new KDXSCheckBoxWidget(KDXRect(2, 186, 202, 13), KDXString("I"), this);
  fVisibleBox->SetState(record->fVisible != 0, 1);
  fSmoothBox->SetState(record->fSmooth != 0, 1);
  fInvertBox->SetState(record->fInvert != 0, 1);
  fFadePopup = new KDXPopupMenuWidget(KDXRect(0, 204, right - 2, 16), KDXString("Fade"), this, kKDXFadeModeMenu);
  fFadePopup->SetTitleVisible(0);
  // The fade mode doubles as the item number in the menu; PostHitTestWidgetsHook stores the chosen
  // item back as the mode.
  fFadePopup->SelectNthItem(short(record->fFadeMode));
}

// The body runs before the host base class is torn down, so the children leave a host that is
// still whole.
KDXSnapshotController::~KDXSnapshotController() { DeleteChildren(this); }

void KDXSnapshotController::ResizeWidgets(const KDXRect& newBounds) {
  // The new bounds are in the window's coordinates; the popup needs the width, as in the
  // constructor.
  MovePopupRight(fFadePopup, newBounds.right - newBounds.left);
}

void KDXSnapshotController::DrawBeforeWidgetsHook() {
  NeutralizeRow(this);
  // The label's mark is taken from the record's dirty state at each drawing, so a change or a save
  // shows up the next time the row is drawn.
  if (fNameLabel != nullptr) fNameLabel->SetIsVaried(fSnapshot->QueryIsDirty() != 0);
}

// Finds the clicked child by its widget number and copies that child's new state into the record.
// A negative number matches no child. The Option key sends the boxes and the fade popup through
// the list's SetAll methods instead; the colour has no such path and stays with this record.
void KDXSnapshotController::PostHitTestWidgetsHook(short widgetNumber, int& handled) {
  auto hit = [&](KDXWidget* w) { return w != nullptr && widgetNumber >= 0 && w->QueryWidgetNumber() == widgetNumber; };
  const bool all = KDXIsOptionKeyDown();
  if (hit(fNameLabel)) {
    handled = 0;  // the list beneath takes it as a click on the row
  } else if (hit(fVisibleBox)) {
    if (all) fList->SetAllVisible(fVisibleBox->QueryState());
    else fSnapshot->fVisible = fVisibleBox->QueryState();
  } else if (hit(fSmoothBox)) {
    if (all) fList->SetAllSmooth(fSmoothBox->QueryState());
    else fSnapshot->fSmooth = fSmoothBox->QueryState();
  } else if (hit(fInvertBox)) {
    if (all) fList->SetAllInverted(fInvertBox->QueryState());
    else fSnapshot->fInvert = fInvertBox->QueryState();
  } else if (hit(fFadePopup)) {
    const SInt32 mode = SInt32(fFadePopup->QueryLastSelectedItem());
    if (all) fList->SetAllFades(mode);
    else fSnapshot->fFadeMode = mode;
  } else if (hit(fColorSwatch)) {
    fSnapshot->fColor = fColorSwatch->QueryColor();
  }
  // A click on the name has cleared handled above, so selecting a row does not redraw the traces.
  // The owner is set by AddOverlay before the row is made.
  if (handled != 0 && fSnapshot->fOwnerList != nullptr)
    static_cast<KDXOverlayListWidget*>(fSnapshot->fOwnerList)->RefreshTraces();
}

void KDXSnapshotController::Refresh() {
  fColorSwatch->SetColor(fSnapshot->fColor);
  fNameLabel->SetName(fSnapshot->fName);
  fVisibleBox->SetState(fSnapshot->fVisible != 0, 1);
  fSmoothBox->SetState(fSnapshot->fSmooth != 0, 1);
  fInvertBox->SetState(fSnapshot->fInvert != 0, 1);
  SetDrawingEnable(1);
  Draw();
}

// ---- the zororida panels

long KDXQueryNumberOfZororidaPanels() {
  // Counts by link kind alone, the same test that KDXQueryNthZororidaPanel numbers by, so 1 to
  // this count are valid numbers there.
  if (gLinkServer == nullptr) return 0;
  long n = 0;
  for (UInt32 i = 0; i < gLinkServer->QueryNumberOfLinkableObjects(); ++i) {
    KDXLinkableObject* o = gLinkServer->QueryNthLinkableObject(i);
    if (o != nullptr && o->QueryLinkKind() == kZororidaPanelLinkKind) ++n;
  }
  return n;
}

KDXZororidaPanel* KDXQueryNthZororidaPanel(long n, bool* found) {
  *found = false;
  if (gLinkServer == nullptr || n < 1) return nullptr;
  long k = 0;
  for (UInt32 i = 0; i < gLinkServer->QueryNumberOfLinkableObjects(); ++i) {
    KDXLinkableObject* o = gLinkServer->QueryNthLinkableObject(i);
    // The order of the tests matters: k goes up only for objects of the right kind. With a panel,
    // another object and a panel, n = 2 therefore finds the third object.
    if (o == nullptr || o->QueryLinkKind() != kZororidaPanelLinkKind || ++k != n) continue;
    *found = true;
    return dynamic_cast<KDXZororidaPanel*>(o);
  }
  return nullptr;
}

void KDXQueryZororidaPanelName(KDXZororidaPanel* panel, KDXString& name) {
  if (panel == nullptr) {
    name = "n/a";
    return;
  }
  // The longest text is 9 characters, 20 for the smallest 64-bit number and the closing null, 30
  // in all. The number is the panel's preference offset, which may differ from its position in the
  // popup.
  char text[32];
  std::snprintf(text, sizeof text, "Spectrum %ld", panel->QueryPreferenceOffset());
  name = text;
}

void InformAllZororidaPanels() {
  if (gLinkServer == nullptr) return;
  for (UInt32 i = 0; i < gLinkServer->QueryNumberOfLinkableObjects(); ++i) {
    KDXLinkableObject* o = gLinkServer->QueryNthLinkableObject(i);
    if (o == nullptr || o->QueryLinkKind() != kZororidaPanelLinkKind) continue;
    if (auto* panel = dynamic_cast<KDXZororidaPanel*>(o)) panel->UpdateUnderlays();
  }
}

// ---- KDXSGListPopupMenuWidget

KDXSGListPopupMenuWidget::KDXSGListPopupMenuWidget(const KDXRect& bounds, const KDXString& name,
                                                   KDXWidgetHost* row, KDXSpectralSnapshot* record)
    : KDXToggleItemPopupMeuWidget(bounds, name, row, new KDXMenu()), fSnapshot(record) {
  // The empty menu created for the base class becomes the widget's own, so the destructor here has
  // nothing to delete.
  SetWidgetOwnsMenu(1);
  ComputeCurrentItem();
}

KDXSGListPopupMenuWidget::~KDXSGListPopupMenuWidget() = default;

// Item n is checked by bit (n - 1) % 32 of the instrument mask, so the third panel looks at bit 2.
// Items are added to whatever the menu holds, so callers empty it with ClearMenu afterwards.
long KDXSGListPopupMenuWidget::BuildMenu() {
  const unsigned long mask = fSnapshot->QueryInstrumentMask();
  if (gLinkServer == nullptr || fMenu == nullptr) return 0;
  const long count = KDXQueryNumberOfZororidaPanels();
  for (long n = 1; n <= count; ++n) {
    bool found = false;
    KDXString text;
    KDXQueryZororidaPanelName(KDXQueryNthZororidaPanel(n, &found), text);
    fMenu->AddItem(short(n), text, false);
    SetItemChecked(short(n), (mask >> ((n - 1) % 32)) & 1 ? 1 : 0);
  }
  return count;
}

// Works from the mask and the link server, not from the menu, which is empty while the popup is
// closed. Mask 5 (bits 0 and 2) with panels of offsets 1, 2 and 4 gives "Spectrum 1, Spectrum 4".
void KDXSGListPopupMenuWidget::ComputeCurrentItem() {
  const unsigned long mask = fSnapshot->QueryInstrumentMask();
  std::string text;
  const long count = KDXQueryNumberOfZororidaPanels();
  for (long n = 1; n <= count && n <= 32; ++n) {
    if (((mask >> (n - 1)) & 1) == 0) continue;
    bool found = false;
    KDXString name;
    KDXQueryZororidaPanelName(KDXQueryNthZororidaPanel(n, &found), name);
    if (!text.empty()) text += ", ";
    text += name.GetStorage() != nullptr ? name.GetStorage() : "";
  }
  fCurrentItemText = text.empty() ? "none" : text.c_str();
}

bool KDXSGListPopupMenuWidget::HitTest(TWind* window, const KDXPoint& p) {
  // The plain widget test comes first, so a click elsewhere builds no menu. The menu must be
  // filled before the popup's own HitTest uses it and is emptied once that returns.
  if (!KDXWidget::HitTest(window, p)) return false;
  BuildMenu();
  KDXPopupMenuWidget::HitTest(window, p);
  ClearMenu();
  return true;
}

void KDXSGListPopupMenuWidget::ProcessItem(short item) {
  unsigned long instruments = fSnapshot->QueryInstrumentMask();
  unsigned long panels = fSnapshot->QueryZororidaPanelMask();
  bool found = false;
  KDXZororidaPanel* panel = KDXQueryNthZororidaPanel(item, &found);
  // The panel bit follows the preference offset: offset 5 sets bit 4. The second remainder brings
  // negative results back into 0 to 31, so offset 0 gives bit 31. Without a panel the bit is 0 and
  // toggles nothing.
  const unsigned long panelBit = panel != nullptr ? 1ul << ((panel->QueryPreferenceOffset() - 1) % 32 + 32) % 32 : 0;
  // Clearing both masks before the toggles leaves just the chosen panel's bits set.
  if (KDXIsOptionKeyDown()) instruments = panels = 0;
  instruments ^= 1ul << ((item - 1) % 32 + 32) % 32;
  panels ^= panelBit;
  fSnapshot->SetInstrumentMask(instruments & 0xFFFFFFFFul);
  fSnapshot->SetZororidaPanelMask(panels & 0xFFFFFFFFul);
  // The text is computed from the record, so the masks have to be stored first. The panels are
  // told last, when the record is complete.
  ComputeCurrentItem();
  Draw();
  FlushParent();
  InformAllZororidaPanels();
}

void KDXSGListPopupMenuWidget::SelectNthItem(short item) {
  const long count = BuildMenu();
  // The base class needs the items in place to select one. Numbers past the end are cut to the
  // last item, which is 0 when there are no panels.
  KDXPopupMenuWidget::SelectNthItem(short(item < count ? item : count));
  ClearMenu();
}

// ---- KDXSpectralSnapshotController

KDXSpectralSnapshotController::KDXSpectralSnapshotController(const KDXRect& rowRect, KDXWidgetHost* host,
                                                             KDXSpectralSnapshot* record,
                                                             KDXSpectralSnapshotsWidget* list)
    : KDXWidgetHostWidget(rowRect, KDXString("Snapshot Row"), host), fSnapshot(record), fList(list) {
  const KDXFont bold = BoldGUIFont();
  const SInt32 right = rowRect.right - rowRect.left;
  fColorSwatch = new KDXColorSwatchWidget(KDXRect(1, 1, 15, 15), KDXString("Color"), this);
  fColorSwatch->SetDrawingEnable(1);
  fColorSwatch->SetColor(record->QueryColor());
  KDXString name;
  record->QueryName(name);
  fNameLabel = new KDXHiliteableWidget(KDXRect(0, 18, 168, 16), name, this);
  fNameLabel->SetCustomFont(bold);
  fNameLabel->SetDrawingEnable(1);
  // The popup reads the record's mask in its constructor, so the record must already be valid
  // here.
  fShowInPopup = new KDXSGListPopupMenuWidget(KDXRect(0, 170, right - 2, 16), KDXString("Show  In"), this, record);
  fShowInPopup->SetCustomFont(bold);
  fShowInPopup->SetDrawingEnable(1);
  fShowInPopup->SetTitleVisible(0);
}

KDXSpectralSnapshotController::~KDXSpectralSnapshotController() { DeleteChildren(this); }

void KDXSpectralSnapshotController::ResizeWidgets(const KDXRect& newBounds) {
  MovePopupRight(fShowInPopup, newBounds.right - newBounds.left);
}

void KDXSpectralSnapshotController::DrawBeforeWidgetsHook() {
  NeutralizeRow(this);
  if (fNameLabel != nullptr) fNameLabel->SetIsVaried(fSnapshot->QueryIsDirty() != 0);
  // Computed afresh at each drawing, since panels may have joined or left the link server since
  // the last one.
  if (fShowInPopup != nullptr) fShowInPopup->ComputeCurrentItem();
}

// Handles the name and the swatch; the Show-In popup writes its masks and informs the panels
// itself in ProcessItem.
void KDXSpectralSnapshotController::PostHitTestWidgetsHook(short widgetNumber, int& handled) {
  auto hit = [&](KDXWidget* w) { return w != nullptr && widgetNumber >= 0 && w->QueryWidgetNumber() == widgetNumber; };
  if (hit(fNameLabel)) {
    handled = 0;
  } else if (hit(fColorSwatch)) {
    fSnapshot->SetColor(fColorSwatch->QueryColor());
    InformAllZororidaPanels();
  }
}

void KDXSpectralSnapshotController::Refresh() {
  fColorSwatch->SetColor(fSnapshot->QueryColor());
  KDXString name;
  fSnapshot->QueryName(name);
  fNameLabel->SetName(name);
  SetDrawingEnable(1);
  Draw();
}
