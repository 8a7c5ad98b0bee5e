/*
 * Turns changes of a widget's state into drawing on its host. Setters such as SetSelected and
 * SetEnable store a changed value and call Refresh, which has the host draw the widget and then
 * flushes its rectangle; showing and moving draw directly between FocusBacking and UnfocusBacking.
 * The host pointer may be null, so calls through it are guarded and state is still kept without
 * one. Edge bindings are captured as numbers against the host's bounds at the time of the call,
 * and user gestures pass on to the host as touches and releases.
 */
#include "widgets/KDXWidget.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXTimeout.h"
#include "framework/LineState.h"
#include "widgets/KDXWidgetHost.h"

namespace {

// A touch timeout ends the touch through the widget's own Release; the
// framework below cannot name the widget class, so it is told here.
const bool sReleaseProcInstalled = [] {
  // Runs during static initialisation. The call without arguments picks the virtual gesture
  // Release, not the overload that takes parameter data.
  KDXSetWidgetReleaseProc([](KDXWidget* widget) { widget->Release(); });
  return true;
}();

// Each component times f, limited to 65535.
RGBColor Shade(const RGBColor& c, double f) {
  // The limit comes before the conversion, since a larger value would not fit 16 bits: 0xD000 x
  // 1.5 is 79872 and becomes 65535, while 0xD000 x 0.5 gives 0x6800.
  auto one = [f](UInt16 v) { return UInt16(std::min(65535.0, v * f)); };
  return RGBColor{one(c.red), one(c.green), one(c.blue)};
}

}  // namespace

KDXWidget::KDXWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : fBounds(bounds), fName(name), fOwner(host) {
  (void)sReleaseProcInstalled;
  // The fields are already initialised here, but the subclass part is not yet constructed, so a
  // virtual call made on the widget from AddWidget would reach the KDXWidget version.
  if (fOwner != nullptr) fOwner->AddWidget(this);
}

KDXWidget::~KDXWidget() { delete fCustomFont; }

void KDXWidget::DoShowHide() {
  // Draw opens its own focus pair inside this one; the outer pair is what covers the erase and the
  // flush.
  if (fOwner != nullptr) fOwner->FocusBacking();
  if (fVisible)
    Draw();
  else
    NeutralizeBackground(fBounds);
  FlushParent();
  if (fOwner != nullptr) fOwner->UnfocusBacking();
}

void KDXWidget::SetSelected(bool selected) {
  const SInt32 value = selected ? 1 : 0;
  if (value == fSelected) return;
  fSelected = value;
  Refresh();
}

float KDXWidget::BindingValue(long kind, SInt32 edge, SInt32 nearEdge, SInt32 farEdge, float old) {
  switch (kind) {
    case kKDXBindNear:
      return float(edge - nearEdge);
    case kKDXBindFar:
      return float(edge - farEdge);
    case kKDXBindProportional:
      // A host without height or width has no fraction to keep.
      if (farEdge == nearEdge) return old;
      return float(edge - nearEdge) / float(farEdge - nearEdge);
    default:
      return old;
  }
}

// Without a host only the kinds are stored and the values stay as they were; SetWidgetHost does
// not compute them later, so the bindings have to be set again once there is a host.
void KDXWidget::SetBindings(KDXRect kinds) {
  fBindings = kinds;
  if (fOwner == nullptr) return;
  KDXRect h;
  fOwner->QueryBounds(h);
  fBindingValues.top = BindingValue(kinds.top, fBounds.top, h.top, h.bottom, fBindingValues.top);
  fBindingValues.left = BindingValue(kinds.left, fBounds.left, h.left, h.right, fBindingValues.left);
  fBindingValues.right = BindingValue(kinds.right, fBounds.right, h.left, h.right, fBindingValues.right);
  fBindingValues.bottom = BindingValue(kinds.bottom, fBounds.bottom, h.top, h.bottom, fBindingValues.bottom);
}

void KDXWidget::SetLeftBinding(long kind) {
  fBindings.left = SInt32(kind);
  if (fOwner == nullptr) return;
  KDXRect h;
  fOwner->QueryBounds(h);
  fBindingValues.left = BindingValue(kind, fBounds.left, h.left, h.right, fBindingValues.left);
}

