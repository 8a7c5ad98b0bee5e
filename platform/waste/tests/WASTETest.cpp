#include "platform/waste/WASTE.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/carbon/Drag.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"
#include "platform/core/Memory.h"

namespace {

class WASTETest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    port = vxo::qd::NewOffscreenPort(Rect{0, 0, 100, 400});
    ASSERT_NE(port, nullptr);
    GetPort(&saved);
    SetPort(port);
  }
  void TearDown() override {
    if (we) WEDispose(we);
    SetPort(saved);
    vxo::qd::DisposeOffscreenPort(port);
    vxo::clock::UseVirtualClock(false);
  }
  // An engine over the text, destination width as given (view 200 wide).
  void Make(const std::string& text, SInt32 destWidth) {
    const LongRect view{10, 10, 60, 210}, dest{10, 10, 60, 10 + destWidth};
    ASSERT_EQ(WENew(&dest, &view, 0x0DC1, &we), noErr);
    Handle h = NewHandle(Size(text.size()));
    std::memcpy(*h, text.data(), text.size());
    ASSERT_EQ(WEUseText(h, we), noErr);
    WECalText(we);
  }
  std::string Text() const { return std::string(*WEGetText(we), size_t(WEGetTextLength(we))); }
  std::pair<SInt32, SInt32> Selection() const {
    SInt32 a = -1, b = -1;
    WEGetSelection(&a, &b, we);
    return {a, b};
  }
  CGrafPtr port = nullptr;
  GrafPtr saved = nullptr;
  WEReference we = nullptr;
};

const std::string kWords = "the quick brown fox jumps over the lazy dog and keeps on running far away";

TEST_F(WASTETest, AWideDestinationKeepsOneLineANarrowOneWrapsAtWords) {
  Make(kWords, 32767 - 10);
  EXPECT_EQ(WECountLines(we), 1);
  WEDispose(we);
  we = nullptr;
  Make(kWords, 120);
  ASSERT_GT(WECountLines(we), 2);
  for (SInt32 line = 1; line < WECountLines(we); ++line)
    EXPECT_EQ(kWords[size_t(WEGetLineStart(line, we) - 1)], ' ') << line;  // breaks after a blank
  WEDispose(we);
  we = nullptr;
  Make("one\rtwo", 32757);
  EXPECT_EQ(WECountLines(we), 2);
  EXPECT_EQ(WEGetLineStart(1, we), 4);
}

TEST_F(WASTETest, KeysEditMoveAndExtendTheSelection) {
  Make("abc", 300);
  WESetSelection(0, 0x0FFFFFFF, we);
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  WESetSelection(3, 3, we);
  WEKey('d', 0, we);
  EXPECT_EQ(Text(), "abcd");
  WEKey(0x08, 0, we);
  WEKey(0x08, 0, we);
  EXPECT_EQ(Text(), "ab");
  WEKey(0x1C, 0, we);  // left
  WEKey(0x7F, 0, we);  // forward delete
  EXPECT_EQ(Text(), "a");
  WEKey(0x1C, 0, we);
  WEKey(0x1D, shiftKey, we);  // extends to the right
  EXPECT_EQ(Selection(), std::make_pair(0, 1));
  WEKey('Z', 0, we);
  EXPECT_EQ(Text(), "Z");
  // Control characters other than the arrows and deletes are not text.
  WEKey(0x1B, 0, we);
  EXPECT_EQ(Text(), "Z");
}

TEST_F(WASTETest, CutCopyPasteAndUndoUseTheScrap) {
  Make("hello world", 300);
  WESetSelection(0, 5, we);
  EXPECT_EQ(WECut(we), noErr);
  EXPECT_EQ(Text(), " world");
  EXPECT_EQ(vxo::waste::ScrapText(), "hello");
  WESetSelection(6, 6, we);
  EXPECT_EQ(WEPaste(we), noErr);
  EXPECT_EQ(Text(), " worldhello");
  EXPECT_EQ(WEUndo(we), noErr);
  EXPECT_EQ(Text(), " world");
  EXPECT_EQ(WEUndo(we), noErr);  // undoing again redoes
  EXPECT_EQ(Text(), " worldhello");
  WESetSelection(1, 6, we);
  WECopy(we);
  EXPECT_EQ(vxo::waste::ScrapText(), "world");
  WEDispose(we);
  we = nullptr;
  Make("fresh", 300);
  EXPECT_EQ(WEUndo(we), weCantUndoErr);
}

