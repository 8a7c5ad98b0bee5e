/*
 * Checks a line drawer that writes straight into a graphics world's pixel memory at 8, 16 and 32
 * bits. A pen position, a pixel colour and an optional clip carry over from call to call, and each
 * drawing starts at the pen. The tests compare the drawn points with those expected and check that
 * writes outside the memory do nothing. QuickDraw does not notice such writes, so the drawer
 * collects their bounds and adds them to the port's dirty region on ReportWritten, on a rebind and
 * on destruction.
 */
#include "framework/LineState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "framework/KDXFastOffscreen.h"

namespace {

const RGBColor kRed{0xFFFF, 0, 0};
const RGBColor kBlue{0, 0, 0xFFFF};

// A white graphics world of the depth (8 bits: the table's colours, else
// the standard table), made current; what QuickDraw sees of its pixels.
class World {
 public:
  // The current world is saved before the new one is set, so the destructor can put it back. Rect
  // takes top, left, bottom and right, hence height before width.
  explicit World(SInt16 depth = 32, SInt16 width = 40, SInt16 height = 40, CTabHandle table = nullptr) {
    Rect r{0, 0, height, width};
    NewGWorld(&port, depth, &r, table, nullptr, 0);
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(port, nullptr);
  }
  ~World() {
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(port);
  }
  // The points that are not white.
  std::set<std::pair<int, int>> Drawn() const {
    // The stride is in bytes and the pixels are 32-bit words, so it is divided by 4 to step a row.
    // The mask drops the top byte, which carries no colour.
    int w = 0, h = 0, stride = 0;
    UInt32* px = vxo::qd::PortPixels(port, &w, &h, &stride);
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((px[y * (stride / 4) + x] & 0xFFFFFF) != 0xFFFFFF) out.insert({x, y});
    return out;
  }
  // The pixel memory as the pixel map gives it.
  std::vector<UInt8> Memory() const {
    // The copy covers full rows of row bytes, any padding included, so a stray write past the
    // visible width shows up as well.
    PixMapHandle pm = GetGWorldPixMap(port);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    return std::vector<UInt8>(base, base + GetPixRowBytes(pm) * ((*pm)->bounds.bottom - (*pm)->bounds.top));
  }
  GWorldPtr port = nullptr;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
};

TEST(LineStateTest, ColourFormats) {
  // 16-bit pixels hold five bits a component: full red is 31 << 10 = 0x7C00 and full green 31 << 5
  // = 0x03E0. 32-bit pixels carry 0xFF in the top byte.
  EXPECT_EQ(LineState::RGBTo16(kRed), 0x7C00);
  EXPECT_EQ(LineState::RGBTo32(kRed), 0xFFFF0000u);
  EXPECT_EQ(LineState::RGBTo16(RGBColor{0, 0xFFFF, 0}), 0x03E0);
  EXPECT_EQ(LineState::RGBTo16(RGBColor{0, 0, 0xFFFF}), 0x001F);
  RGBColor back = LineState::RGBFrom32(0xFF123456);
  // Each 8-bit component becomes the high byte of a 16-bit one and the low byte stays 0, so 0x12
  // gives 0x1200.
  EXPECT_EQ(back.red, 0x1200);
  EXPECT_EQ(back.green, 0x3400);
  EXPECT_EQ(back.blue, 0x5600);

  World world16(16, 8, 8);
  LineState line16(world16.port, 2, 3);
  line16.SetPixelColor(kRed);
  line16.DrawCurrentPoint();
  // The point is read twice: as the raw value in memory, and as the colour QuickDraw makes of it.
  EXPECT_EQ(line16.QueryOpaquePixel(2, 3), 0x7C00u);
  EXPECT_EQ(vxo::qd::PortPixel(world16.port, 2, 3), 0xFF0000u);
  World world32;
  LineState line32(world32.port, 2, 3);
  line32.SetPixelColor(kRed);
  line32.DrawCurrentPoint();
  EXPECT_EQ(line32.QueryOpaquePixel(2, 3), 0xFFFF0000u);
  EXPECT_EQ(vxo::qd::PortPixel(world32.port, 2, 3), 0xFF0000u);
}

TEST(LineStateTest, SlopedLinesEndOnTheirEndPoint) {
  World port;
  LineState line(port.port, 0, 0);
  // Line takes an absolute end point. Going from h 0 to 10 marks one pixel a column with both ends
  // included, which makes 11.
  line.Line(10, 3);
  EXPECT_EQ(port.Drawn().size(), 11u);
  EXPECT_EQ(line.QueryPenH(), 10);
  EXPECT_EQ(line.QueryPenV(), 3);
  EXPECT_TRUE(port.Drawn().count({0, 0}) && port.Drawn().count({10, 3}));
  line.Line(0, 0);
  EXPECT_EQ(line.QueryPenH(), 0);
  EXPECT_EQ(line.QueryPenV(), 0);

  World other;
  LineState diagonal(other.port, 0, 0);
  // The shortest slope marks just its two ends, with no extra pixel at the corner between them.
  diagonal.Line(1, 1);
  EXPECT_EQ(other.Drawn(), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}}));

  // Steep lines step in v, one pixel per row.
  World steep;
  LineState s(steep.port, 5, 2);
  // Rows 2 to 30 are 29 rows, while h moves only from 5 to 8.
  s.Line(8, 30);
  EXPECT_EQ(steep.Drawn().size(), 29u);
  EXPECT_EQ(s.QueryPenH(), 8);
  EXPECT_EQ(s.QueryPenV(), 30);
}

