// The "Command Keys" window: a floating window listing every entry of the
// command-key server with its command name and key. A double click on a
// row opens the key dialog for each selected row and stores the captured
// key. It follows the server as entries come and go, and remembers its
// bounds ('rect', the structure bounds, as it stores them so it restores
// them) and visibility ('visa') under the preference sub-key 'kcmd'.
// Closing only hides it. Main thread only.
#pragma once

#include "framework/KDXBitVector.h"
#include "framework/KDXHandleBasedArray.h"
#include "widgets/KDXFrameWidget.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXHiliteableWidget.h"
#include "widgets/KDXWidgetHostWidget.h"
#include "widgets/KDXWidgetWindow.h"

class KDXCommandKeysWidget;

// One key: drawn right-aligned in the widget with its modifiers.
class KDXKeyCommandWidget : public KDXWidget {
 public:
  // key: a key-table code (0: none).
  KDXKeyCommandWidget(const KDXRect& bounds, KDXWidgetHost* host, UInt8 key, long modifiers);
  // Stores them, draws the widget and flushes it.
  void SetKey(UInt8 key, long modifiers);
  // Stores them only (the row draws them next).
  void StoreKey(UInt8 key, long modifiers) {
    fKey = key;
    fModifiers = modifiers;
  }
  UInt8 QueryKey() const { return fKey; }
  long QueryModifiers() const { return fModifiers; }
  void Draw() override;

 private:
  UInt8 fKey;
  long fModifiers;
};

// One row of the list, 16 pixels high: the entry's name and key, widgets of
// its own in the row's coordinates, which it deletes when it goes.
class KDXCommandKeyController : public KDXWidgetHostWidget {
 public:
  static constexpr SInt32 kRowHeight = 16;
  KDXCommandKeyController(const KDXRect& bounds, KDXWidgetHost* host, KDXCommandKeysWidget* list, UInt32 entry);
  ~KDXCommandKeyController() override;
  // r: the row's own rectangle, {0, 0, width, height}.
  void ResizeWidgets(const KDXRect& r) override;
  // Clicks go on to the list, which selects and opens the dialog.
  bool HitTest(TWind*, const KDXPoint&) override { return false; }
  // Neutral background, then the name and key as the server has them now.
  void DrawBeforeWidgetsHook() override;
  // The name and key as the server has them now (drawn at the next Draw).
  void RefreshFromServer();
  KDXHiliteableWidget* QueryNameWidget() const { return fName; }
  KDXKeyCommandWidget* QueryKeyWidget() const { return fKey; }
  UInt32 QueryEntry() const { return fEntry; }

 private:
  KDXHiliteableWidget* fName = nullptr;
  KDXKeyCommandWidget* fKey = nullptr;
  UInt32 fEntry;
};

class KDXCommandKeysWidget : public KDXFrameWidget {
 public:
  KDXCommandKeysWidget(const KDXRect& bounds, KDXWidgetHost* host, const KDXFont& font);
  ~KDXCommandKeysWidget() override;

  UInt32 QueryNumberOfRows() const { return fRowCount; }
  KDXCommandKeyController* QueryNthRow(UInt32 n) const;
  bool IsRowSelected(UInt32 n) const { return n < fRowCount && fSelection.GetBit(n) != 0; }
  SInt32 QueryAnchor() const { return fAnchor; }
  SInt32 QueryFirstVisibleRow() const { return fFirstVisible; }
  SInt32 QueryListTop() const { return fListTop; }
  const KDXFont& QueryFont() const { return fFont; }

  KDXRect SetWidgetBounds(const KDXRect& r) override;
  void ScrollTo(SInt32 first);
  void SelectNthItem(SInt32 row, bool command, bool shift);
  void ClearSelection();
  // Appends or removes rows until there is one per server entry; whether
  // the count changed.
  bool FollowServer();
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& local) override;
  void HandleMultiClick(TWind* window, const KDXPoint& local, signed char clicks) override;

 private:
  void ComputeMetrics();
  void PlaceRows();
  void AddRow(UInt32 entry);
  void RemoveRow(UInt32 n);
  SInt32 RowAt(const KDXPoint& local) const;

  KDXHandleBasedArray<KDXCommandKeyController*> fRows;
  UInt32 fRowCount = 0;
  SInt32 fAnchor = -1;
  KDXBitVector fSelection;
  UInt32 fLastClick = 0;
  SInt32 fClickCount = 0;
  SInt32 fFirstVisible = 0;
  SInt32 fTextX = 0, fListTop = 0;
  KDXFont fFont;
};

class KDXCommandKeysWindow : public KDXWidgetWindow {
 public:
  // Opens at the stored bounds, else at its zoom-out bounds, and shows itself.
  KDXCommandKeysWindow();
  // Deletes the widgets it built.
  ~KDXCommandKeysWindow() override;

  UInt32 GetWindowType() override { return 'ckwL'; }
  bool IsWindowType(UInt32 type) override { return type == 'ckwL' || type == 'wind'; }
  void ResizeWidgets(const KDXRect& r) override;
  void Constrain(long& width, long& height, int) override;
  KDXRect& ConstrainBounds(KDXRect& r) override;
  void GetZoomOutBounds(KDXRect& r) override;
  bool CanGrow() override { return true; }
  void PositionChanged() override;
  void Close() override;
  void Idle() override;
  void DrawContent() override;
  void SizeWindow(short width, short height, int redrawGrowBox) override;
  void SetWindowBoundsNoForce(const KDXRect& r, int flag) override;
  // The mouse wheel: the scroll bar one row back for a positive delta on
  // the vertical axis (1), one row forward otherwise; always consumed.
  bool HandleMouseWheel(UInt16 axis, SInt32 delta);

  KDXCommandKeysWidget* QueryList() const { return fList; }
  KDXScrollBarWidget* QueryScrollBar() const { return fScrollBar; }
  // The structure bounds, as 'rect' holds them.
  void QueryStructureBounds(KDXRect& r);

 private:
  void UpdateScrollBar();
  static void ScrollHelper(void* reference, double value);

  KDXCommandKeysWidget* fList = nullptr;
  KDXScrollBarWidget* fScrollBar = nullptr;
  bool fEraseFirst = false;
};

// The window's size rules with a font of that baseline skip.
void KDXConstrainCommandKeysSize(long& width, long& height, SInt32 baselineSkip);
// ShowHideCommandKeysWindow and ToggleCommandKeysWindowVisibility: VXOCommandKeys.h.
