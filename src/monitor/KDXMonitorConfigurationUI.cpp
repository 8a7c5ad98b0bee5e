/*
 * Runs the sheet in which the monitor controller's source and monitor paths are edited. The sheet
 * copies the live controller, and both lists read and change that copy; accepting assigns it back
 * as a whole, while dismissing leaves the live controller's paths as they were. One data model
 * class serves both lists, with a mode flag that chooses between the input and the output calls.
 * Rows stand for positions and not for particular paths, so a move or deletion has to carry
 * selection and open state along and then refresh the cells. New paths come from two modal dialogs
 * that run inside their own constructors.
 */
#include "monitor/KDXMonitorConfigurationUI.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "model/KDXPortPathTuple.h"
#include "model/KDXVXOBackingData.h"
#include "model/KDXVXOBackingDataState.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"
#include "monitor/KDXMonitorControllerUI.h"
#include "monitor/VXOMonitorController.h"
#include "monitor/VXOMonitorWindowSupport.h"
#include "platform/carbon/Dialogs.h"
#include "platform/cf/CFString.h"

namespace {

// Item ids hold both path and channel. A path row is path + 1, and a channel row is that number
// times 65536 plus channel + 1. Path 2 is row 3, and its channel 1 is 3 * 65536 + 2 = 196610;
// dividing gives back 3 and the remainder 2. Path rows must therefore stay below 65536.
constexpr DataBrowserItemID kChannelRowBase = 65536;

bool IsChannelRow(DataBrowserItemID item) { return item >= kChannelRowBase; }
// Works for both kinds of row. Item 0 gives -1, which HandleDataBrowserItemData turns away.
long PathOf(DataBrowserItemID item) { return long(IsChannelRow(item) ? item / kChannelRowBase : item) - 1; }
// Has a meaning for channel rows only; on a path row the remainder is the path's own number, so
// test IsChannelRow first.
long ChannelOf(DataBrowserItemID item) { return long(item % kChannelRowBase) - 1; }
// Starts at 1 because 0 is kDataBrowserNoItem, the id that stands for the list's root.
DataBrowserItemID PathRow(long path) { return DataBrowserItemID(path + 1); }

// The text must be valid UTF-8: if no string can be made from it, the cell is reported as
// unsupported.
OSStatus SetText(DataBrowserItemDataRef itemData, const char* text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  if (s == nullptr) return errDataBrowserPropertyNotSupported;
  const OSStatus err = SetDataBrowserItemDataText(itemData, s);
  CFRelease(s);
  return err;
}

// Tries the string's own CFString, then its Mac Roman form, then shows an empty cell. Both
// conversions must hand over a reference of their own, since it is released below.
OSStatus SetName(DataBrowserItemDataRef itemData, const KDXString& text) {
  CFStringRef s = static_cast<CFStringRef>(text);
  if (s == nullptr) s = text.GetMacRomanCFStringRef();
  if (s == nullptr) return SetText(itemData, "");
  const OSStatus err = SetDataBrowserItemDataText(itemData, s);
  CFRelease(s);
  return err;
}

// A failed read and an empty cell both come back as an empty string, so callers can't tell them
// apart.
std::string TextOf(DataBrowserItemDataRef itemData) {
  CFStringRef s = nullptr;
  if (GetDataBrowserItemDataText(itemData, &s) != noErr || s == nullptr) return std::string();
  std::string text = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return text;
}

// The current setting is both the starting value and the default, so a preference that was never
// stored leaves the setting as it is.
SInt32 PreferenceOr(UInt32 subKey, SInt32 current) {
  SInt32 value = current;
  QueryPreferenceDefault('MONC', value, current, subKey);
  return value;
}

}  // namespace

// Toggling both rows swaps their states only when exactly one is selected: with a selected and b
// not, a is cleared and b set. With equal states a swap changes nothing, whereas the toggle would
// flip both, hence the early return.
void SwapItemSelections(KDXNibDataBrowserControl* browser, DataBrowserItemID a, DataBrowserItemID b) {
  ControlRef c = browser != nullptr ? browser->QueryControlRef() : nullptr;
  if (c == nullptr) return;
  const bool aWas = IsDataBrowserItemSelected(c, a), bWas = IsDataBrowserItemSelected(c, b);
  if (aWas == bWas) return;
  const DataBrowserItemID both[2] = {a, b};
  SetDataBrowserSelectedItems(c, 2, both, kDataBrowserItemsToggle);
}

// ---- the data model

