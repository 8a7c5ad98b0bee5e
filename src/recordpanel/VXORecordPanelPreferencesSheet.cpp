/*
 * Moves the recorder's settings from the stored preferences into a sheet of controls and back. The
 * constructor brings the console window forward, wraps the nib's controls, has SetupControls fill
 * them, shows the sheet and starts the timer that watches the text focus. While the sheet is open,
 * the command handler passes control commands to the methods that enable, disable or rebuild
 * dependent controls. HandleOK reads the controls again and writes the preferences. The LTC
 * pop-ups share fLTCBoxUID, which must name the chosen box before the source menu is built.
 */
#include "recordpanel/VXORecordPanelPreferencesSheet.h"

#include <algorithm>
#include <cstring>

#include "console/KDXVXOConsoleWindow.h"
#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXString.h"
#include "framework/TWindManager.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/MacWindows.h"

// The LL suffix keeps the shifts in 64 bits: 4 << 30 is 4294967296, too large for a 32-bit
// integer. Indexes 0 and 1 hold the same value, so a stored size cannot tell them apart.
const SInt64 mfsLookup[6] = {0, 0, 512LL << 20, 1LL << 30, 2LL << 30, 4LL << 30};

// Rounds down to a table entry: 3 GiB is not below 2 GiB but is below 4 GiB, so it gives 4, the 2
// GiB entry. Any other nonzero size under 1 GiB gives 2, even one below 512 MiB. Index 1 is never
// returned, so choosing it shows as 0 the next time.
long VXOMaxFileSizeIndex(SInt64 bytes) {
  if (bytes == 0) return 0;
  if (bytes < mfsLookup[3]) return 2;
  if (bytes < mfsLookup[4]) return 3;
  if (bytes < mfsLookup[5]) return 4;
  return 5;
}

namespace {

constexpr UInt32 kBWAV = 'BWAV';
// The format value at which ConfigureTimeStampEnables lets the time-stamp controls work.
// SetupControls also uses 3 as the default format.
constexpr long kBWFFormat = 3;
constexpr long kSMPTEChannel = 18;
// Position i here belongs to fControls[i], so Control can search this array and answer from the
// other. A new entry also needs a wrapper in the constructor, or its slot stays null.
constexpr OSType kControlSignatures[VXORecordPanelPreferencesSheet::kControlCount] = {
    'OK  ', 'CANC', 'PRJN', 'ENGN', 'ORG ', 'LOC ', 'FFOR', 'TSTM', 'TCSC', '16BT', '24BT', 'CCOD', 'FCOD', 'NTFI'};
constexpr WindowAttributes kFloatingSet = 0x4000, kFloatingClear = 0x1000000;

// Null without a system model or when no unit has this UID; the index is signed because a negative
// one means not found.
KDXVXOBackingData* UnitWithUID(UInt32 uid) {
  if (gVXOSystemModel == nullptr) return nullptr;
  const SInt32 index = gVXOSystemModel->FindUnitIndexInModel(uid);
  return index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
}

// Null for a null unit, a unit without a host, or a graph of another class. Callers take null to
// mean that the hardware input names are to be used.
VXOPlugInGraph* CardGraph(KDXVXOBackingData* unit) {
  VXOPlugInProcessingHost* host = unit != nullptr ? unit->QueryUbergraphHost() : nullptr;
  return host != nullptr ? dynamic_cast<VXOPlugInGraph*>(host->QueryGraph()) : nullptr;
}

// The unit must not be null; both callers have checked it before they get here.
bool HasPlain7kCard(KDXVXOBackingData* unit) {
  const SInt32 card = unit->QueryHas7kCard();
  return card != 0 && !unit->QueryHas7kAdatCard();
}

// Without a control an empty text is stored, which replaces what the key held.
void StoreText(UInt32 key, KDXNibTextControl* text, UInt32 subKey) {
  KDXString s("");
  if (text != nullptr) text->GetText(s);
  UpdatePreference(key, s, subKey);
}

void ShowText(UInt32 key, KDXNibTextControl* text, UInt32 subKey) {
  KDXString s("");
  QueryPreference(key, s, subKey);
  if (text != nullptr) text->SetText(s);
}

// The first n bytes of the text over the default's (a shorter entry keeps
// the default's remaining characters).
template <size_t N>
void StoreCode(UInt32 key, KDXNibTextControl* text, const char (&deflt)[N + 1]) {
  // Exactly N characters with no terminator, the form in which the preference is stored. With the
  // default "qvz", typing "ab" gives "abz" and typing "abcd" gives "abc".
  char code[N];
  std::memcpy(code, deflt, N);
  KDXString s("");
  if (text != nullptr) text->GetText(s);
  if (s.GetStorage() != nullptr) std::memcpy(code, s.GetStorage(), std::min<size_t>(N, s.GetLength()));
  UpdatePreference(key, code);
}

// N is the number of characters without the literal's terminating zero, so "us", an array of
// three, goes with ShowCode<2>. StoreCode under the same key must use the same N and default.
template <size_t N>
void ShowCode(UInt32 key, KDXNibTextControl* text, const char (&deflt)[N + 1]) {
  char code[N];
  std::memcpy(code, deflt, N);
  // The buffer is both the default and the destination, so it must hold the default before this
  // call.
  QueryPreferenceDefault<char[N]>(key, code, code);
  // The std::string supplies the terminator that the bare array lacks.
  if (text != nullptr) text->SetText(KDXString(std::string(code, N).c_str()));
}

}  // namespace

