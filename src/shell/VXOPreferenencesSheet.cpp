/*
 * Loads a modal sheet from preferences and globals; on OK it writes the controls back and hands
 * the MIDI, time-code, background and EuCon choices to the object behind gServices. The
 * constructor builds the controls, sets their values and installs a Carbon command handler, and
 * HandleCommands then routes presses to the Handle methods. Popup values count from 0 and menu
 * items from 1, with ports starting at item 3, so the code keeps converting between value, item
 * and port index. Surface ports are stored as port indexes but time-code ports as item numbers, so
 * the two kinds of preference must not be read alike.
 */
#include "shell/VXOPreferenencesSheet.h"

#include <string>

#include "console/KDXVXOConsoleWindow.h"
#include "control/KDXEuConController.h"
#include "control/KDXMidiManager.h"
#include "control/VXOGlobalTransport.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Nib.h"
#include "platform/core/SystemLog.h"
#include "shell/VXOBoxEvents.h"
#include "shell/VXOConsoleApplication.h"

namespace {

constexpr UInt32 kMidi = 'midi';
// Port 0 is menu item 3 and popup value 2, port 1 is item 4 and value 3. If AdjustPopup puts more
// or fewer items before the ports, this number has to change with it.
constexpr SInt32 kFirstPortItem = 3;  // "n/a", a separator, then the ports
// Carbon's eventNotHandledErr: returning it lets the event go on to the next handler.
constexpr OSStatus kNotHandled = -9874;
constexpr const char* kNibName = "ControlSurfacePrefs";
constexpr const char* kWindowName = "Prefs";

VXOPreferencesControlServices gDefaultServices;
// Starts at the defaults and is never set to null, so the sheet calls through it without a test.
VXOPreferencesControlServices* gServices = &gDefaultServices;

// The manager's name of an endpoint; "" without one.
void ManagerName(CFStringRef cf, KDXString& name) {
  // The name is cleared first, so an earlier endpoint's name cannot remain when there is no
  // string. The reference to cf is released here, so the caller must hand over one it owns.
  name = "";
  if (cf != nullptr) {
    name = cf;
    CFRelease(cf);
  }
}

// Offers the files of the one type asked for.
Boolean OfferType(CInfoPBPtr pb, void* data) {
  return pb->hFileInfo.ioFlFndrInfo.fdType == *static_cast<const OSType*>(data);
}
bool ChooseAndRemember(const char* prefKey, OSType fileType, UInt32 key, UInt32 subKey) {
  CFStringRef cfKey = CFStringCreateWithCString(nullptr, prefKey, kCFStringEncodingUTF8);
  StandardFileReply reply{};
  // The filter data is the address of the fileType parameter, which stays valid until the chooser
  // has returned. A choice counts only when the call succeeds and the reply is marked good;
  // otherwise the stored alias is left as it was.
  const bool chosen = CustomGetFile(cfKey, nullptr, OfferType, 0, nullptr, &reply, 0, Point{-1, -1}, nullptr, nullptr,
                                    nullptr, nullptr, &fileType) &&
                      reply.sfGood;
  if (cfKey) CFRelease(cfKey);
  if (chosen) KDXSaveAliasPreference(key, subKey, reply.sfFile);
  return chosen;
}

// The popup's item from 1; 0 without a control or a current item.
SInt32 ItemOf(KDXNibPopupControl* popup) { return SInt32(popup->GetValue() + 1); }

}  // namespace

bool (*gVXOChooseAutoLoadFile)(const char*, OSType, UInt32, UInt32) = ChooseAndRemember;

