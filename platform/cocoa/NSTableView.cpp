/*
 * Shows a data source's rows in a data-browser control and reads the selection back from it. The
 * constructor adds the columns and installs ItemData, which the browser calls for the text of a
 * cell; Views leads from the control back to the table. reloadData must run after the data source
 * is set or its rows change, because the row count it stores bounds every later lookup and
 * selection. Without a browser the table keeps its selection in fSelected.
 */
#include "platform/cocoa/NSTableView.h"

#include <map>

#include "platform/carbon/DataBrowser.h"
#include "platform/cf/CFString.h"

namespace {

// The callback gets only the control, so this map finds its table. It is never freed and so
// outlasts static destruction.
std::map<ControlRef, NSTableView*>& Views() {
  static auto* views = new std::map<ControlRef, NSTableView*>;
  return *views;
}

// A column's property: the first four bytes of its identifier, blank-filled.
UInt32 PropertyOf(const std::string& identifier) {
  UInt32 p = 0;
  // The first byte ends up highest: "square" gives 'squa', and "n" gives 'n' and three blanks.
  // Identifiers must differ within these four bytes, since ColumnOf takes the first match.
  for (size_t i = 0; i < 4; ++i) p = p << 8 | UInt8(i < identifier.size() ? identifier[i] : ' ');
  return p;
}

}  // namespace

NSTableView::NSTableView(ControlRef browser, std::vector<NSTableColumn> columns)
    : fBrowser(browser), fColumns(std::move(columns)) {
  if (fBrowser == nullptr) return;
  Views()[fBrowser] = this;
  for (const NSTableColumn& column : fColumns) {
    CFStringRef title = CFStringCreateWithCString(nullptr, column.title.c_str(), kCFStringEncodingUTF8);
    DataBrowserListViewColumnDesc desc{PropertyOf(column.identifier), kDataBrowserTextType, 0, column.width, title};
    AddDataBrowserListViewColumn(fBrowser, &desc, kDataBrowserListViewAppendColumn);
    if (title != nullptr) CFRelease(title);
  }
  DataBrowserChangeAttributes(fBrowser, kDataBrowserAttributeListViewDrawColumnDividers, 0);
  DataBrowserCallbacks callbacks{};
  InitDataBrowserCallbacks(&callbacks);
  callbacks.u.itemDataCallback = NewDataBrowserItemDataUPP(ItemData);
  SetDataBrowserCallbacks(fBrowser, &callbacks);
}

NSTableView::~NSTableView() {
  // After this a callback for the control finds no table and gets an error, not a dangling
  // pointer.
  if (fBrowser != nullptr) Views().erase(fBrowser);
}

// The browser holds rows 0 ... n - 1 as its items 1 ... n.
void NSTableView::reloadData() {
  // Read before anything changes, because selectedRow scans the old fRows rows and the browser's
  // items are about to go.
  const long selected = selectedRow();
  fRows = fSource != nullptr ? fSource->numberOfRowsInTableView(this) : 0;
  if (fRows < 0) fRows = 0;
  if (fBrowser != nullptr) {
    // No item list and a count of 0 mean every item of the container.
    RemoveDataBrowserItems(fBrowser, kDataBrowserNoItem, 0, nullptr, kDataBrowserItemNoProperty);
    std::vector<DataBrowserItemID> ids;
    for (long i = 0; i < fRows; ++i) ids.push_back(DataBrowserItemID(i + 1));
    if (!ids.empty()) AddDataBrowserItems(fBrowser, kDataBrowserNoItem, ids.size(), ids.data(), kDataBrowserItemNoProperty);
  }
  // With row 3 selected, a reload to 4 rows selects it again, while a reload to 2 rows clears the
  // selection.
  if (selected >= 0 && selected < fRows)
    selectRow(selected);
  else
    deselectAll();
}

long NSTableView::selectedRow() const {
  if (fBrowser == nullptr) return fSelected;
  // A click changes the browser without passing through this class, so the browser is asked each
  // time. If several rows are selected, the lowest is returned.
  for (long i = 0; i < fRows; ++i)
    if (IsDataBrowserItemSelected(fBrowser, DataBrowserItemID(i + 1))) return i;
  return -1;
}

void NSTableView::selectRow(long row, bool extend) {
  if (row < 0 || row >= fRows) return;
  fSelected = row;
  if (fBrowser == nullptr) return;
  const DataBrowserItemID item = DataBrowserItemID(row + 1);
  SetDataBrowserSelectedItems(fBrowser, 1, &item, extend ? kDataBrowserItemsAdd : kDataBrowserItemsAssign);
  RevealDataBrowserItem(fBrowser, item, kDataBrowserItemNoProperty, false);
  Redraw();
}

void NSTableView::deselectAll() {
  fSelected = -1;
  if (fBrowser == nullptr) return;
  SetDataBrowserSelectedItems(fBrowser, 0, nullptr, kDataBrowserItemsAssign);
  Redraw();
}

std::string NSTableView::textAt(long row, const std::string& identifier) {
  if (fSource == nullptr || row < 0 || row >= fRows) return std::string();
  for (const NSTableColumn& column : fColumns)
    if (column.identifier == identifier) return fSource->objectValueForTableColumn(this, column, row);
  return std::string();
}

const NSTableColumn* NSTableView::ColumnOf(UInt32 property) const {
  for (const NSTableColumn& column : fColumns)
    if (PropertyOf(column.identifier) == property) return &column;
  return nullptr;
}

void NSTableView::Redraw() {
  if (fBrowser != nullptr) Draw1Control(fBrowser);
}

OSStatus NSTableView::ItemData(ControlRef browser, UInt32 item, UInt32 property, OpaqueDataBrowserItemDataRef* data,
                               Boolean setValue) {
  auto it = Views().find(browser);
  // The cells are read-only: a request to store a value is refused.
  if (it == Views().end() || setValue) return errDataBrowserPropertyNotSupported;
  NSTableView* view = it->second;
  const NSTableColumn* column = view->ColumnOf(property);
  if (column == nullptr || view->fSource == nullptr) return errDataBrowserPropertyNotSupported;
  // Item 4 is row 3; item 0 becomes -1 and is caught by the range check below.
  const long row = long(item) - 1;
  if (row < 0 || row >= view->fRows) return errDataBrowserItemNotFound;
  CFStringRef s = CFStringCreateWithCString(
      nullptr, view->fSource->objectValueForTableColumn(view, *column, row).c_str(), kCFStringEncodingUTF8);
  // Text that is not valid UTF-8 makes no string, and the cell reports an error.
  if (s == nullptr) return errDataBrowserPropertyNotSupported;
  SetDataBrowserItemDataText(data, s);
  CFRelease(s);
  return noErr;
}