VXOMonitorControllerDataModel::VXOMonitorControllerDataModel(KDXNibDataBrowserControl* browser,
                                                             VXOMonitorController* controller, bool sourceMode)
    : KDXDataBrowserDataModel(browser), fController(controller), fSourceMode(sourceMode) {
  fOutputTypeMenu = new KDXMenu("MonitorConfig", "OutputTypes");
}

// Both menus belong to the model, including the channel menu it was handed through SetChannelMenu.
VXOMonitorControllerDataModel::~VXOMonitorControllerDataModel() {
  delete fChannelMenu;
  delete fOutputTypeMenu;
}

// Takes over the menu and deletes the one held before, so the caller must not delete it, nor pass
// in the menu already held.
void VXOMonitorControllerDataModel::SetChannelMenu(KDXMenu* menu) {
  delete fChannelMenu;
  fChannelMenu = menu;
}

long VXOMonitorControllerDataModel::QueryPathCount() const {
  return fSourceMode ? fController->QueryNumberOfInputPaths() : fController->QueryNumberOfOutputPaths();
}

// Rebuilds the list from nothing with one closed row for each path. Channel rows are not added
// here but when their path's row is opened. Needed after a path is added; moves and deletions
// adjust the rows themselves.
void VXOMonitorControllerDataModel::DoConfigureBrowser() {
  fFirstConfigure = false;
  ControlRef c = QueryDataBrowser() != nullptr ? QueryDataBrowser()->QueryControlRef() : nullptr;
  if (c == nullptr) return;
  ClearAllItems();
  std::vector<DataBrowserItemID> rows;
  for (long i = 0; i < QueryPathCount(); ++i) rows.push_back(PathRow(i));
  if (!rows.empty()) AddDataBrowserItems(c, kDataBrowserNoItem, rows.size(), rows.data(), 0);
  SetDataBrowserListViewDisclosureColumn(c, 'NAME', false);
}

// Orders by id whatever the column, which keeps paths in controller order and the channels under a
// path in channel order.
Boolean VXOMonitorControllerDataModel::HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                                                    DataBrowserPropertyID) {
  return one < two;
}

// Fills a path row with its channels when it is opened, and starts editing in place on a double
// click: the name on a path row, the offset on a channel row.
void VXOMonitorControllerDataModel::HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item,
                                                                             DataBrowserItemNotification message,
                                                                             DataBrowserItemDataRef) {
  ControlRef c = QueryDataBrowser() != nullptr ? QueryDataBrowser()->QueryControlRef() : nullptr;
  if (c == nullptr) return;
  if (message == kDataBrowserContainerOpened && !IsChannelRow(item)) {
    const long path = PathOf(item);
    long channels = 0;
    if (fSourceMode) {
      if (VXOInputPath* p = fController->QueryNthInputPathObject(path)) channels = p->QueryChannelsInBus();
    } else if (VXOMonitorPath* p = fController->QueryNthMonitorPathObject(path)) {
      channels = p->QueryChannelsInBus();
    }
    std::vector<DataBrowserItemID> rows;
    // Opening row 3 on a path with two channels adds 196609 and 196610. A path that can't be found
    // counts as having no channels.
    for (long k = 0; k < channels; ++k) rows.push_back(item * kChannelRowBase + DataBrowserItemID(k + 1));
    if (!rows.empty()) AddDataBrowserItems(c, item, rows.size(), rows.data(), 'NAME');
  } else if (message == kDataBrowserItemDoubleClicked) {
    SetDataBrowserEditItem(c, item, IsChannelRow(item) ? 'OFFS' : 'NAME');
  }
}

// The browser asks here for cell contents, for new values the user entered and for the traits of a
// row. A channel of -1 stands for the path row itself from here on.
OSStatus VXOMonitorControllerDataModel::HandleDataBrowserItemData(DataBrowserItemID item,
                                                                  DataBrowserPropertyID property,
                                                                  DataBrowserItemDataRef itemData, Boolean setValue) {
  const long path = PathOf(item), channel = IsChannelRow(item) ? ChannelOf(item) : -1;
  // GetValue and SetValue use the path object without testing it for null, so a row beyond the
  // current number of paths has to be refused here.
  if (path < 0 || path >= QueryPathCount()) return errDataBrowserPropertyNotSupported;
  switch (property) {
    case kDataBrowserItemIsActiveProperty:
      return SetDataBrowserItemDataBooleanValue(itemData, true);
    case kDataBrowserItemIsEditableProperty: {
      // The property argument is the question "is it editable"; the column it is asked about comes
      // from itemData.
      const DataBrowserPropertyID column = GetDataBrowserItemDataProperty(itemData);
      return SetDataBrowserItemDataBooleanValue(itemData, column == 'NAME' || column == 'OFFS');
    }
    case kDataBrowserItemIsSelectableProperty:
      // Source channels can't be selected, while the monitor list allows its channel rows as well.
      return SetDataBrowserItemDataBooleanValue(itemData, !fSourceMode || channel < 0);
    case kDataBrowserItemIsContainerProperty: {
      // Only path rows open, and among the sources only those without a source bus.
      bool container = channel < 0;
      if (container && fSourceMode) container = fController->QueryNthInputPathObject(path)->QuerySourceBus() == nullptr;
      return SetDataBrowserItemDataBooleanValue(itemData, container);
    }
    default:
      break;
  }
  return setValue ? SetValue(path, channel, property, itemData) : GetValue(path, channel, property, itemData);
}

