/*
 * Draws lines, rectangles, text, regions, copied bits and Core Graphics fills into a small
 * offscreen port and checks the pixels that result. The fixture makes a fresh port current for
 * each test, so pen, clip, origin and colour changes do not carry over. Shapes are compared as
 * text pictures of the port, and single colours through PortPixel, which takes local coordinates.
 */
#include "platform/carbon/QDPorts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/carbon/CGContext.h"
#include "platform/carbon/TextState.h"

namespace {

using vxo::qd::PortPixel;

// PortPixel values are plain 24-bit RGB without alpha.
constexpr UInt32 kWhite = 0xFFFFFF, kBlack = 0x000000;

class QDPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rect lists top, left, bottom, right, so the port is 60 wide and 40 high.
    Rect bounds{0, 0, 40, 60};
    port = vxo::qd::NewOffscreenPort(bounds);
    ASSERT_NE(port, nullptr);
    SetPort(port);
  }
  void TearDown() override { vxo::qd::DisposeOffscreenPort(port); }
  // The pixels of the port that are not white, as rows of '#' and '.'.
  std::string Picture(Rect r) {
    // Right and bottom are exclusive, and a pixel counts as '#' unless it is exactly white, so
    // even a faint edge shows up.
    std::string out;
    for (int v = r.top; v < r.bottom; ++v) {
      for (int h = r.left; h < r.right; ++h) out += PortPixel(port, SInt16(h), SInt16(v)) == kWhite ? '.' : '#';
      out += '\n';
    }
    return out;
  }
  CGrafPtr port = nullptr;
};

TEST_F(QDPortsTest, LineCoversBothEndsWithThePenBelowRight) {
  // The pen hangs below and to the right of each point on the path, so a 1 by 1 pen from h 2 to h
  // 5 marks four pixels. The 2 by 2 pen ending at (4, 6) reaches h 5 and v 7.
  MoveTo(2, 1);
  LineTo(5, 1);
  PenSize(2, 2);
  MoveTo(1, 3);
  LineTo(4, 6);
  EXPECT_EQ(Picture(Rect{0, 0, 9, 7}),
            "......."
            "\n..####."
            "\n......."
            "\n.##...."
            "\n.###..."
            "\n..###.."
            "\n...###."
            "\n....##."
            "\n.......\n");
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 4);
  EXPECT_EQ(pen.v, 6);
}

TEST_F(QDPortsTest, FramedRectangleIsThePenWidthInside) {
  Rect r{1, 1, 6, 7};
  // A pen 2 wide and 1 high gives side edges two pixels thick and top and bottom edges of one, all
  // inside the rectangle.
  PenSize(2, 1);
  FrameRect(&r);
  EXPECT_EQ(Picture(Rect{0, 0, 7, 8}),
            "........"
            "\n.######."
            "\n.##..##."
            "\n.##..##."
            "\n.##..##."
            "\n.######."
            "\n........\n");
}

TEST_F(QDPortsTest, FillIsClippedAndFollowsTheOrigin) {
  Rect clip{2, 2, 5, 5};
  ClipRect(&clip);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect all{0, 0, 40, 60};
  PaintRect(&all);
  EXPECT_EQ(PortPixel(port, 2, 2), 0xFF0000u);
  // The clip's right and bottom edges are exclusive: (4, 4) is the last pixel painted and (5, 5)
  // stays white.
  EXPECT_EQ(PortPixel(port, 4, 4), 0xFF0000u);
  EXPECT_EQ(PortPixel(port, 5, 5), kWhite);
  EXPECT_EQ(PortPixel(port, 1, 2), kWhite);

  // After SetOrigin(10, 10) local (10, 10) is the top-left pixel; the clip
  // stays in local coordinates.
  SetOrigin(10, 10);
  // The old clip ends at 5 in local coordinates and would hide local (10, 10), so it is widened
  // first.
  Rect wide{-32767, -32767, 32767, 32767};
  ClipRect(&wide);
  Rect one{10, 10, 11, 11};
  RGBColor blue{0, 0, 0xFFFF};
  RGBForeColor(&blue);
  PaintRect(&one);
  EXPECT_EQ(PortPixel(port, 10, 10), 0x0000FFu);  // PortPixel reads local coordinates
  Point p{10, 10};
  LocalToGlobal(&p);
  EXPECT_EQ(p.h, 0);
  EXPECT_EQ(p.v, 0);
  // Moving the origin only renames pixels: the one painted as (10, 10) is now read as (0, 0).
  SetOrigin(0, 0);
  EXPECT_EQ(PortPixel(port, 0, 0), 0x0000FFu);
}

