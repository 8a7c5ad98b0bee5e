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

namespace {

// The HICommand record as command events carry it (the framework's own
// declaration has the same layout).
struct CommandRecord {
  UInt32 attributes;
  UInt32 commandID;
  struct {
    void* menuRef;
    UInt16 menuItemIndex;
  } menu;
};

constexpr EventParamName kParamTrackAction = 'vxAc';  // private: the action procedure of this track

struct WindowControls {
  std::vector<ControlRef> controls;  // creation order, drawn in this order
  ControlRef focus = nullptr;
  ControlRef defaultButton = nullptr;
  ControlRef cancelButton = nullptr;
  bool dragTracking = false;
};

std::map<WindowRef, WindowControls>& Windows() {
  static auto* m = new std::map<WindowRef, WindowControls>;
  return *m;
}

std::vector<ControlRef>& AllControls() {
  static auto* v = new std::vector<ControlRef>;
  return *v;
}

bool Known(ControlRef c) {
  auto& v = AllControls();
  return c != nullptr && std::find(v.begin(), v.end(), c) != v.end();
}

WindowControls* ControlsOf(WindowRef w) {
  auto it = Windows().find(w);
  return it == Windows().end() ? nullptr : &it->second;
}

bool IsTextKind(OSType k) {
  return k == kControlKindEditUnicodeText || k == kControlKindHISearchField;
}

bool HasTextData(OSType k) { return IsTextKind(k) || k == kControlKindStaticText; }

std::string FromPascal(ConstStr255Param p) {
  if (p == nullptr) return {};
  std::string bytes(reinterpret_cast<const char*>(p + 1), p[0]);
  std::string utf8;
  for (unsigned char b : bytes) {
    char16_t u = b < 0x80 ? char16_t(b) : vxo::cf::MacRomanToUnicode(b);
    if (u < 0x80) {
      utf8 += char(u);
    } else if (u < 0x800) {
      utf8 += char(0xC0 | (u >> 6));
      utf8 += char(0x80 | (u & 0x3F));
    } else {
      utf8 += char(0xE0 | (u >> 12));
      utf8 += char(0x80 | ((u >> 6) & 0x3F));
      utf8 += char(0x80 | (u & 0x3F));
    }
  }
  return utf8;
}

// UTF-8 to Mac OS Roman; characters it lacks become '?'.
std::string ToMacRoman(const std::string& utf8) {
  std::u16string u;
  if (!vxo::cf::DecodeUTF8(utf8.data(), utf8.size(), u)) return utf8;
  std::string out;
  for (char16_t ch : u) {
    if (ch < 0x80) {
      out += char(ch);
      continue;
    }
    int found = -1;
    for (int b = 0x80; b < 0x100; ++b)
      if (vxo::cf::MacRomanToUnicode(UInt8(b)) == ch) {
        found = b;
        break;
      }
    out += found < 0 ? '?' : char(found);
  }
  return out;
}

CFStringRef MakeCFString(const std::string& utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()), CFIndex(utf8.size()),
                                 kCFStringEncodingUTF8, false);
}

Rect ContentRect(WindowRef w) {
  Rect r{0, 0, 0, 0};
  GetWindowBounds(w, kWindowContentRgn, &r);
  return r;
}

Rect StructureRect(WindowRef w) {
  Rect r{0, 0, 0, 0};
  GetWindowBounds(w, kWindowStructureRgn, &r);
  return r;
}

// ---- drawing in the plain look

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

bool IsDefaultButton(ControlRef c) {
  WindowControls* wc = ControlsOf(c->owner);
  return (wc != nullptr && wc->defaultButton == c) || c->isDefault;
}

void DrawOne(ControlRef c) {
  if (!c->visible || c->owner == nullptr) return;
  PortScope scope(c->owner);
  Rect r = c->bounds;
  ClipRect(&r);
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
    case kControlKindEditUnicodeText:
    case kControlKindHISearchField: {
      EraseRect(&r);
      RGBForeColor(&ink);
      WindowControls* wc = ControlsOf(c->owner);
      if (wc != nullptr && wc->focus == c) PenSize(2, 2);
      if (c->kind == kControlKindHISearchField)
        FrameRoundRect(&r, 12, 12);
      else
        FrameRect(&r);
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
      DrawLeft(current, r, 6);
      // The arrow at the right.
      SInt16 mid = SInt16((r.top + r.bottom) / 2), x = SInt16(r.right - 12);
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
        // Centred in the bounds, unscaled; the context's y runs up from the
        // port's bottom-left.
        CGrafPtr port = GetWindowPort(c->owner);
        CGContextRef cg = nullptr;
        if (QDBeginCGContext(port, &cg) != noErr) break;
        const Rect pr = port->portRect;
        const double iw = double(CGImageGetWidth(c->image)), ih = double(CGImageGetHeight(c->image));
        const double w = r.right - r.left, h = r.bottom - r.top;
        CGContextClipToRect(cg, CGRectMake(r.left - pr.left, pr.bottom - r.bottom, w, h));
        CGContextDrawImage(cg, CGRectMake(r.left - pr.left + (w - iw) / 2, pr.bottom - r.bottom + (h - ih) / 2, iw, ih),
                           c->image);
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
  PortScope scope(c->owner);
  RGBBackColor(&kWhite);
  ClipRect(&r);
  if (!c->visible) {
    EraseRect(&r);
  } else {
    DrawOne(c);
  }
  QDFlushPortBuffer(GetWindowPort(c->owner), nullptr);
}

// ---- events

OSStatus SendControlEvent(ControlRef c, UInt32 eventClass, UInt32 kind) {
  EventRef e = nullptr;
  CreateEvent(nullptr, eventClass, kind, 0, kEventAttributeNone, &e);
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof c, &c);
  OSStatus err = SendEventToEventTarget(e, GetControlEventTarget(c));
  ReleaseEvent(e);
  return err;
}

void SetTextOf(ControlRef c, const std::string& utf8, bool notify) {
  c->text = utf8;
  const SInt16 n = SInt16(std::min<size_t>(c->text.size(), 32767));
  c->selStart = c->selEnd = n;
  Redraw(c);
  if (notify) SendControlEvent(c, kEventClassControl, kEventControlValueFieldChanged);
}