// Exactly one of source and monitor is set, according to the mode, so a test for a null monitor
// also means "not in the source list".
OSStatus VXOMonitorControllerDataModel::GetValue(long path, long channel, DataBrowserPropertyID property,
                                                 DataBrowserItemDataRef itemData) {
  VXOInputPath* source = fSourceMode ? fController->QueryNthInputPathObject(path) : nullptr;
  VXOMonitorPath* monitor = fSourceMode ? nullptr : fController->QueryNthMonitorPathObject(path);
  const long format = source != nullptr ? source->QueryBusWidth() : monitor->QueryBusWidth();
  const long channels = source != nullptr ? source->QueryChannelsInBus() : monitor->QueryChannelsInBus();
  // Refuses a channel row that lies beyond the path's present channel count.
  if (channel >= channels) return errDataBrowserPropertyNotSupported;
  switch (property) {
    case 'NAME':
      if (channel >= 0) return SetText(itemData, "");
      return SetName(itemData, source != nullptr ? source->QueryName() : monitor->QueryName());
    case 'WIDT': {
      if (format < 0 || format >= kVXONumBusTypes) return errDataBrowserPropertyNotSupported;
      if (channel < 0) return SetText(itemData, kBusWidthNames[format]);
      // The map is one flat table with kVXOMaxBusChannels entries for each format, so channel 1 of
      // format 2 is at 2 * kVXOMaxBusChannels + 1. The check on format above guards this lookup as
      // well as the name table. A negative entry has no name to show.
      const SInt32 type = kBusMap[format * kVXOMaxBusChannels + channel];
      return type >= 0 ? SetText(itemData, kBusSubPathName[type]) : errDataBrowserPropertyNotSupported;
    }
    case 'CHAN': {
      if (channel < 0 || fChannelMenu == nullptr) return errDataBrowserPropertyNotSupported;
      const SInt32 map =
          source != nullptr ? source->QuerySourcePathMapForIndex(channel) : monitor->QueryMonitorPathMapForIndex(channel);
      SetDataBrowserItemDataMenuRef(itemData, fChannelMenu->QueryMenuRef());
      // Maps count from 0 and menu items from 1, so map 4 shows item 5. A negative map shows item
      // 1.
      return SetDataBrowserItemDataValue(itemData, map < 0 ? 1 : map + 1);
    }
    case 'OFFS': {
      if (channel < 0 || monitor == nullptr) return errDataBrowserPropertyNotSupported;
      char text[64];
      // The %g form drops trailing zeros: an offset of 0 reads "0" and one of -1.5 reads "-1.5".
      std::snprintf(text, sizeof text, "%g", monitor->QueryGainOffsetForIndex(channel));
      return SetText(itemData, text);
    }
    case 'OUTT': {
      if (channel < 0 || monitor == nullptr) return errDataBrowserPropertyNotSupported;
      KDXVXOBackingData* unit = fController->QueryUnitControlled();
      const SInt32 map = monitor->QueryMonitorPathMapForIndex(channel);
      // Map values from 20 up refer to the unit's outputs, so 23 is outputTuples[3]. Lower values,
      // and channels without a unit, have no output type to show.
      if (unit == nullptr || map < 20) return errDataBrowserPropertyNotSupported;
      const auto& outputs = unit->QueryState().outputTuples;
      const size_t o = size_t(map - 20);
      if (o >= outputs.size() || outputs[o] == nullptr || outputs[o]->fControlIndex == -1)
        return errDataBrowserPropertyNotSupported;
      SInt32 type = monitor->QueryMonitorPathIOTypeForIndex(channel);
      // A stored type of -1 means the path has none of its own, and the output's type is shown
      // instead. The menu counts from 1, hence the + 1 below.
      if (type == -1) type = outputs[o]->fMonitorPathType;
      SetDataBrowserItemDataMenuRef(itemData, fOutputTypeMenu->QueryMenuRef());
      return SetDataBrowserItemDataValue(itemData, type + 1);
    }
    case 'TYPE':
      return SetText(itemData, "");
    case 'ENAB':
      if (channel >= 0) return errDataBrowserPropertyNotSupported;
      SetDataBrowserItemDataButtonValue(itemData, kThemeButtonOn);
      return SetDataBrowserItemDataBooleanValue(itemData, true);
    default:
      return errDataBrowserPropertyNotSupported;
  }
}

