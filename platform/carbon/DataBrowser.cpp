/*
 * Holds a browser control's rows, columns, selection and open containers, and draws and clicks
 * them. The cell contents are not stored: drawing asks the client's itemDataCallback for each
 * cell, and the client answers through the item data calls on a short-lived ref. Clicks on check
 * boxes and popups go back through the same callback as set requests, followed by a redraw that
 * asks again. Rows form a tree kept as a flat list with parent ids; ShownRows turns it into the
 * visible order that drawing, clicking and revealing share.
 */
#include "platform/carbon/DataBrowser.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/carbon/ControlsInternal.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/MenusInternal.h"
#include "platform/core/Memory.h"

// One exchange with itemDataCallback. The client's Set calls fill answer; its text, boolean, value
// and button Get calls read the set fields below. Each ref is a local variable of the function
// running the callback, so a client must not keep it afterwards.
struct OpaqueDataBrowserItemDataRef {
  DataBrowserPropertyID property = 0;
  vxo::carbon::DataBrowserAnswer answer;
  // What a set request carries.
  std::string setText;
  bool setBoolean = false;
  SInt32 setValue = 0;
  bool isSet = false;
};

namespace vxo::carbon::detail {

// The data behind one browser control, reached through the control's browser pointer.
struct BrowserState {
  // A row and its parent; a container of kDataBrowserNoItem puts it at the root. Ids are unique
  // across the whole browser, not just within one container.
  struct Item {
    DataBrowserItemID id;
    DataBrowserItemID container;
    bool selected = false;
  };
  std::vector<Item> items;  // display order
  DataBrowserCallbacks callbacks{};
  // kDataBrowserNoItem while nothing is being edited.
  DataBrowserItemID editItem = kDataBrowserNoItem;
  DataBrowserPropertyID editProperty = 0;
  // Flags by property, which need not have a column. Adding a column sets its entry, and
  // SetDataBrowserPropertyFlags replaces it.
  std::map<DataBrowserPropertyID, DataBrowserPropertyFlags> flags;
  // Container and item of each update request, kept until TakeDataBrowserUpdates collects them.
  std::vector<std::pair<DataBrowserItemID, DataBrowserItemID>> updates;
  struct Column {
    DataBrowserListViewColumnDesc desc;
    std::string title;
  };
  std::vector<Column> columns;
  DataBrowserAttributes attributes = 0;
  size_t firstRow = 0;  // the row shown at the top
  std::set<DataBrowserItemID> open;  // open containers
  // 0 means no column shows triangles or indentation.
  DataBrowserPropertyID disclosureColumn = 0;
};

// Creation and deletion sit here because BrowserState is only complete in this file; elsewhere it
// can be handled just as a pointer.
BrowserState* NewBrowserState() { return new BrowserState; }
void DisposeBrowserState(BrowserState* state) { delete state; }

}  // namespace vxo::carbon::detail

namespace {

using vxo::carbon::detail::BrowserState;

// Used for rows and header alike. Drawing, cell bounds and hit testing all divide or multiply by
// it, so they stay in step.
constexpr SInt16 kRowHeight = 18;
// Windows with no entry count as disabled. The map is never deleted, so it remains usable while
// static objects are destroyed at exit.
std::map<WindowRef, bool>& DragTracking() {
  static auto* m = new std::map<WindowRef, bool>;
  return *m;
}

// Null both for a control that ValidControl rejects and for one without browser data, so callers
// need a single check.
BrowserState* StateOf(ControlRef c) {
  c = vxo::carbon::detail::ValidControl(c);
  return c == nullptr ? nullptr : c->browser;
}

// A linear search. The pointer goes into the items vector, so adding or removing items makes it
// stale.
BrowserState::Item* Find(BrowserState* s, DataBrowserItemID id) {
  for (auto& item : s->items)
    if (item.id == id) return &item;
  return nullptr;
}

// With 3 in 2 and 2 in 1, asking for 3 within 1 steps to 2 and then finds 1. An item is not within
// itself, and a parent that is not recorded ends the search with false. The limit of 64 steps ends
// the walk if containers form a loop.
bool Within(BrowserState* s, DataBrowserItemID id, DataBrowserItemID container) {
  // Whether container is an ancestor of id (through the recorded parents).
  for (int depth = 0; depth < 64; ++depth) {
    BrowserState::Item* item = Find(s, id);
    if (item == nullptr) return false;
    // Tested before the root check below, so passing kDataBrowserNoItem as the container matches
    // every item whose chain reaches the root.
    if (item->container == container) return true;
    if (item->container == kDataBrowserNoItem) return false;
    id = item->container;
  }
  return false;
}

// Looks the state up afresh and does nothing when no notification callback is set, so callers need
// not test for one.
void Notify(ControlRef c, DataBrowserItemID item, DataBrowserItemNotification message) {
  BrowserState* s = StateOf(c);
  if (s != nullptr && s->callbacks.u.itemNotificationWithItemCallback != nullptr)
    s->callbacks.u.itemNotificationWithItemCallback(c, item, message, nullptr);
}

// A row state the browser asks before it acts: selectable (column 0) or
// editable (the column to edit, which the item data names). A callback
// that does not answer leaves the row free to act.
bool RowAllows(ControlRef c, DataBrowserItemID item, DataBrowserPropertyID state, DataBrowserPropertyID column) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || s->callbacks.u.itemDataCallback == nullptr) return true;
  OpaqueDataBrowserItemDataRef data;
  data.property = column;
  // The client answers with SetDataBrowserItemDataBooleanValue on data, which sets hasBoolean; its
  // return value becomes the status. Only a successful, explicit false refuses the row.
  data.answer.status = s->callbacks.u.itemDataCallback(c, item, state, &data, false);
  return data.answer.status != noErr || !data.answer.hasBoolean || data.answer.boolean;
}

