/*
 * Keeps the controls of each window and carries out the Control Manager's calls on them, from
 * creation and hit testing to values, titles, properties and keyboard focus. Two shared stores
 * hold the state: a list of all living controls, against which calls check a handle before using
 * it, and a record per window with its controls in the order made, its focus and its default and
 * cancel buttons. Clicks and keys are wrapped as Carbon events and sent to the control's target,
 * so a program's handlers can answer before the standard one. Changes to a control's look end in a
 * redraw. Text is kept as UTF-8 and converted to or from Mac Roman at the Pascal string calls.
 */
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
// The controls of each window, and the helpers the Control Manager's files
// share (ControlsInternal.h).
namespace vxo::carbon::detail {

// Allocated once and never freed, so the map stays usable while other static objects are destroyed
// at exit.
std::map<WindowRef, WindowControls>& Windows() {
  static auto* m = new std::map<WindowRef, WindowControls>;
  return *m;
}

std::vector<ControlRef>& AllControls() {
  static auto* v = new std::vector<ControlRef>;
  return *v;
}

// Searches the list for the pointer without reading through it, so null and handles of disposed
// controls can be asked about. The cost grows with the number of controls.
bool Known(ControlRef c) {
  auto& v = AllControls();
  return c != nullptr && std::find(v.begin(), v.end(), c) != v.end();
}

// Looks up without creating a record, unlike Windows()[w]. The pointer stays good while other
// windows come and go, because map nodes do not move, but ends when this window's entry is erased.
WindowControls* ControlsOf(WindowRef w) {
  auto it = Windows().find(w);
  return it == Windows().end() ? nullptr : &it->second;
}

bool IsTextKind(OSType k) {
  return k == kControlKindEditUnicodeText || k == kControlKindHISearchField;
}

bool HasTextData(OSType k) { return IsTextKind(k) || k == kControlKindStaticText; }

// Reads the length byte, then turns each Mac Roman byte into UTF-8 of one to three bytes. 0x8E is
// U+00E9 and gives C3 A9; the bullet 0xA5 is U+2022 and gives E2 80 A2. A null string gives an
// empty one.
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
  // Bytes that are not valid UTF-8 are handed back unchanged instead of being lost.
  if (!vxo::cf::DecodeUTF8(utf8.data(), utf8.size(), u)) return utf8;
  std::string out;
  for (char16_t ch : u) {
    if (ch < 0x80) {
      out += char(ch);
      continue;
    }
    int found = -1;
    // There is no reverse table, so the upper half of Mac Roman is searched for the character; the
    // lower half is ASCII and was handled above.
    for (int b = 0x80; b < 0x100; ++b)
      if (vxo::cf::MacRomanToUnicode(UInt8(b)) == ch) {
        found = b;
        break;
      }
    out += found < 0 ? '?' : char(found);
  }
  return out;
}

// The caller owns the string and must release it.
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

}  // namespace vxo::carbon::detail

using namespace vxo::carbon::detail;


// ---- creation

ControlRef NewControl(WindowRef w, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 value,
                      SInt16 minimum, SInt16 maximum, SInt16 procID, SRefCon refCon) {
  if (!IsValidWindowPtr(w) || bounds == nullptr) return nullptr;
  OSType kind;
  // The low three bits of a procID are a variant and the rest names the family. For checkBoxProc,
  // which is 1, the family is 0, the same as pushButProc, and the variant 1 then picks the check
  // box. For the other families the variant is ignored, and an unknown family becomes a user pane.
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
  // A maximum below the minimum is raised to it. The range has to stand before the value is
  // clamped, as std::clamp needs its bounds in order.
  c->maximum = std::max(minimum, maximum);
  c->value = std::clamp<SInt32>(value, c->minimum, c->maximum);
  c->refCon = refCon;
  c->visible = visible;
  Redraw(c);
  return c;
}