// Writes what the user entered into the model's controller, which for this sheet is the copy. An
// entry on the wrong kind of row is dropped with noErr and changes nothing.
OSStatus VXOMonitorControllerDataModel::SetValue(long path, long channel, DataBrowserPropertyID property,
                                                 DataBrowserItemDataRef itemData) {
  SInt32 v = 0;
  switch (property) {
    case 'NAME': {
      if (channel >= 0) return noErr;
      const KDXString name(TextOf(itemData).c_str());
      if (fSourceMode)
        fController->QueryNthInputPathObject(path)->SetName(name);
      else
        fController->QueryNthMonitorPathObject(path)->SetName(name);
      return noErr;
    }
    case 'CHAN':
      GetDataBrowserItemDataValue(itemData, &v);
      // If the read fails, v is still 0. As menu items count from 1, this test drops that case and
      // leaves v - 1 at 0 or more.
      if (channel < 0 || v < 1) return noErr;
      if (fSourceMode)
        fController->SetSourcePathMapForIndex(path, channel, v - 1);
      else
        fController->SetMonitorPathMapForIndex(path, channel, v - 1);
      // The output type cell depends on the channel map, so a new map can change more than the
      // cell that was edited.
      RefreshRows();
      return noErr;
    case 'OFFS': {
      if (channel < 0 || fSourceMode) return noErr;
      const std::string text = TextOf(itemData);
      // Overlong text is ignored and the old offset stays. Shorter text is read as far as it forms
      // a number: "-3 dB" gives -3, and text that starts with no number gives 0.
      if (text.size() >= 256) return noErr;
      fController->QueryNthMonitorPathObject(path)->SetGainOffsetForIndex(channel, std::strtod(text.c_str(), nullptr));
      return noErr;
    }
    case 'OUTT':
      GetDataBrowserItemDataValue(itemData, &v);
      if (channel < 0 || fSourceMode || v < 1) return noErr;
      // Menu item 1 stores type 0. Once a type is chosen here, it takes the place of the output's
      // own type in the list.
      fController->QueryNthMonitorPathObject(path)->SetMonitorPathIOTypeForIndex(channel, v - 1);
      RefreshRows();
      return noErr;
    default:
      return errDataBrowserPropertyNotSupported;
  }
}

// Ids stay the same when paths change places, so the browser must be told to fetch the cells
// again. Draw1Control then draws the list at once.
void VXOMonitorControllerDataModel::RefreshRows() {
  UpdateAllItems();
  if (QueryDataBrowser() != nullptr && QueryDataBrowser()->QueryControlRef() != nullptr)
    Draw1Control(QueryDataBrowser()->QueryControlRef());
}

// Looks at the path row alone: a selected channel row doesn't select its path for the delete and
// move commands.
bool VXOMonitorControllerDataModel::IsSelected(long pathIndex) const {
  ControlRef c = QueryDataBrowser() != nullptr ? QueryDataBrowser()->QueryControlRef() : nullptr;
  return c != nullptr && IsDataBrowserItemSelected(c, PathRow(pathIndex));
}

// Opening the row brings the notification that adds its channel rows; the row is then scrolled
// into view.
void VXOMonitorControllerDataModel::OpenContainer(long pathIndex) {
  ControlRef c = QueryDataBrowser() != nullptr ? QueryDataBrowser()->QueryControlRef() : nullptr;
  if (c == nullptr) return;
  OpenDataBrowserContainer(c, PathRow(pathIndex));
  RevealDataBrowserItem(c, PathRow(pathIndex), 'NAME', false);
}

// Returns whether the row was open, so that a caller can reopen it elsewhere. The state has to be
// read before the close, and a failed read counts as closed.
bool VXOMonitorControllerDataModel::CloseContainer(long pathIndex) {
  ControlRef c = QueryDataBrowser() != nullptr ? QueryDataBrowser()->QueryControlRef() : nullptr;
  if (c == nullptr) return false;
  DataBrowserItemState state = 0;
  GetDataBrowserItemState(c, PathRow(pathIndex), &state);
  CloseDataBrowserContainer(c, PathRow(pathIndex));
  return (state & kDataBrowserContainerIsOpen) != 0;
}

