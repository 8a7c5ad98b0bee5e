/*
 * Turns the mixer's menu commands into edits of the model or into sheets. A handler matches the
 * four-character command code, then either acts through its window and the strip row at once or
 * has the window open a sheet. The two add sheets build and show themselves in their constructors
 * and read their controls only on OK. They then edit the mixer and sync the window inside one undo
 * group before dismissing. The add-bus sheet carries its last width and mode to the next one
 * through two globals.
 */
#include "mixer/KDXMixerMenuCommands.h"

#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/KDXDebug.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/KDXUndoManager.h"
#include "framework/TWindManager.h"
#include "mixer/KDXColorPickerDialog.h"
#include "mixer/KDXMixerConfigSheet.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"

SInt32 gDefaultBusWidth = 1;
SInt32 gDefaultBusMode = 0;

namespace {

constexpr const char* kSheetsNib = "MixerPaneSheets";

using kdxmixer::MixerUndoGroup;

void RevealWindow(KDXMixerPaneWindow* window) {
  if (window != nullptr && !window->IsVisible()) window->Show();
}

// A popup's index, or fallback without a chosen item or outside 0 .. last.
long IndexOf(KDXNibPopupControl* popup, long last, long fallback) {
  // A missing popup reads as -1 and so takes the fallback; with last 5, a value of 5 passes and 6
  // does not.
  const long v = popup != nullptr ? popup->GetValue() : -1;
  return v < 0 || v > last ? fallback : v;
}

// The attribute needs a declaration of its own, as GCC rejects it after the parameter list of a
// definition. It has the compiler check the arguments from the second on against the format.
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // Stdout is block-buffered when it goes to a pipe or file, so without the flush the line could
  // appear much later.
  std::fflush(stdout);
}

// A sheet whose window could not be made ends at once.
bool SheetIsMade(KDXSheet* sheet, const char* name) {
  // On false the constructors return before making any control; the pointers stay null, which the
  // destructors can still delete.
  if (sheet->GetWindowRef() != nullptr) return true;
  dprintf_level(0, "The sheet \"%s\" of \"%s\" could not be made\n", name, kSheetsNib);
  sheet->DismissSheet();
  return false;
}

}  // namespace

// Skips white space, takes at most one sign and stops at the first character that is no digit: "
// -12 strips" gives -12, "abc" and null give 0.
long KDXParseLeadingCount(const char* text) {
  if (text == nullptr) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long n = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    // Tested before the multiplication, so n * 10 + 9 can't overflow. With a 32-bit long the limit
    // is 214748363, and 2147483639 still fits. As n never goes below zero, negating it at the end
    // can't overflow either.
    if (n > (LONG_MAX - 9) / 10) return negative ? LONG_MIN : LONG_MAX;  // saturates
    n = n * 10 + (*text - '0');
  }
  return negative ? -n : n;
}

// ---- the command handlers

void KDXMixerCommandHandler::Reveal() { RevealWindow(fWindow); }

OSStatus VXOAddStripCommand::HandleCommand(HICommand& command) {
  if (command.commandID != 'ADDs') return eventNotHandledErr;
  Reveal();
  if (VXOAbstractMixer* mixer = fWindow->QueryMixerModel()) {
    // Ends with this block, so the undo group is closed before the window syncs; the sync runs
    // even without a mixer.
    MixerUndoGroup group;
    mixer->NewHardwareStrip(VXOChannelRef(), nullptr);
  }
  fWindow->SyncWithModel(0, true);
  return noErr;
}

OSStatus VXOAddBussCommand::HandleCommand(HICommand& command) {
  if (command.commandID != 'ADDb') return eventNotHandledErr;
  fWindow->RunAddBussUI();
  return noErr;
}

OSStatus VXODeleteSelectedStripsCommand::HandleCommand(HICommand& command) {
  if (command.commandID != 'DELs') return eventNotHandledErr;
  Reveal();
  fWindow->QueryMixerPane()->DeleteSelectedStrips();
  return noErr;
}

