// The Control Manager's drawing: each kind in the plain look.
#include "platform/carbon/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/carbon/ControlsInternal.h"
#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Nib.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/Resources.h"
#include "platform/carbon/TextState.h"
#include "platform/core/Memory.h"

namespace vxo::carbon::detail {

struct PortScope {
  explicit PortScope(WindowRef w) {
    GetPort(&saved);
    SetPortWindowPort(w);
    GetPenState(&pen);
    GetForeColor(&fore);
    GetBackColor(&back);
    text = vxo::carbon::CurrentTextState();
    clip = NewRgn();
    GetClip(clip);
  }
  ~PortScope() {
    SetClip(clip);
    DisposeRgn(clip);
    vxo::carbon::CurrentTextState() = text;
    RGBBackColor(&back);
    RGBForeColor(&fore);
    SetPenState(&pen);
    SetPort(saved);
  }
  GrafPtr saved = nullptr;
  PenState pen{};
  RGBColor fore{}, back{};
  vxo::carbon::TextState text;
  RgnHandle clip = nullptr;
};

const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kGray{0x8888, 0x8888, 0x8888},
    kLight{0xDDDD, 0xDDDD, 0xDDDD}, kDark{0x4444, 0x4444, 0x4444};

void DrawTextAt(const std::string& utf8, SInt16 h, SInt16 v) {
  MoveTo(h, v);
  vxo::carbon::DrawUTF8(utf8.data(), utf8.size());
}

SInt16 Width(const std::string& utf8) { return SInt16(vxo::carbon::MeasureUTF8(utf8.data(), utf8.size())); }

std::string MenuItemUTF8(MenuRef menu, MenuItemIndex item) {
  CFStringRef text = nullptr;
  if (CopyMenuItemTextAsCFString(menu, item, &text) != noErr || text == nullptr) return {};
  std::string utf8 = vxo::cf::UTF8Of(text);
  CFRelease(text);
  return utf8;
}

void DrawCentred(const std::string& utf8, const Rect& r) {
  FontInfo fi;
  GetFontInfo(&fi);
  SInt16 h = SInt16(r.left + (r.right - r.left - Width(utf8)) / 2);
  SInt16 v = SInt16(r.top + (r.bottom - r.top + fi.ascent - fi.descent) / 2);
  DrawTextAt(utf8, h, v);
}

void DrawLeft(const std::string& utf8, const Rect& r, SInt16 inset) {
  FontInfo fi;
  GetFontInfo(&fi);
  SInt16 v = SInt16(r.top + (r.bottom - r.top + fi.ascent - fi.descent) / 2);
  DrawTextAt(utf8, SInt16(r.left + inset), v);
}

// The lines a static text of this width shows: broken at line ends ("\n",
// "\r", "\r\n"), then wrapped at the last blank that fits; a word wider
// than the control is broken where it overflows, between characters.
std::vector<std::string> WrapText(const std::string& utf8, SInt16 width) {
  std::vector<std::string> lines;
  auto charEnd = [&](size_t i) {  // the end of the UTF-8 character at i
    ++i;
    while (i < utf8.size() && (UInt8(utf8[i]) & 0xC0) == 0x80) ++i;
    return i;
  };
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < utf8.size() && utf8[end] != '\n' && utf8[end] != '\r') ++end;
    // One paragraph, [start, end).
    size_t from = start;
    while (from < end) {
      size_t fit = from, blank = std::string::npos;
      for (size_t i = from; i < end; i = charEnd(i)) {
        if (utf8[i] == ' ') blank = i;  // a blank that overflows still breaks here
        const size_t next = std::min(charEnd(i), end);
        if (width > 0 && Width(utf8.substr(from, next - from)) > width) break;
        fit = next;
      }
      if (fit == end) {
        lines.push_back(utf8.substr(from, end - from));
        break;
      }
      size_t cut = blank != std::string::npos && blank > from ? blank : fit;
      if (cut == from) cut = std::min(charEnd(from), end);  // not even one character fits
      lines.push_back(utf8.substr(from, cut - from));
      from = cut;
      while (from < end && utf8[from] == ' ') ++from;  // the blank that broke the line
    }
    if (from >= end && start == end) lines.push_back(std::string());  // an empty paragraph
    if (end >= utf8.size()) break;
    start = end + (utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n' ? 2 : 1);
    if (start >= utf8.size()) break;
  }
  return lines;
}

SInt16 LineHeight() {
  FontInfo fi;
  GetFontInfo(&fi);
  return SInt16(fi.ascent + fi.descent + fi.leading);
}

