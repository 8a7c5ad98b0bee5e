// The spectral snapshot dialogs: KDXSpecSnapshotDialog (resource 159,
// 'spsd') takes up to six snapshots at once from a zororida panel, the
// instantaneous, average and peak curves of its two traces, and adds them
// to the spectral snapshots window; KDXSpecSnapshotDetailsDialog ('spdd',
// resource 156 unless the caller gives another) edits one snapshot's name
// and comments; KDXSpecSnapshotAverageDialog is the details dialog on
// resource 155, for an average's result. OK is item 1, Cancel 2, item 3
// the default-button ring. Main thread only.
#pragma once

#include "framework/KDXDialogWindow.h"
#include "framework/KDXString.h"

class KDXSpectralPanelBase;
class KDXSpectralSnapshot;

// The common modal loop: until OK or Cancel (a quit ends it as cancelled).
class KDXSpecDialogBase : public KDXDialogWindow {
 public:
  short PoseModal() override;
  void DrawUserItem(short item) override;
  bool QueryWasCancelled() const { return fItemHit != 1; }

 protected:
  // Builds the dialog; false when its resources are missing.
  bool Build(short resource);
  void SetItemText(short item, const KDXString& text);
  void QueryItemText(short item, KDXString& text);

  short fItemHit = 0;
};

class KDXSpecSnapshotDialog : public KDXSpecDialogBase {
 public:
  KDXSpecSnapshotDialog(KDXSpectralPanelBase* panel, const KDXString& name1, const KDXString& name2, int c10,
                        int c11, int c12, int c13, int c14, int c15, int poseNow);
  // Closed with OK: the snapshots of the boxes that are on go to the
  // spectral snapshots window.
  short PoseModal() override;
  UInt32 GetWindowType() override { return 'spsd'; }
  bool IsWindowType(UInt32 type) override { return type == 'spsd' || KDXDialogWindow::IsWindowType(type); }
  UInt32 QueryTimestamp() const { return fTimeStamp; }

 private:
  void TakeSnapshots();

  KDXSpectralPanelBase* fPanel;  // not owned
  UInt32 fTimeStamp = 0;
};

class KDXSpecSnapshotDetailsDialog : public KDXSpecDialogBase {
 public:
  // resource 65535 (-1) means 156.
  KDXSpecSnapshotDetailsDialog(KDXSpectralSnapshot* snapshot, int poseNow, short resource);
  // Closed with OK: comments (item 6), then name (item 5).
  short PoseModal() override;
  UInt32 GetWindowType() override { return 'spdd'; }
  bool IsWindowType(UInt32 type) override { return type == 'spdd' || KDXDialogWindow::IsWindowType(type); }

 protected:
  KDXSpectralSnapshot* fSnapshot;  // not owned
};

class KDXSpecSnapshotAverageDialog : public KDXSpecSnapshotDetailsDialog {
 public:
  explicit KDXSpecSnapshotAverageDialog(KDXSpectralSnapshot* snapshot);
};

// The date and time of a time stamp as the dialogs show it: the
// abbreviated date, a blank, the time with seconds.
void KDXFormatSnapshotTime(UInt32 timeStamp, KDXString& text);
// The zororida panels' snapshot offer: the snapshot dialog, posed.
void KDXPoseSpecSnapshotDialog(KDXSpectralPanelBase* panel, const KDXString& name1, const KDXString& name2, int c10,
                               int c11, int c12, int c13, int c14, int c15);
