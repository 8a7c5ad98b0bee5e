/*
 * Draws and hit-tests a plain scroll bar and draws a group box, and maps a few theme font and
 * brush codes onto the current text state and port. The scroll bar functions start from a
 * BarLayout built afresh from the caller's rectangle or track record, so drawing, hit testing and
 * the thumb region agree on the same pixels and no bar is remembered between calls. Piece then
 * turns positions along the bar back into rectangles. The state that lasts is the system font's
 * family and size, which UseThemeFont reads when asked for that font.
 */
#include "platform/carbon/Appearance.h"

#include <algorithm>
#include <cmath>

#include "platform/carbon/QDRegions.h"
#include "platform/carbon/TextState.h"

namespace {
constexpr SInt16 kSystemFontSize = 13;
constexpr SInt16 kCommandKeyFontSize = 14;
const RGBColor kDialogBackground{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kPrimaryHighlight{0x3B3B, 0x6F6F, 0xD6D6};  // the menus' chosen-item blue

SInt16 sSysFontFamily = systemFont;
SInt16 sSysFontSize = kSystemFontSize;
}  // namespace

SInt16 LMGetSysFontFam() { return sSysFontFamily; }
void LMSetSysFontFam(SInt16 family) { sSysFontFamily = family; }
SInt16 LMGetSysFontSize() { return sSysFontSize; }
void LMSetSysFontSize(SInt16 size) { sSysFontSize = size > 0 ? size : kSystemFontSize; }

// The header only forward-declares this type, so callers hold a pointer and cannot reach the
// fields. A record is made with new in GetThemeDrawingState and must be released once, by
// DisposeThemeDrawingState or by SetThemeDrawingState with disposeNow.
struct OpaqueThemeDrawingState {
  PenState pen;
  RGBColor fore, back;
};

// An unknown font returns before any text call, so the text state stays as it was. The command-key
// font has its own fixed size and does not follow LMSetSysFontSize.
OSStatus UseThemeFont(ThemeFontID font, ScriptCode) {
  switch (font) {
    case kThemeSystemFont:
      TextFont(sSysFontFamily);
      TextSize(sSysFontSize);
      TextFace(normal);
      return noErr;
    case kThemeMenuItemCmdKeyFont:
      TextFont(kVXOCommandKeyFontFamily);
      TextSize(kCommandKeyFontSize);
      TextFace(normal);
      return noErr;
    default:
      return paramErr;
  }
}

OSStatus SetThemeBackground(ThemeBrush brush, SInt16, Boolean) {
  switch (brush) {
    case kThemeBrushDialogBackgroundActive:
      RGBBackColor(&kDialogBackground);
      return noErr;
    case kThemeBrushPrimaryHighlightColor:
      RGBBackColor(&kPrimaryHighlight);
      return noErr;
    default:
      return paramErr;
  }
}

OSStatus GetThemeDrawingState(ThemeDrawingState* state) {
  if (state == nullptr) return paramErr;
  auto* saved = new OpaqueThemeDrawingState;
  GetPenState(&saved->pen);
  GetForeColor(&saved->fore);
  GetBackColor(&saved->back);
  *state = saved;
  return noErr;
}

OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean disposeNow) {
  if (state == nullptr) return paramErr;
  SetPenState(&state->pen);
  RGBForeColor(&state->fore);
  RGBBackColor(&state->back);
  if (disposeNow) delete state;
  return noErr;
}

// Deleting null does nothing, so a null state gives noErr here, where SetThemeDrawingState answers
// paramErr.
OSStatus DisposeThemeDrawingState(ThemeDrawingState state) {
  delete state;
  return noErr;
}

// ---- the theme scroll bar

