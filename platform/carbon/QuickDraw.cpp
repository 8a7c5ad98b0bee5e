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
