// The description view's text from HTML, and the outline's rows, opening
// and selection questions, without a window; the table view, the radio
// matrix and the coloured text over a window's controls; modal sessions
// ended by their window's actions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Menus.h"
#include "platform/cocoa/NSApplication.h"
#include "platform/cocoa/NSControls.h"
#include "platform/cocoa/NSOutlineView.h"
#include "platform/cocoa/NSTableView.h"
#include "platform/cocoa/WebView.h"

namespace {

// Each page is paired with its exact text, and a failure prints the HTML. The number 0xfffff0 lies
// above 0x10FFFF and so becomes U+FFFD, three bytes in UTF-8. The empty paragraphs between "a" and
// "b" add many breaks but leave a single empty line. The unclosed tag at the end is dropped
// together with the blank before it.
TEST(WebView, HTMLShowsAsPlainText) {
  const struct {
    const char* html;
    const char* text;
  } kPages[] = {
      {"<h1>Title</h1><p>One &amp; two</p>", "Title\n\nOne & two"},
      {"a&lt;b&gt;c &quot;d&quot; &#39;e&#39; &#x41;&#66;", "a<b>c \"d\" 'e' AB"},
      {"&#8594; &#xfffff0; &unknown; & alone", "\xE2\x86\x92 \xEF\xBF\xBD &unknown; & alone"},
      {"<p>  many   blanks\n\tand lines  </p>", "many blanks and lines"},
      {"x<script>var a = '<p>';</script>y<style>p{}</style>z<!-- <p>no</p> -->!", "xyz!"},
      {"<a href='https://example.com'>link</a> text<br>next", "link text\nnext"},
      {"<p>a</p><p></p><p></p><p>b</p>", "a\n\nb"},
      {"unclosed <tag", "unclosed"},
      {"", ""},
  };
  for (const auto& p : kPages) EXPECT_EQ(WebView::PlainTextOfHTML(p.html), p.text) << p.html;
}

// Two containers, the first with two children.
struct Tree : NSOutlineViewDataSource, NSOutlineViewDelegate {
  std::vector<std::string> roots{"A", "B"};
  // Having a key here is what makes an item expandable: "B" is a container with no children, while
  // "a1" and "a2" have no key and are leaves.
  std::map<std::string, std::vector<std::string>> children{{"A", {"a1", "a2"}}, {"B", {}}};
  std::vector<std::string> names;  // stable storage for the items
  int queries = 0, changes = 0;
  bool selectContainers = false;
  Tree() {
    // Items are the addresses of these strings, so the vector must not grow or be reassigned once
    // a view holds one.
    names = {"A", "B", "a1", "a2"};
  }
  // Gives the same address for the same name each time, which lets the tests compare items as
  // pointers; an unknown name gives null.
  void* Item(const std::string& n) {
    for (auto& s : names)
      if (s == n) return &s;
    return nullptr;
  }
  long numberOfChildrenOfItem(NSOutlineView*, void* item) override {
    // A null item stands for the root of the tree.
    if (item == nullptr) return long(roots.size());
    auto it = children.find(*static_cast<std::string*>(item));
    return it == children.end() ? 0 : long(it->second.size());
  }
  bool isItemExpandable(NSOutlineView*, void* item) override {
    return children.count(*static_cast<std::string*>(item)) != 0;
  }
  void* childOfItem(NSOutlineView*, long index, void* item) override {
    if (item == nullptr) return Item(roots[size_t(index)]);
    return Item(children[*static_cast<std::string*>(item)][size_t(index)]);
  }
  std::string objectValueForItem(NSOutlineView*, void* item) override { return *static_cast<std::string*>(item); }
  bool shouldSelectItem(NSOutlineView* view, void* item) override {
    // Counts every question, so a test can tell how often a click asked.
    ++queries;
    // Containers are refused unless selectContainers is set; leaves are always accepted.
    return selectContainers || !isItemExpandable(view, item);
  }
  void outlineViewSelectionDidChange(NSOutlineView*) override { ++changes; }
};

// Runs the outline without a control, from a null browser. The two counters of the tree are never
// reset, so each expected number includes all the steps before it.
TEST(NSOutlineView, RowsFollowTheContainersAndAClickAsksTwice) {
  Tree tree;
  NSOutlineView view(nullptr);
  view.setDataSource(&tree);
  view.setDelegate(&tree);
  view.reloadData();
  ASSERT_EQ(view.numberOfRows(), 2);
  EXPECT_EQ(view.rowText(0), "\xE2\x96\xB8 A");
  // The rows are now A, a1, a2 and B, so row 2 is "a2" and row 4 is past the end.
  view.expandItem(tree.Item("A"));
  ASSERT_EQ(view.numberOfRows(), 4);
  EXPECT_EQ(view.rowText(0), "\xE2\x96\xBE A");
  EXPECT_EQ(view.rowText(1), "    a1");
  EXPECT_EQ(view.itemAtRow(2), tree.Item("a2"));
  EXPECT_EQ(view.itemAtRow(4), nullptr);

  view.clickRow(0);  // a container the delegate refuses
  // One click asks twice. The refusal leaves the selection empty, and no change is reported.
  EXPECT_EQ(tree.queries, 2);
  EXPECT_EQ(view.selectedRow(), -1);
  EXPECT_EQ(tree.changes, 0);
  view.clickRow(2);
  // The second click brings the total to 4, and this time the leaf is accepted.
  EXPECT_EQ(tree.queries, 4);
  EXPECT_EQ(view.selectedItem(), tree.Item("a2"));
  EXPECT_EQ(tree.changes, 1);
  // The selection follows its item when rows come and go; a hidden one is gone.
  view.collapseItem(tree.Item("A"));
  // Closing "A" hides the selected "a2", which clears the selection and counts as a change.
  EXPECT_EQ(view.selectedRow(), -1);
  EXPECT_EQ(tree.changes, 2);
  view.expandItem(tree.Item("A"));
  view.selectRow(2);
  // Selecting the row that is already selected reports nothing, so the two calls add one change
  // and not two.
  view.selectRow(2);
  EXPECT_EQ(tree.changes, 3);
  // A row outside the outline clears the selection, whereas NSTableView::selectRow ignores such a
  // row.
  view.selectRow(99);
  EXPECT_EQ(view.selectedRow(), -1);
  EXPECT_EQ(tree.changes, 4);
}

// A window of its own on the headless desktop, closed at the end.
struct TestWindow {
  WindowRef w = nullptr;
  TestWindow() {
    // Set before the window is created, so that no real display is needed.
    setenv("VXO_DISPLAY", "headless", 1);
    // A Rect is top, left, bottom, right: this window is 300 high and 400 wide.
    const Rect bounds{100, 100, 400, 500};
    CreateNewWindow(kDocumentWindowClass, 0, &bounds, &w);
  }
  ~TestWindow() { DisposeWindow(w); }
  // The control belongs to the window and goes with it, so the reference must not be used after
  // the TestWindow ends. The command defaults to 0 for controls that send none.
  ControlRef Add(OSType kind, const Rect& r, UInt32 command = 0) {
    ControlRef c = nullptr;
    CreateControlOfKind(w, &r, kind, &c);
    SetControlCommandID(c, command);
    return c;
  }
};

struct Squares : NSTableViewDataSource {
  long rows = 4;
  long numberOfRowsInTableView(NSTableView*) override { return rows; }
  std::string objectValueForTableColumn(NSTableView*, const NSTableColumn& column, long row) override {
    // Column "n" shows the row number, and any other column shows its square.
    return column.identifier == "n" ? std::to_string(row) : std::to_string(row * row);
  }
};

// Checks both directions between table and browser: the browser asks the table for text, and the
// table asks the browser for the selection. The table is declared after the window and is
// therefore destroyed before it.
TEST(NSTableView, ColumnsAnswerTheBrowserAndTheSelectionIsTheBrowsers) {
  TestWindow window;
  ControlRef browser = window.Add(kControlKindDataBrowser, Rect{10, 10, 200, 300});
  Squares source;
  NSTableView table(browser, {{"n", "N", 60}, {"square", "Square", 80}});
  table.setDataSource(&source);
  table.reloadData();
  ASSERT_EQ(table.numberOfRows(), 4);
  UInt32 columns = 0;
  GetDataBrowserTableViewColumnCount(browser, &columns);
  EXPECT_EQ(columns, 2u);
  // What the browser draws in each cell (rows are its items from 1).
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(browser, 4, 'squa').text, "9");
  // Item 2 is row 1, and the property is the identifier "n" filled up with three blanks.
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(browser, 2, 'n   ').text, "1");
  EXPECT_EQ(table.textAt(3, "square"), "9");
  // Row 4 is one past the last of the four rows and gives empty text, not a call to the data
  // source.
  EXPECT_EQ(table.textAt(4, "square"), "");

  EXPECT_EQ(table.selectedRow(), -1);
  table.selectRow(2);
  // Row 2 is the browser's item 3.
  EXPECT_TRUE(IsDataBrowserItemSelected(browser, 3));
  const DataBrowserItemID first = 1;
  SetDataBrowserSelectedItems(browser, 1, &first, kDataBrowserItemsAssign);  // as a click does
  EXPECT_EQ(table.selectedRow(), 0);
  table.selectRow(7);  // no such row: nothing changes
  EXPECT_EQ(table.selectedRow(), 0);
  // A reload keeps a row that is still there, and drops one that is not.
  table.selectRow(3);
  table.reloadData();
  EXPECT_EQ(table.selectedRow(), 3);
  // The source changes first, but the table notices only at the reload; row 3 is then outside the
  // two rows left.
  source.rows = 2;
  table.reloadData();
  EXPECT_EQ(table.selectedRow(), -1);
  table.selectRow(1);
  table.deselectAll();
  EXPECT_EQ(table.selectedRow(), -1);
}

