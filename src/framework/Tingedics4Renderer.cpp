#include "framework/Tingedics4Renderer.h"

#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"

namespace {

constexpr size_t kIconBytes = 16 * 8;      // 'ics4': four bits a pixel
constexpr size_t kMaskBytes = 2 * 16 * 2;  // 'ics#': icon bits, then mask bits

// The base four-bit table the tinted one copies: white, twelve plain
// colours, two greys, black. It stands for the system's four-bit table,
// whose entries 5, 7, 12 and 13 the tinting replaces anyway.
const RGBColor kBaseTable[16] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0x0000}, {0xFFFF, 0x8000, 0x0000}, {0xFFFF, 0x0000, 0x0000},
    {0xFFFF, 0x0000, 0xFFFF}, {0x8000, 0x0000, 0xFFFF}, {0x0000, 0x0000, 0xFFFF}, {0x0000, 0xFFFF, 0xFFFF},
    {0x0000, 0xFFFF, 0x0000}, {0x0000, 0x8000, 0x0000}, {0x8000, 0x4000, 0x0000}, {0xC000, 0xA000, 0x8000},
    {0xC000, 0xC000, 0xC000}, {0x8000, 0x8000, 0x8000}, {0x4000, 0x4000, 0x4000}, {0x0000, 0x0000, 0x0000},
};

struct SharedMaps {
  // The shared 16 x 16 pixel map of depth 4 and one-bit bitmap (row bytes
  // 2); they take the icon's and the mask's data when a renderer plots.
  RGBColor table[16];
  bool tableChanged = false;
  const UInt8* pixelBase = nullptr;
  const UInt8* bitBase = nullptr;
};

SharedMaps& Shared() {
  static SharedMaps* maps = [] {
    auto* m = new SharedMaps;
    for (int i = 0; i < 16; ++i) m->table[i] = kBaseTable[i];
    return m;
  }();
  return *maps;
}

bool gTinged = false;

SInt32 MixComponent(SInt32 p, SInt32 q, int level) { return q + (15 - level) * (p - q) / 15; }

UInt8 Nibble(const UInt8* icon, int x, int y) {
  const UInt8 b = icon[y * 8 + x / 2];
  return (x & 1) ? (b & 0x0F) : (b >> 4);
}

bool Bit(const UInt8* bits, int x, int y) { return (bits[y * 2 + x / 8] >> (7 - x % 8)) & 1; }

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
  for (int i = 0; i < 16; ++i) maps.table[i] = kBaseTable[i];
  maps.table[12] = AvgWctbColor(7, 8, 2);
  maps.table[7] = AvgWctbColor(11, 12, 4);
  maps.table[13] = AvgWctbColor(7, 8, 8);
  maps.table[5] = RGBColor{0, 0, 0};
  maps.tableChanged = true;  // what CTabChanged tells the colour table's users
  gTinged = true;
}

const RGBColor* Tingedics4Renderer::QueryTingedColors() {
  if (!gTinged) AdjustTinges();
  return Shared().table;
}

Tingedics4Renderer::Tingedics4Renderer(ResID id) : fID(id) {
  SetRect(&fSource, 0, 0, 16, 16);
  if (!gTinged) AdjustTinges();
}

Tingedics4Renderer::~Tingedics4Renderer() {
  if (fIconResource != nullptr) ReleaseResource(fIconResource);
  if (fMaskResource != nullptr) ReleaseResource(fMaskResource);
}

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

void Tingedics4Renderer::Plot() {
  // Every port here is 32 bits deep, so the colour path serves.
  PlotC();
}

void Tingedics4Renderer::PlotC() {
  const UInt8* icon = QueryIconData();
  if (icon == nullptr) return;
  const UInt8* bits = QueryMaskData();
  const UInt8* mask = bits != nullptr ? bits + kMaskBytes / 2 : nullptr;
  SharedMaps& maps = Shared();
  maps.pixelBase = icon;
  const RGBColor* table = QueryTingedColors();
  const int sw = fSource.right - fSource.left, sh = fSource.bottom - fSource.top;
  const int dw = fDestination.right - fDestination.left, dh = fDestination.bottom - fDestination.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      const int sx = fSource.left + x * sw / dw, sy = fSource.top + y * sh / dh;
      if (sx < 0 || sx > 15 || sy < 0 || sy > 15) continue;
      if (mask != nullptr && !Bit(mask, sx, sy)) continue;
      SetCPixel(SInt16(fDestination.left + x), SInt16(fDestination.top + y), &table[Nibble(icon, sx, sy)]);
    }
}

void Tingedics4Renderer::PlotBW() {
  const UInt8* bits = QueryMaskData();
  if (bits == nullptr) return PlotC();
  const UInt8* mask = bits + kMaskBytes / 2;
  Shared().bitBase = bits;
  const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  const int sw = fSource.right - fSource.left, sh = fSource.bottom - fSource.top;
  const int dw = fDestination.right - fDestination.left, dh = fDestination.bottom - fDestination.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      const int sx = fSource.left + x * sw / dw, sy = fSource.top + y * sh / dh;
      if (sx < 0 || sx > 15 || sy < 0 || sy > 15 || !Bit(mask, sx, sy)) continue;
      SetCPixel(SInt16(fDestination.left + x), SInt16(fDestination.top + y), Bit(bits, sx, sy) ? &black : &white);
    }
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
