/*
 * Draws points and lines straight into the pixel memory of an 8, 16 or 32 bit graphics world.
 * SetWorld binds that memory; the pen is then kept twice, as coordinates and as a byte offset, and
 * the two must move together. Drawing tests the clip and the memory's range and gathers what it
 * touched in one box, which ReportWritten adds to the port's dirty region when the world changes
 * or the object goes away. FillRect and ShiftPixels go through QuickDraw instead.
 */
#include "framework/LineState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Zero counts as forward, which does no harm: a line of length 0 takes no step.
int Sign(int d) { return d < 0 ? -1 : 1; }

}  // namespace

// Keeps the top five bits of each component, with the highest bit of the pixel clear: white
// becomes 0x7FFF.
UInt16 LineState::RGBTo16(const RGBColor& c) {
  return UInt16(((c.red & 0xF800) >> 1) + ((c.green & 0xF800) >> 6) + (c.blue >> 11));
}

// Keeps the high byte of each component under a top byte of 0xFF: red 0x1234, green 0x5678, blue
// 0x9ABC give 0xFF12569A.
UInt32 LineState::RGBTo32(const RGBColor& c) {
  return 0xFF000000u + (UInt32(c.red >> 8) << 16) + UInt32(c.green & 0xFF00) + UInt32(c.blue >> 8);
}

// The low bytes lost in RGBTo32 come back as zero, so 0xFFFF returns as 0xFF00.
RGBColor LineState::RGBFrom32(UInt32 p) {
  return RGBColor{UInt16((p & 0xFF0000) >> 8), UInt16(p & 0xFF00), UInt16((p & 0xFF) << 8)};
}

LineState::LineState(CGrafPtr world, SInt16 h, SInt16 v) : fPenH(h), fPenV(v) { SetWorld(world); }

LineState::~LineState() { ReportWritten(); }

void LineState::SetWorld(CGrafPtr world) {
  // Must come first: the gathered box is relative to the old bounds and belongs to the old world.
  ReportWritten();
  if (world == nullptr) GetGWorld(&world, nullptr);
  // Set before Bind, whose colour lookup for an 8 bit map switches to this world.
  fWorld = world;
  Bind(GetGWorldPixMap(world));
}

void LineState::Bind(PixMapHandle pm) {
  const SInt16 pixelSize = GetPixDepth(pm);
  switch (pixelSize) {
    case 8: fDepthCode = kDepth8, fShift = 0; break;
    case 16: fDepthCode = kDepth16, fShift = 1; break;
    case 32: fDepthCode = kDepth32, fShift = 2; break;
    // Another depth is not drawn at all: keeping an earlier depth's code
    // would address this memory with the wrong pixel size.
    default: fDepthCode = kDepthNone, fShift = 0; break;
  }
  const Rect bounds = pm != nullptr && *pm != nullptr ? (*pm)->bounds : Rect{0, 0, 0, 0};
  fRowBytes = SInt16(GetPixRowBytes(pm));  // without the flag bits
  fTop = bounds.top;
  fLeft = bounds.left;
  fBottom = bounds.bottom;
  fRight = bounds.right;
  const long rows = std::max<long>(0, long(fBottom) - fTop);
  // In bytes: 100 pixels at 32 bits need 400, which the row bytes must cover.
  const long rowLength = std::max<long>(0, long(fRight) - fLeft) << fShift;
  Ptr base = GetPixBaseAddr(pm);
  // Rows longer than the row bytes (a port wider than their 14 bits hold)
  // would run into each other: such a map is not drawn into.
  if (fDepthCode == kDepthNone || base == nullptr || fRowBytes == 0 || rows == 0 || rowLength > fRowBytes) {
    // The line calls return at once on a null base.
    fBase = nullptr;
    fSize = 0;
  } else {
    fBase = reinterpret_cast<UInt8*>(base);
    fSize = rows * fRowBytes;
  }
  // Both depend on the fields set above: the colour on the depth, the pen's offset on the bounds,
  // row bytes and shift.
  ComputeColor();
  RecomputePen();
}

