/*
 * Lists the input paths of the units in the system model as check box rows and lets the user
 * narrow them by a search text. A change of search text, search mode or unit set ends in
 * DoConfigureBrowser, which throws the rows away and builds them anew. A row stores nothing but
 * its id: unit and path position are packed into it, and the data callback unpacks them to read
 * the unit afresh for each cell. Ticking a row writes straight into the unit's bit vector, so no
 * edits are pending when the sheet closes.
 */
#include "recordpanel/VXORecordPanelConfigureSheet.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "console/KDXVXOConsoleBoxTables.h"
#include "framework/KDXBitVector.h"
#include "framework/KDXMenu.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "platform/carbon/DataBrowser.h"
#include "recordpanel/VXORecordPanelPreferencesSheet.h"

namespace {

// Paths of this type get no row, whatever the search text is.
constexpr SInt32 kFirewireType = 3;

// The path type names every box shares.
const char* TypeName(SInt32 type) { return type >= 0 && type < kKDXPathTypes ? gPathTypeNames[type] : ""; }

// Works byte by byte and gives an empty string when there is no storage. The cast to unsigned char
// is needed because tolower is undefined for negative values other than EOF, which bytes above 127
// would be where char is signed.
std::string Lower(const KDXString& s) {
  std::string out = s.GetStorage() != nullptr ? std::string(s.GetStorage(), s.GetLength()) : std::string();
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// CFStringCreateWithCString returns null when the bytes are not valid UTF-8, and CFRelease must
// not be called with null, hence the test.
OSStatus GiveText(DataBrowserItemDataRef itemData, const std::string& text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  const OSStatus err = SetDataBrowserItemDataText(itemData, s);
  if (s) CFRelease(s);
  return err;
}

// Appends the columns in table order. The ids must match the cases in HandleDataBrowserItemData,
// which supplies the cells. Without a control it adds nothing.
void AddColumns(KDXNibDataBrowserControl* browser) {
  ControlRef c = browser != nullptr ? browser->QueryControlRef() : nullptr;
  if (c == nullptr) return;
  struct Column {
    DataBrowserPropertyID id;
    DataBrowserPropertyType type;
    UInt16 width;
    const char* title;
  };
  const Column columns[] = {{'ENAB', kDataBrowserCheckboxType, 40, "Rec"},
                            {'BOXX', kDataBrowserTextType, 120, "Box"},
                            {'CHAN', kDataBrowserTextType, 70, "Channel"},
                            {'NAME', kDataBrowserTextType, 180, "Name"},
                            {'TYPE', kDataBrowserTextType, 75, "Type"}};
  for (const Column& column : columns) {
    CFStringRef title = CFStringCreateWithCString(nullptr, column.title, kCFStringEncodingUTF8);
    // Only the check box column is mutable, so that a click can change its value.
    const DataBrowserPropertyFlags flags = column.id == 'ENAB' ? DataBrowserPropertyFlags(kDataBrowserPropertyIsMutable) : 0;
    const DataBrowserListViewColumnDesc desc{column.id, column.type, flags, column.width, title};
    AddDataBrowserListViewColumn(c, &desc, kDataBrowserListViewAppendColumn);
    if (title) CFRelease(title);
  }
}

}  // namespace

// ---- the client and the data model

void VXOSystemModelDMClient::UnitRemoved(UInt32 uid) { fModel->UnitRemoved(uid); }
void VXOSystemModelDMClient::UnitAdded(UInt32 uid) { fModel->UnitAdded(uid); }
// Passed on like the others, but the model's own method is empty, so a rate change leaves the rows
// alone.
void VXOSystemModelDMClient::UnitSRChanged(UInt32 uid) { fModel->UnitSRChanged(uid); }

VXOSystemModelDataModel::VXOSystemModelDataModel(KDXNibDataBrowserControl* browser)
    : KDXDataBrowserDataModel(browser), fClient(std::make_unique<VXOSystemModelDMClient>(this)) {}

VXOSystemModelDataModel::~VXOSystemModelDataModel() = default;

// The uid is not used: row ids hold unit positions, not uids, and positions can shift when the set
// of units changes, so the whole list is rebuilt.
void VXOSystemModelDataModel::UnitRemoved(unsigned long) { DoConfigureBrowser(); }
void VXOSystemModelDataModel::UnitAdded(unsigned long) { DoConfigureBrowser(); }

// Rebuilds at once, unlike SetSearchByName, which only sets its flag and leaves the rebuild to the
// caller.
void VXOSystemModelDataModel::SetSearchString(KDXString& text) {
  fSearchString = text;
  DoConfigureBrowser();
}

void VXOSystemModelDataModel::DoConfigureBrowser() {
  KDXNibDataBrowserControl* browser = QueryDataBrowser();
  if (browser == nullptr || browser->QueryControlRef() == nullptr) return;
  // The column widths come with the columns the sheet adds.
  fFirstConfigure = false;
  ControlRef c = browser->QueryControlRef();
  // No container, a count of 0 and a null array together mean every item in the list.
  RemoveDataBrowserItems(c, kDataBrowserNoItem, 0, nullptr, kDataBrowserItemNoProperty);
  fRows.clear();
  const std::string search = Lower(fSearchString);
  if (gVXOSystemModel != nullptr) {
    for (UInt32 u = 0; u < gVXOSystemModel->GetNumberOfUnits(); ++u) {
      KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(u);
      if (unit == nullptr) continue;
      for (SInt32 p = 0; p < unit->QueryNumberOfInputPaths(); ++p) {
        const SInt32 type = SInt32(unit->QueryInputPathType(p));
        if (type == kFirewireType) continue;
        // An empty search text skips the test and keeps every path that got this far.
        if (!search.empty()) {
          KDXString name("");
          if (fSearchByName) {
            unit->QueryNthInputPathUserName(p, name);
          } else {
            name = KDXString(TypeName(type));
          }
          // Both sides are in lower case and a match anywhere counts: "KIC" finds "Kick In". A
          // type outside the name table has an empty name, so no search text finds it.
          if (Lower(name).find(search) == std::string::npos) continue;
        }
        fRows.push_back(ItemOf(long(u), long(p)));
      }
    }
  }
  if (!fRows.empty()) AddDataBrowserItems(c, kDataBrowserNoItem, ItemCount(fRows.size()), fRows.data(), kDataBrowserItemNoProperty);
}

OSStatus VXOSystemModelDataModel::HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                                            DataBrowserItemDataRef itemData, Boolean setValue) {
  if (!setValue && property == kDataBrowserItemIsActiveProperty) return SetDataBrowserItemDataBooleanValue(itemData, true);
  if (!setValue && property == kDataBrowserItemIsEditableProperty) {
    return SetDataBrowserItemDataBooleanValue(itemData, GetDataBrowserItemDataProperty(itemData) == 'NAME');
  }
  // Reverses ItemOf. Unit 1, path 4 has the id 2 * 65536 + 5 = 131077; dividing gives 2 and the
  // remainder is 5, so u = 1 and p = 4. The added ones keep an id from being 0, which is
  // kDataBrowserNoItem.
  const long u = long(item / 65536) - 1, p = long(item % 65536) - 1;
  KDXVXOBackingData* unit = gVXOSystemModel != nullptr && u >= 0 ? gVXOSystemModel->GetUnit(UInt32(u)) : nullptr;
  // Checked on each call because the id is only a position, and the unit or path it named may be
  // gone.
  if (unit == nullptr || p < 0 || p >= unit->QueryNumberOfInputPaths()) return errDataBrowserPropertyNotSupported;
  KDXBitVector* enables = unit->QueryNthMixerBitmap(0);
  if (setValue) {
    if (property != 'ENAB' || enables == nullptr) return errDataBrowserPropertyNotSupported;
    ThemeButtonValue value = kThemeButtonOff;
    GetDataBrowserItemDataButtonValue(itemData, &value);
    // Any state but on, mixed included, clears the bit.
    enables->SetBitState(UInt32(p), value == kThemeButtonOn ? 1 : 0);
    return noErr;
  }
  switch (property) {
    case 'ENAB':
      return SetDataBrowserItemDataButtonValue(
          itemData, enables != nullptr && enables->GetBit(UInt32(p)) != 0 ? kThemeButtonOn : kThemeButtonOff);
    case 'BOXX': {
      char name[256] = {};
      unit->QueryBoxName(name);
      return GiveText(itemData, name);
    }
    case 'CHAN':
      // Paths count from 0 inside and from 1 on screen.
      return GiveText(itemData, std::to_string(p + 1));
    case 'NAME': {
      KDXString name("");
      unit->QueryNthInputPathUserName(SInt32(p), name);
      return GiveText(itemData, name.GetStorage() != nullptr ? std::string(name.GetStorage(), name.GetLength()) : "");
    }
    case 'TYPE': {
      return GiveText(itemData, TypeName(SInt32(unit->QueryInputPathType(SInt32(p)))));
    }
    default:
      return errDataBrowserPropertyNotSupported;
  }
}