void KDXWidget::SetRightBinding(long kind) {
  fBindings.right = SInt32(kind);
  if (fOwner == nullptr) return;
  KDXRect h;
  fOwner->QueryBounds(h);
  fBindingValues.right = BindingValue(kind, fBounds.right, h.left, h.right, fBindingValues.right);
}

void KDXWidget::SetTopBinding(long kind) {
  fBindings.top = SInt32(kind);
  if (fOwner == nullptr) return;
  KDXRect h;
  fOwner->QueryBounds(h);
  fBindingValues.top = BindingValue(kind, fBounds.top, h.top, h.bottom, fBindingValues.top);
}

void KDXWidget::SetBottomBinding(long kind) {
  fBindings.bottom = SInt32(kind);
  if (fOwner == nullptr) return;
  KDXRect h;
  fOwner->QueryBounds(h);
  fBindingValues.bottom = BindingValue(kind, fBounds.bottom, h.top, h.bottom, fBindingValues.bottom);
}

void KDXWidget::SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) {
  fGenericParameterHelper = helper;
  fGenericParameterData = data;
}

void KDXWidget::SetNthGenericParameterData(long n, void* data) {
  if (n == 0) fGenericParameterData = data;
}

void KDXWidget::ShowHide(int visible) {
  if (fVisible == visible) return;
  // Stored before DoShowHide, which chooses between drawing and erasing by this field.
  fVisible = visible;
  if (!visible && fOwner != nullptr) fOwner->SetKeyboardFocus(nullptr);
  DoShowHide();
}

void KDXWidget::Touch() {
  // Counted even without a host. The host is told of every nested touch, not just the outermost,
  // so each Touch needs its own Release.
  ++fTouchCount;
  if (fOwner == nullptr) return;
  fOwner->WidgetTouched(fWidgetNumber);
  if (fGenericParameterData != nullptr) fOwner->GenericParameterTouch(fGenericParameterData);
}

void KDXWidget::Release() {
  --fTouchCount;
  if (fOwner == nullptr) return;
  fOwner->WidgetUntouched(fWidgetNumber);
  if (fGenericParameterData != nullptr) fOwner->GenericParameterRelease(fGenericParameterData);
}

// The bounds change even when nothing can be drawn now; the new place then shows at the next draw.
// The old rectangle is erased before Draw so that overlapping old and new areas end with the new
// picture on top.
KDXRect KDXWidget::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect old = fBounds;
  ResetWidgetCache();
  fBounds = bounds;
  if (fDrawingEnabled && fVisible && fOwner != nullptr && !fOwner->IsFrozen()) {
    fOwner->FocusBacking();
    // Gathers the erase and the redraw until FlushGraphicUpdates, which must come before the focus
    // is given back.
    fOwner->AccumulateGraphicUpdates();
    NeutralizeBackground(old);
    Draw();
    fOwner->FlushGraphicUpdates();
    fOwner->UnfocusBacking();
  }
  return old;
}

// Offsets by the difference, so a left edge at 10 moved to 50 shifts by 40 and the size stays.
// Going through the virtual SetWidgetBounds lets a subclass update its own geometry.
KDXPoint KDXWidget::MoveWidgetTo(const KDXPoint& topLeft) {
  KDXRect r = fBounds;
  r.Offset(topLeft.h - r.left, topLeft.v - r.top);
  const KDXRect old = SetWidgetBounds(r);
  return KDXPoint(old.left, old.top);
}

KDXPoint KDXWidget::MoveWidgetBy(const KDXPoint& by) {
  KDXRect r = fBounds;
  r.Offset(by.h, by.v);
  const KDXRect old = SetWidgetBounds(r);
  return KDXPoint(old.left, old.top);
}

int KDXWidget::SetEnable(int enabled) {
  const int previous = fEnabled;
  if (enabled != fEnabled) {
    fEnabled = enabled;
    Refresh();
  }
  return previous;
}

void KDXWidget::SetName(const KDXString& name) {
  fName = name;
  Refresh();
  FlushParent();
}

