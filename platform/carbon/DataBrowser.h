// The data browser (list view) control: items in containers (item 0 is
// the root), a selection, an edit session on one item and column, column
// property flags, list-view columns of text, check boxes and popup menus,
// and the callbacks that answer item data, comparisons and notifications.
// Without columns the rows are drawn from the item-data callback (the
// 'NAME' column or the first text answered); with columns each cell is
// drawn from its column's answer, and a click on a check box or popup cell
// sends the new value to the callback as a set request. A data browser is
// made as a control of kind 'datb' (Controls.h).
// Main thread only. Results: noErr, paramErr, errDataBrowserItemNotFound,
// errDataBrowserPropertyNotFound.
#pragma once

#include <vector>

#include "platform/carbon/Appearance.h"
#include "platform/carbon/Controls.h"

typedef UInt32 DataBrowserItemID;
typedef UInt32 DataBrowserPropertyID;
typedef UInt32 DataBrowserItemState;
typedef UInt32 DataBrowserItemNotification;
typedef UInt32 DataBrowserPropertyFlags;
typedef UInt32 DataBrowserSetOption;
typedef UInt32 DataBrowserEditCommand;
typedef UInt32 DataBrowserPropertyType;
typedef UInt32 DataBrowserAttributes;
typedef UInt32 DataBrowserTableViewColumnIndex;
typedef struct OpaqueDataBrowserItemDataRef* DataBrowserItemDataRef;
typedef struct OpaqueMenuRef* MenuRef;

enum : OSStatus {
  errDataBrowserNotConfigured = -4970,
  errDataBrowserItemNotFound = -4971,
  errDataBrowserItemNotAdded = -4975,
  errDataBrowserPropertyNotFound = -4972,
  errDataBrowserInvalidPropertyPart = -4973,
  errDataBrowserInvalidPropertyData = -4974,
  errDataBrowserPropertyNotSupported = -4979,
};

enum : DataBrowserItemID { kDataBrowserNoItem = 0 };
enum : DataBrowserPropertyID {
  kDataBrowserItemNoProperty = 0,
  kDataBrowserItemIsActiveProperty = 1,
  kDataBrowserItemIsSelectableProperty = 2,
  kDataBrowserItemIsEditableProperty = 3,
  kDataBrowserItemIsContainerProperty = 4,
};
enum : DataBrowserItemState {
  kDataBrowserItemAnyState = 0xFFFFFFFF,
  kDataBrowserItemNoState = 0,
  kDataBrowserItemIsSelected = 1 << 0,
  kDataBrowserContainerIsOpen = 1 << 2,
};
enum : DataBrowserItemNotification {
  kDataBrowserItemAdded = 1,
  kDataBrowserItemRemoved = 2,
  kDataBrowserEditStarted = 3,
  kDataBrowserEditStopped = 4,
  kDataBrowserItemSelected = 5,
  kDataBrowserItemDeselected = 6,
  kDataBrowserItemDoubleClicked = 7,
  kDataBrowserContainerOpened = 8,
  kDataBrowserContainerClosed = 9,
  kDataBrowserSelectionSetChanged = 14,
};
enum : DataBrowserPropertyType {
  kDataBrowserTextType = 'text',
  kDataBrowserCheckboxType = 'chbx',
  kDataBrowserPopupMenuType = 'menu',
};
enum : DataBrowserPropertyFlags {
  kDataBrowserPropertyIsMutable = 1 << 3,
  // A popup cell drawn without its button frame, only the current item.
  kDataBrowserPopupMenuButtonless = 0x100,
};
enum : DataBrowserAttributes {
  kDataBrowserAttributeListViewAlternatingRowColors = 1 << 1,
  kDataBrowserAttributeListViewDrawColumnDividers = 1 << 2,
};
enum : DataBrowserTableViewColumnIndex { kDataBrowserListViewAppendColumn = 0xFFFFFFFF };
enum : DataBrowserSetOption {
  kDataBrowserItemsAdd = 0,
  kDataBrowserItemsAssign = 1,
  kDataBrowserItemsToggle = 2,
  kDataBrowserItemsRemove = 3,
};

typedef OSStatus (*DataBrowserItemDataProcPtr)(ControlRef browser, DataBrowserItemID item,
                                               DataBrowserPropertyID property, DataBrowserItemDataRef itemData,
                                               Boolean setValue);
typedef Boolean (*DataBrowserItemCompareProcPtr)(ControlRef browser, DataBrowserItemID itemOne,
                                                 DataBrowserItemID itemTwo, DataBrowserPropertyID sortProperty);