// A key in a text field: filter, edit, post-update, value changed.
OSStatus TextKey(ControlRef c, SInt16 keyCode, SInt16 charCode, EventModifiers modifiers) {
  if (c->keyFilter != nullptr && c->keyFilter(c, &keyCode, &charCode, &modifiers) == kControlKeyFilterBlockKey)
    return noErr;
  if (modifiers & (cmdKey | controlKey)) return eventNotHandledErr;
  if (c->kind == kControlKindHISearchField && (keyCode == 0x35 || charCode == 0x1B)) {
    SetTextOf(c, std::string(), false);
    SendControlEvent(c, kEventClassSearchField, kEventSearchFieldCancelClicked);
    return noErr;
  }
  const std::string before = c->text;
  size_t a = std::min<size_t>(size_t(std::max<SInt16>(0, std::min(c->selStart, c->selEnd))), c->text.size());
  size_t b = std::min<size_t>(size_t(std::max<SInt16>(0, std::max(c->selStart, c->selEnd))), c->text.size());
  const UInt8 ch = UInt8(charCode);
  if (ch == 0x1C || ch == 0x1D) {  // left, right
    size_t at = ch == 0x1C ? (a == b && a > 0 ? a - 1 : a) : (a == b && b < c->text.size() ? b + 1 : b);
    while (at > 0 && at < c->text.size() && (UInt8(c->text[at]) & 0xC0) == 0x80) at += ch == 0x1C ? -1 : 1;
    c->selStart = c->selEnd = SInt16(at);
    Redraw(c);
    return noErr;
  }
  if (ch == 0x08) {  // delete backwards
    if (a == b && a > 0) {
      --a;
      while (a > 0 && (UInt8(c->text[a]) & 0xC0) == 0x80) --a;
    }
    c->text.erase(a, b - a);
  } else if (ch == 0x7F) {  // delete forwards
    if (a == b && b < c->text.size()) {
      ++b;
      while (b < c->text.size() && (UInt8(c->text[b]) & 0xC0) == 0x80) ++b;
    }
    c->text.erase(a, b - a);
  } else if (ch >= 0x20 || ch == '\t') {
    if (ch == '\t') return eventNotHandledErr;  // focus moves; not text
    const unsigned char p[2] = {1, ch};
    const std::string inserted = FromPascal(p);
    c->text.replace(a, b - a, inserted);
    a += inserted.size();
  } else {
    return eventNotHandledErr;  // Return, Escape and the rest are not text
  }
  c->selStart = c->selEnd = SInt16(std::min<size_t>(a, 32767));
  if (c->postUpdate.proc != nullptr) {
    CFStringRef old = MakeCFString(before);
    const bool keep = c->postUpdate.proc(c, old, c->postUpdate.userData);
    if (old) CFRelease(old);
    if (!keep) c->text = before;
  }
  Redraw(c);
  SendControlEvent(c, kEventClassControl, kEventControlValueFieldChanged);
  return noErr;
}

Point LocalMouse(WindowRef w, Point global) {
  Rect content = ContentRect(w);
  return Point{SInt16(global.v - content.top), SInt16(global.h - content.left)};
}

SInt32 SliderValueAt(ControlRef c, Point local) {
  const Rect& r = c->bounds;
  const bool across = (r.right - r.left) >= (r.bottom - r.top);
  double f = across ? double(local.h - r.left - 5) / std::max(1, r.right - r.left - 11)
                    : double(r.bottom - 6 - local.v) / std::max(1, r.bottom - r.top - 11);
  f = std::clamp(f, 0.0, 1.0);
  return c->minimum + SInt32(std::lround(f * double(c->maximum - c->minimum)));
}

void SendCommandOf(ControlRef c) {
  if (c->command != 0 && c->owner != nullptr) vxo::carbon::SendWindowCommand(c->owner, c->command);
}

// The standard track: follows the mouse until the button is up.
ControlPartCode StandardTrack(ControlRef c, Point startLocal, ControlActionUPP action) {
  const ControlPartCode startPart = TestControl(c, startLocal);
  if (startPart == kControlNoPart) return kControlNoPart;
  const bool continuous = c->kind == kControlKindSlider || startPart == kControlIndicatorPart;
  const SInt32 popupStart = c->value;
  bool inside = true;
  Point last = startLocal;
  HiliteControl(c, startPart);
  auto step = [&](Point global) {
    if (!Known(c)) return;
    Point local = LocalMouse(c->owner, global);
    last = local;
    if (continuous) {
      if (c->kind == kControlKindSlider) {
        SInt32 v = SliderValueAt(c, local);
        if (v != c->value) {
          c->value = v;
          Redraw(c);
        }
      }
      if (action != nullptr) action(c, startPart);
      return;
    }
    inside = TestControl(c, local) == startPart;
    if (c->kind == kControlKindPopupButton) inside = true;
    HiliteControl(c, inside ? startPart : ControlPartCode(kControlNoPart));
    if (inside && action != nullptr) action(c, startPart);
  };
  for (;;) {
    EventRecord e;
    if (WaitNextEvent(mUpMask, &e, 1, nullptr)) {
      step(e.where);
      break;
    }
    Point now;
    GetGlobalMouse(&now);
    step(now);
    if (!Button()) break;
  }
  if (!Known(c)) return kControlNoPart;
  HiliteControl(c, kControlNoPart);
  if (!continuous && !inside) return kControlNoPart;
  // What a completed click does to the kinds that change themselves.
  if (c->autoToggle) {
    switch (c->kind) {
      case kControlKindCheckBox:
        SetControl32BitValue(c, c->value == 0 ? 1 : 0);
        break;
      case kControlKindRadioButton:
        SetControl32BitValue(c, 1);
        break;
      default:
        break;
    }
  }
  switch (c->kind) {
    case kControlKindPopupButton: {
      // The menu opens over the current item: each item's height of travel
      // selects the next (or previous) one.
      if (c->menu != nullptr && CountMenuItems(c->menu) > 0) {
        SInt32 v = std::clamp<SInt32>(popupStart + (last.v - startLocal.v) / 18, 1, SInt32(CountMenuItems(c->menu)));
        if (popupStart < 1) v = 1;
        SetControl32BitValue(c, v);
      }
      break;
    }
    case kControlKindHISegmentedView: {
      const size_t n = c->segments.size();
      if (n > 0) {
        const int w = std::max(1, (c->bounds.right - c->bounds.left) / int(n));
        const size_t seg = std::min(n - 1, size_t(std::max(0, (last.h - c->bounds.left) / w)));
        if (c->segments[seg].behavior == kHISegmentBehaviorRadio) SetControl32BitValue(c, SInt32(seg + 1));
      }
      break;
    }
    case kControlKindEditUnicodeText:
    case kControlKindHISearchField:
      SetKeyboardFocus(c->owner, c, kControlEditTextPart);
      break;
    case kControlKindDataBrowser:
      vxo::carbon::detail::BrowserClick(c, startLocal);
      break;
    default:
      break;
  }
  SendCommandOf(c);
  return startPart;
}

OSStatus StandardHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* c = static_cast<ControlRef>(userData);
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  float where[2] = {0, 0};
  if (cls == kEventClassControl && kind == kEventControlHitTest) {
    GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, where);
    Point local{SInt16(std::floor(where[1]) + c->bounds.top), SInt16(std::floor(where[0]) + c->bounds.left)};
    ControlPartCode part = TestControl(c, local);
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
    return noErr;
  }
  if (cls == kEventClassControl && kind == kEventControlTrack) {
    GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, where);
    ControlActionUPP action = nullptr;
    GetEventParameter(event, kParamTrackAction, typeWildCard, nullptr, sizeof action, nullptr, &action);
    Point local{SInt16(std::floor(where[1]) + c->bounds.top), SInt16(std::floor(where[0]) + c->bounds.left)};
    ControlPartCode part = StandardTrack(c, local, action);
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
    return noErr;
  }
  if (cls == kEventClassTextInput && kind == kEventTextInputUnicodeForKeyEvent) {
    if (!IsTextKind(c->kind)) return eventNotHandledErr;
    EventRef key = nullptr;
    GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof key, nullptr,
                      &key);
    if (key == nullptr) return eventNotHandledErr;
    UInt32 code = 0, mods = 0;
    char ch = 0;
    GetEventParameter(key, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    GetEventParameter(key, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof ch, nullptr, &ch);
    GetEventParameter(key, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
    return TextKey(c, SInt16(code), SInt16(UInt8(ch)), EventModifiers(mods));
  }
  return eventNotHandledErr;
}