// Joins the span between two pen positions to the box, in pixels from the bitmap's top left, with
// right and bottom exclusive. A pen one pixel wide going from 10 to 14 with fLeft 0 covers 10 to
// 15.
void LineState::Wrote(long h, long v, long h2, long v2) {
  const long left = std::min(h, h2) - fLeft, top = std::min(v, v2) - fTop;
  const long right = std::max(h, h2) - fLeft + fPenWidth, bottom = std::max(v, v2) - fTop + fPenHeight;
  // An empty box is replaced, not joined, or its zeros would stretch the result to the bitmap's
  // corner.
  if (fWrittenRight <= fWrittenLeft) {
    fWrittenLeft = left, fWrittenTop = top, fWrittenRight = right, fWrittenBottom = bottom;
    return;
  }
  fWrittenLeft = std::min(fWrittenLeft, left), fWrittenTop = std::min(fWrittenTop, top);
  fWrittenRight = std::max(fWrittenRight, right), fWrittenBottom = std::max(fWrittenBottom, bottom);
}

void LineState::ReportWritten() {
  if (fWrittenRight <= fWrittenLeft) return;
  const long width = std::max<long>(0, long(fRight) - fLeft), height = std::max<long>(0, long(fBottom) - fTop);
  long left = fWrittenLeft, top = fWrittenTop, right = fWrittenRight, bottom = fWrittenBottom;
  // A line past a row's end runs on in the rows beside it: whole rows.
  if (width > 0 && (left < 0 || right > width)) {
    // With a width of 100, a left of -1 lies in the row above, so top drops by 1; a right of 101
    // reaches one pixel into the row below, so bottom grows by 1.
    top -= left < 0 ? (width - 1 - left) / width : 0;
    bottom += right > width ? (right - 1) / width : 0;
    left = 0, right = width;
  }
  left = std::max(0L, left), top = std::max(0L, top), right = std::min(width, right), bottom = std::min(height, bottom);
  // Emptied before the tests below, so a box that cannot be reported is dropped and does not carry
  // over to the next world.
  fWrittenLeft = fWrittenTop = fWrittenRight = fWrittenBottom = 0;
  if (right <= left || bottom <= top || fWorld == nullptr || !IsValidPort(fWorld)) return;
  // In the port's coordinates as they are now: its origin may have moved.
  Rect port;
  GetPortBounds(fWorld, &port);
  const Rect box{SInt16(top + port.top), SInt16(left + port.left), SInt16(bottom + port.top),
                 SInt16(right + port.left)};
  QDAddRectToDirtyRegion(fWorld, &box);
}

void LineState::RecomputePen() { fPen = OffsetOf(fPenH, fPenV); }

void LineState::ComputeColor() {
  switch (fDepthCode) {
    case kDepth8: SetPixelColor(GetColorIndex(fRGBColor)); break;
    case kDepth16: f16BitColor = RGBTo16(fRGBColor); break;
    case kDepth32: f32BitColor = RGBTo32(fRGBColor); break;
    default: break;
  }
}

void LineState::SetPixelColor(const RGBColor& color) {
  // Kept in full so that binding a world of another depth can derive its pixel value again.
  fRGBColor = color;
  ComputeColor();
}

// Leaves fRGBColor as it was, so the next ComputeColor in an 8 bit world replaces this index with
// the one for fRGBColor.
void LineState::SetPixelColor(UInt8 index) {
  fIndexColor = index;
  // Lets dHLine store 8 or 4 pixels with one copy.
  std::memset(fReplicatedIndex, index, sizeof fReplicatedIndex);
}

UInt8 LineState::GetColorIndex(const RGBColor& color) const {
  // The index belongs to the bound world's table, whichever port is current.
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  const bool switchPort = fWorld != nullptr && fWorld != savedPort && IsValidPort(fWorld);
  if (switchPort) SetGWorld(fWorld, nullptr);
  const SInt32 index = Color2Index(&color);
  if (switchPort) SetGWorld(savedPort, savedDevice);
  return UInt8(index & 0xFF);
}

