/*
 * Builds the console window and keeps its panes, the selected box and the modified mark working
 * together. The constructor makes the panes, registers their commands and selector bars, places
 * the window, draws each pane once and then activates the stored one. Later, model events
 * re-activate the forward pane, while refresh calls go to the panes they concern. Panes find a
 * box's data through QueryBoxBackingData, which falls back to one shared stand-by unit. Drawing
 * depends on fRedraw: DrawContent does nothing until it is set, and clears it when done.
 */
#include "console/KDXVXOConsoleWindow.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "boxaccess/VXODriverReference.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsoleCommands.h"
#include "console/KDXVXOConsolePageSeams.h"
#include "console/KDXVXORoutingWidgetHost.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/VXOGlobalController.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXApplication.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXDebug.h"
#include "framework/KDXDocument.h"
#include "framework/KDXFont.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXStartupGlobals.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModelFiles.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/WindowPlacement.h"

namespace {
// Set early in the constructor and cleared by the destructor; the window is not owned through this
// pointer.
KDXVXOConsoleWindow* sVXOConsoleWindow = nullptr;
constexpr SInt32 kCommandModifier = 0x0100;
}  // namespace

// GlobalGetBoxName tests its index against the literal 10, so the table's size and that test must
// change together.
const char* gBoxNames[10] = {"VXO#1", "VXO#2", "VXO#3", "VXO#4", "VXO#5",
                             "VXO#6", "VXO#7", "VXO#8", "VXO#9", "VXO#10"};
// Rewritten by each call of GlobalGetBoxName, which returns a pointer to this same buffer.
char gVxoName[32] = "VXO 1";

KDXVXOConsoleWindow* QueryVXOConsoleWindow() { return sVXOConsoleWindow; }
void VXOSetConsoleWindowForTesting(KDXVXOConsoleWindow* window) { sVXOConsoleWindow = window; }

// ---- the model's events

void VXOSystemModelCWClient::UnitRemoved(UInt32 uid) { fWindow->UnitRemoved(uid); }
void VXOSystemModelCWClient::UnitAdded(UInt32 uid) { fWindow->UnitAdded(uid); }
void VXOSystemModelCWClient::UnitSRChanged(UInt32 uid) { fWindow->UnitSRChanged(uid); }

// ---- construction

