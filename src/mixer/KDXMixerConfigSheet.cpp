#include "mixer/KDXMixerConfigSheet.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Memory.h"

SInt32 gLastHideOfflineBoxes = 0;
SInt32 gLastUIDFilterItem = 0;
SInt32 gLastChannelTypeItem = 0;

namespace {

constexpr const char* kSheetsNib = "MixerPaneSheets";
constexpr SInt32 kFixedBoxItems = 2;  // "All Boxes" and a separator, then the boxes

std::vector<DataBrowserItemID> ItemsOf(ControlRef browser, DataBrowserItemState state) {
  std::vector<DataBrowserItemID> out;
  if (browser == nullptr) return out;
  Handle h = NewHandle(0);
  if (h == nullptr) return out;
  if (GetDataBrowserItems(browser, kDataBrowserNoItem, false, state, h) == noErr) {
    const auto* ids = reinterpret_cast<const DataBrowserItemID*>(*h);
    out.assign(ids, ids + size_t(GetHandleSize(h)) / sizeof(DataBrowserItemID));
  }
  DisposeHandle(h);
  std::sort(out.begin(), out.end());  // ascending item IDs
  return out;
}

void AddColumn(ControlRef browser, DataBrowserPropertyID property, DataBrowserPropertyType type, UInt16 width,
               const char* title) {
  CFStringRef cf = CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8);
  const DataBrowserListViewColumnDesc column{property, type, kDataBrowserPropertyIsMutable, width, cf};
  AddDataBrowserListViewColumn(browser, &column, kDataBrowserListViewAppendColumn);
  if (cf) CFRelease(cf);
}

void UpdateOneItem(ControlRef browser, DataBrowserItemID item) {
  if (browser != nullptr) UpdateDataBrowserItems(browser, kDataBrowserNoItem, 1, &item, 0, 0);
}

bool TextOf(DataBrowserItemDataRef data, KDXString& text) {
  CFStringRef cf = nullptr;
  if (GetDataBrowserItemDataText(data, &cf) != noErr || cf == nullptr) return false;
  text = cf;
  CFRelease(cf);
  return true;
}

void AnswerText(DataBrowserItemDataRef data, const KDXString& text) {
  CFStringRef cf = CFStringCreateWithCString(nullptr, text.GetStorage() ? text.GetStorage() : "",
                                             kCFStringEncodingUTF8);
  SetDataBrowserItemDataText(data, cf);
  if (cf) CFRelease(cf);
}

bool ContainsIgnoringCase(const char* haystack, const char* needle) {
  std::string h(haystack ? haystack : ""), n(needle ? needle : "");
  auto lower = [](std::string& s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  };
  lower(h);
  lower(n);
  return h.find(n) != std::string::npos;
}

// Moving a bus is not undoable in the model; the sheet records the way
// back so that Cancel and Undo restore the order too.
class MoveBusCommand : public KDXCommand {
 public:
  MoveBusCommand(VXOAbstractMixer* mixer, long from, long to) : fMixer(mixer), fFrom(from), fTo(to) {}
  void Perform(KDXUndoManager* manager) override {
    fMixer->MoveBusTo(fFrom, fTo);
    manager->AddUndoCommand(new MoveBusCommand(fMixer, fTo, fFrom));
  }

 private:
  VXOAbstractMixer* fMixer;
  long fFrom, fTo;
};

void SwapItemSelections(ControlRef browser, DataBrowserItemID a, DataBrowserItemID b) {
  const bool sa = IsDataBrowserItemSelected(browser, a), sb = IsDataBrowserItemSelected(browser, b);
  if (sa == sb) return;
  SetDataBrowserSelectedItems(browser, 1, &a, sb ? kDataBrowserItemsAdd : kDataBrowserItemsRemove);
  SetDataBrowserSelectedItems(browser, 1, &b, sa ? kDataBrowserItemsAdd : kDataBrowserItemsRemove);
}

}  // namespace

// ---- bus data model

VXOMixerBusDataModel::VXOMixerBusDataModel(KDXNibDataBrowserControl* browser, VXOAbstractMixer* mixer,
                                           VXOMixerChannelDataModel* channels)
    : KDXDataBrowserDataModel(browser), fMixer(mixer), fChannels(channels) {
  fTypeMenu = new KDXMenu(kSheetsNib, "BusTypeMenu");
  fModeMenu = new KDXMenu(kSheetsNib, "BusModeMenu");
  if (ControlRef c = Browser()) {
    AddColumn(c, 'NAME', kDataBrowserTextType, 150, "Bus");
    AddColumn(c, 'WIDT', kDataBrowserPopupMenuType, 76, "Format");
    AddColumn(c, 'MODE', kDataBrowserPopupMenuType, 92, "Mode");
    browser->SetPropertyFlags('WIDT', kDataBrowserPopupMenuButtonless, 0);
    browser->SetPropertyFlags('MODE', kDataBrowserPopupMenuButtonless, 0);
    DataBrowserChangeAttributes(
        c, kDataBrowserAttributeListViewAlternatingRowColors | kDataBrowserAttributeListViewDrawColumnDividers, 0);
  }
}

VXOMixerBusDataModel::~VXOMixerBusDataModel() {
  if (KDXNibDataBrowserControl* b = QueryDataBrowser()) b->ForgetDataModel();
  delete fTypeMenu;
  delete fModeMenu;
}

