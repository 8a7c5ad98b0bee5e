// The overlay list window ('ovrL', "Overlay List") of a transfer-function
// window: the overlay list, its scroll bar and the command popup (menu
// 213) that saves, loads, removes, averages and divides the selected
// overlays and switches the display flags of all of them. Its structure
// bounds are remembered ('tfov'/'rect'); it asks to save modified overlays
// when the application quits. Closing hides it; the transfer-function
// window deletes it. Main thread only.
#pragma once

#include <vector>

#include "analyser/KDXSnapshotListWindow.h"
#include "widgets/KDXWindowPopupWidget.h"

class KDXOverlayListWidget;
class KDXOverlayListWindow;
class KDXTransferFunctionWindow;
class ResponseSnapshot;

constexpr short kKDXOverlayListMenu = 213;

class KDXOverlayListWindowPopupWidget : public KDXWindowPopupWidget {
 public:
  KDXOverlayListWindowPopupWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuId,
                                  KDXOverlayListWindow* window);
  // Items 1, 4 and 6 with at least one row selected, 19 with exactly two.
  void AdjustMenu() override;
  void ProcessItem(short item) override;
  void SetAskItemChecked(int checked);

  KDXOverlayListWindow* fWindow;  // not owned
};

class KDXOverlayListWindow : public KDXSnapshotListWindow {
 public:
  explicit KDXOverlayListWindow(KDXTransferFunctionWindow* owner);
  ~KDXOverlayListWindow() override;

  UInt32 GetWindowType() override { return 'ovrL'; }
  bool IsWindowType(UInt32 type) override { return type == 'ovrL' || type == 'wind'; }
  // Stores the structure bounds under 'tfov'/'rect'.
  void PositionChanged() override;

  KDXOverlayListWidget* QueryList() const { return fOverlayList; }
  KDXOverlayListWindowPopupWidget* QueryPopup() const { return fCommandPopup; }
  KDXTransferFunctionWindow* QueryTransferFunctionWindow() const { return fTransferFunctionWindow; }

  void AddOverlay(ResponseSnapshot* record);
  void DeleteSelectedOverlays();
  void SaveSelectedOverlays();
  void LoadOverlayFromDisk();
  void AverageSelectedOverlays();
  void DivideSelectedOverlays();
  int CheckSnapshotsForSave(int all) override;

 private:
  KDXOverlayListWidget* fOverlayList = nullptr;            // owned
  KDXOverlayListWindowPopupWidget* fCommandPopup = nullptr;  // owned
  KDXTransferFunctionWindow* fTransferFunctionWindow;     // not owned
};

// The average of records of one length into r (arrays made here, fFFTSize
// and fHertzPerBin the first's, the three switches off): with weighting,
// coherence-weighted means (fFadeData1 the weight; the coherence becomes
// the root of its weighted mean); with log, the magnitude a geometric
// mean. A point whose weights sum to 0 takes the plain mean; a magnitude
// of 0 or below counts as the smallest positive float under log. False
// (r untouched) without records or memory.
bool KDXAverageResponseSnapshots(const std::vector<ResponseSnapshot*>& records, bool weighting, bool log,
                                 ResponseSnapshot& r);
// a / b into r (response a, source b, one length): magnitude ratio, phase
// difference, fades the geometric means; where b's magnitude is 0 or the
// ratio not finite, magnitude 1 and both fades 0. False without memory.
bool KDXDivideResponseSnapshots(const ResponseSnapshot& a, const ResponseSnapshot& b, ResponseSnapshot& r);
