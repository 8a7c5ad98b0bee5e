// The snapshot lists: a framed list under a one-line header holding an
// ordered sequence of records, one 16-pixel row each, with a multiple
// selection, vertical scrolling (scroll bar, wheel, auto-scroll while
// dragging), reordering by dragging the selected rows, a dialog per record
// on double click and removal with a save prompt. KDXSnapshotListWidget is
// the shared design; KDXOverlayListWidget holds the transfer-function
// overlays of a transfer-function window (ResponseSnapshot), and
// KDXSpectralSnapshotsWidget the spectral snapshots (KDXSpectralSnapshot).
// The rows are widgets of the list's host (the window), not of the list;
// the list creates and deletes them. Records enter through Add and leave
// through the removals, which delete them; destroying a list deletes its
// rows and records. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXBitVector.h"
#include "framework/KDXDragGrayRgn.h"
#include "widgets/KDXFrameWidget.h"

class KDXHiliteableWidget;
class KDXScrollBarWidget;
class KDXSnapshotController;
class KDXSpectralSnapshot;
class KDXSpectralSnapshotController;
class KDXWidgetHostWidget;
class ResponseSnapshot;

typedef SInt32 KDXFadeMode;

// Whether two clicks are close enough for one multi-click sequence: within
// 2 pixels (squared distance at most 4), computed in full width.
bool KDXClicksAreClose(const KDXPoint& a, const KDXPoint& b);

class KDXSnapshotListWidget : public KDXFrameWidget {
 public:
  KDXSnapshotListWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // The rows go; the records are deleted by the subclasses' destructors.
  ~KDXSnapshotListWidget() override;

  long QueryCount() const { return fNumberOfRecords; }
  // Null for n outside 0 ... count - 1.
  void* QueryNthRecord(long n) const;
  KDXWidgetHostWidget* QueryNthRow(long n) const;
  // The n-th selected entry in display order (from 0); null when fewer.
  void* QueryNthSelectedRecord(long n) const;
  KDXWidgetHostWidget* QueryNthSelectedRow(long n) const;
  long QueryNumberSelected() const;
  bool IsRowSelected(long n) const { return n >= 0 && n < fNumberOfRecords && fSelection.GetBit(UInt32(n)) != 0; }

  void SetScrollBar(KDXScrollBarWidget* bar) { fScrollBar = bar; }
  KDXScrollBarWidget* QueryScrollBar() const { return fScrollBar; }
  SInt32 QueryFirstVisible() const { return fFirstVisible; }
  SInt32 QueryAnchor() const { return fAnchor; }
  SInt32 QueryDropIndex() const { return fDropIndex; }
  SInt32 QueryAskBeforeRemoving() const { return fAskBeforeRemoving; }
  void SetAskBeforeRemoving(SInt32 ask) { fAskBeforeRemoving = ask; }
  float QueryListTop() const { return fListTop; }
  // trunc((bottom - list top) / 16).
  long QueryVisibleRows() const;
  // Row i's rectangle, and the row at a vertical position (-1 above the
  // list area; may be past the end).
  KDXRect QueryRowRect(long i) const;
  long QueryRowAt(SInt32 v) const;

  // Whether it went on (1) or the user kept it (0); 1 for n out of range.
  int DeleteNth(long n);
  // From the last selected to the first, stopping at the first kept one;
  // whether any went.
  bool DeleteSelected();
  // The save-request dialog for a dirty record while asking (modified: it
  // has a file; unsaved: none; %s its name): 1 to go on (saved, or not to
  // be saved), 0 when the user cancelled or the save failed.
  int AskToSave(void* record, const char* modified, const char* unsaved);
  // AskToSave over every record (all) or the selected ones; 1 when the
  // user cancelled, else 0. 0 at once while not asking.
  int CheckForSave(int all, const char* modified, const char* unsaved);
  void MoveNthItemToPosition(long from, long to);
  void MoveNthSelectedToPosition(long n, long to);
  void ResetSelection();
  void Select(long row, int toggle, int extend);
  void RefreshRow(long n);

  void ScrollTo(long first);
  void ScrollWidgets();
  KDXRect SetWidgetBounds(const KDXRect& r) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;
  void Draw() override;
  void DrawHeader();
  bool HitTest(TWind* window, const KDXPoint& p) override;
  void HandleMultiClick(TWind* window, const KDXPoint& p, signed char clicks) override;
  // Whether the selected rows were dragged.
  bool DoDragSelection(TWind* window, long row, const KDXPoint& click);
  static int DragAction(void* list, KDXDragPhase phase, const KDXPoint& point, const KDXPoint& previous);

 protected:
  // Appends a record with a new row at the end.
  void Add(void* record);
  // Deletes every row and record (the subclasses' destructors call it).
  void DeleteAll();

  // ---- what differs between the two lists
  virtual KDXWidgetHostWidget* MakeRow(const KDXRect& r, void* record) = 0;
  virtual KDXHiliteableWidget* NameLabelOf(KDXWidgetHostWidget* row) const = 0;
  virtual void DeleteRecord(void* record) = 0;
  virtual bool IsRecordDirty(void* record) const = 0;
  virtual bool RecordHasFile(void* record) const = 0;
  virtual void QueryRecordName(void* record, KDXString& name) const = 0;
  virtual bool SaveRecord(void* record) = 0;
  // The header text over the last column.
  virtual const char* LastColumnTitle() const = 0;
  virtual bool DrawsSwitchColumns() const = 0;
  // Spectral: extend adds to the selection, a drag across rows keeps the
  // rows passed over, and a click on a selected row ends with nothing more.
  virtual bool IsAdditive() const = 0;
  // The double click's dialogs over the selected records.
  virtual void EditSelected() = 0;
  virtual void AfterDrag() = 0;
  virtual void AfterRemoval() {}