// ---- the search pop-up and the commands

VXORecordPanelConfigureSheetPopupControl::VXORecordPanelConfigureSheetPopupControl(VXORecordPanelConfigureSheet* sheet,
                                                                                   OSType signature, SInt32 id)
    : KDXNibPopupControl(sheet, signature, id), fSheet(sheet) {}

// Runs once menu tracking is over, so ControlHit can read the item just chosen.
void VXORecordPanelConfigureSheetPopupControl::PostTrack() { fSheet->ControlHit(this); }

VXORecordPanelConfigureCommandHandler::VXORecordPanelConfigureCommandHandler(VXORecordPanelConfigureSheet* sheet)
    : KDXWindowCommandEventHandler(sheet), fSheet(sheet) {}

// Returning eventNotHandledErr lets a command travel on to other handlers.
OSStatus VXORecordPanelConfigureCommandHandler::HandleCommand(HICommand& command) {
  switch (command.commandID) {
    case 'CNAM': fSheet->SearchBy(true); return noErr;
    case 'CTYP': fSheet->SearchBy(false); return noErr;
    default: return eventNotHandledErr;  // OK and Cancel are the sheet base's: they only close
  }
}

// ---- the sheet

VXORecordPanelConfigureSheet::VXORecordPanelConfigureSheet()
    : KDXSheet(VXOShowConsoleRecordPanel(), "RecordingProps", "DefineRecorder", false, kKDXInFront) {
  fConsoleWindow = QueryParent();
  fHandler = new VXORecordPanelConfigureCommandHandler(this);
  fSearchPopup = new VXORecordPanelConfigureSheetPopupControl(this, 'NPUP', 0);
  fSearchPopup->SetCheckCurrentItem(false);
  fBrowser = new KDXNibDataBrowserControl(this, 'CHNL', 0);
  fSearchField = new KDXNibTextControl(this, 'SEAR', 0);
  // The callbacks carry the sheet as a long, which the static functions below cast back to a
  // pointer.
  fSearchField->SetValueUpdateProc(sSearchFieldUpdated, long(reinterpret_cast<intptr_t>(this)));
  fSearchField->SetCancelClickedProc(sSearchCancelClicked, long(reinterpret_cast<intptr_t>(this)));
  AddColumns(fBrowser);
  fDataModel = new VXOSystemModelDataModel(fBrowser);
  fBrowser->SetDataModel(fDataModel);
  // The first fill: the search text is still empty, so nothing is filtered out by it.
  fDataModel->DoConfigureBrowser();
  WindowRef window = GetWindowRef();
  if (window == nullptr) return;
  if (fConsoleWindow != nullptr) {
    ShowSheet(fConsoleWindow);
  } else {
    Show();
    ShowSheet(nullptr);
  }
  AdvanceKeyboardFocus(window);
  SetAutomaticControlDragTrackingEnabledForWindow(window, true);
}

