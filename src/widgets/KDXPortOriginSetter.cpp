/*
 * Shifts the current port's origin, carrying the clip along, on construction and puts both back on
 * destruction if asked to; each end acts on whichever port is current then, so the same one must
 * be current at both.
 */
#include "widgets/KDXPortOriginSetter.h"

namespace {

void OpenClip() {
  RgnHandle all = NewRgn();
  SetRectRgn(all, -32767, -32767, 32767, 32767);
  SetClip(all);
  DisposeRgn(all);
}

}  // namespace

KDXPortOriginSetter::KDXPortOriginSetter(short h, short v, bool relative, bool restore) : fRestore(restore) {
  GrafPtr port = nullptr;
  GetPort(&port);
  Rect bounds{0, 0, 0, 0};
  GetPortBounds(port, &bounds);
  fSavedLeft = bounds.left;
  fSavedTop = bounds.top;
  short left, top, dh, dv;
  if (relative) {
    if (h == 0 && v == 0) return;
    left = short(fSavedLeft - h);
    top = short(fSavedTop - v);
    dh = short(-h);
    dv = short(-v);
  } else {
    if (fSavedLeft == -h && fSavedTop == -v) return;
    left = short(-h);
    top = short(-v);
    // From a saved left of 10, h = 5 gives a left of -5 and a dh of -15, the distance the origin
    // moves.
    dh = short(-h - fSavedLeft);
    dv = short(-v - fSavedTop);
  }
  fSavedClip = NewRgn();
  GetClip(fSavedClip);
  OpenClip();
  SetOrigin(left, top);
  // The clip is in local coordinates: moved, it stays over the same pixels.
  RgnHandle moved = NewRgn();
  CopyRgn(fSavedClip, moved);
  OffsetRgn(moved, dh, dv);
  SetClip(moved);
  DisposeRgn(moved);
  if (!fRestore) {
    DisposeRgn(fSavedClip);
    fSavedClip = nullptr;
  }
}

KDXPortOriginSetter::~KDXPortOriginSetter() {
  if (!fRestore) return;
  SetOrigin(fSavedLeft, fSavedTop);
  // Null when the constructor returned early.
  if (fSavedClip != nullptr) {
    SetClip(fSavedClip);
    DisposeRgn(fSavedClip);
  }
}