void VXODefaultButtonTimer::HandleTimerEvent() { fSheet->UpdateDefaultButton(); }

VXORecordPanelPreferencesCommandHandler::VXORecordPanelPreferencesCommandHandler(VXORecordPanelPreferencesSheet* sheet)
    : KDXWindowCommandEventHandler(sheet), fSheet(sheet) {}

// Returning noErr ends the handling of a command, while eventNotHandledErr lets Carbon offer it to
// the next handler. Controls whose value matters only on OK, such as 'ENMR' and 'ABFS', need no
// case here.
OSStatus VXORecordPanelPreferencesCommandHandler::HandleCommand(HICommand& command) {
  switch (command.commandID) {
    case '16BT': case '24BT': fSheet->HandleBitDepth(command.commandID == '24BT'); return noErr;
    case 'DAUT': case 'TAUT': case 'USID': fSheet->ConfigureBWAVControls(); return noErr;
    case 'FFOR': case 'TCSC': case 'TSTM': fSheet->ConfigureTimeStampEnables(); return noErr;
    case 'LTCD': fSheet->HandleBoxPopup(); return noErr;
    case 'NTFI': return noErr;
    default: return eventNotHandledErr;  // OK and Cancel are the sheet base's
  }
}

TWind* VXOShowConsoleRecordPanel() {
  // The cast gives null when there is no such window or it has another class. The sheet's
  // constructor then gets a null parent and opens without one.
  auto* console = dynamic_cast<KDXVXOConsoleWindow*>(gWindowServer.FindFrontWind('vxDT'));
  if (console == nullptr) return nullptr;
  if (!console->IsVisible()) console->Show();
  console->SelectWindow();
  // The Record Panel by the pane the window holds: its index depends on
  // whether the legacy panes exist.
  for (long n = 0; n < console->QueryPaneCount(); ++n)
    if (console->QueryNthPane(n) == console->QueryRecordingPane()) console->ActivateNthHost(n);
  return console;
}

