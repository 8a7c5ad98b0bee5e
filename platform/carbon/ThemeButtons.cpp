// The theme push button and small check box, and the plain look of buttons
// and check boxes that the controls (Controls.cpp) share with them.
#include "platform/carbon/Appearance.h"
#include "platform/carbon/ControlsInternal.h"
#include "platform/carbon/QuickDraw.h"

namespace {

const RGBColor kInk{0, 0, 0}, kDimInk{0x8888, 0x8888, 0x8888}, kDark{0x4444, 0x4444, 0x4444};

// The pen and colours a theme drawing call leaves as it found them.
struct PenScope {
  // The state is captured here and put back by the destructor, so a scope must be created before
  // the first pen or colour change.
  PenScope() {
    GetPenState(&pen);
    GetForeColor(&fore);
    GetBackColor(&back);
  }
  ~PenScope() {
    SetPenState(&pen);
    RGBForeColor(&fore);
    RGBBackColor(&back);
  }
  PenState pen{};
  RGBColor fore{}, back{};
};

bool Known(ThemeButtonKind kind) { return kind == kThemePushButton || kind == kThemeSmallCheckBox; }

}  // namespace

namespace vxo::carbon::detail {

// Centred vertically and set one pixel in from the left: bounds from 10 to 30 give a middle of 20.
// The halving is integer division, so an odd size would give a box one pixel shorter than it is
// wide.
Rect PlainCheckBoxRect(const Rect& bounds) {
  const SInt16 mid = SInt16((bounds.top + bounds.bottom) / 2), half = kThemeSmallCheckBoxSize / 2;
  return Rect{SInt16(mid - half), SInt16(bounds.left + 1), SInt16(mid + half),
              SInt16(bounds.left + 1 + kThemeSmallCheckBoxSize)};
}

void DrawPlainCheckBox(const Rect& box, bool on, bool pressed, const RGBColor& ink) {
  RGBForeColor(&ink);
  FrameRect(&box);
  if (on) {
    // The pen hangs right and below its position, so -3 on the far sides matches +2 on the near
    // ones: in a box from 0 to 12 the strokes cover pixels 2 to 9.
    MoveTo(SInt16(box.left + 2), SInt16(box.top + 2));
    LineTo(SInt16(box.right - 3), SInt16(box.bottom - 3));
    MoveTo(SInt16(box.right - 3), SInt16(box.top + 2));
    LineTo(SInt16(box.left + 2), SInt16(box.bottom - 3));
  }
  // Comes last so that the frame and the cross are inverted too.
  if (pressed) InvertRect(&box);
}

void DrawPlainPushButton(const Rect& r, bool pressed, bool isDefault, const RGBColor& ink) {
  // The fill goes down before the frame, which would otherwise be painted over.
  if (pressed) {
    RGBForeColor(&kDark);
    PaintRoundRect(&r, 10, 10);
  }
  RGBForeColor(&ink);
  if (isDefault) PenSize(2, 2);
  FrameRoundRect(&r, 10, 10);
  // Undoes the thicker default pen, but also resets the caller's own pen settings; the ink stays
  // as the foreground colour.
  PenNormal();
}

}  // namespace vxo::carbon::detail

OSStatus DrawThemeButton(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* newInfo,
                         const ThemeButtonDrawInfo*, ThemeEraseUPP, ThemeButtonDrawUPP, UInt32) {
  if (bounds == nullptr || newInfo == nullptr || !Known(kind)) return paramErr;
  PenScope scope;
  // Without this the caller's pen size, pattern and mode would carry into the frame and cross.
  PenNormal();
  const bool pressed = newInfo->state == kThemeStatePressed;
  const RGBColor& ink = newInfo->state == kThemeStateInactive ? kDimInk : kInk;
  if (kind == kThemePushButton) {
    vxo::carbon::detail::DrawPlainPushButton(*bounds, pressed, false, ink);
  } else {
    // Every value other than off draws the cross.
    vxo::carbon::detail::DrawPlainCheckBox(vxo::carbon::detail::PlainCheckBoxRect(*bounds),
                                           newInfo->value != kThemeButtonOff, pressed, ink);
  }
  return noErr;
}

// Uses the same rectangle choice as DrawThemeButton, so the two must be changed together.
OSStatus GetThemeButtonBackgroundBounds(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* info,
                                        Rect* backgroundBounds) {
  if (bounds == nullptr || info == nullptr || backgroundBounds == nullptr || !Known(kind)) return paramErr;
  *backgroundBounds = kind == kThemePushButton ? *bounds : vxo::carbon::detail::PlainCheckBoxRect(*bounds);
  return noErr;
}
