// The modal dialogs that edit a transfer-function snapshot: the snapshot
// dialog (resource 145: name, comment, invert and smoothing switches and
// the calibration offset in dB) and the average dialog (146: the name and
// comment of an average and whether it is weighted by coherence). Both
// show the snapshot's date and time, draw the default-button ring around
// OK and change the snapshot only when they end with OK. Beside them the
// calibration dialog's key filter, which lets through only what a number
// is typed with. Main thread only.
#pragma once

#include <string>

#include "framework/KDXDialogWindow.h"

class ResponseSnapshot;

// The date line of a snapshot dialog: the abbreviated date, a blank and
// the time with seconds, at most 255 bytes.
std::string KDXSnapshotDateText(UInt32 timeStamp);

class KDXTFSnapshotDialog : public KDXDialogWindow {
 public:
  // Filled from the snapshot (kept, not owned); posed at once when poseNow.
  KDXTFSnapshotDialog(ResponseSnapshot& snapshot, int poseNow);

  // Until OK or Cancel; OK writes the items back. The item, from 0.
  short PoseModal() override;
  // Ended with Cancel (or could not be shown).
  bool QueryWasCancelled() const { return fItemHit != 1; }
  void DrawUserItem(short item) override;
  UInt32 GetWindowType() override { return 'tfsd'; }
  bool IsWindowType(UInt32 type) override { return type == 'tfsd' || KDXDialogWindow::IsWindowType(type); }

 protected:
  // Built from the resource with the date, the name and the comment.
  KDXTFSnapshotDialog(ResponseSnapshot& snapshot, short dialogId, bool);
  // The name, the comment and the switches and offset.
  virtual void WriteBack();
  void WriteNameAndComment();
  std::string ItemText(short item);

  ResponseSnapshot& fSnapshot;
  short fOKItem = 0, fCancelItem0 = 1;  // from 0
  short fItemHit = 0;                   // from 1; 0 until it ends
};

class KDXTFSnapshotAverageDialog : public KDXTFSnapshotDialog {
 public:
  // Coherence weighting on when it opens.
  KDXTFSnapshotAverageDialog(ResponseSnapshot& snapshot, int poseNow);

  int QueryUseCoherenceWeighting() { return GetControlItemValue(10); }
  int QueryUseLogAveraging() const { return 1; }
  UInt32 GetWindowType() override { return 'tfad'; }
  bool IsWindowType(UInt32 type) override { return type == 'tfad' || KDXDialogWindow::IsWindowType(type); }

 protected:
  void WriteBack() override;
};

// A dialog whose edit fields take a calibration value.
class KDXCalibrationDialog : public KDXDialogWindow {
 public:
  // With Command held every key passes; otherwise digits, + - . E e and
  // the editing and moving keys (return, tab, delete, clear, enter, the
  // arrows, forward delete, F1 to F4). Any other key beeps and is refused.
  bool KeyFilterHook(long& message, short& modifiers) override;
};