TEST(NSMatrix, ACellsCommandSelectsItAloneAndTheTextFieldKeepsItsColour) {
  TestWindow window;
  ControlRef a = window.Add(kControlKindRadioButton, Rect{10, 10, 28, 100}, 'cela');
  ControlRef b = window.Add(kControlKindRadioButton, Rect{30, 10, 48, 100}, 'celb');
  NSMatrix matrix({a, b});
  matrix.selectCellAtRow(1, 0);
  EXPECT_EQ(matrix.selectedRow(), 1);
  EXPECT_EQ(GetControl32BitValue(a), 0);
  SetControl32BitValue(a, 1);  // what a click on the first cell does to it
  // The command goes on past the matrix (not handled there).
  EXPECT_NE(vxo::carbon::SendWindowCommand(window.w, 'cela'), noErr);
  // The matrix learns of the click through the command and turns the other cell off itself.
  EXPECT_EQ(matrix.selectedRow(), 0);
  EXPECT_EQ(GetControl32BitValue(b), 0);
  // Neither cell exists, as the matrix has two rows and one column, so the selection stays at row
  // 0.
  matrix.selectCellAtRow(2, 0);
  matrix.selectCellAtRow(0, 1);
  EXPECT_EQ(matrix.selectedRow(), 0);

  NSTextField status(window.Add(kControlKindStaticText, Rect{60, 10, 80, 300}));
  EXPECT_TRUE(status.textColor() == NSColor::blackColor());
  status.setStringValue("Not found");
  status.setTextColor(NSColor::redColor());
  EXPECT_EQ(status.stringValue(), "Not found");
  EXPECT_TRUE(status.textColor() == NSColor::redColor());
  status.setHidden(true);
  EXPECT_TRUE(status.isHidden());
  status.setHidden(false);
  EXPECT_FALSE(status.isHidden());
  // A text field without a control counts as hidden.
  EXPECT_TRUE(NSTextField().isHidden());
}