namespace {

// The scroll bar control's plain look (Controls.cpp).
const RGBColor kInk{0, 0, 0}, kDimInk{0x8888, 0x8888, 0x8888}, kWhite{0xFFFF, 0xFFFF, 0xFFFF},
    kLight{0xDDDD, 0xDDDD, 0xDDDD}, kDark{0x4444, 0x4444, 0x4444};

// A bar's layout along its axis: the arrows, the track, the thumb. "Along"
// coordinates are h for a horizontal bar and v for a vertical one.
struct BarLayout {
  bool horizontal = false;
  Rect bounds{0, 0, 0, 0};
  SInt32 start = 0, end = 0;            // the bar along its axis
  SInt32 trackStart = 0, trackEnd = 0;  // between the arrows
  bool hasThumb = false;
  SInt32 thumbStart = 0, thumbEnd = 0;
};

BarLayout Layout(const Rect& bounds, bool horizontal) {
  BarLayout l;
  l.horizontal = horizontal;
  l.bounds = bounds;
  l.start = horizontal ? bounds.left : bounds.top;
  // An inverted rectangle counts as a bar of length 0, so the arrow length below cannot go
  // negative.
  l.end = std::max<SInt32>(l.start, horizontal ? bounds.right : bounds.bottom);
  // Each arrow takes its length, or half of a bar too short for both.
  const SInt32 arrow = std::min<SInt32>(kThemeScrollBarArrowLength, (l.end - l.start) / 2);
  // A bar from 0 to 100 gets arrows of 16 and a track from 16 to 84. One from 0 to 20 gets arrows
  // of 10 and an empty track at 10.
  l.trackStart = l.start + arrow;
  l.trackEnd = l.end - arrow;
  return l;
}

// Adds the thumb to the plain layout. For a bar from 0 to 332 the track is 16 to 316, 300 long;
// with min 0, max 100, view size 50 and value 50 the thumb is 300 * 50 / 150 = 100 long and starts
// at 16 + 200 * 50 / 100 = 116.
BarLayout Layout(const ThemeTrackDrawInfo& info) {
  BarLayout l = Layout(info.bounds, (info.attributes & kThemeTrackHorizontal) != 0);
  const SInt32 length = l.trackEnd - l.trackStart;
  // Leaving here when max <= min also keeps range above zero for the divisions below.
  if ((info.attributes & kThemeTrackShowThumb) == 0 || info.max <= info.min || length <= 0) return l;
  // In doubles: max - min and the view size may each come near 2^31.
  const double range = double(info.max) - double(info.min);
  const double view = std::max(0.0, double(info.trackInfo.scrollbar.viewsize));
  // A view of the whole range and more fills the track: the quotient of
  // the largest view falls short of 1 by less than the rounding allowed.
  double thumb = std::trunc(length * view / (range + view) + 1e-6);
  // On a track shorter than the minimum thumb the lower bound drops to the track length, because
  // clamp needs its low bound at or below its high one. A 10 pixel track is then filled by its
  // thumb.
  thumb = std::clamp(thumb, double(std::min<SInt32>(kThemeScrollBarMinimumThumb, length)), double(length));
  // A value outside min to max is drawn at the nearer end. At max the thumb ends exactly at
  // trackEnd.
  const double value = std::clamp(double(info.value), double(info.min), double(info.max));
  l.hasThumb = true;
  l.thumbStart = l.trackStart + SInt32(std::trunc((length - thumb) * (value - info.min) / range));
  l.thumbEnd = l.thumbStart + SInt32(thumb);
  return l;
}

// Spans the full width of the bar between two positions along it. Rect's fields run top, left,
// bottom, right, so the positions go second and fourth for a horizontal bar, first and third for a
// vertical one.
Rect Piece(const BarLayout& l, SInt32 from, SInt32 to) {
  const SInt16 a = SInt16(from), b = SInt16(to);
  return l.horizontal ? Rect{l.bounds.top, a, l.bounds.bottom, b} : Rect{a, l.bounds.left, b, l.bounds.right};
}

SInt32 Along(const BarLayout& l, Point p) { return l.horizontal ? p.h : p.v; }

// The right and bottom edges are excluded, so two bars sharing an edge never both claim a point.
bool Across(const BarLayout& l, Point p) {
  return l.horizontal ? (p.v >= l.bounds.top && p.v < l.bounds.bottom) : (p.h >= l.bounds.left && p.h < l.bounds.right);
}

// The port's pen and colours around theme drawing.
struct KeepDrawingState {
  KeepDrawingState() { GetThemeDrawingState(&state); }
  ~KeepDrawingState() { SetThemeDrawingState(state, true); }
  ThemeDrawingState state = nullptr;
};

// One arrow: a framed square with a triangle pointing away from the track.
void DrawArrow(const Rect& r, bool horizontal, bool first, bool pressed, bool enabled) {
  const RGBColor& ink = enabled ? kInk : kDimInk;
  RGBForeColor(pressed ? &kDark : &kWhite);
  PaintRect(&r);
  RGBForeColor(&ink);
  FrameRect(&r);
  // The fill is dark now, so the triangle turns white while the frame keeps the ink colour.
  if (pressed) RGBForeColor(&kWhite);
  const SInt16 ch = SInt16((r.left + r.right) / 2), cv = SInt16((r.top + r.bottom) / 2);
  // Four rows (or columns) from the tip, one pixel wider at each end per step.
  for (SInt16 i = 0; i < 4; ++i) {
    // For the first arrow, at runs from -2 to 1 while reach grows from 0 to 3, giving lines of 1,
    // 3, 5 and 7 pixels with the tip at the outer end. The second arrow mirrors this from 2 to -1.
    const SInt16 reach = i, at = SInt16(first ? -2 + i : 2 - i);
    if (horizontal) {
      MoveTo(SInt16(ch + at), SInt16(cv - reach));
      LineTo(SInt16(ch + at), SInt16(cv + reach));
    } else {
      MoveTo(SInt16(ch - reach), SInt16(cv + at));
      LineTo(SInt16(ch + reach), SInt16(cv + at));
    }
  }
}

}  // namespace