TEST_F(WASTETest, ClicksPlaceTheCaretAndShiftExtends) {
  Make("abcdef", 300);
  const Point start{20, 10};
  WEClick(start, 0, 0, we);
  EXPECT_EQ(Selection(), std::make_pair(0, 0));
  WEClick(Point{20, 300}, shiftKey, 0, we);
  EXPECT_EQ(Selection(), std::make_pair(0, 6));
  // A point in the middle of the text lands between characters.
  WEClick(Point{20, SInt16(10 + TextWidth("abc", 0, 3))}, 0, 0, we);
  EXPECT_EQ(Selection(), std::make_pair(3, 3));
}

TEST_F(WASTETest, TheTextHandleIsEditedInPlaceAndTheCaretBlinks) {
  Make("x", 300);
  Handle mine = WEGetText(we);
  WEKey('y', 0, we);
  EXPECT_EQ(WEGetText(we), mine);
  EXPECT_EQ(GetHandleSize(mine), 2);
  WEActivate(we);
  EXPECT_TRUE(WECaretShown(we));
  vxo::clock::Advance(31 * vxo::clock::kNanosPerTick);
  UInt32 sleep = 0;
  WEIdle(&sleep, we);
  EXPECT_FALSE(WECaretShown(we));
  EXPECT_EQ(sleep, GetCaretTime());
  WEDeactivate(we);
  EXPECT_FALSE(WECaretShown(we));
  // Drawing puts the text into the view.
  Rect all{0, 0, 100, 400};
  EraseRect(&all);
  WEUpdate(nullptr, we);
  bool inked = false;
  for (SInt16 v = 10; v < 30 && !inked; ++v)
    for (SInt16 h = 10; h < 40 && !inked; ++h) inked = vxo::qd::PortPixel(port, h, v) != 0xFFFFFF;
  EXPECT_TRUE(inked);
}

SInt16 LineHeightNow() {
  FontInfo fi;
  GetFontInfo(&fi);
  return SInt16(fi.ascent + fi.descent + fi.leading);
}

// At the end of a text without a final return the hacked point is the
// start of the next line, the plain one the end of the last line; after a
// final return both are the start of the line below.
TEST_F(WASTETest, TheHackedPointOfTheEndIsTheNextLinesStart) {
  const SInt16 lh = LineHeightNow();
  Make("one\rtwo", 300);
  LongPt p{}, q{};
  SInt16 height = 0;
  WEGetPoint(7, &p, &height, we);
  WEGetPointHacked(7, &q, nullptr, we);
  EXPECT_EQ(height, lh);
  EXPECT_EQ(p.v, 10 + lh);
  EXPECT_EQ(p.h, 10 + TextWidth("two", 0, 3));
  EXPECT_EQ(q.v, 10 + 2 * lh);
  EXPECT_EQ(q.h, 10);
  // Before the end they agree.
  WEGetPoint(5, &p, nullptr, we);
  WEGetPointHacked(5, &q, nullptr, we);
  EXPECT_EQ(p.v, q.v);
  EXPECT_EQ(p.h, q.h);
  EXPECT_EQ(p.h, 10 + TextWidth("t", 0, 1));
  WEDispose(we);
  we = nullptr;
  Make("one\r", 300);
  WEGetPoint(4, &p, nullptr, we);
  WEGetPointHacked(4, &q, nullptr, we);
  EXPECT_EQ(p.v, 10 + lh);
  EXPECT_EQ(p.h, 10);
  EXPECT_EQ(q.v, p.v);
  EXPECT_EQ(q.h, p.h);
}

