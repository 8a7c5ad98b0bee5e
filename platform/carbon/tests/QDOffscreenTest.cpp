/*
 * Draws into offscreen worlds of 8, 16 and 32 bits through QuickDraw and compares the result with
 * the pixel memory itself. The current port is the shared state: constructing a World makes it
 * current, so drawing calls act on the World built last, and its destructor puts the earlier port
 * back. Tests with several worlds therefore depend on the order in which they are built and drawn
 * into.
 */
#include "platform/carbon/QDOffscreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const RGBColor kRed{0xFFFF, 0, 0};
const RGBColor kWhiteRGB{0xFFFF, 0xFFFF, 0xFFFF};

// A world made current for the test, disposed of at the end.
struct World {
  // The old port is saved before the switch so the destructor can restore it. A failed creation
  // leaves world null and the current port unchanged, with the status kept in err for the test to
  // check.
  World(SInt16 depth, Rect bounds, CTabHandle table = nullptr) {
    GetGWorld(&savedPort, &savedDevice);
    err = NewGWorld(&world, depth, &bounds, table, nullptr, kNativeEndianPixMap);
    if (world) SetGWorld(world, nullptr);
  }
  // Restores the earlier port before disposing, so the current port never refers to a disposed
  // world.
  ~World() {
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
  }
  // The raw pixel value at local (h, v).
  UInt32 Raw(int h, int v) const {
    // Pixel memory starts at the corner of the bounds, so local coordinates are shifted first.
    // With bounds {10, 20, 30, 45}, local (22, 12) is column 2 of row 2.
    PixMapHandle pm = GetGWorldPixMap(world);
    const char* row = GetPixBaseAddr(pm) + (v - (*pm)->bounds.top) * GetPixRowBytes(pm);
    int x = h - (*pm)->bounds.left;
    switch (GetPixDepth(pm)) {
      // The cast keeps indexes above 127 from being sign-extended.
      case 8: return UInt8(row[x]);
      case 16: {
        UInt16 p;
        // memcpy reads the pixel without relying on the alignment or type of the byte buffer.
        std::memcpy(&p, row + 2 * x, 2);
        return p;
      }
      default: {
        UInt32 p;
        std::memcpy(&p, row + 4 * x, 4);
        return p;
      }
    }
  }
  std::vector<UInt32> All() const {
    std::vector<UInt32> out;
    Rect r;
    GetPortBounds(world, &r);
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) out.push_back(Raw(h, v));
    return out;
  }
  GWorldPtr world = nullptr;
  QDErr err = noErr;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
};

TEST(GWorld, PixelMapDescribesTheDepth) {
  struct Case {
    SInt16 depth;
    // Red is 0x7C00 at 16 bits, 31 in the top 5-bit field (31 << 10); at 32 bits the top byte is
    // an opaque alpha. The last row shows that a requested depth of 0 yields a 32-bit world.
    SInt16 size, cmpCount, cmpSize;
    UInt32 red;
  } cases[] = {{16, 16, 3, 5, 0x7C00}, {32, 32, 3, 8, 0xFFFF0000u}, {0, 32, 3, 8, 0xFFFF0000u}};
  for (const Case& c : cases) {
    World w(c.depth, Rect{10, 20, 30, 45});
    ASSERT_EQ(w.err, noErr);
    PixMapHandle pm = GetGWorldPixMap(w.world);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ((*pm)->rowBytes & kPixMapRowBytesFlags, kPixMapRowBytesFlags);
    // The bounds are 45 - 20 = 25 pixels wide, so a 16-bit row needs at least 50 bytes; rows may
    // be padded, hence no exact match.
    EXPECT_GE(GetPixRowBytes(pm), 25 * c.size / 8);
    EXPECT_EQ(GetPixDepth(pm), c.size);
    EXPECT_EQ((*pm)->cmpCount, c.cmpCount);
    EXPECT_EQ((*pm)->cmpSize, c.cmpSize);
    EXPECT_EQ((*pm)->bounds.left, 20);
    EXPECT_TRUE(IsPortOffscreen(w.world));
    EXPECT_TRUE(LockPixels(pm));
    UnlockPixels(pm);
    RGBForeColor(&kRed);
    Rect r{12, 22, 14, 24};
    PaintRect(&r);
    EXPECT_EQ(w.Raw(22, 12), c.red) << c.depth;
    EXPECT_EQ(w.Raw(21, 12), c.size == 16 ? 0x7FFFu : 0xFFFFFFFFu);
  }
}

