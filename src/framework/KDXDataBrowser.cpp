/*
 * Connects a Carbon data browser control to a C++ model that supplies its rows. Carbon calls the
 * static callbacks with a control; they recover the wrapper from a property stored on that control
 * and pass the call to the attached model, or to the wrapper's own sample answers when there is
 * none. Wrapper and model point at each other, and each destructor clears the other's pointer, so
 * either may go first. The key methods return whether they used the key, and the model's item
 * methods do nothing without a browser and its control.
 */
#include "framework/KDXDataBrowser.h"

#include <vector>

#include "platform/core/Memory.h"

namespace {

constexpr OSType kWrapperCreator = 'KDXK';
constexpr OSType kWrapperTag = 'THIS';

// Collects item ids into a vector, which stays empty if the handle can't be made or the call
// fails. Carbon sizes the handle to fit, so the count comes from its size: 12 bytes are 3 ids of 4
// bytes. The ids are copied out before the handle is disposed of.
std::vector<DataBrowserItemID> Items(ControlRef browser, DataBrowserItemID container, bool recurse,
                                     DataBrowserItemState state) {
  std::vector<DataBrowserItemID> out;
  Handle h = NewHandle(0);
  if (h == nullptr) return out;
  if (GetDataBrowserItems(browser, container, recurse, state, h) == noErr) {
    const size_t n = size_t(GetHandleSize(h)) / sizeof(DataBrowserItemID);
    const auto* ids = reinterpret_cast<const DataBrowserItemID*>(*h);
    out.assign(ids, ids + n);
  }
  DisposeHandle(h);
  return out;
}

}  // namespace

// ---- the browser

KDXNibDataBrowserControl::KDXNibDataBrowserControl(TWind* window, OSType signature, SInt32 id)
    : KDXNibControl(window, signature, id) {
  // Without a control the object stays unconnected, and the methods that use fControl test it for
  // null.
  if (fControl == nullptr) return;
  ControlFontStyleRec style{};
  style.flags = kControlUseSizeMask;
  style.size = 10;
  SetControlData(fControl, kControlEntireControl, kControlFontStyleTag, sizeof style, &style);
  KDXNibDataBrowserControl* self = this;
  // Stores the pointer's value, not the object. The callbacks are plain functions that receive
  // just the control, and this is how FromControl gets back to the wrapper.
  SetControlProperty(fControl, kWrapperCreator, kWrapperTag, sizeof self, &self);
  InitDataBrowserCallbacks(&fCallbacks);
  fCallbacks.u.itemDataCallback = NewDataBrowserItemDataUPP(ItemData);
  fCallbacks.u.itemCompareCallback = NewDataBrowserItemCompareUPP(ItemCompare);
  fCallbacks.u.itemNotificationWithItemCallback = NewDataBrowserItemNotificationWithItemUPP(ItemNotification);
  SetDataBrowserCallbacks(fControl, &fCallbacks);
  // Carbon offers drags to controls only in windows where this is enabled.
  SetAutomaticControlDragTrackingEnabledForWindow(fWindowRef, true);
}

KDXNibDataBrowserControl::~KDXNibDataBrowserControl() {
  // The control may already be gone together with its window. If it still exists, its property is
  // set to null, so that later callbacks find no wrapper and return early.
  if (fControl != nullptr && IsValidControlHandle(fControl)) {
    KDXNibDataBrowserControl* none = nullptr;
    SetControlProperty(fControl, kWrapperCreator, kWrapperTag, sizeof none, &none);
  }
  if (fModel != nullptr) fModel->SetDataBrowser(nullptr);
  fModel = nullptr;
}

KDXNibDataBrowserControl* KDXNibDataBrowserControl::FromControl(ControlRef browser) {
  KDXNibDataBrowserControl* self = nullptr;
  UInt32 size = 0;
  // A missing property or one of another size counts as no wrapper, and so does the null left by
  // the destructor.
  if (GetControlProperty(browser, kWrapperCreator, kWrapperTag, sizeof self, &size, &self) != noErr ||
      size != sizeof self)
    return nullptr;
  return self;
}

OSStatus KDXNibDataBrowserControl::ItemData(ControlRef browser, DataBrowserItemID item,
                                            DataBrowserPropertyID property, DataBrowserItemDataRef data,
                                            Boolean setValue) {
  KDXNibDataBrowserControl* self = FromControl(browser);
  if (self == nullptr) return noErr;
  if (self->fModel != nullptr) return self->fModel->HandleDataBrowserItemData(item, property, data, setValue);
  return self->HandleDataBrowserItemData(item, property, data, setValue);
}