void VXOMonitorControllerDataModel::DeleteSelectedItems() {
  ControlRef c = QueryDataBrowser() != nullptr ? QueryDataBrowser()->QueryControlRef() : nullptr;
  if (c == nullptr) return;
  long rows = QueryPathCount();
  // Runs from the end so that a deletion doesn't shift the paths still to be tested. With A, B, C
  // and D and the middle two selected, row 4 goes and C is deleted, then row 3 goes and B is
  // deleted, leaving A and D on rows 1 and 2.
  for (long i = QueryPathCount() - 1; i >= 0; --i) {
    if (!IsSelected(i)) continue;
    // Rows are positions: the last one goes, the rest show what remains.
    const DataBrowserItemID last = PathRow(rows - 1);
    CloseContainer(rows - 1);
    RemoveDataBrowserItems(c, kDataBrowserNoItem, 1, &last, 0);
    if (fSourceMode)
      fController->DeleteNthInputPath(i);
    else
      fController->DeleteNthOutputPath(i);
    --rows;
  }
  RefreshRows();
}

void VXOMonitorControllerDataModel::MoveSelectedItemsUp() {
  bool moved = false;
  // Starts at 1 because the first path can't rise, and runs upwards in index so that each selected
  // path moves by one place. With B and C selected, A B C becomes B A C and then B C A. In the
  // other direction a moved path would be met again, still selected, and carried to the top.
  for (long i = 1; i < QueryPathCount(); ++i) {
    if (!IsSelected(i)) continue;
    // Channel rows hang on the row's number, not on the path. The row is therefore closed before
    // the move, and the path's new row is opened afterwards if the old one was open.
    const bool wasOpen = CloseContainer(i);
    if (fSourceMode)
      fController->MoveNthInputPathUp(i);
    else
      fController->MoveNthOutputPathUp(i);
    SwapItemSelections(QueryDataBrowser(), PathRow(i - 1), PathRow(i));
    if (wasOpen) OpenContainer(i - 1);
    moved = true;
  }
  if (moved) RefreshRows();
}

void VXOMonitorControllerDataModel::MoveSelectedItemsDown() {
  bool moved = false;
  // The mirror of moving up: it starts at the last path but one and runs backwards, so that a
  // moved path isn't met twice. With no path or just one, the start is negative and nothing
  // happens.
  for (long i = QueryPathCount() - 2; i >= 0; --i) {
    if (!IsSelected(i)) continue;
    const bool wasOpen = CloseContainer(i);
    if (fSourceMode)
      fController->MoveNthInputPathDown(i);
    else
      fController->MoveNthOutputPathDown(i);
    SwapItemSelections(QueryDataBrowser(), PathRow(i), PathRow(i + 1));
    if (wasOpen) OpenContainer(i + 1);
    moved = true;
  }
  if (moved) RefreshRows();
}

// ---- the sheet

KDXMonitorConfigurationUICommandHandler::KDXMonitorConfigurationUICommandHandler(KDXMonitorConfigurationUI* sheet)
    : KDXWindowCommandEventHandler(sheet), fSheet(sheet) {}

// List buttons go to the model of their list and the rest to the sheet. An answer of noErr ends
// the command here, even when nothing was selected to act on.
OSStatus KDXMonitorConfigurationUICommandHandler::HandleCommand(HICommand& command) {
  switch (command.commandID) {
    case 'ADDS': fSheet->AddNewSourcePath(); return noErr;
    case 'ADDP': fSheet->AddNewMonitorOutputPath(); return noErr;
    case 'DELS': fSheet->QuerySourceModel()->DeleteSelectedItems(); return noErr;
    case 'DELP': fSheet->QueryMonitorModel()->DeleteSelectedItems(); return noErr;
    case 'MSUP': fSheet->QuerySourceModel()->MoveSelectedItemsUp(); return noErr;
    case 'MSDN': fSheet->QuerySourceModel()->MoveSelectedItemsDown(); return noErr;
    case 'MMUP': fSheet->QueryMonitorModel()->MoveSelectedItemsUp(); return noErr;
    case 'MMDN': fSheet->QueryMonitorModel()->MoveSelectedItemsDown(); return noErr;
    case 'ENAT': fSheet->HandleTalkbackEnableClick(); return noErr;
    case 'ENAL': fSheet->HandleListenbackEnableClick(); return noErr;
    case 'SWSD': fSheet->RefreshOpenWindowOnSendSwitchEnable(); return noErr;
    default: return eventNotHandledErr;  // OK and Cancel are the sheet base's
  }
}