// The popups list what the MIDI manager names; without one there is no MIDI.
int VXOPreferencesControlServices::QueryNumberOfMidiSources() {
  return gMidiManager != nullptr ? int(gMidiManager->QueryNumberOfSources()) : 0;
}
void VXOPreferencesControlServices::QueryNthMidiSourceName(int n, KDXString& name) {
  ManagerName(gMidiManager != nullptr ? gMidiManager->QuerySourceName(n) : nullptr, name);
}
int VXOPreferencesControlServices::QueryNumberOfMidiDestinations() {
  return gMidiManager != nullptr ? int(gMidiManager->QueryNumberOfDestinations()) : 0;
}
void VXOPreferencesControlServices::QueryNthMidiDestinationName(int n, KDXString& name) {
  ManagerName(gMidiManager != nullptr ? gMidiManager->QueryDestinationName(n) : nullptr, name);
}
void VXOPreferencesControlServices::SetMIDIConnections(SInt32 input, SInt32 output) {
  fConnectedInput = input;
  fConnectedOutput = output;
  QueryGlobalTransport()->SetMIDIConnections(input, output);
}
bool VXOPreferencesControlServices::QueryControllerExists() { return QueryGlobalController() != nullptr; }
void VXOPreferencesControlServices::ConnectControllers() {
  // Counts requests, including those made while there is no controller to connect.
  ++fControllerConnections;
  if (VXOGlobalController* c = QueryGlobalController()) c->ConnectControllers();
}
void VXOPreferencesControlServices::ConnectTimeCodePorts(SInt32 input, SInt32 output) {
  fTimeCodeInput = input;
  fTimeCodeOutput = output;
  QueryGlobalTransport()->SetMIDITCConnections(input, output);
}
void VXOPreferencesControlServices::SetUseControlSurfaceInBackground(bool on) {
  if (VXOGlobalTransport* t = QueryGlobalTransport()) t->SetUseControlSurfaceInBackground(on);
  if (VXOGlobalController* c = QueryGlobalController()) c->SetUseControlSurfaceInBackground(on);
}
bool VXOPreferencesControlServices::QueryEuConEnabled() {
  bool on = false;
  // Either source turns the switch on: the stored preference, taken as off when absent, or the
  // flag that SetEuConEnabled left in this object. A stored "off" does not override a flag that is
  // still set.
  QueryPreferenceDefault('ECON', on, on, 'ena ');
  return on || fEuConEnabled;
}
void VXOPreferencesControlServices::SetEuConEnabled(bool on) {
  fEuConEnabled = on;
  gEnableEuConSupport = on;
  KDXEuConController::UpdateSharedController();
}

void VXOSetPreferencesControlServices(VXOPreferencesControlServices* services) {
  // The object is neither copied nor deleted here, so it must live until another one, or null, is
  // set.
  gServices = services != nullptr ? services : &gDefaultServices;
}
VXOPreferencesControlServices* VXOQueryPreferencesControlServices() { return gServices; }

bool VXOCanMakeNibWindow(const char* nibName, const char* windowName) {
  IBNibRef nib = nullptr;
  WindowRef probe = nullptr;
  if (CreateNibReference(nibName, &nib) == noErr) {
    CreateWindowFromNib(nib, windowName, &probe);
    // A window made from a nib does not need the nib reference afterwards.
    DisposeNibReference(nib);
  }
  // Both failures end here: without a nib reference no window was tried, and a creation that
  // yields nothing leaves the probe null.
  if (probe == nullptr) {
    // A null name is logged as an empty one, because building a std::string from a null pointer is
    // undefined.
    const std::string line = std::string("The window \"") + (windowName ? windowName : "") + "\" of \"" +
                             (nibName ? nibName : "") + "\" could not be made";
    SystemLogWrite(LOG_ERR, line.c_str());
    return false;
  }
  DisposeWindow(probe);
  return true;
}

VXOPreferenencesSheet* VXOPreferenencesSheet::Open() {
  // The probe has to come before new, because the constructor hands the same two names to the base
  // class, which makes the window.
  return VXOCanMakeNibWindow(kNibName, kWindowName) ? new VXOPreferenencesSheet : nullptr;
}