typedef void (*DataBrowserItemNotificationWithItemProcPtr)(ControlRef browser, DataBrowserItemID item,
                                                           DataBrowserItemNotification message,
                                                           DataBrowserItemDataRef itemData);
typedef DataBrowserItemDataProcPtr DataBrowserItemDataUPP;
typedef DataBrowserItemCompareProcPtr DataBrowserItemCompareUPP;
typedef DataBrowserItemNotificationWithItemProcPtr DataBrowserItemNotificationWithItemUPP;
inline DataBrowserItemDataUPP NewDataBrowserItemDataUPP(DataBrowserItemDataProcPtr p) { return p; }
inline DataBrowserItemCompareUPP NewDataBrowserItemCompareUPP(DataBrowserItemCompareProcPtr p) { return p; }
inline DataBrowserItemNotificationWithItemUPP NewDataBrowserItemNotificationWithItemUPP(
    DataBrowserItemNotificationWithItemProcPtr p) {
  return p;
}

enum : UInt32 { kDataBrowserLatestCallbacks = 0 };
struct DataBrowserCallbacks {
  UInt32 version;
  struct {
    DataBrowserItemDataUPP itemDataCallback;
    DataBrowserItemCompareUPP itemCompareCallback;
    void* itemNotificationCallback;  // unused; the "with item" form below is called
    void* addDragItemCallback;
    void* acceptDragCallback;
    void* receiveDragCallback;
    void* postProcessDragCallback;
    DataBrowserItemNotificationWithItemUPP itemNotificationWithItemCallback;
  } u;
};
// Clears the record and sets the version.
OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks);
OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks);

// Items: AddDataBrowserItems into a container (kDataBrowserNoItem = root).
OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount count,
                             const DataBrowserItemID* items, DataBrowserPropertyID presortProperty);
// count 0 removes every item of the container.
OSStatus RemoveDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount count,
                                const DataBrowserItemID* items, DataBrowserPropertyID presortProperty);
// The items of a container (recursively into containers when recurse) whose
// state includes every bit of state (kDataBrowserItemAnyState: all), appended
// to the handle as DataBrowserItemIDs.
OSStatus GetDataBrowserItems(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                             DataBrowserItemState state, Handle items);
OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, ItemCount* count);
// Redraws the items from the item-data callback; property 0 means all.
OSStatus UpdateDataBrowserItems(ControlRef browser, DataBrowserItemID container, ItemCount count,
                                const DataBrowserItemID* items, DataBrowserPropertyID presortProperty,
                                DataBrowserPropertyID property);
// A row the item-data callback answers unselectable for
// (kDataBrowserItemIsSelectableProperty) is left unselected, by clicks too.
OSStatus SetDataBrowserSelectedItems(ControlRef browser, ItemCount count, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation);
Boolean IsDataBrowserItemSelected(ControlRef browser, DataBrowserItemID item);
// The item and column being edited, kDataBrowserNoItem when none.
OSStatus GetDataBrowserEditItem(ControlRef browser, DataBrowserItemID* item, DataBrowserPropertyID* property);
// Starts an edit (an existing item) or ends it (kDataBrowserNoItem). The
// item-data callback is asked first whether the column of that row is
// editable (kDataBrowserItemIsEditableProperty, the column in the item
// data): -4979 and no edit when it answers false.
OSStatus SetDataBrowserEditItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property);
// Whether the open edit session's text field takes the edit command
// ('undo', 'redo', 'cut ', 'copy', 'past', 'clea', 'sall'); false without one.
Boolean EnableDataBrowserEditCommand(ControlRef browser, DataBrowserEditCommand command);
OSStatus GetDataBrowserPropertyFlags(ControlRef browser, DataBrowserPropertyID property,
                                     DataBrowserPropertyFlags* flags);
OSStatus SetDataBrowserPropertyFlags(ControlRef browser, DataBrowserPropertyID property,
                                     DataBrowserPropertyFlags flags);
// A list-view column: its property, the kind of its cells, its flags, its
// width in pixels and its header title (retained by the browser).
struct DataBrowserListViewColumnDesc {
  DataBrowserPropertyID propertyID;
  DataBrowserPropertyType propertyType;
  DataBrowserPropertyFlags propertyFlags;
  UInt16 width;
  CFStringRef title;
};
OSStatus AddDataBrowserListViewColumn(ControlRef browser, const DataBrowserListViewColumnDesc* column,
                                      DataBrowserTableViewColumnIndex position);