OSStatus DrawThemeTrack(const ThemeTrackDrawInfo* info, RgnHandle, ThemeEraseUPP, UInt32) {
  if (info == nullptr || info->kind != kThemeMediumScrollBar) return paramErr;
  const BarLayout l = Layout(*info);
  // A bar with no room for a track is not an error, and the port is left untouched.
  if (l.trackEnd <= l.trackStart) return noErr;
  KeepDrawingState keep;
  PenNormal();
  const bool enabled = info->enableState == kThemeTrackActive;
  const RGBColor& ink = enabled ? kInk : kDimInk;
  Rect track = Piece(l, l.trackStart, l.trackEnd);
  RGBForeColor(&kWhite);
  PaintRect(&track);
  // The strip down the middle, four pixels wide.
  Rect strip = track;
  // Only the cross direction is narrowed, so the strip runs the whole track. For a track from 0 to
  // 16 across, it covers 6 to 10.
  if (l.horizontal) {
    strip.top = SInt16((track.top + track.bottom) / 2 - 2);
    strip.bottom = SInt16(strip.top + 4);
  } else {
    strip.left = SInt16((track.left + track.right) / 2 - 2);
    strip.right = SInt16(strip.left + 4);
  }
  RGBForeColor(&kLight);
  PaintRect(&strip);
  RGBForeColor(&ink);
  FrameRect(&strip);
  if (l.hasThumb) {
    Rect thumb = Piece(l, l.thumbStart, l.thumbEnd);
    // The thumb is drawn one pixel in from each side, while HitTestThemeTrack and
    // GetThemeTrackThumbRgn use the bar's full width.
    if (l.horizontal) {
      thumb.top = SInt16(thumb.top + 1);
      thumb.bottom = SInt16(thumb.bottom - 1);
    } else {
      thumb.left = SInt16(thumb.left + 1);
      thumb.right = SInt16(thumb.right - 1);
    }
    RGBForeColor(&kWhite);
    PaintRect(&thumb);
    RGBForeColor(&ink);
    FrameRect(&thumb);
  }
  return noErr;
}

Boolean HitTestThemeTrack(const ThemeTrackDrawInfo* info, Point p, ControlPartCode* part) {
  if (part != nullptr) *part = 0;
  if (info == nullptr || info->kind != kThemeMediumScrollBar) return false;
  const BarLayout l = Layout(*info);
  const SInt32 at = Along(l, p);
  if (!Across(l, p) || at < l.trackStart || at >= l.trackEnd) return false;
  ControlPartCode hit = 0;
  // With a thumb from 116 to 216, position 115 is page up, 116 is the indicator and 216 is page
  // down. Without a thumb the result is true with part 0.
  if (l.hasThumb)
    hit = at < l.thumbStart ? kAppearancePartPageUpArea
          : at < l.thumbEnd ? kAppearancePartIndicator
                            : kAppearancePartPageDownArea;
  if (part != nullptr) *part = hit;
  return true;
}

