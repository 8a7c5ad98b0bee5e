/*
 * Paints a family of small controls with QuickDraw and handles clicks on the popup menu and the
 * meter. A Draw runs in a fixed order: CanDraw may refuse it, the parent is focused, a face or
 * plain background goes down, the widget's own font is made current, the text is measured and
 * drawn, and EndDrawing drops the focus. Some draws leave state for hit testing: the popup's arrow
 * rectangle and the meter's bar edges are those of the last draw. Arrow images are shared by the
 * widgets of a class. The creators at the end build each widget from bounds, name and host.
 */
#include "console/VXOHeaderBarWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXResource.h"
#include "platform/carbon/QDOffscreen.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXWidgetHost.h"

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kBarFrameGrey{0x8000, 0x8000, 0x8000};
const RGBColor kLightGrey{0xC000, 0xC000, 0xC000};
const RGBColor kMeterGreen{0, 0xFFFF, 0};
const RGBColor kRed{0xFFFF, 0, 0};
constexpr ResID kArrowPicture = 4305;

// The clamp comes before the cast because converting an out-of-range double to UInt16 is
// undefined. The fraction is dropped: 0xC000 (49152) x 1.6 = 78643.2 becomes 65535, and 49152 x
// 0.2 = 9830.4 becomes 9830.
UInt16 Scaled(UInt16 v, double k) {
  const double x = double(v) * k;
  return UInt16(x >= 65535.0 ? 65535.0 : (x <= 0 ? 0.0 : x));
}
RGBColor Scaled(const RGBColor& c, double k) { return RGBColor{Scaled(c.red, k), Scaled(c.green, k), Scaled(c.blue, k)}; }

// With a 1 x 1 pen QuickDraw paints both end points, so the end coordinates are inclusive. Callers
// stop at right - 2 because the frame takes the column at right - 1.
void Line(SInt32 h0, SInt32 v0, SInt32 h1, SInt32 v1) {
  MoveTo(SInt16(h0), SInt16(v0));
  LineTo(SInt16(h1), SInt16(v1));
}

// Points on any of the four edges count as outside, so an empty rectangle contains no point.
bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

// One arrow image per class: made from the picture by the first widget of
// the class that loads it, kept until the program ends. The picture goes
// as soon as the image holds it.
struct ArrowImage {
  KDXAlphaBackingPixmap* image = nullptr;
  // Set before the attempt, so a failed load is not repeated: after one failure the class draws
  // without an arrow for the rest of the run.
  bool tried = false;
  void Load() {
    if (tried) return;
    tried = true;
    auto* picture = new (std::nothrow) KDXPictureResource(kArrowPicture, 0);
    if (picture != nullptr && picture->DoLoad()) image = new (std::nothrow) KDXAlphaBackingPixmap(*picture, *picture);
    delete picture;
  }
  // The arrow's width and height; 0 without an image.
  SInt32 Width() const { return image != nullptr ? Size().Width() : 0; }
  SInt32 Height() const { return image != nullptr ? Size().Height() : 0; }
  // Needs an image, as it does not test for one; Width and Height make that test first.
  KDXRect Size() const {
    KDXRect r;
    image->QueryBounds(r);
    return r;
  }
  // Drawn with its right edge at right, centred on centre; its rectangle.
  KDXRect DrawAt(SInt32 left, SInt32 centreV) const {
    // left is the arrow's left edge, so callers that align to the right subtract Width()
    // themselves. KDXRect takes top, left, right, bottom, unlike QuickDraw's own order. The bottom
    // is counted from the top so that an odd height loses no row: height 9 centred on 20 gives 16
    // to 25.
    const SInt32 w = Width(), h = Height();
    const KDXRect at(centreV - h / 2, left, left + w, centreV - h / 2 + h);
    if (image != nullptr) {
      image->TargetCurrentPort();
      image->FlushAt(at);
    }
    return at;
  }
};
ArrowImage gPopupMenuArrow, gLabelPopupArrow, gParamPopupArrow;