const EventTypeSpec kStandardEvents[] = {{kEventClassControl, kEventControlHitTest},
                                         {kEventClassControl, kEventControlTrack},
                                         {kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};

ControlRef Make(WindowRef w, const Rect& bounds, OSType kind) {
  auto* c = new OpaqueControlRef;
  c->owner = w;
  c->bounds = bounds;
  c->kind = kind;
  AllControls().push_back(c);
  Windows()[w].controls.push_back(c);
  vxo::carbon::SetEventTargetParent(GetControlEventTarget(c), GetWindowEventTarget(w));
  InstallEventHandler(GetControlEventTarget(c), StandardHandler, std::size(kStandardEvents), kStandardEvents, c,
                      &c->standard);
  if (kind == kControlKindDataBrowser) c->browser = vxo::carbon::detail::NewBrowserState();
  return c;
}

void Forget(ControlRef c) {
  auto& all = AllControls();
  all.erase(std::remove(all.begin(), all.end(), c), all.end());
  if (WindowControls* wc = ControlsOf(c->owner)) {
    wc->controls.erase(std::remove(wc->controls.begin(), wc->controls.end(), c), wc->controls.end());
    if (wc->focus == c) wc->focus = nullptr;
    if (wc->defaultButton == c) wc->defaultButton = nullptr;
    if (wc->cancelButton == c) wc->cancelButton = nullptr;
  }
  if (c->standard) RemoveEventHandler(c->standard);
  vxo::carbon::DisposeEventTargetOf(c);
  if (c->image) CGImageRelease(c->image);
  if (c->ownsMenu) DisposeMenu(c->menu);
  vxo::carbon::detail::DisposeBrowserState(c->browser);
  delete c;
}

}  // namespace

// ---- creation

ControlRef NewControl(WindowRef w, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 value,
                      SInt16 minimum, SInt16 maximum, SInt16 procID, SRefCon refCon) {
  if (!IsValidWindowPtr(w) || bounds == nullptr) return nullptr;
  OSType kind;
  switch (procID & ~7) {
    case pushButProc:
      kind = (procID & 7) == checkBoxProc ? kControlKindCheckBox
             : (procID & 7) == radioButProc ? kControlKindRadioButton
                                            : kControlKindPushButton;
      break;
    case scrollBarProc:
      kind = kControlKindScrollBar;
      break;
    case kControlSliderProc:
      kind = kControlKindSlider;
      break;
    case kControlEditTextProc:
      kind = kControlKindEditUnicodeText;
      break;
    case kControlStaticTextProc:
      kind = kControlKindStaticText;
      break;
    case kControlPopupButtonProc:
      kind = kControlKindPopupButton;
      break;
    default:
      kind = kControlKindUserPane;
      break;
  }
  ControlRef c = Make(w, *bounds, kind);
  c->title = FromPascal(title);
  c->minimum = minimum;
  c->maximum = std::max(minimum, maximum);
  c->value = std::clamp<SInt32>(value, c->minimum, c->maximum);
  c->refCon = refCon;
  c->visible = visible;
  Redraw(c);
  return c;
}

ControlRef GetNewControl(SInt16 resourceID, WindowRef w) {
  Handle h = GetResource('CNTL', resourceID);
  if (h == nullptr) return nullptr;
  const Size n = GetHandleSize(h);
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  if (n < 23) return nullptr;
  auto i16 = [&](int at) { return SInt16(UInt16(p[at] << 8 | p[at + 1])); };
  Rect bounds{i16(0), i16(2), i16(4), i16(6)};
  const SInt16 value = i16(8), visible = i16(10), maximum = i16(12), minimum = i16(14), procID = i16(16);
  const SInt32 refCon = SInt32(UInt32(p[18]) << 24 | UInt32(p[19]) << 16 | UInt32(p[20]) << 8 | p[21]);
  Str255 title;
  title[0] = UInt8(std::min<Size>(p[22], n - 23));
  std::memcpy(title + 1, p + 23, title[0]);
  return NewControl(w, &bounds, title, visible != 0, value, minimum, maximum, procID, refCon);
}

OSStatus CreateControlOfKind(WindowRef w, const Rect* bounds, OSType kind, ControlRef* out) {
  if (!IsValidWindowPtr(w) || bounds == nullptr || out == nullptr) return paramErr;
  ControlRef c = Make(w, *bounds, kind);
  c->autoToggle = true;
  c->visible = true;
  if (kind == kControlKindSlider || kind == kControlKindScrollBar) c->maximum = 100;
  if (kind == kControlKindCheckBox || kind == kControlKindRadioButton) c->maximum = 1;
  *out = c;
  Redraw(c);
  return noErr;
}

void DisposeControl(ControlRef c) {
  if (!Known(c)) return;
  WindowRef w = c->owner;
  const bool wasVisible = c->visible;
  c->visible = false;
  if (wasVisible) Redraw(c);
  Forget(c);
  (void)w;
}

void KillControls(WindowRef w) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return;
  std::vector<ControlRef> copy = wc->controls;
  for (ControlRef c : copy) DisposeControl(c);
}

void vxo::carbon::DisposeControlsOf(WindowRef w) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return;
  std::vector<ControlRef> copy = wc->controls;
  for (ControlRef c : copy) {
    c->owner = nullptr;  // the port goes with the window: nothing to erase
    Forget(c);
  }
  Windows().erase(w);
}

Boolean IsValidControlHandle(ControlRef c) { return Known(c); }
WindowRef GetControlOwner(ControlRef c) { return Known(c) ? c->owner : nullptr; }

OSStatus GetControlKind(ControlRef c, ControlKind* kind) {
  if (!Known(c) || kind == nullptr) return paramErr;
  *kind = ControlKind{kControlKindSignatureApple, c->kind};
  return noErr;
}

// ---- finding and tracking