// The rows shown, in order: the root's items, each open container followed
// by its own (to a depth of 8).
void AppendRows(const BrowserState* s, DataBrowserItemID container, int depth, std::vector<DataBrowserItemID>& rows) {
  for (const auto& item : s->items) {
    if (item.container != container) continue;
    rows.push_back(item.id);
    if (depth < 8 && s->open.count(item.id) != 0) AppendRows(s, item.id, depth + 1, rows);
  }
}
std::vector<DataBrowserItemID> ShownRows(const BrowserState* s) {
  std::vector<DataBrowserItemID> rows;
  AppendRows(s, kDataBrowserNoItem, 0, rows);
  return rows;
}
// Counts the parents above an item: 0 at the root, 1 for its children. The cap of 8 matches
// AppendRows.
int DepthOf(BrowserState* s, DataBrowserItemID id) {
  int depth = 0;
  for (BrowserState::Item* item = Find(s, id); item != nullptr && item->container != kDataBrowserNoItem && depth < 8;
       item = Find(s, item->container))
    ++depth;
  return depth;
}

// Without columns there is no header, and the rows start right under the top border.
SInt16 HeaderHeight(const BrowserState* s) { return s->columns.empty() ? 0 : kRowHeight; }

// The position of an item among the rows shown (open containers' rows
// under their container, as drawn and clicked), -1 when it is not shown.
int ShownRowOf(const BrowserState* s, DataBrowserItemID id) {
  const std::vector<DataBrowserItemID> rows = ShownRows(s);
  const auto at = std::find(rows.begin(), rows.end(), id);
  return at == rows.end() ? -1 : int(at - rows.begin());
}

// Counts whole rows only, after one pixel of border at top and bottom. A control 200 high with
// columns has 200 - 2 - 18 = 180 left, so 10 rows. The caller must already have checked c.
size_t VisibleRows(ControlRef c, const BrowserState* s) {
  const int height = c->bounds.bottom - c->bounds.top - 2 - HeaderHeight(s);
  return height > 0 ? size_t(height / kRowHeight) : 0;
}

}  // namespace

OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks) {
  if (callbacks == nullptr) return paramErr;
  // Zeroing leaves the callbacks null, which the code here takes as not installed.
  std::memset(callbacks, 0, sizeof *callbacks);
  callbacks->version = kDataBrowserLatestCallbacks;
  return noErr;
}

OSStatus SetDataBrowserCallbacks(ControlRef c, const DataBrowserCallbacks* callbacks) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || callbacks == nullptr) return paramErr;
  // Replaces the whole set with a copy, so the caller's structure may go away. A callback left
  // null in it is switched off.
  s->callbacks = *callbacks;
  return noErr;
}

// New rows go to the end of the list, whichever container they belong to. The container itself is
// not looked up, so its own row may be added later.
OSStatus AddDataBrowserItems(ControlRef c, DataBrowserItemID container, ItemCount count,
                             const DataBrowserItemID* items, DataBrowserPropertyID) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || (count > 0 && items == nullptr)) return paramErr;
  for (ItemCount i = 0; i < count; ++i) {
    // The no-item id and ids already present are skipped without an error or a notification, even
    // when the existing row is in another container. This keeps ids unique, as Find needs.
    if (items[i] == kDataBrowserNoItem || Find(s, items[i]) != nullptr) continue;
    s->items.push_back({items[i], container, false});
    Notify(c, items[i], kDataBrowserItemAdded);
  }
  Draw1Control(c);
  return noErr;
}

// A count of 0 removes everything below container, or the whole contents for kDataBrowserNoItem.
// Otherwise the listed items go with all their descendants, and container is not used.
OSStatus RemoveDataBrowserItems(ControlRef c, DataBrowserItemID container, ItemCount count,
                                const DataBrowserItemID* items, DataBrowserPropertyID) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || (count > 0 && items == nullptr)) return paramErr;
  // The ids are collected before anything is erased, because Within follows parent rows that must
  // still be there.
  std::vector<DataBrowserItemID> gone;
  if (count == 0) {
    for (auto& item : s->items)
      if (Within(s, item.id, container)) gone.push_back(item.id);
  } else {
    gone.assign(items, items + count);
    // Their children go too.
    for (auto& item : s->items)
      for (ItemCount i = 0; i < count; ++i)
        if (Within(s, item.id, items[i])) gone.push_back(item.id);
  }
  for (DataBrowserItemID id : gone) {
    // Searched again for each id, since gone can hold repeats. Removing 1 and its child 2 together
    // gives 1, 2, 2, and the second 2 finds nothing. Ids never added are passed over the same way,
    // without a notification.
    auto it = std::find_if(s->items.begin(), s->items.end(), [&](const auto& item) { return item.id == id; });
    if (it == s->items.end()) continue;
    s->items.erase(it);
    // Forgets the open state too, so the id starts closed if it is added again.
    s->open.erase(id);
    // editItem must not go on naming a row that no longer exists.
    if (s->editItem == id) s->editItem = kDataBrowserNoItem;
    Notify(c, id, kDataBrowserItemRemoved);
  }
  Draw1Control(c);
  return noErr;
}