Boolean KDXNibDataBrowserControl::ItemCompare(ControlRef browser, DataBrowserItemID one, DataBrowserItemID two,
                                              DataBrowserPropertyID sortProperty) {
  KDXNibDataBrowserControl* self = FromControl(browser);
  if (self == nullptr) return false;
  if (self->fModel != nullptr) return self->fModel->HandleDataBrowserItemCompare(one, two, sortProperty) != 0;
  return self->HandleDataBrowserItemCompare(one, two, sortProperty) != 0;
}

void KDXNibDataBrowserControl::ItemNotification(ControlRef browser, DataBrowserItemID item,
                                                DataBrowserItemNotification message, DataBrowserItemDataRef data) {
  KDXNibDataBrowserControl* self = FromControl(browser);
  if (self == nullptr) return;
  if (self->fModel != nullptr)
    self->fModel->HandleDataBrowserItemNotificationWithItem(item, message, data);
  else
    self->HandleDataBrowserItemNotificationWithItem(item, message, data);
}

// The answers while no model is attached: a fixed sample row.
OSStatus KDXNibDataBrowserControl::HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                                             DataBrowserItemDataRef data, Boolean setValue) {
  // The sample row can't be edited, so requests to store a value are refused before the property
  // is looked at.
  if (setValue) return errDataBrowserPropertyNotSupported;
  switch (property) {
    case kDataBrowserItemIsActiveProperty:
    case kDataBrowserItemIsSelectableProperty:
    case kDataBrowserItemIsEditableProperty:
      return SetDataBrowserItemDataBooleanValue(data, true);
    case 'ENAB':
      SetDataBrowserItemDataDrawState(data, kThemeStateActive);
      // The item 'tst2' shows its button on and other items show it off, so both states can be
      // seen.
      return SetDataBrowserItemDataButtonValue(data, item == 'tst2' ? kThemeButtonOn : kThemeButtonOff);
    case 'TYPE':
      return SetDataBrowserItemDataText(data, CFSTR("Analog"));
    case 'NAME':
      return SetDataBrowserItemDataText(data, CFSTR("Kick"));
    case 12:
      return errDataBrowserPropertyNotSupported;
    default:
      return SetDataBrowserItemDataText(data, CFSTR(""));
  }
}

Boolean KDXNibDataBrowserControl::HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                                               DataBrowserPropertyID) {
  return one > two;
}

void KDXNibDataBrowserControl::HandleDataBrowserItemNotificationWithItem(DataBrowserItemID,
                                                                         DataBrowserItemNotification,
                                                                         DataBrowserItemDataRef) {}

// Moves the open edit field to the neighbouring row in the same column, backwards with Shift. The
// neighbour is the id plus or minus 1, so from item 65537 Tab goes to 65538 and Shift-Tab to
// 65536; this relies on consecutive ids. When nothing is being edited the key is left to others.
bool KDXNibDataBrowserControl::HandleTab() {
  if (fControl == nullptr) return false;
  DataBrowserItemID item = kDataBrowserNoItem;
  DataBrowserPropertyID property = 0;
  GetDataBrowserEditItem(fControl, &item, &property);
  if (item == kDataBrowserNoItem) return false;
  const bool back = (GetCurrentKeyModifiers() & shiftKey) != 0;
  SetDataBrowserEditItem(fControl, back ? item - 1 : item + 1, property);
  return true;
}

bool KDXNibDataBrowserControl::HandleReturn() {
  if (fControl == nullptr) return false;
  DataBrowserItemID editing = kDataBrowserNoItem;
  GetDataBrowserEditItem(fControl, &editing, nullptr);
  if (editing != kDataBrowserNoItem) return false;  // the edit field takes it
  std::vector<DataBrowserItemID> selected = Items(fControl, kDataBrowserNoItem, true, kDataBrowserItemIsSelected);
  // Return acts like a double click on the first selected item. With no selection or no model
  // nothing happens, but the key still counts as used.
  if (!selected.empty() && fModel != nullptr)
    fModel->HandleDataBrowserItemNotificationWithItem(selected.front(), kDataBrowserItemDoubleClicked, nullptr);
  return true;
}