KDXVXOConsoleWindow::KDXVXOConsoleWindow(int)
    // 1. Hidden, without a size box; sized to its pane below.
    : KDXMultiWidgetHostWindow(KDXRect(0, 0, 0, 0), KDXString("VXO Console"), 4, 0),
      // 2. The model's observer.
      fModelClient(this) {
  // Both proxies must exist before the panes' bars are registered with them in step 13.
  fPaneSelector = new KDXRadioButtonBarSelectorProxy(true);
  fBoxTabSelector = new KDXRadioButtonBarSelectorProxy(false);
  fUtilityWindow = false;
  // From here on QueryVXOConsoleWindow() answers this window, although its panes are still to be
  // made.
  sVXOConsoleWindow = this;
  // 3. The box menu.
  fBoxPopupHandler = new VXOBoxPopupCommandsHandler(this);
  // 4. Reset all meters: Command-D.
  if (gCommandKeyServer != nullptr)
    gCommandKeyServer->AddCommandKey('D', kCommandModifier, 'rstM', long(reinterpret_cast<intptr_t>(this)),
                                     ResetMeters_QueryName, ResetMeters_Do, nullptr, false);
  // 5. The global hide/show keys.
  fHideShowMixerCommand = new KDXHideShowMixerWindowCommand();
  fHideShowConsoleCommand = new KDXHideShowConsoleWindowCommand(this);
  fHideShowAllCommand = new KDXHideShowAllCommand();
  // 6. The save prompt, box import and export, the mapping sheet.
  InstallFileCommands();
  // 7.
  fCurrentBox = 0;
  SetSelectorProxy(fPaneSelector);
  // 8. The pane names.
  if (gLegacyUnitSupport != 0) gButtonBarNames = gConsolidatedButtonBarNames = gButtonBarLegacyNames;
  // 9. The I/O and mixer pane.
  fIOPane = new KDXVXOWidgetHost(this, 4250, KDXConsolidatedDescriptors());
  AddNthPane(fIOPane);
  GiveApplicationTime();
  // 10. With legacy-unit support the legacy I/O and routing panes.
  if (gLegacyUnitSupport != 0) MakeLegacyPanes();
  // Counted before the last two panes are added, so the graph page has index g and the recording
  // page g + 1. With one pane so far, g is 1 and step 12 covers indexes 0 to 2.
  const long g = QueryPaneCount();
  // 11. The DSP graph and Record Panel pages.
  fGraphPane = VXOMakeGraphPage(this, 4230);
  AddNthPane(fGraphPane);
  GiveApplicationTime();
  fRecordingPane = VXOMakeRecordingPage(this, 4325);
  AddNthPane(fRecordingPane);
  GiveApplicationTime();
  // 12. Command-1, -2, ... select the panes.
  for (long i = 0; i <= g + 1 && i < 6; ++i) {
    // The name table may end before the panes do; the first missing name ends the key assignment.
    if (gButtonBarNames == nullptr || gButtonBarNames[i] == nullptr) break;
    // The command keeps the address of this entry as its reference, so the entry must be a member
    // and not a local variable.
    fPaneCommandRefs[i] = {this, i};
    // The key and the command code advance together: index 2 gets the key '3' and the code 'pan2'.
    if (gCommandKeyServer != nullptr)
      gCommandKeyServer->AddCommandKey(UInt8('1' + i), kCommandModifier, UInt32('pan0' + i),
                                       long(reinterpret_cast<intptr_t>(&fPaneCommandRefs[i])), SelectPane_QueryName,
                                       SelectPane_Do, nullptr, false);
  }
  // 13. The proxies keep every pane's view bar and box tabs in step.
  for (KDXDITLWidgetHost* pane : {static_cast<KDXDITLWidgetHost*>(fIOPane), static_cast<KDXDITLWidgetHost*>(fLegacyIOPane),
                                  fRoutingPane, fRecordingPane, fGraphPane}) {
    // The legacy I/O and routing panes are null without legacy-unit support.
    if (pane == nullptr) continue;
    fPaneSelector->Register(dynamic_cast<KDXRoundedAlphaTabbedBevel*>(pane->FindWidget('btnb')));
    fBoxTabSelector->Register(dynamic_cast<KDXRoundedAlphaTabbedBevel*>(pane->FindWidget('btab')));
  }
  // 14. A new console window starts modified.
  fCurrentBox = 0;
  DocumentIsDirty();
  // 15. Pane 0 active.
  fActiveIndex = 0;
  fActivePane = fIOPane;
  // 16. Sized to the I/O pane, centred, at the stored corner.
  KDXRect r;
  (fLegacyIOPane != nullptr ? fLegacyIOPane : fIOPane)->QueryBounds(r);
  KDXRect max;
  QueryMaximumWindowBounds(max);
  const SInt32 w = r.right - r.left, h = r.bottom - r.top;
  r.left = (max.left + max.right) / 2 - w / 2;
  r.top = (max.top + max.bottom) / 2 - h / 2;
  // A pane taller than the area would start above it. With a top of 40, a bottom of 600 and a
  // height of 700, centring gives -30, and this moves it to 55, 15 below the top edge.
  if (r.top < max.top) r.top += max.top - r.top + 15;
  r.right = r.left + w;
  r.bottom = r.top + h;
  KDXRect stored;
  // The centred rectangle is the default; PositionChanged writes the same preference.
  QueryPreferenceDefault('rect', stored, r, 'mcwn');
  // Only the corner comes from the preference. The size is the present pane's, so a rectangle
  // stored with another layout cannot stretch or cut the window.
  Rect fit = KDXRect(stored.top, stored.left, stored.left + w, stored.top + h);
  vxo::carbon::ConstrainContentToScreen(fWindPtr, &fit);  // a corner stored on a larger screen
  SetWindowBounds(KDXRect(fit), 0);
  // 17. The I/O panes' mixer follows the routing pane's matrix.
  HandMatrixToIOPanes();
  GiveApplicationTime();
  // 18. Every pane drawn once into its backing, pane 0 last.
  const long count = QueryPaneCount();
  for (long step = 1; step <= count; ++step) {
    // With three panes the order is 1, 2, 0.
    const long i = step % count;
    // The active pane is set directly here, just to draw it; the real activation follows in step
    // 19.
    fActivePane = QueryNthPane(i);
    fActiveIndex = i;
    // DrawContent clears the flag after each pane, so it must be set again or the next pane would
    // not be drawn.
    fRedraw = 1;
    FocusBacking();
    DrawContent();
    if (i != 0)
      if (auto* routing = dynamic_cast<KDXVXORoutingWidgetHost*>(fRoutingPane))
        if (routing->QueryMatrix() != nullptr) routing->QueryMatrix()->RefreshMixerTabs();
    UnfocusBacking();
  }
  // Drops the pane left over from the drawing loop, so that ActivateNthHost below starts with no
  // active pane.
  ClearActivePane();
  // 19. The pane last shown, when there still is one.
  SInt32 n = 0;  // stored by the view bar's proxy
  QueryPreferenceDefault('mOcP', n, SInt32(0), 0);
  // The stored index may come from a run with more panes: 4 is out of range when only three exist,
  // and pane 0 is used.
  if (n < 0 || n >= count) n = 0;
  SetSuppressRelayout(true);
  ActivateNthHost(n);
  SetSuppressRelayout(false);
  // 20. The console state is written at quit.
  if (gApplication != nullptr) gApplication->AddQuitHook(QuitHook, 1);
}