// Stops its session when its window's 'stop' command comes; 'nest' runs a
// second session inside the first.
OSStatus Stopper(EventHandlerCallRef, EventRef event, void* data) {
  // Zeroed first, so if the parameter cannot be read the command matches neither case below.
  HICommand command{};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  // Null for the second window, whose handler is installed without data. That is enough because
  // only 'nest' writes through it.
  auto* inner = static_cast<NSModalResponse*>(data);
  if (command.commandID == 'stop') NSApp->stopModalWithCode(42);
  if (command.commandID == 'nest') {
    TestWindow second;
    vxo::answers::Answer cancel;
    cancel.kind = vxo::answers::Answer::kCancel;  // presses the cancel button: its 'stop'
    // Queued before the session starts, because runModalForWindow does not return until something
    // stops it.
    vxo::answers::Push(cancel);
    ControlRef stop = second.Add(kControlKindPushButton, Rect{10, 10, 30, 80}, 'stop');
    // Makes the queued cancel reach this handler again as 'stop', which ends the inner session
    // with 42.
    SetWindowCancelButton(second.w, stop);
    EventHandlerRef handler = nullptr;
    const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
    InstallEventHandler(GetWindowEventTarget(second.w), Stopper, 1, &spec, nullptr, &handler);
    *inner = NSApp->runModalForWindow(second.w);
    // Removed while the second window still exists; the window itself goes at the end of this
    // block.
    RemoveEventHandler(handler);
    // The inner session has ended by now, so this stops the outer one, with the default code the
    // test expects.
    NSApp->stopModal();  // the outer one
  }
  return noErr;
}

// Runs a plain session and then a nested one through the same handler. Each answer is pushed
// before its session starts, and the handler turns it into a stop.
TEST(NSApplication, ASessionAnswersTheCodeItWasStoppedWithAndSessionsNest) {
  EXPECT_TRUE(NSApplicationLoad());
  EXPECT_EQ(NSApp, NSApplication::sharedApplication());
  TestWindow window;
  NSModalResponse inner = 0;
  EventHandlerRef handler = nullptr;
  const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  InstallEventHandler(GetWindowEventTarget(window.w), Stopper, 1, &spec, &inner, &handler);
  // Cleared so that the counts below start from 0.
  vxo::answers::ClearOpenings();
  vxo::answers::Answer stop;
  stop.kind = vxo::answers::Answer::kCommand;
  stop.command = 'stop';
  vxo::answers::Push(stop);
  EXPECT_EQ(NSApp->runModalForWindow(window.w), 42);
  EXPECT_EQ(vxo::answers::Openings().size(), 1u);
  // No modal window remains once the session is over.
  EXPECT_EQ(NSApp->modalWindow(), nullptr);

  stop.command = 'nest';
  vxo::answers::Push(stop);
  EXPECT_EQ(NSApp->runModalForWindow(window.w), NSModalResponseStop);
  EXPECT_EQ(inner, 42);
  // One opening from the first session and two from the nested pair make 3.
  EXPECT_EQ(vxo::answers::Openings().size(), 3u);
  RemoveEventHandler(handler);
  // With no window there is nothing to run, and the call returns the abort code at once.
  EXPECT_EQ(NSApp->runModalForWindow(nullptr), NSModalResponseAbort);
}

}  // namespace