// The console window is brought forward while the base class's arguments are evaluated, so it is
// ready before the sheet is built on it.
VXORecordPanelPreferencesSheet::VXORecordPanelPreferencesSheet()
    : KDXSheet(VXOShowConsoleRecordPanel(), "RecordingPrefs", "RP", false, kKDXInFront) {
  fHandler = new VXORecordPanelPreferencesCommandHandler(this);
  WindowRef window = GetWindowRef();
  fTimeStampCheck = new KDXNibControl(this, 'TSTM', 0);
  fTimeStampSourcePopup = new KDXNibPopupControl(this, 'TCSC', 0);
  fLTCBoxPopup = new KDXNibPopupControl(this, 'LTCD', 0);
  fLTCChannelPopup = new KDXNibPopupControl(this, 'LTCS', 0);
  fFormatPopup = new KDXNibPopupControl(this, 'FFOR', 0);
  fMaxFileSizePopup = new KDXNibPopupControl(this, 'ABFS', 0);
  fMirrorCheck = new KDXNibControl(this, 'ENMR', 0);
  fNoIndexCheck = new KDXNibControl(this, 'DSIN', 0);
  fAutoUSIDCheck = new KDXNibControl(this, 'USID', 0);
  fAutoTimeCheck = new KDXNibControl(this, 'TAUT', 0);
  fAutoDateCheck = new KDXNibControl(this, 'DAUT', 0);
  fOriginatorText = new KDXNibTextControl(this, 'ORIG', 0);
  fOriginatorRefText = new KDXNibTextControl(this, 'REFR', 0);
  fDescriptionText = new KDXNibTextControl(this, 'DESC', 0);
  fCodingHistoryText = new KDXNibTextControl(this, 'CHST', 0);
  fDateText = new KDXNibTextControl(this, 'ODAT', 0);
  fTimeText = new KDXNibTextControl(this, 'OTIM', 0);
  // The order is fixed by use: fPlain[0] and fPlain[1] become the default and cancel buttons. In
  // the text list below, the first four match the keys arrays in SetupControls and HandleOK, and
  // positions 4 and 5 are the two codes.
  const OSType plain[5] = {'OK  ', 'CANC', '16BT', '24BT', 'NTFI'};
  for (int i = 0; i < 5; ++i) fPlain[i] = new KDXNibControl(this, plain[i], 0);
  const OSType texts[6] = {'PRJN', 'ENGN', 'ORG ', 'LOC ', 'CCOD', 'FCOD'};
  for (int i = 0; i < 6; ++i) fTexts[i] = new KDXNibTextControl(this, texts[i], 0);
  for (int i = 0; i < kControlCount; ++i) {
    const OSType sig = kControlSignatures[i];
    // The three controls with members of their own are matched first, then the two arrays. The
    // test for null in the loop conditions stops the search at the first match. No new wrapper is
    // made, so fControls owns nothing.
    KDXNibControl* c = sig == 'FFOR' ? fFormatPopup : sig == 'TCSC' ? fTimeStampSourcePopup : sig == 'TSTM' ? fTimeStampCheck : nullptr;
    for (int k = 0; k < 5 && c == nullptr; ++k)
      if (plain[k] == sig) c = fPlain[k];
    for (int k = 0; k < 6 && c == nullptr; ++k)
      if (texts[k] == sig) c = fTexts[k];
    fControls[i] = c;
  }
  fOKButton = fPlain[0];
  if (window != nullptr) {
    Boolean on = true;
    // The tag gives the button its default look, and SetWindowDefaultButton makes Return press it.
    // UpdateDefaultButton has to change both together for the same reason.
    SetControlData(fPlain[0]->QueryControlRef(), kControlEntireControl, kControlPushButtonDefaultTag, sizeof on, &on);
    SetWindowDefaultButton(window, fPlain[0]->QueryControlRef());
    SetControlData(fPlain[1]->QueryControlRef(), kControlEntireControl, kControlPushButtonCancelTag, sizeof on, &on);
    SetWindowCancelButton(window, fPlain[1]->QueryControlRef());
  }
  // The sheet's address travels as a long and SourceMenuBuildHelper casts it back, so it must stay
  // valid as long as the pop-ups can build their menus. The sheet deletes the pop-ups itself.
  fLTCBoxPopup->SetBuildHelper(DeviceMenuBuildHelper, long(reinterpret_cast<intptr_t>(this)));
  fLTCChannelPopup->SetBuildHelper(SourceMenuBuildHelper, long(reinterpret_cast<intptr_t>(this)));

  SInt64 maxSize = mfsLookup[4];
  // With nothing stored the size is 2 GiB, which VXOMaxFileSizeIndex turns into index 4.
  QueryPreferenceDefault<SInt64>('MSSF', maxSize, mfsLookup[4]);
  fMaxFileSizePopup->SetValue(VXOMaxFileSizeIndex(maxSize));
  // Done before the window is shown, so that it first appears with the stored values.
  SetupControls();

  if (window != nullptr && gWindowServer.QueryFloatingAppMode()) ChangeWindowAttributes(window, kFloatingSet, kFloatingClear);
  if (window != nullptr) {
    // Without a console window there is no parent to attach to, so the sheet is shown as a window
    // of its own.
    if (QueryParent() != nullptr) {
      ShowSheet(QueryParent());
    } else {
      Show();
      ShowSheet(nullptr);
    }
    AdvanceKeyboardFocus(window);
  }
  // Matches the default button set above. The timer comes last because its event reaches into the
  // text controls and the OK button.
  fOKIsDefault = true;
  fDefaultButtonTimer = new VXODefaultButtonTimer(this);
}

