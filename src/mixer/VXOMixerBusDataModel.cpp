// The configure-mixer sheet's list of busses: names, formats and modes,
// and moving and deleting busses.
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

// Moving a bus is not undoable in the model; the sheet records the way
// back so that Cancel and Undo restore the order too.
class MoveBusCommand : public KDXCommand {
 public:
  MoveBusCommand(VXOAbstractMixer* mixer, long from, long to) : fMixer(mixer), fFrom(from), fTo(to) {}
  // Performs the move and records its opposite, so undo and redo keep producing each other. A
  // command from 1 to 2 moves the bus back down and leaves one from 2 to 1 behind.
  void Perform(KDXUndoManager* manager) override {
    fMixer->MoveBusTo(fFrom, fTo);
    manager->AddUndoCommand(new MoveBusCommand(fMixer, fTo, fFrom));
  }

 private:
  // Not owned: the command never deletes the mixer, which must still exist whenever the command is
  // performed.
  VXOAbstractMixer* fMixer;
  long fFrom, fTo;
};

// Exchanges the selected state of two rows. Item numbers are positions, so a bus that moves leaves
// its highlight behind; this carries it along. Both states are read before either is changed, and
// two equal states need no work.
void SwapItemSelections(ControlRef browser, DataBrowserItemID a, DataBrowserItemID b) {
  const bool sa = IsDataBrowserItemSelected(browser, a), sb = IsDataBrowserItemSelected(browser, b);
  if (sa == sb) return;
  SetDataBrowserSelectedItems(browser, 1, &a, sb ? kDataBrowserItemsAdd : kDataBrowserItemsRemove);
  SetDataBrowserSelectedItems(browser, 1, &b, sa ? kDataBrowserItemsAdd : kDataBrowserItemsRemove);
}

}  // namespace

using namespace mixerconfig;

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

// The control is told to forget this model before the menus go, because the Format and Mode cells
// hand it references to them.
VXOMixerBusDataModel::~VXOMixerBusDataModel() {
  if (KDXNibDataBrowserControl* b = QueryDataBrowser()) b->ForgetDataModel();
  delete fTypeMenu;
  delete fModeMenu;
}

ControlRef VXOMixerBusDataModel::Browser() const {
  return QueryDataBrowser() ? QueryDataBrowser()->QueryControlRef() : nullptr;
}

// Items are bus positions counted from 1, so item 3 is bus 2 of the mixer. Item 0, the browser's
// "no item", gives null, as does a missing mixer.
VXOMixerBus* VXOMixerBusDataModel::BusOf(DataBrowserItemID item) const {
  return fMixer && item >= 1 ? fMixer->QueryNthBus(long(item) - 1) : nullptr;
}

// Brings the rows in line with the mixer. Rows carry only positions, so with an equal count the
// items 1 to count are already right and just their contents are read again; this also keeps the
// selection. A different count rebuilds the list: three busses give items 1, 2 and 3.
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

OSStatus VXOMixerBusDataModel::HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                                         DataBrowserItemDataRef data, Boolean setValue) {
  if (fMixer == nullptr) return errDataBrowserPropertyNotSupported;
  return DispatchItemData(*this, item, property, data, setValue);
}

Boolean VXOMixerBusDataModel::HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                                           DataBrowserPropertyID) {
  // Whichever column is asked about, the rows keep the mixer's own bus order, which moving up and
  // down relies on.
  return one < two;
}

void VXOMixerBusDataModel::HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item,
                                                                     DataBrowserItemNotification message,
                                                                     DataBrowserItemDataRef) {
  if (message == kDataBrowserItemDoubleClicked) {
    if (ControlRef c = Browser()) SetDataBrowserEditItem(c, item, 'NAME');
  } else if (message == kDataBrowserSelectionSetChanged) {
    // The channel list follows the first selected bus; with nothing selected it gets null and
    // empties.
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
      // Menu items count from 1 and bus types from 0, so type 2 picks the third item. The setter
      // takes the 1 off again, and the mode below works the same way.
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
      // Stays 0 if the browser delivers no value, and 0 is then ignored instead of becoming type
      // -1.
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

// The first item that ItemsOf returns stands for the whole selection; null when nothing is
// selected.
VXOMixerBus* VXOMixerBusDataModel::QueryAnchorBus() const {
  const std::vector<DataBrowserItemID> selected = ItemsOf(Browser(), kDataBrowserItemIsSelected);
  return selected.empty() ? nullptr : BusOf(selected.front());
}

// Moves each selected bus one place up, from the top down. With A B C D and C, D selected, C
// passes B, then D passes B, giving A C D B with both still selected. Working from the bottom
// would first swap C and D with each other. The first bus has no place above it, so the loop
// starts at 1.
void VXOMixerBusDataModel::MoveSelectedItemsUp() {
  ControlRef c = Browser();
  if (c == nullptr || fMixer == nullptr) return;
  KDXUndoManager* undo = QueryMixerUndoManager();
  bool moved = false;
  const long count = fMixer->QueryNumberOfBusses();
  for (long i = 1; i < count; ++i) {
    if (!IsDataBrowserItemSelected(c, DataBrowserItemID(i + 1))) continue;
    fMixer->MoveBusTo(i, i - 1);
    // Each single step records its own way back, from the new place to the old one. Without an
    // undo manager the bus still moves, but nothing is recorded.
    if (undo) undo->AddUndoCommand(new MoveBusCommand(fMixer, i - 1, i));
    SwapItemSelections(c, DataBrowserItemID(i + 1), DataBrowserItemID(i));
    moved = true;
  }
  if (moved) UpdateAllItems();
}

// The mirror of moving up, so it runs from the bottom. With A B C D and A, B selected, B passes C,
// then A passes C, giving C A B D. Running from the top would meet the same bus again after each
// step, since its selection moves with it, and carry it to the end.
void VXOMixerBusDataModel::MoveSelectedItemsDown() {
  ControlRef c = Browser();
  if (c == nullptr || fMixer == nullptr) return;
  KDXUndoManager* undo = QueryMixerUndoManager();
  bool moved = false;
  const long count = fMixer->QueryNumberOfBusses();
  // Starts at the last bus but one, as the last has no place below it; with fewer than two busses
  // the loop doesn't run.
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
  // Backwards, so that a removal shifts only busses already dealt with, and the rows still to be
  // tested keep matching their busses.
  for (long i = fMixer->QueryNumberOfBusses() - 1; i >= 0; --i) {
    if (!IsDataBrowserItemSelected(c, DataBrowserItemID(i + 1))) continue;
    // The channel list must not show a bus that is about to go.
    if (fChannels && fChannels->QueryCurrentBus() == fMixer->QueryNthBus(i)) fChannels->SetCurrentBus(nullptr);
    fMixer->RemoveBus(fMixer->QueryNthBus(i));
    // Rows are positions, so it is the last row that goes, whichever bus was removed. Removing bus
    // 1 of four leaves three, and item 4 is dropped; items 1 to 3 stay and are read again below.
    const DataBrowserItemID last = DataBrowserItemID(fMixer->QueryNumberOfBusses() + 1);
    RemoveDataBrowserItems(c, kDataBrowserNoItem, 1, &last, 0);
  }
  UpdateAllItems();
  Draw1Control(c);
  // A row that stayed selected may now stand for the bus that followed the deleted one, so the
  // channel list is set from the selection as it is now.
  if (fChannels) fChannels->SetCurrentBus(QueryAnchorBus());
}