// The widget's own font: a copy of the current one on the first draw that
// needs text (its size the base size where the class keeps one), plain or
// bold; made current.
KDXFont& OwnFont(KDXWidget& w, bool bold, float* baseSize = nullptr) {
  // bold and baseSize matter only on the call that creates the font. Later calls just make it
  // current, so a widget whose style varies sets it again after this call.
  if (w.fCustomFont == nullptr) {
    w.fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(w.fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
    if (baseSize != nullptr) *baseSize = float(w.fCustomFont->GetSize());
    w.fCustomFont->SetStyle(bold ? KDXFont::kBold : 0);
  }
  w.fCustomFont->SetCurrent();
  return *w.fCustomFont;
}

// The font size of a popup menu whose scale-font setting changed: the base
// size when off; when on the height less one, less `over12` when that
// exceeds 12.
void ApplyScaleFont(KDXWidget& w, SInt32 setting, SInt32& applied, float base, SInt32 over12) {
  // The size is worked out only when the setting differs from the one last applied, from the
  // bounds at that draw. A height of 20 gives 19, then 10 with an over12 of 9 or 17 with an over12
  // of 2; a height of 13 gives 12 and loses nothing more. OwnFont must have run first, since it
  // creates the font and records the base size.
  if (setting == applied) return;
  SInt32 size = SInt32(base);
  if (setting != 0) {
    size = w.fBounds.bottom - w.fBounds.top - 1;
    if (size > 12) size -= over12;
  }
  w.fCustomFont->SetSize(SInt16(std::max<SInt32>(1, size)));
  applied = setting;
}

// Where text of width w starts by the widget's justification: centred for
// 0, 1, -3 (and any value not flush), left + leftInset for -2, right - w -
// rightInset for -1; centred text leaves the arrow allowance at the right.
SInt32 TextStart(const KDXWidget& w, SInt32 width, SInt32 arrow, SInt32 leftInset, SInt32 rightInset) {
  const KDXRect& b = w.fBounds;
  switch (w.fJustification) {
    case -2:
      return b.left + leftInset;
    case -1:
      return b.right - width - rightInset;
    default:
      // For bounds 0 to 100 and text 40 wide, the start is 30 without an arrow; an allowance of 12
      // moves it to (100 - 12 - 40 + 2) / 2 = 25.
      return arrow != 0 ? (b.left + b.right - arrow - width + 2) / 2 : (b.left + b.right - width) / 2;
  }
}

void DrawTextAt(const KDXString& text, SInt32 h, SInt32 v) {
  MoveTo(SInt16(h), SInt16(v));
  text.Draw();
}

// The owner is tested for null before it is asked whether it is frozen, so a widget without a host
// simply does not draw.
bool CanDraw(KDXWidget& w) {
  return w.fDrawingEnabled && w.fVisible && w.fOwner != nullptr && w.fOwner->IsFrozen() == 0;
}

// The colour is chosen by a pointer to the host's query method, so one helper serves the neutral,
// dark and shadow colours. Without a host the result is black.
RGBColor HostColour(KDXWidget& w, void (KDXWidgetHost::*query)(RGBColor&)) {
  RGBColor c{0, 0, 0};
  if (w.fOwner != nullptr) (w.fOwner->*query)(c);
  return c;
}

// The host's neutral colour x 0.85 per channel.
RGBColor SoftFrame(KDXWidget& w) { return Scaled(HostColour(w, &KDXWidgetHost::QueryNeutralColor), 0.85); }

// The label colour: dark when enabled, the shadow colour when not.
RGBColor LabelColour(KDXWidget& w, bool enabled) {
  return HostColour(w, enabled ? &KDXWidgetHost::QueryDarkColor : &KDXWidgetHost::QueryShadowColor);
}

// Pairs with FocusParent. The Draw methods return early only before they focus, so a new early
// return after that point has to come through here. QuickDraw erases and copies with the port's
// background colour, hence the reset to white.
void EndDrawing(KDXWidget& w) {
  RGBBackColor(&kWhite);
  w.UnfocusParent();
}

}  // namespace

// ---- drawing functions

void KDXSetBlendColor(double t, const RGBColor& a, const RGBColor& b) {
  // t is the share of a. The glossy face passes white as a, so a larger t means a paler row.
  const RGBColor c = KDXBlendColor(t, a, b);
  RGBForeColor(&c);
}

void KDXInverseForeTint(double t, const RGBColor& c) {
  // t is the amount of darkness: 1 gives black, 0 the full colour, and 0.5 turns 0xFFFF into
  // 32767.
  const RGBColor tinted = Scaled(c, 1.0 - std::clamp(t, 0.0, 1.0));
  RGBForeColor(&tinted);
}