VXORecordPanelPreferencesSheet::~VXORecordPanelPreferencesSheet() {
  // The timer goes first, since its event uses the controls deleted below. fControls and fOKButton
  // only point at wrappers held elsewhere and must not be deleted as well.
  delete fDefaultButtonTimer;
  delete fHandler;
  for (KDXNibControl* c : fPlain) delete c;
  for (KDXNibTextControl* t : fTexts) delete t;
  for (KDXNibTextControl* t : {fOriginatorText, fOriginatorRefText, fDescriptionText, fCodingHistoryText, fDateText, fTimeText})
    delete t;
  for (KDXNibPopupControl* p : {fTimeStampSourcePopup, fLTCBoxPopup, fLTCChannelPopup, fFormatPopup, fMaxFileSizePopup}) delete p;
  for (KDXNibControl* c : {fTimeStampCheck, fMirrorCheck, fNoIndexCheck, fAutoUSIDCheck, fAutoTimeCheck, fAutoDateCheck}) delete c;
}

// Null for a signature outside the table. Callers use the result unchecked, so they may pass only
// signatures listed there.
KDXNibControl* VXORecordPanelPreferencesSheet::Control(OSType signature) const {
  for (int i = 0; i < kControlCount; ++i)
    if (kControlSignatures[i] == signature) return fControls[i];
  return nullptr;
}

void VXORecordPanelPreferencesSheet::SetupControls() {
  bool autoUSID = true, autoTime = true, autoDate = true, doTS = false, mirror = false, noIndex = true, numbered = true,
       use24 = true;
  long source = 0, format = 3;
  // The preferences hold both values as long, while the UID member is a UInt32, hence the locals.
  // The members' present values serve as defaults, 0 in a new sheet.
  long box = long(fLTCBoxUID), channel = fLTCChannel;
  QueryPreferenceDefault<bool>('USID', autoUSID, true, kBWAV);
  QueryPreferenceDefault<bool>('DAUT', autoTime, true, kBWAV);
  QueryPreferenceDefault<bool>('TAUT', autoDate, true, kBWAV);
  QueryPreferenceDefault<bool>('doTS', doTS, false);
  QueryPreferenceDefault<long>('TCSR', source, 0);
  QueryPreferenceDefault<long>('LTCB', box, box);
  QueryPreferenceDefault<long>('LTCC', channel, channel);
  QueryPreferenceDefault<bool>('ENMR', mirror, false);
  QueryPreferenceDefault<bool>('DSIN', noIndex, true);
  QueryPreferenceDefault<bool>('NTFI', numbered, true);
  QueryPreferenceDefault<bool>('us24', use24, true);
  QueryPreferenceDefault<long>('rpFT', format, 3);
  fLTCBoxUID = UInt32(box);
  fLTCChannel = channel;

  fAutoUSIDCheck->SetValue(autoUSID ? 1 : 0);
  // The time flag lives under 'DAUT' and the date flag under 'TAUT'.
  fAutoTimeCheck->SetValue(autoTime ? 1 : 0);
  fAutoDateCheck->SetValue(autoDate ? 1 : 0);
  ShowText('ORIG', fOriginatorText, kBWAV);
  ShowText('REFR', fOriginatorRefText, kBWAV);
  ShowText('DESC', fDescriptionText, kBWAV);
  ShowText('CHST', fCodingHistoryText, kBWAV);
  ShowText('ODAT', fDateText, kBWAV);
  ShowText('OTIM', fTimeText, kBWAV);
  // Reads the three automatic check boxes, so it must follow the lines that set them.
  ConfigureBWAVControls();
  fTimeStampCheck->SetValue(doTS ? 1 : 0);
  // A box that is not in the model gives -1. The menu is rebuilt and the limits refreshed before
  // the value is set, so that the position is measured against the current list of units.
  const SInt32 position = gVXOSystemModel != nullptr ? gVXOSystemModel->FindUnitIndexInModel(fLTCBoxUID) : -1;
  if (fLTCBoxPopup->QueryMenu() != nullptr) DeviceMenuBuildHelper(fLTCBoxPopup->QueryMenu(), long(reinterpret_cast<intptr_t>(this)));
  fLTCBoxPopup->RefreshControlLimits();
  fLTCBoxPopup->SetValue(position);
  // Depends on fLTCBoxUID, taken over from the preference above, to know which box's sources to
  // list.
  SelectLTCSourceFromChannelNum(fLTCChannel);
  fTimeStampSourcePopup->SetValue(source);
  fMirrorCheck->SetValue(mirror ? 1 : 0);
  fNoIndexCheck->SetValue(noIndex ? 1 : 0);
  HandleBitDepth(use24);
  Control('TSTM')->SetValue(doTS ? 1 : 0);
  Control('NTFI')->SetValue(numbered ? 1 : 0);
  // A stored format outside the six values 0 to 5 is pulled to the nearest one.
  fFormatPopup->SetValue(std::clamp<long>(format, 0, 5));
  // The keys 'cCOD' and 'fCOD' differ in case from the control signatures 'CCOD' and 'FCOD'; they
  // are separate names.
  ShowCode<2>('cCOD', fTexts[4], "us");
  ShowCode<3>('fCOD', fTexts[5], "qvz");
  const UInt32 keys[4] = {'PRJN', 'ENGN', 'ORG ', 'LOC '};
  for (int i = 0; i < 4; ++i) ShowText(keys[i], fTexts[i], 0);
  // Last, because it reads the format, check box and source back from the controls.
  ConfigureTimeStampEnables();
}

