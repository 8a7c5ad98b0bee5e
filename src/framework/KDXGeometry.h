// Geometry values of the framework: rectangles and points with 32-bit
// coordinates (converted to QuickDraw's 16-bit ones on the way down),
// regions that own their QuickDraw region, and the clip-saving scope.
// Not the drawing calls themselves (QuickDraw does those). Main thread
// for anything that touches the current port; values anywhere.
#pragma once

#include "platform/carbon/QDPorts.h"

struct KDXPoint {
  SInt32 h = 0;
  SInt32 v = 0;
  KDXPoint() = default;
  KDXPoint(SInt32 hh, SInt32 vv) : h(hh), v(vv) {}
  explicit KDXPoint(Point p) : h(p.h), v(p.v) {}
  operator Point() const;
  KDXPoint operator+(const KDXPoint& o) const { return KDXPoint(h + o.h, v + o.v); }
  KDXPoint operator-(const KDXPoint& o) const { return KDXPoint(h - o.h, v - o.v); }
  bool operator==(const KDXPoint& o) const { return h == o.h && v == o.v; }
};

struct KDXRect {
  SInt32 top = 0, left = 0, right = 0, bottom = 0;
  KDXRect() = default;
  // In field order: top, left, right, bottom.
  KDXRect(SInt32 t, SInt32 l, SInt32 r, SInt32 b) : top(t), left(l), right(r), bottom(b) {}
  explicit KDXRect(const Rect& r) : top(r.top), left(r.left), right(r.right), bottom(r.bottom) {}
  // Each coordinate clamped to -32767 ... 32767.
  operator Rect() const;
  // Larger left and top, smaller right and bottom; all zero when inverted
  // (a touching result with left == right is kept).
  KDXRect operator&(const KDXRect& o) const;
  bool operator==(const KDXRect& o) const {
    return top == o.top && left == o.left && right == o.right && bottom == o.bottom;
  }
  bool IsEmpty() const { return left >= right || top >= bottom; }
  // Whether the two share any pixel (what a non-empty operator& gives).
  bool Meets(const KDXRect& o) const {
    return (left > o.left ? left : o.left) < (right < o.right ? right : o.right) &&
           (top > o.top ? top : o.top) < (bottom < o.bottom ? bottom : o.bottom);
  }
  SInt32 Width() const { return right - left; }
  SInt32 Height() const { return bottom - top; }
  void Offset(SInt32 dh, SInt32 dv) { left += dh, right += dh, top += dv, bottom += dv; }
  // ((left + right) >> 1, (top + bottom) >> 1): halves rounded down.
  KDXPoint GeometricCenter() const;
  // Moves, keeping the size, so that the centre (halves rounded toward zero) is on the point.
  void Center(const KDXPoint& p);
};

// Four single-precision values in the order top, left, right, bottom: the
// distance or fraction each edge of a widget keeps from its host's edges.
struct KDXFloatRect {
  float top = 0, left = 0, right = 0, bottom = 0;
  KDXFloatRect() = default;
  KDXFloatRect(float t, float l, float r, float b) : top(t), left(l), right(r), bottom(b) {}
  bool operator==(const KDXFloatRect& o) const {
    return top == o.top && left == o.left && right == o.right && bottom == o.bottom;
  }
};

// A QuickDraw region with an owned flag: an owned region is disposed of with the object.
class KDXRegion {
 public:
  KDXRegion();                                  // a new owned, empty region
  // Owned: a copy of the region, disposed of with the object; not owned:
  // the region itself, left alone.
  explicit KDXRegion(RgnHandle rgn, bool owned = false);
  // A new owned region of the rectangle (empty for an empty one).
  explicit KDXRegion(const Rect& r);
  explicit KDXRegion(const KDXRect& r);         // a new owned region of the rectangle
  KDXRegion(const KDXRegion& other);            // a new owned copy
  KDXRegion& operator=(const KDXRegion& other);
  ~KDXRegion();

  KDXRegion& operator-=(const KDXRegion& other);  // difference
  KDXRegion& operator|=(const KDXRegion& other);  // union
  bool Intersects(const Rect& r) const;           // the intersection is not empty
  RgnHandle Get() const { return fRgn; }
  bool IsOwned() const { return fOwned; }
  operator RgnHandle() const { return fRgn; }

 private:
  RgnHandle fRgn;
  bool fOwned;
};

// How many saved ports a window's or a drawing buffer's port stack holds.
constexpr int kSavePortStackDepth = 100;

// Saves the current port's clip region on construction, restores it on destruction.
class SaveClip {
 public:
  // The clip becomes the region, or its intersection with the current clip.
  SaveClip(RgnHandle region, int intersect);
  SaveClip(const Rect& r, int intersect);
  // With save, keeps a copy of the current clip for the destructor to put
  // back; without, keeps and restores nothing.
  explicit SaveClip(bool save);
  ~SaveClip();
  // A new region holding the current clip; the caller disposes of it.
  static RgnHandle QueryCurrentClip();
  SaveClip(const SaveClip&) = delete;
  SaveClip& operator=(const SaveClip&) = delete;
  // Saves the then-current clip anew (the earlier saved clip is dropped) and sets the clip.
  void SetClip(RgnHandle region, int intersect);

 private:
  RgnHandle fSaved;
};

// The tracking-origin offset: (0, 0) until the widget toolkit shifts it
// while it tracks. KDXLocalToGlobal adds it, KDXGetMouse subtracts it, so
// the two together give the global mouse position.
extern KDXPoint gTrackingOriginOffset;
// Adds by to the offset; returns the offset as it was, for the caller to
// put back when its nested dispatch ends.
KDXPoint KDXShiftTrackingOffset(const KDXPoint& by);
// The current port's local coordinates to global ones, plus the offset.
void KDXLocalToGlobal(KDXPoint& p);
// The mouse in the current port's local coordinates, less the offset.
void KDXGetMouse(KDXPoint& p);
// The mouse in global screen coordinates.
void KDXGetGlobalMouse(KDXPoint& p);

void KDXEraseRect(const KDXRect& r);
void KDXPaintRect(const KDXRect& r);
void KDXFrameRect(const KDXRect& r);