namespace {

// The columns of the two lists: the sources' name, format and channel;
// the monitor paths' also their offset and output type.
void AddColumns(KDXNibDataBrowserControl* browser, bool sourceMode) {
  ControlRef c = browser->QueryControlRef();
  if (c == nullptr) return;
  struct Column {
    DataBrowserPropertyID id;
    DataBrowserPropertyType type;
    UInt16 width;
    const char* title;
    bool monitorOnly;
  };
  const Column columns[] = {{'NAME', kDataBrowserTextType, 200, "Name", false},
                            {'WIDT', kDataBrowserTextType, 120, "Format", false},
                            {'CHAN', kDataBrowserPopupMenuType, 150, "Channel", false},
                            {'OFFS', kDataBrowserTextType, 60, "Offset", true},
                            {'OUTT', kDataBrowserPopupMenuType, 100, "Output Type", true}};
  // Columns are appended in table order, so that is also their order on screen from left to right.
  for (const Column& column : columns) {
    if (column.monitorOnly && sourceMode) continue;
    CFStringRef title = CFStringCreateWithCString(nullptr, column.title, kCFStringEncodingUTF8);
    DataBrowserPropertyFlags flags = column.type == kDataBrowserPopupMenuType ? DataBrowserPropertyFlags(kDataBrowserPopupMenuButtonless) : 0;
    // These are the same two columns for which the data model answers that a cell is editable; a
    // change to one place needs the other.
    if (column.id == 'NAME' || column.id == 'OFFS') flags |= kDataBrowserPropertyIsMutable;
    const DataBrowserListViewColumnDesc desc{column.id, column.type, flags, column.width, title};
    AddDataBrowserListViewColumn(c, &desc, kDataBrowserListViewAppendColumn);
    if (title) CFRelease(title);
  }
}

}  // namespace

KDXMonitorConfigurationUI::KDXMonitorConfigurationUI(VXOMonitorController* controller, KDXMonitorControllerUI* owner)
    : KDXSheet(owner, "MonitorConfig", "MonitorConfig", false, kKDXInFront), fController(controller), fOwner(owner) {
  // The copy is made first because both models and the channel menus are built on it.
  fCopy = new VXOMonitorController(*controller);
  fCommandHandler = new KDXMonitorConfigurationUICommandHandler(this);
  fSourceList = new KDXNibDataBrowserControl(this, 'MONS', 0);
  fMonitorList = new KDXNibDataBrowserControl(this, 'MONP', 0);
  // The columns must exist before DoConfigureBrowser, which makes 'NAME' the disclosure column.
  AddColumns(fSourceList, true);
  AddColumns(fMonitorList, false);
  fSourceModel = new VXOMonitorControllerDataModel(fSourceList, fCopy, true);
  fMonitorModel = new VXOMonitorControllerDataModel(fMonitorList, fCopy, false);
  // The model takes over this menu and deletes it, so the copy must give out one it doesn't keep
  // for itself.
  fSourceModel->SetChannelMenu(fCopy->QueryInputChannelsMenu());
  fSourceModel->DoConfigureBrowser();
  fMonitorModel->SetChannelMenu(fCopy->QueryOutputChannelsMenu());
  fMonitorModel->DoConfigureBrowser();
  fSourceList->SetPropertyFlags('CHAN', kDataBrowserPopupMenuButtonless, 0);
  fMonitorList->SetPropertyFlags('CHAN', kDataBrowserPopupMenuButtonless, 0);
  fMonitorList->SetPropertyFlags('OUTT', kDataBrowserPopupMenuButtonless, 0);

  fTalkbackEnable = new KDXNibControl(this, 'ENAT', 0);
  fListenbackEnable = new KDXNibControl(this, 'ENAL', 0);
  fTalkback = new KDXNibPopupControl(this, 'TALK', 0);
  fListenback = new KDXNibPopupControl(this, 'LSTN', 0);
  fSourcePane = new KDXNibControl(this, 'mnSP', 0);
  fMonitorPane = new KDXNibControl(this, 'mnPP', 0);
  fSwitchSends = new KDXNibControl(this, 'SWSD', 0);
  fOpenSends = new KDXNibControl(this, 'OPSW', 0);
  fSyncPosition = new KDXNibControl(this, 'MiLc', 0);

  // For the three settings below, a stored preference wins over the global, which serves as the
  // default. The check boxes then show the result.
  gSyncMonitorControllerPosition = PreferenceOr(kMonitorSyncSubKey, gSyncMonitorControllerPosition);
  fSyncPosition->SetValue(gSyncMonitorControllerPosition != 0 ? 1 : 0);
  gMonitorControllerSwitchesSends = PreferenceOr(kMonitorSwitchSendsSubKey, gMonitorControllerSwitchesSends) != 0;
  fSwitchSends->SetValue(gMonitorControllerSwitchesSends ? 1 : 0);
  gMonitorControllerShowsSendsWindow = PreferenceOr(kMonitorShowSendsSubKey, gMonitorControllerShowsSendsWindow) != 0;
  fOpenSends->SetValue(gMonitorControllerShowsSendsWindow ? 1 : 0);
  // Comes after the value of fSwitchSends is set, since that value decides whether fOpenSends is
  // enabled.
  RefreshOpenWindowOnSendSwitchEnable();

  // The split bar is given the two panes, so they have to be made before it.
  fSplit = new KDXNibSplitBar(this, 'SPLT', 0);
  fSplit->SetHorizontalSplit();
  fSplit->SetControls(fSourcePane, fMonitorPane);
}

