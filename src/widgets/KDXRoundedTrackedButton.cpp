/*
 * Draws two kinds of button from their state fields, the first around a theme push button and the
 * second from QuickDraw shapes. The setters store a value, call Draw and then FlushParent. Each
 * Draw gives up unless the button is visible, may draw and has a host that is not frozen; it then
 * takes the focus, asks the host for its colours, lays out the label in fCustomFont and paints
 * from back to front. The rounded button writes its fitted width into fBounds while drawing. The
 * glossy one must fill fHiddenBacking before it first paints, as DoShowHide puts those pixels
 * back.
 */
#include "widgets/KDXRoundedTrackedButton.h"

#include <algorithm>
#include <new>

#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/LineState.h"
#include "platform/carbon/Appearance.h"
#include "widgets/KDXWidgetHost.h"

namespace {

const RGBColor kBlack{0, 0, 0}, kWhite{65535, 65535, 65535}, kRed{65535, 0, 0};

// Each channel times k in single precision, truncated, at most 65535.
RGBColor Times(const RGBColor& c, float k) {
  auto one = [k](UInt16 v) {
    const float x = float(v) * k;
    // The limits come before the cast, since converting a float outside the range of UInt16 is
    // undefined. 65535 times 0.7 gives 45874, and 60000 times 1.2, which is 72000, gives 65535.
    return UInt16(x >= 65535.0f ? 65535.0f : (x <= 0 ? 0.0f : x));
  };
  return RGBColor{one(c.red), one(c.green), one(c.blue)};
}

// The divisor is 3 * 65535, so black gives 0, white 1 and pure red, green or blue 1/3 each.
double Brightness(const RGBColor& c) { return (double(c.red) + c.green + c.blue) / 196605.0; }

// The label font: a copy of the current port's font, made once.
KDXFont* LabelFont(KDXFont*& font, bool plain) {
  // The font is a reference to the button's own pointer, so the first draw fills it in and later
  // draws reuse the copy.
  if (font == nullptr) {
    font = new (std::nothrow) KDXFont();
    KDXAssertText(font != nullptr, "fCustomFont != NULL", "Copying current font");
    if (plain && font->IsBold()) font->Bold();
  }
  font->SetCurrent();
  font->ComputeParameters();
  return font;
}

// The image of the state and press, drawn at the point.
void DrawImage(KDXFastOffscreen* image, SInt32 h, SInt32 v) {
  if (image == nullptr) return;
  KDXRect r;
  image->QueryBounds(r);
  // KDXRect takes top, left, right, bottom, whereas the toolbox Rect has bottom before right.
  image->FlushAt(KDXRect(v, h, h + r.Width(), v + r.Height()));
}

}  // namespace

void KDXFrameRoundRect(const KDXRect& r, long ovalWidth, long ovalHeight) {
  const Rect q = r;
  FrameRoundRect(&q, SInt16(ovalWidth), SInt16(ovalHeight));
}

void KDXForeTint(double factor, const RGBColor& colour) {
  const RGBColor c = Times(colour, float(std::clamp(factor, 0.0, 1.0)));
  RGBForeColor(&c);
}

// ---- KDXRoundedTrackedButton

KDXRoundedTrackedButton::KDXRoundedTrackedButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  fShowName = 1;
  fSizeToName = 1;
}

void KDXRoundedTrackedButton::SetAutoTint(int autoTint) {
  if (autoTint == fAutoTint) return;
  fAutoTint = autoTint;
  Draw();
  FlushParent();
}

void KDXRoundedTrackedButton::SetMasterColor(const RGBColor& colour) {
  fMasterColor = colour;
  fHasMasterColor = 1;
  Draw();
  FlushParent();
}

