// What the overlay list and the spectral snapshots windows need of the
// transfer-function window ('trsW') and its two snapshot dialogs, at their
// least, until the full window and dialogs take their place: the window
// keeps its overlay list window (made with its first snapshot) and counts
// its trace refreshes; each dialog edits nothing and takes scripted
// answers as the user's until OK (item 1, any other kind, or none left)
// or Cancel (item 2, cancel); item 10 flips the average dialog's
// coherence weighting (on when it opens).
// Main thread only.
#pragma once

#include "widgets/KDXWidgetWindow.h"

class KDXOverlayListWindow;
class ResponseSnapshot;

class KDXTransferFunctionWindow : public KDXWidgetWindow {
 public:
  explicit KDXTransferFunctionWindow(const KDXRect& bounds);
  // The overlay list window (and with it the overlays) goes.
  ~KDXTransferFunctionWindow() override;

  UInt32 GetWindowType() override { return 'trsW'; }
  bool IsWindowType(UInt32 type) override { return type == 'trsW' || KDXWidgetWindow::IsWindowType(type); }

  // The overlay list window is made on first use and shown; it keeps s.
  void AddSnapshot(ResponseSnapshot* s);
  void RefreshTraces() { ++fTraceRefreshes; }

  KDXOverlayListWindow* QueryOverlayListWindow() const { return fOverlayListWindow; }
  long QueryTraceRefreshes() const { return fTraceRefreshes; }

 private:
  KDXOverlayListWindow* fOverlayListWindow = nullptr;  // owned
  long fNumberOfSnapshots = 0;
  long fTraceRefreshes = 0;
};

class KDXTFSnapshotDialog {
 public:
  KDXTFSnapshotDialog(ResponseSnapshot& snapshot, int poseNow);
  short PoseModal();
  bool QueryWasCancelled() const { return fCancelled; }

 protected:
  ResponseSnapshot& fSnapshot;
  bool fCancelled = false;
  short fItem = 0;
  bool fWeighting = true;
};

class KDXTFSnapshotAverageDialog : public KDXTFSnapshotDialog {
 public:
  KDXTFSnapshotAverageDialog(ResponseSnapshot& snapshot, int poseNow);
  int QueryUseCoherenceWeighting() const { return fWeighting ? 1 : 0; }
  int QueryUseLogAveraging() const { return 1; }
};