OSStatus VXOSetSelectedStripsColorCommand::HandleCommand(HICommand& command) {
  KDXMixerWidgetPane* row = fWindow->QueryMixerPane();
  switch (command.commandID) {
    case 'SetC': {
      Reveal();
      RGBColor start{0x8000, 0x8000, 0x8000};
      row->QueryFirstSelectedStripColor(start);
      // Starts as a copy so that it holds a defined colour; the strips change only when the picker
      // returns true.
      RGBColor chosen = start;
      if (KDXPickColor("Choose Strip Color", start, chosen)) row->SetSelectedStripsColor(chosen);
      return noErr;
    }
    // The width cases skip Reveal, unlike the colour case, which shows the window before its
    // dialog.
    case 'vNAR': row->SetSelectedStripsWidth(45); return noErr;
    case 'sNAR': row->SetSelectedStripsWidth(50); return noErr;
    case 'sMED': row->SetSelectedStripsWidth(62); return noErr;
    case 'sWID': row->SetSelectedStripsWidth(75); return noErr;
    default: return eventNotHandledErr;
  }
}

OSStatus VXOMultipleStripsCommand::HandleCommand(HICommand& command) {
  if (command.commandID != 'ADmS') return eventNotHandledErr;
  fWindow->RunAddMultipleStripsUI();
  return noErr;
}

OSStatus VXOConfigureMixerCommand::HandleCommand(HICommand& command) {
  if (command.commandID != 'CfgM') return eventNotHandledErr;
  fWindow->RunConfigureMixerUI();
  return noErr;
}

OSStatus VXOClearMixerConfigCommand::HandleCommand(HICommand& command) {
  switch (command.commandID) {
    case 'CMCF':
      Reveal();
      fWindow->ClearMixerConfig();
      return noErr;
    case 'SMCF': fWindow->SaveMixerConfig(); return noErr;
    case 'LMCF': fWindow->LoadMixerConfig(); return noErr;
    default: return eventNotHandledErr;
  }
}

// The initializers must fit the array size in the header: one too many does not compile.
KDXMixerMenuCommands::KDXMixerMenuCommands(KDXMixerPaneWindow* window)
    : fHandlers{new VXOAddStripCommand(window),          new VXOAddBussCommand(window),
                new VXODeleteSelectedStripsCommand(window), new VXOSetSelectedStripsColorCommand(window),
                new VXOMultipleStripsCommand(window),    new VXOConfigureMixerCommand(window),
                new VXOClearMixerConfigCommand(window)} {}

KDXMixerMenuCommands::~KDXMixerMenuCommands() {
  for (KDXMixerCommandHandler* handler : fHandlers) delete handler;
}

// ---- the window's sheets

void KDXMixerPaneWindow::RunAddBussUI() { new KDXMixerAddBussSheet(this); }
// The sheet pointer isn't kept, because the sheet shows itself and ends through its own HandleOK
// or HandleCancel.
void KDXMixerPaneWindow::RunAddMultipleStripsUI() { new KDXMixerAddMultipleSheet(this); }
void KDXMixerPaneWindow::RunConfigureMixerUI() { new KDXMixerConfigSheet(this); }

// ---- add-bus sheet

KDXMixerAddBussSheetCommandHandler::KDXMixerAddBussSheetCommandHandler(KDXMixerAddBussSheet* sheet)
    : KDXSheetCommandHandler(sheet) {}

KDXMixerAddBussSheet::KDXMixerAddBussSheet(KDXMixerPaneWindow* window)
    : KDXSheet(window, kSheetsNib, "AddBuss", false, kKDXInFront), fWindow(window) {
  if (!SheetIsMade(this, "AddBuss")) return;
  // A sheet hangs from a window the user can see.
  RevealWindow(window);
  fName = new KDXNibTextControl(this, 'NAME', 0);
  fWidth = new KDXNibPopupControl(this, 'WIDT', 0);
  fType = new KDXNibPopupControl(this, 'TYPE', 0);
  fHandler = new KDXMixerAddBussSheetCommandHandler(this);
  fName->KeyboardFocus();
  // Both popups start from the choices of the last OK, or from the globals' initial values.
  fWidth->SetValue(gDefaultBusWidth);
  fType->SetValue(gDefaultBusMode);
  ShowSheet(window);
}

KDXMixerAddBussSheet::~KDXMixerAddBussSheet() {
  delete fHandler;
  delete fName;
  delete fWidth;
  delete fType;
}

