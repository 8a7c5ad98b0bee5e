// The description view's text from HTML, and the outline's rows, opening
// and selection questions, without a window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/cocoa/NSOutlineView.h"
#include "platform/cocoa/WebView.h"

namespace {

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
  std::map<std::string, std::vector<std::string>> children{{"A", {"a1", "a2"}}, {"B", {}}};
  std::vector<std::string> names;  // stable storage for the items
  int queries = 0, changes = 0;
  bool selectContainers = false;
  Tree() {
    names = {"A", "B", "a1", "a2"};
  }
  void* Item(const std::string& n) {
    for (auto& s : names)
      if (s == n) return &s;
    return nullptr;
  }
  long numberOfChildrenOfItem(NSOutlineView*, void* item) override {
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
    ++queries;
    return selectContainers || !isItemExpandable(view, item);
  }
  void outlineViewSelectionDidChange(NSOutlineView*) override { ++changes; }
};

TEST(NSOutlineView, RowsFollowTheContainersAndAClickAsksTwice) {
  Tree tree;
  NSOutlineView view(nullptr);
  view.setDataSource(&tree);
  view.setDelegate(&tree);
  view.reloadData();
  ASSERT_EQ(view.numberOfRows(), 2);
  EXPECT_EQ(view.rowText(0), "\xE2\x96\xB8 A");
  view.expandItem(tree.Item("A"));
  ASSERT_EQ(view.numberOfRows(), 4);
  EXPECT_EQ(view.rowText(0), "\xE2\x96\xBE A");
  EXPECT_EQ(view.rowText(1), "    a1");
  EXPECT_EQ(view.itemAtRow(2), tree.Item("a2"));
  EXPECT_EQ(view.itemAtRow(4), nullptr);

  view.clickRow(0);  // a container the delegate refuses
  EXPECT_EQ(tree.queries, 2);
  EXPECT_EQ(view.selectedRow(), -1);
  EXPECT_EQ(tree.changes, 0);
  view.clickRow(2);
  EXPECT_EQ(tree.queries, 4);
  EXPECT_EQ(view.selectedItem(), tree.Item("a2"));
  EXPECT_EQ(tree.changes, 1);
  // The selection follows its item when rows come and go; a hidden one is gone.
  view.collapseItem(tree.Item("A"));
  EXPECT_EQ(view.selectedRow(), -1);
  EXPECT_EQ(tree.changes, 2);
  view.expandItem(tree.Item("A"));
  view.selectRow(2);
  view.selectRow(2);
  EXPECT_EQ(tree.changes, 3);
  view.selectRow(99);
  EXPECT_EQ(view.selectedRow(), -1);
  EXPECT_EQ(tree.changes, 4);
}

}  // namespace