ControlRef VXOMixerBusDataModel::Browser() const {
  return QueryDataBrowser() ? QueryDataBrowser()->QueryControlRef() : nullptr;
}

VXOMixerBus* VXOMixerBusDataModel::BusOf(DataBrowserItemID item) const {
  return fMixer && item >= 1 ? fMixer->QueryNthBus(long(item) - 1) : nullptr;
}

void VXOMixerBusDataModel::DoConfigureBrowser() {
  ControlRef c = Browser();
  if (c == nullptr || fMixer == nullptr) return;
  ItemCount shown = 0;
  GetDataBrowserItemCount(c, kDataBrowserNoItem, false, kDataBrowserItemAnyState, &shown);
  const long count = fMixer->QueryNumberOfBusses();
  if (long(shown) != count) {
    ClearAllItems();
    std::vector<DataBrowserItemID> ids;
    for (long n = 0; n < count; ++n) ids.push_back(DataBrowserItemID(n + 1));
    AddDataBrowserItems(c, kDataBrowserNoItem, ids.size(), ids.data(), 0);
  } else {
    UpdateAllItems();
  }
}

namespace {

// Both browsers answer the item properties the same way: a set goes to the
// custom setter, the standard flags to their handlers, the rest as custom.
template <typename Model>
OSStatus DispatchItemData(Model& model, DataBrowserItemID item, DataBrowserPropertyID property,
                          DataBrowserItemDataRef data, Boolean setValue) {
  if (setValue) return model.HandleSetCustomProperty(item, property, data);
  switch (property) {
    case kDataBrowserItemIsActiveProperty: return model.HandleIsActive(item, data);
    case kDataBrowserItemIsSelectableProperty: return model.HandleIsSelectable(item, data);
    case kDataBrowserItemIsEditableProperty: return model.HandleIsEditable(item, data);
    case kDataBrowserItemIsContainerProperty: return model.HandleIsContainer(item, data);
    default: return model.HandleGetCustomProperty(item, property, data);
  }
}

}  // namespace

OSStatus VXOMixerBusDataModel::HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                                         DataBrowserItemDataRef data, Boolean setValue) {
  if (fMixer == nullptr) return errDataBrowserPropertyNotSupported;
  return DispatchItemData(*this, item, property, data, setValue);
}

Boolean VXOMixerBusDataModel::HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                                           DataBrowserPropertyID) {
  return one < two;
}

void VXOMixerBusDataModel::HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item,
                                                                     DataBrowserItemNotification message,
                                                                     DataBrowserItemDataRef) {
  if (message == kDataBrowserItemDoubleClicked) {
    if (ControlRef c = Browser()) SetDataBrowserEditItem(c, item, 'NAME');
  } else if (message == kDataBrowserSelectionSetChanged) {
    if (fChannels) fChannels->SetCurrentBus(QueryAnchorBus());
  }
}

OSStatus VXOMixerBusDataModel::HandleIsActive(DataBrowserItemID, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, true);
}
OSStatus VXOMixerBusDataModel::HandleIsEditable(DataBrowserItemID, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, true);
}
OSStatus VXOMixerBusDataModel::HandleIsContainer(DataBrowserItemID, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, false);
}
OSStatus VXOMixerBusDataModel::HandleIsSelectable(DataBrowserItemID item, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, item < 65536);
}

OSStatus VXOMixerBusDataModel::HandleGetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                                       DataBrowserItemDataRef data) {
  VXOMixerBus* bus = BusOf(item);
  if (bus == nullptr) return errDataBrowserPropertyNotSupported;
  switch (property) {
    case 'NAME': {
      KDXString name;
      bus->QueryBusName(name);
      AnswerText(data, name);
      return noErr;
    }
    case 'WIDT':
      SetDataBrowserItemDataMenuRef(data, fTypeMenu->QueryMenuRef());
      return SetDataBrowserItemDataValue(data, SInt32(bus->QueryBusType()) + 1);
    case 'MODE':
      SetDataBrowserItemDataMenuRef(data, fModeMenu->QueryMenuRef());
      return SetDataBrowserItemDataValue(data, SInt32(bus->QueryBusMode()) + 1);
    default: return errDataBrowserPropertyNotSupported;
  }
}

OSStatus VXOMixerBusDataModel::HandleSetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                                       DataBrowserItemDataRef data) {
  VXOMixerBus* bus = BusOf(item);
  if (bus == nullptr) return errDataBrowserPropertyNotSupported;
  switch (property) {
    case 'NAME': {
      KDXString name;
      if (TextOf(data, name)) bus->SetBusName(name);  // no text: the name stays
      return noErr;
    }
    case 'WIDT': {
      SInt32 value = 0;
      GetDataBrowserItemDataValue(data, &value);
      if (value > 0) {
        bus->SetBusType(value - 1);
        UpdateAllItems();
        if (ControlRef c = Browser()) Draw1Control(c);
        // The bus's sources depend on its width.
        if (fChannels) fChannels->DoConfigureBrowser();
      }
      return noErr;
    }
    case 'MODE': {
      SInt32 value = 0;
      GetDataBrowserItemDataValue(data, &value);
      if (value > 0) {
        bus->SetBusMode(value - 1);
        UpdateAllItems();
        if (ControlRef c = Browser()) Draw1Control(c);
      }
      return noErr;
    }
    default: return errDataBrowserPropertyNotSupported;
  }
}