void LineState::SetClip(const KDXRect& clip) {
  fClipOn = true;
  fClip = clip;
}

// Takes the bounding box of the current port's clip region, so a clip of another shape is widened
// to its box.
void LineState::SyncClip() {
  RgnHandle clip = NewRgn();
  GetClip(clip);
  Rect box;
  GetRegionBounds(clip, &box);
  DisposeRgn(clip);
  SetClip(KDXRect(box));
}

bool LineState::QueryClip(KDXRect& clip) const {
  clip = fClip;
  return fClipOn;
}

void LineState::MoveTo(SInt16 h, SInt16 v) {
  // Only v is held to the clip: with top 10 and bottom 50, 80 becomes 50. The inner max keeps the
  // upper limit from falling below the lower, which std::clamp does not allow.
  if (fClipOn) v = SInt16(std::clamp<SInt32>(v, fClip.top, std::max(fClip.top, fClip.bottom)));
  fPenH = h;
  fPenV = v;
  RecomputePen();
}

void LineState::HBump(SInt16 dh) {
  fPenH = SInt16(fPenH + dh);
  // Moves the offset without computing it afresh: 3 pixels at 32 bits are 12 bytes. The pen may
  // leave the memory here; the drawing calls test it before they store.
  fPen += long(dh) << fShift;
}

void LineState::VBump(SInt16 dv) {
  fPenV = SInt16(fPenV + dv);
  fPen += long(dv) * fRowBytes;
}

void LineState::StepH(int dir) {
  fPenH = SInt16(fPenH + dir);
  fPen += long(dir) << fShift;
}

void LineState::StepV(int dir) {
  fPenV = SInt16(fPenV + dir);
  fPen += long(dir) * fRowBytes;
}

// Does no test of its own; the caller must have checked the offset with InMemory.
void LineState::Store(long offset) {
  UInt8* p = fBase + offset;
  switch (fDepthCode) {
    case kDepth8: *p = fIndexColor; break;
    case kDepth16: std::memcpy(p, &f16BitColor, 2); break;
    case kDepth32: std::memcpy(p, &f32BitColor, 4); break;
    default: break;
  }
}

void LineState::PlotPen() {
  // The pen point itself must pass before anything is drawn. A larger pen extends right and down
  // from it, so the loop below tests each pixel again.
  if (!PassesPointClip(fPenH, fPenV)) return;
  // The box may take in pixels that the memory test then drops; ReportWritten cuts it to the
  // bitmap.
  Wrote(fPenH, fPenV);
  if (fUnitPen) {
    if (InMemory(fPen)) Store(fPen);
    return;
  }
  for (SInt16 y = 0; y < fPenHeight; ++y)
    for (SInt16 x = 0; x < fPenWidth; ++x) {
      if (!PassesPointClip(fPenH + x, fPenV + y)) continue;
      long offset = fPen + (long(x) << fShift) + long(y) * fRowBytes;
      if (InMemory(offset)) Store(offset);
    }
}

void LineState::DrawCurrentPoint() {
  if (fBase == nullptr) return;
  PlotPen();
}

// Whatever a line wrote lies between where the pen started and where it stopped.
struct LineState::PenTrail {
  LineState& line;
  const long h = line.fPenH, v = line.fPenV;
  // Runs at each return, so a line that stops early at the memory's edge is recorded as well.
  ~PenTrail() { line.Wrote(h, v, line.fPenH, line.fPenV); }
};