// The layout comes first because it may change fBounds, which the erasing and the theme button
// then use. The early return stands before FocusParent, so focus and unfocus stay paired.
void KDXRoundedTrackedButton::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen() || !fDrawingEnabled) return;
  FocusParent();
  RGBColor neutral, shadow, dark;
  fOwner->QueryNeutralColor(neutral);
  fOwner->QueryShadowColor(shadow);
  fOwner->QueryDarkColor(dark);
  const RGBColor fill = fHasMasterColor ? fMasterColor : neutral;
  const RGBColor disabled = fAutoTint ? Times(fill, 0.7f) : shadow;

  KDXRect size;
  // The off image's size serves for all four states, so the layout does not shift when the button
  // is pressed.
  if (fOffImage != nullptr) fOffImage->QueryBounds(size);
  const SInt32 w = size.Width(), h = size.Height();
  const SInt32 centreX = (fBounds.left + fBounds.right) / 2, centreY = (fBounds.top + fBounds.bottom) / 2;
  const SInt32 imageTop = centreY - h / 2;
  // This centred place holds when no name is shown; each case below replaces it.
  SInt32 imageX = centreX - w / 2, textX = 0;
  if (fShowName) {
    LabelFont(fCustomFont, false);
    const SInt32 textWidth = fName.Measure();
    switch (fJustification) {
      case -2:
        // The left edge stays. With a text 50 wide and an image 16 wide the button is 78 wide:
        // image at 4, text from 22 to 72, and 6 pixels left over.
        if (fSizeToName) fBounds.right = fBounds.left + textWidth + w + 12;
        imageX = fBounds.left + 4;
        textX = imageX + w + 2;
        break;
      case -1:
        // The right edge stays and the left one moves. For the same 50 and 16 the text runs from 6
        // to 56 and the image from 58 to 74 of 78.
        if (fSizeToName) fBounds.left = fBounds.right - (textWidth + w) - 12;
        textX = fBounds.left + 6;
        imageX = fBounds.right - w - 4;
        break;
      default: {  // 1, 0 and -3: centred
        if (fSizeToName) {
          const SInt32 width = textWidth + 12 + w;
          // Growing about the old centre keeps repeated draws from drifting: centre 100 and width
          // 77 give 62 to 139, whose centre is 100 again.
          fBounds.left = centreX - width / 2;
          fBounds.right = fBounds.left + width;
        }
        textX = centreX - textWidth / 2;
        imageX = fBounds.left + 4;
        break;
      }
    }
  }

  for (KDXFastOffscreen* i : {fOffImage, fOnImage, fClickedImage, fOnClickedImage})
    if (i != nullptr) i->TargetCurrentPort();
  NeutralizeBackground(KDXRect(fBounds.top, fBounds.left - 2, fBounds.right + 1, fBounds.bottom + 2));
  const Rect button = KDXRect(fBounds.top, fBounds.left, fBounds.right - 1, fBounds.bottom - 1);
  // Disabled wins over pressed, and a button that is on looks pressed even when the mouse is up.
  const ThemeDrawState state =
      !fEnabled ? kThemeStateInactive : (fState || fClicked) ? kThemeStatePressed : kThemeStateActive;
  const ThemeButtonDrawInfo info{state, kThemeButtonOff, kThemeAdornmentNone};
  DrawThemeButton(&button, kThemePushButton, &info, nullptr, nullptr, nullptr, 0);

  RGBForeColor(&dark);
  DrawImage(CurrentImage(), imageX, imageTop);
  if (fShowName) {
    // Equal channels of 32767 come just under one half and get white text; 32768 comes just over
    // and gets black.
    const RGBColor text = !fEnabled ? disabled : Brightness(fill) <= 0.5 ? kWhite : kBlack;
    RGBForeColor(&text);
    // The pen sits on the baseline, half the font height below the middle less one pixel: centre
    // 20 and height 12 give 25. fCustomFont is set here because the layout above ran under the
    // same fShowName test.
    MoveTo(SInt16(textX), SInt16(centreY - 1 + fCustomFont->GetHeight() / 2));
    fName.Draw();
    RGBForeColor(&dark);
  }
  UnfocusParent();
}