ControlPartCode TestControl(ControlRef c, Point p) {
  if (!Known(c) || !c->visible || !PtInRect(p, &c->bounds)) return kControlNoPart;
  if (!c->enabled || !c->active) return kControlNoPart;
  switch (c->kind) {
    case kControlKindPushButton:
      return kControlButtonPart;
    case kControlKindCheckBox:
      return kControlCheckBoxPart;
    case kControlKindRadioButton:
      return kControlRadioButtonPart;
    case kControlKindEditUnicodeText:
    case kControlKindHISearchField:
      return kControlEditTextPart;
    case kControlKindPopupButton:
      return kControlMenuPart;
    case kControlKindSlider:
      return kControlIndicatorPart;
    case kControlKindScrollBar: {
      const bool across = (c->bounds.right - c->bounds.left) >= (c->bounds.bottom - c->bounds.top);
      const SInt16 pos = across ? SInt16(p.h - c->bounds.left) : SInt16(p.v - c->bounds.top);
      const SInt16 len = across ? SInt16(c->bounds.right - c->bounds.left) : SInt16(c->bounds.bottom - c->bounds.top);
      if (pos < 15) return kControlUpButtonPart;
      if (pos >= len - 15) return kControlDownButtonPart;
      return pos < len / 2 ? kControlPageUpPart : kControlPageDownPart;
    }
    case kControlKindDataBrowser:
      return kControlListBoxPart;
    case kControlKindStaticText:
    case kControlKindHIImageView:
      return kControlNoPart;
    default:
      return kControlButtonPart;
  }
}

ControlPartCode FindControl(Point p, WindowRef w, ControlRef* out) {
  if (out) *out = nullptr;
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return kControlNoPart;
  // Front-most (last made) first.
  for (auto it = wc->controls.rbegin(); it != wc->controls.rend(); ++it) {
    ControlRef c = *it;
    if (!c->visible || !PtInRect(p, &c->bounds)) continue;
    ControlPartCode part = TestControl(c, p);
    if (part == kControlNoPart && c->kind != kControlKindStaticText && c->kind != kControlKindHIImageView &&
        c->kind != kControlKindUserPane) {
      if (out) *out = c;  // disabled or inactive: found, no part
      return kControlNoPart;
    }
    if (part == kControlNoPart) continue;
    if (out) *out = c;
    return part;
  }
  return kControlNoPart;
}

ControlRef FindControlUnderMouse(Point p, WindowRef w, ControlPartCode* outPart) {
  ControlRef c = nullptr;
  ControlPartCode part = FindControl(p, w, &c);
  if (outPart) *outPart = part;
  return c;
}

ControlPartCode HandleControlClick(ControlRef c, Point local, EventModifiers modifiers, ControlActionUPP action) {
  if (!Known(c)) return kControlNoPart;
  if (action == reinterpret_cast<ControlActionUPP>(-1)) action = c->action;
  float where[2] = {float(local.h - c->bounds.left), float(local.v - c->bounds.top)};
  Rect structure = StructureRect(c->owner), content = ContentRect(c->owner);
  float windowWhere[2] = {float(local.h + content.left - structure.left),
                          float(local.v + content.top - structure.top)};
  UInt32 mods = modifiers;
  auto make = [&](UInt32 kind) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassControl, kind, 0, kEventAttributeNone, &e);
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof c, &c);
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof where, where);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof windowWhere, windowWhere);
    SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
    return e;
  };
  EventRef hit = make(kEventControlHitTest);
  ControlPartCode part = kControlNoPart;
  if (SendEventToEventTarget(hit, GetControlEventTarget(c)) == noErr)
    GetEventParameter(hit, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  ReleaseEvent(hit);
  if (part == kControlNoPart) return kControlNoPart;
  EventRef track = make(kEventControlTrack);
  SetEventParameter(track, kParamTrackAction, typeWildCard, sizeof action, &action);
  ControlPartCode result = kControlNoPart;
  if (SendEventToEventTarget(track, GetControlEventTarget(c)) == noErr)
    GetEventParameter(track, kEventParamControlPart, typeControlPartCode, nullptr, sizeof result, nullptr, &result);
  ReleaseEvent(track);
  return result;
}

ControlPartCode TrackControl(ControlRef c, Point local, ControlActionUPP action) {
  return HandleControlClick(c, local, EventModifiers(GetCurrentKeyModifiers()), action);
}

