#include "framework/LineState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

const RGBColor kRed{0xFFFF, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// A 32-bit offscreen port, white, made current; its pixels as a set of
// the points that are not white.
class Port32 {
 public:
  explicit Port32(SInt16 width = 40, SInt16 height = 40) {
    Rect r{0, 0, height, width};
    port = vxo::qd::NewOffscreenPort(r);
    GetPort(&saved);
    SetPort(port);
  }
  ~Port32() {
    SetPort(saved);
    vxo::qd::DisposeOffscreenPort(port);
  }
  std::set<std::pair<int, int>> Drawn() const {
    int w = 0, h = 0, stride = 0;
    UInt32* px = vxo::qd::PortPixels(port, &w, &h, &stride);
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((px[y * (stride / 4) + x] & 0xFFFFFF) != 0xFFFFFF) out.insert({x, y});
    return out;
  }
  CGrafPtr port = nullptr;
  GrafPtr saved = nullptr;
};

// Pixel memory of another depth with a guard band either side.
struct Memory {
  Memory(SInt16 pixelSize, SInt16 width, SInt16 height, size_t lead = 0)
      : bytes(size_t(kGuard) * 2 + lead + size_t(width) * size_t(height) * size_t(pixelSize / 8 ? pixelSize / 8 : 1),
              0xEE),
        lead(lead) {
    pixels.baseAddr = reinterpret_cast<Ptr>(bytes.data() + kGuard + lead);
    pixels.rowBytes = SInt16(width * (pixelSize / 8 ? pixelSize / 8 : 1));
    pixels.pixelSize = pixelSize;
    pixels.bounds = Rect{0, 0, height, width};
    std::memset(pixels.baseAddr, 0, size_t(pixels.rowBytes) * size_t(height));
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard + lead; ++i)
      if (bytes[i] != 0xEE) return false;
    for (size_t i = bytes.size() - kGuard; i < bytes.size(); ++i)
      if (bytes[i] != 0xEE) return false;
    return true;
  }
  static constexpr size_t kGuard = 64;
  std::vector<UInt8> bytes;
  size_t lead;
  KDXLinePixels pixels;
};

TEST(LineStateTest, ColourFormats) {
  EXPECT_EQ(LineState::RGBTo16(kRed), 0x7C00);
  EXPECT_EQ(LineState::RGBTo32(kRed), 0xFFFF0000u);
  EXPECT_EQ(LineState::RGBTo16(RGBColor{0, 0xFFFF, 0}), 0x03E0);
  EXPECT_EQ(LineState::RGBTo16(RGBColor{0, 0, 0xFFFF}), 0x001F);
  RGBColor back = LineState::RGBFrom32(0xFF123456);
  EXPECT_EQ(back.red, 0x1200);
  EXPECT_EQ(back.green, 0x3400);
  EXPECT_EQ(back.blue, 0x5600);

  Memory m16(16, 8, 8);
  LineState line16(m16.pixels, 2, 3);
  line16.SetPixelColor(kRed);
  line16.DrawCurrentPoint();
  EXPECT_EQ(line16.QueryOpaquePixel(2, 3), 0x7C00u);
  Port32 port;
  LineState line32(port.port, 2, 3);
  line32.SetPixelColor(kRed);
  line32.DrawCurrentPoint();
  EXPECT_EQ(line32.QueryOpaquePixel(2, 3), 0xFFFF0000u);
  EXPECT_EQ(vxo::qd::PortPixel(port.port, 2, 3), 0xFF0000u);
}

TEST(LineStateTest, SlopedLinesEndOnTheirEndPoint) {
  Port32 port;
  LineState line(port.port, 0, 0);
  line.Line(10, 3);
  EXPECT_EQ(port.Drawn().size(), 11u);
  EXPECT_EQ(line.QueryPenH(), 10);
  EXPECT_EQ(line.QueryPenV(), 3);
  EXPECT_TRUE(port.Drawn().count({0, 0}) && port.Drawn().count({10, 3}));
  line.Line(0, 0);
  EXPECT_EQ(line.QueryPenH(), 0);
  EXPECT_EQ(line.QueryPenV(), 0);

  Port32 other;
  LineState diagonal(other.port, 0, 0);
  diagonal.Line(1, 1);
  EXPECT_EQ(other.Drawn(), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}}));

  // Steep lines step in v, one pixel per row.
  Port32 steep;
  LineState s(steep.port, 5, 2);
  s.Line(8, 30);
  EXPECT_EQ(steep.Drawn().size(), 29u);
  EXPECT_EQ(s.QueryPenH(), 8);
  EXPECT_EQ(s.QueryPenV(), 30);
}

