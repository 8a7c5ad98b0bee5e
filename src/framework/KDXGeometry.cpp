/*
 * Narrows 32-bit points and rectangles to QuickDraw's 16-bit ones, wraps region handles, and
 * changes the port's clip for the length of a scope. Drawing and coordinate calls convert their
 * values first, so out-of-range coordinates are clamped rather than wrapped. SaveClip and the
 * mouse conversions work on whichever port is current, and both conversions share
 * gTrackingOriginOffset.
 */
#include "framework/KDXGeometry.h"

#include <algorithm>

#include "platform/carbon/Events.h"

namespace {
// 40000 becomes 32767 and -40000 becomes -32767; a plain cast would turn 40000 into -25536.
SInt16 Clamp(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32767, 32767)); }
}  // namespace

KDXPoint::operator Point() const { return Point{Clamp(v), Clamp(h)}; }

KDXRect::operator Rect() const { return Rect{Clamp(top), Clamp(left), Clamp(bottom), Clamp(right)}; }

KDXRect KDXRect::operator&(const KDXRect& o) const {
  KDXRect r(std::max(top, o.top), std::max(left, o.left), std::min(right, o.right), std::min(bottom, o.bottom));
  if (r.left > r.right || r.top > r.bottom) return KDXRect();
  return r;
}

// Edges -3 and 0 give -2 here, where the division in Center gives -1.
KDXPoint KDXRect::GeometricCenter() const { return KDXPoint((left + right) >> 1, (top + bottom) >> 1); }

void KDXRect::Center(const KDXPoint& p) {
  // Halves rounded toward zero, as integer division does.
  SInt32 ch = (left + right) / 2, cv = (top + bottom) / 2;
  Offset(p.h - ch, p.v - cv);
}

KDXRegion::KDXRegion() : fRgn(NewRgn()), fOwned(true) {}

// An owned region is a fresh copy, so the caller keeps its own handle, and null gives an empty
// region. A borrowed handle must outlive the object.
KDXRegion::KDXRegion(RgnHandle rgn, bool owned) : fRgn(rgn), fOwned(owned) {
  if (owned) {
    fRgn = NewRgn();
    if (rgn != nullptr) CopyRgn(rgn, fRgn);
  }
}

KDXRegion::KDXRegion(const KDXRect& r) : fRgn(NewRgn()), fOwned(true) {
  const Rect q = r;
  RectRgn(fRgn, &q);
}

KDXRegion::KDXRegion(const Rect& r) : fRgn(NewRgn()), fOwned(true) { RectRgn(fRgn, &r); }

KDXRegion::KDXRegion(const KDXRegion& other) : fRgn(NewRgn()), fOwned(true) { CopyRgn(other.fRgn, fRgn); }

// Copies the shape into the existing handle and leaves fOwned alone, so assigning to a borrowed
// region changes the caller's region. The -= and |= operators write through in the same way.
KDXRegion& KDXRegion::operator=(const KDXRegion& other) {
  if (this != &other) CopyRgn(other.fRgn, fRgn);
  return *this;
}

KDXRegion::~KDXRegion() {
  if (fOwned) DisposeRgn(fRgn);
}

KDXRegion& KDXRegion::operator-=(const KDXRegion& other) {
  DiffRgn(fRgn, other.fRgn, fRgn);
  return *this;
}

KDXRegion& KDXRegion::operator|=(const KDXRegion& other) {
  UnionRgn(fRgn, other.fRgn, fRgn);
  return *this;
}

bool KDXRegion::Intersects(const Rect& r) const { return RectInRgn(&r, fRgn); }

SaveClip::SaveClip(RgnHandle region, int intersect) : fSaved(NewRgn()) {
  GetClip(fSaved);
  SetClip(region, intersect);
}

SaveClip::SaveClip(const Rect& r, int intersect) : fSaved(NewRgn()) {
  GetClip(fSaved);
  RgnHandle region = NewRgn();
  RectRgn(region, &r);
  SetClip(region, intersect);
  // QuickDraw copied the shape into the port's clip, so the temporary can go.
  DisposeRgn(region);
}

SaveClip::SaveClip(bool save) : fSaved(nullptr) {
  if (save) fSaved = QueryCurrentClip();
}

// Restores into the port current at this moment, which must therefore be the one whose clip was
// saved.
SaveClip::~SaveClip() {
  if (fSaved == nullptr) return;
  ::SetClip(fSaved);
  DisposeRgn(fSaved);
}

RgnHandle SaveClip::QueryCurrentClip() {
  RgnHandle clip = NewRgn();
  GetClip(clip);
  return clip;
}

// Also arms an object built with save false: fSaved is created here, so the destructor will then
// restore. After a second call, it restores the clip set by the first.
void SaveClip::SetClip(RgnHandle region, int intersect) {
  if (fSaved == nullptr) fSaved = NewRgn();
  GetClip(fSaved);
  if (intersect) {
    RgnHandle both = NewRgn();
    SectRgn(region, fSaved, both);
    ::SetClip(both);
    DisposeRgn(both);
  } else {
    ::SetClip(region);
  }
}

void KDXEraseRect(const KDXRect& r) {
  Rect q = r;
  EraseRect(&q);
}
void KDXPaintRect(const KDXRect& r) {
  Rect q = r;
  PaintRect(&q);
}
void KDXFrameRect(const KDXRect& r) {
  Rect q = r;
  FrameRect(&q);
}

KDXPoint gTrackingOriginOffset;

KDXPoint KDXShiftTrackingOffset(const KDXPoint& by) {
  const KDXPoint previous = gTrackingOriginOffset;
  gTrackingOriginOffset = previous + by;
  return previous;
}

void KDXLocalToGlobal(KDXPoint& p) {
  Point q = p;
  LocalToGlobal(&q);
  p = KDXPoint(q) + gTrackingOriginOffset;
}

// With a port origin at global 100, an offset of 10 and the mouse at global 150, the result is 50
// - 10 = 40; KDXLocalToGlobal turns it back into 140 + 10 = 150.
void KDXGetMouse(KDXPoint& p) {
  Point q;
  GetMouse(&q);  // global: the Event Manager knows no ports
  GlobalToLocal(&q);
  p = KDXPoint(q) - gTrackingOriginOffset;
}

void KDXGetGlobalMouse(KDXPoint& p) {
  Point q;
  GetGlobalMouse(&q);
  p = KDXPoint(q);
}