TEST_F(QDPortsTest, APixelSetIsThePixelAPaintOfItLeavesInsideTheClipAndOrigin) {
  // Colours whose 16-bit channels round differently to 8 bits.
  const RGBColor colours[] = {{0, 0, 0},          {0xFFFF, 0xFFFF, 0xFFFF}, {0x00FF, 0x0100, 0x7F80},
                              {0x8000, 0x7FFF, 0x80FF}, {0xFEFF, 0x0001, 0xC0C0}, {0x1234, 0xABCD, 0xFF00}};
  SetOrigin(5, 3);  // local (5, 3) is the top-left pixel
  Rect clip{3, 7, 30, 25};
  ClipRect(&clip);
  for (size_t i = 0; i < std::size(colours); ++i) {
    // Each colour gets its own column, set by SetCPixel in row 4 and painted in row 14 as the
    // reference; both rows lie inside the clip.
    const SInt16 h = SInt16(8 + i), v = 4;
    RGBForeColor(&colours[i]);
    Rect one{SInt16(v + 10), h, SInt16(v + 11), SInt16(h + 1)};
    PaintRect(&one);
    SetCPixel(h, v, &colours[i]);
    int stride = 0;
    const UInt32* pixels = vxo::qd::PortPixels(port, nullptr, nullptr, &stride);
    // The stride comes in bytes and is turned into 32-bit words. The array starts at the top-left
    // pixel, so the origin (5, 3) is subtracted: local (8, 4) is column 3 of row 1.
    stride /= 4;
    // Whole 32-bit words, alpha included, as Cairo's fill leaves them.
    EXPECT_EQ(pixels[(v - 3) * stride + (h - 5)], pixels[(v + 10 - 3) * stride + (h - 5)]) << i;
    RGBColor back;
    GetCPixel(h, v, &back);
    EXPECT_EQ(back.green >> 8, colours[i].green >> 8) << i;
  }
  // Left of the clip, and outside the port: nothing.
  const RGBColor red{0xFFFF, 0, 0};
  // Column 6 is inside the port but left of the clip at 7. The port covers columns 5 to 64 and
  // starts at row 3, so the next two calls would otherwise write outside its pixels.
  SetCPixel(6, 4, &red);
  SetCPixel(100, 4, &red);
  SetCPixel(8, -20, &red);
  EXPECT_EQ(PortPixel(port, 6, 4), kWhite);
}

TEST_F(QDPortsTest, EraseAndInvertUseTheBackgroundAndInvertColours) {
  Rect r{0, 0, 4, 4};
  PaintRect(&r);
  RGBColor green{0, 0xFFFF, 0};
  RGBBackColor(&green);
  Rect e{1, 1, 2, 2};
  EraseRect(&e);
  EXPECT_EQ(PortPixel(port, 1, 1), 0x00FF00u);
  // Inverting flips every channel: black becomes white and the erased green 0x00FF00 becomes
  // 0xFF00FF.
  InvertRect(&r);
  EXPECT_EQ(PortPixel(port, 0, 0), kWhite);
  EXPECT_EQ(PortPixel(port, 1, 1), 0xFF00FFu);
}

TEST_F(QDPortsTest, TextIsDrawnWhereItWasMeasured) {
  TextFont(systemFont);
  TextSize(12);
  FontInfo info;
  GetFontInfo(&info);
  // A Pascal string: the first byte is the length, 4. An octal escape ends after three digits, so
  // the M is not part of it.
  const unsigned char text[] = "\004Mix1";
  SInt16 width = StringWidth(text);
  ASSERT_GT(width, 10);
  MoveTo(5, 20);
  DrawString(text);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 5 + width);
  // The extremes start out of range so that any inked pixel replaces them; the ink count below
  // makes sure that some did.
  int inked = 0, minH = 1000, maxH = -1, minV = 1000, maxV = -1;
  for (int v = 0; v < 40; ++v)
    for (int h = 0; h < 60; ++h)
      if (PortPixel(port, SInt16(h), SInt16(v)) != kWhite) {
        ++inked;
        minH = std::min(minH, h), maxH = std::max(maxH, h), minV = std::min(minV, v), maxV = std::max(maxV, v);
      }
  EXPECT_GT(inked, 20);
  EXPECT_GE(minH, 5);
  EXPECT_LT(maxH, 5 + width);
  EXPECT_GE(minV, 20 - info.ascent);
  EXPECT_LE(maxV, 20 + info.descent);
  EXPECT_LT(maxV, 20 + 1);  // no descenders in "Mix1": ink sits on the baseline
}