// Static text: one line sits in the middle of the control as a label does;
// more lines run from its top, one below the other; all clipped to it.
void DrawStaticText(const std::string& utf8, const Rect& r) {
  const std::vector<std::string> lines = WrapText(utf8, SInt16(r.right - r.left));
  if (lines.size() <= 1) {
    DrawLeft(lines.empty() ? std::string() : lines[0], r, 0);
    return;
  }
  FontInfo fi;
  GetFontInfo(&fi);
  const SInt16 height = LineHeight();
  SInt16 v = SInt16(r.top + fi.ascent);
  for (const std::string& line : lines) {
    if (v - fi.ascent >= r.bottom) break;
    DrawTextAt(line, r.left, v);
    v = SInt16(v + height);
  }
}

// An edit field's text, moved left as far as needed for the end of the
// selection to show; with the focus, the selection hilited or the caret.
void DrawEditText(ControlRef c, const Rect& r, bool focused) {
  const std::string shown = c->masked ? std::string(c->text.size(), '*') : c->text;
  const size_t n = shown.size();
  const size_t a = std::min<size_t>(size_t(std::max<SInt16>(0, std::min(c->selStart, c->selEnd))), n);
  const size_t b = std::min<size_t>(size_t(std::max<SInt16>(0, std::max(c->selStart, c->selEnd))), n);
  constexpr SInt16 kInset = 2;
  const SInt16 room = SInt16(std::max(1, r.right - r.left - 2 * kInset));
  const SInt16 toEnd = Width(shown.substr(0, b));
  const SInt16 h = SInt16(r.left + kInset - std::max(0, toEnd - room));
  if (focused) {
    RGBColor ink;
    GetForeColor(&ink);
    FontInfo fi;
    GetFontInfo(&fi);
    const SInt16 mid = SInt16((r.top + r.bottom) / 2);
    const SInt16 top = SInt16(std::max<int>(r.top, mid - (fi.ascent + fi.descent + 1) / 2));
    const SInt16 bottom = SInt16(std::min<int>(r.bottom, top + fi.ascent + fi.descent + 1));
    const SInt16 from = SInt16(h + Width(shown.substr(0, a)));
    const RGBColor hilite{0xB4B4, 0xD5D5, 0xFFFF};
    if (a < b) {
      const Rect sel{top, from, bottom, SInt16(h + toEnd)};
      RGBForeColor(&hilite);
      PaintRect(&sel);
    } else {
      const Rect caret{top, from, bottom, SInt16(from + 1)};
      PaintRect(&caret);
    }
    RGBForeColor(&ink);
  }
  const Rect line{r.top, h, r.bottom, r.right};
  DrawLeft(shown, line, 0);
}

// A popup button's title: its inset from the left edge and its gap to the arrow.
constexpr SInt16 kPopupTitleInset = 6, kPopupTitleGap = 3;

// The text as it fits in width: whole, or cut after its last character
// that leaves room for "..." and ended so; empty when not even "..."
// fits.
std::string FitWithEllipsis(const std::string& utf8, SInt16 width) {
  if (Width(utf8) <= width) return utf8;
  static const std::string kEllipsis = "...";
  const SInt16 reserve = Width(kEllipsis);
  if (reserve > width) return std::string();
  size_t n = utf8.size();
  while (n > 0 && Width(utf8.substr(0, n)) + reserve > width) {
    --n;
    while (n > 0 && (UInt8(utf8[n]) & 0xC0) == 0x80) --n;  // back to the character's lead byte
  }
  return utf8.substr(0, n) + kEllipsis;
}

bool IsDefaultButton(ControlRef c) {
  WindowControls* wc = ControlsOf(c->owner);
  return (wc != nullptr && wc->defaultButton == c) || c->isDefault;
}

