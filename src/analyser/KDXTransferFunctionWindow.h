// The transfer-function window: a measured transfer function as two
// graphs stacked over the window's width, magnitude (power ratio, on a
// logarithmic scale) above phase (radians, on a linear scale of ±7/6 of
// the phase range), and one underlay pair per stored snapshot of its
// overlay list, slot i for the list's i-th snapshot (trace number i + 2).
// Slot 0 hangs under both graphs, slot i under slot i - 1. Underlay pairs
// are made on demand and kept when snapshots go; one without a snapshot
// draws nothing. The owner sets the live arrays. Each underlay reads only
// its snapshot's points. Colours come by trace number from 'tCLR'. Other
// windows find it as the front window of type 'trsW'. Main thread only.
#pragma once

#include "framework/KDXHandleBasedArray.h"
#include "widgets/KDXWidgetWindow.h"

class KDXFont;
class KDXLiveTraceWidget;
class KDXLiveTraceOverlayWidget;
class KDXOverlayListWindow;
class ResponseSnapshot;

// Octaves per band of a binning mode: 0 continuous, 1 to 6 one to 1/24
// octave; any other mode 0.
double KDXBandWidthOfBinningMode(long mode);

class KDXTransferFunctionWindow : public KDXWidgetWindow {
 public:
  // Content bounds in global coordinates; invisible until shown.
  explicit KDXTransferFunctionWindow(const KDXRect& bounds);
  // The overlay list window goes with it.
  ~KDXTransferFunctionWindow() override;

  // Takes the snapshot into the next slot (the overlay list keeps it),
  // gives it its colour, makes the list window on the first one, and
  // redraws.
  void AddSnapshot(ResponseSnapshot* snapshot);
  // The underlay pair of slot index.
  void CreateUnderlay(long index);
  // Bands in the magnitude graph and its underlays; the phase graph stays
  // continuous. Nothing for the mode already set.
  void SetBinningMode(long mode);
  // Every underlay in line with the overlay list; both graphs redrawn.
  void RefreshTraces();
  // The running measurement: count points of each array (not owned; null
  // for none) at hertzPerBin; the graphs' frequency range follows it.
  void SetLiveData(float* magnitude, float* phase, long count, double hertzPerBin);
  // The live traces redrawn over their backgrounds.
  void RefreshLiveTraces();

  // 'tCLR' with sub-key n, else a plain colour of ours for n.
  void QueryTraceColor(RGBColor& c, long n) override;
  UInt32 GetWindowType() override { return 'trsW'; }
  bool IsWindowType(UInt32 type) override { return type == 'trsW' || KDXWidgetWindow::IsWindowType(type); }
  void ResizeWidgets(const KDXRect& bounds) override;

  KDXLiveTraceWidget* QueryMagnitudeTrace() const { return fTransferFunctionTrace; }
  KDXLiveTraceWidget* QueryPhaseTrace() const { return fPhaseFunctionTrace; }
  KDXOverlayListWindow* QueryOverlayListWindow() const { return fOverlayListWindow; }
  // How many times RefreshTraces ran (the lists' editing asks for it).
  long QueryTraceRefreshes() const { return fTraceRefreshes; }
  // The slot's underlays; null where there is no pair.
  KDXLiveTraceOverlayWidget* QueryMagnitudeUnderlay(long slot) const;
  KDXLiveTraceOverlayWidget* QueryPhaseUnderlay(long slot) const;
  long QueryHighestUnderlay() const { return fHighestUnderlay; }
  long QueryBinningMode() const { return fBinningMode; }
  float QueryPhaseRange() const { return fPhaseRange; }

 protected:
  // The phase graph's scale: ±7/6 of the range, a tick every range/18.
  void SetUpPhaseScale(KDXLiveTraceWidget* trace);
  // The graphs' places in content bounds.
  static void Layout(const KDXRect& content, KDXRect& magnitude, KDXRect& phase);

  KDXLiveTraceWidget* fTransferFunctionTrace = nullptr;
  KDXLiveTraceWidget* fPhaseFunctionTrace = nullptr;
  KDXHandleBasedArray<KDXLiveTraceOverlayWidget*> fTransferFunctionUnderlays;
  KDXHandleBasedArray<KDXLiveTraceOverlayWidget*> fPhaseFunctionUnderlays;
  KDXOverlayListWindow* fOverlayListWindow = nullptr;
  long fTraceRefreshes = 0;
  SInt32 fNumberOfSnapshots = 0;
  SInt32 fNumberOfColors = 0;
  SInt32 fHighestUnderlay = -1;
  KDXFont* fTraceFont = nullptr;
  double fHMin, fHMax, fHScaler;
  double fVScaler, fVMin, fVMax;
  float fPhaseRange = 3.14159265358979323846f;
  float* fTransferFunctionData = nullptr;
  float* fPhaseFunctionData = nullptr;
  long fLiveCount = 0;
  SInt32 fBinningMode = 0;
};