VXOPreferenencesSheet::VXOPreferenencesSheet()
    : KDXSheet(gWindowServer.FindFrontWind('vxDT'), kNibName, kWindowName, false, kKDXInFront) {
  // The console window is the parent; it comes forward first.
  TWind* parent = QueryParent();
  if (KDXVXOConsoleWindow* console = QueryVXOConsoleWindow()) console->Show();
  if (parent != nullptr) {
    parent->Show();
    parent->SelectWindow();
  }

  // The scroll-wheel choice is kept in no global here, so it is read into a local. The legacy
  // switch passes its present value as the default for a missing preference.
  int scrollWheel = 0;
  QueryPreferenceDefault('scWl', scrollWheel, 0, 'ena ');
  QueryPreferenceDefault('ENAL', gLegacyUnitSupport, gLegacyUnitSupport, 'ena ');

  WindowRef window = GetWindowRef();
  // Leaving here keeps every control pointer null. HandleOk, HandleEnable and
  // HandleAutoLoadModePopup test for that, and deleting null pointers in the destructor has no
  // effect.
  if (window == nullptr) {
    SystemLogWrite(LOG_ERR, "The preferences sheet has no window");
    DismissSheet();
    return;
  }

  fMidiEnable = new KDXNibControl(this, 'butn', 2);
  for (int i = 0; i < kPorts; ++i) {
    // Input and output ids alternate: pair 0 has 0 and 1, pair 3 has 6 and 7, and the time-code
    // pair at index 4 has 8 and 9.
    fInputs[i] = new KDXNibPopupControl(this, 'menu', 2 * i);
    fOutputs[i] = new KDXNibPopupControl(this, 'menu', 2 * i + 1);
  }
  fOpenGL = new KDXNibControl(this, 'butn', 3);
  fDoubleClickResets = new KDXNibControl(this, 'butn', 4);
  fBackground = new KDXNibControl(this, 'CSBK', 0);
  fPluginFloats = new KDXNibControl(this, 'FLOA', 0);
  fAutoHide = new KDXNibControl(this, 'HIDE', 0);
  fPluginModeDisabled = new KDXNibControl(this, 'COND', 0);
  fScrollWheel = new KDXNibControl(this, 'butn', 5);
  // An id no other control of the sheet has, so a scripted answer reaches it.
  fLegacyUnits = new KDXNibControl(this, 'ELBS', 10);
  fEuCon = new KDXNibControl(this, 'enEC', 0);
  fAutoLoad = new KDXNibPopupControl(this, 'LOAD', 0);
  fConsoleSync = new KDXNibPopupControl(this, 'CSYN', 0);
  fChooseFile = new KDXNibControl(this, 'CHOS', 0);

  fScrollWheel->SetValue(scrollWheel != 0 ? 1 : 0);
  fLegacyUnits->SetValue(gLegacyUnitSupport != 0 ? 1 : 0);
  fEuCon->Show();
  fEuCon->SetValue(gServices->QueryEuConEnabled() ? 1 : 0);
  SInt32 mode = 0;
  QueryPreferenceDefault('AUTL', mode, 0);
  fAutoLoad->SetValue(MapAutoLoadModeToMenuItemIndex(mode));
  // The file button can be pressed only in mode 2; HandleAutoLoadModePopup applies the same rule
  // when the popup changes.
  fChooseFile->SetEnable(mode == 2);
  SInt32 sync = 0;
  QueryPreferenceDefault('CSYN', sync, 0);
  fConsoleSync->SetValue(sync);

  fHandlerProc = NewEventHandlerUPP(HandleCommands);
  static const EventTypeSpec kCommands[] = {{kEventClassCommand, kEventCommandProcess}};
  // The handler gets this sheet as its reference and must not outlive it, so the destructor
  // removes it.
  InstallEventHandler(GetWindowEventTarget(window), fHandlerProc, 1, kCommands, this, &fHandlerRef);

  // The surfaces' own defaults: enabled, and no port for any unit slot, so
  // that the sheet shows what the controller connects.
  SInt32 enabled = 1;
  QueryPreferenceDefault(kMidi, enabled, 1, 'cena');
  fMidiEnable->SetValue(enabled != 0 ? 1 : 0);
  fOpenGL->SetValue(gUseGL ? 1 : 0);
  fDoubleClickResets->SetValue(gDoubleClickResets != 0 ? 1 : 0);
  fBackground->SetValue(gUseControlSurfaceInBackground != 0 ? 1 : 0);
  fPluginFloats->SetValue(gPluginModeDoesFloat != 0 ? 1 : 0);
  fAutoHide->SetValue(gDoAutoHideWindows ? 1 : 0);
  // The box says "disabled" while the global says "supported", so the value is turned round here
  // and again in HandleOk.
  fPluginModeDisabled->SetValue(gSupportPluginMode != 0 ? 0 : 1);

  // Needs the MIDI box to have its value already: it either fills the four surface pairs and sets
  // them from their preferences, or disables them.
  HandleEnable();

  // The time-code pair does not follow the MIDI box, so it is filled here. The menus come before
  // the values because the popup's range limits what can be shown.
  AdjustMIDIInputPopupMenu(4);
  AdjustMIDIOutputPopupMenu(4);
  // These preferences hold menu item numbers, not port indexes: 1 is "n/a" and gives value 0, 3 is
  // the first port and gives value 2.
  SInt32 timeCodeIn = 1, timeCodeOut = 1;
  QueryPreferenceDefault(kMidi, timeCodeIn, 1, 'tcsc');
  QueryPreferenceDefault(kMidi, timeCodeOut, 1, 'ocsc');
  fInputs[4]->SetValue(timeCodeIn - 1);
  fOutputs[4]->SetValue(timeCodeOut - 1);

  if (parent != nullptr) {
    ShowSheet(parent);
  } else {
    // No console window to hang from: the sheet comes up as a window of its own.
    Show();
    ShowSheet(nullptr);
  }
}