// Appends the ids to what the handle already holds rather than replacing it; a caller wanting only
// these ids passes an empty handle.
OSStatus GetDataBrowserItems(ControlRef c, DataBrowserItemID container, Boolean recurse, DataBrowserItemState state,
                             Handle items) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || items == nullptr) return paramErr;
  std::vector<DataBrowserItemID> found;
  for (auto& item : s->items) {
    // Without recurse only direct children count; with it, descendants at any level that Within
    // can follow, whether or not their containers are open.
    const bool inside = recurse ? Within(s, item.id, container) : item.container == container;
    if (!inside) continue;
    const DataBrowserItemState itemState = item.selected ? DataBrowserItemState(kDataBrowserItemIsSelected) : 0u;
    // Every state bit asked for must be set on the item, not just one of them.
    if (state != kDataBrowserItemAnyState && (itemState & state) != state) continue;
    found.push_back(item.id);
  }
  const Size old = GetHandleSize(items);
  SetHandleSize(items, old + Size(found.size() * sizeof(DataBrowserItemID)));
  // Checked before the copy, since a failed resize leaves no room for the new ids. The handle is
  // dereferenced only after the resize, which may move its block.
  if (MemError() != noErr) return memFullErr;
  if (!found.empty()) std::memcpy(*items + old, found.data(), found.size() * sizeof(DataBrowserItemID));
  return noErr;
}

// Collects the ids into an empty temporary handle and divides its size by the size of an id, so
// the count follows the same rules as GetDataBrowserItems. On failure it is set to 0.
OSStatus GetDataBrowserItemCount(ControlRef c, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, ItemCount* count) {
  if (count == nullptr) return paramErr;
  Handle h = NewHandle(0);
  OSStatus err = GetDataBrowserItems(c, container, recurse, state, h);
  *count = err == noErr ? ItemCount(GetHandleSize(h) / Size(sizeof(DataBrowserItemID))) : 0;
  DisposeHandle(h);
  return err;
}

// The listed items are only queued for TakeDataBrowserUpdates. What the user sees changes through
// the redraw, which asks the callback for the visible cells again. A count of 0 queues nothing but
// still redraws.
OSStatus UpdateDataBrowserItems(ControlRef c, DataBrowserItemID container, ItemCount count,
                                const DataBrowserItemID* items, DataBrowserPropertyID, DataBrowserPropertyID) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || (count > 0 && items == nullptr)) return paramErr;
  for (ItemCount i = 0; i < count; ++i) s->updates.emplace_back(container, items[i]);
  Draw1Control(c);
  return noErr;
}

OSStatus SetDataBrowserSelectedItems(ControlRef c, ItemCount count, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || (count > 0 && items == nullptr)) return paramErr;
  // With a count of 0 nothing is listed, even for a null array, so assigning zero items clears the
  // selection. BrowserClick relies on this for clicks below the last row.
  auto listed = [&](DataBrowserItemID id) { return std::find(items, items + count, id) != items + count; };
  bool changed = false;
  for (auto& item : s->items) {
    // With 1 and 2 selected and 2 and 3 listed, add gives 1, 2, 3; assign gives 2, 3; toggle gives
    // 1, 3; remove gives 1. RowAllows is asked only about rows about to become selected, so
    // deselecting cannot be refused.
    bool want = item.selected;
    switch (operation) {
      case kDataBrowserItemsAdd:
        want = item.selected || listed(item.id);
        break;
      case kDataBrowserItemsAssign:
        want = listed(item.id);
        break;
      case kDataBrowserItemsToggle:
        want = listed(item.id) ? !item.selected : item.selected;
        break;
      case kDataBrowserItemsRemove:
        want = item.selected && !listed(item.id);
        break;
      default:
        return paramErr;
    }
    // A row the callbacks call unselectable is never selected.
    if (want && !item.selected && !RowAllows(c, item.id, kDataBrowserItemIsSelectableProperty, 0)) want = false;
    // Only rows whose state really changes are reported, so repeating a selection sends nothing.
    if (want != item.selected) {
      item.selected = want;
      changed = true;
      Notify(c, item.id, want ? kDataBrowserItemSelected : kDataBrowserItemDeselected);
    }
  }
  if (changed) {
    // Sent once, after the messages for single rows, so a client can wait for it and read the
    // finished selection.
    Notify(c, kDataBrowserNoItem, kDataBrowserSelectionSetChanged);
    Draw1Control(c);
  }
  return noErr;
}

Boolean IsDataBrowserItemSelected(ControlRef c, DataBrowserItemID id) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return false;
  BrowserState::Item* item = Find(s, id);
  return item != nullptr && item->selected;
}

OSStatus GetDataBrowserEditItem(ControlRef c, DataBrowserItemID* item, DataBrowserPropertyID* property) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  // Either result may be null when the caller wants only the other.
  if (item) *item = s->editItem;
  if (property) *property = s->editProperty;
  return noErr;
}

// An id of kDataBrowserNoItem ends the current edit; any other id starts one, provided the row
// exists and RowAllows accepts the column.
OSStatus SetDataBrowserEditItem(ControlRef c, DataBrowserItemID id, DataBrowserPropertyID property) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  if (id == kDataBrowserNoItem) {
    if (s->editItem != kDataBrowserNoItem) {
      // The id is saved and the state cleared before the message goes out, so a callback that
      // calls GetDataBrowserEditItem already sees no edit.
      const DataBrowserItemID was = s->editItem;
      s->editItem = kDataBrowserNoItem;
      s->editProperty = 0;
      Notify(c, was, kDataBrowserEditStopped);
    }
    return noErr;
  }
  if (Find(s, id) == nullptr) return errDataBrowserItemNotFound;
  // Only a column the callbacks call editable on that row is edited.
  if (!RowAllows(c, id, kDataBrowserItemIsEditableProperty, property)) return errDataBrowserPropertyNotSupported;
  s->editItem = id;
  s->editProperty = property;
  Notify(c, id, kDataBrowserEditStarted);
  return noErr;
}

