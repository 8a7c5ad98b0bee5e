// The configure-mixer sheet's list of a bus's channels: the sources
// shown, filtered and searched, their enables and names.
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
#include "mixer/KDXMixerConfigSheetBrowsers.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Memory.h"

namespace {

// The last 0 names no single column, so the whole row is read again.
void UpdateOneItem(ControlRef browser, DataBrowserItemID item) {
  if (browser != nullptr) UpdateDataBrowserItems(browser, kDataBrowserNoItem, 1, &item, 0, 0);
}

// Null counts as empty text, and an empty needle is found in everything. Bytes are lowered one at
// a time, so "KICK in" contains "ck I".
bool ContainsIgnoringCase(const char* haystack, const char* needle) {
  std::string h(haystack ? haystack : ""), n(needle ? needle : "");
  auto lower = [](std::string& s) {
    // The cast matters: tolower is undefined for a negative char other than EOF, which a byte
    // above 127 can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  };
  lower(h);
  lower(n);
  return h.find(n) != std::string::npos;
}

}  // namespace

using namespace mixerconfig;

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
  // A pending rebuild timer holds a pointer to this model and would use it when it fires, so it
  // goes first.
  delete fRebuild;
  if (KDXNibDataBrowserControl* b = QueryDataBrowser()) b->ForgetDataModel();
}

ControlRef VXOMixerChannelDataModel::Browser() const {
  return QueryDataBrowser() ? QueryDataBrowser()->QueryControlRef() : nullptr;
}

// Items are positions counted from 1 in the bus's full list of sources, not in the filtered rows:
// item 6 is source 5 even if only two rows show. The pointer belongs to the bus's source cache, so
// callers that change assignments copy the ref first.
const VXOChannelRef* VXOMixerChannelDataModel::SourceOf(DataBrowserItemID item) const {
  VXOMixerBus* bus = QueryCurrentBus();
  return bus != nullptr && item >= 1 ? bus->QueryNthAvailableSource(long(item) - 1) : nullptr;
}

// Gives the listed bus only while the mixer still knows it, otherwise null. Methods that go on to
// use fBus directly first store this result in it or reach it through SourceOf.
VXOMixerBus* VXOMixerChannelDataModel::QueryCurrentBus() const {
  // An undo may have taken the bus away while it was listed.
  return fBus != nullptr && fMixer != nullptr && fMixer->IsValidObject(fBus) ? fBus : nullptr;
}

void VXOMixerChannelDataModel::UpdateItem(DataBrowserItemID item) { UpdateOneItem(Browser(), item); }

// Rebuilds the rows from the bus's sources and the current filters. The rows are cleared before
// the checks, so without a valid bus the list ends up empty. The source cache is refreshed before
// counting, because the positions taken here become the item numbers that SourceOf later resolves.
void VXOMixerChannelDataModel::DoConfigureBrowser() {
  ControlRef c = Browser();
  if (c == nullptr) return;
  ClearAllItems();
  // Replaces a pointer to a bus that has gone with null.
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
    // A filter of 0 lets every box through. Sources that are not box channels pass this test and
    // the next two whatever the settings.
    if (boxSource && fUIDFilter != 0 && source->mBoxUID != fUIDFilter) continue;
    if (boxSource && fHideOffline) {
      KDXVXOBackingData* box = source->QueryBox();
      if (box == nullptr || !box->QueryIsOnline()) continue;
    }
    // A wide box source is listed only where its index is a multiple of its width: pairs show at
    // 0, 2 and 4, while those at 1 and 3, which would overlap them, are left out.
    if (boxSource && width > 1 && source->mIndex % width != 0) continue;
    if (fSearch.GetLength() > 0) {
      KDXString name;
      if (fFilterByName)
        source->QueryUserName(name, -1);
      else
        source->QueryHardwareName(name);
      if (!ContainsIgnoringCase(name.GetStorage(), fSearch.GetStorage())) continue;
    }
    // 1 shows only single channels and 2 only wider sources; other values show both.
    if (fTypeVisibility == 1 && width != 1) continue;
    if (fTypeVisibility == 2 && width == 1) continue;
    // Numbered by place in the full list, which leaves gaps: if sources 2 and 5 pass, the items
    // are 3 and 6.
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
  // Sorts by source position whatever the column, so rows keep the order of the bus's source list.
  return one < two;
}

