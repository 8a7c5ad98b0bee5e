// The layout both snapshot list windows share: a list widget filling the
// content but for a 16-pixel right column that holds the command popup at
// the top and the scroll bar ("List Scroller", one row a step) below it,
// the lowest 13 pixels left for the grow box. Sizes snap to whole rows
// under the header of the bold standard GUI font; zooming out fits the
// rows. Each window registers a quit hook that asks about modified
// records. Subclasses build the list and the popup; the scroll bar is
// built here. Main thread only.
#pragma once

#include "framework/KDXFont.h"
#include "platform/carbon/Files.h"
#include "platform/cf/CFString.h"
#include "widgets/KDXWidgetWindow.h"

class KDXScrollBarWidget;
class KDXSnapshotListWidget;
class KDXWindowPopupWidget;

// The size rules with a header font of that baseline skip: width at least
// 125; with h = skip + 2, height at least h + 80 (five rows), then h plus
// the rest rounded to whole 16-pixel rows.
void KDXConstrainSnapshotListSize(long& width, long& height, SInt32 baselineSkip);
// The bold standard GUI font of the lists and their windows.
KDXFont KDXBoldStandardGUIFont();
// Dialog 147 with text in item 4 (OK only).
void KDXShowSnapshotMessage(const char* text);

class KDXSnapshotListWindow : public KDXWidgetWindow {
 public:
  // The default bounds (38 down to 188, 300 wide against the right of the
  // largest window bounds, 3 pixels in), invisible; no widgets yet.
  explicit KDXSnapshotListWindow(const KDXString& title);
  // The quit hook goes; the subclass deletes the list and the popup.
  ~KDXSnapshotListWindow() override;

  void Close() override { Hide(); }
  void Constrain(long& width, long& height, int) override;
  KDXRect& ConstrainBounds(KDXRect& r) override;
  void GetZoomOutBounds(KDXRect& r) override;
  void DrawContent() override;
  short HandleHitTest(const KDXPoint& where) override { return KDXWidgetWindow::HandleHitTest(where); }
  void Idle() override {}
  void ResizeWidgets(const KDXRect& r) override;
  void SizeWindow(short width, short height, int redrawGrowBox) override;

  KDXScrollBarWidget* QueryScrollBar() const { return fScroll; }
  KDXWindowPopupWidget* QueryCommandPopup() const { return fPopup; }
  // Whether the user cancelled (1) the save questions of the records
  // (all, or the selected ones).
  virtual int CheckSnapshotsForSave(int all) = 0;
  static SInt16 sQuitHookHelper(UInt32 window);

 protected:
  // Builds the scroll bar, lays the widgets out, shows the window, marks it
  // for a full redraw and registers the quit hook; after the subclass made
  // list and popup (the scroll bar's callback and reference given).
  void FinishConstruction(void (*scrollHelper)(void*, double));
  // The get-file dialog for one file of the type, in the folder
  // remembered under key, the auto-hide and auto-show hooks around it;
  // it offers the files of that Finder type or whose names end in
  // extension (".snap"), and folders. Whether a file was chosen.
  static bool ChooseFile(CFStringRef key, OSType type, const char* extension, FSSpec& file);
  // Tells the user that the chosen file could not be read as what
  // ("a spectral snapshot").
  static void ReportUnreadableFile(const FSSpec& file, const char* what);
  // Maximum, span and step of the bar after the count changed; its value
  // then the count, notified (the list scrolls to its end).
  void UpdateScrollBar(bool toEnd);

  KDXSnapshotListWidget* fList = nullptr;  // owned by the subclass
  KDXScrollBarWidget* fScroll = nullptr;   // owned
  KDXWindowPopupWidget* fPopup = nullptr;  // owned by the subclass
  SInt32 fNeedsFullRedraw = 1;
  UInt32 fQuitReference = 0;
};
