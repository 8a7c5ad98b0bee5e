/*
 * Runs a modal dialog over a working copy of one box's remote codes. QVLaunchIRPrefsController
 * makes the controller, and display fills fCodes from the box, attaches a notifier and stays in
 * the modal loop until handleOk or handleCancel stops it. Meanwhile button commands come in
 * through performAction and received codes through irCommandRecieved, and both change only the
 * copy, the table and the status. After the loop display writes the copy to the box unless
 * fCancelled is set.
 */
#include "control/QVIRPrefsController.h"

#include <cstdio>

#include "framework/KDXAutoPool.h"
#include "model/VXOSystemModel.h"
#include "platform/cocoa/NSApplication.h"

namespace {
constexpr const char* kNibName = "IRPrefs";
// Set only while display runs, which is what limits the dialog to one at a time.
QVIRPrefsController* gOpenController = nullptr;
}  // namespace

QVIRPrefsControllerNotifier::QVIRPrefsControllerNotifier(KDXVXOBackingData* unit, QVIRPrefsController* controller)
    : KDXVXOIRCommandNotifier(unit), fController(controller) {}

void QVIRPrefsControllerNotifier::IRCommandRecieved(UInt32 code) { fController->irCommandRecieved(code); }

QVIRPrefsController::QVIRPrefsController() {
  fCaptureMode = true;
  // Sized before the window loads, because awakeFromNib makes this object the table's data source
  // and the row count is the size of fCodes.
  fCodes.assign(size_t(KDXVXOBackingData::QueryNumberOfIRCommands()), 0);
  LoadWindowFromNib(kNibName);
}

QVIRPrefsController::~QVIRPrefsController() {
  delete fModeSelector;
  delete fTable;
}

void QVIRPrefsController::awakeFromNib() {
  WindowRef w = window();
  fTable = new NSTableView(vxo::cocoa::ControlOf(w, kTableSignature, kTableID),
                           {{"cmd", "Command", 300}, {"code", "Code", 146}});
  fTable->setDataSource(this);
  fTable->reloadData();
  fStatus = NSTextField(vxo::cocoa::ControlOf(w, kStatusSignature, kStatusID));
  // Made after the window's own command handler, so a click selects its
  // cell before the cell's action arrives here.
  fModeSelector = new NSMatrix({vxo::cocoa::ControlOf(w, kModeSignature, kCaptureCellID),
                                vxo::cocoa::ControlOf(w, kModeSignature, kTestCellID)});
  // The cells form one column, capture in row 0 and test in row 1. The dialog therefore opens in
  // test mode, although the constructor turned capture on.
  fModeSelector->selectCellAtRow(1, 0);
  handleTestModeButton();
}

bool QVIRPrefsController::performAction(UInt32 command) {
  switch (command) {
    case kCaptureMode: handleCaptureModeButton(); return true;
    case kTestMode: handleTestModeButton(); return true;
    case kReset: resetAllCodes(); return true;
    case kOK: handleOk(); return true;
    case kCancel: handleCancel(); return true;
    default: return false;
  }
}

bool QVIRPrefsController::display(UInt32 uniqueID) {
  fUniqueID = uniqueID;
  fUnit = gVXOSystemModel != nullptr ? gVXOSystemModel->FindUnit(uniqueID) : nullptr;
  if (fUnit == nullptr) return true;
  // Learning must not also steer the box.
  fIRWasEnabled = fUnit->QueryIRControlEnabled();
  fUnit->SetIRControlEnabled(false);
  const SInt32 n = KDXVXOBackingData::QueryNumberOfIRCommands();
  fCodes.assign(size_t(n), 0);
  for (SInt32 i = 0; i < n; ++i) fCodes[size_t(i)] = UInt32(fUnit->QueryNthIRCommandCode(i));
  fTable->reloadData();
  auto* notifier = new QVIRPrefsControllerNotifier(fUnit, this);
  fCancelled = false;
  NSApp->runModalForWindow(window());
  // The codes reach the backing data before the save below, which stores them on the hardware.
  // After Cancel the copy is simply dropped.
  if (!fCancelled)
    for (SInt32 i = 0; i < n; ++i) fUnit->SetNthIRCommandCode(i, SInt32(fCodes[size_t(i)]));
  // Restored before the codes are stored: the box keeps the setting with them.
  fUnit->SetIRControlEnabled(fIRWasEnabled);
  if (!fCancelled) {
    fUnit->SaveIRCommandCodesOnHardware();
    VXOMarkConsoleStateChanged();  // the codes travel in the console state too
  }
  // The notifier holds a bare pointer to this controller, so it must go before the launcher
  // releases the controller.
  delete notifier;
  fCodes.clear();
  return true;
}