ControlPartCode HandleControlKey(ControlRef c, SInt16 keyCode, SInt16 charCode, EventModifiers modifiers) {
  if (!Known(c)) return kControlNoPart;
  EventRef key = nullptr, text = nullptr;
  CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyDown, 0, kEventAttributeNone, &key);
  UInt32 code = UInt32(keyCode), mods = modifiers;
  char ch = char(charCode);
  SetEventParameter(key, kEventParamKeyCode, typeUInt32, sizeof code, &code);
  SetEventParameter(key, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
  SetEventParameter(key, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
  CreateEvent(nullptr, kEventClassTextInput, kEventTextInputUnicodeForKeyEvent, 0, kEventAttributeNone, &text);
  SetEventParameter(text, kEventParamTextInputSendKeyboardEvent, typeEventRef, sizeof key, &key);
  OSStatus err = SendEventToEventTarget(text, GetControlEventTarget(c));
  ReleaseEvent(text);
  ReleaseEvent(key);
  return err == noErr ? kControlEditTextPart : kControlNoPart;
}

// ---- state

void HiliteControl(ControlRef c, ControlPartCode part) {
  if (!Known(c) || c->hilite == part) return;
  c->hilite = part;
  Redraw(c);
}

ControlPartCode GetControlHilite(ControlRef c) {
  if (!Known(c)) return kControlNoPart;
  if (!c->active || !c->enabled) return kControlInactivePart;
  return c->hilite;
}

void ShowControl(ControlRef c) { SetControlVisibility(c, true, true); }
void HideControl(ControlRef c) { SetControlVisibility(c, false, true); }
Boolean IsControlVisible(ControlRef c) { return Known(c) && c->visible; }

OSStatus SetControlVisibility(ControlRef c, Boolean visible, Boolean draw) {
  if (!Known(c)) return paramErr;
  if (c->visible == bool(visible)) return noErr;
  c->visible = visible;
  if (draw) Redraw(c);
  return noErr;
}

OSStatus EnableControl(ControlRef c) {
  if (!Known(c)) return paramErr;
  c->enabled = true;
  Redraw(c);
  return noErr;
}
OSStatus DisableControl(ControlRef c) {
  if (!Known(c)) return paramErr;
  c->enabled = false;
  Redraw(c);
  return noErr;
}
Boolean IsControlEnabled(ControlRef c) { return Known(c) && c->enabled; }
OSStatus ActivateControl(ControlRef c) {
  if (!Known(c)) return paramErr;
  c->active = true;
  Redraw(c);
  return noErr;
}
OSStatus DeactivateControl(ControlRef c) {
  if (!Known(c)) return paramErr;
  c->active = false;
  Redraw(c);
  return noErr;
}
Boolean IsControlActive(ControlRef c) { return Known(c) && c->active; }

SInt32 GetControl32BitValue(ControlRef c) { return Known(c) ? c->value : 0; }
void SetControl32BitValue(ControlRef c, SInt32 v) {
  if (!Known(c)) return;
  // A popup's 0 is "no current item", whatever its range.
  if (!(c->kind == kControlKindPopupButton && v == 0)) v = std::clamp(v, c->minimum, std::max(c->minimum, c->maximum));
  if (v == c->value) return;
  c->value = v;
  Redraw(c);
}
SInt32 GetControl32BitMinimum(ControlRef c) { return Known(c) ? c->minimum : 0; }
void SetControl32BitMinimum(ControlRef c, SInt32 v) {
  if (!Known(c)) return;
  c->minimum = v;
  if (c->maximum < v) c->maximum = v;
  if (c->value < v && !(c->kind == kControlKindPopupButton && c->value == 0)) c->value = v;
  Redraw(c);
}
SInt32 GetControl32BitMaximum(ControlRef c) { return Known(c) ? c->maximum : 0; }
void SetControl32BitMaximum(ControlRef c, SInt32 v) {
  if (!Known(c)) return;
  c->maximum = v;
  if (c->minimum > v) c->minimum = v;
  if (c->value > v) c->value = v;
  Redraw(c);
}
SInt16 GetControlValue(ControlRef c) { return SInt16(std::clamp<SInt32>(GetControl32BitValue(c), -32768, 32767)); }
void SetControlValue(ControlRef c, SInt16 v) { SetControl32BitValue(c, v); }
SInt16 GetControlMinimum(ControlRef c) { return SInt16(std::clamp<SInt32>(GetControl32BitMinimum(c), -32768, 32767)); }
void SetControlMinimum(ControlRef c, SInt16 v) { SetControl32BitMinimum(c, v); }
SInt16 GetControlMaximum(ControlRef c) { return SInt16(std::clamp<SInt32>(GetControl32BitMaximum(c), -32768, 32767)); }
void SetControlMaximum(ControlRef c, SInt16 v) { SetControl32BitMaximum(c, v); }

void SetControlTitle(ControlRef c, ConstStr255Param title) {
  if (!Known(c)) return;
  c->title = FromPascal(title);
  Redraw(c);
}
void GetControlTitle(ControlRef c, Str255 title) {
  if (title == nullptr) return;
  std::string t = Known(c) ? ToMacRoman(c->title) : std::string();
  title[0] = UInt8(std::min<size_t>(t.size(), 255));
  std::memcpy(title + 1, t.data(), title[0]);
}
OSStatus SetControlTitleWithCFString(ControlRef c, CFStringRef title) {
  if (!Known(c)) return paramErr;
  c->title = vxo::cf::UTF8Of(title);
  Redraw(c);
  return noErr;
}
OSStatus CopyControlTitleAsCFString(ControlRef c, CFStringRef* title) {
  if (!Known(c) || title == nullptr) return paramErr;
  *title = MakeCFString(c->title);
  return noErr;
}
void SetControlReference(ControlRef c, SRefCon data) {
  if (Known(c)) c->refCon = data;
}
SRefCon GetControlReference(ControlRef c) { return Known(c) ? c->refCon : 0; }
void SetControlAction(ControlRef c, ControlActionUPP action) {
  if (Known(c)) c->action = action;
}
ControlActionUPP GetControlAction(ControlRef c) { return Known(c) ? c->action : nullptr; }
OSStatus SetControlCommandID(ControlRef c, UInt32 id) {
  if (!Known(c)) return paramErr;
  c->command = id;
  return noErr;
}
OSStatus GetControlCommandID(ControlRef c, UInt32* id) {
  if (!Known(c) || id == nullptr) return paramErr;
  *id = c->command;
  return noErr;
}

Rect* GetControlBounds(ControlRef c, Rect* bounds) {
  if (bounds == nullptr) return nullptr;
  *bounds = Known(c) ? c->bounds : Rect{0, 0, 0, 0};
  return bounds;
}
void SetControlBounds(ControlRef c, const Rect* bounds) {
  if (!Known(c) || bounds == nullptr) return;
  const bool wasVisible = c->visible;
  if (wasVisible) {
    c->visible = false;
    Redraw(c);  // erase the old place
    c->visible = true;
  }
  c->bounds = *bounds;
  Redraw(c);
}
void MoveControl(ControlRef c, SInt16 h, SInt16 v) {
  if (!Known(c)) return;
  Rect r = c->bounds;
  OffsetRect(&r, SInt16(h - r.left), SInt16(v - r.top));
  SetControlBounds(c, &r);
}
void SizeControl(ControlRef c, SInt16 w, SInt16 h) {
  if (!Known(c)) return;
  Rect r = c->bounds;
  r.right = SInt16(r.left + w);
  r.bottom = SInt16(r.top + h);
  SetControlBounds(c, &r);
}

OSStatus GetBestControlRect(ControlRef c, Rect* out, SInt16* baseline) {
  if (!Known(c) || out == nullptr) return paramErr;
  vxo::carbon::TextState saved = vxo::carbon::CurrentTextState();
  vxo::carbon::CurrentTextState().size = c->fontSize > 0 ? c->fontSize : 12;
  FontInfo fi;
  GetFontInfo(&fi);
  SInt16 w = SInt16(c->bounds.right - c->bounds.left), h = SInt16(c->bounds.bottom - c->bounds.top);
  switch (c->kind) {
    case kControlKindPushButton:
      w = SInt16(Width(c->title) + 28);
      h = 20;
      break;
    case kControlKindCheckBox:
    case kControlKindRadioButton:
      w = SInt16(Width(c->title) + 18);
      h = 18;
      break;
    case kControlKindStaticText:
      w = Width(c->text);
      h = SInt16(fi.ascent + fi.descent + fi.leading);
      break;
    case kControlKindPopupButton: {
      SInt16 widest = 0;
      if (c->menu != nullptr)
        for (MenuItemIndex i = 1; i <= CountMenuItems(c->menu); ++i) widest = std::max(widest, Width(MenuItemUTF8(c->menu, i)));
      w = SInt16(widest + 30);
      h = 20;
      break;
    }
    default:
      break;
  }
  vxo::carbon::CurrentTextState() = saved;
  *out = Rect{c->bounds.top, c->bounds.left, SInt16(c->bounds.top + h), SInt16(c->bounds.left + w)};
  if (baseline) *baseline = SInt16(-(h - (h - fi.ascent - fi.descent) / 2 - fi.ascent));
  return noErr;
}

void Draw1Control(ControlRef c) { Redraw(c); }

void DrawControls(WindowRef w) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return;
  for (ControlRef c : wc->controls) DrawOne(c);
  QDFlushPortBuffer(GetWindowPort(w), nullptr);
}

void UpdateControls(WindowRef w, RgnHandle region) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return;
  for (ControlRef c : wc->controls)
    if (region == nullptr || RectInRgn(&c->bounds, region)) DrawOne(c);
  QDFlushPortBuffer(GetWindowPort(w), nullptr);
}