void KDXMixerAddBussSheet::HandleOK() {
  // A second OK reaching a dismissed sheet would otherwise add another bus.
  if (IsDismissed()) return;
  KDXString name;
  fName->GetText(name);
  // The range check also keeps the later cast to VXOPathConfigurationType within the known types;
  // anything else becomes stereo.
  const long width = IndexOf(fWidth, kVXONumBusTypes - 1, kVXOPathStereo);
  gDefaultBusWidth = SInt32(width);
  PrintLine("New Buss '%s' type: %d\n", name.GetStorage() ? name.GetStorage() : "", int(width));
  if (VXOAbstractMixer* mixer = fWindow->QueryMixerModel()) {
    MixerUndoGroup group;
    auto* bus = new VXOMixerBus(name, VXOPathConfigurationType(width), 0);
    // With LONG_MAX as the limit only a negative value falls back to 0; there is no real upper
    // check.
    const long mode = IndexOf(fType, LONG_MAX, 0);
    gDefaultBusMode = SInt32(mode);
    // Set before AddBus, so the bus already has its final mode when it enters the mixer.
    bus->SetBusMode(mode);
    mixer->AddBus(bus, -1);
    // Only a bus of mode 0 gets a strip at the right end of the row.
    fWindow->SyncWithModel(0, mode == 0);
  }
  DismissSheet();
}

void KDXMixerAddBussSheet::HandleCancel() { DismissSheet(); }

// ---- add-multiple sheet

KDXMixerAddMultipleSheet::KDXMixerAddMultipleSheet(KDXMixerPaneWindow* window)
    : KDXSheet(window, kSheetsNib, "AddUnassignedMixerStrips", false, kKDXInFront), fWindow(window) {
  if (!SheetIsMade(this, "AddUnassignedMixerStrips")) return;
  RevealWindow(window);
  fCount = new KDXNibTextControl(this, 'NUMB', 0);
  fWidth = new KDXNibPopupControl(this, 'WIDT', 0);
  fType = new KDXNibPopupControl(this, 'TYPE', 0);
  fCount->KeyboardFocus();
  ShowSheet(window);
}

KDXMixerAddMultipleSheet::~KDXMixerAddMultipleSheet() {
  delete fCount;
  delete fWidth;
  delete fType;
}

void KDXMixerAddMultipleSheet::HandleOK() {
  if (IsDismissed()) return;
  KDXString text;
  fCount->GetText(text);
  long n = KDXParseLeadingCount(text.GetStorage());
  const long width = IndexOf(fWidth, kVXONumBusTypes - 1, kVXOPathStereo);
  const long type = IndexOf(fType, LONG_MAX, 0);
  // Empty means nothing was refused. Being a local array, the text is still there for the alert
  // after DismissSheet.
  char refusal[160] = "";
  // An oversized count is refused whole, not trimmed: 128 adds 128 strips, 129 adds none. A
  // negative count passes this test but makes the loop below run zero times.
  if (n > kMaxStripsAddedAtOnce) {
    std::snprintf(refusal, sizeof refusal,
                  "At most %ld channel strips can be added at once; %ld were asked for, none added",
                  kMaxStripsAddedAtOnce, n);
    PrintLine("%s\n", refusal);
    n = 0;
  } else {
    PrintLine("%d new channel strips of width %d and type: %d\n", int(n), int(width), int(type));
  }
  {
    // Spans the whole loop and the sync, so one undo takes back all the new strips together.
    MixerUndoGroup group;
    if (VXOAbstractMixer* mixer = fWindow->QueryMixerModel())
      for (long i = 0; i < n; ++i)
        if (VXOAbstractChannelStrip* strip = mixer->NewHardwareStrip(VXOChannelRef(), nullptr))
          strip->SetStripWidth(VXOMixerBus::QueryBusWidthFromType(width));
    fWindow->SyncWithModel(0, true);
  }
  DismissSheet();
  // Told once the sheet is gone, so the alert stands alone.
  if (refusal[0] != '\0') KDXReportMessage(refusal);
}

void KDXMixerAddMultipleSheet::HandleCancel() { DismissSheet(); }