VXOPreferenencesSheet::~VXOPreferenencesSheet() {
  delete fMidiEnable;
  for (int i = 0; i < kPorts; ++i) {
    delete fInputs[i];
    delete fOutputs[i];
  }
  delete fOpenGL;
  delete fDoubleClickResets;
  delete fBackground;
  delete fPluginFloats;
  delete fAutoHide;
  delete fPluginModeDisabled;
  delete fScrollWheel;
  delete fLegacyUnits;
  delete fEuCon;
  delete fAutoLoad;
  delete fConsoleSync;
  delete fChooseFile;
  // The handler is removed before its UPP is disposed of; the other way round, an installed
  // handler would be left with a dead procedure pointer. Both are null when the constructor
  // stopped early.
  if (fHandlerRef != nullptr) RemoveEventHandler(fHandlerRef);
  if (fHandlerProc != nullptr) DisposeEventHandlerUPP(fHandlerProc);
  Hide();
}

bool VXOPreferenencesSheet::Checked(KDXNibControl* c) { return c != nullptr && c->GetValue() != 0; }

void VXOPreferenencesSheet::AdjustPopup(KDXNibPopupControl* popup, bool inputs, int index) {
  KDXMenu* menu = popup->QueryMenu();
  if (menu == nullptr) return;
  MenuRef ref = menu->QueryMenuRef();
  // The menu is rebuilt from nothing, so repeated calls add no duplicates and ports that came or
  // went are picked up.
  DeleteMenuItems(ref, 1, CountMenuItems(ref));
  menu->AddItem(1, KDXString("n/a"), false);
  InsertMenuItemTextWithCFString(ref, CFSTR("-"), 1, kMenuItemAttrSeparator, 0);
  const int count = inputs ? gServices->QueryNumberOfMidiSources() : gServices->QueryNumberOfMidiDestinations();
  // All port items of one popup carry the same command, whose last character is the popup's index:
  // input popup 2 sends 'mSc2'. HandleCommands turns that back into the index.
  const UInt32 command = (inputs ? UInt32('mSc0') : UInt32('mDt0')) + UInt32(index);
  for (int k = 0; k < count; ++k) {
    KDXString name;
    if (inputs) gServices->QueryNthMidiSourceName(k, name); else gServices->QueryNthMidiDestinationName(k, name);
    // Port 0 becomes item 3 and port 1 item 4, so two ports make a menu of four items. "n/a" and
    // the separator are given no command.
    const short item = short(k + kFirstPortItem);
    menu->AddItem(item, name, false);
    menu->SetItemCommand(item, command);
  }
  // The control's range has to follow the new item count before a caller sets a value.
  popup->RefreshControlLimits();
}