OSStatus SetWindowDefaultButton(WindowRef w, ControlRef c) {
  if (!IsValidWindowPtr(w)) return paramErr;
  WindowControls& wc = Windows()[w];
  ControlRef old = wc.defaultButton;
  wc.defaultButton = Known(c) ? c : nullptr;
  if (old != nullptr && old != c) Redraw(old);
  if (wc.defaultButton) Redraw(wc.defaultButton);
  return noErr;
}
OSStatus SetWindowCancelButton(WindowRef w, ControlRef c) {
  if (!IsValidWindowPtr(w)) return paramErr;
  Windows()[w].cancelButton = Known(c) ? c : nullptr;
  return noErr;
}
OSStatus GetWindowDefaultButton(WindowRef w, ControlRef* c) {
  if (c == nullptr) return paramErr;
  WindowControls* wc = ControlsOf(w);
  *c = wc ? wc->defaultButton : nullptr;
  return noErr;
}
OSStatus GetWindowCancelButton(WindowRef w, ControlRef* c) {
  if (c == nullptr) return paramErr;
  WindowControls* wc = ControlsOf(w);
  *c = wc ? wc->cancelButton : nullptr;
  return noErr;
}

OSStatus GetControlByID(WindowRef w, const ControlID* id, ControlRef* out) {
  if (out == nullptr || id == nullptr) return paramErr;
  *out = nullptr;
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return errUnknownControl;
  for (ControlRef c : wc->controls)
    if (c->id.signature == id->signature && c->id.id == id->id) {
      *out = c;
      return noErr;
    }
  return errUnknownControl;
}
OSStatus SetControlID(ControlRef c, const ControlID* id) {
  if (!Known(c) || id == nullptr) return paramErr;
  c->id = *id;
  return noErr;
}
OSStatus GetControlID(ControlRef c, ControlID* id) {
  if (!Known(c) || id == nullptr) return paramErr;
  *id = c->id;
  return noErr;
}

// ---- data tags

namespace {

template <class T>
OSErr Put(const T& value, Size bufferSize, void* buffer, Size* actual) {
  if (actual) *actual = sizeof(T);
  if (buffer == nullptr) return noErr;
  if (bufferSize < Size(sizeof(T))) return paramErr;
  std::memcpy(buffer, &value, sizeof(T));
  return noErr;
}

template <class T>
bool Take(Size size, const void* data, T& out) {
  if (data == nullptr || size < Size(sizeof(T))) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

}  // namespace

OSErr SetControlData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) {
  if (!Known(c)) return paramErr;
  switch (tag) {
    case kControlFontStyleTag: {
      ControlFontStyleRec rec{};
      if (!Take(size, data, rec)) return paramErr;
      if (rec.flags & kControlUseSizeMask) c->fontSize = rec.size;
      c->hasTextColor = (rec.flags & kControlUseForeColorMask) != 0;
      if (c->hasTextColor) c->textColor = rec.foreColor;
      Redraw(c);
      return noErr;
    }
    case kControlPushButtonDefaultTag: {
      Boolean on = false;
      if (c->kind != kControlKindPushButton || !Take(size, data, on)) return errDataNotSupported;
      c->isDefault = on;
      Redraw(c);
      return noErr;
    }
    default:
      break;
  }
  if (HasTextData(c->kind)) {
    switch (tag) {
      case kControlEditTextTextTag:
        if (size < 0 || (size > 0 && data == nullptr)) return paramErr;
        SetTextOf(c, size == 0 ? std::string() : std::string(static_cast<const char*>(data), size_t(size)), false);
        return noErr;
      case kControlEditTextCFStringTag: {
        CFStringRef s = nullptr;
        if (!Take(size, data, s)) return paramErr;
        SetTextOf(c, vxo::cf::UTF8Of(s), false);
        return noErr;
      }
      case kControlEditTextSelectionTag: {
        ControlEditTextSelectionRec sel{};
        if (!IsTextKind(c->kind) || !Take(size, data, sel)) return errDataNotSupported;
        const SInt16 n = SInt16(std::min<size_t>(c->text.size(), 32767));
        c->selStart = std::clamp<SInt16>(sel.selStart, 0, n);
        c->selEnd = std::clamp<SInt16>(sel.selEnd, c->selStart, n);
        return noErr;
      }
      case kControlEditTextKeyFilterTag: {
        ControlKeyFilterUPP f = nullptr;
        if (!IsTextKind(c->kind) || !Take(size, data, f)) return errDataNotSupported;
        c->keyFilter = f;
        return noErr;
      }
      case kControlEditTextPostUpdateProcTag: {
        ControlEditTextPostUpdateRec rec{};
        if (!IsTextKind(c->kind)) return errDataNotSupported;
        if (size == Size(sizeof(ControlEditTextPostUpdateProcPtr))) {
          std::memcpy(&rec.proc, data, sizeof rec.proc);
        } else if (!Take(size, data, rec)) {
          return paramErr;
        }
        c->postUpdate = rec;
        return noErr;
      }
      default:
        return errDataNotSupported;
    }
  }
  if (c->kind == kControlKindPopupButton) {
    switch (tag) {
      case kControlPopupButtonMenuHandleTag: {
        MenuRef m = nullptr;
        if (!Take(size, data, m)) return paramErr;
        // The popup holds a reference of its own, so the giver may let go.
        if (m != nullptr) RetainMenu(m);
        if (c->ownsMenu && c->menu != nullptr) ReleaseMenu(c->menu);
        c->ownsMenu = m != nullptr;
        c->menu = m;
        Redraw(c);
        return noErr;
      }
      case kControlPopupButtonCheckCurrentTag: {
        Boolean on = false;
        if (!Take(size, data, on)) return paramErr;
        c->checkCurrent = on;
        return noErr;
      }
      default:
        return errDataNotSupported;
    }
  }
  return errDataNotSupported;
}

OSErr GetControlData(ControlRef c, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actual) {
  if (!Known(c)) return paramErr;
  if (tag == kControlFontStyleTag) {
    ControlFontStyleRec rec{};
    rec.flags = SInt16((c->fontSize > 0 ? kControlUseSizeMask : 0) | (c->hasTextColor ? kControlUseForeColorMask : 0));
    rec.size = c->fontSize;
    rec.foreColor = c->textColor;
    return Put(rec, bufferSize, buffer, actual);
  }
  if (HasTextData(c->kind)) {
    switch (tag) {
      case kControlEditTextTextTag: {
        const std::string bytes = c->text;
        if (actual) *actual = Size(bytes.size());
        if (buffer != nullptr) std::memcpy(buffer, bytes.data(), std::min<size_t>(bytes.size(), size_t(std::max<Size>(0, bufferSize))));
        return noErr;
      }
      case kControlEditTextCFStringTag:
        // The caller releases the string.
        return Put(MakeCFString(c->text), bufferSize, buffer, actual);
      case kControlEditTextSelectionTag:
        return Put(ControlEditTextSelectionRec{c->selStart, c->selEnd}, bufferSize, buffer, actual);
      case kControlEditTextKeyFilterTag:
        return Put(c->keyFilter, bufferSize, buffer, actual);
      default:
        return errDataNotSupported;
    }
  }
  if (c->kind == kControlKindPopupButton) {
    switch (tag) {
      case kControlPopupButtonMenuHandleTag:
        return Put(c->menu, bufferSize, buffer, actual);
      case kControlPopupButtonCheckCurrentTag:
        return Put(Boolean(c->checkCurrent), bufferSize, buffer, actual);
      default:
        return errDataNotSupported;
    }
  }
  if (c->kind == kControlKindPushButton && tag == kControlPushButtonDefaultTag)
    return Put(Boolean(IsDefaultButton(c)), bufferSize, buffer, actual);
  return errDataNotSupported;
}

