// KDXMixerWidgetPane: the scrolling row of strip panes inside a mixer
// window. It keeps its strip panes in left-to-right order (each also a
// widget of the row, so the row's host owns it), rebuilds them from the
// mixer model, lays them out side by side with one pixel of overlap,
// manages the window's two scroll bars, keeps the selection, drags the
// selected strips to a new place, applies one edit to every selected
// strip in one undo group, answers the control-surface queries that
// address a strip by position, and archives itself as the window's view
// ("KDXMixerWidgetPane", version 3). Its Idle refreshes the boxes' meters.
// Main thread only.
#pragma once

#include <set>
#include <vector>

#include "framework/KDXUndoManager.h"
#include "mixer/KDXMixerStripPane.h"
#include "widgets/KDXWidgetPane.h"

class QVArchiver;
class VXOAbstractMixer;

class KDXMixerWidgetPane : public KDXWidgetPane {
 public:
  static constexpr long kAllSections = -1;
  static constexpr long kSendSections = 13;  // drag, fader, pan
  static constexpr SInt32 kScrollStep = 50;  // pixels per arrow click
  static constexpr SInt32 kMaxAutoScroll = 50;

  // Top and left fixed, right and bottom follow the window; no automatic
  // content layout; idling on.
  KDXMixerWidgetPane(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // The strip panes go with the host; the scroll bars are detached.
  ~KDXMixerWidgetPane() override;

  // ---- model and layout
  // 1: every pane anew; else the panes that still belong stay and update.
  void SyncWithModel(long mode);
  // Appended for a position outside 0 ... count - 1 (-1 appends).
  KDXMixerStripPane* CreateNewStripAt(long position, KDXMixerStripType type, VXOAbstractChannelStrip* strip);
  void ArrangeStrips();
  virtual void UpdateScrollBars();
  void SetManagesScrollbars(bool horizontal, bool vertical);
  void DragSelectedStrips(long strip);
  void MoveStrip(long from, long to, std::set<KDXMixerStripPane*>* moved);
  void DeleteSelectedStrips();
  void SortStripsByViewNumber();
  void ClearView();
  void RefreshStripsFromModel();
  void RefreshRecordEnables();
  void ResetAllMeters();

  long QueryStripHeight() const { return KDXMixerStripPane::QueryHeightForSections(fSectionMask); }
  KDXMixerStripPane* QueryNthStrip(long n) const;
  long QueryNumberOfStrips() const { return long(fStrips.size()); }
  KDXMixerStripPane* FindPaneForStrip(VXOAbstractChannelStrip* strip) const;
  KDXMixerStripPane* FindPaneForBus(VXOMixerBus* bus) const;
  // From the pane at start, leftwards when p lies left of it, else
  // rightwards: the pane whose bounds hold p.h (edges included).
  KDXMixerStripPane* FindStripForPoint(long start, const KDXPoint& p) const;

  // ---- send view
  void SetSendTargetBus(VXOMixerBus* bus) { fSendTargetBus = bus; }
  VXOMixerBus* QuerySendTargetBus() const { return fSendTargetBus; }
  void SetSendView(bool send) { fSendView = send; }
  bool QuerySendView() const { return fSendView; }
  void SetVisibleSectionMask(long mask) { fSectionMask = mask; }
  long QueryVisibleSectionMask() const { return fSectionMask; }
  bool QueryIsDragging() const { return fDragging; }
  KDXScrollBarWidget* QueryHorizontalScrollBar() const { return fHorizontalBar; }
  KDXScrollBarWidget* QueryVerticalScrollBar() const { return fVerticalBar; }

  // ---- selection
  void SelectAllStrips();
  void UnselectAllStrips();
  void ShiftSelectToStripNum(long n);
  void SetSelectionAnchor(long n) { fAnchor = n; }
  long QuerySelectionAnchor() const { return fAnchor; }
  void QueryFirstSelectedStripColor(RGBColor& c);

  // ---- edits on the selected strips, each one undo group
  void SetFaderGainOnSelectedStrips(double gain);
  void SetInputGainOnSelectedStrips(double gain);
  void SetSteroPanOnSelectedStrips(double pan);
  void SetSurroundPanOnSelectedStrips(double lr, double fb);
  void SetMuteOnSelectedStrips(bool on);
  void SetSoloOnSelectedStrips(bool on);
  void SetRecordEnableOnSelectedStrips(bool on);
  void SetPhaseInvertEnabledOnSelectedStrips(bool on);
  void SetInputPathOnSelectedStrips(long path);
  void SetCharacterTypeOnSelectedStrips(long type);
  void SetCharacterBypassOnSelectedStrips(long bypass);
  void TouchParameterOnSelectedStrips(long index);
  void ReleaseParameterOnSelectedStrips(long index);
  void SetNthInsertToPluginTypeIndexOnSelectedStrips(long insert, long type);
  // First to last; a bus strip whose own bus is the destination is skipped.
  void SetNthInsertToSendToBusOnSelectedStrips(long insert, long bus);
  // Both send every box's graph changes once; outputs are taken in strip
  // order when assigning.
  void DeassignDirectOutOnSelectedStrips(int pre);
  void AutoAssignDirectOutOnSelectedStrips(int pre);
  void SetSelectedStripsColor(const RGBColor& colour);
  void SetTargetBusOnSelectedStrips(VXOMixerBus* bus);
  // Every strip pane when none is selected.
  void SetSelectedStripsWidth(long pixels);

  // ---- by position: only a = 0 is served, b is not used
  KDXMixerStripPane* QueryStrip(long a, long b, long position) const;
  void QueryChannelName(long a, long b, long position, KDXString& name);
  bool QuerySelect(long a, long b, long position);
  bool QueryMute(long a, long b, long position);
  bool QuerySolo(long a, long b, long position);
  bool QueryRecordEnable(long a, long b, long position);
  bool QueryPhaseInvert(long a, long b, long position);
  double QueryMeter(long a, long b, long position, long meter);
  double QueryMixPan(long a, long b, long position, bool& hasPan);
  bool QueryInputGainParameters(long a, long b, long position, double& lower, double& upper, double& gain);
  double QueryMixFader(long a, long b, long position);
  void ToggleSelect(long a, long b, long position);
  void ToggleMute(long a, long b, long position);
  void ToggleSolo(long a, long b, long position);
  void ToggleRecordEnable(long a, long b, long position);
  void TogglePhaseInvert(long a, long b, long position);
  void SetSelect(long a, long b, long position, bool on);
  void SetMute(long a, long b, long position, bool on);
  void SetSolo(long a, long b, long position, bool on);
  void SetRecordEnable(long a, long b, long position, bool on);
  void SetPhaseInvert(long a, long b, long position, bool on);
  void SetMixFader(long a, long b, long position, double gain);
  void SetMixPan(long a, long b, long position, double pan);
  void SetInputGain(long a, long b, long position, double dB);
  void BumpMixPan(long a, long b, long position, double step);
  void BumpInputGain(long a, long b, long position, double dB);
  void SetCSMapping(long a, long b, long position, long channel);
  void ClearCSMappings();
  void FocusPluginUI(long strip, long insert);
  void SetPluginBypass(long strip, long insert, bool bypass);

  // ---- archive
  virtual const char* GetFactoryName() const { return "KDXMixerWidgetPane"; }
  virtual long GetArchiveVersionNumber() const { return 3; }
  virtual void ArchiveWith(QVArchiver* archiver, unsigned long version);

  // ---- the pane
  void SetBounds(const KDXRect& r) override;
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void QueryNeutralColor(RGBColor& c) override;
  void NeutralizeBackground(const KDXRect& r) override;
  // Every box polled and the meters refreshed, then the strips' idle.
  void Idle() override;
  bool HasIdleWork() override { return true; }
  int PostHitTestWidgetsHook(TWind* window, const KDXPoint& p, short index, int hit) override;
  bool CanFocus() override { return true; }

 private:
  // The pane at the position whose target strip is valid, else null.
  KDXMixerStripPane* LiveStrip(long a, long b, long position) const;
  // The selected panes, last first (or first to last).
  std::vector<KDXMixerStripPane*> SelectedStrips(bool lastFirst) const;
  // The edit on each selected pane's live target strip, in one undo group,
  // each pane then shown again by its refresh (none: no refresh).
  template <class Edit>
  void EditSelected(bool lastFirst, void (KDXMixerStripPane::*refresh)(), Edit edit);
  void RemovePaneAt(size_t index);
  // One pass of a drag: selected panes gathered at n - p ... n - p + k - 1.
  bool GatherSelected(const std::vector<KDXMixerStripPane*>& selected, long first,
                      std::set<KDXMixerStripPane*>* moved);

  std::vector<KDXMixerStripPane*> fStrips;
  KDXScrollBarWidget* fHorizontalBar = nullptr;  // in the parent host
  KDXScrollBarWidget* fVerticalBar = nullptr;
  VXOMixerBus* fSendTargetBus = nullptr;  // not owned
  bool fSendView = false;
  bool fDragging = false;
  long fSectionMask = kAllSections;
  long fAnchor = 0;
};

// The undo step of a strip's width: the pane (not owned; retargeted to none
// when it goes) and the width to restore. With the old scale the strip gets
// that scale back, so a strip wider than 50 units (more than two channels)
// returns to its own width and not to width / 50 of its unit.
class KDXSetStripViewWidthCommand : public KDXCommand {
 public:
  KDXSetStripViewWidthCommand(KDXMixerStripPane* pane, long width, double scale = 0)
      : KDXCommand(pane), fWidth(width), fScale(scale) {}
  void Perform(KDXUndoManager* manager) override;
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;

 private:
  long fWidth;
  double fScale;  // 0: none, the width becomes a scale as the menu's do
};