TEST_F(WASTETest, ASelectionToTheEndHilitesToTheStartOfTheLineBelow) {
  const SInt16 lh = LineHeightNow();
  Make("one\rtwo", 300);  // destination 10 ... 310
  struct Case {
    SInt32 from, to;
    Rect bounds;
  } cases[] = {
      // Within the last line: from one point to the other.
      {4, 6, {SInt16(10 + lh), SInt16(10), SInt16(10 + 2 * lh), SInt16(10 + TextWidth("tw", 0, 2))}},
      // To the end: the last line to the right edge, nothing below it.
      {5, 7, {SInt16(10 + lh), SInt16(10 + TextWidth("t", 0, 1)), SInt16(10 + 2 * lh), 310}},
      {0, 7, {10, 10, SInt16(10 + 2 * lh), 310}},
      {3, 3, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RgnHandle rgn = WEGetHiliteRgn(c.from, c.to, we);
    Rect b;
    GetRegionBounds(rgn, &b);
    EXPECT_TRUE(EqualRect(&b, &c.bounds)) << c.from << "-" << c.to << ": " << b.top << " " << b.left << " "
                                          << b.bottom << " " << b.right;
    DisposeRgn(rgn);
  }
  // Drawn: a selection that reaches the end inverts its line to the view's edge.
  WEActivate(we);
  WESetSelection(4, 7, we);
  Rect all{0, 0, 100, 400};
  EraseRect(&all);
  WEUpdate(nullptr, we);
  EXPECT_EQ(vxo::qd::PortPixel(port, 205, SInt16(10 + lh + 2)), 0u) << "inverted to the right";
  EXPECT_EQ(vxo::qd::PortPixel(port, 205, SInt16(10 + 2 * lh + 2)), 0xFFFFFFu) << "not the line below";
}

TEST_F(WASTETest, DirectlySetTextDetachesWithoutDisposingOrLayingOut) {
  Make("first line\rsecond", 300);
  Handle field = WEGetText(we);
  ASSERT_EQ(WECountLines(we), 2);
  WEDirectlySetTextHandle(nullptr, we);
  EXPECT_EQ(WEGetText(we), nullptr);
  EXPECT_EQ(WECountLines(we), 2) << "no new line breaks";
  Handle next = NewHandle(3);
  std::memcpy(*next, "abc", 3);
  EXPECT_EQ(WEUseText(next, we), noErr);
  EXPECT_EQ(Text(), "abc");
  // The detached text is the field's own, untouched.
  EXPECT_EQ(std::string(*field, size_t(GetHandleSize(field))), "first line\rsecond");
  DisposeHandle(field);
  WEDirectlySetTextHandle(nullptr, we);
  DisposeHandle(next);
  // A fresh engine's own empty text goes when a handle replaces it.
  LongRect r{0, 0, 20, 100};
  WEReference fresh = nullptr;
  ASSERT_EQ(WENew(&r, &r, 0, &fresh), noErr);
  WEDirectlySetTextHandle(nullptr, fresh);
  WEDispose(fresh);
}

// The drag hilite over the field: the getter's region when it answers
// true, the view outset by 3 otherwise.
TEST_F(WASTETest, ADragWithoutAGetterHilitesTheViewOutsetByThree) {
  setenv("VXO_DISPLAY", "headless", 1);
  Rect bounds{100, 100, 300, 500};
  WindowRef window = nullptr;
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window), noErr);
  SetPort(GetWindowPort(window));
  Make("abc", 300);  // view {10, 10, 60, 210}
  static WEReference sEngine = nullptr;
  static WindowRef sSeen = nullptr;
  sEngine = we;
  sSeen = nullptr;
  auto track = [](DragTrackingMessage m, WindowRef, void*, DragRef drag) -> OSErr {
    return WETrackDrag(m, drag, sEngine);
  };
  InstallTrackingHandler(track, window, nullptr);
  struct Getter {
    static Boolean Mine(RgnHandle region, WindowRef w) {
      sSeen = w;
      SetRectRgn(region, 1, 2, 3, 4);
      return true;
    }
    static Boolean Declines(RgnHandle, WindowRef) { return false; }
  };
  struct Case {
    WEDragRgnGetterProcPtr getter;
    Rect hilite;
  } cases[] = {
      {nullptr, {7, 7, 63, 213}},
      {Getter::Declines, {7, 7, 63, 213}},
      {Getter::Mine, {2, 1, 4, 3}},
  };
  for (const Case& c : cases) {
    WESetDragRgnGetterProc(c.getter, we);
    vxo::carbon::DropText(window, "x", Point{150, 150});
    const Rect got = vxo::carbon::LastDragHiliteBounds();
    EXPECT_TRUE(EqualRect(&got, &c.hilite)) << got.top << " " << got.left << " " << got.bottom << " " << got.right;
  }
  EXPECT_EQ(sSeen, window) << "the getter is given the window of the port";
  RemoveTrackingHandler(track, window);
  SetPort(port);
  DisposeWindow(window);
}

}  // namespace
