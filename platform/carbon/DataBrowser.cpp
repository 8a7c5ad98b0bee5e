#include "platform/carbon/DataBrowser.h"

#include <algorithm>
#include <cstring>

#include "platform/carbon/ControlsInternal.h"
#include "platform/core/Memory.h"

struct OpaqueDataBrowserItemDataRef {
  DataBrowserPropertyID property = 0;
  vxo::carbon::DataBrowserAnswer answer;
  // What a set request carries.
  std::string setText;
  bool setBoolean = false;
  SInt32 setValue = 0;
};

namespace vxo::carbon::detail {

struct BrowserState {
  struct Item {
    DataBrowserItemID id;
    DataBrowserItemID container;
    bool selected = false;
  };
  std::vector<Item> items;  // display order
  DataBrowserCallbacks callbacks{};
  DataBrowserItemID editItem = kDataBrowserNoItem;
  DataBrowserPropertyID editProperty = 0;
  std::map<DataBrowserPropertyID, DataBrowserPropertyFlags> flags;
  std::vector<std::pair<DataBrowserItemID, DataBrowserItemID>> updates;
};

BrowserState* NewBrowserState() { return new BrowserState; }
void DisposeBrowserState(BrowserState* state) { delete state; }

}  // namespace vxo::carbon::detail

namespace {

using vxo::carbon::detail::BrowserState;

constexpr SInt16 kRowHeight = 18;
std::map<WindowRef, bool>& DragTracking() {
  static auto* m = new std::map<WindowRef, bool>;
  return *m;
}

BrowserState* StateOf(ControlRef c) {
  c = vxo::carbon::detail::ValidControl(c);
  return c == nullptr ? nullptr : c->browser;
}

BrowserState::Item* Find(BrowserState* s, DataBrowserItemID id) {
  for (auto& item : s->items)
    if (item.id == id) return &item;
  return nullptr;
}

bool Within(BrowserState* s, DataBrowserItemID id, DataBrowserItemID container) {
  // Whether container is an ancestor of id (through the recorded parents).
  for (int depth = 0; depth < 64; ++depth) {
    BrowserState::Item* item = Find(s, id);
    if (item == nullptr) return false;
    if (item->container == container) return true;
    if (item->container == kDataBrowserNoItem) return false;
    id = item->container;
  }
  return false;
}

void Notify(ControlRef c, DataBrowserItemID item, DataBrowserItemNotification message) {
  BrowserState* s = StateOf(c);
  if (s != nullptr && s->callbacks.u.itemNotificationWithItemCallback != nullptr)
    s->callbacks.u.itemNotificationWithItemCallback(c, item, message, nullptr);
}

}  // namespace

OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks) {
  if (callbacks == nullptr) return paramErr;
  std::memset(callbacks, 0, sizeof *callbacks);
  callbacks->version = kDataBrowserLatestCallbacks;
  return noErr;
}

OSStatus SetDataBrowserCallbacks(ControlRef c, const DataBrowserCallbacks* callbacks) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || callbacks == nullptr) return paramErr;
  s->callbacks = *callbacks;
  return noErr;
}

OSStatus AddDataBrowserItems(ControlRef c, DataBrowserItemID container, ItemCount count,
                             const DataBrowserItemID* items, DataBrowserPropertyID) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || (count > 0 && items == nullptr)) return paramErr;
  for (ItemCount i = 0; i < count; ++i) {
    if (items[i] == kDataBrowserNoItem || Find(s, items[i]) != nullptr) continue;
    s->items.push_back({items[i], container, false});
    Notify(c, items[i], kDataBrowserItemAdded);
  }
  Draw1Control(c);
  return noErr;
}

OSStatus RemoveDataBrowserItems(ControlRef c, DataBrowserItemID container, ItemCount count,
                                const DataBrowserItemID* items, DataBrowserPropertyID) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || (count > 0 && items == nullptr)) return paramErr;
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
    auto it = std::find_if(s->items.begin(), s->items.end(), [&](const auto& item) { return item.id == id; });
    if (it == s->items.end()) continue;
    s->items.erase(it);
    if (s->editItem == id) s->editItem = kDataBrowserNoItem;
    Notify(c, id, kDataBrowserItemRemoved);
  }
  Draw1Control(c);
  return noErr;
}

OSStatus GetDataBrowserItems(ControlRef c, DataBrowserItemID container, Boolean recurse, DataBrowserItemState state,
                             Handle items) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || items == nullptr) return paramErr;
  std::vector<DataBrowserItemID> found;
  for (auto& item : s->items) {
    const bool inside = recurse ? Within(s, item.id, container) : item.container == container;
    if (!inside) continue;
    const DataBrowserItemState itemState = item.selected ? DataBrowserItemState(kDataBrowserItemIsSelected) : 0u;
    if (state != kDataBrowserItemAnyState && (itemState & state) != state) continue;
    found.push_back(item.id);
  }
  const Size old = GetHandleSize(items);
  SetHandleSize(items, old + Size(found.size() * sizeof(DataBrowserItemID)));
  if (MemError() != noErr) return memFullErr;
  if (!found.empty()) std::memcpy(*items + old, found.data(), found.size() * sizeof(DataBrowserItemID));
  return noErr;
}