OSErr GetControlDataSize(ControlRef c, ControlPartCode part, ResType tag, Size* size) {
  if (size == nullptr) return paramErr;
  if (Known(c) && HasTextData(c->kind) && tag == kControlEditTextCFStringTag) {
    *size = sizeof(CFStringRef);
    return noErr;
  }
  return GetControlData(c, part, tag, 0, nullptr, size);
}

// ---- properties

OSStatus SetControlProperty(ControlRef c, OSType creator, OSType tag, UInt32 size, const void* data) {
  if (!Known(c) || (size > 0 && data == nullptr)) return paramErr;
  const UInt8* p = static_cast<const UInt8*>(data);
  c->properties[{creator, tag}] = std::vector<UInt8>(p, p + size);
  return noErr;
}
OSStatus GetControlProperty(ControlRef c, OSType creator, OSType tag, UInt32 bufferSize, UInt32* actual,
                            void* buffer) {
  if (!Known(c)) return paramErr;
  auto it = c->properties.find({creator, tag});
  if (it == c->properties.end()) return errControlPropertyNotFound;
  if (actual) *actual = UInt32(it->second.size());
  if (buffer != nullptr) {
    if (bufferSize < it->second.size()) return errDataNotSupported;
    std::memcpy(buffer, it->second.data(), it->second.size());
  }
  return noErr;
}
OSStatus GetControlPropertySize(ControlRef c, OSType creator, OSType tag, UInt32* size) {
  return GetControlProperty(c, creator, tag, 0, size, nullptr);
}
OSStatus RemoveControlProperty(ControlRef c, OSType creator, OSType tag) {
  if (!Known(c)) return paramErr;
  return c->properties.erase({creator, tag}) ? OSStatus(noErr) : OSStatus(errControlPropertyNotFound);
}

// ---- keyboard focus

OSErr SetKeyboardFocus(WindowRef w, ControlRef c, ControlFocusPart part) {
  if (!IsValidWindowPtr(w)) return paramErr;
  WindowControls& wc = Windows()[w];
  ControlRef old = wc.focus;
  if (part == kControlFocusNoPart || c == nullptr) {
    wc.focus = nullptr;
  } else {
    if (!Known(c) || c->owner != w) return errUnknownControl;
    wc.focus = c;
  }
  if (old != nullptr && old != wc.focus) Redraw(old);
  if (wc.focus != nullptr && old != wc.focus) Redraw(wc.focus);
  return noErr;
}
OSErr GetKeyboardFocus(WindowRef w, ControlRef* c) {
  if (c == nullptr) return paramErr;
  WindowControls* wc = ControlsOf(w);
  *c = wc ? wc->focus : nullptr;
  return noErr;
}
OSErr ClearKeyboardFocus(WindowRef w) { return SetKeyboardFocus(w, nullptr, kControlFocusNoPart); }

namespace {

OSErr MoveFocus(WindowRef w, int step) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr || wc->controls.empty()) return noErr;
  const int n = int(wc->controls.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (wc->controls[size_t(i)] == wc->focus) at = i;
  if (at < 0) at = step > 0 ? -1 : n;
  for (int k = 1; k <= n; ++k) {
    ControlRef c = wc->controls[size_t(((at + step * k) % n + n) % n)];
    if (!IsTextKind(c->kind) || !c->visible || !c->enabled) continue;
    c->selStart = 0;
    c->selEnd = SInt16(std::min<size_t>(c->text.size(), 32767));
    return SetKeyboardFocus(w, c, kControlEditTextPart);
  }
  return noErr;
}

}  // namespace

OSErr AdvanceKeyboardFocus(WindowRef w) { return MoveFocus(w, 1); }
OSErr ReverseKeyboardFocus(WindowRef w) { return MoveFocus(w, -1); }

// ---- HIView

OSStatus HIViewGetFrame(HIViewRef v, HIRect* frame) {
  if (!Known(v) || frame == nullptr) return paramErr;
  frame->origin.x = v->bounds.left;
  frame->origin.y = v->bounds.top;
  frame->size.width = v->bounds.right - v->bounds.left;
  frame->size.height = v->bounds.bottom - v->bounds.top;
  return noErr;
}
OSStatus HIViewSetFrame(HIViewRef v, const HIRect* frame) {
  if (!Known(v) || frame == nullptr) return paramErr;
  Rect r{SInt16(std::floor(frame->origin.y)), SInt16(std::floor(frame->origin.x)),
         SInt16(std::floor(frame->origin.y + frame->size.height)), SInt16(std::floor(frame->origin.x + frame->size.width))};
  SetControlBounds(v, &r);
  return noErr;
}
OSStatus HIViewGetBounds(HIViewRef v, HIRect* bounds) {
  if (!Known(v) || bounds == nullptr) return paramErr;
  bounds->origin.x = bounds->origin.y = 0;
  bounds->size.width = v->bounds.right - v->bounds.left;
  bounds->size.height = v->bounds.bottom - v->bounds.top;
  return noErr;
}
OSStatus HIViewSetVisible(HIViewRef v, Boolean visible) { return SetControlVisibility(v, visible, true); }
Boolean HIViewIsVisible(HIViewRef v) { return IsControlVisible(v); }
OSStatus HIViewSetNeedsDisplay(HIViewRef v, Boolean needs) {
  if (!Known(v)) return paramErr;
  if (needs) Redraw(v);
  return noErr;
}
WindowRef HIViewGetWindow(HIViewRef v) { return GetControlOwner(v); }

OSStatus HIViewConvertRect(HIRect* rect, HIViewRef from, HIViewRef to) {
  if (rect == nullptr || (from != nullptr && !Known(from)) || (to != nullptr && !Known(to))) return paramErr;
  // Through content coordinates; the root is the window's structure.
  auto rootOffset = [](HIViewRef v, float& dx, float& dy) {
    Rect s = StructureRect(v->owner), c = ContentRect(v->owner);
    dx = float(c.left - s.left);
    dy = float(c.top - s.top);
  };
  float dx = 0, dy = 0;
  if (from != nullptr) {
    rect->origin.x += from->bounds.left;
    rect->origin.y += from->bounds.top;
  } else if (to != nullptr) {
    rootOffset(to, dx, dy);
    rect->origin.x -= dx;
    rect->origin.y -= dy;
  }
  if (to != nullptr) {
    rect->origin.x -= to->bounds.left;
    rect->origin.y -= to->bounds.top;
  } else if (from != nullptr) {
    rootOffset(from, dx, dy);
    rect->origin.x += dx;
    rect->origin.y += dy;
  }
  return noErr;
}

OSStatus HIViewFindByID(WindowRef w, ControlID id, HIViewRef* out) { return GetControlByID(w, &id, out); }

// ---- segmented views