OSStatus GetDataBrowserTableViewColumnCount(ControlRef browser, UInt32* count);
OSStatus DataBrowserChangeAttributes(ControlRef browser, DataBrowserAttributes toSet, DataBrowserAttributes toClear);
OSStatus DataBrowserGetAttributes(ControlRef browser, DataBrowserAttributes* attributes);
// Containers: a row whose item-data answer to kDataBrowserItemIsContainerProperty
// is true shows a disclosure triangle in the disclosure column; opening it
// tells the callbacks (kDataBrowserContainerOpened), which add its items,
// shown below it; closing removes them and tells kDataBrowserContainerClosed.
// A click on the triangle opens or closes the row.
OSStatus OpenDataBrowserContainer(ControlRef browser, DataBrowserItemID container);
OSStatus CloseDataBrowserContainer(ControlRef browser, DataBrowserItemID container);
OSStatus GetDataBrowserItemState(ControlRef browser, DataBrowserItemID item, DataBrowserItemState* state);
OSStatus SetDataBrowserListViewDisclosureColumn(ControlRef browser, DataBrowserPropertyID column,
                                                Boolean expandableRows);
// Scrolls the list so that the first row shows.
OSStatus SetDataBrowserScrollPosition(ControlRef browser, UInt32 top, UInt32 left);
// Scrolls the item into view; the options are ignored.
OSStatus RevealDataBrowserItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                               Boolean centerInView);
// Drags start inside controls of the window.
OSStatus SetAutomaticControlDragTrackingEnabledForWindow(WindowRef window, Boolean enabled);
OSStatus IsAutomaticControlDragTrackingEnabledForWindow(WindowRef window, Boolean* enabled);

// Item data: what the item-data callback reads (set requests) or fills.
DataBrowserPropertyID GetDataBrowserItemDataProperty(DataBrowserItemDataRef itemData);
OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef itemData, CFStringRef text);
OSStatus GetDataBrowserItemDataText(DataBrowserItemDataRef itemData, CFStringRef* text);
OSStatus SetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef itemData, Boolean value);
OSStatus GetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef itemData, Boolean* value);
OSStatus SetDataBrowserItemDataValue(DataBrowserItemDataRef itemData, SInt32 value);
OSStatus GetDataBrowserItemDataValue(DataBrowserItemDataRef itemData, SInt32* value);
OSStatus SetDataBrowserItemDataDrawState(DataBrowserItemDataRef itemData, ThemeDrawState state);
OSStatus SetDataBrowserItemDataButtonValue(DataBrowserItemDataRef itemData, ThemeButtonValue value);
OSStatus GetDataBrowserItemDataButtonValue(DataBrowserItemDataRef itemData, ThemeButtonValue* value);
// A popup cell's menu (not retained: it must outlive the browser's use).
OSStatus SetDataBrowserItemDataMenuRef(DataBrowserItemDataRef itemData, MenuRef menu);
OSStatus GetDataBrowserItemDataMenuRef(DataBrowserItemDataRef itemData, MenuRef* menu);

namespace vxo::carbon {
// What an item-data callback answers, asked as the browser asks when it draws.
struct DataBrowserAnswer {
  OSStatus status = noErr;
  bool hasText = false;
  std::string text;  // UTF-8
  bool hasBoolean = false;
  bool boolean = false;
  bool hasValue = false;
  SInt32 value = 0;
  ThemeDrawState drawState = kThemeStateActive;
  ThemeButtonValue buttonValue = kThemeButtonOff;
  MenuRef menu = nullptr;
};
// What a set request carries, as a click or an edit would send it.
struct DataBrowserSetRequest {
  std::string text;  // UTF-8
  bool boolean = false;
  SInt32 value = 0;  // also the button value of a check box
};
// Sends a set request to the item-data callback; its result.
OSStatus SetDataBrowserItemData(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                const DataBrowserSetRequest& request);
// The browser's column, by position from 0; false past the last.
bool QueryDataBrowserColumn(ControlRef browser, UInt32 index, DataBrowserListViewColumnDesc* column);
// Where a cell is drawn in the browser's own coordinates (the control's
// local ones); false when the row or column is not shown.
bool QueryDataBrowserCellBounds(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property,
                                Rect* bounds);
DataBrowserAnswer AskDataBrowserItemData(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property);
// Sends a notification as the browser would (tests; keys and clicks send them too).
void NotifyDataBrowser(ControlRef browser, DataBrowserItemID item, DataBrowserItemNotification message);
Boolean CompareDataBrowserItems(ControlRef browser, DataBrowserItemID one, DataBrowserItemID two,
                                DataBrowserPropertyID sortProperty);
// The (container, item) pairs UpdateDataBrowserItems asked to redraw, oldest
// first; cleared by asking (tests).
std::vector<std::pair<DataBrowserItemID, DataBrowserItemID>> TakeDataBrowserUpdates(ControlRef browser);
}  // namespace vxo::carbon