OSStatus DrawThemeScrollBarArrows(const Rect* bounds, ThemeTrackEnableState enable, ThemeTrackPressState press,
                                  Boolean horizontal, Rect* trackBounds) {
  if (bounds == nullptr) return paramErr;
  const BarLayout l = Layout(*bounds, horizontal);
  if (trackBounds != nullptr) *trackBounds = Piece(l, l.trackStart, l.trackEnd);
  // Only a bar shorter than two pixels has arrows of length 0. trackBounds has been filled in by
  // then.
  if (l.trackStart <= l.start) return noErr;
  KeepDrawingState keep;
  PenNormal();
  const bool enabled = enable == kThemeTrackActive;
  const bool first = (press & (kThemeLeftOutsideArrowPressed | kThemeLeftInsideArrowPressed)) != 0;
  const bool second = (press & (kThemeRightOutsideArrowPressed | kThemeRightInsideArrowPressed)) != 0;
  DrawArrow(Piece(l, l.start, l.trackStart), horizontal, true, first, enabled);
  DrawArrow(Piece(l, l.trackEnd, l.end), horizontal, false, second, enabled);
  return noErr;
}

Boolean HitTestThemeScrollBarArrows(const Rect* bounds, ThemeTrackEnableState enable, ThemeTrackPressState,
                                    Boolean horizontal, Point p, Rect* trackBounds, ControlPartCode* part) {
  if (part != nullptr) *part = 0;
  if (bounds == nullptr) return false;
  const BarLayout l = Layout(*bounds, horizontal);
  if (trackBounds != nullptr) *trackBounds = Piece(l, l.trackStart, l.trackEnd);
  // An inactive bar reports no arrow, though the caller still gets trackBounds.
  if (enable != kThemeTrackActive || !Across(l, p)) return false;
  const SInt32 at = Along(l, p);
  ControlPartCode hit = 0;
  if (at >= l.start && at < l.trackStart)
    hit = kAppearancePartUpButton;
  else if (at >= l.trackEnd && at < l.end)
    hit = kAppearancePartDownButton;
  if (part != nullptr) *part = hit;
  return hit != 0;
}

OSStatus GetThemeTrackDragRect(const ThemeTrackDrawInfo* info, Rect* dragRect) {
  if (info == nullptr || dragRect == nullptr) return paramErr;
  const BarLayout l = Layout(*info);
  *dragRect = Piece(l, l.trackStart, l.trackEnd);
  return noErr;
}

OSStatus GetThemeTrackThumbRgn(const ThemeTrackDrawInfo* info, RgnHandle thumbRegion) {
  if (info == nullptr || thumbRegion == nullptr) return paramErr;
  const BarLayout l = Layout(*info);
  if (!l.hasThumb) {
    SetEmptyRgn(thumbRegion);
    return noErr;
  }
  const Rect thumb = Piece(l, l.thumbStart, l.thumbEnd);
  RectRgn(thumbRegion, &thumb);
  return noErr;
}

// ---- the theme group box

OSStatus DrawThemePrimaryGroup(const Rect* bounds, ThemeDrawState state) {
  if (bounds == nullptr) return paramErr;
  const Rect r = *bounds;
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return noErr;
  // The background colour is not changed here, so only the pen and the foreground are saved.
  PenState pen;
  RGBColor fore;
  GetPenState(&pen);
  GetForeColor(&fore);
  PenNormal();
  // Any state other than active, pressed included, gets the light frame.
  RGBForeColor(state == kThemeStateActive ? &kDimInk : &kLight);
  FrameRect(&r);
  RGBForeColor(&kWhite);
  // For bounds 100 wide and 50 high at the origin, the white line goes from (1, 48) up to (1, 1)
  // and across to (98, 1), just inside the frame.
  MoveTo(SInt16(r.left + 1), SInt16(r.bottom - 2));
  LineTo(SInt16(r.left + 1), SInt16(r.top + 1));
  LineTo(SInt16(r.right - 2), SInt16(r.top + 1));
  SetPenState(&pen);
  RGBForeColor(&fore);
  return noErr;
}