void VXOPreferenencesSheet::AdjustMIDIInputPopupMenu(int index) {
  if (index >= 0 && index < kPorts && fInputs[index] != nullptr) AdjustPopup(fInputs[index], true, index);
}

void VXOPreferenencesSheet::AdjustMIDIOutputPopupMenu(int index) {
  if (index >= 0 && index < kPorts && fOutputs[index] != nullptr) AdjustPopup(fOutputs[index], false, index);
}

void VXOPreferenencesSheet::HandleEnable() {
  if (fMidiEnable == nullptr) return;
  if (Checked(fMidiEnable)) {
    // Covers the four surface pairs only; the time-code pair at index 4 stays usable with MIDI
    // off.
    for (int i = 0; i < 4; ++i) {
      SInt32 input = -1, output = -1;
      // The values come from the stored preferences, not from the popups, so unchecking and
      // rechecking the box drops port choices not yet confirmed with OK. The key's last character
      // is the slot, as in 'csc2' and 'cso2' for slot 2.
      QueryPreferenceDefault(kMidi, input, -1, UInt32('csc0') + UInt32(i));
      QueryPreferenceDefault(kMidi, output, -1, UInt32('cso0') + UInt32(i));
      // Rebuilding comes before SetValue, which depends on the new range. A stored port 0 is then
      // shown as value 2, and a stored -1 as value 0, "n/a".
      AdjustMIDIInputPopupMenu(i);
      AdjustMIDIOutputPopupMenu(i);
      fInputs[i]->Enable();
      fOutputs[i]->Enable();
      // A port that no longer exists keeps its index; the popup's range limits what is shown.
      fInputs[i]->SetValue(input < 0 ? 0 : input + kFirstPortItem - 1);
      fOutputs[i]->SetValue(output < 0 ? 0 : output + kFirstPortItem - 1);
    }
    fBackground->Enable();
  } else {
    // Menus and values are left as they stand; HandleOk does not read these four pairs while the
    // box is unchecked.
    for (int i = 0; i < 4; ++i) {
      fInputs[i]->Disable();
      fOutputs[i]->Disable();
    }
    fBackground->Disable();
  }
}

void VXOPreferenencesSheet::HandleAutoLoadModePopup() {
  if (fAutoLoad == nullptr) return;
  fChooseFile->SetEnable(MapMenuItemIndexToAutoLoadMode(SInt32(fAutoLoad->GetValue())) == 2);
}

void VXOPreferenencesSheet::HandleChooseTemplateClick() {
  // The chosen file's alias is stored at once, whatever the sheet's end.
  gVXOChooseAutoLoadFile("TEMPLATE", 'cnsl', 'FILE', 'SPEC');
}