TEST(LineStateTest, StraightLinesCoverBothEnds) {
  // dh and dv are distances from the pen at (20, 20). A distance of -3 covers h 20 down to 17, so
  // the pixel count is the distance plus one.
  struct Case {
    SInt16 dh, dv;
    size_t pixels;
    SInt16 endH, endV;
  } cases[] = {{0, 0, 1, 20, 20}, {-3, 0, 4, 17, 20}, {5, 0, 6, 25, 20}, {0, -4, 5, 20, 16}, {0, 6, 7, 20, 26}};
  for (const Case& c : cases) {
    World port;
    LineState line(port.port, 20, 20);
    // The case with both distances 0 takes the horizontal branch and marks the single pixel under
    // the pen.
    if (c.dv == 0)
      line.dHLine(c.dh);
    else
      line.dVLine(c.dv);
    EXPECT_EQ(port.Drawn().size(), c.pixels) << c.dh << "," << c.dv;
    EXPECT_EQ(line.QueryPenH(), c.endH);
    EXPECT_EQ(line.QueryPenV(), c.endV);
  }
}

TEST(LineStateTest, ClipExcludesItsTopLeftForPointsNotForRGBPixels) {
  World port;
  LineState line(port.port, 0, 0);
  line.SetClip(KDXRect(10, 10, 20, 20));
  // Column 10 is the clip's left edge and stays blank when drawn as a point; column 11 is the
  // first that shows.
  line.MoveTo(10, 15);
  line.DrawCurrentPoint();
  EXPECT_TRUE(port.Drawn().empty());
  line.MoveTo(11, 15);
  line.DrawCurrentPoint();
  EXPECT_EQ(port.Drawn(), (std::set<std::pair<int, int>>{{11, 15}}));
  line.SetRGBPixel(10, 16, kRed);
  EXPECT_EQ(vxo::qd::PortPixel(port.port, 10, 16), 0xFF0000u);
  line.SetRGBPixel(20, 16, kRed);  // the right edge is outside
  EXPECT_EQ(vxo::qd::PortPixel(port.port, 20, 16), 0xFFFFFFu);

  // MoveTo holds v at the clip's bottom, 20, but leaves h at 5 although that is left of the clip.
  // Once the clip is removed, the same call reaches v 30.
  line.MoveTo(5, 30);
  EXPECT_EQ(line.QueryPenV(), 20);
  EXPECT_EQ(line.QueryPenH(), 5);
  line.UnsetClip();
  line.MoveTo(5, 30);
  EXPECT_EQ(line.QueryPenV(), 30);

  // A clipped line still moves the pen to its end.
  line.SetClip(KDXRect(10, 10, 20, 20));
  line.MoveTo(0, 15);
  line.dHLine(30);
  EXPECT_EQ(line.QueryPenH(), 30);
  // The set holds the point drawn earlier at (11, 15) only once, so it does not raise the count
  // for this row.
  size_t inRow = 0;
  for (auto& p : port.Drawn()) inRow += p.second == 15 ? 1 : 0;
  EXPECT_EQ(inRow, 9u);  // h = 11 ... 19
}

