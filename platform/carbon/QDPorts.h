// QuickDraw graphics ports on Cairo image surfaces: the current port, its
// origin, clip and visible regions, pen, colours and text state; lines,
// rectangles, round rectangles, ovals, polygons and regions drawn with
// pixel-exact (unsmoothed) edges; text at the pen in the port's font;
// CopyBits between ports. A window's port is made by the Window Manager
// (MacWindows.h); offscreen ports here, for the drawing buffers.
// Graphics worlds of 8, 16 and 32 bits: QDOffscreen.h.
// Not here: pictures (QuickDraw.h), Core Graphics (CGContext.h).
// Main thread only. No result codes: calls without a current port do nothing.
#pragma once

#include "platform/carbon/QDRegions.h"
#include "platform/carbon/QuickDrawTypes.h"
#include "platform/carbon/TextState.h"

typedef struct OpaqueGrafPtr* GrafPtr;
typedef GrafPtr CGrafPtr;

struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
};

struct Pattern {
  UInt8 pat[8];
};
typedef const Pattern* ConstPatternParam;

// Transfer modes of the pen and of CopyBits.
enum : SInt16 {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  transparent = 36,
  ditherCopy = 64,
};

struct PenState {
  Point pnLoc;
  Point pnSize;
  SInt16 pnMode;
  Pattern pnPat;
};

// Classic colour numbers of ForeColor and BackColor.
enum : SInt32 {
  blackColor = 33,
  whiteColor = 30,
  redColor = 205,
  greenColor = 341,
  blueColor = 409,
  cyanColor = 273,
  magentaColor = 137,
  yellowColor = 69,
};

// The pixels CopyBits reads and writes: a port's, as GetPortBitMapForCopyBits gives it.
struct BitMap {
  Ptr baseAddr;
  SInt16 rowBytes;
  Rect bounds;
};

struct Polygon;
typedef Polygon** PolyHandle;

void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
Boolean IsValidPort(CGrafPtr port);
// Moves the port's coordinate system so that its top-left is (h, v); the
// visible region moves with it, the clip region stays in local coordinates.
void SetOrigin(SInt16 h, SInt16 v);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
// The port's text font, size and face (0 for a null port).
SInt16 GetPortTextFont(CGrafPtr port);
SInt16 GetPortTextSize(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
void ClipRect(const Rect* r);
void SetClip(RgnHandle rgn);
void GetClip(RgnHandle rgn);
void LocalToGlobal(Point* pt);
void GlobalToLocal(Point* pt);
// Kept for the callers that bracket direct pixel access; the pixels do not move.
void LockPortBits(GrafPtr port);
void UnlockPortBits(GrafPtr port);
// Hands what was drawn to the screen (the desktop is composed again).
void QDFlushPortBuffer(CGrafPtr port, RgnHandle region);

void PenNormal();
void PenSize(SInt16 width, SInt16 height);
void PenMode(SInt16 mode);
void PenPat(const Pattern* pat);
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void GetPen(Point* pt);
void MoveTo(SInt16 h, SInt16 v);
void Move(SInt16 dh, SInt16 dv);
// Lines: the pen hangs below and right of the path, so a line from a to b
// with a 1 x 1 pen covers both end pixels.
void LineTo(SInt16 h, SInt16 v);
void Line(SInt16 dh, SInt16 dv);

void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
void ForeColor(SInt32 color);
void BackColor(SInt32 color);
// The colour of one pixel in local coordinates (black outside the port).
void GetCPixel(SInt16 h, SInt16 v, RGBColor* color);
void SetCPixel(SInt16 h, SInt16 v, const RGBColor* color);

// Frame: the pen's width inside the shape; Paint: pen pattern and mode;
// Erase: background colour; Invert: colours inverted; Fill: the pattern.
void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);
void FrameRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void PaintRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void EraseRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void InvertRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);
// Moves the pixels of r that lie in the visible and clip regions by
// (dh, dv), keeping them inside that area; the part of the area they left
// is erased and, with updateRgn, given there (local coordinates).
void ScrollRect(const Rect* r, SInt16 dh, SInt16 dv, RgnHandle updateRgn);

// A polygon records the LineTo calls made between OpenPoly and ClosePoly
// (nothing is drawn meanwhile); the first point is the pen at OpenPoly.
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);

// Text at the pen in the port's font (DrawText is in TextState.h): the
// baseline on the pen, which moves right by the measured width.
void DrawString(ConstStr255Param s);
void DrawChar(CharParameter ch);

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
// Copies (scaling when the rectangles differ) from one port's pixels to
// another's, through the destination's clip and visible regions and maskRgn.
// Modes: srcCopy, srcOr (source black pixels only), srcXor, notSrcCopy,
// transparent (source pixels of the destination port's background colour
// leave the destination alone); ditherCopy may be added to any of them.
// A world's pixel map serves as its bits too.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle maskRgn);
// Copies through a mask of any depth whose pixels weigh each component:
// black takes the source, white keeps the destination, greys blend.
void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* maskRect, const Rect* dstRect);

// Pattern constants of the QuickDraw globals.
Pattern* GetQDGlobalsBlack(Pattern* pat);
Pattern* GetQDGlobalsWhite(Pattern* pat);
Pattern* GetQDGlobalsGray(Pattern* pat);
Pattern* GetQDGlobalsLightGray(Pattern* pat);
Pattern* GetQDGlobalsDarkGray(Pattern* pat);

namespace vxo::qd {
// An offscreen port of the rectangle's size, white, with the rectangle as
// its port bounds; null for an empty rectangle or no memory.
CGrafPtr NewOffscreenPort(const Rect& bounds);
void DisposeOffscreenPort(CGrafPtr port);
// The port's pixels: 32-bit premultiplied ARGB, native order.
UInt32* PortPixels(CGrafPtr port, int* width, int* height, int* stride);
// The pixel at local (h, v) as 0xRRGGBB; 0 outside the port.
UInt32 PortPixel(CGrafPtr port, SInt16 h, SInt16 v);
}  // namespace vxo::qd