VXOMixerBus* VXOMixerBusDataModel::QueryAnchorBus() const {
  const std::vector<DataBrowserItemID> selected = ItemsOf(Browser(), kDataBrowserItemIsSelected);
  return selected.empty() ? nullptr : BusOf(selected.front());
}

void VXOMixerBusDataModel::MoveSelectedItemsUp() {
  ControlRef c = Browser();
  if (c == nullptr || fMixer == nullptr) return;
  KDXUndoManager* undo = QueryMixerUndoManager();
  bool moved = false;
  const long count = fMixer->QueryNumberOfBusses();
  for (long i = 1; i < count; ++i) {
    if (!IsDataBrowserItemSelected(c, DataBrowserItemID(i + 1))) continue;
    fMixer->MoveBusTo(i, i - 1);
    if (undo) undo->AddUndoCommand(new MoveBusCommand(fMixer, i - 1, i));
    SwapItemSelections(c, DataBrowserItemID(i + 1), DataBrowserItemID(i));
    moved = true;
  }
  if (moved) UpdateAllItems();
}

void VXOMixerBusDataModel::MoveSelectedItemsDown() {
  ControlRef c = Browser();
  if (c == nullptr || fMixer == nullptr) return;
  KDXUndoManager* undo = QueryMixerUndoManager();
  bool moved = false;
  const long count = fMixer->QueryNumberOfBusses();
  for (long i = count - 2; i >= 0; --i) {
    if (!IsDataBrowserItemSelected(c, DataBrowserItemID(i + 1))) continue;
    fMixer->MoveBusTo(i, i + 1);
    if (undo) undo->AddUndoCommand(new MoveBusCommand(fMixer, i + 1, i));
    SwapItemSelections(c, DataBrowserItemID(i + 1), DataBrowserItemID(i + 2));
    moved = true;
  }
  if (moved) UpdateAllItems();
}

void VXOMixerBusDataModel::DeleteSelectedItems() {
  ControlRef c = Browser();
  if (c == nullptr || fMixer == nullptr) return;
  for (long i = fMixer->QueryNumberOfBusses() - 1; i >= 0; --i) {
    if (!IsDataBrowserItemSelected(c, DataBrowserItemID(i + 1))) continue;
    // The channel list must not show a bus that is about to go.
    if (fChannels && fChannels->QueryCurrentBus() == fMixer->QueryNthBus(i)) fChannels->SetCurrentBus(nullptr);
    fMixer->RemoveBus(fMixer->QueryNthBus(i));
    const DataBrowserItemID last = DataBrowserItemID(fMixer->QueryNumberOfBusses() + 1);
    RemoveDataBrowserItems(c, kDataBrowserNoItem, 1, &last, 0);
  }
  UpdateAllItems();
  Draw1Control(c);
  if (fChannels) fChannels->SetCurrentBus(QueryAnchorBus());
}

// ---- channel data model

VXOMixerChannelDataModel::VXOMixerChannelDataModel(KDXNibDataBrowserControl* browser, VXOAbstractMixer* mixer,
                                                   VXOSystemModel* model)
    : KDXDataBrowserDataModel(browser), fMixer(mixer), fModel(model), fSearch("") {
  if (ControlRef c = Browser()) {
    AddColumn(c, 'CHAN', kDataBrowserTextType, 110, "Channel");
    AddColumn(c, 'BOXX', kDataBrowserTextType, 130, "Box");
    AddColumn(c, 'ENAB', kDataBrowserCheckboxType, 40, "On");
    AddColumn(c, 'NAME', kDataBrowserTextType, 210, "Name");
  }
}

VXOMixerChannelDataModel::~VXOMixerChannelDataModel() {
  delete fRebuild;
  if (KDXNibDataBrowserControl* b = QueryDataBrowser()) b->ForgetDataModel();
}

ControlRef VXOMixerChannelDataModel::Browser() const {
  return QueryDataBrowser() ? QueryDataBrowser()->QueryControlRef() : nullptr;
}

const VXOChannelRef* VXOMixerChannelDataModel::SourceOf(DataBrowserItemID item) const {
  VXOMixerBus* bus = QueryCurrentBus();
  return bus != nullptr && item >= 1 ? bus->QueryNthAvailableSource(long(item) - 1) : nullptr;
}

VXOMixerBus* VXOMixerChannelDataModel::QueryCurrentBus() const {
  // An undo may have taken the bus away while it was listed.
  return fBus != nullptr && fMixer != nullptr && fMixer->IsValidObject(fBus) ? fBus : nullptr;
}

void VXOMixerChannelDataModel::UpdateItem(DataBrowserItemID item) { UpdateOneItem(Browser(), item); }