// The models go before the lists and the copy, because they hold pointers to both.
KDXMonitorConfigurationUI::~KDXMonitorConfigurationUI() {
  delete fCommandHandler;
  delete fSourceModel;
  delete fMonitorModel;
  delete fSourceList;
  delete fMonitorList;
  delete fSplit;
  delete fTalkbackEnable;
  delete fListenbackEnable;
  delete fTalkback;
  delete fListenback;
  delete fSourcePane;
  delete fMonitorPane;
  delete fSyncPosition;
  delete fSwitchSends;
  delete fOpenSends;
  delete fCopy;
}

void KDXMonitorConfigurationUI::HandleTalkbackEnableClick() { fTalkback->SetEnable(fTalkbackEnable->GetValue() != 0); }

void KDXMonitorConfigurationUI::HandleListenbackEnableClick() {
  fListenback->SetEnable(fListenbackEnable->GetValue() != 0);
}

// Only enables or disables the second box; its value stays, and AcceptChanges stores it even while
// the box is disabled.
void KDXMonitorConfigurationUI::RefreshOpenWindowOnSendSwitchEnable() {
  fOpenSends->SetEnable(fSwitchSends->GetValue() != 0);
}

void KDXMonitorConfigurationUI::AddNewSourcePath() {
  // The constructor runs the dialog and returns once the user has finished, so the answers can be
  // read straight away. A dialog without a window counts as cancelled.
  auto* dialog = new KDXAddNewSourcePathDialog();
  if (!dialog->QueryCancelled()) {
    KDXString name;
    dialog->QueryName(name);
    fCopy->AddNewInputPath(name, SInt32(dialog->QueryFormat()));
    fSourceModel->DoConfigureBrowser();
    // Takes the new path to be the last one and opens its row, so its channels can be assigned at
    // once.
    fSourceModel->OpenContainer(fCopy->QueryNumberOfInputPaths() - 1);
  }
  delete dialog;
}

// Works as AddNewSourcePath does, on the output side, and also passes the monitor type chosen in
// the dialog.
void KDXMonitorConfigurationUI::AddNewMonitorOutputPath() {
  auto* dialog = new KDXAddNewMonitorPathDialog();
  if (!dialog->QueryCancelled()) {
    KDXString name;
    dialog->QueryName(name);
    fCopy->AddNewOutputPath(name, SInt32(dialog->QueryFormat()), SInt32(dialog->QueryMonitorType()));
    fMonitorModel->DoConfigureBrowser();
    fMonitorModel->OpenContainer(fCopy->QueryNumberOfOutputPaths() - 1);
  }
  delete dialog;
}

// Puts the edited copy into effect. A second call after the sheet is dismissed does nothing.
// DismissSheet stays at the end, after the last use of the controls.
void KDXMonitorConfigurationUI::AcceptChanges() {
  if (IsDismissed()) return;
  Hide();
  fController->ReleaseOutputsAtNextRouting();
  *fController = *fCopy;
  // The copy dates from the opening of the sheet, so the inputs are matched again with the mixer
  // model as it is now. Without a system model this step is left out.
  if (gVXOSystemModel != nullptr) fController->SyncInputsWithMixerModel(gVXOSystemModel->QueryMixerModel());
  fOwner->SheetClosed();
  fOwner->ConfigurationUpdated();
  // Each setting is written twice: to its global for the running program, and to the preferences,
  // where the next sheet looks first.
  gSyncMonitorControllerPosition = fSyncPosition->GetValue() != 0 ? 1 : 0;
  UpdatePreference('MONC', SInt32(gSyncMonitorControllerPosition), kMonitorSyncSubKey);
  gMonitorControllerSwitchesSends = fSwitchSends->GetValue() != 0;
  UpdatePreference('MONC', SInt32(gMonitorControllerSwitchesSends ? 1 : 0), kMonitorSwitchSendsSubKey);
  gMonitorControllerShowsSendsWindow = fOpenSends->GetValue() != 0;
  UpdatePreference('MONC', SInt32(gMonitorControllerShowsSendsWindow ? 1 : 0), kMonitorShowSendsSubKey);
  DismissSheet();
}