// Only answers whether a command would apply, and performs nothing. Without an edit in progress
// every command is disabled.
Boolean EnableDataBrowserEditCommand(ControlRef c, DataBrowserEditCommand command) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || s->editItem == kDataBrowserNoItem) return false;
  switch (command) {
    case 'undo': case 'redo': case 'cut ': case 'copy': case 'past': case 'clea': case 'sall': return true;
    default: return false;
  }
}

OSStatus GetDataBrowserPropertyFlags(ControlRef c, DataBrowserPropertyID property, DataBrowserPropertyFlags* flags) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || flags == nullptr) return paramErr;
  // Looked up with find because indexing the map would add an entry; an unknown property reads as
  // 0.
  auto it = s->flags.find(property);
  *flags = it == s->flags.end() ? 0 : it->second;
  return noErr;
}

OSStatus SetDataBrowserPropertyFlags(ControlRef c, DataBrowserPropertyID property, DataBrowserPropertyFlags flags) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  s->flags[property] = flags;
  return noErr;
}

OSStatus SetAutomaticControlDragTrackingEnabledForWindow(WindowRef w, Boolean enabled) {
  if (!IsValidWindowPtr(w)) return paramErr;
  DragTracking()[w] = enabled;
  return noErr;
}

OSStatus IsAutomaticControlDragTrackingEnabledForWindow(WindowRef w, Boolean* enabled) {
  if (!IsValidWindowPtr(w) || enabled == nullptr) return paramErr;
  // A window that was never set reads as false, and asking about it adds no entry.
  auto it = DragTracking().find(w);
  *enabled = it != DragTracking().end() && it->second;
  return noErr;
}

// ---- columns and attributes

OSStatus AddDataBrowserListViewColumn(ControlRef c, const DataBrowserListViewColumnDesc* column,
                                      DataBrowserTableViewColumnIndex position) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || column == nullptr) return paramErr;
  // Cells are found by property id, so two columns with the same one could not be told apart.
  for (const auto& existing : s->columns)
    if (existing.desc.propertyID == column->propertyID) return paramErr;
  BrowserState::Column entry{*column, column->title ? vxo::cf::UTF8Of(column->title) : std::string()};
  entry.desc.title = nullptr;  // the text is kept; the caller keeps its string
  // A position at or past the end appends: with two columns, 1 inserts between them and 5 adds a
  // third at the end.
  if (position >= s->columns.size())
    s->columns.push_back(entry);
  else
    s->columns.insert(s->columns.begin() + long(position), entry);
  s->flags[column->propertyID] = column->propertyFlags;
  Draw1Control(c);
  return noErr;
}

OSStatus GetDataBrowserTableViewColumnCount(ControlRef c, UInt32* count) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || count == nullptr) return paramErr;
  *count = UInt32(s->columns.size());
  return noErr;
}

OSStatus DataBrowserChangeAttributes(ControlRef c, DataBrowserAttributes toSet, DataBrowserAttributes toClear) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  // Clearing comes last, so a bit given in both arguments ends up off.
  s->attributes = (s->attributes | toSet) & ~toClear;
  Draw1Control(c);
  return noErr;
}

OSStatus DataBrowserGetAttributes(ControlRef c, DataBrowserAttributes* attributes) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || attributes == nullptr) return paramErr;
  *attributes = s->attributes;
  return noErr;
}

OSStatus SetDataBrowserScrollPosition(ControlRef c, UInt32 top, UInt32) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  // Pixels become whole rows: 40 / 18 gives row 2, so scrolling always lands on a row's top edge.
  // A position past the end is cut back in DrawBrowserRows.
  s->firstRow = top / UInt32(kRowHeight);
  Draw1Control(c);
  return noErr;
}

// Scrolls no further than needed, and not at all when the row is already in view.
OSStatus RevealDataBrowserItem(ControlRef c, DataBrowserItemID id, DataBrowserPropertyID, Boolean) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  // An item inside a closed container has no shown row, so it is reported as not found; its
  // containers are not opened here.
  const int row = ShownRowOf(s, id);
  if (row < 0) return errDataBrowserItemNotFound;
  // A row above the view becomes the top one; a row below becomes the last. With 10 rows visible
  // from 0, revealing row 12 sets firstRow to 12 - 10 + 1 = 3. When no whole row fits, a row
  // further down does not move the view.
  const size_t shown = VisibleRows(c, s);
  if (size_t(row) < s->firstRow)
    s->firstRow = size_t(row);
  else if (shown > 0 && size_t(row) >= s->firstRow + shown)
    s->firstRow = size_t(row) - shown + 1;
  Draw1Control(c);
  return noErr;
}

OSStatus SetDataBrowserItemDataMenuRef(DataBrowserItemDataRef d, MenuRef menu) {
  if (d == nullptr) return paramErr;
  d->answer.menu = menu;
  return noErr;
}
// Reads back the menu the callback put in its own answer; set requests carry no menu.
OSStatus GetDataBrowserItemDataMenuRef(DataBrowserItemDataRef d, MenuRef* menu) {
  if (d == nullptr || menu == nullptr) return paramErr;
  *menu = d->answer.menu;
  return noErr;
}

// Offers the client a new value as text, boolean and number at once, and the callback reads the
// form its property uses. Returns the callback's status. Nothing is redrawn here, which is left to
// the caller, as BrowserClick does.
OSStatus vxo::carbon::SetDataBrowserItemData(ControlRef c, DataBrowserItemID item, DataBrowserPropertyID property,
                                             const DataBrowserSetRequest& request) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || s->callbacks.u.itemDataCallback == nullptr) return errDataBrowserPropertyNotSupported;
  OpaqueDataBrowserItemDataRef data;
  data.property = property;
  data.isSet = true;
  data.setText = request.text;
  data.setBoolean = request.boolean;
  data.setValue = request.value;
  return s->callbacks.u.itemDataCallback(c, item, property, &data, true);
}