TEST(GWorld, DirectWritesAreWhatQuickDrawSees) {
  World w(16, Rect{0, 0, 4, 4});
  PixMapHandle pm = GetGWorldPixMap(w.world);
  UInt16 green = 0x03E0;
  // One row down plus two pixels of two bytes each: local (2, 1). 0x03E0 is a full 5-bit green,
  // which must read back widened to 0xFFFF.
  std::memcpy(GetPixBaseAddr(pm) + GetPixRowBytes(pm) + 2 * 2, &green, 2);
  RGBColor c;
  GetCPixel(2, 1, &c);
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(c.green, 0xFFFF);
  EXPECT_EQ(c.blue, 0);
  // Drawing elsewhere keeps the written pixel.
  Rect r{3, 3, 4, 4};
  PaintRect(&r);
  EXPECT_EQ(w.Raw(2, 1), 0x03E0u);
}

TEST(GWorld, RowsMustFitFourteenBitsOfRowBytes) {
  // Fourteen bits hold at most 16383. At 32 bits, 4095 pixels take 16380 bytes and 4096 take
  // 16384, one too many. At 8 bits, 16381 is refused because rows are rounded up to a multiple of
  // four, giving 16384.
  struct Case {
    SInt16 depth;
    SInt16 width;
    QDErr err;
  } cases[] = {{32, 4095, noErr}, {32, 4096, rowBytesErr}, {16, 8190, noErr}, {16, 8192, rowBytesErr},
               {8, 16380, noErr},  {8, 16381, rowBytesErr}, {24, 10, cDepthErr}, {32, 0, paramErr}};
  for (const Case& c : cases) {
    GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
    Rect r{0, 0, 2, c.width};
    EXPECT_EQ(NewGWorld(&world, c.depth, &r, nullptr, nullptr, 0), c.err) << c.depth << " " << c.width;
    EXPECT_EQ(world == nullptr, c.err != noErr);
    // Also runs for the refused cases, where world is null.
    DisposeGWorld(world);
  }
}

TEST(GWorld, ColorTablesMapEveryEntryToItsIndex) {
  for (SInt16 id : {SInt16(4), SInt16(8)}) {
    CTabHandle table = GetCTable(id);
    ASSERT_NE(table, nullptr);
    // For id 8 no table is passed, so the loop also proves that the default table of an 8-bit
    // world matches GetCTable(8).
    World w(8, Rect{0, 0, 4, 4}, id == 8 ? nullptr : table);
    ASSERT_EQ(w.err, noErr);
    // ctSize is the index of the last entry, not the count, hence the inclusive bound.
    for (int i = 0; i <= (*table)->ctSize; ++i) {
      EXPECT_EQ(Color2Index(&(*table)->ctTable[i].rgb), i) << id;
      RGBColor back;
      Index2Color(i, &back);
      EXPECT_EQ(back.red, (*table)->ctTable[i].rgb.red);
    }
    DisposeCTable(table);
  }
}

TEST(GWorld, EightBitsDrawTableIndexesAndFollowTableChanges) {
  CTabHandle table = GetCTable(4);
  World w(8, Rect{0, 0, 4, 4}, table);
  // The world goes on using its table after this, so it must not depend on the caller's handle.
  DisposeCTable(table);
  EXPECT_EQ(w.Raw(0, 0), 0u);  // white
  CTabHandle own = (*GetGWorldPixMap(w.world))->pmTable;
  RGBColor red = (*own)->ctTable[3].rgb;
  RGBForeColor(&red);
  Rect r{0, 0, 1, 1};
  PaintRect(&r);
  EXPECT_EQ(w.Raw(0, 0), 3u);
  SInt32 seed = (*own)->ctSeed;
  (*own)->ctTable[3].rgb = RGBColor{0, 0, 0xFFFF};
  // Announces the edit by giving the table a new seed. The stored index stays 3, but the colour it
  // stands for turns from red to blue.
  CTabChanged(own);
  EXPECT_NE((*own)->ctSeed, seed);
  RGBColor c;
  GetCPixel(0, 0, &c);
  EXPECT_EQ(c.blue, 0xFFFF);
  EXPECT_EQ(c.red, 0);
  EXPECT_EQ(w.Raw(0, 0), 3u);
}

TEST(GWorld, XorFramingTwiceRestoresEveryDepth) {
  for (SInt16 depth : {SInt16(8), SInt16(16), SInt16(32)}) {
    World w(depth, Rect{0, 0, 20, 20});
    // Something other than white underneath.
    RGBColor c{0x3333, 0x9999, 0xCCCC};
    RGBForeColor(&c);
    Rect stripe{0, 0, 20, 7};
    PaintRect(&stripe);
    std::vector<UInt32> before = w.All();
    Pattern grey;
    PenPat(GetQDGlobalsGray(&grey));
    // Applying the same exclusive-or twice cancels out, whatever the pixels held before.
    PenMode(patXor);
    PenSize(2, 2);
    Rect r{2, 3, 17, 15};
    FrameRect(&r);
    // Without this check a frame that drew nothing would pass the restore test.
    EXPECT_NE(w.All(), before) << depth;
    FrameRect(&r);
    EXPECT_EQ(w.All(), before) << depth;
    InvertRect(&r);
    InvertRect(&r);
    EXPECT_EQ(w.All(), before) << depth;
  }
}

