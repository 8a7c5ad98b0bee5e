// A table view as a window controller uses one: rows of a data source in
// columns named by identifier, one selected row. It is drawn by a
// data-browser control of the window, one list-view column of text per
// table column (its property the identifier's first four characters), the
// browser's own selection being the table's: a click on a row selects it.
// The data source is not owned. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/Controls.h"

class NSTableView;

struct NSTableColumn {
  std::string identifier;
  std::string title;  // the header
  UInt16 width = 100;
};

class NSTableViewDataSource {
 public:
  virtual ~NSTableViewDataSource() = default;
  virtual long numberOfRowsInTableView(NSTableView* view) = 0;
  virtual std::string objectValueForTableColumn(NSTableView* view, const NSTableColumn& column, long row) = 0;
};

class NSTableView {
 public:
  // Over the data browser (may be null: a table without a view), with
  // its columns left to right.
  NSTableView(ControlRef browser, std::vector<NSTableColumn> columns);
  ~NSTableView();
  NSTableView(const NSTableView&) = delete;
  NSTableView& operator=(const NSTableView&) = delete;

  void setDataSource(NSTableViewDataSource* source) { fSource = source; }
  // Asks the data source again for every row; the selected row stays
  // while it is still a row.
  void reloadData();
  long numberOfRows() const { return fRows; }
  // -1 when nothing is selected.
  long selectedRow() const;
  // Selects the row alone (extend: as well); outside the rows nothing changes.
  void selectRow(long row, bool extend = false);
  void deselectAll();
  // What the cell of the column (by identifier) shows; empty outside.
  std::string textAt(long row, const std::string& identifier);

 private:
  static OSStatus ItemData(ControlRef browser, UInt32 item, UInt32 property, struct OpaqueDataBrowserItemDataRef* data,
                           Boolean setValue);
  const NSTableColumn* ColumnOf(UInt32 property) const;
  void Redraw();

  ControlRef fBrowser;
  std::vector<NSTableColumn> fColumns;
  NSTableViewDataSource* fSource = nullptr;
  long fRows = 0;
  long fSelected = -1;  // without a browser
};