// In test mode the search runs from row 0 up and stops at the first match, so of two commands with
// the same code the lower row is shown. In capture mode the code goes into the selected row.
void QVIRPrefsController::irCommandRecieved(UInt32 code) {
  if (!fCaptureMode) {
    for (size_t i = 0; i < fCodes.size(); ++i)
      if (fCodes[i] == code) {
        fStatus.setStringValue(kRecognized);
        fStatus.setTextColor(NSColor::blackColor());
        fStatus.setHidden(false);
        fTable->selectRow(long(i));
        return;
      }
    fStatus.setStringValue(kNotFound);
    fStatus.setTextColor(NSColor::redColor());
    fStatus.setHidden(false);
    fTable->deselectAll();
    return;
  }
  // A held key repeats its code.
  if (fHaveLastCaptured && code == fLastCaptured) return;
  // With no row selected there is nowhere to put the code, and it is ignored without being
  // remembered as the last one captured.
  const long row = fTable->selectedRow();
  if (row < 0 || size_t(row) >= fCodes.size()) return;
  fCodes[size_t(row)] = code;
  // With 12 commands, row 4 is followed by row 5 and row 11 by row 0.
  fTable->selectRow((row + 1) % long(fCodes.size()));
  fLastCaptured = code;
  fHaveLastCaptured = true;
  fTable->reloadData();
}

void QVIRPrefsController::handleCaptureModeButton() {
  fCaptureMode = true;
  // The key just learned can be learned again for another command.
  fHaveLastCaptured = false;
  fStatus.setHidden(true);
  fTable->selectRow(0);
}

// The selection is cleared because in test mode a selected row stands for a recognised code.
void QVIRPrefsController::handleTestModeButton() {
  fTable->deselectAll();
  fCaptureMode = false;
}

void QVIRPrefsController::handleOk() { NSApp->stopModal(); }

void QVIRPrefsController::handleCancel() {
  fCancelled = true;
  NSApp->stopModal();
}

// Clears the working copy only, so Cancel still leaves the box's codes as they were. Forgetting
// the last capture lets the same key be learned again straight away.
void QVIRPrefsController::resetAllCodes() {
  for (UInt32& code : fCodes) code = 0;
  fHaveLastCaptured = false;
  if (fCaptureMode) fTable->selectRow(0);
  fTable->reloadData();
}

long QVIRPrefsController::numberOfRowsInTableView(NSTableView*) { return long(fCodes.size()); }

std::string QVIRPrefsController::objectValueForTableColumn(NSTableView*, const NSTableColumn& column, long row) {
  if (row < 0 || size_t(row) >= fCodes.size()) return std::string();
  if (column.identifier == "cmd") return KDXVXOBackingData::QueryNthIRCommandName(SInt32(row));
  if (column.identifier != "code") return std::string();
  const UInt32 code = fCodes[size_t(row)];
  if (code == 0) return "Not Set";
  char text[16];
  // Padded to eight digits: 0x1a2b shows as 00001a2b.
  std::snprintf(text, sizeof text, "%.8x", unsigned(code));
  return text;
}

QVIRPrefsController* QVIRPrefsController::QueryOpenController() { return gOpenController; }

bool QVLaunchIRPrefsController(UInt32 uniqueID) {
  NSApplicationLoad();
  KDXAutoPool pool;
  if (gOpenController != nullptr) return false;
  auto* controller = new QVIRPrefsController;
  if (controller->window() == nullptr) {
    // The destructor is protected, so the controller is given up through release and not with
    // delete.
    controller->release();
    return false;
  }
  // The modal loop inside display can bring in another launch request; it finds this pointer set
  // and gets false.
  gOpenController = controller;
  const bool shown = controller->display(uniqueID);
  gOpenController = nullptr;
  controller->release();
  return shown;
}
