/*
 * Keeps sets of pixels as pixman regions behind double-indirect handles, along with plain
 * arithmetic on 16-bit rectangles and points. A handle starts in NewRgn and ends in DisposeRgn; in
 * between, the region functions resolve it through R, whose null answer turns a call into a no-op
 * or a false or empty result. Coordinates leave through GetRegionBounds and RegionRects, which
 * narrow them with Clamp16. Rectangles are half-open: left and top belong to them, right and
 * bottom do not.
 */
#include "platform/carbon/QDRegions.h"

#include <pixman.h>

#include <algorithm>

// The record a RgnHandle points at: pixman's region, 32-bit inside, so
// that offsets and unions never overflow; bounds are clamped to 16 bits on
// the way out.
struct MacRegion {
  pixman_region32_t r;
};

namespace {

// The handle's master pointer and the record live in one block.
struct Block {
  // Must stay first: a RgnHandle is the address of this field, and DisposeRgn casts it back to the
  // Block.
  MacRegion* master;
  MacRegion region;
};

pixman_region32_t* R(RgnHandle h) { return h != nullptr && *h != nullptr ? &(*h)->r : nullptr; }

SInt16 Clamp16(int32_t v) { return SInt16(std::clamp<int32_t>(v, -32768, 32767)); }

// dst must be an initialised region, because the copy replaces whatever storage it already holds.
// src is left unchanged.
void Translate(pixman_region32_t* dst, const pixman_region32_t* src, int dx, int dy) {
  pixman_region32_copy(dst, const_cast<pixman_region32_t*>(src));
  pixman_region32_translate(dst, dx, dy);
}

}  // namespace

RgnHandle NewRgn() {
  Block* b = new Block;
  b->master = &b->region;
  pixman_region32_init(&b->region.r);
  return &b->master;
}

void DisposeRgn(RgnHandle rgn) {
  if (rgn == nullptr) return;
  Block* b = reinterpret_cast<Block*>(rgn);  // the master pointer is the block's first field
  pixman_region32_fini(&b->region.r);
  delete b;
}

void CopyRgn(RgnHandle src, RgnHandle dst) {
  if (R(src) && R(dst) && src != dst) pixman_region32_copy(R(dst), R(src));
}

void SetEmptyRgn(RgnHandle rgn) {
  if (!R(rgn)) return;
  // The old rectangles are freed first, since init overwrites the pointer to them without
  // releasing anything.
  pixman_region32_fini(R(rgn));
  pixman_region32_init(R(rgn));
}

void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  if (!R(rgn)) return;
  // From here the region is finalised, so one of the two inits below has to run before anyone uses
  // it again.
  pixman_region32_fini(R(rgn));
  // An empty or inverted rectangle gives the empty region.
  if (left >= right || top >= bottom)
    pixman_region32_init(R(rgn));
  else
    pixman_region32_init_rect(R(rgn), left, top, unsigned(right - left), unsigned(bottom - top));
}

void RectRgn(RgnHandle rgn, const Rect* r) {
  if (r != nullptr) SetRectRgn(rgn, r->left, r->top, r->right, r->bottom);
}

void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv) {
  if (R(rgn)) pixman_region32_translate(R(rgn), dh, dv);
}

void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv) {
  // Each shrinking step keeps a pixel only if both its neighbours on the axis are in the region. A
  // span 10..20 is intersected with 11..21 and 9..19, leaving 11..19; a second step leaves 12..18.
  // Growing unites instead, so one step gives 9..21. The work rises with the size of the inset.
  pixman_region32_t* r = R(rgn);
  if (r == nullptr) return;
  // Erosion (positive) or dilation (negative) by translated copies, one
  // pixel step at a time along each axis.
  auto pass = [&](int steps, bool horizontal) {
    bool grow = steps < 0;
    steps = std::abs(steps);
    for (int i = 0; i < steps; ++i) {
      pixman_region32_t a, b;
      pixman_region32_init(&a);
      pixman_region32_init(&b);
      Translate(&a, r, horizontal ? 1 : 0, horizontal ? 0 : 1);
      Translate(&b, r, horizontal ? -1 : 0, horizontal ? 0 : -1);
      if (grow) {
        pixman_region32_union(r, r, &a);
        pixman_region32_union(r, r, &b);
      } else {
        pixman_region32_intersect(r, r, &a);
        pixman_region32_intersect(r, r, &b);
      }
      pixman_region32_fini(&a);
      pixman_region32_fini(&b);
    }
  };
  pass(dh, true);
  pass(dv, false);
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  // dst may be a or b: pixman accepts an operand as the destination, which InsetRgn relies on as
  // well.
  if (R(a) && R(b) && R(dst)) pixman_region32_intersect(R(dst), R(a), R(b));
}

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (R(a) && R(b) && R(dst)) pixman_region32_union(R(dst), R(a), R(b));
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (R(a) && R(b) && R(dst)) pixman_region32_subtract(R(dst), R(a), R(b));
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (!(R(a) && R(b) && R(dst))) return;
  // Both differences go to temporaries because dst may be a or b; writing the first one there
  // would spoil the input of the second. Spans 0..10 and 5..15 give 0..5 and 10..15.
  pixman_region32_t ab, ba;
  pixman_region32_init(&ab);
  pixman_region32_init(&ba);
  pixman_region32_subtract(&ab, R(a), R(b));
  pixman_region32_subtract(&ba, R(b), R(a));
  pixman_region32_union(R(dst), &ab, &ba);
  pixman_region32_fini(&ab);
  pixman_region32_fini(&ba);
}