void DrawOne(ControlRef c) {
  if (!c->visible || c->owner == nullptr) return;
  PortScope scope(c->owner);
  Rect r = c->bounds;
  // An edit field's frame lies outside its bounds.
  Rect clip = r;
  if (c->kind == kControlKindEditUnicodeText) InsetRect(&clip, -2, -2);
  ClipRect(&clip);
  PenNormal();
  vxo::carbon::CurrentTextState().size = c->fontSize > 0 ? c->fontSize : 12;
  const bool dim = !c->enabled || !c->active;
  const RGBColor& ink = dim ? kGray : kBlack;
  RGBBackColor(&kWhite);
  switch (c->kind) {
    case kControlKindPushButton: {
      EraseRect(&r);
      const bool pressed = c->hilite == kControlButtonPart;
      vxo::carbon::detail::DrawPlainPushButton(r, pressed, IsDefaultButton(c), ink);
      RGBForeColor(&ink);
      if (pressed) RGBForeColor(&kWhite);
      DrawCentred(c->title, r);
      break;
    }
    case kControlKindCheckBox:
    case kControlKindRadioButton: {
      EraseRect(&r);
      const Rect box = vxo::carbon::detail::PlainCheckBoxRect(r);
      RGBForeColor(&ink);
      if (c->kind == kControlKindCheckBox) {
        vxo::carbon::detail::DrawPlainCheckBox(box, c->value != 0, c->hilite != 0, ink);
      } else {
        FrameOval(&box);
        if (c->value != 0) {
          Rect dot = box;
          InsetRect(&dot, 3, 3);
          PaintOval(&dot);
        }
        if (c->hilite != 0) InvertRect(&box);
      }
      Rect label = r;
      label.left = SInt16(box.right + 4);
      DrawLeft(c->title, label, 0);
      break;
    }
    case kControlKindStaticText:
      EraseRect(&r);
      RGBForeColor(c->hasTextColor && !dim ? &c->textColor : &ink);
      DrawStaticText(c->text, r);
      break;
    case kControlKindEditUnicodeText: {
      // The text takes the whole of the bounds; the frame (two pixels with
      // the focus) lies outside them, in the margin its layouts leave.
      WindowControls* wc = ControlsOf(c->owner);
      const bool focused = wc != nullptr && wc->focus == c;
      const Rect around{SInt16(r.top - 2), SInt16(r.left - 2), SInt16(r.bottom + 2), SInt16(r.right + 2)};
      EraseRect(&around);
      RGBForeColor(&ink);
      if (focused) {
        PenSize(2, 2);
        FrameRect(&around);
      } else {
        const Rect frame{SInt16(r.top - 1), SInt16(r.left - 1), SInt16(r.bottom + 1), SInt16(r.right + 1)};
        FrameRect(&frame);
      }
      PenNormal();
      DrawEditText(c, r, focused);
      break;
    }
    case kControlKindHISearchField: {
      EraseRect(&r);
      RGBForeColor(&ink);
      WindowControls* wc = ControlsOf(c->owner);
      if (wc != nullptr && wc->focus == c) PenSize(2, 2);
      FrameRoundRect(&r, 12, 12);
      PenNormal();
      DrawLeft(c->text, r, 4);
      break;
    }
    case kControlKindPopupButton: {
      EraseRect(&r);
      RGBForeColor(&ink);
      FrameRoundRect(&r, 6, 6);
      std::string current;
      if (c->menu != nullptr && c->value >= 1 && c->value <= CountMenuItems(c->menu))
        current = MenuItemUTF8(c->menu, MenuItemIndex(c->value));
      // The title keeps clear of the arrow: the room between the inset and
      // the arrow's left end, less a gap; too long, it ends in "...".
      SInt16 mid = SInt16((r.top + r.bottom) / 2), x = SInt16(r.right - 12);
      const Rect title{r.top, r.left, r.bottom, SInt16(x - 3 - kPopupTitleGap)};
      ClipRect(&title);
      DrawLeft(FitWithEllipsis(current, SInt16(title.right - title.left - kPopupTitleInset)), title, kPopupTitleInset);
      ClipRect(&clip);
      // The arrow at the right.
      for (SInt16 i = 0; i < 4; ++i) {
        MoveTo(SInt16(x - 3 + i), SInt16(mid - 1 + i));
        LineTo(SInt16(x + 3 - i), SInt16(mid - 1 + i));
      }
      break;
    }
    case kControlKindSlider:
    case kControlKindScrollBar: {
      EraseRect(&r);
      const bool across = (r.right - r.left) >= (r.bottom - r.top);
      const double span = double(c->maximum - c->minimum);
      const double f = span > 0 ? double(c->value - c->minimum) / span : 0.0;
      RGBForeColor(&kLight);
      Rect track = r;
      if (across) {
        track.top = SInt16((r.top + r.bottom) / 2 - 2);
        track.bottom = SInt16(track.top + 4);
      } else {
        track.left = SInt16((r.left + r.right) / 2 - 2);
        track.right = SInt16(track.left + 4);
      }
      PaintRect(&track);
      RGBForeColor(&ink);
      FrameRect(&track);
      Rect thumb;
      if (across) {
        SInt16 x = SInt16(r.left + 5 + f * (r.right - r.left - 11));
        thumb = Rect{SInt16(r.top + 1), SInt16(x - 5), SInt16(r.bottom - 1), SInt16(x + 6)};
      } else if (c->kind == kControlKindScrollBar) {
        // A scroll bar's minimum is at its top (its up arrow's end).
        SInt16 y = SInt16(r.top + 5 + f * (r.bottom - r.top - 11));
        thumb = Rect{SInt16(y - 5), SInt16(r.left + 1), SInt16(y + 6), SInt16(r.right - 1)};
      } else {
        SInt16 y = SInt16(r.bottom - 6 - f * (r.bottom - r.top - 11));
        thumb = Rect{SInt16(y - 5), SInt16(r.left + 1), SInt16(y + 6), SInt16(r.right - 1)};
      }
      RGBForeColor(c->hilite ? &kDark : &kWhite);
      PaintRect(&thumb);
      RGBForeColor(&ink);
      FrameRect(&thumb);
      break;
    }
    case kControlKindHISegmentedView: {
      EraseRect(&r);
      const size_t n = c->segments.size();
      if (n == 0) break;
      const SInt16 w = SInt16((r.right - r.left) / SInt16(n));
      for (size_t i = 0; i < n; ++i) {
        Rect s{r.top, SInt16(r.left + w * SInt16(i)), r.bottom,
               i + 1 == n ? r.right : SInt16(r.left + w * SInt16(i + 1) + 1)};
        const bool on = c->value == SInt32(i + 1);
        RGBForeColor(on ? &kDark : &kWhite);
        PaintRect(&s);
        RGBForeColor(&ink);
        FrameRect(&s);
        if (on) RGBForeColor(&kWhite);
        DrawCentred(c->segments[i].label, s);
      }
      break;
    }
    case kControlKindHIImageView:
      if (c->image != nullptr) {
        // Through the control's draw handlers, which may set the context's
        // state before the standard handler draws the image.
        CGrafPtr port = GetWindowPort(c->owner);
        CGContextRef cg = nullptr;
        if (QDBeginCGContext(port, &cg) != noErr) break;
        const Rect pr = port->portRect;
        CGContextClipToRect(cg, CGRectMake(r.left - pr.left, pr.bottom - r.bottom, r.right - r.left, r.bottom - r.top));
        EventRef draw = nullptr;
        if (CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, kEventAttributeNone, &draw) == noErr) {
          ControlRef self = c;
          SetEventParameter(draw, kEventParamDirectObject, typeControlRef, sizeof self, &self);
          SetEventParameter(draw, kEventParamCGContextRef, typeCGContextRef, sizeof cg, &cg);
          SendEventToEventTarget(draw, GetControlEventTarget(c));
          ReleaseEvent(draw);
        }
        QDEndCGContext(port, &cg);
      }
      break;
    case kControlKindDataBrowser: {
      EraseRect(&r);
      RGBForeColor(&ink);
      FrameRect(&r);
      vxo::carbon::detail::DrawBrowserRows(c);
      break;
    }
    default:
      break;  // user panes and the rest draw nothing of their own
  }
}