VXORecordPanelConfigureSheet::~VXORecordPanelConfigureSheet() {
  // The browser wrapper goes first: it detaches the model.
  delete fBrowser;
  // Takes its client along, which it holds by unique_ptr.
  delete fDataModel;
  delete fHandler;
  delete fSearchPopup;
  delete fSearchField;
}

// The typed text, the cancel click and the pop-up all come through here, so the field's text is
// the single source of the search.
void VXORecordPanelConfigureSheet::UpdateSearch() {
  KDXString text("");
  fSearchField->GetText(text);
  fDataModel->SetSearchString(text);
}

void VXORecordPanelConfigureSheet::sSearchFieldUpdated(long sheet) {
  reinterpret_cast<VXORecordPanelConfigureSheet*>(sheet)->UpdateSearch();
}

void VXORecordPanelConfigureSheet::sSearchCancelClicked(long sheet) {
  reinterpret_cast<VXORecordPanelConfigureSheet*>(sheet)->UpdateSearch();
}

void VXORecordPanelConfigureSheet::ControlHit(KDXNibControl* control) {
  if (control != fSearchPopup) return;
  KDXString text("");
  fSearchPopup->GetCurrentItem(text);
  fSearchField->SetText(text);
  // Comes after GetCurrentItem, since it replaces the value the choice was read from. The pop-up
  // only feeds the field and keeps no choice of its own.
  fSearchPopup->SetValue(-1);
  UpdateSearch();
}

// Sets the two controls as an opposite pair: by type gives 'CNAM' 0 and 'CTYP' 1. The search text
// stays and is applied to the other kind of name by the rebuild.
void VXORecordPanelConfigureSheet::SearchBy(bool byName) {
  KDXNibControl(this, 'CNAM', 0).SetValue(byName ? 1 : 0);
  KDXNibControl(this, 'CTYP', 0).SetValue(byName ? 0 : 1);
  fDataModel->SetSearchByName(byName);
  fDataModel->DoConfigureBrowser();
}

// The constructor also fills and shows the sheet, so the pointer is not needed here.
void VXOOpenRecordPanelConfigureSheet() { new VXORecordPanelConfigureSheet(); }
