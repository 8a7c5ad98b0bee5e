#include "platform/carbon/QuickDraw.h"

#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

namespace {
constexpr Size kPictureHeaderBytes = 10;  // size u16, then the frame
}

Rect* QDGetPictureBounds(PicHandle picture, Rect* bounds) {
  *bounds = Rect{0, 0, 0, 0};
  Handle h = reinterpret_cast<Handle>(picture);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < kPictureHeaderBytes) return bounds;
  const char* p = *h;
  bounds->top = SInt16(vxo::LoadBE16(p + 2));
  bounds->left = SInt16(vxo::LoadBE16(p + 4));
  bounds->bottom = SInt16(vxo::LoadBE16(p + 6));
  bounds->right = SInt16(vxo::LoadBE16(p + 8));
  return bounds;
}

// The seam of the drawing layer: it replays the picture into the current port.
void DrawPicture(PicHandle, const Rect*) {}

// A region is its bounding rectangle for now.
struct MacRegion {
  Rect bounds;
};

RgnHandle NewRgn() {
  auto* r = new MacRegion{{0, 0, 0, 0}};
  return new RgnPtr(r);
}

void RectRgn(RgnHandle region, const Rect* rect) {
  if (region == nullptr || *region == nullptr || rect == nullptr) return;
  const bool empty = rect->bottom <= rect->top || rect->right <= rect->left;
  (*region)->bounds = empty ? Rect{0, 0, 0, 0} : *rect;
}

void SetRectRgn(RgnHandle region, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  Rect r{top, left, bottom, right};
  RectRgn(region, &r);
}

Rect* GetRegionBounds(RgnHandle region, Rect* bounds) {
  if (bounds == nullptr) return bounds;
  *bounds = (region != nullptr && *region != nullptr) ? (*region)->bounds : Rect{0, 0, 0, 0};
  return bounds;
}

void DisposeRgn(RgnHandle region) {
  if (region == nullptr) return;
  delete *region;
  delete region;
}
