// The data browser (list view) control: items in containers (item 0 is
// the root), a selection, an edit session on one item and column, column
// property flags, and the callbacks that answer item data, comparisons and
// notifications. The rows are drawn from the item-data callback (the
// 'NAME' column or the first text answered). A data browser is made as a
// control of kind 'datb' (Controls.h).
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
typedef struct OpaqueDataBrowserItemDataRef* DataBrowserItemDataRef;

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
OSStatus SetDataBrowserSelectedItems(ControlRef browser, ItemCount count, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation);
Boolean IsDataBrowserItemSelected(ControlRef browser, DataBrowserItemID item);
// The item and column being edited, kDataBrowserNoItem when none.
OSStatus GetDataBrowserEditItem(ControlRef browser, DataBrowserItemID* item, DataBrowserPropertyID* property);
// Starts an edit (an existing item) or ends it (kDataBrowserNoItem).
OSStatus SetDataBrowserEditItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property);
OSStatus GetDataBrowserPropertyFlags(ControlRef browser, DataBrowserPropertyID property,
                                     DataBrowserPropertyFlags* flags);
OSStatus SetDataBrowserPropertyFlags(ControlRef browser, DataBrowserPropertyID property,
                                     DataBrowserPropertyFlags flags);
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
};
DataBrowserAnswer AskDataBrowserItemData(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property);
// Sends a notification as the browser would (tests; keys and clicks send them too).
void NotifyDataBrowser(ControlRef browser, DataBrowserItemID item, DataBrowserItemNotification message);
Boolean CompareDataBrowserItems(ControlRef browser, DataBrowserItemID one, DataBrowserItemID two,
                                DataBrowserPropertyID sortProperty);
// The (container, item) pairs UpdateDataBrowserItems asked to redraw, oldest
// first; cleared by asking (tests).
std::vector<std::pair<DataBrowserItemID, DataBrowserItemID>> TakeDataBrowserUpdates(ControlRef browser);
}  // namespace vxo::carbon