 private:
  bool HostHolds(const KDXWidget* widget) const;
  void PlaceRow(long i);
  void FlushRow(long i);
  void Hilite(long i, int on);

 protected:
  std::vector<void*> fRecords;
  std::vector<KDXWidgetHostWidget*> fControllers;
  SInt32 fNumberOfRecords = 0;
  KDXScrollBarWidget* fScrollBar = nullptr;  // not owned
  SInt32 fAnchor = -1;
  KDXBitVector fSelection;
  UInt32 fLastClickTime = 0;
  KDXPoint fLastClickPoint;
  SInt8 fClickCount = 0;
  SInt32 fFirstVisible = 0;
  SInt16 fColumnCentres[3] = {155, 173, 191};
  SInt32 fAskBeforeRemoving = 1;
  SInt32 fDropIndex = -1;
  float fListTop = 0;
  float fTextLeft = 0;
};

class KDXOverlayListWidget : public KDXSnapshotListWidget {
 public:
  KDXOverlayListWidget(const KDXRect& bounds, KDXWidgetHost* host);
  ~KDXOverlayListWidget() override;

  long QueryNumberOfOverlays() const { return fNumberOfRecords; }
  ResponseSnapshot* QueryNthOverlay(long n) const { return static_cast<ResponseSnapshot*>(QueryNthRecord(n)); }
  ResponseSnapshot* QueryNthSelectedOverlay(long n) const {
    return static_cast<ResponseSnapshot*>(QueryNthSelectedRecord(n));
  }
  KDXSnapshotController* QueryNthSelectedSnapshotController(long n) const;
  KDXSnapshotController* QueryNthController(long n) const;
  // Sets the record's owner list and list index, then a row at the end.
  void AddOverlay(ResponseSnapshot* record);
  int DeleteNthOverlay(long n) { return DeleteNth(n); }
  void DeleteSelectedOverlays() { DeleteSelected(); }
  void SelectNthOverlay(long row, int toggle, int extend) { Select(row, toggle, extend); }
  void RefreshOverlay(long n) { RefreshRow(n); }
  long DrawNthOverlay(long n, KDXRect& r, int);
  // The transfer-function window of the hosting overlay list window
  // redraws its traces.
  void RefreshTraces();
  void SetAllVisible(int on);
  void SetAllSmooth(int on);
  void SetAllInverted(int on);
  void SetAllFades(KDXFadeMode mode);

 protected:
  KDXWidgetHostWidget* MakeRow(const KDXRect& r, void* record) override;
  KDXHiliteableWidget* NameLabelOf(KDXWidgetHostWidget* row) const override;
  void DeleteRecord(void* record) override;
  bool IsRecordDirty(void* record) const override;
  bool RecordHasFile(void* record) const override;
  void QueryRecordName(void* record, KDXString& name) const override;
  bool SaveRecord(void* record) override;
  const char* LastColumnTitle() const override { return "Fade"; }
  bool DrawsSwitchColumns() const override { return true; }
  bool IsAdditive() const override { return false; }
  void EditSelected() override;
  void AfterDrag() override { RefreshTraces(); }
};

class KDXSpectralSnapshotsWidget : public KDXSnapshotListWidget {
 public:
  KDXSpectralSnapshotsWidget(const KDXRect& bounds, KDXWidgetHost* host);
  ~KDXSpectralSnapshotsWidget() override;

  KDXSpectralSnapshot* QueryNthSnapshot(long n) const { return static_cast<KDXSpectralSnapshot*>(QueryNthRecord(n)); }
  KDXSpectralSnapshot* QueryNthSelectedSnapshot(long n) const {
    return static_cast<KDXSpectralSnapshot*>(QueryNthSelectedRecord(n));
  }
  KDXSpectralSnapshotController* QueryNthController(long n) const;
  void AddSnapshot(KDXSpectralSnapshot* record) { Add(record); }
  int DeleteNthSnapshot(long n) { return DeleteNth(n); }
  void DeleteSelectedSnapshots() { DeleteSelected(); }
  void SelectNthSnapshot(long row, int toggle, int extend) { Select(row, toggle, extend); }
  void RefreshSnapshot(long n) { RefreshRow(n); }

 protected:
  KDXWidgetHostWidget* MakeRow(const KDXRect& r, void* record) override;
  KDXHiliteableWidget* NameLabelOf(KDXWidgetHostWidget* row) const override;
  void DeleteRecord(void* record) override;
  bool IsRecordDirty(void* record) const override;
  bool RecordHasFile(void* record) const override;
  void QueryRecordName(void* record, KDXString& name) const override;
  bool SaveRecord(void* record) override;
  const char* LastColumnTitle() const override { return "Show  In"; }
  bool DrawsSwitchColumns() const override { return false; }
  bool IsAdditive() const override { return true; }
  void EditSelected() override;
  void AfterDrag() override;
  void AfterRemoval() override;
};

// The scroll bars' callbacks: ScrollTo of the value truncated toward zero.
void _OverlayListScrollHelper(void* list, double value);
void _SpectralSnapshotsScrollHelper(void* list, double value);
