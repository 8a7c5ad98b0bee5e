/*
 * Draws small 16 x 16 icons from resources, scaled into a destination rectangle and coloured
 * through a tinted copy of the system's four-bit table. Plot lets the platform call back for each
 * screen it touches, and the screen's depth picks the colour or the black-and-white path. Both
 * paths load the resources on first use and set one pixel at a time. The pixel map, bitmap and
 * table are shared by all renderers, so a plot points them at its own data first. The derived
 * classes differ in resource ID and in the part of the icon they show.
 */
#include "framework/Tingedics4Renderer.h"

#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"

namespace {

// 16 rows of 8 bytes, 128 in all.
constexpr size_t kIconBytes = 16 * 8;      // 'ics4': four bits a pixel
// Two one-bit images of 32 bytes each, 64 in all, so the mask starts at byte 32.
constexpr size_t kMaskBytes = 2 * 16 * 2;  // 'ics#': icon bits, then mask bits

struct SharedMaps {
  // The shared 16 x 16 pixel map of depth 4, with its own tinted copy of
  // the system's four-bit table, and the one-bit bitmap (row bytes 2); they
  // take the icon's and the mask's data when a renderer plots.
  PixMap pixMap{};
  BitMap bitMap{};
};

// Made on first use, because the renderers at the end are built during static initialisation and
// their constructors already need the table. The maps are never freed.
SharedMaps& Shared() {
  static SharedMaps* maps = [] {
    auto* m = new SharedMaps;
    // 16 pixels of four bits make 8 bytes a row; the flag bits mark the record as a pixel map and
    // not a bitmap.
    m->pixMap.rowBytes = SInt16(kPixMapRowBytesFlags | 8);
    SetRect(&m->pixMap.bounds, 0, 0, 16, 16);
    m->pixMap.pixelSize = 4;
    m->pixMap.cmpCount = 1;
    m->pixMap.cmpSize = 4;
    m->bitMap.rowBytes = 2;
    SetRect(&m->bitMap.bounds, 0, 0, 16, 16);
    return m;
  }();
  return *maps;
}

// Set only after the table has been tinted, so an attempt that failed is repeated on the next use.
bool gTinged = false;

// Blends from p at level 0 to q at level 15. White to black at level 2 gives 13 * 65535 / 15 =
// 56797, or 0xDDDD.
SInt32 MixComponent(SInt32 p, SInt32 q, int level) { return q + (15 - level) * (p - q) / 15; }

// Two pixels share a byte, the left one in the high half. Pixel x 5, y 2 is the low half of byte 2
// * 8 + 2 = 18. The row bytes are masked because they also carry the flag bits.
UInt8 Nibble(const PixMap& map, int x, int y) {
  const UInt8 b = UInt8(map.baseAddr[y * (map.rowBytes & kMaxRowBytes) + x / 2]);
  return (x & 1) ? (b & 0x0F) : (b >> 4);
}

// The leftmost pixel is the highest bit: with 2 bytes a row, x 10, y 3 is bit 5 of byte 7.
bool Bit(const UInt8* bits, int rowBytes, int x, int y) { return (bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1; }

// Scales source (within the 16 x 16 icon) onto destination: plot(h, v, sx, sy)
// for each destination pixel h, v and the icon pixel sx, sy it shows.
template <class Plot>
void ScaleOnto(const Rect& source, const Rect& destination, Plot plot) {
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      // Whole-number division repeats or skips icon pixels. With source columns 8 to 16 on a
      // destination 16 wide, x = 5 shows column 8 + 5 * 8 / 16 = 10.
      const int sx = source.left + x * sw / dw, sy = source.top + y * sh / dh;
      if (sx < 0 || sx > 15 || sy < 0 || sy > 15) continue;
      plot(SInt16(destination.left + x), SInt16(destination.top + y), sx, sy);
    }
}

}  // namespace

RGBColor Tingedics4Renderer::WindowPartColor(int part) {
  switch (part) {
    case 0: case 4: case 5: case 7: return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case 9: case 11: return RGBColor{0xCCCC, 0xCCCC, 0xFFFF};
    default: return RGBColor{0, 0, 0};
  }
}