ControlRef GetNewControl(SInt16 resourceID, WindowRef w) {
  // A 'CNTL' resource holds bounds, value, visibility, maximum, minimum, procID, refCon and a
  // Pascal title, in big-endian order.
  Handle h = GetResource('CNTL', resourceID);
  if (h == nullptr) return nullptr;
  const Size n = GetHandleSize(h);
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  // The fixed fields take 22 bytes and the title's length byte is the 23rd; a shorter resource
  // makes no control.
  if (n < 23) return nullptr;
  // Builds the number byte by byte, so it does not depend on the machine's byte order: 01 2C gives
  // 300.
  auto i16 = [&](int at) { return SInt16(UInt16(p[at] << 8 | p[at + 1])); };
  Rect bounds{i16(0), i16(2), i16(4), i16(6)};
  // The maximum comes before the minimum in the resource, the reverse of NewControl's arguments.
  const SInt16 value = i16(8), visible = i16(10), maximum = i16(12), minimum = i16(14), procID = i16(16);
  const SInt32 refCon = SInt32(UInt32(p[18]) << 24 | UInt32(p[19]) << 16 | UInt32(p[20]) << 8 | p[21]);
  Str255 title;
  // A length byte that claims more than the resource holds is cut: with 30 bytes in all and a
  // length of 12, 7 characters are taken.
  title[0] = UInt8(std::min<Size>(p[22], n - 23));
  std::memcpy(title + 1, p + 23, title[0]);
  return NewControl(w, &bounds, title, visible != 0, value, minimum, maximum, procID, refCon);
}

OSStatus CreateControlOfKind(WindowRef w, const Rect* bounds, OSType kind, ControlRef* out) {
  if (!IsValidWindowPtr(w) || bounds == nullptr || out == nullptr) return paramErr;
  ControlRef c = Make(w, *bounds, kind);
  // Lets StandardTrack change check boxes and radio buttons by itself on a completed click.
  // NewControl does not set this.
  c->autoToggle = true;
  c->visible = true;
  if (kind == kControlKindSlider || kind == kControlKindScrollBar) c->maximum = 100;
  if (kind == kControlKindCheckBox || kind == kControlKindRadioButton) c->maximum = 1;
  *out = c;
  Redraw(c);
  return noErr;
}

// The control is hidden and redrawn while it still exists, which clears its place in the window;
// after Forget there would be nothing left to redraw from.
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
  // Disposing takes each control out of wc->controls, so the loop has to run over a copy.
  std::vector<ControlRef> copy = wc->controls;
  for (ControlRef c : copy) DisposeControl(c);
}