void DrawBarItem(const KDXRect& r, const RGBColor& colour, bool pressed) {
  PenSize(1, 1);
  // The frame takes the outermost pixels, leaving rows top + 1 to bottom - 2. With a height of 22
  // there are 20 rows and a step of -0.025, so t runs from 1.0 to 0.525 on the last one.
  const SInt32 rows = r.bottom - r.top - 2;
  // Half the tint lost over the rows; only meaningful when there are rows.
  const double step = rows > 0 ? -0.5 / rows : 0.0;
  double t = 1.0;
  for (SInt32 y = r.top + 1; y <= r.bottom - 2; ++y, t += step) {
    if (pressed) {
      KDXInverseForeTint(t, colour);
      Line(r.left + 1, y, r.right - 2, y);
    } else {
      KDXForeTint(t, colour);
      // Starts one pixel further right than the pressed rows, because the white edge drawn below
      // fills the column at left + 1.
      Line(r.left + 2, y, r.right - 2, y);
    }
  }
  if (!pressed) {
    RGBForeColor(&kWhite);
    Line(r.left + 1, r.top + 1, r.left + 1, r.bottom - 2);
  }
  RGBForeColor(&kBarFrameGrey);
  KDXFrameRect(r);
}

void DrawMixableShinyButtonBarItem(const KDXRect& r, bool on, const RGBColor& onColour, const RGBColor& offColour,
                                   bool inverse, bool dimmed, const RGBColor& frameColour, bool mixed) {
  // other is seen only on a mixed face; a plain or inverse one uses main alone.
  const RGBColor& main = on ? onColour : offColour;
  const RGBColor& other = on ? offColour : onColour;
  // For an undimmed face step is -0.15, so the five top rows take 0.9, 0.75, 0.6, 0.45 and 0.3 of
  // white and t leaves the loop at 0.15 for the middle. Dimming starts at 0.5 and flattens the
  // whole gradient.
  const double t0 = dimmed ? 0.5 : 0.9, step = -t0 / 6;
  const SInt32 height = r.bottom - r.top;
  // Horizontal pixels the diagonal moves per row. A face 41 wide and 22 high gives 40 / 20 = 2.
  // The test on height avoids a division by zero.
  const double slope = height > 2 ? double(r.right - r.left - 1) / double(height - 2) : 0.0;
  PenSize(1, 1);
  CGrafPtr port = nullptr;
  GetPort(&port);
  const Rect dirty = r;
  // Reports the whole face as changed in the port's buffer, so that a later flush carries it to
  // the screen.
  if (port != nullptr) QDAddRectToDirtyRegion(port, &dirty);
  // Rows stay inside the face: a face too low for its bands loses rows
  // rather than painting its neighbours.
  auto row = [&](SInt32 y, double t) {
    if (y < r.top + 1 || y > r.bottom - 2) return;
    if (!mixed) {
      KDXSetBlendColor(t, kWhite, main);
      Line(r.left + 1, y, r.right - 2, y);
      return;
    }
    // The first column of the other colour. On the 41 x 22 face at 0, 0, row 1 gives x = 1 and is
    // all other; row 11 gives 21, so main fills 1 to 20 and other 21 to 39. Main therefore holds
    // the lower left and other the upper right.
    const SInt32 x = SInt32(r.left + 1 + slope * double(y - r.top - 1));
    if (x > r.left + 1) {
      KDXSetBlendColor(t, kWhite, main);
      Line(r.left + 1, y, std::min(x, r.right - 1) - 1, y);
    }
    if (x <= r.right - 2) {
      KDXSetBlendColor(t, kWhite, other);
      Line(std::max(x, r.left + 1), y, r.right - 2, y);
    }
  };
  if (inverse) {
    // The darkness falls from t0 towards 0 down the face. At height 24 the fall is 0.045 a row, so
    // 0.9 is used up just before the last row; a dimmed face starts at 0.5 and reaches the full
    // colour sooner. KDXInverseForeTint clamps the negative values that follow.
    const double fall = height > 4 ? 0.9 / double(height - 4) : 0.0;
    double t = t0;
    for (SInt32 y = r.top + 1; y <= r.bottom - 2; ++y, t -= fall) {
      KDXInverseForeTint(t, main);
      Line(r.left + 1, y, r.right - 2, y);
    }
  } else {
    double t = t0;
    for (SInt32 y = r.top + 1; y <= r.top + 5; ++y, t += step) row(y, t);
    if (!mixed) {
      KDXSetBlendColor(t, kWhite, main);
      // This spans the full width, frame columns included, so the frame has to be drawn after it.
      // At a height of 13 or less the middle is empty, and on still lower faces the bottom band
      // overwrites rows of the top band.
      const KDXRect middle(r.top + 6, r.left, r.right, r.bottom - 7);
      if (!middle.IsEmpty()) KDXPaintRect(middle);
    } else {
      for (SInt32 y = r.top + 6; y < r.bottom - 7; ++y) row(y, t);
    }
    // Steps t from about 0.15 to 0, with max absorbing rounding below zero. The last six rows then
    // brighten again by t0 / 12 each: 0, 0.075 and so on to 0.375 for an undimmed face.
    t = std::max(0.0, t + step);
    for (SInt32 y = r.bottom - 7; y <= r.bottom - 2; ++y, t += t0 / 12) row(y, t);
  }
  RGBForeColor(&frameColour);
  KDXFrameRect(r);
}