// A null column just tests whether the index exists. The title in the returned description is
// null, because the text is kept apart from it.
bool vxo::carbon::QueryDataBrowserColumn(ControlRef c, UInt32 index, DataBrowserListViewColumnDesc* column) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || index >= s->columns.size()) return false;
  if (column != nullptr) *column = s->columns[index].desc;
  return true;
}

// The cell's place in the same coordinates as the control's bounds, or false when its row is
// scrolled out or its column has no width left. In the disclosure column the rectangle includes
// the indentation.
bool vxo::carbon::QueryDataBrowserCellBounds(ControlRef c, DataBrowserItemID item, DataBrowserPropertyID property,
                                             Rect* bounds) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return false;
  const int row = ShownRowOf(s, item);
  if (row < 0 || size_t(row) < s->firstRow || size_t(row) >= s->firstRow + VisibleRows(c, s)) return false;
  const Rect& r = c->bounds;
  // With the control's top at 0, columns present and firstRow 2, row 4 starts at 0 + 1 + 18 + 2 *
  // 18 = 55.
  const SInt16 top = SInt16(r.top + 1 + HeaderHeight(s) + (row - int(s->firstRow)) * kRowHeight);
  SInt16 left = SInt16(r.left + 1);
  for (const auto& column : s->columns) {
    // Cut off at the inner right edge. A column wholly beyond it gets left equal to right, which
    // the return below reports as not visible.
    const SInt16 right = SInt16(std::min<int>(left + column.desc.width, r.right - 1));
    if (column.desc.propertyID == property) {
      if (bounds) *bounds = Rect{top, left, SInt16(top + kRowHeight), right};
      return left < right;
    }
    left = right;
  }
  // With columns, reaching this point means that none has the property. Without columns, the whole
  // row serves as the cell for any property.
  if (!s->columns.empty()) return false;
  if (bounds) *bounds = Rect{top, SInt16(r.left + 1), SInt16(top + kRowHeight), SInt16(r.right - 1)};
  return true;
}

// ---- item data

DataBrowserPropertyID GetDataBrowserItemDataProperty(DataBrowserItemDataRef d) { return d ? d->property : 0; }

OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef d, CFStringRef text) {
  if (d == nullptr) return paramErr;
  // Marks that the client answered, so an empty string can be told from no answer. The text is
  // converted and kept here, not the client's string.
  d->answer.hasText = true;
  d->answer.text = vxo::cf::UTF8Of(text);
  return noErr;
}
// Returns the text of the set request, not what SetDataBrowserItemDataText stored. The string is
// newly created, and the client must release it.
OSStatus GetDataBrowserItemDataText(DataBrowserItemDataRef d, CFStringRef* text) {
  if (d == nullptr || text == nullptr) return paramErr;
  *text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(d->setText.data()),
                                  CFIndex(d->setText.size()), kCFStringEncodingUTF8, false);
  return noErr;
}
OSStatus SetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef d, Boolean value) {
  if (d == nullptr) return paramErr;
  d->answer.hasBoolean = true;
  d->answer.boolean = value;
  return noErr;
}
// Reads the requested value, while the matching Set call writes the answer; the two do not see
// each other's data.
OSStatus GetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef d, Boolean* value) {
  if (d == nullptr || value == nullptr) return paramErr;
  *value = d->setBoolean;
  return noErr;
}
OSStatus SetDataBrowserItemDataValue(DataBrowserItemDataRef d, SInt32 value) {
  if (d == nullptr) return paramErr;
  d->answer.hasValue = true;
  d->answer.value = value;
  return noErr;
}
OSStatus GetDataBrowserItemDataValue(DataBrowserItemDataRef d, SInt32* value) {
  if (d == nullptr || value == nullptr) return paramErr;
  *value = d->setValue;
  return noErr;
}
OSStatus SetDataBrowserItemDataDrawState(DataBrowserItemDataRef d, ThemeDrawState state) {
  if (d == nullptr) return paramErr;
  d->answer.drawState = state;
  return noErr;
}
OSStatus SetDataBrowserItemDataButtonValue(DataBrowserItemDataRef d, ThemeButtonValue value) {
  if (d == nullptr) return paramErr;
  d->answer.buttonValue = value;
  return noErr;
}
// A set request has no field of its own for button values. They travel in the number, where
// BrowserClick puts kThemeButtonOn or kThemeButtonOff for a check box.
OSStatus GetDataBrowserItemDataButtonValue(DataBrowserItemDataRef d, ThemeButtonValue* value) {
  if (d == nullptr || value == nullptr) return paramErr;
  *value = ThemeButtonValue(d->setValue);
  return noErr;
}

// Runs the callback in its get direction and returns a copy of the answer, so the result outlives
// the ref. Callers must test status and the has fields before using a value.
vxo::carbon::DataBrowserAnswer vxo::carbon::AskDataBrowserItemData(ControlRef c, DataBrowserItemID item,
                                                                   DataBrowserPropertyID property) {
  DataBrowserAnswer none;
  BrowserState* s = StateOf(c);
  if (s == nullptr || s->callbacks.u.itemDataCallback == nullptr) {
    none.status = errDataBrowserPropertyNotSupported;
    return none;
  }
  OpaqueDataBrowserItemDataRef data;
  data.property = property;
  data.answer.status = s->callbacks.u.itemDataCallback(c, item, property, &data, false);
  return data.answer;
}

void vxo::carbon::NotifyDataBrowser(ControlRef c, DataBrowserItemID item, DataBrowserItemNotification message) {
  Notify(c, item, message);
}