// A text can be edited only while its automatic flag is off. Disabling leaves its content alone,
// and HandleOK still stores it.
void VXORecordPanelPreferencesSheet::ConfigureBWAVControls() {
  fOriginatorRefText->SetEnable(fAutoUSIDCheck->GetValue() == 0);
  fDateText->SetEnable(fAutoDateCheck->GetValue() == 0);
  fTimeText->SetEnable(fAutoTimeCheck->GetValue() == 0);
}

// Each condition includes the one before it: format, then check box, then source. With format 3,
// the box checked and source 0, the source pop-up is enabled but both LTC pop-ups are not; with
// format 2 all four are disabled. No value is changed.
void VXORecordPanelPreferencesSheet::ConfigureTimeStampEnables() {
  const bool bwf = fFormatPopup->GetValue() == kBWFFormat;
  const bool stamps = bwf && fTimeStampCheck->GetValue() != 0;
  const bool ltc = stamps && fTimeStampSourcePopup->GetValue() == 1;
  fTimeStampCheck->SetEnable(bwf);
  fTimeStampSourcePopup->SetEnable(stamps);
  fLTCChannelPopup->SetEnable(ltc);
  fLTCBoxPopup->SetEnable(ltc);
}

// Sets both controls so that exactly one is on. HandleOK can therefore read '24BT' alone.
void VXORecordPanelPreferencesSheet::HandleBitDepth(bool use24) {
  Control('24BT')->SetValue(use24 ? 1 : 0);
  Control('16BT')->SetValue(use24 ? 0 : 1);
}

// Adds an item for every unit, with an empty name for a null one, because the item position is
// used as the unit index by HandleBoxPopup and HandleOK. Skipping a unit would shift all later
// ones.
long VXORecordPanelPreferencesSheet::DeviceMenuBuildHelper(KDXMenu* menu, long) {
  if (menu == nullptr) return 0;
  menu->TrimMenuTo(0);
  if (gVXOSystemModel == nullptr) return 0;
  for (UInt32 u = 0; u < gVXOSystemModel->GetNumberOfUnits(); ++u) {
    KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(u);
    char name[256] = {};
    if (unit != nullptr) unit->QueryBoxName(name);
    menu->AddItem(short(menu->GetNumberOfItems() + 1), KDXString(name), false);
  }
  return menu->GetNumberOfItems();
}

long VXORecordPanelPreferencesSheet::SourceMenuBuildHelper(KDXMenu* menu, long sheet) {
  auto* self = reinterpret_cast<VXORecordPanelPreferencesSheet*>(sheet);
  return self != nullptr && menu != nullptr ? self->BuildSourceMenu(menu) : 0;
}

