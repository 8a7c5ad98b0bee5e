/*
 * Tracks the mouse in a loop and moves a region's outline along by XOR framing, where each outline
 * is erased by framing it a second time at the same place.
 */
#include "framework/KDXDragGrayRgn.h"

#include "framework/KDXScreenUpdates.h"
#include "platform/carbon/Events.h"

namespace {

// Frames the region moved by (dh, dv) from where it was given; XOR, so
// framing the same place again erases it.
void FrameAt(RgnHandle region, RgnHandle work, const KDXPoint& offset) {
  CopyRgn(region, work);
  OffsetRgn(work, SInt16(offset.h), SInt16(offset.v));
  FrameRgn(work);
}

}  // namespace

KDXPoint KDXDragGrayRgn(RgnHandle region, const KDXPoint& start, const KDXRect&, const KDXRect&, short,
                        KDXDragCallback callback, void* refcon) {
  KDXPoint point(0, 0);
  RgnHandle original = NewRgn(), work = NewRgn();
  if (region != nullptr) CopyRgn(region, original);
  PenState savedPen;
  GetPenState(&savedPen);
  const Pattern grey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
  PenNormal();
  PenMode(patXor);
  PenPat(&grey);

  bool shown = true;
  KDXDisableScreenUpdates();
  if (callback != nullptr) shown = callback(refcon, kKDXDragStart, start, start) != 0;
  if (shown) FrameAt(original, work, KDXPoint(0, 0));
  KDXEnableScreenUpdates();

  KDXPoint previous = start;
  while (StillDown()) {
    KDXGetMouse(point);
    KDXDisableScreenUpdates();
    if (callback != nullptr) callback(refcon, kKDXDragIdle, point, previous);
    if (shown && !(point == previous)) {
      // The outline is off the screen while the callback hears of the move, so what the callback
      // draws beneath cannot mix with it. With start (10, 10) and previous (12, 15) the outline is
      // erased at offset (2, 5).
      FrameAt(original, work, previous - start);
      if (callback != nullptr) callback(refcon, kKDXDragMoved, point, previous);
      FrameAt(original, work, point - start);
    }
    previous = point;
    KDXEnableScreenUpdates();
  }
  // After the loop previous is where the outline last stood, or start if the loop never ran, so
  // this frame removes it.
  if (shown) FrameAt(original, work, previous - start);
  if (callback != nullptr) callback(refcon, kKDXDragEnd, previous, start);
  SetPenState(&savedPen);
  DisposeRgn(work);
  DisposeRgn(original);
  return point;
}