void VXOMixerChannelDataModel::DoConfigureBrowser() {
  ControlRef c = Browser();
  if (c == nullptr) return;
  ClearAllItems();
  fBus = QueryCurrentBus();
  if (fModel == nullptr || fMixer == nullptr || fBus == nullptr) return;
  fBus->UpdateSourceCache();
  std::vector<DataBrowserItemID> ids;
  const long count = fBus->QueryNumberOfAvailableSources();
  for (long n = 0; n < count; ++n) {
    const VXOChannelRef* source = fBus->QueryNthAvailableSource(n);
    if (source == nullptr) continue;
    const bool boxSource = source->mType == VXOChannelRef::kBoxChannels;
    const SInt32 width = source->QueryRefWidth();
    if (boxSource && fUIDFilter != 0 && source->mBoxUID != fUIDFilter) continue;
    if (boxSource && fHideOffline) {
      KDXVXOBackingData* box = source->QueryBox();
      if (box == nullptr || !box->QueryIsOnline()) continue;
    }
    if (boxSource && width > 1 && source->mIndex % width != 0) continue;
    if (fSearch.GetLength() > 0) {
      KDXString name;
      if (fFilterByName)
        source->QueryUserName(name, -1);
      else
        source->QueryHardwareName(name);
      if (!ContainsIgnoringCase(name.GetStorage(), fSearch.GetStorage())) continue;
    }
    if (fTypeVisibility == 1 && width != 1) continue;
    if (fTypeVisibility == 2 && width == 1) continue;
    ids.push_back(DataBrowserItemID(n + 1));
  }
  if (!ids.empty()) AddDataBrowserItems(c, kDataBrowserNoItem, ids.size(), ids.data(), 0);
  SetDataBrowserScrollPosition(c, 0, 0);
}

OSStatus VXOMixerChannelDataModel::HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                                             DataBrowserItemDataRef data, Boolean setValue) {
  if (fMixer == nullptr) return errDataBrowserPropertyNotSupported;
  return DispatchItemData(*this, item, property, data, setValue);
}

Boolean VXOMixerChannelDataModel::HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                                               DataBrowserPropertyID) {
  return one < two;
}

void VXOMixerChannelDataModel::HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item,
                                                                         DataBrowserItemNotification message,
                                                                         DataBrowserItemDataRef) {
  if (message == kDataBrowserItemDoubleClicked)
    if (ControlRef c = Browser()) SetDataBrowserEditItem(c, item, 'NAME');
}

bool VXOMixerChannelDataModel::HandleSpace() {
  ToggleSelectedEnables();
  return true;
}

OSStatus VXOMixerChannelDataModel::HandleIsActive(DataBrowserItemID, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, true);
}
OSStatus VXOMixerChannelDataModel::HandleIsEditable(DataBrowserItemID item, DataBrowserItemDataRef data) {
  const DataBrowserPropertyID property = GetDataBrowserItemDataProperty(data);
  bool editable = false;
  if (property == 'ENAB') {
    editable = true;
  } else if (property == 'NAME') {
    const VXOChannelRef* source = SourceOf(item);
    editable = source != nullptr && source->QueryRefWidth() == 1;
  }
  return SetDataBrowserItemDataBooleanValue(data, editable);
}
OSStatus VXOMixerChannelDataModel::HandleIsContainer(DataBrowserItemID, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, false);
}
OSStatus VXOMixerChannelDataModel::HandleIsSelectable(DataBrowserItemID, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, true);
}

OSStatus VXOMixerChannelDataModel::HandleGetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                                           DataBrowserItemDataRef data) {
  const VXOChannelRef* source = SourceOf(item);
  if (source == nullptr) return errDataBrowserPropertyNotSupported;
  KDXString text("");
  switch (property) {
    case 'CHAN': source->QueryHardwareName(text); AnswerText(data, text); return noErr;
    case 'BOXX': source->QueryContainerName(text); AnswerText(data, text); return noErr;
    case 'ENAB': {
      const bool on = fMixer->QueryIsInputChannelAssignedToBus(*source, fBus);
      SetDataBrowserItemDataBooleanValue(data, on);
      return SetDataBrowserItemDataButtonValue(data, on ? kThemeButtonOn : kThemeButtonOff);
    }
    case 'NAME': source->QueryUserName(text, -1); AnswerText(data, text); return noErr;
    default: return errDataBrowserPropertyNotSupported;
  }
}

OSStatus VXOMixerChannelDataModel::HandleSetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                                           DataBrowserItemDataRef data) {
  const VXOChannelRef* source = SourceOf(item);
  if (source == nullptr) return errDataBrowserPropertyNotSupported;
  switch (property) {
    case 'ENAB': {
      ThemeButtonValue value = kThemeButtonOff;
      GetDataBrowserItemDataButtonValue(data, &value);
      return SetEnable(item, value == kThemeButtonOn);
    }
    case 'NAME': {
      KDXString name;
      if (!TextOf(data, name)) return noErr;  // no text: the name stays
      VXOChannelRef renamed = *source;
      renamed.SetUserName(name);
      UpdateItem(item);
      if (fBusses) fBusses->UpdateAllItems();
      return noErr;
    }
    default: return errDataBrowserPropertyNotSupported;
  }
}

void VXOMixerChannelDataModel::Assign(const VXOChannelRef& source, bool on, VXOPlugInProcessingHost*& host,
                                      bool& mapped, bool& unassigned) {
  if (on) {
    fMixer->NewHardwareStrip(source, fBus);
    if (host == nullptr) {
      fMixer->UpdateModelMapping();
      host = fBus->QueryOutputHost();
      mapped = true;
    }
  } else if (VXOAbstractChannelStrip* strip = fMixer->QueryStripWithChannelAssignedToBus(source, fBus)) {
    fMixer->RemoveStrip(strip);
    unassigned = true;
  }
}