long VXORecordPanelPreferencesSheet::BuildSourceMenu(KDXMenu* menu) {
  menu->TrimMenuTo(0);
  KDXVXOBackingData* unit = UnitWithUID(fLTCBoxUID);
  if (unit == nullptr) return 0;
  // With 26 input paths the channels are 0 to 7. With 18 or fewer, n is not positive and the loops
  // add nothing.
  const long n = unit->QueryNumberOfInputPaths() - 18;
  // The channel is kept in the item's ref con because gaps break the link between position and
  // channel. With outputs 0, 2 and 5 connected, items 1, 2 and 3 carry 0, 2 and 5.
  auto add = [&](const KDXString& text, long channel) {
    menu->AddItem(short(menu->GetNumberOfItems() + 1), text, false);
    menu->SetItemRefCon(menu->GetNumberOfItems(), UInt32(channel));
  };
  if (VXOPlugInGraph* graph = CardGraph(unit)) {
    for (long i = 0; i < n; ++i) {
      if (!graph->QueryIsStaticOutputConnected(int32_t(i))) continue;
      KDXString name("");
      // A missing name still gives an item, so the positions agree with the count in
      // SelectLTCSourceFromChannelNum.
      if (VXOGraphSourceNameRef* ref = graph->QueryStaticOutputSourceNameRef(int32_t(i))) ref->QueryBaseName(name);
      add(name, i);
    }
    if (HasPlain7kCard(unit)) {
      add(KDXString("-"), 0);
      // The dash takes up a position and carries channel 0, so it is disabled to keep it from
      // being chosen.
      menu->DisableItem(menu->GetNumberOfItems());
      add(KDXString("SMPTE"), kSMPTEChannel);
    }
  } else {
    for (long i = 0; i < n; ++i) {
      KDXString name("");
      unit->QueryNthInputPathHardwareName(SInt32(i), name);
      add(name, i);
    }
  }
  return menu->GetNumberOfItems();
}

// Turns a channel into its menu position, the reverse of BuildSourceMenu. A channel the box does
// not offer leaves the pop-up's value as it is.
void VXORecordPanelPreferencesSheet::SelectLTCSourceFromChannelNum(long channel) {
  KDXMenu* menu = fLTCChannelPopup->QueryMenu();
  if (menu == nullptr) return;
  BuildSourceMenu(menu);
  fLTCChannelPopup->RefreshControlLimits();
  KDXVXOBackingData* unit = UnitWithUID(fLTCBoxUID);
  if (unit == nullptr) return;
  const long n = unit->QueryNumberOfInputPaths() - 18;
  if (VXOPlugInGraph* graph = CardGraph(unit)) {
    if (channel >= 0 && channel < n && graph->QueryIsStaticOutputConnected(int32_t(channel))) {
      long position = 0;
      // Counts the connected outputs below the channel. With 0, 2 and 5 connected, channel 5 has
      // two below it and gets position 2.
      for (long i = 0; i < channel; ++i) position += graph->QueryIsStaticOutputConnected(int32_t(i)) ? 1 : 0;
      fLTCChannelPopup->SetValue(position);
    } else if (channel == kSMPTEChannel && HasPlain7kCard(unit)) {
      // BuildSourceMenu adds SMPTE last, and pop-up values start at 0: three sources, the dash and
      // SMPTE make five items, so the value is 4.
      fLTCChannelPopup->SetValue(menu->GetNumberOfItems() - 1);
    }
  } else if (channel >= 0 && channel < n) {
    fLTCChannelPopup->SetValue(channel);
  }
}

// Rebuilds the sources for the new box but keeps the position, not the channel, so the same
// position may stand for another channel. HandleOK works out the channel from the ref con.
void VXORecordPanelPreferencesSheet::HandleBoxPopup() {
  const long index = fLTCBoxPopup->GetValue();
  KDXVXOBackingData* unit = gVXOSystemModel != nullptr && index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
  fLTCBoxUID = unit != nullptr ? unit->QueryUniqueID() : 0;
  const long position = fLTCChannelPopup->GetValue();
  if (fLTCChannelPopup->QueryMenu() != nullptr) BuildSourceMenu(fLTCChannelPopup->QueryMenu());
  fLTCChannelPopup->RefreshControlLimits();
  fLTCChannelPopup->SetValue(position);
}

