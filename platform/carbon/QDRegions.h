// QuickDraw regions on pixman: sets of pixels made of rectangles, in the
// coordinates of whoever holds them. A RgnHandle is a handle to a region
// record that only this stand-in reads. Not the drawing of regions (that is
// the port's, QDPorts.h). Any thread, one region on one thread at a time.
// A null handle is ignored (queries answer empty or false).
#pragma once

#include <vector>

#include "platform/carbon/QuickDrawTypes.h"

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
// Positive insets shrink the region, negative ones grow it.
void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
Boolean EmptyRgn(RgnHandle rgn);
// The bounding box; an empty region answers 0, 0, 0, 0.
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);
Boolean IsRegionRectangular(RgnHandle rgn);

// Rectangle helpers of QuickDraw.
void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void OffsetRect(Rect* r, SInt16 dh, SInt16 dv);
void InsetRect(Rect* r, SInt16 dh, SInt16 dv);
// False (and dst empty) when they do not overlap.
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst);
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
Boolean PtInRect(Point pt, const Rect* r);
Boolean EmptyRect(const Rect* r);
Boolean EqualRect(const Rect* a, const Rect* b);
void SetPt(Point* pt, SInt16 h, SInt16 v);

namespace vxo::qd {
// The region's rectangles, top to bottom, left to right.
void RegionRects(RgnHandle rgn, std::vector<Rect>& out);
}  // namespace vxo::qd