OSStatus VXOMixerChannelDataModel::SetEnable(DataBrowserItemID item, bool on) {
  const VXOChannelRef* clicked = SourceOf(item);
  ControlRef c = Browser();
  if (clicked == nullptr || fMixer == nullptr || c == nullptr) return errDataBrowserPropertyNotSupported;
  fBus = QueryCurrentBus();
  VXOPlugInProcessingHost* const before = fBus->QueryOutputHost();
  VXOPlugInProcessingHost* host = before;
  const VXOChannelRef source = *clicked;  // the cache may be rebuilt on the way
  bool mapped = false, unassigned = false;

  std::vector<DataBrowserItemID> targets;
  const std::vector<DataBrowserItemID> selected = ItemsOf(c, kDataBrowserItemIsSelected);
  if ((GetCurrentKeyModifiers() & optionKey) != 0)
    targets = ItemsOf(c, kDataBrowserItemAnyState);
  else if (IsDataBrowserItemSelected(c, item) && !selected.empty())
    targets = selected;

  if (!targets.empty()) {
    std::vector<VXOChannelRef> sources;
    for (DataBrowserItemID id : targets)
      if (const VXOChannelRef* s = SourceOf(id)) sources.push_back(*s);
    for (size_t k = 0; k < sources.size(); ++k) {
      if (fMixer->QueryIsInputChannelAssignedToBus(sources[k], fBus) == on) continue;
      Assign(sources[k], on, host, mapped, unassigned);
      UpdateItem(targets[k]);
    }
    if (!unassigned && !mapped) return noErr;
  } else {
    if (fMixer->QueryIsInputChannelAssignedToBus(source, fBus) == on) return noErr;
    Assign(source, on, host, mapped, unassigned);
    UpdateItem(item);
    if (on && before != nullptr) return noErr;
  }
  fMixer->UpdateModelMapping();
  if (fBus->QueryOutputHost() != before && fRebuild == nullptr) fRebuild = new VXOMixerChannelDataModelRebuild(this, source);
  return noErr;
}

void VXOMixerChannelDataModel::ToggleSelectedEnables() {
  ControlRef c = Browser();
  fBus = QueryCurrentBus();
  if (c == nullptr || fMixer == nullptr || fBus == nullptr) return;
  VXOPlugInProcessingHost* const before = fBus->QueryOutputHost();
  VXOPlugInProcessingHost* host = before;
  bool mapped = false, unassigned = false, changed = false;
  const std::vector<DataBrowserItemID> selected = ItemsOf(c, kDataBrowserItemIsSelected);
  std::vector<VXOChannelRef> sources;
  for (DataBrowserItemID id : selected)
    if (const VXOChannelRef* s = SourceOf(id)) sources.push_back(*s);
  for (size_t k = 0; k < sources.size(); ++k) {
    const bool on = !fMixer->QueryIsInputChannelAssignedToBus(sources[k], fBus);
    Assign(sources[k], on, host, mapped, unassigned);
    UpdateItem(selected[k]);
    changed = true;
  }
  if (!changed) return;
  fMixer->UpdateModelMapping();
  if (fBus->QueryOutputHost() != before || mapped) {
    DoConfigureBrowser();
    UpdateAllItems();
  }
}

void VXOMixerChannelDataModel::ResetSelectedChannelNames() {
  ControlRef c = Browser();
  if (c == nullptr) return;
  std::vector<DataBrowserItemID> items = ItemsOf(c, kDataBrowserItemIsSelected);
  if (items.empty()) items = ItemsOf(c, kDataBrowserItemAnyState);
  for (DataBrowserItemID id : items) {
    const VXOChannelRef* source = SourceOf(id);
    if (source == nullptr || source->mType != VXOChannelRef::kBoxChannels || source->QueryRefWidth() != 1) continue;
    VXOChannelRef channel = *source;
    KDXString hardware("");
    channel.QueryHardwareName(hardware);
    channel.SetUserName(hardware);
    UpdateItem(id);
  }
}

void VXOMixerChannelDataModel::SetTypeVisibility(long visibility) {
  if (visibility == fTypeVisibility) return;
  fTypeVisibility = visibility;
  DoConfigureBrowser();
}
void VXOMixerChannelDataModel::SetFilterByName(bool byName) {
  fFilterByName = byName;
  DoConfigureBrowser();
}
void VXOMixerChannelDataModel::SetSearchString(KDXString& text) {
  fSearch = text.GetStorage() ? text.GetStorage() : "";
  DoConfigureBrowser();
}
void VXOMixerChannelDataModel::SetUIDFilter(unsigned long uid) {
  fUIDFilter = uid;
  DoConfigureBrowser();
}
void VXOMixerChannelDataModel::HideOfflineBoxes(long hide) {
  fHideOffline = hide != 0;
  DoConfigureBrowser();
}
void VXOMixerChannelDataModel::SetCurrentBus(VXOMixerBus* bus) {
  if (KDXNibDataBrowserControl* b = QueryDataBrowser()) b->EndEditSession();
  fBus = bus;
  if (bus != nullptr) bus->UpdateSourceCache();
  DoConfigureBrowser();
}

void VXOMixerChannelDataModel::ForgetRebuild(VXOMixerChannelDataModelRebuild* rebuild) {
  if (fRebuild == rebuild) fRebuild = nullptr;
}

VXOMixerChannelDataModelRebuild::VXOMixerChannelDataModelRebuild(VXOMixerChannelDataModel* model,
                                                                 const VXOChannelRef& source)
    : KDXCarbonEventTimer(0.0, 0.0), fModel(model), fSource(source) {}

