/*
 * Runs the sheet in which busses and channels of the mixer are edited, and makes all its edits one
 * undo step. The constructor defers the automatic save and opens an undo group, then builds two
 * browsers with their models, the filter controls and the event handlers. Commands and control
 * hits go through the sheet to the models, which refill the browsers. OK closes the group and
 * Cancel closes it and undoes it; both end in FinishSheet, which lets the automatic save go on.
 * The filter choices live in globals, so the next sheet starts with them.
 */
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

// Written as soon as a filter control changes, so these choices survive Cancel as well as OK. The
// two item values are zero-based popup positions.
SInt32 gLastHideOfflineBoxes = 0;
SInt32 gLastUIDFilterItem = 0;
SInt32 gLastChannelTypeItem = 0;

// What the sheet's two browser models share (KDXMixerConfigSheetBrowsers.h).
namespace mixerconfig {

// The browser fills the handle with a plain array of IDs, so its size gives the count: 12 bytes of
// 4-byte IDs are 3 items. A null browser, a failed allocation or a failed query gives an empty
// list. Containers are not searched recursively.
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

// On false the text is left as it was, so a caller can keep its old value.
bool TextOf(DataBrowserItemDataRef data, KDXString& text) {
  CFStringRef cf = nullptr;
  if (GetDataBrowserItemDataText(data, &cf) != noErr || cf == nullptr) return false;
  text = cf;
  CFRelease(cf);
  return true;
}

void AnswerText(DataBrowserItemDataRef data, const KDXString& text) {
  // A string without storage is answered as empty text, because CFStringCreateWithCString needs a
  // real C string.
  CFStringRef cf = CFStringCreateWithCString(nullptr, text.GetStorage() ? text.GetStorage() : "",
                                             kCFStringEncodingUTF8);
  SetDataBrowserItemDataText(data, cf);
  if (cf) CFRelease(cf);
}

}  // namespace mixerconfig

namespace {

constexpr SInt32 kFixedBoxItems = 2;  // "All Boxes" and a separator, then the boxes

}  // namespace

using namespace mixerconfig;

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

// Offers a single typed tab (9), return (13) or space to the browser. Longer input, other
// characters and keys the browser declines give eventNotHandledErr, so they go on to ordinary
// handling and the reply stays untouched.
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
  // Allocated with malloc because the receiver releases it with free, as HandleKeyDown does.
  replyText = static_cast<char*>(std::malloc(1));
  if (replyText) replyText[0] = 0;
  return noErr;
}

KDXMixerConfigSheetUndoHandler::KDXMixerConfigSheetUndoHandler(EventTargetRef target, ControlRef control)
    : KDXCommandEventHandler(target), fControl(control) {}

OSStatus KDXMixerConfigSheetUndoHandler::HandleCommand(HICommand& command) {
  if (command.commandID != 'undo' && command.commandID != 'redo') return eventNotHandledErr;
  // While the browser can carry out the command itself, as during a text edit, it is left to the
  // browser. The window's own handler has no control and goes straight to the undo manager.
  if (fControl != nullptr && EnableDataBrowserEditCommand(fControl, command.commandID)) return eventNotHandledErr;
  KDXUndoManager* target = KDXUndoManager::QueryCurrentUndoTarget();
  if (target == nullptr) return eventNotHandledErr;
  if (command.commandID == 'undo')
    target->Undo();
  else
    target->Redo();
  return noErr;
}

// Makes the same tests in the same order as HandleCommand, so the menu item shows the state of the
// undo manager that the command would really use.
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