// ---- VXOHeaderBarButton

VXOHeaderBarButton::VXOHeaderBarButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedToggleButtonWidget(bounds, name, host) {
  fDoTrack = 1;
}

void VXOHeaderBarButton::Draw() {
  if (!CanDraw(*this)) return;
  FocusParent();
  // Held down inside, the button shows the state a release would give.
  const bool pressed = fClicked != 0 ? fState == 0 : fState != 0;
  DrawBarItem(fBounds, kWhite, pressed);
  OwnFont(*this, false);
  KDXString text(fName);
  const SInt32 room = fBounds.right - fBounds.left - 2;
  // Shortens the local string, not fName, so a wider button can show the full name again.
  if (text.Measure() > room) text.DevowelizeTo(room, false);
  // Disabled takes precedence over pressed. White is for the pressed face, which is dark at the
  // top.
  const RGBColor colour =
      fEnabled == 0 ? LabelColour(*this, false) : (pressed ? kWhite : LabelColour(*this, true));
  RGBForeColor(&colour);
  // The vertical position is the text's baseline: bounds 0 to 20 with a font height of 10 give 15,
  // which centres the text between 5 and 15.
  DrawTextAt(text, TextStart(*this, text.Measure(), 0, 2, 2),
             (fBounds.top + fBounds.bottom + fCustomFont->GetHeight()) / 2);
  EndDrawing(*this);
}

// ---- VXOBevelButton

VXOBevelButton::VXOBevelButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXGlossyTrackedButton(bounds, name, host) {
  fToggles = 1;
  fDoTrack = 1;
}

void VXOBevelButton::Draw() {
  if (!CanDraw(*this)) return;
  FocusParent();
  const bool enabled = fEnabled != 0;
  // A disabled button shows the off colour and a dimmed gradient whatever its state. While held,
  // the face is drawn inverse in the colour of the current state, and a mixed state is then not
  // split. Red stands in when no master colour is set.
  DrawMixableShinyButtonBarItem(fBounds, enabled && fState != 0, fHasMasterColor ? fMasterColor : kRed, kLightGrey,
                                fClicked != 0, !enabled, SoftFrame(*this), fMixedState != 0);
  OwnFont(*this, false);
  KDXString text(fName);
  const SInt32 room = fBounds.right - fBounds.left - 2;
  if (text.Measure() > room) text.DevowelizeTo(room, false);
  const RGBColor colour = !enabled ? LabelColour(*this, false) : (fClicked != 0 ? kWhite : LabelColour(*this, true));
  RGBForeColor(&colour);
  DrawTextAt(text, TextStart(*this, text.Measure(), 0, 2, 2),
             (fBounds.top + fBounds.bottom - 1 + fCustomFont->GetHeight()) / 2);
  EndDrawing(*this);
}

// ---- VXOHeaderBarPopupMenu

VXOHeaderBarPopupMenu::VXOHeaderBarPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                             short menuId)
    : KDXPopupReadout(bounds, name, host, menuId) {}

VXOHeaderBarPopupMenu::VXOHeaderBarPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXPopupReadout(bounds, name, host) {
  // The image belongs to the class, so once any widget has come through this constructor, those
  // built over a menu id draw the arrow too.
  gPopupMenuArrow.Load();
}