RGBColor Tingedics4Renderer::AvgWctbColor(int p, int q, int level) {
  const RGBColor a = WindowPartColor(p), b = WindowPartColor(q);
  return RGBColor{UInt16(MixComponent(a.red, b.red, level)), UInt16(MixComponent(a.green, b.green, level)),
                  UInt16(MixComponent(a.blue, b.blue, level))};
}

void Tingedics4Renderer::AdjustTinges() {
  SharedMaps& maps = Shared();
  if (maps.pixMap.pmTable == nullptr) maps.pixMap.pmTable = GetCTable(4);
  CTabHandle table = maps.pixMap.pmTable;
  // Entries up to 13 are written below and pixels index up to 15, so a table with fewer than 16
  // entries is left untouched.
  if (table == nullptr || (*table)->ctSize < 15) return;
  (*table)->ctTable[12].rgb = AvgWctbColor(7, 8, 2);
  (*table)->ctTable[7].rgb = AvgWctbColor(11, 12, 4);
  (*table)->ctTable[13].rgb = AvgWctbColor(7, 8, 8);
  (*table)->ctTable[5].rgb = RGBColor{0, 0, 0};
  // Tells QuickDraw that the entries changed, so that it does not go on using colours matched for
  // the old ones.
  CTabChanged(table);
  gTinged = true;
}

CTabHandle Tingedics4Renderer::QueryTingedTable() {
  if (!gTinged) AdjustTinges();
  return Shared().pixMap.pmTable;
}

Tingedics4Renderer::Tingedics4Renderer(ResID id) : fID(id) {
  SetRect(&fSource, 0, 0, 16, 16);
  if (!gTinged) AdjustTinges();
}

Tingedics4Renderer::~Tingedics4Renderer() {
  if (fIconResource != nullptr) ReleaseResource(fIconResource);
  if (fMaskResource != nullptr) ReleaseResource(fMaskResource);
}

// Loads both resources once. The flag is set before loading, so a missing resource is not looked
// for again at every plot.
void Tingedics4Renderer::EnsureLoaded() {
  if (fTriedLoading) return;
  fTriedLoading = true;
  fIconResource = GetResource('ics4', fID);
  fMaskResource = GetResource('ics#', fID);
  // Short resources are not used: every row of the icon is read.
  if (fIconResource != nullptr && size_t(GetHandleSize(fIconResource)) < kIconBytes) {
    ReleaseResource(fIconResource);
    fIconResource = nullptr;
  }
  if (fMaskResource != nullptr && size_t(GetHandleSize(fMaskResource)) < kMaskBytes) {
    ReleaseResource(fMaskResource);
    fMaskResource = nullptr;
  }
}

const UInt8* Tingedics4Renderer::QueryIconData() {
  EnsureLoaded();
  return fIconResource != nullptr ? reinterpret_cast<const UInt8*>(*fIconResource) : nullptr;
}

const UInt8* Tingedics4Renderer::QueryMaskData() {
  EnsureLoaded();
  return fMaskResource != nullptr ? reinterpret_cast<const UInt8*>(*fMaskResource) : nullptr;
}

// DeviceLoop calls PlotOnDevice for each screen the destination touches, and the renderer travels
// along as the reference constant.
void Tingedics4Renderer::Plot() {
  RgnHandle where = NewRgn();
  RectRgn(where, &fDestination);
  DeviceLoop(where, PlotOnDevice, SRefCon(this), 0);
  DisposeRgn(where);
}

void Tingedics4Renderer::PlotOnDevice(SInt16 depth, SInt16, GDHandle, SRefCon renderer) {
  auto* self = reinterpret_cast<Tingedics4Renderer*>(renderer);
  // Four bits or more take the colour icon; one- and two-bit screens take the black-and-white one.
  if (depth > 3)
    self->PlotC();
  else
    self->PlotBW();
}

