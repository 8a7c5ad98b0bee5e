// The Record Panel's track lanes: one lane per active track (box position
// x 19 + channel) with a header (box, channel, name, record-enable
// button) and the live waveform overview of the record engine's take. It
// owns the record-enable table of every track, which the plug-in graphs
// reach through the record-panel track hook (hosting/VXORecordPanelTracks.h)
// and the page hands to the record engine; the table is kept in 'recP'
// 'chnE', the zoom and scroll positions in 'recP' too. It scrolls and
// zooms vertically by lanes shown and horizontally by 1024-frame blocks
// per pixel column. One widget in the system: gGlobalRecorder.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "framework/KDXFont.h"
#include "framework/KDXTimeout.h"
#include "widgets/KDXWidget.h"

class KDXCARecordEngine;
class KDXMultiRecordWidget;
class KDXScrollBarWidget;

// A deferred refresh: fires on the next run-loop turn and refreshes the widget.
class KDXRecordEnableTimeout : public KDXTimeout {
 public:
  explicit KDXRecordEnableTimeout(KDXMultiRecordWidget* widget) : KDXTimeout(0), fWidget(widget) {}
  void HandleTimeout() override;

 private:
  KDXMultiRecordWidget* fWidget;
};

class KDXMultiRecordWidget : public KDXWidget {
 public:
  struct TrackLayout {
    KDXRect name, enable, overview;
  };

  KDXMultiRecordWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXMultiRecordWidget() override;

  void Draw() override;
  void Refresh() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool flag) override;
  void Idle() override;
  bool SetCursor(KDXPoint& p) override { return WouldHit(p); }

  void SetVScrollbar(KDXScrollBarWidget* bar);
  void SetHScrollbar(KDXScrollBarWidget* bar);
  long QueryNumberOfTracks() const { return fNumTracks; }
  long QueryNumberOfChannelsPerBox() const { return fChannelsPerBox; }
  bool QueryTrackEnable(long track) const;
  // Any track armed, of the boxes shown or stored for boxes still to come.
  bool QueryAnyTrackArmed() const;
  void SetBoxTrackEnable(long boxUniqueID, long channel, bool on);
  bool QueryBoxTrackEnable(long boxUniqueID, long channel) const;
  void QueryTrackName(long track, KDXString& name) const;
  // The page's record engine; the page tells it when it makes and deletes one.
  KDXCARecordEngine* QueryActiveEngine() const { return fEngine; }
  void SetActiveEngine(KDXCARecordEngine* engine) { fEngine = engine; }
  void Reset();
  void RefreshOnRunloop();
  // Called by the deferred refresh.
  void RefreshPending();

  static void ZoomInHelper(KDXMultiRecordWidget* w);
  static void ZoomOutHelper(KDXMultiRecordWidget* w);
  static void ZoomInHelperVertical(KDXMultiRecordWidget* w);
  static void ZoomOutHelperVertical(KDXMultiRecordWidget* w);
  static void ScrollUpHelper(KDXMultiRecordWidget* w);
  static void ScrollDownHelper(KDXMultiRecordWidget* w);
  static void ScrollLeftHelper(KDXMultiRecordWidget* w);
  static void ScrollRightHelper(KDXMultiRecordWidget* w);

  // What the page and tests read.
  long QueryHorizontalZoom() const { return fHZoom; }
  long QueryLanesWanted() const { return fLanesWanted; }
  long QueryLanesShown() const { return fLanesShown; }
  const std::vector<long>& QueryActiveTracks() const { return fActiveTracks; }
  // The layout of a drawn lane (0 from the top), false when not drawn.
  bool QueryLaneLayout(long lane, TrackLayout& layout, long& track) const;
  long QueryHeaderRight() const { return fHeaderRight; }

 private:
  static void VScrollbarCallback(void* reference, double value);
  static void HScrollbarCallback(void* reference, double value);
  void ComputeActiveTracks();
  void LayoutAndDrawLanes();
  bool DrawActiveTrackHeader(long lane, const KDXRect& laneRect, long track);
  void DrawChannelOverviews(bool force);
  void DrawChannelOverview(long lane, UInt32 firstColumn, UInt32 lastColumn);
  void RefreshGuts();
  void StoreEnables();
  void SetHorizontalZoom(long zoom);
  void SetLanesWanted(long lanes);
  bool TrackShown(long box) const;
  bool CardTrackActive(long track, long* order) const;
  long LaneAt(const KDXPoint& p) const;
  void DrawEnableButton(long lane, bool pressed);
  void AfterEnablesChanged();
  static void RegisterCommandKeys();

  KDXScrollBarWidget* fVScroll = nullptr;
  KDXScrollBarWidget* fHScroll = nullptr;
  UInt32 fLastBlockDrawn = 0;
  long fLaneWidth = 0;
  long fLanesHeight = 0;
  long fNumTracks = 0;
  long fLastClickedLane = -1;
  long fZoomAtLastDraw = 0;
  long fFirstColumnDrawn = 0, fLastColumnDrawn = 0;
  long fHZoom = 5;
  long fLanesWanted = 0;
  KDXFont fHeaderFont;
  long fChannelsPerBox = 19;
  long fReferenceNameCount = 36;
  std::vector<SInt32> fEnables;
  long fLanesTop = 0;
  long fHeaderRight = 0;
  std::unique_ptr<KDXRecordEnableTimeout> fPendingRefresh;
  std::vector<TrackLayout> fLayouts;
  std::vector<long> fLaneTracks;
  std::vector<long> fActiveTracks;
  long fLanesDrawn = 0;
  long fLanesShown = 1;
  bool fCompactHeaders = false;
  std::vector<long> fLaneHeights;
  KDXCARecordEngine* fEngine = nullptr;
  double fHScrollValue = 0;
};

extern KDXMultiRecordWidget* gGlobalRecorder;

// The creator of the page's descriptor table (no parameters).
KDXWidget* KDXMultiRecordWidgetCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* params);
