/*
 * Flattens the data source's tree into a list of visible rows and mirrors that list in a data
 * browser. reloadData rebuilds the list, also when a container opens or closes, and ShowRows then
 * refills the browser, with row r as item r + 1. Mouse clicks come back as browser notifications,
 * pass through clickRow, where the delegate may refuse, and end in selectRow. The outline's own
 * selection is the one that counts; the browser is set to match it.
 */
#include "platform/cocoa/NSOutlineView.h"

#include <map>

#include "platform/carbon/DataBrowser.h"
#include "platform/cf/CFString.h"

namespace {
// The browser's callbacks name the control, not the view; this map leads from one to the other.
std::map<ControlRef, NSOutlineView*>& Views() {
  static std::map<ControlRef, NSOutlineView*> views;
  return views;
}
}  // namespace

NSOutlineView::NSOutlineView(ControlRef browser) : fBrowser(browser) {
  if (fBrowser == nullptr) return;
  Views()[fBrowser] = this;
  DataBrowserCallbacks callbacks{};
  InitDataBrowserCallbacks(&callbacks);
  callbacks.u.itemDataCallback = NewDataBrowserItemDataUPP(ItemData);
  callbacks.u.itemNotificationWithItemCallback = NewDataBrowserItemNotificationWithItemUPP(
      [](ControlRef b, DataBrowserItemID item, DataBrowserItemNotification message, DataBrowserItemDataRef) {
        ItemNotification(b, item, message);
      });
  SetDataBrowserCallbacks(fBrowser, &callbacks);
}

NSOutlineView::~NSOutlineView() {
  if (fBrowser != nullptr) Views().erase(fBrowser);
}

// Walks depth first: with A open over A1 and followed by B, the rows are A at depth 0, A1 at 1, B
// at 0.
void NSOutlineView::AddRows(void* parent, int depth) {
  if (fSource == nullptr) return;
  const long n = fSource->numberOfChildrenOfItem(this, parent);
  for (long i = 0; i < n; ++i) {
    void* item = fSource->childOfItem(this, i, parent);
    const bool container = fSource->isItemExpandable(this, item);
    fRows.push_back(Row{item, depth, container});
    if (container && isItemExpanded(item)) AddRows(item, depth + 1);
  }
}

void NSOutlineView::reloadData() {
  // Remembered by item, since row numbers shift: if a container above row 3 opens to show two
  // children, the same item is then in row 5.
  void* selected = selectedItem();
  fRows.clear();
  AddRows(nullptr, 0);
  fSelected = selected != nullptr ? rowForItem(selected) : -1;
  ShowRows();
  // A selected item inside a container that closed is no longer selected.
  if (selected != nullptr && fSelected < 0 && fDelegate != nullptr) fDelegate->outlineViewSelectionDidChange(this);
}

// The browser holds rows 1 ... n as its items.
void NSOutlineView::ShowRows() {
  if (fBrowser == nullptr) return;
  // Removing, adding and selecting can make the browser send notifications, which must not be
  // taken for clicks.
  fShowing = true;
  RemoveDataBrowserItems(fBrowser, kDataBrowserNoItem, 0, nullptr, kDataBrowserItemNoProperty);
  std::vector<DataBrowserItemID> ids;
  for (size_t i = 0; i < fRows.size(); ++i) ids.push_back(DataBrowserItemID(i + 1));
  if (!ids.empty()) AddDataBrowserItems(fBrowser, kDataBrowserNoItem, ids.size(), ids.data(), kDataBrowserItemNoProperty);
  // With no selection, -1 gives item 0 and a count of 0, so the assignment clears the browser's
  // selection.
  const DataBrowserItemID selected = DataBrowserItemID(fSelected + 1);
  SetDataBrowserSelectedItems(fBrowser, fSelected >= 0 ? 1 : 0, &selected, kDataBrowserItemsAssign);
  Draw1Control(fBrowser);
  fShowing = false;
}

void NSOutlineView::expandItem(void* item) {
  if (fExpanded.insert(item).second) reloadData();
}

void NSOutlineView::collapseItem(void* item) {
  // Closing an outer container leaves the inner ones in the set, so they show open again with it.
  if (fExpanded.erase(item) != 0) reloadData();
}

void* NSOutlineView::itemAtRow(long row) const {
  return row >= 0 && row < long(fRows.size()) ? fRows[size_t(row)].item : nullptr;
}

long NSOutlineView::rowForItem(void* item) const {
  for (size_t i = 0; i < fRows.size(); ++i)
    if (fRows[i].item == item) return long(i);
  return -1;
}

void NSOutlineView::selectRow(long row) {
  if (row < -1 || row >= long(fRows.size())) row = -1;
  const bool changed = row != fSelected;
  fSelected = row;
  // Even when the row is unchanged, as the browser's own selection may differ after a click.
  ShowRows();
  if (changed && fDelegate != nullptr) fDelegate->outlineViewSelectionDidChange(this);
}

void NSOutlineView::clickRow(long row) {
  void* item = itemAtRow(row);
  if (item == nullptr || fDelegate == nullptr) {
    if (item != nullptr) selectRow(row);
    return;
  }
  if (!fDelegate->selectionShouldChangeInOutlineView(this)) return;
  // Mouse down and mouse up each ask; the row may move between them when
  // the first answer opened or closed a container.
  bool agreed = fDelegate->shouldSelectItem(this, item);
  // The call stands before && so that the delegate is asked a second time even after a refusal.
  agreed = fDelegate->shouldSelectItem(this, item) && agreed;
  // Looked up again; if the item's container closed meanwhile, the row is -1 and nothing stays
  // selected.
  if (agreed) selectRow(rowForItem(item));
  else ShowRows();  // the browser's own selection goes back to the outline's
}

std::string NSOutlineView::rowText(long row) const {
  if (row < 0 || row >= long(fRows.size()) || fSource == nullptr) return std::string();
  const Row& r = fRows[size_t(row)];
  std::string text(size_t(r.depth) * 4, ' ');
  if (r.container) text += isItemExpanded(r.item) ? "\xE2\x96\xBE " : "\xE2\x96\xB8 ";  // down / right triangles
  return text + const_cast<NSOutlineView*>(this)->fSource->objectValueForItem(const_cast<NSOutlineView*>(this), r.item);
}

OSStatus NSOutlineView::ItemData(ControlRef browser, UInt32 item, UInt32, OpaqueDataBrowserItemDataRef* data,
                                 Boolean setValue) {
  auto it = Views().find(browser);
  if (it == Views().end() || setValue) return errDataBrowserPropertyNotSupported;
  const std::string text = it->second->rowText(long(item) - 1);
  CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  if (s == nullptr) return errDataBrowserPropertyNotSupported;
  SetDataBrowserItemDataText(data, s);
  CFRelease(s);
  return noErr;
}

// The browser tells of each item while it walks its items, and of the set
// once the walk is over: the rows change only then.
void NSOutlineView::ItemNotification(ControlRef browser, UInt32 item, UInt32 message) {
  auto it = Views().find(browser);
  if (it == Views().end() || it->second->fShowing) return;
  NSOutlineView* view = it->second;
  if (message == kDataBrowserItemSelected) {
    view->fClicked = long(item) - 1;
  } else if (message == kDataBrowserSelectionSetChanged) {
    const long clicked = view->fClicked;
    // Cleared before the click is handled, so a later change with no selected item reads as an
    // empty selection.
    view->fClicked = -1;
    if (clicked >= 0)
      view->clickRow(clicked);
    else
      view->selectRow(-1);  // the click left no row selected
  }
}