// For a window that is itself going away. Unlike KillControls it draws nothing and also removes
// the window's record.
void vxo::carbon::DisposeControlsOf(WindowRef w) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return;
  std::vector<ControlRef> copy = wc->controls;
  for (ControlRef c : copy) {
    // With a null owner Forget skips the window's list, focus and buttons. That is enough here
    // because the whole record is erased after the loop.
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
  // The point is in window content coordinates, like the bounds. Hidden, disabled and inactive
  // controls have no part, so they cannot be pressed.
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
      // The ends take 15 pixels each and the rest is split at the middle, not at the thumb. In a
      // bar 100 long, 10 is the up arrow, 40 pages up, 50 pages down and 90 is the down arrow.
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

namespace {
// Asks the control's handlers for the part at p (window content coordinates).
ControlPartCode HitTestByHandlers(ControlRef c, Point p) {
  // Handlers expect the point relative to the control's top left corner; StandardHandler adds the
  // bounds back.
  float where[2] = {float(p.h - c->bounds.left), float(p.v - c->bounds.top)};
  EventRef hit = nullptr;
  if (CreateEvent(nullptr, kEventClassControl, kEventControlHitTest, 0, kEventAttributeNone, &hit) != noErr)
    return kControlNoPart;
  SetEventParameter(hit, kEventParamDirectObject, typeControlRef, sizeof c, &c);
  SetEventParameter(hit, kEventParamMouseLocation, typeHIPoint, sizeof where, where);
  // Stays "no part" if no handler takes the event or the one that does leaves the parameter unset.
  ControlPartCode part = kControlNoPart;
  if (SendEventToEventTarget(hit, GetControlEventTarget(c)) == noErr)
    GetEventParameter(hit, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  ReleaseEvent(hit);
  return part;
}
}  // namespace

// Later controls lie on top, so the list is walked backwards and the first that claims the point
// wins. A control may be returned together with no part, so callers must look at both results.
ControlPartCode FindControl(Point p, WindowRef w, ControlRef* out) {
  if (out) *out = nullptr;
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return kControlNoPart;
  // Front-most (last made) first.
  for (auto it = wc->controls.rbegin(); it != wc->controls.rend(); ++it) {
    ControlRef c = *it;
    if (!c->visible || !PtInRect(p, &c->bounds)) continue;
    ControlPartCode part = TestControl(c, p);
    // An image view or a static text is clickable where a handler of its
    // own says so.
    if (part == kControlNoPart && (c->kind == kControlKindHIImageView || c->kind == kControlKindStaticText) &&
        c->enabled && c->active && c->visible && PtInRect(p, &c->bounds))
      part = HitTestByHandlers(c, p);
    // A disabled or inactive control still shields what lies beneath it. Static texts, image views
    // and user panes without a part let the search go on to the controls below them.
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

// Runs a whole click by events: the contextual menu if asked for, then the hit test, then the
// track. The return value is the part the track reports, or no part if the click was cancelled or
// nothing was hit.
ControlPartCode HandleControlClick(ControlRef c, Point local, EventModifiers modifiers, ControlActionUPP action) {
  if (!Known(c)) return kControlNoPart;
  // The value -1 is a marker, not an address: it asks for the action stored by SetControlAction.
  if (action == reinterpret_cast<ControlActionUPP>(-1)) action = c->action;
  float where[2] = {float(local.h - c->bounds.left), float(local.v - c->bounds.top)};
  Rect structure = StructureRect(c->owner), content = ContentRect(c->owner);
  // The second location is relative to the window's outer frame, title bar included. With the
  // content starting at 50 and the structure at 28, a local v of 10 becomes 32.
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
  // A Control-click or a click of the secondary button asks the control
  // for its contextual menu first.
  if ((modifiers & controlKey) || GetCurrentEventButtonState() == 2) {
    EventRef context = make(kEventControlContextualMenuClick);
    const OSStatus taken = SendEventToEventTarget(context, GetControlEventTarget(c));
    ReleaseEvent(context);
    // A handler that took the contextual click ends it here; otherwise it goes on as an ordinary
    // press.
    if (taken == noErr) return kControlNoPart;
  }
  // Asked by event and not by calling TestControl, so a handler installed on the control can name
  // its own part.
  EventRef hit = make(kEventControlHitTest);
  ControlPartCode part = kControlNoPart;
  if (SendEventToEventTarget(hit, GetControlEventTarget(c)) == noErr)
    GetEventParameter(hit, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  ReleaseEvent(hit);
  if (part == kControlNoPart) return kControlNoPart;
  EventRef track = make(kEventControlTrack);
  // Passes the function pointer along as raw bytes; StandardHandler reads it back under the same
  // parameter name.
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

// Nests the key in a text input event, the form StandardHandler unpacks for text fields. The
// returned part is just a sign that some handler took the key; no part means it is free for other
// use.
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
  // Tracking calls this on each step, so an unchanged part must not cause a redraw.
  if (!Known(c) || c->hilite == part) return;
  c->hilite = part;
  Redraw(c);
}

ControlPartCode GetControlHilite(ControlRef c) {
  if (!Known(c)) return kControlNoPart;
  // Inactive and disabled controls report the inactive part whatever is stored, and the stored
  // hilite returns once they are enabled and active again.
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
// Clamps to the range and redraws on a real change. It sends no event and runs no action, so
// callers that need a command send it themselves, as the tracking code does.
void SetControl32BitValue(ControlRef c, SInt32 v) {
  if (!Known(c)) return;
  // A popup's 0 is "no current item", whatever its range.
  if (!(c->kind == kControlKindPopupButton && v == 0)) v = std::clamp(v, c->minimum, std::max(c->minimum, c->maximum));
  if (v == c->value) return;
  c->value = v;
  Redraw(c);
}
SInt32 GetControl32BitMinimum(ControlRef c) { return Known(c) ? c->minimum : 0; }
// Raising the minimum pushes maximum and value up with it: with a range of 0 to 10 and value 4, a
// minimum of 20 makes all three 20. A popup's value of 0 is left alone because it means nothing is
// chosen.
void SetControl32BitMinimum(ControlRef c, SInt32 v) {
  if (!Known(c)) return;
  c->minimum = v;
  if (c->maximum < v) c->maximum = v;
  if (c->value < v && !(c->kind == kControlKindPopupButton && c->value == 0)) c->value = v;
  Redraw(c);
}
SInt32 GetControl32BitMaximum(ControlRef c) { return Known(c) ? c->maximum : 0; }
// The same rule the other way: a maximum below the minimum pulls the minimum down, and the value
// follows.
void SetControl32BitMaximum(ControlRef c, SInt32 v) {
  if (!Known(c)) return;
  c->maximum = v;
  if (c->minimum > v) c->minimum = v;
  if (c->value > v) c->value = v;
  Redraw(c);
}
// The 16-bit getters saturate instead of wrapping: a value of 40000 reads as 32767.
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
  // Converted before it is cut, so the limit of 255 counts Mac Roman characters and cannot split a
  // UTF-8 sequence. An unknown control gives an empty title.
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
// The control is drawn once as hidden at its old bounds, to clear them, and again at the new ones.
// The order matters: with the new bounds in place first, the old image would stay in the window.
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
  // h and v are the new top left corner, not a distance, so the difference is what OffsetRect
  // needs: from left 10 to h 30 it shifts by 20.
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

// Works out the size that fits the title, text or widest menu item without changing the control;
// kinds not listed keep their present size. The top left corner stays where it is.
OSStatus GetBestControlRect(ControlRef c, Rect* out, SInt16* baseline) {
  if (!Known(c) || out == nullptr) return paramErr;
  // Measuring depends on the shared text state, so it is saved, given the control's font size (12
  // when none is set) and put back before the function returns.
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
  // The baseline is measured from the bottom edge, negative going up. With h 20, ascent 12 and
  // descent 4 there are 2 pixels above the text, so it lies 14 below the top and the result is -6.
  if (baseline) *baseline = SInt16(-(h - (h - fi.ascent - fi.descent) / 2 - fi.ascent));
  return noErr;
}

void Draw1Control(ControlRef c) { Redraw(c); }

void DrawControls(WindowRef w) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return;
  // Drawn in the order made, so later controls come out on top, matching the backward search in
  // FindControl. The buffer is flushed once after them all.
  for (ControlRef c : wc->controls) DrawOne(c);
  QDFlushPortBuffer(GetWindowPort(w), nullptr);
}

// Redraws the controls whose bounds touch the region; a null region means all of them.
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
  // The old and the new default button are both redrawn, after the record has changed, so each is
  // drawn by its new role. A null or unknown control clears the default.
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
  // Signature and number must both match. If two controls share an ID, the one made first is
  // found.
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

// ---- properties

OSStatus SetControlProperty(ControlRef c, OSType creator, OSType tag, UInt32 size, const void* data) {
  // A size of 0 with null data is allowed and stores an empty property, which is still found
  // later. An existing property of the same creator and tag is replaced.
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
  // The size is reported before the buffer is looked at, so a caller with too small a buffer
  // learns how much it needs. GetControlPropertySize relies on this by passing no buffer.
  if (actual) *actual = UInt32(it->second.size());
  if (buffer != nullptr) {
    // A small buffer gets nothing, not a part of the data.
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
    // A control of another window is refused, and the present focus stays.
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

// Walks the controls in the order made, wrapping round, to the next visible and enabled text
// field. If there is none the focus stays and the result is still noErr.
OSErr MoveFocus(WindowRef w, int step) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr || wc->controls.empty()) return noErr;
  const int n = int(wc->controls.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (wc->controls[size_t(i)] == wc->focus) at = i;
  // Without a focus the walk starts just outside the list, so forward begins with the first
  // control and backward with the last.
  if (at < 0) at = step > 0 ? -1 : n;
  for (int k = 1; k <= n; ++k) {
    // Adding n before the second remainder keeps the index from going negative: with 3 controls,
    // at 0 and a step of -1 gives -1, then 2. The last turn, k equal to n, comes back to the
    // focused field itself, so a lone field has its text selected again.
    ControlRef c = wc->controls[size_t(((at + step * k) % n + n) % n)];
    if (!IsTextKind(c->kind) || !c->visible || !c->enabled) continue;
    // Arriving by keyboard selects the whole text, so the next key typed replaces it.
    c->selStart = 0;
    c->selEnd = SInt16(std::min<size_t>(c->text.size(), 32767));
    return SetKeyboardFocus(w, c, kControlEditTextPart);
  }
  return noErr;
}

}  // namespace

OSErr AdvanceKeyboardFocus(WindowRef w) { return MoveFocus(w, 1); }
OSErr ReverseKeyboardFocus(WindowRef w) { return MoveFocus(w, -1); }

// ---- commands, text and menus for the layers above

OSStatus vxo::carbon::SendWindowCommand(WindowRef w, UInt32 commandID) {
  if (!IsValidWindowPtr(w)) return paramErr;
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &e);
  // Zeroed first, so a handler finds 0 in the fields other than the command.
  CommandRecord command{};
  command.commandID = commandID;
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  OSStatus err = SendEventToEventTarget(e, GetWindowEventTarget(w));
  ReleaseEvent(e);
  return err;
}

// Matches the number alone and ignores the signature, unlike GetControlByID; the first one made
// wins.
ControlRef vxo::carbon::ControlWithIDNumber(WindowRef w, SInt32 n) {
  WindowControls* wc = ControlsOf(w);
  if (wc == nullptr) return nullptr;
  for (ControlRef c : wc->controls)
    if (c->id.id == n) return c;
  return nullptr;
}

// Returns a copy, so a caller may dispose of controls while going through it.
std::vector<ControlRef> vxo::carbon::ControlsOfWindow(WindowRef w) {
  WindowControls* wc = ControlsOf(w);
  return wc == nullptr ? std::vector<ControlRef>() : wc->controls;
}

std::string vxo::carbon::ControlText(ControlRef c) { return Known(c) ? c->text : std::string(); }

// Sends one key per Mac Roman byte down the path real keys take, so key filters, post-update calls
// and events all run. Characters that Mac Roman lacks are typed as '?'.
void vxo::carbon::TypeIntoControl(ControlRef c, const char* utf8) {
  if (!Known(c) || utf8 == nullptr) return;
  std::string bytes = ToMacRoman(utf8);
  for (unsigned char b : bytes) HandleControlKey(c, 0, SInt16(b), 0);
}

MenuRef vxo::carbon::PopupMenuOf(ControlRef c) { return Known(c) ? c->menu : nullptr; }

// Takes the menu over in any case: if the control is gone the menu is disposed of, so the caller
// must not use it as its own afterwards. A menu the control already owned is disposed of before
// the new one takes its place.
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


// Draws text in the current font, broken at words to the box's width. Offsets and lengths are in
// bytes, and an empty text draws nothing.
void TETextBox(const void* text, SInt32 length, const Rect* box, SInt16 just) {
  if (box == nullptr || text == nullptr || length <= 0) return;
  const char* t = static_cast<const char*>(text);
  RgnHandle saved = NewRgn();
  GetClip(saved);
  RgnHandle clip = NewRgn();
  RectRgn(clip, box);
  // The box is intersected with the clip already in force, so drawing stays inside both.
  SectRgn(clip, saved, clip);
  SetClip(clip);
  FontInfo fi;
  GetFontInfo(&fi);
  const SInt16 lineHeight = SInt16(fi.ascent + fi.descent + fi.leading);
  const SInt16 width = SInt16(box->right - box->left);
  // A box 16 pixels high or less takes a single line: it is not wrapped, stops at the first line
  // break, and the clip cuts what is too wide.
  const bool oneLine = box->bottom - box->top <= 16;
  SInt16 v = SInt16(box->top + fi.ascent);
  SInt32 start = 0;
  // Goes on while the top of the next line is still inside the box, so a last line that fits
  // partly is drawn and clipped.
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
      // Goes back to the last blank, which is neither drawn nor carried over. If "one t" is all
      // that fits of "one two", end stops at 5, lastBreak is 3, "one" is drawn and the next line
      // starts at 4. A word too long for the line has no blank to go back to and is cut where it
      // stopped fitting.
      if (lastBreak >= start) {
        end = lastBreak;
        next = lastBreak + 1;
      } else if (end == start) {
        // Even a character wider than the box is taken, since without it start would not move and
        // the loop would not end.
        end = next = start + 1;
      }
    } else if (end < length) {
      // Steps over the line break that ended the line, so it is not drawn and does not end the
      // next line too.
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
  // The caller's clip is put back before the region that held it is disposed of.
  SetClip(saved);
  DisposeRgn(clip);
  DisposeRgn(saved);
}