TEST(LineStateTest, StraightLinesCoverBothEnds) {
  struct Case {
    SInt16 dh, dv;
    size_t pixels;
    SInt16 endH, endV;
  } cases[] = {{0, 0, 1, 20, 20}, {-3, 0, 4, 17, 20}, {5, 0, 6, 25, 20}, {0, -4, 5, 20, 16}, {0, 6, 7, 20, 26}};
  for (const Case& c : cases) {
    Port32 port;
    LineState line(port.port, 20, 20);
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
  Port32 port;
  LineState line(port.port, 0, 0);
  line.SetClip(KDXRect(10, 10, 20, 20));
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
  size_t inRow = 0;
  for (auto& p : port.Drawn()) inRow += p.second == 15 ? 1 : 0;
  EXPECT_EQ(inRow, 9u);  // h = 11 ... 19
}

TEST(LineStateTest, EightBitRunsAreTheSameAlignedOrNot) {
  for (size_t lead : {size_t(0), size_t(3)}) {
    for (SInt16 start : {SInt16(0), SInt16(1), SInt16(5)}) {
      Memory m(8, 64, 4, lead);
      LineState line(m.pixels, start, 2);
      line.SetPixelColor(UInt8(7));
      line.dHLine(20);
      int written = 0;
      for (SInt16 h = 0; h < 64; ++h) {
        bool on = line.QueryOpaquePixel(h, 2) == 7;
        EXPECT_EQ(on, h >= start && h <= start + 20) << "lead " << lead << " start " << start << " h " << h;
        written += on ? 1 : 0;
      }
      EXPECT_EQ(written, 21);
      EXPECT_EQ(line.QueryPenH(), start + 20);
      EXPECT_EQ(line.QueryOpaquePixel(start, 1), 0u);
      EXPECT_TRUE(m.GuardsIntact());
    }
  }
}

TEST(LineStateTest, WritesOutsideThePixelMemoryChangeNothing) {
  for (SInt16 depth : {SInt16(8), SInt16(16), SInt16(32)}) {
    Memory m(depth, 16, 8);
    LineState line(m.pixels, -5, -5);
    line.SetPixelColor(kRed);
    line.SetPixelColor(UInt8(3));
    line.dHLine(40);
    line.MoveTo(3, -10);
    line.dVLine(40);
    line.MoveTo(-20, -20);
    line.Line(60, 50);
    line.MoveTo(14, 7);
    line.dHLine(100);
    line.SetOpaquePixel(100, 100, 1);
    line.SetOpaquePixel(-1, 0, 1);
    line.SetRGBPixel(16, 7, kRed);
    EXPECT_EQ(line.QueryOpaquePixel(0, 200), 0u);
    EXPECT_TRUE(m.GuardsIntact()) << depth;
  }
}

TEST(LineStateTest, OtherDepthsDrawNothingAndReadZero) {
  Memory m(4, 16, 8);
  std::memset(m.pixels.baseAddr, 0x55, 16 * 8 / 2);
  LineState line(m.pixels, 1, 1);
  EXPECT_EQ(line.QueryDepthCode(), LineState::kDepthNone);
  line.dHLine(5);
  line.SetOpaquePixel(2, 2, 9);
  EXPECT_EQ(line.QueryOpaquePixel(1, 1), 0u);
  for (int i = 0; i < 16 * 8 / 2; ++i) ASSERT_EQ(UInt8(m.pixels.baseAddr[i]), 0x55);

  // Rebinding from a drawable world to another depth stops drawing too.
  Memory m8(8, 16, 8);
  LineState rebound(m8.pixels, 1, 1);
  rebound.SetWorld(m.pixels);
  rebound.dHLine(3);
  for (int i = 0; i < 16 * 8 / 2; ++i) ASSERT_EQ(UInt8(m.pixels.baseAddr[i]), 0x55);
}

TEST(LineStateTest, PortWhoseRowsDoNotFitRowBytesIsNotDrawn) {
  // 4100 pixels of 32 bits are 16400 bytes a row, past the 14 bits of row bytes.
  Rect wide{0, 0, 2, 4100};
  CGrafPtr port = vxo::qd::NewOffscreenPort(wide);
  ASSERT_NE(port, nullptr);
  LineState line(port, 0, 0);
  line.SetPixelColor(kRed);
  line.dHLine(10);
  EXPECT_EQ(vxo::qd::PortPixel(port, 5, 0), 0xFFFFFFu);
  EXPECT_EQ(line.QueryOpaquePixel(5, 0), 0u);
  vxo::qd::DisposeOffscreenPort(port);
}

TEST(LineStateTest, RGBPixelsAndIndexColours) {
  Port32 port;
  LineState line(port.port, 0, 0);
  RGBColor c{0x1111, 0x2222, 0x3333};
  line.SetRGBPixel(4, 4, RGBColor{0xAB00, 0xCD00, 0xEF00});
  line.QueryRGBPixel(4, 4, c);
  EXPECT_EQ(c.red, 0xAB00);
  EXPECT_EQ(c.blue, 0xEF00);
  RGBColor untouched{1, 2, 3};
  line.QueryRGBPixel(-1, 4, untouched);
  EXPECT_EQ(untouched.red, 1);
  EXPECT_FALSE(line.QueryCanUseColorIndexes());

  const RGBColor table[] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}, {0, 0, 0}};
  Memory m(8, 8, 8);
  m.pixels.colorTable = table;
  m.pixels.colorCount = 3;
  LineState indexed(m.pixels, 0, 0);
  EXPECT_TRUE(indexed.QueryCanUseColorIndexes());
  EXPECT_EQ(indexed.GetColorIndex(RGBColor{0xF000, 0x1000, 0}), 1);
  indexed.SetPixelColor(kRed);
  indexed.DrawCurrentPoint();
  EXPECT_EQ(indexed.QueryOpaquePixel(0, 0), 1u);
}

TEST(LineStateTest, FillAndShiftThroughThePort) {
  Port32 port;
  LineState line(port.port, 0, 0);
  line.SetPixelColor(kRed);
  line.FillRect(KDXRect(2, 2, 5, 4));
  EXPECT_EQ(port.Drawn().size(), 6u);
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_EQ(fore.red, 0);  // the port's colour is restored
  line.ShiftPixels(KDXRect(0, 0, 10, 10), 10, 0);
  EXPECT_EQ(vxo::qd::PortPixel(port.port, 12, 2), 0xFF0000u);
}

}  // namespace