OSStatus GetDataBrowserItemCount(ControlRef c, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, ItemCount* count) {
  if (count == nullptr) return paramErr;
  Handle h = NewHandle(0);
  OSStatus err = GetDataBrowserItems(c, container, recurse, state, h);
  *count = err == noErr ? ItemCount(GetHandleSize(h) / Size(sizeof(DataBrowserItemID))) : 0;
  DisposeHandle(h);
  return err;
}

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
  auto listed = [&](DataBrowserItemID id) { return std::find(items, items + count, id) != items + count; };
  bool changed = false;
  for (auto& item : s->items) {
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
    if (want != item.selected) {
      item.selected = want;
      changed = true;
      Notify(c, item.id, want ? kDataBrowserItemSelected : kDataBrowserItemDeselected);
    }
  }
  if (changed) {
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
  if (item) *item = s->editItem;
  if (property) *property = s->editProperty;
  return noErr;
}

OSStatus SetDataBrowserEditItem(ControlRef c, DataBrowserItemID id, DataBrowserPropertyID property) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return paramErr;
  if (id == kDataBrowserNoItem) {
    if (s->editItem != kDataBrowserNoItem) {
      const DataBrowserItemID was = s->editItem;
      s->editItem = kDataBrowserNoItem;
      s->editProperty = 0;
      Notify(c, was, kDataBrowserEditStopped);
    }
    return noErr;
  }
  if (Find(s, id) == nullptr) return errDataBrowserItemNotFound;
  s->editItem = id;
  s->editProperty = property;
  Notify(c, id, kDataBrowserEditStarted);
  return noErr;
}

OSStatus GetDataBrowserPropertyFlags(ControlRef c, DataBrowserPropertyID property, DataBrowserPropertyFlags* flags) {
  BrowserState* s = StateOf(c);
  if (s == nullptr || flags == nullptr) return paramErr;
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
  auto it = DragTracking().find(w);
  *enabled = it != DragTracking().end() && it->second;
  return noErr;
}

// ---- item data

DataBrowserPropertyID GetDataBrowserItemDataProperty(DataBrowserItemDataRef d) { return d ? d->property : 0; }

OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef d, CFStringRef text) {
  if (d == nullptr) return paramErr;
  d->answer.hasText = true;
  d->answer.text = vxo::cf::UTF8Of(text);
  return noErr;
}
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
OSStatus GetDataBrowserItemDataButtonValue(DataBrowserItemDataRef d, ThemeButtonValue* value) {
  if (d == nullptr || value == nullptr) return paramErr;
  *value = ThemeButtonValue(d->setValue);
  return noErr;
}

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
  if (s == nullptr || s->callbacks.u.itemCompareCallback == nullptr) return one < two;
  return s->callbacks.u.itemCompareCallback(c, one, two, sortProperty);
}

std::vector<std::pair<DataBrowserItemID, DataBrowserItemID>> vxo::carbon::TakeDataBrowserUpdates(ControlRef c) {
  BrowserState* s = StateOf(c);
  if (s == nullptr) return {};
  auto out = std::move(s->updates);
  s->updates.clear();
  return out;
}

// ---- drawing and clicks

namespace vxo::carbon::detail {

void DrawBrowserRows(ControlRef c) {
  BrowserState* s = c->browser;
  if (s == nullptr) return;
  const Rect& r = c->bounds;
  SInt16 top = SInt16(r.top + 1);
  FontInfo fi;
  GetFontInfo(&fi);
  for (const auto& item : s->items) {
    if (item.container != kDataBrowserNoItem) continue;  // closed containers: only the root's rows
    if (top >= r.bottom) break;
    Rect row{top, SInt16(r.left + 1), SInt16(top + kRowHeight), SInt16(r.right - 1)};
    if (item.selected) {
      const RGBColor sel{0xBBBB, 0xCCCC, 0xFFFF};
      RGBForeColor(&sel);
      PaintRect(&row);
    }
    DataBrowserAnswer a = AskDataBrowserItemData(c, item.id, 'NAME');
    if (!a.hasText) a = AskDataBrowserItemData(c, item.id, kDataBrowserItemNoProperty);
    const RGBColor ink{0, 0, 0};
    RGBForeColor(&ink);
    MoveTo(SInt16(row.left + 4), SInt16(row.top + (kRowHeight + fi.ascent - fi.descent) / 2));
    DrawUTF8(a.text.data(), a.text.size());
    top = SInt16(top + kRowHeight);
  }
}

void BrowserClick(ControlRef c, Point local) {
  BrowserState* s = c->browser;
  if (s == nullptr) return;
  const int row = (local.v - c->bounds.top - 1) / kRowHeight;
  int index = 0;
  for (const auto& item : s->items) {
    if (item.container != kDataBrowserNoItem) continue;
    if (index++ != row) continue;
    const DataBrowserItemID id = item.id;
    SetDataBrowserSelectedItems(c, 1, &id, kDataBrowserItemsAssign);
    if (LastClickCount() >= 2) Notify(c, id, kDataBrowserItemDoubleClicked);
    return;
  }
  SetDataBrowserSelectedItems(c, 0, nullptr, kDataBrowserItemsAssign);
}

}  // namespace vxo::carbon::detail