void VXOMixerChannelDataModelRebuild::HandleTimerEvent() {
  VXOMixerChannelDataModel* model = fModel;
  model->ForgetRebuild(this);
  model->DoConfigureBrowser();
  model->UpdateAllItems();
  if (VXOMixerBus* bus = model->QueryCurrentBus()) {  // still the mixer's
    const long n = bus->QuerySourceNumberForRef(fSource);
    if (n >= 0 && model->QueryDataBrowser())
      RevealDataBrowserItem(model->QueryDataBrowser()->QueryControlRef(), DataBrowserItemID(n + 1), 0, false);
  }
  delete this;
}

// ---- controls and handlers

KDXMixerConfigSheetPopupControl::KDXMixerConfigSheetPopupControl(KDXMixerConfigSheet* sheet, OSType signature)
    : KDXNibPopupControl(sheet, signature, 0), fSheet(sheet) {}
void KDXMixerConfigSheetPopupControl::PostTrack() { fSheet->ControlHit(this); }

KDXChannelSearchControl::KDXChannelSearchControl(KDXMixerConfigSheet* sheet, OSType signature)
    : KDXNibSearchControl(sheet, signature, 0), fSheet(sheet) {}
void KDXChannelSearchControl::ValueUpdated() { fSheet->SearchStringChanged(); }
void KDXChannelSearchControl::CancelClicked() { fSheet->SearchStringChanged(); }

KDXDatabrowserTabFilter::KDXDatabrowserTabFilter(KDXNibDataBrowserControl* browser)
    : KDXEventTextInputFilterTextHandler(browser->QueryControlRef() ? GetControlEventTarget(browser->QueryControlRef())
                                                                    : nullptr),
      fBrowser(browser) {}

OSStatus KDXDatabrowserTabFilter::FilterText(ByteCount inLength, const char* inText, ByteCount& replyLength,
                                             char*& replyText) {
  if (inLength != 1 || inText == nullptr) return eventNotHandledErr;
  bool taken = false;
  switch (inText[0]) {
    case 9: taken = fBrowser->HandleTab(); break;
    case 13: taken = fBrowser->HandleReturn(); break;
    case ' ': taken = fBrowser->HandleSpace(); break;
    default: return eventNotHandledErr;
  }
  if (!taken) return eventNotHandledErr;
  // Swallowed: the reply is the empty text.
  replyLength = 0;
  replyText = static_cast<char*>(std::malloc(1));
  if (replyText) replyText[0] = 0;
  return noErr;
}

KDXMixerConfigSheetUndoHandler::KDXMixerConfigSheetUndoHandler(EventTargetRef target, ControlRef control)
    : KDXCommandEventHandler(target), fControl(control) {}

OSStatus KDXMixerConfigSheetUndoHandler::HandleCommand(HICommand& command) {
  if (command.commandID != 'undo' && command.commandID != 'redo') return eventNotHandledErr;
  if (fControl != nullptr && EnableDataBrowserEditCommand(fControl, command.commandID)) return eventNotHandledErr;
  KDXUndoManager* target = KDXUndoManager::QueryCurrentUndoTarget();
  if (target == nullptr) return eventNotHandledErr;
  if (command.commandID == 'undo')
    target->Undo();
  else
    target->Redo();
  return noErr;
}

OSStatus KDXMixerConfigSheetUndoHandler::UpdateStatus(HICommand& command) {
  if (command.commandID != 'undo' && command.commandID != 'redo') return eventNotHandledErr;
  if (fControl != nullptr && EnableDataBrowserEditCommand(fControl, command.commandID)) return eventNotHandledErr;
  KDXUndoManager* target = KDXUndoManager::QueryCurrentUndoTarget();
  if (target == nullptr) return eventNotHandledErr;
  const bool can = command.commandID == 'undo' ? target->CanUndo() : target->CanRedo();
  if (can)
    EnableMenuItem(command.menu.menuRef, command.menu.menuItemIndex);
  else
    DisableMenuItem(command.menu.menuRef, command.menu.menuItemIndex);
  return noErr;
}

void KDXMixerConfigSheetUndoNotifier::DidUndo() { fSheet->ModelChanged(); }
void KDXMixerConfigSheetUndoNotifier::DidRedo() { fSheet->ModelChanged(); }

KDXMixerConfigCommandHandler::KDXMixerConfigCommandHandler(KDXMixerConfigSheet* sheet)
    : KDXWindowCommandEventHandler(sheet), fSheet(sheet) {}

OSStatus KDXMixerConfigCommandHandler::HandleCommand(HICommand& command) {
  switch (command.commandID) {
    case 'ADDB': fSheet->AddBus(); return noErr;
    case 'DELS': fSheet->DeleteSelectedBusses(); return noErr;
    case 'MSUP': fSheet->QueryBusModel()->MoveSelectedItemsUp(); return noErr;
    case 'MSDN': fSheet->QueryBusModel()->MoveSelectedItemsDown(); return noErr;
    case 'RSET': fSheet->ResetSelectedChannelNames(); return noErr;
    case 'HIOL': fSheet->HandleHideOfflineBoxesClicked(); return noErr;
    case 'CNAM':
      fSheet->QueryChannelModel()->SetFilterByName(true);
      fSheet->ShowSearchScope(true);
      return noErr;
    case 'CTYP':
      fSheet->QueryChannelModel()->SetFilterByName(false);
      fSheet->ShowSearchScope(false);
      return noErr;
    case 'GRPS':
    case 'UNGP': return noErr;
    default: return KDXWindowCommandEventHandler::HandleCommand(command);
  }
}