// Panes must be added through here and not by AddPane alone, since the pane also needs its link
// back to this window.
void KDXVXOConsoleWindow::AddNthPane(KDXDITLWidgetHost* pane) {
  AddPane(pane);
  pane->SetHostingWindow(this);
}

KDXVXOConsoleWindow::~KDXVXOConsoleWindow() {
  delete fHideShowConsoleCommand;
  delete fHideShowMixerCommand;
  delete fHideShowAllCommand;
  delete fBoxPopupHandler;
  RemoveFileCommands();
  SetSelectorProxy(nullptr);
  // Another window may have been installed since, for example by a test; it must stay.
  if (sVXOConsoleWindow == this) sVXOConsoleWindow = nullptr;
  // The panes go with the multi-pane window; the proxies after them.
  for (long i = 0; i < QueryPaneCount(); ++i) QueryNthPane(i)->SetHostingWindow(nullptr);
  delete fPaneSelector;
  delete fBoxTabSelector;
}

// ---- the selected box

SInt32 KDXVXOConsoleWindow::QueryCurrentBoxID() {
  // Asks the model directly and not through QueryBoxBackingData, because stand-by data would hide
  // that no unit is there.
  KDXVXOBackingData* unit =
      gVXOSystemModel != nullptr && fCurrentBox >= 0 ? gVXOSystemModel->GetUnit(UInt32(fCurrentBox)) : nullptr;
  return unit != nullptr ? unit->QueryCurrentBoxID() : -1;
}

// Callers use the result without a null test, so the fallback must always give an object. It is
// one object shared by all box numbers without a unit, so a change made to it through one number
// is seen through the others.
KDXVXOBackingData* KDXVXOConsoleWindow::QueryBoxBackingData(long n) {
  if (gVXOSystemModel != nullptr && n >= 0)
    if (KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(n))) return unit;
  // The stand-by data: the tables of the box type asked first, so that
  // every pane shows a whole layout while no box is known.
  static KDXVXOBackingData* standby = [n] {
    // Runs once, on the first request that finds no unit. The n of that call alone picks the
    // tables; later calls with another n get the same data. The object is never deleted.
    auto* data = new KDXVXOBackingData(true);
    const UInt32 box = UInt32(n);
    InitializeConfigMatrixData(long(VXOGetBoxType(nullptr, box)),
                               VXOQueryMixerSupportsFixedProcessBusses(nullptr, box) != 0, *data);
    return data;
  }();
  return standby;
}

// ---- the model's events and refreshes

void KDXVXOConsoleWindow::UnitRemoved(UInt32) {
  // The uid is ignored: whichever unit went, the forward pane is activated again so that it can
  // take up the model's new state.
  if (KDXWidgetHost* pane = Forward()) pane->ActivateHost();
}

void KDXVXOConsoleWindow::UnitAdded(UInt32) {
  if (KDXWidgetHost* pane = Forward()) pane->ActivateHost();
}

void KDXVXOConsoleWindow::UnitSRChanged(UInt32) {}

void KDXVXOConsoleWindow::RefreshCurrentUI() {
  if (KDXWidgetHost* pane = Forward()) pane->ActivateHost();
}