bool KDXNibDataBrowserControl::HandleSpace() {
  if (fControl == nullptr) return false;
  DataBrowserItemID editing = kDataBrowserNoItem;
  GetDataBrowserEditItem(fControl, &editing, nullptr);
  // While an item is being edited the space belongs to its text, so it is not taken here.
  if (editing != kDataBrowserNoItem) return false;
  if (fModel != nullptr) fModel->HandleSpace();
  return true;
}

void KDXNibDataBrowserControl::SetDataModel(KDXDataBrowserDataModel* model) {
  // The pointer is set before the model configures the browser, so callbacks raised during that
  // step already reach the model. Passing null just detaches.
  fModel = model;
  if (model == nullptr) return;
  model->SetDataBrowser(this);
  model->DoConfigureBrowser();
}

void KDXNibDataBrowserControl::SetPropertyFlags(DataBrowserPropertyID property, DataBrowserPropertyFlags set,
                                                DataBrowserPropertyFlags clear) {
  if (fControl == nullptr) return;
  DataBrowserPropertyFlags flags = 0;
  GetDataBrowserPropertyFlags(fControl, property, &flags);
  // Clearing comes before setting, so a flag named in both ends up set: flags 6, clear 2 and set 1
  // give 5.
  SetDataBrowserPropertyFlags(fControl, property, (flags & ~clear) | set);
}

void KDXNibDataBrowserControl::EndEditSession() {
  if (fControl != nullptr) SetDataBrowserEditItem(fControl, kDataBrowserNoItem, 0);
}

// ---- the model

KDXDataBrowserDataModel::KDXDataBrowserDataModel(KDXNibDataBrowserControl* browser) : fBrowser(browser) {
  // A model made without a browser stays unattached until it is passed to SetDataModel.
  if (browser == nullptr) return;
  browser->SetDataModel(this);  // attaches and configures
}

KDXDataBrowserDataModel::~KDXDataBrowserDataModel() {
  // The browser may outlive the model and would otherwise go on sending callbacks to it. If the
  // browser went first, its destructor has already passed null to SetDataBrowser.
  if (fBrowser != nullptr) fBrowser->ForgetDataModel();
  fBrowser = nullptr;
}

OSStatus KDXDataBrowserDataModel::HandleDataBrowserItemData(DataBrowserItemID, DataBrowserPropertyID,
                                                            DataBrowserItemDataRef, Boolean) {
  return errDataBrowserPropertyNotSupported;
}

Boolean KDXDataBrowserDataModel::HandleDataBrowserItemCompare(DataBrowserItemID, DataBrowserItemID,
                                                              DataBrowserPropertyID) {
  return true;
}

void KDXDataBrowserDataModel::ClearAllItems() {
  if (fBrowser == nullptr || fBrowser->QueryControlRef() == nullptr) return;
  ControlRef c = fBrowser->QueryControlRef();
  std::vector<DataBrowserItemID> items = Items(c, kDataBrowserNoItem, false, kDataBrowserItemAnyState);
  // An open edit field is closed before its row is removed. The ids were collected beforehand,
  // because the removal call needs an explicit list.
  fBrowser->EndEditSession();
  if (!items.empty()) RemoveDataBrowserItems(c, kDataBrowserNoItem, items.size(), items.data(), 0);
}

void KDXDataBrowserDataModel::SelectItem(DataBrowserItemID item) {
  if (fBrowser == nullptr || fBrowser->QueryControlRef() == nullptr) return;
  // Assign replaces the current selection instead of adding to it.
  SetDataBrowserSelectedItems(fBrowser->QueryControlRef(), 1, &item, kDataBrowserItemsAssign);
}

void KDXDataBrowserDataModel::UpdateAllItems() {
  if (fBrowser == nullptr || fBrowser->QueryControlRef() == nullptr) return;
  ControlRef c = fBrowser->QueryControlRef();
  // The update call needs each item's container, which is taken from the upper 16 bits of its id:
  // item 0x00030002 lies in container 3. An id below 0x10000 gives 0, which is kDataBrowserNoItem,
  // the root. Ids given to nested items must follow this scheme for the refresh to find them.
  for (DataBrowserItemID item : Items(c, kDataBrowserNoItem, true, kDataBrowserItemAnyState))
    UpdateDataBrowserItems(c, item >> 16, 1, &item, 0, kDataBrowserItemNoProperty);
}
