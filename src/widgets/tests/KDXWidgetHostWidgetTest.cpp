// The widget that hosts widgets, on the bench: clicks and tracking in the
// children's coordinates one and two levels deep, cursor points, drawing
// through its buffer, showing and hiding children and flushes, moving.
#include "widgets/KDXWidgetHostWidget.h"

#include <gtest/gtest.h>

#include "framework/KDXFastOffscreen.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/tests/TestWidgets.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr UInt32 kNeutral = 0xD0D0D0;

// Records the rectangle it is asked to lay its children out in.
struct LayoutHost : KDXWidgetHostWidget {
  using KDXWidgetHostWidget::KDXWidgetHostWidget;
  void ResizeWidgets(const KDXRect& r) override { laidOut.push_back(r); }
  std::vector<KDXRect> laidOut;
};

struct WidgetHostWidgetTest : ::testing::Test {
  WidgetBench bench{240, 160};
  Journal& log = bench.Log();
  // A row at {top 30, left 40, right 190, bottom 130} of the bench.
  KDXWidgetHostWidget* row = new KDXWidgetHostWidget(KDXRect(30, 40, 190, 130), KDXString("row"), &bench);
  ~WidgetHostWidgetTest() override {
    // The children are the test's to delete, as a subclass's would be.
    while (row->QueryNumberOfWidgets() > 0) row->RemoveNthWidget(row->QueryNumberOfWidgets() - 1);
  }
  UInt32 RowPixel(SInt32 h, SInt32 v) { return vxo::qd::PortPixel(row->fBacking->GetTheGWorld(), SInt16(h), SInt16(v)); }
};

}  // namespace

TEST_F(WidgetHostWidgetTest, ABufferOfItsOwnSizeAndLocalBounds) {
  KDXRect local, buffer;
  row->QueryBounds(local);
  row->fBacking->QueryBounds(buffer);
  EXPECT_EQ(local, KDXRect(0, 0, 150, 100));
  EXPECT_EQ(buffer, local);
  EXPECT_EQ(row->QueryWidgetNumber(), 0);
  EXPECT_EQ(row->QueryWidgetHost(), &bench);
  EXPECT_EQ(row->fLastHitWidget, -1);
  RGBColor c;
  row->QueryNeutralColor(c);
  EXPECT_EQ(WidgetBench::RGB(c), kNeutral);
}

// A click at (left + 5, top + 7) of the parent reaches the child at (5, 7);
// its tracking loop reads the mouse in the same local coordinates; the
// offset is back at (0, 0) afterwards.
TEST_F(WidgetHostWidgetTest, ClicksAndTrackingReachTheChildrenInTheirCoordinates) {
  auto* child = new TrackingWidget(KDXRect(2, 2, 30, 20), row);
  bench.Run({Press(KDXPoint(45, 37)), MoveMouse(KDXPoint(50, 40)), ReleaseAt(KDXPoint(52, 41))});
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(row->fLastHitWidget, 0);
  EXPECT_EQ(child->fClick, KDXPoint(5, 7));
  EXPECT_EQ(child->fOffset, KDXPoint(40, 30));
  EXPECT_EQ(child->fSeen, (std::vector<KDXPoint>{{10, 10}, {12, 11}}));
  EXPECT_EQ(gTrackingOriginOffset, KDXPoint(0, 0));

  // Two levels: a host inside the row at {40, 50} of the row.
  auto* inner = new KDXWidgetHostWidget(KDXRect(40, 50, 140, 90), KDXString("inner"), row);
  auto* deep = new TrackingWidget(KDXRect(2, 2, 30, 20), inner);
  bench.Run({Press(KDXPoint(95, 77)), MoveMouse(KDXPoint(100, 80)), ReleaseAt(KDXPoint(100, 80))});
  EXPECT_EQ(row->fLastHitWidget, 1);
  EXPECT_EQ(inner->fLastHitWidget, 0);
  EXPECT_EQ(deep->fClick, KDXPoint(5, 7));
  EXPECT_EQ(deep->fOffset, KDXPoint(90, 70));
  EXPECT_EQ(deep->fSeen, (std::vector<KDXPoint>{{10, 10}}));
  EXPECT_EQ(gTrackingOriginOffset, KDXPoint(0, 0));
  inner->RemoveNthWidget(0);

  // Outside the row: nothing is hit, the last hit is forgotten.
  bench.Click(KDXPoint(20, 20));
  EXPECT_EQ(bench.LastHit(), -1);
  EXPECT_EQ(row->fLastHitWidget, -1);
}

// The cursor point reaches the children in their own coordinates, as the
// click does.
TEST_F(WidgetHostWidgetTest, TheCursorPointIsTheChildrensOwn) {
  new JournalWidget(KDXRect(10, 10, 60, 40), "child", row, log);
  KDXPoint p(60, 45);
  EXPECT_TRUE(bench.SetCursor(p));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"child cursor 20,15"}));
  KDXPoint outside(45, 35);  // inside the row, beside the child
  EXPECT_FALSE(bench.SetCursor(outside));
}

