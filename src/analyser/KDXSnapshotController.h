// The rows of the two snapshot lists: KDXSnapshotController (a transfer-
// function overlay: colour swatch, name, the V, S and I boxes and the fade
// popup of menu 210) and KDXSpectralSnapshotController (a spectral
// snapshot: swatch, name and the Show-In popup that assigns the snapshot to
// zororida panels). Each row is a widget host of its own, 16 pixels high,
// a widget of the list's window; it owns its children, not the record or
// the list. A click on a row's name goes on to the list (selection,
// dragging, double click); the other children edit the record directly.
// InformAllZororidaPanels tells every zororida panel of the link server
// that its snapshot underlays changed. Main thread only.
#pragma once

#include "widgets/KDXEditTextWidget.h"
#include "widgets/KDXWidgetHostWidget.h"

class KDXColorSwatchWidget;
class KDXHiliteableWidget;
class KDXOverlayListWidget;
class KDXPopupMenuWidget;
class KDXSCheckBoxWidget;
class KDXSpectralSnapshot;
class KDXSpectralSnapshotsWidget;
class KDXZororidaPanel;
class ResponseSnapshot;

constexpr SInt32 kKDXSnapshotRowHeight = 16;
constexpr short kKDXFadeModeMenu = 210;
// A popup never gets narrower than this when its row narrows.
constexpr SInt32 kKDXRowPopupMinimumWidth = 65;

// The popup's new right edge for a row of newRight: 2 pixels in, but at
// least the minimum width from the popup's left (the width taken as a
// 16-bit value, as the row computes it).
SInt32 KDXRowPopupRight(SInt32 popupLeft, SInt32 newRight);

class KDXSnapshotController : public KDXWidgetHostWidget {
 public:
  KDXSnapshotController(const KDXRect& rowRect, KDXWidgetHost* host, ResponseSnapshot* record,
                        KDXOverlayListWidget* list);
  ~KDXSnapshotController() override;

  void ResizeWidgets(const KDXRect& newBounds) override;
  void DrawBeforeWidgetsHook() override;
  void DrawAfterWidgetsHook() override {}
  void PostHitTestWidgetsHook(short widgetNumber, int& handled) override;
  // Swatch, name and the three boxes from the record (the fade popup is
  // left alone), then drawn.
  void Refresh() override;

  ResponseSnapshot* QueryRecord() const { return fSnapshot; }
  KDXHiliteableWidget* QueryNameLabel() const { return fNameLabel; }

  KDXSCheckBoxWidget* fVisibleBox = nullptr;
  KDXHiliteableWidget* fNameLabel = nullptr;
  KDXSCheckBoxWidget* fSmoothBox = nullptr;
  KDXSCheckBoxWidget* fInvertBox = nullptr;
  KDXPopupMenuWidget* fFadePopup = nullptr;
  KDXColorSwatchWidget* fColorSwatch = nullptr;
  ResponseSnapshot* fSnapshot;   // not owned
  KDXOverlayListWidget* fList;   // not owned
};

// The Show-In popup: one checked item per zororida panel of the link
// server (in its order), built only while the popup is open.
class KDXSGListPopupMenuWidget : public KDXToggleItemPopupMeuWidget {
 public:
  KDXSGListPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* row,
                           KDXSpectralSnapshot* record);
  ~KDXSGListPopupMenuWidget() override;

  bool HitTest(TWind* window, const KDXPoint& p) override;
  // Toggles the item-th panel in both masks (Option: that panel alone).
  void ProcessItem(short item) override;
  void SelectNthItem(short item) override;
  // The panels' names, checked by the instrument mask; the item count.
  long BuildMenu() override;
  // The shown text: the names of the panels in the instrument mask joined
  // by ", ", or "none".
  void ComputeCurrentItem();

  KDXSpectralSnapshot* fSnapshot;  // not owned
};

class KDXSpectralSnapshotController : public KDXWidgetHostWidget {
 public:
  KDXSpectralSnapshotController(const KDXRect& rowRect, KDXWidgetHost* host, KDXSpectralSnapshot* record,
                                KDXSpectralSnapshotsWidget* list);
  ~KDXSpectralSnapshotController() override;

  void ResizeWidgets(const KDXRect& newBounds) override;
  void DrawBeforeWidgetsHook() override;
  void DrawAfterWidgetsHook() override {}
  void PostHitTestWidgetsHook(short widgetNumber, int& handled) override;
  // Swatch and name from the record, then drawn.
  void Refresh() override;

  KDXSpectralSnapshot* QueryRecord() const { return fSnapshot; }
  KDXHiliteableWidget* QueryNameLabel() const { return fNameLabel; }

  KDXHiliteableWidget* fNameLabel = nullptr;
  KDXSGListPopupMenuWidget* fShowInPopup = nullptr;
  KDXColorSwatchWidget* fColorSwatch = nullptr;
  KDXSpectralSnapshot* fSnapshot;      // not owned
  KDXSpectralSnapshotsWidget* fList;   // not owned
};

// The zororida panels in the link server's order (only objects of their
// kind count); n from 1. Null past the end or for an object of that kind
// that is no zororida panel; found tells the two apart.
KDXZororidaPanel* KDXQueryNthZororidaPanel(long n, bool* found);
long KDXQueryNumberOfZororidaPanels();
// The name a panel goes by in the Show-In popup ("n/a" for null).
void KDXQueryZororidaPanelName(KDXZororidaPanel* panel, KDXString& name);
// Every zororida panel's underlays are to be rebuilt.
void InformAllZororidaPanels();