TEST(LineStateTest, EightBitRunsAreTheSameAlignedOrNot) {
  // Rows of 60 bytes: row 1 starts 4-byte aligned, row 2 8-byte aligned.
  for (SInt16 row : {SInt16(1), SInt16(2)}) {
    for (SInt16 start : {SInt16(0), SInt16(1), SInt16(4), SInt16(5)}) {
      // Rows are 60 bytes long, so row 1 begins at byte 60 and row 2 at byte 120. With the four
      // start columns this covers runs that begin on and off word boundaries.
      World world(8, 60, 4);
      LineState line(world.port, start, row);
      // The cast selects the overload that takes a colour index; the value is written as it is and
      // looked up in no table.
      line.SetPixelColor(UInt8(7));
      line.dHLine(20);
      int written = 0;
      for (SInt16 h = 0; h < 60; ++h) {
        bool on = line.QueryOpaquePixel(h, row) == 7;
        EXPECT_EQ(on, h >= start && h <= start + 20) << "row " << row << " start " << start << " h " << h;
        written += on ? 1 : 0;
      }
      EXPECT_EQ(written, 21);
      EXPECT_EQ(line.QueryPenH(), start + 20);
      EXPECT_EQ(world.Drawn().size(), 21u);  // nothing in the rows beside
    }
  }
}

// Writes that would cross the memory's edges stop there (the sanitizer
// sees any byte written outside the world's allocation).
TEST(LineStateTest, WritesOutsideThePixelMemoryChangeNothing) {
  for (SInt16 depth : {SInt16(8), SInt16(16), SInt16(32)}) {
    World world(depth, 16, 8);
    const std::vector<UInt8> before = world.Memory();
    // The pen may stand outside the pixels. It is the writing that is bounded, not the position.
    LineState line(world.port, -5, -5);
    line.SetPixelColor(kRed);
    line.SetPixelColor(UInt8(3));
    line.dHLine(40);  // wholly before the memory
    line.MoveTo(0, 9);
    line.dVLine(30);  // wholly after it
    line.SetOpaquePixel(100, 100, 1);
    line.SetOpaquePixel(-1, 0, 1);
    line.SetRGBPixel(16, 7, kRed);
    EXPECT_EQ(world.Memory(), before) << depth;
    // From here the lines cross the memory: this one runs from v -10 to 30 and marks only the rows
    // that exist.
    line.MoveTo(3, -10);
    line.dVLine(40);
    line.MoveTo(-20, -20);
    line.Line(60, 50);
    // In the last row of a 16-pixel world only columns 14 and 15 remain. At 32 bits the run ends
    // there and leaves the pen at 15 instead of 114.
    line.MoveTo(14, 7);
    line.dHLine(100);
    if (depth == 32) {
      EXPECT_EQ(line.QueryPenH(), 15);  // stopped at the memory's end
    }
    // Reading outside the memory returns 0.
    EXPECT_EQ(line.QueryOpaquePixel(0, 200), 0u);
    EXPECT_NE(world.Memory(), before);
  }
}

TEST(LineStateTest, MapsWhoseRowsDoNotFitTheirRowBytesAreNotDrawn) {
  // 4100 pixels of 32 bits are 16400 bytes a row, past the 14 bits of row bytes.
  Rect wide{0, 0, 2, 4100};
  CGrafPtr port = vxo::qd::NewOffscreenPort(wide);
  ASSERT_NE(port, nullptr);
  LineState line(port, 0, 0);
  line.SetPixelColor(kRed);
  // Neither the line nor the single pixel marks such a map, and reading from it gives 0 although
  // its pixels are white.
  line.dHLine(10);
  line.SetOpaquePixel(6, 1, 0xFFFF0000u);
  EXPECT_EQ(vxo::qd::PortPixel(port, 5, 0), 0xFFFFFFu);
  EXPECT_EQ(vxo::qd::PortPixel(port, 6, 1), 0xFFFFFFu);
  EXPECT_EQ(line.QueryOpaquePixel(5, 0), 0u);

  // Rebinding from a drawable world to such a map stops drawing too.
  World world(8, 16, 8);
  LineState rebound(world.port, 1, 1);
  rebound.SetPixelColor(kRed);
  rebound.DrawCurrentPoint();
  // The pen keeps its place at (1, 1) across the rebind, so the line would cover (2, 1) if the new
  // map were drawable.
  rebound.SetWorld(port);
  rebound.dHLine(3);
  EXPECT_EQ(vxo::qd::PortPixel(port, 2, 1), 0xFFFFFFu);
  EXPECT_EQ(world.Drawn(), (std::set<std::pair<int, int>>{{1, 1}}));
  vxo::qd::DisposeOffscreenPort(port);
}