TEST_F(WidgetHostWidgetTest, ChildrenDrawIntoTheBufferWhichIsCopiedToTheParent) {
  auto* child = new FillWidget(KDXRect(10, 20, 50, 30), row, kRed);
  bench.DrawAll();
  const UInt32 theme = WidgetBench::ThemeBackground();
  EXPECT_EQ(RowPixel(30, 20), 0xFF0000u);
  EXPECT_EQ(bench.ScreenPixel(40 + 30, 30 + 20), 0xFF0000u);
  EXPECT_EQ(bench.ScreenPixel(40 + 5, 30 + 5), theme) << "the row's background";
  EXPECT_EQ(bench.ScreenPixel(35, 25), kNeutral) << "outside the row";

  // Hidden as a group: the children are neither hit nor drawn, the
  // background is; their own flags stay.
  const int draws = child->fDraws;
  row->ShowHideWidgets(0);
  EXPECT_EQ(child->fDraws, draws);
  EXPECT_EQ(bench.ScreenPixel(40 + 30, 30 + 20), theme);
  EXPECT_TRUE(child->fVisible);
  bench.Click(KDXPoint(40 + 30, 30 + 20));
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(row->fLastHitWidget, -1);
  row->Idle();
  EXPECT_EQ(child->fIdles, 0);
  row->ShowHideWidgets(1);
  EXPECT_EQ(bench.ScreenPixel(40 + 30, 30 + 20), 0xFF0000u);
  row->Idle();
  EXPECT_EQ(child->fIdles, 1);
}

// With fShowHost clear a child's drawing updates the buffer only; it
// reaches the parent at the next flush once the host is shown again.
TEST_F(WidgetHostWidgetTest, AHiddenHostKeepsItsDrawingToItself) {
  auto* child = new FillWidget(KDXRect(10, 20, 50, 30), row, kRed);
  bench.DrawAll();
  row->ShowHideHost(0);
  child->fColour = RGBColor{0, 0, 0xFFFF};
  child->Refresh();
  EXPECT_EQ(RowPixel(30, 20), 0x0000FFu);
  EXPECT_EQ(bench.BackingPixel(70, 50), 0xFF0000u);
  EXPECT_EQ(bench.ScreenPixel(70, 50), 0xFF0000u);
  row->ShowHideHost(1);
  EXPECT_EQ(bench.ScreenPixel(70, 50), 0xFF0000u);
  row->FlushParent();
  EXPECT_EQ(bench.BackingPixel(70, 50), 0x0000FFu);
  EXPECT_EQ(bench.ScreenPixel(70, 50), 0x0000FFu);
}

// Moving flushes the buffer at the new place; the children are not drawn
// again and the old place is left to the caller.
TEST_F(WidgetHostWidgetTest, AMoveFlushesAtTheNewPlace) {
  auto* child = new FillWidget(KDXRect(10, 20, 50, 30), row, kRed);
  bench.DrawAll();
  const int draws = child->fDraws;
  EXPECT_EQ(row->MoveWidgetTo(KDXPoint(80, 60)), KDXPoint(40, 30));
  EXPECT_EQ(child->fDraws, draws);
  EXPECT_EQ(bench.ScreenPixel(80 + 30, 60 + 20), 0xFF0000u);
  EXPECT_EQ(bench.ScreenPixel(40 + 21, 30 + 11), 0xFF0000u) << "the old place stays";
  KDXRect b;
  row->QueryWidgetBounds(b);
  EXPECT_EQ(b, KDXRect(60, 80, 230, 160));
  EXPECT_EQ(row->MoveWidgetToV(50), KDXPoint(80, 60));
  EXPECT_EQ(row->MoveWidgetToH(10), KDXPoint(80, 50));
  row->QueryWidgetBounds(b);
  EXPECT_EQ(b, KDXRect(50, 10, 160, 150));

  // Hidden from the parent, a move flushes nothing.
  row->ShowHideHost(0);
  row->MoveWidgetTo(KDXPoint(0, 0));
  EXPECT_NE(bench.ScreenPixel(30, 20), 0xFF0000u);
}

TEST_F(WidgetHostWidgetTest, ResizingLaysTheChildrenOutInLocalCoordinates) {
  auto* host = new LayoutHost(KDXRect(10, 10, 60, 40), KDXString("layout"), &bench);
  host->SetWidgetBounds(KDXRect(20, 30, 130, 70));
  EXPECT_EQ(host->laidOut, (std::vector<KDXRect>{KDXRect(0, 0, 100, 50)}));
  KDXRect local, buffer;
  host->QueryBounds(local);
  host->fBacking->QueryBounds(buffer);
  EXPECT_EQ(local, KDXRect(0, 0, 100, 50));
  EXPECT_EQ(buffer, local);
  // The host's own resizing by bindings does nothing for it.
  row->KDXWidgetHostWidget::ResizeWidgets(KDXRect(0, 0, 10, 10));
  row->QueryBounds(local);
  EXPECT_EQ(local, KDXRect(0, 0, 150, 100));
}

// Children paint nothing while any ancestor is frozen.
TEST_F(WidgetHostWidgetTest, FrozenWithItsParent) {
  auto* child = new FillWidget(KDXRect(10, 20, 50, 30), row, kRed);
  bench.DrawAll();
  bench.Freeze();
  EXPECT_EQ(row->IsFrozen(), 1);
  child->fColour = RGBColor{0, 0, 0xFFFF};
  child->Refresh();
  EXPECT_EQ(RowPixel(30, 20), 0xFF0000u);
  bench.Unfreeze();
  EXPECT_EQ(row->IsFrozen(), 0);
  row->Freeze();
  EXPECT_EQ(row->IsFrozen(), 1);
  child->Refresh();
  EXPECT_EQ(RowPixel(30, 20), 0xFF0000u);
  row->Unfreeze();
  child->Refresh();
  EXPECT_EQ(RowPixel(30, 20), 0x0000FFu);
  EXPECT_EQ(bench.ScreenPixel(70, 50), 0x0000FFu);
}