TEST_F(QDPortsTest, RegionsCombineAndDraw) {
  RgnHandle a = NewRgn(), b = NewRgn(), c = NewRgn();
  SetRectRgn(a, 0, 0, 10, 10);
  SetRectRgn(b, 5, 5, 15, 15);
  UnionRgn(a, b, c);
  Rect bounds;
  GetRegionBounds(c, &bounds);
  EXPECT_EQ(bounds.right, 15);
  // Inside the bounding box of the union but in neither square, which shows that the region is
  // more than its bounds. Point lists v before h.
  EXPECT_FALSE(PtInRgn(Point{2, 12}, c));  // v 2, h 12
  EXPECT_TRUE(PtInRgn(Point{12, 12}, c));
  DiffRgn(a, b, c);
  EXPECT_FALSE(PtInRgn(Point{6, 6}, c));
  EXPECT_TRUE(PtInRgn(Point{1, 1}, c));
  SectRgn(a, b, c);
  GetRegionBounds(c, &bounds);
  EXPECT_TRUE((bounds.left == 5 && bounds.top == 5 && bounds.right == 10 && bounds.bottom == 10));
  OffsetRgn(c, 100, 0);
  // The result overwrites one of its own inputs, which must work. The moved region starts at h
  // 105, clear of a, so it is empty and its bounds collapse to zero.
  SectRgn(a, c, c);
  EXPECT_TRUE(EmptyRgn(c));
  GetRegionBounds(c, &bounds);
  EXPECT_EQ(bounds.right, 0);
  // SetRectRgn takes left, top, right, bottom, unlike Rect: this region is 4 wide and 3 high, so
  // its frame leaves two white pixels.
  SetRectRgn(a, 1, 1, 5, 4);
  FrameRgn(a);
  EXPECT_EQ(Picture(Rect{0, 0, 5, 6}),
            "......"
            "\n.####."
            "\n.#..#."
            "\n.####."
            "\n......\n");
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(c);
}

TEST_F(QDPortsTest, CopyBitsScalesThroughTheMask) {
  CGrafPtr src = vxo::qd::NewOffscreenPort(Rect{0, 0, 2, 2});
  SetPort(src);
  Rect dot{0, 0, 1, 1};
  PaintRect(&dot);
  // PaintRect drew into src because it was current; later drawing needs the fixture's port back.
  SetPort(port);
  RgnHandle mask = NewRgn();
  SetRectRgn(mask, 10, 10, 13, 14);
  // Two pixels stretch to four, so the single black dot becomes a 2 by 2 block at (10, 10).
  Rect s{0, 0, 2, 2}, d{10, 10, 14, 14};
  CopyBits(GetPortBitMapForCopyBits(src), GetPortBitMapForCopyBits(port), &s, &d, srcCopy, mask);
  EXPECT_EQ(Picture(Rect{10, 10, 14, 14}),
            "##.."
            "\n##.."
            "\n...."
            "\n....\n");
  DisposeRgn(mask);
  vxo::qd::DisposeOffscreenPort(src);
}

TEST_F(QDPortsTest, CoreGraphicsDrawsOnThePortWithYUp) {
  CGContextRef cg = nullptr;
  ASSERT_EQ(QDBeginCGContext(port, &cg), noErr);
  CGContextSaveGState(cg);
  // Shifts the fill to columns 10 to 14. With y up in a port 40 high, y 0 to 5 covers rows 35 to
  // 39, so (12, 37) is blue and (9, 37) stays white.
  CGContextTranslateCTM(cg, 10, 0);
  CGContextSetRGBFillColor(cg, 0, 0, 1, 1);
  CGContextFillRect(cg, CGRectMake(0, 0, 5, 5));  // the port's bottom-left corner
  CGContextRestoreGState(cg);
  CGContextFillRect(cg, CGRectMake(0, 35, 2, 5));  // fill colour restored: black, top-left
  QDEndCGContext(port, &cg);
  EXPECT_EQ(PortPixel(port, 12, 37), 0x0000FFu);
  EXPECT_EQ(PortPixel(port, 9, 37), kWhite);
  EXPECT_EQ(PortPixel(port, 1, 1), kBlack);
}

}  // namespace