void VXOPreferenencesSheet::HandleOk() {
  // This is the first control the constructor makes, so null means that it stopped for lack of a
  // window and there is nothing to store.
  if (fMidiEnable == nullptr) {
    DismissSheet();
    return;
  }
  // "n/a" (and the separator) is no port: -1, as the transport takes none.
  auto port = [](KDXNibPopupControl* popup) {
    // "n/a" gives 1 - 3 = -2 and the separator 2 - 3 = -1, both returned as -1; the first port
    // gives 3 - 3 = 0.
    const SInt32 p = ItemOf(popup) - kFirstPortItem;
    return p < 0 ? SInt32(-1) : p;
  };
  if (!Checked(fMidiEnable)) {
    // With MIDI off only the flag is written. The stored surface ports stay untouched and show
    // again when the box is next checked.
    UpdatePreference(kMidi, SInt32(0), 'cena');
    gServices->SetMIDIConnections(-1, -1);
  } else {
    UpdatePreference(kMidi, SInt32(1), 'cena');
    for (int i = 0; i < 4; ++i) {
      UpdatePreference(kMidi, port(fInputs[i]), UInt32('csc0') + UInt32(i));
      UpdatePreference(kMidi, port(fOutputs[i]), UInt32('cso0') + UInt32(i));
    }
    // All four pairs are stored, but the transport is handed only the first.
    gServices->SetMIDIConnections(port(fInputs[0]), port(fOutputs[0]));
  }
  // Runs after the port preferences are written, so whatever is read from them while connecting is
  // already current.
  if (gServices->QueryControllerExists()) gServices->ConnectControllers();

  // Stored as item numbers, the way the constructor reads them, while the service gets port
  // indexes: the first port is stored as 3 and passed as 0.
  UpdatePreference(kMidi, ItemOf(fInputs[4]), 'tcsc');
  UpdatePreference(kMidi, ItemOf(fOutputs[4]), 'ocsc');
  gServices->ConnectTimeCodePorts(port(fInputs[4]), port(fOutputs[4]));

  gUseGL = Checked(fOpenGL);
  UpdatePreference('opnG', gUseGL);
  gDoubleClickResets = Checked(fDoubleClickResets) ? 1 : 0;
  UpdatePreference('dobL', gDoubleClickResets);
  gUseControlSurfaceInBackground = Checked(fBackground) ? 1 : 0;
  UpdatePreference('CSBG', gUseControlSurfaceInBackground);
  gServices->SetUseControlSurfaceInBackground(gUseControlSurfaceInBackground != 0);
  gPluginModeDoesFloat = Checked(fPluginFloats) ? 1 : 0;
  UpdatePreference('dtFL', gPluginModeDoesFloat);
  gDoAutoHideWindows = Checked(fAutoHide);
  UpdatePreference('dtAH', int(gDoAutoHideWindows ? 1 : 0));
  gSupportPluginMode = Checked(fPluginModeDisabled) ? 0 : 1;
  UpdatePreference('dtCD', gSupportPluginMode);

  UpdatePreference('scWl', int(Checked(fScrollWheel) ? 1 : 0), 'ena ');
  gLegacyUnitSupport = Checked(fLegacyUnits) ? 1 : 0;
  UpdatePreference('ENAL', gLegacyUnitSupport, 'ena ');
  const bool euCon = Checked(fEuCon);
  // The preference and the service's flag must both change, because the default QueryEuConEnabled
  // reports "on" if either one is set.
  UpdatePreference('ECON', euCon, 'ena ');
  gServices->SetEuConEnabled(euCon);

  UpdatePreference('AUTL', MapMenuItemIndexToAutoLoadMode(SInt32(fAutoLoad->GetValue())));
  UpdatePreference('CSYN', SInt32(fConsoleSync->GetValue()));
  DismissSheet();
}

void VXOPreferenencesSheet::HandleCancel() { DismissSheet(); }

OSStatus VXOPreferenencesSheet::HandleCommands(EventHandlerCallRef, EventRef event, void* reference) {
  auto* sheet = static_cast<VXOPreferenencesSheet*>(reference);
  HICommand command{};
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
      noErr)
    return kNotHandled;
  if (sheet->IsDismissed()) return noErr;  // a second press before the sheet goes
  const UInt32 id = command.commandID;
  switch (id) {
    case 'ok  ':
      sheet->HandleOk();
      return noErr;
    case 'not!':
      sheet->HandleCancel();
      return noErr;
    case 'LOAD':
      sheet->HandleAutoLoadModePopup();
      return noErr;
    case 'enab':
      sheet->HandleEnable();
      return noErr;
    case 'CHOS':
      sheet->HandleChooseTemplateClick();
      return noErr;
    // Consumed without action: apart from the MIDI box, the check boxes are read only in HandleOk.
    case 'opnG':
    case 'swDa':
    case 'dobL':
      return noErr;
    default:
      break;
  }
  // Only the four surface inputs match; the time-code input's 'mSc4' and the outputs' 'mDt'
  // commands are returned as not handled. Subtracting 'mSc0' leaves the slot, so 'mSc2' gives 2.
  if (id >= 'mSc0' && id <= 'mSc3') {
    // The popup shows the item chosen from its menu.
    KDXNibPopupControl* popup = sheet->fInputs[id - 'mSc0'];
    const SInt32 chosen = SInt32(command.menu.menuItemIndex);
    // Menu items count from 1 and popup values from 0, so item 3, the first port, sets value 2. An
    // index of 0 names no item and changes nothing.
    if (chosen >= 1) popup->SetValue(chosen - 1);
    return noErr;
  }
  return kNotHandled;
}
