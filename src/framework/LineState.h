// LineState: draws pixels and lines by writing straight into a graphics
// world's pixel memory (8-bit indexed, 16-bit 1-5-5-5 or 32-bit 0xAARRGGBB),
// bypassing QuickDraw, for meters, plots and traces that draw many lines a
// frame. It keeps a pen with its byte position, the line colour converted
// once to the world's format, and an optional clip rectangle. Every write
// stays inside [base, base + rows x row bytes). A world whose pixel map
// cannot be addressed (another depth, rows wider than its row bytes) draws
// nothing and reads 0. Main thread only; the world's pixels must not move
// while a LineState is bound to them.
//
// QuickDraw does not see these writes: the box they lie in is reported to
// the world (QDAddRectToDirtyRegion) at ReportWritten, at a rebind and at
// the end of the LineState. One kept across frames reports before its
// world's pixels are shown.
#pragma once

#include "framework/KDXGeometry.h"
#include "platform/carbon/QDOffscreen.h"

class LineState {
 public:
  // Clipping off, a 1 x 1 pen at (h, v), bound to the world (the current
  // graphics world when none), colour black.
  LineState(CGrafPtr world, SInt16 h, SInt16 v);
  ~LineState();
  LineState(const LineState&) = delete;
  LineState& operator=(const LineState&) = delete;

  // Binds to the world's pixel map (the current graphics world's when
  // none): any port, 8, 16 or 32 bits; the pen keeps its position.
  void SetWorld(CGrafPtr world);
  // Tells the world where the pixels written since the last report lie.
  void ReportWritten();

  void SetPixelColor(const RGBColor& color);
  void SetPixelColor(UInt8 index);
  // Color2Index in the bound world's colour table.
  UInt8 GetColorIndex(const RGBColor& color) const;
  bool QueryCanUseColorIndexes() const { return fDepthCode == kDepth8; }

  void SetClip(const KDXRect& clip);
  // The bounding box of the current port's clip region.
  void SyncClip();
  void UnsetClip() { fClipOn = false; }
  // True when clipping is on; the clip rectangle either way.
  bool QueryClip(KDXRect& clip) const;

  // With clipping on, v is limited to the clip's top ... bottom.
  void MoveTo(SInt16 h, SInt16 v);
  void HBump(SInt16 dh);
  void VBump(SInt16 dv);
  SInt16 QueryPenH() const { return fPenH; }
  SInt16 QueryPenV() const { return fPenV; }

  void DrawCurrentPoint();
  // |d| + 1 pixels from the pen; the pen ends on the last one.
  void dHLine(SInt16 dh);
  void dVLine(SInt16 dv);
  void VLine(SInt16 v) { dVLine(SInt16(v - fPenV)); }
  void dLine(SInt16 dh, SInt16 dv);
  void Line(SInt16 h, SInt16 v) { dLine(SInt16(h - fPenH), SInt16(v - fPenV)); }

  // Raw pixel values of the world's depth; no clip. Reading outside gives 0.
  void SetOpaquePixel(SInt16 h, SInt16 v, UInt32 value);
  UInt32 QueryOpaquePixel(SInt16 h, SInt16 v) const;
  // 32-bit worlds only: inside the clip (or the bounds) left/top inclusive.
  void SetRGBPixel(SInt16 h, SInt16 v, const RGBColor& color);
  // 32-bit worlds only: the pixel inside the bounds, else color unchanged.
  RGBColor& QueryRGBPixel(SInt16 h, SInt16 v, RGBColor& color) const;

  // Paints the rectangle in the line colour through QuickDraw in the world.
  void FillRect(const KDXRect& r);
  // Moves the pixels of r by (dh, dv) inside the world (QuickDraw copy).
  void ShiftPixels(const KDXRect& r, SInt16 dh, SInt16 dv);

  // The pixel formats of a colour.
  static UInt16 RGBTo16(const RGBColor& c);
  static UInt32 RGBTo32(const RGBColor& c);
  static RGBColor RGBFrom32(UInt32 p);

  enum : SInt32 { kDepthNone = -1, kDepth8 = 0, kDepth16 = 1, kDepth32 = 2 };
  SInt32 QueryDepthCode() const { return fDepthCode; }

 private:
  void Bind(PixMapHandle pm);
  void ComputeColor();
  void RecomputePen();
  // Byte offset of (h, v) from base; may lie outside the memory.
  long OffsetOf(long h, long v) const { return ((h - fLeft) << fShift) + (v - fTop) * long(fRowBytes); }
  bool InMemory(long offset) const { return fBase != nullptr && offset >= 0 && offset + (1L << fShift) <= fSize; }
  bool PassesPointClip(long h, long v) const {
    return !fClipOn || (fClip.left < h && h < fClip.right && fClip.top < v && v < fClip.bottom);
  }
  void Store(long offset);
  void PlotPen();  // the pen pixel (or pen block) with the clip test
  void StepH(int dir);
  void StepV(int dir);
  // The box of what was written, in pixels from the memory's top-left:
  // the pen block at (h, v) and at (h2, v2) and everything between.
  void Wrote(long h, long v) { Wrote(h, v, h, v); }
  void Wrote(long h, long v, long h2, long v2);
  struct PenTrail;

  CGrafPtr fWorld = nullptr;
  UInt8* fBase = nullptr;
  long fSize = 0;  // rows x row bytes; the end is base + size
  long fPen = 0;   // byte offset of the pixel under the pen
  UInt8 fIndexColor = 0;
  UInt16 f16BitColor = 0;
  UInt32 f32BitColor = 0xFF000000;
  RGBColor fRGBColor{0, 0, 0};
  UInt8 fReplicatedIndex[12] = {};
  SInt32 fDepthCode = kDepthNone;
  SInt16 fShift = 0;
  SInt16 fPenWidth = 1, fPenHeight = 1;
  bool fUnitPen = true;
  SInt16 fPenH = 0, fPenV = 0;
  SInt16 fTop = 0, fLeft = 0, fRight = 0, fBottom = 0;
  SInt16 fRowBytes = 0;
  bool fClipOn = false;
  KDXRect fClip;
  long fWrittenLeft = 0, fWrittenTop = 0, fWrittenRight = 0, fWrittenBottom = 0;  // empty when right <= left
};
