// An outline view as a window controller uses one: items (opaque
// pointers the data source hands out) in rows, containers that show their
// children while expanded, one selected row. It is drawn by a data-browser
// control of the window (one row per visible item, the container rows
// marked open or closed). A click on a row asks the delegate as Cocoa
// does, more than once per click: when the mouse goes down and when it
// comes up; a row the delegate refuses is not selected. The data source
// and delegate are not owned. Main thread only.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/carbon/Controls.h"

class NSOutlineView;

class NSOutlineViewDataSource {
 public:
  virtual ~NSOutlineViewDataSource() = default;
  // item null: the top level.
  virtual long numberOfChildrenOfItem(NSOutlineView* view, void* item) = 0;
  virtual bool isItemExpandable(NSOutlineView* view, void* item) = 0;
  virtual void* childOfItem(NSOutlineView* view, long index, void* item) = 0;
  virtual std::string objectValueForItem(NSOutlineView* view, void* item) = 0;
};

class NSOutlineViewDelegate {
 public:
  virtual ~NSOutlineViewDelegate() = default;
  virtual bool selectionShouldChangeInOutlineView(NSOutlineView*) { return true; }
  virtual bool shouldSelectItem(NSOutlineView*, void*) { return true; }
  virtual void outlineViewSelectionDidChange(NSOutlineView*) {}
};

class NSOutlineView {
 public:
  // Over the data browser (may be null: an outline without a view).
  explicit NSOutlineView(ControlRef browser);
  ~NSOutlineView();
  NSOutlineView(const NSOutlineView&) = delete;
  NSOutlineView& operator=(const NSOutlineView&) = delete;

  void setDataSource(NSOutlineViewDataSource* source) { fSource = source; }
  void setDelegate(NSOutlineViewDelegate* delegate) { fDelegate = delegate; }
  // Asks the data source again for every visible row.
  void reloadData();

  bool isItemExpanded(void* item) const { return fExpanded.count(item) != 0; }
  void expandItem(void* item);
  void collapseItem(void* item);

  long numberOfRows() const { return long(fRows.size()); }
  // Null outside the rows.
  void* itemAtRow(long row) const;
  long rowForItem(void* item) const;
  // -1 when nothing is selected.
  long selectedRow() const { return fSelected; }
  void* selectedItem() const { return itemAtRow(fSelected); }
  // Selects the row without asking (-1: none); tells the delegate when it changed.
  void selectRow(long row);
  // A click on the row, as the mouse makes it.
  void clickRow(long row);
  // The text a row shows (with an open or closed mark before a container).
  std::string rowText(long row) const;

 private:
  static OSStatus ItemData(ControlRef browser, UInt32 item, UInt32 property, struct OpaqueDataBrowserItemDataRef* data,
                           Boolean setValue);
  static void ItemNotification(ControlRef browser, UInt32 item, UInt32 message);
  void AddRows(void* parent, int depth);
  void ShowRows();

  struct Row {
    void* item;
    int depth;
    bool container;
  };
  ControlRef fBrowser;
  NSOutlineViewDataSource* fSource = nullptr;
  NSOutlineViewDelegate* fDelegate = nullptr;
  std::vector<Row> fRows;
  std::set<void*> fExpanded;
  long fSelected = -1;
  bool fShowing = false;  // while the view's own changes notify back
  long fClicked = -1;     // the row the browser selected, until it has told of the whole set
};