// Draws both ends and leaves the pen on the last pixel: a dh of 3 from 10 draws 10, 11, 12 and 13.
void LineState::dHLine(SInt16 dh) {
  if (fBase == nullptr) return;
  const PenTrail trail{*this};
  const int dir = Sign(dh);
  // Widened first, because -32768 has no positive counterpart in 16 bits.
  long n = std::labs(long(dh));
  if (fDepthCode == kDepth32) {
    // The clip test inline; the pen stops at the memory's edge.
    for (long i = 0; i <= n; ++i) {
      if (!InMemory(fPen)) {
        // Steps back onto the last pixel inside. At i 0 the pen has not moved, so there is nothing
        // to take back.
        if (i > 0) StepH(-dir);
        return;
      }
      if (PassesPointClip(fPenH, fPenV)) std::memcpy(fBase + fPen, &f32BitColor, 4);
      if (i < n) StepH(dir);
    }
    return;
  }
  if (fDepthCode == kDepth8 && !fClipOn && dh > 0) {
    auto aligned = [this](unsigned to) { return (reinterpret_cast<uintptr_t>(fBase) + uintptr_t(fPen)) % to == 0; };
    if (n >= 9 && aligned(8)) {
      // n counts the steps left, one less than the pixels left, so the final loop has at least one
      // pixel to draw. A dh of 20 is 21 pixels: two blocks of 8 leave n at 4, and the final loop
      // draws 5.
      while (n > 7) {
        if (fPen >= 0 && fPen < fSize - 8) std::memcpy(fBase + fPen, fReplicatedIndex, 8);
        n -= 8;
        fPen += 8;
        fPenH = SInt16(fPenH + 8);
      }
    }
    if (n >= 5 && aligned(4)) {
      while (n > 3) {
        if (fPen >= 0 && fPen < fSize - 4) std::memcpy(fBase + fPen, fReplicatedIndex, 4);
        n -= 4;
        fPen += 4;
        fPenH = SInt16(fPenH + 4);
      }
    }
  }
  for (long i = 0; i <= n; ++i) {
    PlotPen();
    if (i < n) StepH(dir);
  }
}

// Works as dHLine does, row by row. At 32 bits the pen stops at the memory's edge; at other depths
// it runs the full length and PlotPen skips what lies outside.
void LineState::dVLine(SInt16 dv) {
  if (fBase == nullptr) return;
  const PenTrail trail{*this};
  const int dir = Sign(dv);
  const long n = std::labs(long(dv));
  for (long i = 0; i <= n; ++i) {
    if (fDepthCode == kDepth32) {
      if (!InMemory(fPen)) {
        if (i > 0) StepV(-dir);
        return;
      }
      if (PassesPointClip(fPenH, fPenV)) std::memcpy(fBase + fPen, &f32BitColor, 4);
    } else {
      PlotPen();
    }
    if (i < n) StepV(dir);
  }
}

void LineState::dLine(SInt16 dh, SInt16 dv) {
  // With both distances zero this draws the single point under the pen.
  if (dh == 0) return dVLine(dv);
  if (dv == 0) return dHLine(dh);
  // Taken now, because the steps below change fPenH and fPenV.
  const SInt16 endH = SInt16(fPenH + dh), endV = SInt16(fPenV + dv);
  const int adh = std::abs(int(dh)), adv = std::abs(int(dv));
  if (adv < adh) {
    // Shallow: one pixel in h per step, v follows the nearest row.
    const float s = float(dv) / float(adh);
    // The cast to int cuts toward zero, so the half takes the sign of the slope to round to the
    // nearest row. For dh 4 and dv 2, the rows are 0, 1, 1, 2, 2 from the start.
    const float r = s > 0 ? 0.5f : -0.5f;
    float a = 0;
    for (int i = 0; i < adh; ++i) {
      DrawCurrentPoint();
      const float next = a + s;
      const int move = int(next + r) - int(a + r);
      StepH(Sign(dh));
      if (move != 0) VBump(SInt16(move));
      a = next;
    }
  } else {
    // Steep: one pixel in v per step, h follows the truncated position.
    const float s = float(dh) / float(adv);
    float a = 0;
    for (int i = 0; i < adv; ++i) {
      DrawCurrentPoint();
      const float next = a + s;
      const int move = int(next) - int(a);
      StepV(Sign(dv));
      if (move != 0) HBump(SInt16(move));
      a = next;
    }
  }
  // The float steps may fall a hair short; the line ends on its end point.
  fPenH = endH;
  fPenV = endV;
  RecomputePen();
  DrawCurrentPoint();
}