TEST(LineStateTest, RGBPixelsAndIndexColours) {
  World port;
  LineState line(port.port, 0, 0);
  RGBColor c{0x1111, 0x2222, 0x3333};
  line.SetRGBPixel(4, 4, RGBColor{0xAB00, 0xCD00, 0xEF00});
  line.QueryRGBPixel(4, 4, c);
  EXPECT_EQ(c.red, 0xAB00);
  EXPECT_EQ(c.blue, 0xEF00);
  RGBColor untouched{1, 2, 3};
  // A query outside the pixels leaves the caller's colour as it was instead of setting it to
  // black.
  line.QueryRGBPixel(-1, 4, untouched);
  EXPECT_EQ(untouched.red, 1);
  EXPECT_FALSE(line.QueryCanUseColorIndexes());

  // An indexed world's colours are its own table's indexes, also while
  // another port is current.
  CTabHandle sixteen = GetCTable(4);
  World indexedWorld(8, 8, 8, sixteen);
  DisposeCTable(sixteen);
  LineState indexed(indexedWorld.port, 0, 0);
  World current;
  // The current port's colours give another index for red, so the 3 found below can only come from
  // the drawer's own world.
  EXPECT_NE(Color2Index(&kRed), 3);
  EXPECT_TRUE(indexed.QueryCanUseColorIndexes());
  EXPECT_EQ(indexed.GetColorIndex(RGBColor{0xF000, 0x1000, 0}), 3);
  indexed.SetPixelColor(kRed);
  indexed.DrawCurrentPoint();
  EXPECT_EQ(indexed.QueryOpaquePixel(0, 0), 3u);
  EXPECT_EQ(vxo::qd::PortPixel(indexedWorld.port, 0, 0), 0xFF0000u);
  // Looking up a colour and drawing in the other world must leave the caller's port current.
  CGrafPtr now = nullptr;
  GetPort(&now);
  EXPECT_EQ(now, current.port);
}

TEST(LineStateTest, FillAndShiftInEveryDepth) {
  for (SInt16 depth : {SInt16(8), SInt16(16), SInt16(32)}) {
    World port(depth);
    LineState line(port.port, 0, 0);
    line.SetPixelColor(kRed);
    // The rectangle's arguments are top, left, right and bottom, so this is 3 columns by 2 rows,
    // or 6 pixels.
    line.FillRect(KDXRect(2, 2, 5, 4));
    EXPECT_EQ(port.Drawn().size(), 6u) << depth;
    EXPECT_EQ(vxo::qd::PortPixel(port.port, 3, 2), 0xFF0000u);
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(fore.red, 0);  // the port's colour is restored
    // The block moves 10 pixels to the right, which takes the filled pixel at (2, 2) to (12, 2).
    line.ShiftPixels(KDXRect(0, 0, 10, 10), 10, 0);
    EXPECT_EQ(vxo::qd::PortPixel(port.port, 12, 2), 0xFF0000u);
    if (depth == 8) {
      // A colour set by index fills with that index.
      line.SetPixelColor(line.GetColorIndex(kBlue));
      line.FillRect(KDXRect(20, 20, 22, 22));
      EXPECT_EQ(line.QueryOpaquePixel(21, 21), line.GetColorIndex(kBlue));
      EXPECT_EQ(vxo::qd::PortPixel(port.port, 21, 21), 0x0000FFu);
    }
  }
}

// A buffer of each depth: lines written straight into its pixels, then
// QuickDraw drawing beside them, reach the target with the buffer's flush.
TEST(LineStateTest, LinesInABufferOfAnyDepthFlushWithIt) {
  for (SInt16 depth : {SInt16(8), SInt16(16), SInt16(32)}) {
    World target(32, 40, 20);
    KDXFastOffscreen buffer(KDXRect(0, 0, 40, 20), KDXRect(0, 0, 40, 20), depth);
    ASSERT_EQ(buffer.QueryOffscreenDepth(), depth);
    buffer.Focus();
    // With a null port the drawer binds to the current one, so it has to be created while the
    // buffer is focused.
    LineState line(nullptr, 2, 3);
    line.SetPixelColor(kRed);
    line.dHLine(10);
    line.MoveTo(2, 5);
    line.Line(12, 15);
    RGBForeColor(&kBlue);
    Rect box{10, 20, 14, 24};
    PaintRect(&box);
    // The buffer is unfocused before it gets its target and is flushed; the flush then copies the
    // direct writes and the QuickDraw box together.
    buffer.Unfocus();
    buffer.Target(target.port);
    buffer.Flush();
    EXPECT_EQ(vxo::qd::PortPixel(target.port, 2, 3), 0xFF0000u) << depth;
    EXPECT_EQ(vxo::qd::PortPixel(target.port, 12, 3), 0xFF0000u);
    EXPECT_EQ(vxo::qd::PortPixel(target.port, 12, 15), 0xFF0000u);
    EXPECT_EQ(vxo::qd::PortPixel(target.port, 13, 3), 0xFFFFFFu);
    EXPECT_EQ(vxo::qd::PortPixel(target.port, 21, 11), 0x0000FFu);
    // The horizontal line and the diagonal mark 11 pixels each and the 4 by 4 box 16. None
    // overlap, so any other total means lost or stray pixels.
    EXPECT_EQ(target.Drawn().size(), 11u + 11u + 16u);
  }
}