// An undo or redo changes the model behind the browsers, so both are filled again.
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
  // The flag remembers that a release is owed. FinishSheet or the destructor pays it and clears
  // the flag, so the automatic save is released once.
  if (model) {
    model->DeferSystemModelAutoSave();
    fAutoSaveDeferred = true;
  }
  fUndo = QueryMixerUndoManager();
  if (fUndo) {
    // Opened before any control exists, so whatever the sheet changes falls into this group.
    fUndo->BeginUndoGroup();
    fGroupOpen = true;
  }

  fChannelBrowser = new KDXNibDataBrowserControl(this, 'CHNL', 0);
  // The channel model comes first because the bus model takes it in its constructor; the link back
  // is set afterwards with SetMixBusModel.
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
  // These three controls are stored inside the sheet and the pointers merely refer to them, so the
  // destructor must not delete them.
  fResetNames = &fResetNamesControl.emplace(this, 'RSET', 0);
  fHideOffline = &fHideOfflineControl.emplace(this, 'HIOL', 0);
  fSelectOnlyWithDrag = &fSelectOnlyWithDragControl.emplace(this, 'ODRG', 0);
  fBoxPopup = new KDXMixerConfigSheetPopupControl(this, 'BOXP');
  fSelectOnlyWithDrag->SetValue(gSelectOnlyWithDrag != 0 ? 1 : 0);
  fHideOffline->SetValue(gLastHideOfflineBoxes != 0 ? 1 : 0);
  // Reads the box and writes its state back to the global, so the saved value has to be put into
  // the box first or it would be lost.
  HandleHideOfflineBoxesClicked();

  if (KDXMenu* menu = fBoxPopup->QueryMenu()) {
    if (model)
      for (UInt32 n = 0; n < model->GetNumberOfUnits(); ++n) {
        KDXVXOBackingData* box = model->GetUnit(n);
        if (box == nullptr) continue;
        char name[256] = {0};
        box->QueryBoxName(name);
        // Menu items count from 1 and two fixed items come first, so unit 0 becomes item 3. The
        // popup's value counts from 0, which makes that same box value 2.
        const short item = short(n + kFixedBoxItems + 1);
        menu->AddItem(item, KDXString(name), false);
        menu->SetItemRefCon(item, box->QueryUniqueID());
      }
    fBoxPopup->RefreshControlLimits();
    // The saved position may be too high if there are fewer boxes now. With five items the values
    // 0 to 4 are accepted; otherwise popup and filter keep their initial state.
    if (gLastUIDFilterItem < menu->GetNumberOfItems()) {
      fBoxPopup->SetValue(gLastUIDFilterItem);
      fChannelModel->SetUIDFilter(gLastUIDFilterItem <= 0 ? 0 : menu->GetItemRefCon(short(gLastUIDFilterItem + 1)));
    }
  }

  fNamePresets = new KDXMixerConfigSheetPopupControl(this, 'NPUP');
  // This popup works as a list of texts to insert, not as a setting, so no item stays checked.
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
  // Catches undo and redo when neither browser handles them; the null control means there is no
  // text edit to yield to.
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
  // Nothing is undone here, unlike in HandleCancel: the edits made so far stay as one step.
  fGroupOpen = false;
  if (fAutoSaveDeferred && fWindow && fWindow->QuerySystemModel()) fWindow->QuerySystemModel()->ReleaseSystemModelAutoSave();
  fAutoSaveDeferred = false;
  // The handlers, notifier and tab filters point at the sheet or its browsers, and the models at
  // the browsers, so they go before the browsers do.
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
  // Open text edits end before the undo group closes, so a change this makes still belongs to the
  // sheet's step.
  fBusBrowser->EndEditSession();
  fChannelBrowser->EndEditSession();
  Hide();
  fWindow->SyncWithModel(0, false);
  if (fGroupOpen && fUndo) fUndo->EndUndoGroup();  // every edit of the sheet: one step
  fGroupOpen = false;
  // Unlike the filter choices, this setting is kept on OK alone; Cancel drops it.
  gSelectOnlyWithDrag = fSelectOnlyWithDrag->GetValue() != 0 ? 1 : 0;
  UpdatePreference('ODRG', gSelectOnlyWithDrag, 0);
  FinishSheet();
}

void KDXMixerConfigSheet::HandleCancel() {
  if (IsDismissed()) return;
  fBusBrowser->EndEditSession();
  fChannelBrowser->EndEditSession();
  if (fGroupOpen && fUndo) {
    // Has to be asked before the group closes. If nothing was changed, an Undo would take back a
    // step made before the sheet opened.
    const bool any = fUndo->QueryHasPendingGroup();
    fUndo->EndUndoGroup();
    fGroupOpen = false;
    // The window's undo notifier rebuilds the window after the undo.
    if (any) fUndo->Undo();
  }
  FinishSheet();
}

// Gives tab, return and space to the browser that has the keyboard focus, through the same
// FilterText that serves text input. The low byte of the message is the character: 0x3009 gives 9,
// a tab. A key that is not taken goes to the base sheet.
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
  // Cleared so that the destructor does not release the automatic save a second time.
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
  // The browser must be filled first, or the new row could not be selected. The bus count serves
  // as the last row's item ID: with four busses before, item 5 is selected.
  fBusModel->DoConfigureBrowser();
  const DataBrowserItemID last = DataBrowserItemID(fMixer->QueryNumberOfBusses());
  fBusModel->SelectItem(last);
  fBusBrowser->KeyboardFocus();
}

void KDXMixerConfigSheet::DeleteSelectedBusses() {
  // Makes a group inside the sheet's own, so each Begin needs its End; the undo step is complete
  // when the sheet's outer group closes.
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

// Sets the two buttons as a pair, so one is on and the other off. The control objects are
// temporary and the state stays in the window's controls.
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
    // Clears the choice so that the same preset can be picked again; its text is already in the
    // search field.
    fNamePresets->SetValue(-1);
    SearchStringChanged();
  } else if (control == fChannelType) {
    // A popup without a current item can give -1, which counts as the first type.
    const long index = std::max(0L, fChannelType->GetValue());
    fChannelModel->SetTypeVisibility(index);
    gLastChannelTypeItem = SInt32(index);
  } else if (control == fBoxPopup) {
    const long index = fBoxPopup->GetValue();
    KDXMenu* menu = fBoxPopup->QueryMenu();
    // Position 0, "All Boxes", switches the filter off. Position 2 reads menu item 3, whose stored
    // value is the first box's unique ID.
    if (index <= 0 || menu == nullptr)
      fChannelModel->SetUIDFilter(0);
    else
      fChannelModel->SetUIDFilter(menu->GetItemRefCon(short(index + 1)));
    gLastUIDFilterItem = SInt32(std::max(0L, index));
  }
}