// ---- KDXGlossyTrackedButton

KDXGlossyTrackedButton::KDXGlossyTrackedButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  fToggles = 1;
  fShowName = 1;
  fHiddenBacking = new (std::nothrow) KDXFastOffscreen(bounds, bounds, 0);
  KDXAssertText(fHiddenBacking != nullptr, "fHiddenBacking != NULL", "Allocating the button's background");
  fHiddenBacking->SetFlushThrough(false);
}

KDXGlossyTrackedButton::~KDXGlossyTrackedButton() { delete fHiddenBacking; }

void KDXGlossyTrackedButton::ShowHide(int visible) {
  // Both sides are reduced to truth values, so asking for 2 while fVisible is 1 counts as no
  // change.
  if ((visible != 0) == (fVisible != 0)) return;
  KDXTrackedButtonWidget::ShowHide(visible);
}

void KDXGlossyTrackedButton::DoShowHide() {
  FocusParent();
  if (fVisible) {
    Draw();
  } else {
    fHiddenBacking->TargetCurrentPort();
    fHiddenBacking->FlushAt(fBounds);
  }
  FlushParent();
  UnfocusParent();
}

void KDXGlossyTrackedButton::SetAutoTint(int autoTint) {
  if (autoTint == fAutoTint) return;
  fAutoTint = autoTint;
  Draw();
  FlushParent();
}

void KDXGlossyTrackedButton::SetMasterColor(const RGBColor& colour) {
  fMasterColor = colour;
  fHasMasterColor = 1;
  Draw();
  FlushParent();
}

void KDXGlossyTrackedButton::SetIndicatorOnly(int indicatorOnly) {
  if (indicatorOnly == fIndicatorOnly) return;
  fIndicatorOnly = indicatorOnly;
  FocusParent();
  Draw();
  UnfocusParent();
  FlushParent();
}

void KDXGlossyTrackedButton::DrawSpecular(LineState& line, const KDXRect& b) {
  const SInt32 T = b.top, L = b.left, R = b.right, B = b.bottom;
  struct Dot {
    SInt32 h, v;
    double alpha;
  };
  // A spark at the upper left and two soft ramps at the lower right, each
  // ramp fading from 0.5 by 0.5 / its length per pixel.
  const Dot dots[] = {
      {L + 4, T + 3, 0.5},      {L + 6, T + 3, 0.5},      {L + 4, T + 4, 0.5},      {L + 6, T + 2, 0.5},
      {L + 5, T + 3, 1.0},      {L + 7, T + 3, 0.25},     {L + 4, T + 5, 0.25},     {L + 5, T + 4, 0.25},
      {L + 5, T + 2, 0.25},     {L + 7, T + 2, 0.25},     {L + 8, T + 2, 0.125},    {R - 6, B - 6, 0.5},
      {R - 7, B - 6, 0.375},    {R - 8, B - 6, 0.25},     {R - 9, B - 6, 0.125},    {R - 6, B - 7, 0.5},
      {R - 6, B - 8, 1.0 / 3},  {R - 6, B - 9, 1.0 / 6},  {R - 5, B - 8, 0.5},      {R - 5, B - 9, 1.0 / 3},
      {R - 5, B - 10, 1.0 / 6}, {R - 6, B - 7, 0.25},     {R - 7, B - 7, 0.25},     {R - 5, B - 7, 0.25},
  };
  // The dots keep fixed distances from two corners, so the highlight does not grow with the
  // button. For L = 10 and T = 20 the brightest one is at (15, 23).
  for (const Dot& d : dots) KDXInverseBlendAlpha(line, d.alpha, kWhite, d.h, d.v);
}