void Redraw(ControlRef c) {
  if (!Known(c) || c->owner == nullptr) return;
  Rect r = c->bounds;
  // An edit field's frame lies outside its bounds.
  if (c->kind == kControlKindEditUnicodeText) InsetRect(&r, -2, -2);
  PortScope scope(c->owner);
  RGBBackColor(&kWhite);
  ClipRect(&r);
  if (!c->visible) {
    EraseRect(&r);
  } else {
    DrawOne(c);
  }
  // The controls made after it lie on top (a picture behind a panel's
  // buttons): those it overlaps are drawn again over it.
  if (WindowControls* wc = ControlsOf(c->owner)) {
    bool above = false;
    for (ControlRef other : wc->controls) {
      if (other == c) {
        above = true;
        continue;
      }
      Rect common{};
      if (above && other->visible && SectRect(&r, &other->bounds, &common)) {
        ClipRect(&common);
        DrawOne(other);
      }
    }
  }
  QDFlushPortBuffer(GetWindowPort(c->owner), nullptr);
}

}  // namespace vxo::carbon::detail

using namespace vxo::carbon::detail;

std::vector<std::string> vxo::carbon::StaticTextLines(ControlRef c, SInt16* lineHeight) {
  if (!Known(c) || c->owner == nullptr) return {};
  PortScope scope(c->owner);
  vxo::carbon::CurrentTextState().size = c->fontSize > 0 ? c->fontSize : 12;
  if (lineHeight != nullptr) *lineHeight = LineHeight();
  return WrapText(c->text, SInt16(c->bounds.right - c->bounds.left));
}

void vxo::carbon::detail::DrawImageView(ControlRef c, CGContextRef cg) {
  if (c == nullptr || c->image == nullptr || cg == nullptr) return;
  // Centred in the bounds, unscaled; the context's y runs up from the
  // port's bottom-left.
  const Rect r = c->bounds;
  const Rect pr = GetWindowPort(c->owner)->portRect;
  const double iw = double(CGImageGetWidth(c->image)), ih = double(CGImageGetHeight(c->image));
  const double w = r.right - r.left, h = r.bottom - r.top;
  CGContextSetAlpha(cg, c->imageAlpha);
  CGContextDrawImage(cg, CGRectMake(r.left - pr.left + (w - iw) / 2, pr.bottom - r.bottom + (h - ih) / 2, iw, ih),
                     c->image);
}