TEST(GWorld, TransparentCopyKeepsTheDestinationUnderTheBackground) {
  for (SInt16 depth : {SInt16(16), SInt16(32)}) {
    World src(depth, Rect{0, 0, 4, 4});
    RGBForeColor(&kRed);
    // Only the left two columns become red; the right two stay white, which is also the background
    // colour of dst and so the colour a transparent copy skips.
    Rect half{0, 0, 4, 2};
    PaintRect(&half);
    World dst(32, Rect{0, 0, 4, 4});
    RGBColor blue{0, 0, 0xFFFF};
    RGBForeColor(&blue);
    Rect all{0, 0, 4, 4};
    PaintRect(&all);
    for (SInt16 mode : {SInt16(transparent), SInt16(transparent + ditherCopy)}) {
      CopyBits(GetPortBitMapForCopyBits(src.world), GetPortBitMapForCopyBits(dst.world), &all, &all, mode, nullptr);
      EXPECT_EQ(dst.Raw(0, 0), 0xFFFF0000u) << depth;
      EXPECT_EQ(dst.Raw(3, 0), 0xFF0000FFu) << depth;
    }
    // A plain copy has no skipped colour, so the white half now replaces the blue.
    CopyBits(GetPortBitMapForCopyBits(src.world), GetPortBitMapForCopyBits(dst.world), &all, &all, srcCopy, nullptr);
    EXPECT_EQ(dst.Raw(3, 0), 0xFFFFFFFFu);
  }
}

TEST(GWorld, DeepMaskWeighsSourceAgainstDestination) {
  World src(32, Rect{0, 0, 1, 3});
  RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  Rect all{0, 0, 1, 3};
  PaintRect(&all);
  World mask(32, Rect{0, 0, 1, 3});
  // These pixels land in mask because it is the current world; constructing dst any earlier would
  // send them there instead.
  SetCPixel(0, 0, &black);
  RGBColor grey{0x8080, 0x8080, 0x8080};
  SetCPixel(1, 0, &grey);
  SetCPixel(2, 0, &kWhiteRGB);
  // A fresh world is white, so black mask pixels show the black source, white ones keep the white
  // destination, and grey mixes them: about 31 / 2, rounded to 16 per component, is 0x4210.
  World dst(16, Rect{0, 0, 1, 3});
  CopyMask(GetPortBitMapForCopyBits(src.world), GetPortBitMapForCopyBits(mask.world),
           GetPortBitMapForCopyBits(dst.world), &all, &all, &all);
  EXPECT_EQ(dst.Raw(0, 0), 0u);
  EXPECT_EQ(dst.Raw(1, 0), 0x4210u);  // half of each 5-bit component
  EXPECT_EQ(dst.Raw(2, 0), 0x7FFFu);
}

TEST(GWorld, DirtyRegionsAndDeviceLoop) {
  World w(32, Rect{0, 0, 10, 10});
  EXPECT_FALSE(QDIsPortBufferDirty(w.world));
  Rect r{1, 1, 3, 3};
  QDAddRectToDirtyRegion(w.world, &r);
  EXPECT_TRUE(QDIsPortBufferDirty(w.world));
  RgnHandle rgn = NewRgn();
  QDGetDirtyRegion(w.world, rgn);
  Rect b;
  GetRegionBounds(rgn, &b);
  EXPECT_TRUE(EqualRect(&b, &r));
  QDFlushPortBuffer(w.world, nullptr);
  EXPECT_FALSE(QDIsPortBufferDirty(w.world));
  int calls = 0;
  SInt16 depth = 0;
  // The callback is a plain function that cannot capture, so the counters travel through the
  // reference constant as a pointer to this struct.
  struct Seen {
    int* calls;
    SInt16* depth;
  } seen{&calls, &depth};
  DeviceLoop(
      nullptr,
      [](SInt16 d, SInt16, GDHandle device, SRefCon ref) {
        auto* s = reinterpret_cast<Seen*>(ref);
        ++*s->calls;
        *s->depth = device ? d : 0;
      },
      SRefCon(&seen), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(depth, 32);
  // An empty region leaves nothing to draw, so the callback must not run and calls stays at 1,
  // whereas the null region above ran it once.
  SetEmptyRgn(rgn);
  DeviceLoop(rgn, [](SInt16, SInt16, GDHandle, SRefCon ref) { ++*reinterpret_cast<Seen*>(ref)->calls; }, SRefCon(&seen),
             0);
  EXPECT_EQ(calls, 1);
  DisposeRgn(rgn);
}

}  // namespace