Boolean vxo::carbon::CompareDataBrowserItems(ControlRef c, DataBrowserItemID one, DataBrowserItemID two,
                                             DataBrowserPropertyID sortProperty) {
  BrowserState* s = StateOf(c);
  // Without a compare callback, rows order by ascending id.
  if (s == nullptr || s->callbacks.u.itemCompareCallback == nullptr) return one < two;
  return s->callbacks.u.itemCompareCallback(c, one, two, sortProperty);
}

// Hands over the queued requests and leaves the queue empty, so each is seen once. The clear is
// needed because a moved-from vector is valid but has no promised contents.
std::vector<std::pair<DataBrowserItemID, DataBrowserItemID>> vxo::carbon::TakeDataBrowserUpdates(ControlRef c) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return {};
  auto out = std::move(s->updates);
  s->updates.clear();
  return out;
}

// ---- drawing and clicks

namespace {

// Centres the line in the row by its baseline. Ascent 12 and descent 3 give (18 + 12 - 3) / 2 =
// 13, so the text covers 1 to 16 of the 18 pixels. It draws in the current colour, which callers
// set first.
void DrawText(const std::string& text, const Rect& cell, const FontInfo& fi) {
  MoveTo(SInt16(cell.left + 4), SInt16(cell.top + (kRowHeight + fi.ascent - fi.descent) / 2));
  vxo::carbon::DrawUTF8(text.data(), text.size());
}

// The text of a popup cell: its menu's item at the answered value (from 1).
std::string PopupText(const vxo::carbon::DataBrowserAnswer& a) {
  if (a.menu == nullptr || !a.hasValue || a.value < 1) return std::string();
  CFStringRef text = nullptr;
  if (CopyMenuItemTextAsCFString(a.menu, MenuItemIndex(a.value), &text) != noErr || text == nullptr) return std::string();
  std::string out = vxo::cf::UTF8Of(text);
  // The copied string belongs to this function, so it is released once its text has been taken.
  CFRelease(text);
  return out;
}

// Asks for the cell's data at every drawing, so client changes show at the next redraw. An error
// status leaves the cell blank.
void DrawCell(ControlRef c, const BrowserState::Column& column, DataBrowserItemID id, const Rect& cell,
              const FontInfo& fi) {
  const vxo::carbon::DataBrowserAnswer a = vxo::carbon::AskDataBrowserItemData(c, id, column.desc.propertyID);
  if (a.status != noErr) return;
  const RGBColor ink{0, 0, 0};
  RGBForeColor(&ink);
  switch (column.desc.propertyType) {
    case kDataBrowserCheckboxType: {
      const SInt16 mid = SInt16((cell.top + cell.bottom) / 2);
      // A 12-pixel square centred on the row: for a cell from 19 to 37 the middle is 28 and the
      // box runs from 22 to 34.
      Rect box{SInt16(mid - 6), SInt16(cell.left + 4), SInt16(mid + 6), SInt16(cell.left + 16)};
      FrameRect(&box);
      // Clients may answer with a button value or a plain boolean. BrowserClick uses the same
      // test, so a click reverses what is drawn here.
      if (a.buttonValue == kThemeButtonOn || (a.hasBoolean && a.boolean)) {
        MoveTo(SInt16(box.left + 2), SInt16(mid));
        LineTo(SInt16(box.left + 5), SInt16(box.bottom - 3));
        LineTo(SInt16(box.right - 3), SInt16(box.top + 2));
      } else if (a.buttonValue == kThemeButtonMixed) {
        MoveTo(SInt16(box.left + 3), mid);
        LineTo(SInt16(box.right - 4), mid);
      }
      break;
    }
    case kDataBrowserPopupMenuType: {
      DrawText(PopupText(a), cell, fi);
      // A buttonless cell shows its choice as plain text; the button is
      // the frame with the arrow that says the cell opens a menu.
      if ((column.desc.propertyFlags & kDataBrowserPopupMenuButtonless) != 0) break;
      Rect frame{SInt16(cell.top + 1), SInt16(cell.left + 1), SInt16(cell.bottom - 1), SInt16(cell.right - 2)};
      FrameRect(&frame);
      const SInt16 mid = SInt16((cell.top + cell.bottom) / 2);
      // Four lines, each a pixel lower and shorter at both ends, make a triangle pointing down;
      // the last one is a single point.
      for (SInt16 k = 0; k < 4; ++k) {
        MoveTo(SInt16(cell.right - 12 + k), SInt16(mid - 2 + k));
        LineTo(SInt16(cell.right - 6 - k), SInt16(mid - 2 + k));
      }
      break;
    }
    // Column types without a drawing of their own show their text, if the client gave one.
    default:
      if (a.hasText) DrawText(a.text, cell, fi);
      break;
  }
}

}  // namespace