void KDXWidget::Draw() {
  // Leaves before FocusBacking, so the focus calls stay paired.
  if (!fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  fOwner->FocusBacking();
  RGBColor text;
  fOwner->QueryDarkColor(text);
  // Also creates fCustomFont on first use, which the height and depth queries below depend on.
  SetCustomFontCurrent();

  // A copy is trimmed, so fName keeps its full text. With fSizeToName the bounds follow the text
  // instead and nothing is cut.
  KDXString label(fName);
  if (!fSizeToName) label.TrimTo(SInt16(fBounds.right - fBounds.left), true);
  const SInt32 w = label.Measure();
  SInt32 x;
  switch (fJustification) {
    case -1:
      x = fBounds.right - w;
      if (fSizeToName) fBounds.left = x;
      break;
    case 1:
    case -3: {
      // Bounds 10 to 110 with a text 41 wide give c = 60 and x = 40; sized to the name they become
      // 40 to 81, whose centre is again 60, so repeated draws do not drift.
      const SInt32 c = (fBounds.left + fBounds.right) / 2;
      x = c - w / 2;
      if (fSizeToName) {
        fBounds.left = x;
        fBounds.right = fBounds.left + w;
      }
      break;
    }
    default:
      x = fBounds.left;
      if (fSizeToName) fBounds.right = fBounds.left + w;
      break;
  }

  // Comes after the bounds are settled and before the text, which it would otherwise cover. The
  // text colour is set afterwards, so a colour left by this call cannot reach the label.
  NeutralizeBackground(fBounds);
  RGBForeColor(&text);
  const SInt32 m = (fBounds.top + fBounds.bottom) / 2 - 1;
  const SInt32 a = fCustomFont->GetHeight();
  // The box is a whole ascent high (with an odd ascent, m + a / 2 would cut
  // the glyphs' bottom row), and below the baseline it takes the descent as
  // far as the widget reaches, so "g", "p" and "y" keep their tails.
  const SInt32 top = m - a / 2;
  // For bounds 10 to 30, a = 12 and a depth of 3, the box runs from 13 to 28. For bounds 10 to 18
  // it runs from 7 to 19: the outer max keeps the whole ascent though the widget ends sooner.
  const SInt32 bottom = std::max(top + a, std::min(top + a + fCustomFont->GetDepth(), SInt32(fBounds.bottom)));
  label.Draw(KDXRect(top, x, fBounds.right, bottom));
  fOwner->UnfocusBacking();
}

void KDXWidget::Refresh() {
  if (fOwner == nullptr) return;
  fOwner->DrawWidgetInContext(this);
  FlushParent();
}

bool KDXWidget::WouldHit(const KDXPoint& p) {
  // The edges themselves miss: with left 10 and right 20, only 11 to 19 hit.
  return fVisible && fEnabled && fBounds.left < p.h && p.h < fBounds.right && fBounds.top < p.v &&
         p.v < fBounds.bottom;
}

bool KDXWidget::HitTest(TWind*, const KDXPoint& p) { return WouldHit(p); }

void KDXWidget::FlushParent() { FlushParentBounds(fBounds); }

void KDXWidget::FlushParentBounds(const KDXRect& r) {
  // KDXRect takes top, left, right, bottom, not QuickDraw's order of top, left, bottom, right.
  if (fOwner != nullptr) fOwner->BoundedFlush(KDXRect(r.top, r.left, r.right + 1, r.bottom + 1));
}

void KDXWidget::NeutralizeBackground(const KDXRect& r) {
  if (fOwner != nullptr) {
    fOwner->NeutralizeBackground(r);
    return;
  }
  KDXEraseRect(KDXRect(r.top - 2, r.left - 2, r.right + 2, r.bottom + 2));
}

void KDXWidget::UpdateParent() {
  if (fOwner != nullptr) fOwner->FocusBacking();
  Refresh();
  if (fOwner != nullptr) fOwner->UnfocusBacking();
  FlushParent();
}

// Only sets the flag and draws nothing; the previous value lets a caller restore it.
int KDXWidget::SetDrawingEnable(int enabled) {
  const int previous = fDrawingEnabled;
  fDrawingEnabled = enabled;
  return previous;
}

KDXWidgetJustification KDXWidget::SetJustification(KDXWidgetJustification justification) {
  const KDXWidgetJustification previous = fJustification;
  if (justification != fJustification) {
    fJustification = justification;
    Refresh();
    FlushParent();
  }
  return previous;
}

void KDXWidget::SetCustomFontCurrent() {
  // The font current at the first call stays the label's font from then on, until SetCustomFont
  // replaces it.
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  fCustomFont->SetCurrent();
}

void KDXWidget::SetCustomFont(const KDXFont& font) {
  delete fCustomFont;
  fCustomFont = new (std::nothrow) KDXFont(font);
  KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Allocating custo font for widget");
}

void KDXWidget::FocusParent() {
  if (fOwner != nullptr) fOwner->FocusBacking();
}

void KDXWidget::UnfocusParent() {
  if (fOwner != nullptr) fOwner->UnfocusBacking();
}

void KDXWidget::FocusKeyboard() {
  if (fOwner != nullptr) fOwner->SetKeyboardFocus(this);
}

void KDXWidget::UnfocusKeyboard() {
  if (fOwner != nullptr) fOwner->SetKeyboardFocus(nullptr);
}

// Reports the parameter only: neither fTouchCount nor the host's widget hook is involved.
void KDXWidget::Touch(void* data) {
  if (data != nullptr && fOwner != nullptr) fOwner->GenericParameterTouch(data);
}

void KDXWidget::Release(void* data) {
  if (data != nullptr && fOwner != nullptr) fOwner->GenericParameterRelease(data);
}

void KDXWidget::DrawShadowedBox(const KDXRect& r) {
  RGBColor n{0xD000, 0xD000, 0xD000};
  if (fOwner != nullptr) fOwner->QueryNeutralColor(n);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  if (fUseInsetBoundary) {
    // Leaves the one-pixel edge unpainted, so the blends below mix with the background already
    // there and not with black.
    KDXPaintRect(KDXRect(r.top + 1, r.left + 1, r.right - 1, r.bottom - 1));
    LineState line(nullptr, 0, 0);
    const RGBColor dark = Shade(n, 0.5), light = Shade(n, 1.5);
    for (SInt32 y = r.top; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, dark, SInt16(r.left), SInt16(y));
    for (SInt32 x = r.left; x < r.right; ++x) KDXBlendAlpha(line, 0.6, dark, SInt16(x), SInt16(r.top));
    // The light edges come after the dark ones, so the top right and bottom left corners, which
    // both cover, end with the light blend on top.
    for (SInt32 y = r.top; y < r.bottom; ++y) KDXBlendAlpha(line, 0.6, light, SInt16(r.right - 1), SInt16(y));
    for (SInt32 x = r.left; x < r.right; ++x) KDXBlendAlpha(line, 0.6, light, SInt16(x), SInt16(r.bottom - 1));
    return;
  }
  KDXPaintRect(r);
  auto pen = [&n](double f) {
    const RGBColor c = Shade(n, f);
    RGBForeColor(&c);
  };
  // The strokes run clockwise from the bottom left, each starting on the pixel where the last one
  // ended and recolouring it, so their order fixes the corner shades. The lower edge lies on row
  // r.bottom, just below the painted box, and the shadow reaches row r.bottom + 1 and column
  // r.right, so the drawing extends beyond r.
  pen(0.95);
  MoveTo(SInt16(r.left), SInt16(r.bottom));
  Line(0, -1);
  pen(1.05);
  LineTo(SInt16(r.left), SInt16(r.top));
  pen(1.4);
  Line(1, 0);
  pen(1.05);
  LineTo(SInt16(r.right - 1), SInt16(r.top));
  pen(0.95);
  Line(0, 1);
  pen(0.85);
  LineTo(SInt16(r.right - 1), SInt16(r.bottom));
  pen(0.75);
  Line(-1, 0);
  pen(0.85);
  LineTo(SInt16(r.left + 1), SInt16(r.bottom));
  // The drop shadow: black at alpha 0.6 below and to the right.
  LineState line(nullptr, 0, 0);
  for (SInt32 x = r.left + 2; x <= r.right; ++x) KDXBlendAlpha(line, 0.6, black, SInt16(x), SInt16(r.bottom + 1));
  for (SInt32 y = r.top + 2; y <= r.bottom + 1; ++y) KDXBlendAlpha(line, 0.6, black, SInt16(r.right), SInt16(y));
}

int ValidateChar(unsigned char c, void*) {
  if (c >= '0' && c <= '9') return 1;
  // strchr also finds the terminating zero of the list, so a zero character has to be refused
  // separately.
  return std::strchr(".+-kmKMlLrR", c) != nullptr && c != '\0' ? 1 : 0;
}

int ValidateString(char*, void*) { return 1; }