OSStatus HISegmentedViewSetSegmentCount(HIViewRef v, UInt32 count) {
  if (!Known(v) || v->kind != kControlKindHISegmentedView || count > 1000) return paramErr;
  v->segments.resize(count);
  v->maximum = SInt32(count);
  v->minimum = 0;
  if (v->value > v->maximum) v->value = 0;
  Redraw(v);
  return noErr;
}
UInt32 HISegmentedViewGetSegmentCount(HIViewRef v) { return Known(v) ? UInt32(v->segments.size()) : 0; }
OSStatus HISegmentedViewSetSegmentBehavior(HIViewRef v, UInt32 segment, HISegmentBehavior behavior) {
  if (!Known(v) || segment < 1 || segment > v->segments.size()) return paramErr;
  v->segments[segment - 1].behavior = behavior;
  return noErr;
}
HISegmentBehavior HISegmentedViewGetSegmentBehavior(HIViewRef v, UInt32 segment) {
  if (!Known(v) || segment < 1 || segment > v->segments.size()) return 0;
  return v->segments[segment - 1].behavior;
}
OSStatus HISegmentedViewSetSegmentLabel(HIViewRef v, UInt32 segment, CFStringRef label) {
  if (!Known(v) || segment < 1 || segment > v->segments.size()) return paramErr;
  v->segments[segment - 1].label = vxo::cf::UTF8Of(label);
  Redraw(v);
  return noErr;
}
OSStatus HISegmentedViewCopySegmentLabel(HIViewRef v, UInt32 segment, CFStringRef* label) {
  if (!Known(v) || label == nullptr || segment < 1 || segment > v->segments.size()) return paramErr;
  *label = MakeCFString(v->segments[segment - 1].label);
  return noErr;
}

// ---- images

OSStatus HIImageViewSetImage(HIViewRef v, CGImageRef image) {
  if (!Known(v) || v->kind != kControlKindHIImageView) return paramErr;
  CGImageRetain(image);
  CGImageRelease(v->image);
  v->image = image;
  Redraw(v);
  return noErr;
}
CGImageRef HIImageViewCopyImage(HIViewRef v) { return Known(v) ? CGImageRetain(v->image) : nullptr; }

CGImageRef vxo::carbon::CreateBundleImage(const char* name, const char* type, const char* subdirectory) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return nullptr;
  std::string path = vxo::ApplicationResourcesFolder() + "/";
  if (subdirectory != nullptr && subdirectory[0] != '\0') {
    if (std::strstr(subdirectory, "..") != nullptr) return nullptr;
    path += std::string(subdirectory) + "/";
  }
  path += name;
  if (type != nullptr && type[0] != '\0') path += std::string(".") + type;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                         CFIndex(path.size()), false);
  CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
  if (url != nullptr) CFRelease(url);
  CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

// ---- commands, text and menus for the layers above

OSStatus vxo::carbon::SendWindowCommand(WindowRef w, UInt32 commandID) {
  if (!IsValidWindowPtr(w)) return paramErr;
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &e);
  CommandRecord command{};
  command.commandID = commandID;
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  OSStatus err = SendEventToEventTarget(e, GetWindowEventTarget(w));
  ReleaseEvent(e);
  return err;
}

ControlRef vxo::carbon::ControlWithIDNumber(WindowRef w, SInt32 n) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return nullptr;
  for (ControlRef c : wc->controls)
    if (c->id.id == n) return c;
  return nullptr;
}

std::vector<std::string> vxo::carbon::StaticTextLines(ControlRef c, SInt16* lineHeight) {
  if (!Known(c) || c->owner == nullptr) return {};
  PortScope scope(c->owner);
  vxo::carbon::CurrentTextState().size = c->fontSize > 0 ? c->fontSize : 12;
  if (lineHeight != nullptr) *lineHeight = LineHeight();
  return WrapText(c->text, SInt16(c->bounds.right - c->bounds.left));
}

std::vector<ControlRef> vxo::carbon::ControlsOfWindow(WindowRef w) {
  WindowControls* wc = ControlsOf(w);
  return wc == nullptr ? std::vector<ControlRef>() : wc->controls;
}

std::string vxo::carbon::ControlText(ControlRef c) { return Known(c) ? c->text : std::string(); }

void vxo::carbon::TypeIntoControl(ControlRef c, const char* utf8) {
  if (!Known(c) || utf8 == nullptr) return;
  std::string bytes = ToMacRoman(utf8);
  for (unsigned char b : bytes) HandleControlKey(c, 0, SInt16(b), 0);
}

MenuRef vxo::carbon::PopupMenuOf(ControlRef c) { return Known(c) ? c->menu : nullptr; }

void vxo::carbon::detail::AdoptPopupMenu(ControlRef c, MenuRef menu) {
  if (!Known(c)) {
    DisposeMenu(menu);
    return;
  }
  if (c->ownsMenu) DisposeMenu(c->menu);
  c->menu = menu;
  c->ownsMenu = true;
  Redraw(c);
}

ControlRef vxo::carbon::detail::ValidControl(ControlRef c) { return Known(c) ? c : nullptr; }

// ---- the text box

UInt32 GetDblTime() { return 30; }  // half a second


void TETextBox(const void* text, SInt32 length, const Rect* box, SInt16 just) {
  if (box == nullptr || text == nullptr || length <= 0) return;
  const char* t = static_cast<const char*>(text);
  RgnHandle saved = NewRgn();
  GetClip(saved);
  RgnHandle clip = NewRgn();
  RectRgn(clip, box);
  SectRgn(clip, saved, clip);
  SetClip(clip);
  FontInfo fi;
  GetFontInfo(&fi);
  const SInt16 lineHeight = SInt16(fi.ascent + fi.descent + fi.leading);
  const SInt16 width = SInt16(box->right - box->left);
  const bool oneLine = box->bottom - box->top <= 16;
  SInt16 v = SInt16(box->top + fi.ascent);
  SInt32 start = 0;
  while (start < length && v - fi.ascent < box->bottom) {
    SInt32 end = start;
    // The longest run of whole words that fits (at least one character).
    SInt32 lastBreak = -1;
    while (end < length && t[end] != '\r' && t[end] != '\n') {
      if (!oneLine && TextWidth(t, SInt16(start), SInt16(end + 1 - start)) > width) break;
      if (t[end] == ' ') lastBreak = end;
      ++end;
    }
    SInt32 next = end;
    if (end < length && t[end] != '\r' && t[end] != '\n' && !oneLine) {
      if (lastBreak >= start) {
        end = lastBreak;
        next = lastBreak + 1;
      } else if (end == start) {
        end = next = start + 1;
      }
    } else if (end < length) {
      next = end + 1;
    }
    const SInt16 w = TextWidth(t, SInt16(start), SInt16(end - start));
    SInt16 h = box->left;
    if (just == teCenter) h = SInt16(box->left + (width - w) / 2);
    if (just == teFlushRight) h = SInt16(box->right - w);
    MoveTo(h, v);
    DrawText(t, SInt16(start), SInt16(end - start));
    if (oneLine) break;
    start = next;
    v = SInt16(v + lineHeight);
  }
  SetClip(saved);
  DisposeRgn(clip);
  DisposeRgn(saved);
}