void Tingedics4Renderer::PlotC() {
  const UInt8* icon = QueryIconData();
  CTabHandle table = QueryTingedTable();
  if (icon == nullptr || table == nullptr || (*table)->ctSize < 15) return;
  const UInt8* bits = QueryMaskData();
  // Without an 'ics#' resource there is no mask, and every pixel of the icon is drawn.
  const UInt8* mask = bits != nullptr ? bits + kMaskBytes / 2 : nullptr;
  PixMap& map = Shared().pixMap;
  // The map is shared, so it is pointed at this renderer's icon on each plot, before Nibble reads
  // it.
  map.baseAddr = reinterpret_cast<Ptr>(const_cast<UInt8*>(icon));
  ScaleOnto(fSource, fDestination, [&](SInt16 h, SInt16 v, int sx, int sy) {
    if (mask != nullptr && !Bit(mask, 2, sx, sy)) return;
    SetCPixel(h, v, &(*table)->ctTable[Nibble(map, sx, sy)].rgb);
  });
}

void Tingedics4Renderer::PlotBW() {
  const UInt8* bits = QueryMaskData();
  // With no black-and-white icon to draw, the colour icon is used even on a shallow screen.
  if (bits == nullptr) return PlotC();
  const UInt8* mask = bits + kMaskBytes / 2;
  BitMap& map = Shared().bitMap;
  map.baseAddr = reinterpret_cast<Ptr>(const_cast<UInt8*>(bits));
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  ScaleOnto(fSource, fDestination, [&](SInt16 h, SInt16 v, int sx, int sy) {
    // Pixels outside the mask are left alone, so the background shows through; inside it, a set
    // icon bit is black and a clear one white.
    if (Bit(mask, map.rowBytes, sx, sy)) SetCPixel(h, v, Bit(bits, map.rowBytes, sx, sy) ? &black : &white);
  });
}

KDXVerticalAdjuster::KDXVerticalAdjuster() : Tingedics4Renderer(1128) {}
KDXVerticalAdjusterHilited::KDXVerticalAdjusterHilited() : Tingedics4Renderer(1129) {}
KDXHorizontalAdjuster::KDXHorizontalAdjuster() : Tingedics4Renderer(1132) {}
KDXHorizontalAdjusterHilited::KDXHorizontalAdjusterHilited() : Tingedics4Renderer(1133) {}
// The splitters show the lower half (vertical) or the right half (horizontal).
KDXVerticalSplitter::KDXVerticalSplitter() : Tingedics4Renderer(1130) { SetRect(&fSource, 0, 8, 16, 16); }
KDXVerticalSplitterHilited::KDXVerticalSplitterHilited() : Tingedics4Renderer(1131) {
  SetRect(&fSource, 0, 8, 16, 16);
}
KDXHorizontalSplitter::KDXHorizontalSplitter() : Tingedics4Renderer(1134) { SetRect(&fSource, 8, 0, 16, 16); }
KDXHorizontalSplitterHilited::KDXHorizontalSplitterHilited() : Tingedics4Renderer(1135) {
  SetRect(&fSource, 8, 0, 16, 16);
}

// Built during static initialisation and never destroyed: a renderer that
// has loaded its resources must not release them after the Resource
// Manager has gone at exit.
KDXVerticalAdjuster& gVerticalAdjuster = *new KDXVerticalAdjuster;
KDXVerticalAdjusterHilited& gVerticalAdjusterHilited = *new KDXVerticalAdjusterHilited;
KDXVerticalSplitter& gVerticalSplitter = *new KDXVerticalSplitter;
KDXVerticalSplitterHilited& gVerticalSplitterHilited = *new KDXVerticalSplitterHilited;
KDXHorizontalAdjuster& gHorizontalAdjuster = *new KDXHorizontalAdjuster;
KDXHorizontalAdjusterHilited& gHorizontalAdjusterHilited = *new KDXHorizontalAdjusterHilited;
KDXHorizontalSplitter& gHorizontalSplitter = *new KDXHorizontalSplitter;
KDXHorizontalSplitterHilited& gHorizontalSplitterHilited = *new KDXHorizontalSplitterHilited;