// ---- the sheet

KDXMixerConfigSheet::KDXMixerConfigSheet(KDXMixerPaneWindow* window)
    : KDXSheet(window, kSheetsNib, "DefineMixer", false, kKDXInFront),
      fWindow(window),
      fMixer(window ? window->QueryMixerModel() : nullptr) {
  if (GetWindowRef() == nullptr || window == nullptr) {
    dprintf_level(0, "The sheet \"DefineMixer\" of \"%s\" could not be made\n", kSheetsNib);
    DismissSheet();
    return;
  }
  if (!window->IsVisible()) window->Show();
  window->SelectWindow();
  VXOSystemModel* model = window->QuerySystemModel();
  if (model) {
    model->DeferSystemModelAutoSave();
    fAutoSaveDeferred = true;
  }
  fUndo = QueryMixerUndoManager();
  if (fUndo) {
    fUndo->BeginUndoGroup();
    fGroupOpen = true;
  }

  fChannelBrowser = new KDXNibDataBrowserControl(this, 'CHNL', 0);
  fChannelModel = new VXOMixerChannelDataModel(fChannelBrowser, fMixer, model);
  fChannelBrowser->SetDataModel(fChannelModel);
  fChannelTabs = new KDXDatabrowserTabFilter(fChannelBrowser);
  fBusBrowser = new KDXNibDataBrowserControl(this, 'BUSB', 0);
  fBusModel = new VXOMixerBusDataModel(fBusBrowser, fMixer, fChannelModel);
  fBusBrowser->SetDataModel(fBusModel);
  fBusModel->DoConfigureBrowser();
  fBusTabs = new KDXDatabrowserTabFilter(fBusBrowser);
  fChannelModel->SetMixBusModel(fBusModel);

  fSearch = new KDXChannelSearchControl(this, 'SEAR');
  fResetNames = &fResetNamesControl.emplace(this, 'RSET', 0);
  fHideOffline = &fHideOfflineControl.emplace(this, 'HIOL', 0);
  fSelectOnlyWithDrag = &fSelectOnlyWithDragControl.emplace(this, 'ODRG', 0);
  fBoxPopup = new KDXMixerConfigSheetPopupControl(this, 'BOXP');
  fSelectOnlyWithDrag->SetValue(gSelectOnlyWithDrag != 0 ? 1 : 0);
  fHideOffline->SetValue(gLastHideOfflineBoxes != 0 ? 1 : 0);
  HandleHideOfflineBoxesClicked();

  if (KDXMenu* menu = fBoxPopup->QueryMenu()) {
    if (model)
      for (UInt32 n = 0; n < model->GetNumberOfUnits(); ++n) {
        KDXVXOBackingData* box = model->GetUnit(n);
        if (box == nullptr) continue;
        char name[256] = {0};
        box->QueryBoxName(name);
        const short item = short(n + kFixedBoxItems + 1);
        menu->AddItem(item, KDXString(name), false);
        menu->SetItemRefCon(item, box->QueryUniqueID());
      }
    fBoxPopup->RefreshControlLimits();
    if (gLastUIDFilterItem < menu->GetNumberOfItems()) {
      fBoxPopup->SetValue(gLastUIDFilterItem);
      fChannelModel->SetUIDFilter(gLastUIDFilterItem <= 0 ? 0 : menu->GetItemRefCon(short(gLastUIDFilterItem + 1)));
    }
  }

  fNamePresets = new KDXMixerConfigSheetPopupControl(this, 'NPUP');
  fNamePresets->SetCheckCurrentItem(false);
  fChannelType = new KDXMixerConfigSheetPopupControl(this, 'VIST');
  fChannelModel->SetTypeVisibility(gLastChannelTypeItem);
  fChannelType->SetValue(gLastChannelTypeItem);
  ShowSearchScope(fChannelModel->QueryFilterByName());

  fUndoHandlers[0] = new KDXMixerConfigSheetUndoHandler(
      fChannelBrowser->QueryControlRef() ? GetControlEventTarget(fChannelBrowser->QueryControlRef()) : nullptr,
      fChannelBrowser->QueryControlRef());
  fUndoHandlers[1] = new KDXMixerConfigSheetUndoHandler(
      fBusBrowser->QueryControlRef() ? GetControlEventTarget(fBusBrowser->QueryControlRef()) : nullptr,
      fBusBrowser->QueryControlRef());
  fUndoHandlers[2] = new KDXMixerConfigSheetUndoHandler(GetWindowEventTarget(GetWindowRef()), nullptr);
  if (fUndo) fUndoNotifier = new KDXMixerConfigSheetUndoNotifier(fUndo, this);
  fCommandHandler = new KDXMixerConfigCommandHandler(this);
  fBusBrowser->KeyboardFocus();
  ShowSheet(window);
}

KDXMixerConfigSheet::~KDXMixerConfigSheet() {
  // A sheet that ends without OK or Cancel (the program quits) closes its
  // group and lets the automatic save go on.
  if (fGroupOpen && fUndo) fUndo->EndUndoGroup();
  fGroupOpen = false;
  if (fAutoSaveDeferred && fWindow && fWindow->QuerySystemModel()) fWindow->QuerySystemModel()->ReleaseSystemModelAutoSave();
  fAutoSaveDeferred = false;
  delete fCommandHandler;
  delete fUndoNotifier;
  for (auto*& h : fUndoHandlers) delete h;
  delete fChannelTabs;
  delete fBusTabs;
  delete fBusModel;
  delete fChannelModel;
  delete fBusBrowser;
  delete fChannelBrowser;
  delete fSearch;
  delete fNamePresets;
  delete fChannelType;
  delete fBoxPopup;
}

