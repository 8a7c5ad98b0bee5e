// Infrared remote learning: the modal dialog ("IRPrefs") in which the user
// teaches a box the codes of his own remote and tests them. Each of the
// box's remote commands is bound to one 32-bit code (0: not set). While the
// dialog runs the box's infrared control is off and the codes the box
// receives come in through its backing data: in capture mode each fills
// the selected row and the selection moves on (after the last row, to row
// 0); in test mode the first row bound to the code is selected, or the
// status says the code is unknown. OK writes the codes to the box and
// stores them there permanently; Cancel leaves the box's codes alone.
// Either way the box's infrared setting is put back. One dialog at a
// time. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "model/KDXVXOBackingData.h"
#include "platform/cocoa/NSControls.h"
#include "platform/cocoa/NSPanel.h"
#include "platform/cocoa/NSTableView.h"

class QVIRPrefsController;

// Hands the codes one box receives to the controller.
class QVIRPrefsControllerNotifier : public KDXVXOIRCommandNotifier {
 public:
  QVIRPrefsControllerNotifier(KDXVXOBackingData* unit, QVIRPrefsController* controller);
  void IRCommandRecieved(UInt32 code) override;

 private:
  QVIRPrefsController* fController;
};

class QVIRPrefsController : public NSWindowController, public NSTableViewDataSource {
 public:
  // The status texts of test mode.
  static constexpr const char* kRecognized = "Defined Command Code Recognized";
  static constexpr const char* kNotFound = "Received Command Code Not Found";
  // The controls of "IRPrefs", by signature and id.
  static constexpr OSType kTableSignature = 'IRcm', kModeSignature = 'IRmd', kStatusSignature = 'IRst';
  static constexpr SInt32 kTableID = 6, kCaptureCellID = 3, kTestCellID = 4, kStatusID = 7;
  // The actions' commands.
  static constexpr UInt32 kCaptureMode = 'capt', kTestMode = 'test', kReset = 'rset', kOK = 'ok  ', kCancel = 'not!';

  // Capture mode on; the window from "IRPrefs" (then awakeFromNib).
  QVIRPrefsController();
  // Runs the dialog for the box (found by unique id in the system model)
  // until OK or Cancel; true, also when there is no such box (then nothing
  // shows).
  bool display(UInt32 uniqueID);

  // Actions.
  void handleCaptureModeButton();
  void handleTestModeButton();
  void handleOk();
  void handleCancel();
  void resetAllCodes();
  void irCommandRecieved(UInt32 code);

  // Table data source: one row per remote command; "cmd" its name, "code"
  // "Not Set" for 0, else eight lower-case hexadecimal digits.
  long numberOfRowsInTableView(NSTableView* view) override;
  std::string objectValueForTableColumn(NSTableView* view, const NSTableColumn& column, long row) override;

  // The open dialog's controller, null when none is open.
  static QVIRPrefsController* QueryOpenController();
  bool QueryCaptureMode() const { return fCaptureMode; }
  const std::vector<UInt32>& QueryCodes() const { return fCodes; }
  NSTableView* QueryTable() { return fTable; }
  NSTextField& QueryStatus() { return fStatus; }
  NSMatrix* QueryModeSelector() { return fModeSelector; }

 protected:
  ~QVIRPrefsController() override;
  void awakeFromNib() override;
  bool performAction(UInt32 command) override;

 private:
  UInt32 fUniqueID = 0;
  KDXVXOBackingData* fUnit = nullptr;
  std::vector<UInt32> fCodes;  // the working copy, one per command
  bool fCaptureMode = true;
  bool fCancelled = false;
  bool fHaveLastCaptured = false;
  UInt32 fLastCaptured = 0;
  bool fIRWasEnabled = false;
  NSTableView* fTable = nullptr;
  NSTextField fStatus;
  NSMatrix* fModeSelector = nullptr;
};

// Opens the dialog for the box; false when a dialog is open already (or
// its window cannot be loaded), else what display: answers.
bool QVLaunchIRPrefsController(UInt32 uniqueID);