void VXOHeaderBarPopupMenu::Draw() {
  if (!CanDraw(*this)) return;
  FocusParent();
  RGBColor button = kLightGrey;
  // Without a mapper the light grey stays. On the unflat form this colour does not reach the face,
  // only the divider beside the arrow.
  if (fMapper != nullptr) fMapper->QueryCurrentButtonColor(button);
  const bool enabled = fEnabled != 0;
  if (!fFlat)
    DrawBarItem(fBounds, kWhite, false);
  else
    DrawMixableShinyButtonBarItem(fBounds, true, button, button, false, !enabled, SoftFrame(*this), false);
  KDXFont& font = OwnFont(*this, false, &fBaseFontSize);
  ApplyScaleFont(*this, fScaleFont, fAppliedScaleFont, fBaseFontSize, 9);
  // Set on every draw because the mapper's answer can change with the current item. The font is
  // then made current again, since OwnFont did so before the size and style were settled.
  font.SetStyle(UInt8(fMapper != nullptr ? fMapper->QueryCurrentStyle() : 0));
  font.SetCurrent();
  const bool textEnabled = enabled && (fMapper == nullptr || fMapper->QueryCurrentTextEnable());
  KDXString text;
  QueryCurrentStateDescription(text);
  // Allows four pixels beside the arrow: with one 9 wide, a bar of 100 leaves 100 - 13 - 2 = 85
  // for text. Without an image nothing is held back.
  const SInt32 arrow = gPopupMenuArrow.image != nullptr ? gPopupMenuArrow.Width() + 4 : 0;
  const SInt32 room = fBounds.right - fBounds.left - arrow - 2;
  // Shortening goes in two stages: the text is devowelized first, and trimmed only if it is still
  // too wide.
  if (text.Measure() > room) {
    text.DevowelizeTo(room, false);
    if (text.Measure() > room) text.TrimTo(room, fTrim);
  }
  const RGBColor colour = LabelColour(*this, textEnabled);
  RGBForeColor(&colour);
  DrawTextAt(text, TextStart(*this, text.Measure(), arrow, fFlat ? 2 : 4, 4),
             (fBounds.top + fBounds.bottom + font.GetHeight()) / 2 - 1);
  if (gPopupMenuArrow.image != nullptr) {
    const SInt32 right = fBounds.right - (fFlat ? 2 : 4);
    const KDXRect at = gPopupMenuArrow.DrawAt(right - gPopupMenuArrow.Width(), (fBounds.top + fBounds.bottom) / 2);
    if (fUseSeparatePopupRect) {
      KDXForeTint(0.9, button);
      Line(at.left - 2, fBounds.top + 1, at.left - 2, fBounds.bottom - 2);
      // Kept for HitTest. It covers the divider and the arrow at the arrow's own height, not the
      // full height of the bar.
      fSeparatePopupRect = KDXRect(at.top, at.left - 2, at.right, at.bottom);
    }
  }
  EndDrawing(*this);
}

bool VXOHeaderBarPopupMenu::HitTest(TWind* window, const KDXPoint& p) {
  // The KDXWidget test is called directly to learn whether the click lands here at all. The
  // KDXPopupReadout version is left to the end, because it is the one that opens the menu.
  if (fEnabled == 0 || !KDXWidget::HitTest(window, p)) return false;
  if (fUseSeparatePopupRect) {
    KDXString text;
    QueryCurrentStateDescription(text);
    // The text part is a button; an empty popup has nothing to act on.
    if (text.GetLength() != 0 && !StrictlyInside(fSeparatePopupRect, p)) {
      if (fMapper != nullptr) fMapper->ControlClicked();
      Refresh();
      return true;
    }
  }
  return KDXPopupReadout::HitTest(window, p);
}

bool VXOHeaderBarPopupMenu::HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) {
  if (fIgnoresWheel) return false;
  return KDXPopupReadout::HitTestWheel(p, modifiers, axis, delta, inverted);
}

// ---- VXOLabelPopupMenu

VXOLabelPopupMenu::VXOLabelPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                     short menuId)
    : KDXPopupReadout(bounds, name, host, menuId) {
  SetJustification(kKDXJustifyCentre);
}