// Leaves the copy unused and doesn't read the check boxes, so paths, settings and preferences stay
// as they were. The live controller is then configured again from its own paths.
void KDXMonitorConfigurationUI::DismissChanges() {
  if (IsDismissed()) return;
  Hide();
  fOwner->SheetClosed();
  fOwner->ConfigurationUpdated();
  fController->ConfigureMonitor();
  DismissSheet();
}

// ---- the add dialogs

KDXAddNewSourcePathDialogCommandHandler::KDXAddNewSourcePathDialogCommandHandler(TWind* dialog, bool* cancelled)
    : KDXWindowCommandEventHandler(dialog), fDialog(dialog), fCancelled(cancelled) {}

// Both buttons end the modal loop, and only 'not!' marks the dialog as cancelled. The flag is set
// before the loop is ended because Run's caller reads it afterwards.
OSStatus KDXAddNewSourcePathDialogCommandHandler::HandleCommand(HICommand& command) {
  if (command.commandID != 'ok  ' && command.commandID != 'not!') return eventNotHandledErr;
  if (command.commandID == 'not!') *fCancelled = true;
  QuitAppModalLoopForWindow(fDialog->GetWindowRef());
  return noErr;
}

// Builds the dialog without running it, so that a derived dialog can add controls first. The
// handler gets the address of fCancelled, a member of the dialog, and so must not outlive it.
KDXAddNewSourcePathDialog::KDXAddNewSourcePathDialog(const char* windowName)
    : TWind("MonitorConfig", windowName, 0, kKDXInFront) {
  fCommandHandler = new KDXAddNewSourcePathDialogCommandHandler(this, &fCancelled);
  fName = new KDXNibTextControl(this, 'NAME', 0);
  fFormat = new KDXNibPopupControl(this, 'WIDT', 0);
  // Popup items count from 1, so this selects the first format.
  fFormat->SetValue(1);
}

KDXAddNewSourcePathDialog::KDXAddNewSourcePathDialog() : KDXAddNewSourcePathDialog("NewInputPath") { Run(); }

// Blocks until one of the handlers quits the modal loop. If the nib gave no window, the dialog is
// marked cancelled and callers add no path.
void KDXAddNewSourcePathDialog::Run() {
  if (fWindPtr == nullptr) {
    fCancelled = true;
    return;
  }
  Show();
  fName->KeyboardFocus();
  RunAppModalLoopForWindow(fWindPtr);
  Hide();
}

KDXAddNewSourcePathDialog::~KDXAddNewSourcePathDialog() {
  delete fCommandHandler;
  delete fName;
  delete fFormat;
}

// Leaves fCancelled as it is, which is what tells accepting from dismissing once Run returns.
void KDXAddNewSourcePathDialog::AcceptChanges() { QuitAppModalLoopForWindow(fWindPtr); }

void KDXAddNewSourcePathDialog::DismissChanges() {
  fCancelled = true;
  QuitAppModalLoopForWindow(fWindPtr);
}

void KDXAddNewSourcePathDialog::QueryName(KDXString& name) { fName->GetText(name); }

// A negative control value is raised to 0, so callers don't see a format below 0.
long KDXAddNewSourcePathDialog::QueryFormat() { return std::max<long>(0, fFormat->GetValue()); }

// Uses the base constructor that takes a window name, because the default one would run the dialog
// before the type popup existed. Run is therefore called here, as the last step.
KDXAddNewMonitorPathDialog::KDXAddNewMonitorPathDialog() : KDXAddNewSourcePathDialog("NewOutputPath") {
  fType = new KDXNibPopupControl(this, 'TYPE', 0);
  fType->SetValue(1);
  Run();
}

KDXAddNewMonitorPathDialog::~KDXAddNewMonitorPathDialog() { delete fType; }

long KDXAddNewMonitorPathDialog::QueryMonitorType() { return std::max<long>(0, fType->GetValue()); }
