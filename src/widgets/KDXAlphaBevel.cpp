/*
 * Draws a bevel and a groove by blending single pixels into what is already there, so the order of
 * overlapping passes counts. Both Draw methods pass the same check, then work between FocusParent
 * and UnfocusParent with one LineState for all their blends. The divider's constructor settles its
 * thickness before the first Draw, which reads the direction from the bounds.
 */
#include "widgets/KDXAlphaBevel.h"

#include <cmath>

#include "framework/KDXColor.h"
#include "framework/LineState.h"
#include "widgets/KDXWidgetHost.h"

namespace {

constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kBlack{0, 0, 0}, kDarkGrey{0x4000, 0x4000, 0x4000};
constexpr SInt32 kLeastThickness = 4;
constexpr float kGrooveDepth = 0.15f;  // the colours' share in the middle
constexpr float kPi = 3.14159265358979f;

bool Drawable(const KDXWidget& w) { return w.fVisible && w.fOwner != nullptr && !w.fOwner->IsFrozen(); }

}  // namespace

KDXAlphaBevel::KDXAlphaBevel(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

void KDXAlphaBevel::Draw() {
  if (!Drawable(*this)) return;
  FocusParent();
  LineState line(nullptr, 0, 0);
  const KDXRect& b = fBounds;
  // Index 0 is the outermost line on the light sides, but the dark sides start at bottom - 3 or
  // right - 3, so dark[2] = 0.5 lands on the outermost line there.
  const double light[3] = {0.25, 0.5, 0.25}, dark[3] = {0.125, 0.25, 0.5};
  for (int i = 0; i < 3; ++i)
    for (SInt32 x = b.left; x < b.right; ++x) KDXInverseBlendAlpha(line, light[i], kWhite, x, b.top + i);
  for (int i = 0; i < 3; ++i)
    for (SInt32 x = b.left; x < b.right; ++x) KDXInverseBlendAlpha(line, dark[i], kBlack, x, b.bottom - 3 + i);
  for (int i = 0; i < 3; ++i)
    for (SInt32 y = b.top; y < b.bottom; ++y) KDXInverseBlendAlpha(line, light[i], kWhite, b.left + i, y);
  for (int i = 0; i < 3; ++i)
    for (SInt32 y = b.top; y < b.bottom; ++y) KDXInverseBlendAlpha(line, dark[i], kBlack, b.right - 3 + i, y);
  // The row and column passes have each blended the corner pixels once; these add a third blend
  // along the two diagonals.
  for (int i = 0; i < 3; ++i) {
    KDXInverseBlendAlpha(line, 0.5, kWhite, b.left + i, b.top + i);
    KDXInverseBlendAlpha(line, 0.125, kBlack, b.right - 1 - i, b.bottom - 1 - i);
  }
  UnfocusParent();
}

KDXAlphaDivider::KDXAlphaDivider(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {
  if (fBounds.Width() <= fBounds.Height()) {
    if (fBounds.Width() < kLeastThickness) fBounds.right = fBounds.left + kLeastThickness;
  } else if (fBounds.Height() < kLeastThickness) {
    fBounds.bottom = fBounds.top + kLeastThickness;
  }
}

void KDXAlphaDivider::Draw() {
  if (!Drawable(*this)) return;
  FocusParent();
  LineState line(nullptr, 0, 0);
  const KDXRect& b = fBounds;
  const bool horizontal = b.Width() > b.Height();
  const SInt32 n = horizontal ? b.Width() : b.Height();
  // k steps across the groove from its top or left edge, so the fourth pixel of the least
  // thickness stays unpainted.
  const RGBColor* lines[3] = {&kDarkGrey, &kBlack, &kWhite};
  for (SInt32 i = 0; i < n; ++i) {
    // For n = 100, i = 25 gives w = 0.894, so the colour's share is about 11 %.
    const float w = 1.0f - kGrooveDepth * std::sin(float(i) * kPi / float(n));
    for (int k = 0; k < 3; ++k) {
      if (horizontal)
        KDXBlendAlpha(line, w, *lines[k], SInt16(b.left + i), SInt16(b.top + k));
      else
        KDXBlendAlpha(line, w, *lines[k], SInt16(b.left + k), SInt16(b.top + i));
    }
  }
  UnfocusParent();
}