VXOLabelPopupMenu::VXOLabelPopupMenu(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXPopupReadout(bounds, name, host) {
  SetJustification(kKDXJustifyCentre);
  gLabelPopupArrow.Load();
}

void VXOLabelPopupMenu::SetName(const KDXString& name) {
  fName = name;
  FocusParent();
  // Clears the old text before the redraw. fBounds is as the last Draw left it, so an area widened
  // for a longer text is cleared in full.
  NeutralizeBackground(fBounds);
  UnfocusParent();
  Refresh();
}

void VXOLabelPopupMenu::Draw() {
  if (!CanDraw(*this)) return;
  FocusParent();
  const RGBColor n = HostColour(*this, &KDXWidgetHost::QueryNeutralColor);
  // 196605 is 3 x 65535, so this is the mean brightness from 0 to 1. Grey 0xC000 gives 0.75, which
  // counts as light and gets text at a fifth of that grey; a dark background gets white.
  const bool light = (double(n.red) + n.green + n.blue) / 196605.0 > 0.5;
  const RGBColor colour = light ? Scaled(n, 0.2) : kWhite;
  NeutralizeBackground(fBounds);
  KDXFont& font = OwnFont(*this, false, &fBaseFontSize);
  ApplyScaleFont(*this, fScaleFont, fAppliedScaleFont, fBaseFontSize, 2);
  // A new font from OwnFont is plain, which matches fAppliedBold starting at 0, so the style needs
  // setting only when the two differ.
  if (fBold != fAppliedBold) {
    font.SetStyle(fBold != 0 ? KDXFont::kBold : 0);
    fAppliedBold = fBold;
  }
  font.SetCurrent();
  KDXString text;
  QueryCurrentStateDescription(text);
  const SInt32 w = text.Measure();
  SInt32 x = (fBounds.left + fBounds.right - w) / 2;
  switch (fJustification) {
    case 1:
      // The widening is written into fBounds and never shrinks again. Bounds 100 to 140 with text
      // 60 wide give x = 90 and become 89 to 151; the centre stays at 120, so the next draw places
      // the text at the same spot.
      fBounds.left = std::min(fBounds.left, x - 1);
      fBounds.right = std::max(fBounds.right, x + 1 + w);
      break;
    case -2:
      x = fBounds.left;
      fBounds.right = std::max(fBounds.right, x + 1 + w);
      break;
    case -1:
      x = fBounds.right - w;
      fBounds.left = std::min(fBounds.left, x - w - 1);
      break;
    default:
      break;
  }
  const SInt32 b = (fBounds.top + fBounds.bottom + font.GetHeight()) / 2;
  if (fEmboss != 0) {
    // The paler copy goes down first, one pixel right and below, so that the real text covers it.
    // Channels that pass 0xFFFF are clamped: 0xC000 becomes white.
    const RGBColor raised = Scaled(n, 1.6);
    RGBForeColor(&raised);
    DrawTextAt(text, x + 1, b - 1);
    RGBForeColor(&colour);
    DrawTextAt(text, x, b - 2);
  } else {
    RGBForeColor(&colour);
    DrawTextAt(text, x, b - 1);
  }
  if (fEnabled != 0 && gLabelPopupArrow.image != nullptr)
    gLabelPopupArrow.DrawAt(x + w + 2, (fBounds.top + fBounds.bottom) / 2);
  EndDrawing(*this);
}

// ---- VXOHeaderBarHierarchicalParamPopup

VXOHeaderBarHierarchicalParamPopup::VXOHeaderBarHierarchicalParamPopup(const KDXRect& bounds, const KDXString& name,
                                                                       KDXWidgetHost* host,
                                                                       KDXHierarchicalParamServer* server)
    : KDXHierarchicalParamPopup(bounds, name, host, server) {
  gParamPopupArrow.Load();
}

void VXOHeaderBarHierarchicalParamPopup::Draw() {
  if (!CanDraw(*this)) return;
  FocusParent();
  DrawBarItem(fBounds, kWhite, false);
  KDXFont& font = OwnFont(*this, false);
  // Set on every draw, as fModified can change between draws while the font object stays the same.
  font.SetStyle(fModified ? KDXFont::kItalic : 0);
  font.SetCurrent();
  KDXString text;
  QueryCurrentStateDescription(text);
  // A fixed reserve of 20 pixels, the same whether or not the arrow image was loaded.
  const SInt32 room = fBounds.right - fBounds.left - 20;
  if (text.Measure() > room) {
    text.DevowelizeTo(room, false);
    if (text.Measure() > room) text.TrimTo(room, true);
  }
  const RGBColor colour = LabelColour(*this, fEnabled != 0);
  RGBForeColor(&colour);
  DrawTextAt(text, TextStart(*this, text.Measure(), 0, 2, 2), (fBounds.top + fBounds.bottom + font.GetHeight()) / 2 - 1);
  if (gParamPopupArrow.image != nullptr)
    gParamPopupArrow.DrawAt(fBounds.right - 4 - gParamPopupArrow.Width(), (fBounds.top + fBounds.bottom) / 2);
  EndDrawing(*this);
}

// ---- spacer and label

VXOHeaderBarSpacer::VXOHeaderBarSpacer(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

void VXOHeaderBarSpacer::Draw() {
  if (!CanDraw(*this)) return;
  FocusParent();
  DrawBarItem(fBounds, kWhite, false);
  KDXFont& font = OwnFont(*this, true);
  if (fDrawsLabel) {
    const RGBColor colour = LabelColour(*this, fEnabled != 0);
    RGBForeColor(&colour);
    DrawTextAt(fName, TextStart(*this, fName.Measure(), 0, 2, 2),
               (fBounds.top + fBounds.bottom) / 2 + font.GetHeight() / 2);
  }
  EndDrawing(*this);
}

VXOHeaderBarLabel::VXOHeaderBarLabel(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : VXOHeaderBarSpacer(bounds, name, host) {
  // The only difference from a spacer: the inherited Draw tests this flag before it draws the
  // name.
  fDrawsLabel = true;
}

// ---- VXOHeaderBarMeter

VXOHeaderBarMeter::VXOHeaderBarMeter(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

void VXOHeaderBarMeter::SetValue(double value) {
  if (value == fValue) return;
  fValue = value;
  // The peak is tracked even while peak hold is off, so turning hold on shows the highest value
  // since the last reset. The value is stored unclamped; Draw limits it to the bar. NaN equals
  // nothing, so setting it always redraws, but it never raises the peak.
  if (value > fPeak) fPeak = value;
  Refresh();
}

void VXOHeaderBarMeter::SetDrawAsTick(bool tick) {
  if (tick == fDrawAsTick) return;
  fDrawAsTick = tick;
  Refresh();
}

void VXOHeaderBarMeter::SetDoPeakHold(bool hold) {
  if (hold == fPeakHold) return;
  fPeakHold = hold;
  Refresh();
}

void VXOHeaderBarMeter::Draw() {
  if (!CanDraw(*this)) return;
  // Counted after the CanDraw test, so refused draws are left out.
  ++fDrawCount;
  FocusParent();
  DrawBarItem(fBounds, kWhite, false);
  KDXFont& font = OwnFont(*this, false);
  SInt32 left = fBounds.left + 2, right = fBounds.right - 2;
  const RGBColor text = LabelColour(*this, true);
  RGBForeColor(&text);
  const SInt32 baseline = (fBounds.top + fBounds.bottom) / 2 + font.GetHeight() / 2;
  DrawTextAt(fName, fBounds.left + 4, baseline);
  left = fBounds.left + 4 + fName.Measure() + 2;
  // The bar shows 0 ... 1: a value outside, or NaN, is held to the bar
  // before it becomes pixels.
  auto held = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
  if (fShowsPercentage) {
    char percent[32];
    const double shown = fPeakHold ? fPeak : fValue;
    // The figure is not limited to 100: a value of 1.2 reads 120% beside a full bar. snprintf cuts
    // an enormous number to the buffer.
    std::snprintf(percent, sizeof percent, "%.0f%%", 100.0 * (std::isnan(shown) ? 0.0 : shown));
    const KDXString label(percent);
    DrawTextAt(label, fBounds.right - 4 - label.Measure(), baseline);
    // Reserves the width of "100%" rather than of the current label, so the bar's end stays put
    // while the digits change.
    right = fBounds.right - KDXString("100%").Measure() - 4;
  }
  fBarLeft = SInt16(left);
  fBarRight = SInt16(right);
  RGBForeColor(&text);
  KDXPaintRect(KDXRect(fBounds.top + 3, left, right, fBounds.bottom - 3));
  // The width inside the one-pixel dark border. Edges 60 and 162 give 100, so 0.5 fills 61 to 111,
  // or as a tick only 110 to 111. When the name leaves no room n is negative, and the fill test
  // below then paints nothing.
  const SInt32 n = (right - 1) - (left + 1);
  const SInt32 fill = std::min(n, SInt32(n * held(fValue)));
  RGBForeColor(&kMeterGreen);
  if (fill > 0) {
    const SInt32 end = left + 1 + fill;
    KDXPaintRect(KDXRect(fBounds.top + 4, fDrawAsTick ? end - 1 : left + 1, end, fBounds.bottom - 4));
  }
  if (fPeakHold) {
    const SInt32 end = left + 1 + std::min(n, SInt32(n * held(fPeak)));
    KDXPaintRect(KDXRect(fBounds.top + 4, end - 1, end, fBounds.bottom - 4));
  }
  EndDrawing(*this);
}

bool VXOHeaderBarMeter::HitTest(TWind* window, const KDXPoint& p) {
  if (fEnabled == 0 || !KDXWidget::HitTest(window, p)) return false;
  // With peak hold on, a click anywhere in the meter drops the peak to the current value and
  // leaves that value alone.
  if (fPeakHold) {
    fPeak = fValue;
    Refresh();
    return true;
  }
  // The same inner edges that Draw fills, from the last draw. With edges 60 and 162 a click at 111
  // gives (111 - 61) / 100 = 0.5. The strict test keeps the result between 0 and 1, never either
  // end, and rules out a zero divisor. Before the first draw both edges are 0, so no click passes.
  const SInt32 from = fBarLeft + 1, to = fBarRight - 1;
  if (!(from < p.h && p.h < to && fBounds.top + 4 < p.v && p.v < fBounds.bottom - 4)) return false;
  fValue = double(p.h - from) / double(to - from);
  Refresh();
  return true;
}

// ---- creators

namespace {

template <class W>
W* Made(W* widget) {
  KDXAssertText(widget != nullptr, "w != NULL", "The header-bar widget could not be made");
  return widget;
}

// Works on a copy because KDXLocalizeString changes its argument in place. Only the button, label
// and meter creators use it; the others pass the name on as given.
KDXString Localized(const KDXString& text) {
  KDXString copy(text);
  KDXLocalizeString(copy);
  return copy;
}

}  // namespace

KDXWidget* VXOHeaderBarButtonCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) VXOHeaderBarButton(bounds, Localized(name), host));
}

KDXWidget* VXOLabelPopupMenuCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* block) {
  // The block must point to a readable SInt16. Giving one picks the constructor that does not load
  // the arrow.
  VXOLabelPopupMenu* w = block != nullptr
                             ? new (std::nothrow) VXOLabelPopupMenu(bounds, name, host, *static_cast<SInt16*>(block))
                             : new (std::nothrow) VXOLabelPopupMenu(bounds, name, host);
  // Allocation can yield null here and that is returned to the caller without an assert, hence the
  // test. The two settings take effect at the first Draw, which finds them different from the
  // applied values of 0.
  if (w != nullptr) {
    w->SetDoScaleFont(1);
    w->SetBold(1);
  }
  return w;
}

KDXWidget* VXOHeaderBarPopupMenuCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                        void* block) {
  if (block != nullptr)
    return Made(new (std::nothrow) VXOHeaderBarPopupMenu(bounds, name, host, *static_cast<SInt16*>(block)));
  return Made(new (std::nothrow) VXOHeaderBarPopupMenu(bounds, name, host));
}

KDXWidget* VXOHeaderBarLabelCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) VXOHeaderBarLabel(bounds, Localized(name), host));
}

KDXWidget* VXOHeaderBarMeterCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) VXOHeaderBarMeter(bounds, Localized(name), host));
}

KDXWidget* VXOHeaderBarHierarchicalParamPopupCreator(const KDXRect& bounds, const KDXString& name,
                                                     KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) VXOHeaderBarHierarchicalParamPopup(bounds, name, host, nullptr));
}

KDXWidget* VXOHeaderBarSpacerCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  // The name is stored but not drawn, as fDrawsLabel stays false for a plain spacer.
  return Made(new (std::nothrow) VXOHeaderBarSpacer(bounds, name, host));
}