void VXORecordPanelPreferencesSheet::UpdateDefaultButton() {
  WindowRef window = GetWindowRef();
  if (window == nullptr) return;
  const bool inText = fDescriptionText->QueryIsKeyboardFocus() || fCodingHistoryText->QueryIsKeyboardFocus();
  Boolean on = !inText;
  // The timer calls this again and again, so the button is touched only when the focus has moved
  // into or out of the two texts.
  if (fOKIsDefault == !inText) return;
  fOKIsDefault = !inText;
  SetControlData(fOKButton->QueryControlRef(), kControlEntireControl, kControlPushButtonDefaultTag, sizeof on, &on);
  SetWindowDefaultButton(window, on ? fOKButton->QueryControlRef() : nullptr);
}

void VXORecordPanelPreferencesSheet::HandleOK() {
  UpdatePreference<bool>('ENMR', fMirrorCheck->GetValue() != 0);
  UpdatePreference<bool>('DSIN', fNoIndexCheck->GetValue() != 0);
  const UInt32 keys[4] = {'PRJN', 'ENGN', 'ORG ', 'LOC '};
  for (int i = 0; i < 4; ++i) StoreText(keys[i], fTexts[i], 0);
  const long source = std::max<long>(0, fTimeStampSourcePopup->GetValue());
  const long boxIndex = fLTCBoxPopup->GetValue();
  KDXVXOBackingData* unit =
      gVXOSystemModel != nullptr && boxIndex >= 0 ? gVXOSystemModel->GetUnit(UInt32(boxIndex)) : nullptr;
  // With no unit behind the selection the earlier UID stays and is written back, unlike in
  // HandleBoxPopup, which sets it to 0.
  fLTCBoxUID = unit != nullptr ? unit->QueryUniqueID() : fLTCBoxUID;
  const long item = fLTCChannelPopup->GetValue();
  // Pop-up values count from 0 and menu items from 1, hence item + 1. The range check keeps the
  // earlier channel when the menu is empty or nothing is selected.
  if (KDXMenu* menu = fLTCChannelPopup->QueryMenu(); menu != nullptr && item >= 0 && item < menu->GetNumberOfItems())
    fLTCChannel = long(menu->GetItemRefCon(short(item + 1)));
  UpdatePreference<bool>('us24', Control('24BT')->GetValue() != 0);
  UpdatePreference<long>('rpFT', std::clamp<long>(fFormatPopup->GetValue(), 0, 5));
  StoreCode<2>('cCOD', fTexts[4], "us");
  StoreCode<3>('fCOD', fTexts[5], "qvz");
  UpdatePreference<bool>('NTFI', Control('NTFI')->GetValue() != 0);
  UpdatePreference<bool>('doTS', fTimeStampCheck->GetValue() != 0);
  UpdatePreference<long>('TCSR', source);
  UpdatePreference<long>('LTCB', long(fLTCBoxUID));
  UpdatePreference<long>('LTCC', fLTCChannel);
  // Keeps the index inside mfsLookup: a value of -1 becomes 0 and stores 0 bytes.
  const long size = std::clamp<long>(fMaxFileSizePopup->GetValue(), 0, 5);
  UpdatePreference<SInt64>('MSSF', mfsLookup[size]);
  UpdatePreference<bool>('USID', fAutoUSIDCheck->GetValue() != 0, kBWAV);
  // Crossed in the same way as in SetupControls; changing one side alone would swap the two flags.
  UpdatePreference<bool>('DAUT', fAutoTimeCheck->GetValue() != 0, kBWAV);
  UpdatePreference<bool>('TAUT', fAutoDateCheck->GetValue() != 0, kBWAV);
  StoreText('ORIG', fOriginatorText, kBWAV);
  StoreText('REFR', fOriginatorRefText, kBWAV);
  StoreText('DESC', fDescriptionText, kBWAV);
  StoreText('CHST', fCodingHistoryText, kBWAV);
  StoreText('ODAT', fDateText, kBWAV);
  StoreText('OTIM', fTimeText, kBWAV);
  // Comes last, after all controls have been read, since the sheet owns itself.
  KDXSheet::HandleOK();
}

// Until OK the edits live only in the controls and in fLTCBoxUID, so there is nothing to undo.
void VXORecordPanelPreferencesSheet::HandleCancel() { KDXSheet::HandleCancel(); }

void VXOOpenRecordPanelPreferencesSheet() { new VXORecordPanelPreferencesSheet(); }