Boolean PtInRgn(Point pt, RgnHandle rgn) {
  return R(rgn) && pixman_region32_contains_point(R(rgn), pt.h, pt.v, nullptr);
}

Boolean RectInRgn(const Rect* r, RgnHandle rgn) {
  if (!R(rgn) || r == nullptr || EmptyRect(r)) return false;
  pixman_box32_t box{r->left, r->top, r->right, r->bottom};
  // Partial overlap counts too: one shared pixel is enough for true.
  return pixman_region32_contains_rectangle(R(rgn), &box) != PIXMAN_REGION_OUT;
}

Boolean EqualRgn(RgnHandle a, RgnHandle b) { return R(a) && R(b) && pixman_region32_equal(R(a), R(b)); }

Boolean EmptyRgn(RgnHandle rgn) { return !R(rgn) || !pixman_region32_not_empty(R(rgn)); }

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
  if (bounds == nullptr) return bounds;
  *bounds = Rect{0, 0, 0, 0};
  if (EmptyRgn(rgn)) return bounds;
  const pixman_box32_t* e = pixman_region32_extents(R(rgn));
  *bounds = Rect{Clamp16(e->y1), Clamp16(e->x1), Clamp16(e->y2), Clamp16(e->x2)};
  return bounds;
}

// An empty region has no rectangles and so counts as rectangular, while a null handle does not.
Boolean IsRegionRectangular(RgnHandle rgn) { return R(rgn) && pixman_region32_n_rects(R(rgn)) <= 1; }

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  // The fields are stored top, left, bottom, right, unlike the order of the arguments.
  if (r) *r = Rect{top, left, bottom, right};
}

void OffsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  if (!r) return;
  r->left = SInt16(r->left + dh);
  r->right = SInt16(r->right + dh);
  r->top = SInt16(r->top + dv);
  r->bottom = SInt16(r->bottom + dv);
}

void InsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  if (!r) return;
  r->left = SInt16(r->left + dh);
  r->right = SInt16(r->right - dh);
  r->top = SInt16(r->top + dv);
  r->bottom = SInt16(r->bottom - dv);
  // An inset that uses up the rectangle collapses it to zeros: 0..10 inset by 5 would be 5..5.
  if (r->left >= r->right || r->top >= r->bottom) *r = Rect{0, 0, 0, 0};
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
  if (!a || !b || !dst) return false;
  // Worked out in a local, so dst may be a or b. Rectangles that only touch do not overlap: 0..10
  // and 10..20 give 10..10.
  Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
         std::min(a->right, b->right)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *dst = Rect{0, 0, 0, 0};
    return false;
  }
  *dst = r;
  return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
  if (!a || !b || !dst) return;
  // An empty rectangle adds nothing; otherwise an all-zero one would stretch the result to the
  // origin.
  if (EmptyRect(a)) {
    *dst = *b;
    return;
  }
  if (EmptyRect(b)) {
    *dst = *a;
    return;
  }
  *dst = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
              std::max(a->right, b->right)};
}

Boolean PtInRect(Point pt, const Rect* r) {
  return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

Boolean EmptyRect(const Rect* r) { return !r || r->left >= r->right || r->top >= r->bottom; }

Boolean EqualRect(const Rect* a, const Rect* b) {
  return a && b && a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

void SetPt(Point* pt, SInt16 h, SInt16 v) {
  if (pt) *pt = Point{v, h};
}

namespace vxo::qd {
void RegionRects(RgnHandle rgn, std::vector<Rect>& out) {
  out.clear();
  if (!R(rgn)) return;
  int n = 0;
  // The array belongs to the region and lasts only until the region changes, hence the copies.
  const pixman_box32_t* boxes = pixman_region32_rectangles(R(rgn), &n);
  for (int i = 0; i < n; ++i)
    out.push_back(Rect{Clamp16(boxes[i].y1), Clamp16(boxes[i].x1), Clamp16(boxes[i].y2), Clamp16(boxes[i].x2)});
}
}  // namespace vxo::qd
