#include "platform/waste/WASTE.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