// QuickDraw cannot see what is written straight into the pixels: each
// drawing's box reaches the world's dirty region when reported, in the
// port's coordinates as they are then.
TEST(LineStateTest, WhatIsWrittenIsReportedToTheWorld) {
  struct Case {
    const char* what;
    void (*draw)(LineState&);
  };
  // A horizontal run that leaves its row goes on in the neighbouring row in memory. The last two
  // cases check that the reported box then takes in both rows.
  const Case cases[] = {
      {"horizontal line", [](LineState& l) { l.MoveTo(30, 4), l.dHLine(-25); }},
      {"vertical line cut at the memory's end", [](LineState& l) { l.MoveTo(3, 30), l.dVLine(20); }},
      {"sloped line", [](LineState& l) { l.MoveTo(2, 20), l.Line(12, 15); }},
      {"point", [](LineState& l) { l.MoveTo(7, 9), l.DrawCurrentPoint(); }},
      {"pixels", [](LineState& l) { l.SetRGBPixel(1, 2, kRed), l.SetOpaquePixel(20, 30, 0xFF00FF00u); }},
      {"line past the row's end, into the next", [](LineState& l) { l.MoveTo(30, 4), l.dHLine(20); }},
      {"line before the row's start, into the one above", [](LineState& l) { l.MoveTo(5, 8), l.dHLine(-15); }},
  };
  for (const Case& c : cases) {
    World world;
    LineState line(world.port, 0, 0);
    line.SetPixelColor(kBlue);
    c.draw(line);
    RgnHandle dirty = NewRgn();
    QDGetDirtyRegion(world.port, dirty);
    EXPECT_TRUE(EmptyRgn(dirty)) << c.what << ": nothing until the report";
    line.ReportWritten();
    QDGetDirtyRegion(world.port, dirty);
    Rect box;
    GetRegionBounds(dirty, &box);
    const std::set<std::pair<int, int>> drawn = world.Drawn();
    // The box may be larger than the drawing, but a marked pixel outside it would not be brought
    // up to date on screen.
    for (const auto& [h, v] : drawn)
      EXPECT_TRUE(h >= box.left && h < box.right && v >= box.top && v < box.bottom) << c.what << " " << h << "," << v;
    EXPECT_FALSE(drawn.empty()) << c.what;
    DisposeRgn(dirty);
  }

  // A rebind and the end of the drawer report too, after the origin moved.
  World world;
  RgnHandle dirty = NewRgn();
  {
    LineState line(world.port, 5, 6);
    line.DrawCurrentPoint();
    // The point was drawn at (5, 6) before the origin moved. Reported afterwards, it has to appear
    // at (100 + 5, 200 + 6), one pixel wide and high.
    SetOrigin(100, 200);
    line.SetWorld(world.port);
    QDGetDirtyRegion(world.port, dirty);
    Rect box;
    GetRegionBounds(dirty, &box);
    EXPECT_EQ(box.left, 105);
    EXPECT_EQ(box.top, 206);
    EXPECT_EQ(box.right, 106);
    EXPECT_EQ(box.bottom, 207);
    RgnHandle none = NewRgn();
    // The region is emptied so that what is found after the block can only come from the drawer's
    // destructor.
    QDSetDirtyRegion(world.port, none);
    DisposeRgn(none);
    // In the moved coordinates this is column 10, row 10 of the pixels, well inside the world.
    line.MoveTo(110, 210);
    line.DrawCurrentPoint();
  }
  QDGetDirtyRegion(world.port, dirty);
  EXPECT_FALSE(EmptyRgn(dirty));
  DisposeRgn(dirty);
}

}  // namespace