void VXOMixerChannelDataModel::HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item,
                                                                         DataBrowserItemNotification message,
                                                                         DataBrowserItemDataRef) {
  if (message == kDataBrowserItemDoubleClicked)
    if (ControlRef c = Browser()) SetDataBrowserEditItem(c, item, 'NAME');
}

// Answers true even when nothing was selected and nothing changed.
bool VXOMixerChannelDataModel::HandleSpace() {
  ToggleSelectedEnables();
  return true;
}

OSStatus VXOMixerChannelDataModel::HandleIsActive(DataBrowserItemID, DataBrowserItemDataRef data) {
  return SetDataBrowserItemDataBooleanValue(data, true);
}
// The checkbox can be changed on every row, the name only for a source one channel wide; the names
// of wider sources are shown but can't be typed over. The other columns are read-only.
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
      // A source is found only if the mixer exists and fBus is still one of its busses, so both
      // are used without another check.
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
      // If the button can't be read, the request counts as off.
      ThemeButtonValue value = kThemeButtonOff;
      GetDataBrowserItemDataButtonValue(data, &value);
      return SetEnable(item, value == kThemeButtonOn);
    }
    case 'NAME': {
      KDXString name;
      if (!TextOf(data, name)) return noErr;  // no text: the name stays
      // SourceOf gives a const ref, so the name is set through a copy.
      VXOChannelRef renamed = *source;
      renamed.SetUserName(name);
      UpdateItem(item);
      if (fBusses) fBusses->UpdateAllItems();
      return noErr;
    }
    default: return errDataBrowserPropertyNotSupported;
  }
}

