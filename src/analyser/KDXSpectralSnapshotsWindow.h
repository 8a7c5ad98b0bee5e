// The spectral snapshots window ('ssnL', "Spectral Snapshot List"): the
// spectral snapshots the user takes from the zororida panels, in the list
// layout of the overlay list window, with the command popup (menu 225)
// that saves, loads, removes, exports and averages the selected snapshots
// and makes a transfer function from two of them for the transfer-
// function window. It does not remember its bounds. Closing hides it.
// Main thread only.
#pragma once

#include "analyser/KDXSnapshotListWindow.h"
#include "widgets/KDXWindowPopupWidget.h"

class KDXSpectralSnapshot;
class KDXSpectralSnapshotsWidget;
class KDXSpectralSnapshotsWindow;
class ResponseSnapshot;

constexpr short kKDXSpectralSnapshotsMenu = 225;

class KDXSpectralSnapshotsWindowPopupWidget : public KDXWindowPopupWidget {
 public:
  // Item 12's check mark from 'thrd'/'octv'.
  KDXSpectralSnapshotsWindowPopupWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                        short menuId, KDXSpectralSnapshotsWindow* window);
  // Items 1, 4, 6 and 11 with a row selected, 7 with exactly two.
  void AdjustMenu() override;
  void ProcessItem(short item) override;
  void SetAskItemChecked(int checked);
  void SetExportThirdOctavesItemChecked(int checked);
  // 'thrd'/'octv' (default 1) becomes its negation.
  void ToggleExportThirdOctaves();

  KDXSpectralSnapshotsWindow* fWindow;  // not owned
};

class KDXSpectralSnapshotsWindow : public KDXSnapshotListWindow {
 public:
  KDXSpectralSnapshotsWindow();
  ~KDXSpectralSnapshotsWindow() override;

  UInt32 GetWindowType() override { return 'ssnL'; }
  bool IsWindowType(UInt32 type) override { return type == 'ssnL' || type == 'wind'; }

  KDXSpectralSnapshotsWidget* QueryList() const { return fSpectralSnapshots; }
  KDXSpectralSnapshotsWindowPopupWidget* QueryPopup() const { return fCommandPopup; }

  void AddSnapshot(KDXSpectralSnapshot* record);
  void DeleteSelectedSnapshots();
  void SaveSelectedSnapshots();
  void ExportSelectedSnapshots();
  void LoadSnapshotFromDisk();
  void AverageSelectedSnapshots();
  void CreateTransferFunctionFromSelectedSnapshots();
  int CheckSnapshotsForSave(int all) override;

 private:
  KDXSpectralSnapshotsWidget* fSpectralSnapshots = nullptr;        // owned
  KDXSpectralSnapshotsWindowPopupWidget* fCommandPopup = nullptr;  // owned
};

// The front spectral snapshots window, shown; a new one when there is none.
KDXSpectralSnapshotsWindow* ShowSpectralSnapshotsWindow();

// The transfer function response / source of two spectra of n bins at one
// rate into t: 2n-point analysis, n + 1 points, magnitude the ratio, phase
// 0, fades 1; where the source is 0 or the ratio not finite, magnitude 1
// and fades 0; the last (Nyquist) point repeats the one before. False
// without memory.
bool KDXTransferFunctionFromSpectra(const KDXSpectralSnapshot& response, const KDXSpectralSnapshot& source,
                                    ResponseSnapshot& t);
// The averaged data of the snapshots of first's size and rate (the others
// left out), and the comment naming those averaged; null without memory.
float* KDXAverageSpectra(KDXSpectralSnapshot* const* snapshots, long count, KDXString& comment);