void KDXMixerConfigSheet::HandleOK() {
  if (IsDismissed()) return;
  fBusBrowser->EndEditSession();
  fChannelBrowser->EndEditSession();
  Hide();
  fWindow->SyncWithModel(0, false);
  if (fGroupOpen && fUndo) fUndo->EndUndoGroup();  // every edit of the sheet: one step
  fGroupOpen = false;
  gSelectOnlyWithDrag = fSelectOnlyWithDrag->GetValue() != 0 ? 1 : 0;
  UpdatePreference('ODRG', gSelectOnlyWithDrag, 0);
  FinishSheet();
}

void KDXMixerConfigSheet::HandleCancel() {
  if (IsDismissed()) return;
  fBusBrowser->EndEditSession();
  fChannelBrowser->EndEditSession();
  if (fGroupOpen && fUndo) {
    const bool any = fUndo->QueryHasPendingGroup();
    fUndo->EndUndoGroup();
    fGroupOpen = false;
    // The window's undo notifier rebuilds the window after the undo.
    if (any) fUndo->Undo();
  }
  FinishSheet();
}

int KDXMixerConfigSheet::HandleKeyDown(long message, short modifiers) {
  const char c = char(message & 0xFF);
  if (!IsDismissed() && (c == 9 || c == 13 || c == ' ')) {
    ControlRef focus = nullptr;
    GetKeyboardFocus(GetWindowRef(), &focus);
    for (KDXDatabrowserTabFilter* filter : {fChannelTabs, fBusTabs}) {
      if (filter == nullptr || focus == nullptr || filter->QueryBrowser()->QueryControlRef() != focus) continue;
      ByteCount length = 0;
      char* reply = nullptr;
      const OSStatus taken = filter->FilterText(1, &c, length, reply);
      std::free(reply);
      if (taken == noErr) return 1;
    }
  }
  return KDXSheet::HandleKeyDown(message, modifiers);
}

void KDXMixerConfigSheet::FinishSheet() {
  if (fAutoSaveDeferred && fWindow->QuerySystemModel()) fWindow->QuerySystemModel()->ReleaseSystemModelAutoSave();
  fAutoSaveDeferred = false;
  DismissSheet();
}

void KDXMixerConfigSheet::ModelChanged() {
  if (IsDismissed()) return;
  fBusModel->DoConfigureBrowser();
  fChannelModel->DoConfigureBrowser();
}

void KDXMixerConfigSheet::SearchStringChanged() {
  KDXString text("");
  fSearch->GetText(text);
  fChannelModel->SetSearchString(text);
}

void KDXMixerConfigSheet::AddBus() {
  if (fMixer == nullptr) return;
  fMixer->NewBus(KDXString(""), kVXOPathStereo, 0, -1);
  fBusModel->DoConfigureBrowser();
  const DataBrowserItemID last = DataBrowserItemID(fMixer->QueryNumberOfBusses());
  fBusModel->SelectItem(last);
  fBusBrowser->KeyboardFocus();
}

void KDXMixerConfigSheet::DeleteSelectedBusses() {
  if (fUndo) fUndo->BeginUndoGroup();
  fBusModel->DeleteSelectedItems();
  if (fUndo) fUndo->EndUndoGroup();
}

void KDXMixerConfigSheet::ResetSelectedChannelNames() {
  if (fUndo) fUndo->BeginUndoGroup();
  fChannelModel->ResetSelectedChannelNames();
  if (fUndo) fUndo->EndUndoGroup();
}

void KDXMixerConfigSheet::HandleHideOfflineBoxesClicked() {
  gLastHideOfflineBoxes = fHideOffline->GetValue() != 0 ? 1 : 0;
  fChannelModel->HideOfflineBoxes(gLastHideOfflineBoxes);
}

void KDXMixerConfigSheet::ShowSearchScope(bool byName) {
  KDXNibControl names(this, 'RNAM', 0), hardware(this, 'RTYP', 0);
  names.SetValue(byName ? 1 : 0);
  hardware.SetValue(byName ? 0 : 1);
}

void KDXMixerConfigSheet::ControlHit(KDXNibControl* control) {
  if (control == fNamePresets) {
    KDXString text("");
    fNamePresets->GetCurrentItem(text);
    fSearch->SetText(text);
    fNamePresets->SetValue(-1);
    SearchStringChanged();
  } else if (control == fChannelType) {
    const long index = std::max(0L, fChannelType->GetValue());
    fChannelModel->SetTypeVisibility(index);
    gLastChannelTypeItem = SInt32(index);
  } else if (control == fBoxPopup) {
    const long index = fBoxPopup->GetValue();
    KDXMenu* menu = fBoxPopup->QueryMenu();
    if (index <= 0 || menu == nullptr)
      fChannelModel->SetUIDFilter(0);
    else
      fChannelModel->SetUIDFilter(menu->GetItemRefCon(short(index + 1)));
    gLastUIDFilterItem = SInt32(std::max(0L, index));
  }
}