// Gives the source a strip on the current bus or removes the one it has. The last three arguments
// run through a whole batch: host is the output host known so far, mapped tells that the mapping
// was updated here, unassigned that a strip was removed. Callers check the present state first,
// since switching on adds a strip without looking for an existing one.
void VXOMixerChannelDataModel::Assign(const VXOChannelRef& source, bool on, VXOPlugInProcessingHost*& host,
                                      bool& mapped, bool& unassigned) {
  if (on) {
    fMixer->NewHardwareStrip(source, fBus);
    // The bus had no output host, so the mapping is updated at once and the host asked for again.
    // Once there is one, later sources in the batch skip this.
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

// Switches the clicked source, or several at once, to the given state. With Option held the
// targets are all listed rows; a click on a selected row takes the whole selection; otherwise only
// that row changes. A source already in the wanted state is passed over. Rows hidden by the
// filters are not touched.
OSStatus VXOMixerChannelDataModel::SetEnable(DataBrowserItemID item, bool on) {
  const VXOChannelRef* clicked = SourceOf(item);
  ControlRef c = Browser();
  if (clicked == nullptr || fMixer == nullptr || c == nullptr) return errDataBrowserPropertyNotSupported;
  // Can't become null here: SourceOf has just found a source, which takes a valid bus.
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
    // Copied before the first change, because assigning may rebuild the cache that the pointers
    // lead into.
    std::vector<VXOChannelRef> sources;
    for (DataBrowserItemID id : targets)
      if (const VXOChannelRef* s = SourceOf(id)) sources.push_back(*s);
    for (size_t k = 0; k < sources.size(); ++k) {
      if (fMixer->QueryIsInputChannelAssignedToBus(sources[k], fBus) == on) continue;
      Assign(sources[k], on, host, mapped, unassigned);
      UpdateItem(targets[k]);
    }
    // Nothing changed, or strips were only added to a bus that already had an output host; neither
    // needs the steps below. The single click further down follows the same rule.
    if (!unassigned && !mapped) return noErr;
  } else {
    if (fMixer->QueryIsInputChannelAssignedToBus(source, fBus) == on) return noErr;
    Assign(source, on, host, mapped, unassigned);
    UpdateItem(item);
    if (on && before != nullptr) return noErr;
  }
  fMixer->UpdateModelMapping();
  // A new output host calls for a fresh list, but a rebuild clears all rows while the browser may
  // still be inside its callback for the clicked cell. So a timer does it after this call has
  // returned. One pending rebuild is enough, and it reveals the source of the click that started
  // it.
  if (fBus->QueryOutputHost() != before && fRebuild == nullptr) fRebuild = new VXOMixerChannelDataModelRebuild(this, source);
  return noErr;
}

// Flips each selected source on its own: of one that is on and one that is off, the first goes off
// and the second on. Unlike SetEnable it updates the mapping after any change and rebuilds the
// list directly, without the timer.
void VXOMixerChannelDataModel::ToggleSelectedEnables() {
  ControlRef c = Browser();
  fBus = QueryCurrentBus();
  if (c == nullptr || fMixer == nullptr || fBus == nullptr) return;
  VXOPlugInProcessingHost* const before = fBus->QueryOutputHost();
  VXOPlugInProcessingHost* host = before;
  bool mapped = false, unassigned = false, changed = false;
  const std::vector<DataBrowserItemID> selected = ItemsOf(c, kDataBrowserItemIsSelected);
  // All refs are copied up front, as the source cache may change with the first assignment.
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

// Gives channels their hardware name as user name again. With nothing selected it takes all listed
// rows, but not those the filters hide. Sources that are not box channels or are wider than one
// channel are skipped.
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
  // Missing text becomes an empty search, which turns the search off.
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
// Lists another bus, or none for null, which empties the list.
void VXOMixerChannelDataModel::SetCurrentBus(VXOMixerBus* bus) {
  // Ended while fBus is still the old bus: text delivered later would be looked up by item number
  // among the new bus's sources and could rename the wrong channel.
  if (KDXNibDataBrowserControl* b = QueryDataBrowser()) b->EndEditSession();
  fBus = bus;
  if (bus != nullptr) bus->UpdateSourceCache();
  DoConfigureBrowser();
}

// Clears the pointer only if it is this rebuild, so a newer one stays registered.
void VXOMixerChannelDataModel::ForgetRebuild(VXOMixerChannelDataModelRebuild* rebuild) {
  if (fRebuild == rebuild) fRebuild = nullptr;
}

// Keeps its own copy of the source, because the rebuild renews the cache it came from.
VXOMixerChannelDataModelRebuild::VXOMixerChannelDataModelRebuild(VXOMixerChannelDataModel* model,
                                                                 const VXOChannelRef& source)
    : KDXCarbonEventTimer(0.0, 0.0), fModel(model), fSource(source) {}

// Runs the postponed rebuild, scrolls to the source that was clicked and deletes itself.
void VXOMixerChannelDataModelRebuild::HandleTimerEvent() {
  VXOMixerChannelDataModel* model = fModel;
  // Comes first, so that the model no longer holds a timer about to delete itself and can start a
  // new one.
  model->ForgetRebuild(this);
  model->DoConfigureBrowser();
  model->UpdateAllItems();
  if (VXOMixerBus* bus = model->QueryCurrentBus()) {  // still the mixer's
    // The source may have a new position after the rebuild, so it is looked up again: position 7
    // is item 8. A negative answer means it is no longer there, and the list stays at the top.
    const long n = bus->QuerySourceNumberForRef(fSource);
    if (n >= 0 && model->QueryDataBrowser())
      RevealDataBrowserItem(model->QueryDataBrowser()->QueryControlRef(), DataBrowserItemID(n + 1), 0, false);
  }
  // Must stay last, as no member may be used after it.
  delete this;
}