void KDXGlossyTrackedButton::Draw() {
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return;
  FocusParent();
  // A press shows the opposite of the current state: a button that is on goes dark while held, and
  // one that is off lights up.
  const bool lit = (fState != 0) != (fClicked != 0);
  // This has to precede all painting, or the copy would hold the button itself and hiding it would
  // put the button back.
  if (fCaptureBackground) {
    GrafPtr port = nullptr;
    GetPort(&port);
    fHiddenBacking->CopyFrom(fBounds, fBounds, port);
    fCaptureBackground = 0;
  }
  RGBColor neutral, dark;
  fOwner->QueryNeutralColor(neutral);
  fOwner->QueryDarkColor(dark);

  SInt32 textX = 0, textWidth = 0;
  if (fShowName) {
    LabelFont(fCustomFont, true);
    textWidth = fName.Measure();
    KDXRect size;
    if (fOffImage != nullptr) fOffImage->QueryBounds(size);
    switch (fJustification) {
      case -2:
        textX = fBounds.left + size.Width() + 6;
        break;
      case -1:
        textX = fBounds.left + 6;
        break;
      default:
        textX = (fBounds.left + fBounds.right) / 2 - textWidth / 2;
        break;
    }
  }
  for (KDXFastOffscreen* i : {fOffImage, fOnImage, fClickedImage, fOnClickedImage})
    if (i != nullptr) i->TargetCurrentPort();

  const SInt32 T = fBounds.top, L = fBounds.left, R = fBounds.right, B = fBounds.bottom;
  // The first three have one size and step down the diagonal by a pixel; r3 is the face inside
  // them. On a button 40 wide they span 0 to 37, 1 to 38, 2 to 39 and 3 to 36.
  const KDXRect r0(T, L, R - 3, B - 3), r1(T + 1, L + 1, R - 2, B - 2), r2(T + 2, L + 2, R - 1, B - 1),
      r3(T + 3, L + 3, R - 4, B - 4);
  const RGBColor lamp = fHasMasterColor ? fMasterColor : kRed;
  RGBForeColor(lit ? &lamp : &dark);
  KDXPaintRect(r3);
  PenSize(2, 2);
  auto frame = [](const KDXRect& r, const RGBColor& c) {
    RGBForeColor(&c);
    KDXFrameRoundRect(r, 10, 10);
  };
  // With a pen two pixels wide the rings overlap. The dark r1 goes last and covers the overlap,
  // which leaves r0 showing at the upper left and r2 at the lower right.
  frame(r0, Times(neutral, 0.7f));
  frame(r2, Times(neutral, 1.2f));
  frame(r1, Times(neutral, 0.3f));
  if (lit) {
    // The lower right of the outer ring and the upper left of the inner
    // one take the lamp's shades.
    {
      SaveClip clip(Rect(KDXRect(T + 3, L + 3, R - 1, B - 1)), 1);
      frame(r0, Times(lamp, 0.7f));
    }
    {
      SaveClip clip(Rect(KDXRect(T, L, R - 4, B - 4)), 1);
      frame(r2, Times(lamp, 1.2f));
    }
    // Drawn again after r0 and r2, whose lamp shades have just run over the middle ring.
    frame(r1, Times(lamp, 0.3f));
  }
  // The pen size belongs to the port and would otherwise carry over into whatever is drawn next.
  PenNormal();
  LineState line(nullptr, 0, 0);
  DrawSpecular(line, fBounds);

  if (fShowName) {
    RGBColor text;
    // An indicator keeps full contrast while disabled. Otherwise the disabled text is a darker
    // shade of what lies behind it when lit, such as 45874 red on a 65535 red lamp.
    if (fEnabled || fIndicatorOnly)
      text = lit ? kBlack : kWhite;
    else
      text = lit ? Times(lamp, 0.7f) : Times(neutral, 0.7f);
    RGBForeColor(&text);
    const SInt32 baseline = (T + B) / 2 - 1 + fCustomFont->GetHeight() / 2;
    fName.Draw(KDXRect(baseline - fCustomFont->GetHeight(), textX - 1, textX - 1 + textWidth,
                       baseline + fCustomFont->GetDepth()));
  }
  RGBForeColor(&kBlack);
  UnfocusParent();
}