// Forces a full switch by going to a neighbouring pane and back. With three panes, pane 0 goes 0,
// 1, 0 and pane 2 goes 2, 1, 2. Screen updates are held meanwhile so that the detour is not seen.
void KDXVXOConsoleWindow::ToggleCurrentUI() {
  KDXDisableScreenUpdates();
  // Kept first, because clearing and switching the active pane may change fActiveIndex.
  const long i = fActiveIndex;
  ClearActivePane();
  if (i + 1 < QueryPaneCount())
    ActivateNthHost(i + 1);
  else
    ActivateNthHost(i - 1);
  ActivateNthHost(i);
  KDXEnableScreenUpdates();
}

void KDXVXOConsoleWindow::HandleHighPowerModeCommand() {
  if (fIOPane != nullptr) fIOPane->HandleHighPowerModeCommand();
}

void KDXVXOConsoleWindow::RefreshOutputControlsFromUnit(KDXVXOBackingData* unit) {
  if (fIOPane != nullptr) fIOPane->RefreshOutputControlsFromUnit(unit);
  if (fLegacyIOPane != nullptr) fLegacyIOPane->RefreshOutputControlsFromUnit(unit);
}

void KDXVXOConsoleWindow::RefreshPatchbayFromUnit(KDXVXOBackingData* unit) {
  // The cast gives null for a missing routing pane too, so without legacy-unit support this does
  // nothing.
  if (auto* routing = dynamic_cast<KDXVXORoutingWidgetHost*>(fRoutingPane)) routing->RefreshPatchbayFromUnit(unit);
}

void KDXVXOConsoleWindow::RefreshChannelNames() {
  if (fIOPane != nullptr) fIOPane->UpdateChannelButtonNames();
  if (fLegacyIOPane != nullptr) fLegacyIOPane->UpdateChannelButtonNames();
  if (auto* recording = dynamic_cast<VXORecordingPage*>(fRecordingPane)) recording->UpdateChannelNames();
}

namespace {
// Stays null until the program installs a function; ResetAllMeters then resets only the panes'
// meters.
void (*gMixerMeterReset)() = nullptr;
}  // namespace

void KDXSetMixerMeterReset(void (*reset)()) { gMixerMeterReset = reset; }

void KDXVXOConsoleWindow::ResetAllMeters() {
  if (fIOPane != nullptr) fIOPane->ResetAllMeters();
  if (fLegacyIOPane != nullptr) fLegacyIOPane->ResetAllMeters();
  if (gMixerMeterReset != nullptr) gMixerMeterReset();
}

// ---- frame operations

void KDXVXOConsoleWindow::DocumentIsDirty() {
  // The document, the window's own flag and the title bar mark are set together. The flag is kept
  // even with a document, since QueryShowsModified reads it.
  if (KDXDocument* document = QueryDocument()) document->MarkDocumentDirty();
  fDocumentDirty = 1;
  if (fWindPtr != nullptr) SetWindowModified(fWindPtr, true);
}

void KDXVXOConsoleWindow::DocumentIsClean() {
  // Clears only the window's own mark; the document and the system model keep their own modified
  // states.
  fDocumentDirty = 0;
  if (fWindPtr != nullptr) SetWindowModified(fWindPtr, false);
}

bool KDXVXOConsoleWindow::CanSave() {
  if (KDXDocument* document = QueryDocument()) return document->CanSave();
  return true;
}

bool KDXVXOConsoleWindow::NeedsSave() {
  // A document's answer is final. Without one, either the window's flag or unsaved changes in the
  // system model are enough.
  if (KDXDocument* document = QueryDocument()) return document->NeedsSave();
  return fDocumentDirty != 0 || (gVXOSystemModel != nullptr && gVXOSystemModel->QuerySystemModelDirty());
}

// Closing only hides the window, so the panes and the pointer from QueryVXOConsoleWindow() stay
// valid.
void KDXVXOConsoleWindow::Close() { Hide(); }

void KDXVXOConsoleWindow::PositionChanged() {
  KDXRect r;
  QueryWindowPhysicalBounds(r);
  UpdatePreference('rect', r, 'mcwn');
}

bool KDXVXOConsoleWindow::CanGrow() {
  KDXWidgetHost* pane = Forward();
  return pane != nullptr && pane->QueryIsResizable();
}