// Writes a raw pixel value without colour conversion and without regard to the clip; 8 and 16 bit
// maps keep only its low bits.
void LineState::SetOpaquePixel(SInt16 h, SInt16 v, UInt32 value) {
  const long offset = OffsetOf(h, v);
  if (!InMemory(offset)) return;
  UInt8* p = fBase + offset;
  switch (fDepthCode) {
    case kDepth8: *p = UInt8(value); break;
    case kDepth16: {
      UInt16 v16 = UInt16(value);
      std::memcpy(p, &v16, 2);
      break;
    }
    case kDepth32: std::memcpy(p, &value, 4); break;
    default: return;
  }
  Wrote(h, v);
}

// Returns 0 outside the memory, which a caller cannot tell from a stored pixel of 0.
UInt32 LineState::QueryOpaquePixel(SInt16 h, SInt16 v) const {
  const long offset = OffsetOf(h, v);
  if (!InMemory(offset)) return 0;
  const UInt8* p = fBase + offset;
  switch (fDepthCode) {
    case kDepth8: return *p;
    case kDepth16: {
      UInt16 v16;
      std::memcpy(&v16, p, 2);
      return v16;
    }
    case kDepth32: {
      UInt32 v32;
      std::memcpy(&v32, p, 4);
      return v32;
    }
    default: return 0;
  }
}

void LineState::SetRGBPixel(SInt16 h, SInt16 v, const RGBColor& color) {
  if (fDepthCode != kDepth32) return;
  const KDXRect limit = fClipOn ? fClip : KDXRect(fTop, fLeft, fRight, fBottom);
  if (h < limit.left || h >= limit.right || v < limit.top || v >= limit.bottom) return;
  const long offset = OffsetOf(h, v);
  // Still needed after the test above, since a clip may reach past the bitmap.
  if (!InMemory(offset)) return;
  const UInt32 p = RGBTo32(color);
  std::memcpy(fBase + offset, &p, 4);
  Wrote(h, v);
}

// Leaves color untouched at other depths or outside the bounds, so the caller should set it to a
// fallback first.
RGBColor& LineState::QueryRGBPixel(SInt16 h, SInt16 v, RGBColor& color) const {
  if (fDepthCode != kDepth32 || h < fLeft || h >= fRight || v < fTop || v >= fBottom) return color;
  const long offset = OffsetOf(h, v);
  if (!InMemory(offset)) return color;
  UInt32 p;
  std::memcpy(&p, fBase + offset, 4);
  color = RGBFrom32(p);
  return color;
}

// Paints through QuickDraw, so the port's own clip applies and fClip plays no part.
void LineState::FillRect(const KDXRect& r) {
  if (fWorld == nullptr || !IsValidPort(fWorld)) return;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(fWorld, nullptr);
  RGBColor fore;
  // Read after the switch, because the foreground colour belongs to the port.
  GetForeColor(&fore);
  // An indexed world paints the index its lines draw, however it was set.
  RGBColor line = fRGBColor;
  if (fDepthCode == kDepth8) Index2Color(fIndexColor, &line);
  RGBForeColor(&line);
  Rect q = r;
  PaintRect(&q);
  // Put back while fWorld is still the current port.
  RGBForeColor(&fore);
  SetGWorld(savedPort, savedDevice);
}

// Source and destination are the same bitmap and may overlap, which CopyBits allows. The strip
// uncovered by the move keeps its old pixels: columns 0 to 9 moved by 5 land on 5 to 14, and 0 to
// 4 stay as they were.
void LineState::ShiftPixels(const KDXRect& r, SInt16 dh, SInt16 dv) {
  if (fWorld == nullptr || !IsValidPort(fWorld)) return;
  const BitMap* bits = GetPortBitMapForCopyBits(fWorld);
  Rect src = r;
  KDXRect moved = r;
  moved.Offset(dh, dv);
  Rect dst = moved;
  CopyBits(bits, bits, &src, &dst, srcCopy, nullptr);
}