namespace vxo::carbon::detail {

void DrawBrowserRows(ControlRef c) {
  BrowserState* s = c->browser;
  if (s == nullptr) return;
  const Rect& r = c->bounds;
  FontInfo fi;
  GetFontInfo(&fi);
  const std::vector<DataBrowserItemID> rows = ShownRows(s);
  // Rows may have been removed, or the scroll position set too far, since the last drawing. This
  // is where firstRow is brought back into range.
  if (s->firstRow > rows.size()) s->firstRow = rows.size();
  SInt16 top = SInt16(r.top + 1);
  if (!s->columns.empty()) {
    // The header: each column's title.
    SInt16 left = SInt16(r.left + 1);
    const RGBColor header{0xDDDD, 0xDDDD, 0xDDDD}, ink{0, 0, 0};
    for (const auto& column : s->columns) {
      Rect cell{top, left, SInt16(top + kRowHeight), SInt16(std::min<int>(left + column.desc.width, r.right - 1))};
      RGBForeColor(&header);
      PaintRect(&cell);
      RGBForeColor(&ink);
      DrawText(column.title, cell, fi);
      left = cell.right;
    }
    top = SInt16(top + kRowHeight);
  }
  // Remembered so that the dividers start below the header.
  const SInt16 rowsTop = top;
  for (size_t n = s->firstRow; n < rows.size(); ++n) {
    // Stops at the first row that would cross the bottom edge, so none is drawn in part.
    if (top + kRowHeight > r.bottom) break;
    Rect row{top, SInt16(r.left + 1), SInt16(top + kRowHeight), SInt16(r.right - 1)};
    const bool selected = IsDataBrowserItemSelected(c, rows[n]);
    if (selected) {
      const RGBColor sel{0xBBBB, 0xCCCC, 0xFFFF};
      RGBForeColor(&sel);
      PaintRect(&row);
    } else if ((s->attributes & kDataBrowserAttributeListViewAlternatingRowColors) && (n % 2) == 1) {
      // The stripe follows the row's number in the list, not its place on screen, so a row keeps
      // its colour while scrolling.
      const RGBColor stripe{0xEDED, 0xF3F3, 0xFEFE};
      RGBForeColor(&stripe);
      PaintRect(&row);
    }
    if (s->columns.empty()) {
      // With no columns there is no property to ask for, so 'NAME' is tried first and the
      // no-property id second. If neither gives text, the row stays empty.
      DataBrowserAnswer a = AskDataBrowserItemData(c, rows[n], 'NAME');
      if (!a.hasText) a = AskDataBrowserItemData(c, rows[n], kDataBrowserItemNoProperty);
      const RGBColor ink{0, 0, 0};
      RGBForeColor(&ink);
      DrawText(a.text, row, fi);
    } else {
      SInt16 left = row.left;
      for (const auto& column : s->columns) {
        Rect cell{row.top, left, row.bottom, SInt16(std::min<int>(left + column.desc.width, row.right))};
        // No room is left, so the columns further right are skipped.
        if (cell.left >= cell.right) break;
        if (column.desc.propertyID == s->disclosureColumn && s->disclosureColumn != 0) {
          // Indented by depth; a container's triangle points down while open.
          cell.left = SInt16(cell.left + 12 * DepthOf(s, rows[n]));
          const DataBrowserAnswer container = AskDataBrowserItemData(c, rows[n], kDataBrowserItemIsContainerProperty);
          if (container.status == noErr && container.hasBoolean && container.boolean) {
            const SInt16 mid = SInt16((cell.top + cell.bottom) / 2), x = SInt16(cell.left + 3);
            const RGBColor ink{0x4444, 0x4444, 0x4444};
            RGBForeColor(&ink);
            const bool isOpen = s->open.count(rows[n]) != 0;
            // Open: horizontal lines that shorten downwards. Closed: vertical lines that shorten
            // to the right.
            for (SInt16 k = 0; k < 4; ++k) {
              if (isOpen) {
                MoveTo(SInt16(x + k), SInt16(mid - 2 + k));
                LineTo(SInt16(x + 7 - k), SInt16(mid - 2 + k));
              } else {
                MoveTo(SInt16(x + k), SInt16(mid - 4 + k));
                LineTo(SInt16(x + k), SInt16(mid + 4 - k));
              }
            }
          }
          // Added whether or not a triangle was drawn, so items and containers of one level line
          // up. At depth 2 the contents start 24 + 12 = 36 pixels in.
          cell.left = SInt16(cell.left + 12);
        }
        DrawCell(c, column, rows[n], cell, fi);
        // The indentation moved only cell.left, so the next column still starts at its usual
        // place.
        left = cell.right;
      }
    }
    top = SInt16(top + kRowHeight);
  }
  if (!s->columns.empty() && (s->attributes & kDataBrowserAttributeListViewDrawColumnDividers)) {
    const RGBColor divider{0xAAAA, 0xAAAA, 0xAAAA};
    RGBForeColor(&divider);
    SInt16 left = SInt16(r.left + 1);
    // Draws a line after each column but the last, stopping at the control's right edge.
    for (size_t k = 0; k + 1 < s->columns.size(); ++k) {
      left = SInt16(left + s->columns[k].desc.width);
      if (left >= r.right - 1) break;
      MoveTo(left, rowsTop);
      LineTo(left, SInt16(r.bottom - 2));
    }
  }
}

// Handles both halves of a click. At the press only a popup cell acts and returns true; false
// leaves the click for the release. At the release everything else happens, and the result is true
// whatever was hit.
bool BrowserClick(ControlRef c, Point local, bool press) {
  BrowserState* s = c->browser;
  if (s == nullptr) return !press;
  const int offset = local.v - c->bounds.top - 1 - HeaderHeight(s);
  if (offset < 0) return !press;  // the header
  // The reverse of the drawing: an offset of 40 with firstRow 3 gives 3 + 40 / 18 = row 5.
  const size_t row = s->firstRow + size_t(offset / kRowHeight);
  const std::vector<DataBrowserItemID> rows = ShownRows(s);
  if (row < rows.size()) {
    const DataBrowserItemID id = rows[row];
    // Which column: a check box or popup cell takes the click itself.
    SInt16 left = SInt16(c->bounds.left + 1);
    for (const auto& column : s->columns) {
      const SInt16 right = SInt16(left + column.desc.width);
      if (local.h >= left && local.h < right && column.desc.propertyID == s->disclosureColumn &&
          s->disclosureColumn != 0) {
        // The same indentation as in DrawBrowserRows, and the two must change together. Only these
        // 12 pixels open or close the container; a click elsewhere in the column is treated like
        // one in any other cell.
        const SInt16 triangle = SInt16(left + 12 * DepthOf(s, id));
        const DataBrowserAnswer container = AskDataBrowserItemData(c, id, kDataBrowserItemIsContainerProperty);
        if (local.h >= triangle && local.h < triangle + 12 && container.status == noErr && container.hasBoolean &&
            container.boolean) {
          if (press) return false;
          if (s->open.count(id) != 0)
            CloseDataBrowserContainer(c, id);
          else
            OpenDataBrowserContainer(c, id);
          Draw1Control(c);
          return true;
        }
      }
      if (local.h >= left && local.h < right) {
        const DataBrowserAnswer a = AskDataBrowserItemData(c, id, column.desc.propertyID);
        if (column.desc.propertyType == kDataBrowserCheckboxType && a.status == noErr) {
          if (press) return false;
          DataBrowserSetRequest request;
          // A mixed box without a true boolean counts as off, so a click turns it on.
          const bool on = a.buttonValue == kThemeButtonOn || (a.hasBoolean && a.boolean);
          request.value = on ? kThemeButtonOff : kThemeButtonOn;
          request.boolean = !on;
          // The client decides whether to accept the change. The result is not examined, as the
          // redraw shows whatever the client now answers.
          SetDataBrowserItemData(c, id, column.desc.propertyID, request);
          Draw1Control(c);
          return true;
        }
        if (column.desc.propertyType == kDataBrowserPopupMenuType && a.status == noErr && a.menu != nullptr) {
          if (!press) return true;  // taken at its press
          // The menu over the cell, its current item on the cell's row.
          const Rect content = ContentRect(c->owner);
          // The top of the cell as QueryDataBrowserCellBounds works it out, in the control's
          // coordinates; the content rectangle's corner is added below to place the menu.
          const SInt16 cellTop = SInt16(c->bounds.top + 1 + HeaderHeight(s) + SInt16(row - s->firstRow) * kRowHeight);
          MenuRef chosenMenu = nullptr;
          MenuItemIndex chosen = 0;
          // Returns after the user has chosen or given up. A missing or too small value opens the
          // menu at item 1.
          const bool taken = vxo::carbon::menus::PopUp(
              a.menu, SInt16(content.top + cellTop), SInt16(content.left + left),
              MenuItemIndex(std::max<SInt32>(1, a.hasValue ? a.value : 1)), SInt16(right - left),
              Point{SInt16(content.top + local.v), SInt16(content.left + local.h)}, &chosenMenu, &chosen);
          // Only a choice from the cell's own menu is sent on. Known is asked again because c may
          // have gone while the menu was up, and it is not touched otherwise.
          if (taken && chosenMenu == a.menu && Known(c)) {
            DataBrowserSetRequest request;
            request.value = SInt32(chosen);
            SetDataBrowserItemData(c, id, column.desc.propertyID, request);
          }
          if (Known(c)) Draw1Control(c);
          return true;
        }
        // The cell does not take the click itself, so the row is selected below. That includes a
        // check box or popup whose data came back with an error, and a popup without a menu.
        break;
      }
      left = right;
    }
    if (press) return false;
    // Replaces the selection with this row, if the client lets it be selected. The double-click
    // message follows, so the client finds the selection up to date.
    SetDataBrowserSelectedItems(c, 1, &id, kDataBrowserItemsAssign);
    if (LastClickCount() >= 2) Notify(c, id, kDataBrowserItemDoubleClicked);
    return true;
  }
  if (press) return false;
  // A click below the last row selects nothing and so clears the selection.
  SetDataBrowserSelectedItems(c, 0, nullptr, kDataBrowserItemsAssign);
  return true;
}

}  // namespace vxo::carbon::detail