void KDXVXOConsoleWindow::DrawContent() {
  if (!fRedraw) return;
  // With no forward pane, or one of another type, the whole window's bounds are cleared instead.
  auto* pane = dynamic_cast<KDXDITLWidgetHost*>(Forward());
  KDXRect r;
  if (pane != nullptr)
    pane->QueryBounds(r);
  else
    QueryWindowBounds(r);
  // Background drawing is on while the area is cleared, off while the base class draws the content
  // so that it is not painted twice, and on again afterwards.
  if (pane != nullptr) pane->SetSkipBackground(0);
  NeutralizeBackground(r);
  KDXFont(gStandardGUIFontName, 9).SetCurrent();
  if (pane != nullptr) pane->SetSkipBackground(1);
  KDXMultiWidgetHostWindow::DrawContent();
  if (pane != nullptr) pane->SetSkipBackground(0);
  fRedraw = 0;
}

void KDXVXOConsoleWindow::DrawAndShow() {
  // Set before drawing, because DrawContent would otherwise return at once when nothing had
  // changed.
  fRedraw = 1;
  Show();
  Draw();
}

void KDXVXOConsoleWindow::SetUtilityWindowState(bool utility) {
  // A repeated request ends here, so the window class is changed and the refresh object made only
  // on a real change.
  if (utility == fUtilityWindow) return;
  fUtilityWindow = utility;
  UtilityWindowStateChanged();
}

void KDXVXOConsoleWindow::UtilityWindowStateChanged() {
  KDXDisableScreenUpdates();
  SetWindowClass(fUtilityWindow ? 8 : 6);
  new KDXRefresVXOConsoleWindow(this);  // deletes itself once it has fired
  KDXEnableScreenUpdates();
}

// ---- control surfaces: the gain echoes and setters are in KDXVXOConsoleSurfaces.cpp

void KDXVXOConsoleWindow::SelectBoxFromUI(long box) {
  VXOGlobalController* controller = QueryGlobalController();
  if (controller == nullptr) return;
  // Uses no stand-by data: a box without a unit is reported to the controller as -1.
  KDXVXOBackingData* unit = gVXOSystemModel != nullptr && box >= 0 ? gVXOSystemModel->GetUnit(UInt32(box)) : nullptr;
  controller->SelectBoxFromUI(unit != nullptr ? unit->QueryCurrentBoxID() : -1);
}

void KDXVXOConsoleWindow::SelectMixBusFromUI(long mix) {
  if (VXOGlobalController* controller = QueryGlobalController()) controller->SelectMixBusFromUI(mix);
}

// ---- command keys

void KDXVXOConsoleWindow::ResetMeters_QueryName(long, KDXString& name) { name = "Reset All Meters"; }

// The reference is the window's address, as given when the key was added in the constructor.
void KDXVXOConsoleWindow::ResetMeters_Do(long reference) {
  if (auto* window = reinterpret_cast<KDXVXOConsoleWindow*>(reference)) window->ResetAllMeters();
}

void KDXVXOConsoleWindow::SelectPane_QueryName(long reference, KDXString& name) {
  auto* ref = reinterpret_cast<PaneCommandRef*>(reference);
  name = "Select Pane: ";
  // The limit of 6 matches the size of fPaneCommandRefs. If no name is found, the command is still
  // called "Select Pane: ".
  if (ref != nullptr && gButtonBarNames != nullptr && ref->pane >= 0 && ref->pane < 6 &&
      gButtonBarNames[ref->pane] != nullptr)
    name += KDXString(gButtonBarNames[ref->pane]);
}

void KDXVXOConsoleWindow::SelectPane_Do(long reference) {
  auto* ref = reinterpret_cast<PaneCommandRef*>(reference);
  if (ref != nullptr && ref->window != nullptr) ref->window->ActivateNthHost(ref->pane);
}

// ---- the single box's names

long GlobalGetNumberOfBoxes() { return 1; }

// The returned text lasts only until the next call, so a caller that needs two names must copy the
// first. Outside the table the number is still n + 1: 10 gives "VXO#11" and -1 gives "VXO#0".
const char* GlobalGetBoxName(long n) {
  // Outside the table the name is formatted, never read past its end.
  if (n >= 0 && n < 10)
    std::snprintf(gVxoName, sizeof gVxoName, "%s", gBoxNames[n]);
  else
    std::snprintf(gVxoName, sizeof gVxoName, "VXO#%ld", n + 1);
  return gVxoName;
}