// Opening a container that is already open succeeds without a second message.
OSStatus OpenDataBrowserContainer(ControlRef c, DataBrowserItemID container) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  if (Find(s, container) == nullptr) return errDataBrowserItemNotFound;
  if (!s->open.insert(container).second) return noErr;
  // Sent before the redraw, so children the client adds in its callback appear at once.
  Notify(c, container, kDataBrowserContainerOpened);
  Draw1Control(c);
  return noErr;
}

// Closing a container that is not open does nothing and succeeds.
OSStatus CloseDataBrowserContainer(ControlRef c, DataBrowserItemID container) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  if (Find(s, container) == nullptr) return errDataBrowserItemNotFound;
  if (s->open.erase(container) == 0) return noErr;
  // Closing drops every descendant, not just their display, so the client must add the children
  // again at the next opening. Open containers further down lose their open state with their rows.
  RemoveDataBrowserItems(c, container, 0, nullptr, 0);
  Notify(c, container, kDataBrowserContainerClosed);
  Draw1Control(c);
  return noErr;
}

// Combines the selected and open bits, so a selected open container reports both.
OSStatus GetDataBrowserItemState(ControlRef c, DataBrowserItemID item, DataBrowserItemState* state) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || state == nullptr) return paramErr;
  BrowserState::Item* found = Find(s, item);
  if (found == nullptr) return errDataBrowserItemNotFound;
  *state = (found->selected ? DataBrowserItemState(kDataBrowserItemIsSelected) : 0) |
           (s->open.count(item) ? DataBrowserItemState(kDataBrowserContainerIsOpen) : 0);
  return noErr;
}

// Takes effect at the next drawing, since nothing is redrawn here. Passing 0 turns the triangles
// and indentation off.
OSStatus SetDataBrowserListViewDisclosureColumn(ControlRef c, DataBrowserPropertyID column, Boolean) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  s->disclosureColumn = column;
  return noErr;
}
